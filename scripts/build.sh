#!/usr/bin/env bash
# Builds the program (and its tests) in build/, or in the folder and with the
# CMake options given: scripts/build.sh [BUILD_DIR [CMAKE OPTIONS...]]
# MORVANE_JOBS sets the number of parallel jobs (default: every core). A
# build folder keeps the dependencies it was configured with while they are
# whole (see scripts/deps.sh). Ninja shows the build's progress; a build
# with nothing to do prints nothing.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true

if [ -z "${MORVANE_DEPS:-}" ] && [ -f "$build/CMakeCache.txt" ]; then
    MORVANE_DEPS_CONFIGURED="$(sed -n 's/^CMAKE_PREFIX_PATH:[A-Z]*=//p' "$build/CMakeCache.txt")"
    export MORVANE_DEPS_CONFIGURED
fi
prefix="$(bash "$root/scripts/deps.sh" | tail -n 1)"
cmake_args=(-S "$root" -B "$build" -G Ninja)
[ -n "$prefix" ] && cmake_args+=(-DCMAKE_PREFIX_PATH="$prefix")
cmake "${cmake_args[@]}" "$@" >/dev/null
# A dry run first, so that a build with nothing to do stays silent.
[ "$(cmake --build "$build" -- -n 2>&1 | tail -n 1)" = "ninja: no work to do." ] && exit 0
cmake --build "$build" -j "${MORVANE_JOBS:-$(nproc)}"
