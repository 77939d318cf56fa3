#!/usr/bin/env bash
# No bare ";" in a test's pass or fail pattern: CTest takes the value of
# PASS_REGULAR_EXPRESSION and FAIL_REGULAR_EXPRESSION as a list, so a ";"
# splits the pattern into two of which either one is enough ("not run; x"
# passes on any line holding "not run"). Fails on every such pattern of the
# CMakeLists.txt and *.cmake files, quoted, bracketed or bare, over several
# lines or through a variable that set() gives a value. A ";" CTest keeps
# is written "\;" (or stands inside [ ], as CTest's list splitting has it).
# Comments and build folders (those with a CMakeCache.txt) are left out.
#     bash scripts/check_test_patterns.sh [source root]
set -euo pipefail

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
if [[ ! -d $root ]]; then
    echo "check_test_patterns: no folder $root" >&2
    exit 2
fi
cd "$root"

prune=(-path ./.git -prune)
while IFS= read -r cache; do
    prune+=(-o -path "$(dirname "$cache")" -prune)
done < <(find . -name .git -prune -o -name CMakeCache.txt -print)

list=$(mktemp)
trap 'rm -f "$list"' EXIT
find . \( "${prune[@]}" \) -o -type f \( -name CMakeLists.txt -o -name '*.cmake' \) -print | LC_ALL=C sort >"$list"
if [[ ! -s $list ]]; then
    echo "check_test_patterns: no CMakeLists.txt under $root" >&2
    exit 2
fi

awk -v files="$list" '
    BEGIN {
        while ((getline f < files) > 0) {
            nfiles++
            name[nfiles] = f
            src[f] = ""
            while ((getline l < f) > 0) src[f] = src[f] l "\n"
            close(f)
        }
        close(files)
        # Every set() first, so that a pattern may take a variable set in
        # another file; then the patterns.
        for (p = 1; p <= 2; p++)
            for (k = 1; k <= nfiles; k++) walk(name[k], src[name[k]], p)
        if (bad) {
            print bad " test pattern(s) with a bare \";\", which CTest splits into patterns of which either one is enough; write \"\\;\" for the character"
            exit 1
        }
        exit 0
    }
    function newlines(s,   c, t) { t = s; c = gsub(/\n/, "", t); return c }
    # An argument as CMake evaluates it: escapes (\; kept as it is, which
    # is how a list keeps the character) and ${name} references.
    function value(type, raw,   out, j, ch, nx, e, v) {
        if (type == "b") return raw
        out = ""
        for (j = 1; j <= length(raw); j++) {
            ch = substr(raw, j, 1)
            if (ch == "\\") {
                nx = substr(raw, ++j, 1)
                if (nx == ";") out = out "\\;"
                else if (nx == "n") out = out "\n"
                else if (nx == "t") out = out "\t"
                else if (nx == "r") out = out "\r"
                else if (nx != "\n") out = out nx
            } else if (ch == "$" && substr(raw, j + 1, 1) == "{" && (e = index(substr(raw, j + 2), "}")) > 0) {
                v = substr(raw, j + 2, e - 1)
                # An unknown one (a loop variable, a function argument) stands as a letter.
                out = out (v in vars ? vars[v] : "V")
                j += e + 1
            } else {
                out = out ch
            }
        }
        return out
    }
    # Where CTest would split the value: a ";" after no backslash and
    # outside square brackets.
    function splits(v,   j, ch, nest) {
        nest = 0
        for (j = 1; j <= length(v); j++) {
            ch = substr(v, j, 1)
            if (ch == "\\" && substr(v, j + 1, 1) == ";") j++
            else if (ch == "[") nest++
            else if (ch == "]") nest--
            else if (ch == ";" && nest == 0) return 1
        }
        return 0
    }
    function report(file, line, key, v) {
        gsub(/\n/, "\\n", v)
        print substr(file, 3) ":" line ": " key " \"" v "\" holds a bare \";\""
        bad++
    }
    function command_end(file, pass,   k, v, last, joined, first) {
        if (pass == 1 && cmd == "set" && nargs >= 2) {
            last = nargs
            for (k = 2; k <= nargs; k++)
                if (av[k] == "CACHE" || av[k] == "PARENT_SCOPE") { last = k - 1; break }
            joined = ""
            for (k = 2; k <= last; k++) joined = joined (k > 2 ? ";" : "") value(at[k], av[k])
            v = value(at[1], av[1])
            # A variable set twice is judged by the value that splits.
            if (!(v in vars) || !splits(vars[v])) vars[v] = joined
        }
        if (pass == 2)
            for (k = 1; k < nargs; k++) {
                # A keyword in quotes is one too.
                if (av[k] != "PASS_REGULAR_EXPRESSION" && av[k] != "FAIL_REGULAR_EXPRESSION") continue
                # set_property(TEST ... PROPERTY KEY values...): each value is one pattern.
                if (cmd == "set_property" && k + 1 < nargs) {
                    print substr(file, 3) ":" al[k] ": " av[k] " is given " (nargs - k) " values, each a pattern of its own"
                    bad++
                    continue
                }
                v = value(at[k + 1], av[k + 1])
                if (splits(v)) report(file, al[k + 1], av[k], v)
            }
    }
    function arg(type, raw, line) {
        if (depth == 1) { nargs++; at[nargs] = type; av[nargs] = raw; al[nargs] = line }
    }
    # The file as CMake reads it: comments, quoted, bracket and unquoted
    # arguments, each command from its name to its closing parenthesis.
    function walk(file, s, pass,   i, n, c, j, line, word, m, close_at, raw, rest) {
        n = length(s)
        line = 1
        depth = 0
        word = ""
        i = 1
        while (i <= n) {
            c = substr(s, i, 1)
            if (c == "\n") { line++; i++; continue }
            if (c == " " || c == "\t" || c == "\r") { i++; continue }
            if (c == "#" || c == "[") {
                rest = substr(s, i + (c == "#"), 64)
                if (match(rest, /^\[=*\[/)) {
                    m = RLENGTH
                    close_at = index(substr(s, i + (c == "#") + m), "]" substr(rest, 2, m - 2) "]")
                    if (close_at == 0) close_at = n
                    raw = substr(s, i + (c == "#") + m, close_at - 1)
                    if (c == "[") arg("b", raw, line)
                    line += newlines(raw)
                    i += (c == "#") + m + close_at - 1 + m
                    continue
                }
                if (c == "#") {
                    while (i <= n && substr(s, i, 1) != "\n") i++
                    continue
                }
            }
            if (c == "(") {
                if (depth == 0) { cmd = tolower(word); nargs = 0 }
                else arg("u", "(", line)
                depth++
                i++
                continue
            }
            if (c == ")") {
                depth--
                if (depth == 0) command_end(file, pass)
                else arg("u", ")", line)
                i++
                continue
            }
            if (c == "\"") {
                for (j = i + 1; j <= n; j++) {
                    c = substr(s, j, 1)
                    if (c == "\\") j++
                    else if (c == "\"") break
                }
                raw = substr(s, i + 1, j - i - 1)
                arg("q", raw, line)
                line += newlines(raw)
                i = j + 1
                continue
            }
            for (j = i; j <= n; j++) {
                c = substr(s, j, 1)
                if (c ~ /[ \t\r\n()#"]/) break
                if (c == "\\") j++
            }
            raw = substr(s, i, j - i)
            if (depth == 0) word = raw
            else arg("u", raw, line)
            i = j
        }
    }
'
