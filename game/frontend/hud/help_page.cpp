// The key help page: 39 lines in three columns while F10 is held, at pixel
// positions that follow the screen width alone (halved below 640 pixels).
#include "game/app/app_globals.h"
#include "game/frontend/frontend.h"
#include "game/platform/platform.h"

namespace {
// The six layout numbers, locals of the routine's frame below ebp.
inline constexpr uint32_t L_X = 4, L_Y = 8, L_COL2 = 12, L_COL3 = 16, L_STEP = 20, L_GAP = 24;
inline constexpr uint32_t HELP_LOCALS = 24;
inline constexpr uint32_t HELP_FONT = 1;

struct Line {
    uint32_t text, column, steps, gap;
};
inline constexpr Line LINES[39] = {
    {0x4C3ED6, 1, 0, 0},  {0x4C3EE3, 2, 0, 0},  {0x4C3EEC, 3, 0, 0},  {0x4C3EF3, 1, 2, 0},  {0x4C3EFC, 2, 2, 0},
    {0x4C3EFC, 3, 2, 0},  {0x4C3F00, 1, 3, 0},  {0x4C3F04, 2, 3, 0},  {0x4C3F09, 3, 3, 0},  {0x4C3F1C, 1, 4, 0},
    {0x4C3F27, 2, 4, 0},  {0x4C3F30, 3, 4, 0},  {0x4C3F38, 1, 5, 0},  {0x4C3F4C, 2, 5, 0},  {0x4C3F4C, 3, 5, 0},
    {0x4C3F5A, 1, 6, 0},  {0x4C3F5F, 2, 6, 0},  {0x4C3F64, 3, 6, 0},  {0x4C3F69, 1, 7, 0},  {0x4C3F7B, 2, 7, 0},
    {0x4C3F87, 3, 7, 0},  {0x4C3F91, 1, 8, 1},  {0x4C3FA2, 2, 8, 1},  {0x4C3FAB, 1, 9, 1},  {0x4C3FB8, 2, 9, 1},
    {0x4C3FC7, 2, 10, 1}, {0x4C3FED, 1, 12, 0}, {0x4C4009, 3, 12, 0}, {0x4C401B, 1, 13, 1}, {0x4C4021, 2, 13, 1},
    {0x4C4032, 3, 13, 1}, {0x4C4045, 1, 14, 1}, {0x4C4049, 2, 14, 1}, {0x4C4058, 1, 15, 1}, {0x4C4062, 2, 15, 1},
    {0x4C407B, 1, 17, 0}, {0x4C4086, 2, 17, 0}, {0x4C40AB, 1, 18, 0}, {0x4C40BB, 2, 18, 0},
};
// Line k's print returns to HELP_FIRST_SITE + HELP_SITE_STEP * k.
inline constexpr uint32_t HELP_FIRST_SITE = 0x416140, HELP_SITE_STEP = 0x1C;

uint32_t halved(uint32_t v) { return divide_i64_by_i32(static_cast<int32_t>(v) < 0 ? 0xFFFFFFFFu : 0, v, 2).quotient; }

[[nodiscard]] bool print_page(LiftedFrame& f, GuestContext& g) {
    for (uint32_t k = 0; k < 39; ++k) {
        const Line& line = LINES[k];
        uint32_t x = read_u32(g.ebp - L_X);
        if (line.column == 2) x += read_u32(g.ebp - L_COL2);
        if (line.column == 3) x += read_u32(g.ebp - L_COL3);
        uint32_t y = read_u32(g.ebp - L_Y) + line.steps * read_u32(g.ebp - L_STEP);
        if (line.gap != 0) y += read_u32(g.ebp - L_GAP);
        guest_push32(HELP_FONT);
        g.eax = line.text;
        g.edx = x;
        g.ebx = y;
        if (call_direct(f, ReturnVa::at(HELP_FIRST_SITE + HELP_SITE_STEP * k), print_plain_text)) return true;
    }
    help_overlay.set(0);
    return false;
}
}  // namespace

// 0x416096 draw_help_page: prints the key help page while help_overlay is 1
// and clears it; any other value prints nothing and stays. Keeps ebx, ecx,
// edx, esi, edi, ebp.
void sub_00416096() {
    LiftedFrame f = lifted_enter(0x416096);
    GuestContext& g = guest();
    if (stack_check(f, 48)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= HELP_LOCALS;
    write_u32(g.ebp - L_X, 16);
    write_u32(g.ebp - L_Y, 20);
    write_u32(g.ebp - L_COL2, 240);
    write_u32(g.ebp - L_COL3, 408);
    write_u32(g.ebp - L_STEP, 18);
    write_u32(g.ebp - L_GAP, 9);
    if (static_cast<int32_t>(screen_width.get()) < 640) {
        for (const uint32_t slot : {L_X, L_Y, L_COL2, L_COL3, L_STEP, L_GAP}) {
            write_u32(g.ebp - slot, halved(read_u32(g.ebp - slot)));
        }
    }
    if (help_overlay.get() == 1 && print_page(f, g)) return;
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x416096, sub_00416096);
