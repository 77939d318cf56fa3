// The projected axes marker: three 100-unit lines from a view-space origin
// along the columns of a Q15 orientation, each in its own colour, with a
// white pixel at each far end.
#include "game/render/render.h"

namespace {

// The marker's frame: the offset, the end point and four screen values.
inline constexpr uint32_t FRAME_OFFSET = 0, FRAME_END = 12;
inline constexpr uint32_t FRAME_OX = 24, FRAME_OY = 28, FRAME_EX = 32, FRAME_EY = 36, FRAME_SIZE = 40;

// Axis 2 first; each axis's five calls return at these offsets from its base.
struct Axis {
    uint32_t column;
    uint16_t colour;
    uint32_t call_base;
};
inline constexpr Axis AXES[3] = {{2, 0x00FF, 0x458480}, {1, 0x1FE0, 0x4584EA}, {0, 0xF800, 0x458554}};
inline constexpr uint32_t AT_ADD = 0x00, AT_PROJECT_ORIGIN = 0x15, AT_PROJECT_END = 0x26;
inline constexpr uint32_t AT_LINE = 0x44, AT_PIXEL = 0x59;

}  // namespace

// 0x458434 draw_3d_axes: eax = target, edx = view-space origin, ebx = Mat3.
// Nothing when origin.z < view_near. Per axis, 2 then 1 then 0: offset_i =
// (m[i][c] x 100) >> 15 (rounding down), end = origin + offset; an end with
// z = 0 skips that axis, any other is projected and drawn as it is. ecx,
// esi, edi, ebp kept.
void sub_00458434() {
    LiftedFrame f = lifted_enter(0x458434);
    GuestContext& g = guest();
    f.cmp(read_u32(g.edx + 8), static_cast<uint32_t>(view_near.get()));
    if (f.cond(COND_L)) {
        lifted_return(f);
        return;
    }
    guest_push_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= FRAME_SIZE;
    g.esi = g.eax;
    g.edi = g.edx;
    g.ebp = g.ebx;
    for (const Axis& a : AXES) {
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t product = read_u32(g.ebp + MAT3_ROW * i + 4 * a.column) * static_cast<uint32_t>(AXIS_LENGTH);
            write_i32(g.esp + FRAME_OFFSET + 4 * i, static_cast<int32_t>(product) >> 15);
        }
        g.eax = g.edi;
        g.edx = g.esp + FRAME_OFFSET;
        g.ebx = g.esp + FRAME_END;
        if (call_direct(f, ReturnVa::at(a.call_base + AT_ADD), vector_add)) return;
        if (read_i32(g.esp + FRAME_END + 8) == 0) continue;
        g.eax = g.edi;
        g.edx = g.esp + FRAME_OX;
        g.ebx = g.esp + FRAME_OY;
        if (call_direct(f, ReturnVa::at(a.call_base + AT_PROJECT_ORIGIN), project_point)) return;
        g.eax = g.esp + FRAME_END;
        g.edx = g.esp + FRAME_EX;
        g.ebx = g.esp + FRAME_EY;
        if (call_direct(f, ReturnVa::at(a.call_base + AT_PROJECT_END), project_point)) return;
        const uint32_t ey = read_u32(g.esp + FRAME_EY);
        g.eax = g.esi;
        g.edx = read_u32(g.esp + FRAME_OX);
        g.ebx = read_u32(g.esp + FRAME_OY);
        g.ecx = read_u32(g.esp + FRAME_EX);
        guest_push32(a.colour);
        guest_push32(ey);
        if (call_direct(f, ReturnVa::at(a.call_base + AT_LINE), draw_line)) return;
        g.eax = g.esi;
        g.edx = read_u32(g.esp + FRAME_EX);
        g.ebx = read_u32(g.esp + FRAME_EY);
        g.ecx = AXIS_END_COLOUR;
        if (call_direct(f, ReturnVa::at(a.call_base + AT_PIXEL), put_pixel)) return;
    }
    g.esp += FRAME_SIZE;
    guest_pop_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x458434, sub_00458434);
