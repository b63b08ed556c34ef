#!/usr/bin/env python3
"""Times looking at an archive through vrk mount against an extracted tree.

    bench/vrk_mount.py [--runs N] [--entries N] [--build-dir DIR] [--no-build]

Needs /dev/fuse and the right to mount (root, or fuse3's fusermount3), and
tar, grep and find. Two workloads, with the page cache warm:

  W1   bench/run.py's tree (20,000 files of 0.5-16 KiB in 200 directories)
       packed with vrk create, then mounted and extracted. Timed on the
       mount and on the extracted tree, alternating run by run:
         find DIR | wc -l
         grep -r PATTERN DIR              (reads every byte)
         tar -cf /dev/null -C DIR .       (GNU tar reads no file's data
                                           when it writes to /dev/null)
         tar -cf - -C DIR . | cat         (reads every byte)
       Each run on the mount is on a fresh mount, so the kernel has cached
       none of its names, attributes or pages: the first look's cost.
  1M   an archive of --entries entries (1,000 directories of 1,000 files
       of 0-64 bytes, every name listed, as bench/vrk_select.py makes it):
       the time from starting vrk mount to a listed root, and the peak
       memory (VmHWM) of the process that serves the mount, read once the
       whole tree was walked (find).
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run import benchmark_arguments, build_release, remove, w1_tree  # noqa: E402
from vrk_select import make_archive  # noqa: E402


def is_mount_point(path):
    return os.path.ismount(path)


def mount(vrk, archive, folder):
    """Starts vrk mount -f; returns the process once the folder is mounted."""
    os.makedirs(folder, exist_ok=True)
    child = subprocess.Popen([vrk, "mount", "-f", archive, folder], stderr=subprocess.PIPE)
    deadline = time.monotonic() + 60
    while not is_mount_point(folder):
        if child.poll() is not None or time.monotonic() > deadline:
            child.kill()
            sys.exit(f"vrk mount failed: {child.stderr.read().decode(errors='replace')}")
        time.sleep(0.001)
    return child


def unmount(vrk, folder, child):
    subprocess.run([vrk, "umount", folder], check=True)
    child.wait(timeout=60)


def peak_mib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return float("nan")


def timed_shell(command, cwd):
    start = time.perf_counter()
    done = subprocess.run(["bash", "-c", command], cwd=cwd, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if done.returncode not in (0, 1):  # grep: 1 when nothing matches
        sys.exit(f"{command} failed: {done.stderr.decode(errors='replace')}")
    return elapsed


def w1(vrk, work, runs):
    tree = os.path.join(work, "tree")
    w1_tree(tree)
    archive = os.path.join(work, "w1.vrk")
    subprocess.run([vrk, "create", archive, tree], check=True)
    extracted = os.path.join(work, "extracted")
    subprocess.run([vrk, "extract", archive, "-C", extracted], check=True)
    folder = os.path.join(work, "mnt")
    child = mount(vrk, archive, folder)
    differs = subprocess.run(["diff", "-r", folder, extracted]).returncode
    unmount(vrk, folder, child)
    print(f"W1: diff -r of the mount and the extracted tree: "
          f"{'empty' if differs == 0 else 'DIFFERS'}")

    looks = [
        ("find DIR | wc -l", "find {} | wc -l"),
        ("grep -r PATTERN DIR", "grep -r -c 'vrk-bench-none' {} > /dev/null"),
        ("tar -cf /dev/null -C DIR .", "tar -cf /dev/null -C {} ."),
        ("tar -cf - -C DIR . | cat", "tar -cf - -C {} . | cat > /dev/null"),
    ]
    seconds = {(look, side): [] for look, _ in looks for side in ("mounted", "extracted")}
    for look, command in looks:  # one untimed run of each, to warm the page cache
        timed_shell(command.format(extracted), work)
    for _ in range(runs):
        for look, command in looks:
            child = mount(vrk, archive, folder)
            seconds[(look, "mounted")].append(timed_shell(command.format(folder), work))
            unmount(vrk, folder, child)
            seconds[(look, "extracted")].append(timed_shell(command.format(extracted), work))
    print(f"{'W1, 20,000 files':<30} {'extracted s':>12} {'mounted s':>10} {'ratio':>7}")
    for look, _ in looks:
        on_tree = statistics.median(seconds[(look, "extracted")])
        on_mount = statistics.median(seconds[(look, "mounted")])
        print(f"{look:<30} {on_tree:>12.3f} {on_mount:>10.3f} {on_mount / on_tree:>7.2f}")


def million(vrk, work, entries, runs):
    archive = os.path.join(work, "big.vrk")
    make_archive(archive, os.path.join(work, "names.txt"), entries)
    folder = os.path.join(work, "big")
    listed, peaks, walks = [], [], []
    for _ in range(runs):
        start = time.perf_counter()
        child = mount(vrk, archive, folder)
        names = os.listdir(folder)
        listed.append(time.perf_counter() - start)
        walks.append(timed_shell(f"find {folder} | wc -l", work))
        peaks.append(peak_mib(child.pid))
        unmount(vrk, folder, child)
    print(f"{entries:,} entries, {len(names)} directories at the root:")
    print(f"  vrk mount to a listed root: {statistics.median(listed):.3f} s "
          f"(runs: {', '.join(f'{s:.3f}' for s in listed)})")
    print(f"  find over the fresh mount:  {statistics.median(walks):.3f} s")
    print(f"  peak memory of the mount:   {max(peaks):.1f} MiB "
          f"({max(peaks) * 1024 * 1024 / entries:.1f} bytes per entry)")


def main():
    parser = benchmark_arguments(__doc__, 5)
    parser.add_argument("--entries", type=int, default=1_000_000)
    parser.add_argument("--only", choices=["W1", "1M"], help="one workload only")
    args = parser.parse_args()
    if not os.path.exists("/dev/fuse"):
        sys.exit("vrk_mount.py: /dev/fuse is missing; nothing to measure")
    if not args.no_build:
        build_release()
    vrk = os.path.join(os.path.abspath(args.build_dir), "bin", "vrk")
    work = tempfile.mkdtemp(prefix="vrk-mount-bench-")
    try:
        if args.only in (None, "W1"):
            w1(vrk, work, args.runs)
        if args.only in (None, "1M"):
            million(vrk, work, args.entries, args.runs)
    finally:
        for folder in ("mnt", "big"):
            path = os.path.join(work, folder)
            if is_mount_point(path):
                subprocess.run([vrk, "umount", path])
        remove(work)


if __name__ == "__main__":
    main()
