// The two copies the routines below the half share: the oriented copy a
// 16-bit code places by its row and column fields (from the reference frame
// with row bias 64 or from the frame being decoded with bias 4), and the
// displacement copy a 16-bit code places by a table index. Either hands its
// source to the copy routine as computed: the copy routine alone knows the
// area's shape and keeps it inside its frame.
#pragma once

#include "game/movie/mvx6_blocks/blocks_core.h"

namespace mvx6_blocks {

// ADC EAX, EAX with the carry the last step left.
inline void adc_eax(LiftedFrame& f, GuestContext& g) {
    const uint32_t carry = f.carry(), flags = adc_flags(g.eax, g.eax, carry);
    g.eax = g.eax + g.eax + carry;
    f.word(flags, flags);
}

// `rows` rows (2 or 4) of one dword from ESI to EDI, rows 0x500 apart: each
// two rows loaded into EAX and ECX, then stored.
inline void copy_row_words(GuestContext& g, uint32_t rows) {
    for (uint32_t r = 0; r < rows; r += 2) {
        const uint32_t at = r * MVX6_ROW_BYTES;
        g.eax = read_u32(g.esi + at);
        g.ecx = read_u32(g.esi + at + MVX6_ROW_BYTES);
        write_u32(g.edi + at, g.eax);
        write_u32(g.edi + at + MVX6_ROW_BYTES, g.ecx);
    }
}

// The oriented copy's tail, from the shift of EBP: with CX = the code,
// BP = the code doubled, EAX = the orientation, EDI = the code's address,
// ESI = the block line, EDX = the part and EBP, EBX pushed. The row bias
// and frame base are the reference frame's (64) or the decoded frame's (4).
// Calls the copy routine, restores the bit reader and returns.
struct OrientedCopy {
    uint32_t table, offsets;
};
inline void oriented_copy_tail(LiftedFrame& f, GuestContext& g, const OrientedCopy& k, bool decoded_frame,
                               ReturnVa return_va) {
    g.ecx = f.logic(g.ecx & 0x7Fu);
    g.edi = f.add(g.edi, 2);
    mvx6_code_stream.set(g.edi);
    displaced_row_and_column(f, g, decoded_frame ? 4 : 0x40);
    g.eax = read_u32(k.table + 4 * g.eax);
    g.esi = f.add(g.esi, decoded_frame ? mvx6_destination_frame.get() : mvx6_ref_frame.get());
    g.edi = f.add(mvx6_destination_block.get(), read_u32(k.offsets + 4 * g.edx));
    if (call_indirect(f, return_va, g.eax)) return;
    restore_reader_and_return(f, g);
}

// The intra form's code step: CX = the code at EDI, EBP and EBX pushed, bit
// 15 of the code the lowest orientation bit, then the tail in the frame
// being decoded.
inline void intra_oriented_copy(LiftedFrame& f, GuestContext& g, const OrientedCopy& k, ReturnVa return_va) {
    load_code_and_save_reader(g, g.edi);
    code_bit15(f, g);
    adc_eax(f, g);
    oriented_copy_tail(f, g, k, true, return_va);
}

// EDI = the code's address, push EBX, CX = the displacement code, EDI + 2.
inline void read_displacement_code(LiftedFrame& f, GuestContext& g) {
    g.edi = mvx6_code_stream.get();
    guest_push32(g.ebx);
    g.ecx = (g.ecx & 0xFFFF0000u) | payload_u16(g.edi);
    g.edi = f.add(g.edi, 2);
}

// The displacement copy from EAX = ECX on, with CX = the code and EDI = its
// address + 2: the index's displacement from the block's top-left pixel in
// the reference frame or the frame being decoded, the orientation's copy
// routine into part EDX. The caller pops EBX after. True: return at once.
struct DisplacementCopy {
    uint32_t table, offsets;
};
[[nodiscard]] inline bool displacement_copy(LiftedFrame& f, GuestContext& g, const DisplacementCopy& k,
                                            bool decoded_frame, ReturnVa return_va) {
    g.eax = g.ecx;
    mvx6_code_stream.set(g.edi);
    g.eax = shr(f, g.eax, 12);
    g.ecx = f.logic(g.ecx & 0xFFFu);
    if (decoded_frame) {
        g.esi = mvx6_destination_block.get();
        g.eax = f.logic(g.eax & 7u);
        g.edi = g.esi;
        g.esi = f.add(g.esi, read_u32(MVX6_DEST_OFFSET_TABLE + 4 * g.ecx));
    } else {
        g.eax = f.logic(g.eax & 7u);
        g.esi = mvx6_ref_block_ptr.get();
        g.edi = mvx6_destination_block.get();
        g.esi = f.add(g.esi, read_u32(MVX6_REF_OFFSET_TABLE + 4 * g.ecx));
    }
    g.edi = f.add(g.edi, read_u32(k.offsets + 4 * g.edx));
    return call_indirect(f, return_va, read_u32(k.table + 4 * g.eax));
}

// The oriented copy of a leaf (an 8x4 or 4x8 half, a 4x4 sub-block) coded
// 0 1: three orientation bits and the code, whose bit 15 picks the frame:
// the reference frame (row bias 64) or the frame being decoded (bias 4, the
// intra routine's tail of the same size, performed here).
struct LeafKind {
    OrientedCopy copy;
    ReturnVa reference_return, decoded_return;
};
inline void oriented_copy_leaf(LiftedFrame& f, GuestContext& g, const LeafKind& k, Mvx6LeafStep from) {
    OrientationBit bit = OrientationBit::b1;
    switch (from) {
        case Mvx6LeafStep::count_selecting_bit:
            count_bit(f, g);
            break;
        case Mvx6LeafStep::b1:
            break;
        case Mvx6LeafStep::b2:
            bit = OrientationBit::b2;
            break;
        case Mvx6LeafStep::b3:
            bit = OrientationBit::b3;
            break;
        case Mvx6LeafStep::code:
            bit = OrientationBit::code;
            break;
    }
    orientation_bits<3>(f, g, bit);
    load_code_and_save_reader(g, g.edi);
    if (code_bit15(f, g))
        oriented_copy_tail(f, g, k.copy, true, k.decoded_return);
    else
        oriented_copy_tail(f, g, k.copy, false, k.reference_return);
}

// Two calls for parts EDX and EDX + step, EDX kept on the stack around the
// first. `call(i)` makes call i; true: return at once.
template <class Call>
inline void two_calls(LiftedFrame& f, GuestContext& g, uint32_t step, Call call) {
    guest_push32(g.edx);
    if (call(0)) return;
    g.edx = guest_pop32(&g.esp);
    g.edx = step == 1 ? f.inc(g.edx) : f.add(g.edx, step);
    if (call(1)) return;
    lifted_return(f);
}
// The same for two calls of `fn`, written out: the callers' hot path.
inline void two_parts(LiftedFrame& f, GuestContext& g, LiftedFn fn, ReturnVa first, ReturnVa second, uint32_t step) {
    guest_push32(g.edx);
    if (call_direct(f, first, fn)) return;
    g.edx = guest_pop32(&g.esp);
    g.edx = step == 1 ? f.inc(g.edx) : f.add(g.edx, step);
    if (call_direct(f, second, fn)) return;
    lifted_return(f);
}

// Four calls for the 2x2 parts 4 EDX .. 4 EDX + 3, EDX kept on the stack
// around the first three.
template <class Call>
inline void four_calls(LiftedFrame& f, GuestContext& g, Call call) {
    g.edx = shl(f, g.edx, 2);
    for (int i = 0; i < 4; ++i) {
        if (i < 3) guest_push32(g.edx);
        if (call(i)) return;
        if (i < 3) {
            g.edx = guest_pop32(&g.esp);
            g.edx = f.inc(g.edx);
        }
    }
    lifted_return(f);
}

// EDX = a 2x4 part p's first 2x2 part, 4 (p >> 1) + (p & 1); the second is
// 2 on.
inline void first_small_of_tall(LiftedFrame& f, GuestContext& g) {
    g.eax = g.edx;
    g.edx = f.add(g.edx, g.edx);
    g.eax = f.logic(g.eax & 1u);
    g.edx = f.logic(g.edx & 0xFFFFFFFCu);
    g.edx = f.add(g.edx, g.eax);
}

// A quarter's split into two 4x2 parts, or from the bit that picks two 2x4
// parts (0) or four 2x2 ones (1: left at `small_pending` with its count
// pending).
struct QuarterSplits {
    LiftedFn wide, tall;
    ReturnVa wide_first, wide_second, tall_first, tall_second;
    uint32_t small_pending;
};
enum class QuarterSplit { wide, tall_bit, tall };
inline void quarter_split(LiftedFrame& f, GuestContext& g, const QuarterSplits& k, QuarterSplit from) {
    switch (from) {
        case QuarterSplit::wide:
            g.edx = f.add(g.edx, g.edx);
            two_parts(f, g, k.wide, k.wide_first, k.wide_second, 1);
            return;
        case QuarterSplit::tall_bit:
            if (read_bit(f, g)) {
                jump_fragment(f, k.small_pending);
                return;
            }
            count_bit(f, g);
            [[fallthrough]];
        case QuarterSplit::tall:
            g.edx = f.add(g.edx, g.edx);
            two_parts(f, g, k.tall, k.tall_first, k.tall_second, 1);
            return;
    }
}

}  // namespace mvx6_blocks
