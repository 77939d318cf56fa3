// Projection of view-space points onto the screen and back, and the two
// diagnostic printers.
#include "game/engine3d/engine3d.h"

namespace {

UnitState unit;


inline constexpr uint32_t X = 0, Y = 4, Z = 8;

}  // namespace

// 0x45BB48 project_point: eax view-space Vec3; [edx] = chop(x fx / z + cx),
// then [ebx] = chop(y fy / z + cy). The x store comes before y is read.
// All registers kept.
void sub_0045BB48() {
    LiftedFrame f = lifted_enter(0x45BB48);
    GuestContext& g = guest();
    double sx = static_cast<double>(read_i32(g.eax + X));
    sx = sx * static_cast<double>(view_focal_x.get());
    sx = sx / static_cast<double>(read_i32(g.eax + Z));
    sx = sx + static_cast<double>(view_centre_x.get());
    fpu_load(sx);
    if (call_direct(f, 0x45BB62, float_to_int_chop)) return;
    write_i32(g.edx, fistp32(unit, 0x45BB62));
    double sy = static_cast<double>(read_i32(g.eax + Y));
    sy = sy * static_cast<double>(view_focal_y.get());
    sy = sy / static_cast<double>(read_i32(g.eax + Z));
    sy = sy + static_cast<double>(view_centre_y.get());
    fpu_load(sy);
    if (call_direct(f, 0x45BB7F, float_to_int_chop)) return;
    write_i32(g.ebx, fistp32(unit, 0x45BB7F));
    lifted_return(f);
}
LIFTED_FUNCTION(0x45BB48, sub_0045BB48);

// 0x45C150 unproject_point: eax = screen x - centre, edx = screen y - centre,
// ebx = view-space y, ecx = output Vec3. z = chop(y fy / dy); x = chop((dx z)
// / fx) with the chopped z and a 32-bit product. Writes z, y, x.
// eax = dx z, edx = z; others kept.
void sub_0045C150() {
    LiftedFrame f = lifted_enter(0x45C150);
    GuestContext& g = guest();
    g.esp -= 12;
    write_u32(g.esp + 0, g.ebx);
    write_u32(g.esp + 4, g.edx);
    double z = static_cast<double>(read_i32(g.esp + 0));
    z = z * static_cast<double>(view_focal_y.get());
    z = z / static_cast<double>(read_i32(g.esp + 4));
    fpu_load(z);
    if (call_direct(f, 0x45C17C, float_to_int_chop)) return;
    write_i32(g.ecx + Z, fistp32(unit, 0x45C17C));
    g.edx = read_u32(g.ecx + Z);
    g.eax *= g.edx;
    write_u32(g.ecx + Y, g.ebx);
    write_u32(g.esp + 8, g.eax);
    fpu_load(static_cast<double>(read_i32(g.esp + 8)) / static_cast<double>(view_focal_x.get()));
    if (call_direct(f, 0x45C1A2, float_to_int_chop)) return;
    write_i32(g.ecx + X, fistp32(unit, 0x45C1A2));
    g.esp += 12;
    lifted_return(f);
}
LIFTED_FUNCTION(0x45C150, sub_0045C150);

// 0x45BBD4 print_matrix: printf of each row with the row format, the three
// elements pushed last first. eax = the last printf's result.
void sub_0045BBD4() {
    LiftedFrame f = lifted_enter(0x45BBD4);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ESI);
    g.esi = g.eax;
    g.ebx = g.eax + MAT3_SIZE;
    do {
        guest_push32(read_u32(g.esi + 8));
        guest_push32(read_u32(g.esi + 4));
        guest_push32(read_u32(g.esi + 0));
        guest_push32(MATRIX_ROW_FORMAT);
        if (call_direct(f, 0x45BBEB, crt_printf)) return;
        g.esp += 16;
        g.esi += MAT3_ROW;
        f.cmp(g.esi, g.ebx);
    } while (f.cond(COND_NE));
    guest_pop_registers(SAVE_EBX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45BBD4, sub_0045BBD4);

// 0x45BC04 print_vector: printf of each element with the element format.
// eax = the last printf's result.
void sub_0045BC04() {
    LiftedFrame f = lifted_enter(0x45BC04);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ESI);
    g.esi = g.eax;
    g.ebx = g.eax + VEC3_SIZE;
    do {
        guest_push32(read_u32(g.esi));
        guest_push32(VECTOR_ELEMENT_FORMAT);
        if (call_direct(f, 0x45BC17, crt_printf)) return;
        g.esp += 8;
        g.esi += 4;
        f.cmp(g.esi, g.ebx);
    } while (f.cond(COND_NE));
    guest_pop_registers(SAVE_EBX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45BC04, sub_0045BC04);
