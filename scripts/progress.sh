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
    local what="$1" fd="$2" checks="${3:-}" quiet="${MORVANE_PROGRESS_QUIET:-4}"
    local line="" part="" step=0 total=0 count="" tenth shown=-1 tty="" now=0 start told wait timeout
    local told_text="" printed=""
    [ -t "$fd" ] && tty=1
    _progress_now
    start=$now told=$now
    while :; do
        # The wait ends when the quiet spell does, however many untold
        # lines came meanwhile.
        _progress_now
        wait=$((told + quiet * 1000 - now))
        if [ "$wait" -le 0 ]; then
            _progress_tell "${count:+$count, }$(((now - start) / 1000)) s so far"
            wait=$((quiet * 1000))
        fi
        _progress_seconds "$wait"
        if IFS= read -r -t "$timeout" line; then
            line="$part$line" part=""
        elif [ $? -gt 128 ]; then
            # What came of a line waits for the rest.
            part+="$line"
            continue
        else
            line="$part$line"
            [ -z "$line" ] || printf '%s\n' "$line"
            break
        fi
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
    if [ -n "$checks" ] && [ -z "$tty" ] && [ -n "$count" ] && [ "$told_text" != "$count" ]; then
        _progress_tell "$count"
    fi
    if [ -n "$tty" ] && [ -n "$printed" ]; then echo >&"$fd"; fi
    return 0
}

# _progress_now: the time in milliseconds, into show_progress's "now"
# (whole seconds where the shell keeps no finer clock).
_progress_now() {
    if [ -n "${EPOCHREALTIME:-}" ]; then
        now=${EPOCHREALTIME//[!0-9]/}
        now=$((10#$now / 1000))
    else
        now=$((SECONDS * 1000))
    fi
}

# _progress_seconds MS: MS milliseconds as seconds for read -t, into
# show_progress's "timeout".
_progress_seconds() {
    printf -v timeout '%d.%03d' $(($1 / 1000)) $(($1 % 1000))
}

# _progress_tell TEXT: show_progress's line, on a terminal in place of the
# one before.
_progress_tell() {
    if [ -n "$tty" ]; then printf '\r%s: %s\033[K' "$what" "$1" >&"$fd"; else echo "$what: $1" >&"$fd"; fi
    _progress_now
    told=$now told_text="$1" printed=1
}
