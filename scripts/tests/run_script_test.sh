#!/usr/bin/env bash
# scripts/run.sh over a stand-in cmake and deps.sh: the dependencies are
# asked for on every run, a new build folder is configured, a configured one
# only when its dependencies moved (the build re-runs CMake itself when a
# CMake file changed), a dependency that cannot be set up stops the run with
# the command that restores it, and the build's output goes to its log
# unless the build fails.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "$*"
    failures=$((failures + 1))
}

root="$scratch/root"
mkdir -p "$root/scripts" "$scratch/bin"
cp "$here/run.sh" "$root/scripts/run.sh"
cat >"$root/scripts/deps.sh" <<'DEPS'
#!/usr/bin/env bash
echo x >>"$DEPS_CALLS"
[ -z "${DEPS_FAIL:-}" ] || { echo "[deps] missing packages: libfoo-dev" >&2; exit 1; }
echo "${DEPS_PREFIX:-}"
DEPS
cat >"$scratch/bin/cmake" <<'CMAKE'
#!/usr/bin/env bash
echo "$*" >>"$CMAKE_CALLS"
if [ "$1" = --build ]; then
    echo "SPIR-V direct_draw_shader.vert"
    [ -z "${BUILD_FAILS:-}" ] || { echo "error: it broke"; exit 1; }
    printf '#!/bin/sh\necho "ran $*"\n' >"$2/morvane"
    chmod +x "$2/morvane"
    exit 0
fi
while [ $# -gt 0 ]; do
    if [ "$1" = -B ]; then mkdir -p "$2" && touch "$2/CMakeCache.txt" "$2/build.ninja"; fi
    shift
done
CMAKE
chmod +x "$scratch/bin/cmake"
export PATH="$scratch/bin:$PATH" CMAKE_CALLS="$scratch/calls" DEPS_CALLS="$scratch/deps-calls"

# run NAME ARGS...: runs the script; its stdout, stderr and exit code land in
# $scratch/NAME.out, .err and $code.
run() {
    local name=$1
    shift
    code=0
    bash "$root/scripts/run.sh" "$@" >"$scratch/$name.out" 2>"$scratch/$name.err" || code=$?
}
configures() { grep -c -- '^-S ' "$CMAKE_CALLS" || true; }

run first a b
[ "$code" -eq 0 ] || fail "first run: exit $code: $(cat "$scratch/first.err")"
[ "$(configures)" -eq 1 ] || fail "first run: $(configures) configures, expected 1"
[ "$(cat "$scratch/first.out")" = "ran a b" ] || fail "first run: the program's output is $(cat "$scratch/first.out")"
grep -q SPIR-V "$scratch/first.err" && fail "first run: the build's lines reached the terminal"
grep -q SPIR-V "$root/build/run-build.log" || fail "first run: the build log lacks the build's lines"

run second c
[ "$code" -eq 0 ] || fail "second run: exit $code"
[ "$(configures)" -eq 1 ] || fail "second run configured again"
[ "$(grep -c -- '^--build ' "$CMAKE_CALLS")" -eq 2 ] || fail "second run did not build"
[ "$(cat "$scratch/second.out")" = "ran c" ] || fail "second run: the program's output is $(cat "$scratch/second.out")"
[ -s "$scratch/second.err" ] && fail "second run printed: $(cat "$scratch/second.err")"

rm "$root/build/build.ninja"
run third
[ "$(configures)" -eq 2 ] || fail "a build folder without build.ninja was not configured"

[ "$(wc -l <"$DEPS_CALLS")" -eq 3 ] || fail "deps.sh ran $(wc -l <"$DEPS_CALLS") times in 3 runs"

DEPS_PREFIX="$scratch/elsewhere" run moved
[ "$(configures)" -eq 3 ] || fail "dependencies that moved did not configure again"
grep -q -- "-DCMAKE_PREFIX_PATH=$scratch/elsewhere" "$CMAKE_CALLS" || fail "the new prefix was not given to CMake"
DEPS_PREFIX="$scratch/elsewhere" run moved-again
[ "$(configures)" -eq 3 ] || fail "the same dependencies configured again"

builds="$(grep -c -- '^--build ' "$CMAKE_CALLS")"
DEPS_FAIL=1 run no-deps
[ "$code" -eq 1 ] || fail "missing dependency: exit $code"
grep -q "libfoo-dev" "$scratch/no-deps.err" || fail "missing dependency: deps.sh's line is not shown"
grep -q "restore it with: bash scripts/deps.sh" "$scratch/no-deps.err" ||
    fail "missing dependency: the command is not named: $(cat "$scratch/no-deps.err")"
[ "$(grep -c -- '^--build ' "$CMAKE_CALLS")" -eq "$builds" ] || fail "missing dependency: it built anyway"

BUILD_FAILS=1 run broken
[ "$code" -eq 1 ] || fail "failed build: exit $code"
grep -q "error: it broke" "$scratch/broken.err" || fail "failed build: its lines are not shown"
grep -q "run-build.log" "$scratch/broken.err" || fail "failed build: the log is not named"

[ "$failures" -eq 0 ] || exit 1
echo "run.sh checks passed"
