#!/usr/bin/env bash
# scripts/progress.sh off a terminal: a build's steps at the first and each
# tenth with no step 0 (ninja's console step before the real count), a
# configure's checks at the first and the last, and a count told again with
# the time so far whenever nothing has been told for a while (untold lines
# coming meanwhile or not; to the millisecond on a clock the test keeps, and
# on a shell's whole seconds where it has no finer clock), a line that came
# in two parts across such a wait passed on whole.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=../progress.sh
source "$here/progress.sh"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "$*"
    failures=$((failures + 1))
}

# told NAME: the progress lines of run NAME, one a line.
told() { cat "$scratch/$1.told"; }
# run NAME [checks] < INPUT: show_progress over INPUT, its lines passed on to
# NAME.out, its progress to NAME.told.
run() {
    show_progress "W" 3 ${2:+"$2"} 3>"$scratch/$1.told" >"$scratch/$1.out"
}

# The steps: none told for the console step 0 of another count.
{
    echo "[0/2] Re-checking globbed directories..."
    for i in $(seq 25); do echo "[$i/25] Building C object o$i.o"; done
} | run steps
[ "$(told steps | tr '\n' ' ')" = "$(printf 'W: %s of 25 steps ' 1 3 5 8 10 13 15 18 20 23 25)" ] ||
    fail "steps: told: $(told steps)"
[ "$(wc -l <"$scratch/steps.out")" -eq 26 ] || fail "steps: the lines passed on: $(cat "$scratch/steps.out")"

# The checks: those a check begins with, at the first and the last.
{
    echo "-- The C compiler identification is GNU 12.2.0"
    for i in $(seq 7); do
        echo "-- Looking for f$i"
        echo "-- Looking for f$i - found"
    done
    echo "-- Performing Test HAVE_X"
    echo "-- Performing Test HAVE_X - Success"
    echo "-- Configuring done"
} | run checks checks
[ "$(told checks | tr '\n' ' ')" = "W: 1 check W: 8 checks " ] || fail "checks: told: $(told checks)"
[ "$(wc -l <"$scratch/checks.out")" -eq 18 ] || fail "checks: the lines passed on: $(cat "$scratch/checks.out")"

# Lines that tell no count (a compile's warnings) leave a spell as quiet as
# none: by default the count is told again every 4 s of it, so no step is
# silent for 5 s; 9 s of warnings tell it at least twice.
{
    echo "[1/5] compiled a.cpp"
    for i in $(seq 18); do
        sleep 0.5
        echo "a.cpp:$i: warning: unused variable"
    done
    echo "[2/5] compiled b.cpp"
} | { began=$SECONDS; run noisy; echo $((SECONDS - began + 1)) >"$scratch/noisy.took"; }
[ "$(grep -c '^W: 1 of 5 steps, [0-9]* s so far$' "$scratch/noisy.told")" -ge 2 ] ||
    fail "noisy: the spell of warnings was not told again every 4 s: $(told noisy)"
# Not more often than each 4 s, and no more time told than passed.
awk -v took="$(cat "$scratch/noisy.took")" '
    / s so far$/ { n++; s = $(NF - 3); if (n > 1 && s < last + 3) bad = 1; last = s; if (s > took) bad = 1 }
    END { exit (bad || n > int(took / 4) + 1) }' "$scratch/noisy.told" ||
    fail "noisy: told more often than every 4 s, or more time than passed ($(cat "$scratch/noisy.took") s): $(told noisy)"
[ "$(wc -l <"$scratch/noisy.out")" -eq 20 ] || fail "noisy: the lines passed on: $(cat "$scratch/noisy.out")"

# A count told on a line begins the quiet spell anew: none told again within
# 4 s of it.
{
    echo "[1/10] a"
    sleep 3.5
    echo "[2/10] b"
    sleep 2.5
} | run anew
[ "$(told anew | tr '\n' ' ')" = "W: 1 of 10 steps W: 2 of 10 steps " ] || fail "anew: told: $(told anew)"
# The times themselves, on a clock of the test's own: each line (a tick is a
# line of the mark byte) comes at its millisecond, so every tell's moment is
# exact. With MORVANE_PROGRESS_QUIET's 4 s: a count, an untold line and a
# tick before the 4 s, the count told again at the tick at 4 s; a step after
# that, told again 4 s after it; a line a tick falls within passed on whole.
(
    at=(0 0 3950 3999 4000 5000 8999 9000 9100 9200)
    next=0
    # In place of the shell's clock: the next moment at each look.
    # shellcheck disable=SC2034,SC2317
    _progress_now() {
        now=${at[next]}
        next=$((next + 1))
    }
    eval "shown$(declare -f _progress_tell)"
    # shellcheck disable=SC2317
    _progress_tell() {
        shown_progress_tell "$@"
        echo "$now $1" >>"$scratch/clocked.at"
    }
    printf '%s\n' "[1/5] a" $'\1' "a.cpp:1: warning: unused" $'\1' "[2/5] b" $'\1' $'\1' "[3/5]"$'\1' " c" |
        _progress_lines W 3 "" 4 3>/dev/null >"$scratch/clocked.out"
) || fail "clocked: the lines failed"
[ "$(cat "$scratch/clocked.at")" = "$(printf '%s\n' "0 1 of 5 steps" "4000 1 of 5 steps, 4 s so far" \
    "5000 2 of 5 steps" "9000 2 of 5 steps, 9 s so far" "9200 3 of 5 steps")" ] ||
    fail "clocked: told at: $(cat "$scratch/clocked.at")"
[ "$(cat "$scratch/clocked.out")" = "$(printf '%s\n' "[1/5] a" "a.cpp:1: warning: unused" "[2/5] b" "[3/5] c")" ] ||
    fail "clocked: the lines passed on: $(cat "$scratch/clocked.out")"
# The ticks come five times a second: in 2 s, 4 at the least even on a busy
# machine, so a spell is told within a fraction of a second of its end.
[ "$(timeout 2 bash -c 'source "$1"; _progress_ticks' _ "$here/progress.sh" | grep -c $'^\1$')" -ge 4 ] ||
    fail "ticks: fewer than 4 in 2 s"
# A quiet time that is no whole number of seconds (0 would tell without end)
# is the default; any whole number of seconds is kept.
for c in 1:1 10:10 120:120 999999:999999 1000000:4 01:4 0:4 :4 x:4 0.5:4 -1:4 " 5":4; do
    quiet=""
    _progress_quiet "${c%:*}"
    [ "$quiet" = "${c##*:}" ] || fail "the quiet time \"${c%:*}\" is $quiet"
done
for q in 0 "" x 0.5 -1; do
    { echo "[1/2] a"; sleep 0.6; echo "[2/2] b"; } | MORVANE_PROGRESS_QUIET="$q" timeout 20 bash -c \
        'source "$1"; show_progress W 3 3>"$2.told" >"$2.out"' _ "$here/progress.sh" "$scratch/q" ||
        fail "quiet time \"$q\": show_progress failed"
    [ "$(cat "$scratch/q.told" "$scratch/q.out" | tr '\n' ' ')" = "W: 1 of 2 steps W: 2 of 2 steps [1/2] a [2/2] b " ] ||
        fail "quiet time \"$q\": $(cat "$scratch/q.told" "$scratch/q.out")"
done

# Quiet spells (a long compile, a slow check): told again, with the count
# there is and the time so far; a line split by the wait comes out whole.
# (A busy machine only makes the spells longer.)
export MORVANE_PROGRESS_QUIET=1
{
    sleep 2.5
    echo "[1/5] compiled a.cpp"
    sleep 2.5
    printf '[2/5] comp'
    sleep 2.5
    echo "iled b.cpp"
    for i in 3 4 5; do echo "[$i/5] compiled $i.cpp"; done
} | run quiet
grep -qx 'W: [0-9]* s so far' "$scratch/quiet.told" || fail "quiet: nothing told before the first step: $(told quiet)"
# (About once a second there: a second late each time would tell 2.)
[ "$(sed -n 's/^W: 1 of 5 steps, [0-9]* s so far$/x/p' "$scratch/quiet.told" | wc -l)" -ge 3 ] ||
    fail "quiet: the wait after step 1 was not told again: $(told quiet)"
[ "$(grep -v 'so far$' "$scratch/quiet.told" | tr '\n' ' ')" = "$(printf 'W: %s of 5 steps ' 1 2 3 4 5)" ] ||
    fail "quiet: told: $(told quiet)"
grep -qx '\[2/5\] compiled b.cpp' "$scratch/quiet.out" || fail "quiet: a split line: $(cat "$scratch/quiet.out")"
[ "$(wc -l <"$scratch/quiet.out")" -eq 5 ] || fail "quiet: the lines passed on: $(cat "$scratch/quiet.out")"
# Lines that keep coming within a tenth: a count at least at each spell.
{
    echo "[1/100] o1"
    for i in 2 3 4 5 6; do
        sleep 0.6
        echo "[$i/100] o$i"
    done
} | run trickle
[ "$(told trickle | wc -l)" -ge 2 ] || fail "trickle: told: $(told trickle)"
# Checks that keep coming less than a second apart: a count at least at each
# spell between the first and the last. The checks go on until one is told
# past the first, up to 15 (6 s; a count at every second or so is due).
{
    for i in $(seq 15); do
        echo "-- Looking for f$i"
        echo "-- Looking for f$i - found"
        [ "$(cat "$scratch/checks-trickle.told" 2>/dev/null | wc -l)" -lt 2 ] || break
        sleep 0.4
    done
    echo "-- Looking for g"
} | run checks-trickle checks
[ "$(told checks-trickle | wc -l)" -ge 3 ] || fail "checks trickle: told: $(told checks-trickle)"
[ "$(tail -n 1 "$scratch/checks-trickle.told")" = "W: $(($(grep -c -- '- found$' "$scratch/checks-trickle.out") + 1)) checks" ] ||
    fail "checks trickle: the last count: $(told checks-trickle)"
# The checks' wait, and a last line when no line is left unended.
{
    echo "-- Looking for f1"
    sleep 2.5
    echo "-- Looking for f1 - found"
    printf -- "-- Configuring done"
} | run quiet-checks checks
grep -qx 'W: 1 check, [0-9]* s so far' "$scratch/quiet-checks.told" ||
    fail "quiet checks: the wait was not told: $(told quiet-checks)"
[ "$(tail -n 1 "$scratch/quiet-checks.out")" = "-- Configuring done" ] ||
    fail "quiet checks: the unended last line: $(cat "$scratch/quiet-checks.out")"

# The fine clock read whatever mark the locale puts before its fraction.
for c in 1735600000.123456 1735600000,123456; do
    ( unset EPOCHREALTIME; EPOCHREALTIME=$c; _progress_now; [ "$now" = 1735600000123 ] ) ||
        fail "the clock $c does not read as 1735600000123 ms"
done
# A shell with no finer clock than its seconds tells a quiet spell too.
(
    unset EPOCHREALTIME
    {
        echo "[1/5] compiled a.cpp"
        # Until the wait is told (or long past its second).
        for _ in $(seq 100); do
            grep -q 'so far$' "$scratch/coarse.told" 2>/dev/null && break
            sleep 0.1
        done
        echo "[2/5] compiled b.cpp"
    } | run coarse
)
grep -qx 'W: 1 of 5 steps, [0-9]* s so far' "$scratch/coarse.told" ||
    fail "coarse clock: the wait was not told: $(told coarse)"

[ "$failures" -eq 0 ] || exit 1
echo "progress.sh checks passed"
