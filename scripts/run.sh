#!/usr/bin/env bash
# Builds the program alone (no tests, no benchmarks) and runs it with the
# arguments given, for example
#   TS_RENDERER=software TS_DISC1=disc1.cue TS_DISC2=disc2.cue bash scripts/run.sh --run
# MORVANE_JOBS sets the number of parallel build jobs (default: every core).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
prefix="$(bash "$root/scripts/deps.sh" | tail -n 1)"
cmake_args=(-S "$root" -B "$build" -G Ninja)
[ -n "$prefix" ] && cmake_args+=(-DCMAKE_PREFIX_PATH="$prefix")
cmake "${cmake_args[@]}" >/dev/null
cmake --build "$build" --target morvane -j "${MORVANE_JOBS:-$(nproc)}" >&2
exec "$build/morvane" "$@"
