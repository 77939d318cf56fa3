// The scene pass: the per-frame walk of the tree under a start node, parents
// before children, with the second draw pointer's routine on the way up.
// The walk keeps no stack: edx is the current node and ecx the direction,
// and it climbs through the parent links. Every routine it calls keeps all
// registers but eax.
#include "game/render/render.h"

namespace {

inline constexpr uint32_t DESCENDING = 1, LEAVING = 2;

struct WalkSites {
    ReturnVa visit_child, leave, visit_sibling;
};
inline constexpr WalkSites RENDER_WALK{0x47E74A, 0x47E765, 0x47E78C};
inline constexpr WalkSites TRANSFORM_WALK{0x47E7D6, 0x47E7D6, 0x47E7F5};

// Visits every node after the current one in pre-order; the leaving calls
// only on the render pass. True: unwound.
bool walk(LiftedFrame& f, GuestContext& g, LiftedFn visit, const WalkSites& at, bool leaving_calls) {
    g.ecx = DESCENDING;
    while (g.edx != 0) {
        if (g.ecx == DESCENDING) {
            const uint32_t child = read_u32(g.edx + NODE_FIRST_CHILD);
            if (child == 0) {
                g.ecx = LEAVING;
                continue;
            }
            g.edx = child;
            if (read_u32(g.edx + NODE_FLAGS) & NF_HIDDEN) {
                g.ecx = LEAVING;
                continue;
            }
            g.eax = g.edx;
            if (call_direct(f, at.visit_child, visit)) return true;
            continue;
        }
        if (leaving_calls) {
            const uint32_t routine = draw_pointer_b.get();
            if (routine != 0) {
                g.eax = g.edx;
                if (call_indirect(f, at.leave, routine)) return true;
            }
        }
        const uint32_t sibling = read_u32(g.edx + NODE_NEXT_SIBLING);
        if (sibling == 0) {
            g.edx = read_u32(g.edx + NODE_PARENT);
            continue;
        }
        g.edx = sibling;
        if (read_u32(g.edx + NODE_FLAGS) & NF_HIDDEN) continue;
        g.eax = g.edx;
        if (call_direct(f, at.visit_sibling, visit)) return true;
        g.ecx = DESCENDING;
    }
    f.test(g.edx, g.edx);
    return false;
}

void pass_exit(LiftedFrame& f, GuestContext& g) {
    g.eax = 0;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}

}  // namespace

// 0x47E700 render_objects_pass: eax = start node. New frame of the frame
// arena, collector counts 0, lights to the camera, then the walk with
// draw_object_list. eax = 0; ebx..ebp kept. A start node of 0 (a handle
// that did not resolve) skips the walk only.
void sub_0047E700() {
    LiftedFrame f = lifted_enter(0x47E700);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.edx = g.eax;
    g.eax = arena_next.get();
    if (call_direct(f, 0x47E70F, set_frame_alloc_pointer)) return;
    collector_vertex_count.set(0);
    collector_index_count.set(0);
    if (call_direct(f, 0x47E723, transform_lights_to_camera)) return;
    if (walk(f, g, draw_object_list, RENDER_WALK, true)) return;
    pass_exit(f, g);
}
LIFTED_FUNCTION(0x47E700, sub_0047E700);

// 0x47E7A0 scene_pass_exit: eax = 0, pops ebp, edi, esi, edx, ecx, ebx and
// returns.
void sub_0047E7A0() {
    LiftedFrame f = lifted_enter_fragment(0x47E7A0);
    pass_exit(f, guest());
}
LIFTED_FUNCTION(0x47E7A0, sub_0047E7A0);

// 0x47E7AC transform_objects_pass: eax = NodeHandle. The same walk from the
// handle's node with transform_object_list and no leaving calls; leaves
// through scene_pass_exit. A handle that does not resolve walks nothing.
void sub_0047E7AC() {
    LiftedFrame f = lifted_enter(0x47E7AC);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    if (call_direct(f, 0x47E7B3, node_from_handle)) return;
    g.edx = g.eax;
    if (walk(f, g, transform_object_list, TRANSFORM_WALK, false)) return;
    jump_fragment(f, 0x47E7A0);
}
LIFTED_FUNCTION(0x47E7AC, sub_0047E7AC);
