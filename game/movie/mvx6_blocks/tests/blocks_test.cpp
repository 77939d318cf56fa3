/*
 * Runs the inter block routines from their entry and resume addresses on hand-made bits, codes and
 * motion groups, then checks the registers, the stack and the bytes written. The fixture swaps the
 * copy, transform and sub-block routines for spies, which log the machine state in `seen` and
 * return without doing the work, so a test reads what a caller passed. State carries over between
 * runs in one test, so tests that need a fresh log or stream clear `seen` and rewind the stream
 * words themselves. The last test drops the spies and decodes whole frames of seeded random data.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "game/movie/mvx6/mvx6.h"
#include "game/movie/mvx6_blocks/mvx6_blocks.h"
#include "game/movie/mvx6_blocks/tests/blocks_fixture.h"
#include "game/movie/mvx6_copies/mvx6_copies.h"
#include "game/movie/player/payload.h"
#include "game/movie/player/player.h"
#include "tests/guest_fixture.h"
#include "tests/stand_ins.h"

namespace {
using namespace mvx6_test;

// Stands as the return address of a whole-block run, so finding it in a spy's stack words shows
// how much the routine had pushed by then. Runs of a single half pass 0x4805F8 or 0x480602
// instead.
constexpr uint32_t WALK_RETURN = 0x4802ED;

// What a spy saw: its routine, the registers, the bit reader and the stack
// words from the return address up.
struct Seen {
    uint32_t va, eax, ebx, ecx, edx, esi, edi, ebp, esp, bit_stream;
    // Four words reach as deep as the displaced copies need: return address, saved count, saved
    // bits, then the caller's own return address.
    uint32_t stack[4];
};
std::vector<Seen> seen;

// Has to run first in a spy: later lines overwrite registers, and stand_in_return pops the return
// address that stack[0] is read from.
void record(uint32_t va) {
    const GuestContext& g = guest();
    Seen s{va, g.eax, g.ebx, g.ecx, g.edx, g.esi, g.edi, g.ebp, g.esp, mvx6_bit_stream.get(), {}};
    for (uint32_t i = 0; i < 4; ++i) s.stack[i] = read_u32(g.esp + 4 * i);
    seen.push_back(s);
}

// Spies change the registers their callers must not rely on.
template <uint32_t VA>
void copy_spy() {
    record(VA);
    guest().eax = 0xA0A0A0A0;
    guest().edx = 0xD0D0D0D0;
    stand_in_return();
}
// Only eax is spoiled here, which lets a test check that edx, esi and edi come back from a
// transform block as they went in.
void transform_spy() {
    record(0x47FA94);
    guest().eax = 0xA0A0A0A0;
    stand_in_return();
}
// Spoiling edx makes the next sub-block's number meaningful: a caller that relied on edx surviving
// would pass on 0x55. The bit reader in ebx and ebp is left alone, so it flows into the next call
// unchanged.
void subblock_spy() {
    record(0x480D70);
    guest().edx = 0x55;
    guest().eax = guest().esi = guest().edi = 0x77;
    stand_in_return();
}
// With 0x66 left in edx, the second half sees number 1 only if the caller sets it afresh; stepping
// the old value would give 0x67.
void half8x4_spy() {
    record(0x4807F0);
    guest().edx = 0x66;
    stand_in_return();
}
void half4x8_spy() {
    record(0x480AA4);
    guest().edx = 0x66;
    stand_in_return();
}

class Mvx6Blocks : public InterBlocksTest {
  protected:
    void SetUp() override {
        InterBlocksTest::SetUp();
        seen.clear();
        // Entry i here must name the address of entry i in `routines`; a swapped pair would log
        // the wrong routine while the call itself still went through.
        const LiftedFn copies[16] = {copy_spy<0x4824A3>, copy_spy<0x48260A>, copy_spy<0x4827D1>, copy_spy<0x482938>,
                                     copy_spy<0x482AFF>, copy_spy<0x482DF6>, copy_spy<0x4830ED>, copy_spy<0x4833E4>,
                                     copy_spy<0x483FDB>, copy_spy<0x484082>, copy_spy<0x484159>, copy_spy<0x484200>,
                                     copy_spy<0x4842D7>, copy_spy<0x48444C>, copy_spy<0x4845C1>, copy_spy<0x484736>};
        const LiftedFn routines[16] = {sub_004824A3, sub_0048260A, sub_004827D1, sub_00482938,
                                           sub_00482AFF, sub_00482DF6, sub_004830ED, sub_004833E4,
                                           sub_00483FDB, sub_00484082, sub_00484159, sub_00484200,
                                           sub_004842D7, sub_0048444C, sub_004845C1, sub_00484736};
        for (int i = 0; i < 16; ++i) spies.push_back(std::make_unique<StandIn>(routines[i], copies[i]));
        spies.push_back(std::make_unique<StandIn>(mvx6_decode_transform_block, transform_spy));
        spies.push_back(std::make_unique<StandIn>(mvx6_decode_inter_subblock4, subblock_spy));
    }
    void TearDown() override {
        spies.clear();
        GuestTest::TearDown();
    }
    uint32_t block_offset() const { return mvx6_block_line.get() * MVX6_ROW_BYTES + mvx6_block_column.get(); }
    // Writes at the current code pointer without moving it. The decoder moves it by 2, so loops
    // set the stream back to S2 before the next code.
    void code(uint32_t c) { write_u16(mvx6_code_stream.get(), static_cast<uint16_t>(c)); }
    // Starts a routine with `bits` at the top of ebp and ebx as the count of bits left. The
    // decoder takes bits from bit 31 down; when the count reaches 0 it loads the next stream word
    // and the count becomes 32. The other registers get distinct values, so one that was kept can
    // be told from one that was changed.
    GuestCall run(uint32_t va, const std::string& bits, uint32_t ebx, uint32_t edx = 0,
                  uint32_t return_va = WALK_RETURN) {
        return call_lifted(va, {.eax = 0x1111, .edx = edx, .ebx = ebx, .ecx = 0x3333, .esi = 0x4444, .edi = 0x5555,
                                .ebp = top_bits(bits)}, return_va);
    }
    std::vector<std::unique_ptr<StandIn>> spies;
};

// --- mvx6_decode_inter_block's resume entries ---

TEST_F(Mvx6Blocks, SecondModeBitZeroRefillsThenCopies) {
    // Index 1 means no displacement, so the block is copied from its own place. The count of 1
    // drops to 0 on the mode bit, which brings in NEXT_WORD; 8 rows of 16 bytes make the 128
    // written.
    group(1, 2);
    const GuestCall r = run(0x48034B, "0", 1);
    EXPECT_EQ(mvx6_bit_stream.get(), S1 + 4);
    EXPECT_EQ(r.ebx, 32u);
    EXPECT_EQ(r.ebp, NEXT_WORD);
    EXPECT_EQ(r.esp, r.call_esp);  // 0x4802ED popped
    expect_copied(block_offset(), block_offset(), 8, 16);
    EXPECT_EQ(written(), 128u);
}

// If 0x48034B also counted its own bit before handing over, the transform block would see 2
// instead of 3. Both bits are shifted out by then, which leaves ebp at 0.
TEST_F(Mvx6Blocks, SecondModeBitOneLeavesTheCountToTheDisplacedBlock) {
    // 0x480520 counts the pending bit (5 -> 4), reads A = 1, counts it (3).
    const GuestCall r = run(0x48034B, "11", 5);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].va, 0x47FA94u);
    EXPECT_EQ(seen[0].ebx, 3u);
    EXPECT_EQ(seen[0].ebp, 0u);
    EXPECT_EQ(r.esp, r.call_esp);
}

// The group packs to 1 | 2 << 12 = 0x2001, three bytes in the stream. With a motion count of 0 the
// first call reads all three, uses index 1, keeps index 2 in mvx6_motion_next and sets the count
// to 1. The second call takes the kept index and leaves the stream pointer where it was.
TEST_F(Mvx6Blocks, MotionIndicesComeInGroupsOfTwo) {
    group(1, 2);  // the bytes 01 20 00
    EXPECT_EQ(read_u8(S3 + 1), 0x20);
    const uint32_t ebp = 0x12345678;
    GuestCall r = call_lifted(0x48035A, {.ebx = 7, .ebp = ebp}, WALK_RETURN);
    EXPECT_EQ(r.esi, REF + block_offset());  // index 1: no displacement
    EXPECT_EQ(mvx6_motion_stream.get(), S3 + 3);
    EXPECT_EQ(mvx6_motion_next.get(), 2u);
    EXPECT_EQ(mvx6_motion_count.get(), 1u);
    EXPECT_EQ(r.ebx, 7u);
    EXPECT_EQ(r.ebp, ebp);
    EXPECT_EQ(mvx6_bit_stream.get(), S1);
    EXPECT_EQ(r.flags & 1u, 0u);  // the source address's addition

    r = call_lifted(0x48035A, {.ebx = 7, .ebp = ebp}, WALK_RETURN);
    EXPECT_EQ(r.esi, REF + block_offset() + 0x500);  // the kept index 2: a row down
    EXPECT_EQ(mvx6_motion_stream.get(), S3 + 3);
    EXPECT_EQ(mvx6_motion_count.get(), 2u);
    EXPECT_EQ(r.edi, DST + block_offset());
    expect_copied(block_offset(), block_offset() + 0x500, 8, 16);
}

// The displacement is in bytes at two per pixel: index 0 is one pixel right, and 4095 gives
// 0xA040, which is 32 rows of 0x500 and 32 pixels. Setting the count to 1 makes each run take the
// index from mvx6_motion_next, so no group has to be written.
TEST_F(Mvx6Blocks, MotionIndexSelectsItsDisplacement) {
    const struct {
        uint32_t index, moved;
    } cases[] = {{0, 2}, {1, 0}, {2, 0x500}, {4095, 0xA040}};
    for (const auto& c : cases) {
        mvx6_motion_count.set(1);
        mvx6_motion_next.set(c.index);
        const GuestCall r = call_lifted(0x48035A, {.ebx = 9}, WALK_RETURN);
        EXPECT_EQ(r.esi, REF + block_offset() + c.moved) << c.index;
        expect_copied(block_offset(), block_offset() + c.moved, 8, 16);
    }
}

TEST_F(Mvx6Blocks, MotionSourcesStayInsideTheReferenceFrame) {
    // 32 rows up from the top row, 32 down from the last: moved back by whole rows.
    write_u32(MVX6_SPIRAL_TABLE + 4 * 7, static_cast<uint32_t>(-640 * 32 - 3));
    at_block(0, 0x40);
    mvx6_motion_count.set(1);
    mvx6_motion_next.set(7);
    GuestCall r = call_lifted(0x48035A, {.ebx = 9}, WALK_RETURN);
    EXPECT_EQ(r.esi, REF + 0x40 - 6);
    at_block(296, 0x4F0);
    mvx6_motion_count.set(1);
    mvx6_motion_next.set(4095);
    r = call_lifted(0x48035A, {.ebx = 9}, WALK_RETURN);
    EXPECT_EQ(r.esi, REF + 296 * MVX6_ROW_BYTES + 0x4F0 + 0x40 - MVX6_ROW_BYTES);
    expect_copied(296 * MVX6_ROW_BYTES + 0x4F0, r.esi - REF, 8, 16);
}

// --- mvx6_decode_displaced_block8 ---

TEST_F(Mvx6Blocks, BitAOneIsATransformBlock) {
    // EBX = 1: the pending count refills first, A is bit 31 of the next word.
    write_u32(S1, top_bits("1") | 0x5000);
    // The word is 0x80005000. Taking A shifts it to 0xA000 and leaves 31 bits. The code pointer
    // stays at S2 because a transform block takes no code.
    const GuestCall r = run(0x480520, "", 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].eax, DST + block_offset());
    EXPECT_EQ(seen[0].stack[0], 0x4805D1u);
    EXPECT_EQ(seen[0].stack[1], WALK_RETURN);
    EXPECT_EQ(seen[0].ebx, 31u);
    EXPECT_EQ(seen[0].ebp, 0xA000u);
    EXPECT_EQ(mvx6_bit_stream.get(), S1 + 4);
    EXPECT_EQ(mvx6_code_stream.get(), S2);
    EXPECT_EQ(r.edx, 0u);
    EXPECT_EQ(r.esi, 0x4444u);
    EXPECT_EQ(r.edi, 0x5555u);
    EXPECT_EQ(r.esp, r.call_esp);
}

// The first bit is A = 0, and the next three form the table index with the highest first: 100
// gives 4, 001 gives 1, 111 gives 7. eax holds the table entry at the call, which is the routine's
// own address.
TEST_F(Mvx6Blocks, OrientationBitsPickTheCopyRoutine) {
    const struct {
        const char* bits;
        uint32_t routine;
    } cases[] = {{"0100", COPIES_8X8[4]}, {"0001", COPIES_8X8[1]}, {"0111", COPIES_8X8[7]}};
    for (const auto& c : cases) {
        seen.clear();
        mvx6_code_stream.set(S2);
        code(0x4040);
        run(0x480520, c.bits, 20);
        ASSERT_EQ(seen.size(), 1u) << c.bits;
        EXPECT_EQ(seen[0].va, c.routine) << c.bits;
        EXPECT_EQ(seen[0].eax, c.routine) << c.bits;
    }
}

TEST_F(Mvx6Blocks, DisplacedBlockSourceFromTheCode) {
    const struct {
        uint32_t line, column, code, frame, row, pixel, return_va;
    } cases[] = {
        {80, 0x200, 0x4040, REF, 80, 256, 0x4805BD},            // c8 128, c7 64: the co-located block
        {80, 0x200, 0x0000, REF, 144, 384, 0x4805BD},           // 64 rows down, 128 pixels right
        {80, 0x4E0, 0x0040, REF, 80, (624 + 128) % 640, 0x4805BD},  // the column wraps
        {16, 0, 200 << 7 | 64, REF, 16, 568, 0x4805BD},         // -72 wraps to the row's right end
        {16, 0x4F0, 0x0040, REF, 16, 120, 0x4805BD},            // column 632, c8 0
        {80, 0x200, 0xC000, DST, 80, 256, 0x481560},            // the block itself, being decoded
        {80, 0x200, 0x8000 | 127, DST, static_cast<uint32_t>(80 - 127), 384, 0x481560},  // 127 rows up
    };
    for (const auto& c : cases) {
        seen.clear();
        at_block(c.line, c.column);
        mvx6_code_stream.set(S2);
        code(c.code);
        // The low bits are filled so that the saved word, shifted left by four, cannot be mistaken
        // for a cleared register.
        const uint32_t ebp = top_bits("0000") | 0x00ABCDEF;
        const GuestCall r = call_lifted(0x480520, {.ebx = 20, .ebp = ebp}, WALK_RETURN);
        ASSERT_EQ(seen.size(), 1u) << std::hex << c.code;
        const Seen& s = seen[0];
        const uint32_t c7 = c.code & 0x7F, c8 = (c.code >> 7) & 0xFF;
        EXPECT_EQ(s.esi, c.frame + c.row * MVX6_ROW_BYTES + 2 * c.pixel) << std::hex << c.code;
        EXPECT_EQ(s.edi, DST + block_offset());
        EXPECT_EQ(s.ecx, c7);
        EXPECT_EQ(s.ebp, 2 * c8);
        // For the last case the row is 80 - 127 = -47, held as an unsigned value, so this shift
        // and the address above both count on wrapping at 32 bits.
        EXPECT_EQ(s.ebx, c.row << 8);
        EXPECT_EQ(s.edx, S2 + 2);
        EXPECT_EQ(s.stack[0], c.return_va);
        EXPECT_EQ(s.stack[1], 15u);        // the saved count: five counted
        EXPECT_EQ(s.stack[2], ebp << 4);   // the saved bits: four read here
        EXPECT_EQ(s.stack[3], WALK_RETURN);
        EXPECT_EQ(mvx6_code_stream.get(), S2 + 2);
        EXPECT_EQ(r.ebx, 15u);
        EXPECT_EQ(r.ebp, ebp << 4);
        EXPECT_EQ(r.esp, r.call_esp);
    }
    EXPECT_EQ(written(), 0u);  // the copies are the copy routines' own
}

// Five counts empty the word: the pending bit, A and three orientation bits. The refill comes
// before the reader is saved for the copy, so the saved words already hold 32 and NEXT_WORD, and
// these are what the routine hands back.
TEST_F(Mvx6Blocks, CountOfTheLastOrientationBitRefillsBeforeTheCode) {
    code(0x4040);
    const GuestCall r = run(0x480520, "0000", 5);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].stack[1], 32u);
    EXPECT_EQ(seen[0].stack[2], NEXT_WORD);
    EXPECT_EQ(r.ebx, 32u);
    EXPECT_EQ(r.ebp, NEXT_WORD);
}

TEST_F(Mvx6Blocks, DisplacedBlockResumeEntries) {
    // At the code: no bit read, the orientation and code pointer as held.
    code(0x4040);
    // This entry expects its state in registers: the orientation in eax, the code pointer in edx
    // and the block line in esi. The reader passes through untouched because all its bits were
    // read earlier.
    GuestCall r = call_lifted(0x480565, {.eax = 6, .edx = S2, .ebx = 9, .esi = 80, .ebp = 0x1234}, WALK_RETURN);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].va, COPIES_8X8[6]);
    EXPECT_EQ(seen[0].esi, REF + block_offset());
    EXPECT_EQ(r.ebx, 9u);
    EXPECT_EQ(r.ebp, 0x1234u);
    // At b2 with b1 in eax.
    seen.clear();
    mvx6_code_stream.set(S2);
    // eax starts as b1 = 1 and takes in one bit at a time: with b2 it is 3, with b3 it is 7.
    r = call_lifted(0x480549, {.eax = 1, .edx = S2, .ebx = 9, .ebp = top_bits("11")}, WALK_RETURN);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].va, COPIES_8X8[7]);
    // The transform call alone.
    seen.clear();
    r = call_lifted(0x4805C7, {.ebx = 9, .ebp = 0x4321}, WALK_RETURN);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].va, 0x47FA94u);
    EXPECT_EQ(r.ebx, 9u);
    EXPECT_EQ(r.ebp, 0x4321u);
    EXPECT_EQ(r.esp, r.call_esp);
}

// Orientation 010 selects entry 2, which is pointed at an address without a routine. The failed
// call is logged and yields eax = 0, yet the saved count and bits are still restored and the stack
// balances. The code pointer has moved already, since the code is read before the call.
TEST_F(Mvx6Blocks, UnresolvedCopyRoutineLeavesTheBlock) {
    write_u32(MVX6_ORIENTED_COPY_TABLE_8X8 + 4 * 2, 0x4FFFF0);
    code(0x4040);
    capture_stderr_begin();
    const GuestCall r = run(0x480520, "0010", 20);
    const std::string err = capture_stderr_end();
    EXPECT_NE(err.find("ICALL: unresolved VA 0x004FFFF0 from 0x00480520"), std::string::npos) << err;
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.ebx, 15u);
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(mvx6_code_stream.get(), S2 + 2);
    EXPECT_EQ(written(), 0u);
}

// --- mvx6_decode_inter_halves ---

TEST_F(Mvx6Blocks, HalvesGetTheirNumbersAndReturnAddresses) {
    const StandIn h8(mvx6_decode_inter_half8x4, half8x4_spy), h4(mvx6_decode_inter_half4x8, half4x8_spy);
    const struct {
        const char* bits;
        uint32_t ebx, routine, first_return, second_return, ebx_at_first;
    } cases[] = {
        {"00", 9, 0x4807F0, 0x4805F8, 0x480602, 6},
        {"01", 9, 0x480AA4, 0x480612, 0x48061C, 6},
        {"", 1, 0x4807F0, 0x4805F8, 0x480602, 30},  // the pending count refills: A and B from the next word
        {"0", 2, 0x4807F0, 0x4805F8, 0x480602, 31},  // A ends the word, B is the next word's first
    };
    for (const auto& c : cases) {
        seen.clear();
        mvx6_bit_stream.set(S1);
        write_u32(S1, 0);
        const GuestCall r = run(0x4805D4, c.bits, c.ebx);
        ASSERT_EQ(seen.size(), 2u) << c.bits;
        EXPECT_EQ(seen[0].va, c.routine);
        EXPECT_EQ(seen[0].edx, 0u);
        EXPECT_EQ(seen[0].stack[0], c.first_return);
        EXPECT_EQ(seen[0].stack[1], WALK_RETURN);
        EXPECT_EQ(seen[0].ebx, c.ebx_at_first) << c.bits;
        EXPECT_EQ(seen[1].edx, 1u);
        EXPECT_EQ(seen[1].stack[0], c.second_return);
        EXPECT_EQ(r.esp, r.call_esp);
    }
    // The resume entries of the two splits read no bit.
    for (uint32_t va : {0x4805F1u, 0x48060Bu}) {
        seen.clear();
        const GuestCall r = run(va, "1111", 9);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].va, va == 0x4805F1u ? 0x4807F0u : 0x480AA4u);
        EXPECT_EQ(seen[0].ebx, 9u);
        EXPECT_EQ(seen[1].edx, 1u);
        EXPECT_EQ(r.esp, r.call_esp);
    }
}

// Six counts follow the pending bit: A, B and two bits for each half, which takes ebx from 9 to 2.
// The first half reads the group and the second uses the kept index, so the stream moves by three
// bytes only. 0x1400 is four rows, the offset of the lower half.
TEST_F(Mvx6Blocks, TwoMotionHalvesShareOneGroup) {
    group(2, 0);  // half 0 a row down, half 1 one pixel right
    const GuestCall r = run(0x4805D4, "00" "00" "00", 9);
    EXPECT_EQ(mvx6_motion_stream.get(), S3 + 3);
    EXPECT_EQ(mvx6_motion_count.get(), 2u);
    EXPECT_EQ(r.ebx, 2u);
    EXPECT_EQ(r.esp, r.call_esp);
    expect_copied(block_offset(), block_offset() + 0x500, 4, 16);
    expect_copied(block_offset() + 0x1400, block_offset() + 0x1400 + 2, 4, 16);
    EXPECT_EQ(written(), 128u);
}

TEST_F(Mvx6Blocks, MotionHalvesWriteTheirOwn64Bytes) {
    mvx6_motion_count.set(1);
    for (uint32_t va : {0x4807F0u, 0x480AA4u}) {
        // The fill is restored for each shape, or written() would add the first half's bytes to
        // the second's.
        for (uint32_t i = 0; i < MVX6_FRAME_BYTES; ++i) write_u8(DST + i, 0xEE);
        mvx6_motion_next.set(1);
        mvx6_motion_count.set(1);
        const GuestCall r = run(va, "00", 9, 1, 0x480602);
        const bool wide = va == 0x4807F0u;
        // Half 1 starts four rows down for the 8x4 shape and four pixels, 8 bytes, to the right
        // for the 4x8 shape. Both cover 64 bytes: 4 rows of 16 or 8 rows of 8.
        const uint32_t at = block_offset() + (wide ? 0x1400 : 8);
        EXPECT_EQ(r.esi, REF + at);
        EXPECT_EQ(r.edi, DST + at);
        EXPECT_EQ(r.edx, 1u);
        EXPECT_EQ(r.esp, r.call_esp);
        expect_copied(at, at, wide ? 4 : 8, wide ? 16 : 8);
        EXPECT_EQ(written(), 64u);
        // The last pair copied: bytes 8..15 of row 3, or 0..7 of row 7.
        const uint32_t last = REF + at + (wide ? 3 * MVX6_ROW_BYTES + 8 : 7 * MVX6_ROW_BYTES);
        EXPECT_EQ(r.eax, read_u32(last));
        EXPECT_EQ(r.ecx, read_u32(last + 4));
    }
}

TEST_F(Mvx6Blocks, HalfMotionSourcesStayInsideTheReferenceFrame) {
    at_block(296, 0);
    mvx6_motion_count.set(1);
    mvx6_motion_next.set(4095);  // 32 rows down from half 1 of the last block row
    const GuestCall r = run(0x4807F0, "00", 9, 1, 0x480602);
    EXPECT_EQ(r.esi, REF + MVX6_FRAME_BYTES - 4 * MVX6_ROW_BYTES + 0x40);
    expect_copied(296 * MVX6_ROW_BYTES + 0x1400, r.esi - REF, 4, 16);
}

// Sub-blocks are numbered row by row, so an 8x4 half h covers 2h and 2h + 1, while a 4x8 half
// covers h and h + 2. The first number is saved on the stack during the first call and is gone by
// the second, which finds the half's return address directly above its own.
TEST_F(Mvx6Blocks, HalfSplitsPassTheirSubBlocks) {
    const struct {
        uint32_t va, h, first, second, first_return, second_return;
    } cases[] = {
        {0x4807F0, 0, 0, 1, 0x4809D2, 0x4809D9}, {0x4807F0, 1, 2, 3, 0x4809D2, 0x4809D9},
        {0x480AA4, 0, 0, 2, 0x480C90, 0x480C99}, {0x480AA4, 1, 1, 3, 0x480C90, 0x480C99},
    };
    for (const auto& c : cases) {
        seen.clear();
        const GuestCall r = run(c.va, "10", 9, c.h, 0x480602);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].edx, c.first);
        EXPECT_EQ(seen[0].stack[0], c.first_return);
        EXPECT_EQ(seen[0].stack[1], c.first);  // the saved part number
        EXPECT_EQ(seen[0].stack[2], 0x480602u);
        EXPECT_EQ(seen[0].ebx, 7u);
        EXPECT_EQ(seen[1].edx, c.second);
        EXPECT_EQ(seen[1].stack[0], c.second_return);
        EXPECT_EQ(seen[1].stack[1], 0x480602u);
        EXPECT_EQ(r.edx, 0x55u);  // as the second sub-block left it
        EXPECT_EQ(r.esp, r.call_esp);
    }
    // From the split's resume entry: no bit read.
    seen.clear();
    const GuestCall r = run(0x4809CA, "11", 9, 1, 0x480602);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].edx, 2u);
    EXPECT_EQ(seen[0].ebx, 9u);
    EXPECT_EQ(r.esp, r.call_esp);
}

TEST_F(Mvx6Blocks, HalfCountsRefillOnBothBranches) {
    // A = 0 then B = 0 as the next word's first bit; A = 1 likewise.
    for (const char* a : {"0", "1"}) {
        seen.clear();
        mvx6_bit_stream.set(S1);
        write_u32(S1, 0);
        mvx6_motion_count.set(1);
        mvx6_motion_next.set(1);
        const GuestCall r = run(0x4807F0, a, 1, 0, 0x4805F8);
        EXPECT_EQ(mvx6_bit_stream.get(), S1 + 4) << a;
        if (a[0] == '0') {
            EXPECT_EQ(r.ebx, 31u);  // B counted in the fresh word
            EXPECT_EQ(written(), 64u);
        } else {
            ASSERT_EQ(seen.size(), 2u);
            EXPECT_EQ(seen[0].ebx, 31u);
        }
    }
}

// --- mvx6_decode_displaced_half8x4 ---

TEST_F(Mvx6Blocks, DisplacedHalfSourceFromTheCode) {
    const struct {
        uint32_t line, column, h, code, frame, row, pixel, return_va;
    } cases[] = {
        {80, 0x200, 1, 0x4040, REF, 80, 256, 0x4809B5},    // the block's own pixel, for either half
        {80, 0x200, 0, 0xC004, DST, 80, 256, 0x481606},    // the block itself, being decoded
        {16, 0, 0, 255 << 7 | 64, REF, 16, 513, 0x4809B5},  // c8 255 at column 0
        {80, 0x4F0, 0, 0x0040, REF, 80, 120, 0x4809B5},    // c8 0 in the last column
        {80, 0x200, 0, 0x4000 | 127, REF, 80 - 63, 256, 0x4809B5},
        {80, 0x200, 0, 0x4000, REF, 80 + 64, 256, 0x4809B5},
        {200, 0x200, 1, 0xC000 | 127, DST, 200 - 123, 256, 0x481606},
        {80, 0x200, 1, 0xC000, DST, 80 + 4, 256, 0x481606},
    };
    for (const auto& c : cases) {
        seen.clear();
        at_block(c.line, c.column);
        mvx6_code_stream.set(S2);
        code(c.code);
        const uint32_t ebp = top_bits("101") | 0x0FEDCBA9;
        const uint32_t half_return = c.h ? 0x480602 : 0x4805F8;
        const GuestCall r = call_lifted(0x480920, {.edx = c.h, .ebx = 20, .ebp = ebp}, half_return);
        ASSERT_EQ(seen.size(), 1u);
        const Seen& s = seen[0];
        EXPECT_EQ(s.va, COPIES_8X4[5]);
        EXPECT_EQ(s.eax, read_u32(MVX6_ORIENTED_COPY_TABLE_8X4 + 20));
        EXPECT_EQ(s.esi, c.frame + c.row * MVX6_ROW_BYTES + 2 * c.pixel) << std::hex << c.code;
        EXPECT_EQ(s.edi, DST + block_offset() + (c.h ? 0x1400 : 0));
        EXPECT_EQ(s.edx, c.h);
        EXPECT_EQ(s.ecx, c.code & 0x7F);
        EXPECT_EQ(s.ebp, 2 * ((c.code >> 7) & 0xFF));
        EXPECT_EQ(s.ebx, c.row << 8);
        EXPECT_EQ(s.stack[0], c.return_va);
        // Four are counted from 20, the half's pending B and three orientation bits, but the saved
        // bits below move by three only, because B was shifted out before this entry.
        EXPECT_EQ(s.stack[1], 16u);
        EXPECT_EQ(s.stack[2], ebp << 3);
        EXPECT_EQ(s.stack[3], half_return);
        EXPECT_EQ(mvx6_code_stream.get(), S2 + 2);
        EXPECT_EQ(mvx6_motion_count.get(), 0u);
        EXPECT_EQ(r.ebx, 16u);
        EXPECT_EQ(r.esp, r.call_esp);
    }
}

TEST_F(Mvx6Blocks, DisplacedHalfRefillsAndResumes) {
    // Entered from the half's bits 0 1 with EBX = 2: the displaced half counts
    // B with a refill, b1..b3 are the next word's first bits.
    write_u32(S1, top_bits("110"));
    code(0x4040);
    GuestCall r = run(0x4807F0, "01", 2, 1, 0x480602);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].va, COPIES_8X4[6]);
    EXPECT_EQ(r.ebx, 29u);
    EXPECT_EQ(mvx6_bit_stream.get(), S1 + 4);
    // The stubs' resume points: b3 with eax = 2 b1 + b2, edi and esi held.
    seen.clear();
    mvx6_code_stream.set(S2);
    // eax = 3 already holds b1 and b2; reading b3 = 0 makes it 6, and only that bit is counted.
    r = call_lifted(0x48094B, {.eax = 3, .edx = 0, .ebx = 32, .esi = 80, .edi = S2, .ebp = top_bits("0")}, 0x4805F8);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].va, COPIES_8X4[6]);
    EXPECT_EQ(seen[0].esi, REF + block_offset());
    EXPECT_EQ(r.ebx, 31u);
    EXPECT_EQ(r.esp, r.call_esp);
}

// --- kept halves and blocks ---

TEST_F(Mvx6Blocks, KeptHalfCountsWithItsRefill) {
    GuestCall r = run(0x4807F0, "11", 2, 1, 0x480602);  // B's count refills in the kept half
    EXPECT_EQ(r.ebx, 32u);
    EXPECT_EQ(r.ebp, NEXT_WORD);
    EXPECT_EQ(mvx6_bit_stream.get(), S1 + 4);
    EXPECT_EQ(r.esp, r.call_esp);
    expect_copied(block_offset() + 0x1400, block_offset() + 0x1400, 4, 16);
    EXPECT_EQ(written(), 64u);
    // 0xF08 is row 3, byte 8 of the half, the start of the last eight bytes copied.
    EXPECT_EQ(r.eax, read_u32(REF + block_offset() + 0x1400 + 0xF08));
    // The copy's resume entry leaves the reader alone.
    r = call_lifted(0x4809E3, {.edx = 0, .ebx = 5, .ebp = 0x77}, 0x4805F8);
    EXPECT_EQ(r.ebx, 5u);
    EXPECT_EQ(r.ebp, 0x77u);
    EXPECT_EQ(written(), 128u);
}

TEST_F(Mvx6Blocks, KeptBlockCountsAroundItsBit) {
    // EBX = 1: the refill comes first, the bit is the next word's first.
    write_u32(S1, 0x40000001);
    // After the refill the top bit of 0x40000001 is 0, which means keep. Shifting it out leaves
    // 0x80000002 and 31 bits.
    GuestCall r = run(0x480620, "", 1);
    EXPECT_EQ(r.ebx, 31u);
    EXPECT_EQ(r.ebp, 0x80000002u);
    EXPECT_EQ(written(), 128u);
    expect_copied(block_offset(), block_offset(), 8, 16);
    // EBX = 2 and a 0 bit: the refill comes after it.
    mvx6_bit_stream.set(S1);
    r = run(0x480620, "0", 2);
    EXPECT_EQ(r.ebx, 32u);
    EXPECT_EQ(r.ebp, 0x40000001u);
    // 0x230C is row 7, byte 12: ecx ends up with the last four bytes of the block.
    EXPECT_EQ(r.ecx, read_u32(REF + block_offset() + 0x230C));
    EXPECT_EQ(r.esp, r.call_esp);
    // From the copy's entry: no bit.
    r = call_lifted(0x480636, {.ebx = 3, .ebp = 0x99}, WALK_RETURN);
    EXPECT_EQ(r.ebx, 3u);
    EXPECT_EQ(r.ebp, 0x99u);
}

// --- mvx6_decode_inter_quarters ---

TEST_F(Mvx6Blocks, QuartersCallFourSubBlocksInOneStackWord) {
    // From 9, the pending bit and the two read here leave 6. Every call returns into the same
    // stack word, just below the walk's return address, so nothing may stay pushed between the
    // sub-blocks.
    const GuestCall r = run(0x480620, "10", 9);  // keep-or-split 1, quarters 0
    ASSERT_EQ(seen.size(), 4u);
    const uint32_t returns[4] = {0x4807C5, 0x4807CF, 0x4807D9, 0x4807E3};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[i].edx, i);
        EXPECT_EQ(seen[i].stack[0], returns[i]);
        EXPECT_EQ(seen[i].stack[1], WALK_RETURN);
        EXPECT_EQ(seen[i].esp, r.call_esp - 8);
    }
    EXPECT_EQ(seen[0].ebx, 6u);
    EXPECT_EQ(r.esp, r.call_esp);
}

// The counts show where each entry joins. 0x4807AC counts the pending bit and then its own, 9 to
// 7, while 0x4807B3 counts only its own, 9 to 8, or from 1 to a refilled 32. 0x4807EB does nothing
// but return.
TEST_F(Mvx6Blocks, CodeOneOneOneOneEndsTheBlockWithOneReturn) {
    // From the keep-or-split node, from the quarters and from each resume
    // entry: the bit counted, nothing written, one return.
    struct Case {
        uint32_t va;
        const char* bits;
        uint32_t ebx, ebx_after;
    } cases[] = {{0x480620, "11", 9, 6}, {0x4807AC, "1", 9, 7}, {0x4807B3, "1", 9, 8},
                 {0x4807B3, "1", 1, 32}, {0x4807EB, "", 9, 9}};
    for (const Case& c : cases) {
        seen.clear();
        mvx6_bit_stream.set(S1);
        const GuestCall r = run(c.va, c.bits, c.ebx);
        EXPECT_EQ(r.ebx, c.ebx_after) << std::hex << c.va;
        EXPECT_EQ(r.esp, r.call_esp) << std::hex << c.va;
        EXPECT_TRUE(seen.empty());
    }
    EXPECT_EQ(written(), 0u);
}

// A 1 bit hands control on instead of calling, first to 0x480620 and then to 0x4807AC, and the
// ring logs each hand-over with its source. Its index keeps growing and is masked to 128 slots, so
// it is compared as a difference. The two zero checks at the end show that no hand-over is left
// waiting.
TEST_F(Mvx6Blocks, ChainRunsFromOneTrampoline) {
    const uint32_t before = indirect_call_ring.index.load();
    const GuestCall r = run(0x4805D4, "1" "1" "0", 9);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[3].edx, 3u);
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(r.ebx, 5u);
    ASSERT_EQ(indirect_call_ring.index.load() - before, 2u);
    EXPECT_EQ(indirect_call_ring.targets[before & 127].load(), 0x480620u);
    EXPECT_EQ(indirect_call_ring.sources[before & 127].load(), 0x4805D4u);
    EXPECT_EQ(indirect_call_ring.targets[(before + 1) & 127].load(), 0x4807ACu);
    EXPECT_EQ(indirect_call_ring.sources[(before + 1) & 127].load(), 0x480620u);
    EXPECT_EQ(guest().pending_tail_va, 0u);
    EXPECT_EQ(guest().in_trampoline, 0u);
}

// The first run uses six bits, 9 to 3, and the second seven, 9 to 2. The copy spy writes nothing,
// so the 128 bytes at the end come from the second run's two halves alone.
TEST_F(Mvx6Blocks, InterBlockChainFromTheFirstModeBit) {
    // 0 1 0 orientation 000 (the displaced block), then 1 0 0 0 0 0 0.
    code(0x4040);
    GuestCall r = run(0x48033C, "010000", 9);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].va, COPIES_8X8[0]);
    EXPECT_EQ(r.ebx, 3u);
    EXPECT_EQ(r.esp, r.call_esp);
    group(1, 1);
    r = run(0x48033C, "1000000", 9);  // two 8x4 motion halves
    EXPECT_EQ(r.ebx, 2u);
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(written(), 128u);
}

// --- whole frames ---

TEST_F(Mvx6Blocks, SeededStreamsEndTheWalkAndWriteOnlyTheDestination) {
    spies.clear();  // the real copies and transform blocks
    plant_coefficient_tables();
    for (uint32_t builder : {0x47EB70u, 0x47EC48u}) call_lifted(builder, {});
    std::mt19937 rng(95);
    const uint32_t chunk = S1, body_size = 0x6000;
    for (int n = 0; n < 12; ++n) {
        for (uint32_t i = 0; i < body_size; ++i) write_u8(chunk + 24 + i, static_cast<uint8_t>(rng()));
        write_u32(chunk + MX_MODE, 0);
        // Offsets count from the chunk's start, past its 24 header bytes. The bit stream starts at
        // 0, 0x1000 or 0x2000 in the body in turn; the last is where the code stream starts too.
        // The nibble stream begins and ends at the body's end, so it is empty.
        write_u32(chunk + MX_BIT_STREAM, 24 + (n % 3) * 0x1000);  // streams overlapping or not
        write_u32(chunk + MX_CODE_STREAM, 24 + 0x2000);
        write_u32(chunk + MX_MOTION_STREAM, 24 + 0x4000);
        write_u32(chunk + MX_NIBBLE_STREAM, 24 + body_size);
        write_u32(chunk + MX_NIBBLE_END, 24 + body_size);
        payload_set_extent(chunk, chunk + 24 + body_size);
        const GuestCall c{.edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7, .stack = {chunk, REF, DST, 0}};
        const GuestCall r = call_lifted(0x45C2C0, c);
        EXPECT_EQ(r.esp, r.call_esp);
        expect_registers_kept(c, r, CHANGES_EAX);
        // Whatever the random bits hold, the walk has to advance both pointers by one whole frame:
        // 80 blocks across by 38 down.
        EXPECT_EQ(mvx6_ref_block_ptr.get(), REF + MVX6_FRAME_BYTES);  // 3040 blocks walked
        EXPECT_EQ(mvx6_destination_block.get(), DST + MVX6_FRAME_BYTES);
        // Checking every 61st byte keeps the loop short; 61 shares no factor with the row length
        // of 1280, so the samples fall on different columns from row to row.
        for (uint32_t i = 0; i < MVX6_FRAME_BYTES; i += 61) ASSERT_EQ(read_u8(REF + i), ref_byte(i));
        for (uint32_t i = MVX6_FRAME_BYTES; i < 0x60000; ++i) ASSERT_EQ(read_u8(REF + i), 0u);  // between the frames
    }
}

}  // namespace
