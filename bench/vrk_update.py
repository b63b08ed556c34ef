#!/usr/bin/env python3
"""Times vrk update of one entry of a 1 GiB archive against cp of the archive.

    bench/vrk_update.py [--runs N] [--build-dir DIR] [--no-build] [--size-mib N]

Packs a tree of 1 MiB files (1024 by default, random bytes, fixed seed)
into an archive with vrk create, then times, alternating run by run with a
warm page cache (as bench/run.py):

  cp               the archive copied: what any rewrite of it must at least cost
  cp, mv over      the archive copied and renamed over the old one, as a
                   rewrite that is whole or not at all must be: ext4
                   (auto_da_alloc) writes a file's data out before it
                   replaces another by rename, which can cost more than
                   the copy
  vrk update       one 1 MiB file of the middle of the table replaced
  vrk update -n    the same, only reported (the comparison of the file)
  extract+create   the whole archive extracted and packed again, the way
                   there was before update

Before each run the archive is restored, untimed. update copies the
entries it keeps by the kernel (copy_file_range), so on a file system that
shares extents it can be faster than cp.
"""

import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run import benchmark_arguments, Case, build_release, measure, remove, report  # noqa: E402


def main():
    parser = benchmark_arguments(__doc__, 5)
    parser.add_argument("--size-mib", type=int, default=1024, help="the archive's data, in MiB")
    args = parser.parse_args()
    if not args.no_build:
        build_release()
    vrk = os.path.join(os.path.abspath(args.build_dir), "bin", "vrk")

    work = tempfile.mkdtemp(prefix="vrk-update-bench-")
    try:
        rng = random.Random(1024)
        tree = os.path.join(work, "tree")
        for index in range(args.size_mib):
            directory = os.path.join(tree, f"dir{index // 64:02d}")
            os.makedirs(directory, exist_ok=True)
            with open(os.path.join(directory, f"file{index:04d}.bin"), "wb") as out:
                out.write(rng.randbytes(1 << 20))
        original = os.path.join(work, "original.vrk")
        subprocess.run([vrk, "create", "--no-names", "--no-progress", original, tree], check=True)
        middle = args.size_mib // 2
        mod = os.path.join(work, "mod", f"dir{middle // 64:02d}")
        os.makedirs(mod)
        with open(os.path.join(mod, f"file{middle:04d}.bin"), "wb") as out:
            out.write(rng.randbytes(1 << 20))
        archive = os.path.join(work, "game.vrk")

        def restore():
            remove(archive)
            shutil.copyfile(original, archive)

        def clear(*paths):
            return lambda: [remove(os.path.join(work, path)) for path in paths]

        workload = f"{args.size_mib} MiB, 1 entry"
        cases = [
            Case(workload, "cp", ["cp", original, os.path.join(work, "copy.vrk")], work,
                 clear("copy.vrk"), reference=True),
            Case(workload, "cp, mv over",
                 ["sh", "-c", f"cp '{archive}' '{archive}.new' && mv '{archive}.new' '{archive}'"],
                 work, restore),
            Case(workload, "vrk update", [vrk, "update", "--no-names", "--no-progress", archive,
                                          os.path.join(work, "mod")], work, restore),
            Case(workload, "vrk update -n", [vrk, "update", "-n", "--no-names", archive,
                                             os.path.join(work, "mod")], work, restore),
            Case(workload, "extract+create",
                 ["sh", "-c", f"'{vrk}' extract --no-progress -C out '{original}' && "
                              f"'{vrk}' create --no-names --no-progress out.vrk out"],
                 work, clear("out", "out.vrk")),
        ]
        measure(cases, args.runs)
        report(cases)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
