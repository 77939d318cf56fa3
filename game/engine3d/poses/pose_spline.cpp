// pose_node_spline: one node posed at one time from a track of full keys.
// Between two keys the fraction is eased by the keys' shares; the rotation
// goes through three slerps (the keys, their controls, then the two
// results), the position along a cubic per axis: T . (curve_basis x G),
// with T = (s^3, s^2, s, 1) and G = (lower, upper, lower out tangent, upper
// in tangent). A key at or before the time is used as it is.
#include "game/engine3d/engine3d.h"

namespace {

UnitState unit;

inline constexpr uint32_t SPLINE_LOCALS = 128;
inline constexpr uint32_t LOCAL_SLERP_1 = 0, LOCAL_SLERP_2 = 16, LOCAL_SLERP_3 = 32;
inline constexpr uint32_t LOCAL_T = 48, LOCAL_G = 64, LOCAL_C = 80;  // four f32 each
inline constexpr uint32_t LOCAL_NODE = 96, LOCAL_TRACK = 100, LOCAL_ORIENTATION = 104, LOCAL_UPPER_ROTATION = 108;
inline constexpr uint32_t LOCAL_INTERVAL = 112, LOCAL_ROTATION_FRACTION = 116, LOCAL_POSITION_FRACTION = 120;
inline constexpr uint32_t LOCAL_WEIGHT = 124;
inline constexpr uint32_t ARG_TIME = 4, ARG_FLAGS = 8;
inline constexpr uint32_t F32_ONE = 0x3F800000;

struct AxisSites {
    ReturnVa transform, dot, chop;
    uint32_t store;
};
// x, y, z.
const AxisSites AXIS_SITES[3] = {
    {0x45A2C1, 0x45A2CE, 0x45A2D7, 0x45A2DB},
    {0x45A304, 0x45A311, 0x45A31A, 0x45A31E},
    {0x45A347, 0x45A352, 0x45A35B, 0x45A35B},
};

// u = (f32)((t - lower) / dt), dt kept in the frame. Two keys at one time
// give 0, as the integer samplers do, where the guest divided by zero.
float interval_fraction(uint32_t lower, uint32_t upper, float time) {
    GuestContext& g = guest();
    write_u32(g.esp + LOCAL_INTERVAL, read_u32(upper + KEY_TIME) - read_u32(lower + KEY_TIME));
    const int32_t dt = read_i32(g.esp + LOCAL_INTERVAL);
    if (dt == 0) return 0.0f;
    const double d = static_cast<double>(time) - static_cast<double>(read_i32(lower + KEY_TIME));
    return static_cast<float>(d / static_cast<double>(dt));
}

// ease_fraction(u, lower's end share, upper's start share); the eased s is
// stored over u in its slot and answered.
bool ease(LiftedFrame& f, ReturnVa site, uint32_t slot, uint32_t lower_share, uint32_t upper_share, double* s) {
    guest_push32(read_u32(upper_share));
    guest_push32(read_u32(lower_share));
    guest_push32(read_u32(slot));
    if (call_direct(f, site, ease_fraction)) return true;
    write_f32(slot, static_cast<float>(fpu_unload()));
    *s = read_f32(slot);
    return false;
}

// The weight of the third slerp: (w x 2 (256 - w)) / 256 toward zero.
inline uint32_t curve_weight(uint32_t w) {
    uint32_t v = 256u - w;
    v += v;
    v *= w;
    return static_cast<uint32_t>(static_cast<int32_t>(v + (static_cast<int32_t>(v) < 0 ? 255u : 0u)) >> 8);
}

inline void put_f32_of_i32(uint32_t va, uint32_t v) {
    write_f32(va, static_cast<float>(static_cast<double>(static_cast<int32_t>(v))));
}

}  // namespace

// 0x45A03C pose_node_spline: eax SceneNode, edx NodeTrack of full keys,
// [esp+4] time (f32), [esp+8] pose flags. The rotation, then the position;
// each channel needs more than one key. ebx, ecx, esi, edi, ebp kept; ret 8.
void sub_0045A03C() {
    LiftedFrame f = lifted_enter(0x45A03C);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= SPLINE_LOCALS;
    write_u32(g.esp + LOCAL_NODE, g.eax);
    write_u32(g.esp + LOCAL_TRACK, g.edx);
    write_u32(g.esp + LOCAL_ORIENTATION, g.eax + NODE_ORIENTATION);
    const uint32_t args = f.entry_esp;
    auto flags = [&] { return read_u8(args + ARG_FLAGS); };
    auto time = [&] { return read_f32(args + ARG_TIME); };
    auto track = [&] { return read_u32(g.esp + LOCAL_TRACK); };
    g.esi = read_u32(g.edx + TRACK_ROTATION_KEYS);
    g.edi = read_u32(g.edx + TRACK_POSITION_KEYS);

    if (channel_runs(f, flags(), POSE_KEEP_ORIENTATION, track() + TRACK_ROTATION_COUNT)) {
        const uint32_t hi =
            search_keys_f32(f, g.esi, ROTATION_KEY_SIZE, read_u32(track() + TRACK_ROTATION_COUNT), time());
        g.ebp = g.esi + ROTATION_KEY_SIZE * hi;
        write_u32(g.esp + LOCAL_UPPER_ROTATION, g.ebp + KEY_VALUE);
        if (key_after_f32(f, g.ebp, time())) {
            g.esi = g.ebp - ROTATION_KEY_SIZE;
            write_f32(g.esp + LOCAL_ROTATION_FRACTION, interval_fraction(g.esi, g.ebp, time()));
            double s;
            if (ease(f, 0x45A179, g.esp + LOCAL_ROTATION_FRACTION, g.esi + RKEY_EASE_TO_NEXT,
                     g.ebp + RKEY_EASE_FROM_PREV, &s))
                return;
            fpu_load(s * static_cast<double>(spline_weight_scale.get()));
            g.eax = g.esi + KEY_VALUE;
            g.edx = g.ebp + KEY_VALUE;
            g.ecx = g.esp + LOCAL_SLERP_1;
            if (call_direct(f, 0x45A193, float_to_int_chop)) return;
            write_i32(g.esp + LOCAL_WEIGHT, fistp32(unit, 0x45A193));
            g.ebx = read_u32(g.esp + LOCAL_WEIGHT);
            if (call_direct(f, 0x45A1A0, quaternion_slerp)) return;
            g.eax = g.esi + RKEY_OUT_CONTROL;
            g.edx = g.ebp + RKEY_IN_CONTROL;
            g.ebx = read_u32(g.esp + LOCAL_WEIGHT);
            g.ecx = g.esp + LOCAL_SLERP_2;
            if (call_direct(f, 0x45A1B3, quaternion_slerp)) return;
            g.eax = g.esp + LOCAL_SLERP_1;
            g.edx = g.esp + LOCAL_SLERP_2;
            g.ebx = curve_weight(read_u32(g.esp + LOCAL_WEIGHT));
            g.ecx = g.esp + LOCAL_SLERP_3;
            if (call_direct(f, 0x45A1E5, quaternion_slerp)) return;
            g.eax = g.esp + LOCAL_SLERP_3;
        } else {
            g.eax = read_u32(g.esp + LOCAL_UPPER_ROTATION);
        }
        g.edx = read_u32(g.esp + LOCAL_ORIENTATION);
        if (call_direct(f, 0x45A0E7, quaternion_to_matrix)) return;
    }

    if (channel_runs(f, flags(), POSE_KEEP_POSITION, track() + TRACK_POSITION_COUNT)) {
        const uint32_t hi =
            search_keys_f32(f, g.edi, POSITION_KEY_SIZE, read_u32(track() + TRACK_POSITION_COUNT), time());
        g.ecx = g.edi + POSITION_KEY_SIZE * hi;
        if (key_after_f32(f, g.ecx, time())) {
            g.edi = g.ecx - POSITION_KEY_SIZE;
            write_f32(g.esp + LOCAL_POSITION_FRACTION, interval_fraction(g.edi, g.ecx, time()));
            double s;
            if (ease(f, 0x45A270, g.esp + LOCAL_POSITION_FRACTION, g.edi + PKEY_EASE_TO_NEXT,
                     g.ecx + PKEY_EASE_FROM_PREV, &s))
                return;
            const double square = s * s;
            write_f32(g.esp + LOCAL_T + 4, static_cast<float>(square));
            write_f32(g.esp + LOCAL_T + 0, static_cast<float>(square * s));
            write_f32(g.esp + LOCAL_T + 8, static_cast<float>(s));
            write_u32(g.esp + LOCAL_T + 12, F32_ONE);
            for (uint32_t axis = 0; axis < 3; ++axis) {
                const AxisSites& a = AXIS_SITES[axis];
                const uint32_t k = 4 * axis;
                put_f32_of_i32(g.esp + LOCAL_G + 0, read_u32(g.edi + KEY_VALUE + k));
                put_f32_of_i32(g.esp + LOCAL_G + 4, read_u32(g.ecx + KEY_VALUE + k));
                put_f32_of_i32(g.esp + LOCAL_G + 8, read_u32(g.edi + PKEY_OUT_TANGENT + k));
                put_f32_of_i32(g.esp + LOCAL_G + 12, read_u32(g.ecx + PKEY_IN_TANGENT + k));
                g.eax = CURVE_BASIS;
                g.edx = g.esp + LOCAL_G;
                g.ebx = g.esp + LOCAL_C;
                if (call_direct(f, a.transform, matrix4f_transform_vector)) return;
                g.eax = g.esp + LOCAL_T;
                g.edx = g.esp + LOCAL_C;
                if (call_direct(f, a.dot, vector4f_dot)) return;
                g.eax = read_u32(g.esp + LOCAL_NODE);
                if (call_direct(f, a.chop, float_to_int_chop)) return;
                write_i32(g.eax + NODE_POSITION + k, fistp32(unit, a.store));
            }
        } else {
            g.eax = read_u32(g.esp + LOCAL_NODE) + NODE_POSITION;
            g.edx = g.ecx + KEY_VALUE;
            if (call_direct(f, 0x45A225, vector_copy)) return;
        }
    }
    g.esp += SPLINE_LOCALS;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f, 8);
}
LIFTED_FUNCTION(0x45A03C, sub_0045A03C);
