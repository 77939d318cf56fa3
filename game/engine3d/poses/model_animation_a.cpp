// animate_model_a and its same-file sampler: every node of a model posed
// from one animation file of compact keys (20-byte rotation keys, 16-byte
// position keys) at one time blended from two frames, or handed, with the
// node's tracks of two files, to the two-file blend.
#include "game/engine3d/engine3d.h"

namespace {

UnitState unit;

// sample_node_track's frame.
inline constexpr uint32_t SAMPLE_LOCALS = 36;
inline constexpr uint32_t LOCAL_QUAT = 0, LOCAL_WEIGHT = 16, LOCAL_NODE = 20, LOCAL_TRACK = 24;
inline constexpr uint32_t ARG_TIME = 4, ARG_FLAGS = 8;

// animate_model_a's frame.
inline constexpr uint32_t ANIMATE_LOCALS = 32;
inline constexpr uint32_t LOCAL_TABLE = 0, LOCAL_COUNT = 4, LOCAL_FRAME_A = 8, LOCAL_FRAME_B = 12;
inline constexpr uint32_t LOCAL_FACTOR = 16, LOCAL_COUNTER = 20, LOCAL_CONVERSION = 24;
inline constexpr uint32_t FRAME_DIVISOR = 0x10000;

// The factor between the key before `key` and `key` at time, in 256ths as
// key_fraction_scale gives them: ((time - p) x scale) / dt, pushed on the
// x87 stack for the chop. Two keys at one time give 0, as the integer
// samplers do, where the guest divided by zero.
void push_key_fraction(uint32_t key, uint32_t stride, float time) {
    const uint32_t before = key - stride;
    const uint32_t dt = read_u32(key + KEY_TIME) - read_u32(before + KEY_TIME);
    double u = 0.0;
    if (dt != 0) {
        u = static_cast<double>(time) - static_cast<double>(read_i32(before + KEY_TIME));
        u = u * static_cast<double>(key_fraction_scale.get());
        u = u / static_cast<double>(static_cast<int32_t>(dt));
    }
    fpu_load(u);
}

// The division of a FrameHandle by 0x10000 (cdq; idiv): slot and frame.
Division split_handle(uint32_t handle) {
    return divide_i64_by_i32(static_cast<int32_t>(handle) < 0 ? 0xFFFFFFFFu : 0u, handle, FRAME_DIVISOR);
}

inline uint32_t smaller(uint32_t a, uint32_t b) { return static_cast<int32_t>(b) < static_cast<int32_t>(a) ? b : a; }

}  // namespace

// 0x459808 sample_node_track: eax SceneNode, edx NodeTrack of compact
// keys, [esp+4] time (f32 frames), [esp+8] pose flags. Each channel with
// more than one key: the key found, or the slerp or the 256ths blend from
// the key before it. ebx, ecx, esi, edi, ebp kept; ret 8.
void sub_00459808() {
    LiftedFrame f = lifted_enter(0x459808);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= SAMPLE_LOCALS;
    write_u32(g.esp + LOCAL_NODE, g.eax);
    write_u32(g.esp + LOCAL_TRACK, g.edx);
    const uint32_t args = f.entry_esp;
    auto flags = [&] { return read_u8(args + ARG_FLAGS); };
    auto time = [&] { return read_f32(args + ARG_TIME); };

    g.ebp = read_u32(g.esp + LOCAL_TRACK);
    if (channel_runs(f, flags(), POSE_KEEP_ORIENTATION, g.ebp + TRACK_ROTATION_COUNT)) {
        g.esi = read_u32(g.ebp + TRACK_ROTATION_KEYS);
        const uint32_t hi =
            search_keys_f32(f, g.esi, COMPACT_ROTATION_KEY_SIZE, read_u32(g.ebp + TRACK_ROTATION_COUNT), time());
        g.edi = g.esi + COMPACT_ROTATION_KEY_SIZE * hi;
        if (key_after_f32(f, g.edi, time())) {
            push_key_fraction(g.edi, COMPACT_ROTATION_KEY_SIZE, time());
            if (call_direct(f, 0x45991C, float_to_int_chop)) return;
            write_i32(g.esp + LOCAL_WEIGHT, fistp32(unit, 0x45991C));
            g.eax = g.edi - COMPACT_ROTATION_KEY_SIZE + KEY_VALUE;
            g.edx = g.edi + KEY_VALUE;
            g.ebx = read_u32(g.esp + LOCAL_WEIGHT);
            g.ecx = g.esp + LOCAL_QUAT;
            if (call_direct(f, 0x459929, quaternion_slerp)) return;
            g.eax = g.esp + LOCAL_QUAT;
        } else {
            g.eax = g.edi + KEY_VALUE;
        }
        g.edx = read_u32(g.esp + LOCAL_NODE) + NODE_ORIENTATION;
        if (call_direct(f, 0x45989A, quaternion_to_matrix)) return;
    }

    g.ebp = read_u32(g.esp + LOCAL_TRACK);
    if (channel_runs(f, flags(), POSE_KEEP_POSITION, g.ebp + TRACK_POSITION_COUNT)) {
        g.esi = read_u32(g.ebp + TRACK_POSITION_KEYS);
        const uint32_t hi =
            search_keys_f32(f, g.esi, COMPACT_POSITION_KEY_SIZE, read_u32(g.ebp + TRACK_POSITION_COUNT), time());
        g.edi = g.esi + COMPACT_POSITION_KEY_SIZE * hi;
        if (key_after_f32(f, g.edi, time())) {
            push_key_fraction(g.edi, COMPACT_POSITION_KEY_SIZE, time());
            if (call_direct(f, 0x459974, float_to_int_chop)) return;
            write_i32(g.esp + LOCAL_WEIGHT, fistp32(unit, 0x459974));
            const uint32_t t = read_u32(g.esp + LOCAL_WEIGHT);
            const uint32_t before = g.edi - COMPACT_POSITION_KEY_SIZE + KEY_VALUE, after = g.edi + KEY_VALUE;
            g.eax = read_u32(g.esp + LOCAL_NODE);
            for (uint32_t k = 0; k < VEC3_SIZE; k += 4) {
                g.edx = blend256(read_u32(before + k), read_u32(after + k), t);
                write_u32(g.eax + NODE_POSITION + k, g.edx);
            }
        } else {
            g.eax = read_u32(g.esp + LOCAL_NODE) + NODE_POSITION;
            g.edx = g.edi + KEY_VALUE;
            if (call_direct(f, 0x4599DE, vector_copy)) return;
        }
    }
    g.esp += SAMPLE_LOCALS;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f, 8);
}
LIFTED_FUNCTION(0x459808, sub_00459808);

// 0x459D60 animate_model_a: eax model handle (its slot only), edx FrameHandle
// A, ebx FrameHandle B, ecx factor (256ths of B), [esp+4] pose flags. One
// file: every node sampled once at (B x t + A x (256 - t)) x
// frame_blend_scale; two files: every node blended from both. A slot that
// holds no file poses nothing, and no more nodes are posed than each
// animation file has tracks. eax = 0; esi, edi, ebp kept; ret 4.
void sub_00459D60() {
    LiftedFrame f = lifted_enter(0x459D60);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= ANIMATE_LOCALS;
    const uint32_t flags_slot = f.entry_esp + 4;
    write_u32(g.esp + LOCAL_FACTOR, g.ecx);
    write_u32(g.esp + LOCAL_TABLE, scene_arena_base.get());
    const uint32_t model = loaded_file_of_slot(node_handle_slot(g.eax));
    const uint32_t slot_a = node_handle_slot(g.edx);
    const uint32_t file_a = loaded_file_of_slot(slot_a);
    write_u32(g.esp + LOCAL_FRAME_A, split_handle(g.edx).remainder);
    const Division b = split_handle(g.ebx);
    write_u32(g.esp + LOCAL_FRAME_B, b.remainder);
    const uint32_t file_b = loaded_file_of_slot(b.quotient);
    if (model != 0 && file_a != 0 && file_b != 0) {
        const uint32_t tracks = smaller(read_u32(file_a + FILE_BODY), read_u32(file_b + FILE_BODY));
        write_u32(g.esp + LOCAL_COUNT, smaller(read_u32(model + FILE_BODY), tracks));
        g.esi = model + FILE_TABLE;
        g.edi = file_a + FILE_TABLE;
        f.cmp(slot_a, b.quotient);
        if (f.cond(COND_E)) {
            const uint32_t t = read_u32(g.esp + LOCAL_FACTOR);
            write_u32(g.esp + LOCAL_CONVERSION,
                      read_u32(g.esp + LOCAL_FRAME_B) * t + read_u32(g.esp + LOCAL_FRAME_A) * (256u - t));
            const double blended = static_cast<double>(read_i32(g.esp + LOCAL_CONVERSION));
            write_f32(g.esp + LOCAL_CONVERSION,
                      static_cast<float>(blended * static_cast<double>(frame_blend_scale.get())));
            g.ecx = 0;
            f.cmp(read_u32(g.esp + LOCAL_COUNT), 0);
            if (f.cond(COND_G)) {
                do {
                    guest_push32(read_u32(flags_slot));
                    guest_push32(read_u32(g.esp + 4 + LOCAL_CONVERSION));
                    g.eax = read_u32(g.esi);
                    g.edx = read_u32(g.edi);
                    g.esi += 4;
                    g.edi += 4;
                    if (call_direct(f, 0x459E3B, sample_node_track)) return;
                    g.ecx = f.inc(g.ecx);
                    f.cmp(g.ecx, read_u32(g.esp + LOCAL_COUNT));
                } while (f.cond(COND_L));
            }
        } else {
            g.ebp = file_b + FILE_TABLE;
            write_u32(g.esp + LOCAL_COUNTER, 0);
            f.cmp(read_u32(g.esp + LOCAL_COUNT), 0);
            if (f.cond(COND_G)) {
                do {
                    guest_push32(read_u32(flags_slot));
                    write_f32(g.esp + 4 + LOCAL_CONVERSION,
                              static_cast<float>(static_cast<double>(read_i32(g.esp + 4 + LOCAL_FACTOR))));
                    guest_push32(read_u32(g.esp + 4 + LOCAL_CONVERSION));
                    guest_push32(read_u32(g.esp + 8 + LOCAL_FRAME_B));
                    g.eax = read_u32(g.esi);
                    g.edx = read_u32(g.edi);
                    g.ebx = read_u32(g.ebp);
                    g.ecx = read_u32(g.esp + 12 + LOCAL_FRAME_A);
                    if (call_direct(f, 0x459E9E, sample_two_node_tracks)) return;
                    g.esi += 4;
                    g.edi += 4;
                    g.ebp += 4;
                    write_u32(g.esp + LOCAL_COUNTER, f.inc(read_u32(g.esp + LOCAL_COUNTER)));
                    f.cmp(read_u32(g.esp + LOCAL_COUNTER), read_u32(g.esp + LOCAL_COUNT));
                } while (f.cond(COND_L));
            }
        }
    }
    g.eax = f.logic(0);
    g.esp += ANIMATE_LOCALS;
    guest_pop_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f, 4);
}
LIFTED_FUNCTION(0x459D60, sub_00459D60);
