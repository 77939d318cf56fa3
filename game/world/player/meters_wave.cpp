// The meter bars of an object and the row wave of the 3D view, which the
// guest reaches through routine addresses in its data.
#include "game/crt/x87.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/platform/platform.h"
#include "game/render/render.h"
#include "game/world/location/surface_level.h"
#include "game/world/world.h"

static UnitState unit;

namespace {
inline constexpr int32_t GAUGE_PASSES_ABOVE = 0x40000000;  // 2.0
inline constexpr uint32_t BAR_COLUMN = 20;
inline constexpr int32_t PERIOD_A = 100, PERIOD_B = 250;

// Meters: the length slot below ebp, under the six saves.
inline constexpr uint32_t L_LENGTH = 4;
// The wave frame's f32 values and the row, below ebp.
inline constexpr uint32_t L_WA = 0x04, L_WB = 0x08, L_W = 0x0C, L_ACC = 0x10, L_PREV = 0x14, L_ROW = 0x18,
                          L_STEP = 0x1C;
inline constexpr uint32_t WAVE_LOCALS = 0x1C;

bool passes(uint32_t gauge_va) { return read_i32(gauge_va) > GAUGE_PASSES_ABOVE; }

// A bar of the truncated gauge, held to the screen's width past column 20
// (an integer-indefinite truncation is 0x80000000 and is held too).
[[nodiscard]] bool bar(LiftedFrame& f, GuestContext& g, ReturnVa chop_site, ReturnVa site, LiftedFn draw,
                       uint32_t gauge_va) {
    const uint32_t length = g.ebp - L_LENGTH;
    if (x87::store_chopped(f, chop_site, unit, read_f32(gauge_va), length)) return true;
    const uint32_t room = screen_width.get() - BAR_COLUMN;
    if (read_u32(length) > room) write_u32(length, room);
    guest_push32(read_u32(length));
    if (call_direct(f, site, draw)) return true;
    g.esp += 4;
    return false;
}

[[nodiscard]] bool meters(LiftedFrame& f, GuestContext& g) {
    const uint32_t o = g.esi;
    if (passes(o + GOBJ_ENERGY) && bar(f, g, 0x423C03, 0x423C0F, draw_meter_bar_b, g.esi + GOBJ_ENERGY)) return true;
    if (passes(g.esi + GOBJ_HEALTH) && bar(f, g, 0x423C2B, 0x423C37, draw_meter_bar_a, g.esi + GOBJ_HEALTH))
        return true;
    if (surface_level.get() == 0 || read_u32(g.esi + GOBJ_MOTION_MODE) != MOTION_BENEATH || !passes(g.esi + GOBJ_GAUGE))
        return false;
    return bar(f, g, 0x423C6B, 0x423C77, draw_meter_bar_c, g.esi + GOBJ_GAUGE);
}

// trunc(sin(i x angle / divisor) x scale) into each of n entries.
[[nodiscard]] bool amplitudes(LiftedFrame& f, GuestContext& g, uint32_t table, uint32_t n, double angle,
                              double divisor, double scale, ReturnVa sin_site, ReturnVa chop_site) {
    for (g.edi = 0; g.edi < n; ++g.edi) {
        g.esp -= 8;
        write_f64(g.esp, (static_cast<double>(static_cast<int32_t>(g.edi)) * angle) / divisor);
        if (call_direct(f, sin_site, crt_sin)) return true;
        if (x87::store_chopped(f, chop_site, unit, fpu_unload() * scale, table + 4 * g.edi)) return true;
    }
    return false;
}

[[nodiscard]] bool start_wave(LiftedFrame& f, GuestContext& g) {
    if (amplitudes(f, g, WAVE_AMPLITUDE_A, WAVE_PHASES_A, wave_angle_a.get(), wave_divisor_a.get(), wave_scale_a.get(),
                   0x423CE2, 0x423CF3))
        return true;
    if (amplitudes(f, g, WAVE_AMPLITUDE_B, WAVE_PHASES_B, wave_angle_b.get(), wave_divisor_b.get(), wave_scale_b.get(),
                   0x423D3A, 0x423D4B))
        return true;
    for (uint32_t i = 0; i < WAVE_PHASES_A; ++i) write_i32(WAVE_PERIOD_A + 4 * i, PERIOD_A);
    for (uint32_t i = 0; i < WAVE_PHASES_B; ++i) write_i32(WAVE_PERIOD_B + 4 * i, PERIOD_B);
    wave_phase_a.set(0);
    wave_phase_b.set(0);
    g.eax = 1;
    return call_direct(f, 0x423DB0, select_end_of_frame);
}

int32_t next_phase(int32_t phase, int32_t count) {
    const uint32_t n = static_cast<uint32_t>(phase) + 1;
    return static_cast<int32_t>(divide_i64_by_i32(static_cast<int32_t>(n) < 0 ? 0xFFFFFFFFu : 0, n, count).remainder);
}

// One wave at row r: f32(sin(r x K / period) x amplitude) into slot.
[[nodiscard]] bool wave_at(LiftedFrame& f, GuestContext& g, ReturnVa site, uint32_t periods, uint32_t amplitudes,
                           int32_t phase, uint32_t slot) {
    const double r = x87::int_at(g.ebp - L_ROW);
    g.esp -= 8;
    write_f64(g.esp, (r * wave_row_angle.get()) / x87::int_at(periods + 4 * static_cast<uint32_t>(phase)));
    if (call_direct(f, site, crt_sin)) return true;
    const double s = fpu_unload();
    write_f32(g.ebp - slot, static_cast<float>(s * x87::int_at(amplitudes + 4 * static_cast<uint32_t>(phase))));
    return false;
}

[[nodiscard]] bool wave_frame(LiftedFrame& f, GuestContext& g) {
    wave_phase_a.set(next_phase(wave_phase_a.get(), WAVE_PHASES_A));
    wave_phase_b.set(next_phase(wave_phase_b.get(), WAVE_PHASES_B));
    write_f32(g.ebp - L_PREV, 0.0f);
    write_f32(g.ebp - L_ACC, 0.0f);
    for (write_u32(g.ebp - L_ROW, 0); read_u32(g.ebp - L_ROW) < WAVE_ROWS;
         write_u32(g.ebp - L_ROW, read_u32(g.ebp - L_ROW) + 1)) {
        if (wave_at(f, g, 0x423E4A, WAVE_PERIOD_A, WAVE_AMPLITUDE_A, wave_phase_a.get(), L_WA)) return true;
        if (wave_at(f, g, 0x423E8A, WAVE_PERIOD_B, WAVE_AMPLITUDE_B, wave_phase_b.get(), L_WB)) return true;
        write_f32(g.ebp - L_W, static_cast<float>(static_cast<double>(read_f32(g.ebp - L_WA)) +
                                                  static_cast<double>(read_f32(g.ebp - L_WB))));
        write_f32(g.ebp - L_ACC, static_cast<float>((static_cast<double>(read_f32(g.ebp - L_W)) -
                                                     static_cast<double>(read_f32(g.ebp - L_PREV))) +
                                                    static_cast<double>(read_f32(g.ebp - L_ACC))));
        if (x87::store_chopped(f, 0x423EE0, unit, read_f32(g.ebp - L_ACC), g.ebp - L_STEP)) return true;
        const uint32_t entry = ROW_WARP_TABLE + 2 * read_u32(g.ebp - L_ROW);
        write_u16(entry, static_cast<uint16_t>(read_u32(g.ebp - L_STEP)));
        if (read_u16(entry) != 0)
            write_f32(g.ebp - L_ACC, static_cast<float>(static_cast<double>(read_f32(g.ebp - L_ACC)) -
                                                        x87::int_at(g.ebp - L_STEP)));
        write_f32(g.ebp - L_PREV, read_f32(g.ebp - L_W));
    }
    write_u16(ROW_WARP_TABLE, 0);
    if (call_direct(f, 0x423F2D, lock_draw_target)) return true;
    g.eax = current_draw_target.get();
    if (call_direct(f, 0x423F38, render_frame)) return true;
    return call_direct(f, 0x423F3D, unlock_draw_target);
}
}  // namespace

// 0x423BE1 draw_object_meters: eax = the object. Energy, health and, beneath
// a surface in motion mode 2, the second gauge, each while above 2.0.
// Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_00423BE1() {
    LiftedFrame f = lifted_enter(0x423BE1);
    GuestContext& g = guest();
    if (stack_check(f, 28)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esi = g.eax;
    g.ebp = g.esp;
    g.esp -= 4;
    if (meters(f, g)) return;
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x423BE1, sub_00423BE1);

// 0x423CA7 start_wave_view: the two waves' amplitude and period tables, both
// phases 0, and the stepped row renderer. Preserves ebx, ecx, edx, esi, edi,
// ebp.
void sub_00423CA7() {
    LiftedFrame f = lifted_enter(0x423CA7);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    if (start_wave(f, g)) return;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x423CA7, sub_00423CA7);

// 0x423DC8 render_wave_frame: advances both phases, writes the 600 row steps
// (entry 0 always 0) and renders a frame into current_draw_target inside
// the lock. Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_00423DC8() {
    LiftedFrame f = lifted_enter(0x423DC8);
    GuestContext& g = guest();
    if (stack_check(f, 52)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= WAVE_LOCALS;
    if (wave_frame(f, g)) return;
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x423DC8, sub_00423DC8);
