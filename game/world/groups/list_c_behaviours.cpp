// What a grouped object does by its state bits: approach its goal point
// (and stop there, or face its target and open the choice ring, or attack
// it), with the line of sight that the distance attack needs.
#include <cstring>

#include "game/app/app_globals.h"
#include "game/collision/collision.h"
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/world/world.h"

namespace {

// The approach's turn thresholds: ground (mode 1) and free (modes 2, 3).
struct TurnThresholds {
    // Each field is the guest address of a double, read with read_f64 at each test, not the
    // threshold itself. Past up or down the object turns and may still travel in the same call;
    // past up_only or down_only the call ends after the turn.
    uint32_t up, up_only, down, down_only;
};
inline constexpr TurnThresholds GROUND_TURNS{0x4C3BDC, 0x4C3BE4, 0x4C3BEC, 0x4C3BF4};
inline constexpr TurnThresholds FREE_TURNS{0x4C3BFC, 0x4C3C04, 0x4C3C0C, 0x4C3C14};
// These constants down to HOLD_BACK_NEAR are guest addresses too. Comparing an angle or a distance
// with one directly, without read_f64, would compile and compare against the address.
inline constexpr uint32_t PITCH_UP_ABOVE = 0x4C3C1C, PITCH_DOWN_BELOW = 0x4C3C24;
inline constexpr uint32_t FACING_UPPER = 0x4C3C2C, FACING_LOWER = 0x4C3C34;
inline constexpr uint32_t WAY_WINDOW_LOW = 0x4C3C3C, WAY_WINDOW_HIGH = 0x4C3C44;
inline constexpr uint32_t GOAL_WINDOW_LOW = 0x4C3C4C, GOAL_WINDOW_HIGH = 0x4C3C54;
inline constexpr uint32_t ATTACK_TURN_UP = 0x4C3C5C, ATTACK_TURN_DOWN = 0x4C3C64;
inline constexpr uint32_t FORCED_PASS_FACTOR = 0x4C3C6C, HOLD_BACK_NEAR = 0x4C3C74;

inline constexpr uint32_t ACT_STOP = 0, ACT_WALK = 2, ACT_RUN = 4, ACT_GLIDE = 6, ACT_FLY = 8;
inline constexpr uint32_t ACT_PITCH_UP = 0x24, ACT_PITCH_DOWN = 0x26, ACT_TURN_UP = 0x3C, ACT_TURN_DOWN = 0x3D;
inline constexpr uint32_t ACT_ANSWER = 0x2B, ACT_BOLT = 0x1C, ACT_SHOT = 0x39;
inline constexpr uint32_t ATTACKS[4] = {0x10, 0x14, 0x12, 0x16};
// Upper bounds, exclusive, for the first three entries of ATTACKS; a draw at or above the last
// bound takes the fourth. A draw of 0x2000 is not below 0x1FFF but is below 0x3FFF, so it picks
// 0x14.
inline constexpr uint32_t ATTACK_LIMITS[3] = {0x1FFF, 0x3FFF, 0x5FFF};
// The bit pattern of the float, because the energy is compared as a signed integer in
// distance_attack.
inline constexpr uint32_t ENERGY_BOLT_MIN = 0x41A00000;  // 20.0
inline constexpr float ENERGY_AFTER_BOLT = 400.0f, ENERGY_AFTER_SHOT = 10.0f;
inline constexpr float HOLD_BACK_TIME = 90.0f, HOLD_BACK_FACTOR = 4.0f;
inline constexpr uint32_t ATTACK_MARGIN = 80;
inline constexpr uint32_t MAX_IMPACT = 64;
inline constexpr int32_t PITCH_LIMIT = 0x200;

// The approach's frame: the widened goal point, the differences, the
// distance, the two angles and the levelled pitch.
inline constexpr uint32_t LOCAL_GX = 0x00, LOCAL_GY = 0x08, LOCAL_GZ = 0x10;
// The slots from 0x00 to 0x40 are doubles, 8 bytes apart. LOCAL_LEVELLED is a 4-byte integer at
// the end, which makes the frame 0x4C bytes; a new slot has to raise APPROACH_FRAME as well.
inline constexpr uint32_t LOCAL_DX = 0x18, LOCAL_DY = 0x20, LOCAL_DZ = 0x28;
inline constexpr uint32_t LOCAL_DISTANCE = 0x30, LOCAL_BEARING = 0x38, LOCAL_PITCH_ANGLE = 0x40;
inline constexpr uint32_t LOCAL_LEVELLED = 0x48;
inline constexpr uint32_t APPROACH_FRAME = 0x4C;
inline constexpr uint32_t APPROACH_SAVES = SAVE_EBX | SAVE_ESI;

// The other behaviours keep one f64 angle at [esp].
inline constexpr uint32_t LOCAL_ANGLE = 0x00;
inline constexpr uint32_t ANGLE_FRAME = 0x08;

// A true result means the guest call is being unwound. The caller must then return at once,
// without finish, and so leaves the guest stack and registers as they are.
[[nodiscard]] bool apply(LiftedFrame& f, GuestContext& g, ReturnVa site, uint32_t object, uint32_t code) {
    g.eax = object;
    g.edx = code;
    return call_direct(f, site, object_apply_action);
}

// Pushes the point and the out slot and calls one of the angle routines.
[[nodiscard]] bool angle_to(LiftedFrame& f, GuestContext& g, ReturnVa site, LiftedFn routine, uint32_t object,
                            double x, double second, uint32_t out) {
    // The 20 bytes are two doubles and the out address. Nothing here adds them back, so the
    // routine has to remove them itself; the callers' esp-relative slots depend on it. The out
    // address is computed by the caller before this push and so still names the right slot. The
    // second coordinate is z for a bearing and y for a pitch.
    g.esp -= 20;
    write_f64(g.esp, x);
    write_f64(g.esp + 8, second);
    write_u32(g.esp + 0x10, out);
    g.eax = object;
    return call_direct(f, site, routine);
}

// sqrt of a value pushed on the guest stack; the root is stored at dest.
[[nodiscard]] bool root(LiftedFrame& f, GuestContext& g, ReturnVa site, double v, uint32_t dest) {
    // The argument is likewise left for crt_sqrt to remove. The result comes back on the FPU
    // stack, and fpu_unload must take it off even if a caller has no use for it.
    g.esp -= 8;
    write_f64(g.esp, v);
    if (call_direct(f, site, crt_sqrt)) return true;
    write_f64(dest, fpu_unload());
    return false;
}

// Reads the word as signed before widening, so 0xFFFFFFFF becomes -1.0 and not 4294967295.0.
double as_double(uint32_t v) { return static_cast<double>(static_cast<int32_t>(v)); }
bool has(uint32_t object, uint32_t byte, uint8_t bit) { return (read_u8(object + byte) & bit) != 0; }

// A chance in 128ths against a draw of rand.
bool passes(uint32_t v, uint32_t chance) { return divide_u64_by_u32(0, v << 7, 0x7FFF).quotient < chance; }

void finish(LiftedFrame& f, GuestContext& g, uint32_t frame, uint32_t saves, uint32_t result) {
    // The frame has to go first, since the saved registers lie directly above it on the guest
    // stack. The result in eax survives the pop because no caller lists eax among its saves.
    g.esp += frame;
    g.eax = result;
    guest_pop_registers(saves);
    lifted_return(f);
}

}  // namespace

// 0x41406F approach_goal_point: eax = object, edx = margin -> eax 0 when the
// object has arrived (or its motion mode is not 1..3), else 1. Steers by
// turn, pitch and travel actions; lifts off, lands and levels the pitch.
void sub_0041406F() {
    LiftedFrame f = lifted_enter(0x41406F);
    GuestContext& g = guest();
    if (stack_check(f, 0x60)) return;
    guest_push_registers(APPROACH_SAVES);
    g.esp -= APPROACH_FRAME;
    // The object and margin move to ebx and esi because apply and angle_to load eax and edx for
    // their own calls.
    g.ebx = g.eax;
    g.esi = g.edx;
    const uint32_t o = g.ebx;
    write_f64(g.esp + LOCAL_GX, static_cast<double>(read_f32(o + OBJ_GOAL_X)));
    write_f64(g.esp + LOCAL_GY, static_cast<double>(read_f32(o + OBJ_GOAL_Y)));
    write_f64(g.esp + LOCAL_GZ, static_cast<double>(read_f32(o + OBJ_GOAL_Z)));
    write_f64(g.esp + LOCAL_DX, read_f64(g.esp + LOCAL_GX) - read_f64(o + GO_X));
    write_f64(g.esp + LOCAL_DY, read_f64(g.esp + LOCAL_GY) - read_f64(o + GO_Y));
    write_f64(g.esp + LOCAL_DZ, read_f64(g.esp + LOCAL_GZ) - read_f64(o + GO_Z));
    // Slots are addressed from the current esp, so this is valid only while esp is back at the
    // base of the frame, not between a push and its call.
    auto local = [&](uint32_t slot) { return read_f64(g.esp + slot); };

    if (read_u32(o + OBJ_MOTION_MODE) == 1) {
        // Lifting off changes the mode to 3 but does not leave the ground path: the tests below
        // still run in this call. The free path is reached in the same call only if the object is
        // already within the arrival distance.
        if (has(g.ebx, OBJ_FLAGS_278, VERTICAL_HOLD) && has(g.ebx, OBJ_FLAGS_AB, MAY_FLY)) {
            write_u8(g.ebx + OBJ_FLAGS_278, read_u8(g.ebx + OBJ_FLAGS_278) | LIFT_OFF);
            if (apply(f, g, 0x4140E0, g.ebx, ACT_FLY)) return;
            write_u32(g.ebx + OBJ_MOTION_MODE, 3);
        }
        // On the ground only x and z count; a goal point far above or below can still be reached.
        if (root(f, g, 0x41410C, local(LOCAL_DZ) * local(LOCAL_DZ) + local(LOCAL_DX) * local(LOCAL_DX),
                 g.esp + LOCAL_DISTANCE))
            return;
        const double d = local(LOCAL_DISTANCE);
        // Beyond the steering range the object is reported as under way but gets no steering
        // action. A distance equal to the range still steers.
        if (!(as_double(read_u32(g.ebx + OBJ_STEERING_RANGE)) >= d)) return finish(f, g, APPROACH_FRAME, APPROACH_SAVES, 1);
        // Arrival is strict: with a goal radius of 100 and a margin of 80, a distance of 179 has
        // arrived and 180 has not. On arrival control drops to the mode test below, which answers
        // 0 for mode 1.
        if (!(as_double(read_u32(g.ebx + OBJ_GOAL_RADIUS) + g.esi) > d)) {
            if (angle_to(f, g, 0x414170, object_bearing_to_point, g.ebx, local(LOCAL_GX), local(LOCAL_GZ),
                         g.esp + LOCAL_BEARING))
                return;
            const double b = local(LOCAL_BEARING);
            if (b > read_f64(GROUND_TURNS.up)) {
                if (apply(f, g, 0x414190, g.ebx, ACT_TURN_UP)) return;
                if (local(LOCAL_BEARING) > read_f64(GROUND_TURNS.up_only))
                    return finish(f, g, APPROACH_FRAME, APPROACH_SAVES, 1);
            }
            if (local(LOCAL_BEARING) < read_f64(GROUND_TURNS.down)) {
                if (apply(f, g, 0x4141BA, g.ebx, ACT_TURN_DOWN)) return;
                if (local(LOCAL_BEARING) < read_f64(GROUND_TURNS.down_only))
                    return finish(f, g, APPROACH_FRAME, APPROACH_SAVES, 1);
            }
            // The turn has already been requested, so a large impact only holds back the travel
            // action. 64 still travels, 65 does not.
            if (read_u32(g.ebx + OBJ_IMPACT) > MAX_IMPACT) return finish(f, g, APPROACH_FRAME, APPROACH_SAVES, 1);
            uint32_t travel = ACT_WALK;
            // Running starts at twice the arrival distance. With radius 100 and margin 80 the
            // object runs from 360 upwards and walks from 180 to just under 360.
            if (has(g.ebx, OBJ_FLAGS_AB, MAY_RUN) &&
                !(as_double((read_u32(g.ebx + OBJ_GOAL_RADIUS) + g.esi) * 2) > local(LOCAL_DISTANCE)))
                travel = ACT_RUN;
            if (apply(f, g, 0x414225, g.ebx, travel)) return;
            return finish(f, g, APPROACH_FRAME, APPROACH_SAVES, 1);
        }
    }

    // The free path (and arrival on the ground).
    const uint32_t mode = read_u32(g.ebx + OBJ_MOTION_MODE);
    // The mode is read anew because the lift-off above may have set it to 3. An object still in
    // mode 1 here has arrived.
    if (mode != 2 && mode != 3) return finish(f, g, APPROACH_FRAME, APPROACH_SAVES, 0);
    // An impact while in mode 3 returns the object to mode 1. The rest of this call still follows
    // the free path; the ground path is taken from the next call on.
    if (mode == 3 && read_u32(g.ebx + OBJ_IMPACT) != 0) write_u32(g.ebx + OBJ_MOTION_MODE, 1);
    // The pitch is a 12-bit angle, so values from 0x800 up stand for negative ones: 0xF00 becomes
    // -0x100. Without this step the levelling would pull them the wrong way round.
    int32_t p = read_i32(g.ebx + OBJ_PITCH);
    if (p >= 0x800) p = static_cast<int32_t>(static_cast<uint32_t>(p) - 0x1000);
    // Takes a quarter off at every call: 0x100 becomes 0xC0, and -0x100 becomes -0xC0, stored as
    // 0xF40. The shift rounds down, so pitches of 1 to 3 stay put while small negative ones still
    // creep up to 0.
    p = static_cast<int32_t>(static_cast<uint32_t>(p) - static_cast<uint32_t>(p >> 2));
    write_u32(g.ebx + OBJ_PITCH, static_cast<uint32_t>(p) & 0xFFF);
    // The signed form is kept for the pitch limits below, where the masked field would make a
    // downward pitch look large and positive.
    write_i32(g.esp + LOCAL_LEVELLED, p);
    // Unlike the ground path, the distance here includes height.
    if (root(f, g, 0x4142D0,
             (local(LOCAL_DY) * local(LOCAL_DY) + local(LOCAL_DX) * local(LOCAL_DX)) + local(LOCAL_DZ) * local(LOCAL_DZ),
             g.esp + LOCAL_DISTANCE))
        return;
    // On this path the margin widens the steering range, while the arrival test that follows uses
    // the goal radius alone.
    if (!(as_double(read_u32(g.ebx + OBJ_STEERING_RANGE) + g.esi) >= local(LOCAL_DISTANCE)))
        return finish(f, g, APPROACH_FRAME, APPROACH_SAVES, 1);
    if (as_double(read_u32(g.ebx + OBJ_GOAL_RADIUS)) > local(LOCAL_DISTANCE))
        return finish(f, g, APPROACH_FRAME, APPROACH_SAVES, 0);
    if (angle_to(f, g, 0x414337, object_bearing_to_point, g.ebx, local(LOCAL_GX), local(LOCAL_GZ),
                 g.esp + LOCAL_BEARING))
        return;
    if (local(LOCAL_BEARING) > read_f64(FREE_TURNS.up)) {
        if (apply(f, g, 0x414357, g.ebx, ACT_TURN_UP)) return;
        if (local(LOCAL_BEARING) > read_f64(FREE_TURNS.up_only)) return finish(f, g, APPROACH_FRAME, APPROACH_SAVES, 1);
    }
    if (local(LOCAL_BEARING) < read_f64(FREE_TURNS.down)) {
        if (apply(f, g, 0x414381, g.ebx, ACT_TURN_DOWN)) return;
        if (local(LOCAL_BEARING) < read_f64(FREE_TURNS.down_only))
            return finish(f, g, APPROACH_FRAME, APPROACH_SAVES, 1);
    }
    if (angle_to(f, g, 0x4143C0, object_pitch_to_point, g.ebx, local(LOCAL_GX), local(LOCAL_GY),
                 g.esp + LOCAL_PITCH_ANGLE))
        return;
    // The limit is tested on the levelled pitch from before this call's pitch actions. A pitch of
    // 0x1FF may still go up; at 0x200 no more is requested.
    if (local(LOCAL_PITCH_ANGLE) > read_f64(PITCH_UP_ABOVE) && read_i32(g.esp + LOCAL_LEVELLED) < PITCH_LIMIT)
        if (apply(f, g, 0x4143E8, g.ebx, ACT_PITCH_UP)) return;
    if (local(LOCAL_PITCH_ANGLE) < read_f64(PITCH_DOWN_BELOW) && read_i32(g.esp + LOCAL_LEVELLED) > -PITCH_LIMIT)
        if (apply(f, g, 0x414410, g.ebx, ACT_PITCH_DOWN)) return;
    if (read_u32(g.ebx + OBJ_IMPACT) > MAX_IMPACT) return finish(f, g, APPROACH_FRAME, APPROACH_SAVES, 1);
    // Read again because an impact may have switched the mode to 1 above. In that case no travel
    // action is requested, yet the answer is still 1.
    const uint32_t now = read_u32(g.ebx + OBJ_MOTION_MODE);
    if (now == 2) {
        if (apply(f, g, 0x41444A, g.ebx, ACT_GLIDE)) return;
    } else if (now == 3) {
        if (apply(f, g, 0x414461, g.ebx, ACT_FLY)) return;
    }
    finish(f, g, APPROACH_FRAME, APPROACH_SAVES, 1);
}
LIFTED_FUNCTION(0x41406F, sub_0041406F);

// 0x41447D go_to_point_and_stop: eax = object -> eax 1. Approaches with no
// margin and requests action 0 once there.
void sub_0041447D() {
    LiftedFrame f = lifted_enter(0x41447D);
    GuestContext& g = guest();
    if (stack_check(f, 0x0C)) return;
    guest_push_registers(SAVE_EBX | SAVE_EDX);
    g.ebx = g.eax;
    // A zero margin leaves the goal radius as the only arrival distance.
    g.edx = 0;
    if (call_direct(f, 0x414496, approach_goal_point)) return;
    // The approach also answers 0 for a motion mode outside 1 to 3, so such an object is stopped
    // as well.
    if (g.eax == 0 && apply(f, g, 0x4144AF, g.ebx, ACT_STOP)) return;
    g.eax = 1;
    guest_pop_registers(SAVE_EBX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41447D, sub_0041447D);

// 0x4144C8 go_to_point_and_open_ring: eax = object -> eax 1. Approaches;
// once there, turns toward its target until the bearing lies in the facing
// window, then stops and opens the choice ring with it. With no target it
// only stops: there is nothing to face.
void sub_004144C8() {
    LiftedFrame f = lifted_enter(0x4144C8);
    GuestContext& g = guest();
    if (stack_check(f, 0x14)) return;
    constexpr uint32_t SAVES = SAVE_EBX | SAVE_EDX;
    guest_push_registers(SAVES);
    g.esp -= ANGLE_FRAME;
    g.ebx = g.eax;
    g.edx = 0;
    if (call_direct(f, 0x4144E4, approach_goal_point)) return;
    if (g.eax != 0) return finish(f, g, ANGLE_FRAME, SAVES, 1);
    // This test must come before the bearing, which reads the position through the target pointer.
    if (read_u32(g.ebx + OBJ_GROUP_TARGET) == 0) {
        if (apply(f, g, 0x41452A, g.ebx, ACT_STOP)) return;
        return finish(f, g, ANGLE_FRAME, SAVES, 1);
    }
    const uint32_t target = read_u32(g.ebx + OBJ_GROUP_TARGET);
    if (angle_to(f, g, 0x41451D, object_bearing_to_point, g.ebx, read_f64(target + GO_X), read_f64(target + GO_Z),
                 g.esp + LOCAL_ANGLE))
        return;
    // A call makes at most one turn request and then ends; the ring is opened by a later call that
    // finds the bearing inside the window. The bounds themselves count as facing.
    if (read_f64(g.esp + LOCAL_ANGLE) > read_f64(FACING_UPPER)) {
        if (apply(f, g, 0x41453E, g.ebx, ACT_TURN_UP)) return;
    } else if (read_f64(g.esp + LOCAL_ANGLE) < read_f64(FACING_LOWER)) {
        if (apply(f, g, 0x414562, g.ebx, ACT_TURN_DOWN)) return;
    } else {
        if (apply(f, g, 0x414574, g.ebx, ACT_STOP)) return;
        // This branch is reached again on each call while the object stands facing its target, so
        // the test keeps a ring it is already in from being opened a second time.
        g.eax = g.ebx;
        if (call_direct(f, 0x41457E, object_in_ring)) return;
        if (g.eax == 0) {
            g.eax = g.ebx;
            g.edx = read_u32(g.ebx + OBJ_GROUP_TARGET);
            if (call_direct(f, 0x414592, open_ring)) return;
        }
    }
    finish(f, g, ANGLE_FRAME, SAVES, 1);
}
LIFTED_FUNCTION(0x4144C8, sub_004144C8);

// 0x4145C3 line_of_sight_clear: eax, edx = objects -> eax 1 when no collision
// triangle crosses the segment between their nodes, else 0. The walk always
// runs to its end (its state is shared). An object without a node has no
// end point: answer 0 and walk nothing.
void sub_004145C3() {
    LiftedFrame f = lifted_enter(0x4145C3);
    GuestContext& g = guest();
    if (stack_check(f, 0x38)) return;
    constexpr uint32_t SAVES = SAVE_EBX | SAVE_ECX | SAVE_ESI;
    // A, B and the crossing point take 12 bytes each, followed by two 4-byte flags; together they
    // fill the 0x2C bytes of the frame.
    constexpr uint32_t LOCAL_A = 0x00, LOCAL_B = 0x0C, LOCAL_CROSSING = 0x18, LOCAL_CLEAR = 0x24, LOCAL_NO_NODE = 0x28;
    constexpr uint32_t FRAME = 0x2C;
    guest_push_registers(SAVES);
    g.esp -= FRAME;
    // The second object is kept in esi because edx is needed for the out pointer of the first
    // position call.
    g.esi = g.edx;
    write_u32(g.esp + LOCAL_CLEAR, 1);
    write_u32(g.esp + LOCAL_NO_NODE, 0);
    g.edx = g.esp + LOCAL_A;
    g.eax = read_u32(g.eax + OBJ_MODEL_NODE);
    if (call_direct(f, 0x4145E8, node_position_via_root)) return;
    // A nonzero answer means that no position was found. It is only noted here; the second object
    // is still looked up, and both answers are judged together below.
    if (g.eax != 0) write_u32(g.esp + LOCAL_NO_NODE, 1);
    g.edx = g.esp + LOCAL_B;
    g.eax = read_u32(g.esi + OBJ_MODEL_NODE);
    if (call_direct(f, 0x4145F7, node_position_via_root)) return;
    if (g.eax != 0 || read_u32(g.esp + LOCAL_NO_NODE) != 0) return finish(f, g, FRAME, SAVES, 0);
    for (;;) {
        g.eax = g.esp + LOCAL_A;
        g.edx = g.esp + LOCAL_B;
        if (call_direct(f, 0x414608, segment_next_triangle)) return;
        if (g.eax == 0) break;
        // The triangle goes to segment_triangle_point in ebx, with the segment's ends in eax and
        // edx and the crossing's slot in ecx. The registers are loaded anew on each pass, since
        // eax carries the results.
        g.ebx = g.eax;
        g.eax = g.esp + LOCAL_A;
        g.edx = g.esp + LOCAL_B;
        g.ecx = g.esp + LOCAL_CROSSING;
        if (call_direct(f, 0x414624, segment_triangle_point)) return;
        // One crossing is enough, and later misses never set the flag back to 1. Leaving the loop
        // here would cut the walk short.
        if (g.eax != 0) write_u32(g.esp + LOCAL_CLEAR, 0);
    }
    finish(f, g, FRAME, SAVES, read_u32(g.esp + LOCAL_CLEAR));
}
LIFTED_FUNCTION(0x4145C3, sub_004145C3);

namespace {

// failed means the chance roll was lost and the caller may try something else; done means the
// caller ends normally through finish; unwound means it must return without touching the guest
// stack.
enum class Attack { failed, done, unwound };

// The distance attack once its tests have passed: a roll on the attack
// chance, then a bolt with energy to spare, else a shot with a clear line
// of sight. A passed roll ends the call whatever follows.
Attack distance_attack(LiftedFrame& f, GuestContext& g, ReturnVa rand_site, ReturnVa sight_site, ReturnVa bolt_site,
                       ReturnVa shot_site) {
    if (call_direct(f, rand_site, crt_rand)) return Attack::unwound;
    if (!passes(g.eax, read_u32(g.ebx + OBJ_ATTACK_CHANCE))) return Attack::failed;
    // For floats that are not negative, the order of the bit patterns is the order of the values,
    // and a negative float is a negative integer. So 19.0 (0x41980000) falls short, while 20.0 and
    // 21.0 (0x41A80000) qualify.
    if (read_i32(g.ebx + OBJECT_ENERGY) >= static_cast<int32_t>(ENERGY_BOLT_MIN)) {
        write_u32(g.ebx + OBJ_ATTACK_SLOT_TYPE, 1);
        write_f32(g.ebx + OBJECT_ENERGY, ENERGY_AFTER_BOLT);
        return apply(f, g, bolt_site, g.ebx, ACT_BOLT) ? Attack::unwound : Attack::done;
    }
    g.eax = g.ebx;
    g.edx = read_u32(g.ebx + OBJ_GROUP_TARGET);
    if (call_direct(f, sight_site, line_of_sight_clear)) return Attack::unwound;
    // With the line blocked neither the energy nor the action changes, but the result is still
    // done, so at the goal point the close attacks are skipped too.
    if (g.eax == 1) {
        write_f32(g.ebx + OBJECT_ENERGY, ENERGY_AFTER_SHOT);
        return apply(f, g, shot_site, g.ebx, ACT_SHOT) ? Attack::unwound : Attack::done;
    }
    return Attack::done;
}

bool target_in_range(uint32_t o) {
    // The target must not be null; the caller checks this before its approach. Distance and range
    // are compared as squares, over x and z only, and a target exactly at the range is outside it.
    const uint32_t t = read_u32(o + OBJ_GROUP_TARGET);
    const double dx = read_f64(t + GO_X) - read_f64(o + GO_X);
    const double dz = read_f64(t + GO_Z) - read_f64(o + GO_Z);
    const double range = as_double(read_u32(o + OBJ_RANGE));
    return dz * dz + dx * dx < range * range;
}

}  // namespace

// 0x414646 go_to_point_and_attack: eax = object (edx its target, unused) ->
// eax 1. Approaches with margin 80; on the way it may attack from a
// distance; at the goal point it may attack from a distance, else turns,
// answers its target's attack and attacks by its chances. With no target
// there is nothing to attack: it returns at once.
void sub_00414646() {
    LiftedFrame f = lifted_enter(0x414646);
    GuestContext& g = guest();
    if (stack_check(f, 0x20)) return;
    constexpr uint32_t SAVES = SAVE_EBX;  // edx is not kept
    guest_push_registers(SAVES);
    g.esp -= ANGLE_FRAME;
    g.ebx = g.eax;
    if (read_u32(g.ebx + OBJ_GROUP_TARGET) == 0) return finish(f, g, ANGLE_FRAME, SAVES, 1);
    g.edx = ATTACK_MARGIN;
    if (call_direct(f, 0x414665, approach_goal_point)) return;
    // Leaves the bearing in the frame slot that the lambda below reads. It is not refreshed by
    // itself, so tests after a turn request still see the angle from before the turn.
    auto bearing_to_target = [&](ReturnVa site) {
        const uint32_t t = read_u32(g.ebx + OBJ_GROUP_TARGET);
        return angle_to(f, g, site, object_bearing_to_point, g.ebx, read_f64(t + GO_X), read_f64(t + GO_Z),
                        g.esp + LOCAL_ANGLE);
    };
    auto bearing = [&] { return read_f64(g.esp + LOCAL_ANGLE); };

    // Still under way: the approach has already requested its steering, and a distance attack
    // comes on top of it if target, range and angle allow.
    if (g.eax == 1) {
        if (!has(g.ebx, OBJ_FLAGS_AE, DISTANCE_ATTACKER)) return finish(f, g, ANGLE_FRAME, SAVES, 1);
        if (bearing_to_target(0x4146A6)) return;
        if (!target_in_range(g.ebx)) return finish(f, g, ANGLE_FRAME, SAVES, 1);
        // Equality counts as outside the window, as it does in the test at the goal point.
        if (bearing() <= read_f64(WAY_WINDOW_LOW) || bearing() >= read_f64(WAY_WINDOW_HIGH))
            return finish(f, g, ANGLE_FRAME, SAVES, 1);
        if (distance_attack(f, g, 0x414735, 0x4147A0, 0x41477F, 0x4147C6) == Attack::unwound) return;
        return finish(f, g, ANGLE_FRAME, SAVES, 1);
    }

    if (bearing_to_target(0x414810)) return;
    if (has(g.ebx, OBJ_FLAGS_AE, DISTANCE_ATTACKER) && target_in_range(g.ebx) && bearing() > read_f64(GOAL_WINDOW_LOW) &&
        bearing() < read_f64(GOAL_WINDOW_HIGH)) {
        const Attack a = distance_attack(f, g, 0x41489F, 0x41490A, 0x4148E9, 0x414930);
        if (a == Attack::unwound) return;
        // Only a lost roll goes on to the turns and attacks below.
        if (a == Attack::done) return finish(f, g, ANGLE_FRAME, SAVES, 1);
    }
    // A turn does not end the call; the return is taken only when the action call unwinds.
    if (bearing() > read_f64(ATTACK_TURN_UP) && apply(f, g, 0x414968, g.ebx, ACT_TURN_UP)) return;
    if (bearing() < read_f64(ATTACK_TURN_DOWN) && apply(f, g, 0x414987, g.ebx, ACT_TURN_DOWN)) return;
    auto target_action = [&] { return read_i32(read_u32(g.ebx + OBJ_GROUP_TARGET) + OBJ_CURRENT_ACTION); };
    // The range takes in all four codes of ATTACKS, so it tells whether the target is itself
    // attacking.
    if (target_action() >= 0x10 && target_action() <= 0x16) {
        if (call_direct(f, 0x4149B1, crt_rand)) return;
        if (passes(g.eax, read_u32(g.ebx + OBJ_ACTION_CHANCE))) {
            if (apply(f, g, 0x4149E1, g.ebx, ACT_ANSWER)) return;
            return finish(f, g, ANGLE_FRAME, SAVES, 1);
        }
    }
    if (call_direct(f, 0x4149EE, crt_rand)) return;
    // A draw of 0 passes any chance other than 0. The hold-back test below comes later and can
    // still overwrite it with a draw that fails.
    if (static_cast<double>(read_f32(g.ebx + OBJ_MODIFIER_FACTOR)) == read_f64(FORCED_PASS_FACTOR)) g.eax = 0;
    const uint32_t ta = static_cast<uint32_t>(target_action());
    // Masking the lowest bit lets one comparison accept both 0xA and 0xB, so the target actions 9,
    // 0xA and 0xB lead here.
    if ((ta == 9 || (ta & 0xFFFE) == 0xA) && !has(g.ebx, OBJ_FLAGS_AE, NEVER_HOLDS_BACK)) {
        const uint32_t t = read_u32(g.ebx + OBJ_GROUP_TARGET);
        const double ex = read_f64(g.ebx + GO_X) - read_f64(t + GO_X);
        const double ez = read_f64(g.ebx + GO_Z) - read_f64(t + GO_Z);
        // The guest value is a squared distance, so no root is needed. The modifier is written
        // only when the target is near, but the roll is spoiled at any distance.
        if (ez * ez + ex * ex < read_f64(HOLD_BACK_NEAR)) {
            write_f32(g.ebx + OBJ_MODIFIER_TIME, HOLD_BACK_TIME);
            write_f32(g.ebx + OBJ_MODIFIER_FACTOR, HOLD_BACK_FACTOR);
        }
        // This draw gives a quotient of exactly 128, so it fails for every chance up to 128.
        g.eax = 0x7FFF;
    }
    if (passes(g.eax, read_u32(g.ebx + OBJ_ATTACK_CHANCE))) {
        // A second draw picks the attack. Reusing the first would tie the choice to the roll, as
        // only low draws pass a small chance.
        if (call_direct(f, 0x414AB8, crt_rand)) return;
        uint32_t code = ATTACKS[3];
        for (uint32_t i = 0; i < 3; ++i)
            if (g.eax < ATTACK_LIMITS[i]) {
                code = ATTACKS[i];
                break;
            }
        if (apply(f, g, 0x414B10, g.ebx, code)) return;
    }
    finish(f, g, ANGLE_FRAME, SAVES, 1);
}
LIFTED_FUNCTION(0x414646, sub_00414646);
