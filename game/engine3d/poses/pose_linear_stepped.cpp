// The two other same-file pose routines of animate_model_b, for pose flags
// 0x40 and 0xC0: straight between the two keys around the time (one slerp,
// one 256ths blend), or always the key found. Both read only the time and
// the value of a full key.
#include "game/engine3d/engine3d.h"

namespace {

UnitState unit;

inline constexpr uint32_t LINEAR_LOCALS = 36;
inline constexpr uint32_t LOCAL_QUAT = 0, LOCAL_WEIGHT = 16, LOCAL_ORIENTATION = 20, LOCAL_NODE = 24;
inline constexpr uint32_t LOCAL_TRACK = 28, LOCAL_INTERVAL = 32;
inline constexpr uint32_t STEPPED_LOCALS = 4;
inline constexpr uint32_t LOCAL_STEPPED_NODE = 0;
inline constexpr uint32_t ARG_TIME = 4, ARG_FLAGS = 8;

// ((t - lower) x K) / dt on the x87 stack, dt kept in the frame. Two keys
// at one time give 0, as the integer samplers do, where the guest divided
// by zero.
void push_weight(uint32_t lower, uint32_t upper, float time) {
    GuestContext& g = guest();
    write_u32(g.esp + LOCAL_INTERVAL, read_u32(upper + KEY_TIME) - read_u32(lower + KEY_TIME));
    const int32_t dt = read_i32(g.esp + LOCAL_INTERVAL);
    double q = 0.0;
    if (dt != 0) {
        q = static_cast<double>(time) - static_cast<double>(read_i32(lower + KEY_TIME));
        q = q * static_cast<double>(linear_weight_scale.get());
        q = q / static_cast<double>(dt);
    }
    fpu_load(q);
}

}  // namespace

// 0x45A36C pose_node_linear: eax SceneNode, edx NodeTrack of full keys,
// [esp+4] time (f32), [esp+8] pose flags. Between two keys the weight grows
// linearly with time. ebx, ecx, esi, edi, ebp kept; ret 8.
void sub_0045A36C() {
    LiftedFrame f = lifted_enter(0x45A36C);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= LINEAR_LOCALS;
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
        if (key_after_f32(f, g.ebp, time())) {
            g.esi = g.ebp - ROTATION_KEY_SIZE;
            push_weight(g.esi, g.ebp, time());
            g.eax = g.esi + KEY_VALUE;
            g.edx = g.ebp + KEY_VALUE;
            g.ecx = g.esp + LOCAL_QUAT;
            if (call_direct(f, 0x45A482, float_to_int_chop)) return;
            write_i32(g.esp + LOCAL_WEIGHT, fistp32(unit, 0x45A482));
            g.ebx = read_u32(g.esp + LOCAL_WEIGHT);
            if (call_direct(f, 0x45A48F, quaternion_slerp)) return;
            g.eax = g.esp + LOCAL_QUAT;
        } else {
            g.eax = g.ebp + KEY_VALUE;
        }
        g.edx = read_u32(g.esp + LOCAL_ORIENTATION);
        if (call_direct(f, 0x45A400, quaternion_to_matrix)) return;
    }

    if (channel_runs(f, flags(), POSE_KEEP_POSITION, track() + TRACK_POSITION_COUNT)) {
        const uint32_t hi =
            search_keys_f32(f, g.edi, POSITION_KEY_SIZE, read_u32(track() + TRACK_POSITION_COUNT), time());
        g.edx = g.edi + POSITION_KEY_SIZE * hi;
        if (key_after_f32(f, g.edx, time())) {
            g.edi = g.edx - POSITION_KEY_SIZE;
            push_weight(g.edi, g.edx, time());
            g.eax = 256;
            if (call_direct(f, 0x45A4F1, float_to_int_chop)) return;
            write_i32(g.esp + LOCAL_WEIGHT, fistp32(unit, 0x45A4F1));
            const uint32_t u = read_u32(g.esp + LOCAL_WEIGHT);
            g.ecx = read_u32(g.esp + LOCAL_NODE);
            for (uint32_t k = 0; k < VEC3_SIZE; k += 4) {
                g.ebx = blend256(read_u32(g.edi + KEY_VALUE + k), read_u32(g.edx + KEY_VALUE + k), u);
                write_u32(g.ecx + NODE_POSITION + k, g.ebx);
            }
        } else {
            g.eax = read_u32(g.esp + LOCAL_NODE) + NODE_POSITION;
            g.edx += KEY_VALUE;
            if (call_direct(f, 0x45A563, vector_copy)) return;
        }
    }
    g.esp += LINEAR_LOCALS;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f, 8);
}
LIFTED_FUNCTION(0x45A36C, sub_0045A36C);

// 0x45A928 pose_node_stepped: eax SceneNode, edx NodeTrack of full keys,
// [esp+4] time (f32), [esp+8] pose flags. Each channel takes the first key
// from index 1 on at or after the time, or the last. ebx, ecx, esi, edi,
// ebp kept; ret 8.
void sub_0045A928() {
    LiftedFrame f = lifted_enter(0x45A928);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= STEPPED_LOCALS;
    write_u32(g.esp + LOCAL_STEPPED_NODE, g.eax);
    g.ebp = g.edx;
    const uint32_t args = f.entry_esp;
    auto time = [&] { return read_f32(args + ARG_TIME); };
    g.edi = read_u32(g.ebp + TRACK_ROTATION_KEYS);
    g.esi = read_u32(g.ebp + TRACK_POSITION_KEYS);

    if (channel_runs(f, read_u8(args + ARG_FLAGS), POSE_KEEP_ORIENTATION, g.ebp + TRACK_ROTATION_COUNT)) {
        g.ecx = search_keys_f32(f, g.edi, ROTATION_KEY_SIZE, read_u32(g.ebp + TRACK_ROTATION_COUNT), time());
        g.eax = g.edi + ROTATION_KEY_SIZE * g.ecx + KEY_VALUE;
        g.edx = read_u32(g.esp + LOCAL_STEPPED_NODE) + NODE_ORIENTATION;
        if (call_direct(f, 0x45A998, quaternion_to_matrix)) return;
    }
    if (channel_runs(f, read_u8(args + ARG_FLAGS), POSE_KEEP_POSITION, g.ebp + TRACK_POSITION_COUNT)) {
        g.ecx = search_keys_f32(f, g.esi, POSITION_KEY_SIZE, read_u32(g.ebp + TRACK_POSITION_COUNT), time());
        g.eax = read_u32(g.esp + LOCAL_STEPPED_NODE) + NODE_POSITION;
        g.edx = g.esi + POSITION_KEY_SIZE * g.ecx + KEY_VALUE;
        if (call_direct(f, 0x45A9F2, vector_copy)) return;
    }
    g.esp += STEPPED_LOCALS;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f, 8);
}
LIFTED_FUNCTION(0x45A928, sub_0045A928);
