#!/usr/bin/env bash
# Runs the real-window tests of a test program (devices_tests' X11Window.*
# unless a gtest filter follows) against a private Xvfb server, so that a
# real X server, not only SDL's offscreen driver, shows the window.
set -euo pipefail
tests="$1"
filter="${2:-X11Window.*}"
command -v Xvfb >/dev/null || { echo "Xvfb is missing; scripts/deps.sh installs it" >&2; exit 1; }
displayfile="$(mktemp)"
# -displayfd: the server picks a free display and writes its number.
# -noreset: a desktop's server has other clients, so the last one leaving
# does not reset it; here a program's second look at the display would
# now and then meet the server in the middle of that reset.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$displayfile" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -f "$displayfile"' EXIT
for _ in $(seq 200); do
    [ -s "$displayfile" ] && break
    sleep 0.05
done
display="$(head -n 1 "$displayfile")"
[ -n "$display" ] || { echo "Xvfb did not start" >&2; exit 1; }
# The X11 GL driver and D-Bus keep allocations past exit: memory errors are
# still checked, leaks are not.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
DISPLAY=":$display" SDL_VIDEO_DRIVER=x11 MORVANE_XVFB=1 "$tests" --gtest_filter="$filter"
