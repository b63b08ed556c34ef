#!/usr/bin/env python3
"""Times `vrk names` on archives built to make the name search work hard.

    bench/names_hostile.py [--build-dir DIR] [--work DIR] [--timeout S] [--only CASE...]

Every archive holds 100,000 empty entries under random pairs of hashes (a
fixed seed), so that nearly every text tried has 100,000 directory and
100,000 file name hashes to match by chance. The cases:

  soup-200k   one more entry of 200 KB of random path-like tokens
              ("ab3/x9kq/fe.txt"), space separated
  soup-1m     the same with 1 MB of tokens
  soup-100m   the same with 100 MB of tokens (beyond the cap on kept strings)
  guess-23m   no data, but 3,000 more entries in 300 directories, with 20
              extensions, that a name list (--names) names; --scan of a
              list of 23 MB of random words, one a line; and --guess: the
              known directories and extensions make every kind of guess
              (directory + word, word + extension, numbered series) large

Each case runs `vrk names ARCHIVE --no-progress` once (the
files are generated once into the work directory, outside the
repository), and prints the elapsed and processor seconds, the peak
resident memory and the report's figures. A run past --timeout seconds is
stopped and shown as such.
"""

import argparse
import os
import random
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run import ROOT, name_hash  # noqa: E402

ENTRIES = 100_000
ALNUM = b"abcdefghijklmnopqrstuvwxyz0123456789"
LETTERS = b"abcdefghijklmnopqrstuvwxyz"


def random_text(rng, alphabet, count):
    """count random bytes of alphabet."""
    table = bytes(alphabet[i % len(alphabet)] for i in range(256))
    # 256 is not a multiple of the alphabet's size: the bias does not matter.
    return rng.randbytes(count).translate(table)


def token_soup(rng, size):
    """About size bytes of tokens such as "ab3/x9kq/fe.txt", space separated."""
    pool = random_text(rng, ALNUM, size + 64)
    pieces, used, position = [], 0, 0
    while used < size:
        parts = []
        for _ in range(rng.randint(0, 3)):
            length = rng.randint(2, 5)
            parts.append(pool[position:position + length])
            position += length
        stem, extension = rng.randint(2, 5), rng.randint(2, 3)
        parts.append(pool[position:position + stem] + b"." + pool[position + stem:position + stem
                                                                  + extension])
        position = (position + stem + extension) % size
        token = b"/".join(parts)
        pieces.append(token)
        used += len(token) + 1
    return b" ".join(pieces)


def word_list(rng, size):
    """About size bytes of random words, one a line; one in ten ends in digits."""
    pool = random_text(rng, LETTERS, size + 64)
    lines, used, position = [], 0, 0
    while used < size:
        length = rng.randint(3, 14)
        word = pool[position:position + length]
        position = (position + length) % size
        if rng.random() < 0.1:
            word += str(rng.randint(0, 99)).encode()
        lines.append(word)
        used += len(word) + 1
    return b"\n".join(lines) + b"\n"


NAMED_DIRECTORIES = 300
NAMED_EXTENSIONS = ["png", "ogg", "wav", "txt", "cfg", "map", "lua", "xml", "json", "dat", "bin",
                    "jpg", "tga", "mp3", "ttf", "po", "mo", "svg", "ini", "lvl"]


def named_entries():
    """3,000 (directory, file name) pairs of a known tree."""
    return [(f"/group{i % NAMED_DIRECTORIES:03d}",
             f"item{i:04d}.{NAMED_EXTENSIONS[i % len(NAMED_EXTENSIONS)]}") for i in range(3000)]


def write_archive(path, rng, data, named=()):
    """An archive of ENTRIES empty entries under random hashes, the named
    entries, and one entry holding data when there is some."""
    entries = [(rng.getrandbits(32) or 1, rng.getrandbits(32) or 1) for _ in range(ENTRIES)]
    entries += [(name_hash(directory), name_hash(name)) for directory, name in named]
    count = len(entries) + (1 if data else 0)
    start = 4 + 16 * count
    with open(path, "wb") as out:
        out.write(struct.pack(">I", count))
        table = bytearray()
        for directory, name in entries:
            table += struct.pack(">IIII", start, 0, directory, name)
        if data:
            table += struct.pack(">IIII", start, len(data), 0x1505, 0x12345678)
        out.write(table)
        if data:
            out.write(data)


CASES = {
    "soup-200k": (200_000, None),
    "soup-1m": (1_000_000, None),
    "soup-100m": (100_000_000, None),
    "guess-23m": (0, 23_000_000),
}


def prepare(work, case):
    """The arguments of a case's run, its files generated once."""
    soup, words = CASES[case]
    archive = os.path.join(work, case + ".vrk")
    named = named_entries() if words else []
    if not os.path.exists(archive):
        rng = random.Random(case)
        write_archive(archive + ".part", rng, token_soup(rng, soup) if soup else b"", named)
        os.replace(archive + ".part", archive)
    if not words:
        return [archive, "--no-names"]
    names, scan = os.path.join(work, case + ".names"), os.path.join(work, case + ".words")
    with open(names, "w") as out:
        out.writelines(line + "\n" for line in sorted({d for d, _ in named} | {n for _, n in named}))
    if not os.path.exists(scan):
        with open(scan + ".part", "wb") as out:
            out.write(word_list(random.Random(case + "words"), words))
        os.replace(scan + ".part", scan)
    return [archive, "--names", names, "--scan", scan, "--guess", "--guesses",
            os.path.join(work, case + ".guesses")]


def run(argv, cwd, timeout):
    """(elapsed s, processor s, peak MiB, stderr) of argv, or None past timeout."""
    with tempfile.NamedTemporaryFile("r") as usage:
        start = time.perf_counter()
        try:
            child = subprocess.run(["/usr/bin/time", "-f", "%U %S %M", "-o", usage.name] + argv,
                                   cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                   timeout=timeout)
        except subprocess.TimeoutExpired:
            return None
        elapsed = time.perf_counter() - start
        if child.returncode != 0:
            sys.exit(f"{' '.join(argv)} failed: {child.stderr.decode(errors='replace')}")
        user, system, kib = usage.read().split()[-3:]
    return elapsed, float(user) + float(system), int(kib) / 1024.0, child.stderr.decode()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "vrk-names-hostile"))
    parser.add_argument("--timeout", type=float, default=300)
    parser.add_argument("--only", nargs="*", default=list(CASES), choices=list(CASES))
    args = parser.parse_args()
    vrk = os.path.join(os.path.abspath(args.build_dir), "bin", "vrk")
    os.makedirs(args.work, exist_ok=True)

    print("| case | elapsed s | processor s | peak MiB |")
    print("|---|---|---|---|")
    reports = []
    for case in args.only:
        argv = [vrk, "names", "--no-progress"] + prepare(args.work, case)
        result = run(argv, args.work, args.timeout)
        if result is None:
            print(f"| {case} | stopped after {args.timeout:.0f} s | | |", flush=True)
            continue
        elapsed, processor, peak, report = result
        print(f"| {case} | {elapsed:.2f} | {processor:.2f} | {peak:.0f} |", flush=True)
        reports.append((case, report))
    for case, report in reports:
        print(f"\n{case}:")
        sys.stdout.write(report)


if __name__ == "__main__":
    main()
