// The scanline renderer's two entries for one scene node: the first list's
// face blocks go to the polygon set-ups, the second list's edge blocks to
// the edge set-ups, each by its kind through the image's switch.
#include "game/raster/raster.h"
#include "game/render/render.h"

namespace {
// draw_list_a's labels: the cases, and the copies of its next-block step
// (the range test's target and the address after each call).
enum : uint32_t {
    A_CASE_A4 = 0x473035,
    A_CASE_A1 = 0x473048,
    A_CASE_A5 = 0x47305B,
    A_CASE_A6 = 0x47306E,
    A_CASE_A2 = 0x473081,
    A_CASE_LIGHTS = 0x473094,
    A_CASE_A3 = 0x4730D2,
    A_CASE_A7 = 0x4730E9,
    A_NEXT = 0x47303E,
    A_NEXT_A1 = 0x473051,
    A_NEXT_A5 = 0x473064,
    A_NEXT_A6 = 0x473077,
    A_NEXT_A2 = 0x47308A,
    A_NEXT_LIT = 0x4730A6,
    A_NEXT_UNLIT = 0x4730C4,
    A_NEXT_A3 = 0x4730DB,
    A_NEXT_A7 = 0x4730F2,
};
// draw_list_b's labels.
enum : uint32_t {
    B_CASE_B4 = 0x4731EC,
    B_CASE_B1 = 0x4731FC,
    B_CASE_B5 = 0x47320C,
    B_CASE_B2 = 0x47321C,
    B_CASE_LIGHTS = 0x47322C,
    B_CASE_B3 = 0x47325C,
    B_NEXT = 0x4731F3,
    B_NEXT_B1 = 0x473203,
    B_NEXT_B5 = 0x473213,
    B_NEXT_B2 = 0x473223,
    B_NEXT_LIT = 0x47323C,
    B_NEXT_UNLIT = 0x473253,
    B_NEXT_B3 = 0x473263,
};

inline constexpr uint32_t A_SAVED = SAVE_EBX | SAVE_ECX | SAVE_EDX;
inline constexpr uint32_t B_SAVED = SAVE_ECX | SAVE_EDX;

// One case of the first list: edx = the node, eax = the block, then the
// set-up. While draw pointer B is 0 (the GPU path's scene pass) no set-up
// runs: the faces that render_object_mesh makes then carry no edges, and
// every set-up would write through their stale edge words.
bool set_up_faces(LiftedFrame& f, GuestContext& g, ReturnVa back, LiftedFn setup) {
    g.edx = g.ebx;
    g.eax = g.ecx;
    if (draw_pointer_b.get() == 0) return false;
    return call_direct(f, back, setup);
}

bool set_up_edges(LiftedFrame& f, GuestContext& g, ReturnVa back, LiftedFn setup) {
    g.eax = g.edx;
    return call_direct(f, back, setup);
}
}  // namespace

// 0x473014 draw_list_a: eax = the node. Each block of its first list
// (+0xA4) whose kind + 15 lies in 0..45 goes through the switch at 0x472F5C;
// the next block is read after the set-up returns. The lights test sends a
// block of a node without bound lights to a4 as kind 24, stored first.
// Keeps ebx, ecx and edx; eax is the node when the list is empty.
void sub_00473014() {
    LiftedFrame f = lifted_enter(0x473014);
    GuestContext& g = guest();
    guest_push_registers(A_SAVED);
    g.ebx = g.eax;
    g.ecx = read_u32(g.ebx + NODE_FACE_BLOCKS);
    f.test(g.ecx, g.ecx);
    if (!f.cond(COND_E)) {
        do {
            g.edx = f.add(read_u32(g.ecx + BLOCK_TYPE), DRAW_LIST_KIND_BIAS);
            f.cmp(g.edx, DRAW_LIST_LAST_INDEX);
            if (!f.cond(COND_A)) {
                const uint32_t jump_target = read_u32(DRAW_LIST_A_TABLE + 4 * g.edx);
                switch (jump_target) {
                case A_CASE_A4:
                    if (set_up_faces(f, g, 0x47303E, polygon_setup_a4)) return;
                    break;
                case A_CASE_A1:
                    if (set_up_faces(f, g, 0x473051, polygon_setup_a1)) return;
                    break;
                case A_CASE_A5:
                    if (set_up_faces(f, g, 0x473064, polygon_setup_a5)) return;
                    break;
                case A_CASE_A6:
                    if (set_up_faces(f, g, 0x473077, polygon_setup_a6)) return;
                    break;
                case A_CASE_A2:
                    if (set_up_faces(f, g, 0x47308A, polygon_setup_a2)) return;
                    break;
                case A_CASE_LIGHTS:
                    f.cmp(read_u32(g.ebx + NODE_LIGHT_COUNT), 0);
                    if (!f.cond(COND_E)) {
                        if (set_up_faces(f, g, 0x4730A6, polygon_setup_a2)) return;
                    } else {
                        write_u32(g.ecx + BLOCK_TYPE, UNLIT_BLOCK_KIND);
                        if (set_up_faces(f, g, 0x4730C4, polygon_setup_a4)) return;
                    }
                    break;
                case A_CASE_A3:
                    if (set_up_faces(f, g, 0x4730DB, polygon_setup_a3)) return;
                    break;
                case A_CASE_A7:
                    if (set_up_faces(f, g, 0x4730F2, polygon_setup_a7)) return;
                    break;
                case A_NEXT:
                case A_NEXT_A1:
                case A_NEXT_A5:
                case A_NEXT_A6:
                case A_NEXT_A2:
                case A_NEXT_LIT:
                case A_NEXT_UNLIT:
                case A_NEXT_A3:
                case A_NEXT_A7:
                    break;
                default:
                    guest_pop_registers(A_SAVED);
                    tail_jump(f, jump_target);
                    return;
                }
            }
            g.ecx = read_u32(g.ecx + BLOCK_NEXT);
            f.test(g.ecx, g.ecx);
        } while (!f.cond(COND_E));
    }
    guest_pop_registers(A_SAVED);
    lifted_return(f);
}
LIFTED_FUNCTION(0x473014, sub_00473014);

// 0x4731B8 draw_list_b: eax = the node. Nothing for an empty second list
// (+0xA8, eax kept) or a hidden node (flags bit 0, eax = 1); otherwise each
// block whose kind + 15 lies in 0..45 goes through the switch at 0x473100,
// the lights test sending a block of a node without bound lights to b4 as
// kind 24. Keeps every register but eax.
void sub_004731B8() {
    LiftedFrame f = lifted_enter(0x4731B8);
    GuestContext& g = guest();
    guest_push_registers(B_SAVED);
    g.ecx = g.eax;
    f.cmp(read_u32(g.ecx + NODE_EDGE_BLOCKS), 0);
    if (f.cond(COND_E)) goto done;
    g.eax = f.logic(read_u32(g.ecx + NODE_FLAGS) & 1u);
    f.cmp(g.eax, 1);
    if (f.cond(COND_E)) goto done;
    g.edx = read_u32(g.ecx + NODE_EDGE_BLOCKS);
    f.test(g.edx, g.edx);
    if (f.cond(COND_E)) goto done;
    do {
        g.eax = f.add(read_u32(g.edx + BLOCK_TYPE), DRAW_LIST_KIND_BIAS);
        f.cmp(g.eax, DRAW_LIST_LAST_INDEX);
        if (!f.cond(COND_A)) {
            const uint32_t jump_target = read_u32(DRAW_LIST_B_TABLE + 4 * g.eax);
            switch (jump_target) {
            case B_CASE_B4:
                if (set_up_edges(f, g, 0x4731F3, edge_setup_b4)) return;
                break;
            case B_CASE_B1:
                if (set_up_edges(f, g, 0x473203, edge_setup_b1)) return;
                break;
            case B_CASE_B5:
                if (set_up_edges(f, g, 0x473213, edge_setup_b5)) return;
                break;
            case B_CASE_B2:
                if (set_up_edges(f, g, 0x473223, edge_setup_b2)) return;
                break;
            case B_CASE_LIGHTS:
                f.cmp(read_u32(g.ecx + NODE_LIGHT_COUNT), 0);
                if (!f.cond(COND_E)) {
                    if (set_up_edges(f, g, 0x47323C, edge_setup_b2)) return;
                } else {
                    g.eax = g.edx;
                    write_u32(g.edx + BLOCK_TYPE, UNLIT_BLOCK_KIND);
                    if (set_up_edges(f, g, 0x473253, edge_setup_b4)) return;
                }
                break;
            case B_CASE_B3:
                if (set_up_edges(f, g, 0x473263, edge_setup_b3)) return;
                break;
            case B_NEXT:
            case B_NEXT_B1:
            case B_NEXT_B5:
            case B_NEXT_B2:
            case B_NEXT_LIT:
            case B_NEXT_UNLIT:
            case B_NEXT_B3:
                break;
            default:
                guest_pop_registers(B_SAVED);
                tail_jump(f, jump_target);
                return;
            }
        }
        g.edx = read_u32(g.edx + BLOCK_NEXT);
        f.test(g.edx, g.edx);
    } while (!f.cond(COND_E));
done:
    guest_pop_registers(B_SAVED);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4731B8, sub_004731B8);
