// animate_model_b: every node of a model posed from animation files of full
// keys. Two handles in one file give one blended time and the pose flags
// choose the spline, linear or stepped routine; two files go node by node
// to the two-file blend.
#include "game/engine3d/engine3d.h"

namespace {

inline constexpr uint32_t DRIVER_LOCALS = 36;
inline constexpr uint32_t LOCAL_TABLE = 0, LOCAL_SLOT_B = 4, LOCAL_TIME_A = 8, LOCAL_TIME_B = 12;
inline constexpr uint32_t LOCAL_FACTOR = 16, LOCAL_BLENDED = 20, LOCAL_COUNTER = 24, LOCAL_CURSOR_B = 28;
inline constexpr uint32_t LOCAL_SCRATCH = 32;
inline constexpr uint32_t TIME_DIVISOR = 0x10000;

// The time of an animation handle: its remainder by 0x10000 (cdq; idiv).
uint32_t handle_time(uint32_t handle) {
    return divide_i64_by_i32(static_cast<int32_t>(handle) < 0 ? 0xFFFFFFFFu : 0u, handle, TIME_DIVISOR).remainder;
}

inline uint32_t smaller(uint32_t a, uint32_t b) { return static_cast<int32_t>(b) < static_cast<int32_t>(a) ? b : a; }

struct SameFileRoutine {
    LiftedFn fn;
    ReturnVa site;
};

}  // namespace

// 0x45ADB8 animate_model_b: eax model handle (its slot only), edx
// animation handle A, ebx animation handle B (slot << 16 | time), ecx
// factor (256ths of B), [esp+4] pose flags. A slot that holds no file poses
// nothing, and no more nodes are posed than each animation file has
// tracks. eax = 0; esi, edi, ebp kept; ret 4.
void sub_0045ADB8() {
    LiftedFrame f = lifted_enter(0x45ADB8);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= DRIVER_LOCALS;
    const uint32_t frame = g.esp;
    const uint32_t flags_slot = f.entry_esp + 4;
    g.esi = g.eax;
    g.edi = g.edx;
    write_u32(frame + LOCAL_FACTOR, g.ecx);
    write_u32(frame + LOCAL_TABLE, scene_arena_base.get());
    const uint32_t model = loaded_file_of_slot(node_handle_slot(g.esi));
    g.ecx = node_handle_slot(g.edi);
    const uint32_t file_a = loaded_file_of_slot(g.ecx);
    write_u32(frame + LOCAL_TIME_A, handle_time(g.edi));
    write_u32(frame + LOCAL_SLOT_B, node_handle_slot(g.ebx));
    write_u32(frame + LOCAL_TIME_B, handle_time(g.ebx));
    const uint32_t file_b = loaded_file_of_slot(read_u32(frame + LOCAL_SLOT_B));
    if (model != 0 && file_a != 0 && file_b != 0) {
        g.esi = model + FILE_TABLE;
        g.edi = file_a + FILE_TABLE;
        const uint32_t tracks = smaller(read_u32(file_a + FILE_BODY), read_u32(file_b + FILE_BODY));
        g.ebp = smaller(read_u32(model + FILE_BODY), tracks);
        f.cmp(g.ecx, read_u32(frame + LOCAL_SLOT_B));
        if (f.cond(COND_E)) {
            const uint32_t t = read_u32(frame + LOCAL_FACTOR);
            g.edx = t * read_u32(frame + LOCAL_TIME_B);
            g.eax = (256u - t) * read_u32(frame + LOCAL_TIME_A);
            g.eax += g.edx;
            g.ebx = read_u32(frame + LOCAL_TIME_A);
            write_u32(frame + LOCAL_SCRATCH, g.eax);
            const double w = static_cast<double>(read_i32(frame + LOCAL_SCRATCH));
            write_f32(frame + LOCAL_BLENDED, static_cast<float>(w * static_cast<double>(frame_time_scale.get())));

            const uint8_t choice = read_u8(flags_slot);
            SameFileRoutine routine{pose_node_spline, 0x45AEB0};
            if (choice & POSE_LINEAR)
                routine = (choice & POSE_STEPPED) ? SameFileRoutine{pose_node_stepped, 0x45AF13}
                                                  : SameFileRoutine{pose_node_linear, 0x45AEE4};
            g.ecx = 0;
            f.test(g.ebp, g.ebp);
            if (f.cond(COND_G)) {
                if (routine.fn == pose_node_spline) g.ebx = read_u32(flags_slot);
                do {
                    guest_push32(read_u32(flags_slot));
                    g.edx = read_u32(g.edi);
                    g.eax = read_u32(g.esi);
                    g.edi += 4;
                    g.esi += 4;
                    guest_push32(read_u32(frame + LOCAL_BLENDED));
                    g.ecx = f.inc(g.ecx);
                    if (call_direct(f, routine.site, routine.fn)) return;
                    f.cmp(g.ecx, g.ebp);
                } while (f.cond(COND_L));
            }
        } else {
            write_u32(frame + LOCAL_CURSOR_B, file_b + FILE_TABLE);
            write_u32(frame + LOCAL_COUNTER, 0);
            f.test(g.ebp, g.ebp);
            if (f.cond(COND_G)) {
                do {
                    write_u32(frame + LOCAL_SCRATCH, read_u32(frame + LOCAL_FACTOR));
                    guest_push32(read_u32(flags_slot));
                    const double factor = static_cast<double>(read_i32(frame + LOCAL_SCRATCH));
                    g.esp -= 4;
                    write_f32(g.esp, static_cast<float>(factor));
                    g.esi += 4;
                    g.eax = read_u32(frame + LOCAL_TIME_B);
                    g.ecx = read_u32(frame + LOCAL_TIME_A);
                    g.edx = read_u32(g.edi);
                    guest_push32(g.eax);
                    g.ebx = read_u32(read_u32(frame + LOCAL_CURSOR_B));
                    g.eax = read_u32(g.esi - 4);
                    g.edi += 4;
                    if (call_direct(f, 0x45AF7C, pose_node_two_files)) return;
                    write_u32(frame + LOCAL_CURSOR_B, read_u32(frame + LOCAL_CURSOR_B) + 4);
                    write_u32(frame + LOCAL_COUNTER, f.inc(read_u32(frame + LOCAL_COUNTER)));
                    f.cmp(read_u32(frame + LOCAL_COUNTER), g.ebp);
                } while (f.cond(COND_L));
            }
        }
    }
    g.eax = f.logic(0);
    g.esp += DRIVER_LOCALS;
    guest_pop_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f, 4);
}
LIFTED_FUNCTION(0x45ADB8, sub_0045ADB8);
