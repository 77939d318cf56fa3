// The overlay pass: once a frame, after the scene pass and the hook, every
// node under the root gets its boxes' screen corners, placed (world) corners
// and extents, which the box outlines and queries read later.
#include "game/render/render.h"

namespace {

UnitState unit;

// The attachment pass's work vectors on its guest frame.
inline constexpr uint32_t WORK_P = 0;   // the corner, then its placed position
inline constexpr uint32_t WORK_Q = 12;  // the camera-frame corner, then root x node position
inline constexpr uint32_t WORK_SIZE = 24;

// The x87 sites of the corner's three chops.
inline constexpr ReturnVa CHOP_SITES[3] = {0x460E9D, 0x460EA9, 0x460EB5};

// A maximum takes the coordinate unless it is at least as great; a minimum
// takes it when it is at least as great as the coordinate.
void widen_extent(uint32_t box, uint32_t axis, float v) {
    const uint32_t max_at = box + BOX_MAX + 4 * axis;
    if (!(read_f32(max_at) >= v)) write_f32(max_at, v);
}
void narrow_extent(uint32_t box, uint32_t axis, float v) {
    const uint32_t min_at = box + BOX_MIN + 4 * axis;
    if (read_f32(min_at) >= v) write_f32(min_at, v);
}

}  // namespace

// 0x460DE0 update_node_attachments: eax = node, edx = root. For each box,
// corner by corner: the node's composed transform takes the truncated corner
// into the camera frame, where it is projected unless its z is 0; the
// root's own orientation and position then place it in the world, each
// product rounded on its own. eax = 0; edx = the node when it has boxes;
// ebx, ecx, esi, edi, ebp kept. A node whose box array is missing is passed
// over like one without boxes.
void sub_00460DE0() {
    LiftedFrame f = lifted_enter(0x460DE0);
    GuestContext& g = guest();
    const int32_t count = read_i32(g.eax + NODE_ATTACHMENT_COUNT);
    f.cmp(static_cast<uint32_t>(count), 0);
    if (f.cond(COND_LE) || read_u32(g.eax + NODE_ATTACHMENTS) == 0) {
        g.eax = 0;
        lifted_return(f);
        return;
    }
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= WORK_SIZE + 4;
    const uint32_t box_index = WORK_SIZE;  // [esp+24]: the box number
    g.ebp = g.edx;                          // the root
    g.edx = g.eax;                          // the node
    write_u32(g.esp + box_index, 0);
    do {
        g.esi = read_u32(g.edx + NODE_ATTACHMENTS) + read_u32(g.esp + box_index) * NODE_BOX_SIZE;
        write_f32(g.esi + BOX_MIN + 0, 2147483648.0f);
        write_f32(g.esi + BOX_MIN + 4, 2147483648.0f);
        write_f32(g.esi + BOX_MIN + 8, 2147483648.0f);
        write_f32(g.esi + BOX_MAX + 0, -2147483648.0f);
        write_f32(g.esi + BOX_MAX + 4, -2147483648.0f);
        write_f32(g.esi + BOX_MAX + 8, -2147483648.0f);
        for (g.edi = 0; g.edi < BOX_CORNER_COUNT; g.edi += 1) {
            for (uint32_t axis = 0; axis < 3; ++axis) {
                const uint32_t coordinate = g.esi + BOX_CORNERS + VEC3_SIZE * g.edi + 4 * axis;
                fpu_load(static_cast<double>(read_f32(coordinate)));
                if (call_direct(f, CHOP_SITES[axis], float_to_int_chop)) return;
                write_i32(g.esp + WORK_P + 4 * axis, fistp32(unit, CHOP_SITES[axis].va));
            }
            g.ecx = g.edx;  // the node, over the vector routines
            g.eax = g.ecx + NODE_WORLD_ORIENTATION;
            g.edx = g.esp + WORK_P;
            g.ebx = g.esp + WORK_Q;
            if (call_direct(f, 0x460EBE, matrix_transform_vector)) return;
            g.eax = g.esp + WORK_Q;
            g.edx = g.ecx + NODE_WORLD_POSITION;
            g.ebx = g.esp + WORK_Q;
            if (call_direct(f, 0x460ECB, vector_add)) return;
            if (read_i32(g.esp + WORK_Q + 8) != 0) {
                g.eax = g.esp + WORK_Q;
                g.edx = g.esi + BOX_SCREEN_X + 4 * g.edi;
                g.ebx = g.esi + BOX_SCREEN_Y + 4 * g.edi;
                if (call_direct(f, 0x4610A1, project_point)) return;
            }
            g.eax = g.esp + WORK_Q;
            g.edx = g.ecx + NODE_WORLD_POSITION;
            g.ebx = g.esp + WORK_Q;
            if (call_direct(f, 0x460EE3, vector_sub)) return;
            g.eax = g.ebp + NODE_ORIENTATION;
            g.edx = g.esp + WORK_Q;
            g.ebx = g.esp + WORK_P;
            if (call_direct(f, 0x460EF2, matrix_transform_vector)) return;
            g.eax = g.ebp + NODE_ORIENTATION;
            g.edx = g.ecx + NODE_WORLD_POSITION;
            g.ebx = g.esp + WORK_Q;
            if (call_direct(f, 0x460F01, matrix_transform_vector)) return;
            g.eax = g.esp + WORK_P;
            g.edx = g.esp + WORK_Q;
            g.ebx = g.esp + WORK_P;
            if (call_direct(f, 0x460F10, vector_add)) return;
            g.eax = g.esp + WORK_P;
            g.edx = g.ebp + NODE_POSITION;
            g.ebx = g.esp + WORK_P;
            if (call_direct(f, 0x460F21, vector_add)) return;
            g.edx = g.ecx;
            const uint32_t placed = g.esi + BOX_PLACED + VEC3_SIZE * g.edi;
            for (uint32_t axis = 0; axis < 3; ++axis)
                write_f32(placed + 4 * axis, static_cast<float>(read_i32(g.esp + WORK_P + 4 * axis)));
            for (uint32_t axis = 0; axis < 3; ++axis) widen_extent(g.esi, axis, read_f32(placed + 4 * axis));
            for (uint32_t axis = 0; axis < 3; ++axis) narrow_extent(g.esi, axis, read_f32(placed + 4 * axis));
        }
        write_u32(g.esp + box_index, read_u32(g.esp + box_index) + 1);
        f.cmp(read_u32(g.esp + box_index), read_u32(g.edx + NODE_ATTACHMENT_COUNT));
    } while (f.cond(COND_L));
    g.esp += WORK_SIZE + 4;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x460DE0, sub_00460DE0);

// 0x4610E8 overlay_pass: a pre-order walk of the whole tree under
// scene_root, parents before children and siblings in list order, running
// update_node_attachments on every node but the root. No flag is tested:
// hidden subtrees are placed too. eax = 0; every other register kept.
void sub_004610E8() {
    LiftedFrame f = lifted_enter(0x4610E8);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EDX | SAVE_ESI | SAVE_EDI);
    g.esi = scene_root.get();  // the current node
    g.edi = 1;                 // 1 going down, 0 going up
    for (;;) {
        if (g.edi != 0) {
            const uint32_t child = read_u32(g.esi + NODE_FIRST_CHILD);
            if (child != 0) {
                g.esi = child;
                g.eax = child;
                g.edx = scene_root.get();
                if (call_direct(f, 0x461132, update_node_attachments)) return;
            } else {
                g.edi = 0;
            }
        }
        if (g.esi == 0) break;
        if (g.edi != 0) continue;
        const uint32_t sibling = read_u32(g.esi + NODE_NEXT_SIBLING);
        if (sibling != 0) {
            g.esi = sibling;
            g.eax = sibling;
            g.edx = scene_root.get();
            if (call_direct(f, 0x46113D, update_node_attachments)) return;
            g.edi = 1;
        } else {
            g.esi = read_u32(g.esi + NODE_PARENT);
        }
    }
    guest_pop_registers(SAVE_EDX | SAVE_ESI | SAVE_EDI);
    g.eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x4610E8, sub_004610E8);
