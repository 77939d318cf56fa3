// What the inter and intra block tests share: the decoder's frame, stream
// and block words, motion groups and codes written at their streams, the
// reference's byte pattern and the checks of copied pieces; and the fixture
// of a frame pair at REF and DST (filled with 0xEE) with streams 1, 3 and 4
// at S1, S2 and S3, the block at line 80, column 0x200.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "game/movie/mvx6/mvx6.h"
#include "game/movie/mvx6_blocks/mvx6_blocks.h"
#include "game/movie/mvx6_blocks/tests/plant_tables.h"
#include "game/movie/player/payload.h"
#include "game/movie/player/player.h"
#include "tests/guest_fixture.h"

namespace mvx6_test {

inline constexpr uint32_t NEXT_WORD = 0x9ABCDEF1;

// Bits in stream order at the top of a word.
inline uint32_t top_bits(const std::string& bits) {
    uint32_t v = 0;
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1') v |= 0x80000000u >> i;
    return v;
}

// Never the destination's fill 0xEE.
inline uint8_t ref_byte(uint32_t offset) { return static_cast<uint8_t>((offset * 7 + (offset >> 9) + 3) % 229); }

// The frames and the readers of streams 1, 3 and 4.
inline void set_frames_and_streams(uint32_t ref, uint32_t dst, uint32_t s1, uint32_t s2, uint32_t s3) {
    mvx6_ref_frame.set(ref);
    mvx6_destination_frame.set(dst);
    mvx6_bit_stream.set(s1);
    mvx6_code_stream.set(s2);
    mvx6_motion_stream.set(s3);
}

// The block at (line, column bytes) of both frames.
inline void set_block(uint32_t ref, uint32_t dst, uint32_t line, uint32_t column) {
    mvx6_block_line.set(line);
    mvx6_block_column.set(column);
    mvx6_ref_block_ptr.set(ref + line * MVX6_ROW_BYTES + column);
    mvx6_destination_block.set(dst + line * MVX6_ROW_BYTES + column);
}

// A motion group of two 12-bit indices at the stream's next group.
inline void write_group(uint32_t first, uint32_t second) {
    const uint32_t at = mvx6_motion_stream.get(), v = first | second << 12;
    write_u8(at, v & 0xFF), write_u8(at + 1, (v >> 8) & 0xFF), write_u8(at + 2, v >> 16);
}

// Codes from the code stream's next one on.
inline void write_codes(std::initializer_list<uint32_t> cs) {
    uint32_t at = mvx6_code_stream.get();
    for (uint32_t c : cs) write_u16(at, static_cast<uint16_t>(c)), at += 2;
}

// The destination bytes at frame offset `at` hold the reference's from `from`.
inline void expect_copied_from_ref(uint32_t dst, uint32_t at, uint32_t from, uint32_t rows, uint32_t width) {
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t x = 0; x < width; ++x)
            ASSERT_EQ(read_u8(dst + at + r * MVX6_ROW_BYTES + x), ref_byte(from + r * MVX6_ROW_BYTES + x))
                << "row " << r << " byte " << x;
}

// Destination frame bytes that differ from the fill.
inline uint32_t bytes_written(uint32_t dst, uint8_t fill) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < MVX6_FRAME_BYTES; ++i) n += read_u8(dst + i) != fill;
    return n;
}

class InterBlocksTest : public GuestTest {
  protected:
    static constexpr uint32_t REF = 0x1000000, DST = 0x1060000;  // two frames
    // Stream 1 is a body ending on a page whose successor is left uncommitted.
    static constexpr uint32_t S1 = 0x1200000, S2 = 0x1201000, S3 = 0x1202000, STREAMS_END = 0x1210000;
    static constexpr uint32_t LINE = 80, COLUMN = 0x200;

    void SetUp() override {
        GuestTest::SetUp();
        plant_frames_and_streams();
        for (uint32_t i = 0; i < MVX6_FRAME_BYTES; ++i) {
            write_u8(REF + i, ref_byte(i));
            write_u8(DST + i, 0xEE);
        }
        mvx6_motion_count.set(0);
        write_u32(S1, NEXT_WORD);
        at_block(LINE, COLUMN);  // a block well inside the frame
    }
    // The tables planted, the frames and streams committed (the frames left
    // zero) and the decoder's words at them.
    void plant_frames_and_streams() {
        plant_codec_tables();
        commit(REF, 2 * 0x60000);
        commit(S1, STREAMS_END - S1);
        payload_set_extent(S1, STREAMS_END);
        set_frames_and_streams(REF, DST, S1, S2, S3);
    }
    void at_block(uint32_t line, uint32_t column) { set_block(REF, DST, line, column); }
    void group(uint32_t first, uint32_t second) { write_group(first, second); }
    void codes(std::initializer_list<uint32_t> cs) { write_codes(cs); }
    void expect_copied(uint32_t at, uint32_t from, uint32_t rows, uint32_t width) {
        expect_copied_from_ref(DST, at, from, rows, width);
    }
    uint32_t written() const { return bytes_written(DST, 0xEE); }
};

}  // namespace mvx6_test
