// The codec's inter frame walk, its first block routine and the transform
// block, before the codec's own issue builds them.
#include "game/movie/mvx6/pending_codec.h"

#include "game/movie/mvx6/mvx6_data.h"
#include "game/movie/mvx6_blocks/mvx6_blocks.h"
#include "game/movie/pending_decoders.h"
#include "game/movie/player/payload.h"

// 0x47FA94 mvx6_decode_transform_block. PLACEHOLDER: decodes nothing and
// returns; every register but eax kept, no bit of stream 1 taken.
void sub_0047FA94() {
    LiftedFrame f = lifted_enter(0x47FA94);
    lifted_return(f);
}
LIFTED_FUNCTION(0x47FA94, sub_0047FA94);

// 0x48033C mvx6_decode_inter_block. PLACEHOLDER: the whole routine, as its
// callers rely on it: the first mode bit, on 1 the tail jump to the half
// split with its count pending, else the count and the rest from the
// second bit.
void sub_0048033C() {
    LiftedFrame f = lifted_enter(0x48033C);
    GuestContext& g = guest();
    g.ebp = f.add(g.ebp, g.ebp);
    if (f.cond(COND_B)) {
        jump_fragment(f, 0x4805D4);  // mvx6_decode_inter_halves
        return;
    }
    g.ebx = f.dec(g.ebx);
    if (g.ebx == 0) {
        g.ecx = mvx6_bit_stream.get();
        g.ebx = 32;
        g.ebp = payload_u32(g.ecx);
        g.ecx = f.add(g.ecx, 4);
        mvx6_bit_stream.set(g.ecx);
    }
    mvx6_inter_block_from_bit2(f, g);
}
LIFTED_FUNCTION(0x48033C, sub_0048033C);

// 0x4802C4 mvx6_decode_inter_frame. PLACEHOLDER: the frame walk, as the
// block routines rely on it: the first word of stream 1, then 80 x 38 calls
// of the block routine, row by row.
void sub_004802C4() {
    LiftedFrame f = lifted_enter(0x4802C4);
    GuestContext& g = guest();
    g.eax = mvx6_bit_stream.get();
    g.ebx = 32;
    g.ebp = payload_u32(g.eax);
    g.eax = f.add(g.eax, 4);
    mvx6_bit_stream.set(g.eax);
    g.esi = f.logic(0);
    g.edi = f.logic(0);
    for (;;) {
        mvx6_block_line.set(g.esi);
        mvx6_block_column.set(g.edi);
        if (call_direct(f, 0x4802ED, mvx6_decode_inter_block)) return;
        g.edi = mvx6_block_column.get();
        g.esi = mvx6_block_line.get();
        mvx6_destination_block.set(f.add(mvx6_destination_block.get(), 0x10));
        mvx6_ref_block_ptr.set(f.add(mvx6_ref_block_ptr.get(), 0x10));
        g.edi = f.add(g.edi, 0x10);
        mvx6_blocks_done.set(f.inc(mvx6_blocks_done.get()));
        f.cmp(g.edi, 0x500);
        if (f.cond(COND_L)) continue;
        mvx6_ref_block_ptr.set(f.add(mvx6_ref_block_ptr.get(), 0x2300));
        mvx6_destination_block.set(f.add(mvx6_destination_block.get(), 0x2300));
        g.esi = f.add(g.esi, 8);
        g.edi = 0;
        f.cmp(g.esi, 0x130);
        if (!f.cond(COND_L)) break;
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x4802C4, sub_004802C4);
