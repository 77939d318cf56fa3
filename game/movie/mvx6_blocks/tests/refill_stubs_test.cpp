/*
 * Checks the routines spaced 28 bytes apart from 0x481EF4, which load the next word of the bit
 * stream into EBP, set EBX to 32 and go on to a fixed resume address. Entered through
 * run_in_trampoline, they must hand that address back in pending_tail_va. Entered through
 * call_lifted, they must run on through it to a copy or half routine, which a spy replaces. The
 * spies append the registers and stack words they meet to one file-wide list that SetUp empties,
 * and ring_since returns the indirect transfers made after a mark taken before the call.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "game/movie/mvx6_blocks/mvx6_blocks.h"
#include "game/movie/mvx6_blocks/tests/blocks_fixture.h"
#include "game/movie/player/payload.h"
#include "game/movie/player/player.h"
#include "tests/guest_fixture.h"
#include "tests/stand_ins.h"

void sub_00484ADE();  // 4x4 copy 5
void sub_00484F71();  // 4x2 copy 2

namespace {
using namespace mvx6_test;

constexpr uint32_t CALLER = 0x4802ED;
// The 0x19000 bytes that commit_codec_data commits. The row test copies this range before a row
// runs and compares it afterwards, so a stray write shows.
constexpr uint32_t DECODER_STATE = 0x4AA000, DECODER_STATE_END = 0x4C3000;

// A row's own address and the address it must leave in pending_tail_va.
struct Pair {
    uint32_t slot, resume;
};
// Slot k at 0x481EF4 + 28k.
constexpr uint32_t slot(uint32_t k) { return 0x481EF4 + 28 * k; }
// Together with the ten numbers in NO_ROW these cover slots 0 to 51 once each, so a slot added
// here has to leave that list. The row test runs them in this order, and the row at position k
// reads word k of the stream.
const Pair PAIRS[42] = {
    {slot(0), 0x481147},  {slot(2), 0x4811EE},  {slot(4), 0x481252},  {slot(5), 0x48129B},
    {slot(6), 0x4812C7},  {slot(7), 0x481347},  {slot(8), 0x481352},  {slot(13), 0x48093A},
    {slot(14), 0x48094B}, {slot(15), 0x480956}, {slot(16), 0x480BFA}, {slot(17), 0x480C0B},
    {slot(18), 0x480C16}, {slot(19), 0x480E66}, {slot(20), 0x480E77}, {slot(21), 0x480E82},
    {slot(22), 0x481453}, {slot(23), 0x48145E}, {slot(24), 0x481477}, {slot(26), 0x48149E},
    {slot(27), 0x4814CB}, {slot(28), 0x4814D6}, {slot(30), 0x48156F}, {slot(31), 0x481587},
    {slot(32), 0x481617}, {slot(33), 0x48162F}, {slot(35), 0x4816D2}, {slot(36), 0x48175B},
    {slot(37), 0x481773}, {slot(38), 0x48177E}, {slot(40), 0x4818AB}, {slot(41), 0x4818F3},
    {slot(42), 0x481983}, {slot(43), 0x4819CB}, {slot(44), 0x4814FE}, {slot(45), 0x48150F},
    {slot(46), 0x48159A}, {slot(47), 0x4815AB}, {slot(48), 0x481642}, {slot(49), 0x481653},
    {slot(50), 0x4816E5}, {slot(51), 0x4816F6},
};
// One ring record: the address transferred to and the address the transfer came from.
struct Transfer {
    uint32_t target, source;
};
constexpr uint32_t NO_ROW[10] = {1, 3, 9, 10, 11, 12, 25, 29, 34, 39};

// The registers and top three stack words at a spy's entry. For the 4x4 copy, stack[0] is the
// return address and the next two are the EBX and EBP its caller saved.
struct Seen {
    uint32_t va, eax, ebx, edx, esi, edi, esp;
    uint32_t stack[3];
};
// Kept at file scope because the spies are plain functions with no object to write to.
std::vector<Seen> seen;

void record(uint32_t va) {
    const GuestContext& g = guest();
    Seen s{va, g.eax, g.ebx, g.edx, g.esi, g.edi, g.esp, {}};
    for (uint32_t i = 0; i < 3; ++i) s.stack[i] = read_u32(g.esp + 4 * i);
    seen.push_back(s);
}
// A copy routine's spy changes what a copy routine may change.
template <uint32_t VA>
void copy_spy() {
    // Recording comes first, or the tests would see the patterns below instead of the caller's
    // values.
    record(VA);
    GuestContext& g = guest();
    g.eax = 0xA0A0A0A0, g.ebx = 0xB0B0B0B0, g.ecx = 0xC0C0C0C0, g.edx = 0xD0D0D0D0;
    stand_in_return();
}
template <uint32_t VA>
void half_spy() {
    // The registers stay as the caller set them, so the bit reader in EBX and EBP passes through
    // both half calls unchanged.
    record(VA);
    stand_in_return();
}

// The frames and streams of the inter block tests, neither filled.
class Mvx6RefillStubs : public InterBlocksTest {
  protected:
    void SetUp() override {
        // Goes straight to GuestTest, so a SetUp defined by InterBlocksTest is bypassed.
        GuestTest::SetUp();
        plant_frames_and_streams();
        at_block(LINE, COLUMN);
        seen.clear();
    }
    // Runs a row as the trampoline would: in_trampoline set, nothing pushed.
    void run_in_trampoline(uint32_t va) {
        const LiftedFn fn = lookup_lifted_function(va);
        // A failed ASSERT leaves just this helper; the calling test carries on.
        ASSERT_NE(fn, nullptr) << std::hex << va;
        guest().in_trampoline = 1;
        fn();
    }
    // The ring's records since `mark`, oldest first.
    std::vector<Transfer> ring_since(uint32_t mark) const {
        // The index runs freely and is masked to 128 slots: from mark 126 to index 129 the slots
        // read are 126, 127 and 0. More than 128 transfers after the mark would overwrite the
        // oldest ones.
        std::vector<Transfer> out;
        for (uint32_t i = mark; i != indirect_call_ring.index.load(); ++i)
            out.push_back({indirect_call_ring.targets[i & 127].load(), indirect_call_ring.sources[i & 127].load()});
        return out;
    }
};

TEST_F(Mvx6RefillStubs, EveryRowReloadsTheReaderAndHandsBackItsResumeEntry) {
    // The multiplier is odd, so the 42 products stay distinct modulo 2^32 and a row that takes the
    // wrong word is caught.
    for (uint32_t k = 0; k < 42; ++k) write_u32(S1 + 4 * k, 0x13579BDFu * (k + 1));
    std::vector<uint8_t> state(DECODER_STATE_END - DECODER_STATE);
    GuestContext& g = guest();
    for (uint32_t k = 0; k < 42; ++k) {
        const Pair& p = PAIRS[k];
        SCOPED_TRACE(testing::Message() << std::hex << p.slot);
        // Values differ by register and by row, so a swapped or stale register shows. ESP is
        // lowered here and raised again at the end of the pass.
        g.eax = 0xE0 + k, g.edx = 0xD0 + k, g.esi = 0x51 + k, g.edi = 0xD1 + k, g.esp -= 4;
        g.ebx = 0, g.ebp = 0, g.ecx = 0xCCCC;
        g.flags_kind = FLAGS_ADD, g.flags_a = 0x80000000u + k, g.flags_b = 0x7FFFFFFF, g.flags_carry = 1;
        g.fpu_stack[0] = 0.3, g.fpu_depth = 1;
        const GuestContext before = g;
        std::memcpy(state.data(), guest_ptr(DECODER_STATE), state.size());
        const uint32_t ring = indirect_call_ring.index.load();
        run_in_trampoline(p.slot);
        // n rows take n words in turn.
        const uint32_t old = S1 + 4 * k;
        EXPECT_EQ(g.ebx, 32u);
        EXPECT_EQ(g.ebp, 0x13579BDFu * (k + 1));
        EXPECT_EQ(g.ecx, old + 4);
        EXPECT_EQ(mvx6_bit_stream.get(), old + 4);
        EXPECT_EQ(g.pending_tail_va, p.resume);
        EXPECT_EQ(g.in_trampoline, 0u);
        EXPECT_EQ(g.current_va, p.slot);
        EXPECT_EQ(ring_since(ring).size(), 0u);
        EXPECT_EQ(g.eax, before.eax);
        EXPECT_EQ(g.edx, before.edx);
        EXPECT_EQ(g.esi, before.esi);
        EXPECT_EQ(g.edi, before.edi);
        EXPECT_EQ(g.esp, before.esp);
        EXPECT_EQ(g.flags_kind, before.flags_kind);
        EXPECT_EQ(g.flags_a, before.flags_a);
        EXPECT_EQ(g.flags_b, before.flags_b);
        EXPECT_EQ(g.flags_carry, before.flags_carry);
        EXPECT_EQ(g.fpu_depth, 1);
        EXPECT_EQ(g.fpu_stack[0], 0.3);
        // The pointer's advance is the change a row is meant to make, so it is undone for the
        // comparison, then redone so that the next row takes the next word.
        mvx6_bit_stream.set(old);
        EXPECT_EQ(std::memcmp(state.data(), guest_ptr(DECODER_STATE), state.size()), 0);
        mvx6_bit_stream.set(old + 4);
        g.pending_tail_va = 0;
        g.esp += 4;
    }
    for (uint32_t k : NO_ROW) EXPECT_EQ(lookup_lifted_function(slot(k)), nullptr) << k;
}

TEST_F(Mvx6RefillStubs, WordsAreLittleEndian) {
    for (const auto& [bytes, word] : {std::pair{std::array<uint8_t, 4>{0, 0, 0, 0x80}, 0x80000000u},
                                      {std::array<uint8_t, 4>{1, 0, 0, 0x80}, 0x80000001u}}) {
        // Written byte by byte, so the test itself fixes the order in memory. Read the other way
        // round, the second case would give 0x01000080.
        for (uint32_t i = 0; i < 4; ++i) write_u8(S1 + i, bytes[i]);
        mvx6_bit_stream.set(S1);
        run_in_trampoline(slot(30));
        EXPECT_EQ(guest().ebp, word);
        guest().pending_tail_va = 0;
    }
}

TEST_F(Mvx6RefillStubs, AWordPastTheBodyReadsAsZeroAndThePointerStillMoves) {
    // Two bytes left in the body: they come in; the two past it read as 0.
    write_u8(STREAMS_END - 2, 0xAA), write_u8(STREAMS_END - 1, 0xBB);
    mvx6_bit_stream.set(STREAMS_END - 2);
    run_in_trampoline(slot(0));
    EXPECT_EQ(guest().ebp, 0xBBAAu);
    // The pointer moves by a full word even though just two bytes came from the body: -2 + 4 = +2.
    EXPECT_EQ(mvx6_bit_stream.get(), STREAMS_END + 2);
    // At the body's end (the page after it is not committed: a read there
    // would fault).
    mvx6_bit_stream.set(STREAMS_END);
    run_in_trampoline(slot(51));
    EXPECT_EQ(guest().ebp, 0u);
    EXPECT_EQ(guest().ebx, 32u);
    EXPECT_EQ(mvx6_bit_stream.get(), STREAMS_END + 4);
    EXPECT_EQ(guest().ecx, STREAMS_END + 4);
    guest().pending_tail_va = 0;
}

// Through the trampoline: the 4x4 sub-block's copy resumes after i2 with
// EAX = i2 and EDI = the code's address, taking i1 and i0 from the new word.
TEST_F(Mvx6RefillStubs, QuarterIndexBitsResumeWithTheNewWord) {
    const StandIn spy(sub_00484ADE, copy_spy<0x484ADE>);
    // With i2 = 1 the routine is 4 + 0 + 1 = 5. Taking two bits shifts the word left by two, which
    // drops the 0x40000000 and leaves 0x123 << 2.
    write_u32(S1, 0x40000000u | 0x123);  // i1 = 0, i0 = 1
    write_u16(S2 + 6, 0x4040);           // the block's own reference pixels
    mvx6_code_stream.set(0x0BAD);        // read again by no one: EDI holds the code's address
    const uint32_t mark = indirect_call_ring.index.load();
    const GuestCall r = call_lifted(slot(19), {.eax = 1, .edx = 2, .ebx = 0, .ecx = 0x3333, .esi = 0x4444,
                                               .edi = S2 + 6, .ebp = 0}, CALLER);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].va, COPIES_4X4[5]);
    EXPECT_EQ(seen[0].stack[0], 0x480EE1u);  // the reference frame's return
    EXPECT_EQ(seen[0].stack[1], 30u);        // EBX saved: two bits of the new word taken
    EXPECT_EQ(seen[0].stack[2], 0x123u << 2);
    EXPECT_EQ(seen[0].esi, REF + LINE * MVX6_ROW_BYTES + COLUMN);
    EXPECT_EQ(seen[0].edi, DST + LINE * MVX6_ROW_BYTES + COLUMN + 0x1400);
    // EDI + 2, not the 0x0BAD planted in the variable plus 2.
    EXPECT_EQ(mvx6_code_stream.get(), S2 + 8);
    EXPECT_EQ(mvx6_bit_stream.get(), S1 + 4);
    // The spy overwrote EBX, so 30 can come back just by way of the saved copy on the stack.
    EXPECT_EQ(r.ebx, 30u);
    EXPECT_EQ(r.ebp, 0x123u << 2);
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(guest().pending_tail_va, 0u);
    EXPECT_EQ(guest().in_trampoline, 0u);
    const std::vector<Transfer> ring = ring_since(mark);
    // One jump from the row to its resume entry, then one table call made from that entry.
    ASSERT_EQ(ring.size(), 2u);
    EXPECT_EQ(ring[0].target, 0x480E66u);
    EXPECT_EQ(ring[0].source, slot(19));
    EXPECT_EQ(ring[1].target, COPIES_4X4[5]);
    EXPECT_EQ(ring[1].source, 0x480E66u);
}

// The intra block after b1 = 0: the new word's top bit is b2.
TEST_F(Mvx6RefillStubs, IntraBlockResumesAtItsSecondBit) {
    const StandIn h(mvx6_decode_intra_half_h, half_spy<0x481564>);
    const StandIn v(mvx6_decode_intra_half_v, half_spy<0x48160C>);
    // A top bit of 1 selects the v halves and 0 the h halves. Either way one bit is taken, which
    // leaves 31 bits, and both words become 0 when shifted.
    for (const auto& [word, half] : {std::pair{0x80000000u, 0x48160Cu}, {0x00000000u, 0x481564u}}) {
        SCOPED_TRACE(testing::Message() << std::hex << word);
        seen.clear();
        write_u32(S1, word);
        mvx6_bit_stream.set(S1);
        const uint32_t mark = indirect_call_ring.index.load();
        const GuestCall r = call_lifted(slot(22), {.eax = 0x1111, .edx = 0x77, .ebx = 0, .ebp = 0}, CALLER);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].va, half);
        EXPECT_EQ(seen[1].va, half);
        EXPECT_EQ(seen[0].edx, 0u);
        EXPECT_EQ(seen[1].edx, 1u);
        EXPECT_EQ(r.ebx, 31u);
        EXPECT_EQ(r.ebp, 0u);
        EXPECT_EQ(r.esp, r.call_esp);
        EXPECT_EQ(guest().pending_tail_va, 0u);
        EXPECT_EQ(guest().in_trampoline, 0u);
        const std::vector<Transfer> ring = ring_since(mark);
        ASSERT_GE(ring.size(), 1u);
        EXPECT_EQ(ring[0].target, 0x481453u);
        EXPECT_EQ(ring[0].source, slot(22));
    }
}

// The 4x2 sub-block copy after b1 = 0: one code, one copy, EBX kept around it.
TEST_F(Mvx6RefillStubs, OrientedBlockACopiesAfterItsRefill) {
    const StandIn spy(sub_00484F71, copy_spy<0x484F71>);
    write_u32(S1, 0x2468ACE0);
    // Bits 12 to 14 of the code choose the routine: (0x2040 >> 12) & 7 = 2.
    write_u16(S2, 0x2040);  // routine 2
    const uint32_t mark = indirect_call_ring.index.load();
    const GuestCall r = call_lifted(slot(40), {.eax = 0x1111, .edx = 3, .ebx = 0, .ebp = 0}, CALLER);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].va, COPIES_4X2[2]);
    EXPECT_EQ(mvx6_code_stream.get(), S2 + 2);
    EXPECT_EQ(mvx6_bit_stream.get(), S1 + 4);
    // No bit is taken after the refill, and the spy's EBX does not leak out.
    EXPECT_EQ(r.ebx, 32u);
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(guest().pending_tail_va, 0u);
    EXPECT_EQ(guest().in_trampoline, 0u);
    const std::vector<Transfer> ring = ring_since(mark);
    ASSERT_GE(ring.size(), 2u);
    EXPECT_EQ(ring[0].target, 0x4818ABu);
    EXPECT_EQ(ring[0].source, slot(40));
    EXPECT_EQ(ring.back().target, COPIES_4X2[2]);
}

}  // namespace
