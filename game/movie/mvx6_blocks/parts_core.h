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

// The intra form's two orientation bits: EAX = 2 o1 + o2, EDI = the code's
// address, ESI = the block line, each bit counted.
enum class IntraBits { o1, o2, code };
inline void intra_orientation_bits(LiftedFrame& f, GuestContext& g, IntraBits from) {
    switch (from) {
        case IntraBits::o1:
            g.eax = f.logic(0);
            shift_bit_into_eax(f, g);
            g.edi = mvx6_code_stream.get();
            count_bit(f, g);
            [[fallthrough]];
        case IntraBits::o2:
            shift_bit_into_eax(f, g);
            g.esi = mvx6_block_line.get();
            count_bit(f, g);
            [[fallthrough]];
        case IntraBits::code:
            break;
    }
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

}  // namespace mvx6_blocks
