#!/usr/bin/env bash
# Each of the screenshot benchmark's ratio lines divides the lifted write's
# time by its own base's, as the same run's JSON report gives both:
# screenshot_ratios_test.sh PROGRAM
set -euo pipefail
program="$1"
json="$(mktemp)"
trap 'rm -f "$json"' EXIT
summary="$("$program" --benchmark_min_time=0 --benchmark_repetitions=1 --benchmark_out="$json" \
    --benchmark_out_format=json)"
printf '%s\n' "$summary"
time_of() {
    awk -v name="\"name\": \"$1\"," 'index($0, name) { m = 1 } m && /"real_time":/ { gsub(/[",]/, "", $2); print $2; exit }' "$json"
}
lifted="$(time_of write_screenshot_tga)"
for base in host_durable_write host_single_fwrite; do
    want="$(awk -v l="$lifted" -v b="$(time_of "$base")" 'BEGIN { if (b > 0) printf "%.2f", l / b }')"
    got="$(printf '%s\n' "$summary" | sed -n "s|.*write_screenshot_tga / $base: \([0-9.]*\)$|\1|p")"
    if [ -z "$want" ] || [ "$got" != "$want" ]; then
        echo "$base: summary ratio '$got', the run's '$want'" >&2
        exit 1
    fi
done
