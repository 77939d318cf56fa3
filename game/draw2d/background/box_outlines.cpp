// The developer overlay's box and path outlines, drawn through the root
// camera's view transform, and the point just ahead of that camera.
#include "game/crt/x87.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "runtime/memory/guest_memory.h"

using namespace x87;

namespace {
UnitState unit;

inline constexpr uint32_t CAMERA_NODE = 0;
inline constexpr uint32_t NODE_FAILED = 0xFFFFFFFFu;
// The colour word; only its low byte reaches draw_locked_line.
inline constexpr uint32_t OUTLINE_COLOUR = 0xFFFFF;

// The drawing routines' frames: the view rotation and translation, the
// point being projected, then the projected points (x, y, visible flag).
inline constexpr uint32_t VIEW_M = 0, VIEW_T = 36, POINT = 48, SLOTS = 60, SLOT_SIZE = 12;
inline constexpr uint32_t BOX_LOCALS = SLOTS + 8 * SLOT_SIZE;
inline constexpr uint32_t PATH_PREVIOUS = SLOTS, PATH_CURRENT = SLOTS + SLOT_SIZE, PATH_INDEX = SLOTS + 2 * SLOT_SIZE;
inline constexpr uint32_t PATH_LOCALS = PATH_INDEX + 4;

// Corners A..H: which of min (0) and max (1) each axis takes.
inline constexpr uint8_t CORNERS[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                          {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
enum Corner : uint8_t { A, B, C, D, E, F, G, H };
// The edges in drawing order, grouped by their lead corner.
inline constexpr uint8_t EDGES[12][2] = {{A, B}, {A, D}, {A, E}, {C, B}, {C, D}, {C, G},
                                         {F, E}, {F, G}, {F, B}, {H, E}, {H, G}, {H, D}};

// The root camera's view transform into the frame at esp. True: unwound.
// ok is false when the node does not resolve: nothing is drawn then, as
// the frame would hold no transform.
[[nodiscard]] bool read_view(LiftedFrame& f, GuestContext& g, ReturnVa orientation_at, ReturnVa position_at,
                             bool& ok) {
    g.eax = CAMERA_NODE;
    g.edx = g.esp + VIEW_M;
    if (call_direct(f, orientation_at, node_get_world_orientation)) return true;
    ok = g.eax != NODE_FAILED;
    g.eax = CAMERA_NODE;
    g.edx = g.esp + VIEW_T;
    if (call_direct(f, position_at, node_get_world_position)) return true;
    ok = ok && g.eax != NODE_FAILED;
    return false;
}

// Projects the frame's point into a slot; the flag gets eax.
[[nodiscard]] bool project_into(LiftedFrame& f, GuestContext& g, ReturnVa site, uint32_t slot) {
    g.eax = g.esp + VIEW_T;
    g.edx = g.esp + VIEW_M;
    g.ebx = g.esp + POINT;
    g.ecx = g.esp + slot;
    guest_push32(g.esp + slot + 4);
    if (call_direct(f, site, project_point_640x400)) return true;
    write_u32(g.esp + slot + 8, g.eax);
    return false;
}

[[nodiscard]] bool line_between(LiftedFrame& f, GuestContext& g, ReturnVa site, uint32_t from, uint32_t to) {
    guest_push32(OUTLINE_COLOUR & 0xFF);
    g.eax = read_u32(g.esp + 4 + from);
    g.edx = read_u32(g.esp + 4 + from + 4);
    g.ebx = read_u32(g.esp + 4 + to);
    g.ecx = read_u32(g.esp + 4 + to + 4);
    return call_direct(f, site, draw_locked_line);
}

bool visible(GuestContext& g, uint32_t slot) { return read_u32(g.esp + slot + 8) == 1; }

// The frame's point = point at esi + the reference object's position, each
// coordinate chopped toward zero and read anew. True: unwound.
[[nodiscard]] bool offset_point(LiftedFrame& f, GuestContext& g, uint32_t site_base) {
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t dest = g.esp + POINT + 4 * i;
        if (store_chopped(f, ReturnVa::at(site_base + 0x16 * i), unit, read_f64(REFERENCE_OBJECT + 8 * i), dest)) {
            return true;
        }
        write_u32(dest, read_u32(dest) + read_u32(g.esi + 4 * i));
    }
    return false;
}
}  // namespace

// 0x41BACB draw_box_outline: eax = &min, edx = &max (opposite corners, world
// coordinates). The box's 12 edges whose both corners are visible, colour
// 0xff. Keeps ebx, ecx, esi, edi, ebp.
void sub_0041BACB() {
    LiftedFrame f = lifted_enter(0x41BACB);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI);
    g.esp -= BOX_LOCALS;
    g.esi = g.eax;
    g.edi = g.edx;
    bool ok = false;
    if (read_view(f, g, 0x41BAE9, 0x41BAF7, ok)) return;
    if (!ok) goto done;
    for (uint32_t c = 0; c < 8; ++c) {
        for (uint32_t axis = 0; axis < 3; ++axis) {
            const uint32_t from = CORNERS[c][axis] ? g.edi : g.esi;
            write_u32(g.esp + POINT + 4 * axis, read_u32(from + 4 * axis));
        }
        if (project_into(f, g, ReturnVa::at(0x41BB30 + 0x1E * c), SLOTS + SLOT_SIZE * c)) return;
    }
    for (uint32_t e = 0; e < 12; ++e) {
        const uint32_t lead = SLOTS + SLOT_SIZE * EDGES[e][0], other = SLOTS + SLOT_SIZE * EDGES[e][1];
        if (!visible(g, lead)) {
            e += 2;  // the whole group
            continue;
        }
        if (!visible(g, other)) continue;
        if (line_between(f, g, ReturnVa::at(0x41BC20 + 0x20 * e), lead, other)) return;
    }
done:
    g.esp += BOX_LOCALS;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41BACB, sub_0041BACB);

// 0x41BE45 camera_point_ahead: the point 8 units along the root camera's
// viewing axis, kept in the frame; eax = its z. Keeps every register but eax.
void sub_0041BE45() {
    LiftedFrame f = lifted_enter(0x41BE45);
    GuestContext& g = guest();
    constexpr uint32_t M = 0, P = 36, AXIS = 48, UNIT = 60, AHEAD = 72, COPY = 84, LOCALS = 96;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI);
    g.esp -= LOCALS;
    g.eax = CAMERA_NODE;
    g.edx = g.esp + M;
    if (call_direct(f, 0x41BE5E, node_get_orientation)) return;
    g.eax = CAMERA_NODE;
    g.edx = g.esp + P;
    if (call_direct(f, 0x41BE6C, node_get_position)) return;
    for (uint32_t i = 0; i < 3; ++i) write_u32(g.esp + AXIS + 4 * i, read_u32(g.esp + M + 12 * i + 8));
    g.eax = g.esp + AXIS;
    g.edx = g.esp + UNIT;
    if (call_direct(f, 0x41BE90, vector_normalize)) return;
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t step = static_cast<uint32_t>(read_i32(g.esp + UNIT + 4 * i) >> 12);
        write_u32(g.esp + AHEAD + 4 * i, read_u32(g.esp + P + 4 * i) + step);
    }
    for (uint32_t i = 0; i < 3; ++i) write_u32(g.esp + COPY + 4 * i, read_u32(g.esp + AHEAD + 4 * i));
    g.eax = read_u32(g.esp + COPY + 8);
    g.esp += LOCALS;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41BE45, sub_0041BE45);

// 0x41BED6 draw_box_outline_b: eax = points (Vec3, relative to the editor's
// reference object), edx = index of the last point (-1: none). The open
// polyline's segments whose both ends are visible, colour 0xff. Keeps ebx,
// ecx, esi, edi, ebp.
void sub_0041BED6() {
    LiftedFrame f = lifted_enter(0x41BED6);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI);
    g.esp -= PATH_LOCALS;
    g.esi = g.eax;
    g.edi = g.edx;
    bool ok = false;
    if (read_view(f, g, 0x41BEF4, 0x41BF02, ok)) return;
    if (!ok) goto done;
    if (offset_point(f, g, 0x41BF1A)) return;
    if (project_into(f, g, 0x41BF6A, PATH_CURRENT)) return;
    for (write_u32(g.esp + PATH_INDEX, 0);; write_u32(g.esp + PATH_INDEX, read_u32(g.esp + PATH_INDEX) + 1)) {
        f.cmp(read_u32(g.esp + PATH_INDEX), g.edi);
        if (!f.cond(COND_L)) break;
        for (uint32_t i = 0; i < SLOT_SIZE; i += 4) {
            write_u32(g.esp + PATH_PREVIOUS + i, read_u32(g.esp + PATH_CURRENT + i));
        }
        g.esi += 12;
        if (offset_point(f, g, 0x41BF9A)) return;
        if (project_into(f, g, 0x41BFE6, PATH_CURRENT)) return;
        if (visible(g, PATH_PREVIOUS) && visible(g, PATH_CURRENT)) {
            if (line_between(f, g, 0x41C012, PATH_PREVIOUS, PATH_CURRENT)) return;
        }
    }
done:
    g.esp += PATH_LOCALS;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41BED6, sub_0041BED6);
