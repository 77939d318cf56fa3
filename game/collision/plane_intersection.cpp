// Where the line through two points meets a triangle's plane. No branch:
// a line parallel to the plane stores the integer-indefinite value.
#include "game/collision/collision.h"
#include "game/crt/x87.h"

using namespace x87;

namespace {
static UnitState unit;

// The frame's slots (above esp after the 0x44 bytes are reserved): the
// scaled products narrowed to float32, the sums, and the triangle.
enum : uint32_t {
    M_XX = 0x00, M_XY = 0x04, M_YX = 0x08, M_YY = 0x0C, M_YZ = 0x10,
    M_ZX = 0x14, M_ZY = 0x18, M_ZZ = 0x1C, SUM_XY = 0x20, TRACE = 0x24,
    INVERSE = 0x28, NZ = 0x2C, TRIANGLE = 0x30,
};
inline constexpr uint32_t FRAME = 0x44;
}  // namespace

// 0x45E0AC intersect_triangle_plane: eax = triangle, edx = P0, ebx = P1,
// ecx = out; out = P0 - d (N.(P0 - V))/(N.d), d = P0 - P1, V vertex 0. The
// nine products d_i N_j are scaled by the image's constant, which takes part
// in the rounding. eax = the vertex-0 pointer and ebx = -P0.x on return;
// ecx, edx, esi, edi, ebp kept.
void sub_0045E0AC() {
    LiftedFrame f = lifted_enter(0x45E0AC);
    GuestContext& g = guest();
    guest_push32(g.ebp);
    g.esp -= FRAME;
    const uint32_t frame = g.esp;
    guest_push32(g.edi);
    guest_push32(g.esi);
    write_u32(frame + TRIANGLE, g.eax);
    const double dx = as_double(read_u32(g.edx) - read_u32(g.ebx));
    const double dy = as_double(read_u32(g.edx + 4) - read_u32(g.ebx + 4));
    const double dz = as_double(read_u32(g.edx + 8) - read_u32(g.ebx + 8));
    const uint32_t normal = read_u32(g.eax + TRI_NORMAL);
    const double nx = int_at(normal), ny = int_at(normal + 4);
    write_f32(frame + NZ, static_cast<float>(int_at(normal + 8)));
    const double nz = read_f32(frame + NZ);
    const double k = read_f64(PLANE_PRODUCT_SCALE);
    write_f32(frame + M_XX, static_cast<float>((dx * nx) * k));
    write_f32(frame + M_XY, static_cast<float>((dx * ny) * k));
    fpu_load((dx * nz) * k);  // mxz stays a double, in ST0
    write_f32(frame + M_YX, static_cast<float>((dy * nx) * k));
    write_f32(frame + M_YY, static_cast<float>((dy * ny) * k));
    write_f32(frame + M_YZ, static_cast<float>((dy * nz) * k));
    write_f32(frame + M_ZX, static_cast<float>((dz * nx) * k));
    write_f32(frame + M_ZY, static_cast<float>((dz * ny) * k));
    write_f32(frame + M_ZZ, static_cast<float>((dz * nz) * k));
    auto m = [&](uint32_t slot) { return static_cast<double>(read_f32(frame + slot)); };
    const double s = m(M_XX) + m(M_YY);
    write_f32(frame + SUM_XY, static_cast<float>(s));
    write_f32(frame + TRACE, static_cast<float>(s + m(M_ZZ)));
    write_f32(frame + INVERSE, static_cast<float>(1.0 / m(TRACE)));

    g.eax = read_u32(read_u32(frame + TRIANGLE) + TRI_VERTEX0);
    double a = (m(M_YY) + m(M_ZZ)) * int_at(g.edx);
    a = a - int_at(g.edx + 4) * m(M_XY);
    a = a - int_at(g.edx + 8) * fpu_st(0);
    a = a + int_at(g.eax) * m(M_XX);
    a = a + int_at(g.eax + 4) * m(M_XY);
    a = a + int_at(g.eax + 8) * fpu_st(0);
    if (store_chopped(f, 0x45E1B2, unit, m(INVERSE) * a, g.ecx)) return;
    g.esi = guest_pop32(&g.esp);
    g.edi = guest_pop32(&g.esp);

    g.ebx = 0u - read_u32(g.edx);
    g.eax = read_u32(read_u32(frame + TRIANGLE) + TRI_VERTEX0);
    a = int_at(g.edx + 4) * (m(M_XX) + m(M_ZZ));
    a = a + as_double(g.ebx) * m(M_YX);
    a = a - int_at(g.edx + 8) * m(M_YZ);
    a = a + int_at(g.eax) * m(M_YX);
    a = a + int_at(g.eax + 4) * m(M_YY);
    a = a + int_at(g.eax + 8) * m(M_YZ);
    if (store_chopped(f, 0x45E20F, unit, m(INVERSE) * a, g.ecx + 4)) return;

    g.ebx = 0u - read_u32(g.edx);
    g.eax = read_u32(read_u32(frame + TRIANGLE) + TRI_VERTEX0);
    a = as_double(g.ebx) * m(M_ZX) - int_at(g.edx + 4) * m(M_ZY);
    a = a + int_at(g.edx + 8) * m(SUM_XY);
    a = a + int_at(g.eax) * m(M_ZX);
    a = a + int_at(g.eax + 4) * m(M_ZY);
    a = a + int_at(g.eax + 8) * m(M_ZZ);
    if (store_chopped(f, 0x45E257, unit, m(INVERSE) * a, g.ecx + 8)) return;
    fpop(1);

    g.esp = f.add(g.esp, FRAME);
    g.ebp = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45E0AC, sub_0045E0AC);
