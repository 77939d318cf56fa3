// Reading the controls: control_mode picks, through the guest's table, the
// block that feeds the eleven control words from the keys, the pointer or
// device axes and buttons, or the last key event. Every word changes only
// through its update routine, so edges and repeats stay in one place.
#include "game/system/system_globals.h"
#include "game/world/world.h"

namespace {
inline constexpr uint32_t LOCAL_MODE = 4;  // byte below ebp: control_mode as read on entry
inline constexpr uint8_t LAST_MODE = 5;

enum ReadingBlock : uint32_t {
    KEYBOARD_BLOCK = 0x40DD1C,
    POINTER_BLOCK = 0x40DE08,
    CENTRED_AXIS_BLOCK = 0x40DF5E,
    SIGNED_AXIS_BLOCK = 0x40E0A5,
    IDLE_BLOCK = 0x40E1EC,
    KEY_EVENT_BLOCK = 0x40E1F1,
};

enum class Source : uint8_t { KEY, BELOW, ABOVE, VALUE, KEY_EVENT };

// One update: the word, whether it repeats, and where its input comes from
// (a key code, an axis against its centre, a button word, a key event code).
struct Update {
    uint32_t word;
    bool repeat;
    Source source;
    uint32_t from;  // key code, axis or button global, event code
    int32_t centre;
};

constexpr Update key(uint32_t word, uint32_t code, bool repeat = false) { return {word, repeat, Source::KEY, code, 0}; }
constexpr Update below(uint32_t word, uint32_t axis, int32_t c) { return {word, true, Source::BELOW, axis, c}; }
constexpr Update above(uint32_t word, uint32_t axis, int32_t c) { return {word, true, Source::ABOVE, axis, c}; }
constexpr Update value(uint32_t word, uint32_t global) { return {word, false, Source::VALUE, global, 0}; }
constexpr Update event(uint32_t word, uint32_t code) { return {word, false, Source::KEY_EVENT, code, 0}; }

constexpr Update KEYBOARD[] = {
    key(CONTROL_UP, 0x26, true), key(CONTROL_DOWN, 0x28, true), key(CONTROL_LEFT, 0x25, true),
    key(CONTROL_RIGHT, 0x27, true), key(CONTROL_SPACE, 0x20), key(CONTROL_ESCAPE, 0x1B),
    key(CONTROL_KEY1, 0x31), key(CONTROL_KEY2, 0x32), key(CONTROL_KEY3, 0x33),
    key(CONTROL_ALT, 0x12), key(CONTROL_CTRL, 0x11),
};
constexpr Update POINTER[] = {
    below(CONTROL_LEFT, mouse_dx.va, 0), above(CONTROL_RIGHT, mouse_dx.va, 0),
    below(CONTROL_UP, mouse_dy.va, 0), above(CONTROL_DOWN, mouse_dy.va, 0),
    value(CONTROL_CTRL, mouse_right_held.va), value(CONTROL_ALT, mouse_left_held.va),
    key(CONTROL_SPACE, 0x20), key(CONTROL_ESCAPE, 0x1B),
    key(CONTROL_KEY1, 0x31), key(CONTROL_KEY2, 0x32), key(CONTROL_KEY3, 0x33),
};
template <int32_t C>
constexpr Update AXES[] = {
    below(CONTROL_LEFT, mouse_dx.va, C), above(CONTROL_RIGHT, mouse_dx.va, C),
    below(CONTROL_UP, mouse_dy.va, C), above(CONTROL_DOWN, mouse_dy.va, C),
    value(CONTROL_CTRL, mouse_right_held.va), value(CONTROL_ALT, mouse_left_held.va),
    key(CONTROL_SPACE, 0x20), key(CONTROL_ESCAPE, 0x1B),
    value(CONTROL_KEY1, button_3.va), value(CONTROL_KEY2, button_4.va), value(CONTROL_KEY3, button_5.va),
};
constexpr Update KEY_EVENT[] = {
    event(CONTROL_SPACE, 0x20), event(CONTROL_ESCAPE, 0x1B), event(CONTROL_ALT, 0x24), event(CONTROL_CTRL, 0x0D),
};

uint32_t input(const Update& u) {
    switch (u.source) {
    case Source::KEY:
        return read_u8(KEY_STATES + u.from) & KEY_DOWN;
    case Source::BELOW:
        return static_cast<int32_t>(read_u32(u.from)) < u.centre ? 1 : 0;
    case Source::ABOVE:
        return static_cast<int32_t>(read_u32(u.from)) > u.centre ? 1 : 0;
    case Source::VALUE:
        return read_u32(u.from);
    case Source::KEY_EVENT:
        return last_key_code.get() == u.from ? 1 : 0;
    }
    return 0;
}

// A block's updates in order. The call after update k returns to block +
// step x (k + 1), the blocks' calls lying about that far apart.
template <size_t N>
bool run_block(LiftedFrame& f, GuestContext& g, uint32_t block, uint32_t step, const Update (&updates)[N]) {
    for (size_t k = 0; k < N; ++k) {
        g.edx = input(updates[k]);
        g.eax = updates[k].word;
        const ReturnVa at = ReturnVa::at(block + step * static_cast<uint32_t>(k + 1));
        if (call_direct(f, at, updates[k].repeat ? update_control_word_repeat : update_control_word)) return true;
    }
    return false;
}
}  // namespace

// 0x40DCE4 read_controls: the control words by control_mode (0..5 through
// the table at 0x40DCCC; above 5 nothing). A table value that is no block
// is a tail jump. Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_0040DCE4() {
    LiftedFrame f = lifted_enter(0x40DCE4);
    GuestContext& g = guest();
    if (stack_check(f, 28)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 4;
    write_u8(g.ebp - LOCAL_MODE, control_mode.get());
    f.cmp(read_u8(g.ebp - LOCAL_MODE), LAST_MODE);
    if (!f.cond(COND_A)) {
        const uint32_t jump_target = read_u32(CONTROL_READING_TABLE + 4 * read_u8(g.ebp - LOCAL_MODE));
        bool unwound = false;
        switch (jump_target) {
        case KEYBOARD_BLOCK:
            unwound = run_block(f, g, KEYBOARD_BLOCK, 0x14, KEYBOARD);
            break;
        case POINTER_BLOCK:
            unwound = run_block(f, g, POINTER_BLOCK, 0x1C, POINTER);
            break;
        case CENTRED_AXIS_BLOCK:
            unwound = run_block(f, g, CENTRED_AXIS_BLOCK, 0x1C, AXES<50>);
            break;
        case SIGNED_AXIS_BLOCK:
            unwound = run_block(f, g, SIGNED_AXIS_BLOCK, 0x1C, AXES<0>);
            break;
        case IDLE_BLOCK:
            break;
        case KEY_EVENT_BLOCK:
            unwound = run_block(f, g, KEY_EVENT_BLOCK, 0x20, KEY_EVENT);
            break;
        default:
            g.esp = g.ebp;
            guest_pop_registers(SAVE_EBX_TO_EBP);
            tail_jump(f, jump_target);
            return;
        }
        if (unwound) return;
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40DCE4, sub_0040DCE4);
