// The per-frame palette pass: the level fade, the object lights, the
// animated textures, the object tints and the flicker of the three palette
// offsets, which republishes every added actor.
#include <cstring>

#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/draw2d/palette/palette_inputs.h"

namespace {
UnitState unit;

inline constexpr uint32_t TIMER_SAVES = SAVE_EBX_TO_EBP;
inline constexpr uint32_t FLICKER_LOCALS = 12;  // the red, green and blue targets
inline constexpr uint32_t RANDOM_MASK = 0x7F;

uint32_t float_bits(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// fld fade; call float_to_int_chop; fistp level. True: the frame is gone.
bool chop_level(LiftedFrame& f, ReturnVa site, GuestGlobal<float> fade, GuestGlobal<uint32_t> level) {
    fpu_load(fade.get());
    if (call_direct(f, site, float_to_int_chop)) return true;
    level.set(static_cast<uint32_t>(fistp32(unit, site.va)));
    return false;
}

// fade = step * frame_delta + fade, in double, stored as f32.
void move_fade(GuestGlobal<float> fade, GuestGlobal<float> step) {
    const double moved = static_cast<double>(step.get()) * frame_delta.get();
    fade.set(static_cast<float>(moved + static_cast<double>(fade.get())));
}

// One channel's flicker target: level (+ the submerged level) + ((r * range)
// >> 7), wrapping.
uint32_t flicker_target(uint32_t r, uint32_t level, uint32_t range, uint32_t submerged_level) {
    if (player_submerged.get() != 0) {
        range += submerged_flicker_range.get();
        level += submerged_level;
    }
    return level + static_cast<uint32_t>(static_cast<int32_t>(r * range) >> 7);
}

// offset += (target - offset) >> 3, arithmetic.
void smooth_offset(GuestGlobal<uint32_t> offset, uint32_t target) {
    const uint32_t o = offset.get();
    offset.set(o + static_cast<uint32_t>(static_cast<int32_t>(target - o) >> 3));
}
}  // namespace

// 0x42F024 update_palette_timers: the per-frame palette pass of an unpaused
// frame. Keeps every register but eax.
void sub_0042F024() {
    LiftedFrame f = lifted_enter(0x42F024);
    guest_push_registers(TIMER_SAVES);
    if ((float_bits(palette_fade_remaining.get()) & 0x7FFFFFFFu) != 0) {
        const double remaining = static_cast<double>(palette_fade_remaining.get()) - frame_delta.get();
        palette_fade_remaining.set(static_cast<float>(remaining));
        if (palette_fade_remaining.get() < 0.0f) palette_fade_remaining.set(0.0f);
        move_fade(palette_fade_red, palette_step_red);
        move_fade(palette_fade_green, palette_step_green);
        move_fade(palette_fade_blue, palette_step_blue);
        if (chop_level(f, 0x42F0A3, palette_fade_red, palette_level_red)) return;
        if (chop_level(f, 0x42F0B7, palette_fade_green, palette_level_green)) return;
        if (chop_level(f, 0x42F0CB, palette_fade_blue, palette_level_blue)) return;
    }
    if (object_lights_present.get() != 0) {
        if (call_direct(f, 0x42F0E4, update_object_lights)) return;
    }
    if (scroll_textures_enabled.get() != 0) {
        if (call_direct(f, 0x42F0F4, scroll_palette_textures)) return;
    }
    if (blend_textures_enabled.get() != 0) {
        if (call_direct(f, 0x42F104, blend_palette_textures)) return;
    }
    if (palette_lighting_enabled.get() != 0) {
        if (call_direct(f, 0x42F114, refresh_object_tints)) return;
        if (call_direct(f, 0x42F119, flicker_palette_offsets)) return;
    }
    guest_pop_registers(TIMER_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42F024, sub_0042F024);

// 0x42EF2E update_object_lights: every active object that carries a light
// has its y shifted, its lights moved (the player's flicker around it), and
// its y shifted again; the two shifts are guest constants and each sum is
// rounded on its own. Keeps every register but eax.
void sub_0042EF2E() {
    LiftedFrame f = lifted_enter(0x42EF2E);
    GuestContext& g = guest();
    guest_push_registers(TIMER_SAVES);
    for (g.edi = 0; static_cast<int32_t>(g.edi) < static_cast<int32_t>(active_object_count.get()); ++g.edi) {
        g.esi = read_u32(ACTIVE_OBJECT_LIST + 4 * g.edi);
        if (!(read_u32(g.esi + OBJECT_FLAGS) & OBJECT_CARRIES_LIGHT)) continue;
        const bool player = g.esi == PLAYER_OBJECT;
        if (!player) {
            g.ebx = OBJECT_LIGHT_SHIFT;
        } else if (read_u32(current_project.get() + PROJECT_PLAYER_LIGHT_VALUE) != 0) {
            g.ebx = PLAYER_VALUED_LIGHT_SHIFT;
        } else {
            g.ebx = PLAYER_LIGHT_SHIFT;
        }
        write_f64(g.esi + OBJECT_Y, read_f64(g.esi + OBJECT_Y) + read_f64(g.ebx));
        g.eax = g.esi;
        if (player) {
            if (call_direct(f, 0x42EFC6, flicker_effect_lights)) return;
        } else {
            if (call_direct(f, 0x42EFF0, move_effect_lights)) return;
        }
        write_f64(g.esi + OBJECT_Y, read_f64(g.esi + OBJECT_Y) + read_f64(g.ebx + 8));
    }
    guest_pop_registers(TIMER_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42EF2E, sub_0042EF2E);

// 0x42DD54 refresh_object_tints: every active object whose tint follows a
// colour sample takes a new one. Keeps every register but eax.
void sub_0042DD54() {
    LiftedFrame f = lifted_enter(0x42DD54);
    GuestContext& g = guest();
    guest_push_registers(TIMER_SAVES);
    for (g.esi = 0; static_cast<int32_t>(g.esi) < static_cast<int32_t>(active_object_count.get()); ++g.esi) {
        g.eax = read_u32(ACTIVE_OBJECT_LIST + 4 * g.esi);
        if (!(read_u32(g.eax + OBJECT_FLAGS) & OBJECT_TINT_FOLLOWS_SAMPLE)) continue;
        if (call_direct(f, 0x42DD95, sample_surround_tint)) return;
    }
    guest_pop_registers(TIMER_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42DD54, sub_0042DD54);

// 0x42E5F2 flicker_palette_offsets: each offset moves an eighth of the way
// to a random target above its level (rand for red, green, blue in turn),
// every added actor is republished with the new offsets, and palette_phase
// steps on modulo 32. Keeps every register but eax.
void sub_0042E5F2() {
    LiftedFrame f = lifted_enter(0x42E5F2);
    GuestContext& g = guest();
    guest_push_registers(TIMER_SAVES);
    g.esp -= FLICKER_LOCALS;
    if (call_direct(f, 0x42E60A, crt_rand)) return;
    write_u32(g.esp + 0, flicker_target(g.eax & RANDOM_MASK, palette_level_red.get(), palette_flicker_range_red.get(),
                                        submerged_level_red.get()));
    if (call_direct(f, 0x42E64C, crt_rand)) return;
    write_u32(g.esp + 4, flicker_target(g.eax & RANDOM_MASK, palette_level_green.get(),
                                        palette_flicker_range_green.get(), submerged_level_green.get()));
    if (call_direct(f, 0x42E68E, crt_rand)) return;
    write_u32(g.esp + 8, flicker_target(g.eax & RANDOM_MASK, palette_level_blue.get(), palette_flicker_range_blue.get(),
                                        submerged_level_blue.get()));
    smooth_offset(palette_offset_red, read_u32(g.esp + 0));
    smooth_offset(palette_offset_green, read_u32(g.esp + 4));
    smooth_offset(palette_offset_blue, read_u32(g.esp + 8));
    for (g.esi = 0; g.esi < PALETTE_ACTOR_COUNT; ++g.esi) {
        g.eax = palette_actor(g.esi);
        if (!(read_u8(g.eax + PA_FLAGS) & PA_ADDED)) continue;
        g.edx = palette_offset_red.get();
        g.ebx = palette_offset_green.get();
        g.ecx = palette_offset_blue.get();
        if (call_direct(f, 0x42E75E, update_actor_palette)) return;
    }
    palette_phase.set((palette_phase.get() + 1) & (PALETTE_ROWS - 1));
    g.esp += FLICKER_LOCALS;
    guest_pop_registers(TIMER_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42E5F2, sub_0042E5F2);
