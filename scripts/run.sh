#!/usr/bin/env bash
# Builds the program alone (no tests, no benchmarks) and runs it with the
# arguments given, for example
#   TS_RENDERER=software TS_DISC1=disc1.cue TS_DISC2=disc2.cue bash scripts/run.sh --run
# MORVANE_JOBS sets the number of parallel build jobs (default: every core).
# The dependencies are checked on every run (quick once they are cached), so
# a cache folder that went away is built again rather than breaking the
# build; when that cannot be done (no network), a program built before is
# started as it is, with one line saying so. A build folder keeps the
# dependencies it was configured with while they are whole, also under
# another HOME (another user, or sudo's). CMake configures a new build
# folder, or one whose dependencies moved; otherwise the build itself runs
# CMake again when a CMake file changed. The build's output goes to
# build/run-build.log and is shown only when the build fails; its progress
# is one line on a terminal, a line at each tenth elsewhere, and nothing
# when there is nothing to build. MORVANE_BUILD names another build folder
# (for a user who may not write the clone's build/); a build folder this
# user cannot write is not built: the program built there is started as it
# is, with one line saying so and how to build a copy of one's own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${MORVANE_BUILD:-$root/build}"
log="$build/run-build.log"
stamp="$build/run-deps.txt"
# The folder, or the nearest level of it that is there, takes new files, and
# the files this script rewrites can be written.
writable() {
    local level="$1"
    while [ ! -e "$level" ]; do level="$(dirname "$level")"; done
    [ -d "$level" ] && [ -w "$level" ] || return 1
    local f
    for f in "$log" "$stamp"; do
        [ ! -e "$f" ] || [ -w "$f" ] || return 1
    done
}
if ! writable "$build"; then
    own="MORVANE_BUILD=$HOME/morvane-build bash $root/scripts/run.sh"
    if [ -x "$build/morvane" ] && [ -f "$build/libSDL3.so.0" ]; then
        echo "run.sh: $build cannot be written by you, so it is not rebuilt: starting the program built there as it is; to build a copy of your own, run: $own" >&2
        exec "$build/morvane" "$@"
    fi
    echo "run.sh: $build cannot be written by you and holds no program built before; build a copy of your own with: $own" >&2
    exit 1
fi
if [ -z "${MORVANE_DEPS:-}" ] && [ -f "$build/CMakeCache.txt" ]; then
    MORVANE_DEPS_CONFIGURED="$(sed -n 's/^CMAKE_PREFIX_PATH:[A-Z]*=//p' "$build/CMakeCache.txt")"
    export MORVANE_DEPS_CONFIGURED
fi
if ! prefix="$(bash "$root/scripts/deps.sh" | tail -n 1)"; then
    # The program carries its SDL3 beside it, so one built before still runs.
    if [ -x "$build/morvane" ] && [ -f "$build/libSDL3.so.0" ]; then
        echo "run.sh: the dependency cache is missing and cannot be set up now (the [deps] lines above say why): starting the program built before, not rebuilt; restore it with: bash scripts/deps.sh" >&2
        exec "$build/morvane" "$@"
    fi
    echo "run.sh: a dependency of the build is missing (the [deps] lines above name it); restore it with: bash scripts/deps.sh" >&2
    exit 1
fi
# What to do after a failed configure or build: the log to send, and a
# clean start that keeps the settings and saves the build folder holds.
clean_start="attach it to a report, or build again from clean (the settings and saves in $build stay) with: rm -rf $build/CMakeCache.txt $build/CMakeFiles && ${MORVANE_BUILD:+MORVANE_BUILD=$build }bash $root/scripts/run.sh"
configure=""
if [ ! -f "$build/CMakeCache.txt" ] || [ ! -f "$build/build.ninja" ]; then
    configure="configuring and building $build for the first time"
elif [ "$(cat "$stamp" 2>/dev/null)" != "$prefix" ]; then
    configure="configuring $build again for the dependencies in ${prefix:-the system}"
fi
if [ -n "$configure" ]; then
    # The packages are found again where the dependencies now are.
    cmake_args=(-S "$root" -B "$build" -G Ninja -U SDL3_DIR -U imgui_DIR)
    [ -n "$prefix" ] && cmake_args+=(-DCMAKE_PREFIX_PATH="$prefix")
    echo "run.sh: $configure (the build's output: $log)" >&2
    mkdir -p "$build"
    if ! cmake "${cmake_args[@]}" >"$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "run.sh: CMake failed; its whole output is in $log: $clean_start" >&2
        exit 1
    fi
    echo "$prefix" >"$stamp"
else
    : >"$log"
fi
# The build's lines go to the log, its steps to stderr (CMake's own run
# before the build counts apart).
source "$root/scripts/progress.sh"
if ! NINJA_STATUS='[%f/%t] ' cmake --build "$build" --target morvane -j "${MORVANE_JOBS:-$(nproc)}" 2>&1 |
    show_progress "run.sh: building the program" 2 >>"$log"; then
    tail -n 40 "$log" >&2
    echo "run.sh: the build failed; its whole output is in $log: $clean_start" >&2
    exit 1
fi
exec "$build/morvane" "$@"
