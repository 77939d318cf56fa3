/*
 * Builds the guest memory the span tests draw from and reads back what the draws left. A test
 * plants colours, a frame and a sprite record, then draw passes their addresses, the step and a
 * clip to the routine at 0x402407 through call_lifted. These sit at fixed guest addresses, so
 * within one test they stay in force from draw to draw until written again.
 */
#include "game/draw2d/spans/tests/span_fixture.h"

#include <algorithm>

void SpanTest::SetUp() {
    GuestTest::SetUp();
    commit(0x400000, 0x240000);
    scratch();
    for (uint32_t row = 0; row < 256; ++row)
        for (uint32_t x = 0; x < 256; ++x) {
            // The row number is a signed offset that counts double: row 0 keeps x, while row 0xA0
            // is -96 and takes 0x30 to 48 - 192, held at 0.
            const int32_t v = static_cast<int32_t>(x) + 2 * static_cast<int8_t>(row);
            write_u8(CLAMP_TABLE + (row << 8 | x), static_cast<uint8_t>(std::clamp(v, 0, 255)));
        }
    frame_640x480.set(BENCHMARK_FILL_AREA);  // a black screen: no tint
    tint_reference_red.set(0);
    tint_reference_green.set(0);
    tint_reference_blue.set(0);
    span_shade_divisor.set(0);
    write_u32(FRAME_SET + FS_MIRROR_FLAG, 1);
    fill_target(0);
    // fill_target stays within the target's rows, so clearing the picture between draws leaves
    // these sentinels in place.
    for (uint32_t i = 0; i < GUARD_ROWS * 640; ++i) {
        write_u16(TEST_SCRATCH + 2 * i, GUARD);
        write_u16(TARGET + TARGET_ROWS * 1280 + 2 * i, GUARD);
    }
}

void SpanTest::colour(uint32_t i, uint16_t c) {
    // The low bits are left zero, so packing the bytes again gives c back: 0x1234 becomes blue
    // 0xA0, green 0x44, red 0x10.
    const uint32_t b = (c & 0x1Fu) << 3, g = ((c >> 5) & 0x3Fu) << 2, r = (c >> 11) << 3;
    write_u32(FRAME_SET + 4 * i, b | g << 8 | r << 16);
}

void SpanTest::frame(uint32_t k, int32_t w, int32_t h, const std::vector<uint8_t>& texels, int32_t ox, int32_t oy) {
    // Only the low three bits of k choose the slot: frame 0x83 lands in slot 3, where frame 3
    // would overwrite it.
    const uint32_t at = FRAME_SET + 0x1000 + 0x800 * (k % 8);  // up to 2 KiB each
    write_u32(FRAME_SET + FS_FRAME_OFFSETS + 4 * k, at - (FRAME_SET + FS_FRAMES));
    write_u32(at + IF_WIDTH, static_cast<uint32_t>(w));
    write_u32(at + IF_HEIGHT, static_cast<uint32_t>(h));
    write_u32(at + IF_ORIGIN_X, static_cast<uint32_t>(ox));
    write_u32(at + IF_ORIGIN_Y, static_cast<uint32_t>(oy));
    for (size_t i = 0; i < texels.size(); ++i) write_u8(at + IF_PIXELS + static_cast<uint32_t>(i), texels[i]);
}

void SpanTest::sprite(int16_t x, int16_t y, uint32_t flags, uint16_t frame_word) {
    write_u16(SPRITE + RS_X, static_cast<uint16_t>(x));
    write_u16(SPRITE + RS_Y, static_cast<uint16_t>(y));
    write_u32(SPRITE + RS_FLAGS, flags);
    write_u16(SPRITE + RS_FRAME, frame_word);
}

GuestCall SpanTest::draw(uint32_t step, uint32_t format, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // The registers get distinct values, so one that is swapped or lost in the call fails the
    // check below.
    const GuestCall c{.eax = 0x1111, .edx = 0x2222, .ebx = 0x3333, .ecx = 0x4444, .esi = 0x5555, .edi = 0x6666,
                      .ebp = 0x7777,
                      .stack = {SPRITE, FRAME_SET, step, static_cast<uint32_t>(left), static_cast<uint32_t>(top),
                                static_cast<uint32_t>(right), static_cast<uint32_t>(bottom), format, 0x23, TARGET}};
    const GuestCall r = call_lifted(0x402407, c);
    expect_registers_kept(c, r, KEEP_ALL);
    EXPECT_EQ(r.esp, r.call_esp);
    return r;
}

void SpanTest::fill_target(uint16_t c) {
    for (uint32_t i = 0; i < TARGET_ROWS * 640; ++i) write_u16(TARGET + 2 * i, c);
}

bool SpanTest::guards_intact() {
    for (uint32_t i = 0; i < GUARD_ROWS * 640; ++i)
        if (read_u16(TEST_SCRATCH + 2 * i) != GUARD || read_u16(TARGET + TARGET_ROWS * 1280 + 2 * i) != GUARD)
            return false;
    return true;
}
