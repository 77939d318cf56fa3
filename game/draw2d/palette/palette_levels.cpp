// The palette levels at location entry: the start of the level fade, the
// first publication of every added actor, the particle palette mark and the
// effect lights of the objects that carry one.
#include <cstring>

#include "game/draw2d/draw2d.h"
#include "game/draw2d/palette/palette_inputs.h"

namespace {
inline constexpr uint32_t LEVELS_SAVES = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI;
inline constexpr uint32_t DEFAULT_LIGHT_VALUE = 2000;
inline constexpr uint32_t OBJECT_LIGHT_KIND = 1;

uint32_t float_bits(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// step = (target - fade) / remaining, in double, stored as f32.
float fade_step(uint32_t target, float fade, float remaining) {
    const double difference = static_cast<double>(static_cast<int32_t>(target)) - static_cast<double>(fade);
    return static_cast<float>(difference / static_cast<double>(remaining));
}
}  // namespace

// 0x42D824 update_palette_levels: starts the fade of the three levels
// toward their targets over the location's duration (none for a zero
// duration), clears the offsets under an active effect light, publishes
// every added actor at phase 0, marks the particle palette and attaches the
// object lights. Keeps every register but eax.
void sub_0042D824() {
    LiftedFrame f = lifted_enter(0x42D824);
    GuestContext& g = guest();
    guest_push_registers(LEVELS_SAVES);
    const double duration = static_cast<int32_t>(palette_fade_duration.get());
    palette_fade_remaining.set(static_cast<float>(duration * palette_fade_time_scale.get()));
    if ((float_bits(palette_fade_remaining.get()) & 0x7FFFFFFFu) != 0) {
        palette_fade_red.set(static_cast<float>(static_cast<int32_t>(palette_level_red.get())));
        palette_fade_green.set(static_cast<float>(static_cast<int32_t>(palette_level_green.get())));
        palette_fade_blue.set(static_cast<float>(static_cast<int32_t>(palette_level_blue.get())));
        const float remaining = palette_fade_remaining.get();
        palette_step_red.set(fade_step(palette_target_red.get(), palette_fade_red.get(), remaining));
        palette_step_green.set(fade_step(palette_target_green.get(), palette_fade_green.get(), remaining));
        palette_step_blue.set(fade_step(palette_target_blue.get(), palette_fade_blue.get(), remaining));
    }
    if (effect_lights_active.get() != 0) {
        palette_offset_red.set(0);
        palette_offset_green.set(0);
        palette_offset_blue.set(0);
    }
    palette_phase.set(0);
    for (g.esi = 0; g.esi < PALETTE_ACTOR_COUNT; ++g.esi) {
        g.eax = palette_actor(g.esi);
        if (!(read_u8(g.eax + PA_FLAGS) & PA_ADDED)) continue;
        g.edx = palette_offset_red.get();
        g.ebx = palette_offset_green.get();
        g.ecx = palette_offset_blue.get();
        if (call_direct(f, 0x42D8F9, update_actor_palette)) return;
    }
    if (call_direct(f, 0x42D915, mark_particle_palette)) return;
    if (call_direct(f, 0x42D91A, attach_object_lights)) return;
    guest_pop_registers(LEVELS_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42D824, sub_0042D824);

// 0x42EE5E attach_object_lights: every active object that carries a light
// asks for an effect light of kind 1 and value 2000 (the player: the
// project's light value when set); object_lights_present = 1 when one
// asked. Keeps every register but eax.
void sub_0042EE5E() {
    LiftedFrame f = lifted_enter(0x42EE5E);
    GuestContext& g = guest();
    guest_push_registers(LEVELS_SAVES);
    object_lights_present.set(0);
    for (g.esi = 0; static_cast<int32_t>(g.esi) < static_cast<int32_t>(active_object_count.get()); ++g.esi) {
        g.eax = read_u32(ACTIVE_OBJECT_LIST + 4 * g.esi);
        if (!(read_u32(g.eax + OBJECT_FLAGS) & OBJECT_CARRIES_LIGHT)) continue;
        g.ebx = DEFAULT_LIGHT_VALUE;
        const uint32_t player_value = read_u32(current_project.get() + PROJECT_PLAYER_LIGHT_VALUE);
        if (g.eax == PLAYER_OBJECT && player_value != 0) g.ebx = player_value;
        g.edx = OBJECT_LIGHT_KIND;
        if (call_direct(f, 0x42EED8, attach_effect_light)) return;
        object_lights_present.set(1);
    }
    guest_pop_registers(LEVELS_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42EE5E, sub_0042EE5E);
