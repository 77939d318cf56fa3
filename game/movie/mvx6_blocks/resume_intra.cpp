// The resume rows of the intra halves, quarter and 4x2 and 2x4 parts, and
// the 2x4 part's start: each enters its routine's core at its own step.
#include "game/movie/mvx6_blocks/parts_core.h"
#include "game/movie/mvx6_blocks/resume_rows.h"

namespace {
// Resumes either kind of intra half, with the flag choosing the tables, the return addresses and
// the quarter numbering together. EDX must still hold the half's number, since the split step
// derives the quarter numbers from it. A refill jumps here once the count has reached 0 and the
// new word is loaded, so the steps used below start after a count.
void half(uint32_t va, bool side_by_side, Mvx6IntraHalfStep from) {
    LiftedFrame f = lifted_enter_fragment(va);
    mvx6_intra_half_from(f, guest(), side_by_side, from);
}
void quarter(uint32_t va, Mvx6IntraQuarterStep from) {
    LiftedFrame f = lifted_enter_fragment(va);
    mvx6_intra_quarter_from(f, guest(), from);
}
void part_a(uint32_t va, Mvx6IntraPartStep from) {
    LiftedFrame f = lifted_enter_fragment(va);
    mvx6_copy_oriented_block_a_from(f, guest(), from);
}
// Same core as part_a but with the 2x4 tables and the tall numbering of the 2x2 parts.
void part_b(uint32_t va, Mvx6IntraPartStep from) {
    LiftedFrame f = lifted_enter_fragment(va);
    mvx6_copy_oriented_block_b_from(f, guest(), from);
}
}  // namespace

// With true the half is 8x4 and its split step doubles EDX: half 1 starts at quarter 2. At o1 the
// split bit was 1 and both orientation bits are still to come, at o2 one is, at code none.
void sub_0048156F() { half(0x48156F, true, Mvx6IntraHalfStep::split); }
void sub_00481587() { half(0x481587, true, Mvx6IntraHalfStep::o1); }
void sub_0048159A() { half(0x48159A, true, Mvx6IntraHalfStep::o2); }
void sub_004815AB() { half(0x4815AB, true, Mvx6IntraHalfStep::code); }
// With false the half is 4x8 and EDX is passed on undoubled, so half 1 starts at quarter 1.
void sub_00481617() { half(0x481617, false, Mvx6IntraHalfStep::split); }
void sub_0048162F() { half(0x48162F, false, Mvx6IntraHalfStep::o1); }
void sub_00481642() { half(0x481642, false, Mvx6IntraHalfStep::o2); }
void sub_00481653() { half(0x481653, false, Mvx6IntraHalfStep::code); }
LIFTED_FUNCTION(0x48156F, sub_0048156F);
LIFTED_FUNCTION(0x481587, sub_00481587);
LIFTED_FUNCTION(0x48159A, sub_0048159A);
LIFTED_FUNCTION(0x4815AB, sub_004815AB);
LIFTED_FUNCTION(0x481617, sub_00481617);
LIFTED_FUNCTION(0x48162F, sub_0048162F);
LIFTED_FUNCTION(0x481642, sub_00481642);
LIFTED_FUNCTION(0x481653, sub_00481653);

// The first bit was 0 and is counted; the second now chooses between one oriented copy (0) and two
// 4x2 parts (1).
void sub_004816C3() { quarter(0x4816C3, Mvx6IntraQuarterStep::bit_b_after_0); }
void sub_004816D2() { quarter(0x4816D2, Mvx6IntraQuarterStep::o1); }
void sub_004816E5() { quarter(0x4816E5, Mvx6IntraQuarterStep::o2); }
void sub_004816F6() { quarter(0x4816F6, Mvx6IntraQuarterStep::code); }
void sub_0048175B() { quarter(0x48175B, Mvx6IntraQuarterStep::split4x2); }
void sub_00481773() { quarter(0x481773, Mvx6IntraQuarterStep::bit_b_after_1); }
void sub_0048177E() { quarter(0x48177E, Mvx6IntraQuarterStep::split2x4); }
// Counts the second 1 bit before the four 2x2 copies; the row after it skips that count.
void sub_00481790() { quarter(0x481790, Mvx6IntraQuarterStep::split2x2_count); }
void sub_00481797() { quarter(0x481797, Mvx6IntraQuarterStep::split2x2); }
LIFTED_FUNCTION(0x4816C3, sub_004816C3);
LIFTED_FUNCTION(0x4816D2, sub_004816D2);
LIFTED_FUNCTION(0x4816E5, sub_004816E5);
LIFTED_FUNCTION(0x4816F6, sub_004816F6);
LIFTED_FUNCTION(0x48175B, sub_0048175B);
LIFTED_FUNCTION(0x481773, sub_00481773);
LIFTED_FUNCTION(0x48177E, sub_0048177E);
LIFTED_FUNCTION(0x481790, sub_00481790);
LIFTED_FUNCTION(0x481797, sub_00481797);

void sub_004818AB() { part_a(0x4818AB, Mvx6IntraPartStep::whole); }
// EDX must still be the undoubled part number, because the halves step doubles it itself: part 3
// gives 2x2 parts 6 and 7.
void sub_004818F3() { part_a(0x4818F3, Mvx6IntraPartStep::halves); }
LIFTED_FUNCTION(0x4818AB, sub_004818AB);
LIFTED_FUNCTION(0x4818F3, sub_004818F3);

// The start is called, so it is an ordinary function.
void sub_00481978() {
    // The quarter's 1 0 split calls this for each 2x4 part. No split bit has been read yet, unlike
    // in the two rows below, which stand past its count.
    LiftedFrame f = lifted_enter(0x481978);
    mvx6_copy_oriented_block_b_from(f, guest(), Mvx6IntraPartStep::split_bit);
}
void sub_00481983() { part_b(0x481983, Mvx6IntraPartStep::whole); }
// The tall rule turns part 3 into (6 & ~3) + 1 = 5, so the 2x2 parts are 5 and 7.
void sub_004819CB() { part_b(0x4819CB, Mvx6IntraPartStep::halves); }
LIFTED_FUNCTION(0x481978, sub_00481978);
LIFTED_FUNCTION(0x481983, sub_00481983);
LIFTED_FUNCTION(0x4819CB, sub_004819CB);
