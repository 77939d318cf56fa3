// A value slider drawn straight into the 16-bit draw target: its record's
// set-up, its value, its drawing and three pixel routines. Pixels outside
// the screen are skipped; the game's routines wrote wherever the
// coordinates pointed.
#include "game/draw2d/draw2d.h"
#include "game/platform/platform.h"

namespace {
inline constexpr uint32_t SLIDER_SAVES = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI;
inline constexpr uint32_t WHITE = 0xFFFF;
inline constexpr uint32_t BLACK = 0x0000;
inline constexpr uint32_t BLUE = 0x001F;
inline constexpr uint32_t RED = 0xF800;

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }

void put_pixel(uint32_t base, uint32_t x, uint32_t y, uint32_t colour) {
    if (s32(x) < 0 || s32(x) >= s32(screen_width.get()) || s32(y) < 0 || s32(y) >= s32(screen_height.get())) return;
    write_u16(base + 2 * (y * screen_width.get() + x), static_cast<uint16_t>(colour));
}

// A run or pixel through the routines: eax = base (edi), edx, ebx, ecx as
// given, the colour on the stack for the runs. True: the frame is gone.
bool run(LiftedFrame& f, ReturnVa site, LiftedFn routine, uint32_t a, uint32_t b, uint32_t c, uint32_t colour) {
    GuestContext& g = guest();
    guest_push32(colour);
    g.eax = g.edi;
    g.edx = a;
    g.ebx = b;
    g.ecx = c;
    return call_direct(f, site, routine);
}
bool plot(LiftedFrame& f, ReturnVa site, uint32_t x, uint32_t y, uint32_t colour) {
    GuestContext& g = guest();
    g.eax = g.edi;
    g.edx = x;
    g.ebx = y;
    g.ecx = colour;
    return call_direct(f, site, plot_pixel16);
}

// The slider's columns from the record at esi.
uint32_t field(uint32_t offset) { return read_u32(guest().esi + offset); }
uint32_t end_column() { return field(SLIDER_X) + field(SLIDER_WIDTH); }
uint32_t pointer_column() { return field(SLIDER_X) + field(SLIDER_VALUE) * field(SLIDER_STEP_WIDTH); }
uint32_t limit_column() { return field(SLIDER_X) + field(SLIDER_LIMIT) * field(SLIDER_STEP_WIDTH); }
}  // namespace

// 0x42D3A0 init_slider: eax = record, edx = x, ebx = y, ecx = width,
// [esp+4] = steps, [esp+8] = max_value; removes both. step_width = width /
// steps toward zero (0 for no steps, the wrapped quotient for INT_MIN / -1);
// limit = the smaller of steps and max_value; value 0. Keeps every register.
void sub_0042D3A0() {
    LiftedFrame f = lifted_enter(0x42D3A0);
    GuestContext& g = guest();
    const uint32_t steps = read_u32(g.esp + 4), max_value = read_u32(g.esp + 8);
    write_u32(g.eax + SLIDER_X, g.edx);
    write_u32(g.eax + SLIDER_Y, g.ebx);
    write_u32(g.eax + SLIDER_VALUE, 0);
    write_u32(g.eax + SLIDER_STEPS, steps);
    write_u32(g.eax + SLIDER_WIDTH, g.ecx);
    const Division d = divide_i64_by_i32(s32(g.ecx) < 0 ? 0xFFFFFFFFu : 0u, g.ecx, steps);
    write_u32(g.eax + SLIDER_STEP_WIDTH, d.quotient);  // 0 for no steps
    f.cmp(max_value, steps);
    write_u32(g.eax + SLIDER_LIMIT, f.cond(COND_G) ? steps : max_value);
    lifted_return(f, 8);
}
LIFTED_FUNCTION(0x42D3A0, sub_0042D3A0);

// 0x42D424 set_slider_value: eax = record, edx = value, stored when it lies
// in 1..limit. Keeps every register.
void sub_0042D424() {
    LiftedFrame f = lifted_enter(0x42D424);
    GuestContext& g = guest();
    if (s32(g.edx) >= 1 && s32(g.edx) <= s32(read_u32(g.eax + SLIDER_LIMIT))) write_u32(g.eax + SLIDER_VALUE, g.edx);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42D424, sub_0042D424);

// 0x42D465 draw_hline16: eax = base, edx = x0, ebx = row, ecx = x1, [esp+4]
// = colour (removed); x0..x1 inclusive. Keeps every register.
void sub_0042D465() {
    LiftedFrame f = lifted_enter(0x42D465);
    GuestContext& g = guest();
    const uint32_t colour = read_u32(g.esp + 4);
    for (uint32_t x = g.edx; s32(x) <= s32(g.ecx); ++x) {
        put_pixel(g.eax, x, g.ebx, colour);
        if (x == 0x7FFFFFFFu) break;
    }
    lifted_return(f, 4);
}
LIFTED_FUNCTION(0x42D465, sub_0042D465);

// 0x42D4C2 draw_vline16: eax = base, edx = column, ebx = y0, ecx = y1,
// [esp+4] = colour (removed); y0..y1 inclusive. Keeps every register.
void sub_0042D4C2() {
    LiftedFrame f = lifted_enter(0x42D4C2);
    GuestContext& g = guest();
    const uint32_t colour = read_u32(g.esp + 4);
    for (uint32_t y = g.ebx; s32(y) <= s32(g.ecx); ++y) {
        put_pixel(g.eax, g.edx, y, colour);
        if (y == 0x7FFFFFFFu) break;
    }
    lifted_return(f, 4);
}
LIFTED_FUNCTION(0x42D4C2, sub_0042D4C2);

// 0x42D51F plot_pixel16: eax = base, edx = column, ebx = row, ecx = colour.
// Keeps every register.
void sub_0042D51F() {
    LiftedFrame f = lifted_enter(0x42D51F);
    GuestContext& g = guest();
    put_pixel(g.eax, g.edx, g.ebx, g.ecx);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42D51F, sub_0042D51F);

// 0x42D562 draw_slider: eax = record. Base line and shadow, the value row
// (white to the value, blue to the limit, red beyond, white ticks), the
// pointer and its shadow, between lock_draw_target and unlock_draw_target.
// The black run in column E + 1 ends above its start and draws nothing.
// Keeps every register but eax.
void sub_0042D562() {
    LiftedFrame f = lifted_enter(0x42D562);
    GuestContext& g = guest();
    guest_push_registers(SLIDER_SAVES);
    g.esi = g.eax;
    g.edi = current_draw_target.get();
    if (call_direct(f, 0x42D591, lock_draw_target)) return;
    const auto y = [] { return field(SLIDER_Y); };
    const auto c = pointer_column;
    if (run(f, 0x42D5B0, draw_hline16, field(SLIDER_X), y(), end_column(), WHITE)) return;
    if (run(f, 0x42D5CB, draw_hline16, field(SLIDER_X) + 1, y() + 1, end_column() + 1, BLACK)) return;
    if (run(f, 0x42D5E6, draw_vline16, end_column() + 1, y() + 1, y(), BLACK)) return;
    if (run(f, 0x42D604, draw_hline16, field(SLIDER_X) + 1, y() - 1, c() - 1, WHITE)) return;
    if (run(f, 0x42D624, draw_hline16, c() + 1, y() - 1, limit_column() - 1, BLUE)) return;
    if (run(f, 0x42D644, draw_hline16, limit_column() + 1, y() - 1, end_column() - 1, RED)) return;
    g.esp -= 4;  // the tick counter
    for (write_u32(g.esp, 0); s32(read_u32(g.esp)) <= s32(field(SLIDER_STEPS)); write_u32(g.esp, read_u32(g.esp) + 1)) {
        if (plot(f, 0x42D66A, field(SLIDER_X) + read_u32(g.esp) * field(SLIDER_STEP_WIDTH), y() - 1, WHITE)) return;
    }
    g.esp += 4;
    if (run(f, 0x42D694, draw_hline16, c() - 2, y() - 5, c() + 2, WHITE)) return;
    if (run(f, 0x42D6B4, draw_hline16, c() - 2, y() - 4, c() + 2, WHITE)) return;
    if (run(f, 0x42D6D4, draw_hline16, c() - 1, y() - 3, c() + 1, WHITE)) return;
    if (plot(f, 0x42D6EE, c(), y() - 2, WHITE)) return;
    if (plot(f, 0x42D70A, c() + 3, y() - 4, BLACK)) return;
    if (plot(f, 0x42D726, c() + 2, y() - 3, BLACK)) return;
    if (plot(f, 0x42D742, c() + 1, y() - 2, BLACK)) return;
    if (call_direct(f, 0x42D75D, unlock_draw_target)) return;
    guest_pop_registers(SLIDER_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42D562, sub_0042D562);
