/*
 * Runs the MVX4 frame entry at 0x44D921 and its write-out tail at 0x44DA42 over test buffers. A
 * payload is planted, the counter's parity picks the buffer it is decoded into, and with request 1
 * the result goes to the output image, where byte pairs of the buffer become two rows. Marker
 * bytes, 0xAA in buffer A and 0xCC in the output, show where writing stopped.
 */
#include <gtest/gtest.h>

#include "game/movie/mvx4/tests/mvx4_fixture.h"
#include "game/platform/platform.h"

namespace {

// Test buffers and output image, each 64 KB with uncommitted pages after.
constexpr uint32_t BUF_A = 0x900000, BUF_B = 0xA00000, OUT = 0xB00000;

class Mvx4Frame : public Mvx4Test {
  protected:
    // The pointers are set by hand because these tests never call the setup routine at 0x44D8E8.
    // Some tests call this again midway to bring back the marker bytes and the zero counter.
    void SetUp() override {
        Mvx4Test::SetUp();
        commit(BUF_A, 0x10000), commit(BUF_B, 0x10000), commit(OUT, 0x10000);
        commit(movie_output_target.va & ~0xFFFu, 0x1000);
        for (uint32_t i = 0; i < 0x10000; ++i) write_u8(OUT + i, 0xCC), write_u8(BUF_A + i, 0xAA);
        mvx4_frame_ptr_a.set(BUF_A), mvx4_frame_ptr_b.set(BUF_B);
        mvx4_buffer_a.set(BUF_A), mvx4_buffer_b.set(BUF_B);
        movie_output_target.set(OUT);
        mvx4_frame_counter.set(0);
    }
    void size(uint16_t w, uint16_t h) { mvx4_width.set(w), mvx4_height.set(h); }
    // AL carries the request and the low bits of EBX the frame letter; the other register values
    // are filler that lets the check below notice a change.
    GuestCall frame(uint8_t al, uint8_t letter, const std::vector<uint8_t>& payload) {
        const uint32_t in = plant_at_end(payload);
        const GuestCall c{.eax = 0x12345600u | al, .edx = 7, .ebx = 0xABCD0000u | letter, .ecx = 9,
                          .esi = in, .edi = 11, .ebp = 13};
        const GuestCall r = call_lifted(0x44D921, c);
        expect_registers_kept(c, r, KEEP_ALL);
        EXPECT_EQ(r.esp, r.call_esp);
        return r;
    }
};

// byte i of the frame = i & 255, made of 256 literals and far matches from
// distance 256; the four leading bytes are never read.
std::vector<uint8_t> counting_frame(uint32_t bytes) {
    LzStream s;
    for (uint32_t i = 0; i < 256; ++i) s.literal(static_cast<uint8_t>(i));
    // The last match takes what is left, which must be at least 3: a remainder of 2 would give
    // count byte 0, the end marker. For 49152 bytes, 190 matches of 257 leave 66.
    for (uint32_t left = bytes - 256; left > 0;) {
        const uint32_t n = left > 257 ? 257 : left;
        // 0xF800 >> 3 is 7936, so the distance is 8192 - 7936 = 256; its low three bits are 0, so
        // the length comes from the count byte plus 2.
        s.far(0xF800, static_cast<uint8_t>(n - 2));
        left -= n;
    }
    s.end();
    std::vector<uint8_t> p = {0xFF, 0xFF, 0xFF, 0xFF};
    p.insert(p.end(), s.bytes.begin(), s.bytes.end());
    return p;
}

TEST_F(Mvx4Frame, WholeFrameUnpacksCopiesAndWritesOut) {
    size(256, 192);
    frame(1, 'Z', counting_frame(49152));
    EXPECT_EQ(mvx4_frame_counter.get(), 1u);
    EXPECT_EQ(mvx4_current_frame.get(), BUF_B);
    for (uint32_t i = 0; i < 49152; i += 97) EXPECT_EQ(read_u8(BUF_B + i), i & 255u) << i;
    for (uint32_t i = 0; i < 49152; i += 97) EXPECT_EQ(read_u8(BUF_A + i), i & 255u) << i;
    EXPECT_EQ(read_u8(BUF_A + 49152), 0xAAu);
    // Output row r takes the even bytes of its row pair when r is even and the odd bytes
    // otherwise. A pair is 512 bytes, a multiple of 256, so the expected value does not depend on
    // the pair.
    for (uint32_t r = 0; r < 192; r += 7)
        for (uint32_t x = 0; x < 256; x += 5) EXPECT_EQ(read_u8(OUT + 256 * r + x), (2 * x + (r & 1)) & 255u);
    EXPECT_EQ(read_u8(OUT + 256 * 192), 0xCCu);
}

TEST_F(Mvx4Frame, OnlyRequestOneWritesOut) {
    size(256, 192);
    for (const uint8_t al : {0, 2, 0xFF}) {
        frame(al, 'Z', counting_frame(49152));
        EXPECT_EQ(read_u8(OUT + 1), 0xCCu);
    }
    EXPECT_EQ(mvx4_frame_counter.get(), 3u);
    EXPECT_EQ(read_u8(BUF_A + 1), 1u);  // decoded all the same

    frame(1, 'Q', {0x80});  // no decoder; counted
    EXPECT_EQ(mvx4_frame_counter.get(), 4u);
    EXPECT_EQ(read_u8(OUT + 1), 0xCCu);
}

TEST_F(Mvx4Frame, BlockFrameDecodesIntoTheOtherBuffer) {
    size(256, 4);
    mvx4_frame_counter.set(1);  // odd: into buffer A
    // A column is one 16-bit word, upper pixel in the low byte: the literal gives 0x12 above 0x34,
    // then the fill sets two columns to 7.
    frame(1, 'U', {0x00, 0x12, 0x34, 0x60, 0x02, 0x07, 0x80});
    EXPECT_EQ(read_u16(BUF_A), 0x3412u);
    EXPECT_EQ(read_u8(OUT), 0x12u);
    EXPECT_EQ(read_u8(OUT + 256), 0x34u);
    EXPECT_EQ(read_u8(OUT + 1), 0x07u);
    EXPECT_EQ(read_u8(OUT + 2 * 256), 0xAAu);  // the second pair: the buffer's old bytes
    EXPECT_EQ(mvx4_frame_counter.get(), 2u);
}

TEST_F(Mvx4Frame, WriteOutTailEnteredAlone) {
    for (uint32_t i = 0; i < 0x10000; ++i) write_u8(BUF_B + i, static_cast<uint8_t>(i));
    struct Case {
        uint16_t w, h;
        uint32_t pairs;
    };
    for (const Case k : {Case{256, 255, 127}, Case{256, 2, 1}, Case{256, 3, 1}, Case{256, 256, 128}}) {
        // Needed in each round: the 0xCC check below would otherwise see rows written by an
        // earlier, taller case.
        SetUp();
        for (uint32_t i = 0; i < 0x10000; ++i) write_u8(BUF_B + i, static_cast<uint8_t>(i));
        size(k.w, k.h);
        mvx4_write_out_flag.set(1);
        const GuestCall r = call_lifted(0x44DA42, {.esi = BUF_B, .ebp = 5});
        EXPECT_EQ(r.esi, BUF_B + k.pairs * 512) << k.h;
        EXPECT_EQ(r.edi, OUT + k.pairs * 512);
        EXPECT_EQ(r.edx, 512u);
        EXPECT_EQ(r.ebp, 0u);
        EXPECT_EQ(r.flags & 0x41u, 0x40u);  // carry clear, zero set
        EXPECT_EQ(r.eax, 0xFFFEFEFCu);       // s0 s2 s2 s3 of the last dword
        // The last source dword holds FC FD FE FF. The low half is its odd bytes FD and FF, the
        // upper half the odd bytes F9 and FB of the dword before.
        EXPECT_EQ(r.ebx, 0xFBF9FFFDu);
        EXPECT_EQ(read_u8(OUT + 256 * (2 * k.pairs - 1) + 255), 0xFFu);
        // With 128 pairs this address is the first one past the 64 KB output, which is not
        // committed.
        if (k.pairs < 128) EXPECT_EQ(read_u8(OUT + 512 * k.pairs), 0xCCu);
    }
    SetUp();
    size(256, 256);
    mvx4_write_out_flag.set(0);
    const GuestCall c{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = BUF_B, .edi = 6, .ebp = 7};
    const GuestCall r = call_lifted(0x44DA42, c);
    expect_registers_kept(c, r, KEEP_ALL);
    EXPECT_EQ(r.flags & 0x41u, 0u);
}

// The header is trusted by the guest: a 128 x 512 frame stops at 64 KB of
// output, and heights below 2 write nothing.
TEST_F(Mvx4Frame, WriteOutStaysInsideItsBounds) {
    size(128, 512);
    mvx4_write_out_flag.set(1);
    GuestCall r = call_lifted(0x44DA42, {.esi = BUF_B});
    // Of the 256 row pairs in 512 rows, 255 are taken, each 2 * 128 = 256 source bytes.
    EXPECT_EQ(r.esi, BUF_B + 255 * 256);
    EXPECT_EQ(r.flags & 0x41u, 0x40u);
    size(256, 1);
    // The call above wrote over this byte, so the marker is put back first.
    write_u8(OUT, 0xCC);
    r = call_lifted(0x44DA42, {.esi = BUF_B});
    EXPECT_EQ(read_u8(OUT), 0xCCu);
    EXPECT_EQ(r.esi, BUF_B);
}

}  // namespace
