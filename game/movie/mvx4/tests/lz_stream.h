// An encoder of the LZ streams the MVX4 unpacker takes: control bits from
// the top of 32-bit words placed as they are first needed, literals, near
// matches of 2 + 2h + l from 256 - B back, far matches of 2 + (W & 7) or
// 2 + N from 8192 - (W >> 3) back; W = 0 with N = 0 ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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
