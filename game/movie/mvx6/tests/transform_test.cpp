// The inverse transform against the pass vectors and a reference written
// from the formulas; the colour conversion with the real tables; the
// drivers end to end.
#include <array>
#include <cstring>
#include <vector>

#include "game/movie/mvx6/tests/mvx6_fixture.h"
#include "tests/differential.h"
#include "tests/stand_ins.h"

namespace {
using Line = std::array<int64_t, 8>;
using Block = std::array<int64_t, 64>;

int64_t fl(int64_t v, int n) { return v >> n; }  // toward minus infinity

Line reference_pass(const Line& x) {
    const int64_t s26 = x[2] + x[6], d26 = x[2] - x[6], r = fl(3 * d26, 1) - s26;
    const int64_t a0 = x[0] + x[4], a1 = x[0] - x[4];
    const int64_t e0 = a0 + s26, e1 = a1 + r, e2 = a1 - r, e3 = a0 - s26;
    const int64_t s53 = x[5] + x[3], s17 = x[1] + x[7], d53 = x[5] - x[3], d17 = x[1] - x[7];
    const int64_t o = s17 + s53, z = s17 - s53, q = d17 + d53;
    const int64_t m = fl(3 * z, 1), p = fl(17 * d17 - 30 * q, 4), c = fl(30 * q - 40 * d53, 4);
    const int64_t t6 = c - o, t5 = m - t6, t4 = p + t5;
    return {e0 + o, e1 + t6, e2 + t5, e3 - t4, e3 + t4, e2 - t5, e1 - t6, e0 - o};
}

// The first pass over lines 0 .. lines - 1 only, the second over all eight.
Block reference_transform(Block b, bool rows_first, int lines = 8) {
    for (int pass = 0; pass < 2; ++pass) {
        const bool rows = (pass == 0) == rows_first;
        for (int l = 0; l < (pass == 0 ? lines : 8); ++l) {
            Line x;
            for (int i = 0; i < 8; ++i) x[i] = rows ? b[8 * l + i] : b[8 * i + l];
            const Line y = reference_pass(x);
            for (int i = 0; i < 8; ++i) (rows ? b[8 * l + i] : b[8 * i + l]) = y[i];
        }
    }
    return b;
}

class Mvx6Transform : public Mvx6Test {
  protected:
    static constexpr uint32_t BLOCK = MVX6_COEF_BLOCKS + 256;  // block 1, between two others
    static void plant(const Block& b) {
        for (uint32_t i = 0; i < 64; ++i) write_u32(BLOCK + 4 * i, static_cast<uint32_t>(b[i]));
    }
    Block transformed(uint32_t mask, uint32_t stale_ecx = 0) {
        write_u32(BLOCK - 4, 0x11111111);
        write_u32(BLOCK + 256, 0x22222222);
        call_lifted(0x47FB20, {.eax = mask, .ecx = stale_ecx, .esi = BLOCK});
        EXPECT_EQ(read_u32(BLOCK - 4), 0x11111111u);
        EXPECT_EQ(read_u32(BLOCK + 256), 0x22222222u);
        Block out;
        for (uint32_t i = 0; i < 64; ++i) out[i] = s32(BLOCK + 4 * i);
        return out;
    }
};

TEST_F(Mvx6Transform, PassVectors) {
    struct Case {
        Line in, out;
    };
    const Case cases[] = {{{0, 16, 0, 0, 0, 0, 0, 0}, {16, 14, 10, 3, -3, -10, -14, -16}},
                          {{0, 0, 0, 0, 0, 0, 0, 16}, {16, -46, 70, -83, 83, -70, 46, -16}},
                          {{0, 0, -1, 0, 0, 0, 0, 0}, {-1, -1, 1, 1, 1, 1, -1, -1}},
                          {{100, 0, 0, 0, 0, 0, 0, 0}, {100, 100, 100, 100, 100, 100, 100, 100}}};
    for (const Case& c : cases) {
        EXPECT_EQ(reference_pass(c.in), c.out);
        // Row 0 only, all columns marked: columns go first (0x01 >= -1), each
        // spreading row 0 down, then every row takes the pass.
        Block b{};
        for (int i = 0; i < 8; ++i) b[i] = c.in[i];
        plant(b);
        const Block out = transformed(0x01FF);
        for (int r = 0; r < 8; ++r)
            for (int i = 0; i < 8; ++i) EXPECT_EQ(out[8 * r + i], c.out[i]) << r << "," << i;
    }
}

TEST_F(Mvx6Transform, MaskWordsChooseThePath) {
    // The fast fill, whatever the other elements hold.
    Block b;
    for (int i = 0; i < 64; ++i) b[i] = 1000 + i;
    plant(b);
    for (int64_t v : transformed(0x101)) EXPECT_EQ(v, 1000);

    // Coded only in column 0 (rows 0, 1): one column pass, then copied across.
    b = Block{};
    b[0] = 40, b[8] = -23;
    plant(b);
    Block out = transformed(0x0301);
    const Line col = reference_pass({40, -23, 0, 0, 0, 0, 0, 0});
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) EXPECT_EQ(out[8 * r + c], col[r]);
    EXPECT_EQ(mvx6_loop_counter.get(), 8u);
    // Row 0 only (columns 0, 1): one row pass, then row 0 copied down.
    b = Block{};
    b[0] = 40, b[1] = -23;
    plant(b);
    out = transformed(0x0103);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) EXPECT_EQ(out[8 * r + c], col[c]);

    // Full blocks: the signed byte compare picks the order, and the orders differ.
    for (int i = 0; i < 64; ++i) b[i] = ((i * 37) % 29 - 14) * 16 + (i % 3);
    const Block cols = reference_transform(b, false), rows = reference_transform(b, true);
    ASSERT_NE(cols, rows);
    plant(b);
    EXPECT_EQ(transformed(0x0181), cols);  // column byte 0x81 is -127
    plant(b);
    EXPECT_EQ(transformed(0x8101), rows);  // row byte 0x81 is -127
    plant(b);
    EXPECT_EQ(transformed(0xFFFF), cols);  // equal bytes: columns first
    plant(b);
    EXPECT_EQ(transformed(0x7F80), cols);
    EXPECT_EQ(mvx6_loop_counter.get(), 0u);

    // Equal bytes 0x03: two column passes, then eight row passes.
    b = Block{};
    b[1] = 16, b[8] = 16, b[9] = 16;
    plant(b);
    out = transformed(0x0303);
    const int64_t row0[8] = {48, 44, 36, 22, 10, -4, -12, -16}, row1[8] = {44, 40, 33, 20, 8, -5, -12, -16};
    const int64_t row7[8] = {-16, -16, -16, -16, -16, -16, -16, -16};
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(out[c], row0[c]);
        EXPECT_EQ(out[8 + c], row1[c]);
        EXPECT_EQ(out[56 + c], row7[c]);
    }
    EXPECT_EQ(out, reference_transform(b, false));
}

// Random full blocks in both orders, small and wide values (wide enough for
// the shifts' rounding, short of wrapping 32 bits), against the reference.
// The first pass takes 8 lines, or 3, 5 or 7, whose group of four holds
// lines that keep their values for the second pass.
struct MaskCase {
    uint32_t word;
    bool rows_first;
    int lines;
};
constexpr MaskCase MASKS[] = {{0x8101, true, 8}, {0xFFFF, false, 8}, {0x0181, false, 8}, {0x81FF, true, 8},
                              {0x7F05, false, 3}, {0x057F, true, 3},  {0x1F7F, true, 5},  {0x7F1F, false, 5},
                              {0x7F40, false, 7}, {0x407F, true, 7}};

TEST_F(Mvx6Transform, RandomBlocksMatchTheReference) {
    Seeded rng(0x4D565836);
    for (int round = 0; round < 600; ++round) {
        const int32_t range = round % 3 == 0 ? (1 << 20) : round % 3 == 1 ? 2048 : 40;
        Block b;
        for (int64_t& v : b) v = rng.i32_in(-range, range - 1);
        const MaskCase& m = MASKS[round % std::size(MASKS)];
        plant(b);
        ASSERT_EQ(transformed(m.word), reference_transform(b, m.rows_first, m.lines))
            << "round " << round << " mask " << std::hex << m.word;
    }
}

// A block whose last word is the stack word of the first pass's o (one
// outside the coefficient blocks) is transformed in guest memory: each line
// of the first pass stores its o there after reading its inputs and before
// its outputs, so line 7, or else the second pass, reads the last one.
TEST_F(Mvx6Transform, ABlockOverTheStackWordTakesEveryStore) {
    const uint32_t call_esp = call_lifted(0x47FB20, {.eax = 0x101, .esi = BLOCK}).call_esp;
    const uint32_t over = call_esp - 16 - 4 * 63;  // below the pushed block address
    Seeded rng(0x5343);
    for (const MaskCase& m : MASKS) {
        Block b;
        for (int64_t& v : b) v = rng.i32_in(-2048, 2047);
        Block want = b;
        for (int pass = 0; pass < 2; ++pass) {
            const bool rows = (pass == 0) == m.rows_first;
            for (int l = 0; l < (pass == 0 ? m.lines : 8); ++l) {
                Line x;
                for (int i = 0; i < 8; ++i) x[i] = rows ? want[8 * l + i] : want[8 * i + l];
                if (pass == 0) want[63] = x[1] + x[7] + x[5] + x[3];
                const Line y = reference_pass(x);
                for (int i = 0; i < 8; ++i) (rows ? want[8 * l + i] : want[8 * i + l]) = y[i];
            }
        }
        for (uint32_t i = 0; i < 64; ++i) write_u32(over + 4 * i, static_cast<uint32_t>(b[i]));
        ASSERT_EQ(call_lifted(0x47FB20, {.eax = m.word, .esi = over}).call_esp, call_esp);
        Block out;
        for (uint32_t i = 0; i < 64; ++i) out[i] = s32(over + 4 * i);
        EXPECT_EQ(out, want) << std::hex << m.word;
    }
}

// The passes as the guest runs them on guest memory: inputs read, e0, e3,
// e1, e2 stored, o pushed and popped, e0..e3 read back, the outputs stored,
// the counter decremented in memory.
void guest_pass(uint32_t line, uint32_t stride, uint32_t o_word) {
    uint32_t x[8];
    for (uint32_t i = 0; i < 8; ++i) x[i] = read_u32(line + stride * i);
    const auto sar = [](uint32_t v, int n) { return static_cast<uint32_t>(static_cast<int32_t>(v) >> n); };
    const uint32_t s26 = x[2] + x[6], d26 = x[2] - x[6], r = sar(d26 + d26 + d26, 1) - s26;
    const uint32_t a0 = x[0] + x[4], a1 = x[0] - x[4];
    write_u32(MVX6_IDCT_EVEN, a0 + s26);
    write_u32(MVX6_IDCT_EVEN + 12, a0 - s26);
    write_u32(MVX6_IDCT_EVEN + 4, a1 + r);
    write_u32(MVX6_IDCT_EVEN + 8, a1 - r);
    const uint32_t s53 = x[5] + x[3], s17 = x[1] + x[7], d53 = x[5] - x[3], d17 = x[1] - x[7];
    write_u32(o_word, s17 + s53);
    const uint32_t z = s17 - s53, q = d17 + d53, m = sar(z + z + z, 1);
    const uint32_t p = sar(17 * d17 - 30 * q, 4), c = sar(30 * q - 40 * d53, 4);
    const uint32_t o = read_u32(o_word);
    const uint32_t t6 = c - o, t5 = m - t6, t4 = p + t5;
    uint32_t e[4];
    for (uint32_t i = 0; i < 4; ++i) e[i] = read_u32(MVX6_IDCT_EVEN + 4 * i);
    const uint32_t out[8][2] = {{0, e[0] + o}, {7, e[0] - o}, {1, e[1] + t6}, {6, e[1] - t6},
                                {2, e[2] + t5}, {5, e[2] - t5}, {3, e[3] - t4}, {4, e[3] + t4}};
    for (const auto& w : out) write_u32(line + stride * w[0], w[1]);
}

// Both passes of the block at `at` on guest memory, each counting its lines
// in the counter word; answers the lines each pass ran.
std::array<uint32_t, 2> guest_transform(uint32_t at, const MaskCase& m, uint32_t o_word, uint32_t o_word_second) {
    std::array<uint32_t, 2> ran{};
    const auto passes = [&](uint32_t lines, uint32_t step, uint32_t stride, uint32_t o, uint32_t& count) {
        mvx6_loop_counter.set(lines);
        uint32_t line = at;
        do {
            guest_pass(line, stride, o);
            line += step;
            ++count;
            mvx6_loop_counter.set(mvx6_loop_counter.get() - 1);
        } while (mvx6_loop_counter.get() != 0);
    };
    passes(static_cast<uint32_t>(m.lines), m.rows_first ? 32 : 4, m.rows_first ? 4 : 32, o_word, ran[0]);
    mvx6_loop_counter.set(8);
    passes(8, m.rows_first ? 4 : 32, m.rows_first ? 32 : 4, o_word_second, ran[1]);
    return ran;
}

struct Region {
    uint32_t at, size;
};
std::vector<std::vector<uint8_t>> snapshot(const std::vector<Region>& rs) {
    std::vector<std::vector<uint8_t>> out;
    for (const Region& r : rs) out.emplace_back(guest_ptr(r.at), guest_ptr(r.at) + r.size);
    return out;
}
void restore(const std::vector<Region>& rs, const std::vector<std::vector<uint8_t>>& bytes) {
    for (size_t i = 0; i < rs.size(); ++i) std::memcpy(guest_ptr(rs[i].at), bytes[i].data(), rs[i].size);
}

// Blocks that reach the words a pass writes besides its line by one byte:
// the first byte on the scratch's last, the last byte on the stack word of
// o.
TEST_F(Mvx6Transform, BlocksOverTheRangesEndsTakeEveryStore) {
    const uint32_t call_esp = call_lifted(0x47FB20, {.eax = 0x101, .esi = BLOCK}).call_esp;
    // o's stack word: below the two pushed words in the first pass, below
    // the return address once they are popped.
    const uint32_t o_word = call_esp - 16, o_word_second = call_esp - 8;
    // A block that reaches the scratch or the line counter from below
    // stores over the counter's upper bytes, and runs on for ever as the
    // guest would.
    const uint32_t blocks[] = {MVX6_IDCT_EVEN + 15, o_word + 1 - 256};
    Seeded rng(0x52414E47);
    for (const uint32_t at : blocks)
    for (const MaskCase& m : MASKS) {
        SCOPED_TRACE(testing::Message() << std::hex << "block at " << at << " mask " << m.word);
        // The codec's data, the block and the 16 bytes below it (the stack
        // words above it are the call's), the two stack words of o.
        const std::vector<Region> rs = {{0x4AA000, 0x19000}, {at - 16, 256 + 16}, {o_word, 4}, {o_word_second, 4}};
        for (uint32_t i = 0; i < 64; ++i) write_u32(at + 4 * i, static_cast<uint32_t>(rng.i32_in(-2048, 2047)));
        const auto before = snapshot(rs);
        guest_transform(at, m, o_word, o_word_second);
        const auto want = snapshot(rs);
        restore(rs, before);
        ASSERT_EQ(call_lifted(0x47FB20, {.eax = m.word, .esi = at}).call_esp, call_esp);
        const auto lifted = snapshot(rs);
        for (size_t i = 0; i < rs.size(); ++i) EXPECT_TRUE(lifted[i] == want[i]) << "region " << i;
    }
}

// A block whose last word is the line counter: line 7 of each pass stores
// over the count, and the decrement counts on from what it stored. Rows
// first (0x8101); row 7 = (3, 0, .., 0) meets the count at 1 and stores 2,
// so rows 0..8 run, the ninth over the words past the block; row 0 = 9
// spreads to 9 along its row, so column 7 = (9, 0, .., 0) meets the count
// at 1 and stores 8: fifteen columns, the last seven down from rows 1..8.
TEST_F(Mvx6Transform, ABlockEndingOnTheLineCounterRunsTheLinesItStores) {
    const uint32_t call_esp = call_lifted(0x47FB20, {.eax = 0x101, .esi = BLOCK}).call_esp;
    const uint32_t o_word = call_esp - 16, o_word_second = call_esp - 8;
    constexpr uint32_t AT = 0x4AC868;
    ASSERT_EQ(AT + 4 * 63, mvx6_loop_counter.va);
    const std::vector<Region> rs = {{0x4AA000, 0x19000}, {o_word, 4}, {o_word_second, 4}};
    for (uint32_t i = 0; i < 64; ++i) write_u32(AT + 4 * i, 0);
    write_u32(AT, 9);
    write_u32(AT + 32 * 7, 3);
    // Words past the block that the ninth row and the last columns take in.
    for (uint32_t i = 0; i < 8; ++i) write_u32(AT + 256 + 4 * i, 5 * i + 1);
    const auto before = snapshot(rs);
    const std::array<uint32_t, 2> ran = guest_transform(AT, {0x8101, true, 8}, o_word, o_word_second);
    EXPECT_EQ(ran, (std::array<uint32_t, 2>{9, 15}));
    const auto want = snapshot(rs);
    restore(rs, before);
    ASSERT_EQ(call_lifted(0x47FB20, {.eax = 0x8101, .esi = AT}).call_esp, call_esp);
    const auto lifted = snapshot(rs);
    for (size_t i = 0; i < rs.size(); ++i) EXPECT_TRUE(lifted[i] == want[i]) << "region " << i;
    EXPECT_EQ(mvx6_loop_counter.get(), 0u);
}

// The words a pass writes besides its line: the even half of its inputs in
// the scratch and o on the stack below the two pushed words; the last
// line of each pass group is what stays.
TEST_F(Mvx6Transform, LastLinesLeaveTheScratchAndStackWords) {
    const auto even_and_o = [](const Line& x) {
        const int64_t s26 = x[2] + x[6], a0 = x[0] + x[4], a1 = x[0] - x[4], r = fl(3 * (x[2] - x[6]), 1) - s26;
        return std::array<uint32_t, 5>{static_cast<uint32_t>(a0 + s26), static_cast<uint32_t>(a1 + r),
                                       static_cast<uint32_t>(a1 - r), static_cast<uint32_t>(a0 - s26),
                                       static_cast<uint32_t>(x[1] + x[7] + x[5] + x[3])};
    };
    Block b;
    for (int i = 0; i < 64; ++i) b[i] = ((i * 53) % 31 - 15) * 9 - (i % 5);
    for (const bool rows_first : {false, true}) {
        // Columns first over columns 0..5 (byte 0x3F), or rows over rows 0..5.
        const uint32_t mask = rows_first ? 0x3F7F : 0x7F3F;
        Block mid = b;
        for (int l = 0; l < 6; ++l) {
            Line x;
            for (int i = 0; i < 8; ++i) x[i] = rows_first ? b[8 * l + i] : b[8 * i + l];
            const Line y = reference_pass(x);
            for (int i = 0; i < 8; ++i) (rows_first ? mid[8 * l + i] : mid[8 * i + l]) = y[i];
        }
        Line first, second;
        for (int i = 0; i < 8; ++i) {
            first[i] = rows_first ? b[40 + i] : b[8 * i + 5];
            second[i] = rows_first ? mid[8 * i + 7] : mid[56 + i];
        }
        plant(b);
        write_u32(BLOCK - 4, 0x11111111);
        write_u32(BLOCK + 256, 0x22222222);
        const GuestCall r = call_lifted(0x47FB20, {.eax = mask, .esi = BLOCK});
        const auto want = even_and_o(second);
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(read_u32(MVX6_IDCT_EVEN + 4 * i), want[i]) << rows_first;
        EXPECT_EQ(read_u32(r.call_esp - 8), want[4]) << rows_first;
        EXPECT_EQ(read_u32(r.call_esp - 12), BLOCK);
        EXPECT_EQ(read_u32(r.call_esp - 16), even_and_o(first)[4]) << rows_first;
    }
    // A lone column: the spread leaves the first pass's words.
    plant(b);
    const GuestCall r = call_lifted(0x47FB20, {.eax = 0x0201, .esi = BLOCK});
    Line col0;
    for (int i = 0; i < 8; ++i) col0[i] = b[8 * i];
    const auto want = even_and_o(col0);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(read_u32(MVX6_IDCT_EVEN + 4 * i), want[i]);
    EXPECT_EQ(read_u32(r.call_esp - 8), 1u);  // the pushed mask byte
    EXPECT_EQ(read_u32(r.call_esp - 16), want[4]);
}

TEST_F(Mvx6Transform, ZeroMaskByteCountsAsLineZero) {
    // Row byte 0: rows go first over row 0 alone, whatever ecx held, and
    // the other rows take row 0's values; nothing outside the block moves.
    Block b{};
    b[1] = 16;
    b[63] = 77;
    plant(b);
    const Block out = transformed(0x0002, 20);
    const Line row = reference_pass({0, 16, 0, 0, 0, 0, 0, 0});
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) EXPECT_EQ(out[8 * r + c], row[c]);
    transformed(0x0200, 20);  // column byte 0: columns first, one line
}

class Mvx6Colour : public Mvx6Test {
  protected:
    void SetUp() override {
        Mvx6Test::SetUp();
        plant_scan(true);
        call_lifted(0x47EB70, {});
        call_lifted(0x47EC48, {});
        fill_frames();
        mvx6_extra_frame.set(0);
    }
    static void samples(int32_t y, int32_t u, int32_t v) {
        for (uint32_t k = 0; k < 64; ++k) {
            write_u32(MVX6_COEF_BLOCKS + 4 * k, static_cast<uint32_t>(y));
            write_u32(MVX6_COEF_BLOCKS + 256 + 4 * k, static_cast<uint32_t>(u));
            write_u32(MVX6_COEF_BLOCKS + 512 + 4 * k, static_cast<uint32_t>(v));
        }
    }
    uint16_t convert(int32_t y, int32_t u, int32_t v) {
        samples(y, u, v);
        const GuestCall r = call_lifted(0x47F814, {.edi = DEST + 2560});
        EXPECT_EQ(r.esi, DEST + 2560);
        EXPECT_EQ(r.esp, r.call_esp);
        return read_u16(DEST + 2560);
    }
};

TEST_F(Mvx6Colour, PixelsOfBothFormats) {
    EXPECT_EQ(convert(0, 0, 0), 0x8410);
    EXPECT_EQ(convert(2047, 0, 0), 0xFFDF);
    EXPECT_EQ(convert(-2048, 0, 0), 0);
    EXPECT_EQ(convert(0, 0, -2048), 0x0730);
    EXPECT_EQ(convert(0, -2048, 0), 0x8540);
    // V = -1 shifts to -1 (r = 0), V = -17 to -2 (r = -2): R = 126 >> 2 = 31, G = 129 >> 2 = 32.
    EXPECT_EQ(convert(0, 0, -1), 0x8410);
    EXPECT_EQ(convert(0, 0, -17), (15u << 11) | (32u << 5) | 16u);
    call_lifted(0x47ECEC, {});
    EXPECT_EQ(convert(0, 0, 0), 0x4210);
    EXPECT_EQ(convert(2047, 0, 0), 0x7FDF);
}

TEST_F(Mvx6Colour, OutOfRangeSamplesKeepToTheTables) {
    EXPECT_EQ(convert(40000, 0, 0), 0xFFDF);
    EXPECT_EQ(convert(INT32_MAX, 0, 0), convert(0x7FFF0, 0, 0));
    // V >> 4 held at -256 (r = -408): R = -70 held at -64 (0), G = 83 (62), B = 32.
    EXPECT_EQ(convert(0, 0, -100000), 0x07D0);
    EXPECT_EQ(convert(0, INT32_MIN, INT32_MIN), convert(0, -4096 * 16, -4096 * 16));
}

TEST_F(Mvx6Colour, RowsAndTheExtraFrame) {
    for (uint32_t k = 0; k < 64; ++k) {
        write_u32(MVX6_COEF_BLOCKS + 4 * k, (k * 64) - 2048);
        write_u32(MVX6_COEF_BLOCKS + 256 + 4 * k, 0);
        write_u32(MVX6_COEF_BLOCKS + 512 + 4 * k, 0);
    }
    const uint32_t at = DEST + 1280 * 8 + 32;
    call_lifted(0x47F814, {.edi = at});
    for (uint32_t i = 0; i < MVX6_FRAME_BYTES; i += 2) {
        const uint32_t rel = i - (at - DEST);
        const bool inside = i >= at - DEST && rel / 1280 < 8 && rel % 1280 < 16;
        if (!inside) ASSERT_EQ(read_u16(DEST + i), old_px(i)) << i;
    }
    const uint16_t pixel0 = read_u16(at), pixel8 = read_u16(at + 1280);
    EXPECT_NE(pixel0, pixel8);  // Y -2048 then Y -1536: the second row starts a row down
    EXPECT_EQ(read_u16(at + 16), old_px(at + 16 - DEST));

    // With an extra frame the 128 bytes appear there too.
    mvx6_extra_frame.set(REF);
    mvx6_extra_frame_delta.set(REF - DEST);
    call_lifted(0x47F814, {.edi = at});
    for (uint32_t r = 0; r < 8; ++r)
        for (uint32_t b = 0; b < 16; b += 2) EXPECT_EQ(read_u16(at - DEST + REF + 1280 * r + b), read_u16(at + 1280 * r + b));
    EXPECT_EQ(read_u16(at - DEST + REF + 16), ref_px(at - DEST + 16));

    // The wide entry: rows 4096 apart, no copy.
    fill_frames();
    call_lifted(0x47FA10, {.edi = DEST});
    EXPECT_EQ(read_u16(DEST + 4096), pixel8);
    EXPECT_EQ(read_u16(DEST + 1280), old_px(1280));
    EXPECT_EQ(read_u16(REF), ref_px(0));
}

// The Part's pixel loop on guest memory as it stands, a store at a time,
// from the tables the set-up built.
void reference_pixels(uint32_t dest, uint32_t pitch) {
    const auto at = [](uint32_t origin, int32_t i) { return read_u32(origin + 4 * static_cast<uint32_t>(i)); };
    for (uint32_t k = 0; k < 64; ++k) {
        const int32_t Y = static_cast<int32_t>(read_u32(MVX6_COEF_BLOCKS + 4 * k));
        const int32_t U = static_cast<int32_t>(read_u32(MVX6_COEF_BLOCKS + 256 + 4 * k));
        const int32_t V = static_cast<int32_t>(read_u32(MVX6_COEF_BLOCKS + 512 + 4 * k));
        const int32_t y = (Y >> 4) + 128, r = static_cast<int32_t>(at(MVX6_V_SCALE_ORIGIN, V >> 4));
        const int32_t g = static_cast<int32_t>(at(MVX6_U_THIRD_ORIGIN, U >> 4));
        const uint32_t pixel = at(MVX6_RED_FIELD_ORIGIN, (y + r) >> 2) | at(MVX6_BLUE_FIELD_ORIGIN, (y + (U >> 3)) >> 2) |
                               at(MVX6_GREEN_FIELD_ORIGIN, (y - (r >> 1) - g) >> 2);
        write_u16(dest + pitch * (k >> 3) + 2 * (k & 7), static_cast<uint16_t>(pixel));
    }
}

// Samples that differ in every lane, against the reference: rows into the
// frame (all 64 pixels made, then stored), and rows over the red and blue
// field tables, where each pixel is stored before the next is made and the
// later pixels of the block read the entries the first row overwrote.
TEST_F(Mvx6Colour, SamplesOfEveryLaneAndRowsOverTheTables) {
    struct Case {
        uint32_t va, pitch, dest;
    };
    const Case cases[] = {{0x47F814, MVX6_ROW_BYTES, DEST + 2560},
                          {0x47FA10, 4096, DEST},
                          {0x47F814, MVX6_ROW_BYTES, MVX6_RED_FIELD_ORIGIN + 4 * 32}};
    constexpr uint32_t DATA = 0x4AA000, DATA_SIZE = 0x19000;  // the codec's data, tables included
    Seeded rng(0x59555600);
    for (const Case& c : cases) {
        for (uint32_t k = 0; k < 64; ++k) {
            const int32_t y = rng.i32_in(-2048, 2047), u = rng.i32_in(-2048, 2047), v = rng.i32_in(-2048, 2047);
            // A few mid-grey pixels read the red entries 32..35 that the first row covers.
            write_i32(MVX6_COEF_BLOCKS + 4 * k, k % 9 == 4 ? 7 : y);
            write_i32(MVX6_COEF_BLOCKS + 256 + 4 * k, k % 9 == 4 ? -5 : u);
            write_i32(MVX6_COEF_BLOCKS + 512 + 4 * k, k % 9 == 4 ? 3 * static_cast<int32_t>(k) : v);
        }
        const std::vector<uint8_t> data(guest_ptr(DATA), guest_ptr(DATA) + DATA_SIZE);
        const std::vector<uint8_t> frame(guest_ptr(DEST), guest_ptr(DEST) + MVX6_FRAME_BYTES);
        reference_pixels(c.dest, c.pitch);
        const std::vector<uint8_t> want_data(guest_ptr(DATA), guest_ptr(DATA) + DATA_SIZE);
        const std::vector<uint8_t> want_frame(guest_ptr(DEST), guest_ptr(DEST) + MVX6_FRAME_BYTES);
        std::memcpy(guest_ptr(DATA), data.data(), DATA_SIZE);
        std::memcpy(guest_ptr(DEST), frame.data(), MVX6_FRAME_BYTES);
        call_lifted(c.va, {.edi = c.dest});
        EXPECT_EQ(std::memcmp(guest_ptr(DATA), want_data.data(), DATA_SIZE), 0) << std::hex << c.dest;
        EXPECT_EQ(std::memcmp(guest_ptr(DEST), want_frame.data(), MVX6_FRAME_BYTES), 0) << std::hex << c.dest;
        std::memcpy(guest_ptr(DATA), data.data(), DATA_SIZE);  // the tables as built, for the next case
    }
}

std::vector<uint32_t> returns_seen;
void spy_coefficients() { returns_seen.push_back(read_u32(guest().esp)), sub_0047EF83(); }
void spy_transform() { returns_seen.push_back(read_u32(guest().esp)), sub_0047FB20(); }
void spy_colour() { returns_seen.push_back(read_u32(guest().esp)), sub_0047F814(); }
void spy_colour_wide() { returns_seen.push_back(read_u32(guest().esp)), sub_0047FA10(); }

TEST_F(Mvx6Colour, DriversWriteEightRunsAndKeepSixRegisters) {
    const std::vector<uint8_t> nibbles{1, 2, 15, 0, 3, 15, 15, 1, 15};  // DC only; 15 is the end code
    write_u32(MVX6_COEF_CODE_TABLE + 4 * 15, mvx6_coef_labels::end_code);
    for (uint32_t j = 0; j < 192; ++j) write_u32(MVX6_DEQUANT_TABLE + 4 * j, 16);
    mvx6_nibble_base.set(MVX6_NIBBLE_BUFFER);
    mvx6_nibble_refill_limit.set(MVX6_NIBBLE_BUFFER + 0x3E00);
    const StandIn a(mvx6_decode_coefficients, spy_coefficients), b(mvx6_inverse_transform, spy_transform);
    const StandIn c(mvx6_colour_convert_block, spy_colour), d(mvx6_colour_convert_block_wide, spy_colour_wide);
    struct Case {
        uint32_t va, pitch;
        std::vector<uint32_t> returns;
    };
    const Case cases[] = {{0x47FA94, 1280, {0x47FAA0, 0x47FAAF, 0x47FABE, 0x47FACD, 0x47FAD3}},
                          {0x47FADA, 4096, {0x47FAE6, 0x47FAF5, 0x47FB04, 0x47FB13, 0x47FB19}}};
    for (const Case& k : cases) {
        fill_frames();
        for (size_t i = 0; i < nibbles.size(); ++i) write_u8(MVX6_NIBBLE_BUFFER + static_cast<uint32_t>(i), nibbles[i]);
        mvx6_nibble_read.set(MVX6_NIBBLE_BUFFER);
        returns_seen.clear();
        const uint32_t at = DEST + 16 * 5;
        const GuestCall in{.eax = at, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(k.va, in);
        expect_registers_kept(in, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        EXPECT_EQ(returns_seen, k.returns);
        // Levels 0x12, 0x03 and -15 times 16: one flat colour.
        samples(0x12 * 16, 3 * 16, -15 * 16);
        call_lifted(0x47FA10, {.edi = DEST + 0x40000});
        const uint16_t flat = read_u16(DEST + 0x40000);
        for (uint32_t i = 0; i < 0x40000; i += 2) {
            const uint32_t rel = i - 16 * 5;
            const bool inside = i >= 16 * 5 && rel % k.pitch < 16 && rel / k.pitch < 8;
            ASSERT_EQ(read_u16(DEST + i), inside ? flat : old_px(i)) << i;
        }
    }
}
}  // namespace
