// Rotation matrices from angles: three Euler angles, and an angle about a
// unit axis. Integer only: every product is shifted back by 15 on its own,
// in the grouping below.
#include "game/engine3d/engine3d.h"

namespace {

inline uint32_t sar15(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(v) >> 15); }
// The tables have no guard entries: every angle is reduced to one turn.
inline uint32_t cos_of(uint32_t angle) { return read_u32(COS_TABLE + 4 * (angle & ANGLE_MASK)); }
inline uint32_t sin_of(uint32_t angle) { return read_u32(SIN_TABLE + 4 * (angle & ANGLE_MASK)); }

inline constexpr uint32_t X = 0, Y = 4, Z = 8;

}  // namespace

// 0x45B194 euler_to_matrix: eax a (about X), edx b (about Y), ebx c (about
// Z), ecx out = Ry(b) Rx(a) Rz(c), written in address order.
// eax = m[2][2], edx = m[2][1], ebx = 4a; ecx, esi, edi, ebp kept.
void sub_0045B194() {
    LiftedFrame f = lifted_enter(0x45B194);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    const uint32_t ca = cos_of(g.eax), sa = sin_of(g.eax);
    const uint32_t cb = cos_of(g.edx), sb = sin_of(g.edx);
    const uint32_t cc = cos_of(g.ebx), sc = sin_of(g.ebx);
    const uint32_t out = g.ecx;
    write_u32(out + 0, sar15(cb * cc + sar15(sa * sc) * sb));
    write_u32(out + 4, sar15((0u - sc) * cb + sar15(cc * sa) * sb));
    write_u32(out + 8, sar15(sb * ca));
    write_u32(out + 12, sar15(sc * ca));
    write_u32(out + 16, sar15(cc * ca));
    write_u32(out + 20, 0u - sa);
    write_u32(out + 24, sar15((0u - cc) * sb + sar15(sc * cb) * sa));
    g.edx = sar15(sc * sb + sar15(cc * cb) * sa);
    write_u32(out + 28, g.edx);
    g.ebx = g.eax << 2;
    g.eax = sar15(cb * ca);
    write_u32(out + 32, g.eax);
    guest_pop_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45B194, sub_0045B194);

// 0x45B6C8 matrix_from_axis_angle: eax Q15 unit axis, edx angle, ebx out =
// cos I + sin [u]x + (1 - cos) u uT, the diagonal as u^2 + (1 - u^2) cos.
// The axis is read again for every element, after the earlier ones are
// written. eax = m[2][2]; all others kept.
void sub_0045B6C8() {
    LiftedFrame f = lifted_enter(0x45B6C8);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    const uint32_t c = cos_of(g.edx), s = sin_of(g.edx);
    const uint32_t t = Q15_ONE - c;
    const uint32_t axis = g.eax, out = g.ebx;
    auto x = [&] { return read_u32(axis + X); };
    auto y = [&] { return read_u32(axis + Y); };
    auto z = [&] { return read_u32(axis + Z); };
    auto diagonal = [&](uint32_t u) {
        const uint32_t uu = sar15(u * u);
        return uu + sar15((Q15_ONE - uu) * c);
    };
    // ((T u) >> 15) v) >> 15, u read before v.
    auto outer = [&](uint32_t u, uint32_t v) { return sar15(sar15(t * u) * v); };
    uint32_t u, v, w;
    write_u32(out + 0, diagonal(x()));
    u = x(), v = y(), w = z();
    write_u32(out + 4, outer(u, v) - sar15(s * w));
    u = z(), v = x(), w = y();
    write_u32(out + 8, outer(u, v) + sar15(s * w));
    w = z(), u = x(), v = y();
    write_u32(out + 12, sar15(s * w) + outer(u, v));
    write_u32(out + 16, diagonal(y()));
    u = y(), v = z(), w = x();
    write_u32(out + 20, outer(u, v) - sar15(s * w));
    u = z(), v = x(), w = y();
    write_u32(out + 24, outer(u, v) - sar15(s * w));
    u = y(), v = z(), w = x();
    write_u32(out + 28, outer(u, v) + sar15(s * w));
    g.eax = diagonal(z());
    write_u32(out + 32, g.eax);
    guest_pop_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45B6C8, sub_0045B6C8);
