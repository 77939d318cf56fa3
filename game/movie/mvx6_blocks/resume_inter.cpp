// The resume rows of the inter quarter, 4x2, 2x4 and 2x2 routines: each
// enters its routine's core at its own step, as a decode that took no
// detour would reach it.
#include "game/movie/mvx6_blocks/parts_core.h"
#include "game/movie/mvx6_blocks/resume_rows.h"

namespace {
// Enters the 4x4 quarter's core in mid-decode. The registers and the guest stack are taken as the
// interrupted decode left them: the frame is a fragment, so no new call is opened and the core's
// return goes to the quarter's own caller. The step must match the address, because nothing here
// checks that the two belong together.
void quarter(uint32_t va, Mvx6QuarterStep from) {
    LiftedFrame f = lifted_enter_fragment(va);
    mvx6_inter_quarter_from(f, guest(), from);
}
// Serves three routines with one core, so the shape has to agree with the address range as well as
// the step. A row with the right step but the wrong shape would decode the part at another size.
void part(uint32_t va, Mvx6PartShape shape, Mvx6PartStep from) {
    LiftedFrame f = lifted_enter_fragment(va);
    mvx6_inter_part_from(f, guest(), shape, from);
}
constexpr Mvx6PartShape P4X2 = Mvx6PartShape::part4x2, P2X4 = Mvx6PartShape::part2x4,
                        P2X2 = Mvx6PartShape::part2x2;
}  // namespace

// The quarter's copy code: the 4x4 leaf's last step.
void sub_00480E82() {
    // By this step the leaf's three orientation bits are read and counted, so only the stream-2
    // code is left. The leaf's table constant is local to parts_leaves.cpp, which is why this row
    // goes through the exported 4x4 entry instead of building its own.
    LiftedFrame f = lifted_enter_fragment(0x480E82);
    mvx6_oriented_copy_leaf_4x4_from(f, guest(), Mvx6LeafStep::code);
}
void sub_00480EEB() { quarter(0x480EEB, Mvx6QuarterStep::bit2_after_1); }
void sub_00480EFA() { quarter(0x480EFA, Mvx6QuarterStep::bit3_after_10); }
void sub_00480F05() { quarter(0x480F05, Mvx6QuarterStep::keep); }
void sub_00480F77() { quarter(0x480F77, Mvx6QuarterStep::split4x2); }
void sub_00480F8F() { quarter(0x480F8F, Mvx6QuarterStep::bit3_after_11); }
void sub_00480F9A() { quarter(0x480F9A, Mvx6QuarterStep::split2x4); }
// This row is entered with the selecting bit read but its count still pending, and the next row
// stands past that count. Exchanging the two steps would count the bit twice or not at all, and
// every later bit of stream 1 would be read out of place.
void sub_00480FAC() { quarter(0x480FAC, Mvx6QuarterStep::split2x2_count); }
void sub_00480FB3() { quarter(0x480FB3, Mvx6QuarterStep::split2x2); }
LIFTED_FUNCTION(0x480E82, sub_00480E82);
LIFTED_FUNCTION(0x480EEB, sub_00480EEB);
LIFTED_FUNCTION(0x480EFA, sub_00480EFA);
LIFTED_FUNCTION(0x480F05, sub_00480F05);
LIFTED_FUNCTION(0x480F77, sub_00480F77);
LIFTED_FUNCTION(0x480F8F, sub_00480F8F);
LIFTED_FUNCTION(0x480F9A, sub_00480F9A);
LIFTED_FUNCTION(0x480FAC, sub_00480FAC);
LIFTED_FUNCTION(0x480FB3, sub_00480FB3);

void sub_00480FE3() { part(0x480FE3, P4X2, Mvx6PartStep::motion_copy); }
// Bit A was read as 1 and is still uncounted here; bit_b, 7 bytes further on, is the point after
// the count. count_b and bit_c form the same kind of pair.
void sub_00481070() { part(0x481070, P4X2, Mvx6PartStep::count_a); }
void sub_00481077() { part(0x481077, P4X2, Mvx6PartStep::bit_b); }
void sub_00481082() { part(0x481082, P4X2, Mvx6PartStep::code_copy); }
void sub_004810D4() { part(0x4810D4, P4X2, Mvx6PartStep::count_b); }
void sub_004810DB() { part(0x4810DB, P4X2, Mvx6PartStep::bit_c); }
void sub_004810E6() { part(0x4810E6, P4X2, Mvx6PartStep::keep); }
void sub_00481127() { part(0x481127, P4X2, Mvx6PartStep::split); }
LIFTED_FUNCTION(0x480FE3, sub_00480FE3);
LIFTED_FUNCTION(0x481070, sub_00481070);
LIFTED_FUNCTION(0x481077, sub_00481077);
LIFTED_FUNCTION(0x481082, sub_00481082);
LIFTED_FUNCTION(0x4810D4, sub_004810D4);
LIFTED_FUNCTION(0x4810DB, sub_004810DB);
LIFTED_FUNCTION(0x4810E6, sub_004810E6);
LIFTED_FUNCTION(0x481127, sub_00481127);

// The 2x4 part has the same eight steps as the 4x2 one. A refill shows the path: slot 0x481EF4
// loads the next word and jumps to 0x481147, which goes on at motion_copy without counting again.
void sub_00481147() { part(0x481147, P2X4, Mvx6PartStep::motion_copy); }
void sub_004811DC() { part(0x4811DC, P2X4, Mvx6PartStep::count_a); }
void sub_004811E3() { part(0x4811E3, P2X4, Mvx6PartStep::bit_b); }
void sub_004811EE() { part(0x4811EE, P2X4, Mvx6PartStep::code_copy); }
void sub_00481240() { part(0x481240, P2X4, Mvx6PartStep::count_b); }
void sub_00481247() { part(0x481247, P2X4, Mvx6PartStep::bit_c); }
void sub_00481252() { part(0x481252, P2X4, Mvx6PartStep::keep); }
void sub_0048129B() { part(0x48129B, P2X4, Mvx6PartStep::split); }
LIFTED_FUNCTION(0x481147, sub_00481147);
LIFTED_FUNCTION(0x4811DC, sub_004811DC);
LIFTED_FUNCTION(0x4811E3, sub_004811E3);
LIFTED_FUNCTION(0x4811EE, sub_004811EE);
LIFTED_FUNCTION(0x481240, sub_00481240);
LIFTED_FUNCTION(0x481247, sub_00481247);
LIFTED_FUNCTION(0x481252, sub_00481252);
LIFTED_FUNCTION(0x48129B, sub_0048129B);

// A 2x2 part has five rows, with no count_a, bit_c or split among them. Slot 0x481FB8, for
// example, resumes at 0x481347, which is bit_b.
void sub_004812C7() { part(0x4812C7, P2X2, Mvx6PartStep::motion_copy); }
void sub_00481347() { part(0x481347, P2X2, Mvx6PartStep::bit_b); }
void sub_00481352() { part(0x481352, P2X2, Mvx6PartStep::code_copy); }
void sub_004813A4() { part(0x4813A4, P2X2, Mvx6PartStep::count_b); }
void sub_004813AB() { part(0x4813AB, P2X2, Mvx6PartStep::keep); }
LIFTED_FUNCTION(0x4812C7, sub_004812C7);
LIFTED_FUNCTION(0x481347, sub_00481347);
LIFTED_FUNCTION(0x481352, sub_00481352);
LIFTED_FUNCTION(0x4813A4, sub_004813A4);
LIFTED_FUNCTION(0x4813AB, sub_004813AB);
