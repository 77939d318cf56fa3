#!/usr/bin/env bash
# Runs the whole normal test suite while a second full build keeps every core
# busy, RUNS times (default 3), and prints each run's failures and wall time:
# a suite that passes only on a quiet machine fails here.
#   scripts/load_check.sh [RUNS]
# The suite runs in build/ (built first, as scripts/build.sh does) with
# MORVANE_JOBS jobs (default 4); the load is a clean build of its own, without
# the compiler cache, in a scratch folder that is removed at the end, with
# LOAD_JOBS jobs (default: every core).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-3}"
jobs="${MORVANE_JOBS:-4}"
cores="${LOAD_JOBS:-$(nproc)}"

echo "== build"
MORVANE_JOBS="$jobs" bash "$root/scripts/build.sh" "$root/build"

scratch="$(mktemp -d)"
load_dir="$scratch/load-build"
load_pid=""
stop_load() {
    if [ -n "$load_pid" ]; then
        kill -- "-$load_pid" 2>/dev/null || true
        wait "$load_pid" 2>/dev/null || true
        load_pid=""
    fi
}
trap 'stop_load; rm -rf "$scratch"' EXIT

prefix="$(bash "$root/scripts/deps.sh" | tail -n 1)"
configure=(-S "$root" -B "$load_dir" -G Ninja -DMORVANE_BENCHMARKS=OFF)
[ -n "$prefix" ] && configure+=(-DCMAKE_PREFIX_PATH="$prefix")
# Without the cache every file is compiled: the load is real work.
env -u CMAKE_CXX_COMPILER_LAUNCHER -u CMAKE_C_COMPILER_LAUNCHER cmake "${configure[@]}" >/dev/null

start_load() {
    # Its own process group, so that stopping it takes every compiler along.
    # A build that ends before the suite starts again from clean.
    set -m
    (
        while :; do
            CCACHE_DISABLE=1 cmake --build "$load_dir" --target clean >/dev/null 2>&1 || true
            CCACHE_DISABLE=1 cmake --build "$load_dir" -j "$cores" >/dev/null 2>&1 || true
        done
    ) &
    load_pid=$!
    set +m
}

failed_runs=0
summary=()
for run in $(seq 1 "$runs"); do
    echo "== run $run of $runs: the suite beside a full build on $cores cores"
    start_load
    sleep 20  # let the build reach every core
    tmp="$scratch/tmp-$run"
    mkdir -p "$tmp"
    log="$scratch/ctest-$run.log"
    begin=$(date +%s)
    status=0
    TMPDIR="$tmp" ctest --test-dir "$root/build" -j "$jobs" --output-on-failure >"$log" 2>&1 || status=$?
    seconds=$(( $(date +%s) - begin ))
    load="$(cut -d' ' -f1 /proc/loadavg)"
    stop_load
    failures="$(sed -n '/The following tests FAILED:/,$p' "$log" | grep -E '^\s+[0-9]+ - ' || true)"
    count=0
    [ -n "$failures" ] && count="$(printf '%s\n' "$failures" | wc -l)"
    left=""
    [ -n "$(ls -A "$tmp")" ] && left=" (files left in the temporary folder: $(ls -A "$tmp" | head -5 | tr '\n' ' '))"
    if [ "$status" -ne 0 ] && [ "$count" -eq 0 ]; then count="?"; fi
    line="run $run: $count failures, suite ${seconds} s, load ${load}${left}"
    echo "$line"
    [ -n "$failures" ] && printf '%s\n' "$failures"
    if [ "$status" -ne 0 ] || [ -n "$left" ]; then
        failed_runs=$((failed_runs + 1))
        tail -n 40 "$log"
    fi
    summary+=("$line")
done

echo "== summary"
printf '%s\n' "${summary[@]}"
[ "$failed_runs" -eq 0 ]
