// The inter baselines' readers of a frame's streams in host memory, reading
// them as the lifted routines do, so that a baseline pays for the parsing
// its lifted side does: stream 1's bits from the top of each word, the next
// word loaded as the last bit of one is taken, and stream 3's 12-bit motion
// indices two to a three-byte group.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/memory/guest_memory.h"

namespace mvx6_bench {

// The guest words from `at` up to `end`, copied to the host.
inline std::vector<uint32_t> host_words(uint32_t at, uint32_t end) {
    std::vector<uint32_t> words((end - at) / 4);
    for (size_t i = 0; i < words.size(); ++i) words[i] = read_u32(at + 4 * static_cast<uint32_t>(i));
    return words;
}

// The guest bytes from `at` up to `end`, copied to the host.
inline std::vector<uint8_t> host_bytes(uint32_t at, uint32_t end) {
    std::vector<uint8_t> bytes(end - at);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = read_u8(at + static_cast<uint32_t>(i));
    return bytes;
}

// Stream 1: one bit at a time, high bit first.
class HostBits {
  public:
    explicit HostBits(const std::vector<uint32_t>& words) : next_(words.data()), word_(*next_++) {}
    uint32_t bit() {
        const uint32_t v = word_ >> 31;
        word_ <<= 1;
        if (--left_ == 0) word_ = *next_++, left_ = 32;
        return v;
    }

  private:
    const uint32_t* next_;
    uint32_t word_, left_ = 32;
};

// Stream 3: a group's first index, then the one kept from it.
class HostMotion {
  public:
    explicit HostMotion(const std::vector<uint8_t>& bytes) : at_(bytes.data()) {}
    uint32_t index() {
        if (kept_ready_) {
            kept_ready_ = false;
            return kept_;
        }
        const uint32_t v = at_[0] | uint32_t{at_[1]} << 8 | uint32_t{at_[2]} << 16;
        at_ += 3;
        kept_ = v >> 12, kept_ready_ = true;
        return v & 0xFFF;
    }

  private:
    const uint8_t* at_;
    uint32_t kept_ = 0;
    bool kept_ready_ = false;
};

}  // namespace mvx6_bench
