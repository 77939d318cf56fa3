#!/usr/bin/env bash
# Builds the program (and its tests) in build/, or in the folder and with the
# CMake options given: scripts/build.sh [BUILD_DIR [CMAKE OPTIONS...]]
# MORVANE_JOBS sets the number of parallel jobs (default: every core).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true

prefix="$(bash "$root/scripts/deps.sh" | tail -n 1)"
cmake_args=(-S "$root" -B "$build" -G Ninja)
[ -n "$prefix" ] && cmake_args+=(-DCMAKE_PREFIX_PATH="$prefix")
cmake "${cmake_args[@]}" "$@" >/dev/null
cmake --build "$build" -j "${MORVANE_JOBS:-$(nproc)}"
