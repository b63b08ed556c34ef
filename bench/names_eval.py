#!/usr/bin/env python3
"""Scores `vrk names` on real game data, through the command as users run it.

    bench/names_eval.py [--build-dir DIR] [--work DIR] [--packages NAME...]

For each Debian game data package (pingus, supertux, freedroidrpg by
default; wesnoth on request): downloads it and the game's program package with apt-get download
(no install; cached in the work directory, outside the repository), unpacks
them with dpkg-deb -x, packs the game's data folder with `vrk create`, then
runs `vrk names` on the archive with no name list, once on the data alone
and once with --scan of the game's program. Each run is scored against the
tree's real names: the share of the archive's distinct directory and file
name hashes named, wrong names (the hash matches, the text is not the real
name; a text that differs only in the case of ASCII letters is counted
apart, as the hash cannot tell them), ambiguous hashes (from the report),
whole paths (files whose directory and name are both named), wrong
guesses with --guess (and the report's chance estimate for them),
processor time and peak memory (/usr/bin/time), and the processor time of
`vrk extract` of the same archive for comparison. Times are the least of
three runs, page cache warm. Prints a Markdown table.
"""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run import ROOT, name_hash  # noqa: E402

# package: (data package, folder packed, program package, program)
GAMES = {
    "pingus": ("pingus-data", "usr/share/games/pingus/data", "pingus",
               "usr/lib/games/pingus/pingus"),
    "supertux": ("supertux-data", "usr/share/games/supertux2", "supertux", "usr/games/supertux2"),
    "freedroidrpg": ("freedroidrpg-data", "usr/share/freedroidrpg", "freedroidrpg",
                     "usr/games/freedroidRPG"),
    # 16,111 files, 181 MB: the kept strings reach their cap (--packages wesnoth).
    "wesnoth": ("wesnoth-1.16-data", "usr/share/games/wesnoth/1.16", "wesnoth-1.16-core",
                "usr/games/wesnoth-1.16"),
    # Games whose data write paths relative to folders their programs know,
    # references without extension, and folders loaded whole.
    "freeciv": ("freeciv-data", "usr/share/games/freeciv", "freeciv-client-sdl",
                "usr/games/freeciv-sdl2"),
    "teeworlds": ("teeworlds-data", "usr/share/games/teeworlds/data", "teeworlds",
                  "usr/games/teeworlds"),
    "minetest": ("minetest-data", "usr/share/games/minetest", "minetest", "usr/games/minetest"),
    # Held out: not looked at while the search was tuned (--packages).
    "neverball": ("neverball-data", "usr/share/games/neverball", "neverball",
                  "usr/games/neverball"),
    "lincity-ng": ("lincity-ng-data", "usr/share/games/lincity-ng", "lincity-ng",
                   "usr/games/lincity-ng"),
}
DEFAULT_GAMES = ["pingus", "supertux", "freedroidrpg", "freeciv", "teeworlds", "minetest"]


def unpacked(work, package):
    """The package's files, downloaded and unpacked once."""
    target = os.path.join(work, "x", package)
    if os.path.isdir(target):
        return target
    downloads = os.path.join(work, "debs")
    os.makedirs(downloads, exist_ok=True)
    if not glob.glob(os.path.join(downloads, package + "_*.deb")):
        subprocess.run(["apt-get", "download", package], cwd=downloads, check=True,
                       stdout=subprocess.DEVNULL)
    deb = glob.glob(os.path.join(downloads, package + "_*.deb"))[0]
    os.makedirs(os.path.dirname(target), exist_ok=True)  # dpkg-deb makes the last level only
    subprocess.run(["dpkg-deb", "-x", deb, target], check=True)
    return target


def game_archive(work, game, vrk):
    """The game's archive, packed by vrk from its data folder; the folder
    packed and the program to scan."""
    data_package, folder, program_package, program = GAMES[game]
    tree = os.path.join(unpacked(work, data_package), folder)
    scan = os.path.join(unpacked(work, program_package), program)
    # Links that point nowhere (fonts of another package) cannot be packed.
    source = os.path.join(work, game + "-tree")
    if not os.path.isdir(source):
        shutil.copytree(tree, source, symlinks=True)
        for path, _, names in os.walk(source):
            for name in names:
                full = os.path.join(path, name)
                if os.path.islink(full) and not os.path.exists(full):
                    os.remove(full)
    archive = os.path.join(work, game + ".vrk")
    subprocess.run([vrk, "create", "--force", "--no-names", archive, source], check=True)
    return archive, source, scan


def truth_of(tree):
    """Real relative directories and file names of the tree, by hash, and
    every file's (directory, name)."""
    directories, files, paths = {}, {}, []
    for path, _, names in os.walk(tree):
        relative = os.path.relpath(path, tree)
        relative = "" if relative == "." else "/" + relative.replace(os.sep, "/")
        for name in names:
            if os.path.isfile(os.path.join(path, name)):
                directories.setdefault(name_hash(relative), set()).add(relative)
                files.setdefault(name_hash(name), set()).add(name)
                paths.append((relative, name))
    return directories, files, paths


def timed(argv, cwd, runs=3):
    """Least processor seconds (user and system) and largest peak MiB of
    argv over runs; the last run's output and errors. Processor time, not
    elapsed: on a shared machine the wait for a core is most of the
    elapsed time, and it is not the command's."""
    best, peak, out, err = None, 0.0, b"", b""
    for _ in range(runs):
        with tempfile.NamedTemporaryFile("r") as usage:
            child = subprocess.run(["/usr/bin/time", "-f", "%U %S %M", "-o", usage.name] + argv,
                                   cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            if child.returncode != 0:
                sys.exit(f"{' '.join(argv)} failed: {child.stderr.decode(errors='replace')}")
            user, system, kib = usage.read().split()[-3:]
            seconds = float(user) + float(system)
        best = seconds if best is None else min(best, seconds)
        peak = max(peak, int(kib) / 1024.0)
        out, err = child.stdout, child.stderr
    return best, peak, out, err


def score(lines, truth):
    """Right (case apart) and wrong names among lines; the hashes named right."""
    directories, files, _ = truth
    result = {"dirs": 0, "files": 0, "wrong": [], "case": 0, "right": set()}
    for line in lines:
        is_directory = line == "" or line.startswith("/")
        real = (directories if is_directory else files).get(name_hash(line), set())
        if line in real or line.lower() in {text.lower() for text in real}:
            result["dirs" if is_directory else "files"] += 1
            result["case"] += 0 if line in real else 1
            result["right"].add((is_directory, name_hash(line)))
        else:
            result["wrong"].append(line)
    return result


def whole_paths(right, truth):
    """Files of the tree whose directory and name are both named right."""
    return sum(1 for directory, name in truth[2]
               if (True, name_hash(directory)) in right and (False, name_hash(name)) in right)


def percent(part, whole):
    return f"{part} ({100.0 * part / whole:.1f}%)" if whole else "0"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "vrk-names-eval"))
    parser.add_argument("--packages", nargs="*", default=DEFAULT_GAMES, choices=list(GAMES))
    parser.add_argument("--runs", type=int, default=3, help="timed runs of each command")
    args = parser.parse_args()
    vrk = os.path.join(os.path.abspath(args.build_dir), "bin", "vrk")
    os.makedirs(args.work, exist_ok=True)

    print("| package | mode | directories named | files named | whole paths | wrong "
          "| case only | guesses right / wrong | chance estimate | vrk names | vrk extract "
          "| names / extract | peak MiB |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for game in args.packages:
        archive, source, scan = game_archive(args.work, game, vrk)
        truth = truth_of(source)
        extract_dir = os.path.join(args.work, game + ".out")
        extract_time = None
        for _ in range(args.runs):
            shutil.rmtree(extract_dir, ignore_errors=True)
            seconds, _, _, _ = timed([vrk, "extract", archive, "--no-names", "-C", extract_dir],
                                     args.work, runs=1)
            extract_time = seconds if extract_time is None else min(extract_time, seconds)
        shutil.rmtree(extract_dir, ignore_errors=True)
        guesses_file = os.path.join(args.work, game + ".guesses")
        modes = (("data", []), ("--scan", ["--scan", scan]),
                 ("--scan --guess", ["--scan", scan, "--guess", "--guesses", guesses_file]))
        for mode, extra in modes:
            seconds, peak, out, err = timed(
                [vrk, "names", archive, "--no-names", "--no-progress"] + extra, args.work,
                runs=args.runs if "--guess" not in extra else 1)
            lines = out.decode("utf-8", "surrogateescape").splitlines()
            result = score(lines, truth)
            report = err.decode(errors="replace")
            guessed = "-"
            if "--guess" in extra:
                with open(guesses_file, encoding="utf-8", errors="surrogateescape") as text:
                    guesses = score(text.read().splitlines(), truth)
                guessed = f"{guesses['dirs'] + guesses['files']} / {len(guesses['wrong'])}"
                for wrong in guesses["wrong"]:
                    print(f"  {game} wrong guess: {wrong!r}", file=sys.stderr)
            # The chance estimate of the guesses (none without --guess).
            chance = re.search(r"([0-9.e+-]+) matches expected by chance alone", report)
            dirs_all, files_all = len(truth[0]), len(truth[1])
            print(f"| {game} | {mode} | {percent(result['dirs'], dirs_all)} "
                  f"| {percent(result['files'], files_all)} "
                  f"| {percent(whole_paths(result['right'], truth), len(truth[2]))} "
                  f"| {len(result['wrong'])} | {result['case']} | {guessed} "
                  f"| {chance.group(1) if chance else '?'} "
                  f"| {seconds:.2f} s | {extract_time:.2f} s | {seconds / extract_time:.1f}x "
                  f"| {peak:.0f} |", flush=True)
            for wrong in result["wrong"]:
                print(f"  {game} {mode} wrong: {wrong!r}", file=sys.stderr)
            if os.environ.get("NAMES_EVAL_REPORT"):
                print(report, file=sys.stderr)


if __name__ == "__main__":
    main()
