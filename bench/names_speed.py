#!/usr/bin/env python3
"""Times `vrk names` against `vrk extract` of the same archive, on real games.

    bench/names_speed.py [--build-dir DIR] [--baseline DIR] [--work DIR] [--runs N]
                         [--packages NAME...]

For each game of names_eval.py (the same Debian packages and archives, in
the same work directory): `vrk extract --no-names` of the archive into a
fresh tree in the work directory, `vrk names --no-names -j 1`, and
`vrk names --no-names` with the default number of threads (the number of
processors). With --baseline, `vrk names --no-names` of another build
(DIR/bin/vrk, for example one of main before a change) runs as well.

The commands run in turn, round after round, so that a change in the
machine's load hits all of them alike. Each time is the least elapsed time
of the rounds (page cache warm: a first round is not counted), each memory
the largest peak resident set (/usr/bin/time). Prints a Markdown table with
each time of vrk names as a multiple of extract's, and the processors and
load average, as the figures mean little on a machine that others use.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from names_eval import DEFAULT_GAMES, GAMES, game_archive  # noqa: E402
from run import ROOT  # noqa: E402


def run_once(argv, cwd):
    """Elapsed seconds and peak MiB of one run of argv."""
    with tempfile.NamedTemporaryFile("r") as usage:
        child = subprocess.run(["/usr/bin/time", "-f", "%e %M", "-o", usage.name] + argv,
                               cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if child.returncode != 0:
            sys.exit(f"{' '.join(argv)} failed: {child.stderr.decode(errors='replace')}")
        seconds, kib = usage.read().split()[-2:]
    return float(seconds), int(kib) / 1024.0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--baseline", help="another build directory whose vrk names runs too")
    parser.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "vrk-names-eval"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--packages", nargs="*", default=DEFAULT_GAMES, choices=list(GAMES))
    args = parser.parse_args()
    vrk = os.path.join(os.path.abspath(args.build_dir), "bin", "vrk")
    os.makedirs(args.work, exist_ok=True)

    columns = ["extract"] + (["names (baseline)"] if args.baseline else []) + \
        ["names -j 1", "names (default -j)"]
    print(f"{os.cpu_count()} processors; load average before: "
          f"{' '.join(f'{load:.2f}' for load in os.getloadavg())}; least of {args.runs} runs")
    print()
    print("| package | MB | entries | " + " | ".join(columns) + " |")
    print("|---|---|---|" + "---|" * len(columns))
    for game in args.packages:
        archive, _, _ = game_archive(args.work, game, vrk)
        entries = int.from_bytes(open(archive, "rb").read(4), "big")
        megabytes = os.path.getsize(archive) / 1e6
        out = os.path.join(args.work, game + ".speed.out")
        commands = {"extract": [vrk, "extract", archive, "--no-names", "-C", out]}
        if args.baseline:
            baseline = os.path.join(os.path.abspath(args.baseline), "bin", "vrk")
            commands["names (baseline)"] = [baseline, "names", archive, "--no-names"]
        commands["names -j 1"] = [vrk, "names", archive, "--no-names", "-j", "1"]
        commands["names (default -j)"] = [vrk, "names", archive, "--no-names"]
        best = {column: None for column in columns}
        peak = {column: 0.0 for column in columns}
        for round_ in range(args.runs + 1):
            for column, argv in commands.items():
                shutil.rmtree(out, ignore_errors=True)
                seconds, mib = run_once(argv, args.work)
                if round_ == 0:
                    continue  # the page cache warms
                best[column] = seconds if best[column] is None else min(best[column], seconds)
                peak[column] = max(peak[column], mib)
        shutil.rmtree(out, ignore_errors=True)
        cells = []
        for column in columns:
            ratio = "" if column == "extract" else f" ({best[column] / best['extract']:.1f}x)"
            cells.append(f"{best[column]:.2f} s{ratio}, {peak[column]:.0f} MiB")
        print(f"| {game} | {megabytes:.0f} | {entries} | " + " | ".join(cells) + " |")
    print()
    print(f"load average after: {' '.join(f'{load:.2f}' for load in os.getloadavg())}")


if __name__ == "__main__":
    main()
