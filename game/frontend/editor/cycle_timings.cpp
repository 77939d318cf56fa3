// The cycle timing requests: the cycles between two runs and three further
// counts, each turned into a scale and handed to the empty drawing hook.
#include "game/draw2d/draw2d.h"
#include "game/draw2d/spans/draw2d_spans.h"
#include "game/frontend/editor/editor_overlay.h"
#include "game/platform/platform.h"

// 0x44D632 show_cycle_timings: a frame around one draw_cycle_timings. Keeps
// every register but eax.
void sub_0044D632() {
    LiftedFrame f = lifted_enter(0x44D632);
    GuestContext& g = guest();
    if (stack_check(f, 32)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 4;
    if (call_direct(f, 0x44D64A, draw_cycle_timings)) return;
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44D632, sub_0044D632);

namespace {

constexpr uint32_t TIMING_REQUESTS = 4;
constexpr int32_t TIMING_FLOOR = 48;  // counts below 48 << 14 saturate
constexpr uint32_t SATURATED = 0x2000;
constexpr uint32_t REQUEST_SITES = 0x44D6C0, REQUEST_SITE_STEP = 0x60;

}  // namespace

// 0x44D658 draw_cycle_timings: ends the interval the previous run started
// (cycle_timings[0]), starts the next, and issues four requests at x 64,
// 128, 192, 256, y 440 with the scales (0x1000000 / max(count >> 14, 48))
// >> 8 (the first doubled); a saturated count sets the flags to 0x2000.
// Keeps every register but eax.
void sub_0044D658() {
    LiftedFrame f = lifted_enter(0x44D658);
    GuestContext& g = guest();
    if (stack_check(f, 80)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 12;
    write_u16(EDITOR_DRAW_PARAMS + DP_SELECTOR, 0x0500);
    write_u16(EDITOR_DRAW_PARAMS + DP_X, 64);
    write_u16(EDITOR_DRAW_PARAMS + DP_Y, 440);
    write_u16(EDITOR_DRAW_PARAMS + DP_WORD, 1);
    if (call_direct(f, 0x44D690, stop_cycle_count)) return;
    write_u32(CYCLE_TIMINGS, g.eax);
    if (call_direct(f, 0x44D695, start_cycle_count)) return;
    for (g.esi = 1; g.esi <= TIMING_REQUESTS; ++g.esi) {
        const uint32_t k = g.esi;
        if (k > 1) {
            write_u16(EDITOR_DRAW_PARAMS + DP_SELECTOR, static_cast<uint16_t>(0x0400 + 0x100 * k));
            write_u16(EDITOR_DRAW_PARAMS + DP_X, static_cast<uint16_t>(read_u16(EDITOR_DRAW_PARAMS + DP_X) + 64));
        }
        uint32_t t = static_cast<uint32_t>(read_i32(CYCLE_TIMINGS + 4 * (k - 1)) >> 14);
        if (k < TIMING_REQUESTS)
            write_u8(EDITOR_DRAW_PARAMS + DP_FLAGS + 1, read_u8(EDITOR_DRAW_PARAMS + DP_FLAGS + 1) & 0xDF);
        f.cmp(t, TIMING_FLOOR);
        if (f.cond(COND_L)) {
            write_u32(EDITOR_DRAW_PARAMS + DP_FLAGS, SATURATED);
            t = TIMING_FLOOR;
        }
        const Division d = divide_i64_by_i32(0, 0x1000000, t);
        write_u32(g.ebp - 4, static_cast<uint32_t>(static_cast<int32_t>(d.quotient) >> 8));
        const auto site = [&g](uint32_t at) {
            return ReturnVa::at(REQUEST_SITES + REQUEST_SITE_STEP * (g.esi - 1) + at);
        };
        if (call_direct(f, site(0), lock_draw_target)) return;
        guest_push32(current_draw_target.get());
        guest_push32(static_cast<uint32_t>(static_cast<int32_t>(draw_target_selector.get()) >> 16));
        guest_push32(0);
        guest_push32(479);
        guest_push32(639);
        guest_push32(0);
        guest_push32(0);
        guest_push32(g.esi == 1 ? 2 * read_u32(g.ebp - 4) : read_u32(g.ebp - 4));
        guest_push32(background_block_data.get());
        guest_push32(EDITOR_DRAW_PARAMS);
        if (call_direct(f, site(0x30), empty_background_hook)) return;
        g.esp += 40;
        if (call_direct(f, site(0x38), unlock_draw_target)) return;
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44D658, sub_0044D658);
