#!/usr/bin/env bash
# expect_failure.sh PATTERN COMMAND [ARGS...]: runs the command and passes
# when it exits 1 and its output (stdout and stderr) holds the extended
# regular expression PATTERN.
set -u
pattern="$1"
shift
output="$("$@" 2>&1)"
status=$?
printf '%s\n' "$output"
if [ "$status" -ne 1 ]; then
    echo "expected exit status 1, got $status" >&2
    exit 1
fi
if ! printf '%s\n' "$output" | grep -Eq -- "$pattern"; then
    echo "expected output matching: $pattern" >&2
    exit 1
fi
