// A 3D point or segment of the debug views, through the root camera, onto a
// 16-bit surface. Nothing is clipped at the near plane: a point at or behind
// it is dropped, and so is a segment with such an end.
#include "game/collision/collision.h"

namespace {
// draw_3d_point's frame above esp.
inline constexpr uint32_t POINT_FRAME = 0x20;
inline constexpr uint32_t POINT_VIEW = 0x00, POINT_ROTATED = 0x0C, POINT_X = 0x18, POINT_Y = 0x1C;
// draw_3d_line's: one rotated and one view point serve both ends in turn.
inline constexpr uint32_t LINE_FRAME = 0x2C;
inline constexpr uint32_t LINE_ROTATED = 0x00, LINE_VIEW = 0x0C, LINE_AX = 0x18, LINE_AY = 0x1C, LINE_BX = 0x20,
                          LINE_BY = 0x24, LINE_COLOUR = 0x28;

// v.z <= view_near: not drawable.
bool behind_near(uint32_t view) { return read_i32(view + 8) <= static_cast<int32_t>(view_near.get()); }
}  // namespace

// 0x45E8E8 draw_3d_point: eax = surface, edx = world point, ebx = colour (low
// 16 bits). One pixel where the root camera sees the point, if it lies
// beyond view_near. ecx, esi, edi, ebp kept.
void sub_0045E8E8() {
    LiftedFrame f = lifted_enter(0x45E8E8);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI);
    g.esp -= POINT_FRAME;
    const uint32_t frame = g.esp;
    g.esi = g.eax;  // the surface
    g.edi = g.ebx;  // the colour
    g.ecx = scene_root.get();
    g.eax = g.ecx + NODE_VIEW_ROTATION;
    g.ebx = frame + POINT_ROTATED;
    if (call_direct(f, 0x45E904, matrix_transform_vector)) return;
    g.eax = frame + POINT_ROTATED;
    g.edx = g.ecx + NODE_VIEW_OFFSET;
    g.ebx = frame + POINT_VIEW;
    if (call_direct(f, 0x45E912, vector_add)) return;
    if (behind_near(frame + POINT_VIEW)) goto done;
    g.eax = frame + POINT_VIEW;
    g.edx = frame + POINT_X;
    g.ebx = frame + POINT_Y;
    if (call_direct(f, 0x45E934, project_point)) return;
    g.eax = g.esi;
    g.edx = read_u32(frame + POINT_X);
    g.ebx = read_u32(frame + POINT_Y);
    g.ecx = g.edi & 0xFFFF;
    if (call_direct(f, 0x45E948, put_pixel)) return;
done:
    g.esp += POINT_FRAME;
    guest_pop_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45E8E8, sub_0045E8E8);

// 0x45E950 draw_3d_line: eax = surface, edx = end A, ebx = end B (world
// points), ecx = colour (low 16 bits). The segment as the root camera sees
// it, only when both ends lie beyond view_near; B is not transformed when A
// fails. esi, edi, ebp kept.
void sub_0045E950() {
    LiftedFrame f = lifted_enter(0x45E950);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= LINE_FRAME;
    const uint32_t frame = g.esp;
    write_u32(frame + LINE_COLOUR, g.ecx);
    g.ecx = g.eax;  // the surface
    g.ebp = g.ebx;  // end B
    g.esi = scene_root.get();
    g.edi = g.esi + NODE_VIEW_OFFSET;
    g.esi += NODE_VIEW_ROTATION;

    g.eax = g.esi;
    g.ebx = frame + LINE_ROTATED;
    if (call_direct(f, 0x45E970, matrix_transform_vector)) return;
    g.eax = frame + LINE_ROTATED;
    g.edx = g.edi;
    g.ebx = frame + LINE_VIEW;
    if (call_direct(f, 0x45E980, vector_add)) return;
    if (behind_near(frame + LINE_VIEW)) goto done;
    g.eax = frame + LINE_VIEW;
    g.edx = frame + LINE_AX;
    g.ebx = frame + LINE_AY;
    if (call_direct(f, 0x45E9A4, project_point)) return;

    g.eax = g.esi;
    g.edx = g.ebp;
    g.ebx = frame + LINE_ROTATED;
    if (call_direct(f, 0x45E9AF, matrix_transform_vector)) return;
    g.eax = frame + LINE_ROTATED;
    g.edx = g.edi;
    g.ebx = frame + LINE_VIEW;
    if (call_direct(f, 0x45E9BC, vector_add)) return;
    if (behind_near(frame + LINE_VIEW)) goto done;
    g.eax = frame + LINE_VIEW;
    g.edx = frame + LINE_BX;
    g.ebx = frame + LINE_BY;
    if (call_direct(f, 0x45E9D9, project_point)) return;

    guest_push32(read_u32(frame + LINE_COLOUR) & 0xFFFF);
    guest_push32(read_u32(frame + LINE_BY));
    g.eax = g.ecx;
    g.edx = read_u32(frame + LINE_AX);
    g.ebx = read_u32(frame + LINE_AY);
    g.ecx = read_u32(frame + LINE_BX);
    if (call_direct(f, 0x45E9F9, draw_line)) return;
done:
    g.esp += LINE_FRAME;
    guest_pop_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45E950, sub_0045E950);
