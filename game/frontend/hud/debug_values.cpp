// The debug values panel: the location's name and the values of the
// player's target, or of the player, at fixed pixel positions while the
// host's keypad-2 switch is on.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/crt/x87.h"
#include "game/frontend/frontend.h"
#include "game/world/world.h"

namespace {
UnitState unit;

// The routine's frame, below ebp.
inline constexpr uint32_t L_BLOCK = 4, L_COUNT = 8, L_INDEX = 12, L_OBJECT = 16, L_LAST_NAME = 20;
inline constexpr uint32_t L_BUFFER = 88, L_VALUE = 92;
inline constexpr uint32_t DEBUG_LOCALS = 92;

enum Kind : uint8_t { LABEL, NAME, F64, F32, DEC, HEX };
struct Print {
    uint32_t y, x, font;
    Kind kind;
    uint32_t what;  // a label's address, or a field of the shown object
};
// Prints 4 to 37: the shown object's name and values.
inline constexpr Print OBJECT_PRINTS[] = {
    {58, 32, 1, LABEL, 0x4C40F4},  {58, 228, 1, NAME, 0x8C},     {68, 32, 1, LABEL, 0x4C4103},
    {68, 228, 1, F64, 0x00},       {68, 328, 1, F64, 0x08},      {68, 428, 1, F64, 0x10},
    {78, 32, 1, LABEL, 0x4C4111},  {78, 228, 1, F32, 0x18},      {78, 328, 1, F32, 0x1C},
    {78, 428, 1, F32, 0x20},       {88, 32, 1, LABEL, 0x4C4121}, {88, 228, 1, F64, 0x238},
    {88, 328, 1, F64, 0x240},      {88, 428, 1, F64, 0x248},     {98, 32, 1, LABEL, 0x4C4135},
    {98, 228, 1, HEX, 0xA8},       {98, 328, 1, HEX, 0xAC},      {98, 428, 1, HEX, 0xB0},
    {108, 32, 1, LABEL, 0x4C4145}, {108, 228, 1, DEC, 0x5C},     {108, 328, 1, DEC, 0x64},
    {108, 428, 1, DEC, 0x6C},      {108, 578, 1, DEC, 0x298},    {118, 32, 1, LABEL, 0x4C4155},
    {118, 228, 1, DEC, 0x288},     {118, 328, 1, DEC, 0x28C},    {128, 32, 1, LABEL, 0x4C4166},
    {128, 228, 1, DEC, 0x15C},     {128, 328, 1, DEC, 0x168},    {128, 428, 1, F32, 0x170},
    {138, 32, 1, LABEL, 0x4C4177}, {138, 228, 1, DEC, 0x160},    {138, 328, 1, DEC, 0x16C},
    {138, 428, 1, F32, 0x174},
};
inline constexpr uint32_t TITLE_LABEL = 0x4C40D8, LOCATION_LABEL = 0x4C40E4, COUNT_LABEL = 0x4C4188,
                          LAST_NAME_LABEL = 0x4C419A;

// Print n (1..41) has its calls at DEBUG_FIRST_SITE + DEBUG_SITE_STEP * (n - 1):
// the chop returns at +0x0C, itoa at +0x19, the print at +0x26.
inline constexpr uint32_t DEBUG_FIRST_SITE = 0x416640, DEBUG_SITE_STEP = 0x28;
uint32_t site(uint32_t n, uint32_t offset) { return DEBUG_FIRST_SITE + DEBUG_SITE_STEP * (n - 1) + offset; }

[[nodiscard]] bool print_text(LiftedFrame& f, GuestContext& g, uint32_t n, uint32_t text, uint32_t x, uint32_t y,
                              uint32_t font) {
    guest_push32(font);
    g.eax = text;
    g.edx = x;
    g.ebx = y;
    return call_direct(f, ReturnVa::at(site(n, 0x26)), print_plain_text);
}

// itoa of value into the number buffer, then the buffer's print.
[[nodiscard]] bool print_number(LiftedFrame& f, GuestContext& g, uint32_t n, uint32_t value, uint32_t radix,
                                uint32_t x, uint32_t y) {
    g.eax = value;
    g.edx = g.ebp - L_BUFFER;
    g.ebx = radix;
    if (call_direct(f, ReturnVa::at(site(n, 0x19)), crt_itoa)) return true;
    return print_text(f, g, n, g.ebp - L_BUFFER, x, y, 1);
}

// A float field cut toward zero and stored as an i32, then printed.
[[nodiscard]] bool print_chopped(LiftedFrame& f, GuestContext& g, uint32_t n, double v, uint32_t x, uint32_t y) {
    if (x87::store_chopped(f, ReturnVa::at(site(n, 0x0C)), unit, v, g.ebp - L_VALUE)) return true;
    return print_number(f, g, n, read_u32(g.ebp - L_VALUE), 10, x, y);
}

[[nodiscard]] bool print_object(LiftedFrame& f, GuestContext& g) {
    uint32_t n = 4;
    for (const Print& p : OBJECT_PRINTS) {
        const uint32_t field = read_u32(g.ebp - L_OBJECT) + p.what;
        bool unwound = false;
        switch (p.kind) {
        case LABEL: unwound = print_text(f, g, n, p.what, p.x, p.y, p.font); break;
        case NAME: unwound = print_text(f, g, n, field, p.x, p.y, p.font); break;
        case F64: unwound = print_chopped(f, g, n, read_f64(field), p.x, p.y); break;
        case F32: unwound = print_chopped(f, g, n, static_cast<double>(read_f32(field)), p.x, p.y); break;
        case DEC: unwound = print_number(f, g, n, read_u32(field), 10, p.x, p.y); break;
        case HEX: unwound = print_number(f, g, n, read_u32(field), 16, p.x, p.y); break;
        }
        if (unwound) return true;
        ++n;
    }
    return false;
}

void count_inventory(GuestContext& g) {
    write_u32(g.ebp - L_COUNT, 0);
    write_u32(g.ebp - L_BLOCK, read_u32(read_u32(g.ebp - L_OBJECT) + OBJECT_INVENTORY));
    if (read_u32(g.ebp - L_BLOCK) == 0) return;
    for (write_u32(g.ebp - L_INDEX, 0); read_i32(g.ebp - L_INDEX) < static_cast<int32_t>(INV_ENTRY_COUNT);
         write_u32(g.ebp - L_INDEX, read_u32(g.ebp - L_INDEX) + 1)) {
        const uint32_t entry = read_u32(g.ebp - L_BLOCK) + INV_ENTRIES + INV_ENTRY_SIZE * read_u32(g.ebp - L_INDEX);
        if (read_u8(entry) == 0) continue;
        write_u32(g.ebp - L_COUNT, read_u32(g.ebp - L_COUNT) + 1);
        write_u32(g.ebp - L_LAST_NAME, entry);
    }
}

[[nodiscard]] bool print_panel(LiftedFrame& f, GuestContext& g) {
    if (print_text(f, g, 1, TITLE_LABEL, 32, 20, 0)) return true;
    if (print_text(f, g, 2, LOCATION_LABEL, 32, 38, 1)) return true;
    if (print_text(f, g, 3, current_project.get(), 228, 38, 1)) return true;
    const uint32_t target = player_taken_over.get();
    write_u32(g.ebp - L_OBJECT, target != 0 ? target : PLAYER_OBJECT);
    if (print_object(f, g)) return true;
    count_inventory(g);
    if (print_text(f, g, 38, COUNT_LABEL, 32, 158, 1)) return true;
    if (print_number(f, g, 39, read_u32(g.ebp - L_COUNT), 10, 228, 158)) return true;
    if (read_u32(g.ebp - L_COUNT) == 0) return false;
    if (print_text(f, g, 40, LAST_NAME_LABEL, 32, 168, 1)) return true;
    return print_text(f, g, 41, read_u32(g.ebp - L_LAST_NAME), 228, 168, 1);
}
}  // namespace

// 0x416606 draw_debug_values: while debug_panel is not 0, prints the panel
// of the player's target (or of the player). Keeps ebx, ecx, edx, esi, edi,
// ebp and the x87 stack.
void sub_00416606() {
    LiftedFrame f = lifted_enter(0x416606);
    GuestContext& g = guest();
    if (stack_check(f, 124)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= DEBUG_LOCALS;
    if (debug_panel.get() != 0 && print_panel(f, g)) return;
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x416606, sub_00416606);
