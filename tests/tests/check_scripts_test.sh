#!/usr/bin/env bash
# The benchmark tests' check scripts against stand-in programs: each must
# fail a program that breaks its rule, for the reason it gives, and pass one
# that keeps it.
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
scratch="$(mktemp -d)" || exit 1
trap 'rm -rf "$scratch"' EXIT
failures=0

# prog NAME BODY: a stand-in program, a bash script.
prog() {
    printf '%s\n' "$2" >"$scratch/$1"
}
# expect SCRIPT pass|fail TEXT ARGS...: runs tests/SCRIPT.sh with ARGS, where
# a word @NAME is the stand-in NAME; a failure must print TEXT.
expect() {
    local script="$1" want="$2" text="$3" out rc=0 a
    shift 3
    local args=()
    for a in "$@"; do
        if [[ $a == @* ]]; then args+=(bash "$scratch/${a#@}"); else args+=("$a"); fi
    done
    out="$(bash "$here/$script.sh" "${args[@]}" 2>&1)" || rc=$?
    if [[ $want == pass && $rc -ne 0 ]] || [[ $want == fail && $rc -ne 1 ]]; then
        echo "$script $*: expected $want, exit $rc: $out"
        failures=$((failures + 1))
    elif [[ $want == fail && $out != *"$text"* ]]; then
        echo "$script $*: output lacks '$text': $out"
        failures=$((failures + 1))
    fi
}

# A listing: names alone, on either stream, and no temporary folder made.
prog names 'echo BM_One; echo BM_Two >&2'
prog setup_on_stderr 'echo "[mixer] opened 2 channels" >&2; echo BM_One'
prog summary 'echo BM_One; echo "ratio: BM_Two not run"'
prog blank 'echo BM_One; echo'
prog listing_fails 'echo BM_One; exit 3'
prog silent 'exit 0'
prog makes_tmp 'mkdir -p "$TMPDIR"; echo BM_One'
expect lists_only pass '' @names
expect lists_only fail 'got 0, 1 names and 1 other lines' @setup_on_stderr
expect lists_only fail 'got 0, 1 names and 1 other lines' @summary
expect lists_only fail 'got 0, 1 names and 1 other lines' @blank
expect lists_only fail 'got 3, 1 names and 0 other lines' @listing_fails
expect lists_only fail 'got 0, 0 names and 0 other lines' @silent
expect lists_only fail 'the listing made its temporary folder' @makes_tmp

# A run of nothing: every summary line, on either stream, names its missing
# side.
prog unrun 'echo "one: BM_A not run"; echo "two: no ratio: BM_B not run" >&2'
prog one_side_named 'echo "one: BM_A not run"; echo "two: 1.20x"'
prog unrun_fails 'echo "one: BM_A not run"; echo "two: BM_B not run"; exit 1'
prog writes_tmp 'echo "one: BM_A not run"; echo "two: BM_B not run"; mkdir -p "$TMPDIR"'
expect names_unrun pass '' 2 @unrun
expect names_unrun fail 'got 0 and 1' 2 @one_side_named
expect names_unrun fail 'got 0 and 2' 1 @unrun
expect names_unrun fail 'got 1 and 2' 2 @unrun_fails
expect names_unrun fail 'the run made its temporary folder' 2 @writes_tmp

# A summary's figures: the first line that holds LINE, and the exit status.
prog figures 'echo "frame 2.000 ms   base 0.500 ms   ratio 4.00"; echo "frame 1 ms base 1 ms ratio 9"'
prog figures_on_stderr 'echo "frame 2.000 ms   base 0.500 ms   ratio 4.00" >&2'
prog figures_fail 'echo "frame 2.000 ms   base 0.500 ms   ratio 4.00"; exit 1'
check='abs(n[3] - n[1] / n[2]) <= 0.01'
expect summary_figures pass '' 'frame [0-9.]+ ms' "$check" @figures
expect summary_figures pass '' 'frame [0-9.]+ ms' "$check" @figures_on_stderr
expect summary_figures fail 'its figures disagree' 'frame [0-9.]+ ms' 'n[3] == n[1] * n[2]' @figures
expect summary_figures fail 'expected exit status 0 and a line holding: no such line; got 0' 'no such line' "$check" @figures
expect summary_figures fail 'got 1' 'frame [0-9.]+ ms' "$check" @figures_fail

# A failure: exit status 1 and the pattern, on either stream.
prog fails 'echo "benchmark failed: BM_A" >&2; exit 1'
prog fails_silently 'echo "all well"; exit 1'
prog crashes 'echo "benchmark failed: BM_A" >&2; exit 134'
prog succeeds 'echo "benchmark failed: BM_A"'
expect expect_failure pass '' 'failed: BM_A$' @fails
expect expect_failure fail 'expected output matching: failed: BM_A$' 'failed: BM_A$' @fails_silently
expect expect_failure fail 'expected exit status 1, got 134' 'failed: BM_A$' @crashes
expect expect_failure fail 'expected exit status 1, got 0' 'failed: BM_A$' @succeeds

# SIGTERM once the output holds the pattern: the program must end within
# 10 s. Each stand-in says it is ready once its trap is set.
prog stops 'trap "exit 0" TERM; echo "Run on (4 X)" >&2; while :; do sleep 0.05; done'
prog keeps_running 'trap "" TERM; echo "Run on (4 X)"; while :; do sleep 0.05; done'
prog ends_first 'echo "Run off"'
expect stops_on_sigterm pass '' '^Run on \(' @stops
expect stops_on_sigterm fail 'ended before its output held: ^Run on \(' '^Run on \(' @ends_first
expect stops_on_sigterm fail 'still running 10 s after SIGTERM' '^Run on \(' @keeps_running

if [[ $failures -ne 0 ]]; then
    echo "$failures case(s) failed"
    exit 1
fi
echo "all cases passed"
