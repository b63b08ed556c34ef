#!/usr/bin/env python3
"""Times vrk list and vrk extract of one entry against vrkunpack of the whole.

    bench/vrk_select.py [--runs N] [--entries N] [--build-dir DIR] [--no-build]
                        [--baseline DIR]

Generates an archive of 1,000,000 entries (1,000 directories of 1,000
files of 0-64 bytes, fixed seed) with a names.txt naming all of them, and
times, alternating run by run with a warm page cache (as bench/run.py):

  vrk list        the whole listing, to a pipe
  vrk list -l     the long form, to a pipe
  vrk list        by a pattern with stars that selects one entry, and by
                  one without a separator that selects every entry
  vrk extract     one entry picked by its full path
  vrk extract     one entry picked by a pattern with stars
  vrkunpack       the whole archive into a tree

Each selective extraction reads the table and the name list; the point is
that its cost does not include writing the other 999,999 entries. A listing
by pattern costs matching every entry's path. With --baseline, the vrk of
another build (DIR/bin) runs alongside ("... @base") in the cases it can run.
"""

import os
import random
import shutil
import struct
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run import benchmark_arguments, Case, build_release, measure, name_hash, remove  # noqa: E402


def make_archive(path, names_path, entries):
    rng = random.Random(1000000)
    per_dir = 1000
    directories = [f"/dir{d:04d}" for d in range((entries + per_dir - 1) // per_dir)]
    files = [f"file{f:04d}.dat" for f in range(per_dir)]
    sizes = [rng.randint(0, 64) for _ in range(entries)]
    table = bytearray()
    offset = 4 + 16 * entries
    for index in range(entries):
        table += struct.pack(">IIII", offset, sizes[index],
                             name_hash(directories[index // per_dir]),
                             name_hash(files[index % per_dir]))
        offset += sizes[index]
    with open(path, "wb") as out:
        out.write(struct.pack(">I", entries))
        out.write(table)
        out.write(rng.randbytes(offset - 4 - 16 * entries))
    with open(names_path, "w", newline="\n") as out:
        out.write("\n".join(directories + files) + "\n")
    return directories, files


def with_baseline(cases, baseline_bin):
    """Adds, after each case, the same command run with the baseline's vrk."""
    if not baseline_bin:
        return cases
    result = []
    for case in cases:
        result.append(case)
        argv = [os.path.join(baseline_bin, "vrk")] + case.argv[1:]
        result.append(Case(case.workload, case.tool + " @base", argv, case.cwd, case.reset))
    return result


def report(cases):
    import statistics
    reference = statistics.median(next(case for case in cases if case.reference).seconds)
    print(f"{'tool':<40} {'median s':>9} {'ratio':>7} {'peak MiB':>9}")
    for case in cases:
        median = statistics.median(case.seconds)
        print(f"{case.tool:<40} {median:>9.3f} {median / reference:>7.3f} {max(case.peaks):>9.1f}")


def main():
    parser = benchmark_arguments(__doc__, 5)
    parser.add_argument("--entries", type=int, default=1_000_000)
    parser.add_argument("--baseline", metavar="DIR",
                        help="also run the vrk of the build in DIR (DIR/bin)")
    args = parser.parse_args()
    if not args.no_build:
        build_release()
    bin_dir = os.path.join(os.path.abspath(args.build_dir), "bin")
    vrk = os.path.join(bin_dir, "vrk")
    work = tempfile.mkdtemp(prefix="vrk-select-")
    try:
        print(f"generating {args.entries} entries in {work} ...", file=sys.stderr)
        unpack_dir = os.path.join(work, "unpack")
        os.makedirs(os.path.join(unpack_dir, "bin"))
        shutil.copy(os.path.join(bin_dir, "vrkunpack"), os.path.join(unpack_dir, "bin"))
        archive = os.path.join(unpack_dir, "archive.vrk")
        directories, files = make_archive(archive, os.path.join(unpack_dir, "names.txt"),
                                          args.entries)
        shutil.copy(os.path.join(unpack_dir, "names.txt"), os.path.join(unpack_dir, "bin"))
        middle = args.entries // 2
        one_path = directories[middle // 1000][1:] + "/" + files[middle % 1000]
        stars = f"**/DIR{middle // 1000:04d}/file0500.*"
        out = os.path.join(work, "one")
        nothing = lambda: None  # noqa: E731
        cases = with_baseline([
            Case("1M", "vrk list", [vrk, "list", archive], work, nothing),
            Case("1M", "vrk list -l", [vrk, "list", "-l", archive], work, nothing),
            Case("1M", f"vrk extract {one_path}", [vrk, "extract", archive, one_path, "-C", out],
                 work, lambda: remove(out)),
            Case("1M", f"vrk extract '{stars}'", [vrk, "extract", archive, stars, "-C", out], work,
                 lambda: remove(out)),
        ], args.baseline and os.path.join(os.path.abspath(args.baseline), "bin"))
        # Listing by pattern is new: the baseline runs none of these.
        cases += [
            Case("1M", f"vrk list '{stars}'", [vrk, "list", archive, stars], work, nothing),
            Case("1M", "vrk list '*.dat'", [vrk, "list", archive, "*.dat"], work, nothing),
            Case("1M", "vrkunpack (whole archive)", ["bin/vrkunpack"], unpack_dir,
                 lambda: remove(os.path.join(unpack_dir, "archive.vrk.out")), reference=True),
        ]
        print(f"measuring, {args.runs} runs of each ...", file=sys.stderr)
        measure(cases, args.runs)
        report(cases)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
