// The 4x8 half's entries after its start, and its 1 1 case: the half kept
// from the same place of the reference frame.
#include "game/movie/mvx6_blocks/blocks_core.h"

using namespace mvx6_blocks;

namespace {
// Serves the entries of the 4x8 half that lie past its start. Four of them only pick a step and
// hand over to the shared half routine; the other two copy the half unchanged from the reference
// frame, one counting the last mode bit first.
void run(uint32_t va, Mvx6HalfStep from) {
    LiftedFrame f = lifted_enter_fragment(va);
    mvx6_inter_half4x8_from(f, guest(), from);
}

// EDX must hold the half number, 0 or 1, and keep it across the count, as it indexes the offset
// table.
void keep_half4x8(uint32_t va, bool count_pending) {
    LiftedFrame f = lifted_enter_fragment(va);
    GuestContext& g = guest();
    if (count_pending) count_bit(f, g);
    g.eax = read_u32(MVX6_SUBBLOCK_OFFSETS_4X8 + 4 * g.edx);
    g.esi = mvx6_ref_block_ptr.get();
    g.edi = mvx6_destination_block.get();
    // The same offset goes to both pointers, so the half stays in place. The copy is 8 rows of one
    // 8-byte unit, 4 pixels wide.
    g.esi = f.add(g.esi, g.eax);
    g.edi = f.add(g.edi, g.eax);
    copy_rows(g, 8, 1);
    lifted_return(f);
}
}  // namespace

void sub_00480AB3() { run(0x480AB3, Mvx6HalfStep::bit_b_after_0); }
void sub_00480AC2() { run(0x480AC2, Mvx6HalfStep::motion_copy); }
void sub_00480C7F() { run(0x480C7F, Mvx6HalfStep::bit_b_after_1); }
void sub_00480C8A() { run(0x480C8A, Mvx6HalfStep::split); }
void sub_00480C9C() { keep_half4x8(0x480C9C, true); }
void sub_00480CA3() { keep_half4x8(0x480CA3, false); }
LIFTED_FUNCTION(0x480AB3, sub_00480AB3);
LIFTED_FUNCTION(0x480AC2, sub_00480AC2);
LIFTED_FUNCTION(0x480C7F, sub_00480C7F);
LIFTED_FUNCTION(0x480C8A, sub_00480C8A);
LIFTED_FUNCTION(0x480C9C, sub_00480C9C);
LIFTED_FUNCTION(0x480CA3, sub_00480CA3);
