#!/usr/bin/env bash
# scripts/build.sh over a stand-in cmake and deps.sh: a build with nothing to
# do prints nothing, one with work shows the build's own lines, and the
# prefixes the build folder was configured with are offered to deps.sh.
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
cp "$here/build.sh" "$root/scripts/build.sh"
cat >"$root/scripts/deps.sh" <<'DEPS'
#!/usr/bin/env bash
echo "${MORVANE_DEPS_CONFIGURED-unset}" >>"$DEPS_CALLS"
echo "$scratch/deps"
DEPS
cat >"$scratch/bin/cmake" <<'CMAKE'
#!/usr/bin/env bash
echo "$*" >>"$CMAKE_CALLS"
if [ "$1" = --build ]; then
    if [ -z "${WORK:-}" ]; then echo "ninja: no work to do."; exit 0; fi
    [ "${*: -1}" = -n ] && { echo "[1/1] Building CXX object a.o"; exit 0; }
    echo "[1/1] Building CXX object a.o (for real)"
    exit 0
fi
while [ $# -gt 0 ]; do
    if [ "$1" = -B ]; then mkdir -p "$2" && echo "CMAKE_PREFIX_PATH:UNINITIALIZED=$scratch/deps" >"$2/CMakeCache.txt"; fi
    shift
done
echo "-- Configuring done"
CMAKE
chmod +x "$scratch/bin/cmake"
export PATH="$scratch/bin:$PATH" CMAKE_CALLS="$scratch/calls" DEPS_CALLS="$scratch/deps-calls" scratch
unset MORVANE_DEPS MORVANE_DEPS_CONFIGURED

# run NAME: the script; its output (both streams) in $scratch/NAME.out.
run() {
    code=0
    bash "$root/scripts/build.sh" "$root/build" >"$scratch/$1.out" 2>&1 || code=$?
    [ "$code" -eq 0 ] || fail "$1: exit $code: $(cat "$scratch/$1.out")"
}
real_builds() { grep -c -- '^--build .* -j ' "$CMAKE_CALLS" || true; }

WORK=1 run first
[ "$(cat "$scratch/first.out")" = "[1/1] Building CXX object a.o (for real)" ] ||
    fail "a build with work: its output is: $(cat "$scratch/first.out")"
run nothing
[ -s "$scratch/nothing.out" ] && fail "a build with nothing to do printed: $(cat "$scratch/nothing.out")"
[ "$(real_builds)" -eq 1 ] || fail "a build with nothing to do was run: $(cat "$CMAKE_CALLS")"
[ "$(tr '\n' ' ' <"$DEPS_CALLS")" = "unset $scratch/deps " ] ||
    fail "deps.sh was not offered the configured prefixes: $(cat "$DEPS_CALLS")"
MORVANE_DEPS="$scratch/chosen" run chosen-cache
[ "$(tail -n 1 "$DEPS_CALLS")" = unset ] || fail "a chosen MORVANE_DEPS was overruled: $(tail -n 1 "$DEPS_CALLS")"

[ "$failures" -eq 0 ] || exit 1
echo "build.sh checks passed"
