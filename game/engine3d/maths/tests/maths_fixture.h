// The fixture of the maths library's tests: the image's constants planted
// with chosen values, the trig tables recomputed on the host from them, and
// Vec3, Mat3 and Quat blocks in and out of guest memory.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "game/engine3d/engine3d.h"
#include "tests/guest_fixture.h"

using Vec = std::array<int32_t, 3>;
using Mat = std::array<int32_t, 9>;
using Quat = std::array<int32_t, 4>;

// The values the fixture plants at the constants' addresses.
namespace planted {
inline constexpr double TRIG_SCALE = 32768.0;
inline const double TRIG_STEP = 2.0 * M_PI / 4096.0;
inline constexpr float ACOS_STEP = 1.0f / 2048.0f;
inline const double ACOS_SCALE_A = 1.0 / (2.0 * M_PI);
inline constexpr double ACOS_SCALE_B = 4096.0;
inline constexpr float IN_SCALE = 1.0f / 32768.0f;
inline constexpr float OUT_SCALE = 32768.0f;
inline constexpr double Y_LIMIT = 0.5;
inline constexpr double NORMALIZE_EXPONENT = 2.0;
inline constexpr double K1 = 1.0 / 32768.0, K2 = 0.5, K3 = 32768.0;
inline constexpr float SLERP_DOT_SCALE = 1.0f / 32768.0f;
inline constexpr float SLERP_INDEX_SCALE = 2048.0f;
inline constexpr int32_t NEXT_AXIS[3] = {1, 2, 0};
}  // namespace planted

// The library's chop: toward zero, 0x80000000 for NaN and out of range.
int32_t chop(double v);

// The tables as the host computes them from the planted constants.
struct HostTables {
    std::vector<int32_t> cos, sin, acos;
};
HostTables compute_tables(double trig_scale);
// The tables of the planted constants.
const HostTables& host_tables();

class MathsTest : public GuestTest {
  protected:
    void SetUp() override;

    // Writes the host tables into guest memory.
    void plant_tables();

    static void put(uint32_t va, const int32_t* v, size_t n);
    template <size_t N>
    static void put(uint32_t va, const std::array<int32_t, N>& v) {
        put(va, v.data(), N);
    }
    template <size_t N>
    static std::array<int32_t, N> get(uint32_t va) {
        std::array<int32_t, N> v;
        for (size_t i = 0; i < N; ++i) v[i] = read_i32(va + 4 * static_cast<uint32_t>(i));
        return v;
    }
    static Vec vec(uint32_t va) { return get<3>(va); }
    static Mat mat(uint32_t va) { return get<9>(va); }
    static Quat quat(uint32_t va) { return get<4>(va); }

    // Blocks of planted data, apart from each other.
    static constexpr uint32_t A = TEST_SCRATCH + 0x1000;
    static constexpr uint32_t B = TEST_SCRATCH + 0x2000;
    static constexpr uint32_t OUT = TEST_SCRATCH + 0x3000;
};

// The "[fpu]" warning's text for a store's guest address. Each unit warns
// four times per process, so only a unit's first warnings can be seen.
std::string fpu_warning_at(uint32_t site);
