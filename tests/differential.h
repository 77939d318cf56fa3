// Differential checks of float routines: a lifted routine against an
// independent host computation of its formula, over a table of edge inputs
// and a few thousand seeded random ones, compared bit for bit.
//
//     struct In { float t; int32_t a, b; };
//     const Differential<In> d{
//         .edges = {{0.0f, 1, 2}, {-0.0f, 1, 2}, {nan_f32(), 1, 2}},
//         .random = [](Seeded& s) { return In{s.f32_in(0, 1), s.i32_in(-999, 999), s.i32_in(-999, 999)}; },
//         .plant = [&](const In& k) { write_f32(T, k.t); ... },
//         .lifted = [&](const In& k) { call_lifted(VA, {...}); return ResultBits().i32(read_i32(OUT)); },
//         .reference = [](const In& k) { return ResultBits().i32(chop(k.a + (k.b - k.a) * double(k.t))); },
//     };
//     EXPECT_DIFFERENTIAL(d);
//
// A control case hands `differing` a reference with one narrowing left out:
// it must differ somewhere, or the inputs cannot see that narrowing.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

// The bits of one result, in the order they were added.
class ResultBits {
  public:
    ResultBits& f32(float v) { return add(std::bit_cast<uint32_t>(v), 'f'); }
    ResultBits& f64(double v) { return add(std::bit_cast<uint64_t>(v), 'd'); }
    ResultBits& u32(uint32_t v) { return add(v, 'u'); }
    ResultBits& i32(int32_t v) { return add(static_cast<uint32_t>(v), 'i'); }
    // The guest's f32 at va, as bits.
    ResultBits& f32_at(uint32_t va);
    ResultBits& u32_at(uint32_t va);

    bool operator==(const ResultBits& o) const { return words_ == o.words_; }
    // Each value as hex and as its number, "; " between them.
    std::string text() const;

  private:
    ResultBits& add(uint64_t bits, char kind) {
        words_.push_back(bits);
        kinds_.push_back(kind);
        return *this;
    }
    std::vector<uint64_t> words_;
    std::string kinds_;
};

// A seeded generator (splitmix64) whose numbers are the same on every
// platform and standard library.
class Seeded {
  public:
    explicit Seeded(uint64_t seed) : state_(seed) {}
    uint64_t next();
    // Uniform in [0, 1), 53 bits.
    double unit();
    int32_t i32_in(int32_t lo, int32_t hi);  // inclusive
    // In [lo, hi), with a low mantissa byte that is not zero: no short
    // binary fraction such as 0.25 or 96.5.
    float f32_in(float lo, float hi);
    // In [lo, hi) and not exact in f32.
    double f64_in(double lo, double hi);
    // One of the values.
    template <class T>
    T pick(const std::vector<T>& values) {
        return values[next() % values.size()];
    }

  private:
    uint64_t state_;
};

inline float nan_f32() { return std::numeric_limits<float>::quiet_NaN(); }
inline float inf_f32() { return std::numeric_limits<float>::infinity(); }
// +-0, NaN, +-infinity, the smallest and largest subnormal and normal,
// the largest finite, 1 and -1.
const std::vector<float>& f32_edges();

// trunc toward zero followed by the x87 int32 store: NaN, infinities and
// values outside the int32 range give 0x80000000.
int32_t chop_i32(double v);
// The x87 int32 store with rounding to nearest, ties to even.
int32_t round_i32(double v);
// The value through an f32 slot.
inline double narrow(double v) { return static_cast<double>(static_cast<float>(v)); }

struct DifferentialResult {
    int compared = 0;
    int differing = 0;
    std::string first;  // the first differing input and both results
};

template <class Input>
struct Differential {
    std::vector<Input> edges;
    std::function<Input(Seeded&)> random;
    std::function<void(const Input&)> plant;  // guest data for one input
    std::function<ResultBits(const Input&)> lifted;  // runs the routine on the planted input
    std::function<ResultBits(const Input&)> reference;
    // The input as text; without one, its 32-bit words in hex.
    std::function<std::string(const Input&)> describe;
    int random_count = 4000;
    uint64_t seed = 0x5EED0F10A7ull;
};

std::string input_words(const void* input, size_t size);

// Runs every edge input, then the random ones, through both sides. A
// reference given here stands in for the case's own (the control cases).
template <class Input>
DifferentialResult run_differential(const Differential<Input>& d,
                                    const std::function<ResultBits(const Input&)>& reference = {}) {
    static_assert(std::is_trivially_copyable_v<Input>);
    const auto& ref = reference ? reference : d.reference;
    DifferentialResult out;
    Seeded seeded(d.seed);
    const int total = static_cast<int>(d.edges.size()) + d.random_count;
    for (int i = 0; i < total; ++i) {
        const Input k = i < static_cast<int>(d.edges.size()) ? d.edges[i] : d.random(seeded);
        if (d.plant) d.plant(k);
        const ResultBits got = d.lifted(k);
        const ResultBits want = ref(k);
        ++out.compared;
        if (got == want) continue;
        if (out.differing++ == 0) {
            out.first = (i < static_cast<int>(d.edges.size()) ? "edge input " : "random input ") +
                        std::to_string(i) + ": " + (d.describe ? d.describe(k) : input_words(&k, sizeof k)) +
                        "\n  lifted:    " + got.text() + "\n  reference: " + want.text();
        }
    }
    return out;
}

// Every result of both sides is the same.
#define EXPECT_DIFFERENTIAL(d)                                                                              \
    do {                                                                                                    \
        const DifferentialResult differential_result_ = run_differential(d);                                \
        EXPECT_EQ(differential_result_.differing, 0)                                                        \
            << differential_result_.differing << " of " << differential_result_.compared << " differ; first " \
            << differential_result_.first;                                                                  \
    } while (0)

// How many results differ from a reference with one narrowing (or one
// order) changed; a control expects it not to be 0.
template <class Input>
int differing(const Differential<Input>& d, const std::function<ResultBits(const Input&)>& changed) {
    return run_differential(d, changed).differing;
}
