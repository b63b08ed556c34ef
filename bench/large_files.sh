#!/usr/bin/env bash
# Peak resident memory of both programs on very large entries and name
# lists, from the kernel's accounting (/usr/bin/time -v). Sparse sources
# keep the inputs cheap to make; the outputs are real and need about 6 GiB
# of free disk.
#   bench/large_files.sh [build-dir]     (default: build/release)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="$(realpath "${1:-$here/build/release}")/bin"
work="$(mktemp -d "${TMPDIR:-/tmp}/vrk-large.XXXXXX")"
trap 'rm -rf "$work"' EXIT

peak() {  # runs a command in $work, prints its exit status and peak RSS
  local log="$work/time.log" status=0
  (cd "$work" && /usr/bin/time -v "$@" >"$work/out.log" 2>"$log") || status=$?
  printf '  exit %s, peak resident %s KiB, elapsed %s\n' "$status" \
    "$(awk -F': ' '/Maximum resident/ {print $2}' "$log")" \
    "$(awk -F': ' '/Elapsed/ {print $2}' "$log")"
  grep -h '^vrk' "$log" "$work/out.log" | sed 's/^/  | /' || true
}

echo "vrkunpack: one entry of 3 GiB"
# count 1; entry 0 at offset 20, 3 GiB long, directory and name hash 1 and 2.
printf '\x00\x00\x00\x01\x00\x00\x00\x14\xc0\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x02' >"$work/archive.vrk"
truncate -s $((20 + 3 * 1024 * 1024 * 1024)) "$work/archive.vrk"
peak "$bin/vrkunpack"
ls -l "$work/archive.vrk.out/00000001/00000002" | awk '{print "  extracted " $5 " bytes"}'
rm -rf "$work/archive.vrk" "$work/archive.vrk.out"

echo "vrkpack: one sparse file of 4 GiB (must fail: beyond the format)"
mkdir -p "$work/archive.vrk.out"
truncate -s 4G "$work/archive.vrk.out/huge"
peak "$bin/vrkpack"
rm -rf "$work/archive.vrk.out"

echo "vrkpack: 2.5 GiB in five files (succeeds, warns about offsets past 2 GiB)"
mkdir -p "$work/archive.vrk.out/d"
for i in 1 2 3 4 5; do truncate -s 512M "$work/archive.vrk.out/d/part$i"; done
peak "$bin/vrkpack"
ls -l "$work/new archive.vrk" | awk '{print "  archive of " $5 " bytes"}'

echo "vrkunpack: a sparse names.txt of 100 GiB beside it (read as a stream)"
mkdir -p "$work/list"
cp "$bin/vrkunpack" "$work/list/"
printf '\x00\x00\x00\x00' >"$work/list/archive.vrk"
truncate -s 100G "$work/list/names.txt"
(cd "$work/list" && peak ./vrkunpack)
rm -f "$work/list/names.txt"

echo "vrkunpack: a names.txt of 200 MB, none of whose lines the archive uses"
python3 - "$work/list/names.txt" <<'PY'
import random, sys
rng = random.Random(5)
with open(sys.argv[1], "w") as out:
    written = 0
    while written < 200_000_000:
        line = "/" + "".join(rng.choice("abcdefghijklmnopqrstuvwxyz0123456789_.") for _ in range(30)) + "\n"
        out.write(line)
        written += len(line)
PY
(cd "$work/list" && peak ./vrkunpack)
rm -rf "$work/list"
