#!/usr/bin/env bash
# One name and one declaration per guest address: fails when two
# `GuestGlobal<T> name{0x...}` declarations (or two names of one declarator
# list) share an address, when one `GUEST_FUNCTION(sub_XXXXXXXX, alias)`
# address is declared twice (under one alias or two), or when one alias names
# two addresses. Comments are left out: they show examples.
#     bash scripts/check_guest_names.sh [source root]
set -euo pipefail

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

dirs=()
for d in runtime platform game gpu launcher tests; do
    [[ -d $d ]] && dirs+=("$d")
done
if [[ ${#dirs[@]} -eq 0 ]]; then
    echo "check_guest_names: no source folders under $root" >&2
    exit 2
fi

list=$(mktemp)
trap 'rm -f "$list"' EXIT
find "${dirs[@]}" -type f \( -name '*.h' -o -name '*.cpp' \) | LC_ALL=C sort >"$list"

awk -v files="$list" '
    BEGIN {
        while ((getline f < files) > 0) ARGV[ARGC++] = f
        close(files)
    }
    function key(hex) {
        hex = toupper(hex)
        sub(/^0X/, "", hex)
        sub(/^0+/, "", hex)
        return "0x" (hex == "" ? "0" : hex)
    }
    function add(kind, k, name, where) {
        count[kind, k]++
        list[kind, k] = list[kind, k] "\n    " name "  " where
        if (!((kind, k) in seen)) { seen[kind, k] = 1; order[++n] = kind SUBSEP k }
    }
    {
        line = $0
        sub(/\/\/.*/, "", line)  # comments show examples
        where = FILENAME ":" FNR
        s = line
        # GuestGlobal<T> a{0x...}, b{0x...};
        while (match(s, /GuestGlobal<[^;{}()]*>[ \t]+[A-Za-z_][A-Za-z_0-9]*[ \t]*\{[ \t]*0[xX][0-9A-Fa-f]+[ \t]*\}([ \t]*,[ \t]*[A-Za-z_][A-Za-z_0-9]*[ \t]*\{[ \t]*0[xX][0-9A-Fa-f]+[ \t]*\})*/)) {
            d = substr(s, RSTART, RLENGTH)
            s = substr(s, RSTART + RLENGTH)
            sub(/^GuestGlobal<[^;{}()]*>[ \t]+/, "", d)
            m = split(d, items, /\}/)
            for (j = 1; j <= m; j++) {
                item = items[j]
                sub(/^[ \t]*,?[ \t]*/, "", item)
                if (item == "") continue
                name = item
                sub(/[ \t]*\{.*/, "", name)
                hex = item
                sub(/.*\{[ \t]*/, "", hex)
                add("global", key(hex), name, where)
            }
        }
        s = line
        while (match(s, /GUEST_FUNCTION\([ \t]*sub_[0-9A-Fa-f]+[ \t]*,[ \t]*[A-Za-z_][A-Za-z_0-9]*[ \t]*\)/)) {
            d = substr(s, RSTART, RLENGTH)
            s = substr(s, RSTART + RLENGTH)
            sub(/^GUEST_FUNCTION\([ \t]*sub_/, "", d)
            sub(/[ \t]*\)$/, "", d)
            split(d, p, /[ \t]*,[ \t]*/)
            add("function", key(p[1]), p[2], where)
            add("alias", p[2], "sub_" p[1], where)
        }
    }
    END {
        bad = 0
        for (i = 1; i <= n; i++) {
            split(order[i], kk, SUBSEP)
            if (count[kk[1], kk[2]] < 2) continue
            bad++
            if (kk[1] == "global") what = "guest global " kk[2] " is declared " count[kk[1], kk[2]] " times:"
            else if (kk[1] == "function") what = "guest function " kk[2] " is declared " count[kk[1], kk[2]] " times:"
            else what = "alias " kk[2] " is declared " count[kk[1], kk[2]] " times:"
            print what list[kk[1], kk[2]]
        }
        if (bad) {
            print bad " guest address(es) or alias(es) with more than one declaration; keep one name, declared once in its group header"
            exit 1
        }
    }
'
