#!/usr/bin/env bash
# A longer fuzzing run than the test suite's minute: every fuzz target (or
# those named) for MINUTES each, on a corpus kept outside the repository so
# that what one campaign finds the next one starts from. The committed
# seeds are merged in first. Prints, per target, the runs, the coverage
# (libFuzzer's cov and ft at the end) and the crashes found; exits 1 when
# any target found one.
#
#   scripts/fuzz-campaign.sh [-m MINUTES | -s SECONDS] [-j PARALLEL] [-c CORPUS] [-b BUILD] [TARGET...]
#
#   -m  minutes per target (default 20); -s seconds, for a quick check
#   -j  targets run at once (default 1)
#   -c  where corpora, logs and crashing inputs are kept
#       (default ${XDG_CACHE_HOME:-/tmp}/vrk-fuzz)
#   -b  the fuzz build (default build/fuzz; cmake --workflow --preset fuzz makes it)
#   TARGET: edit_plan, pattern_match, ... (default: every *_fuzzer of the build)
set -euo pipefail

seconds=$((20 * 60))
parallel=1
store="${XDG_CACHE_HOME:-/tmp}/vrk-fuzz"
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build/fuzz"

usage() {
    echo "usage: $0 [-m MINUTES | -s SECONDS] [-j PARALLEL] [-c CORPUS] [-b BUILD] [TARGET...]" >&2
    exit 2
}
# libFuzzer reads a time of 0 as no limit: at least a second.
positive() { case $1 in '' | *[!0-9]* | 0 | 00*) usage ;; esac; }
while getopts m:s:j:c:b:h option; do
    case $option in
        m) positive "$OPTARG"; seconds=$((OPTARG * 60)) ;;
        s) positive "$OPTARG"; seconds=$OPTARG ;;
        j) positive "$OPTARG"; parallel=$OPTARG ;;
        c) store=$OPTARG ;;
        b) build=$OPTARG ;;
        *) usage ;;
    esac
done
shift $((OPTIND - 1))

if [ $# -eq 0 ]; then
    for fuzzer in "$build"/bin/*_fuzzer; do
        [ -x "$fuzzer" ] || continue
        name=${fuzzer##*/}
        set -- "$@" "${name%_fuzzer}"
    done
fi
[ $# -gt 0 ] || { echo "$0: no fuzz targets in $build/bin (cmake --workflow --preset fuzz builds them)" >&2; exit 1; }
for target in "$@"; do
    [ -x "$build/bin/${target}_fuzzer" ] || { echo "$0: $build/bin/${target}_fuzzer: not built" >&2; exit 1; }
done

mkdir -p "$store/artifacts" "$store/logs"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# The inputs that crashed, leaked, ran out of time or memory; libFuzzer's
# slow units (slower than 10 s once, as on a loaded machine) are not counted.
found_so_far() {
    ls "$store/artifacts" | grep -E "^$1-(crash|leak|timeout|oom)-" | sort || true
}

# One target: merge the seeds into its corpus, then fuzz it.
run_target() {
    target=$1
    fuzzer="$build/bin/${target}_fuzzer"
    corpus="$store/corpus/$target"
    log="$store/logs/$target.log"
    mkdir -p "$corpus"
    if [ -d "$here/fuzz/corpus/$target" ]; then
        "$fuzzer" -merge=1 "$corpus" "$here/fuzz/corpus/$target" > "$store/logs/$target.merge.log" 2>&1
    fi
    found_so_far "$target" > "$store/logs/$target.before"
    status=0
    started=$(date +%s)
    "$fuzzer" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$store/artifacts/$target-" "$corpus" > "$log" 2>&1 || status=$?
    echo "$status $(($(date +%s) - started))" > "$store/logs/$target.status"
}

# The figures of one finished target, as one line.
report_target() {
    target=$1
    log="$store/logs/$target.log"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    last=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
    cov=$(echo "$last" | sed -n 's/.* cov: \([0-9]*\).*/\1/p')
    ft=$(echo "$last" | sed -n 's/.* ft: \([0-9]*\).*/\1/p')
    found_so_far "$target" > "$store/logs/$target.after"
    found=$(comm -13 "$store/logs/$target.before" "$store/logs/$target.after" | wc -l)
    read -r status elapsed < "$store/logs/$target.status"
    printf '%-16s %6s s  runs %10s  cov %6s  ft %7s  crashes %s%s\n' "$target" "$elapsed" \
        "${runs:-?}" "${cov:-?}" "${ft:-?}" "$found" \
        "$([ "$status" -ne 0 ] && echo " (exit status $status; see $log)")"
    [ "$found" -eq 0 ] && [ "$status" -eq 0 ]
}

echo "fuzzing $* for $seconds s each, $parallel at a time; corpora in $store/corpus" >&2
running=0
for target in "$@"; do
    if [ "$running" -ge "$parallel" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    run_target "$target" &
    running=$((running + 1))
done
wait

failed=0
for target in "$@"; do
    report_target "$target" || failed=1
done
[ "$failed" -eq 0 ] || echo "crashing inputs are in $store/artifacts; replay one with build/fuzz/bin/TARGET_fuzzer FILE" >&2
exit "$failed"
