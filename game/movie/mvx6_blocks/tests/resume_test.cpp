// The resume rows below the inter half and the intra path, over a frame pair
// between poisoned guard bands, with recording copy routines in the seven
// routine tables.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/movie/mvx6/mvx6.h"
#include "game/movie/mvx6_blocks/mvx6_blocks.h"
#include "game/movie/mvx6_blocks/tests/blocks_fixture.h"
#include "game/movie/player/payload.h"
#include "game/movie/player/player.h"
#include "tests/guest_fixture.h"
#include "tests/stand_ins.h"

namespace {
using namespace mvx6_test;

// 128 rows, one more than the 127 that the seven-bit row field of an intra copy code can reach
// upwards.
constexpr uint32_t GUARD = 128 * MVX6_ROW_BYTES;
constexpr uint32_t AREA = 0x1000000, REF = AREA + GUARD, DST = REF + MVX6_FRAME_BYTES;
constexpr uint32_t AREA_BYTES = 2 * GUARD + 2 * MVX6_FRAME_BYTES;
// One page each for the bit, code and motion streams. SetUp commits a fourth page past BODY_END
// and leaves it poisoned, so a read beyond the body would show as 0xF7 bytes if it were not turned
// into zeros.
constexpr uint32_t S1 = 0x1200000, S2 = 0x1201000, S3 = 0x1202000, BODY_END = 0x1203000;
// Two separate values: POISON must not turn up in the decoded frame, while FILL marks the bytes of
// it that no copy has touched.
constexpr uint8_t POISON = 0xF7, FILL = 0xEE;
constexpr uint32_t CALLER = 0x4802ED;

// A recording copy routine: routine k of table t at 0xE0000000 + 0x100 t
// + 0x10 k. It clobbers EAX..EDX (EBP too in the four largest shapes) and
// marks its destination piece.
struct Call {
    // What a copy routine met on entry. ret is the word at ESP, and stack1 and stack2 are the two
    // above it: the saved EBX, then the saved EBP or, in a run of 2x2 pieces, the piece number.
    uint32_t table, routine, esi, edi, edx, ret, stack1, stack2, ebx, ebp;
};
std::vector<Call> calls;
// Seven tables of eight entries, 0x20 bytes apart, in the shape order of SHAPE_BYTES. The table
// numbers used in the tests are positions in that order.
constexpr uint32_t TABLE_BASE = 0x4C06B8;
// Row widths in bytes at two bytes a pixel, so 8 pixels give 16. SHAPE_ROWS has the matching
// heights, and both must keep the order of the tables.
constexpr uint32_t SHAPE_BYTES[7] = {16, 8, 16, 8, 4, 8, 4};  // 8x8, 4x8, 8x4, 4x4, 2x4, 4x2, 2x2
constexpr uint32_t SHAPE_ROWS[7] = {8, 8, 4, 4, 4, 2, 2};
constexpr uint8_t MARK = 0x5A;
// Table 3, routine 5 is 0xE0000350. Eight routines use 0x80 of each 0x100 step, so the tables'
// addresses do not overlap.
constexpr uint32_t recorder_va(uint32_t t, uint32_t k) { return 0xE0000000u + 0x100 * t + 0x10 * k; }

template <uint32_t T, uint32_t K>
void recorder() {
    GuestContext& g = guest();
    // Taken before the clobbering below, which would otherwise replace the values under test.
    calls.push_back({T, K, g.esi, g.edi, g.edx, read_u32(g.esp), read_u32(g.esp + 4), read_u32(g.esp + 8), g.ebx,
                     g.ebp});
    // Marks the full extent of the shape, for example 2 rows of 4 bytes for table 6, so a test can
    // tell a piece that was copied from one that was skipped.
    for (uint32_t r = 0; r < SHAPE_ROWS[T]; ++r)
        for (uint32_t x = 0; x < SHAPE_BYTES[T]; ++x) write_u8(g.edi + r * MVX6_ROW_BYTES + x, MARK);
    g.eax = 0xA1, g.ebx = 0xB1, g.ecx = 0xC1, g.edx = 0xD1;
    // Tables 0 to 3 are the shapes whose callers must restore EBP from the stack. For the three
    // small shapes EBP stays as it was, and the tests expect callers to rely on that.
    if (T < 4) g.ebp = 0xBE;
    // Pops the return address alone; the words the caller saved above it are left for the caller
    // to remove.
    g.esp += 4;
}

// Expands into eight registrations, one for each K, because the routine number has to be a
// template argument of recorder.
template <uint32_t T, uint32_t... K>
void register_table(std::integer_sequence<uint32_t, K...>) {
    (lifted_register(recorder_va(T, K), recorder<T, K>), ...);
}
template <uint32_t... T>
int register_all(std::integer_sequence<uint32_t, T...>) {
    (register_table<T>(std::make_integer_sequence<uint32_t, 8>{}), ...);
    return 0;
}
// Initialising this constant is what registers the 56 recorders, before the tests run. The value
// itself is not used.
[[maybe_unused]] const int registered = register_all(std::make_integer_sequence<uint32_t, 7>{});

// Byte offsets of a block's 4x4 quarters: 8 is four pixels to the right, 5120 is four rows of 1280
// down.
constexpr uint32_t QUARTER[4] = {0, 8, 5120, 5128};

// What a stand-in for a direct callee saw.
struct Direct {
    uint32_t va, edx, ret, ebx, ebp;
};
std::vector<Direct> direct;
template <uint32_t VA>
void direct_spy() {
    GuestContext& g = guest();
    direct.push_back({VA, g.edx, read_u32(g.esp), g.ebx, g.ebp});
    // EBX and EBP are left alone since they carry the bit reader through the call. The other
    // registers are spoiled, so a caller that works out its second part number from what the first
    // call left in EDX passes a wrong one.
    g.eax = g.ecx = g.esi = g.edi = 0x77;
    g.edx = 0x99;
    stand_in_return();
}

class Mvx6Resume : public GuestTest {
  protected:
    // Builds the whole state afresh. Tests with case tables call it again inside their loops, so
    // that marks, stream pointers and recorded calls from one case do not reach the next.
    void SetUp() override {
        GuestTest::SetUp();
        plant_codec_tables();
        // Must come after plant_codec_tables, which fills the same tables with the addresses of
        // the real copy routines. Entry 5 of table 3, for instance, is at 0x4C072C and becomes
        // 0xE0000350.
        for (uint32_t t = 0; t < 7; ++t)
            for (uint32_t k = 0; k < 8; ++k) write_u32(TABLE_BASE + 0x20 * t + 4 * k, recorder_va(t, k));
        // Entry 5 is the second part of quarter 2: 5120 + 2560 = 7680 for the 4x2 shape, two rows
        // down, and 5120 + 4 = 5124 for the 2x4 shape, two pixels across.
        for (uint32_t i = 0; i < 8; ++i) {
            write_u32(MVX6_SUBBLOCK_OFFSETS_4X2 + 4 * i, QUARTER[i / 2] + 2560 * (i & 1));
            write_u32(MVX6_SUBBLOCK_OFFSETS_2X4 + 4 * i, QUARTER[i / 2] + 4 * (i & 1));
        }
        const uint32_t piece[4] = {0, 4, 2560, 2564};
        for (uint32_t i = 0; i < 16; ++i) write_u32(MVX6_SUBBLOCK_OFFSETS_2X2 + 4 * i, QUARTER[i / 4] + piece[i % 4]);
        // Byte displacements in unsigned arithmetic, so negative ones are stored modulo 2^32.
        // Entry 0 gives 31 * 1280 + 62 = 39742 for the reference frame and 6 * 1280 + 126 = 7806
        // for the decoded one; entry 4095 gives -41024 and -32128.
        for (uint32_t i = 0; i < 4096; ++i) {
            write_u32(MVX6_REF_OFFSET_TABLE + 4 * i, 1280 * (31 - (i >> 6)) + 2 * (31 - (i & 63)));
            write_u32(MVX6_DEST_OFFSET_TABLE + 4 * i, 1280 * (6 - (i >> 7)) + 2 * (63 - (i & 127)));
        }
        commit(AREA, AREA_BYTES);
        for (uint32_t i = 0; i < GUARD; ++i) write_u8(AREA + i, POISON), write_u8(DST + MVX6_FRAME_BYTES + i, POISON);
        for (uint32_t i = 0; i < MVX6_FRAME_BYTES; ++i) write_u8(REF + i, ref_byte(i)), write_u8(DST + i, FILL);
        commit(S1, 0x4000);
        // Poisons four pages, then clears the three of the body, so the last page keeps its
        // poison.
        for (uint32_t a = S1; a < S1 + 0x4000; ++a) write_u8(a, POISON);
        for (uint32_t a = S1; a < BODY_END; ++a) write_u8(a, 0);
        payload_set_extent(S1, BODY_END);
        set_frames_and_streams(REF, DST, S1, S2, S3);
        // The streams start at S1, S2 and S3. With the motion count at zero, the first motion copy
        // reads a new group instead of using a kept index.
        mvx6_motion_count.set(0);
        write_u32(S1, NEXT_WORD);
        at_block(80, 0x200);
        calls.clear();
        direct.clear();
    }
    void at_block(uint32_t line, uint32_t column) { set_block(REF, DST, line, column); }
    // The current block's byte offset in either frame; for the default block 80 * 1280 + 512 =
    // 102912.
    uint32_t block_offset() const { return mvx6_block_line.get() * MVX6_ROW_BYTES + mvx6_block_column.get(); }
    void group(uint32_t first, uint32_t second) { write_group(first, second); }
    void codes(std::initializer_list<uint32_t> cs) { write_codes(cs); }
    // bits becomes the top of EBP, first character first, and ebx says how many bits the reader
    // believes are left. The two are independent, so a test can put a refill at a chosen bit by
    // passing a small ebx.
    GuestCall run(uint32_t va, const std::string& bits, uint32_t ebx, uint32_t edx = 0, uint32_t eax = 0x1111,
                  uint32_t edi = 0x5555, uint32_t esi = 0x4444) {
        return call_lifted(va, {.eax = eax, .edx = edx, .ebx = ebx, .ecx = 0x3333, .esi = esi, .edi = edi,
                                .ebp = top_bits(bits)},
                           CALLER);
    }
    // The destination piece at frame offset `at` holds the reference's from `from`.
    void expect_copied(uint32_t at, uint32_t from, uint32_t rows, uint32_t width) {
        expect_copied_from_ref(DST, at, from, rows, width);
    }
    uint32_t written() const { return bytes_written(DST, FILL); }
    // Searches the planted table for a displacement in pixels. Index 0 holds +1, index 1 holds 0,
    // index 2 holds 640 and index 10 holds -1. A missing value is reported as a failure, and the 0
    // then returned is a real displacement of one pixel.
    uint32_t spiral_index_of(int32_t pixels) const {
        for (uint32_t i = 0; i < 4096; ++i)
            if (static_cast<int32_t>(read_u32(MVX6_SPIRAL_TABLE + 4 * i)) == pixels) return i;
        ADD_FAILURE() << "no index for " << pixels;
        return 0;
    }
};

// --- mvx6_decode_inter_subblock4 ---

TEST_F(Mvx6Resume, QuarterSplitsRefillAtTheCountOfTheirBit) {
    const StandIn s2(mvx6_decode_inter_subblock2, direct_spy<0x4812B8>);
    const StandIn s4x2(mvx6_decode_inter_subblock4x2, direct_spy<0x480FD4>);
    const StandIn s2x4(mvx6_decode_inter_subblock2x4, direct_spy<0x481138>);
    struct Case {
        uint32_t va;
        const char* bits;  // the old word's last bit, then the new word's
        uint32_t next, callee, first_return;
        uint32_t n;
    } cases[] = {
        {0x480EEB, "1", top_bits("1"), 0x4812B8, 0x480FBC, 4},   // b = 1 refills, c = 1 from the new word
        {0x480EEB, "0", top_bits("1"), 0x480FD4, 0x480F7F, 2},   // b = 0, c = 1: two 4x2 parts
        {0x480F8F, "1", 0, 0x4812B8, 0x480FBC, 4},               // c = 1 refills inside 0x480FAC
        {0x480F8F, "0", 0, 0x481138, 0x480FA2, 2},               // c = 0: two 2x4 parts
        {0x480EFA, "0", 0, 0, 0, 0},                             // c = 0: kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.va);
        SetUp();
        write_u32(S1, c.next);
        const GuestCall r = run(c.va, c.bits, 1, 3);
        EXPECT_EQ(mvx6_bit_stream.get(), S1 + 4);
        ASSERT_EQ(direct.size(), c.n);
        for (uint32_t i = 0; i < c.n; ++i) {
            EXPECT_EQ(direct[i].va, c.callee);
            // The run is for quarter 3, so its four 2x2 pieces start at 4 * 3 = 12 and its two
            // half parts at 2 * 3 = 6.
            EXPECT_EQ(direct[i].edx, (c.n == 4 ? 12 : 6) + i);
        }
        if (c.n) {
            EXPECT_EQ(direct[0].ret, c.first_return);
        }
        if (c.n == 4) {
            EXPECT_EQ(direct[3].ret, 0x480FD3u);
        }
        if (c.n == 2) {
            EXPECT_EQ(direct[1].ret, c.first_return + 7);
        }
        if (c.n == 0) {
            expect_copied(block_offset() + QUARTER[3], block_offset() + QUARTER[3], 4, 8);
        }
        EXPECT_EQ(r.esp, r.call_esp);
        // 0x480EEB goes on to take a second bit from the new word and so ends at 31. The other two
        // entries stop at the refill and leave all 32.
        EXPECT_EQ(r.ebx, c.va == 0x480EEB ? 31u : 32u);
    }
}

TEST_F(Mvx6Resume, QuarterCopyCodesPlaceTheirSource) {
    // The low seven bits of a code are dy, the next eight dx, and bit 15 selects the frame. Clear,
    // the source is 64 - dy rows from the block in REF; set, it is 4 - dy rows from it in DST. The
    // column moves by 128 - dx pixels, wrapped within 640. So 0x4040 is no displacement, and
    // 0x8000 is four rows down and 128 pixels right.
    struct Case {
        uint32_t column, code, q;
        uint32_t source, ret;  // source as a frame address
    } cases[] = {
        {0x200, 0x4040, 0, REF + 80 * 1280 + 0x200, 0x480EE1},
        {0x200, 0x4040, 3, REF + 80 * 1280 + 0x200, 0x480EE1},
        {0x200, 0x8000, 1, DST + 84 * 1280 + 0x200 + 256, 0x481751},
        {1264, 0x0040, 2, REF + 80 * 1280 + 240, 0x480EE1},  // column 760 wraps to 120
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        SetUp();
        at_block(80, c.column);
        codes({c.code});
        const uint32_t ebx = 17, ebp = 0x13579BDF;
        // EAX carries the finished routine index and EDI the code's address. ECX enters with a
        // dirty upper half, which must not reach the source when the 16-bit code is loaded.
        const GuestCall r = call_lifted(0x480E82, {.eax = 5, .edx = c.q, .ebx = ebx, .ecx = 0xABCD0000, .esi = 80,
                                                   .edi = S2, .ebp = ebp},
                                        CALLER);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].table, 3u);
        EXPECT_EQ(calls[0].routine, 5u);
        // The source counts from the block's corner whatever the quarter: the first two cases
        // differ in q and share a source. The quarter's offset goes into EDI alone.
        EXPECT_EQ(calls[0].esi, c.source);
        EXPECT_EQ(calls[0].edi, DST + block_offset() + QUARTER[c.q]);
        EXPECT_EQ(calls[0].edx, c.q);
        // The return address tells which of the two call sites ran. The decoded-frame one,
        // 0x481751, is the same site the intra quarter copy uses.
        EXPECT_EQ(calls[0].ret, c.ret);
        EXPECT_EQ(calls[0].stack1, ebx);
        EXPECT_EQ(calls[0].stack2, ebp);
        EXPECT_EQ(r.ebx, ebx);
        EXPECT_EQ(r.ebp, ebp);
        EXPECT_EQ(mvx6_code_stream.get(), S2 + 2);
        EXPECT_EQ(r.esp, r.call_esp);
    }
}

TEST_F(Mvx6Resume, QuarterMotionSourceAtColumnZeroTakesTheRowAbove) {
    at_block(80, 0);
    // A displacement of -1 pixel is -2 bytes. It is added to the linear address with no wrap
    // inside the row, unlike the column of a copy code.
    group(spiral_index_of(-1), 0);
    run(0x480D8E, "", 9, 0);
    // Each row's first pixel comes from the last pixel of the row above.
    const uint32_t at = block_offset();
    for (uint32_t r = 0; r < 4; ++r) {
        EXPECT_EQ(read_u8(DST + at + r * 1280), ref_byte(at + r * 1280 - 2));
        EXPECT_EQ(read_u8(DST + at + r * 1280 + 2), ref_byte(at + r * 1280));
    }
}

// --- mvx6_decode_inter_subblock4x2 and _subblock2x4 ---

struct Twin {
    // Entry points and expectations for the 4x2 and 2x4 decoders, which the tests below run
    // through the same steps. motion enters at the motion copy, code at the copy by code, split at
    // the division into two pieces, and count_a where one bit is counted before the next is taken.
    // The returns tell the call sites apart.
    const char* name;
    uint32_t motion, code, split, count_a, table, rows, width;
    uint32_t ref_return, dst_return, split_first, split_second;
};
// Columns follow the fields of Twin. table is 5 for 4x2 and 4 for 2x4, and the tests also use it
// to choose the matching offsets table.
constexpr Twin TWINS[] = {
    {"4x2", 0x480FE3, 0x481082, 0x481127, 0x481070, 5, 2, 8, 0x4810D0, 0x4818E9, 0x48112F, 0x481136},
    {"2x4", 0x481147, 0x4811EE, 0x48129B, 0x4811DC, 4, 4, 4, 0x48123C, 0x4819C1, 0x4812AD, 0x4812B6},
};

TEST_F(Mvx6Resume, HalfMotionGroupsServeTwoCopies) {
    for (const Twin& t : TWINS) {
        SCOPED_TRACE(t.name);
        SetUp();
        // Two 12-bit indices share three bytes, low bits first: 0x21, 0x43, 0x65 form 0x654321, so
        // the first index is 0x321 and the second, kept for the next copy, is 0x654.
        write_u8(S3, 0x21), write_u8(S3 + 1, 0x43), write_u8(S3 + 2, 0x65);
        run(t.motion, "", 7, 0);
        EXPECT_EQ(mvx6_motion_stream.get(), S3 + 3);
        EXPECT_EQ(mvx6_motion_next.get(), 0x654u);
        EXPECT_EQ(mvx6_motion_count.get(), 1u);
        // The spiral table counts pixels; doubling gives bytes.
        const int32_t d1 = 2 * static_cast<int32_t>(read_u32(MVX6_SPIRAL_TABLE + 4 * 0x321));
        expect_copied(block_offset(), block_offset() + d1, t.rows, t.width);
        // The count is now odd, so the kept index serves this copy and the stream stays put. It is
        // the count that decides this, not the part number.
        run(t.motion, "", 7, 1);
        EXPECT_EQ(mvx6_motion_stream.get(), S3 + 3);  // no read
        EXPECT_EQ(mvx6_motion_count.get(), 2u);
        const int32_t d2 = 2 * static_cast<int32_t>(read_u32(MVX6_SPIRAL_TABLE + 4 * 0x654));
        const uint32_t part1 = read_u32(t.table == 5 ? MVX6_SUBBLOCK_OFFSETS_4X2 + 4 : MVX6_SUBBLOCK_OFFSETS_2X4 + 4);
        expect_copied(block_offset() + part1, block_offset() + part1 + d2, t.rows, t.width);
        // Index 1 is no displacement: the co-located copy.
        group(1, 1);
        run(t.motion, "", 7, 5);
        const uint32_t part5 = read_u32((t.table == 5 ? MVX6_SUBBLOCK_OFFSETS_4X2 : MVX6_SUBBLOCK_OFFSETS_2X4) + 20);
        expect_copied(block_offset() + part5, block_offset() + part5, t.rows, t.width);
        // Three separate parts were written, 16 bytes each: 2 rows of 8 or 4 rows of 4.
        EXPECT_EQ(written(), 3 * t.rows * t.width);
    }
}

TEST_F(Mvx6Resume, HalfCodesPlaceTheirSource) {
    struct Code {
        // The low twelve bits index the displacement table, bits 12 to 14 choose the routine and
        // bit 15 the frame. For 0x8ABC the index is 0xABC = 2748: row 6 - 21 = -15 and pixel 63 -
        // 60 = 3, so -19200 + 6 = -19194 in the decoded frame.
        uint32_t code;
        int32_t displacement;
        bool decoded;
    } cases[] = {{0x0000, 39742, false}, {0x7FFF, -41024, false}, {0xFFFF, -32128, true}, {0x8ABC, -19194, true}};
    for (const Twin& t : TWINS)
        for (const Code& c : cases) {
            SCOPED_TRACE(std::string(t.name) + " " + std::to_string(c.code));
            SetUp();
            codes({c.code});
            const GuestCall r = run(t.code, "1", 13, 3);
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].table, t.table);
            EXPECT_EQ(calls[0].routine, (c.code >> 12) & 7);
            EXPECT_EQ(calls[0].esi, (c.decoded ? DST : REF) + block_offset() + c.displacement);
            const uint32_t offsets = t.table == 5 ? MVX6_SUBBLOCK_OFFSETS_4X2 : MVX6_SUBBLOCK_OFFSETS_2X4;
            // Part 3 was passed in EDX, and its offset is the entry 12 bytes in.
            EXPECT_EQ(calls[0].edi, DST + block_offset() + read_u32(offsets + 12));
            EXPECT_EQ(calls[0].ret, c.decoded ? t.dst_return : t.ref_return);
            EXPECT_EQ(calls[0].stack1, 13u);
            EXPECT_EQ(mvx6_code_stream.get(), S2 + 2);
            EXPECT_EQ(r.ebx, 13u);  // no bit taken; the entry's EBX whatever the copy did
            // These shapes leave EBP alone, so the unread bits must come through without having
            // been saved.
            EXPECT_EQ(r.ebp, top_bits("1"));
            EXPECT_EQ(r.esp, r.call_esp);
        }
}

TEST_F(Mvx6Resume, HalfSplitsNumberTheirPieces) {
    const StandIn s2(mvx6_decode_inter_subblock2, direct_spy<0x4812B8>);
    // Pieces are numbered row by row within a quarter. Part 5 is the second part of quarter 2,
    // whose pieces start at 8: as a 4x2 it is the lower row, 10 and 11, and as a 2x4 the right
    // column, 9 and 11.
    const uint32_t expected[2][3][2] = {{{0, 1}, {10, 11}, {14, 15}}, {{0, 2}, {9, 11}, {13, 15}}};
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < 3; ++i) {
            const uint32_t p = i == 0 ? 0 : i == 1 ? 5 : 7;
            SCOPED_TRACE(std::string(TWINS[w].name) + " " + std::to_string(p));
            direct.clear();
            const GuestCall r = run(TWINS[w].split, "", 9, p);
            ASSERT_EQ(direct.size(), 2u);
            EXPECT_EQ(direct[0].edx, expected[w][i][0]);
            EXPECT_EQ(direct[1].edx, expected[w][i][1]);
            EXPECT_EQ(direct[0].ret, TWINS[w].split_first);
            EXPECT_EQ(direct[1].ret, TWINS[w].split_second);
            EXPECT_EQ(r.esp, r.call_esp);
        }
}

TEST_F(Mvx6Resume, HalfBitBOneLeavesItsCountToTheKeepEntry) {
    // 0x481070 counts A (2 -> 1), takes B = 1, jumps to 0x4810D4, which
    // counts it (refill) and takes C = 0 from the new word: kept.
    for (const Twin& t : TWINS) {
        SCOPED_TRACE(t.name);
        SetUp();
        write_u32(S1, 0);
        const GuestCall r = run(t.count_a, "1", 2, 2);
        // The refill gives 32 and C takes one of them.
        EXPECT_EQ(r.ebx, 31u);
        EXPECT_EQ(mvx6_bit_stream.get(), S1 + 4);
        const uint32_t part = read_u32((t.table == 5 ? MVX6_SUBBLOCK_OFFSETS_4X2 : MVX6_SUBBLOCK_OFFSETS_2X4) + 8);
        expect_copied(block_offset() + part, block_offset() + part, t.rows, t.width);
        EXPECT_EQ(written(), t.rows * t.width);
        EXPECT_EQ(r.esp, r.call_esp);
    }
}

TEST_F(Mvx6Resume, TrampolineTakesTheJumpBack) {
    // In a chain the jump on B = 1 hands back its target and does nothing more.
    GuestContext& g = guest();
    // The context is set by hand because call_lifted would run the whole chain, while here the
    // function must stop at its jump.
    g.ebx = 5;
    g.ebp = top_bits("1");
    g.edx = 0;
    g.esp = 0x6FF00;
    commit(0x6F000, 0x1000);
    g.in_trampoline = 1;
    g.pending_tail_va = 0;
    sub_00481070();
    EXPECT_EQ(g.pending_tail_va, 0x4810D4u);
    // Just the count of A has happened; the count of B belongs to the jump's target.
    EXPECT_EQ(g.ebx, 4u);
    EXPECT_EQ(written(), 0u);
    // Entered plainly, it runs 0x4810D4 itself, and the ring records the jump.
    const GuestCall r = run(0x481070, "10", 5, 0);
    // The index is the next slot to be written, so the newest record is one behind it.
    const uint32_t last = (indirect_call_ring.index.load() - 1) & 127u;
    EXPECT_EQ(indirect_call_ring.targets[last].load(), 0x4810D4u);
    EXPECT_EQ(indirect_call_ring.sources[last].load(), 0x481070u);
    // Counts of A, B and C: 5 - 3 = 2. C = 0 keeps the part, which writes 2 rows of 8 bytes.
    EXPECT_EQ(r.ebx, 2u);
    EXPECT_EQ(written(), 16u);
}

// --- mvx6_decode_inter_subblock2 ---

TEST_F(Mvx6Resume, PieceCopies) {
    // Phase even reads a group; odd takes the kept index.
    group(spiral_index_of(640), 1);
    run(0x4812C7, "", 4, 5);
    EXPECT_EQ(mvx6_motion_count.get(), 1u);
    const uint32_t p5 = QUARTER[1] + 4;
    // 640 pixels is one row, so the source lies 1280 bytes further on.
    expect_copied(block_offset() + p5, block_offset() + p5 + 1280, 2, 4);
    // Piece 6 is the lower left of quarter 1. It takes the group's second index, 1, which is no
    // displacement.
    const GuestCall odd = run(0x4812C7, "", 4, 6);
    EXPECT_EQ(mvx6_motion_stream.get(), S3 + 3);
    const uint32_t p6 = QUARTER[1] + 2560;
    expect_copied(block_offset() + p6, block_offset() + p6, 2, 4);
    EXPECT_EQ(odd.eax, read_u32(REF + block_offset() + p6));  // rows 0 and 1 in EAX and ECX
    EXPECT_EQ(odd.ecx, read_u32(REF + block_offset() + p6 + 1280));
    EXPECT_EQ(written(), 16u);

    // Bits 1, 1: the co-located copy.
    const GuestCall kept = run(0x481347, "1", 4, 9);
    expect_copied(block_offset() + QUARTER[2] + 4, block_offset() + QUARTER[2] + 4, 2, 4);
    EXPECT_EQ(kept.ebx, 3u);
    // B = 1 with EBX = 1: 0x4813A4's count refills.
    const GuestCall refilled = run(0x4813A4, "", 1, 0);
    EXPECT_EQ(refilled.ebx, 32u);
    EXPECT_EQ(refilled.ebp, NEXT_WORD);
    EXPECT_EQ(mvx6_bit_stream.get(), S1 + 4);
}

TEST_F(Mvx6Resume, PieceCodeCopies) {
    struct Case {
        uint32_t code, source, ret;
    } cases[] = {{0xB005, DST + 7796, 0x48189E}, {0x3005, REF + 39732, 0x4813A0}};
    // Both codes have index 5 and routine 3 and differ in bit 15. In the decoded frame that is 6 *
    // 1280 + 2 * 58 = 7796, in the reference frame 31 * 1280 + 2 * 26 = 39732.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        SetUp();
        codes({c.code});
        const GuestCall r = run(0x481347, "0", 6, 2);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].table, 6u);
        EXPECT_EQ(calls[0].routine, 3u);
        EXPECT_EQ(calls[0].esi, c.source + block_offset());
        EXPECT_EQ(calls[0].edi, DST + block_offset() + 2560);
        EXPECT_EQ(calls[0].ret, c.ret);
        EXPECT_EQ(r.ebx, 5u);
        EXPECT_EQ(r.edx, 0xD1u);  // as the copy left it
        EXPECT_EQ(r.esp, r.call_esp);
    }
}

// --- mvx6_decode_intra_frame ---

uint32_t intra_calls;
std::vector<uint32_t> intra_seen;  // column, line, block pointer of a few calls
void intra_block_spy() {
    GuestContext& g = guest();
    // Samples the first block, the last block of the first row and the first block of the second
    // row. Each sample appends seven values, so the third begins at position 14.
    if (intra_calls == 0 || intra_calls == 79 || intra_calls == 80)
        intra_seen.insert(intra_seen.end(), {mvx6_block_column.get(), mvx6_block_line.get(),
                                             mvx6_destination_block.get(), g.ebx, g.ebp, g.eax, g.edx});
    ++intra_calls;
    // Behaves like a block that takes one bit, but EBX goes back to 32 without a new word being
    // read. The frame loop must hand both registers on untouched between blocks.
    g.ebp += g.ebp;
    if (--g.ebx == 0) g.ebx = 32;
    // Spoils the remaining registers, so the loop has to keep its position in memory.
    g.eax = g.ecx = g.edx = g.esi = g.edi = 0xBAD0 + intra_calls;
    stand_in_return();
}

TEST_F(Mvx6Resume, IntraFrameVisitsEveryBlock) {
    const StandIn s(mvx6_decode_intra_block, intra_block_spy);
    intra_calls = 0;
    intra_seen.clear();
    // Cleared so that the values checked later can come from the routine itself.
    mvx6_blocks_done.set(0);
    mvx6_destination_block.set(0);
    write_u32(S1, 0x80000001);
    const GuestCall r = call_lifted(0x4813D4, {}, 0x45C419);
    // 80 blocks a row times 38 rows.
    EXPECT_EQ(intra_calls, 3040u);
    ASSERT_EQ(intra_seen.size(), 21u);
    EXPECT_EQ(intra_seen[0], 0u);
    EXPECT_EQ(intra_seen[1], 0u);
    EXPECT_EQ(intra_seen[2], DST);
    EXPECT_EQ(intra_seen[3], 32u);
    EXPECT_EQ(intra_seen[4], 0x80000001u);
    EXPECT_EQ(intra_seen[5], S1 + 4);
    EXPECT_EQ(intra_seen[6], DST);
    EXPECT_EQ(intra_seen[7], 1264u);  // block 80 of the row
    EXPECT_EQ(intra_seen[14], 0u);
    EXPECT_EQ(intra_seen[15], 8u);
    // The pointer moves 16 bytes from block to block. After a row it also skips the seven lines
    // the blocks have already covered: 7 * 1280 + 16 = 8976.
    EXPECT_EQ(intra_seen[16], intra_seen[9] + 8976);
    // 80 bits taken at one a block: two full words and 16 bits, so 32 - 16 = 16 are left.
    EXPECT_EQ(intra_seen[17], 16u);  // the bit reader carried
    EXPECT_EQ(mvx6_blocks_done.get(), 3040u);
    EXPECT_EQ(mvx6_destination_block.get(), DST + MVX6_FRAME_BYTES);
    // Column and line still describe the last block, while the block pointer has moved past the
    // end of the frame.
    EXPECT_EQ(mvx6_block_column.get(), 1264u);
    EXPECT_EQ(mvx6_block_line.get(), 296u);
    EXPECT_EQ(r.esi, 304u);
    EXPECT_EQ(r.edi, 0u);
    EXPECT_TRUE(r.flags & 0x40);   // ZF
    EXPECT_FALSE(r.flags & 0x01);  // CF
    EXPECT_EQ(r.esp, r.call_esp);
}

// --- mvx6_decode_intra_block ---

TEST_F(Mvx6Resume, IntraBlockModes) {
    const StandIn h(mvx6_decode_intra_half_h, direct_spy<0x481564>);
    const StandIn q(mvx6_decode_intra_quarter, direct_spy<0x4816B4>);
    // Records EAX in the edx field, so the check further down can compare it with the block's
    // address.
    const StandIn t(mvx6_decode_transform_block, [] {
        direct.push_back({0x47FA94, guest().eax, read_u32(guest().esp), guest().ebx, guest().ebp});
        stand_in_return();
    });
    // 0x481453 with EBX = 1 and B = 0 from the new word: half_h with 0, 1.
    write_u32(S1, 0);
    GuestCall r = run(0x481453, "0", 1);
    ASSERT_EQ(direct.size(), 2u);
    EXPECT_EQ(direct[0].va, 0x481564u);
    EXPECT_EQ(direct[0].edx, 0u);
    EXPECT_EQ(direct[0].ret, 0x481465u);
    EXPECT_EQ(direct[1].edx, 1u);
    EXPECT_EQ(direct[1].ret, 0x48146Fu);
    // 32 shows that the refill came before the first half was called.
    EXPECT_EQ(direct[0].ebx, 32u);
    // 0x48148C with C = 0: quarters 0..3.
    direct.clear();
    r = run(0x48148C, "0", 9);
    ASSERT_EQ(direct.size(), 4u);
    const uint32_t rets[4] = {0x4814A5, 0x4814AF, 0x4814B9, 0x4814C3};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(direct[i].edx, i);
        EXPECT_EQ(direct[i].ret, rets[i]);
    }
    // Two counts for one bit read: 0x48148C begins by counting the bit taken before it. The same
    // holds below, where C and D bring 9 down to 6.
    EXPECT_EQ(r.ebx, 7u);
    // C = 1, D = 0: the transform with EAX = the block, EBX and EBP kept.
    direct.clear();
    r = run(0x48148C, "10", 9);
    ASSERT_EQ(direct.size(), 1u);
    EXPECT_EQ(direct[0].edx, DST + block_offset());
    EXPECT_EQ(direct[0].ret, 0x4814E0u);
    EXPECT_EQ(direct[0].ebx, 6u);
    EXPECT_EQ(r.ebx, 6u);
    EXPECT_EQ(r.ebp, 0u);
    EXPECT_EQ(r.esp, r.call_esp);
}

TEST_F(Mvx6Resume, IntraBlockCopies) {
    struct Case {
        uint32_t line, column, code, routine, source;
    } cases[] = {
        {0, 0, 0x8000, 5, DST + 256},
        {8, 0, 0x7F80, 4, DST + 11266},
        {80, 1200, 0x0000, 4, DST + 80 * 1280 + 176},
        {80, 0x200, 0x1234, 4, DST + (80 - 52) * 1280 + 2 * (0x100 + 128 - 36)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        SetUp();
        at_block(c.line, c.column);
        codes({c.code});
        // C D E F = 1 1 1 0: the jump to 0x4814E4, then E, F.
        const GuestCall r = run(0x48148C, "11" "10", 20);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].table, 0u);
        // The routine is 4E + 2F + bit 15 of the code. E = 1 and F = 0 give 4, or 5 for the code
        // with bit 15 set.
        EXPECT_EQ(calls[0].routine, c.routine);
        EXPECT_EQ(calls[0].esi, c.source);
        EXPECT_EQ(calls[0].edi, DST + block_offset());
        EXPECT_EQ(calls[0].ret, 0x481560u);
        EXPECT_EQ(calls[0].stack1, 15u);
        EXPECT_EQ(calls[0].stack2, 0u);
        EXPECT_EQ(mvx6_code_stream.get(), S2 + 2);
        EXPECT_EQ(r.ebx, 15u);
        EXPECT_EQ(r.esp, r.call_esp);
    }
    // The code's fields: 0x1234 is dy 52, dx 36, bit 15 clear.
    SetUp();
    at_block(80, 0x200);
    codes({0x1234});
    // Enters after the index bits, so EAX already holds the pair E F. With 1 the routine is 2 * 1
    // + 0 = 2.
    const GuestCall r = call_lifted(0x48150F, {.eax = 1, .edx = S2, .ebx = 3, .esi = 80, .ebp = 7}, CALLER);
    EXPECT_EQ(calls[0].routine, 2u);
    EXPECT_EQ(calls[0].ebp, 72u);       // 2 dx
    EXPECT_EQ(calls[0].ebx, 28u << 8);  // 256 x row
    EXPECT_EQ(mvx6_code_stream.get(), S2 + 2);
    EXPECT_EQ(r.edx, 0xD1u);  // as the copy left it
}

TEST_F(Mvx6Resume, IntraBlockRefillsKeepTheCopysRegisters) {
    // A refill between E and F, or between F and the code: EAX, EDX, ESI kept.
    for (uint32_t ebx : {1u, 2u}) {
        SCOPED_TRACE(ebx);
        SetUp();
        codes({0x4000});
        // With one bit left, F comes from the new word: 0 makes the routine 4 and leaves 31 bits.
        // With two left, both ones come from the old word, so the routine is 6 and the new word
        // stays whole.
        write_u32(S1, ebx == 1 ? top_bits("0") : 0);
        const GuestCall r = run(0x4814EB, "11", ebx);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].routine, ebx == 1 ? 4u : 6u);
        EXPECT_EQ(calls[0].esi, DST + block_offset());
        EXPECT_EQ(calls[0].stack1, ebx == 1 ? 31u : 32u);
        EXPECT_EQ(r.ebx, ebx == 1 ? 31u : 32u);
        EXPECT_EQ(mvx6_bit_stream.get(), S1 + 4);
    }
}

// --- intra halves and quarter ---

struct CopyPath {
    // The 8x4, 4x8 and 4x4 intra copies, which share one code layout. code_va enters with the two
    // index bits already in EAX and the code's address in EDI; o1_va enters at the first index
    // bit.
    uint32_t code_va, o1_va, split_va, table, ret;
    uint32_t offsets;  // the part offsets' table
};
constexpr CopyPath PATHS[] = {
    {0x4815AB, 0x481587, 0x48156F, 2, 0x481606, MVX6_SUBBLOCK_OFFSETS_8X4},
    {0x481653, 0x48162F, 0x481617, 1, 0x4816AE, MVX6_SUBBLOCK_OFFSETS_4X8},
    {0x4816F6, 0x4816D2, 0, 3, 0x481751, MVX6_SUBBLOCK_OFFSETS_4X4},
};

TEST_F(Mvx6Resume, IntraCopyPathsPlaceTheirSource) {
    struct Case {
        // These shapes add four rows: the source row is line + 4 - dy, so dy 4 stays on the
        // block's line. 0xFFFF has dy 127 and dx 255 and gives row -43, above the decoded frame,
        // with pixel 129. The routine is 2 * EAX plus bit 15.
        uint32_t line, column, eax, code, routine, source;
    } cases[] = {
        {80, 0x200, 3, 0x4004, 6, DST + 80 * 1280 + 0x200},
        {80, 0x200, 0, 0xFFFF, 1, DST + (80 + 4 - 127) * 1280 + 2 * ((256 + 128 - 255 + 640) % 640)},
        {80, 1264, 0, 0x0000, 0, DST + 84 * 1280 + 240},
        {80, 0, 0, 0x7F84, 0, DST + 80 * 1280 + 2 * 513},
    };
    for (const CopyPath& p : PATHS)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(p.code_va) + " " + std::to_string(c.code));
            SetUp();
            at_block(c.line, c.column);
            codes({c.code});
            const GuestCall r = call_lifted(p.code_va, {.eax = c.eax, .edx = 1, .ebx = 9, .ecx = 0xFFFF0000,
                                                        .esi = c.line, .edi = S2, .ebp = 0x2468},
                                            CALLER);
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].table, p.table);
            EXPECT_EQ(calls[0].routine, c.routine);
            EXPECT_EQ(calls[0].esi, c.source);
            EXPECT_EQ(calls[0].edi, DST + block_offset() + read_u32(p.offsets + 4));
            EXPECT_EQ(calls[0].ret, p.ret);
            EXPECT_EQ(calls[0].stack1, 9u);
            EXPECT_EQ(calls[0].stack2, 0x2468u);
            EXPECT_EQ(mvx6_code_stream.get(), S2 + 2);
            EXPECT_EQ(r.ebx, 9u);
            // The recorders of these three shapes overwrite EBP, so this value must have come back
            // from the stack.
            EXPECT_EQ(r.ebp, 0x2468u);
            EXPECT_EQ(r.esp, r.call_esp);
        }
}

TEST_F(Mvx6Resume, IntraCopyPathsRefillBeforeTheCode) {
    // EBX = 2 at the first index bit: the refill at the count of the second.
    for (const CopyPath& p : PATHS) {
        SCOPED_TRACE(p.o1_va);
        SetUp();
        codes({0x4004});
        // The two ones form index 3, which with bit 15 clear is routine 6. They are the old word's
        // last bits, so the refill must leave EAX intact.
        const GuestCall r = run(p.o1_va, "11", 2, 0);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].routine, 6u);
        EXPECT_EQ(calls[0].stack1, 32u);
        EXPECT_EQ(r.ebx, 32u);
        EXPECT_EQ(r.ebp, NEXT_WORD);  // the new word unread
        EXPECT_EQ(mvx6_bit_stream.get(), S1 + 4);
    }
}

TEST_F(Mvx6Resume, IntraSplitsNumberTheirParts) {
    const StandIn q(mvx6_decode_intra_quarter, direct_spy<0x4816B4>);
    const StandIn a(mvx6_copy_oriented_block_a, direct_spy<0x4818A0>);
    const StandIn b(mvx6_copy_oriented_block_b, direct_spy<0x481978>);
    struct Case {
        uint32_t va;
        const char* bits;
        // The lower half holds quarters 2 and 3, the right half quarters 1 and 3. Quarter 2
        // divides into 4x2 parts 4 and 5, quarter 3 into 2x4 parts 6 and 7.
        uint32_t edx, callee, first, second, ret1, ret2;
    } cases[] = {
        {0x48156F, "", 1, 0x4816B4, 2, 3, 0x481577, 0x48157E},
        {0x481617, "", 1, 0x4816B4, 1, 3, 0x48161D, 0x481626},
        {0x4816C3, "1", 2, 0x4818A0, 4, 5, 0x481763, 0x48176A},
        {0x481773, "0", 3, 0x481978, 6, 7, 0x481786, 0x48178D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.va);
        direct.clear();
        const GuestCall r = run(c.va, c.bits, 9, c.edx);
        ASSERT_EQ(direct.size(), 2u);
        EXPECT_EQ(direct[0].va, c.callee);
        EXPECT_EQ(direct[0].edx, c.first);
        EXPECT_EQ(direct[1].edx, c.second);  // the first call's EDX does not count
        EXPECT_EQ(direct[0].ret, c.ret1);
        EXPECT_EQ(direct[1].ret, c.ret2);
        EXPECT_EQ(r.esp, r.call_esp);
    }
}

TEST_F(Mvx6Resume, IntraQuarterFourPieces) {
    // b3 = 1: one bit here, four codes, pieces 4q .. 4q + 3.
    codes({0x033F, 0x833F, 0x0000, 0x7FFF});
    const GuestCall r = run(0x481773, "1", 9, 2);
    ASSERT_EQ(calls.size(), 4u);
    // 0x033F is index 831, row 6 - 6 and pixel 63 - 63, so no displacement. 0x833F gives the same
    // source and routine 0 because bit 15 plays no part here.
    const int32_t displacement[4] = {0, 0, 7806, -32128};
    const uint32_t rets[4] = {0x4817D9, 0x48181B, 0x48185D, 0x48189E};
    const uint32_t piece[4] = {0, 4, 2560, 2564};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(calls[i].table, 6u);
        EXPECT_EQ(calls[i].routine, i == 3 ? 7u : 0u);
        EXPECT_EQ(calls[i].esi, DST + block_offset() + displacement[i]);
        EXPECT_EQ(calls[i].edi, DST + block_offset() + QUARTER[2] + piece[i]);
        EXPECT_EQ(calls[i].edx, 8 + i);
        EXPECT_EQ(calls[i].ret, rets[i]);
        EXPECT_EQ(calls[i].stack1, 8u);
        // The piece number is saved around the first three copies, since the next piece is worked
        // out from it. The last copy has no successor, so its word at that place is not checked.
        if (i < 3) {
            EXPECT_EQ(calls[i].stack2, 8 + i);
        }
    }
    EXPECT_EQ(mvx6_code_stream.get(), S2 + 8);
    EXPECT_EQ(r.ebx, 8u);
    EXPECT_EQ(r.esp, r.call_esp);

    // b3 the last bit of its word: the refill in 0x481790, EBX 32 on return.
    SetUp();
    const GuestCall refilled = run(0x481790, "", 1, 0);
    EXPECT_EQ(calls.size(), 4u);
    EXPECT_EQ(refilled.ebx, 32u);
    EXPECT_EQ(refilled.ebp, NEXT_WORD);
}

TEST_F(Mvx6Resume, UnliftedTableEntryKeepsItsPieceAndItsCode) {
    // The second code, 0x233F, selects routine 2, whose entry now names an address with no
    // registered function. That call is reported and skipped.
    write_u32(MVX6_ORIENTED_COPY_TABLE_2X2 + 4 * 2, 0xE7000000);
    codes({0x0000, 0x233F, 0x0000, 0x0000});
    capture_stderr_begin();
    run(0x481797, "", 9, 0);
    const std::string err = capture_stderr_end();
    EXPECT_NE(err.find("ICALL: unresolved VA 0xE7000000 from 0x00481797"), std::string::npos) << err;
    EXPECT_EQ(calls.size(), 3u);
    // The failed piece still uses up its code, so the two after it read their own.
    EXPECT_EQ(mvx6_code_stream.get(), S2 + 8);
    EXPECT_EQ(read_u8(DST + block_offset() + 4), FILL);
    EXPECT_EQ(read_u8(DST + block_offset() + 2560), MARK);
}

TEST_F(Mvx6Resume, OrientedBlockB) {
    struct Case {
        uint32_t va, ebx;
        const char* bits;
        // A first bit of 0 gives one copy of the whole part, 1 gives two 2x2 pieces. The entries
        // that come after the bit take none and leave EBX at 9. Part 3 divides into pieces 5 and 7
        // as a 2x4, and into 6 and 7 as a 4x2.
        uint32_t edx, n, first, second, ebx_after;
    } cases[] = {
        {0x481978, 32, "0", 3, 1, 3, 0, 31},
        {0x481978, 1, "1", 3, 2, 5, 7, 32},
        {0x481978, 9, "1", 7, 2, 13, 15, 8},
        {0x4819CB, 9, "", 3, 2, 5, 7, 9},
        {0x4818F3, 9, "", 3, 2, 6, 7, 9},
        {0x4818F3, 9, "", 7, 2, 14, 15, 9},
        {0x481983, 9, "", 3, 1, 3, 0, 9},
        {0x4818AB, 9, "", 3, 1, 3, 0, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.va) + " " + std::to_string(c.edx));
        SetUp();
        // An odd address, so the 16-bit codes have to be read unaligned, and the pointer must
        // still move on by two for each copy.
        mvx6_code_stream.set(S2 + 1);  // odd
        codes({0x833F, 0x033F});
        const GuestCall r = run(c.va, c.bits, c.ebx, c.edx);
        ASSERT_EQ(calls.size(), c.n);
        // Entries below 0x481978 belong to the 4x2 routine, the others to the 2x4 one.
        const bool a = c.va < 0x481978;
        if (c.n == 1) {
            EXPECT_EQ(calls[0].table, a ? 5u : 4u);
            EXPECT_EQ(calls[0].ret, a ? 0x4818E9u : 0x4819C1u);
            const uint32_t offsets = a ? MVX6_SUBBLOCK_OFFSETS_4X2 : MVX6_SUBBLOCK_OFFSETS_2X4;
            EXPECT_EQ(calls[0].edi, DST + block_offset() + read_u32(offsets + 4 * c.edx));
        } else {
            EXPECT_EQ(calls[0].ret, a ? 0x481934u : 0x481A16u);
            EXPECT_EQ(calls[1].ret, a ? 0x481975u : 0x481A59u);
            EXPECT_EQ(calls[0].stack2, c.first);
            EXPECT_EQ(calls[0].edi, DST + block_offset() + read_u32(MVX6_SUBBLOCK_OFFSETS_2X2 + 4 * c.first));
            EXPECT_EQ(calls[1].edi, DST + block_offset() + read_u32(MVX6_SUBBLOCK_OFFSETS_2X2 + 4 * c.second));
        }
        for (const Call& k : calls) {
            EXPECT_EQ(k.routine, 0u);  // bit 15 not read
            // Both codes have index 0x33F, which is no displacement, so the source is the block's
            // corner for every part and piece.
            EXPECT_EQ(k.esi, DST + block_offset() + 7806 - 7806);
            EXPECT_EQ(k.stack1, c.ebx_after);
        }
        EXPECT_EQ(mvx6_code_stream.get(), S2 + 1 + 2 * c.n);
        EXPECT_EQ(r.ebx, c.ebx_after);
        EXPECT_EQ(r.esp, r.call_esp);
    }
}

// --- guards ---

TEST_F(Mvx6Resume, MotionSourcesStayInTheReferenceFrame) {
    // 31 rows up from block row 0, and 32 down from the last block row.
    struct Case {
        uint32_t line;
        int32_t pixels;
        uint32_t edx;
        uint32_t from_row;
    } cases[] = {{0, -31 * 640, 0, 0}, {296, 32 * 640, 6, 302}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SetUp();
        at_block(c.line, 0x200);
        group(spiral_index_of(c.pixels), 0);
        run(0x480FE3, "", 9, c.edx);
        const uint32_t part = read_u32(MVX6_SUBBLOCK_OFFSETS_4X2 + 4 * c.edx);
        expect_copied(block_offset() + part, c.from_row * 1280 + 0x200 + part % 1280, 2, 8);
        // A poison byte here would mean that a copy had read from a guard band.
        for (uint32_t i = 0; i < MVX6_FRAME_BYTES; ++i) ASSERT_NE(read_u8(DST + i), POISON);
    }
}

TEST_F(Mvx6Resume, IntraCodeSourcesGoToTheCopyAsComputed) {
    at_block(0, 0x200);
    codes({0x407F});  // dy 127, dx 128
    call_lifted(0x48150F, {.eax = 0, .edx = S2, .ebx = 9, .esi = 0, .ebp = 1}, CALLER);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].esi, DST - 127 * 1280 + 0x200);
}

TEST_F(Mvx6Resume, BitsPastTheBodyReadAsZero) {
    mvx6_bit_stream.set(BODY_END - 4);
    write_u32(BODY_END - 4, 0);  // the body's last word, then poison
    const GuestCall r = run(0x4813A4, "", 1, 0);
    EXPECT_EQ(r.ebp, 0u);
    EXPECT_EQ(mvx6_bit_stream.get(), BODY_END);
    // The pointer now stands at the body's end, where the next page is committed and poisoned. The
    // word must still read as zero, and the pointer moves on by four.
    const GuestCall past = run(0x4813A4, "", 1, 0);
    EXPECT_EQ(past.ebp, 0u);  // poison outside the body
    EXPECT_EQ(mvx6_bit_stream.get(), BODY_END + 4);
}

}  // namespace
