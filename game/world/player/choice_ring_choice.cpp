// The choice ring's ring phase: the per-frame driver, the lines of entries,
// back and leave with the sliding title, and the choice step that cycles the
// current line on Up and Down and chooses it when Ctrl is released.
#include "game/engine3d/engine3d.h"
#include "game/frontend/frontend.h"
#include "game/world/world.h"

namespace {

inline constexpr uint32_t SLOWEST_SPEED = 0x3BA3D70A;  // f32 0.005
inline constexpr uint32_t FLIGHT_CUT = 0x3F7D70A4;     // f32 0.99
inline constexpr int32_t TEXT_LEFT = 40, TITLE_ROW = 15, FIRST_ROW = 65, ROW_STEP = 18;
inline constexpr uint32_t FONT_CURRENT = 0, FONT_PLAIN = 1, FONT_SCALED = 0x80;

uint32_t ring_of(uint32_t object) { return CHOICE_RING + read_u32(object + OBJ_RING_INDEX) * CHOICE_RING_SIZE; }
double widen(uint32_t va) { return static_cast<double>(read_f32(va)); }
uint32_t entry_count(uint32_t ring) { return read_u8(ring + RING_ENTRY_COUNT); }

bool pressed(uint32_t word) {
    return (read_u8(word) & (CONTROL_HELD | CONTROL_CHANGED)) == (CONTROL_HELD | CONTROL_CHANGED);
}
bool released(uint32_t word) {
    return (read_u8(word) & (CONTROL_RELEASED | CONTROL_CHANGED)) == (CONTROL_RELEASED | CONTROL_CHANGED);
}
bool changed(uint32_t word) { return (read_u8(word) & CONTROL_CHANGED) != 0; }

[[nodiscard]] bool print(LiftedFrame& f, GuestContext& g, ReturnVa site, uint32_t text, uint32_t x, uint32_t y,
                         uint32_t font) {
    g.eax = text;
    g.edx = x;
    g.ebx = y;
    guest_push32(font);
    return call_direct(f, site, print_plain_text);
}

uint32_t row_y(uint32_t ring, uint32_t row) {
    return read_u32(ring + RING_TEXT_Y) + static_cast<uint32_t>(FIRST_ROW) + static_cast<uint32_t>(ROW_STEP) * row;
}

// A line that is current in font 0 at one site, else in font 1 at another.
[[nodiscard]] bool print_line(LiftedFrame& f, GuestContext& g, bool current, ReturnVa current_site,
                              ReturnVa plain_site, uint32_t text, uint32_t row) {
    const uint32_t y = row_y(g.esi, row);
    return current ? print(f, g, current_site, text, TEXT_LEFT, y, FONT_CURRENT)
                   : print(f, g, plain_site, text, TEXT_LEFT, y, FONT_PLAIN);
}

// The ring record's menu stack takes the page being left; a full stack
// drops its oldest page.
void push_menu(uint32_t ring) {
    const uint32_t page = read_u32(ring + RING_MENU_RECORD);
    const int32_t depth = read_i32(ring + RING_MENU_DEPTH);
    if (depth >= static_cast<int32_t>(RING_MENU_DEPTH_LIMIT)) {
        for (uint32_t i = 0; i + 1 < RING_MENU_DEPTH_LIMIT; ++i)
            write_u32(ring + RING_MENU_STACK + 4 * i, read_u32(ring + RING_MENU_STACK + 4 * (i + 1)));
        write_u32(ring + RING_MENU_STACK + 4 * (RING_MENU_DEPTH_LIMIT - 1), page);
        write_i32(ring + RING_MENU_DEPTH, static_cast<int32_t>(RING_MENU_DEPTH_LIMIT));
        return;
    }
    write_u32(ring + RING_MENU_STACK + 4 * static_cast<uint32_t>(depth), page);
    write_i32(ring + RING_MENU_DEPTH, depth + 1);
}

}  // namespace

// 0x43FDD5 draw_ring_entries: eax = object_b. Moves the entries along their
// loops at 0.005 a frame, prints the entry lines, the back line (pages after
// the first) and the leave line at x 40 from text_y + 65, 18 apart, the
// current one in font 0, the rest in font 1, then the title sliding in to x
// 40; a loop that reached 1.0 starts again at 0.0. Keeps every register.
void sub_0043FDD5() {
    LiftedFrame f = lifted_enter(0x43FDD5);
    GuestContext& g = guest();
    if (stack_check(f, 0x34)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esi = ring_of(g.eax);
    write_u32(g.esi + RING_CURVE_SPEED, SLOWEST_SPEED);
    g.eax = g.esi;
    if (call_direct(f, 0x43FE1C, place_ring_entries)) return;
    for (g.edi = 0; static_cast<int32_t>(g.edi) < static_cast<int32_t>(entry_count(g.esi)); ++g.edi) {
        const uint32_t code = read_u8(g.esi + RING_ENTRY_CODES + g.edi);
        const uint32_t name = RING_ENTRY_NAMES + RING_ENTRY_NAME_SIZE * code + 4;
        if (print_line(f, g, read_u32(g.esi + RING_CURRENT_ENTRY) == g.edi, 0x43FEF5, 0x43FF38, name, g.edi)) return;
    }
    const uint32_t count = entry_count(g.esi);
    const bool later_page = read_u32(g.esi + RING_MENU_RECORD) != 0;
    if (later_page) {
        if (print_line(f, g, read_u32(g.esi + RING_CURRENT_ENTRY) == count, 0x43FF85, 0x43FFB2, RING_BACK_LABEL,
                       count + 1))
            return;
        const uint32_t n = entry_count(g.esi);
        if (print_line(f, g, read_u32(g.esi + RING_CURRENT_ENTRY) == n + 1, 0x440063, 0x440090, RING_LEAVE_LABEL,
                       n + 2))
            return;
    } else if (print_line(f, g, read_u32(g.esi + RING_CURRENT_ENTRY) == count, 0x43FFFA, 0x440027, RING_LEAVE_LABEL,
                          count + 1)) {
        return;
    }
    const uint32_t x = read_u32(g.esi + RING_TITLE_X) - 1;
    write_u32(g.esi + RING_TITLE_X, x);
    if (static_cast<int32_t>(x) <= TEXT_LEFT) {
        write_i32(g.esi + RING_TITLE_X, TEXT_LEFT);
    } else if (print(f, g, 0x4400DA, g.esi + RING_TITLE, x, read_u32(g.esi + RING_TEXT_Y), FONT_PLAIN)) {
        return;
    }
    const uint32_t settled_x = read_u32(g.esi + RING_TITLE_X);
    const uint32_t low_x = 2 * settled_x - static_cast<uint32_t>(TEXT_LEFT);
    const uint32_t low_y = read_u32(g.esi + RING_TEXT_Y) + static_cast<uint32_t>(TITLE_ROW);
    if (settled_x == static_cast<uint32_t>(TEXT_LEFT)) {
        if (print(f, g, 0x44011A, g.esi + RING_TITLE, low_x, low_y, FONT_SCALED)) return;
    } else if (print(f, g, 0x44014D, g.esi + RING_TITLE, low_x, low_y, FONT_CURRENT)) {
        return;
    }
    if (!(1.0 > widen(g.esi + RING_CURVE_T))) write_f32(g.esi + RING_CURVE_T, 0.0f);
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43FDD5, sub_0043FDD5);

// 0x440175 draw_ring_choosing: eax = object_b. Lays the loops out again at
// the start of every loop (curve_t +0.0 or -0.0), then draws the entries.
// Keeps every register.
void sub_00440175() {
    LiftedFrame f = lifted_enter(0x440175);
    GuestContext& g = guest();
    if (stack_check(f, 0x28)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebx = g.eax;
    if ((read_u32(ring_of(g.ebx) + RING_CURVE_T) & 0x7FFFFFFFu) == 0) {
        g.eax = g.ebx;
        if (call_direct(f, 0x4401BE, refresh_ring_paths)) return;
    }
    g.eax = g.ebx;
    if (call_direct(f, 0x4401C6, draw_ring_entries)) return;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x440175, sub_00440175);

// 0x4401CF draw_ring: the world frame's ring step. An open ring runs its
// approach, then (the same frame, once the approach has ended) its ring
// phase. eax = 1; every other register is kept.
void sub_004401CF() {
    LiftedFrame f = lifted_enter(0x4401CF);
    GuestContext& g = guest();
    if (stack_check(f, 0x24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    for (g.esi = 0; static_cast<int32_t>(g.esi) < static_cast<int32_t>(CHOICE_RING_COUNT); ++g.esi) {
        g.edi = CHOICE_RING + g.esi * CHOICE_RING_SIZE;
        if (read_u32(g.edi + RING_OBJECT_A) == 0) continue;
        if (read_u32(g.edi + RING_PHASE) == 0) {
            g.eax = read_u32(g.edi + RING_OBJECT_A);
            if (call_direct(f, 0x440226, draw_ring_approach)) return;
        }
        if (read_u32(g.edi + RING_PHASE) == 1) {
            g.eax = read_u32(g.edi + RING_OBJECT_B);
            if (call_direct(f, 0x440248, draw_ring_choosing)) return;
        }
    }
    g.eax = 1;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4401CF, sub_004401CF);

// 0x440263 follow_ring_entry: eax = ring record -> eax 1 when the current
// entry's code leads to another page. Walks object_a's pages: a page with
// link flag 0 lists codes that lead to the page after it; its code 1 ends
// the search. The page left goes onto the menu stack. The walk also ends,
// with 0, at a size byte of 0 or a page past the data area's top. Keeps
// every other register.
void sub_00440263() {
    LiftedFrame f = lifted_enter(0x440263);
    GuestContext& g = guest();
    if (stack_check(f, 0x48)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    const uint32_t ring = g.eax;
    const uint8_t code = read_u8(ring + RING_ENTRY_CODES + read_u32(ring + RING_CURRENT_ENTRY));
    const uint64_t top = object_data_top.get();
    uint64_t p = read_u32(read_u32(ring + RING_OBJECT_A) + OBJ_OBJECT_DATA);
    auto fits = [top](uint64_t at) { return at >= OBJECT_DATA_AREA && at < top; };
    uint32_t found = 0;
    for (uint32_t counter = 0;;) {
        if (!fits(p)) break;
        const uint32_t size = read_u8(static_cast<uint32_t>(p) + MENU_SIZE);
        if (size == 0 || p + size > top || !fits(p + MENU_LINK_FLAG)) break;
        bool matched = false, stopped = false;
        if (read_u8(static_cast<uint32_t>(p) + MENU_LINK_FLAG) == 0) {
            if (!fits(p + MENU_CODE_COUNT)) break;
            const uint32_t n = read_u8(static_cast<uint32_t>(p) + MENU_CODE_COUNT);
            if (p + MENU_CODES + n > top) break;
            for (uint32_t j = 0; j < n && !matched && !stopped; ++j) {
                const uint8_t c = read_u8(static_cast<uint32_t>(p) + MENU_CODES + j);
                matched = c == code;
                stopped = !matched && c == 1;
            }
        }
        ++counter;
        if (matched) {
            push_menu(ring);
            write_u32(ring + RING_MENU_RECORD, counter);
            found = 1;
            break;
        }
        if (stopped) break;
        p += size;
    }
    g.eax = found;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x440263, sub_00440263);

namespace {

// The entry models released and the ring sent back to its approach, which
// loads the page now named by menu_record.
[[nodiscard]] bool restart_ring(LiftedFrame& f, GuestContext& g, ReturnVa site) {
    for (g.edi = 0; static_cast<int32_t>(g.edi) < static_cast<int32_t>(entry_count(g.esi)); ++g.edi) {
        g.eax = read_u32(g.esi + RING_ENTRY_NODES + 4 * g.edi);
        if (call_direct(f, site, unload_model)) return true;
    }
    write_u8(g.esi + RING_ENTRY_COUNT, 0);
    write_f32(g.esi + RING_CURVE_T, 0.0f);
    write_u32(g.esi + RING_PHASE, 0);
    return false;
}

// The highest line of the page: leave.
uint32_t last_line(uint32_t ring) {
    return entry_count(ring) + (read_u32(ring + RING_MENU_RECORD) != 0 ? 1u : 0u);
}

}  // namespace

// 0x4403BB step_ring_choice: eax = object (the player) -> eax 1 while it is
// in a ring in its approach or ring phase, 0 otherwise (no control word is
// read then). In the ring phase Down and Up cycle the current line (laying
// the loops out again) and a release of Ctrl chooses it: an entry's linked
// page, back to the page before, or leave (object_a's ring disabled, so that
// its behaviour closes the ring). In the approach any key change brings the
// flight to its end. Keeps every other register.
void sub_004403BB() {
    LiftedFrame f = lifted_enter(0x4403BB);
    GuestContext& g = guest();
    if (stack_check(f, 0x2C)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebx = g.eax;
    if (call_direct(f, 0x4403DE, object_in_ring)) return;
    uint32_t result = 0;
    if (g.eax == 1) {
        g.esi = ring_of(g.ebx);
        const uint32_t phase = read_u32(g.esi + RING_PHASE);
        if (phase == 1) {
            result = 1;
            if (pressed(CONTROL_DOWN)) {
                const uint32_t next = read_u32(g.esi + RING_CURRENT_ENTRY) + 1;
                write_u32(g.esi + RING_CURRENT_ENTRY,
                          static_cast<int32_t>(next) > static_cast<int32_t>(last_line(g.esi)) ? 0u : next);
                g.eax = g.ebx;
                g.edx = g.esi;
                if (call_direct(f, 0x440496, set_ring_paths)) return;
            }
            if (pressed(CONTROL_UP)) {
                const uint32_t next = read_u32(g.esi + RING_CURRENT_ENTRY) - 1;
                write_u32(g.esi + RING_CURRENT_ENTRY, static_cast<int32_t>(next) < 0 ? last_line(g.esi) : next);
                g.eax = g.ebx;
                g.edx = g.esi;
                if (call_direct(f, 0x440508, set_ring_paths)) return;
            }
            if (released(CONTROL_CTRL)) {
                const uint32_t count = entry_count(g.esi);
                const uint32_t current = read_u32(g.esi + RING_CURRENT_ENTRY);
                if (static_cast<int32_t>(current) >= static_cast<int32_t>(count)) {
                    if (read_u32(g.esi + RING_MENU_RECORD) == 0) {
                        g.eax = read_u32(g.esi + RING_OBJECT_A);
                        if (call_direct(f, 0x44054F, disable_object_ring)) return;
                    } else if (current == count + 1) {
                        g.eax = read_u32(g.esi + RING_OBJECT_A);
                        if (call_direct(f, 0x440581, disable_object_ring)) return;
                    } else {
                        int32_t depth = read_i32(g.esi + RING_MENU_DEPTH) - 1;
                        if (depth < 0) depth = 0;
                        write_i32(g.esi + RING_MENU_DEPTH, depth);
                        write_u32(g.esi + RING_MENU_RECORD,
                                  read_u32(g.esi + RING_MENU_STACK + 4 * static_cast<uint32_t>(depth)));
                        if (restart_ring(f, g, 0x4405E9)) return;
                    }
                } else {
                    g.eax = g.esi;
                    if (call_direct(f, 0x440626, follow_ring_entry)) return;
                    if (g.eax == 1 && restart_ring(f, g, 0x440659)) return;
                }
            }
        } else if (phase == 0) {
            result = 1;
            if (released(CONTROL_CTRL) || changed(CONTROL_UP) || changed(CONTROL_DOWN))
                write_u32(g.esi + RING_CURVE_T, FLIGHT_CUT);
        }
    }
    g.eax = result;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4403BB, sub_004403BB);
