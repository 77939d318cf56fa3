# Sourced by run.sh and deps.sh.
# show_progress WHAT FD [checks]: passes a build's lines on to stdout and
# tells its progress on FD: one line rewritten in place on a terminal,
# elsewhere a line at the first step and at each further tenth. A ninja
# build's "[done/total]" steps are told as "WHAT: N of M steps" (a step 0,
# a console step such as CMake's own run before the build, is not counted);
# with "checks", a CMake configure's checks as "WHAT: N checks", off a
# terminal at the first, and the last when it is through. Whenever
# MORVANE_PROGRESS_QUIET seconds (default 4) pass with nothing told, lines
# that tell no count included, the count is told again with the time so far
# ("WHAT: 3 of 5 steps, 25 s so far"), so that no step of a build is silent
# for more than 5 s.
show_progress() {
    local quiet
    _progress_quiet "${MORVANE_PROGRESS_QUIET:-}"
    {
        _progress_ticks </dev/null &
        local ticker=$!
        cat
        kill "$ticker" 2>/dev/null
    } | _progress_lines "$1" "$2" "${3:-}" "$quiet"
    return 0
}

# _progress_quiet VALUE: the quiet time in whole seconds, into "quiet";
# anything else (0 would tell without end) is the default, 4.
_progress_quiet() {
    quiet=$1
    [[ $quiet =~ ^[1-9][0-9]{0,5}$ ]] || quiet=4
}

# _progress_ticks: a tick, a line of one mark byte, five times a second. The
# build's lines and the ticks share one stream, so a wait for the one is a
# wait for the other: no timed read, which can take a line's end and still
# say its time ran out, joining two lines.
_progress_ticks() {
    while sleep 0.2 >/dev/null; do printf '\1\n' || return 0; done
}

# _progress_lines WHAT FD CHECKS QUIET: show_progress's work over the build's
# lines and the ticks among them.
_progress_lines() {
    local what="$1" fd="$2" checks="$3" quiet_ms=$(($4 * 1000))
    local line="" part="" step=0 total=0 count="" tenth shown=-1 tty="" now=0 start told told_text="" printed=""
    [ -t "$fd" ] && tty=1
    _progress_now
    start=$now told=$now
    while IFS= read -r line; do
        _progress_now
        if [[ $line == *$'\1' ]]; then
            # A tick, maybe within a line: what came of it waits for the rest.
            part+="${line%$'\1'}"
            [ $((now - told)) -lt "$quiet_ms" ] || _progress_tell "${count:+$count, }$(((now - start) / 1000)) s so far"
            continue
        fi
        line="$part$line" part=""
        printf '%s\n' "$line"
        if [ -n "$checks" ]; then
            [[ $line =~ ^--\ (Looking\ for|Performing\ Test)\  && $line != *" - "* ]] || continue
            step=$((step + 1))
            count="$step check$([ "$step" -eq 1 ] || echo s)"
            if [ -n "$tty" ] || [ "$step" -eq 1 ]; then
                _progress_tell "$count"
            fi
            continue
        fi
        [[ $line =~ ^\[([0-9]+)/([0-9]+)\]\  ]] || continue
        [ "${BASH_REMATCH[1]}" -gt 0 ] && [ "${BASH_REMATCH[2]}" -gt 0 ] || continue
        [ "${BASH_REMATCH[2]}" = "$total" ] || shown=-1
        step=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
        count="$step of $total steps"
        tenth=$((step * 10 / total))
        if [ -n "$tty" ] || [ "$tenth" -gt "$shown" ]; then
            _progress_tell "$count"
            [ "$tenth" -le "$shown" ] || shown=$tenth
        fi
    done
    line="$part$line"
    [ -z "$line" ] || printf '%s\n' "$line"
    if [ -n "$checks" ] && [ -z "$tty" ] && [ -n "$count" ] && [ "$told_text" != "$count" ]; then
        _progress_tell "$count"
    fi
    if [ -n "$tty" ] && [ -n "$printed" ]; then echo >&"$fd"; fi
    return 0
}

# _progress_now: the time in milliseconds, into _progress_lines' "now"
# (whole seconds where the shell keeps no finer clock).
_progress_now() {
    if [ -n "${EPOCHREALTIME:-}" ]; then
        now=${EPOCHREALTIME//[!0-9]/}
        now=$((10#$now / 1000))
    else
        now=$((SECONDS * 1000))
    fi
}

# _progress_tell TEXT: _progress_lines' line, on a terminal in place of the
# one before, told at its "now".
_progress_tell() {
    if [ -n "$tty" ]; then printf '\r%s: %s\033[K' "$what" "$1" >&"$fd"; else echo "$what: $1" >&"$fd"; fi
    told=$now told_text="$1" printed=1
}
