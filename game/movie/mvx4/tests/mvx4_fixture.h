// Shared pieces of the MVX4 tests: the state page, the frame buffers, and an
// encoder for LZ streams.
#pragma once

#include <cstdint>
#include <vector>

#include "game/movie/mvx4/mvx4.h"
#include "game/movie/player/payload.h"
#include "tests/guest_fixture.h"

// Places control bits and data bytes as the unpacker takes them: a new
// control word goes in when a bit is needed and the word is used up.
class LzStream {
  public:
    void literal(uint8_t v) {
        bit(1);
        bytes.push_back(v);
    }
    void near(unsigned h, unsigned l, uint8_t b) {
        bit(0), bit(0), bit(h), bit(l);
        bytes.push_back(b);
    }
    void far(uint16_t w) {
        bit(0), bit(1);
        bytes.push_back(static_cast<uint8_t>(w)), bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
    void far(uint16_t w, uint8_t n) {
        far(w);
        bytes.push_back(n);
    }
    void end() { far(0, 0); }
    std::vector<uint8_t> bytes;

  private:
    void bit(unsigned b) {
        if (used == 32) {
            word_at = bytes.size();
            bytes.insert(bytes.end(), 4, 0);
            used = 0;
        }
        if (b) bytes[word_at + 3 - used / 8] |= static_cast<uint8_t>(0x80u >> (used % 8));
        ++used;
    }
    size_t word_at = 0;
    unsigned used = 32;
};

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
