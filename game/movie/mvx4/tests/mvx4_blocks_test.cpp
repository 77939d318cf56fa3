#include <gtest/gtest.h>

#include "game/movie/mvx4/tests/mvx4_fixture.h"

namespace {

// Test buffers with uncommitted pages around them.
constexpr uint32_t CUR = 0x900000, PREV = 0xA00000;
constexpr uint32_t HANDLERS[16] = {0x44E6EB, 0x44E729, 0x44E758, 0x44E77B, 0x44E7B0, 0x44E7CE, 0x44E7FE, 0x44E821,
                                   0x44E856, 0x44E871, 0x44E8A5, 0x44E8C8, 0x44E8FD, 0x44E91B, 0x44E952, 0x44E975};

class Mvx4Blocks : public Mvx4Test {
  protected:
    void SetUp() override {
        Mvx4Test::SetUp();
        commit(CUR, 0x10000);
        commit(PREV, 0x10000);
        for (uint32_t i = 0; i < 16; ++i) write_u32(MVX4_COPY_HANDLERS + 4 * i, HANDLERS[i]);
        for (uint32_t i = 0; i < 0x10000; i += 2) {
            write_u16(CUR + i, static_cast<uint16_t>(0xC000 + i / 2));
            write_u16(PREV + i, static_cast<uint16_t>(0x5000 + i / 2));
        }
        mvx4_current_frame.set(CUR);
        mvx4_previous_frame.set(PREV);
    }
    GuestCall decode(const std::vector<uint8_t>& codes) {
        in = plant_at_end(codes);
        return call_lifted(0x44E676, {.eax = 1, .edx = 256, .ebx = 999, .ecx = 2, .esi = in, .edi = CUR, .ebp = 3});
    }
    static uint16_t old_cur(uint32_t col) { return static_cast<uint16_t>(0xC000 + col); }
    static uint16_t col(uint32_t c) { return read_u16(CUR + 2 * c); }
    uint32_t in = 0;
};

TEST_F(Mvx4Blocks, EndCodeAlone) {
    for (const uint8_t end : {0x80, 0xA0, 0xC0, 0xE0}) {
        const GuestCall r = decode({end, 0x11, 0x22, 0x33});
        EXPECT_EQ(r.esi, in);
        EXPECT_EQ(r.eax, 0x33221100u | end);
        EXPECT_EQ(r.ebx, r.eax);
        EXPECT_EQ(r.ecx, 0u);
        EXPECT_EQ(r.edi, CUR);
        EXPECT_EQ(r.ebp, CUR);
        EXPECT_EQ(r.edx, 0u - 512);
        EXPECT_EQ(r.esp, r.call_esp);
        EXPECT_EQ(col(0), old_cur(0));
    }
}

TEST_F(Mvx4Blocks, LiteralsSkipsAndFills) {
    GuestCall r = decode({0x00, 0x12, 0x34, 0x80});
    EXPECT_EQ(col(0), 0x3412u);
    EXPECT_EQ(r.esi, in + 3);

    r = decode({0x20, 0x05, 0x00, 0x56, 0x78, 0x80});
    EXPECT_EQ(col(5), 0x7856u);
    EXPECT_EQ(col(4), old_cur(4));
    EXPECT_EQ(r.esi, in + 5);

    r = decode({0x20, 0x00, 0x80});
    EXPECT_EQ(r.esi, in + 2);
    EXPECT_EQ(r.edi, CUR);
    r = decode({0x40, 0x00, 0x01, 0x80});
    EXPECT_EQ(r.edi, CUR + 512);

    decode({0x60, 0x03, 0x07, 0x80});
    EXPECT_EQ(col(0), 0x0707u);
    EXPECT_EQ(col(2), 0x0707u);
    EXPECT_EQ(col(3), old_cur(3));
    r = decode({0x60, 0xFF, 0x00, 0x80});
    EXPECT_EQ(col(254), 0u);
    EXPECT_EQ(col(255), old_cur(255));
    EXPECT_EQ(r.edi, CUR + 510);
}

// b0 = n | (m & 7) << 5, b1 = m >> 3 | (d & 0x7F) << 1, b2 = d >> 7.
std::vector<uint8_t> copy_code(uint32_t n, uint32_t m, uint32_t d) {
    return {static_cast<uint8_t>(n | (m & 7) << 5), static_cast<uint8_t>(m >> 3 | (d & 0x7F) << 1),
            static_cast<uint8_t>(d >> 7)};
}

TEST_F(Mvx4Blocks, CopyCodeFields) {
    EXPECT_EQ(copy_code(4, 0, 16383), (std::vector<uint8_t>{0x04, 0xFE, 0x7F}));
    EXPECT_EQ(copy_code(4, 0, 16384), (std::vector<uint8_t>{0x04, 0x00, 0x80}));
    EXPECT_EQ(copy_code(31, 15, 32767), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
const std::vector<uint8_t> SKIP_ROW_PAIR = {0x40, 0x00, 0x01};  // 256 columns
const std::vector<uint8_t> END = {0x80};

TEST_F(Mvx4Blocks, CopyHandlers) {
    // current, straight, forward, D = -1: repeats the column left of the run
    decode(std::vector<uint8_t>{0x00, 0xAB, 0xCD} + copy_code(4, 0, 16383) + END);
    for (uint32_t c = 0; c < 5; ++c) EXPECT_EQ(col(c), 0xCDABu) << c;
    EXPECT_EQ(col(5), old_cur(5));

    // previous, straight, forward, D = 0
    const GuestCall r = decode(std::vector<uint8_t>{0x20, 0x03} + copy_code(3, 1, 16384) + END);
    for (uint32_t c = 3; c < 6; ++c) EXPECT_EQ(col(c), 0x5000u + c);
    EXPECT_EQ(r.edi, CUR + 12);

    SetUp();  // current, flipped, forward, D = 0: swaps in place
    decode(copy_code(2, 8, 16384) + END);
    EXPECT_EQ(col(0), 0x00C0u);
    EXPECT_EQ(col(1), 0x01C0u);

    SetUp();  // current, odd, forward, D = 0, one row pair down: moves down a row
    decode(SKIP_ROW_PAIR + copy_code(2, 2, 16384) + END);
    // (lower pixel one pair up, own upper): column 256 was 0xC100, column 0 0xC000
    EXPECT_EQ(col(256), 0x00C0u);
    EXPECT_EQ(col(257), 0x01C0u);

    SetUp();  // current, straight, mirrored, D = 0: mirrors the columns before
    decode(std::vector<uint8_t>{0x20, 0x0A} + copy_code(4, 4, 16384) + END);
    EXPECT_EQ(col(10), old_cur(10));
    EXPECT_EQ(col(11), old_cur(9));
    EXPECT_EQ(col(13), old_cur(7));
}

// Limits the guest never tests: each ends the frame as the end code does.
TEST_F(Mvx4Blocks, OutOfBoundsCodesEndTheFrame) {
    GuestCall r = decode({0x40, 0xFF, 0xFF, 0x00, 0x12, 0x34, 0x80});  // skip past the buffer
    EXPECT_EQ(r.esi, in);
    EXPECT_EQ(col(0), old_cur(0));

    r = decode(copy_code(2, 2, 16384) + END);  // odd rows above the buffer's start
    EXPECT_EQ(r.esi, in);
    EXPECT_EQ(col(0), old_cur(0));

    r = decode(copy_code(2, 1, 0) + END);  // previous frame 32 KB before its start
    EXPECT_EQ(r.esi, in);

    r = decode({0x60, 0x00, 0x07, 0x80});  // fill of count 0
    EXPECT_EQ(r.esi, in);
    EXPECT_EQ(col(0), old_cur(0));

    // to the last column, then a fill of 2 would pass the end
    r = decode({0x40, 0xFF, 0x7F, 0x60, 0x02, 0x09, 0x80});
    EXPECT_EQ(r.esi, in + 3);
    EXPECT_EQ(col(32767), old_cur(32767));

    r = decode({0x00, 0x01, 0x02, 0x00, 0x03});  // no end code: the body ends
    EXPECT_EQ(col(0), 0x0201u);
    EXPECT_EQ(r.esi, in + 3);
}

}  // namespace
