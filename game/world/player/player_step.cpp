// The step every motion mode shares: the node-list upkeep, depth damage, the
// surface camera and the second gauge, the Space toggles and the energy.
#include "game/draw2d/palette/palette_inputs.h"
#include "game/render/render.h"
#include "game/loading/accessories/accessories.h"
#include "game/world/location/surface_level.h"
#include "game/world/world.h"

namespace {
// These amounts are kept as the bit patterns of floats because they are pushed as plain 32-bit
// stack words.
inline constexpr uint32_t DEPTH_DAMAGE_BITS = 0x42200000;  // 40.0
inline constexpr uint32_t EMPTY_GAUGE_DAMAGE_BITS = 0x41F00000;  // 30.0
inline constexpr uint32_t NOTICE_TIME_BITS = 0x42B40000;  // 90.0
inline constexpr float REFILLED_GAUGE = 40.0f, ENERGY_CAP = 120.0f, GAUGE_CAP = 100.0f;
// The two thresholds lie 200 apart, so small movements around the surface don't flip the view back
// and forth. With a surface level of 1000 they are 1150 and 950; a larger y is deeper.
inline constexpr int32_t DEEP_OFFSET = 150, CLEAR_OFFSET = 50;
inline constexpr uint32_t CAMERA_RESET = 0x2B;

bool y_beyond(uint32_t o, int32_t level) { return above_ordered(read_f64(o + GOBJ_Y), static_cast<double>(level)); }
bool y_before(uint32_t o, int32_t level) { return below_ordered(read_f64(o + GOBJ_Y), static_cast<double>(level)); }
// Adds as unsigned so that an extreme level wraps instead of overflowing a signed integer.
int32_t deep_bound() { return static_cast<int32_t>(static_cast<uint32_t>(surface_level.get()) + DEEP_OFFSET); }
int32_t clear_bound() { return static_cast<int32_t>(static_cast<uint32_t>(surface_level.get()) - CLEAR_OFFSET); }

// The amount travels on the guest stack and the object in eax. The callee has to remove the
// amount, because the entry function pops its saves without resetting esp.
[[nodiscard]] bool damage(LiftedFrame& f, GuestContext& g, ReturnVa site, uint32_t amount_bits) {
    guest_push32(amount_bits);
    g.eax = g.esi;
    return call_direct(f, site, damage_object);
}

[[nodiscard]] bool camera_reset(LiftedFrame& f, GuestContext& g, ReturnVa site) {
    g.eax = CAMERA_RESET;
    g.edx = 0;
    g.ebx = 0;
    return call_direct(f, site, post_camera_command);
}

// Step 4: the camera and the row renderer at the two surface thresholds.
[[nodiscard]] bool surface_view(LiftedFrame& f, GuestContext& g) {
    const uint32_t o = g.esi;
    const uint32_t mode = read_u32(o + GOBJ_MOTION_MODE);
    // Tests position and mode only, not player_submerged, so it acts again in each frame in which
    // both still hold.
    if (y_beyond(o, deep_bound()) && (mode == MOTION_GROUND || mode == MOTION_FLIGHT)) {
        if (camera_reset(f, g, 0x423440)) return true;
        player_submerged.set(1);
    }
    // The mode is read again from the object here, since the camera call above may have run in
    // between.
    if (y_before(o, clear_bound()) && read_u32(o + GOBJ_MOTION_MODE) == MOTION_BENEATH) {
        if (camera_reset(f, g, 0x423476)) return true;
        g.eax = 0;
        if (call_direct(f, 0x42347D, select_end_of_frame)) return true;
        player_submerged.set(0);
    }
    return false;
}

// Step 6: Space toggles the stance latch; with Alt and Ctrl also the
// proximity option, with its notice.
[[nodiscard]] bool space_press(LiftedFrame& f, GuestContext& g) {
    // Both bits are required, so holding Space down toggles once and not in every frame.
    if ((read_u8(CONTROL_SPACE) & (CONTROL_HELD | CONTROL_CHANGED)) != (CONTROL_HELD | CONTROL_CHANGED)) return false;
    if ((read_u8(CONTROL_ALT) & CONTROL_HELD) && (read_u8(CONTROL_CTRL) & CONTROL_HELD)) {
        // Clears the whole word, so Alt reads as neither held nor released until the word is next
        // updated.
        write_u32(CONTROL_ALT, 0);
        // The notice announces the state being entered: an option of 0 shows the off notice and
        // then becomes 1, which makes proximity_range use a range of 0.
        const bool was_off = proximity_stance_off.get() == 0;
        guest_push32(NOTICE_TIME_BITS);
        g.eax = was_off ? STANCE_OFF_NOTICE : STANCE_ON_NOTICE;
        if (call_direct(f, was_off ? ReturnVa::at(0x423547) : ReturnVa::at(0x42356B), show_timed_message))
            return true;
        proximity_stance_off.set(was_off ? 1 : 0);
    }
    const uint32_t o = g.esi;
    // Reached with or without Alt and Ctrl. Latch and stance change together so the stance is
    // right at once; in later frames stance_and_hold copies it from the latch.
    if (read_u8(o + GOBJ_BYTE_AD) & GOBJ_AD_STANCE_LATCH) {
        write_u8(o + GOBJ_BYTE_AD, read_u8(o + GOBJ_BYTE_AD) & static_cast<uint8_t>(~GOBJ_AD_STANCE_LATCH));
        write_u8(o + GOBJ_BYTE_AC, read_u8(o + GOBJ_BYTE_AC) & static_cast<uint8_t>(~GOBJ_AC_READY_STANCE));
    } else {
        write_u8(o + GOBJ_BYTE_AD, read_u8(o + GOBJ_BYTE_AD) | GOBJ_AD_STANCE_LATCH);
        write_u8(o + GOBJ_BYTE_AC, read_u8(o + GOBJ_BYTE_AC) | GOBJ_AC_READY_STANCE);
    }
    return false;
}

void energy_and_limits(uint32_t o) {
    const uint32_t p = current_project.get();
    const double r = (static_cast<double>(read_i32(p + PROJ_ENERGY_REGEN)) * frame_delta.get()) * energy_regen_factor.get();
    // In flight this comes after the mode routine's drain and its test for empty energy, so
    // regeneration can't prevent the flight from ending in the same frame.
    write_f32(o + GOBJ_ENERGY, static_cast<float>(r + static_cast<double>(read_f32(o + GOBJ_ENERGY))));
    // The limit tested and the value stored are separate: energy above energy_limit becomes 120,
    // whatever the limit is.
    if (above_ordered(read_f32(o + GOBJ_ENERGY), energy_limit.get())) write_f32(o + GOBJ_ENERGY, ENERGY_CAP);
    if (below_ordered(read_f32(o + GOBJ_ENERGY), 0.0)) write_u32(o + GOBJ_ENERGY, 0);
    // Only the upper end is handled here; the drain in body deals with a gauge at or below 0.
    if (above_ordered(read_f32(o + GOBJ_GAUGE), gauge_limit.get())) write_f32(o + GOBJ_GAUGE, GAUGE_CAP);
}

[[nodiscard]] bool body(LiftedFrame& f, GuestContext& g) {
    // Alternates between 0 and 1, one change per step.
    player_step_parity.set((player_step_parity.get() + 1) & 1);
    g.eax = g.esi;
    if (call_direct(f, 0x4233BA, update_accessory_c)) return true;
    g.eax = g.esi;
    if (call_direct(f, 0x4233C2, update_accessory_a)) return true;
    g.eax = g.esi;
    if (call_direct(f, 0x4233CA, update_accessory_b)) return true;
    const int32_t depth = read_i32(current_project.get() + PROJ_DAMAGE_DEPTH);
    // A depth of 0 turns this off. Otherwise each step past it deals 40, not scaled by the frame's
    // time.
    if (depth != 0 && y_beyond(g.esi, depth) && damage(f, g, 0x423400, DEPTH_DAMAGE_BITS)) return true;
    // A surface level of 0 means there is no surface, which skips both the view change and the
    // gauge drain.
    if (surface_level.get() != 0 && surface_view(f, g)) return true;
    if (surface_level.get() != 0 && y_beyond(g.esi, deep_bound())) {
        const uint32_t o = g.esi;
        const double p = (static_cast<double>(read_i32(current_project.get() + PROJ_GAUGE_DRAIN)) * frame_delta.get()) *
                         gauge_drain_factor.get();
        write_f32(o + GOBJ_GAUGE, static_cast<float>(static_cast<double>(read_f32(o + GOBJ_GAUGE)) - p));
        if (at_most_ordered(read_f32(o + GOBJ_GAUGE), 0.0)) {
            // A gauge of 0.5 with a drain of 1 falls to -0.5, is set to 40 and costs 30 damage.
            // The return ends the step there, so Space and the energy update are skipped in that
            // frame.
            write_f32(o + GOBJ_GAUGE, REFILLED_GAUGE);
            return damage(f, g, 0x4234F0, EMPTY_GAUGE_DAMAGE_BITS);
        }
    }
    if (space_press(f, g)) return true;
    energy_and_limits(g.esi);
    return false;
}
}  // namespace

// 0x423399 player_step_common: eax = the controlled object. Preserves ebx,
// ecx, edx, esi, edi, ebp.
void sub_00423399() {
    LiftedFrame f = lifted_enter(0x423399);
    GuestContext& g = guest();
    // 24 bytes are the six 4-byte saves; this function has no locals.
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esi = g.eax;
    if (body(f, g)) return;
    // esp isn't restored from ebp first, so every call in body must leave the stack level.
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x423399, sub_00423399);
