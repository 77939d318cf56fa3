// One node posed from its tracks in two animation files: each track
// sampled at its own frame in integers, the two orientations slerped and
// the two positions blended by the factor in 256ths. The same code serves
// animate_model_a's compact keys and animate_model_b's full keys, and the
// latter's twin at 0x45A570.
#include "game/engine3d/engine3d.h"

namespace {

UnitState unit;

inline constexpr uint32_t BLEND_LOCALS = 92;
inline constexpr uint32_t LOCAL_BLENDED = 0, LOCAL_QUAT_A = 16, LOCAL_QUAT_B = 32;
inline constexpr uint32_t LOCAL_POS_A = 48, LOCAL_POS_B = 60;
inline constexpr uint32_t LOCAL_POS_WEIGHT = 72, LOCAL_ROT_WEIGHT = 76;
inline constexpr uint32_t LOCAL_NODE = 80, LOCAL_TRACK_A = 84, LOCAL_TRACK_B = 88;
inline constexpr uint32_t ARG_FRAME_B = 4, ARG_FACTOR = 8, ARG_FLAGS = 12;

struct BlendSites {
    uint32_t entry;
    uint32_t rotation_stride, position_stride;
    uint32_t move_a_dwords, move_a_bytes, move_b_dwords, move_b_bytes;
    ReturnVa slerp_a, slerp_b, chop_orientation, slerp_blend, to_matrix, copy_a, copy_b, chop_position;
};

// ((frame - p) << 8) / (key - p), the dividend sign-extended; 0 for two
// keys at one time.
uint32_t key_weight(uint32_t before, uint32_t key, uint32_t frame) {
    const uint32_t shifted = (frame - read_u32(before + KEY_TIME)) << 8;
    const uint32_t dt = read_u32(key + KEY_TIME) - read_u32(before + KEY_TIME);
    return divide_i64_by_i32(static_cast<int32_t>(shifted) < 0 ? 0xFFFFFFFFu : 0u, shifted, dt).quotient;
}

// A track's key at frame: hi from the search, and whether to take it as
// stored. Track B's counts are not tested by the guest: with no key its
// search started before the array, with one key after the frame it read
// the entry before it. No key now answers 0 (the caller takes track A's
// sample), one key is taken as it is.
uint32_t find_key(LiftedFrame& f, uint32_t keys, uint32_t stride, uint32_t count, uint32_t frame, bool* stored) {
    const uint32_t hi = search_keys_i32(f, keys, stride, count, frame);
    const uint32_t key = keys + stride * hi;
    f.cmp(frame, read_u32(key + KEY_TIME));
    *stored = !f.cond(COND_L) || hi == 0;
    return key;
}

// The rotation sample of one track into the local quaternion at dest.
bool sample_rotation(LiftedFrame& f, uint32_t track, uint32_t frame, uint32_t dest, uint32_t move_dwords,
                     uint32_t move_bytes, ReturnVa slerp_site, const BlendSites& s) {
    GuestContext& g = guest();
    bool stored;
    const uint32_t key = find_key(f, read_u32(track + TRACK_ROTATION_KEYS), s.rotation_stride,
                                  read_u32(track + TRACK_ROTATION_COUNT), frame, &stored);
    if (stored) {
        g.esi = key + KEY_VALUE;
        g.edi = dest;
        g.ecx = QUAT_SIZE >> 2;
        rep_movs(f, move_dwords, 4);
        g.ecx = QUAT_SIZE & 3;
        rep_movs(f, move_bytes, 1);
        return false;
    }
    const uint32_t before = key - s.rotation_stride;
    g.ebx = key_weight(before, key, frame);
    g.eax = before + KEY_VALUE;
    g.edx = key + KEY_VALUE;
    g.ecx = dest;
    return call_direct(f, slerp_site, quaternion_slerp);
}

// The position sample of one track into the local Vec3 at dest.
bool sample_position(LiftedFrame& f, uint32_t track, uint32_t frame, uint32_t dest, ReturnVa copy_site,
                     const BlendSites& s) {
    GuestContext& g = guest();
    bool stored;
    const uint32_t key = find_key(f, read_u32(track + TRACK_POSITION_KEYS), s.position_stride,
                                  read_u32(track + TRACK_POSITION_COUNT), frame, &stored);
    if (stored) {
        g.eax = dest;
        g.edx = key + KEY_VALUE;
        return call_direct(f, copy_site, vector_copy);
    }
    const uint32_t before = key - s.position_stride;
    write_u32(g.esp + LOCAL_POS_WEIGHT, key_weight(before, key, frame));
    const uint32_t t = read_u32(g.esp + LOCAL_POS_WEIGHT);
    for (uint32_t k = 0; k < VEC3_SIZE; k += 4)
        write_u32(dest + k, blend256(read_u32(before + KEY_VALUE + k), read_u32(key + KEY_VALUE + k), t));
    return false;
}

void copy_dwords(uint32_t dest, uint32_t source, uint32_t bytes) {
    for (uint32_t k = 0; k < bytes; k += 4) write_u32(dest + k, read_u32(source + k));
}

// The factor, chopped toward zero.
bool factor_weight(LiftedFrame& f, uint32_t args, ReturnVa site, uint32_t local) {
    GuestContext& g = guest();
    fpu_load(read_f32(args + ARG_FACTOR));
    if (call_direct(f, site, float_to_int_chop)) return true;
    write_i32(g.esp + local, fistp32(unit, site.va));
    return false;
}

// eax SceneNode, edx track A, ebx track B, ecx frame A, [esp+4] frame B,
// [esp+8] factor (f32), [esp+12] pose flags. Track A's counts decide
// whether a channel runs. esi, edi, ebp kept; after a position eax = z and
// ecx = the node; ret 12.
void blend_two_tracks(const BlendSites& s) {
    LiftedFrame f = lifted_enter(s.entry);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= BLEND_LOCALS;
    write_u32(g.esp + LOCAL_NODE, g.eax);
    write_u32(g.esp + LOCAL_TRACK_A, g.edx);
    write_u32(g.esp + LOCAL_TRACK_B, g.ebx);
    g.ebp = g.ecx;
    const uint32_t args = f.entry_esp;
    auto flags = [&] { return read_u8(args + ARG_FLAGS); };
    auto track_a = [&] { return read_u32(g.esp + LOCAL_TRACK_A); };
    auto track_b = [&] { return read_u32(g.esp + LOCAL_TRACK_B); };

    if (channel_runs(f, flags(), POSE_KEEP_ORIENTATION, track_a() + TRACK_ROTATION_COUNT)) {
        if (sample_rotation(f, track_a(), g.ebp, g.esp + LOCAL_QUAT_A, s.move_a_dwords, s.move_a_bytes, s.slerp_a, s))
            return;
        if (static_cast<int32_t>(read_u32(track_b() + TRACK_ROTATION_COUNT)) <= 0) {
            copy_dwords(g.esp + LOCAL_QUAT_B, g.esp + LOCAL_QUAT_A, QUAT_SIZE);
        } else if (sample_rotation(f, track_b(), read_u32(args + ARG_FRAME_B), g.esp + LOCAL_QUAT_B, s.move_b_dwords,
                                   s.move_b_bytes, s.slerp_b, s)) {
            return;
        }
        if (factor_weight(f, args, s.chop_orientation, LOCAL_ROT_WEIGHT)) return;
        g.eax = g.esp + LOCAL_QUAT_A;
        g.edx = g.esp + LOCAL_QUAT_B;
        g.ebx = read_u32(g.esp + LOCAL_ROT_WEIGHT);
        g.ecx = g.esp + LOCAL_BLENDED;
        if (call_direct(f, s.slerp_blend, quaternion_slerp)) return;
        g.eax = g.esp + LOCAL_BLENDED;
        g.edx = read_u32(g.esp + LOCAL_NODE) + NODE_ORIENTATION;
        if (call_direct(f, s.to_matrix, quaternion_to_matrix)) return;
    }

    if (channel_runs(f, flags(), POSE_KEEP_POSITION, track_a() + TRACK_POSITION_COUNT)) {
        if (sample_position(f, track_a(), g.ebp, g.esp + LOCAL_POS_A, s.copy_a, s)) return;
        if (static_cast<int32_t>(read_u32(track_b() + TRACK_POSITION_COUNT)) <= 0) {
            copy_dwords(g.esp + LOCAL_POS_B, g.esp + LOCAL_POS_A, VEC3_SIZE);
        } else if (sample_position(f, track_b(), read_u32(args + ARG_FRAME_B), g.esp + LOCAL_POS_B, s.copy_b, s)) {
            return;
        }
        if (factor_weight(f, args, s.chop_position, LOCAL_POS_WEIGHT)) return;
        const uint32_t w = read_u32(g.esp + LOCAL_POS_WEIGHT);
        g.ecx = read_u32(g.esp + LOCAL_NODE);
        for (uint32_t k = 0; k < VEC3_SIZE; k += 4) {
            g.eax = blend256(read_u32(g.esp + LOCAL_POS_A + k), read_u32(g.esp + LOCAL_POS_B + k), w);
            write_u32(g.ecx + NODE_POSITION + k, g.eax);
        }
    }
    g.esp += BLEND_LOCALS;
    guest_pop_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f, 12);
}

}  // namespace

// 0x4599EC sample_two_node_tracks: the blend over compact keys, for
// animate_model_a.
void sub_004599EC() {
    static const BlendSites sites{0x4599EC, COMPACT_ROTATION_KEY_SIZE, COMPACT_POSITION_KEY_SIZE,
                                  0x459A71, 0x459A78, 0x459AFE, 0x459B05,
                                  0x459ACA, 0x459B9D, 0x459B1B, 0x459B28, 0x459B38, 0x459BBD, 0x459C82, 0x459C90};
    blend_two_tracks(sites);
}
LIFTED_FUNCTION(0x4599EC, sub_004599EC);

// 0x45AA00 pose_node_two_files: the blend over full keys, for
// animate_model_b.
void sub_0045AA00() {
    static const BlendSites sites{0x45AA00, ROTATION_KEY_SIZE, POSITION_KEY_SIZE,
                                  0x45AA85, 0x45AA8C, 0x45AB16, 0x45AB1D,
                                  0x45AAE0, 0x45ABAF, 0x45AB33, 0x45AB40, 0x45AB4E, 0x45ABD7, 0x45ACBF, 0x45ACCC};
    blend_two_tracks(sites);
}
LIFTED_FUNCTION(0x45AA00, sub_0045AA00);

// 0x45A570 pose_node_two_files_b: the same code 0x490 lower; no guest code
// calls it directly.
void sub_0045A570() {
    static const BlendSites sites{0x45A570, ROTATION_KEY_SIZE, POSITION_KEY_SIZE,
                                  0x45A5F5, 0x45A5FC, 0x45A686, 0x45A68D,
                                  0x45A650, 0x45A71F, 0x45A6A3, 0x45A6B0, 0x45A6BE, 0x45A747, 0x45A82F, 0x45A83C};
    blend_two_tracks(sites);
}
LIFTED_FUNCTION(0x45A570, sub_0045A570);
