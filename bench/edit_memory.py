#!/usr/bin/env python3
"""Peak memory of vrk update and vrk rm per table entry, on sparse tables.

    bench/edit_memory.py [--build-dir DIR] [--entries N ...]

For each table size, an archive whose first entry is 00000001/00000002
and every other entry a zero record (offset 0, size 0, hashes 0/0) is made
as a sparse file, so that it takes no space. Then, each as a child of this
script on one thread:

  update   a directory with one new file: every entry kept, one added
  rm       the first entry removed, every other kept

and the peak resident set of the child (getrusage's ru_maxrss) is printed,
with what it comes to per entry. The figure to hold is about 48 bytes an
entry, beyond a fixed base of a few MiB.
"""

import argparse
import os
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def sparse_archive(path, entries):
    with open(path, "wb") as out:
        out.write(struct.pack(">I", entries))
        out.write(struct.pack(">IIII", 0, 0, 1, 2))
        out.truncate(4 + 16 * entries)


def peak_of(argv, cwd):
    """Runs argv; returns its exit status, its own peak RSS in bytes, and its stderr."""
    with tempfile.TemporaryFile() as errors:
        child = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=errors)
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
        errors.seek(0)
        message = errors.read().decode(errors="replace").strip()
    return child.returncode, usage.ru_maxrss * 1024, message


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--entries", type=int, nargs="+", default=[1 << 20, 1 << 22, 1 << 24])
    args = parser.parse_args()
    vrk = os.path.abspath(os.path.join(args.build_dir, "bin", "vrk"))
    if not os.path.exists(vrk):
        sys.exit(f"no {vrk}: build the vrk target first")

    print(f"{'command':8} {'entries':>10} {'peak MiB':>9} {'bytes/entry':>12}  result")
    with tempfile.TemporaryDirectory(prefix="vrk-edit-memory-") as work:
        os.makedirs(os.path.join(work, "tree"))
        with open(os.path.join(work, "tree", "new.txt"), "w") as new:
            new.write("new\n")
        for command in ("update", "rm"):
            for entries in sorted(args.entries):
                archive = os.path.join(work, "sparse.vrk")
                sparse_archive(archive, entries)
                if command == "update":
                    argv = [vrk, "update", "-j", "1", "--no-names", "sparse.vrk", "tree"]
                else:
                    argv = [vrk, "rm", "-j", "1", "--no-names", "sparse.vrk", "00000001/00000002"]
                status, peak, message = peak_of(argv, work)
                print(f"{command:8} {entries:>10} {peak / 2**20:>9.1f} {peak / entries:>12.1f}  "
                      f"exit {status}: {message}")
                os.remove(archive)


if __name__ == "__main__":
    main()
