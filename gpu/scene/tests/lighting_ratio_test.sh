#!/usr/bin/env bash
# The lighting benchmark's summary ratio under repetitions is the median of
# each run's own ratio (the JSON report's median row), never the ratio of
# two medians taken from different runs: lighting_ratio_test.sh PROGRAM
set -euo pipefail
program="$1"
json="$(mktemp)"
trap 'rm -f "$json"' EXIT
summary="$("$program" --benchmark_min_time=0 --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$json" --benchmark_out_format=json)"
printf '%s\n' "$summary"
median="$(awk '/"aggregate_name": "median"/ { m = 1 } m && /"ratio":/ { gsub(/[",]/, "", $2); print $2; exit }' "$json")"
want="$(printf '%.2f' "$median")"
got="$(printf '%s\n' "$summary" | sed -n 's/.*time host\/game \([0-9.]*\).*/\1/p')"
if [ -z "$median" ] || [ "$got" != "$want" ]; then
    echo "summary ratio '$got', the runs' median ratio '$want'" >&2
    exit 1
fi
