// Closest-point primitives of the feature walk: the foot of a point on a
// line and on a plane, and where a line crosses a plane. Each expands its
// formula per component over the float32 inputs, keeps its rounded
// intermediates in float32 slots of its frame and reads its inputs again
// for every component, so an out point over an input changes the later
// components. Nothing is clamped or tested: the neighbour planes decide.
#include "game/proximity/proximity.h"

namespace {

// A float32 slot of the frame: the store rounds, the value used afterwards
// is the rounded one read back.
double slot(uint32_t va, double v) {
    write_f32(va, static_cast<float>(v));
    return read_f32(va);
}
double f32_at(uint32_t va) { return read_f32(va); }

// prox_geom_nearest_on_line's slots above esp.
inline constexpr uint32_t LINE_DX = 0x2C, LINE_DY = 0x24, LINE_DZ = 0x20, LINE_XX = 0x1C, LINE_YY = 0x18,
                          LINE_ZZ = 0x28, LINE_SR = 0x14, LINE_L = 0x10;
// prox_geom_nearest_on_plane's.
inline constexpr uint32_t PLANE_XX = 0x10, PLANE_YY = 0x00, PLANE_SR = 0x1C;
// prox_geom_line_plane_point's.
inline constexpr uint32_t CROSS_QXY = 0x24, CROSS_QYZ = 0x2C, CROSS_QZX = 0x18, CROSS_QZY = 0x30, CROSS_TR = 0x28,
                          CROSS_D = 0x34;

}  // namespace

// 0x4616AC prox_geom_nearest_on_line: eax = P, edx = A, ebx = B, ecx = out;
// out = the foot of P on the line AB. When the float32 |A - B|^2 is zero out
// is a word copy of A and eax holds A's z word; otherwise every register but
// the flags is kept.
void sub_004616AC() {
    LiftedFrame f = lifted_enter(0x4616AC);
    GuestContext& g = guest();
    guest_push32(g.esi);
    g.esi = g.eax;
    g.esp = f.sub(g.esp, 0x30);
    const uint32_t s = g.esp, p = g.esi, a = g.edx, b = g.ebx, out = g.ecx;
    const double dx = slot(s + LINE_DX, f32_at(a) - f32_at(b));
    const double dy = slot(s + LINE_DY, f32_at(a + 4) - f32_at(b + 4));
    const double dz = slot(s + LINE_DZ, f32_at(a + 8) - f32_at(b + 8));
    const double xx = slot(s + LINE_XX, dx * dx);
    const double yy = slot(s + LINE_YY, dy * dy);
    const double zz = slot(s + LINE_ZZ, dz * dz);
    const double sum = xx + yy;
    const double sr = slot(s + LINE_SR, sum);
    const double length = slot(s + LINE_L, sum + zz);
    f.test(read_u32(s + LINE_L), 0x7FFFFFFFu);
    if (f.cond(COND_E)) {
        // Coincident points: A itself, word for word.
        for (uint32_t i = 0; i < 12; i += 4) {
            g.eax = read_u32(a + i);
            write_u32(out + i, g.eax);
        }
    } else {
        const double xy = dx * dy, xz = dx * dz, yz = dz * dy;
        const double r = 1.0 / length;
        double v = (yy + zz) * f32_at(a);
        v = v - f32_at(a + 4) * xy;
        v = v - f32_at(a + 8) * xz;
        v = v + f32_at(p) * xx;
        v = v + f32_at(p + 4) * xy;
        v = v + f32_at(p + 8) * xz;
        write_f32(out, static_cast<float>(v * r));

        double w = (xx + zz) * f32_at(a + 4);
        w = w - f32_at(a) * xy;
        w = w - f32_at(a + 8) * yz;
        v = xy * f32_at(p) + w;
        v = v + f32_at(p + 4) * yy;
        v = v + f32_at(p + 8) * yz;
        write_f32(out + 4, static_cast<float>(v * r));

        w = -(f32_at(a) * xz) - f32_at(a + 4) * yz;
        w = w + f32_at(a + 8) * sr;
        v = xz * f32_at(p) + w;
        v = v + yz * f32_at(p + 4);
        v = v + zz * f32_at(p + 8);
        write_f32(out + 8, static_cast<float>(v * r));
    }
    g.esp = f.add(g.esp, 0x30);
    g.esi = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4616AC, sub_004616AC);

// 0x4617E4 prox_geom_nearest_on_plane: eax = P, edx = O, ebx = N, ecx = out;
// out = the foot of P on the plane through O with normal N (any length; a
// zero N gives NaN). Every register is kept.
void sub_004617E4() {
    LiftedFrame f = lifted_enter(0x4617E4);
    GuestContext& g = guest();
    g.esp = f.sub(g.esp, 0x24);
    const uint32_t s = g.esp, p = g.eax, o = g.edx, n = g.ebx, out = g.ecx;
    const double nx = f32_at(n), ny = f32_at(n + 4), nz = f32_at(n + 8);
    const double xx = slot(s + PLANE_XX, nx * nx);
    const double yy = slot(s + PLANE_YY, ny * ny);
    const double zz = nz * nz;
    const double xy = nx * ny, xz = nx * nz, yz = ny * nz;
    const double sum = xx + yy;
    const double sr = slot(s + PLANE_SR, sum);
    const double r = 1.0 / (sum + zz);

    double v = xy * f32_at(o + 4) + xx * f32_at(o);
    v = v + xz * f32_at(o + 8);
    v = v + (zz + yy) * f32_at(p);
    v = v - xy * f32_at(p + 4);
    v = v - xz * f32_at(p + 8);
    write_f32(out, static_cast<float>(v * r));

    v = yy * f32_at(o + 4) + xy * f32_at(o);
    v = v + yz * f32_at(o + 8);
    v = v - xy * f32_at(p);
    v = v + (xx + zz) * f32_at(p + 4);
    v = v - yz * f32_at(p + 8);
    write_f32(out + 4, static_cast<float>(v * r));

    v = yz * f32_at(o + 4) + xz * f32_at(o);
    v = v + zz * f32_at(o + 8);
    v = v - xz * f32_at(p);
    v = v - yz * f32_at(p + 4);
    v = v + sr * f32_at(p + 8);
    write_f32(out + 8, static_cast<float>(v * r));

    g.esp = f.add(g.esp, 0x24);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4617E4, sub_004617E4);

// 0x4618B0 prox_geom_line_plane_point: eax = E0, edx = E1, ebx = O, ecx = N,
// [esp+4] = out; out = where the line E0E1 meets the plane through O with
// normal N. A line parallel to the plane gives infinities or NaN. Every
// register is kept; ret 4.
void sub_004618B0() {
    LiftedFrame f = lifted_enter(0x4618B0);
    GuestContext& g = guest();
    guest_push32(g.esi);
    g.esp = f.sub(g.esp, 0x3C);
    g.esi = read_u32(g.esp + 0x44);
    const uint32_t s = g.esp, e0 = g.eax, e1 = g.edx, o = g.ebx, n = g.ecx, out = g.esi;
    const double ex = f32_at(e0) - f32_at(e1);
    const double ey = f32_at(e0 + 4) - f32_at(e1 + 4);
    const double ez = f32_at(e0 + 8) - f32_at(e1 + 8);
    const double nx = f32_at(n), ny = f32_at(n + 4), nz = f32_at(n + 8);
    const double pxx = ex * nx, pxy = ex * ny, pxz = ex * nz;
    const double pyx = ey * nx, pyy = ey * ny, pyz = ey * nz;
    const double pzx = ez * nx, pzy = ez * ny, pzz = ez * nz;
    const double qxy = slot(s + CROSS_QXY, pxy);
    const double qyz = slot(s + CROSS_QYZ, pyz);
    const double qzx = slot(s + CROSS_QZX, pzx);
    const double qzy = slot(s + CROSS_QZY, pzy);
    const double t = pxx + pyy;
    const double tr = slot(s + CROSS_TR, t);
    const double r = 1.0 / slot(s + CROSS_D, t + pzz);

    double w = (pyy + pzz) * f32_at(e0);
    w = w - f32_at(e0 + 4) * qxy;
    w = w - f32_at(e0 + 8) * pxz;
    w = w + f32_at(o) * pxx;
    w = w + f32_at(o + 4) * qxy;
    double v = pxz * f32_at(o + 8) + w;
    write_f32(out, static_cast<float>(v * r));

    w = (pxx + pzz) * f32_at(e0 + 4);
    w = w - f32_at(e0) * pyx;
    w = w - f32_at(e0 + 8) * qyz;
    v = pyx * f32_at(o) + w;
    v = v + pyy * f32_at(o + 4);
    v = v + f32_at(o + 8) * qyz;
    write_f32(out + 4, static_cast<float>(v * r));

    w = -(f32_at(e0) * qzx) - f32_at(e0 + 4) * qzy;
    w = w + f32_at(e0 + 8) * tr;
    w = w + f32_at(o) * qzx;
    w = w + f32_at(o + 4) * qzy;
    v = pzz * f32_at(o + 8) + w;
    write_f32(out + 8, static_cast<float>(v * r));

    g.esp = f.add(g.esp, 0x3C);
    g.esi = guest_pop32(&g.esp);
    lifted_return(f, 4);
}
LIFTED_FUNCTION(0x4618B0, sub_004618B0);
