#!/usr/bin/env bash
# names_unrun.sh LINES COMMAND [ARGS...]: runs a benchmark program under a
# filter that matches nothing and passes when it exits 0 and LINES lines of
# its output say what did not run: every summary line names its missing side.
# Its TMPDIR names a folder that does not exist and must not exist after: a
# run of what the filter left out writes nothing.
set -u
lines="$1"
shift
scratch="$(mktemp -d)" || exit 1
trap 'rm -rf "$scratch"' EXIT
output="$(TMPDIR="$scratch/missing" "$@" 2>&1)"
status=$?
printf '%s\n' "$output"
named="$(printf '%s\n' "$output" | grep -c "not run")"
if [ "$status" -ne 0 ] || [ "$named" -ne "$lines" ]; then
    echo "expected exit status 0 and $lines lines naming what did not run; got $status and $named" >&2
    exit 1
fi
if [ -e "$scratch/missing" ]; then
    echo "the run made its temporary folder" >&2
    exit 1
fi
