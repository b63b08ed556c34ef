#!/usr/bin/env python3
"""Times extraction on one thread and on the default number against tar and cp.

    bench/extract_jobs.py [--runs N] [--build-dir DIR] [--no-build] [--keep] [--only W]

Needs /usr/bin/time (Debian package time) and tar.

Builds the release programs (cmake --preset release), generates the
workloads under a temporary directory (never in the repository) and runs
every tool of a workload in turn, run after run, so that a change in the
machine's load hits all of them alike; the page cache is warm (every tool
runs once untimed first). Prints the median time of each, its ratio to the
reference tool, and its peak resident memory, as bench/run.py does, and
the load of the machine before and after: on a shared machine the threads
gain only what the other work leaves free.

  W1  20,000 files of 0.5-16 KiB in 200 directories two levels deep:
      vrk extract -j 1, vrk extract and vrkunpack (as many threads as
      processors) of its archive against tar -xf of its tar.
  W2  4 files of 256 MiB: the same against cp -r of the tree.
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run import (benchmark_arguments, Case, build_release, fresh_dir, measure, remove, report,  # noqa: E402
                 w1_tree, w2_tree)


def pack(tree_parent, archive, vrkpack):
    """Packs tree_parent/archive.vrk.out with vrkpack into archive."""
    subprocess.run([vrkpack], cwd=tree_parent, check=True, stdout=subprocess.DEVNULL)
    os.rename(os.path.join(tree_parent, "new archive.vrk"), archive)


def extraction_cases(workload, work, name, bin_dir):
    """vrk extract at -j 1 and at its default, and vrkunpack, of work/name.vrk."""
    vrk = os.path.join(bin_dir, "vrk")
    unpack_dir = os.path.join(work, name + "-unpack")
    os.makedirs(os.path.join(unpack_dir, "bin"))
    shutil.copy(os.path.join(bin_dir, "vrkunpack"), os.path.join(unpack_dir, "bin"))
    os.symlink(os.path.join(work, name + ".vrk"), os.path.join(unpack_dir, "archive.vrk"))
    output = os.path.join(unpack_dir, "archive.vrk.out")
    reset = lambda: remove(output)  # noqa: E731
    return [
        Case(workload, "vrk extract -j 1",
             [vrk, "extract", "--no-progress", "-j", "1", "archive.vrk", "-C", "archive.vrk.out"],
             unpack_dir, reset),
        Case(workload, "vrk extract",
             [vrk, "extract", "--no-progress", "archive.vrk", "-C", "archive.vrk.out"],
             unpack_dir, reset),
        Case(workload, "vrkunpack", ["bin/vrkunpack"], unpack_dir, reset),
    ]


def build_cases(work, bin_dir):
    vrkpack = os.path.join(bin_dir, "vrkpack")
    cases = []

    w1 = os.path.join(work, "w1")
    w1_tree(os.path.join(w1, "archive.vrk.out"))
    pack(w1, os.path.join(work, "w1.vrk"), vrkpack)
    w1_tar = os.path.join(work, "w1.tar")
    subprocess.run(["tar", "-cf", w1_tar, "-C", w1, "archive.vrk.out"], check=True)
    tar_x = os.path.join(work, "w1-tar-x")
    cases.append(Case("W1 20,000 small", "tar -xf", ["tar", "-xf", w1_tar], tar_x,
                      lambda: fresh_dir(tar_x), reference=True))
    cases += extraction_cases("W1 20,000 small", work, "w1", bin_dir)

    w2 = os.path.join(work, "w2")
    w2_tree(os.path.join(w2, "archive.vrk.out"))
    pack(w2, os.path.join(work, "w2.vrk"), vrkpack)
    w2_copy = os.path.join(work, "w2-copy")
    cases.append(Case("W2 4 x 256 MiB", "cp -r",
                      ["cp", "-r", os.path.join(w2, "archive.vrk.out"), w2_copy], work,
                      lambda: remove(w2_copy), reference=True))
    cases += extraction_cases("W2 4 x 256 MiB", work, "w2", bin_dir)
    return cases


def load_text():
    one, five, fifteen = os.getloadavg()
    return f"load average {one:.2f} {five:.2f} {fifteen:.2f} on {os.cpu_count()} processors"


def main():
    parser = benchmark_arguments(__doc__, 7, "timed runs of each tool (>= 5)")
    parser.add_argument("--keep", action="store_true", help="keep the workloads")
    parser.add_argument("--only", help="measure only the workloads whose name starts so (W1, W2)")
    args = parser.parse_args()
    if args.runs < 5:
        parser.error("--runs must be at least 5")
    if not args.no_build:
        build_release()
    bin_dir = os.path.join(os.path.abspath(args.build_dir), "bin")
    work = tempfile.mkdtemp(prefix="vrk-bench-jobs-", dir=tempfile.gettempdir())
    try:
        print(f"generating workloads in {work} ...", file=sys.stderr)
        cases = build_cases(work, bin_dir)
        if args.only:
            cases = [case for case in cases if case.workload.startswith(args.only)]
        print(f"measuring, {args.runs} runs of each ...", file=sys.stderr)
        print(f"before: {load_text()}")
        measure(cases, args.runs)
        print(f"after:  {load_text()}")
        report(cases)
    finally:
        if args.keep:
            print(f"workloads kept in {work}", file=sys.stderr)
        else:
            shutil.rmtree(work)


if __name__ == "__main__":
    main()
