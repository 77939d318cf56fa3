// The HUD's gauge panel: health and energy bars whose opacity is the fire
// field, a third bar or a blinking level indicator with its marker.
#include <cmath>

#include "game/crt/crt.h"
#include "game/crt/x87.h"
#include "game/draw2d/draw2d.h"
#include "game/platform/platform.h"

namespace {
static UnitState unit;

inline constexpr uint32_t BAR_DIVISOR = 0x4C4BD4, THIRD_SCALE = 0x4C4BDC, BAR_SCALE = 0x4C4BE4,
                          BLINK_HIGH = 0x4C4BEC, BLINK_LOW = 0x4C4BF4, INDICATOR_OFFSET = 0x4C4BFC,
                          INDICATOR_DIVISOR = 0x4C4C04, INDICATOR_SCALE = 0x4C4C0C, INDICATOR_BAR_SCALE = 0x4C4C14;
inline constexpr uint32_t FULL_GAUGE = 0x42C80000;  // 100.0f
inline constexpr uint32_t FIRE_ROWS = 84, FIRE_ROW_BYTES = 64, FILL_ROW_BYTES = 128;
inline constexpr uint32_t FILL_BYTES = FIRE_ROWS * FILL_ROW_BYTES;  // what the copy reaches
// Above ebp (six saves, the return address): the six arguments.
inline constexpr uint32_t HEALTH = 28, ENERGY = 32, THIRD = 36, INDICATOR = 40, X = 44, Y = 48;
// Below ebp: the three levels and the flags.
inline constexpr uint32_t FIRST = 4, SECOND = 8, THIRD_LEVEL = 12, FLAGS = 16, LOCALS = 16;

double f64(uint32_t va) { return read_f64(va); }
double arg(uint32_t offset) { return static_cast<double>(read_f32(guest().ebp + offset)); }
// idiv: truncating toward zero (a divisor of 0 gives 0, where the guest
// would fault; the layout keeps the divisors at 1 or 2).
uint32_t sdiv(uint32_t a, uint32_t b) {
    return divide_i64_by_i32(static_cast<int32_t>(a) < 0 ? 0xFFFFFFFFu : 0u, a, b).quotient;
}

// value / divisor x scale, then chopped into the frame slot.
[[nodiscard]] bool level(LiftedFrame& f, ReturnVa site, double value, double divisor, double scale, uint32_t slot) {
    GuestContext& g = guest();
    const double q = value / divisor;
    fpu_load(q * scale);
    if (call_direct(f, site, float_to_int_chop)) return true;
    write_i32(g.ebp - slot, fistp32(unit, site.va));
    return false;
}

// A fill's pixels when its block holds every row the copy writes, else 0.
uint32_t fill_pixels(uint32_t record) {
    if (record == 0) return 0;
    const uint32_t pixels = read_u32(record + SPRITE_PIXELS);
    const int64_t w = static_cast<int32_t>(read_u32(record + SPRITE_WIDTH));
    const int64_t h = static_cast<int32_t>(read_u32(record + SPRITE_HEIGHT));
    if (pixels == 0 || w < 0 || h < 0 || 2 * w * h + BANK_PIXEL_SLACK < FILL_BYTES) return 0;
    return pixels;
}

void leave(LiftedFrame& f) {
    GuestContext& g = guest();
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f, 24);
}
}  // namespace

// 0x427AE9 copy_fire_to_gauge_fills: fire columns 25..56 into the alpha
// bytes of the first fill's columns 0..31, columns 10..41 into the second
// fill's columns 32..63, rows 0..83. A fill whose block is too small for
// that (or whose look-up failed) is skipped. Keeps every register but eax.
void sub_00427AE9() {
    LiftedFrame f = lifted_enter(0x427AE9);
    if (stack_check(f, 0x24)) return;
    const uint32_t first = fill_pixels(read_u32(GAUGE_IMAGE_BLOCK + UI_OVERLAY_A));
    const uint32_t second = fill_pixels(read_u32(GAUGE_IMAGE_BLOCK + UI_OVERLAY_B));
    for (uint32_t r = 0; r < FIRE_ROWS; ++r) {
        for (uint32_t c = 10; c <= 41; ++c) {
            const uint32_t at = FILL_ROW_BYTES * r + 2 * (c - 10);
            if (first != 0) write_u8(first + 1 + at, read_u8(FIRE_BUFFER + FIRE_ROW_BYTES * r + c + 15));
            if (second != 0) write_u8(second + 0x41 + at, read_u8(FIRE_BUFFER + FIRE_ROW_BYTES * r + c));
        }
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x427AE9, sub_00427AE9);

// 0x427859 draw_gauge_panel: stack health, energy, third value, indicator
// value (f32), x, y; removes them. A fall of health or a rise of energy by
// more than 1.0 shows the alternate fill for this call; a third value of
// 0.0 (or NaN) shows the indicator. Nothing is drawn that needs a sprite
// whose name was not found. Keeps every register but eax.
void sub_00427859() {
    LiftedFrame f = lifted_enter(0x427859);
    GuestContext& g = guest();
    if (stack_check(f, 0x40)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= LOCALS;
    write_u32(GAUGE_IMAGE_BLOCK + UI_X, read_u32(g.ebp + X));
    write_u32(GAUGE_IMAGE_BLOCK + UI_Y, read_u32(g.ebp + Y));
    uint32_t flags = static_cast<int32_t>(screen_width.get()) > 400 ? 0u : 1u;
    if (static_cast<int32_t>(screen_height.get()) < 400) flags |= 0x100;
    write_u32(g.ebp - FLAGS, flags);

    const double health = arg(HEALTH), energy = arg(ENERGY);
    const double fall = static_cast<double>(gauge1_previous.get()) - health;
    if (above_or_unordered(fall, 1.0)) {
        write_u32(gauge1_previous.va, read_u32(g.ebp + HEALTH));
        if (at_most_ordered(health, 0.0)) {
            write_u32(gauge1_previous.va, FULL_GAUGE);
            write_u32(gauge2_previous.va, FULL_GAUGE);
        }
        write_u32(GAUGE_IMAGE_BLOCK + UI_OVERLAY_A, gauge_pair_record(5));
    }
    const double previous2 = gauge2_previous.get();
    if (below_or_unordered(energy, previous2)) {
        write_u32(gauge2_previous.va, read_u32(g.ebp + ENERGY));
    } else {
        const double rise = energy - previous2;
        if (above_or_unordered(rise, 1.0)) {
            write_u32(gauge2_previous.va, read_u32(g.ebp + ENERGY));
            write_u32(GAUGE_IMAGE_BLOCK + UI_OVERLAY_B, gauge_pair_record(6));
        }
    }
    if (call_direct(f, 0x42796A, copy_fire_to_gauge_fills)) return;

    const double third = arg(THIRD);  // read after the call, as the guest loads it
    const bool panel = read_u32(GAUGE_IMAGE_BLOCK + UI_BASE) != 0 && read_u32(GAUGE_IMAGE_BLOCK + UI_OVERLAY_A) != 0 &&
                       read_u32(GAUGE_IMAGE_BLOCK + UI_OVERLAY_B) != 0;
    if (!equal_or_unordered(third, 0.0)) {
        if (level(f, 0x427993, arg(THIRD), f64(BAR_DIVISOR), f64(THIRD_SCALE), THIRD_LEVEL)) return;
        if (level(f, 0x4279A9, arg(ENERGY), f64(BAR_DIVISOR), f64(BAR_SCALE), SECOND)) return;
        if (level(f, 0x4279BF, arg(HEALTH), f64(BAR_DIVISOR), f64(BAR_SCALE), FIRST)) return;
        if (panel && read_u32(GAUGE_IMAGE_BLOCK + UI_OVERLAY_C) != 0) {
            g.eax = read_u32(g.ebp - FIRST);
            g.ebx = read_u32(g.ebp - SECOND);
            g.ecx = read_u32(g.ebp - THIRD_LEVEL);
            g.edx = 0;
            g.edi = read_u32(g.ebp - FLAGS);
            g.esi = GAUGE_IMAGE_BLOCK;
            if (call_direct(f, 0x4279E3, ui_image_copy)) return;
        }
    } else {
        const double value = arg(INDICATOR);
        const bool high = at_least_ordered(value, f64(BLINK_HIGH));
        const bool inside = !high && above_ordered(value, f64(BLINK_LOW));
        if (inside) indicator_blink.set(0);
        else indicator_blink.set(indicator_blink.get() ^ 1u);
        write_u32(g.ebp - FLAGS, read_u32(g.ebp - FLAGS) | (indicator_blink.get() << 16));
        if (level(f, 0x427A3B, value + f64(INDICATOR_OFFSET), f64(INDICATOR_DIVISOR), f64(INDICATOR_SCALE),
                  THIRD_LEVEL))
            return;
        if (level(f, 0x427A51, arg(ENERGY), f64(INDICATOR_OFFSET), f64(INDICATOR_BAR_SCALE), SECOND)) return;
        if (level(f, 0x427A67, arg(HEALTH), f64(INDICATOR_OFFSET), f64(INDICATOR_BAR_SCALE), FIRST)) return;
        if (panel) {
            g.eax = read_u32(g.ebp - FIRST);
            g.ebx = read_u32(g.ebp - SECOND);
            g.ecx = read_u32(g.ebp - THIRD_LEVEL);
            g.edx = 1;
            g.edi = read_u32(g.ebp - FLAGS);
            g.esi = GAUGE_IMAGE_BLOCK;
            if (call_direct(f, 0x427A8B, ui_image_copy)) return;
        }
        if (gauge_pair_record(7) != 0) {
            const uint32_t indicator = read_u32(g.ebp - THIRD_LEVEL);
            guest_push32(read_u32(g.ebp + Y) + sdiv(77 - indicator, ui_scale_y.get()));
            g.eax = read_u32(GAUGE_PAIR_BANK[6]);
            g.edx = read_u32(GAUGE_PAIR_INDEX[6]);
            g.ebx = 0;
            g.ecx = read_u32(g.ebp + X) + sdiv(30, ui_scale_x.get());
            if (call_direct(f, 0x427AC9, draw_ui_sprite)) return;
        }
    }
    write_u32(GAUGE_IMAGE_BLOCK + UI_OVERLAY_A, gauge_pair_record(2));
    write_u32(GAUGE_IMAGE_BLOCK + UI_OVERLAY_B, gauge_pair_record(3));
    leave(f);
}
LIFTED_FUNCTION(0x427859, sub_00427859);
