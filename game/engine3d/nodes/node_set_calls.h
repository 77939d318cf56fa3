// node_set_position's and node_set_orientation's bodies, shared by their
// rows and by the callers that make the calls in place (the particle field
// places a node per record, the collision pass one per moved object: the
// calls and the look-up inside cost more than the copies).
#pragma once

#include "game/engine3d/nodes/nodes.h"
#include "game/engine3d/scene_arena/node_from_handle_call.h"
#include "runtime/cpu/block_moves.h"
#include "runtime/cpu/in_place_calls.h"

inline namespace MORVANE_CALL_HELPERS {
namespace node_set_detail {

inline bool is_camera(uint32_t node) { return (read_u8(node + NODE_FLAGS_HIGH) & HIGH_FLAG_CAMERA) != 0; }

// world_position = -(world_orientation x position) of the camera node in
// ecx: the shift before the negation. True: return at once.
inline bool camera_translation(LiftedFrame& f, ReturnVa product, ReturnVa negate) {
    GuestContext& g = guest();
    g.eax = g.ecx + NODE_WORLD_ORIENTATION;
    g.edx = g.ecx + NODE_POSITION;
    g.ebx = g.ecx + NODE_WORLD_POSITION;
    if (call_direct(f, product, matrix_transform_vector)) return true;
    g.eax = g.ecx + NODE_WORLD_POSITION;
    g.edx = g.eax;
    return call_direct(f, negate, vector_negate);
}

// Whether a call of fn runs its body here: not when a test stands in for
// it or for the look-up it makes.
[[gnu::always_inline]] inline bool runs_in_place(LiftedFn fn) { return !stands_in(fn) && !stands_in(node_from_handle); }

}  // namespace node_set_detail

// 0x457A38 node_set_orientation from its entry on, the return address
// already below esp; see node_local_transform.cpp.
[[gnu::always_inline]] inline void node_set_orientation_from(LiftedFrame& f, GuestContext& g) {
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    if (call_node_from_handle(f, g, 0x457A42)) return;
    f.test(g.eax, g.eax);  // handed back on both paths; the jump tests eax itself
    if (g.eax == 0) {
        g.eax = FAILED;
    } else {
        g.esi = g.edx;
        g.edi = g.eax + NODE_ORIENTATION;
        g.ecx = MAT3_SIZE >> 2;
        rep_movs_inline(f, 0x457A63, 4);
        g.ecx = MAT3_SIZE & 3;
        rep_movs_inline(f, 0x457A6A, 1);
        g.ecx = g.eax;
        if (node_set_detail::is_camera(g.ecx)) [[unlikely]] {
            g.eax = g.ecx + NODE_ORIENTATION;
            g.edx = g.ecx + NODE_WORLD_ORIENTATION;
            if (call_direct(f, 0x457A82, matrix_transpose)) return;
            if (node_set_detail::camera_translation(f, 0x457A8E, 0x457A97)) return;
        }
        g.eax = 0;
    }
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}

// 0x457AA0 node_set_position from its entry on; see node_local_transform.cpp.
[[gnu::always_inline]] inline void node_set_position_from(LiftedFrame& f, GuestContext& g) {
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI);
    if (call_node_from_handle(f, g, 0x457AA9)) return;
    g.esi = g.edx;
    g.edx = g.eax;
    f.test(g.edx, g.edx);  // handed back on both paths; the jump tests edx itself
    if (g.edx == 0) {
        g.eax = FAILED;
    } else {
        g.edi = g.edx + NODE_POSITION;
        g.ecx = VEC3_SIZE >> 2;
        rep_movs_inline(f, 0x457AC9, 4);
        g.ecx = VEC3_SIZE & 3;
        rep_movs_inline(f, 0x457AD0, 1);
        g.ecx = g.edx;
        if (node_set_detail::is_camera(g.ecx) && node_set_detail::camera_translation(f, 0x457AE9, 0x457AF2))
            [[unlikely]]
            return;
        g.eax = 0;
    }
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}

// call node_set_position / node_set_orientation (eax = handle, edx = the
// value) with the callee's body inlined: the steps call_direct and the row
// take (the return address pushed, current_va set and put back, the
// callee's flags taken). A test's stand-in for the routine or for
// node_from_handle takes the call. True: return at once.
[[nodiscard, gnu::always_inline]] inline bool call_node_set_position(LiftedFrame& f, GuestContext& g,
                                                                     ReturnVa return_va) {
    if (!node_set_detail::runs_in_place(node_set_position)) return call_direct(f, return_va, node_set_position);
    return call_body_in_place(f, return_va, [&] {
        LiftedFrame callee = lifted_enter(0x457AA0);
        node_set_position_from(callee, g);
    });
}
[[nodiscard, gnu::always_inline]] inline bool call_node_set_orientation(LiftedFrame& f, GuestContext& g,
                                                                        ReturnVa return_va) {
    if (!node_set_detail::runs_in_place(node_set_orientation))
        return call_direct(f, return_va, node_set_orientation);
    return call_body_in_place(f, return_va, [&] {
        LiftedFrame callee = lifted_enter(0x457A38);
        node_set_orientation_from(callee, g);
    });
}

}  // namespace MORVANE_CALL_HELPERS
