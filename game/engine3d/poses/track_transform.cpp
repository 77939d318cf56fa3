// track_transform_keys: every key of a compact track rewritten in place by
// a Q15 rotation M: a rotation key becomes the quaternion of (its matrix x
// M), a position key M x the position. No guest code calls it directly.
#include "game/engine3d/engine3d.h"

namespace {

inline constexpr uint32_t TRANSFORM_LOCALS = 104;
inline constexpr uint32_t LOCAL_PRODUCT = 0, LOCAL_KEY_MATRIX = 36, LOCAL_QUAT = 72, LOCAL_POSITION = 88;
inline constexpr uint32_t LOCAL_TRACK = 100;

}  // namespace

// 0x45AFA0 track_transform_keys: eax NodeHandle of the track, edx Mat3 M.
// Rotation keys first, then position keys; each key is written before the
// next is read. ebx, ecx, esi, edi, ebp kept; eax = the last position
// written, or the position keys' address when there were none.
void sub_0045AFA0() {
    LiftedFrame f = lifted_enter(0x45AFA0);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= TRANSFORM_LOCALS;
    g.esi = g.edx;
    if (call_direct(f, 0x45AFAF, node_at_handle_b)) return;
    write_u32(g.esp + LOCAL_TRACK, g.eax);

    g.ebp = read_u32(g.eax + TRACK_ROTATION_COUNT);
    g.edi = 0;
    f.test(g.ebp, g.ebp);
    if (f.cond(COND_G)) {
        g.ecx = read_u32(g.eax + TRACK_ROTATION_KEYS) + KEY_VALUE;
        do {
            g.eax = g.ecx;
            g.edx = g.esp + LOCAL_KEY_MATRIX;
            g.ebx = g.esp + LOCAL_PRODUCT;
            if (call_direct(f, 0x45AFCF, quaternion_to_matrix)) return;
            g.eax = g.esp + LOCAL_KEY_MATRIX;
            g.edx = g.esi;
            g.ebx = g.esp + LOCAL_PRODUCT;
            if (call_direct(f, 0x45AFDA, matrix_product)) return;
            g.eax = g.esp + LOCAL_PRODUCT;
            g.edx = g.esp + LOCAL_QUAT;
            if (call_direct(f, 0x45AFE5, quaternion_from_matrix)) return;
            g.edi = f.inc(g.edi);
            g.eax = g.ecx;
            g.edx = g.esp + LOCAL_QUAT;
            if (call_direct(f, 0x45AFF1, quat_copy)) return;
            g.ecx += COMPACT_ROTATION_KEY_SIZE;
            f.cmp(g.edi, g.ebp);
        } while (f.cond(COND_L));
    }

    const uint32_t track = read_u32(g.esp + LOCAL_TRACK);
    g.eax = read_u32(track + TRACK_POSITION_KEYS);
    g.ebp = read_u32(track + TRACK_POSITION_COUNT);
    g.edi = 0;
    f.test(g.ebp, g.ebp);
    if (f.cond(COND_G)) {
        g.ecx = g.eax + KEY_VALUE;
        do {
            g.eax = g.esi;
            g.edx = g.ecx;
            g.ebx = g.esp + LOCAL_POSITION;
            if (call_direct(f, 0x45B01C, matrix_transform_vector)) return;
            g.edi = f.inc(g.edi);
            g.eax = g.ecx;
            g.edx = g.esp + LOCAL_POSITION;
            if (call_direct(f, 0x45B028, vector_copy)) return;
            g.ecx += COMPACT_POSITION_KEY_SIZE;
            f.cmp(g.edi, g.ebp);
        } while (f.cond(COND_L));
    }
    g.esp += TRANSFORM_LOCALS;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45AFA0, sub_0045AFA0);
