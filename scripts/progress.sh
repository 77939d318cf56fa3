# Sourced by run.sh and deps.sh.
# show_progress WHAT FD [checks]: passes a build's lines on to stdout and
# tells its progress on FD: one line rewritten in place on a terminal,
# elsewhere a line at the first step and at each further tenth. A ninja
# build's "[done/total]" steps are told as "WHAT: N of M steps" (a step 0,
# a console step such as CMake's own run before the build, is not counted);
# with "checks", a CMake configure's checks as "WHAT: N checks", off a
# terminal at the first, and the last when it is through. Whenever
# MORVANE_PROGRESS_QUIET seconds (default 5) pass with nothing told, the
# count is told again with the time so far ("WHAT: 3 of 5 steps, 25 s so
# far"), so that no step of a build is silent for long.
show_progress() {
    local what="$1" fd="$2" checks="${3:-}" quiet="${MORVANE_PROGRESS_QUIET:-5}"
    local line="" part="" step=0 total=0 count="" tenth shown=-1 tty="" start=$SECONDS told=$SECONDS
    local told_text="" printed=""
    [ -t "$fd" ] && tty=1
    while :; do
        # A second at most between looks at the time, so that a quiet
        # spell is told within about MORVANE_PROGRESS_QUIET seconds.
        if IFS= read -r -t 1 line; then
            line="$part$line" part=""
        elif [ $? -gt 128 ]; then
            # Nothing came for a while; what came of a line waits for the rest.
            part+="$line"
            [ $((SECONDS - told)) -lt "$quiet" ] || _progress_tell "${count:+$count, }$((SECONDS - start)) s so far"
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
            if [ -n "$tty" ] || [ "$step" -eq 1 ] || [ $((SECONDS - told)) -ge "$quiet" ]; then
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
        if [ -n "$tty" ] || [ "$tenth" -gt "$shown" ] || [ $((SECONDS - told)) -ge "$quiet" ]; then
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

# _progress_tell TEXT: show_progress's line, on a terminal in place of the
# one before.
_progress_tell() {
    if [ -n "$tty" ]; then printf '\r%s: %s\033[K' "$what" "$1" >&"$fd"; else echo "$what: $1" >&"$fd"; fi
    told=$SECONDS told_text="$1" printed=1
}
