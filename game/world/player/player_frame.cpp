// The player's share of the normal world frame: the turn boost, the
// proximity and named-opponent flags with their hold time, the look mode and
// the motion-mode routine, then the step all modes share.
#include <bit>

#include "game/crt/x87.h"
#include "game/loading/accessories/accessories.h"
#include "game/system/system_globals.h"
#include "game/world/world.h"

namespace {
// Below ebp, under the six saves.
inline constexpr uint32_t LOCALS = 0x2C;
// Each value is a distance down from ebp, so a slot starts at ebp minus the offset. L_BEARING is
// the lowest and holds 8 bytes: from ebp - 0x2C it runs up to L_DZ at ebp - 0x24, which uses up
// LOCALS exactly. A new local needs a larger LOCALS and a larger stack check.
inline constexpr uint32_t L_DISTANCE = 0x04, L_RANGE = 0x08, L_NEAR = 0x0C, L_NAMED = 0x10, L_INDEX = 0x14,
                          L_OPPONENT = 0x18, L_DX = 0x1C, L_DY = 0x20, L_DZ = 0x24, L_BEARING = 0x2C;  // f64
// Must stay above the largest range, 2500, so that a scan that finds no opponent to measure can't
// count as within range.
inline constexpr float NO_OPPONENT_DISTANCE = 100000.0f;
inline constexpr float RANGE_PLAIN = 800.0f, RANGE_LIST_A = 1500.0f, RANGE_LIST_B_OR_C = 2500.0f;
inline constexpr float HOLD_TIME = 60.0f;
inline constexpr uint32_t INSERT_KEY = 0x2D;
inline constexpr int32_t MOUNT_STEP = 200;
inline constexpr uint32_t PREFIX_LENGTH = 3;

uint32_t local(GuestContext& g, uint32_t offset) { return g.ebp - offset; }
void set_bit(uint32_t va, uint8_t bit) { write_u8(va, read_u8(va) | bit); }
void clear_bit(uint32_t va, uint8_t bit) { write_u8(va, read_u8(va) & static_cast<uint8_t>(~bit)); }
bool held(uint32_t word) { return (read_u8(word) & CONTROL_HELD) != 0; }

// Reloads eax from esi because the previous call may have left its result there. A true result has
// to be passed straight up: every caller returns at once, and the entry function then skips its
// register restore.
[[nodiscard]] bool call_object(LiftedFrame& f, GuestContext& g, ReturnVa site, LiftedFn fn) {
    g.eax = g.esi;
    return call_direct(f, site, fn);
}

// Step 4 past the gathering: the nearest opponent all around, outside the
// bearing window ahead, sets the boost.
[[nodiscard]] bool turn_boost_test(LiftedFrame& f, GuestContext& g) {
    // The outcome goes into turn_boost, not into the return value, which only reports that a call
    // asked to unwind.
    const uint32_t o = g.esi;
    if (read_i32(o + GOBJ_OPPONENT_COUNT) <= 0) return false;
    const uint32_t a = read_u32(o + GOBJ_ACTION);
    // The mask drops bit 0, so actions 44 and 45 both match.
    if (a == 4 || a == 5 || (a & 0xFFFE) == 44) return false;
    // Only the first list entry is looked at; if it fails a test below, no later one is tried.
    const uint32_t n = read_u32(o + GOBJ_OPPONENTS);
    if (at_least_ordered(0.0, read_f32(n + GOBJ_HEALTH))) return false;
    if (at_least_ordered(read_f32(n + GOBJ_NEIGHBOUR_DISTANCE), turn_boost_distance.get())) return false;
    if (read_i32(n + GOBJ_STRENGTH_FACTOR) <= 1) return false;
    // Arguments go on the stack last one first: the address for the result, then z, then x, both
    // coordinates as 8-byte doubles. The bearing comes back through L_BEARING.
    guest_push32(local(g, L_BEARING));
    g.esp -= 8;
    write_f64(g.esp, read_f64(n + GOBJ_Z));
    g.esp -= 8;
    write_f64(g.esp, read_f64(n + GOBJ_X));
    g.eax = o;
    if (call_direct(f, 0x4237F9, object_bearing_to_point)) return true;
    const double b = read_f64(local(g, L_BEARING));
    // The window includes both of its ends, so a bearing equal to either limit doesn't set the
    // boost.
    if (above_ordered(b, turn_boost_bearing_high.get()) || !at_least_ordered(b, turn_boost_bearing_low.get()))
        turn_boost.set(1);
    return false;
}

// Leaves the range for opponent_scan in L_RANGE. Later writes win: accessory a alone gives 1500,
// while b or c gives 2500 whether or not a is active.
[[nodiscard]] bool proximity_range(LiftedFrame& f, GuestContext& g) {
    write_u32(local(g, L_NEAR), 0);
    write_f32(local(g, L_RANGE), RANGE_PLAIN);
    if (call_object(f, g, 0x423830, accessory_a_is_active)) return true;
    if (g.eax != 0) write_f32(local(g, L_RANGE), RANGE_LIST_A);
    if (call_object(f, g, 0x42384A, accessory_c_is_active)) return true;
    if (g.eax != 0) write_f32(local(g, L_RANGE), RANGE_LIST_B_OR_C);
    if (call_object(f, g, 0x423864, accessory_b_is_active)) return true;
    if (g.eax != 0) write_f32(local(g, L_RANGE), RANGE_LIST_B_OR_C);
    // Must come last to override the accessories. The scan needs a distance strictly below the
    // range, and no square root is below 0, so this turns the proximity test off; a hold time
    // already running still counts down.
    if (proximity_stance_off.get() == 1) write_f32(local(g, L_RANGE), 0.0f);
    return false;
}

// Step 7: the named-opponent test up to the first opponent of strength 1 or
// more, whose distance decides the proximity flag.
[[nodiscard]] bool opponent_scan(LiftedFrame& f, GuestContext& g) {
    write_u32(local(g, L_NAMED), 0);
    // Stays in place when the list is empty or no entry has a strength of 1 or more.
    write_f32(local(g, L_DISTANCE), NO_OPPONENT_DISTANCE);
    for (write_u32(local(g, L_INDEX), 0);
         read_i32(local(g, L_INDEX)) < read_i32(g.esi + GOBJ_OPPONENT_COUNT);
         write_u32(local(g, L_INDEX), read_u32(local(g, L_INDEX)) + 1)) {
        // The entry is kept in a stack slot and read back after the call, since eax, edx and ebx
        // are taken up by the call's arguments and result.
        write_u32(local(g, L_OPPONENT), read_u32(g.esi + GOBJ_OPPONENTS + 4 * read_u32(local(g, L_INDEX))));
        g.eax = read_u32(local(g, L_OPPONENT)) + GOBJ_NAME;
        g.edx = NAMED_OPPONENT_PREFIX;
        g.ebx = PREFIX_LENGTH;
        if (call_direct(f, 0x4238B5, crt_strncmp)) return true;
        const uint32_t n = read_u32(local(g, L_OPPONENT));
        // crt_strncmp gives 0 when the first three characters match. The flag is never cleared
        // inside the loop, so one close match is enough.
        if (g.eax == 0 && !at_least_ordered(read_f32(n + GOBJ_NEIGHBOUR_DISTANCE), named_opponent_distance.get()))
            write_u32(local(g, L_NAMED), 1);
        // Weak entries count for the name test only. With strengths 0, 0, 2 the first two are
        // tested by name, the third is tested by name and measured, and the loop ends there.
        if (read_i32(n + GOBJ_STRENGTH_FACTOR) < 1) continue;
        // Written only when such an opponent is found; otherwise the field keeps its earlier
        // value.
        write_u32(g.esi + GOBJ_OPPONENT, n);
        // The differences are rounded to single precision in their slots and read back from there,
        // so computing straight in doubles could change the result.
        write_f32(local(g, L_DX), static_cast<float>(read_f64(n + GOBJ_X) - read_f64(g.esi + GOBJ_X)));
        write_f32(local(g, L_DY), static_cast<float>(read_f64(n + GOBJ_Y) - read_f64(g.esi + GOBJ_Y)));
        write_f32(local(g, L_DZ), static_cast<float>(read_f64(n + GOBJ_Z) - read_f64(g.esi + GOBJ_Z)));
        const double dx = read_f32(local(g, L_DX)), dy = read_f32(local(g, L_DY)), dz = read_f32(local(g, L_DZ));
        const double w = proximity_vertical_weight.get();
        // Only the vertical part is weighted. With dx = 30, dy = 0 and dz = 40 the sum is 2500 and
        // the distance 50.
        const double s = ((dy * w) * dy + dx * dx) + dz * dz;
        g.esp -= 8;
        write_f64(g.esp, s);
        if (call_direct(f, 0x423943, crt_sqrt)) return true;
        write_f32(local(g, L_DISTANCE), static_cast<float>(fpu_unload()));
        if (!at_least_ordered(read_f32(local(g, L_DISTANCE)), read_f32(local(g, L_RANGE))))
            write_u32(local(g, L_NEAR), 1);
        break;
    }
    return false;
}

// Steps 8 and 9: the ready stance, the opponent-near flag and the hold time.
void stance_and_hold(GuestContext& g) {
    // Needs L_DISTANCE and L_RANGE from the two steps before it. The hold time prolongs only the
    // object's flag: L_NEAR stays 0 during the hold, and that is what the motion-mode routine
    // receives.
    const uint32_t o = g.esi;
    if (read_u8(o + GOBJ_BYTE_AD) & GOBJ_AD_STANCE_LATCH)
        set_bit(o + GOBJ_BYTE_AC, GOBJ_AC_READY_STANCE);
    else
        clear_bit(o + GOBJ_BYTE_AC, GOBJ_AC_READY_STANCE);
    const bool within = !at_least_ordered(read_f32(local(g, L_DISTANCE)), read_f32(local(g, L_RANGE)));
    // The exact comparison with 0 works because the countdown below replaces a negative remainder
    // by 0.
    if (within || proximity_hold_time.get() != 0.0f) {
        set_bit(o + GOBJ_BYTE_AC, GOBJ_AC_OPPONENT_NEAR);
        // Has to follow the latch copy above, which would otherwise clear the stance again on the
        // ground.
        if (read_u32(o + GOBJ_MOTION_MODE) == MOTION_GROUND) set_bit(o + GOBJ_BYTE_AC, GOBJ_AC_READY_STANCE);
        if (within) {
            proximity_hold_time.set(HOLD_TIME);
        } else {
            // Counts down by the frame's time: from 60 with a delta of 1 it lasts 60 frames. A
            // remainder of 0.5 becomes -0.5 and then 0; the flag is still set in that frame and is
            // cleared in the next.
            proximity_hold_time.set(
                static_cast<float>(static_cast<double>(proximity_hold_time.get()) - frame_delta.get()));
            if (above_ordered(0.0, proximity_hold_time.get())) proximity_hold_time.set(0.0f);
        }
    } else {
        clear_bit(o + GOBJ_BYTE_AC, GOBJ_AC_OPPONENT_NEAR);
    }
}

// Steps 11 and 12: the look mode or the motion-mode routine, then the
// common step.
[[nodiscard]] bool control(LiftedFrame& f, GuestContext& g) {
    const uint32_t o = g.esi;
    // While this bit is set the arrow keys turn the mount and no motion-mode routine runs, but the
    // common step still does.
    if (read_u8(KEY_STATES + INSERT_KEY) & 0x01) {
        if (call_direct(f, 0x4239F3, set_camera_flag)) return true;
        // The step is a fixed 200 per frame, not scaled by the frame's time. Left and right held
        // together cancel out, and the unsigned arithmetic wraps.
        if (held(CONTROL_LEFT)) write_u32(o + GOBJ_MOUNT_YAW, read_u32(o + GOBJ_MOUNT_YAW) - MOUNT_STEP);
        if (held(CONTROL_RIGHT)) write_u32(o + GOBJ_MOUNT_YAW, read_u32(o + GOBJ_MOUNT_YAW) + MOUNT_STEP);
        if (held(CONTROL_DOWN)) write_u32(o + GOBJ_MOUNT_PITCH, read_u32(o + GOBJ_MOUNT_PITCH) - MOUNT_STEP);
        if (held(CONTROL_UP)) write_u32(o + GOBJ_MOUNT_PITCH, read_u32(o + GOBJ_MOUNT_PITCH) + MOUNT_STEP);
        return call_object(f, g, 0x423A9A, player_step_common);
    }
    const uint32_t mode = read_u32(o + GOBJ_MOTION_MODE);
    g.eax = o;
    // All three routines take the proximity flag in edx; only the ground routine also gets the
    // named flag, in ebx. Any other mode goes straight to the common step.
    g.edx = read_u32(local(g, L_NEAR));
    if (mode == MOTION_GROUND) {
        g.ebx = read_u32(local(g, L_NAMED));
        if (call_direct(f, 0x423AC4, player_control_mode1)) return true;
    } else if (mode == MOTION_FLIGHT) {
        if (call_direct(f, 0x423ADE, player_control_mode3)) return true;
    } else if (mode == MOTION_BENEATH) {
        if (call_direct(f, 0x423AF8, player_control_mode2)) return true;
    }
    return call_object(f, g, 0x423B02, player_step_common);
}

[[nodiscard]] bool body(LiftedFrame& f, GuestContext& g) {
    const uint32_t modifiers = g.esi + GOBJ_BYTE_AF;
    // These four modifier bits last one frame: they are dropped before a motion-mode routine can
    // set its own, and the other four bits of the byte carry over.
    clear_bit(modifiers, 0x02);
    clear_bit(modifiers, 0x04);
    clear_bit(modifiers, 0x40);
    clear_bit(modifiers, 0x80);
    if (call_object(f, g, 0x4237A6, spawn_particle_burst)) return true;
    if (call_object(f, g, 0x4237AE, camera_noop_with_argument)) return true;
    // Reset first, because turn_boost_test only ever sets it.
    turn_boost.set(0);
    // The neighbours are gathered twice with this bit as the switch. turn_boost_test has to run
    // between the two, on the all-around list; the scan works on the second one.
    set_bit(g.esi + GOBJ_BYTE_AC, GOBJ_AC_GATHER_ALL_AROUND);
    if (call_object(f, g, 0x4237C7, gather_object_neighbours)) return true;
    if (turn_boost_test(f, g)) return true;
    clear_bit(g.esi + GOBJ_BYTE_AC, GOBJ_AC_GATHER_ALL_AROUND);
    if (call_object(f, g, 0x423818, gather_object_neighbours)) return true;
    // The order matters: the scan compares against this range, and stance_and_hold reads the
    // distance the scan leaves.
    if (proximity_range(f, g)) return true;
    if (opponent_scan(f, g)) return true;
    stance_and_hold(g);
    if (call_object(f, g, 0x4239E4, empty_player_hook)) return true;
    return control(f, g);
}
}  // namespace

// 0x423767 player_frame: eax = the controlled object. Preserves ebx, ecx,
// edx, esi, edi, ebp.
void sub_00423767() {
    LiftedFrame f = lifted_enter(0x423767);
    GuestContext& g = guest();
    // 68 bytes are six 4-byte saves plus the 44 bytes of LOCALS.
    if (stack_check(f, 68)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    // esi holds the object for the whole frame; the helpers above read it from there.
    g.esi = g.eax;
    g.ebp = g.esp;
    g.esp -= LOCALS;
    if (body(f, g)) return;
    // Drops the locals and whatever is left below them, so the pops start at the saved registers.
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x423767, sub_00423767);

// 0x423743 empty_player_hook: eax = an object, kept in a local and never
// read. Preserves every register.
void sub_00423743() {
    LiftedFrame f = lifted_enter(0x423743);
    GuestContext& g = guest();
    // 8 bytes: the saved ebp and one 4-byte local.
    if (stack_check(f, 8)) return;
    guest_push32(g.ebp);
    g.ebp = g.esp;
    g.esp -= 4;
    write_u32(g.ebp - 4, g.eax);
    g.esp = g.ebp;
    g.ebp = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x423743, sub_00423743);
