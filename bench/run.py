#!/usr/bin/env python3
"""Times vrkunpack and vrkpack against tar and cp on generated workloads.

    bench/run.py [--runs N] [--build-dir DIR] [--no-build] [--keep] [--baseline DIR]
                 [--only W]

Needs /usr/bin/time (Debian package time) and tar.

Builds the release programs (cmake --preset release), generates the
workloads under a temporary directory and runs every tool of a workload
in turn, run after run, so that a change in the machine's load hits all
of them alike. Elapsed time is the wall clock around the child; peak
memory is the child's maximum resident set as the kernel accounts it. The page cache is
warm: every tool runs once untimed first. Prints the median of each.
With --baseline, the programs of another build (DIR/bin, for example one of
an earlier commit) run alongside as "vrkunpack@base" and so on, so that a
change is measured against what it changes under the same load.

  W1  20,000 files of 0.5-16 KiB (random sizes, fixed seed) in 200
      directories two levels deep: vrkunpack and vrk extract of its
      archive against tar -xf of its tar; vrkpack and vrk create (on
      every processor, and with -j 1) of the tree against tar -cf.
  W2  4 files of 256 MiB: vrkunpack, vrkpack and vrk create (both ways)
      against cp -r.
  W3  W1's archive with a names.txt of 1,000,000 lines (W1's directory
      and file names among them) beside the program: vrkunpack against
      tar -xf of W1.
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run_child(argv, cwd):
    """Runs argv in cwd; returns (seconds, peak MiB).

    The child is started through /usr/bin/time, a small C program, because
    a child forked from this Python process would count the interpreter's
    own memory as its peak until its exec.
    """
    with tempfile.NamedTemporaryFile("r") as usage:
        start = time.perf_counter()
        child = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", usage.name] + argv, cwd=cwd,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - start
        if child.returncode != 0:
            sys.exit(f"{argv[0]} failed in {cwd} ({child.returncode}): "
                     f"{child.stderr.decode(errors='replace')}")
        peak_kib = int(usage.read().split()[-1])
    return elapsed, peak_kib / 1024.0


def make_files(base, sizes_and_paths, rng):
    for relative, size in sizes_and_paths:
        path = os.path.join(base, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(rng.randbytes(size))


def w1_tree(base):
    """200 directories two levels deep (20 x 10), 100 files in each."""
    rng = random.Random(20261213)
    files = []
    for top in range(20):
        for sub in range(10):
            for index in range(100):
                files.append((f"dir{top:02d}/sub{sub}/file{index:03d}.dat",
                              rng.randint(512, 16 * 1024)))
    make_files(base, files, rng)
    return files


def w2_tree(base):
    rng = random.Random(7)
    os.makedirs(base)
    chunk = rng.randbytes(1 << 20)
    for index in range(4):
        with open(os.path.join(base, f"part{index}.bin"), "wb") as out:
            for _ in range(256):
                out.write(chunk)


def w3_names(path, files):
    """1,000,000 lines: W1's directories and names, the rest random."""
    wanted = set()
    for relative, _ in files:
        parts = relative.split("/")
        wanted.add("/" + parts[0])
        wanted.add("/" + parts[0] + "/" + parts[1])
        wanted.add(parts[2])
    rng = random.Random(99)
    letters = "abcdefghijklmnopqrstuvwxyz0123456789_."
    lines = list(wanted)
    while len(lines) < 1_000_000:
        lines.append("/" * rng.randint(0, 1) +
                     "".join(rng.choice(letters) for _ in range(rng.randint(6, 24))))
    rng.shuffle(lines)
    with open(path, "w", newline="\n") as out:
        out.write("\n".join(lines) + "\n")


class Case:
    """One tool on one workload: how to reset before a run, what to run."""

    def __init__(self, workload, tool, argv, cwd, reset, reference=False):
        self.workload, self.tool, self.argv, self.cwd = workload, tool, argv, cwd
        self.reset, self.reference = reset, reference
        self.seconds, self.peaks = [], []


def remove(path):
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path)
    elif os.path.lexists(path):
        os.remove(path)


def fresh_dir(path):
    remove(path)
    os.makedirs(path)


def with_baseline(cases, baseline_bin):
    """Adds, after each case of our programs, the same case run with the
    baseline's program of the same name."""
    if not baseline_bin:
        return cases
    result = []
    for case in cases:
        result.append(case)
        if case.reference:
            continue
        program = os.path.basename(case.argv[0])
        base_program = os.path.join(baseline_bin, program)
        if not os.path.exists(base_program):
            continue  # a program the baseline does not have yet
        if not os.path.isabs(case.argv[0]):
            # Installed beside its names.txt, as the case's own program is.
            installed = os.path.join(os.path.dirname(case.argv[0]), program + "-base")
            shutil.copy(base_program, os.path.join(case.cwd, installed))
            base_program = installed
        argv = [base_program] + case.argv[1:]
        result.append(Case(case.workload, program + "@base", argv, case.cwd, case.reset))
    return result


def build_release():
    """Configures and builds the release programs."""
    subprocess.run(["cmake", "--preset", "release"], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "release"], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)


def name_hash(text):
    """The name hash: DJB over UTF-16 units, ASCII A-Z folded, ending at a
    unit below 0x20; 0 becomes 1."""
    units = text.encode("utf-16-le", "surrogatepass")
    value = 5381
    for i in range(0, len(units), 2):
        unit = units[i] | units[i + 1] << 8
        if unit < 0x20:
            break
        if 0x41 <= unit <= 0x5A:
            unit += 0x20
        value = (value * 33 + unit) & 0xFFFFFFFF
    return value or 1


def build_cases(work, bin_dir):
    vrkunpack = os.path.join(bin_dir, "vrkunpack")
    vrkpack = os.path.join(bin_dir, "vrkpack")
    vrk = os.path.join(bin_dir, "vrk")
    cases = []

    # W1: the tree is packed once by vrkpack and once by tar to make the inputs.
    w1 = os.path.join(work, "w1")
    files = w1_tree(os.path.join(w1, "archive.vrk.out"))
    subprocess.run([vrkpack], cwd=w1, check=True, stdout=subprocess.DEVNULL)
    os.rename(os.path.join(w1, "new archive.vrk"), os.path.join(work, "w1.vrk"))
    subprocess.run(["tar", "-cf", os.path.join(work, "w1.tar"), "-C", w1, "archive.vrk.out"],
                   check=True)

    unpack_dir = os.path.join(work, "w1-unpack")
    os.makedirs(os.path.join(unpack_dir, "bin"))
    shutil.copy(vrkunpack, os.path.join(unpack_dir, "bin"))
    os.symlink(os.path.join(work, "w1.vrk"), os.path.join(unpack_dir, "archive.vrk"))
    tar_x = os.path.join(work, "w1-tar-x")
    cases.append(Case("W1 unpack", "tar -xf", ["tar", "-xf", os.path.join(work, "w1.tar")],
                      tar_x, lambda: fresh_dir(tar_x), reference=True))
    cases.append(Case("W1 unpack", "vrkunpack", ["bin/vrkunpack"], unpack_dir,
                      lambda: remove(os.path.join(unpack_dir, "archive.vrk.out"))))
    # The same archive by its path, into the same directory name.
    cases.append(Case("W1 unpack", "vrk extract",
                      [vrk, "extract", "archive.vrk", "-C", "archive.vrk.out"], unpack_dir,
                      lambda: remove(os.path.join(unpack_dir, "archive.vrk.out"))))
    w1_tar_out = os.path.join(work, "w1-out.tar")
    cases.append(Case("W1 pack", "tar -cf", ["tar", "-cf", w1_tar_out, "archive.vrk.out"], w1,
                      lambda: remove(w1_tar_out), reference=True))
    cases.append(Case("W1 pack", "vrkpack", [vrkpack], w1,
                      lambda: remove(os.path.join(w1, "new archive.vrk"))))
    w1_created = os.path.join(work, "w1-created.vrk")
    for jobs in ([], ["-j", "1"]):
        cases.append(Case("W1 pack", " ".join(["vrk create"] + jobs),
                          [vrk, "create", "--no-names", "--no-progress"] + jobs +
                          [w1_created, "archive.vrk.out"], w1, lambda: remove(w1_created)))

    # W2
    w2 = os.path.join(work, "w2")
    w2_tree(os.path.join(w2, "archive.vrk.out"))
    subprocess.run([vrkpack], cwd=w2, check=True, stdout=subprocess.DEVNULL)
    w2_unpack = os.path.join(work, "w2-unpack")
    os.makedirs(w2_unpack)
    os.rename(os.path.join(w2, "new archive.vrk"), os.path.join(w2_unpack, "archive.vrk"))
    w2_copy = os.path.join(work, "w2-copy")
    cases.append(Case("W2 4 x 256 MiB", "cp -r",
                      ["cp", "-r", os.path.join(w2, "archive.vrk.out"), w2_copy], work,
                      lambda: remove(w2_copy), reference=True))
    cases.append(Case("W2 4 x 256 MiB", "vrkunpack", [vrkunpack], w2_unpack,
                      lambda: remove(os.path.join(w2_unpack, "archive.vrk.out"))))
    cases.append(Case("W2 4 x 256 MiB", "vrkpack", [vrkpack], w2,
                      lambda: remove(os.path.join(w2, "new archive.vrk"))))
    w2_created = os.path.join(work, "w2-created.vrk")
    for jobs in ([], ["-j", "1"]):
        cases.append(Case("W2 4 x 256 MiB", " ".join(["vrk create"] + jobs),
                          [vrk, "create", "--no-names", "--no-progress"] + jobs +
                          [w2_created, "archive.vrk.out"], w2, lambda: remove(w2_created)))

    # W3: W1's archive, a million-line names.txt beside the program.
    w3 = os.path.join(work, "w3-unpack")
    os.makedirs(os.path.join(w3, "bin"))
    shutil.copy(vrkunpack, os.path.join(w3, "bin"))
    w3_names(os.path.join(w3, "bin", "names.txt"), files)
    os.symlink(os.path.join(work, "w1.vrk"), os.path.join(w3, "archive.vrk"))
    tar_x3 = os.path.join(work, "w3-tar-x")
    cases.append(Case("W3 unpack, 1M names", "tar -xf",
                      ["tar", "-xf", os.path.join(work, "w1.tar")], tar_x3,
                      lambda: fresh_dir(tar_x3), reference=True))
    cases.append(Case("W3 unpack, 1M names", "vrkunpack", ["bin/vrkunpack"], w3,
                      lambda: remove(os.path.join(w3, "archive.vrk.out"))))
    return cases


def measure(cases, runs):
    workloads = []
    for case in cases:
        if case.workload not in workloads:
            workloads.append(case.workload)
    for workload in workloads:
        group = [case for case in cases if case.workload == workload]
        for round_index in range(runs + 1):  # round 0 warms the cache, untimed
            for case in group:
                case.reset()
                subprocess.run(["sync"], check=True)
                seconds, peak = run_child(case.argv, case.cwd)
                if round_index > 0:
                    case.seconds.append(seconds)
                    case.peaks.append(peak)
        for case in group:
            case.reset()


def report(cases):
    print(f"{'workload':<22} {'tool':<16} {'median s':>9} {'ratio':>7} {'peak MiB':>9}")
    reference = {}
    for case in cases:
        if case.reference:
            reference[case.workload] = statistics.median(case.seconds)
    for case in cases:
        median = statistics.median(case.seconds)
        ratio = median / reference[case.workload]
        print(f"{case.workload:<22} {case.tool:<16} {median:>9.3f} {ratio:>7.2f} "
              f"{max(case.peaks):>9.1f}")


def benchmark_arguments(doc, runs, runs_help=None):
    """The options every benchmark takes: --runs, --build-dir and --no-build."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--runs", type=int, default=runs, help=runs_help)
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--no-build", action="store_true", help="use the programs as built")
    return parser


def main():
    parser = benchmark_arguments(__doc__, 5, "timed runs of each tool (>= 5)")
    parser.add_argument("--keep", action="store_true", help="keep the workloads")
    parser.add_argument("--baseline", metavar="DIR",
                        help="also run the programs of the build in DIR (DIR/bin)")
    parser.add_argument("--only", help="measure only the workloads whose name starts so (W1, ...)")
    args = parser.parse_args()
    if args.runs < 5:
        parser.error("--runs must be at least 5")
    if not args.no_build:
        build_release()
    bin_dir = os.path.join(os.path.abspath(args.build_dir), "bin")
    work = tempfile.mkdtemp(prefix="vrk-bench-")
    try:
        print(f"generating workloads in {work} ...", file=sys.stderr)
        baseline_bin = os.path.join(os.path.abspath(args.baseline), "bin") if args.baseline else None
        cases = with_baseline(build_cases(work, bin_dir), baseline_bin)
        if args.only:
            cases = [case for case in cases if case.workload.startswith(args.only)]
        print(f"measuring, {args.runs} runs of each ...", file=sys.stderr)
        measure(cases, args.runs)
        report(cases)
    finally:
        if args.keep:
            print(f"workloads kept in {work}", file=sys.stderr)
        else:
            shutil.rmtree(work)


if __name__ == "__main__":
    main()
