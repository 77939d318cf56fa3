// Builds LZ streams token by token for the tests: a flag word is placed
// where the first flag that needs it is written, as the decoder reads it.
#pragma once

#include <cstdint>
#include <vector>

struct LzStream {
    std::vector<uint8_t> bytes;
    size_t word_at = 0;
    int used = 32;

    void flag(uint32_t bit) {
        if (used == 32) {
            word_at = bytes.size();
            bytes.resize(bytes.size() + 4, 0);
            used = 0;
        }
        if (bit) bytes[word_at + 3 - static_cast<size_t>(used) / 8] |= static_cast<uint8_t>(0x80u >> (used % 8));
        ++used;
    }
    void byte(uint32_t b) { bytes.push_back(static_cast<uint8_t>(b)); }
    LzStream& literal(uint8_t b) {
        flag(1);
        byte(b);
        return *this;
    }
    LzStream& literals(const std::vector<uint8_t>& data) {
        for (uint8_t b : data) literal(b);
        return *this;
    }
    // Length 2..5, distance 1..256.
    LzStream& near_copy(uint32_t length, uint32_t distance) {
        flag(0), flag(0), flag((length - 2) >> 1), flag((length - 2) & 1);
        byte(256 - distance);
        return *this;
    }
    // Length 3..257, distance 1..8192; lengths up to 9 in the word's code
    // unless `long_form`.
    LzStream& far_copy(uint32_t length, uint32_t distance, bool long_form = false) {
        flag(0), flag(1);
        const uint32_t field = (8192 - distance) & 0x1FFF;
        const bool in_code = length <= 9 && !long_form;
        const uint32_t w = field << 3 | (in_code ? length - 2 : 0);
        byte(w & 0xFF), byte(w >> 8);
        if (!in_code) byte(length - 2);
        return *this;
    }
    LzStream& end() {
        flag(0), flag(1);
        byte(0), byte(0), byte(0);
        return *this;
    }
};

// A literal-only stream of data.
inline std::vector<uint8_t> lz_literal_stream(const std::vector<uint8_t>& data) {
    LzStream s;
    s.literals(data).end();
    return s.bytes;
}
