// The 8 x 8 inverse transform of one coefficient block, in place: a
// shift-and-add 8-point pass over rows and columns, the order and the
// number of first-pass lines chosen from the block's mask word.
#include <cstring>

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

// Four lines at once on a host copy of the block: lane k of x[i] is value i
// of line k. The same formulas as idct_pass, lane by lane.
using Lanes = uint32_t __attribute__((vector_size(16)));
using SignedLanes = int32_t __attribute__((vector_size(16)));
inline Lanes sar(Lanes v, int n) { return reinterpret_cast<Lanes>(reinterpret_cast<SignedLanes>(v) >> n); }

inline void pass4(Lanes x[8]) {
    const Lanes s26 = x[2] + x[6], d26 = x[2] - x[6];
    const Lanes r = sar(d26 + d26 + d26, 1) - s26;
    const Lanes a0 = x[0] + x[4], a1 = x[0] - x[4];
    const Lanes e0 = a0 + s26, e1 = a1 + r, e2 = a1 - r, e3 = a0 - s26;
    const Lanes s53 = x[5] + x[3], s17 = x[1] + x[7], d53 = x[5] - x[3], d17 = x[1] - x[7];
    const Lanes o = s17 + s53;
    const Lanes z = s17 - s53, q = d17 + d53;
    const Lanes m = sar(z + z + z, 1);
    const Lanes q30 = (q << 5) - (q << 1);
    const Lanes p = sar(((d17 << 4) + d17) - q30, 4);
    const Lanes n = Lanes{} - d53;
    const Lanes c = sar(((n << 5) + (n << 3)) + q30, 4);
    const Lanes t6 = c - o, t5 = m - t6, t4 = p + t5;
    x[0] = e0 + o;
    x[7] = e0 - o;
    x[1] = e1 + t6;
    x[6] = e1 - t6;
    x[2] = e2 + t5;
    x[5] = e2 - t5;
    x[3] = e3 - t4;
    x[4] = e3 + t4;
}

inline Lanes load(const uint32_t* at) {
    Lanes v;
    std::memcpy(&v, at, sizeof v);
    return v;
}
inline void store(uint32_t* at, Lanes v) { std::memcpy(at, &v, sizeof v); }

inline void transpose(Lanes& a, Lanes& b, Lanes& c, Lanes& d) {
    const Lanes t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5), t1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const Lanes t2 = __builtin_shufflevector(c, d, 0, 4, 1, 5), t3 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    b = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    c = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    d = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// The first `lines` columns (b[8 i + l] is value i of column l), four at
// a time.
void column_passes(uint32_t* b, uint32_t lines) {
    for (uint32_t first = 0; first < lines; first += 4) {
        Lanes x[8];
#pragma GCC unroll 8
        for (uint32_t i = 0; i < 8; ++i) x[i] = load(b + 8 * i + first);
        pass4(x);
#pragma GCC unroll 8
        for (uint32_t i = 0; i < 8; ++i) store(b + 8 * i + first, x[i]);
    }
}

// The first `lines` rows (b[8 l + i] is value i of row l): each group of
// four rows is turned into lanes and back.
void row_passes(uint32_t* b, uint32_t lines) {
    for (uint32_t first = 0; first < lines; first += 4) {
        Lanes x[8];
#pragma GCC unroll 2
        for (uint32_t h = 0; h < 2; ++h) {
#pragma GCC unroll 4
            for (uint32_t k = 0; k < 4; ++k) x[4 * h + k] = load(b + 8 * (first + k) + 4 * h);
            transpose(x[4 * h], x[4 * h + 1], x[4 * h + 2], x[4 * h + 3]);
        }
        pass4(x);
#pragma GCC unroll 2
        for (uint32_t h = 0; h < 2; ++h) {
            transpose(x[4 * h], x[4 * h + 1], x[4 * h + 2], x[4 * h + 3]);
#pragma GCC unroll 4
            for (uint32_t k = 0; k < 4; ++k) store(b + 8 * (first + k) + 4 * h, x[4 * h + k]);
        }
    }
}

// Passes over `lines` lines of the host block, rows or columns; the lines
// past them that share a group of four get their values back. Every pass
// overwrites the scratch words and the stack word, so only the last line's
// stay: they are stored once, from its inputs.
void host_passes(uint32_t* b, bool rows, uint32_t lines, uint32_t stack_word) {
    uint32_t x[8], kept[64];
    const uint32_t last = lines - 1;
    if (lines % 4) std::memcpy(kept, b, sizeof kept);
    if (rows) {
        for (uint32_t i = 0; i < 8; ++i) x[i] = b[8 * last + i];
        row_passes(b, lines);
        if (lines % 4) std::memcpy(b + 8 * lines, kept + 8 * lines, 4 * 8 * (4 - lines % 4));
    } else {
        for (uint32_t i = 0; i < 8; ++i) x[i] = b[8 * i + last];
        column_passes(b, lines);
        if (lines % 4)
            for (uint32_t i = 0; i < 8; ++i)
                for (uint32_t l = lines; l % 4; ++l) b[8 * i + l] = kept[8 * i + l];
    }
    const uint32_t s26 = x[2] + x[6], d26 = x[2] - x[6];
    const uint32_t r = sar(d26 + d26 + d26, 1) - s26;
    const uint32_t a0 = x[0] + x[4], a1 = x[0] - x[4];
    write_u32(MVX6_IDCT_EVEN, a0 + s26);
    write_u32(MVX6_IDCT_EVEN + 4, a1 + r);
    write_u32(MVX6_IDCT_EVEN + 8, a1 - r);
    write_u32(MVX6_IDCT_EVEN + 12, a0 - s26);
    write_u32(stack_word, (x[1] + x[7]) + (x[5] + x[3]));
}

void host_first_passes(uint32_t* b, bool rows_first, uint32_t lines, uint32_t stack_word) {
    host_passes(b, rows_first, lines, stack_word);
}
void host_second_passes(uint32_t* b, bool rows_first, uint32_t stack_word) {
    host_passes(b, !rows_first, 8, stack_word);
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
    // The passes run on a host copy where the block is clear of the words
    // they write besides it (the line counter, the scratch, the two pushed
    // words and the stack word below them), so no store of theirs feeds a
    // later read.
    const auto clear = [block](uint32_t lo, uint32_t hi) { return block >= hi || block + 256 <= lo; };
    const bool on_host = block <= 0xFFFFFFFFu - 256 && g.esp >= 4 && g.esp <= 0xFFFFFFF7u &&
                         clear(mvx6_loop_counter.va, mvx6_loop_counter.va + 4) &&
                         clear(MVX6_IDCT_EVEN, MVX6_IDCT_EVEN + 16) && clear(g.esp - 4, g.esp + 8);
    uint32_t b[64];
    if (on_host) {
        std::memcpy(b, guest_ptr(block), sizeof b);
        host_first_passes(b, rows_first, lines, g.esp - 4);
    } else {
        // The guest counts the lines in memory, where the block's stores
        // may change the count.
        const uint32_t line_step = rows_first ? 32 : 4, stride = rows_first ? 4 : 32;
        mvx6_loop_counter.set(lines);
        uint32_t line = block;
        do {
            idct_pass(g, line, stride);
            line += line_step;
            mvx6_loop_counter.set(mvx6_loop_counter.get() - 1);
        } while (mvx6_loop_counter.get() != 0);
    }
    f.dec(1);
    g.esi = guest_pop32(&g.esp);
    (void)guest_pop32(&g.esp);
    mvx6_loop_counter.set(8);
    if (byte <= 1 && on_host) {
        if (rows_first) {
            for (uint32_t r = 1; r < 8; ++r) std::memcpy(b + 8 * r, b, 32);
        } else {
            for (uint32_t r = 0; r < 8; ++r)
                for (uint32_t c = 1; c < 8; ++c) b[8 * r + c] = b[8 * r];
        }
        std::memcpy(guest_ptr(block), b, sizeof b);
        g.eax = b[0];
        lifted_return(f);
        return;
    }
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
    if (on_host) {
        host_second_passes(b, rows_first, g.esp - 4);
        std::memcpy(guest_ptr(block), b, sizeof b);
    } else {
        uint32_t line = block;
        do {
            idct_pass(g, line, second_stride);
            line += second_step;
            mvx6_loop_counter.set(mvx6_loop_counter.get() - 1);
        } while (mvx6_loop_counter.get() != 0);
    }
    mvx6_loop_counter.set(0);
    f.dec(1);
    g.esi = block + 8 * second_step;
    lifted_return(f);
}
LIFTED_FUNCTION(0x47FB20, sub_0047FB20);
