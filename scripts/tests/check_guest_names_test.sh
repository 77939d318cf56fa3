#!/usr/bin/env bash
# The duplicate-address check against small source trees: each case must
# pass or fail as stated, naming the address it reports.
set -euo pipefail
check="$(cd "$(dirname "$0")/.." && pwd)/check_guest_names.sh"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0

# expect CASE pass|fail [TEXT]: runs the check over $scratch/CASE.
expect() {
    local out rc=0
    out="$(bash "$check" "$scratch/$1" 2>&1)" || rc=$?
    if [[ $2 == pass && $rc -ne 0 ]] || [[ $2 == fail && $rc -ne 1 ]]; then
        echo "case $1: expected $2, exit $rc: $out"
        failures=$((failures + 1))
    elif [[ -n ${3:-} && $out != *"$3"* ]]; then
        echo "case $1: output lacks '$3': $out"
        failures=$((failures + 1))
    fi
}
# tree CASE FILE TEXT: adds a file to a case's tree.
tree() {
    mkdir -p "$(dirname "$scratch/$1/$2")"
    printf '%s\n' "$3" >>"$scratch/$1/$2"
}

tree clean game/a/a.h 'inline constexpr GuestGlobal<uint32_t> a_flag{0x4A0138};
inline constexpr GuestGlobal<uint8_t> a_byte{0x4A0139};
// inline constexpr GuestGlobal<uint32_t> example{0x4A0138};
GUEST_FUNCTION(sub_00457484, node_disable_far_clip);'
tree clean game/b/b.cpp 'void f(GuestGlobal<uint32_t> g);  // a parameter, no address
//     GUEST_FUNCTION(sub_00457484, node_disable_far_clip);'
expect clean pass

tree two_names game/a/a.h 'inline constexpr GuestGlobal<uint32_t> network_open{0x4a0138};'
tree two_names game/b/b.h 'inline constexpr GuestGlobal<uint32_t> menu_open_pending{0x004A0138};'
expect two_names fail 'guest global 0x4A0138 is declared 2 times'

tree two_widths game/a/a.h 'inline constexpr GuestGlobal<uint32_t> mouse_buttons{0x4A315C};'
tree two_widths game/b/b.cpp 'namespace {
inline constexpr GuestGlobal<uint8_t> mouse_buttons{0x4A315C};
}'
expect two_widths fail 'game/b/b.cpp:2'

tree list game/a/a.h 'inline constexpr GuestGlobal<uint32_t> back_to_title{0x49D5D8};'
tree list game/b/b.cpp '    constexpr GuestGlobal<uint32_t> leave_play_request{0x4A4780}, back_to_title{0x49D5D8};'
expect list fail 'guest global 0x49D5D8'

tree alias game/a/a.h 'GUEST_FUNCTION(sub_00457484, node_disable_far_clip);
GUEST_FUNCTION(sub_00457484, node_set_flag_80);'
expect alias fail 'guest function 0x457484 is declared 2 times'

tree twice tests/t.h 'GUEST_FUNCTION(sub_0042493B, poll_input);'
tree twice runtime/r.h 'GUEST_FUNCTION( sub_0042493B , poll_input );'
expect twice fail 'guest function 0x42493B'

tree one_alias game/a/a.h 'GUEST_FUNCTION(sub_0042493B, poll_input);
GUEST_FUNCTION(sub_0043A6BB, poll_input);'
expect one_alias fail 'alias poll_input is declared 2 times'

if [[ $failures -ne 0 ]]; then
    echo "$failures case(s) failed"
    exit 1
fi
echo "all cases passed"
