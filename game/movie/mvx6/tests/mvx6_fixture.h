// The codec's data area committed, frames and a chunk in scratch memory,
// and helpers that plant the image's tables with the tests' own values.
#pragma once

#include <cstdint>
#include <vector>

#include "game/movie/mvx6/mvx6.h"
#include "game/movie/player/payload.h"
#include "runtime/memory/guest_memory.h"
#include "tests/guest_fixture.h"

inline constexpr uint32_t REF = TEST_SCRATCH;
inline constexpr uint32_t DEST = TEST_SCRATCH + MVX6_FRAME_BYTES;
inline constexpr uint32_t CHUNK = 0x1000000;  // 1 MiB for streams

inline uint16_t ref_px(uint32_t offset) { return static_cast<uint16_t>(offset * 2654435761u >> 16); }
inline uint16_t old_px(uint32_t offset) { return static_cast<uint16_t>(offset * 40503u + 7); }

class Mvx6Test : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        scratch();
        commit(0x4AA000, 0x19000);  // the codec's data, 0x4AA000..0x4C3000
        commit(CHUNK, 0x100000);
        payload_set_extent(CHUNK, CHUNK + 0x100000);
    }
    // A scan order that is a permutation with 0 first: p = 9k mod 64.
    static uint32_t scan(uint32_t k) { return (9 * k) & 63; }
    static void plant_scan(bool identity) {
        for (uint32_t k = 0; k < 64; ++k) write_u32(MVX6_SCAN_ORDER + 4 * k, identity ? k : scan(k));
    }
    static void fill_frames() {
        for (uint32_t i = 0; i < MVX6_FRAME_BYTES; i += 2) {
            write_u16(REF + i, ref_px(i));
            write_u16(DEST + i, old_px(i));
        }
    }
    static int32_t s32(uint32_t va) { return static_cast<int32_t>(read_u32(va)); }
};
