/*
 * Looks up virtual-key pairs for scancodes and for modifier keys, using constant tables and a
 * switch with no mutable state. Zero means that a scancode has no match, so no row may carry a
 * zero pair. Sided modifiers appear both in the scancode table and in the switch, and the two must
 * agree on each pair.
 */
#include "platform/devices/key_tables.h"

namespace {

struct ScancodeVk {
    uint16_t scancode;
    uint16_t pair;
};

// The search takes the first match, so row order is free, but a second row for the same scancode
// would never be reached. Two scancodes may share a key: 40 and 88 both give 0x0D.
constexpr ScancodeVk SINGLE_SCANCODES[] = {
    {40, 0x0D},  {88, 0x0D},  {41, 0x1B},  {42, 0x08},  {43, 0x09},  {44, 0x20},    {45, 0xBD},    {46, 0xBB},
    {47, 0xDB},  {48, 0xDD},  {49, 0xDC},  {50, 0xDC},  {51, 0xBA},  {52, 0xDE},    {53, 0xC0},    {54, 0xBC},
    {55, 0xBE},  {56, 0xBF},  {57, 0x14},  {70, 0x2C},  {71, 0x91},  {72, 0x13},    {73, 0x2D},    {74, 0x24},
    {75, 0x21},  {76, 0x2E},  {77, 0x23},  {78, 0x22},  {79, 0x27},  {80, 0x25},    {81, 0x28},    {82, 0x26},
    {83, 0x90},  {84, 0x6F},  {85, 0x6A},  {86, 0x6D},  {87, 0x6B},  {100, 0xE2},   {101, 0x5D},   {224, 0x11A2},
    {228, 0x11A3}, {225, 0x10A0}, {229, 0x10A1}, {226, 0x12A4}, {230, 0x12A5}, {227, 0x5B}, {231, 0x5C},
};

}  // namespace

uint16_t single_scancode_vk(uint32_t scancode) {
    for (const ScancodeVk& s : SINGLE_SCANCODES)
        if (s.scancode == scancode) return s.pair;
    return 0;
}

// The bound is repeated in the header's extern declaration, and raising it without adding rows
// would leave entries with a null name.
const KeyName KEY_NAMES[38] = {
    {"UP", 0x26},      {"DOWN", 0x28},      {"LEFT", 0x25},     {"RIGHT", 0x27},     {"RETURN", 0x0D},
    {"ENTER", 0x0D},   {"ESC", 0x1B},       {"ESCAPE", 0x1B},   {"SPACE", 0x20},     {"TAB", 0x09},
    {"BACK", 0x08},    {"BACKSPACE", 0x08}, {"CTRL", 0x11},     {"SHIFT", 0x10},     {"ALT", 0x12},
    {"LCTRL", 0xA2},   {"RCTRL", 0xA3},     {"LSHIFT", 0xA0},   {"RSHIFT", 0xA1},    {"LALT", 0xA4},
    {"RALT", 0xA5},    {"INSERT", 0x2D},    {"DELETE", 0x2E},   {"HOME", 0x24},      {"END", 0x23},
    {"PAGEUP", 0x21},  {"PAGEDOWN", 0x22},  {"MINUS", 0xBD},    {"EQUALS", 0xBB},    {"COMMA", 0xBC},
    {"PERIOD", 0xBE},  {"SLASH", 0xBF},     {"SEMICOLON", 0xBA}, {"QUOTE", 0xDE},    {"GRAVE", 0xC0},
    {"LBRACKET", 0xDB}, {"RBRACKET", 0xDD}, {"BACKSLASH", 0xDC},
};

// stats_overlay, debug_panel, collector_mode (a byte), fixed_step_debug,
// editor_active.
const DebugToggle DEBUG_TOGGLES[5] = {
    {89, 0x49D5C0, false}, {90, 0x49D5D0, false}, {91, 0x4AC8C8, true}, {92, 0x4A4758, false}, {93, 0x4A477C, false},
};

// A generic modifier resolves to its left key: 0x11 and 0xA2 both give 0x11A2, while 0x41 comes
// back as 0x0041 with an empty high byte.
uint16_t vk_with_sided_variant(uint8_t vk) {
    switch (vk) {
        case 0x10: case 0xA0: return 0x10A0;
        case 0xA1: return 0x10A1;
        case 0x11: case 0xA2: return 0x11A2;
        case 0xA3: return 0x11A3;
        case 0x12: case 0xA4: return 0x12A4;
        case 0xA5: return 0x12A5;
        default: return vk;
    }
}
