# Sourced by run.sh and deps.sh.
# show_progress WHAT FD: passes a ninja build's lines on to stdout and tells
# its "[done/total]" steps on FD as "WHAT: N of M steps": one line rewritten
# in place on a terminal, elsewhere a line at the first step and at each
# further tenth.
show_progress() {
    local what="$1" fd="$2" line step total=0 tenth shown=-1 tty=""
    [ -t "$fd" ] && tty=1
    while IFS= read -r line; do
        printf '%s\n' "$line"
        [[ $line =~ ^\[([0-9]+)/([0-9]+)\]\  ]] || continue
        [ "${BASH_REMATCH[2]}" = "$total" ] || shown=-1
        step=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
        [ "$total" -gt 0 ] || continue
        if [ -n "$tty" ]; then
            printf '\r%s: %s of %s steps ' "$what" "$step" "$total" >&"$fd"
            shown=0
            continue
        fi
        tenth=$((step * 10 / total))
        if [ "$tenth" -gt "$shown" ]; then
            echo "$what: $step of $total steps" >&"$fd"
            shown=$tenth
        fi
    done
    if [ -n "$tty" ] && [ "$shown" -ge 0 ]; then echo >&"$fd"; fi
    return 0
}
