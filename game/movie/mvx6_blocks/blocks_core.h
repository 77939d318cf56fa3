// The steps every inter block routine shares: the bit reader of stream 1,
// motion indices of stream 3 and the straight row copies. Stream bytes come
// through the payload reader, so a damaged stream reads zeros past its chunk
// and the frame walk still ends.
#pragma once

#include "game/movie/mvx6/mvx6_data.h"
#include "game/movie/mvx6_blocks/mvx6_blocks.h"
#include "game/movie/player/payload.h"
#include "runtime/cpu/x86_routines.h"

namespace mvx6_blocks {

// The refill: the next word of stream 1, 32 bits to go.
inline void refill(LiftedFrame& f, GuestContext& g) {
    g.ecx = mvx6_bit_stream.get();
    g.ebx = 32;
    g.ebp = payload_u32(g.ecx);
    g.ecx = f.add(g.ecx, 4);
    mvx6_bit_stream.set(g.ecx);
}

// ADD EBP, EBP: the bit shifted out is the carry.
inline bool read_bit(LiftedFrame& f, GuestContext& g) {
    g.ebp = f.add(g.ebp, g.ebp);
    return f.cond(COND_B);
}

// DEC EBX, and the refill when that leaves no bit (eagerly, even when no
// bit follows).
inline void count_bit(LiftedFrame& f, GuestContext& g) {
    g.ebx = f.dec(g.ebx);
    if (g.ebx == 0) refill(f, g);
}

// One orientation bit: ADD EBP, EBP; ADC EAX, EAX.
inline void shift_bit_into_eax(LiftedFrame& f, GuestContext& g) {
    g.ebp = f.add(g.ebp, g.ebp);
    const uint32_t carry = f.carry(), flags = adc_flags(g.eax, g.eax, carry);
    g.eax = g.eax + g.eax + carry;
    f.word(flags, flags);
}

// The orientation bits from `from` on, high bit first into EAX (cleared
// before the first), each counted: after the first the code's address goes
// into `Code` (EDI, or EDX in the 8x8 block's form), after the second the
// block line into ESI. `Bits` is 3, or 2 in the intra forms, where bit 15
// of the code is the lowest. Both are template arguments so that each form
// compiles to its own straight steps, as the guest's are.
enum class OrientationBit { b1, b2, b3, code };
template <uint32_t Bits, uint32_t GuestContext::*Code = &GuestContext::edi>
inline void orientation_bits(LiftedFrame& f, GuestContext& g, OrientationBit from) {
    if (from == OrientationBit::b1) {
        g.eax = f.logic(0);
        shift_bit_into_eax(f, g);
        g.*Code = mvx6_code_stream.get();
        count_bit(f, g);
        from = OrientationBit::b2;
    }
    if (from == OrientationBit::b2) {
        shift_bit_into_eax(f, g);
        g.esi = mvx6_block_line.get();
        count_bit(f, g);
        from = OrientationBit::b3;
    }
    if constexpr (Bits == 3) {
        if (from == OrientationBit::b3) {
            shift_bit_into_eax(f, g);
            count_bit(f, g);
        }
    }
}

// SHR r, n (n from 1 to 31): CF the last bit out.
inline uint32_t shr(LiftedFrame& f, uint32_t v, uint32_t n) {
    const uint32_t r = v >> n, cf = (v >> (n - 1)) & 1u;
    f.word(make_eflags(r, cf, 0, 0), cf);
    return r;
}
inline uint32_t shl(LiftedFrame& f, uint32_t v, uint32_t n) {
    const uint32_t r = v << n, cf = (v >> (32 - n)) & 1u;
    f.word(make_eflags(r, cf, 0, 0), cf);
    return r;
}

// The next motion index into EAX: a new group of two when the count is
// even (the second kept in mvx6_motion_next), else the kept one.
inline void take_motion_index(LiftedFrame& f, GuestContext& g) {
    f.test(mvx6_motion_count.get(), 1);
    if (mvx6_motion_count.get() & 1u) {
        g.eax = mvx6_motion_next.get();
        mvx6_motion_count.set(f.inc(mvx6_motion_count.get()));
        return;
    }
    g.ecx = mvx6_motion_stream.get();
    mvx6_motion_count.set(f.inc(mvx6_motion_count.get()));
    g.eax = payload_u32(g.ecx);  // the byte after the group comes along, unused
    g.ecx = f.add(g.ecx, 3);
    g.esi = g.eax;
    mvx6_motion_stream.set(g.ecx);
    g.esi = shr(f, g.esi, 12);
    g.eax = f.logic(g.eax & 0xFFFu);
    g.esi = f.logic(g.esi & 0xFFFu);
    mvx6_motion_next.set(g.esi);
}

// Twice the displacement of index EAX, in bytes, into ECX.
inline void displacement_bytes(LiftedFrame& f, GuestContext& g) {
    g.ecx = read_u32(MVX6_SPIRAL_TABLE + 4 * g.eax);
    g.ecx = f.add(g.ecx, g.ecx);
}

// `rows` rows of `pairs` dword pairs from ESI to EDI, rows 0x500 apart, each
// pair loaded before it is stored; EAX and ECX end as the last pair.
// A guest store never reaches the registers, so ESI and EDI are held in
// locals the compiler need not reload after each store.
inline void copy_rows(GuestContext& g, uint32_t rows, uint32_t pairs) {
    const uint32_t from = g.esi, to = g.edi;
    uint32_t a = g.eax, c = g.ecx;
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t p = 0; p < pairs; ++p) {
            const uint32_t at = r * MVX6_ROW_BYTES + 8 * p;
            a = read_u32(from + at);
            c = read_u32(from + at + 4);
            write_u32(to + at, a);
            write_u32(to + at + 4, c);
        }
    }
    g.eax = a;
    g.ecx = c;
}

// A motion source moved inside the reference frame by whole rows: the
// stream's index may point past the frame's edges, where the frame's
// neighbours lie.
inline void confine_motion_source(GuestContext& g, uint32_t rows, uint32_t width) {
    g.esi = mvx6_confine_area(mvx6_ref_frame.get(), g.esi, rows, width);
}

// The source of a displaced copy from the code's fields, with CX = the code
// already masked to c7 in ECX, EBP = the code and ESI = the block line:
// EBP = 2 c8, EBX = r << 8, EDI = the column index doubled, ESI = the row's
// offset plus the wrapped column's, without the frame base. r = line +
// bias - c7, wrapping like the guest's.
inline void displaced_row_and_column(LiftedFrame& f, GuestContext& g, uint32_t bias) {
    g.ebp = shr(f, g.ebp, 7);
    g.esi = f.sub(g.esi, g.ecx);
    g.ebp = f.logic(g.ebp & 0x1FEu);
    g.esi = f.add(g.esi, bias);
    g.ebx = shl(f, g.esi, 8);
    g.edi = f.sub(mvx6_block_column.get(), g.ebp);
    g.esi = shl(f, g.esi, 10);
    g.esi = f.add(g.esi, g.ebx);
    g.esi = f.add(g.esi, read_u32(MVX6_COLUMN_WRAP_ORIGIN + 2 * g.edi));
}

// CX := the 16-bit code at `at` (ECX's upper half kept), push EBP, EBP :=
// ECX, push EBX: the bit reader saved for the copy.
inline void load_code_and_save_reader(GuestContext& g, uint32_t at) {
    g.ecx = (g.ecx & 0xFFFF0000u) | payload_u16(at);
    guest_push32(g.ebp);
    g.ebp = g.ecx;
    guest_push32(g.ebx);
}

// ADD BP, BP: the carry is bit 15 of the code (the frame being decoded).
inline bool code_bit15(LiftedFrame& f, GuestContext& g) {
    const uint32_t bp = g.ebp & 0xFFFFu;
    f.add(bp << 16, bp << 16);
    g.ebp = (g.ebp & 0xFFFF0000u) | ((bp + bp) & 0xFFFFu);
    return f.cond(COND_B);
}

// After the copy call: pop EBX, pop EBP, ret.
inline void restore_reader_and_return(LiftedFrame& f, GuestContext& g) {
    g.ebx = guest_pop32(&g.esp);
    g.ebp = guest_pop32(&g.esp);
    lifted_return(f);
}

}  // namespace mvx6_blocks
