// The intra frame: the bit reader primed from stream 1, then every 8x8
// block of the destination frame in row order through the intra block
// routine, which keeps only the bit reader from block to block.
#include "game/movie/mvx6_blocks/blocks_core.h"
#include "game/movie/mvx6_blocks/resume_rows.h"

// 0x4813D4 mvx6_decode_intra_frame: ends with esi = 304, edi = 0 and the
// block pointer past the frame.
void sub_004813D4() {
    LiftedFrame f = lifted_enter(0x4813D4);
    GuestContext& g = guest();
    g.eax = mvx6_bit_stream.get();
    g.ebx = 32;
    g.ebp = payload_u32(g.eax);
    g.eax = f.add(g.eax, 4);
    mvx6_bit_stream.set(g.eax);
    g.edx = mvx6_destination_frame.get();
    mvx6_destination_block.set(g.edx);
    g.esi = f.logic(0);
    g.edi = f.logic(0);
    do {
        do {
            mvx6_block_line.set(g.esi);
            mvx6_block_column.set(g.edi);
            if (call_direct(f, 0x481409, mvx6_decode_intra_block)) return;
            g.edi = mvx6_block_column.get();
            g.esi = mvx6_block_line.get();
            mvx6_destination_block.set(f.add(mvx6_destination_block.get(), 16));
            g.edi = f.add(g.edi, 16);
            mvx6_blocks_done.set(f.inc(mvx6_blocks_done.get()));
            f.cmp(g.edi, MVX6_ROW_BYTES);
        } while (f.cond(COND_L));
        mvx6_destination_block.set(f.add(mvx6_destination_block.get(), 7 * MVX6_ROW_BYTES));
        g.esi = f.add(g.esi, 8);
        g.edi = 0;
        f.cmp(g.esi, MVX6_FRAME_ROWS);
    } while (f.cond(COND_L));
    lifted_return(f);
}
LIFTED_FUNCTION(0x4813D4, sub_004813D4);
