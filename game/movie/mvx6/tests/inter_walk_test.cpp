// The inter-frame walk over planted streams 1 and 3, with the real motion
// tables and block routines.
#include <string>
#include <utility>

#include "game/movie/mvx6/tests/mvx6_fixture.h"
#include "game/movie/mvx6_blocks/tests/frame_chunk.h"
#include "tests/stand_ins.h"

namespace {
constexpr uint32_t BITS = CHUNK, MOTION = CHUNK + 0x1000;

class Mvx6Walk : public Mvx6Test {
  protected:
    void SetUp() override {
        Mvx6Test::SetUp();
        call_lifted(0x4801C0, {});
        fill_frames();
        start_frame();
    }
    static void start_frame() { mvx6_test::start_inter_walk(BITS, MOTION, REF, DEST); }
    static void words(uint32_t at, uint32_t n, uint32_t w) {
        for (uint32_t i = 0; i < n; ++i) write_u32(at + 4 * i, w);
    }
    // Motion groups all holding codes a and b.
    static void groups(uint32_t n, uint32_t a, uint32_t b) {
        const uint32_t w = a | b << 12;
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t j = 0; j < 3; ++j) write_u8(MOTION + 3 * i + j, static_cast<uint8_t>(w >> (8 * j)));
    }
    // Points the block pointers at the block (line, column in bytes).
    static void at_block(uint32_t line, uint32_t column) {
        mvx6_ref_block_ptr.set(REF + line * 1280 + column);
        mvx6_destination_block.set(DEST + line * 1280 + column);
        mvx6_block_line.set(line);
        mvx6_block_column.set(column);
    }
    // The destination block at (line, column) holds the reference's 8 x 8
    // area starting `source` bytes into the frame.
    static void expect_copied_from(uint32_t line, uint32_t column, uint32_t source) {
        for (uint32_t r = 0; r < 8; ++r)
            for (uint32_t c = 0; c < 16; c += 2)
                ASSERT_EQ(read_u16(DEST + (line + r) * 1280 + column + c), ref_px(source + 1280 * r + c))
                    << r << "," << c;
    }
    static bool dest_untouched() {
        for (uint32_t i = 0; i < MVX6_FRAME_BYTES; i += 2)
            if (read_u16(DEST + i) != old_px(i)) return false;
        return true;
    }
    GuestCall walk() {
        const GuestCall r = call_lifted(0x4802C4, {.edx = 2});
        EXPECT_EQ(r.esp, r.call_esp);
        EXPECT_EQ(r.esi, 304u);
        EXPECT_EQ(r.edi, 0u);
        EXPECT_EQ(mvx6_ref_block_ptr.get(), REF + MVX6_FRAME_BYTES);
        EXPECT_EQ(mvx6_destination_block.get(), DEST + MVX6_FRAME_BYTES);
        return r;
    }
};

std::vector<std::pair<uint32_t, uint32_t>> blocks_seen;
uint32_t walk_returns_wrong = 0;
void spy_block() {
    blocks_seen.emplace_back(mvx6_block_line.get(), mvx6_block_column.get());
    const uint32_t expect_dest = DEST + mvx6_block_line.get() * 1280 + mvx6_block_column.get();
    if (read_u32(guest().esp) != 0x4802ED || mvx6_destination_block.get() != expect_dest) ++walk_returns_wrong;
    sub_0048033C();
}

TEST_F(Mvx6Walk, AllMotionFrame) {
    words(BITS, 200, 0);
    groups(1520, 1, 1);  // both codes the zero displacement
    const StandIn spy(mvx6_decode_inter_block, spy_block);
    blocks_seen.clear();
    walk();
    EXPECT_EQ(mvx6_bit_stream.get(), BITS + 764);  // 190 words and the 191st loaded after the last bit
    EXPECT_EQ(mvx6_motion_stream.get(), MOTION + 4560);
    EXPECT_EQ(mvx6_motion_count.get(), 3040u);
    ASSERT_EQ(blocks_seen.size(), 3040u);
    for (uint32_t i = 0; i < 3040; ++i) ASSERT_EQ(blocks_seen[i], std::make_pair(8 * (i / 80), 16 * (i % 80))) << i;
    EXPECT_EQ(walk_returns_wrong, 0u);
    for (uint32_t i = 0; i < MVX6_FRAME_BYTES; i += 2) ASSERT_EQ(read_u16(DEST + i), ref_px(i)) << i;
}

TEST_F(Mvx6Walk, GroupsHoldTwoCodes) {
    const uint8_t group[] = {0x34, 0x12, 0xAB, 0x99};
    for (uint32_t i = 0; i < 4; ++i) write_u8(MOTION + i, group[i]);
    mvx6_motion_next.set(0x777);  // a frame's first code always reads a group
    at_block(152, 640);
    const GuestCall in{.edx = 2, .ebx = 32, .ebp = 0};
    GuestCall r = call_lifted(0x48033C, in);
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(r.edx, 2u);
    EXPECT_EQ(r.ebx, 30u);
    EXPECT_EQ(mvx6_motion_next.get(), 0xAB1u);
    EXPECT_EQ(mvx6_motion_stream.get(), MOTION + 3);
    EXPECT_EQ(mvx6_motion_count.get(), 1u);
    const uint32_t block = 152 * 1280 + 640;
    const uint32_t first = block + 2 * s32(MVX6_SPIRAL_TABLE + 4 * 0x234);
    EXPECT_EQ(r.esi, REF + first);
    EXPECT_EQ(r.edi, DEST + block);
    expect_copied_from(152, 640, first);
    at_block(152, 656);
    r = call_lifted(0x48033C, in);
    EXPECT_EQ(mvx6_motion_stream.get(), MOTION + 3);
    EXPECT_EQ(mvx6_motion_count.get(), 2u);
    expect_copied_from(152, 656, block + 16 + 2 * s32(MVX6_SPIRAL_TABLE + 4 * 0xAB1));
}

TEST_F(Mvx6Walk, CodeZeroAtTheRightEdgeReadsTheNextRow) {
    groups(1, 0, 0);
    at_block(0, 1264);
    call_lifted(0x48033C, {.ebx = 32});
    for (uint32_t r = 0; r < 8; ++r) {
        EXPECT_EQ(read_u16(DEST + 1280 * r + 1264), ref_px(1280 * r + 1266));
        EXPECT_EQ(read_u16(DEST + 1280 * r + 1278), ref_px(1280 * (r + 1)));
    }
}

TEST_F(Mvx6Walk, SourcesStayInsideTheReferenceFrame) {
    groups(1, 4095, 3969);
    at_block(296, 1264);
    GuestCall r = call_lifted(0x48033C, {.ebx = 32});
    EXPECT_EQ(r.esi, REF + 378928);
    expect_copied_from(296, 1264, 378928);
    at_block(0, 0);
    r = call_lifted(0x48033C, {.ebx = 32});
    EXPECT_EQ(r.esi, REF + 1218);
    expect_copied_from(0, 0, 1218);
}

TEST_F(Mvx6Walk, BitReaderAndTheBlockRoutines) {
    write_u32(BITS, 0x12345678);
    groups(1, 1, 1);
    at_block(8, 32);
    // First bit 0 with one bit left: the next word comes in between.
    GuestCall r = call_lifted(0x48033C, {.ebx = 1, .ebp = 0x7FFFFFFF});
    EXPECT_EQ(r.ebx, 31u);
    EXPECT_EQ(r.ebp, 0x12345678u << 1);
    EXPECT_EQ(mvx6_bit_stream.get(), BITS + 4);
    expect_copied_from(8, 32, 8 * 1280 + 32);

    // First bit 1 with one left: the half split does the count step and its
    // load, then reads 1 0 from the new word: the co-located block is kept.
    fill_frames();
    mvx6_bit_stream.set(BITS);
    write_u32(BITS, 0x80000000u | 0x12345678u >> 2);
    r = call_lifted(0x48033C, {.ebx = 1, .ebp = 0x80000000});
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(r.ebx, 30u);
    EXPECT_EQ(r.ebp, 0x12345678u);
    EXPECT_EQ(mvx6_bit_stream.get(), BITS + 4);
    expect_copied_from(8, 32, 8 * 1280 + 32);
    // Bits 0 1: one count step each side of the jump, then bit A and three
    // orientation bits counted by the displaced block; its copy table is
    // empty here, so the block keeps its pixels.
    fill_frames();
    mvx6_code_stream.set(CHUNK + 0x2000);
    capture_stderr_begin();
    r = call_lifted(0x48033C, {.ebx = 32, .ebp = 0x40000001});
    const std::string err = capture_stderr_end();
    EXPECT_NE(err.find("ICALL: unresolved VA 0x00000000 from 0x00480520"), std::string::npos) << err;
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(r.ebx, 26u);
    EXPECT_EQ(r.ebp, 0x40u);
    EXPECT_EQ(mvx6_code_stream.get(), CHUNK + 0x2002);
    EXPECT_TRUE(dest_untouched());

    // A frame of bits 1: each block's code 1 1 1 1 is four bits and no
    // mode, 12,160 bits in all: 380 words and the 381st loaded.
    words(BITS, 400, 0xFFFFFFFF);
    start_frame();
    walk();
    EXPECT_EQ(mvx6_bit_stream.get(), BITS + 4 * 381);
    EXPECT_EQ(mvx6_motion_count.get(), 0u);
    EXPECT_TRUE(dest_untouched());
}

TEST_F(Mvx6Walk, StreamsBeyondThePayloadReadAsZero) {
    // Nothing of streams 1 and 3 inside the payload: every block is a copy
    // by code 0, one pixel to the right.
    words(BITS, 200, 0xFFFFFFFF);
    groups(1520, 4095, 4095);
    payload_set_extent(CHUNK + 0x10000, CHUNK + 0x10010);
    walk();
    EXPECT_EQ(mvx6_motion_count.get(), 3040u);
    EXPECT_EQ(read_u16(DEST), ref_px(2));
    EXPECT_EQ(read_u16(DEST + 1280 * 303 + 1262), ref_px(1280 * 303 + 1264));
    // The last block's source would end 2 bytes past the frame: it moves up a row.
    EXPECT_EQ(read_u16(DEST + 1280 * 303 + 1278), ref_px(1280 * 302 + 1280));
}
}  // namespace
