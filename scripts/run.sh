#!/usr/bin/env bash
# Builds the program alone (no tests, no benchmarks) and runs it with the
# arguments given, for example
#   TS_RENDERER=software TS_DISC1=disc1.cue TS_DISC2=disc2.cue bash scripts/run.sh --run
# MORVANE_JOBS sets the number of parallel build jobs (default: every core).
# CMake configures a new build folder only; later, the build itself runs
# CMake again when a CMake file changed. The build's output goes to
# build/run-build.log and is shown only when the build fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
log="$build/run-build.log"
if [ ! -f "$build/CMakeCache.txt" ] || [ ! -f "$build/build.ninja" ]; then
    prefix="$(bash "$root/scripts/deps.sh" | tail -n 1)"
    cmake_args=(-S "$root" -B "$build" -G Ninja)
    [ -n "$prefix" ] && cmake_args+=(-DCMAKE_PREFIX_PATH="$prefix")
    echo "run.sh: configuring and building $build for the first time (the build's output: $log)" >&2
    cmake "${cmake_args[@]}" >/dev/null
fi
if ! cmake --build "$build" --target morvane -j "${MORVANE_JOBS:-$(nproc)}" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "run.sh: the build failed; its whole output is in $log" >&2
    exit 1
fi
exec "$build/morvane" "$@"
