#!/usr/bin/env bash
# Builds and runs every test: once as a normal build, a short fuzzing pass,
# then every test again under AddressSanitizer and UndefinedBehaviorSanitizer,
# and the tests that start guest threads under ThreadSanitizer.
# MORVANE_JOBS sets the number of parallel jobs of every step (default: every
# core), so that a shared machine can run it politely. MORVANE_FREE_BUILDS=1
# (CI's setting) removes each build folder once its stage has passed, so the
# four builds never need the disk at once.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${MORVANE_JOBS:-$(nproc)}"
export MORVANE_JOBS="$jobs"

echo "== build"
bash "$root/scripts/build.sh" "$root/build"
echo "== tests"
# A test run leaves nothing behind in the temporary folder.
scratch="$(mktemp -d)"
TMPDIR="$scratch" ctest --test-dir "$root/build" -j "$jobs" --output-on-failure
if [ -n "$(ls -A "$scratch")" ]; then
    echo "the tests left files in the temporary folder:" >&2
    ls -A "$scratch" >&2
    exit 1
fi
rmdir "$scratch"
free_build() {
    if [ "${MORVANE_FREE_BUILDS:-0}" = 1 ]; then rm -rf "$1"; fi
}
free_build "$root/build"

echo "== configure without tests and benchmarks"
cmake -S "$root" -B "$root/build-minimal" -G Ninja -DMORVANE_TESTS=OFF -DMORVANE_BENCHMARKS=OFF \
    $(prefix="$(bash "$root/scripts/deps.sh" | tail -n 1)"; [ -n "$prefix" ] && echo "-DCMAKE_PREFIX_PATH=$prefix") >/dev/null

echo "== fuzzing (short)"
# 25 s for each parser of the disc reader, 12 s for each other reader.
bash "$root/scripts/fuzz.sh" 25 12

echo "== build with sanitizers"
bash "$root/scripts/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DMORVANE_SANITIZE=ON -DMORVANE_BENCHMARKS=OFF
echo "== tests with sanitizers"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$root/build-asan" -j "$jobs" --output-on-failure
free_build "$root/build-asan"

echo "== build with ThreadSanitizer"
bash "$root/scripts/build.sh" "$root/build-tsan" -DMORVANE_TSAN=ON -DMORVANE_BENCHMARKS=OFF
echo "== threaded tests with ThreadSanitizer"
# Suites that start guest threads are named Threaded*.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --test-dir "$root/build-tsan" -j "$jobs" --output-on-failure -R '^Threaded'
free_build "$root/build-tsan"
