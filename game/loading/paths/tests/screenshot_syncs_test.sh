#!/usr/bin/env bash
# The durable host side writes as the game's new files are written (synced,
# renamed into place, the folder synced), the plain one neither syncs nor
# renames: a run of each side alone under the counter (tests/sync_counter.c)
# and the durable run counts at least one rename more, and two syncs more
# for each of them (the file's and the folder's). Both
# runs also count the lifted screenshot each side is checked against.
# screenshot_syncs_test.sh COUNTER PROGRAM
set -u
counter="$1"
program="$2"
counts() {
    local output status
    output="$(LD_PRELOAD="$counter" "$program" --benchmark_min_time=0 --benchmark_repetitions=1 --benchmark_color=false \
        "--benchmark_filter=^$1\$" 2>&1)"
    status=$?
    printf '%s\n' "$output" >&2
    [ "$status" -eq 0 ] || return 1
    printf '%s\n' "$output" | sed -n 's/.*counted: \([0-9][0-9]*\) syncs, \([0-9][0-9]*\) renames$/\1 \2/p'
}
durable="$(counts host_durable_write)" || { echo "the durable run failed" >&2; exit 1; }
plain="$(counts host_single_fwrite)" || { echo "the plain run failed" >&2; exit 1; }
read -r durable_syncs durable_renames <<<"$durable"
read -r plain_syncs plain_renames <<<"$plain"
if [ -z "${durable_renames:-}" ] || [ -z "${plain_renames:-}" ]; then
    echo "a run printed no counts: durable '$durable', plain '$plain'" >&2
    exit 1
fi
echo "durable: $durable_syncs syncs, $durable_renames renames; plain: $plain_syncs syncs, $plain_renames renames"
renamed=$((durable_renames - plain_renames))
if [ "$renamed" -lt 1 ] || [ $((durable_syncs - plain_syncs)) -lt $((2 * renamed)) ]; then
    echo "the durable side should rename once and sync twice more than the plain side for each file" >&2
    exit 1
fi
