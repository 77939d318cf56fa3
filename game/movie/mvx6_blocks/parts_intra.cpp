// The intra block routines: a block's bits 0 0 two 8x4 halves, 0 1 two 4x8
// halves (1 goes on in its second part); a half's split bit 0 two quarters,
// 1 one oriented copy; a quarter's bits 0 0 one oriented copy, 0 1 two 4x2
// parts, 1 0 two 2x4 parts, 1 1 four 2x2 displacement copies; a 4x2 part's
// split bit 0 one displacement copy, 1 two 2x2 ones. Every source lies in
// the frame being decoded; bit 15 of an oriented-copy code is the lowest
// orientation bit, and of a displacement code it is ignored.
#include "game/movie/mvx6_blocks/parts_core.h"

using namespace mvx6_blocks;

namespace {
constexpr DisplacementCopy COPY_4X2{MVX6_ORIENTED_COPY_TABLE_4X2, MVX6_SUBBLOCK_OFFSETS_4X2};
constexpr DisplacementCopy COPY_2X2{MVX6_ORIENTED_COPY_TABLE_2X2, MVX6_SUBBLOCK_OFFSETS_2X2};

// One displacement copy of part EDX from the next code, EBX kept around it.
// True: return at once.
[[nodiscard]] bool intra_displacement_copy(LiftedFrame& f, GuestContext& g, const DisplacementCopy& k,
                                           ReturnVa return_va) {
    read_displacement_code(f, g);
    if (displacement_copy(f, g, k, true, return_va)) return true;
    g.ebx = guest_pop32(&g.esp);
    return false;
}

}  // namespace

void mvx6_intra_block_from(LiftedFrame& f, GuestContext& g, Mvx6IntraBlockStep from) {
    switch (from) {
        case Mvx6IntraBlockStep::bit1:
            if (read_bit(f, g)) {
                jump_fragment(f, 0x48148C);  // the block's second part, count pending
                return;
            }
            count_bit(f, g);
            [[fallthrough]];
        case Mvx6IntraBlockStep::bit2:
            if (read_bit(f, g)) {
                count_bit(f, g);
                goto halves4x8;
            }
            count_bit(f, g);
            [[fallthrough]];
        case Mvx6IntraBlockStep::halves8x4:
            g.edx = 0;
            if (call_direct(f, 0x481465, mvx6_decode_intra_half_h)) return;
            g.edx = 1;
            if (call_direct(f, 0x48146F, mvx6_decode_intra_half_h)) return;
            lifted_return(f);
            return;
        case Mvx6IntraBlockStep::halves4x8:
            goto halves4x8;
    }
    return;
halves4x8:
    g.edx = 0;
    if (call_direct(f, 0x48147E, mvx6_decode_intra_half_v)) return;
    g.edx = 1;
    if (call_direct(f, 0x481488, mvx6_decode_intra_half_v)) return;
    lifted_return(f);
}

void mvx6_intra_half_from(LiftedFrame& f, GuestContext& g, bool side_by_side, Mvx6IntraHalfStep from) {
    OrientationBit bit = OrientationBit::b1;
    switch (from) {
        case Mvx6IntraHalfStep::split_bit:
            if (read_bit(f, g)) {
                count_bit(f, g);
                break;
            }
            count_bit(f, g);
            [[fallthrough]];
        case Mvx6IntraHalfStep::split:
            if (side_by_side) {
                g.edx = f.add(g.edx, g.edx);
                two_parts(f, g, mvx6_decode_intra_quarter, 0x481577, 0x48157E, 1);
            } else {
                two_parts(f, g, mvx6_decode_intra_quarter, 0x48161D, 0x481626, 2);
            }
            return;
        case Mvx6IntraHalfStep::o1:
            break;
        case Mvx6IntraHalfStep::o2:
            bit = OrientationBit::b2;
            break;
        case Mvx6IntraHalfStep::code:
            bit = OrientationBit::code;
            break;
    }
    orientation_bits<2>(f, g, bit);
    if (side_by_side)
        intra_oriented_copy(f, g, {MVX6_ORIENTED_COPY_TABLE_8X4, MVX6_SUBBLOCK_OFFSETS_8X4}, 0x481606);
    else
        intra_oriented_copy(f, g, {MVX6_ORIENTED_COPY_TABLE_4X8, MVX6_SUBBLOCK_OFFSETS_4X8}, 0x4816AE);
}

void mvx6_intra_quarter_from(LiftedFrame& f, GuestContext& g, Mvx6IntraQuarterStep from) {
    static constexpr QuarterSplits SPLITS{mvx6_copy_oriented_block_a, mvx6_copy_oriented_block_b, 0x481763,
                                          0x48176A, 0x481786, 0x48178D, 0x481790};
    OrientationBit bit = OrientationBit::b1;
    switch (from) {
        case Mvx6IntraQuarterStep::bit_a:
            if (read_bit(f, g)) {
                count_bit(f, g);
                goto bit_b_after_1;
            }
            count_bit(f, g);
            [[fallthrough]];
        case Mvx6IntraQuarterStep::bit_b_after_0:
            if (read_bit(f, g)) {
                count_bit(f, g);
                goto split4x2;
            }
            count_bit(f, g);
            break;
        case Mvx6IntraQuarterStep::o1:
            break;
        case Mvx6IntraQuarterStep::o2:
            bit = OrientationBit::b2;
            break;
        case Mvx6IntraQuarterStep::code:
            bit = OrientationBit::code;
            break;
        case Mvx6IntraQuarterStep::split4x2:
            goto split4x2;
        case Mvx6IntraQuarterStep::bit_b_after_1:
            goto bit_b_after_1;
        case Mvx6IntraQuarterStep::split2x4:
            goto split2x4;
        case Mvx6IntraQuarterStep::split2x2_count:
            goto split2x2_count;
        case Mvx6IntraQuarterStep::split2x2:
            goto split2x2;
    }
    orientation_bits<2>(f, g, bit);
    intra_oriented_copy(f, g, {MVX6_ORIENTED_COPY_TABLE_4X4, MVX6_SUBBLOCK_OFFSETS_4X4}, 0x481751);
    return;

split4x2:
    quarter_split(f, g, SPLITS, QuarterSplit::wide);
    return;

bit_b_after_1:
    quarter_split(f, g, SPLITS, QuarterSplit::tall_bit);
    return;

split2x4:
    quarter_split(f, g, SPLITS, QuarterSplit::tall);
    return;

split2x2_count:
    count_bit(f, g);
split2x2: {
    // The 2x2 copies keep EBP, so only EBX and the part number are saved.
    static constexpr ReturnVa RETURNS[4] = {0x4817D9, 0x48181B, 0x48185D, 0x48189E};
    four_calls(f, g, [&](int i) { return intra_displacement_copy(f, g, COPY_2X2, RETURNS[i]); });
}
}

namespace {
// The 4x2 and 2x4 parts differ in their tables, returns and split rule.
struct IntraPartKind {
    DisplacementCopy whole;
    ReturnVa whole_return, first_return, second_return;
    bool tall;  // 2x4: 2x2 parts f, f + 2 with f = (2e & ~3) + (e & 1)
};
constexpr IntraPartKind PART_A{COPY_4X2, 0x4818E9, 0x481934, 0x481975, false};
constexpr IntraPartKind PART_B{{MVX6_ORIENTED_COPY_TABLE_2X4, MVX6_SUBBLOCK_OFFSETS_2X4}, 0x4819C1, 0x481A16, 0x481A59,
                               true};

void copy_oriented_part_from(LiftedFrame& f, GuestContext& g, const IntraPartKind& k, Mvx6IntraPartStep from) {
    switch (from) {
        case Mvx6IntraPartStep::split_bit:
            if (read_bit(f, g)) {
                count_bit(f, g);
                goto halves;
            }
            count_bit(f, g);
            [[fallthrough]];
        case Mvx6IntraPartStep::whole:
            if (intra_displacement_copy(f, g, k.whole, k.whole_return)) return;
            lifted_return(f);
            return;
        case Mvx6IntraPartStep::halves:
            goto halves;
    }
    return;
halves:
    if (k.tall)
        first_small_of_tall(f, g);
    else
        g.edx = f.add(g.edx, g.edx);
    two_calls(f, g, k.tall ? 2 : 1, [&](int i) {
        return intra_displacement_copy(f, g, COPY_2X2, i == 0 ? k.first_return : k.second_return);
    });
}
}  // namespace

void mvx6_copy_oriented_block_a_from(LiftedFrame& f, GuestContext& g, Mvx6IntraPartStep from) {
    copy_oriented_part_from(f, g, PART_A, from);
}
void mvx6_copy_oriented_block_b_from(LiftedFrame& f, GuestContext& g, Mvx6IntraPartStep from) {
    copy_oriented_part_from(f, g, PART_B, from);
}

// The starts are called, so they are ordinary functions.
void sub_00481448() {
    LiftedFrame f = lifted_enter(0x481448);
    mvx6_intra_block_from(f, guest(), Mvx6IntraBlockStep::bit1);
}
void sub_00481564() {
    LiftedFrame f = lifted_enter(0x481564);
    mvx6_intra_half_from(f, guest(), true, Mvx6IntraHalfStep::split_bit);
}
void sub_0048160C() {
    LiftedFrame f = lifted_enter(0x48160C);
    mvx6_intra_half_from(f, guest(), false, Mvx6IntraHalfStep::split_bit);
}
void sub_004816B4() {
    LiftedFrame f = lifted_enter(0x4816B4);
    mvx6_intra_quarter_from(f, guest(), Mvx6IntraQuarterStep::bit_a);
}
void sub_004818A0() {
    LiftedFrame f = lifted_enter(0x4818A0);
    mvx6_copy_oriented_block_a_from(f, guest(), Mvx6IntraPartStep::split_bit);
}
LIFTED_FUNCTION(0x481448, sub_00481448);
LIFTED_FUNCTION(0x481564, sub_00481564);
LIFTED_FUNCTION(0x48160C, sub_0048160C);
LIFTED_FUNCTION(0x4816B4, sub_004816B4);
LIFTED_FUNCTION(0x4818A0, sub_004818A0);
