// Shared pieces of the MVX4 tests: the state page, the frame buffers, and an
// encoder for LZ streams.
#pragma once

#include <cstdint>
#include <vector>

#include "game/movie/mvx4/mvx4.h"
#include "game/movie/mvx4/tests/lz_stream.h"
#include "game/movie/player/payload.h"
#include "tests/guest_fixture.h"

class Mvx4Test : public GuestTest {
  protected:
    static constexpr uint32_t STATE_PAGE = 0x4A4000;
    void SetUp() override {
        GuestTest::SetUp();
        commit(STATE_PAGE, 0x1000);
        commit(MVX4_FRAME_BUFFER_A & ~0xFFFu, 0x22000);
        scratch();
    }
    // Plants bytes so that they end at the scratch's last byte, with the
    // chunk extent set to them; answers their address.
    uint32_t plant_at_end(const std::vector<uint8_t>& data) {
        const uint32_t va = TEST_SCRATCH + TEST_SCRATCH_SIZE - static_cast<uint32_t>(data.size());
        for (size_t i = 0; i < data.size(); ++i) write_u8(va + static_cast<uint32_t>(i), data[i]);
        payload_set_extent(va, va + static_cast<uint32_t>(data.size()));
        return va;
    }
};
