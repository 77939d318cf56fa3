// The inter sub-block routines below the half. A 4x4 sub-block (EDX = q):
// bits 0 0 a motion copy, 0 1 an oriented copy, 1 0 0 kept, 1 0 1 two 4x2
// parts 2q, 2q + 1, 1 1 0 two 2x4 parts 2q, 2q + 1, 1 1 1 four 2x2 parts
// 4q .. 4q + 3. A 4x2, 2x4 or 2x2 part: A = 0 a motion copy, A B = 1 0 a
// displacement copy, 1 1 (C = 0) kept, 1 1 1 two 2x2 parts.
#include "game/movie/mvx6_blocks/parts_core.h"

using namespace mvx6_blocks;

namespace {
// Motion copies move their area by whole rows into the reference frame.
void motion_copy(LiftedFrame& f, GuestContext& g, uint32_t offsets) {
    // These two steps leave the displacement in ECX as bytes and must keep EDX, the part number
    // that indexes the offset table.
    take_motion_index(f, g);
    displacement_bytes(f, g);
    g.esi = mvx6_ref_block_ptr.get();
    g.eax = read_u32(offsets + 4 * g.edx);
    // The displacement moves the source alone; the part's offset is added to source and
    // destination alike.
    g.esi = f.add(g.esi, g.ecx);
    g.edi = mvx6_destination_block.get();
    g.esi = f.add(g.esi, g.eax);
    g.edi = f.add(g.edi, g.eax);
}

// Points ESI and EDI at part EDX of the reference block and the destination block, with no
// displacement between them.
void kept_source(LiftedFrame& f, GuestContext& g, uint32_t offsets) {
    g.eax = read_u32(offsets + 4 * g.edx);
    g.esi = mvx6_ref_block_ptr.get();
    g.edi = mvx6_destination_block.get();
    g.esi = f.add(g.esi, g.eax);
    g.edi = f.add(g.edi, g.eax);
}

// The area a motion copy or a kept copy moves, by whole rows.
struct AreaCopy {
    // Image address of a dword table indexed by the part number.
    uint32_t offsets;
    uint32_t rows, width;  // the area's shape in rows and bytes
    bool saves_ebx;        // the 2x4 copies keep EBX on the stack
};

// What sets the three part shapes apart, so that one routine can decode them all. The table holds
// the copy routines for displacement copies, and the two return addresses belong to the reference
// frame call and the decoded frame call.
struct PartKind {
    AreaCopy area;
    uint32_t table;
    uint32_t count_a, count_b;  // tail targets of bits A = 1 and B = 1
    ReturnVa reference_return, decoded_return;
};
// Widths are in bytes at two bytes a pixel: a 4x2 part is 2 rows of 8 bytes, a 2x4 part 4 rows of
// 4.
constexpr PartKind PART_4X2{{MVX6_SUBBLOCK_OFFSETS_4X2, 2, 8, false}, MVX6_ORIENTED_COPY_TABLE_4X2, 0x481070,
                            0x4810D4, 0x4810D0, 0x4818E9};
constexpr PartKind PART_2X4{{MVX6_SUBBLOCK_OFFSETS_2X4, 4, 4, true}, MVX6_ORIENTED_COPY_TABLE_2X4, 0x4811DC,
                            0x481240, 0x48123C, 0x4819C1};
// count_a is 0 because the 2x2 part counts bit A in line and never jumps there.
constexpr PartKind PART_2X2{{MVX6_SUBBLOCK_OFFSETS_2X2, 2, 4, false}, MVX6_ORIENTED_COPY_TABLE_2X2, 0, 0x4813A4,
                            0x4813A0, 0x48189E};

const PartKind& kind_of(Mvx6PartShape s) {
    return s == Mvx6PartShape::part4x2 ? PART_4X2 : s == Mvx6PartShape::part2x4 ? PART_2X4 : PART_2X2;
}

// Copies part EDX and returns from the guest routine, so callers must do nothing after it.
void copy_area(LiftedFrame& f, GuestContext& g, const AreaCopy& k, bool motion) {
    if (motion) {
        motion_copy(f, g, k.offsets);
        // A displacement can point outside the frame, so the source is confined before any row is
        // read. A kept part has no displacement and skips this.
        confine_motion_source(g, k.rows, k.width);
    } else {
        kept_source(f, g, k.offsets);
    }
    if (k.saves_ebx) guest_push32(g.ebx);
    if (k.width == 8)
        copy_rows(g, k.rows, 1);
    else
        copy_row_words(g, k.rows);
    // EBX must come off the stack before the return, which expects the return address on top.
    if (k.saves_ebx) g.ebx = guest_pop32(&g.esp);
    lifted_return(f);
}
}  // namespace

// Decodes one part from the given step on. Entries count_a and count_b expect their bit read but
// not counted; the others expect it counted already. EDX holds the part number throughout.
void mvx6_inter_part_from(LiftedFrame& f, GuestContext& g, Mvx6PartShape shape, Mvx6PartStep from) {
    const PartKind& k = kind_of(shape);
    const bool small = shape == Mvx6PartShape::part2x2;
    switch (from) {
        case Mvx6PartStep::bit_a:
            if (read_bit(f, g)) {
                if (!small) {
                    jump_fragment(f, k.count_a);  // count pending
                    return;
                }
                goto count_a;  // the 2x2 part counts A in line
            }
            count_bit(f, g);
            [[fallthrough]];
        case Mvx6PartStep::motion_copy:
            copy_area(f, g, k.area, true);
            return;
        case Mvx6PartStep::count_a:
            goto count_a;
        case Mvx6PartStep::bit_b:
            goto bit_b;
        case Mvx6PartStep::code_copy:
            goto code_copy;
        case Mvx6PartStep::count_b:
            goto count_b;
        case Mvx6PartStep::bit_c:
            goto bit_c;
        case Mvx6PartStep::keep:
            goto keep;
        case Mvx6PartStep::split:
            goto split;
    }
    return;

count_a:
    count_bit(f, g);
bit_b:
    if (read_bit(f, g)) {
        // All three shapes leave here when B is 1, and decoding goes on at the shape's own count_b
        // entry.
        jump_fragment(f, k.count_b);  // count pending
        return;
    }
    count_bit(f, g);
code_copy:
    // This pushes EBX, and displacement_copy leaves it there, hence the pop after the call.
    read_displacement_code(f, g);
    f.test(g.ecx, 0x8000);
    // Bit 15 picks the frame, bits 12 to 14 the copy routine and the low 12 bits the displacement.
    // Code 0xA005 copies from the frame being decoded with routine 2 and table entry 5.
    if (g.ecx & 0x8000u) {
        if (displacement_copy(f, g, {k.table, k.area.offsets}, true, k.decoded_return)) return;
    } else {
        if (displacement_copy(f, g, {k.table, k.area.offsets}, false, k.reference_return)) return;
    }
    g.ebx = guest_pop32(&g.esp);
    lifted_return(f);
    return;

count_b:
    count_bit(f, g);
    // A 2x2 part cannot split further, so it has no bit C and 1 1 already means kept.
    if (small) goto keep;
bit_c:
    if (read_bit(f, g)) {
        count_bit(f, g);
        goto split;
    }
    count_bit(f, g);
keep:
    copy_area(f, g, k.area, false);
    return;

// A 2x2 part must not be started here, as it would be numbered like a 2x4 part.
split:
    if (shape == Mvx6PartShape::part4x2) {
        // A 4x2 part p holds the 2x2 parts 2p and 2p + 1, so part 5 gives 10 and 11.
        g.edx = f.add(g.edx, g.edx);
        two_parts(f, g, mvx6_decode_inter_subblock2, 0x48112F, 0x481136, 1);
    } else {
        // The halves of a 2x4 part lie one above the other, two numbers apart: part 3 gives 4 + 1
        // = 5, then 7.
        first_small_of_tall(f, g);
        two_parts(f, g, mvx6_decode_inter_subblock2, 0x4812AD, 0x4812B6, 2);
    }
}

// Decodes one 4x4 sub-block from the given step on, with EDX as its number. Smaller parts are
// decoded by calls that come back here, whereas the oriented copy and the 2x2 split are reached by
// jumps with the bit's count pending.
void mvx6_inter_quarter_from(LiftedFrame& f, GuestContext& g, Mvx6QuarterStep from) {
    // The last value is the jump target for four 2x2 parts; the four before it are return
    // addresses, two for the 4x2 calls and two for the 2x4 calls.
    static constexpr QuarterSplits SPLITS{mvx6_decode_inter_subblock4x2, mvx6_decode_inter_subblock2x4, 0x480F7F,
                                          0x480F86, 0x480FA2, 0x480FA9, 0x480FAC};
    switch (from) {
        case Mvx6QuarterStep::bit1:
            if (read_bit(f, g)) {
                count_bit(f, g);
                goto bit2_after_1;
            }
            count_bit(f, g);
            [[fallthrough]];
        case Mvx6QuarterStep::bit2_after_0:
            if (read_bit(f, g)) {
                jump_fragment(f, 0x480E4C);  // mvx6_oriented_copy_leaf_4x4, count pending
                return;
            }
            count_bit(f, g);
            [[fallthrough]];
        case Mvx6QuarterStep::motion_copy:
            // The 4x4 copies are written out, not through copy_area: the
            // sub-block is the frame's most frequent copy.
            motion_copy(f, g, MVX6_SUBBLOCK_OFFSETS_4X4);
            // The area is given as 4 rows of 8 bytes, and must match the copy below.
            confine_motion_source(g, 4, 8);
            copy_rows(g, 4, 1);
            lifted_return(f);
            return;
        case Mvx6QuarterStep::bit2_after_1:
            goto bit2_after_1;
        case Mvx6QuarterStep::bit3_after_10:
            goto bit3_after_10;
        case Mvx6QuarterStep::keep:
            goto keep;
        case Mvx6QuarterStep::split4x2:
            goto split4x2;
        case Mvx6QuarterStep::bit3_after_11:
            goto bit3_after_11;
        case Mvx6QuarterStep::split2x4:
            goto split2x4;
        case Mvx6QuarterStep::split2x2_count:
            goto split2x2_count;
        case Mvx6QuarterStep::split2x2:
            goto split2x2;
    }
    return;

bit2_after_1:
    if (read_bit(f, g)) {
        count_bit(f, g);
        goto bit3_after_11;
    }
    count_bit(f, g);
bit3_after_10:
    if (read_bit(f, g)) {
        count_bit(f, g);
        goto split4x2;
    }
    count_bit(f, g);
keep:
    kept_source(f, g, MVX6_SUBBLOCK_OFFSETS_4X4);
    copy_rows(g, 4, 1);
    lifted_return(f);
    return;

split4x2:
    // The sub-block number is doubled for the two calls: sub-block 3 gives 4x2 parts 6 and 7.
    quarter_split(f, g, SPLITS, QuarterSplit::wide);
    return;

bit3_after_11:
    // A third bit of 1 does not fall through to the labels below; quarter_split jumps to the
    // pending entry instead.
    quarter_split(f, g, SPLITS, QuarterSplit::tall_bit);
    return;

split2x4:
    quarter_split(f, g, SPLITS, QuarterSplit::tall);
    return;

// Reached only through the switch, with the third bit still to be counted.
split2x2_count:
    count_bit(f, g);
split2x2: {
    static constexpr ReturnVa RETURNS[4] = {0x480FBC, 0x480FC4, 0x480FCC, 0x480FD3};
    // four_calls multiplies EDX by 4 and steps it by one, so sub-block 2 decodes parts 8 to 11. A
    // true result from the lambda stops the series.
    four_calls(f, g, [&](int i) { return call_direct(f, RETURNS[i], mvx6_decode_inter_subblock2); });
}
}

// The starts are called, so they are ordinary functions.
void sub_00480D70() {
    LiftedFrame f = lifted_enter(0x480D70);
    mvx6_inter_quarter_from(f, guest(), Mvx6QuarterStep::bit1);
}
void sub_00480D7F() {
    LiftedFrame f = lifted_enter_fragment(0x480D7F);
    // Bit 1 was 0 and is already counted when this entry runs.
    mvx6_inter_quarter_from(f, guest(), Mvx6QuarterStep::bit2_after_0);
}
void sub_00480D8E() {
    LiftedFrame f = lifted_enter_fragment(0x480D8E);
    // Both mode bits are already counted here, so the next input is the motion index.
    mvx6_inter_quarter_from(f, guest(), Mvx6QuarterStep::motion_copy);
}
LIFTED_FUNCTION(0x480D70, sub_00480D70);
LIFTED_FUNCTION(0x480D7F, sub_00480D7F);
LIFTED_FUNCTION(0x480D8E, sub_00480D8E);

// The three part routines differ only in the shape they pass. EDX must be 0 to 7 for the 4x2 and
// 2x4 parts and 0 to 15 for the 2x2 parts, the sizes of their offset tables.
void sub_00480FD4() {
    LiftedFrame f = lifted_enter(0x480FD4);
    mvx6_inter_part_from(f, guest(), Mvx6PartShape::part4x2, Mvx6PartStep::bit_a);
}
void sub_00481138() {
    LiftedFrame f = lifted_enter(0x481138);
    mvx6_inter_part_from(f, guest(), Mvx6PartShape::part2x4, Mvx6PartStep::bit_a);
}
void sub_004812B8() {
    LiftedFrame f = lifted_enter(0x4812B8);
    mvx6_inter_part_from(f, guest(), Mvx6PartShape::part2x2, Mvx6PartStep::bit_a);
}
LIFTED_FUNCTION(0x480FD4, sub_00480FD4);
LIFTED_FUNCTION(0x481138, sub_00481138);
LIFTED_FUNCTION(0x4812B8, sub_004812B8);
