#!/usr/bin/env bash
# names_unrun.sh LINES COMMAND [ARGS...]: runs a benchmark program under a
# filter that matches nothing and passes when it exits 0 and LINES lines of
# its output say what did not run: every summary line names its missing side.
set -u
lines="$1"
shift
output="$("$@" 2>&1)"
status=$?
printf '%s\n' "$output"
named="$(printf '%s\n' "$output" | grep -c "not run")"
if [ "$status" -ne 0 ] || [ "$named" -ne "$lines" ]; then
    echo "expected exit status 0 and $lines lines naming what did not run; got $status and $named" >&2
    exit 1
fi
