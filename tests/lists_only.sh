#!/usr/bin/env bash
# lists_only.sh COMMAND [ARGS...]: runs a benchmark program's listing and
# passes when it exits 0 and its whole output (both streams) is names, one a
# line: no set-up's lines, no device's, no summary. Its TMPDIR names a
# folder that does not exist and must not exist after: a listing writes
# nothing, and making the folder counts.
set -u
scratch="$(mktemp -d)" || exit 1
trap 'rm -rf "$scratch"' EXIT
# In a file, not a variable: a command substitution drops trailing empty lines.
TMPDIR="$scratch/missing" "$@" >"$scratch/output" 2>&1
status=$?
cat "$scratch/output"
others="$(grep -c '[[:space:]]\|^$' "$scratch/output")"
names="$(grep -vc '[[:space:]]\|^$' "$scratch/output")"
if [ "$status" -ne 0 ] || [ "$others" -ne 0 ] || [ "$names" -eq 0 ]; then
    echo "expected exit status 0 and names alone; got $status, $names names and $others other lines" >&2
    exit 1
fi
if [ -e "$scratch/missing" ]; then
    echo "the listing made its temporary folder" >&2
    exit 1
fi
