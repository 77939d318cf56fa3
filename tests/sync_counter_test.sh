#!/usr/bin/env bash
# The sync counter (tests/sync_counter.c) counts every sync and every call
# that puts a file at its name, those made through the C library and those
# made as raw system calls, and passes each on: preloaded into a probe that
# makes each once and checks its work, it counts what the probe made.
# sync_counter_test.sh COUNTER PROBE
set -u
counter="$1"
probe="$2"
output="$(LD_PRELOAD="$counter" "$probe" 2>&1)"
status=$?
printf '%s\n' "$output"
[ "$status" -eq 0 ] || { echo "a call under the counter did not do its work (status $status)" >&2; exit 1; }
made="$(printf '%s\n' "$output" | sed -n 's/^made: \([0-9][0-9]*\) syncs, \([0-9][0-9]*\) renames$/\1 \2/p')"
counted="$(printf '%s\n' "$output" | sed -n 's/^counted: \([0-9][0-9]*\) syncs, \([0-9][0-9]*\) renames$/\1 \2/p')"
if [ -z "$made" ] || [ "$made" != "$counted" ]; then
    echo "made '$made', counted '$counted'" >&2
    exit 1
fi
