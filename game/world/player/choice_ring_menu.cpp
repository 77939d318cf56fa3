// The choice ring's approach: the current menu of object_a's data file
// loaded into the record (codes, clones of the entry models, the title and
// the approach paths), and the approach frame that prints the title and
// flies the entries to object_b at a slowing speed.
#include "game/crt/crt.h"
#include "game/crt/x87.h"
#include "game/engine3d/engine3d.h"
#include "game/frontend/frontend.h"
#include "game/world/world.h"

namespace {

static UnitState unit;

inline constexpr uint32_t HIDDEN_CODE = 0x80;  // a code left out of the ring
inline constexpr int32_t FIRST_TITLE_X = 100, FIRST_TEXT_Y = 240;
inline constexpr int32_t TITLE_LEFT = 40, TITLE_ROW = 15;
inline constexpr uint32_t FONT_SCALED = 0x80;  // font 0 in 640x400 design units

// step_ring_approach's literals (f64 each).
inline constexpr uint32_t TITLE_FACTOR = 0x4C5700;
inline constexpr uint32_t TITLE_ADDEND = 0x4C5708;
inline constexpr uint32_t SPEED_DIVISOR = 0x4C5710;
inline constexpr uint32_t SPEED_FLOOR = 0x4C5718;
inline constexpr uint32_t SLOWEST_SPEED = 0x3BA3D70A;  // f32 0.005

uint32_t ring_of(uint32_t object) { return CHOICE_RING + read_u32(object + OBJ_RING_INDEX) * CHOICE_RING_SIZE; }
double widen(uint32_t va) { return static_cast<double>(read_f32(va)); }

// The address of menu record `index` of the data file at `data`, or 0 when
// the walk meets a size byte of 0 or a record that would pass the data
// area's top, or the record's codes and title would.
uint32_t menu_record_at(uint32_t data, int32_t index) {
    const uint64_t top = object_data_top.get();
    uint64_t p = data;
    auto fits = [top](uint64_t at) { return at >= OBJECT_DATA_AREA && at < top; };
    for (int32_t k = 0; k < index; ++k) {
        if (!fits(p)) return 0;
        const uint32_t size = read_u8(static_cast<uint32_t>(p) + MENU_SIZE);
        if (size == 0 || p + size > top) return 0;
        p += size;
    }
    if (!fits(p) || read_u8(static_cast<uint32_t>(p)) == 0 || p + read_u8(static_cast<uint32_t>(p)) > top) return 0;
    if (!fits(p + MENU_CODE_COUNT)) return 0;
    const uint64_t title = p + MENU_CODES + read_u8(static_cast<uint32_t>(p) + MENU_CODE_COUNT);
    if (!fits(title) || title + 1 + read_u8(static_cast<uint32_t>(title)) > top) return 0;
    return static_cast<uint32_t>(p);
}

}  // namespace

// 0x43F78E load_ring_entries: eax = object_a (for its ring), edx = address of
// a menu's list length byte -> eax = the byte behind the list (the title
// length). Keeps the codes without bit 7, at most 15 of them (the rest of the
// list is passed over), each with a clone of its position's entry model hung
// under the root node; current_entry 0; the approach paths when the list is
// not empty. eax and edx change.
void sub_0043F78E() {
    LiftedFrame f = lifted_enter(0x43F78E);
    GuestContext& g = guest();
    if (stack_check(f, 0x18)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esi = ring_of(g.eax);
    g.ebp = read_u8(g.edx);  // n
    g.ebx = g.ebp;           // the kept count
    g.edi = g.edx + 1;
    uint32_t k = 0;
    for (g.ecx = 0; static_cast<int32_t>(g.ecx) < static_cast<int32_t>(g.ebp); ++g.ecx, ++g.edi) {
        const uint8_t code = read_u8(g.edi);
        if ((code & HIDDEN_CODE) == 0 && k < RING_ENTRY_LIMIT) {
            write_u8(g.esi + RING_ENTRY_CODES + k, code);
            ++k;
        } else {
            g.ebx = (g.ebx & 0xFFFFFF00u) | static_cast<uint8_t>(g.ebx - 1);
        }
    }
    for (g.ecx = 0; static_cast<int32_t>(g.ecx) < static_cast<int32_t>(g.ebx & 0xFF); ++g.ecx) {
        g.eax = read_u32(RING_ENTRY_MODELS + 4 * g.ecx);
        if (call_direct(f, 0x43F810, clone_model)) return;
        write_u32(g.esi + RING_ENTRY_NODES + 4 * g.ecx, g.eax);
        g.edx = 0;
        if (call_direct(f, 0x43F827, node_attach)) return;
    }
    write_u8(g.esi + RING_ENTRY_COUNT, static_cast<uint8_t>(g.ebx));
    write_u8(g.esi + RING_ENTRY_CODES + (g.ebx & 0xFF), RING_CODES_END);
    write_u32(g.esi + RING_CURRENT_ENTRY, 0);
    if (g.ebp != 0) {
        g.eax = read_u32(g.esi + RING_OBJECT_A);
        g.edx = read_u32(g.esi + RING_OBJECT_B);
        g.ebx = g.esi;
        if (call_direct(f, 0x43F87A, set_approach_paths)) return;
    }
    g.eax = g.edi;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43F78E, sub_0043F78E);

// 0x43F8C0 load_ring_menu: eax = object_a. Releases the entry models the
// record still holds, then loads menu record menu_record of the object's data
// file: its entries (load_ring_entries) and its title; title_x 100, text_y
// 240. A record the data does not hold (a size byte of 0 or past the data
// area's top) loads as an empty page: no entries, an empty title. Keeps
// every register but eax.
void sub_0043F8C0() {
    LiftedFrame f = lifted_enter(0x43F8C0);
    GuestContext& g = guest();
    if (stack_check(f, 0x18)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI);
    g.ebx = g.eax;
    g.esi = ring_of(g.ebx);
    for (g.edi = 0; static_cast<int32_t>(g.edi) < static_cast<int32_t>(read_u8(g.esi + RING_ENTRY_COUNT)); ++g.edi) {
        g.eax = read_u32(g.esi + RING_ENTRY_NODES + 4 * g.edi);
        if (call_direct(f, 0x43F8F0, unload_model)) return;
    }
    write_u8(g.esi + RING_ENTRY_COUNT, 0);
    const uint32_t record =
        menu_record_at(read_u32(g.ebx + OBJ_OBJECT_DATA), read_i32(g.esi + RING_MENU_RECORD));
    if (record != 0) {
        g.eax = g.ebx;
        g.edx = record + MENU_CODE_COUNT;
        if (call_direct(f, 0x43F93A, load_ring_entries)) return;
        const uint32_t length = read_u8(g.eax);
        for (uint32_t i = 0; i < length; ++i) write_u8(g.esi + RING_TITLE + i, read_u8(g.eax + 1 + i));
        write_u8(g.esi + RING_TITLE + length, 0);
    } else {
        write_u8(g.esi + RING_ENTRY_CODES, RING_CODES_END);
        write_u32(g.esi + RING_CURRENT_ENTRY, 0);
        write_u8(g.esi + RING_TITLE, 0);
    }
    write_i32(g.esi + RING_TITLE_X, FIRST_TITLE_X);
    write_i32(g.esi + RING_TEXT_Y, FIRST_TEXT_Y);
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43F8C0, sub_0043F8C0);

// 0x43F9AA step_ring_approach: eax = object_a. title_x from the distance
// left (at least 40), the title printed at x 40, curve_speed the distance
// left over a divisor (0.005 below the floor or NaN), the entries moved;
// when curve_t reaches 1.0 it is 0.0 again and the ring phase begins. Keeps
// every register but eax.
void sub_0043F9AA() {
    LiftedFrame f = lifted_enter(0x43F9AA);
    GuestContext& g = guest();
    if (stack_check(f, 0x1C)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    g.esi = ring_of(g.eax);
    const double slide = (1.0 - widen(g.esi + RING_CURVE_T)) * read_f64(TITLE_FACTOR) + read_f64(TITLE_ADDEND);
    if (x87::store_chopped(f, 0x43F9E9, unit, slide, g.esi + RING_TITLE_X)) return;
    if (read_i32(g.esi + RING_TITLE_X) < TITLE_LEFT) write_i32(g.esi + RING_TITLE_X, TITLE_LEFT);
    g.eax = g.esi + RING_TITLE;
    g.edx = static_cast<uint32_t>(TITLE_LEFT);
    g.ebx = read_u32(g.esi + RING_TEXT_Y) + TITLE_ROW;
    guest_push32(FONT_SCALED);
    if (call_direct(f, 0x43FA1F, print_plain_text)) return;
    write_f32(g.esi + RING_CURVE_SPEED,
              static_cast<float>((1.0 - widen(g.esi + RING_CURVE_T)) / read_f64(SPEED_DIVISOR)));
    if (!(widen(g.esi + RING_CURVE_SPEED) >= read_f64(SPEED_FLOOR))) write_u32(g.esi + RING_CURVE_SPEED, SLOWEST_SPEED);
    g.eax = g.esi;
    if (call_direct(f, 0x43FA84, place_ring_entries)) return;
    if (!(1.0 > widen(g.esi + RING_CURVE_T))) {
        write_f32(g.esi + RING_CURVE_T, 0.0f);
        write_u32(g.esi + RING_PHASE, 1);
    }
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43F9AA, sub_0043F9AA);

// 0x43FABB draw_ring_approach: eax = object_a. Loads the menu on a frame that
// begins with curve_t at +0.0 or -0.0, then steps the approach. Keeps every
// register but eax.
void sub_0043FABB() {
    LiftedFrame f = lifted_enter(0x43FABB);
    GuestContext& g = guest();
    if (stack_check(f, 8)) return;
    guest_push_registers(SAVE_EBX);
    g.ebx = g.eax;
    if ((read_u32(ring_of(g.ebx) + RING_CURVE_T) & 0x7FFFFFFFu) == 0) {
        g.eax = g.ebx;
        if (call_direct(f, 0x43FAF0, load_ring_menu)) return;
    }
    g.eax = g.ebx;
    if (call_direct(f, 0x43FAFC, step_ring_approach)) return;
    guest_pop_registers(SAVE_EBX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43FABB, sub_0043FABB);
