#!/usr/bin/env bash
# scripts/run.sh with the dependency cache gone and no network (curl, apt-get
# and sudo fail as they do offline), over the real deps.sh: a program built
# before starts, after one line that says the cache is missing and how to
# restore it; without a program built before the run stops with that command.
set -euo pipefail
exe="$1"
here="$(cd "$(dirname "$0")/.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "$*"
    failures=$((failures + 1))
}

root="$scratch/root"
mkdir -p "$root/scripts" "$root/build" "$scratch/bin"
cp "$here/run.sh" "$here/deps.sh" "$root/scripts/"
for tool in curl apt-get sudo; do
    printf '#!/bin/sh\necho "%s: offline" >&2\nexit 6\n' "$tool" >"$scratch/bin/$tool"
    chmod +x "$scratch/bin/$tool"
done
export PATH="$scratch/bin:$PATH" MORVANE_DEPS="$scratch/no-cache"
line="run.sh: the dependency cache is missing and cannot be set up now (the [deps] lines above say why): starting the program built before, not rebuilt; restore it with: bash scripts/deps.sh"

code=0
bash "$root/scripts/run.sh" --version >"$scratch/none.out" 2>"$scratch/none.err" || code=$?
[ "$code" -eq 1 ] || fail "no program built: exit $code: $(cat "$scratch/none.err")"
grep -q "restore it with: bash scripts/deps.sh" "$scratch/none.err" ||
    fail "no program built: the command is not named: $(cat "$scratch/none.err")"
grep -qF "$line" "$scratch/none.err" && fail "no program built: it says it starts one"

cp "$exe" "$(dirname "$exe")/libSDL3.so.0" "$root/build/"
code=0
bash "$root/scripts/run.sh" --version >"$scratch/built.out" 2>"$scratch/built.err" || code=$?
[ "$code" -eq 0 ] || fail "program built before: exit $code: $(cat "$scratch/built.err")"
[[ "$(cat "$scratch/built.out")" == "Morvane port v"* ]] ||
    fail "program built before: it did not answer --version: $(cat "$scratch/built.out")"
[ "$(grep -c '^run\.sh: ' "$scratch/built.err")" -eq 1 ] && grep -qxF "$line" "$scratch/built.err" ||
    fail "program built before: not the one line: $(cat "$scratch/built.err")"
[ -e "$root/build/run-build.log" ] && fail "program built before: a build was tried"

[ "$failures" -eq 0 ] || exit 1
echo "run.sh starts the program built before without the cache"
