/*
 * Runs the inter and intra part routines of the MVX6 block decoder one at a time, each entered by
 * its guest address with chosen bits, codes and registers. The fixture swaps the oriented copy
 * routines for spies that log registers and stack into one shared list, so a test can check which
 * copy was called and with what source, destination and return address. Motion copies and kept
 * copies do not go through those spies and are checked by the pixels that land in the destination
 * frame. Tests that look at a split also spy on the smaller part routine it calls. The log and the
 * stream positions outlive a run, so a test that runs several cases clears or rewinds them in
 * between.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "game/movie/mvx6_blocks/mvx6_blocks.h"
#include "game/movie/mvx6_blocks/tests/blocks_fixture.h"
#include "game/movie/mvx6_copies/mvx6_copies.h"
#include "game/movie/player/payload.h"
#include "game/movie/player/player.h"
#include "tests/guest_fixture.h"
#include "tests/stand_ins.h"

// Declares the small copies that have no descriptive name here, so that SetUp can take their
// addresses. The argument is pasted into the name as a token, which is why it carries no 0x.
#define SMALL_COPY(va) void sub_00##va();
SMALL_COPY(4848AB) SMALL_COPY(4848FE) SMALL_COPY(484969) SMALL_COPY(4849BC)
SMALL_COPY(484A27) SMALL_COPY(484ADE) SMALL_COPY(484B95) SMALL_COPY(484C4C)
SMALL_COPY(484D03) SMALL_COPY(484D2C) SMALL_COPY(484D61) SMALL_COPY(484D8A)
SMALL_COPY(484DBF) SMALL_COPY(484E17) SMALL_COPY(484E6F) SMALL_COPY(484EC7)
SMALL_COPY(484F1F) SMALL_COPY(484F42) SMALL_COPY(484F71) SMALL_COPY(484F94)
SMALL_COPY(484FC3) SMALL_COPY(48501B) SMALL_COPY(485073) SMALL_COPY(4850CB)
SMALL_COPY(485123) SMALL_COPY(485134) SMALL_COPY(48514B) SMALL_COPY(48515C)
SMALL_COPY(485173) SMALL_COPY(48519D) SMALL_COPY(4851C7) SMALL_COPY(4851F1)
#undef SMALL_COPY

namespace {
using namespace mvx6_test;

constexpr uint32_t CALLER = 0x4802ED;

// What a spy saw: its routine, the registers and the stack from the return
// address up (return address, then the words its caller saved).
struct Seen {
    // All of these are taken on entry to the spy. The two stream words show how far bits and codes
    // had been consumed when the call was made.
    uint32_t va, eax, ebx, ecx, edx, esi, edi, ebp, bit_stream, code_stream;
    // In the oriented copies of whole parts, word 1 is the saved EBX (bits left) and word 2, where
    // a test looks at it, the saved EBP (bit word). The first copy of a split 4x2 intra part has
    // the part number in word 2 instead.
    uint32_t stack[3];
};
// Global because the spies are plain functions without a fixture pointer. Indices into it count
// from the last clear(), not from the last run.
std::vector<Seen> seen;

void record(uint32_t va) {
    const GuestContext& g = guest();
    Seen s{va, g.eax, g.ebx, g.ecx, g.edx, g.esi, g.edi, g.ebp, mvx6_bit_stream.get(), mvx6_code_stream.get(), {}};
    for (uint32_t i = 0; i < 3; ++i) s.stack[i] = read_u32(g.esp + 4 * i);
    seen.push_back(s);
}

// Copy spies change what copy routines may change; the 2x2 ones also copy
// their two rows straight, so a later copy can read what they wrote.
template <uint32_t VA, bool COPIES>
void copy_spy() {
    // Must come before the registers are overwritten below, or the log would hold the junk values.
    record(VA);
    GuestContext& g = guest();
    // One 32-bit word is a row of two 16-bit pixels, so two words make the whole 2x2 piece.
    if (COPIES)
        for (uint32_t r = 0; r < 2; ++r) write_u32(g.edi + r * MVX6_ROW_BYTES, read_u32(g.esi + r * MVX6_ROW_BYTES));
    // Four different junk values, so a caller that goes on using one of these registers after a
    // copy fails its test. ESI, EDI and EBP are left as they came.
    g.eax = 0xA0A0A0A0, g.ebx = 0xB0B0B0B0, g.ecx = 0xC0C0C0C0, g.edx = 0xD0D0D0D0;
    stand_in_return();
}
// Spies of part routines change EDX and the scratch registers, as those may.
template <uint32_t VA>
void part_spy() {
    record(VA);
    // The caller has to take the second part's number from what it saved itself, since EDX no
    // longer holds the first one. EBX and EBP are left alone because they carry the bit count and
    // the bit word from one part to the next.
    guest().edx = 0x55;
    guest().eax = guest().esi = guest().edi = 0x77;
    stand_in_return();
}

// Builds one row of eight spies in orientation order: plain, mirror, flip, half turn,
// antitranspose, turn cw, turn ccw, transpose. The address is a template argument, so each entry
// is a separate function that knows which routine it stands for.
#define SPIES(va0, va1, va2, va3, va4, va5, va6, va7, copies)                                          \
    {copy_spy<va0, copies>, copy_spy<va1, copies>, copy_spy<va2, copies>, copy_spy<va3, copies>,        \
     copy_spy<va4, copies>, copy_spy<va5, copies>, copy_spy<va6, copies>, copy_spy<va7, copies>}

// Fixture for single part routines: 48 copy spies, a way to start at an inner address, and a look
// back at the addresses a run stepped through.
class Mvx6Parts : public InterBlocksTest {
  protected:
    void SetUp() override {
        InterBlocksTest::SetUp();
        seen.clear();
        // Order matters: entry i is paired with spy_fns[i / 8][i % 8]. Entry 19, for example, is
        // sub_00484D8A and meets row 2, column 3, which is 0x484D8A. Moving an entry in one list
        // alone makes the log name the wrong routine.
        const LiftedFn routines[40] = {
            mvx6_copy_4x8_plain, mvx6_copy_4x8_mirror, mvx6_copy_4x8_flip, mvx6_copy_4x8_half_turn,
            mvx6_copy_4x8_antitranspose, mvx6_copy_4x8_turn_cw, mvx6_copy_4x8_turn_ccw, mvx6_copy_4x8_transpose,
            sub_004848AB, sub_004848FE, sub_00484969, sub_004849BC, sub_00484A27, sub_00484ADE, sub_00484B95,
            sub_00484C4C, sub_00484D03, sub_00484D2C, sub_00484D61, sub_00484D8A, sub_00484DBF, sub_00484E17,
            sub_00484E6F, sub_00484EC7, sub_00484F1F, sub_00484F42, sub_00484F71, sub_00484F94, sub_00484FC3,
            sub_0048501B, sub_00485073, sub_004850CB, sub_00485123, sub_00485134, sub_0048514B, sub_0048515C,
            sub_00485173, sub_0048519D, sub_004851C7, sub_004851F1};
        const LiftedFn spy_fns[5][8] = {
            SPIES(0x4836DB, 0x48378E, 0x483871, 0x483924, 0x483A07, 0x483B7C, 0x483CF1, 0x483E66, false),
            SPIES(0x4848AB, 0x4848FE, 0x484969, 0x4849BC, 0x484A27, 0x484ADE, 0x484B95, 0x484C4C, false),
            SPIES(0x484D03, 0x484D2C, 0x484D61, 0x484D8A, 0x484DBF, 0x484E17, 0x484E6F, 0x484EC7, false),
            SPIES(0x484F1F, 0x484F42, 0x484F71, 0x484F94, 0x484FC3, 0x48501B, 0x485073, 0x4850CB, false),
            SPIES(0x485123, 0x485134, 0x48514B, 0x48515C, 0x485173, 0x48519D, 0x4851C7, 0x4851F1, true)};
        for (int i = 0; i < 40; ++i) spies.push_back(std::make_unique<StandIn>(routines[i], spy_fns[i / 8][i % 8]));
        const LiftedFn spies_8x4[8] = SPIES(0x483FDB, 0x484082, 0x484159, 0x484200, 0x4842D7, 0x48444C, 0x4845C1,
                                            0x484736, false);
        const LiftedFn routines_8x4[8] = {mvx6_copy_8x4_plain, mvx6_copy_8x4_mirror, mvx6_copy_8x4_flip,
                                          mvx6_copy_8x4_half_turn, mvx6_copy_8x4_antitranspose,
                                          mvx6_copy_8x4_turn_cw, mvx6_copy_8x4_turn_ccw,
                                          mvx6_copy_8x4_transpose};
        for (int i = 0; i < 8; ++i) spies.push_back(std::make_unique<StandIn>(routines_8x4[i], spies_8x4[i]));
    }
    void TearDown() override {
        // The spies go first, so the real routines are back before the guest is taken down.
        spies.clear();
        GuestTest::TearDown();
    }
    // Byte offset of the test block within a frame; add REF or DST for an address. COLUMN is in
    // bytes, two to a pixel.
    uint32_t block() const { return LINE * MVX6_ROW_BYTES + COLUMN; }
    // Enters at `va` with the decoder's bit state in registers: EBP holds the unread bits from the
    // top down, EBX how many are left, EDX the part number. EBX may be larger than the string; the
    // bits after it read as zeros. Several entries start with a bit already shifted out of EBP but
    // not yet counted in EBX, so the count can drop by one more than the string's length.
    GuestCall run(uint32_t va, const std::string& bits, uint32_t ebx, uint32_t edx = 0) {
        mark = indirect_call_ring.index.load();
        return call_lifted(va, {.eax = 0x1111, .edx = edx, .ebx = ebx, .ecx = 0x3333, .esi = 0x4444,
                                .edi = 0x5555, .ebp = top_bits(bits)}, CALLER);
    }
    // Whether the last run stepped to `va` (by the trampoline or a call).
    bool reached(uint32_t va) const {
        // The index runs on while the slots repeat after 128, hence the mask. The answer holds as
        // long as one run logs no more than 128 targets, since later ones overwrite the first.
        for (uint32_t i = mark; i != indirect_call_ring.index.load(); ++i)
            if (indirect_call_ring.targets[i & 127].load() == va) return true;
        return false;
    }
    // Ring index at the start of the last run, so that reached() does not see the steps of earlier
    // ones.
    uint32_t mark = 0;
    std::vector<std::unique_ptr<StandIn>> spies;
};

// Signed and in pixels, so callers double it to get bytes. One row up is -640.
int32_t displacement(uint32_t index) { return static_cast<int32_t>(read_u32(MVX6_SPIRAL_TABLE + 4 * index)); }

// --- the 4x8 half's entries ---

TEST_F(Mvx6Parts, Half4x8BitBZeroWithTheLastBitRefillsBeforeTheCopy) {
    // The first index, 5, is used at once. The bit takes EBX from 1 to 0, so the next word is
    // loaded before the copy and the count returns as 32.
    group(5, 9);
    const GuestCall r = run(0x480AB3, "0", 1, 1);
    EXPECT_EQ(r.ebx, 32u);
    EXPECT_EQ(r.ebp, NEXT_WORD);
    EXPECT_EQ(mvx6_bit_stream.get(), S1 + 4);
    EXPECT_EQ(r.esp, r.call_esp);
    expect_copied(block() + 8, block() + 8 + 2 * displacement(5), 8, 8);
    EXPECT_EQ(written(), 64u);
}

TEST_F(Mvx6Parts, Half4x8MotionCountOddTakesTheSpareEvenAGroup) {
    // An odd count means half a group is still waiting in mvx6_motion_next. It is used without
    // touching the stream and the count becomes 2, so the next run finds an even count, reads
    // three new bytes, uses 0xABC and keeps 0x123.
    mvx6_motion_count.set(1);
    mvx6_motion_next.set(7);
    run(0x480AC2, "", 9, 0);
    EXPECT_EQ(mvx6_motion_stream.get(), S3);
    EXPECT_EQ(mvx6_motion_count.get(), 2u);
    expect_copied(block(), block() + 2 * displacement(7), 8, 8);
    group(0xABC, 0x123);
    run(0x480AC2, "", 9, 1);
    EXPECT_EQ(mvx6_motion_stream.get(), S3 + 3);
    EXPECT_EQ(mvx6_motion_next.get(), 0x123u);
    expect_copied(block() + 8, block() + 8 + 2 * displacement(0xABC), 8, 8);
}

TEST_F(Mvx6Parts, KeptHalf4x8CountsWithItsRefill) {
    // This entry counts a pending bit first, which empties the word. The copy is from the same
    // place in the reference and takes no motion index.
    const GuestCall r = run(0x480C9C, "", 1, 1);
    EXPECT_EQ(r.ebx, 32u);
    EXPECT_EQ(mvx6_bit_stream.get(), S1 + 4);
    EXPECT_EQ(mvx6_motion_count.get(), 0u);
    expect_copied(block() + 8, block() + 8, 8, 8);
    EXPECT_EQ(written(), 64u);
    // Entering just past the count leaves EBX at 7.
    EXPECT_EQ(run(0x480CA3, "", 7, 0).ebx, 7u);
    expect_copied(block(), block(), 8, 8);
}

TEST_F(Mvx6Parts, Half4x8SplitPassesSubBlocksHAndHPlus2) {
    const StandIn s(mvx6_decode_inter_subblock4, part_spy<0x480D70>);
    // The first address starts at the split itself; the second reads bit B, and 0 leads to the
    // same two calls. A 4x8 half is two quarters above each other, so half 1 is made of quarters 1
    // and 3.
    for (const auto& [va, bits] : {std::pair{0x480C8Au, ""}, {0x480C7Fu, "0"}}) {
        seen.clear();
        const GuestCall r = run(va, bits, 9, 1);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].edx, 1u);
        EXPECT_EQ(seen[1].edx, 3u);  // the saved number + 2, whatever the first call left
        EXPECT_EQ(seen[0].stack[0], 0x480C90u);
        EXPECT_EQ(seen[1].stack[0], 0x480C99u);
        EXPECT_EQ(r.esp, r.call_esp);
    }
    // Bit B = 1 after A = 1: the kept half, its count there.
    const GuestCall r = run(0x480C7F, "1", 9, 0);
    EXPECT_TRUE(reached(0x480C9C));
    EXPECT_EQ(r.ebx, 8u);
    expect_copied(block(), block(), 8, 8);
}

// --- the oriented-copy leaves ---

struct Leaf {
    // One oriented-copy leaf: its entry, the routine for orientation 0, the byte offset of part 1,
    // and the return address seen by the copy for a source in each of the two frames. The
    // decoded-frame return addresses are the same ones the intra half and intra quarter tests
    // expect.
    uint32_t start, table_first, offset1, reference_return, decoded_return;
};
constexpr Leaf LEAF_4X8{0x480BE0, 0x4836DB, 8, 0x480C75, 0x4816AE};
constexpr Leaf LEAF_4X4{0x480E4C, 0x4848AB, 8, 0x480EE1, 0x481751};

TEST_F(Mvx6Parts, LeafSourcesFromTheCode) {
    struct Case {
        uint32_t code, column;
        uint32_t frame;
        int32_t rows;
        uint32_t source_column;  // in pixels
    };
    // Bit 15 picks the frame. The low seven bits n give the row, 64 - n in the reference and 4 - n
    // in the decoded frame; the next eight bits m give the column, 128 - m pixels, wrapped within
    // the 640 of the row. For 0x4040, n = 64 and m = 128, so nothing moves; for 0x7FC0, m = 255
    // gives -127, which from column 0 wraps to 513.
    const Case cases[] = {
        {0x4040, COLUMN, REF, 0, COLUMN / 2},                   // the block's own reference pixel
        {0xC004, COLUMN, DST, 0, COLUMN / 2},                   // the block's own decoded pixel
        {0x0000, COLUMN, REF, 64, (COLUMN / 2 + 128) % 640},    // row + 64, column + 128
        {0x0040, 1264, REF, 0, 120},                            // wraps within its row
        {0x7FC0, 0, REF, 0, 513},
        {0x807F, COLUMN, DST, -123, (COLUMN / 2 + 128) % 640},  // the highest row of the decoded frame
    };
    for (const Leaf& leaf : {LEAF_4X8, LEAF_4X4})
        for (const Case& c : cases) {
            seen.clear();
            at_block(LINE + 48, c.column);
            // Each run moves the code stream on by two bytes, so it is set back for the next case.
            mvx6_code_stream.set(S2);
            codes({c.code});
            const GuestCall r = run(leaf.start, "000", 9, 0);
            ASSERT_EQ(seen.size(), 1u) << std::hex << c.code;
            const Seen& s = seen[0];
            EXPECT_EQ(s.va, leaf.table_first);
            // These leaves call through EAX, so the copy finds its own address there. The small
            // parts leave the orientation number in EAX instead.
            EXPECT_EQ(s.eax, leaf.table_first);
            EXPECT_EQ(s.esi, c.frame + (LINE + 48 + c.rows) * MVX6_ROW_BYTES + 2 * c.source_column)
                << std::hex << c.code << " " << c.column;
            EXPECT_EQ(s.edi, DST + (LINE + 48) * MVX6_ROW_BYTES + c.column);
            EXPECT_EQ(s.stack[0], c.frame == DST ? leaf.decoded_return : leaf.reference_return);
            EXPECT_EQ(mvx6_code_stream.get(), S2 + 2);
            // Four bits: the pending one that selected the leaf and three for the orientation.
            EXPECT_EQ(r.ebx, 5u);
            EXPECT_EQ(r.ebp, 0u);
            EXPECT_EQ(r.esp, r.call_esp);
        }
}

TEST_F(Mvx6Parts, LeafOrientationBitsAndThePartMoveOnlyWhatTheyShould) {
    for (const Leaf& leaf : {LEAF_4X8, LEAF_4X4}) {
        seen.clear();
        mvx6_code_stream.set(S2);
        // Equal codes for parts 0 and 1. The source is measured from the block's corner and not
        // from the part, so the part number moves only the destination.
        codes({0x4040, 0x4040});
        run(leaf.start, "101", 9, 0);
        run(leaf.start, "101", 9, 1);
        ASSERT_EQ(seen.size(), 2u);
        const uint32_t table = leaf.start == 0x480BE0 ? MVX6_ORIENTED_COPY_TABLE_4X8 : MVX6_ORIENTED_COPY_TABLE_4X4;
        // Bits 1 0 1 are orientation 5, and table entries are four bytes each.
        EXPECT_EQ(seen[0].va, read_u32(table + 20));
        EXPECT_EQ(seen[1].esi, seen[0].esi);
        EXPECT_EQ(seen[1].edi, seen[0].edi + leaf.offset1);
    }
}

TEST_F(Mvx6Parts, LeafRefillsWhereTheCountRunsOut) {
    // EBX = 1: the refill comes with the selecting bit; the orientation
    // bits are the next word's top three (1 0 0) and 29 bits remain.
    codes({0x4040});
    // The word is 0x80001234. Its top bits 1 0 0 pick orientation 4, and shifting them out leaves
    // 0x91A0.
    write_u32(S1, 0x80000000u | 0x1234);
    GuestCall r = run(0x480BE0, "", 1, 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].va, 0x483A07u);
    EXPECT_EQ(seen[0].stack[1], 29u);            // EBX as saved
    EXPECT_EQ(seen[0].stack[2], 0x1234u << 3);   // EBP as saved
    EXPECT_EQ(r.ebx, 29u);
    EXPECT_EQ(r.ebp, 0x1234u << 3);
    EXPECT_EQ(mvx6_bit_stream.get(), S1 + 4);
    // EBX = 4: after the third orientation bit; the fresh word is saved.
    seen.clear();
    mvx6_bit_stream.set(S1);
    mvx6_code_stream.set(S2);
    write_u32(S1, NEXT_WORD);
    // The pending bit and the three orientation bits use up all four, so the refill falls between
    // reading the orientation 3 and saving the registers.
    r = run(0x480E4C, "011", 4, 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].va, COPIES_4X4[3]);
    EXPECT_EQ(seen[0].stack[1], 32u);
    EXPECT_EQ(seen[0].stack[2], NEXT_WORD);
    EXPECT_EQ(r.ebx, 32u);
    EXPECT_EQ(r.ebp, NEXT_WORD);
    // The code entry: EBP and EBX saved as found.
    seen.clear();
    codes({0x4040});
    // Here the orientation, 6, comes ready in EAX, LINE in ESI and the code's address in EDI. No
    // bits are read, so the count stays 17.
    r = call_lifted(0x480C16, {.eax = 6, .edx = 0, .ebx = 17, .esi = LINE, .edi = S2, .ebp = 0x5555}, CALLER);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].va, COPIES_4X8[6]);
    EXPECT_EQ(seen[0].stack[1], 17u);
    EXPECT_EQ(seen[0].stack[2], 0x5555u);
    EXPECT_EQ(r.esp, r.call_esp);
}

TEST_F(Mvx6Parts, UnresolvedLeafRoutineLeavesThePart) {
    spies.clear();
    // Orientation 0 now leads to an address with no routine behind it. The bits and the code are
    // still consumed and the stack balances, but no pixel is written and EAX comes back 0.
    write_u32(MVX6_ORIENTED_COPY_TABLE_4X4, 0x12345678);
    codes({0x4040});
    const GuestCall r = run(0x480E4C, "000", 9, 0);
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.ebx, 5u);
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(mvx6_code_stream.get(), S2 + 2);
    EXPECT_EQ(written(), 0u);
}

// --- the inter quarter ---

TEST_F(Mvx6Parts, QuarterMotionCopyAfterARefill) {
    // The first 0 empties the word and the second 0, which selects the motion copy, comes from
    // this one, leaving 31 bits. Quarter 3 lies at 0x1408: four rows of 1280 bytes plus 8.
    write_u32(S1, top_bits("0"));
    group(5, 0);
    const GuestCall r = run(0x480D70, "0", 1, 3);
    EXPECT_EQ(mvx6_bit_stream.get(), S1 + 4);
    EXPECT_EQ(r.ebx, 31u);
    EXPECT_EQ(r.edx, 3u);
    expect_copied(block() + 0x1408, block() + 0x1408 + 2 * displacement(5), 4, 8);
    EXPECT_EQ(written(), 32u);
}

TEST_F(Mvx6Parts, QuarterOrientedCopyCountsItsSecondBitInTheLeaf) {
    // EBX = 2, bits 0 1: the leaf finds EBX = 1, empties it and refills.
    codes({0x4040});
    // Orientation 6 comes entirely from this word, so 29 bits are left when the copy is called.
    write_u32(S1, top_bits("110"));
    const GuestCall r = run(0x480D70, "01", 2, 2);
    EXPECT_TRUE(reached(0x480E4C));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].va, COPIES_4X4[6]);
    EXPECT_EQ(seen[0].stack[1], 29u);
    EXPECT_EQ(seen[0].edi, DST + block() + 0x1400);
    EXPECT_EQ(r.esp, r.call_esp);
}

TEST_F(Mvx6Parts, QuarterIndexOneCopiesWhatTheKeptCopyCopies) {
    // The test rests on this: with no displacement, a motion copy with index 1 and a kept copy
    // give the same pixels and differ only in the bits and indices they use.
    ASSERT_EQ(displacement(1), 0);
    group(1, 0);
    run(0x480D70, "00", 9, 1);
    EXPECT_EQ(mvx6_motion_count.get(), 1u);
    expect_copied(block() + 8, block() + 8, 4, 8);
    const GuestCall r = run(0x480D70, "100", 9, 2);
    EXPECT_EQ(mvx6_motion_count.get(), 1u);  // no index taken
    EXPECT_EQ(r.ebx, 6u);
    expect_copied(block() + 0x1400, block() + 0x1400, 4, 8);
    // Both runs together, 32 bytes for each quarter.
    EXPECT_EQ(written(), 64u);
}

TEST_F(Mvx6Parts, QuarterSplitsPassTheirParts) {
    const StandIn a(mvx6_decode_inter_subblock4x2, part_spy<0x480FD4>);
    const StandIn b(mvx6_decode_inter_subblock2x4, part_spy<0x481138>);
    struct Case {
        const char* bits;
        uint32_t va, first_return, second_return;
    };
    // Bits 1 0 1 split into two 4x2 parts, 1 1 0 into two 2x4 parts. Quarter q has parts 2q and 2q
    // + 1, so quarter 3 passes 6 and 7.
    for (const Case& c : {Case{"101", 0x480FD4, 0x480F7F, 0x480F86}, Case{"110", 0x481138, 0x480FA2, 0x480FA9}}) {
        seen.clear();
        const GuestCall r = run(0x480D70, c.bits, 9, 3);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].va, c.va);
        EXPECT_EQ(seen[0].edx, 6u);
        EXPECT_EQ(seen[1].edx, 7u);
        EXPECT_EQ(seen[0].stack[0], c.first_return);
        EXPECT_EQ(seen[1].stack[0], c.second_return);
        // All three bits are counted before the first call, so the part starts with a true count.
        EXPECT_EQ(seen[0].ebx, 6u);
        EXPECT_EQ(r.esp, r.call_esp);
    }
    // 1 1 1: the 2x2 split, whose entry counts c and calls pieces 4q .. 4q + 3.
    const StandIn p(mvx6_decode_inter_subblock2, part_spy<0x4812B8>);
    seen.clear();
    const GuestCall r = run(0x480D70, "111", 9, 3);
    EXPECT_TRUE(reached(0x480FAC));
    EXPECT_EQ(r.ebx, 6u);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].edx, 12u);
    EXPECT_EQ(seen[3].edx, 15u);
    EXPECT_EQ(r.esp, r.call_esp);
}

// --- the inter 4x2, 2x4 and 2x2 parts ---

TEST_F(Mvx6Parts, PartMotionCopiesShareTheSpareIndex) {
    group(9, 0x41);
    run(0x480FD4, "0", 9, 3);   // takes 9, leaves 0x41
    run(0x481138, "0", 9, 5);   // takes the spare
    run(0x4812B8, "0", 9, 13);  // a new group
    EXPECT_EQ(mvx6_motion_stream.get(), S3 + 6);
    EXPECT_EQ(mvx6_motion_count.get(), 3u);
    // The tables hold one four-byte offset for each part number: 3 is at +12, 5 at +20 and 13 at
    // +52.
    const uint32_t p4x2 = read_u32(MVX6_SUBBLOCK_OFFSETS_4X2 + 12), p2x4 = read_u32(MVX6_SUBBLOCK_OFFSETS_2X4 + 20);
    const uint32_t p2x2 = read_u32(MVX6_SUBBLOCK_OFFSETS_2X2 + 52);
    expect_copied(block() + p4x2, block() + p4x2 + 2 * displacement(9), 2, 8);
    expect_copied(block() + p2x4, block() + p2x4 + 2 * displacement(0x41), 4, 4);
    expect_copied(block() + p2x2, block() + p2x2 + 2 * displacement(0), 2, 4);
    // The plain sum works because the parts lie in quarters 1, 2 and 3 and do not overlap.
    EXPECT_EQ(written(), 16u + 16u + 8u);
}

TEST_F(Mvx6Parts, PartMotionCopyWhoseBitEmptiedTheWordRefillsFirst) {
    // Index 1 does not move the source, so the copy is expected in place.
    group(1, 0);
    const GuestCall r = run(0x4812B8, "0", 1, 0);
    EXPECT_EQ(r.ebx, 32u);
    EXPECT_EQ(r.ebp, NEXT_WORD);
    EXPECT_EQ(mvx6_bit_stream.get(), S1 + 4);
    expect_copied(block(), block(), 2, 4);
}

TEST_F(Mvx6Parts, PartMotionSourcesStayInsideTheReferenceFrame) {
    at_block(0, COLUMN);
    uint32_t up = 0;  // an index 8 rows up or more
    while (displacement(up) >= -640 * 8) ++up;
    group(up, 0);
    run(0x481138, "0", 9, 0);
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t x = 0; x < 4; ++x) ASSERT_NE(read_u8(DST + COLUMN + r * MVX6_ROW_BYTES + x), 0xEEu);
}

TEST_F(Mvx6Parts, SmallPartDisplacementCodes) {
    // Equal codes in two parts read one area; bit 15 picks the frame.
    codes({0x3000 | 0x7DF, 0x3000 | 0x7DF, 0xB33F});
    // Bits 1 0 select a copy by code, and both are counted before the call. Bits 12 to 14 of the
    // code hold the orientation, so a small part reads none from the bit stream.
    run(0x4812B8, "10", 9, 0);
    run(0x4812B8, "10", 9, 13);
    const GuestCall r = run(0x4812B8, "10", 9, 2);
    ASSERT_EQ(seen.size(), 3u);
    // In the reference the low 12 bits split 6 and 6: 0x7DF is 31 and 31, which gives no
    // displacement. In the decoded frame they split 5 and 7 and are taken from 6 and 63, so there
    // 0x33F, being 6 and 63, is the code that stays in place.
    const int32_t window = (31 - (0x7DF >> 6)) * 1280 + 2 * (31 - (0x7DF & 63));
    EXPECT_EQ(seen[0].esi, REF + block() + window);
    EXPECT_EQ(seen[1].esi, seen[0].esi);
    EXPECT_EQ(seen[0].edi, DST + block());
    EXPECT_EQ(seen[1].edi, DST + block() + read_u32(MVX6_SUBBLOCK_OFFSETS_2X2 + 52));
    EXPECT_EQ(seen[0].va, COPIES_2X2[3]);
    EXPECT_EQ(seen[0].eax, 3u);
    EXPECT_EQ(seen[0].stack[0], 0x4813A0u);
    EXPECT_EQ(seen[0].stack[1], 7u);  // EBX saved
    EXPECT_EQ(seen[2].esi, DST + block());  // index 0x33F: no displacement
    EXPECT_EQ(seen[2].stack[0], 0x48189Eu);
    EXPECT_EQ(mvx6_code_stream.get(), S2 + 6);
    EXPECT_EQ(r.ebx, 7u);
    EXPECT_EQ(r.esp, r.call_esp);
}

TEST_F(Mvx6Parts, PartBitsLeadingOnCountPending) {
    struct Case {
        uint32_t start;
        const char* bits;
        uint32_t tail, ebx;
    };
    // The entries count the pending bit and go on: A = 1, B = 1, C = 0 keeps
    // the part; the 2x2 part's B = 1 keeps it.
    for (const Case& c : {Case{0x480FD4, "110", 0x481070, 6}, Case{0x481138, "110", 0x4811DC, 6},
                          Case{0x4812B8, "11", 0x4813A4, 7}}) {
        const GuestCall r = run(c.start, c.bits, 9, 1);
        EXPECT_TRUE(reached(c.tail)) << std::hex << c.tail;
        EXPECT_EQ(r.ebx, c.ebx);
        EXPECT_EQ(r.esp, r.call_esp);
    }
    EXPECT_TRUE(seen.empty());
    // The 4x2 part writes 16 bytes. The 2x4 part shares its two lower rows with it and adds 8, and
    // the 2x2 piece lies wholly inside the 2x4 part and adds none.
    EXPECT_EQ(written(), 24u);  // 4x2 part 1, and 2x4 part 1 over the rows of 2x2 piece 1
}

// --- the intra block, halves, quarter and 4x2 part ---

TEST_F(Mvx6Parts, IntraBlockCallsItsHalves) {
    const StandIn h(mvx6_decode_intra_half_h, part_spy<0x481564>), v(mvx6_decode_intra_half_v, part_spy<0x48160C>);
    struct Case {
        const char* bits;
        uint32_t va, first_return, second_return;
    };
    for (const Case& c : {Case{"00", 0x481564, 0x481465, 0x48146F}, Case{"01", 0x48160C, 0x48147E, 0x481488}}) {
        seen.clear();
        // The block sets the part numbers itself: the 0x99 in EDX must not reach the halves.
        const GuestCall r = run(0x481448, c.bits, 9, 0x99);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].va, c.va);
        EXPECT_EQ(seen[0].edx, 0u);
        EXPECT_EQ(seen[1].edx, 1u);
        EXPECT_EQ(seen[0].stack[0], c.first_return);
        EXPECT_EQ(seen[1].stack[0], c.second_return);
        EXPECT_EQ(seen[0].ebx, 7u);
        EXPECT_EQ(r.esp, r.call_esp);
    }
    // First bit 1 with the last bit: the second part counts it, then takes
    // C = 1, D = 0 from the new word: the transform.
    const StandIn t(mvx6_decode_transform_block, part_spy<0x47FA94>);
    seen.clear();
    const GuestCall r = run(0x481448, "1", 1);
    EXPECT_TRUE(reached(0x48148C));
    EXPECT_EQ(r.ebx, 30u);
    EXPECT_EQ(mvx6_bit_stream.get(), S1 + 4);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].va, 0x47FA94u);
}

TEST_F(Mvx6Parts, IntraHalfCopyTakesThreeBitsAndOneCode) {
    struct Case {
        uint32_t start, code;
        const char* bits;
        uint32_t routine, offset1, return_va;
        int32_t rows, columns;
    };
    // In the intra halves bit 15 does not pick a frame; it is the lowest orientation bit, below
    // two bits from the stream. Bits 1 1 0 with 0x8000 are therefore the whole copy, then 1 0 and
    // 1: orientation 5. The row is 4 - n and the column 128 - m, as for a decoded source in the
    // inter leaves, so 0x4004 stays in place.
    const Case cases[] = {
        {0x481564, 0x4004, "100", COPIES_8X4[0], 0x1400, 0x481606, 0, 0},
        {0x48160C, 0x4004, "100", COPIES_4X8[0], 8, 0x4816AE, 0, 0},
        {0x481564, 0x8000, "110", COPIES_8X4[5], 0x1400, 0x481606, 4, 128},
        {0x48160C, 0x0000, "100", COPIES_4X8[0], 8, 0x4816AE, 4, 128},
    };
    for (const Case& c : cases) {
        seen.clear();
        mvx6_code_stream.set(S2);
        codes({c.code});
        const GuestCall r = run(c.start, c.bits, 9, 1);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].va, c.routine);
        EXPECT_EQ(seen[0].esi, DST + (LINE + c.rows) * MVX6_ROW_BYTES + 2 * ((COLUMN / 2 + c.columns) % 640));
        EXPECT_EQ(seen[0].edi, DST + block() + c.offset1);
        EXPECT_EQ(seen[0].stack[0], c.return_va);
        EXPECT_EQ(r.ebx, 6u);
        EXPECT_EQ(r.ebp, 0u);
        EXPECT_EQ(mvx6_code_stream.get(), S2 + 2);
        EXPECT_EQ(r.esp, r.call_esp);
    }
}

TEST_F(Mvx6Parts, IntraHalfSplitsIntoItsQuarters) {
    const StandIn q(mvx6_decode_intra_quarter, part_spy<0x4816B4>);
    struct Case {
        uint32_t start, first, second, first_return, second_return;
    };
    // Half 1 of the stacked pair covers quarters 2 and 3; half 1 of the side-by-side pair covers 1
    // and 3.
    for (const Case& c : {Case{0x481564, 2, 3, 0x481577, 0x48157E}, Case{0x48160C, 1, 3, 0x48161D, 0x481626}}) {
        seen.clear();
        const GuestCall r = run(c.start, "0", 1, 1);  // with a refill before the first quarter
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].edx, c.first);
        EXPECT_EQ(seen[1].edx, c.second);
        EXPECT_EQ(seen[0].stack[0], c.first_return);
        EXPECT_EQ(seen[1].stack[0], c.second_return);
        EXPECT_EQ(seen[0].ebx, 32u);
        EXPECT_EQ(seen[0].bit_stream, S1 + 4);
        EXPECT_EQ(r.esp, r.call_esp);
        // The refill moved the stream on to S1 + 4, where the second case would otherwise start.
        mvx6_bit_stream.set(S1);
    }
}

TEST_F(Mvx6Parts, IntraQuarterWholeCopyTakesFourBitsAndTwoBytes) {
    // Bits 0 0 select the whole copy. The code has n = 127 and m = 255, the largest values of both
    // fields: 123 rows up and 127 pixels left.
    codes({0xFFFF});
    const GuestCall r = run(0x4816B4, "0010", 9, 3);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].va, COPIES_4X4[5]);  // 1 0 and bit 15
    EXPECT_EQ(seen[0].esi, DST + (LINE + 4 - 127) * MVX6_ROW_BYTES + 2 * ((COLUMN / 2 + 128 - 255 + 640) % 640));
    EXPECT_EQ(seen[0].edi, DST + block() + 0x1408);
    EXPECT_EQ(seen[0].stack[0], 0x481751u);
    EXPECT_EQ(r.ebx, 5u);
    EXPECT_EQ(mvx6_code_stream.get(), S2 + 2);
    EXPECT_EQ(r.esp, r.call_esp);
}

TEST_F(Mvx6Parts, IntraQuarterSplits) {
    const StandIn a(mvx6_copy_oriented_block_a, part_spy<0x4818A0>);
    const StandIn b(mvx6_copy_oriented_block_b, part_spy<0x481978>);
    struct Case {
        const char* bits;
        uint32_t va, first_return, second_return;
    };
    // Quarter 2 passes parts 4 and 5; the two bits choose between the 4x2 and the 2x4 routine.
    for (const Case& c : {Case{"01", 0x4818A0, 0x481763, 0x48176A}, Case{"10", 0x481978, 0x481786, 0x48178D}}) {
        seen.clear();
        const GuestCall r = run(0x4816B4, c.bits, 9, 2);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].va, c.va);
        EXPECT_EQ(seen[0].edx, 4u);
        EXPECT_EQ(seen[1].edx, 5u);
        EXPECT_EQ(seen[0].stack[0], c.first_return);
        EXPECT_EQ(seen[1].stack[0], c.second_return);
        EXPECT_EQ(r.esp, r.call_esp);
    }
    seen.clear();
    const GuestCall r = run(0x4816B4, "11", 9, 2);
    EXPECT_TRUE(reached(0x481790));
    // Still 7 after all four copies: the 2x2 pieces take codes but no bits.
    EXPECT_EQ(r.ebx, 7u);
    EXPECT_EQ(seen.size(), 4u);  // the four 2x2 copies
}

TEST_F(Mvx6Parts, IntraPartWholeCopyIgnoresBit15) {
    // The codes differ in bit 15 alone. Both give orientation 5 from bits 12 to 14, and 0x123
    // splits into 2 and 35: 4 rows down and 28 pixels right, 5176 bytes.
    codes({0xD123, 0x5123});
    run(0x4818A0, "0", 9, 0);
    const GuestCall r = run(0x4818A0, "0", 9, 7);
    ASSERT_EQ(seen.size(), 2u);
    const int32_t d = (6 - (0x123 >> 7)) * 1280 + 2 * (63 - (0x123 & 127));
    for (const Seen& s : seen) {
        EXPECT_EQ(s.va, COPIES_4X2[5]);
        EXPECT_EQ(s.eax, 5u);
        EXPECT_EQ(s.esi, DST + block() + d);
        EXPECT_EQ(s.stack[0], 0x4818E9u);
        EXPECT_EQ(s.stack[1], 8u);
    }
    EXPECT_EQ(seen[1].edi, DST + block() + read_u32(MVX6_SUBBLOCK_OFFSETS_4X2 + 28));
    EXPECT_EQ(mvx6_code_stream.get(), S2 + 4);
    EXPECT_EQ(r.esp, r.call_esp);
}

TEST_F(Mvx6Parts, IntraPartSplitSecondCodeReadsTheFirstPartsNewPixels) {
    // Split 4x2 part 3 gives 2x2 parts 6 and 7 (4 bytes apart). The first reads
    // the reference-like pixels planted above the block; the second reads
    // part 6 itself.
    const uint32_t above = DST + block() - 2 * MVX6_ROW_BYTES;
    write_u32(above, 0x11223344), write_u32(above + MVX6_ROW_BYTES, 0x55667788);
    const uint32_t index_above = (6 + 2) * 128 + 63;  // dy -2, dx 0
    const uint32_t six = read_u32(MVX6_SUBBLOCK_OFFSETS_2X2 + 24);
    const uint32_t index_six = (6 - (six / MVX6_ROW_BYTES)) * 128 + (63 - (six % MVX6_ROW_BYTES) / 2);
    // The second code has bit 15 set and the first does not, yet both sources are in the decoded
    // frame. Orientation bits are zero in both.
    codes({index_above, 0x8000 | index_six});
    const GuestCall r = run(0x4818A0, "1", 9, 3);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].edi, DST + block() + six);
    EXPECT_EQ(seen[1].edi, DST + block() + read_u32(MVX6_SUBBLOCK_OFFSETS_2X2 + 28));
    EXPECT_EQ(seen[0].stack[0], 0x481934u);
    EXPECT_EQ(seen[1].stack[0], 0x481975u);
    EXPECT_EQ(seen[0].stack[2], 6u);  // the part number saved under EBX
    EXPECT_EQ(seen[1].edx, 7u);
    // The planted pixels reach part 7 only by way of part 6, so this fails if the two copies run
    // in the other order or the second source is worked out from the wrong corner.
    EXPECT_EQ(read_u32(DST + block() + six + 4), 0x11223344u);
    EXPECT_EQ(read_u32(DST + block() + six + 4 + MVX6_ROW_BYTES), 0x55667788u);
    EXPECT_EQ(mvx6_code_stream.get(), S2 + 4);
    EXPECT_EQ(r.ebx, 8u);
    EXPECT_EQ(r.esp, r.call_esp);
}

TEST_F(Mvx6Parts, SeededIntraFramesBalanceEveryCallAndWriteOnlyTheDestination) {
    spies.clear();  // the real copies
    const StandIn t(mvx6_decode_transform_block, [] { stand_in_return(); });  // its tables are not planted
    // A fixed seed, so the four frames are the same on each run of the test.
    std::mt19937 rng(96);
    for (int n = 0; n < 4; ++n) {
        for (uint32_t i = S1; i < S3; ++i) write_u8(i, static_cast<uint8_t>(rng()));
        // The first word is already in EBP with its 32 bits, so the stream has to point at the
        // second.
        mvx6_bit_stream.set(S1 + 4);
        mvx6_code_stream.set(S2);
        uint32_t ebx = 32, ebp = read_u32(S1);
        // Blocks are 8 rows by 16 bytes, in raster order. The bit count and word returned by one
        // block are the input of the next, so an error in either carries through the rest of the
        // frame.
        for (uint32_t line = 0; line < MVX6_FRAME_ROWS; line += 8)
            for (uint32_t column = 0; column < MVX6_ROW_BYTES; column += 16) {
                at_block(line, column);
                const GuestCall r = call_lifted(0x481448, {.ebx = ebx, .ebp = ebp}, 0x481409);
                ASSERT_EQ(r.esp, r.call_esp);
                // A block hands on at least one unread bit: the refill comes when the count
                // reaches 0, not when the next bit is wanted.
                ASSERT_TRUE(r.ebx >= 1 && r.ebx <= 32);
                ebx = r.ebx, ebp = r.ebp;
            }
        EXPECT_LE(mvx6_bit_stream.get(), STREAMS_END);  // whole blocks read on past the bits into the codes
        // A sample of the reference. A step of 7 shares no factor with the 1280 bytes of a row, so
        // the sampled columns shift from row to row.
        for (uint32_t i = 0; i < MVX6_FRAME_BYTES; i += 7) ASSERT_EQ(read_u8(REF + i), ref_byte(i));
    }
}

}  // namespace
