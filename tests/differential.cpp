/*
 * Holds the pieces a bit-for-bit comparison is built from: results kept as raw words with a
 * printable form, a repeatable stream of numbers shaped into inputs, and the double-to-int32
 * conversions a reference computes with. Each draw advances one 64-bit state, so an input depends
 * on the seed and on every draw made before it; adding or reordering draws changes all that
 * follow.
 */
#include "tests/differential.h"

#include <cmath>
#include <cstdio>

#include "runtime/memory/guest_memory.h"

ResultBits& ResultBits::f32_at(uint32_t va) { return f32(read_f32(va)); }
ResultBits& ResultBits::u32_at(uint32_t va) { return u32(read_u32(va)); }

// kinds_ holds one letter for each entry of words_ and only picks the format here; equality looks
// at the words alone. An f32 of 1 prints as "3F800000 (1)".
std::string ResultBits::text() const {
    std::string s;
    char buf[64];
    for (size_t i = 0; i < words_.size(); ++i) {
        if (i) s += "; ";
        const uint64_t w = words_[i];
        switch (kinds_[i]) {
            case 'f': std::snprintf(buf, sizeof buf, "%08X (%.9g)", static_cast<uint32_t>(w), std::bit_cast<float>(static_cast<uint32_t>(w))); break;
            case 'd': std::snprintf(buf, sizeof buf, "%016llX (%.17g)", static_cast<unsigned long long>(w), std::bit_cast<double>(w)); break;
            case 'i': std::snprintf(buf, sizeof buf, "%08X (%d)", static_cast<uint32_t>(w), static_cast<int32_t>(w)); break;
            default: std::snprintf(buf, sizeof buf, "%08X", static_cast<uint32_t>(w)); break;
        }
        s += buf;
    }
    return s;
}

uint64_t Seeded::next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Dropping 11 of the 64 bits leaves 53, which a double holds exactly, so the largest result is 1 -
// 2^-53 and never rounds up to 1.
double Seeded::unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

int32_t Seeded::i32_in(int32_t lo, int32_t hi) {
    // Counted in 64 bits, so the full int32 range gives 2^32 instead of overflowing; -999 to 999
    // gives 1999. hi must not be below lo.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
    return static_cast<int32_t>(lo + static_cast<int64_t>(next() % span));
}

float Seeded::f32_in(float lo, float hi) {
    for (;;) {
        const float v = static_cast<float>(lo + (static_cast<double>(hi) - lo) * unit());
        // Narrowing to float can round v up to hi, so the range is tested again on the narrowed
        // value. The loop ends only if [lo, hi) holds a float that passes.
        if ((std::bit_cast<uint32_t>(v) & 0xFF) != 0 && v >= lo && v < hi) return v;
    }
}

double Seeded::f64_in(double lo, double hi) {
    for (;;) {
        const double v = lo + (hi - lo) * unit();
        if (static_cast<double>(static_cast<float>(v)) != v) return v;
    }
}

const std::vector<float>& f32_edges() {
    static const std::vector<float> edges{
        0.0f, -0.0f, nan_f32(), inf_f32(), -inf_f32(),
        std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
        std::bit_cast<float>(0x007FFFFFu), std::numeric_limits<float>::min(),
        std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), 1.0f, -1.0f,
    };
    return edges;
}

int32_t chop_i32(double v) {
    const double r = std::trunc(v);
    // Written as a negated test so that NaN, which fails both comparisons, takes this branch too.
    // The truncated value is what is tested: 2147483647.9 still gives 2147483647.
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return INT32_MIN;
    return static_cast<int32_t>(r);
}

int32_t round_i32(double v) {
    // nearbyint follows the host's rounding mode; in the default one 2.5 gives 2 and 3.5 gives 4.
    const double r = std::nearbyint(v);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return INT32_MIN;
    return static_cast<int32_t>(r);
}

std::string input_words(const void* input, size_t size) {
    std::string s;
    char buf[48];
    for (size_t i = 0; i + 4 <= size; i += 4) {
        uint32_t w;
        std::memcpy(&w, static_cast<const char*>(input) + i, 4);
        std::snprintf(buf, sizeof buf, "%s%08X (%d, %.9g)", i ? " " : "", w, static_cast<int32_t>(w), std::bit_cast<float>(w));
        s += buf;
    }
    return s;
}
