// The inter-frame walk: 3,040 blocks in row order, each either copied from
// the reference frame by a motion code or handed to the block routines,
// with the mode bits of stream 1 in ebp (next bit on top) and ebx (bits
// left).
#include "game/movie/mvx6/mvx6.h"
#include "game/movie/player/payload.h"

namespace {
// The count step of a bit: at 0 the next word of stream 1 is loaded at
// once, through ecx.
void count_step(GuestContext& g, LiftedFrame& f) {
    g.ebx = f.dec(g.ebx);
    if (g.ebx != 0) return;
    g.ecx = mvx6_bit_stream.get();
    g.ebx = 32;
    g.ebp = payload_u32(g.ecx);
    g.ecx += 4;
    mvx6_bit_stream.set(g.ecx);
}

// The shift step: answers the bit that leaves the top of ebp.
bool shift_step(GuestContext& g, LiftedFrame& f) {
    g.ebp = f.add(g.ebp, g.ebp);
    return f.cond(COND_B);
}
}  // namespace

// 0x4802C4 mvx6_decode_inter_frame: every block of the destination frame
// from the reference frame and the streams. Ends with esi = 304, edi = 0
// and both block pointers past their frames.
void sub_004802C4() {
    LiftedFrame f = lifted_enter(0x4802C4);
    GuestContext& g = guest();
    g.eax = mvx6_bit_stream.get();
    g.ebx = 32;
    g.ebp = payload_u32(g.eax);
    g.eax += 4;
    mvx6_bit_stream.set(g.eax);
    g.esi = 0;
    g.edi = 0;
    do {
        do {
            mvx6_block_line.set(g.esi);
            mvx6_block_column.set(g.edi);
            if (call_direct(f, 0x4802ED, mvx6_decode_inter_block)) return;
            g.edi = mvx6_block_column.get();
            g.esi = mvx6_block_line.get();
            mvx6_destination_block.set(mvx6_destination_block.get() + 16);
            mvx6_ref_block_ptr.set(mvx6_ref_block_ptr.get() + 16);
            g.edi += 16;
            f.cmp(g.edi, MVX6_ROW_BYTES);
        } while (f.cond(COND_L));
        mvx6_ref_block_ptr.set(mvx6_ref_block_ptr.get() + 7 * MVX6_ROW_BYTES);
        mvx6_destination_block.set(mvx6_destination_block.get() + 7 * MVX6_ROW_BYTES);
        g.esi += 8;
        g.edi = 0;
        f.cmp(g.esi, MVX6_FRAME_ROWS);
    } while (f.cond(COND_L));
    lifted_return(f);
}
LIFTED_FUNCTION(0x4802C4, sub_004802C4);

// 0x48033C mvx6_decode_inter_block: mode bits 0 0 copy the block by the
// next motion code; 1 and 0 1 continue in the block routines with the count
// step of the choosing bit still to do.
void sub_0048033C() {
    LiftedFrame f = lifted_enter(0x48033C);
    GuestContext& g = guest();
    if (shift_step(g, f)) {
        jump_fragment(f, MVX6_INTER_HALVES);
        return;
    }
    count_step(g, f);
    if (shift_step(g, f)) {
        jump_fragment(f, MVX6_DISPLACED_BLOCK8);
        return;
    }
    count_step(g, f);
    const uint32_t taken = mvx6_motion_count.get();
    if (taken & 1) {
        g.eax = mvx6_motion_next.get();
        mvx6_motion_count.set(taken + 1);
    } else {
        g.ecx = mvx6_motion_stream.get();
        mvx6_motion_count.set(taken + 1);
        g.eax = payload_u32(g.ecx);
        g.ecx += 3;
        g.esi = g.eax;
        mvx6_motion_stream.set(g.ecx);
        g.esi = (g.esi >> 12) & 0xFFF;
        g.eax &= 0xFFF;
        mvx6_motion_next.set(g.esi);
    }
    g.ecx = read_u32(MVX6_SPIRAL_TABLE + 4 * g.eax);
    g.ecx += g.ecx;
    // A source near the frame's edges would read outside the reference
    // frame: it moves by whole rows into it.
    g.esi = mvx6_confine_area(mvx6_ref_frame.get(), f.add(mvx6_ref_block_ptr.get(), g.ecx), 8, 16);
    g.edi = mvx6_destination_block.get();
    for (uint32_t row = 0; row < 8 * MVX6_ROW_BYTES; row += MVX6_ROW_BYTES)
        for (uint32_t w = 0; w < 16; w += 8) {
            g.eax = read_u32(g.esi + row + w);
            g.ecx = read_u32(g.esi + row + w + 4);
            write_u32(g.edi + row + w, g.eax);
            write_u32(g.edi + row + w + 4, g.ecx);
        }
    lifted_return(f);
}
LIFTED_FUNCTION(0x48033C, sub_0048033C);
