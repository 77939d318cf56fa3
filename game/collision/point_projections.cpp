// Feet of perpendiculars: onto the line through two points, and onto a
// triangle's plane. Both expand S + D((X - S).D)/(D.D) per component, write
// the point x, y, z and read their inputs again after each store, so an
// output over an input changes the later components.
#include "game/collision/collision.h"
#include "game/crt/x87.h"

using namespace x87;

namespace {
static UnitState unit;

// closest_point_on_line's float32 slots below ebp.
inline constexpr uint32_t LINE_XX = 4, LINE_YY = 8, LINE_S32 = 12;
// project_to_triangle_plane's, below ebp.
inline constexpr uint32_t PLANE_XX = 4, PLANE_YY = 8, PLANE_S32 = 12, PLANE_DIVISOR = 16;
}  // namespace

// 0x45DE54 closest_point_on_line: eax = A, ebx = B, edx = C, ecx = out; out =
// the foot of the perpendicular from A on the line through B and C. ebx =
// -C.x on return; every other register kept.
void sub_0045DE54() {
    LiftedFrame f = lifted_enter(0x45DE54);
    GuestContext& g = guest();
    guest_push32(g.ebp);
    g.ebp = g.esp;
    g.esp -= 0x34;
    guest_push32(g.edi);
    guest_push32(g.esi);
    const double dx = as_double(read_u32(g.edx) - read_u32(g.ebx));
    const double dy = as_double(read_u32(g.edx + 4) - read_u32(g.ebx + 4));
    const double dz = as_double(read_u32(g.edx + 8) - read_u32(g.ebx + 8));
    write_f32(g.ebp - LINE_XX, static_cast<float>(dx * dx));
    write_f32(g.ebp - LINE_YY, static_cast<float>(dy * dy));
    // Kept on the x87 stack: ST4 zz, ST3 dx dy, ST2 dx dz, ST1 dz dy, ST0 1 / L.
    fpu_load(dz * dz);
    fpu_load(dx * dy);
    fpu_load(dx * dz);
    fpu_load(dz * dy);
    const double s = static_cast<double>(read_f32(g.ebp - LINE_XX)) + read_f32(g.ebp - LINE_YY);
    write_f32(g.ebp - LINE_S32, static_cast<float>(s));
    fpu_load(1.0 / (s + fpu_st(3)));

    double a = (read_f32(g.ebp - LINE_YY) + fpu_st(4)) * int_at(g.edx);
    a = a - int_at(g.edx + 4) * fpu_st(3);
    a = a - int_at(g.edx + 8) * fpu_st(2);
    a = a + int_at(g.eax) * read_f32(g.ebp - LINE_XX);
    a = a + int_at(g.eax + 4) * fpu_st(3);
    a = a + int_at(g.eax + 8) * fpu_st(2);
    if (store_chopped(f, 0x45DEED, unit, a * fpu_st(0), g.ecx)) return;

    g.ebx = 0u - read_u32(g.edx);
    a = int_at(g.edx + 4) * (read_f32(g.ebp - LINE_XX) + fpu_st(4));
    a = a + as_double(g.ebx) * fpu_st(3);
    a = a - int_at(g.edx + 8) * fpu_st(1);
    a = a + int_at(g.eax) * fpu_st(3);
    a = a + int_at(g.eax + 4) * read_f32(g.ebp - LINE_YY);
    a = a + int_at(g.eax + 8) * fpu_st(1);
    if (store_chopped(f, 0x45DF30, unit, a * fpu_st(0), g.ecx + 4)) return;

    g.ebx = 0u - read_u32(g.edx);
    a = as_double(g.ebx) * fpu_st(2) - int_at(g.edx + 4) * fpu_st(1);
    a = a + int_at(g.edx + 8) * read_f32(g.ebp - LINE_S32);
    a = a + int_at(g.eax) * fpu_st(2);
    a = a + int_at(g.eax + 4) * fpu_st(1);
    a = a + int_at(g.eax + 8) * fpu_st(4);
    if (store_chopped(f, 0x45DF6E, unit, a * fpu_st(0), g.ecx + 8)) return;
    fpop(5);

    g.esi = guest_pop32(&g.esp);
    g.edi = guest_pop32(&g.esp);
    g.esp = g.ebp;
    g.ebp = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45DE54, sub_0045DE54);

namespace {

// project_to_triangle_plane's body on the x87 stack, for a chop that a
// test stands in. True: unwound.
[[nodiscard]] bool project_on_stack(LiftedFrame& f, GuestContext& g) {
    g.ecx = read_u32(g.esi + TRI_NORMAL);
    const uint32_t nx = read_u32(g.ecx), ny = read_u32(g.ecx + 4), nz = read_u32(g.ecx + 8);
    write_f32(g.ebp - PLANE_XX, static_cast<float>(as_double(nx * nx)));
    write_f32(g.ebp - PLANE_YY, static_cast<float>(as_double(ny * ny)));
    // Kept on the x87 stack: ST4 zz, ST3 nx ny, ST2 nx nz, ST1 ny nz, ST0 1 / L.
    fpu_load(as_double(nz * nz));
    fpu_load(as_double(nx * ny));
    fpu_load(as_double(nx * nz));
    fpu_load(as_double(ny * nz));
    const double s = static_cast<double>(read_f32(g.ebp - PLANE_XX)) + read_f32(g.ebp - PLANE_YY);
    write_f32(g.ebp - PLANE_S32, static_cast<float>(s));
    write_f32(g.ebp - PLANE_DIVISOR, static_cast<float>(s + fpu_st(3)));
    fpu_load(1.0 / read_f32(g.ebp - PLANE_DIVISOR));

    g.eax = read_u32(g.esi + TRI_VERTEX0);
    double a = int_at(g.eax + 4) * fpu_st(3) + int_at(g.eax) * read_f32(g.ebp - PLANE_XX);
    a = a + int_at(g.eax + 8) * fpu_st(2);
    a = a + (fpu_st(4) + read_f32(g.ebp - PLANE_YY)) * int_at(g.edx);
    a = a - int_at(g.edx + 4) * fpu_st(3);
    a = a - int_at(g.edx + 8) * fpu_st(2);
    if (store_chopped(f, 0x45E02F, unit, a * fpu_st(0), g.ebx)) return true;

    g.eax = read_u32(g.esi + TRI_VERTEX0);
    a = int_at(g.eax + 4) * read_f32(g.ebp - PLANE_YY) + int_at(g.eax) * fpu_st(3);
    a = a + int_at(g.eax + 8) * fpu_st(1);
    a = a - fpu_st(3) * int_at(g.edx);
    a = a + int_at(g.edx + 4) * (read_f32(g.ebp - PLANE_XX) + fpu_st(4));
    a = a - int_at(g.edx + 8) * fpu_st(1);
    if (store_chopped(f, 0x45E06A, unit, a * fpu_st(0), g.ebx + 4)) return true;

    g.eax = read_u32(g.esi + TRI_VERTEX0);
    a = int_at(g.eax + 4) * fpu_st(1) + int_at(g.eax) * fpu_st(2);
    a = a + fpu_st(4) * int_at(g.eax + 8);
    a = a - fpu_st(2) * int_at(g.edx);
    a = a - fpu_st(1) * int_at(g.edx + 4);
    a = a + int_at(g.edx + 8) * read_f32(g.ebp - PLANE_S32);
    if (store_chopped(f, 0x45E0A0, unit, a * fpu_st(0), g.ebx + 8)) return true;
    fpop(5);
    return false;
}

// The same with the runtime's own chop: the same guest reads and writes in
// the same order, the five kept values in host doubles. The sequence is
// balanced and peaks six deep (the five and the chop's operand), and every
// pop leaves its slot 0.0, so the stack ends as it began with the six slots
// below its top 0.0. edx, ebx and ebp are only read, so they are held in
// locals (guest stores never reach the context).
void project_in_place(LiftedFrame& f, GuestContext& g) {
    const uint32_t tri = g.esi, p = g.edx, out = g.ebx, bp = g.ebp;
    const uint32_t normal = read_u32(tri + TRI_NORMAL);
    g.ecx = normal;
    const uint32_t nx = read_u32(normal), ny = read_u32(normal + 4), nz = read_u32(normal + 8);
    write_f32(bp - PLANE_XX, static_cast<float>(as_double(nx * nx)));
    write_f32(bp - PLANE_YY, static_cast<float>(as_double(ny * ny)));
    const double zz = as_double(nz * nz), xy = as_double(nx * ny), xz = as_double(nx * nz), yz = as_double(ny * nz);
    const double s = static_cast<double>(read_f32(bp - PLANE_XX)) + read_f32(bp - PLANE_YY);
    write_f32(bp - PLANE_S32, static_cast<float>(s));
    write_f32(bp - PLANE_DIVISOR, static_cast<float>(s + zz));
    const double inv = 1.0 / read_f32(bp - PLANE_DIVISOR);

    uint32_t v = read_u32(tri + TRI_VERTEX0);
    double a = int_at(v + 4) * xy + int_at(v) * read_f32(bp - PLANE_XX);
    a = a + int_at(v + 8) * xz;
    a = a + (zz + read_f32(bp - PLANE_YY)) * int_at(p);
    a = a - int_at(p + 4) * xy;
    a = a - int_at(p + 8) * xz;
    lifted_detail::chop_effects(f, ReturnVa(0x45E02F));
    write_i32(out, fpu_whole_to_int32(unit, std::trunc(a * inv), 0x45E02F));

    v = read_u32(tri + TRI_VERTEX0);
    a = int_at(v + 4) * read_f32(bp - PLANE_YY) + int_at(v) * xy;
    a = a + int_at(v + 8) * yz;
    a = a - xy * int_at(p);
    a = a + int_at(p + 4) * (read_f32(bp - PLANE_XX) + zz);
    a = a - int_at(p + 8) * yz;
    lifted_detail::chop_effects(f, ReturnVa(0x45E06A));
    write_i32(out + 4, fpu_whole_to_int32(unit, std::trunc(a * inv), 0x45E06A));

    v = read_u32(tri + TRI_VERTEX0);
    a = int_at(v + 4) * yz + int_at(v) * xz;
    a = a + zz * int_at(v + 8);
    a = a - xz * int_at(p);
    a = a - yz * int_at(p + 4);
    a = a + int_at(p + 8) * read_f32(bp - PLANE_S32);
    lifted_detail::chop_effects(f, ReturnVa(0x45E0A0));
    write_i32(out + 8, fpu_whole_to_int32(unit, std::trunc(a * inv), 0x45E0A0));
    g.eax = v;
    FpuStack& st = g.fpu_stack;
    for (uint32_t i = 1; i <= 6; ++i) st.slot[(st.top - i) & 7u] = 0.0;
}

}  // namespace

// 0x45DF78 project_to_triangle_plane: eax = triangle, edx = P, ebx = out;
// out = the point of the triangle's plane nearest to P. The normal's squares
// and cross products are int32 products; the divisor is narrowed to
// float32. eax = the vertex-0 pointer on return; every other register kept.
void sub_0045DF78() {
    LiftedFrame f = lifted_enter(0x45DF78);
    GuestContext& g = guest();
    // push ebp; sub esp, 0x30; push edi, esi, ecx, with esp kept in a local.
    uint32_t sp = g.esp - 4;
    write_u32(sp, g.ebp);
    g.ebp = sp;
    sp -= 0x30;
    write_u32(sp - 4, g.edi);
    write_u32(sp - 8, g.esi);
    write_u32(sp - 12, g.ecx);
    g.esp = sp - 12;
    g.esi = g.eax;
    if (lifted_detail::chop_is_in_place()) {
        project_in_place(f, g);
    } else if (project_on_stack(f, g)) {
        return;
    }
    sp = g.esp;
    g.ecx = read_u32(sp);
    g.esi = read_u32(sp + 4);
    g.edi = read_u32(sp + 8);
    sp = g.ebp;
    g.ebp = read_u32(sp);
    g.esp = sp + 4;
    lifted_return(f);
}
LIFTED_FUNCTION(0x45DF78, sub_0045DF78);
