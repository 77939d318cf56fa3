// The two collision steps of one object against the scene: the sized step
// (held against the geometry, corrected to the ground, damped on contact)
// and the bouncing step (reflected off the contact normal). Both move the
// object's collider with move_collider_in_steps.
//
// Return addresses are not known from the routines' code: they are chosen,
// inside each routine in call order.
#include <cmath>

#include "game/collision/collision.h"
#include "game/crt/x87.h"
#include "game/crt/crt.h"
#include "game/engine3d/engine3d.h"
#include "game/world/motion/collider_lengths.h"
#include "game/world/world.h"

namespace {

static UnitState unit;
using x87::store_chopped;
using collider_x87::chop_to_i64;
using collider_x87::root_of_slots;

// The sized step's frame below ebp.
inline constexpr uint32_t S_FLAGS = 0x4, S_MODE1 = 0x8, S_GROUND = 0xC, S_W = 0x10, S_SIZE = 0x14,
                          S_OBJECT = 0x1C, S_P = 0x28, S_B = 0x34, S_C = 0x40, S_CX = 0x44, S_CY = 0x48,
                          S_CZ = 0x4C, S_LENGTH = 0x50, S_WIDE = 0x58;
// The deepest slot is the 8-byte S_WIDE, which fills the frame from ebp - 0x58 up to S_LENGTH at
// ebp - 0x50. A new slot below it needs a larger frame.
inline constexpr uint32_t SIZED_LOCALS = 0x58;
// The bouncing step's.
inline constexpr uint32_t R_OBJECT = 0x4, R_N = 0x14, R_R = 0x20, R_D = 0x2C, R_C = 0x38, R_P = 0x44, R_DX = 0x48,
                          R_DY = 0x4C, R_DZ = 0x50, R_LENGTH = 0x54, R_DOT = 0x58, R_WIDE = 0x60;
inline constexpr uint32_t BOUNCING_LOCALS = 0x60;
// Limit on |x| + |z| of a correction, in whole units.
inline constexpr int32_t SETTLE_SPREAD = 20;
// Applied by the sized step only; the bouncing step stores its impact without this limit.
inline constexpr uint32_t IMPACT_CAP = 127;

// Takes a Q15 product back to whole units. The shift keeps the sign and rounds down, so 32767
// gives 0 and -1 gives -1.
uint32_t sar15(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(v) >> 15); }

// The three f64 at `from` truncated into the i32[3] at `to`.
[[nodiscard]] bool chop_point(LiftedFrame& f, const ReturnVa (&sites)[3], uint32_t from, uint32_t to) {
    // A true result means the caller must return at once, without running its own leave.
    for (uint32_t k = 0; k < 3; ++k)
        if (store_chopped(f, sites[k], unit, read_f64(from + 8 * k), to + 4 * k)) return true;
    return false;
}

}  // namespace

// 0x40C42C resolve_sized_object_collision: eax = object. Keeps ebx, ecx,
// edx, esi, edi, ebp; eax is not kept.
void sub_0040C42C() {
    LiftedFrame f = lifted_enter(0x40C42C);
    GuestContext& g = guest();
    if (stack_check(f, 124)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= SIZED_LOCALS;
    // Resetting esp to ebp drops the locals whatever was pushed since, and must come before the
    // pop, which reads the saved registers from there.
    const auto leave = [&] {
        g.esp = g.ebp;
        guest_pop_registers(SAVE_EBX_TO_EBP);
        lifted_return(f);
    };
    // The object lives in the frame because eax and the other argument registers are reloaded for
    // each call; o() reads it back.
    write_u32(g.ebp - S_OBJECT, g.eax);
    const auto o = [&] { return read_u32(g.ebp - S_OBJECT); };
    static constexpr ReturnVa chops[3] = {0x40C459, 0x40C46C, 0x40C47F};
    // Works from the motion position, cut to whole units, and writes the corrected result back to
    // it further down.
    if (chop_point(f, chops, o() + OBJ_MOTION_POSITION, g.ebp - S_P)) return;
    write_u32(g.ebp - S_SIZE, read_u32(o() + OBJ_SIZE));
    write_u32(o() + OBJ_COLLISION_RADIUS, read_u32(g.ebp - S_SIZE));
    g.eax = read_u32(o() + OBJ_COLLIDER);
    g.edx = read_u32(g.ebp - S_SIZE);
    if (call_direct(f, 0x40C49F, collider_set_radius)) return;
    // Cleared before the move so that a sweep from an earlier step does not count for this one.
    write_u32(o() + OBJ_COLLIDER_SWEPT, 0);
    write_u8(g.ebp - S_MODE1, 0);
    // The move reports contact in al and leaves the correction in S_C, which is later subtracted
    // from P.
    g.eax = o();
    g.edx = g.ebp - S_P;
    g.ebx = g.ebp - S_B;
    g.ecx = g.ebp - S_C;
    if (call_direct(f, 0x40C4C3, move_collider_in_steps)) return;
    write_u8(g.ebp - S_FLAGS, static_cast<uint8_t>(g.eax));
    write_u32(g.ebp - S_W, 0);
    if (read_u32(o() + OBJ_MOTION_MODE) == 1) write_u8(g.ebp - S_MODE1, 1);
    g.eax = o();
    g.edx = g.ebp - S_P;
    g.ebx = g.ebp - S_W;
    if (call_direct(f, 0x40C4ED, object_ground_contact)) return;
    write_u8(g.ebp - S_GROUND, static_cast<uint8_t>(g.eax));
    // Without scene contact only mode 1 goes on, so that a walking object still follows the
    // ground. Other modes leave here with no correction, new impact or damping.
    if (read_u8(g.ebp - S_MODE1) == 0 && read_u8(g.ebp - S_FLAGS) == 0) return leave();

    const uint32_t c = g.ebp - S_C;
    // The ground offset replaces the vertical correction. It is negated because the correction is
    // subtracted: with y = 100 and W = 5, c.y becomes -5 and y ends at 105.
    if (read_u8(g.ebp - S_GROUND) != 0 && (read_u8(o() + OBJ_FLAGS_278) & CONTACT_NO_CORRECTION) == 0)
        write_u32(c + 4, 0u - read_u32(g.ebp - S_W));
    // Below the threshold, or unordered.
    if (read_u32(o() + OBJ_MOTION_MODE) == 1 && !(read_f64(o() + OBJ_STEP_LENGTH) >= settle_distance.get())) {
        // A nearly still walking object ignores a small sideways correction, so it does not creep.
        // Corrections of 12 and 7 sum to 19 and are dropped; 12 and 8 reach 20 and are kept. The
        // vertical part stays in either case.
        g.eax = read_u32(c);
        if (call_direct(f, 0x40C533, crt_abs)) return;
        // The first absolute value waits in ebx while the second call uses eax.
        g.ebx = g.eax;
        g.eax = read_u32(g.ebp - S_C + 8);
        if (call_direct(f, 0x40C541, crt_abs)) return;
        if (static_cast<int32_t>(g.ebx + g.eax) < SETTLE_SPREAD) {
            write_u32(g.ebp - S_C + 8, 0);
            write_u32(g.ebp - S_C, 0);
        }
    }
    write_f32(g.ebp - S_CX, static_cast<float>(read_i32(c)));
    write_f32(g.ebp - S_CY, static_cast<float>(read_i32(c + 4)));
    write_f32(g.ebp - S_CZ, static_cast<float>(read_i32(c + 8)));
    if (root_of_slots(f, 0x40C5A0, {g.ebp - S_CX, g.ebp - S_CY, g.ebp - S_CZ})) return;
    write_f32(g.ebp - S_LENGTH, static_cast<float>(fpu_unload()));
    // Impact grows with the length of the correction and shrinks with the object's size, so the
    // same push counts for less on a large object.
    const double scaled = static_cast<double>(read_f32(g.ebp - S_LENGTH)) * sized_impact_scale.get();
    fpu_load(scaled / static_cast<double>(read_u32(g.ebp - S_SIZE)));
    if (chop_to_i64(f, 0x40C5BE, unit, g.ebp - S_WIDE)) return;
    write_u32(o() + OBJ_IMPACT, read_u32(g.ebp - S_WIDE));
    // The comparison is unsigned: 200 becomes 127, and so would a value with its top bit set.
    if (read_u32(o() + OBJ_IMPACT) > IMPACT_CAP) write_u32(o() + OBJ_IMPACT, IMPACT_CAP);

    // eax and ebx both name P, so the difference overwrites it.
    g.eax = g.ebx = g.ebp - S_P;
    g.edx = g.ebp - S_C;
    if (call_direct(f, 0x40C5EC, vector_sub)) return;
    // From here the motion position, position, 3D object and collider must all agree on the
    // corrected P. The motion position is written first because the restore call copies it into
    // the position.
    for (uint32_t k = 0; k < 3; ++k)
        write_f64(o() + OBJ_MOTION_POSITION + 8 * k, static_cast<double>(read_i32(g.ebp - S_P + 4 * k)));
    g.eax = o();
    if (call_direct(f, 0x40C61A, object_restore_previous_position)) return;
    g.eax = read_u32(o() + OBJ_MODEL_NODE);
    g.edx = g.ebp - S_P;
    if (call_direct(f, 0x40C629, node_set_position)) return;
    g.eax = read_u32(o() + OBJ_COLLIDER);
    g.edx = g.ebp - S_P;
    if (call_direct(f, 0x40C638, collider_set_position)) return;

    const uint32_t flags = o() + OBJ_FLAGS_278;
    if (read_u8(g.ebp - S_FLAGS) != 0) {
        // Contact damps only the horizontal velocity. The vertical one is cleared only when the
        // object is supported, so a wall touched in the air does not stop a fall.
        const uint32_t v = o() + OBJ_MOTION_VELOCITY;
        write_f64(v, read_f64(v) * contact_damping.get());
        write_f64(v + 16, read_f64(v + 16) * contact_damping.get());
        if ((read_u8(flags) & CONTACT_UNSUPPORTED) == 0) {
            write_u32(v + 8, 0);
            write_u32(v + 12, 0);
        }
        write_u8(flags, read_u8(flags) | CONTACT_SCENE);
    } else {
        // Reached only in mode 1, as other modes without contact have already left.
        write_u8(flags, read_u8(flags) & ~CONTACT_SCENE);
    }
    // The slots run downward in memory, hence the minus for y and z. OBJ_WHOLE_POSITION was taken
    // at the start of the motion step, so the length covers the movement that remains after
    // correction: from 100 to a corrected 110 counts as 10.
    for (uint32_t k = 0; k < 3; ++k)
        write_f32(g.ebp - S_CX - 4 * k, static_cast<float>(read_f64(o() + OBJ_POSITION + 8 * k) -
                                                           static_cast<double>(read_i32(o() + OBJ_WHOLE_POSITION + 4 * k))));
    if (root_of_slots(f, 0x40C6F0, {g.ebp - S_CX, g.ebp - S_CY, g.ebp - S_CZ})) return;
    write_f64(o() + OBJ_STEP_LENGTH, fpu_unload());
    leave();
}
LIFTED_FUNCTION(0x40C42C, sub_0040C42C);

// 0x40C70C resolve_bouncing_object_collision: eax = object. Keeps ebx, ecx,
// edx, esi, edi, ebp; eax is not kept.
void sub_0040C70C() {
    LiftedFrame f = lifted_enter(0x40C70C);
    GuestContext& g = guest();
    if (stack_check(f, 132)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= BOUNCING_LOCALS;
    const auto leave = [&] {
        // Must precede the pop, which restores the caller's ebp and with it loses the way to this
        // slot.
        g.eax = read_u32(g.ebp - R_OBJECT);
        g.esp = g.ebp;
        guest_pop_registers(SAVE_EBX_TO_EBP);
        lifted_return(f);
    };
    write_u32(g.ebp - R_OBJECT, g.eax);
    const auto o = [&] { return read_u32(g.ebp - R_OBJECT); };
    static constexpr ReturnVa chops[3] = {0x40C734, 0x40C747, 0x40C75A};
    if (chop_point(f, chops, o() + OBJ_POSITION, g.ebp - R_P)) return;
    // Keeps a copy of the step as the incoming direction; the reflection below works on the copy
    // and leaves OBJ_WHOLE_STEP alone.
    g.eax = g.ebp - R_D;
    g.edx = o() + OBJ_WHOLE_STEP;
    if (call_direct(f, 0x40C76C, vector_copy)) return;
    g.eax = read_u32(o() + OBJ_COLLIDER);
    if (call_direct(f, 0x40C77A, sweep_collider)) return;
    g.eax = o();
    g.edx = g.ebp - R_P;
    g.ebx = g.ebp - R_N;
    g.ecx = g.ebp - R_C;
    if (call_direct(f, 0x40C78F, move_collider_in_steps)) return;
    const uint32_t flags = o() + OBJ_FLAGS_278;
    // Only al carries the result. Without contact the object keeps its position, velocity and last
    // impact.
    if (static_cast<uint8_t>(g.eax) == 0) {
        write_u8(flags, read_u8(flags) & ~CONTACT_SCENE);
        return leave();
    }
    g.eax = g.ebx = g.ebp - R_P;
    g.edx = g.ebp - R_C;
    if (call_direct(f, 0x40C7B3, vector_sub)) return;
    for (uint32_t k = 0; k < 3; ++k)
        write_f64(o() + OBJ_MOTION_POSITION + 8 * k, static_cast<double>(read_i32(g.ebp - R_P + 4 * k)));
    g.eax = read_u32(o() + OBJ_COLLIDER);
    g.edx = g.ebp - R_P;
    if (call_direct(f, 0x40C7EB, collider_set_position)) return;
    // Each axis is worked from its own d and n, with n in Q15. For d = -10 and n = 32767 the first
    // shift gives -10, doubling gives -20 and the second shift keeps -20; subtracting that from d
    // gives +10. The products are 32 bits wide, so with such an n the step must stay below about
    // 32768 units.
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t n = read_u32(g.ebp - R_N + 4 * k);
        uint32_t t = sar15(read_u32(g.ebp - R_D + 4 * k) * n);
        t = t + t;
        write_u32(g.ebp - R_R + 4 * k, sar15(t * n));
    }
    g.eax = g.ebx = g.ebp - R_D;
    g.edx = g.ebp - R_R;
    if (call_direct(f, 0x40C82B, vector_sub)) return;
    // The reflected whole-unit step replaces the motion velocity outright, so any fraction it held
    // is gone.
    for (uint32_t k = 0; k < 3; ++k)
        write_f64(o() + OBJ_MOTION_VELOCITY + 8 * k, static_cast<double>(read_i32(g.ebp - R_D + 4 * k)));
    g.eax = o();
    if (call_direct(f, 0x40C853, object_restore_previous_position)) return;
    write_f32(g.ebp - R_DX, static_cast<float>(read_i32(g.ebp - R_D)));
    write_f32(g.ebp - R_DY, static_cast<float>(read_i32(g.ebp - R_D + 4)));
    write_f32(g.ebp - R_DZ, static_cast<float>(read_i32(g.ebp - R_D + 8)));
    if (root_of_slots(f, 0x40C88A, {g.ebp - R_DX, g.ebp - R_DY, g.ebp - R_DZ})) return;
    write_f32(g.ebp - R_LENGTH, static_cast<float>(fpu_unload()));
    g.eax = g.ebp - R_D;
    g.edx = g.ebp - R_N;
    if (call_direct(f, 0x40C89B, vector_dot)) return;
    write_u32(g.ebp - R_DOT, g.eax);
    // The sign is dropped because only the size of the component along the normal matters.
    // Dividing by the length takes the speed out, leaving a measure of how squarely the object
    // leaves the surface.
    const double magnitude = std::fabs(static_cast<double>(read_i32(g.ebp - R_DOT)));
    fpu_load((magnitude * bounce_impact_scale.get()) / static_cast<double>(read_f32(g.ebp - R_LENGTH)));
    if (chop_to_i64(f, 0x40C8B5, unit, g.ebp - R_WIDE)) return;
    // Only the low 32 bits of the 64-bit result are stored.
    write_u32(o() + OBJ_IMPACT, read_u32(g.ebp - R_WIDE));
    write_u8(o() + OBJ_FLAGS_278, read_u8(o() + OBJ_FLAGS_278) | CONTACT_SCENE);
    leave();
}
LIFTED_FUNCTION(0x40C70C, sub_0040C70C);
