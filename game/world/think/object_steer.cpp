// Mount-node steering: the mount nodes ease toward the nearest neighbour
// inside the aim window, back toward 0 outside it, and are turned by their
// angles on top of their current orientation.
#include <cmath>

#include "game/crt/crt.h"
#include "game/crt/x87.h"
#include "game/engine3d/engine3d.h"
#include "game/world/world.h"

namespace {

// Rounding state that chopped_angle hands to fistp32 with the call site.
static UnitState unit;

// These constants are guest addresses, not values; the f64 behind each is fetched with read_f64
// where it is used.
inline constexpr uint32_t SWITCH_MARGIN = 0x4C34A0;  // f64s
inline constexpr uint32_t BEARING_UPPER = 0x4C34B0, BEARING_LOWER = 0x4C34B8, AIM_DISTANCE = 0x4C34C0;
inline constexpr uint32_t PITCH_UPPER = 0x4C3528, PITCH_LOWER = 0x4C3530;
inline constexpr uint32_t PITCH_MULTIPLIER = 0x4C3538, PITCH_DIVISOR = 0x4C3540;
// +/- 3.1415926535897 / 4, written by the code as two dwords.
inline constexpr uint64_t PITCH_CLAMP = 0x3FE921FB54442C46ull, PITCH_CLAMP_NEGATIVE = 0xBFE921FB54442C46ull;

// Yaw factors by action: f1, f2, f3, f4, with the chop sites of t and u.
struct YawFactors {
    // With bearing b the two yaws are t = b * f1 * f2 / f3 for mount A and u = b * f1 * f4 / f3
    // for mount B. The sites differ per row because the guest code has separate call instructions
    // for each action case.
    uint32_t f1, f2, f3, f4, t_site, u_site;
};
inline constexpr YawFactors YAW_57 = {0x4C34C8, 0x4C34D0, 0x4C34D8, 0x4C34E0, 0x407664, 0x407692};
inline constexpr YawFactors YAW_5 = {0x4C34E8, 0x4C34F0, 0x4C34F8, 0x4C3500, 0x4076C2, 0x4076F0};
inline constexpr YawFactors YAW_OTHER = {0x4C3508, 0x4C3510, 0x4C3518, 0x4C3520, 0x407720, 0x40774E};

inline constexpr uint32_t STEER_LOCALS = 284;
// Offsets are subtracted from ebp, so a larger number lies lower in memory. L_OLD_POSITION, L_AIM,
// L_OLD_DELTA and L_DELTA hold three f64 (24 bytes), while the rotation, product and orientation
// slots are 36 bytes apart. Resizing one slot overlaps its neighbour.
inline constexpr uint32_t L_TARGET = 8, L_HAS_B = 12, L_STEP = 16, L_YAW_B = 20, L_YAW_A = 24, L_PITCH_A = 28,
                          L_OBJECT = 32, L_BEARING = 44, L_PITCH = 52, L_OLD_DISTANCE = 60, L_DIFFERENCE = 68,
                          L_DISTANCE = 76, L_OLD_POSITION = 100, L_AIM = 124, L_OLD_DELTA = 148, L_DELTA = 172,
                          L_ROTATION = 208, L_PRODUCT = 244, L_ORIENTATION = 280, L_INTEGER = 284;

// The clamp value, stored as its low and high dwords.
void write_clamp(uint32_t va, uint64_t bits) {
    // The low dword goes first, so the two writes form one little-endian f64 that read_f64 can
    // read back from va.
    write_u32(va, static_cast<uint32_t>(bits));
    write_u32(va + 4, static_cast<uint32_t>(bits >> 32));
}

// d = point - object position into the three f64 at delta; pushes the
// squared distance for sqrt and calls it.
[[nodiscard]] bool distance_to(LiftedFrame& f, GuestContext& g, ReturnVa site, uint32_t point, uint32_t delta) {
    // The object's position is the three f64 at its very start. A true answer means the call
    // unwound and the caller must return at once; otherwise the root is waiting on the FPU stack,
    // and the caller has to take it with fpu_unload.
    const uint32_t o = read_u32(g.ebp - L_OBJECT);
    for (uint32_t i = 0; i < 24; i += 8) write_f64(delta + i, read_f64(point + i) - read_f64(o + i));
    const double dx = read_f64(delta), dy = read_f64(delta + 8), dz = read_f64(delta + 16);
    g.esp -= 8;
    // The order of the additions is part of the result, since regrouping floating-point sums can
    // change the last bits.
    write_f64(g.esp, (dy * dy + dx * dx) + dz * dz);
    return call_direct(f, site, crt_sqrt);
}

// The easing step of an angle field toward t by a shift of n.
void ease(GuestContext& g, uint32_t field, int32_t t, int n) {
    // Angles are stored as 0..4095 for a full turn. Both ends are first made signed, so an ease
    // near 0 takes the short way: from 4000 toward 100 with n = 1, the field becomes -96, the step
    // is 196 >> 1 = 98, and the result is 2.
    if (read_i32(field) > 2047) write_u32(field, read_u32(field) - 4096);
    if (t > 2047) t -= 4096;
    const int32_t c = read_i32(field);
    // The subtraction is unsigned so that it wraps without signed overflow, and the shift is
    // arithmetic, rounding down. A remaining gap of +1 therefore gives no step, while -1 still
    // gives a step of -1.
    write_i32(g.ebp - L_STEP, static_cast<int32_t>(static_cast<uint32_t>(t) - static_cast<uint32_t>(c)) >> n);
    // The mask returns the signed sum to 0..4095; -72 becomes 4024.
    write_u32(field, (static_cast<uint32_t>(c) + read_u32(g.ebp - L_STEP)) & 0xFFF);
}

// trunc(v) through float_to_int_chop into the integer slot; answers it & 4095.
[[nodiscard]] bool chopped_angle(LiftedFrame& f, GuestContext& g, ReturnVa site, double v, uint32_t dest) {
    // The value travels on the FPU stack: loaded here, chopped by the call, then popped by
    // fistp32. A negative angle wraps through the mask, so -100.7 becomes -100 and is stored as
    // 3996.
    fpu_load(v);
    if (call_direct(f, site, float_to_int_chop)) return true;
    write_i32(g.ebp - L_INTEGER, fistp32(unit, site.va));
    write_u32(dest, read_u32(g.ebp - L_INTEGER) & 0xFFF);
    return false;
}

// A point routine: eax = object; stack: f64 a, f64 b, the result address.
[[nodiscard]] bool to_point(LiftedFrame& f, GuestContext& g, ReturnVa site, LiftedFn routine, double a, double b,
                            uint32_t out) {
    // Pushed in reverse, so the routine finds a at the top of the stack, b eight bytes above it
    // and the result address after both.
    guest_push32(out);
    g.esp -= 8;
    write_f64(g.esp, b);
    g.esp -= 8;
    write_f64(g.esp, a);
    g.eax = read_u32(g.ebp - L_OBJECT);
    return call_direct(f, site, routine);
}

// Return addresses of the four calls in one orient pass; mounts A and B run the same steps from
// different call sites.
struct PassSites {
    uint32_t euler, get, product, set;
};
// rotation(0, yaw, z) x the node's orientation becomes its orientation.
[[nodiscard]] bool orient(LiftedFrame& f, GuestContext& g, const PassSites& s, uint32_t node_field, uint32_t yaw,
                          uint32_t z) {
    // The four calls form a chain through the frame: L_ROTATION is built, L_ORIENTATION is
    // fetched, their product goes to L_PRODUCT, and that is set on the node. Both mounts reuse
    // these buffers, so one pass must finish before the next begins.
    const uint32_t o = read_u32(g.ebp - L_OBJECT);
    g.eax = 0;
    g.edx = yaw;
    g.ebx = z;
    g.ecx = g.ebp - L_ROTATION;
    if (call_direct(f, ReturnVa::at(s.euler), euler_to_matrix)) return true;
    g.eax = read_u32(o + node_field);
    g.edx = g.ebp - L_ORIENTATION;
    if (call_direct(f, ReturnVa::at(s.get), node_get_orientation)) return true;
    g.eax = g.ebp - L_ROTATION;
    g.edx = g.ebp - L_ORIENTATION;
    g.ebx = g.ebp - L_PRODUCT;
    if (call_direct(f, ReturnVa::at(s.product), matrix_product)) return true;
    g.eax = read_u32(o + node_field);
    g.edx = g.ebp - L_PRODUCT;
    return call_direct(f, ReturnVa::at(s.set), node_set_orientation);
}

}  // namespace

// 0x4071BB object_steer: eax = object. Aims the mount nodes at the nearest
// neighbour (keeping the old target within the switch margin) or relaxes
// them, then turns them. eax = the object; keeps the other registers.
void sub_004071BB() {
    LiftedFrame f = lifted_enter(0x4071BB);
    GuestContext& g = guest();
    // Here and after the calls below, a true answer returns immediately, without touching esp or
    // popping the saved registers.
    if (stack_check(f, 332)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= STEER_LOCALS;
    write_u32(g.ebp - L_OBJECT, g.eax);
    const auto o = [&] { return read_u32(g.ebp - L_OBJECT); };
    // eax must be loaded before the pop, because o() addresses through ebp and the pop replaces
    // ebp.
    const auto leave = [&] {
        g.eax = o();
        g.esp = g.ebp;
        guest_pop_registers(SAVE_EBX_TO_EBP);
        lifted_return(f);
    };
    // Objects with this flag leave before any steering field is read or written.
    if (read_u8(o() + OBJ_FLAGS_AD) & BANKS_WHEN_TURNING) {
        leave();
        return;
    }
    // The first entry of a non-empty list is taken. The other-side list is read second, so it wins
    // when both have entries.
    uint32_t candidate = 0;
    if (read_u32(o() + OBJ_SAME_SIDE_COUNT) != 0) candidate = read_u32(o() + OBJ_SAME_SIDE_LIST);
    if (read_u32(o() + OBJ_OTHER_SIDE_COUNT) != 0) candidate = read_u32(o() + OBJ_OTHER_SIDE_LIST);
    write_u32(g.ebp - L_TARGET, candidate);
    write_u32(g.ebp - L_HAS_B, read_u32(o() + OBJ_MOUNT_NODE_B) != 0 ? 1 : 0);
    write_u32(g.ebp - L_PITCH_A, 0);
    write_u32(o() + OBJ_STEER_SCRATCH, 0);
    // Without a candidate the old target is forgotten, but the mount angles keep their values and
    // the nodes are not turned in this call.
    if (read_u32(g.ebp - L_TARGET) == 0) {
        write_u32(o() + OBJ_STEER_TARGET, 0);
        write_u32(o() + OBJ_STEER_SCRATCH, 0);
        leave();
        return;
    }
    for (uint32_t i = 0; i < 24; i += 8) write_f64(g.ebp - L_AIM + i, read_f64(read_u32(g.ebp - L_TARGET) + i));
    if (distance_to(f, g, 0x40730B, g.ebp - L_AIM, g.ebp - L_DELTA)) return;
    write_f64(g.ebp - L_DISTANCE, fpu_unload());
    if (read_u32(g.ebp - L_TARGET) != read_u32(o() + OBJ_STEER_TARGET)) {
        if (read_u32(o() + OBJ_STEER_TARGET) == 0) {
            write_u32(o() + OBJ_STEER_TARGET, read_u32(g.ebp - L_TARGET));
            write_u8(o() + OBJ_FLAGS_AA, read_u8(o() + OBJ_FLAGS_AA) | TARGET_SWITCHED);
        } else {
            const uint32_t old = read_u32(o() + OBJ_STEER_TARGET);
            for (uint32_t i = 0; i < 24; i += 8) write_f64(g.ebp - L_OLD_POSITION + i, read_f64(old + i));
            if (distance_to(f, g, 0x4073CD, g.ebp - L_OLD_POSITION, g.ebp - L_OLD_DELTA)) return;
            write_f64(g.ebp - L_OLD_DISTANCE, fpu_unload());
            // The size of the gap decides, not which target is nearer. With old and new distances
            // of 12 and 10 the gap is 2, so a margin of 3 would keep the old target and a margin
            // of 1 would switch. An unordered comparison also keeps it.
            double diff = read_f64(g.ebp - L_OLD_DISTANCE) - read_f64(g.ebp - L_DISTANCE);
            if (diff < 0.0) diff = -diff;
            write_f64(g.ebp - L_DIFFERENCE, diff);
            if (below_or_unordered(read_f64(g.ebp - L_DIFFERENCE), read_f64(SWITCH_MARGIN))) {
                // Target, aim point, delta and distance must go back together: the bearing uses
                // the aim point, the window test uses the distance, and the pitch reads the target
                // itself.
                write_u32(g.ebp - L_TARGET, read_u32(o() + OBJ_STEER_TARGET));
                for (uint32_t i = 0; i < 24; i += 8) {
                    write_f64(g.ebp - L_AIM + i, read_f64(g.ebp - L_OLD_POSITION + i));
                    write_f64(g.ebp - L_DELTA + i, read_f64(g.ebp - L_OLD_DELTA + i));
                }
                write_f64(g.ebp - L_DISTANCE, read_f64(g.ebp - L_OLD_DISTANCE));
            } else {
                write_u32(o() + OBJ_STEER_TARGET, read_u32(g.ebp - L_TARGET));
                write_u8(o() + OBJ_FLAGS_AA, read_u8(o() + OBJ_FLAGS_AA) | TARGET_SWITCHED);
            }
        }
    }
    // The bearing takes the first and third coordinates of the aim point; the pitch call further
    // down takes the first and second of the target.
    if (to_point(f, g, 0x4074C8, object_bearing_to_point, read_f64(g.ebp - L_AIM), read_f64(g.ebp - L_AIM + 16),
                 g.ebp - L_BEARING))
        return;
    const double b = read_f64(g.ebp - L_BEARING);
    // The limits are inclusive, and a NaN bearing or distance fails the test and relaxes the
    // mounts.
    const bool aim = b <= read_f64(BEARING_UPPER) && b >= read_f64(BEARING_LOWER) &&
                     read_f64(g.ebp - L_DISTANCE) <= read_f64(AIM_DISTANCE);
    if (!aim) {
        // Yaw closes a quarter of the gap and pitch half. A yaw of 40 goes to 30; a yaw of 4093
        // counts as -3, whose step 3 >> 2 is 0, so it stays there.
        ease(g, o() + OBJ_MOUNT_A_YAW, 0, 2);
        ease(g, o() + OBJ_MOUNT_A_PITCH, 0, 1);
        ease(g, o() + OBJ_MOUNT_YAW, 0, 2);
    } else {
        const int32_t action = read_i32(o() + OBJ_CURRENT_ACTION);
        const YawFactors& k = action == 57 ? YAW_57 : (action == 5 ? YAW_5 : YAW_OTHER);
        const double scaled = b * read_f64(k.f1);
        if (chopped_angle(f, g, ReturnVa::at(k.t_site), (scaled * read_f64(k.f2)) / read_f64(k.f3), g.ebp - L_YAW_A))
            return;
        // The bearing is read again from the frame and scaled by the same f1; f4 replacing f2 is
        // what sets mount B's yaw apart. It is computed even without a mount B and then left
        // unused.
        const double scaled_u = read_f64(g.ebp - L_BEARING) * read_f64(k.f1);
        if (chopped_angle(f, g, ReturnVa::at(k.u_site), (scaled_u * read_f64(k.f4)) / read_f64(k.f3), g.ebp - L_YAW_B))
            return;
        ease(g, o() + OBJ_MOUNT_A_YAW, read_i32(g.ebp - L_YAW_A), 1);
        const uint32_t t = read_u32(g.ebp - L_TARGET);
        if (to_point(f, g, 0x4077FD, object_pitch_to_point, read_f64(t), read_f64(t + 8), g.ebp - L_PITCH)) return;
        // The limits come from guest memory but the replacement values are fixed in this code, so
        // changing one does not move the other. The second test reads the slot again, after a
        // possible clamp.
        if (read_f64(g.ebp - L_PITCH) > read_f64(PITCH_UPPER)) write_clamp(g.ebp - L_PITCH, PITCH_CLAMP);
        if (read_f64(g.ebp - L_PITCH) < read_f64(PITCH_LOWER)) write_clamp(g.ebp - L_PITCH, PITCH_CLAMP_NEGATIVE);
        const double p = (read_f64(g.ebp - L_PITCH) * read_f64(PITCH_MULTIPLIER)) / read_f64(PITCH_DIVISOR);
        if (chopped_angle(f, g, 0x407849, p, g.ebp - L_PITCH_A)) return;
        ease(g, o() + OBJ_MOUNT_A_PITCH, read_i32(g.ebp - L_PITCH_A), 1);
        if (read_u32(g.ebp - L_HAS_B) != 0) ease(g, o() + OBJ_MOUNT_YAW, read_i32(g.ebp - L_YAW_B), 1);
    }
    // Turning follows both branches, so a relaxing mount is turned by its eased angles too.
    if (orient(f, g, {0x407936, 0x40794A, 0x407961, 0x407975}, OBJ_MOUNT_NODE_A, read_u32(o() + OBJ_MOUNT_A_YAW),
               read_u32(o() + OBJ_MOUNT_A_PITCH)))
        return;
    // Mount B has no eased pitch; its third angle is six times the object's pitch rate, wrapped. A
    // rate of -10 gives -60, stored as 4036.
    if (read_u32(g.ebp - L_HAS_B) != 0 &&
        orient(f, g, {0x40799E, 0x4079B2, 0x4079C9, 0x4079DD}, OBJ_MOUNT_NODE_B, read_u32(o() + OBJ_MOUNT_YAW),
               (read_u32(o() + OBJ_PITCH_RATE) * 6) & 0xFFF))
        return;
    write_u32(o() + OBJ_STEER_SCRATCH, 0);
    leave();
}
LIFTED_FUNCTION(0x4071BB, sub_004071BB);
