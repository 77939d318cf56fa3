#!/usr/bin/env bash
# The built program needs nothing outside its folder: its SDL3 lies beside
# it as a plain file and is found through RUNPATH $ORIGIN alone, so a copy of
# the two files in another folder runs with no library path set (as it runs
# once the dependency cache is gone, or for a user who cannot read it).
set -euo pipefail
exe="$1"
folder="$(dirname "$exe")"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "$*"
    failures=$((failures + 1))
}

lib="$folder/libSDL3.so.0"
[ -f "$lib" ] && [ ! -L "$lib" ] || fail "$lib is not a plain file beside the program"
paths="$(readelf -d "$exe" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\1 \2/p')"
[ "$paths" = 'RUNPATH $ORIGIN' ] || fail "the program's library path is not \$ORIGIN alone: $paths"

elsewhere="$scratch/elsewhere"
mkdir -p "$elsewhere"
cp "$exe" "$lib" "$elsewhere/"
resolved="$(env -u LD_LIBRARY_PATH ldd "$elsewhere/morvane")"
echo "$resolved" | grep -q "libSDL3.so.0 => $elsewhere/libSDL3.so.0 " ||
    fail "the copy does not load the SDL3 beside it: $resolved"
echo "$resolved" | grep -q "not found" && fail "a library is not found: $resolved"
code=0
out="$(cd "$scratch" && env -u LD_LIBRARY_PATH "$elsewhere/morvane" --version 2>"$scratch/err")" || code=$?
[ "$code" -eq 0 ] || fail "the copy's --version: exit $code: $(cat "$scratch/err")"
[[ "$out" == "Morvane port v"* ]] || fail "the copy's --version printed: $out"

[ "$failures" -eq 0 ] || exit 1
echo "the program folder stands alone"
