// The three animation-driven moves: A blends a clip change over several
// thinks, B carries out a pair change in one, C poses the current clip and
// turns the pose's displacement into the object's velocity.
#include <cmath>

#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/engine3d/engine3d.h"
#include "game/world/world.h"

namespace {

// Gives an object its animated motion for one think, working on guest memory through the register
// context and an ebp frame. open_frame saves the object's address in that frame, and the helpers
// read it from there again after calls, since the registers change. In moves B and C, data runs
// from frame_step through the pose, orient_by_angles, displacement and world_motion to travel, and
// then the clip advances. Move A takes no displacement and carries the old velocity on. A true
// result from call_direct goes straight up, and the move returns without close_frame.
static UnitState unit;

inline constexpr uint32_t A_DAMP_ALL = 0x4C33D8, A_DAMP_VERTICAL = 0x4C33DC, A_DAMP_PLAIN = 0x4C33E0,
                          A_CLIP_TIME_RATE = 0x4C33E4;  // f32s
// Addresses, not values. The first three and B_BLEND_MOTION are read as f64, B_BLEND_VELOCITY and
// B_BLEND_ONE as f32.
inline constexpr uint32_t B_HEADING_OFFSET = 0x4C33E8, B_ANGLE_SCALE_1 = 0x4C33F0, B_ANGLE_SCALE_2 = 0x4C33F8,
                          B_BLEND_VELOCITY = 0x4C3400, B_BLEND_ONE = 0x4C3404, B_BLEND_MOTION = 0x4C3408;
inline constexpr uint32_t C_BLEND_SCALE = 0x4C3420, C_HEADING_OFFSET = 0x4C3428, C_ANGLE_SCALE_1 = 0x4C3430,
                          C_ANGLE_SCALE_2 = 0x4C3438, C_SCALE_MOTION = 0x4C3440, C_SCALE_HORIZONTAL = 0x4C3448,
                          C_SPLIT_HORIZONTAL = 0x4C3450, C_SPLIT_VERTICAL = 0x4C3458;
// Used by move C under blend_velocity for actions 9, 10 and 11; the three at C_WEIGHT serve the
// other actions.
inline constexpr uint32_t C_FIXED_VELOCITY = 0x4C3460, C_FIXED_WEIGHT = 0x4C3464, C_FIXED_MOTION = 0x4C3468,
                          C_FIXED_MOTION_2 = 0x4C3470, C_FIXED_ONE = 0x4C3478;  // f32, f32, f64, f64, f32
inline constexpr uint32_t C_WEIGHT = 0x4C347C, C_ONE = 0x4C3480, C_MOTION = 0x4C3488;  // f32, f32, f64

// Frame places shared by the three moves (ebp-relative).
inline constexpr uint32_t L_MODE = 0x04, L_STEP = 0x08, L_INTEGER = 0x0C, L_OBJECT = 0x10, L_ROTATION = 0x34,
                          L_PRODUCT = 0x58, L_ORIENTATION = 0x7C, L_SCRATCH = 0x84;
// Moves B and C.
inline constexpr uint32_t L_MOVE = 0x88, L_FIRST = 0x90, L_PART_A = 0x98, L_PART_B = 0xA0, L_PART_C = 0xA8,
                          L_X = 0xB0, L_Z = 0xB8;

// Widens an f32 to double, so a formula runs in double and is rounded only where write_f32 stores
// it.
double w(uint32_t va) { return static_cast<double>(read_f32(va)); }
bool has_bits(uint32_t va, uint8_t bits) { return (read_u8(va) & bits) != 0; }
void set_bits(uint32_t va, uint8_t bits) { write_u8(va, read_u8(va) | bits); }
void clear_bits(uint32_t va, uint8_t bits) { write_u8(va, read_u8(va) & static_cast<uint8_t>(~bits)); }
// Tests the bits of an f32 without the sign, so -0.0 counts as zero and a NaN as nonzero.
bool nonzero(uint32_t va) { return (read_u32(va) & 0x7FFFFFFFu) != 0; }

uint32_t object(GuestContext& g) { return read_u32(g.ebp - L_OBJECT); }

// The action entry's flag byte; a model set outside 0..15 or an action
// outside 0..63 has none.
uint8_t entry_flags(uint32_t o) {
    const uint32_t set = read_u32(o + OBJ_MODEL_SET), action = read_u32(o + OBJ_CURRENT_ACTION);
    // Both values are unsigned here, so a negative set or action also fails the test before the
    // table is indexed.
    if (set >= MODEL_SET_COUNT || action >= MODEL_SET_ACTIONS) return 0;
    return read_u8(model_entry(set, action) + ENTRY_FLAGS);
}

// The frame step from frame_delta and the speed modifier, stored at ebp-8;
// time_scale is left to the caller.
void frame_step(GuestContext& g) {
    const uint32_t o = object(g);
    write_f32(g.ebp - L_STEP, static_cast<float>(frame_delta.get()));
    // The modifier's time runs down by the plain frame_delta, and its factor still applies in the
    // think where the time runs out. With 0.05 left and a frame_delta of 0.1, the time goes to
    // -0.05, is set to 0, and this step is factor x 0.1; the next think takes the plain step.
    if (nonzero(o + OBJ_MODIFIER_TIME)) {
        write_f64(g.ebp - L_SCRATCH, w(o + OBJ_MODIFIER_TIME) - frame_delta.get());
        write_f32(o + OBJ_MODIFIER_TIME, static_cast<float>(read_f64(g.ebp - L_SCRATCH)));
        if (0.0 > w(o + OBJ_MODIFIER_TIME)) write_u32(o + OBJ_MODIFIER_TIME, 0);
        write_f32(g.ebp - L_STEP, static_cast<float>(w(o + OBJ_MODIFIER_FACTOR) * frame_delta.get()));
    }
}
// Callers test the time scale for nonzero first, so a stored 0 means an unscaled step and not a
// stopped one.
void scale_step(GuestContext& g) {
    write_f32(g.ebp - L_STEP, static_cast<float>(w(g.ebp - L_STEP) * w(object(g) + OBJ_TIME_SCALE)));
}

// trunc(v) through float_to_int_chop into the integer slot.
[[nodiscard]] bool chop(LiftedFrame& f, GuestContext& g, ReturnVa site, double v, int32_t& out) {
    // The value travels on the x87 stack: float_to_int_chop works on ST0 and fistp32 then stores
    // it. Callers set ecx, ebx or eax before calling this routine and use them afterwards, so it
    // must leave those registers alone.
    fpu_load(v);
    if (call_direct(f, site, float_to_int_chop)) return true;
    write_i32(g.ebp - L_INTEGER, fistp32(unit, site.va));
    out = read_i32(g.ebp - L_INTEGER);
    return false;
}

struct PoseSites {
    uint32_t model_b, model_a;
};
// The pose routine of the object (registers set by the caller, the mode
// word pushed).
[[nodiscard]] bool pose(LiftedFrame& f, GuestContext& g, PoseSites s) {
    if (has_bits(object(g) + OBJ_FLAGS_AF, SPLINE_ANIMATION)) return call_direct(f, ReturnVa::at(s.model_b), animate_model_b);
    return call_direct(f, ReturnVa::at(s.model_a), animate_model_a);
}

// The return sites of orient's four calls, in call order. Each use of orient has its own set.
struct PassSites {
    uint32_t euler, get, product, set;
};
// rotation(a, b, c) x the node's orientation becomes its orientation.
[[nodiscard]] bool orient(LiftedFrame& f, GuestContext& g, const PassSites& s, uint32_t a, uint32_t b, uint32_t c) {
    g.eax = a;
    g.edx = b;
    g.ebx = c;
    g.ecx = g.ebp - L_ROTATION;
    if (call_direct(f, ReturnVa::at(s.euler), euler_to_matrix)) return true;
    g.eax = read_u32(object(g) + OBJ_MODEL_NODE);
    g.edx = g.ebp - L_ORIENTATION;
    if (call_direct(f, ReturnVa::at(s.get), node_get_orientation)) return true;
    g.eax = g.ebp - L_ROTATION;
    g.edx = g.ebp - L_ORIENTATION;
    // The product goes to a third buffer, so neither factor is overwritten while it is formed. The
    // three matrices lie 0x24 = 36 bytes apart in the frame, room for nine 32-bit words each.
    g.ebx = g.ebp - L_PRODUCT;
    if (call_direct(f, ReturnVa::at(s.product), matrix_product)) return true;
    g.eax = read_u32(object(g) + OBJ_MODEL_NODE);
    g.edx = g.ebp - L_PRODUCT;
    return call_direct(f, ReturnVa::at(s.set), node_set_orientation);
}
[[nodiscard]] bool orient_by_angles(LiftedFrame& f, GuestContext& g, const PassSites& s) {
    const uint32_t o = object(g);
    return orient(f, g, s, read_u32(o + OBJ_ROLL), read_u32(o + OBJECT_YAW), read_u32(o + OBJ_PITCH));
}

struct MoveSites {
    uint32_t copy, position, copy_out, sub;
};
// The pose's displacement since the previous pose into ebp - L_MOVE.
[[nodiscard]] bool displacement(LiftedFrame& f, GuestContext& g, const MoveSites& s) {
    const uint32_t o = object(g);
    // The old offset has to be saved before node_get_position overwrites it with the new pose's
    // position; in the other order the difference would always be zero.
    g.eax = o + OBJ_PREV_POSE_OFFSET;
    g.edx = o + OBJ_POSE_OFFSET;
    if (call_direct(f, ReturnVa::at(s.copy), vector_copy)) return true;
    g.eax = read_u32(object(g) + OBJ_MODEL_NODE);
    g.edx = object(g) + OBJ_POSE_OFFSET;
    if (call_direct(f, ReturnVa::at(s.position), node_get_position)) return true;
    // The three words at L_MOVE run from ebp-0x88 to ebp-0x7D and so cover L_SCRATCH at ebp-0x84.
    // Anything kept in the scratch slot must be used before this point, and the slot must stay
    // unused until world_motion has read the displacement.
    g.eax = g.ebp - L_MOVE;
    g.edx = object(g) + OBJ_POSE_OFFSET;
    if (call_direct(f, ReturnVa::at(s.copy_out), vector_copy)) return true;
    g.eax = g.ebp - L_MOVE;
    g.edx = object(g) + OBJ_PREV_POSE_OFFSET;
    g.ebx = g.ebp - L_MOVE;
    return call_direct(f, ReturnVa::at(s.sub), vector_sub);
}
// Shifts the three words as unsigned, which multiplies negative values correctly too: -5 shifted
// by 1 is -10. Bits pushed out at the top are lost.
void shift_displacement(GuestContext& g, int shift) {
    for (uint32_t i = 0; i < 12; i += 4) write_u32(g.ebp - L_MOVE + i, read_u32(g.ebp - L_MOVE + i) << shift);
}
double move_at(GuestContext& g, uint32_t i) { return static_cast<double>(read_i32(g.ebp - L_MOVE + 4 * i)); }

// sin or cos of an f64 angle, left in ST0.
[[nodiscard]] bool trig(LiftedFrame& f, GuestContext& g, ReturnVa site, LiftedFn routine, double angle) {
    // The angle is passed on the guest stack. Locals are addressed from ebp, so moving esp does
    // not disturb them, and close_frame restores esp from ebp at the end.
    g.esp -= 8;
    write_f64(g.esp, angle);
    return call_direct(f, site, routine);
}

// The world motion of moves B and C: rows a to f, each two calls (the last
// two one), the first call's value kept in the frame. `move_b`
// picks move B's rows (sin phi in A and B) over move C's (cos phi).
struct Rows {
    // Addresses of f64 constants, read anew for each angle. In sites, the pairs start at 0, 2, 4
    // and 6, and entries 8 and 9 are the two single calls.
    uint32_t offset, scale_1, scale_2;
    bool move_b;
    uint32_t sites[10];
};
// With d the displacement, x = cos theta cos phi d0 - A and z = sin theta cos phi d0 + B, where A
// and B carry d2, and y = sin phi d0 + cos phi d1. For move C with both angles 0 this gives x =
// d0, y = d1, z = d2; with theta at a quarter turn, x = -d2 and z = d0. x and z are left at L_X
// and L_Z, while y comes back by reference and is set only when the result is false.
[[nodiscard]] bool world_motion(LiftedFrame& f, GuestContext& g, const Rows& r, double& y) {
    const auto theta = [&] {
        return ((read_f64(r.offset) - static_cast<double>(read_i32(object(g) + OBJECT_YAW))) * read_f64(r.scale_1)) *
               read_f64(r.scale_2);
    };
    const auto phi = [&] {
        return (static_cast<double>(read_i32(object(g) + OBJ_PITCH)) * read_f64(r.scale_1)) * read_f64(r.scale_2);
    };
    const auto pair = [&](int i, LiftedFn first, LiftedFn second, double& value) {
        if (trig(f, g, ReturnVa::at(r.sites[i]), first, theta())) return true;
        // The first factor is taken off the x87 stack and kept in the frame, so the second call
        // starts without it.
        write_f64(g.ebp - L_FIRST, fpu_unload());
        if (trig(f, g, ReturnVa::at(r.sites[i + 1]), second, phi())) return true;
        value = fpu_unload() * read_f64(g.ebp - L_FIRST);
        return false;
    };
    const LiftedFn phi_ab = r.move_b ? crt_sin : crt_cos;
    const LiftedFn phi_c = r.move_b ? crt_sin : crt_cos;
    double v;
    if (pair(0, crt_sin, phi_ab, v)) return true;
    write_f64(g.ebp - L_PART_A, v * move_at(g, 2));
    if (pair(2, crt_cos, crt_cos, v)) return true;
    write_f64(g.ebp - L_X, v * move_at(g, 0) - read_f64(g.ebp - L_PART_A));
    if (pair(4, crt_cos, phi_c, v)) return true;
    write_f64(g.ebp - L_PART_B, v * move_at(g, 2));
    if (pair(6, crt_sin, crt_cos, v)) return true;
    write_f64(g.ebp - L_Z, v * move_at(g, 0) + read_f64(g.ebp - L_PART_B));
    if (trig(f, g, ReturnVa::at(r.sites[8]), crt_cos, phi())) return true;
    write_f64(g.ebp - L_PART_C, move_at(g, 1));
    write_f64(g.ebp - L_PART_C, fpu_unload() * read_f64(g.ebp - L_PART_C));
    if (trig(f, g, ReturnVa::at(r.sites[9]), crt_sin, phi())) return true;
    y = fpu_unload() * move_at(g, 0) + read_f64(g.ebp - L_PART_C);
    return false;
}

// Stores the velocity, adds the push and runs the motion step.
[[nodiscard]] bool travel(LiftedFrame& f, GuestContext& g, double x, double y, double z, uint32_t push_site,
                          uint32_t step_site) {
    // The velocity has to be in the object before the two calls, because they are given nothing
    // but the object.
    const uint32_t o = object(g);
    write_f32(o + OBJ_VELOCITY_X, static_cast<float>(x));
    write_f32(o + OBJ_VELOCITY_Y, static_cast<float>(y));
    write_f32(o + OBJ_VELOCITY_Z, static_cast<float>(z));
    g.eax = o;
    if (call_direct(f, ReturnVa::at(push_site), object_apply_push)) return true;
    g.eax = object(g);
    return call_direct(f, ReturnVa::at(step_site), object_motion_step);
}

// frame_pos += frame_rate x step, the end check, then the freeze test.
[[nodiscard]] bool advance_and_freeze(LiftedFrame& f, GuestContext& g, uint32_t end_site) {
    // A rate of 10 and a step of 0.1 take position 10.5 to 11.5; a rate of 0 holds the frame.
    uint32_t o = object(g);
    write_f32(o + OBJ_FRAME_POSITION,
              static_cast<float>(w(o + OBJ_FRAME_RATE) * w(g.ebp - L_STEP) + w(o + OBJ_FRAME_POSITION)));
    g.eax = o;
    if (call_direct(f, ReturnVa::at(end_site), object_check_animation_end)) return true;
    // The flags are looked up after the end check, so they belong to whatever action that check
    // leaves current. A rate of 0 then keeps later thinks on this frame until something sets the
    // rate again.
    o = object(g);
    if (entry_flags(o) & ADVANCE_WHILE_REQUESTED) {
        set_bits(o + OBJ_FLAGS_A9, ANIMATION_PAUSED);
        write_u32(o + OBJ_FRAME_RATE, 0);
        g.eax = o;
    } else {
        g.eax = read_u32(o + OBJ_MODEL_SET) * MODEL_SET_SIZE + read_u32(o + OBJ_CURRENT_ACTION) * MODEL_ENTRY_SIZE;
    }
    return false;
}

// eax must still hold the object on entry. The size in locals has to reach the deepest slot used:
// 132 = 0x84 for move A's scratch slot, and 188 = 0xBC for move B, whose deepest slot is L_Z at
// 0xB8.
void open_frame(GuestContext& g, uint32_t locals) {
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= locals;
    write_u32(g.ebp - L_OBJECT, g.eax);
}
// Taking esp back from ebp drops the locals and anything still pushed, so the saved registers are
// on top when they are popped.
void close_frame(LiftedFrame& f, GuestContext& g) {
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}

}  // namespace

// 0x405F1F object_animated_move_a: eax = object. One think of a clip
// change: the pose blends the held frame of the current clip into frame 1
// of the next by clip_time, the velocity is damped under blend_velocity,
// pushed and moved, and clip_time advances; at 256 the change commits.
// eax = the object; keeps the other registers.
void sub_00405F1F() {
    LiftedFrame f = lifted_enter(0x405F1F);
    GuestContext& g = guest();
    if (stack_check(f, 164)) return;
    open_frame(g, 132);
    // The lock is decided from the action that is current before the commit. The think then goes
    // on with the state the commit leaves.
    if (has_bits(object(g) + OBJ_FLAGS_B0, COMMIT_AT_ONCE)) {
        if (entry_flags(object(g)) & UNINTERRUPTIBLE) set_bits(object(g) + OBJ_FLAGS_AA, ANIMATION_LOCKED);
        g.eax = object(g);
        if (call_direct(f, 0x405F6A, object_commit_animation)) return;
    }
    frame_step(g);
    if (nonzero(object(g) + OBJ_TIME_SCALE)) scale_step(g);
    if (orient(f, g, {0x40600A, 0x40601B, 0x40602F, 0x406040}, 0, 0, 0)) return;
    // Chopping 1.0 gives 1, which makes the second pose frame the next clip's frame 1.
    write_u32(object(g) + OBJ_NEXT_START_POSITION, F32_ONE);
    write_u32(g.ebp - L_MODE, 0);
    guest_push32(read_u32(g.ebp - L_MODE));
    // The weight is used as it stands before this think's advance; 0 is all current clip and 256
    // all next clip.
    g.ecx = read_u32(object(g) + OBJ_BLEND_WEIGHT);
    int32_t n;
    if (chop(f, g, 0x40606D, w(object(g) + OBJ_NEXT_START_POSITION), n)) return;
    write_i32(g.ebp - L_SCRATCH, n);
    // A clip word has the file slot in its high half and the frame in its low half, so adding a
    // frame number selects that frame: 0x00200000 + 10 = 0x0020000A.
    g.ebx = read_u32(object(g) + OBJ_NEXT_CLIP) + read_u32(g.ebp - L_SCRATCH);
    if (chop(f, g, 0x406085, w(object(g) + OBJ_FRAME_POSITION), n)) return;
    write_i32(g.ebp - L_SCRATCH, n);
    g.edx = read_u32(object(g) + OBJ_CURRENT_CLIP) + read_u32(g.ebp - L_SCRATCH);
    g.eax = read_u32(object(g) + OBJ_MODEL_NODE);
    if (pose(f, g, {0x4060A8, 0x4060B4})) return;
    if (orient_by_angles(f, g, {0x4060D9, 0x4060EA, 0x4060FE, 0x40610F})) return;
    uint32_t o = object(g);
    // Without this flag the old velocity goes on undamped. Under vertical_hold the y part takes a
    // fixed factor in place of the object's inertia.
    if (has_bits(o + OBJ_FLAGS_AA, BLEND_VELOCITY)) {
        const uint32_t v = o + OBJ_VELOCITY_X;
        if (has_bits(o + OBJ_FLAGS_278, VERTICAL_HOLD)) {
            write_f32(v, static_cast<float>((w(v) * w(o + OBJ_INERTIA)) * w(A_DAMP_ALL)));
            write_f32(v + 4, static_cast<float>((w(v + 4) * w(A_DAMP_VERTICAL)) * w(A_DAMP_ALL)));
            write_f32(v + 8, static_cast<float>((w(v + 8) * w(o + OBJ_INERTIA)) * w(A_DAMP_ALL)));
        } else {
            for (uint32_t i = 0; i < 12; i += 4)
                write_f32(v + i, static_cast<float>((w(v + i) * w(o + OBJ_INERTIA)) * w(A_DAMP_PLAIN)));
        }
    }
    g.eax = o;
    if (call_direct(f, 0x406220, object_apply_push)) return;
    g.eax = object(g);
    if (call_direct(f, 0x40622B, object_motion_step)) return;
    o = object(g);
    // The weight is an integer, so the fraction is cut off in every think: from 100 with 25.6
    // added each time it goes to 125 and then 150, not 151.
    const double advanced =
        static_cast<double>(read_i32(o + OBJ_BLEND_WEIGHT)) + w(g.ebp - L_STEP) * w(A_CLIP_TIME_RATE);
    g.eax = o;
    fpu_load(advanced);
    if (call_direct(f, 0x406245, float_to_int_chop)) return;
    write_i32(g.eax + OBJ_BLEND_WEIGHT, fistp32(unit, 0x406245));
    o = object(g);
    // An uninterruptible action skips the rest of the blend: the weight becomes 256 and the test
    // below commits in this same think.
    if (entry_flags(o) & UNINTERRUPTIBLE) {
        set_bits(o + OBJ_FLAGS_AA, ANIMATION_LOCKED);
        write_u32(o + OBJ_BLEND_WEIGHT, 256);
    }
    if (read_i32(o + OBJ_BLEND_WEIGHT) >= 256) {
        g.eax = o;
        if (call_direct(f, 0x4062A0, object_commit_animation)) return;
    }
    g.eax = object(g);
    close_frame(f, g);
}
LIFTED_FUNCTION(0x405F1F, sub_00405F1F);

// 0x4062AD object_animated_move_b: eax = object. The one think of a pair
// change: poses half way between frame n of both clips, turns the pose's
// displacement into the velocity, pushes and moves, commits, advances the
// new clip and runs its end check and freeze test. Keeps every register
// but eax.
void sub_004062AD() {
    LiftedFrame f = lifted_enter(0x4062AD);
    GuestContext& g = guest();
    if (stack_check(f, 224)) return;
    open_frame(g, 188);
    frame_step(g);
    if (nonzero(object(g) + OBJ_TIME_SCALE)) scale_step(g);
    guest_push32(0);
    // 128 of 256 is the half-way weight.
    g.ecx = 128;
    int32_t n;
    if (chop(f, g, 0x4062F8, w(object(g) + OBJ_FRAME_POSITION), n)) return;
    // Both clips use the same frame number: at position 10.5 it is frame 10 of each.
    g.ebx = read_u32(object(g) + OBJ_NEXT_CLIP) + static_cast<uint32_t>(n);
    if (chop(f, g, 0x406310, w(object(g) + OBJ_FRAME_POSITION), n)) return;
    g.edx = read_u32(object(g) + OBJ_CURRENT_CLIP) + static_cast<uint32_t>(n);
    g.eax = read_u32(object(g) + OBJ_MODEL_NODE);
    if (pose(f, g, {0x406338, 0x406344})) return;
    if (orient_by_angles(f, g, {0x406368, 0x406379, 0x40638D, 0x40639E})) return;
    if (displacement(f, g, {0x4063B3, 0x4063C8, 0x4063DA, 0x4063EE})) return;
    // The doubling has to come before world_motion, which reads the displacement from the frame.
    if (has_bits(object(g) + OBJ_FLAGS_AA, DOUBLE_MOTION)) shift_displacement(g, 1);
    static constexpr Rows ROWS = {B_HEADING_OFFSET, B_ANGLE_SCALE_1, B_ANGLE_SCALE_2, true,
                                  {0x406430, 0x406444, 0x406463, 0x406477, 0x406499, 0x4064AD, 0x4064CC, 0x4064E0,
                                   0x40650B, 0x406525}};
    double y;
    if (world_motion(f, g, ROWS, y)) return;
    uint32_t o = object(g);
    double x = read_f64(g.ebp - L_X), z = read_f64(g.ebp - L_Z);
    // Inertia weighs the old velocity, and B_BLEND_ONE less inertia weighs the pose's motion.
    if (has_bits(o + OBJ_FLAGS_AA, BLEND_VELOCITY)) {
        const double inertia = w(o + OBJ_INERTIA), k400 = w(B_BLEND_VELOCITY), k404 = w(B_BLEND_ONE);
        const double k408 = read_f64(B_BLEND_MOTION);
        x = (w(o + OBJ_VELOCITY_X) * inertia) * k400 + ((k404 - inertia) * x) * k408;
        y = ((k404 - inertia) * y) * k408 + (w(o + OBJ_VELOCITY_Y) * inertia) * k400;
        z = ((k404 - inertia) * z) * k408 + (w(o + OBJ_VELOCITY_Z) * inertia) * k400;
    }
    // The scale comes after the blend, so it also acts on the old velocity carried over; move C
    // scales before its blend. y is not scaled.
    x = w(o + OBJ_MOTION_SCALE) * x;
    z = w(o + OBJ_MOTION_SCALE) * z;
    if (travel(f, g, x, y, z, 0x406700, 0x40670B)) return;
    o = object(g);
    // Both switch bits are cleared first, so the commit runs on an object with no switch pending.
    clear_bits(o + OBJ_FLAGS_A8, CLIP_SWITCH_PENDING);
    clear_bits(o + OBJ_FLAGS_AA, PAIR_SWITCH);
    g.eax = o;
    if (call_direct(f, 0x406730, object_commit_animation)) return;
    write_u32(object(g) + OBJ_CURRENT_CLIP, read_u32(object(g) + OBJ_NEXT_CLIP));
    if (advance_and_freeze(f, g, 0x406770)) return;
    close_frame(f, g);
}
LIFTED_FUNCTION(0x4062AD, sub_004062AD);

// 0x4068BE object_animated_move_c: eax = object. Poses the current clip at
// frame_pos (two frames blended, or the last alone), turns the pose by the
// object's angles, turns the displacement since the previous pose into the
// velocity (scaled by the action and flags, blended under
// blend_velocity), pushes and moves, advances the clip and runs its end
// check and freeze test. Keeps every register but eax.
void sub_004068BE() {
    LiftedFrame f = lifted_enter(0x4068BE);
    GuestContext& g = guest();
    if (stack_check(f, 232)) return;
    open_frame(g, 196);
    frame_step(g);
    if (nonzero(object(g) + OBJ_TIME_SCALE)) {
        // Actions 0 to 8 ignore the time scale unless no_think is set.
        const int32_t action = read_i32(object(g) + OBJ_CURRENT_ACTION);
        if (action < 0 || action > 8 || has_bits(object(g) + OBJ_FLAGS_AD, NO_THINK)) scale_step(g);
    }
    int32_t frame, blend, next;
    if (chop(f, g, 0x406920, w(object(g) + OBJ_FRAME_POSITION), frame)) return;
    write_i32(g.ebp - L_SCRATCH, frame);
    // With a scale of 256, position 10.5 gives frame 10 and a blend of 128 towards frame 11.
    const double fraction = w(object(g) + OBJ_FRAME_POSITION) - static_cast<double>(read_i32(g.ebp - L_SCRATCH));
    if (chop(f, g, 0x406948, fraction * read_f64(C_BLEND_SCALE), blend)) return;
    write_i32(g.ebp - L_SCRATCH + 4, blend);
    if (chop(f, g, 0x406965, w(object(g) + OBJ_FRAME_POSITION) + 1.0, next)) return;
    const bool alt = has_bits(object(g) + OBJ_FLAGS_AF, SPLINE_ANIMATION);
    // With a frame count of 50, position 49.5 gives next = 50 and still blends frames 49 and 50;
    // position 50.0 gives 51, so frame 50 is posed alone with weight 0.
    const bool single = next > read_i32(object(g) + OBJ_CURRENT_FRAME_COUNT);
    struct Branch {
        uint32_t chop_b, chop_a, call;
    };
    // Indexed by [alt][single]; the entries differ only in their return sites.
    static constexpr Branch BRANCHES[2][2] = {{{0x406A86, 0x406A9F, 0x406AB7}, {0x406A36, 0x406A4E, 0x406A66}},
                                              {{0x4069E5, 0x4069FE, 0x406A16}, {0x406995, 0x4069AD, 0x4069C5}}};
    const Branch& br = BRANCHES[alt][single];
    guest_push32(0);
    g.ecx = single ? 0 : read_u32(g.ebp - L_SCRATCH + 4);
    if (chop(f, g, ReturnVa::at(br.chop_b), w(object(g) + OBJ_FRAME_POSITION), frame)) return;
    g.ebx = read_u32(object(g) + OBJ_CURRENT_CLIP) + static_cast<uint32_t>(frame) + (single ? 0u : 1u);
    if (chop(f, g, ReturnVa::at(br.chop_a), w(object(g) + OBJ_FRAME_POSITION), frame)) return;
    g.edx = read_u32(object(g) + OBJ_CURRENT_CLIP) + static_cast<uint32_t>(frame);
    g.eax = read_u32(object(g) + OBJ_MODEL_NODE);
    if (call_direct(f, ReturnVa::at(br.call), alt ? animate_model_b : animate_model_a)) return;
    if (orient_by_angles(f, g, {0x406ADC, 0x406AED, 0x406B01, 0x406B12})) return;
    if (displacement(f, g, {0x406B27, 0x406B3C, 0x406B4E, 0x406B62})) return;
    // A shift of 3 makes the displacement eight times as large while the editor is active;
    // otherwise it is doubled.
    if (has_bits(object(g) + OBJ_FLAGS_AA, DOUBLE_MOTION)) shift_displacement(g, editor_active.get() != 0 ? 3 : 1);
    static constexpr Rows ROWS = {C_HEADING_OFFSET, C_ANGLE_SCALE_1, C_ANGLE_SCALE_2, false,
                                  {0x406CB0, 0x406CC4, 0x406CE3, 0x406CF7, 0x406D19, 0x406D2D, 0x406D4C, 0x406D60,
                                   0x406D8B, 0x406DA5}};
    double y;
    if (world_motion(f, g, ROWS, y)) return;
    uint32_t o = object(g);
    double x = read_f64(g.ebp - L_X), z = read_f64(g.ebp - L_Z);
    const int32_t action = read_i32(o + OBJ_CURRENT_ACTION);
    // Only the pose's motion is scaled here, before any old velocity is blended in.
    if (action >= 2 && action <= 8) {
        x = w(o + OBJ_MOTION_SCALE) * x;
        z = w(o + OBJ_MOTION_SCALE) * z;
    }
    const uint8_t af = read_u8(o + OBJ_FLAGS_AF);
    // These flags add up: with scale_motion and scale_horizontal both set, x and z take both
    // factors. hold_horizontal zeroes x and z but leaves y, and the blend below can still bring
    // back old horizontal velocity.
    if (af & SCALE_MOTION) {
        const double k = read_f64(C_SCALE_MOTION);
        x = x * k;
        z = z * k;
        y = y * k;
    }
    if (af & SCALE_HORIZONTAL) {
        x = x * read_f64(C_SCALE_HORIZONTAL);
        z = z * read_f64(C_SCALE_HORIZONTAL);
    }
    if (af & HOLD_HORIZONTAL) x = z = 0.0;
    if (af & SCALE_MOTION_SPLIT) {
        x = x * read_f64(C_SPLIT_HORIZONTAL);
        z = z * read_f64(C_SPLIT_HORIZONTAL);
        y = y * read_f64(C_SPLIT_VERTICAL);
    }
    if (has_bits(o + OBJ_FLAGS_AA, BLEND_VELOCITY)) {
        const double inertia = w(o + OBJ_INERTIA);
        // Clearing the lowest bit makes 10 and 11 both match 10. For actions 9 to 11, x and z use
        // fixed weights, while y still uses the object's inertia.
        if (action == 9 || (static_cast<uint32_t>(action) & 0xFFFE) == 10) {
            const double kv = w(C_FIXED_VELOCITY), kw = w(C_FIXED_WEIGHT), km = read_f64(C_FIXED_MOTION),
                         km2 = read_f64(C_FIXED_MOTION_2), one = w(C_FIXED_ONE);
            x = ((w(o + OBJ_VELOCITY_X) * kv) * kw) + ((x * km) * km2);
            y = (((one - inertia) * y) * km2) + ((w(o + OBJ_VELOCITY_Y) * inertia) * kw);
            z = ((w(o + OBJ_VELOCITY_Z) * kv) * kw) + ((z * km) * km2);
        } else {
            const double kw = w(C_WEIGHT), one = w(C_ONE), km = read_f64(C_MOTION);
            x = ((w(o + OBJ_VELOCITY_X) * inertia) * kw) + (((one - inertia) * x) * km);
            y = (((one - inertia) * y) * km) + ((w(o + OBJ_VELOCITY_Y) * inertia) * kw);
            z = (((one - inertia) * z) * km) + ((w(o + OBJ_VELOCITY_Z) * inertia) * kw);
        }
    }
    if (travel(f, g, x, y, z, 0x407006, 0x407023)) return;
    if (advance_and_freeze(f, g, 0x407046)) return;
    close_frame(f, g);
}
LIFTED_FUNCTION(0x4068BE, sub_004068BE);
