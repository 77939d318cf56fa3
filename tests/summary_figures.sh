#!/usr/bin/env bash
# summary_figures.sh LINE CHECK COMMAND [ARGS...]: runs a benchmark program
# and passes when it exits 0 and the first line of its output that holds the
# extended regular expression LINE (the library may start it with a colour
# code) has figures that agree: n[1], n[2], ...
# are the line's numbers in order, and the awk expression CHECK on them
# (abs() at hand) must hold.
set -u
line="$1"
check="$2"
shift 2
output="$("$@" 2>&1)"
status=$?
printf '%s\n' "$output"
found="$(printf '%s\n' "$output" | grep -E -m1 -- "$line")"
if [ "$status" -ne 0 ] || [ -z "$found" ]; then
    echo "expected exit status 0 and a line holding: $line; got $status" >&2
    exit 1
fi
if ! printf '%s\n' "$found" | awk "function abs(x) { return x < 0 ? -x : x }
    { s = \$0; k = 0
      while (match(s, /[0-9]+(\\.[0-9]+)?/)) { n[++k] = substr(s, RSTART, RLENGTH) + 0; s = substr(s, RSTART + RLENGTH) }
      exit !($check) }"; then
    echo "its figures disagree ($check): $found" >&2
    exit 1
fi
