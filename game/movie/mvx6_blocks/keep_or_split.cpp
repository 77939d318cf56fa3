// Block code 1 1: mvx6_decode_inter_keep_or_split keeps the co-located block
// of the reference frame (0) or hands it to mvx6_decode_inter_quarters (1),
// which decodes its four 4x4 sub-blocks (0). Code 1 1 1 1 is no block mode:
// it writes nothing and ends the block with the one return the walk expects.
#include "game/movie/mvx6_blocks/blocks_core.h"

using namespace mvx6_blocks;

namespace {
// Decodes the tail of an inter block's mode code, one bit per routine. A 0 in keep_or_split copies
// the whole block from the reference frame, while a 1 jumps to the first entry of quarters, which
// counts that bit before reading its own. There a 0 calls the sub-block routine four times and a 1
// ends the block. The rows below start either routine at its beginning or after a count, and each
// path ends in one guest return unless a call asks to return at once.
enum class KeepFrom { count_mode_bit, bit, copy };

void keep_or_split(LiftedFrame& f, GuestContext& g, KeepFrom from) {
    switch (from) {
        case KeepFrom::count_mode_bit:
            count_bit(f, g);
            [[fallthrough]];
        case KeepFrom::bit:
            if (read_bit(f, g)) {
                jump_fragment(f, 0x4807AC);  // mvx6_decode_inter_quarters, count pending
                return;
            }
            // The 1 branch leaves before this count, so the bit is counted once on either path.
            count_bit(f, g);
            [[fallthrough]];
        case KeepFrom::copy:
            break;
    }
    // No displacement is added, so the source needs no confining to the frame, unlike a motion
    // copy. The copy is 8 rows of two 8-byte units, 16 bytes for 8 pixels.
    g.esi = mvx6_ref_block_ptr.get();
    g.edi = mvx6_destination_block.get();
    copy_rows(g, 8, 2);
    lifted_return(f);
}

enum class QuarterFrom { count_mode_bit, bit, calls, no_mode };

// EDX need not be set on entry, since the calls step loads it itself.
void quarters(LiftedFrame& f, GuestContext& g, QuarterFrom from) {
    switch (from) {
        case QuarterFrom::count_mode_bit:
            count_bit(f, g);
            [[fallthrough]];
        case QuarterFrom::bit:
            if (read_bit(f, g)) {
                // The bit is counted even though nothing is drawn, so the next block starts
                // reading at the bit after it.
                count_bit(f, g);
                goto no_mode;
            }
            count_bit(f, g);
            [[fallthrough]];
        case QuarterFrom::calls:
            // EDX is the sub-block number and is reloaded before each call. A true result from a
            // call skips the remaining sub-blocks.
            g.edx = f.logic(0);
            if (call_direct(f, 0x4807C5, mvx6_decode_inter_subblock4)) return;
            g.edx = 1;
            if (call_direct(f, 0x4807CF, mvx6_decode_inter_subblock4)) return;
            g.edx = 2;
            if (call_direct(f, 0x4807D9, mvx6_decode_inter_subblock4)) return;
            g.edx = 3;
            if (call_direct(f, 0x4807E3, mvx6_decode_inter_subblock4)) return;
            lifted_return(f);
            return;
        case QuarterFrom::no_mode:
            break;
    }
no_mode:
    // The guest runs on into unrelated code here; the block ends instead.
    lifted_return(f);
}
}  // namespace

void sub_00480620() {
    LiftedFrame f = lifted_enter_fragment(0x480620);
    keep_or_split(f, guest(), KeepFrom::count_mode_bit);
}
void sub_00480627() {
    LiftedFrame f = lifted_enter_fragment(0x480627);
    keep_or_split(f, guest(), KeepFrom::bit);
}
void sub_00480636() {
    LiftedFrame f = lifted_enter_fragment(0x480636);
    keep_or_split(f, guest(), KeepFrom::copy);
}
LIFTED_FUNCTION(0x480620, sub_00480620);
LIFTED_FUNCTION(0x480627, sub_00480627);
LIFTED_FUNCTION(0x480636, sub_00480636);

void sub_004807AC() {
    LiftedFrame f = lifted_enter_fragment(0x4807AC);
    quarters(f, guest(), QuarterFrom::count_mode_bit);
}
void sub_004807B3() {
    LiftedFrame f = lifted_enter_fragment(0x4807B3);
    quarters(f, guest(), QuarterFrom::bit);
}
void sub_004807BE() {
    LiftedFrame f = lifted_enter_fragment(0x4807BE);
    quarters(f, guest(), QuarterFrom::calls);
}
void sub_004807EB() {
    LiftedFrame f = lifted_enter_fragment(0x4807EB);
    quarters(f, guest(), QuarterFrom::no_mode);
}
LIFTED_FUNCTION(0x4807AC, sub_004807AC);
LIFTED_FUNCTION(0x4807B3, sub_004807B3);
LIFTED_FUNCTION(0x4807BE, sub_004807BE);
LIFTED_FUNCTION(0x4807EB, sub_004807EB);
