// The 8 x 8 inverse transform of one coefficient block, in place: a
// shift-and-add 8-point pass over rows and columns, the order and the
// number of first-pass lines chosen from the block's mask word.
#include "game/movie/mvx6/mvx6.h"

namespace {
inline uint32_t sar(uint32_t v, int n) { return static_cast<uint32_t>(static_cast<int32_t>(v) >> n); }

// One pass over the line at `line`, its values `stride` bytes apart.
// Everything wraps in 32 bits; the four shifts are the only non-linear steps.
void idct_pass(const GuestContext& g, uint32_t line, uint32_t stride) {
    uint32_t x[8];
    for (uint32_t i = 0; i < 8; ++i) x[i] = read_u32(line + stride * i);
    const uint32_t s26 = x[2] + x[6], d26 = x[2] - x[6];
    const uint32_t r = sar(d26 + d26 + d26, 1) - s26;
    const uint32_t a0 = x[0] + x[4], a1 = x[0] - x[4];
    const uint32_t e0 = a0 + s26, e1 = a1 + r, e2 = a1 - r, e3 = a0 - s26;
    write_u32(MVX6_IDCT_EVEN, e0);
    write_u32(MVX6_IDCT_EVEN + 12, e3);
    write_u32(MVX6_IDCT_EVEN + 4, e1);
    write_u32(MVX6_IDCT_EVEN + 8, e2);
    const uint32_t s53 = x[5] + x[3], s17 = x[1] + x[7], d53 = x[5] - x[3], d17 = x[1] - x[7];
    const uint32_t o = s17 + s53;
    write_u32(g.esp - 4, o);  // the pass keeps o on the stack
    const uint32_t z = s17 - s53, q = d17 + d53;
    const uint32_t m = sar(z + z + z, 1);
    const uint32_t q30 = (q << 5) - (q << 1);
    const uint32_t p = sar(((d17 << 4) + d17) - q30, 4);
    const uint32_t n = 0u - d53;
    const uint32_t c = sar(((n << 5) + (n << 3)) + q30, 4);
    const uint32_t t6 = c - o, t5 = m - t6, t4 = p + t5;
    write_u32(line, e0 + o);
    write_u32(line + 7 * stride, e0 - o);
    write_u32(line + stride, e1 + t6);
    write_u32(line + 6 * stride, e1 - t6);
    write_u32(line + 2 * stride, e2 + t5);
    write_u32(line + 5 * stride, e2 - t5);
    write_u32(line + 3 * stride, e3 - t4);
    write_u32(line + 4 * stride, e3 + t4);
}
}  // namespace

// 0x47FB20 mvx6_inverse_transform: eax = the block's mask word (row bits in
// the second byte, column bits in the first), esi = the block. Changes every
// register but esp.
void sub_0047FB20() {
    LiftedFrame f = lifted_enter(0x47FB20);
    GuestContext& g = guest();
    const uint32_t block = g.esi;
    f.cmp(g.eax, 0x101);
    if (g.eax == 0x101) {
        g.edi = block;
        g.ecx = 64;
        g.eax = read_u32(block);
        rep_stos(f, 0x4801BC, 4);
        lifted_return(f);
        return;
    }
    g.ebx = g.eax >> 8;
    g.eax &= 0xFF;
    f.cmp8(g.ebx, g.eax);
    const bool rows_first = f.cond(COND_L);
    const uint32_t mask = rows_first ? g.ebx : g.eax;
    // A zero byte never comes from the decoder; it counts as line 0 alone
    // rather than leaving the count to whatever ecx held.
    const uint32_t byte = mask & 0xFF;
    const uint32_t lines = byte ? bit_scan_reverse(byte) + 1 : 1;
    guest_push32(mask);
    guest_push32(block);
    const uint32_t line_step = rows_first ? 32 : 4, stride = rows_first ? 4 : 32;
    for (uint32_t l = 0; l < lines; ++l) idct_pass(g, block + line_step * l, stride);
    f.dec(1);
    g.esi = guest_pop32(&g.esp);
    (void)guest_pop32(&g.esp);
    mvx6_loop_counter.set(8);
    if (byte <= 1) {
        // Only line 0 was coded: the second pass would spread it unchanged.
        if (rows_first) {
            for (uint32_t r = 1; r < 8; ++r)
                for (uint32_t c = 0; c < 32; c += 4) write_u32(block + 32 * r + c, read_u32(block + c));
        } else {
            for (uint32_t r = 0; r < 8; ++r) {
                const uint32_t v = read_u32(block + 32 * r);
                for (uint32_t c = 1; c < 8; ++c) write_u32(block + 32 * r + 4 * c, v);
            }
        }
        g.eax = read_u32(block);
        lifted_return(f);
        return;
    }
    const uint32_t second_step = rows_first ? 4 : 32, second_stride = rows_first ? 32 : 4;
    for (uint32_t l = 0; l < 8; ++l) idct_pass(g, block + second_step * l, second_stride);
    mvx6_loop_counter.set(0);
    f.dec(1);
    g.esi = block + 8 * second_step;
    lifted_return(f);
}
LIFTED_FUNCTION(0x47FB20, sub_0047FB20);
