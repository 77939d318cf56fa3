// The build must keep every f32 round trip the lifted code writes. GCC 12's
// SLP vectorizer has been seen to drop (double)(float) when it pairs the lanes
// of a short per-axis loop; the build turns it off, and this catches a build
// that does not.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

uint8_t memory[128];

double read_double(uint32_t at) {
    double v;
    std::memcpy(&v, memory + at, 8);
    return v;
}
int32_t read_int(uint32_t at) {
    int32_t v;
    std::memcpy(&v, memory + at, 4);
    return v;
}
double narrowed(double v) { return static_cast<double>(static_cast<float>(v)); }

bool within(const double c[3], const double q[3], int32_t half) {
    for (int k = 0; k < 3; ++k) {
        const double lo = c[k] - half, hi = c[k] + half;
        if (!(lo <= q[k] && q[k] <= hi)) return false;
    }
    return true;
}

__attribute__((noinline)) bool narrowed_point_within(uint32_t centre, uint32_t point) {
    double c[3], q[3];
    for (int k = 0; k < 3; ++k) c[k] = narrowed(static_cast<double>(read_int(centre + 4 * k)));
    for (int k = 0; k < 3; ++k) q[k] = narrowed(read_double(point + 8 * k));
    return within(c, q, 4000);
}

}  // namespace

TEST(FloatBuild, PairedLanesKeepTheirNarrowing) {
    const int32_t centre[3] = {1000000, 0, 0};
    // 1004000.01 is 1004000.0 in f32, so the narrowed point is on the bound.
    const double point[3] = {1004000.01, 0.0, 0.0};
    std::memcpy(memory, centre, sizeof centre);
    std::memcpy(memory + 64, point, sizeof point);
    EXPECT_TRUE(narrowed_point_within(0, 64));
}
