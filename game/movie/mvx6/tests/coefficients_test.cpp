// The coefficient decoder with test-made code and level tables: each case
// is a nibble sequence and the coefficients its codes stand for.
#include <map>

#include "game/movie/mvx6/tests/mvx6_fixture.h"

namespace {
using namespace mvx6_coef_labels;

// Code values of the planted code table.
enum Code : uint8_t { SKIP1, SKIP5, R1P, R1M, R2P, R2M, R3P, R3M, ESCA, PAIR, ESCB, L1, L2, L3, GIVE, END };

uint32_t step(uint32_t slot) { return 3 + 7 * slot; }
uint32_t neg_step(uint32_t slot) { return static_cast<uint32_t>(-1000 - static_cast<int32_t>(slot)); }
int32_t F(uint32_t n) { return 2 * static_cast<int32_t>(n) - 15; }
int32_t S(uint32_t n) { return 100 + static_cast<int32_t>(n); }
int32_t L(uint32_t n) { return static_cast<int32_t>(n * n) - 50; }
uint32_t position_mask(uint32_t k) { return (0x100u << (k >> 3)) | (1u << (k & 7)); }

class Mvx6Coefficients : public Mvx6Test {
  protected:
    void SetUp() override {
        Mvx6Test::SetUp();
        plant_scan(true);
        call_lifted(0x47EB70, {});
        for (uint32_t j = 0; j < 192; ++j) {
            write_u32(MVX6_DEQUANT_TABLE + 4 * j, step(j));
            write_u32(MVX6_DEQUANT_NEG_TABLE + 4 * j, neg_step(j));
        }
        const uint32_t codes[16] = {skip1,      skip5,      run1_plus, run1_minus, run2_plus, run2_minus,
                                    run3_plus,  run3_minus, escape_a,  level_pair, escape_b,  level1,
                                    level2,     level3,     end_give_back, end_code};
        for (uint32_t c = 0; c < 16; ++c) write_u32(MVX6_COEF_CODE_TABLE + 4 * c, codes[c]);
        for (uint32_t m = 0; m < 4; ++m) {
            write_u32(MVX6_ESCAPE_A_TABLE + 4 * m, escape_a_members[m]);
            write_u32(MVX6_ESCAPE_B_TABLE + 4 * m, escape_b_members[m]);
        }
        for (uint32_t n = 0; n < 16; ++n) {
            write_u32(MVX6_PAIR_FIRST_LEVEL_TABLE + 4 * n, static_cast<uint32_t>(F(n)));
            write_u32(MVX6_PAIR_SECOND_LEVEL_TABLE + 4 * n, static_cast<uint32_t>(S(n)));
            write_u32(MVX6_SINGLE_LEVEL_TABLE + 4 * n, static_cast<uint32_t>(L(n)));
        }
        mvx6_nibble_base.set(MVX6_NIBBLE_BUFFER);
        mvx6_nibble_refill_limit.set(MVX6_NIBBLE_BUFFER + 0x3E00);
        for (uint32_t a = MVX6_COEF_BLOCKS + 768; a < MVX6_COEF_MASKS; a += 4) write_u32(a, 0x5A5A5A5A);
        write_u32(MVX6_COEF_MASKS + 12, 0x5A5A5A5A);
    }
    // Plants `nibbles` at buffer offset `at`, decodes one block and checks
    // the registers and the decoder's end state.
    static constexpr GuestCall REGS{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
    void decode(const std::vector<uint8_t>& nibbles, uint32_t at = 0) {
        for (size_t i = 0; i < nibbles.size(); ++i) write_u8(MVX6_NIBBLE_BUFFER + at + static_cast<uint32_t>(i), nibbles[i]);
        mvx6_nibble_read.set(MVX6_NIBBLE_BUFFER + at);
        for (uint32_t j = 0; j < 192; ++j) write_u32(MVX6_COEF_BLOCKS + 4 * j, 0xDDDDDDDD);
        const GuestCall r = call_lifted(0x47EF83, REGS);
        expect_registers_kept(REGS, r, KEEP_ALL);
        EXPECT_EQ(r.esp, r.call_esp);
        EXPECT_EQ(mvx6_loop_counter.get(), 3u);
        EXPECT_EQ(mvx6_block_slot_base.get(), 512u);
        for (uint32_t a = MVX6_COEF_BLOCKS + 768; a < MVX6_COEF_MASKS; a += 4) EXPECT_EQ(read_u32(a), 0x5A5A5A5Au);
        EXPECT_EQ(read_u32(MVX6_COEF_MASKS + 12), 0x5A5A5A5Au);
    }
    // Every coefficient is 0 but those listed (slot -> level), and each
    // block's mask is the OR of its listed slots.
    static void expect_blocks(const std::map<uint32_t, int32_t>& levels) {
        uint32_t masks[3] = {0, 0, 0};
        for (uint32_t j = 0; j < 192; ++j) {
            const auto it = levels.find(j);
            const uint32_t want = it == levels.end() ? 0 : static_cast<uint32_t>(it->second) * step(j);
            EXPECT_EQ(read_u32(MVX6_COEF_BLOCKS + 4 * j), want) << "slot " << j;
            if (it != levels.end()) masks[j / 64] |= position_mask(j % 64);
        }
        for (uint32_t b = 0; b < 3; ++b) EXPECT_EQ(read_u32(MVX6_COEF_MASKS + 4 * b), masks[b]) << "block " << b;
    }
    static uint32_t read_offset() { return mvx6_nibble_read.get() - MVX6_NIBBLE_BUFFER; }
};

TEST_F(Mvx6Coefficients, DcLevelsAndEndEntries) {
    decode({8, 0, END, 7, 15, END, 15, 15, END});
    expect_blocks({{0, -128}, {64, 127}, {128, -1}});
    EXPECT_EQ(read_offset(), 9u);
    // The give-back entry ends the block and its nibble starts the next DC;
    // a zero DC still marks its slot.
    decode({0, 5, GIVE, 3, END, 0, 0, END});
    expect_blocks({{0, 5}, {64, static_cast<int8_t>(0xE3)}, {128, 0}});
    EXPECT_EQ(read_offset(), 8u);
}

TEST_F(Mvx6Coefficients, SkipsAndRuns) {
    decode({0, 1, SKIP1, R1P, R2P, SKIP5, R3P, R1P, R3P, END, 0, 2, R2P, END, 0, 3, END});
    expect_blocks({{0, 1}, {3, 1}, {6, 1}, {15, 1}, {17, 1}, {21, 1}, {64, 2}, {67, 1}, {128, 3}});
    EXPECT_EQ(read_offset(), 17u);
}

TEST_F(Mvx6Coefficients, RunsStoreTheStepTablesUnchanged) {
    decode({0, 1, SKIP1, R1P, R2M, END, 0, 0, R3M, END, 0, 0, R1M, END});
    EXPECT_EQ(read_u32(MVX6_COEF_BLOCKS + 4 * 3), step(3));
    EXPECT_EQ(read_u32(MVX6_COEF_BLOCKS + 4 * 6), neg_step(6));
    EXPECT_EQ(read_u32(MVX6_COEF_BLOCKS + 4 * 68), neg_step(68));
    EXPECT_EQ(read_u32(MVX6_COEF_BLOCKS + 4 * 130), neg_step(130));
    EXPECT_EQ(read_u32(MVX6_COEF_MASKS), 0x101u | position_mask(3) | position_mask(6));
}

TEST_F(Mvx6Coefficients, EscapesAndLevelCodes) {
    decode({0, 1, ESCA, 0, 5, ESCA, 15, 7, 9, 4, ESCA, 6, 2, 3, ESCA, 1, 8, 10, END,
            0, 1, ESCB, 12, 3, ESCB, 3, 5, 6, 7, 8, ESCB, 13, 2, 4, ESCB, 2, 9, 11, 12, L2, 5, 6, END,
            0, 1, PAIR, 4, L1, 3, L3, 1, 2, 3, END});
    std::map<uint32_t, int32_t> want;
    want[0] = 1;
    want[2] = F(5), want[3] = S(5);                                                  // sel 0: one zero, member 0
    want[8] = F(7), want[9] = S(7), want[10] = F(9), want[11] = S(9), want[12] = F(4);  // sel 15: four, member 3
    want[15] = F(2), want[16] = S(2), want[17] = F(3), want[18] = S(3);               // sel 6: two, member 2
    want[20] = F(8), want[21] = S(8), want[22] = F(10);                               // sel 1: one, member 1
    want[64] = 1;
    want[69] = L(3);                                                                  // sel 12: four, member 0
    want[71] = L(5), want[72] = L(6), want[73] = L(7), want[74] = L(8);               // sel 3: one, member 3
    want[79] = L(2), want[80] = L(4);                                                 // sel 13: four, member 1
    want[82] = L(9), want[83] = L(11), want[84] = L(12);                              // sel 2: one, member 2 (ebx)
    want[85] = L(5), want[86] = L(6);                                                 // then a two-level code
    want[128] = 1;
    want[129] = F(4), want[130] = S(4), want[131] = L(3), want[132] = L(1), want[133] = L(2), want[134] = L(3);
    expect_blocks(want);
}

TEST_F(Mvx6Coefficients, FullBlockGivesItsCodeBack) {
    std::vector<uint8_t> n{0, 1};
    for (int i = 0; i < 12; ++i) n.push_back(SKIP5);
    n.insert(n.end(), {SKIP1, PAIR, 4, 3, 2, END, 0, 9});  // pair at 62, 63; its code 3 is block 1's
    for (int i = 0; i < 12; ++i) n.push_back(SKIP5);
    n.insert(n.end(), {SKIP1, L2, 6, 7, 9});  // fills 62 and 63 of block 2; 9 waits for the next call
    decode(n);
    expect_blocks({{0, 1}, {62, F(4)}, {63, S(4)}, {64, 0x32}, {128, 9}, {190, L(6)}, {191, L(7)}});
    EXPECT_EQ(read_offset(), n.size() - 1);
}

TEST_F(Mvx6Coefficients, GroupsPastTheBlockStayInside) {
    std::vector<uint8_t> n{0, 1};
    for (int i = 0; i < 12; ++i) n.push_back(SKIP5);
    n.insert(n.end(), {SKIP1, L3, 1, 2, 3, END});  // 62, 63 and one slot beyond
    n.insert(n.end(), {0, 7});
    for (int i = 0; i < 13; ++i) n.push_back(SKIP5);  // carries the slot past the end
    n.push_back(L1);                                   // ends the block whatever it is
    n.insert(n.end(), {0, 6});
    for (int i = 0; i < 12; ++i) n.push_back(SKIP5);
    n.insert(n.end(), {ESCA, 12, 5, 4});  // its run of four leaves the last block
    decode(n);
    expect_blocks({{0, 1}, {62, L(1)}, {63, L(2)}, {64, 7}, {128, 6}});
    EXPECT_EQ(read_offset(), n.size() - 3);  // the escape's code consumed, as the end code's
}

TEST_F(Mvx6Coefficients, RefillsOnlyPastTheLimit) {
    const std::vector<uint8_t> three{0, 1, END, 0, 2, END, 0, 3, END};
    for (uint32_t i = 0; i < 16 * 20; ++i) write_u8(CHUNK + i, static_cast<uint8_t>(i * 29 + 3));
    mvx6_nibble_source.set(CHUNK);
    mvx6_nibble_stream_end.set(CHUNK + 8 * 20 - 5);
    decode(three, 0x3E00);
    expect_blocks({{0, 1}, {64, 2}, {128, 3}});
    EXPECT_EQ(read_offset(), 0x3E09u);
    EXPECT_EQ(mvx6_nibble_source.get(), CHUNK);

    // One byte past: the tail from its 16-byte unit moves to the start and
    // the stream fills the room behind it.
    write_u8(MVX6_NIBBLE_BUFFER + 0x3E00, 0xC);
    decode(three, 0x3E01);
    expect_blocks({{0, 1}, {64, 2}, {128, 3}});
    EXPECT_EQ(read_offset(), 10u);
    EXPECT_EQ(read_u8(MVX6_NIBBLE_BUFFER), 0xC);
    EXPECT_EQ(mvx6_nibble_source.get(), CHUNK + 8 * 20);
    for (uint32_t i = 0; i < 8 * 20; ++i) {
        const uint8_t b = read_u8(CHUNK + i);
        ASSERT_EQ(read_u8(MVX6_NIBBLE_BUFFER + 0x200 + 2 * i), b & 15) << i;
        ASSERT_EQ(read_u8(MVX6_NIBBLE_BUFFER + 0x200 + 2 * i + 1), b >> 4) << i;
    }

    // More stream than room: exactly the free units are spread.
    mvx6_nibble_source.set(CHUNK);
    mvx6_nibble_stream_end.set(CHUNK + 0x10000);
    decode(three, 0x3E21);
    EXPECT_EQ(read_offset(), 10u);
    EXPECT_EQ(mvx6_nibble_source.get(), CHUNK + 8 * (1024 - 30));
    // Used up: the tail still moves, the source stays.
    mvx6_nibble_stream_end.set(mvx6_nibble_source.get());
    decode(three, 0x3FF0);
    EXPECT_EQ(read_offset(), 9u);
    EXPECT_EQ(mvx6_nibble_source.get(), CHUNK + 8 * (1024 - 30));
}
}  // namespace

namespace {
TEST_F(Mvx6Coefficients, TargetOutsideTheRoutineEndsTheBlock) {
    write_u32(MVX6_COEF_CODE_TABLE + 4 * L1, 0x47F000);  // no label, no row
    for (uint32_t i = 0; i < 3; ++i) write_u8(MVX6_NIBBLE_BUFFER + i, i < 2 ? 0 : L1);
    mvx6_nibble_read.set(MVX6_NIBBLE_BUFFER);
    capture_stderr_begin();
    const GuestCall r = call_lifted(0x47EF83, {.ebx = 3});
    EXPECT_EQ(capture_stderr_end(), "");
    EXPECT_EQ(r.esp, r.call_esp);  // the saved registers are restored: the driver pops its own word
    EXPECT_GT(mvx6_loop_counter.get(), 0u);
}}  // namespace
