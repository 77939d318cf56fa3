// The MVX5 decoder against planted tables: a mode table naming family
// entries and the exit, op tables naming the handlers under test, count and
// displacement tables of the test's own, two adjacent frames of known pixels.
#include <cstring>
#include <vector>

#include "game/movie/mvx5/mvx5.h"
#include "game/movie/player/payload.h"
#include "runtime/memory/guest_memory.h"
#include "tests/guest_fixture.h"

namespace {
using namespace mvx5_labels;

constexpr uint32_t REF = TEST_SCRATCH;
constexpr uint32_t TGT = TEST_SCRATCH + MVX5_FRAME_BYTES;
constexpr uint32_t CHUNK = TEST_SCRATCH + 0x70000;
constexpr uint32_t PAYLOAD = CHUNK + 8;

// Mode numbers of the planted mode table.
enum Mode : uint8_t {
    M_EXIT = 1, M_F1_TGT, M_F1_REF, M_F2_TGT, M_F2_REF, M_F3, M_F4_T12, M_F4_T3, M_F5_T0, M_F6_T0,
};
// Opcodes of the planted op tables (the same in every family).
enum Op : uint8_t { OP_RUN = 1, OP_COLUMN, OP_LITERALS, OP_END, OP_BLOCK = 0x20 };

uint8_t ref_px(uint32_t off) { return static_cast<uint8_t>(off * 7 + 3); }
uint8_t old_px(uint32_t off) { return static_cast<uint8_t>(off * 13 + 5); }

constexpr uint32_t OP_TABLES[6] = {MVX5_OP_TABLE_F1, MVX5_OP_TABLE_F2, MVX5_OP_TABLE_F3,
                                   MVX5_OP_TABLE_F4, MVX5_OP_TABLE_F5, MVX5_OP_TABLE_F6};

class Mvx5Test : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        scratch();
        commit(0x4A4000, 0x7000);
        commit(0x60C000, 0x1000);
        movie_frame_current.set(REF);
        movie_frame_previous.set(TGT);
        for (uint32_t i = 0; i < MVX5_FRAME_BYTES; ++i) {
            write_u8(REF + i, ref_px(i));
            write_u8(TGT + i, old_px(i));
        }
        const uint32_t modes[] = {0, frame_exit, f1_target, f1_reference, f2_target, f2_reference, f3_entry,
                                  f4_header[12], f4_header[3], f5_header[0], f6_header[0]};
        for (uint32_t m = 0; m < MVX5_MODE_COUNT; ++m)
            write_u32(MVX5_MODE_TABLE + 4 * m, m < std::size(modes) ? modes[m] : frame_exit);
        for (uint32_t fam = 0; fam < 6; ++fam) {
            for (uint32_t op = 0; op < 256; ++op) write_u32(OP_TABLES[fam] + 4 * op, frame_exit);
            set_op(fam, OP_RUN, ref_run[fam]);
            set_op(fam, OP_COLUMN, literal_column[fam]);
            set_op(fam, OP_LITERALS, literal_run[fam]);
            set_op(fam, OP_END, group_end[fam]);
        }
        for (uint32_t i = 0; i < 32; ++i)
            for (uint32_t t : {MVX5_COUNT_TABLE_2ROW, MVX5_COUNT_TABLE_3ROW, MVX5_COUNT_TABLE_4ROW})
                write_u32(t + 4 * i, i);
        for (uint32_t k = 0; k < 16; ++k)
            for (uint32_t i = 0; i < 256; ++i) write_u32(mvx5_disp_table_at(k) + 4 * i, i - 128);
    }
    static void set_op(uint32_t fam, uint32_t op, uint32_t label) { write_u32(OP_TABLES[fam] + 4 * op, label); }

    GuestCall decode(const std::vector<uint8_t>& payload) {
        write_u32(CHUNK, static_cast<uint32_t>(payload.size() + 8));
        write_u32(CHUNK + 4, 'V' << 8 | 'I');
        for (size_t i = 0; i < payload.size(); ++i) write_u8(PAYLOAD + static_cast<uint32_t>(i), payload[i]);
        for (uint32_t i = 0; i < 8; ++i) write_u8(PAYLOAD + static_cast<uint32_t>(payload.size()) + i, 0xEE);
        payload_set_extent(PAYLOAD, PAYLOAD + static_cast<uint32_t>(payload.size()));
        const GuestCall in{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7, .stack = {PAYLOAD}};
        const GuestCall r = call_lifted(0x44E9B0, in);
        expect_registers_kept(in, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        return r;
    }
    static void reset() {
        for (uint32_t i = 0; i < MVX5_FRAME_BYTES; ++i) write_u8(TGT + i, old_px(i));
    }
    static uint8_t at(uint32_t r, uint32_t c) { return read_u8(TGT + 640 * r + c); }
    // Every target pixel from offset `from` on still holds its old value.
    static bool untouched_from(uint32_t from) {
        for (uint32_t i = from; i < MVX5_FRAME_BYTES; ++i)
            if (read_u8(TGT + i) != old_px(i)) return false;
        return true;
    }
};

TEST_F(Mvx5Test, ExitAsFirstModeWritesNothing) {
    decode({0, M_EXIT});
    EXPECT_TRUE(untouched_from(0));
    EXPECT_EQ(mvx5_ref_offset.get(), REF - TGT);
    EXPECT_EQ(mvx5_ref_base_biased.get(), REF - TGT - 0x8000);
    EXPECT_EQ(mvx5_target_base_biased.get(), 0xFFFF0000u);
    EXPECT_EQ(mvx5_target_offset.get(), 0u);
}

TEST_F(Mvx5Test, BasicCodesInEveryFamily) {
    const uint8_t entries[6] = {M_F1_REF, M_F2_REF, M_F3, M_F4_T3, M_F5_T0, M_F6_T0};
    const uint32_t rows[6] = {2, 3, 4, 2, 3, 4};
    for (int fam = 0; fam < 6; ++fam) {
        SCOPED_TRACE(fam);
        const uint32_t R = rows[fam];
        // run of 7, a literal column, a literal run of 2, a fill of 3, then the group end
        std::vector<uint8_t> p = {0, entries[fam], OP_RUN, 6, OP_COLUMN};
        for (uint32_t r = 0; r < R; ++r) p.push_back(static_cast<uint8_t>(0x40 + r));
        p.insert(p.end(), {OP_LITERALS, 0});
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t r = 0; r < R; ++r) p.push_back(static_cast<uint8_t>(0x50 + 8 * c + r));
        p.insert(p.end(), {OP_END, 0, 2, 0x77, OP_END, M_EXIT});
        decode(p);
        for (uint32_t r = 0; r < R; ++r) {
            for (uint32_t c = 0; c < 7; ++c) EXPECT_EQ(at(r, c), ref_px(640 * r + c));
            EXPECT_EQ(at(r, 7), 0x40 + r);
            EXPECT_EQ(at(r, 8), 0x50 + r);
            EXPECT_EQ(at(r, 9), 0x58 + r);
            for (uint32_t c = 10; c < 13; ++c) EXPECT_EQ(at(r, c), 0x77);
            EXPECT_EQ(at(r, 13), old_px(640 * r + 13));
        }
        EXPECT_TRUE(untouched_from(640 * R));
        for (uint32_t i = 0; i < MVX5_FRAME_BYTES; ++i) write_u8(TGT + i, old_px(i));
    }
}

TEST_F(Mvx5Test, LongRunsAndFillsCrossTheRowEnd) {
    // reference run of 256 from column 600 and a literal run of 257 in F1
    std::vector<uint8_t> p = {0, M_F1_REF, OP_LITERALS, 255};
    for (uint32_t c = 0; c < 257; ++c) p.insert(p.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(~c)});
    p.insert(p.end(), {OP_RUN, 255, OP_END, 0, 255, 0x33, OP_END, M_EXIT});
    decode(p);
    EXPECT_EQ(at(0, 256), 0);
    EXPECT_EQ(at(1, 256), 0xFF);
    EXPECT_EQ(at(0, 257), ref_px(257));
    EXPECT_EQ(at(0, 512), ref_px(512));
    EXPECT_EQ(at(1, 512), ref_px(640 + 512));
    EXPECT_EQ(at(0, 513), 0x33);
    EXPECT_EQ(at(1, 128), 0x33);  // 256 filled columns run on into the next row
    EXPECT_EQ(at(2, 128), 0x33);
    EXPECT_EQ(at(2, 129), old_px(1280 + 129));
}

TEST_F(Mvx5Test, GroupEndsMoveDownAndSwitchFamilies) {
    // an F2 row group of one fill over 640 columns (three fills), then F1
    std::vector<uint8_t> p = {0, M_F2_REF, OP_END, 0, 255, 1, OP_END, 0, 255, 2, OP_END, 0, 127, 3,
                              OP_END, M_F1_REF, OP_COLUMN, 9, 8, OP_END, M_EXIT};
    decode(p);
    EXPECT_EQ(at(2, 639), 3);
    EXPECT_EQ(at(3, 0), 9);
    EXPECT_EQ(at(4, 0), 8);
    EXPECT_EQ(at(3, 1), old_px(640 * 3 + 1));
}

// d = 0xFFFF with the target base reads the byte just before P; d = 0x8000
// with the reference base the same place in the reference frame.
TEST_F(Mvx5Test, ThreeByteBases) {
    set_op(0, OP_BLOCK, 0x44ED02);  // identity, one column
    decode({0, M_F1_TGT, OP_COLUMN, 0xA1, 0xA2, OP_BLOCK, 0xFF, 0xFF, OP_END, M_EXIT});
    EXPECT_EQ(at(0, 1), 0xA1);
    EXPECT_EQ(at(1, 1), 0xA2);
    decode({0, M_F1_REF, OP_COLUMN, 1, 2, OP_BLOCK, 0x00, 0x80, OP_END, M_EXIT});
    EXPECT_EQ(at(0, 1), ref_px(1));
    EXPECT_EQ(at(1, 1), ref_px(641));
    // d = 0 with the target base lies 65,536 bytes back: row 102, column 256 above P
    reset();
    std::vector<uint8_t> p = {0, M_F1_REF};
    for (int g = 0; g < 102; ++g) p.insert(p.end(), {OP_END, M_F1_REF});
    p.insert(p.end(), {OP_END, M_F1_TGT, OP_RUN, 255, OP_BLOCK, 0x00, 0x00, OP_END, M_EXIT});
    decode(p);
    EXPECT_EQ(at(103, 256), old_px(640));
    EXPECT_EQ(at(104, 256), old_px(1280));
}

TEST_F(Mvx5Test, TwoByteTablesSwitchBase) {
    // F4 table 12 (target frame, entry i - 128) then F4 table 3 (reference frame)
    set_op(3, OP_BLOCK, 0x44ED02 + F4_TWIN);
    decode({0, M_F4_T12, OP_COLUMN, 0xB1, 0xB2, OP_BLOCK, 127, OP_END, M_F4_T3, OP_BLOCK, 128 + 5, OP_END,
            M_EXIT});
    EXPECT_EQ(at(0, 1), 0xB1);
    EXPECT_EQ(at(1, 1), 0xB2);
    EXPECT_EQ(at(2, 2), ref_px(640 * 2 + 7));  // the second group starts on row 1, column 2
}

struct RowWiseCase {
    uint32_t label;  // F1 entry
    uint32_t width;
    int v, h;
};

TEST_F(Mvx5Test, TwoRowBlocksInFourOrientations) {
    const RowWiseCase cases[] = {
        {0x44ED02, 1, 1, 1},   {0x44EBC2, 4, 1, 1},   {0x44ECD2, 13, 1, 1},  {0x44EBD7, 15, 1, 1},
        {0x44EB92, 16, 1, 1},  {0x44EAF2, 56, 1, 1},  {0x44EFD9, 1, 1, -1},  {0x44EE4E, 15, 1, -1},
        {0x44ED15, 56, 1, -1}, {0x44F0E3, 4, -1, 1},  {0x44F0FB, 15, -1, 1}, {0x44F529, 13, -1, -1},
        {0x44F26F, 56, -1, -1}, {0x44EC29, 38, 1, 1},
    };
    for (int twin = 0; twin < 2; ++twin) {
        for (const RowWiseCase& k : cases) {
            SCOPED_TRACE(k.label);
            // at row 10 column 100 of the reference frame: d = 0x8000 + 10 * 640 + 100 from P = row 0 column 1
            set_op(twin ? 3 : 0, OP_BLOCK, k.label + (twin ? F4_TWIN : 0));
            write_u32(mvx5_disp_table_at(3) + 4 * 7, 640 * 10 + 99);
            std::vector<uint8_t> p = {0, twin ? uint8_t{M_F4_T3} : uint8_t{M_F1_REF}, OP_COLUMN, 0, 0};
            const uint32_t d = 0x8000 + 640 * 10 + 99;
            if (twin) p.insert(p.end(), {OP_BLOCK, 7});
            else p.insert(p.end(), {OP_BLOCK, static_cast<uint8_t>(d), static_cast<uint8_t>(d >> 8)});
            p.insert(p.end(), {OP_COLUMN, 0xC1, 0xC2, OP_END, M_EXIT});
            decode(p);
            const uint32_t s = 640 * 10 + 100;
            for (uint32_t r = 0; r < 2; ++r)
                for (uint32_t c = 0; c < k.width; ++c)
                    ASSERT_EQ(at(r, 1 + c), ref_px(s + 640 * k.v * static_cast<int>(r) + k.h * static_cast<int>(c)))
                        << r << "," << c;
            EXPECT_EQ(at(0, 1 + k.width), 0xC1);  // edi and the code pointer moved on
            EXPECT_EQ(at(1, 1 + k.width), 0xC2);
        }
    }
}

TEST_F(Mvx5Test, IdentityOverlapReadsEachStepBeforeWriting) {
    // S = P - 1 in the target frame, W = 8: Z a b c d e f g h -> Z Z a b c c e f g
    set_op(0, OP_BLOCK, 0x44EBB2);
    decode({0, M_F1_TGT, OP_RUN, 8, OP_BLOCK, 0xFF, 0xFF, OP_END, M_EXIT});
    for (uint32_t r = 0; r < 2; ++r) {
        const uint32_t z = 640 * r + 8;
        EXPECT_EQ(at(r, 9), ref_px(z));
        EXPECT_EQ(at(r, 10), old_px(z + 1));
        EXPECT_EQ(at(r, 12), old_px(z + 3));
        EXPECT_EQ(at(r, 13), old_px(z + 3));  // the second step reads column 12 as the first wrote it
        EXPECT_EQ(at(r, 16), old_px(z + 7));
    }
}

struct TransposedCase {
    uint32_t label;
    uint32_t fam;  // 0, 1 or 2
    uint32_t opcode_count;
    uint32_t width;
    int sv, sh;
};

TEST_F(Mvx5Test, TransposedAndCountedBlocks) {
    const TransposedCase cases[] = {
        {0x44F587, 0, 1, 4, 1, 1},    {0x44F5DA, 0, 1, 7, 1, 1},   {0x44F85C, 0, 1, 5, -1, 1},
        {0x44F90F, 0, 1, 7, 1, -1},   {0x44FA5C, 0, 2, 8, -1, -1}, {0x44F69C, 0, 1, 2, 1, 1},
        {0x4502E3, 1, 2, 8, 1, 1},    {0x450A6D, 1, 1, 1, -1, -1}, {0x4511E6, 2, 1, 4, 1, 1},
        {0x4519C7, 2, 1, 5, -1, -1},  {0x451671, 2, 1, 7, 1, -1},
    };
    const uint8_t modes[3] = {M_F1_REF, M_F2_REF, M_F3};
    const uint32_t rows[3] = {2, 3, 4};
    for (const TransposedCase& k : cases) {
        SCOPED_TRACE(k.label);
        // opcode bits 5..7 do not change the count
        const uint8_t op = static_cast<uint8_t>(0xE0 | k.opcode_count);
        set_op(k.fam, op, k.label);
        const uint32_t s = 640 * 40 + 300;
        const uint32_t d = k.fam == 2 ? 0x8000 + s : 0x8000 + s;
        decode({0, modes[k.fam], op, static_cast<uint8_t>(d), static_cast<uint8_t>(d >> 8), OP_COLUMN, 1, 2, 3,
                4, OP_END, M_EXIT});
        for (uint32_t r = 0; r < rows[k.fam]; ++r)
            for (uint32_t c = 0; c < k.width; ++c)
                ASSERT_EQ(at(r, c), ref_px(s + 640 * k.sv * static_cast<int>(c) + k.sh * static_cast<int>(r)))
                    << r << "," << c;
        EXPECT_EQ(at(0, k.width), 1);
        for (uint32_t i = 0; i < MVX5_FRAME_BYTES; ++i) write_u8(TGT + i, old_px(i));
    }
}

TEST_F(Mvx5Test, ThreeRowRowWiseBlocks) {
    // F5 twin of flipped 4n + 3 with n = 1: W = 7, rows upward from S
    set_op(4, 0x21, 0x45004F + F5_TWIN);
    write_u32(mvx5_disp_table_at(0) + 4 * 9, 640 * 20 + 50);
    decode({0, M_F5_T0, 0x21, 9, OP_END, M_EXIT});
    const uint32_t s = 640 * 20 + 50;
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 7; ++c) EXPECT_EQ(at(r, c), ref_px(s - 640 * r + c));
    EXPECT_EQ(at(0, 7), old_px(7));
}

// Each bad stream ends the frame with the registers restored and nothing
// outside the target frame written.
TEST_F(Mvx5Test, BadStreamsEndTheFrame) {
    const uint8_t before_ref = read_u8(REF + MVX5_FRAME_BYTES - 1);
    decode({0, 48});
    EXPECT_TRUE(untouched_from(0));
    decode({0, M_F1_REF, OP_COLUMN, 5, 6, OP_END, 48, OP_COLUMN, 1, 1});
    EXPECT_EQ(at(0, 0), 5);
    EXPECT_EQ(at(1, 0), 6);
    EXPECT_TRUE(untouched_from(641));
    reset();

    // count 0 counts as 2^32
    set_op(0, 0x40, 0x44F587);
    decode({0, M_F1_REF, 0x40, 0, 0x80, OP_END, M_EXIT});
    EXPECT_TRUE(untouched_from(0));

    // a block past the target frame's end: fill to the last group's last column
    set_op(2, OP_BLOCK, 0x450BC2);
    std::vector<uint8_t> p = {0, M_F1_REF};
    for (int g = 0; g < 150; ++g) p.insert(p.end(), {OP_END, M_F1_REF});
    p.insert(p.end(), {OP_END, M_F3, OP_RUN, 255, OP_RUN, 255, OP_RUN, 123, OP_BLOCK, 0x00, 0x80, OP_END, M_EXIT});
    decode(p);
    EXPECT_EQ(read_u8(REF + MVX5_FRAME_BYTES - 1), before_ref);
    EXPECT_EQ(read_u8(TGT + 640 * 300 + 636), old_px(640 * 300 + 636));

    // a source before the reference frame
    decode({0, M_F3, OP_BLOCK, 0x00, 0x00, OP_END, M_EXIT});
    EXPECT_EQ(at(0, 0), old_px(0));

    // a literal run past the payload
    decode({0, M_F1_REF, OP_LITERALS, 3, 1, 2, 3});
    EXPECT_EQ(at(0, 0), old_px(0));

    // a target inside the decoder that is no label
    set_op(0, 0x41, 0x44FFF6);
    capture_stderr_begin();
    decode({0, M_F1_REF, 0x41, 0, 0x80, OP_END, M_EXIT});
    EXPECT_NE(capture_stderr_end().find("ITAIL: unresolved VA 0x0044FFF6 from 0x0044E9B0"), std::string::npos);
}

// The player's recorded extent bounds the body whatever the 8 bytes before
// it say: a chunk header that wrapped in the stream's ring does not lie
// before its body.
TEST_F(Mvx5Test, TheRecordedExtentBoundsTheBody) {
    const std::vector<uint8_t> p = {0, M_F1_REF, OP_LITERALS, 3, 1, 2, 3, OP_END, M_EXIT};
    write_u32(CHUNK, 0x100);
    for (size_t i = 0; i < p.size(); ++i) write_u8(PAYLOAD + static_cast<uint32_t>(i), p[i]);
    payload_set_extent(PAYLOAD, PAYLOAD + 7);  // the literal run passes its end
    const GuestCall in{.ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7, .stack = {PAYLOAD}};
    expect_registers_kept(in, call_lifted(0x44E9B0, in), KEEP_ALL_BUT_EAX);
    EXPECT_EQ(at(0, 0), old_px(0));
}

// The exit code as the payload's last two bytes: the bytes past it read 0.
TEST_F(Mvx5Test, ExitAtThePayloadsEnd) {
    decode({0, M_F1_REF, OP_COLUMN, 4, 5, OP_END, M_EXIT});
    EXPECT_EQ(at(0, 0), 4);
    EXPECT_EQ(at(1, 0), 5);
}
}  // namespace
