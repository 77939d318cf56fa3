#!/usr/bin/env bash
# The bare-";" check of test patterns against small source trees: each case
# must pass or fail as stated, naming the place it reports.
set -euo pipefail
check="$(cd "$(dirname "$0")/.." && pwd)/check_test_patterns.sh"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0

# expect CASE pass|fail|2 [TEXT...]: runs the check over $scratch/CASE; its
# output must hold each TEXT.
expect() {
    local out rc=0 want text
    out="$(bash "$check" "$scratch/$1" 2>&1)" || rc=$?
    case $2 in pass) want=0 ;; fail) want=1 ;; *) want=$2 ;; esac
    if [[ $rc -ne $want ]]; then
        echo "case $1: expected $2, exit $rc: $out"
        failures=$((failures + 1))
        return
    fi
    for text in "${@:3}"; do
        if [[ $out != *"$text"* ]]; then
            echo "case $1: output lacks '$text': $out"
            failures=$((failures + 1))
        fi
    done
}
# tree CASE FILE TEXT: adds a file to a case's tree.
tree() {
    mkdir -p "$(dirname "$scratch/$1/$2")"
    printf '%s\n' "$3" >>"$scratch/$1/$2"
}
# bad CASE FILE TEXT TEXT...: a case whose tree holds bad patterns after a
# good line; the check fails naming each TEXT.
bad() {
    tree "$1" CMakeLists.txt 'set_tests_properties(t PROPERTIES PASS_REGULAR_EXPRESSION "a\; b")'
    tree "$1" "$2" "$3"
    expect "$1" fail "${@:4}"
}

tree clean CMakeLists.txt '# A bare ";" splits: PASS_REGULAR_EXPRESSION "a; b" would pass on "a".
set(env "A=1;B=2")
set(word "run")
set(cached "x" CACHE STRING "a; doc")
set(up "y" PARENT_SCOPE)
set_tests_properties(t PROPERTIES PASS_REGULAR_EXPRESSION "${cached}${up}")
set_tests_properties(t PROPERTIES
    # FAIL_REGULAR_EXPRESSION "a; b" was split
    LABELS x)
# A keyword at the end of a command, after one with more arguments.
set(many "a" "b" "d;e")
list(APPEND keys PASS_REGULAR_EXPRESSION)
set_tests_properties(t PROPERTIES ENVIRONMENT "${env}"
    PASS_REGULAR_EXPRESSION "Probe +[0-9.]+\; no ${word}: x not run\n" LABELS benchmark)
set_tests_properties(t PROPERTIES PASS_REGULAR_EXPRESSION "a\\; b" FAIL_REGULAR_EXPRESSION "c[;] d|e. f")
set_tests_properties(t PROPERTIES PASS_REGULAR_EXPRESSION [[g\; h]] FAIL_REGULAR_EXPRESSION i\;j)
set_tests_properties(t PROPERTIES PASS_REGULAR_EXPRESSION "k ]l; m" LABELS "x;y")
#[[
set_tests_properties(t PROPERTIES PASS_REGULAR_EXPRESSION "n; o")
]]
set_property(TEST t PROPERTY FAIL_REGULAR_EXPRESSION "p\;q")
set_tests_properties(t PROPERTIES PASS_REGULAR_EXPRESSION "r\\\\;s")'
tree clean cmake/rules.cmake 'set_tests_properties(t PROPERTIES PASS_REGULAR_EXPRESSION "unknown argument ${arg} ")'
# A build folder holds generated files: not the source.
tree clean build/CMakeCache.txt ''
tree clean build/CTestTestfile.cmake 'set_tests_properties(t PROPERTIES PASS_REGULAR_EXPRESSION "a; b")'
expect clean pass

bad quoted gpu/CMakeLists.txt '
set_tests_properties(t PROPERTIES
    PASS_REGULAR_EXPRESSION "not run; \"play\" not run")' 'gpu/CMakeLists.txt:3: PASS_REGULAR_EXPRESSION "not run; "play" not run"'
bad fail_pattern CMakeLists.txt 'set_tests_properties(t PROPERTIES FAIL_REGULAR_EXPRESSION "a|b;c")' 'CMakeLists.txt:2: FAIL_REGULAR_EXPRESSION'
bad lines CMakeLists.txt 'set_tests_properties(t PROPERTIES LABELS "one
two" PASS_REGULAR_EXPRESSION
    "first line\n
second; third" LABELS x)' 'CMakeLists.txt:4: PASS_REGULAR_EXPRESSION "first line\n\nsecond; third"'
bad bracket CMakeLists.txt '#[[ a comment
over two lines ]]
set_tests_properties(t PROPERTIES PASS_REGULAR_EXPRESSION [=[a
;b]=] FAIL_REGULAR_EXPRESSION "c; d")' 'CMakeLists.txt:4: PASS_REGULAR_EXPRESSION "a\n;b"' \
    'CMakeLists.txt:5: FAIL_REGULAR_EXPRESSION "c; d"'
bad unquoted CMakeLists.txt 'set_tests_properties(t PROPERTIES PASS_REGULAR_EXPRESSION a\"b;c)' 'PASS_REGULAR_EXPRESSION "a"b;c"'
bad nested_parens CMakeLists.txt 'set_tests_properties(t PROPERTIES ENVIRONMENT $<IF:$<BOOL:(1)>,a,b>
    PASS_REGULAR_EXPRESSION "a; b")' 'CMakeLists.txt:3'
bad brackets_closed CMakeLists.txt 'set_tests_properties(t PROPERTIES PASS_REGULAR_EXPRESSION "[0-9.]+; x")' '"[0-9.]+; x"'
bad continued CMakeLists.txt 'set_tests_properties(t PROPERTIES PASS_REGULAR_EXPRESSION "not run\
; x")' 'PASS_REGULAR_EXPRESSION "not run; x"'
bad module cmake/tests.cmake 'set_tests_properties(t PROPERTIES PASS_REGULAR_EXPRESSION "a; b")' 'cmake/tests.cmake:1'
bad variable CMakeLists.txt 'SET(pattern "not run; play")
set_tests_properties(t PROPERTIES PASS_REGULAR_EXPRESSION "^${pattern}$")' 'CMakeLists.txt:3: PASS_REGULAR_EXPRESSION "^not run; play$"'
bad list_variable CMakeLists.txt 'set(pattern one two PARENT_SCOPE)
set_tests_properties(t PROPERTIES PASS_REGULAR_EXPRESSION ${pattern})' '"one;two"'
bad set_later sub/CMakeLists.txt 'set_tests_properties(t PROPERTIES PASS_REGULAR_EXPRESSION "${late}")
set(late "x")
set(late "a;b")
set(late "y")' 'sub/CMakeLists.txt:1'
bad quoted_keyword CMakeLists.txt 'set_tests_properties(t PROPERTIES "FAIL_REGULAR_EXPRESSION" "a;b")' 'FAIL_REGULAR_EXPRESSION "a;b"'
bad set_property CMakeLists.txt 'SET_PROPERTY(TEST t PROPERTY PASS_REGULAR_EXPRESSION "a" "b")' 'PASS_REGULAR_EXPRESSION is given 2 values'

mkdir -p "$scratch/empty"
expect empty 2 'no CMakeLists.txt under'
expect missing 2 'no folder'

if [[ $failures -ne 0 ]]; then
    echo "$failures case(s) failed"
    exit 1
fi
echo "all cases passed"
