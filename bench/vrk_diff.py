#!/usr/bin/env python3
"""Times vrk diff and the hints for patterns that select nothing, with peak memory.

    bench/vrk_diff.py [--runs N] [--entries N] [--build-dir DIR] [--no-build]

Generates the archive of bench/vrk_select.py (1,000,000 entries in 1,000
named directories of 1,000 named files of 0-64 bytes, fixed seed) and an
empty archive, and times, with a warm page cache:

  vrk diff A A       every entry's bytes read on both sides, nothing differs
  vrk diff -q A A    the same without output: -q reads what diff reads
  vrk diff A empty   a "-" line per entry, sorted by path
  vrk list A typo    a pattern with no separator that selects nothing: the
                     hint compares it with every path, within its budget
  vrk list A d/typo  the same from the root, where most paths are given up
                     after a few units

The peak memory column shows what each holds per table entry; diff holds
at most about 48 bytes per entry of both sides.
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run import benchmark_arguments, build_release  # noqa: E402
from vrk_select import make_archive  # noqa: E402


def run_once(argv, cwd):
    """Seconds, peak MiB and exit status of one run."""
    with tempfile.NamedTemporaryFile("r") as usage:
        start = time.perf_counter()
        child = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", usage.name] + argv, cwd=cwd,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - start
        peak_kib = int(usage.read().split()[-1])
    return elapsed, peak_kib / 1024.0, child.returncode, child.stderr.decode(errors="replace")


def main():
    parser = benchmark_arguments(__doc__, 3)
    parser.add_argument("--entries", type=int, default=1_000_000)
    args = parser.parse_args()
    if not args.no_build:
        build_release()
    vrk = os.path.join(os.path.abspath(args.build_dir), "bin", "vrk")
    with tempfile.TemporaryDirectory(prefix="vrk-diff-") as work:
        print(f"generating {args.entries} entries in {work} ...", file=sys.stderr)
        archive = os.path.join(work, "game.vrk")
        make_archive(archive, os.path.join(work, "names.txt"), args.entries)
        empty = os.path.join(work, "empty.vrk")
        with open(empty, "wb") as out:
            out.write(bytes(4))
        cases = [
            ("vrk diff A A", [vrk, "diff", archive, archive], 0),
            ("vrk diff -q A A", [vrk, "diff", "-q", archive, archive], 0),
            ("vrk diff A empty", [vrk, "diff", archive, empty], 1),
            ("vrk list A 'fiel0500.dta'", [vrk, "list", archive, "fiel0500.dta"], 1),
            ("vrk list A 'dir0500/fiel0500.dat'", [vrk, "list", archive, "dir0500/fiel0500.dat"], 1),
        ]
        print(f"{'command':<40} {'median s':>9} {'peak MiB':>9}  last stderr line")
        for label, argv, expected in cases:
            seconds, peaks, last = [], [], ""
            for round_index in range(args.runs + 1):  # round 0 warms the cache, untimed
                elapsed, peak, status, errors = run_once(argv, work)
                if status != expected:
                    sys.exit(f"{label}: exit status {status}, not {expected}: {errors}")
                if round_index > 0:
                    seconds.append(elapsed)
                    peaks.append(peak)
                last = errors.strip().splitlines()[-1] if errors.strip() else ""
            print(f"{label:<40} {statistics.median(seconds):>9.3f} {max(peaks):>9.1f}  {last}")


if __name__ == "__main__":
    main()
