// mvx6_decode_inter_halves, block code 1: A = 1 goes on to the keep-or-split
// node; A = 0 splits the block into two halves, 8x4 (B = 0) or 4x8 (B = 1),
// decoded one after the other with EDX = 0 and 1.
#include "game/movie/mvx6_blocks/blocks_core.h"

using namespace mvx6_blocks;

namespace {
// Each value names the first step still to run, so a resumed entry doesn't repeat bits already
// read and counted.
enum class From { count_mode_bit, bit_a, bit_b, halves8x4, halves4x8 };

void inter_halves(LiftedFrame& f, GuestContext& g, From from) {
    switch (from) {
        case From::count_mode_bit:
            // The mode bit has left EBP but not EBX's count; without this step the refill would
            // come one bit late.
            count_bit(f, g);
            [[fallthrough]];
        case From::bit_a:
            if (read_bit(f, g)) {
                jump_fragment(f, 0x480620);  // mvx6_decode_inter_keep_or_split, count pending
                return;
            }
            count_bit(f, g);
            [[fallthrough]];
        case From::bit_b:
            if (read_bit(f, g)) {
                // Either value of B is counted before the halves start. Bits 0 1 with EBX = 2 at
                // bit_a: A leaves 1, B leaves 0, so the refill happens here and the first half
                // reads fresh bits.
                count_bit(f, g);
                goto halves4x8;
            }
            count_bit(f, g);
            [[fallthrough]];
        case From::halves8x4:
            g.edx = f.logic(0);
            if (call_direct(f, 0x4805F8, mvx6_decode_inter_half8x4)) return;
            // Set anew because a half that splits reuses EDX as its sub-block index.
            g.edx = 1;
            if (call_direct(f, 0x480602, mvx6_decode_inter_half8x4)) return;
            lifted_return(f);
            return;
        case From::halves4x8:
            break;
    }
halves4x8:
    g.edx = f.logic(0);
    // A true result leaves at once, skipping the second half and this routine's own return.
    if (call_direct(f, 0x480612, mvx6_decode_inter_half4x8)) return;
    g.edx = 1;
    if (call_direct(f, 0x48061C, mvx6_decode_inter_half4x8)) return;
    lifted_return(f);
}

void run(uint32_t va, From from) {
    LiftedFrame f = lifted_enter_fragment(va);
    inter_halves(f, guest(), from);
}
}  // namespace

// Address and step must name the same point in the routine.
void sub_004805D4() { run(0x4805D4, From::count_mode_bit); }
void sub_004805DB() { run(0x4805DB, From::bit_a); }
void sub_004805E6() { run(0x4805E6, From::bit_b); }
void sub_004805F1() { run(0x4805F1, From::halves8x4); }
void sub_0048060B() { run(0x48060B, From::halves4x8); }
LIFTED_FUNCTION(0x4805D4, sub_004805D4);
LIFTED_FUNCTION(0x4805DB, sub_004805DB);
LIFTED_FUNCTION(0x4805E6, sub_004805E6);
LIFTED_FUNCTION(0x4805F1, sub_004805F1);
LIFTED_FUNCTION(0x48060B, sub_0048060B);
