#!/usr/bin/env bash
# Builds and runs every test: once as a normal build, a short fuzzing pass,
# then every test again under AddressSanitizer and UndefinedBehaviorSanitizer,
# and the tests that start guest threads under ThreadSanitizer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"

echo "== build"
bash "$root/scripts/build.sh" "$root/build"
echo "== tests"
ctest --test-dir "$root/build" -j "$jobs" --output-on-failure

if [ -f "$root/platform/files/fuzz/run.sh" ]; then
    echo "== fuzzing (short)"
    bash "$root/platform/files/fuzz/run.sh" 25
fi

echo "== build with sanitizers"
bash "$root/scripts/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DMORVANE_SANITIZE=ON -DMORVANE_BENCHMARKS=OFF
echo "== tests with sanitizers"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$root/build-asan" -j "$jobs" --output-on-failure

echo "== build with ThreadSanitizer"
bash "$root/scripts/build.sh" "$root/build-tsan" -DMORVANE_TSAN=ON -DMORVANE_BENCHMARKS=OFF
echo "== threaded tests with ThreadSanitizer"
# Suites that start guest threads are named Threaded*.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --test-dir "$root/build-tsan" -j "$jobs" --output-on-failure -R '^Threaded'
