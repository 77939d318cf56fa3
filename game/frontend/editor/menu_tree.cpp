// The editor's menu tree: one walk per frame that draws the open entries,
// takes the pending left press and runs the value items (toggles and
// sliders).
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/crt/x87.h"
#include "game/draw2d/draw2d.h"
#include "game/draw2d/spans/draw2d_spans.h"
#include "game/frontend/editor/editor_overlay.h"
#include "game/frontend/frontend.h"
#include "game/loading/accessories/accessories.h"
#include "game/loading/objects/objects.h"

namespace {

UnitState unit;

uint32_t child(uint32_t node, uint32_t slot) { return read_u32(node + MN_CHILDREN + 4 * slot); }
uint8_t flags_low(uint32_t node) { return read_u8(node + MN_FLAGS); }
uint8_t flags_high(uint32_t node) { return read_u8(node + MN_FLAGS + 1); }
// An inline value item: edited beside its label, never opened by a click.
bool inline_item(uint32_t node) {
    return read_u32(node + MN_VARIABLE) != 0 && (flags_low(node) & MN_PANEL_ITEM) == 0;
}

// The left button held with a press not yet used, mouse_y in lo..hi (signed).
bool press_in(uint32_t lo, uint32_t hi) {
    const int32_t y = static_cast<int32_t>(mouse_y.get());
    return (mouse_buttons.get() & 1) != 0 && mouse_left_held.get() != 0 && y >= static_cast<int32_t>(lo) &&
           static_cast<int32_t>(hi) >= y;
}

// print_plain_text in font 1 (ecx as the callers load it).
[[nodiscard]] bool print_label(LiftedFrame& f, GuestContext& g, ReturnVa site, uint32_t text, uint32_t x, uint32_t y,
                               uint32_t ecx) {
    guest_push32(1);
    g.eax = text, g.edx = x, g.ebx = y, g.ecx = ecx;
    return call_direct(f, site, print_plain_text);
}

}  // namespace

// 0x44CD00 editor_close_menu_node: eax = node; clears item_open of its
// children (one level) and uses up the pending press. Keeps every register
// but eax.
void sub_0044CD00() {
    LiftedFrame f = lifted_enter(0x44CD00);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    for (uint32_t i = 0; i < MN_SLOTS; ++i) {
        const uint32_t c = child(g.eax, i);
        if (c != 0) write_u8(c + MN_FLAGS, flags_low(c) & ~MN_ITEM_OPEN);
    }
    mouse_left_held.set(0);
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44CD00, sub_0044CD00);

// 0x44D1A6 editor_draw_menu_items: eax = node, edx = x, ebx = y of slot 0.
// Lists the children 10 rows apart in font 1, runs the inline value items
// 180 pixels right, and opens the child under a pending press (closing its
// siblings unless it is a toggle). eax = the highest used slot, 0 for none.
// Keeps ecx, esi, edi, ebp.
void sub_0044D1A6() {
    LiftedFrame f = lifted_enter(0x44D1A6);
    GuestContext& g = guest();
    if (stack_check(f, 32)) return;
    guest_push_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.ebp = g.esp;
    g.esp -= 16;
    write_u32(g.ebp - 4, g.eax);  // node
    write_u32(g.ebp - 8, g.edx);  // x
    write_u32(g.ebp - 12, g.ebx);  // y
    write_u32(g.ebp - 16, 0);      // h
    for (g.esi = 0; g.esi < MN_SLOTS; ++g.esi) {
        const uint32_t c = child(read_u32(g.ebp - 4), g.esi);
        if (c == 0) continue;
        write_u32(g.ebp - 16, g.esi);
        const uint32_t row_y = read_u32(g.ebp - 12) + 10 * g.esi;
        if (print_label(f, g, ReturnVa::at(0x44D1F0), c, read_u32(g.ebp - 8), row_y, 256)) return;
        const uint32_t c2 = child(read_u32(g.ebp - 4), g.esi);
        if (inline_item(c2)) {
            g.eax = c2;
            g.edx = read_u32(g.ebp - 8) + 180;
            g.ebx = read_u32(g.ebp - 12) + 10 * g.esi;
            if (call_direct(f, 0x44D21A, editor_activate_item)) return;
        }
    }
    {
        const uint32_t y = read_u32(g.ebp - 12);
        if (press_in(y, y + 50)) {
            const Division r = divide_i64_by_i32(static_cast<int32_t>(mouse_y.get() - y) < 0 ? 0xFFFFFFFFu : 0,
                                                 mouse_y.get() - y, 10);
            for (g.esi = 0; g.esi < MN_SLOTS; ++g.esi) {
                const uint32_t c = child(read_u32(g.ebp - 4), g.esi);
                if (g.esi != r.quotient || c == 0 || inline_item(c)) continue;
                if ((flags_low(c) & MN_TOGGLE_ITEM) == 0) {
                    g.eax = read_u32(g.ebp - 4);
                    if (call_direct(f, 0x44D2E0, editor_close_menu_node)) return;
                }
                const uint32_t opened = child(read_u32(g.ebp - 4), g.esi);
                write_u8(opened + MN_FLAGS, flags_low(opened) | MN_ITEM_OPEN);
            }
        }
    }
    g.eax = read_u32(g.ebp - 16);
    g.esp = g.ebp;
    guest_pop_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44D1A6, sub_0044D1A6);

// 0x44D346 editor_draw_menu_tree: eax = node, edx = x, ebx = y. A press on
// the node's own row closes its children (not for a toggle); a value item
// runs its editor at x + 180 and nothing else; otherwise its list from
// (x + 10, y + 10), each open child's label again at x + 11 and the open
// child's subtree below the last row. Keeps ecx, esi, edi, ebp.
void sub_0044D346() {
    LiftedFrame f = lifted_enter(0x44D346);
    GuestContext& g = guest();
    if (stack_check(f, 32)) return;
    guest_push_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.ebp = g.esp;
    g.esp -= 16;
    write_u32(g.ebp - 4, g.eax);   // node
    write_u32(g.ebp - 8, g.edx);   // x
    write_u32(g.ebp - 12, g.ebx);  // y
    {
        const uint32_t y = read_u32(g.ebp - 12);
        if (press_in(y, y + 10) && (flags_low(read_u32(g.ebp - 4)) & MN_TOGGLE_ITEM) == 0) {
            g.eax = read_u32(g.ebp - 4);
            if (call_direct(f, 0x44D385, editor_close_menu_node)) return;
        }
    }
    if (read_u32(read_u32(g.ebp - 4) + MN_VARIABLE) != 0) {
        g.eax = read_u32(g.ebp - 4);
        g.edx = read_u32(g.ebp - 8) + 180;
        g.ebx = read_u32(g.ebp - 12);
        if (call_direct(f, 0x44D39C, editor_activate_item)) return;
    } else {
        g.eax = read_u32(g.ebp - 4);
        g.edx = read_u32(g.ebp - 8) + 10;
        g.ebx = read_u32(g.ebp - 12) + 10;
        if (call_direct(f, 0x44D3B5, editor_draw_menu_items)) return;
        write_u32(g.ebp - 16, g.eax + 1);  // n
        for (g.esi = 0; g.esi < MN_SLOTS; ++g.esi) {
            const uint32_t c = child(read_u32(g.ebp - 4), g.esi);
            if (c == 0 || (flags_low(c) & MN_ITEM_OPEN) == 0) continue;
            const uint32_t y = read_u32(g.ebp - 12) + 10 * (g.esi + 1);
            if (print_label(f, g, ReturnVa::at(0x44D420), c, read_u32(g.ebp - 8) + 11, y, 256)) return;
            g.eax = child(read_u32(g.ebp - 4), g.esi);
            g.edx = read_u32(g.ebp - 8) + 10;
            g.ebx = read_u32(g.ebp - 12) + 10 * read_u32(g.ebp - 16);
            if (call_direct(f, 0x44D446, editor_draw_menu_tree)) return;
        }
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44D346, sub_0044D346);

namespace {

// editor_activate_item's frame (ebp offsets).
constexpr uint32_t AI_ITEM = 4, AI_X0 = 8, AI_Y0 = 12, AI_KNOB = 16, AI_VALUE = 24, AI_INT = 28, AI_TEXT = 60;
constexpr uint32_t AI_LOCALS = 60;
constexpr uint32_t TRACK_SEGMENTS = 8, TRACK_STEP = 16, TRACK_LENGTH = 128, NEGATIVE_SHIFT = 64;

uint32_t local(GuestContext& g, uint32_t off) { return read_u32(g.ebp - off); }
void set_local(GuestContext& g, uint32_t off, uint32_t v) { write_u32(g.ebp - off, v); }
double value_of(GuestContext& g) { return read_f64(g.ebp - AI_VALUE); }

// The empty drawing hook with its ten arguments (the caller removes them).
// A missing slot-3 block record passes 0: its +0x2C would be guest 0x2C.
[[nodiscard]] bool draw_hook(LiftedFrame& f, GuestContext& g, ReturnVa site) {
    const uint32_t record = read_u32(BLOCK_TABLE_B + 4 * 3);
    guest_push32(current_draw_target.get());
    guest_push32(static_cast<uint32_t>(static_cast<int32_t>(draw_target_selector.get()) >> 16));
    guest_push32(0);
    guest_push32(479);
    guest_push32(639);
    guest_push32(0);
    guest_push32(0);
    guest_push32(256);
    guest_push32(record != 0 ? read_u32(record + 0x2C) : 0);
    guest_push32(EDITOR_DRAW_PARAMS);
    if (call_direct(f, site, empty_background_hook)) return true;
    g.esp += 40;
    return false;
}

// trunc(v) through float_to_int_chop and this unit's fistp into the frame's
// integer slot; answers through that slot.
[[nodiscard]] bool chop(LiftedFrame& f, GuestContext& g, ReturnVa site, double v) {
    return x87::store_chopped(f, site, unit, v, g.ebp - AI_INT);
}

}  // namespace

// 0x44CD62 editor_activate_item: eax = item, edx = x0, ebx = y0. A toggle
// flips its variable, closes and pauses 50 ms; a slider draws its track and
// knob through the empty hook, follows a drag on its row, prints its value
// at x0 + 200 and on key '0' takes the captured player offset. Keeps ecx,
// esi, edi, ebp and the x87 stack.
void sub_0044CD62() {
    LiftedFrame f = lifted_enter(0x44CD62);
    GuestContext& g = guest();
    if (stack_check(f, AI_LOCALS + 16)) return;
    guest_push_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.ebp = g.esp;
    g.esp -= AI_LOCALS;
    set_local(g, AI_ITEM, g.eax);
    set_local(g, AI_X0, g.edx);
    set_local(g, AI_Y0, g.ebx);
    const auto item = [&] { return local(g, AI_ITEM); };
    const auto x0 = [&] { return local(g, AI_X0); };
    const auto y0 = [&] { return local(g, AI_Y0); };
    const auto variable = [&] { return read_u32(item() + MN_VARIABLE); };
    const auto range_min = [&] { return static_cast<int32_t>(read_u32(item() + MN_RANGE_MIN)); };
    const auto range = [&] {
        const uint32_t difference = read_u32(item() + MN_RANGE_MAX) - read_u32(item() + MN_RANGE_MIN);
        return static_cast<double>(static_cast<int32_t>(difference));
    };

    if (flags_low(item()) & MN_TOGGLE_ITEM) {
        write_u32(variable(), (read_u32(variable()) + 1) & 1);
        write_u8(item() + MN_FLAGS, flags_low(item()) & ~MN_ITEM_OPEN);
        g.eax = 50;
        if (call_direct(f, 0x44CDA0, crt_delay)) return;
        goto leave;
    }

    // The track: eight segments of 16 pixels.
    write_u16(EDITOR_DRAW_PARAMS + DP_Y, static_cast<uint16_t>(y0()));
    write_u16(EDITOR_DRAW_PARAMS + DP_WORD, 1);
    write_u16(EDITOR_DRAW_PARAMS + DP_SELECTOR, 0x9400);
    if (call_direct(f, 0x44CDD0, lock_draw_target)) return;
    for (g.esi = 0; g.esi < TRACK_SEGMENTS; ++g.esi) {
        write_u16(EDITOR_DRAW_PARAMS + DP_X, static_cast<uint16_t>(x0() + TRACK_STEP * g.esi));
        if (draw_hook(f, g, ReturnVa::at(0x44CE20))) return;
    }
    if (call_direct(f, 0x44CE40, unlock_draw_target)) return;
    set_local(g, AI_KNOB, x0() + TRACK_LENGTH);

    // The value, and the knob placed from it.
    if (flags_low(item()) & MN_MASK_ITEM)
        write_f64(g.ebp - AI_VALUE, (read_u32(variable()) & read_u32(item() + MN_BIT_MASK)) != 0 ? 1.0 : 0.0);
    else
        write_f64(g.ebp - AI_VALUE, x87::as_double(read_u32(variable())));
    {
        const double s = range() * read_f64(TRACK_SCALE);
        if (!equal_or_unordered(s, 0.0)) {
            if (chop(f, g, ReturnVa::at(0x44CEA0), value_of(g) / s)) return;
            set_local(g, AI_KNOB, x0() + local(g, AI_INT));
        }
    }

    // A drag on the row sets the value; no right-hand limit.
    if ((mouse_buttons.get() & 1) != 0 && static_cast<int32_t>(y0()) < static_cast<int32_t>(mouse_y.get()) &&
        static_cast<int32_t>(mouse_y.get()) < static_cast<int32_t>(y0() + 10) &&
        static_cast<int32_t>(mouse_x.get()) >= static_cast<int32_t>(x0() - 10)) {
        if (static_cast<int32_t>(mouse_x.get()) < static_cast<int32_t>(x0())) mouse_x.set(x0());
        const uint32_t right = x0() + TRACK_LENGTH;
        const uint32_t d =
            static_cast<int32_t>(mouse_x.get()) < static_cast<int32_t>(right) ? mouse_x.get() : right;
        set_local(g, AI_KNOB, d);
        const uint32_t offset = range_min() < 0 ? d - x0() - NEGATIVE_SHIFT : d - x0();
        const double s2 = range() * read_f64(DRAG_SCALE);
        if (!equal_or_unordered(s2, 0.0)) {
            // value = trunc(offset * s2), kept as a double.
            fpu_load(x87::as_double(offset) * s2);
            if (call_direct(f, 0x44CF40, float_to_int_chop)) return;
            write_f64(g.ebp - AI_VALUE, fpu_unload());
            if (chop(f, g, ReturnVa::at(0x44CF70), value_of(g) / s2)) return;
            set_local(g, AI_KNOB, x0() + local(g, AI_INT));
            if (chop(f, g, ReturnVa::at(0x44CFA0), value_of(g))) return;
            const uint32_t v = local(g, AI_INT);
            if (flags_low(item()) & MN_MASK_ITEM) {
                const uint32_t mask = read_u32(item() + MN_BIT_MASK);
                write_u32(variable(), (read_u32(variable()) & ~mask) | (mask * v));
            } else if (range_min() > 0) {
                write_u32(variable(), v + static_cast<uint32_t>(range_min()));
            } else {
                write_u32(variable(), v);
            }
        }
    }
    if (range_min() < 0) set_local(g, AI_KNOB, local(g, AI_KNOB) + NEGATIVE_SHIFT);

    // The knob and the readout under one lock.
    if (call_direct(f, 0x44D000, lock_draw_target)) return;
    write_u16(EDITOR_DRAW_PARAMS + DP_X, static_cast<uint16_t>(local(g, AI_KNOB)));
    write_u16(EDITOR_DRAW_PARAMS + DP_SELECTOR, 0x9800);
    if (draw_hook(f, g, ReturnVa::at(0x44D040))) return;
    if (chop(f, g, ReturnVa::at(0x44D060), value_of(g))) return;
    g.eax = local(g, AI_INT);
    g.edx = g.ebp - AI_TEXT;
    g.ebx = 10;
    if (call_direct(f, 0x44D070, crt_itoa)) return;
    if (print_label(f, g, ReturnVa::at(0x44D085), g.ebp - AI_TEXT, x0() + 200, y0(), 300)) return;
    if (call_direct(f, 0x44D090, unlock_draw_target)) return;

    // Key '0' (not cleared: every slider shown this frame captures).
    if (last_key_code.get() == KEY_ZERO) {
        if (call_direct(f, 0x44D0B0, capture_player_offset)) return;
        const uint8_t lo = flags_low(item()), hi = flags_high(item());
        const uint32_t var = variable();
        if (lo & MN_CAPTURE_X) write_i32(var, captured_offset_x.get());
        if (lo & MN_CAPTURE_Y) write_i32(var, captured_offset_y.get());
        if (lo & MN_CAPTURE_Z) write_i32(var, captured_offset_z.get());
        if (hi & MN_CAPTURE_X_FIXED) write_u32(var, static_cast<uint32_t>(captured_offset_x.get()) << 8);
        if (hi & MN_CAPTURE_Y_FIXED) write_u32(var, static_cast<uint32_t>(captured_offset_y.get()) << 8);
        if (hi & MN_CAPTURE_Z_FIXED) write_u32(var, static_cast<uint32_t>(captured_offset_z.get()) << 8);
        if (lo & MN_CAPTURE_HEADING) write_u32(var, captured_heading.get());
    }
leave:
    g.esp = g.ebp;
    guest_pop_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44CD62, sub_0044CD62);
