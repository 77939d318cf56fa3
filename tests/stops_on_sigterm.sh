#!/usr/bin/env bash
# stops_on_sigterm.sh PATTERN COMMAND [ARGS...]: starts the command, waits
# until its output holds the extended regular expression PATTERN (up to
# 300 s), sends it SIGTERM and passes when it has ended within 10 s of the
# signal, printing how long it took.
set -u
pattern="$1"
shift
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
"$@" >"$out" 2>&1 &
pid=$!
for ((i = 0; i < 3000; ++i)); do
    grep -Eq -- "$pattern" "$out" && break
    if ! kill -0 "$pid" 2>/dev/null || [ "$(ps -o stat= -p "$pid")" = Z ]; then
        cat "$out"
        echo "ended before its output held: $pattern" >&2
        exit 1
    fi
    sleep 0.1
done
if ! grep -Eq -- "$pattern" "$out"; then
    kill -KILL "$pid"
    cat "$out"
    echo "its output never held: $pattern" >&2
    exit 1
fi
start=$(date +%s%N)
kill -TERM "$pid"
(sleep 10 && kill -KILL "$pid") >/dev/null 2>&1 &
watchdog=$!
wait "$pid"
status=$?
elapsed=$((($(date +%s%N) - start) / 1000000))
kill "$watchdog" 2>/dev/null
wait "$watchdog" 2>/dev/null
cat "$out"
if [ "$status" -eq 137 ]; then
    echo "still running 10 s after SIGTERM" >&2
    exit 1
fi
echo "ended ${elapsed} ms after SIGTERM (exit status $status)"
