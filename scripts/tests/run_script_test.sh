#!/usr/bin/env bash
# scripts/run.sh over a stand-in cmake and deps.sh: the dependencies are
# asked for on every run, a new build folder is configured, a configured one
# only when its dependencies moved (the build re-runs CMake itself when a
# CMake file changed), the prefixes a build folder was configured with are
# offered to deps.sh, a dependency that cannot be set up stops the run with
# the command that restores it, and the build's output goes to its log
# unless the build fails, its progress to the terminal unless there is
# nothing to build.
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
cp "$here/run.sh" "$here/progress.sh" "$root/scripts/"
cat >"$root/scripts/deps.sh" <<'DEPS'
#!/usr/bin/env bash
echo "${MORVANE_DEPS_CONFIGURED-unset}" >>"$DEPS_CALLS"
[ -z "${DEPS_FAIL:-}" ] || { echo "[deps] missing packages: libfoo-dev" >&2; exit 1; }
echo "${DEPS_PREFIX:-}"
DEPS
cat >"$scratch/bin/cmake" <<'CMAKE'
#!/usr/bin/env bash
echo "$*" >>"$CMAKE_CALLS"
if [ "$1" = --build ]; then
    echo "SPIR-V direct_draw_shader.vert"
    [ -z "${CMAKE_RUNS_AGAIN:-}" ] || echo "[1/1] Re-running CMake..."
    if [ -n "${BUILD_STEPS:-}" ]; then
        for ((i = 1; i <= BUILD_STEPS; i++)); do echo "[$i/$BUILD_STEPS] Building CXX object o$i.o"; done
    else
        echo "ninja: no work to do."
    fi
    [ -z "${BUILD_FAILS:-}" ] || { echo "error: it broke"; exit 1; }
    printf '#!/bin/sh\necho "ran $*"\n' >"$2/morvane"
    chmod +x "$2/morvane"
    exit 0
fi
prefix=""
for a in "$@"; do
    case "$a" in -DCMAKE_PREFIX_PATH=*) prefix="${a#*=}" ;; esac
done
while [ $# -gt 0 ]; do
    if [ "$1" = -B ]; then
        mkdir -p "$2" && touch "$2/build.ninja"
        echo "CMAKE_PREFIX_PATH:UNINITIALIZED=$prefix" >"$2/CMakeCache.txt"
    fi
    shift
done
CMAKE
chmod +x "$scratch/bin/cmake"
export PATH="$scratch/bin:$PATH" CMAKE_CALLS="$scratch/calls" DEPS_CALLS="$scratch/deps-calls"
unset MORVANE_DEPS MORVANE_DEPS_CONFIGURED

# run NAME ARGS...: runs the script; its stdout, stderr and exit code land in
# $scratch/NAME.out, .err and $code.
run() {
    local name=$1
    shift
    code=0
    bash "$root/scripts/run.sh" "$@" >"$scratch/$name.out" 2>"$scratch/$name.err" || code=$?
}
configures() { grep -c -- '^-S ' "$CMAKE_CALLS" || true; }
progress() { grep '^run\.sh: building the program: ' "$scratch/$1.err" || true; }

BUILD_STEPS=25 run first a b
[ "$code" -eq 0 ] || fail "first run: exit $code: $(cat "$scratch/first.err")"
[ "$(configures)" -eq 1 ] || fail "first run: $(configures) configures, expected 1"
[ "$(cat "$scratch/first.out")" = "ran a b" ] || fail "first run: the program's output is $(cat "$scratch/first.out")"
grep -q -e SPIR-V -e Building "$scratch/first.err" && fail "first run: the build's lines reached the terminal"
grep -q SPIR-V "$root/build/run-build.log" && grep -q "^\[25/25\] Building" "$root/build/run-build.log" ||
    fail "first run: the build log lacks the build's lines"
# Off a terminal, a line at the first step and at each further tenth.
[ "$(progress first | sed 's/ of 25 steps$//; s/.*: //' | tr '\n' ' ')" = "1 3 5 8 10 13 15 18 20 23 25 " ] ||
    fail "first run: the progress lines are: $(progress first)"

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
[ "$(tr '\n' ' ' <"$DEPS_CALLS")" = "unset   " ] ||
    fail "deps.sh was offered the configured prefixes: $(cat "$DEPS_CALLS")"

# CMake's own run before the build does not use up the progress.
CMAKE_RUNS_AGAIN=1 BUILD_STEPS=4 run cmake-again
[ "$(progress cmake-again | tail -n 1)" = "run.sh: building the program: 4 of 4 steps" ] ||
    fail "a build after CMake ran again: the progress lines are: $(progress cmake-again)"

DEPS_PREFIX="$scratch/elsewhere" run moved
[ "$(configures)" -eq 3 ] || fail "dependencies that moved did not configure again"
grep -q -- "-DCMAKE_PREFIX_PATH=$scratch/elsewhere" "$CMAKE_CALLS" || fail "the new prefix was not given to CMake"
DEPS_PREFIX="$scratch/elsewhere" run moved-again
[ "$(configures)" -eq 3 ] || fail "the same dependencies configured again"
[ "$(tail -n 1 "$DEPS_CALLS")" = "$scratch/elsewhere" ] ||
    fail "deps.sh was not offered the prefixes the build was configured with: $(tail -n 1 "$DEPS_CALLS")"
MORVANE_DEPS="$scratch/chosen" run chosen-cache
[ "$(tail -n 1 "$DEPS_CALLS")" = unset ] || fail "a chosen MORVANE_DEPS was overruled: $(tail -n 1 "$DEPS_CALLS")"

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
# The clean start it names configures anew and keeps the saves.
mkdir -p "$root/build/userdata" && echo save >"$root/build/userdata/GAME1.DAT"
clean="$(sed -n 's/^run\.sh: the build failed; its whole output is in .*: attach it to a report, or build again from clean (the settings and saves in .* stay) with: //p' "$scratch/broken.err")"
[ -n "$clean" ] || fail "failed build: no clean start is named: $(cat "$scratch/broken.err")"
before="$(configures)"
code=0
(cd "$scratch" && eval "$clean") >/dev/null 2>&1 || code=$?
[ "$code" -eq 0 ] || fail "the clean start failed: exit $code"
[ "$(configures)" -eq $((before + 1)) ] || fail "the clean start did not configure again"
[ "$(cat "$root/build/userdata/GAME1.DAT")" = save ] || fail "the clean start lost a save"
# Another build folder (MORVANE_BUILD): the clean start names that one.
BUILD_FAILS=1 MORVANE_BUILD="$scratch/mine" run broken-mine
[ "$code" -eq 1 ] || fail "failed build in MORVANE_BUILD: exit $code"
grep -q "the settings and saves in $scratch/mine stay) with: rm -rf $scratch/mine/CMakeCache.txt $scratch/mine/CMakeFiles && MORVANE_BUILD=$scratch/mine bash " \
    "$scratch/broken-mine.err" || fail "failed build in MORVANE_BUILD: the clean start names another folder: $(cat "$scratch/broken-mine.err")"

# A build folder this user cannot write (another user's): it is not built,
# nothing is asked of deps.sh or CMake, the program built there starts as it
# is, and the line says how to build a copy of one's own. Root writes
# anywhere, so there the folder is mounted read-only in a mount namespace
# of its own.
# read_only PATH CMD...: runs CMD where PATH cannot be written.
read_only() {
    local path="$1"
    shift
    if [ "$(id -u)" -ne 0 ]; then
        chmod a-w "$path"
        "$@"
        local c=$?
        chmod u+w "$path"
        return $c
    fi
    unshare -m bash -c 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && shift && exec "$@"' _ "$path" "$@"
}
unwritable() { read_only "$root/build" "$@"; }
if [ "$(id -u)" -ne 0 ] || unwritable true 2>/dev/null; then
    touch "$root/build/libSDL3.so.0"
    calls_before="$(cat "$CMAKE_CALLS" "$DEPS_CALLS" | wc -l)"
    before="$(ls -l --time-style=+%s.%N "$root/build")"
    own_build="MORVANE_BUILD=$HOME/morvane-build bash $root/scripts/run.sh"
    code=0
    unwritable bash "$root/scripts/run.sh" x y >"$scratch/other.out" 2>"$scratch/other.err" || code=$?
    [ "$code" -eq 0 ] || fail "another user's build: exit $code: $(cat "$scratch/other.err")"
    [ "$(cat "$scratch/other.out")" = "ran x y" ] || fail "another user's build: the program did not start"
    [ "$(cat "$scratch/other.err")" = "run.sh: $root/build cannot be written by you, so it is not rebuilt: starting the program built there as it is; to build a copy of your own, run: $own_build" ] ||
        fail "another user's build: the line is: $(cat "$scratch/other.err")"
    [ "$(cat "$CMAKE_CALLS" "$DEPS_CALLS" | wc -l)" -eq "$calls_before" ] ||
        fail "another user's build: deps.sh or CMake ran"
    [ "$(ls -l --time-style=+%s.%N "$root/build")" = "$before" ] || fail "another user's build: build/ changed"
    # A log this user cannot rewrite is as good as a folder it cannot write.
    code=0
    read_only "$root/build/run-build.log" bash "$root/scripts/run.sh" \
        >"$scratch/log-not-mine.out" 2>"$scratch/log-not-mine.err" || code=$?
    grep -q "^run.sh: $root/build cannot be written by you, so it is not rebuilt" "$scratch/log-not-mine.err" ||
        fail "a log that cannot be written: $(cat "$scratch/log-not-mine.err")"
    rm "$root/build/morvane"
    code=0
    unwritable bash "$root/scripts/run.sh" >"$scratch/other-none.out" 2>"$scratch/other-none.err" || code=$?
    [ "$code" -eq 1 ] || fail "another user's build without a program: exit $code"
    [ "$(cat "$scratch/other-none.err")" = "run.sh: $root/build cannot be written by you and holds no program built before; build a copy of your own with: $own_build" ] ||
        fail "another user's build without a program: the line is: $(cat "$scratch/other-none.err")"
    # A build folder not made yet, where its parent cannot be written.
    code=0
    MORVANE_BUILD="$root/build/new" unwritable bash "$root/scripts/run.sh" \
        >"$scratch/other-new.out" 2>"$scratch/other-new.err" || code=$?
    [ "$code" -eq 1 ] || fail "a new build folder that cannot be made: exit $code"
    grep -q "^run.sh: $root/build/new cannot be written by you and holds no program built before; " \
        "$scratch/other-new.err" || fail "a new build folder that cannot be made: $(cat "$scratch/other-new.err")"
    # That copy of one's own builds.
    BUILD_STEPS=2 MORVANE_BUILD="$scratch/own" unwritable bash "$root/scripts/run.sh" z \
        >"$scratch/own.out" 2>"$scratch/own.err" || fail "a build of one's own: $(cat "$scratch/own.err")"
    [ "$(cat "$scratch/own.out")" = "ran z" ] || fail "a build of one's own did not start"
    [ -f "$scratch/own/run-build.log" ] || fail "a build of one's own has no log"
else
    echo "skipped: another user's build (root without a mount namespace of its own)"
fi

[ "$failures" -eq 0 ] || exit 1
echo "run.sh checks passed"
