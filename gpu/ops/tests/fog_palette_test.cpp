/*
 * Checks the fog arithmetic on plain host buffers, with no guest memory or renderer: the 64-entry
 * table built from a density, its packing two entries to a word, and the choice between project
 * fog, animated fog and none. The last test reuses one state and phase throughout, so its steps
 * depend on their order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "gpu/front/renderer_front.h"
#include "gpu/ops/fog_palette.h"

namespace {

void put(uint8_t* project, uint32_t offset, int32_t v) { std::memcpy(project + offset, &v, 4); }

TEST(FogTable, FollowsTheExponentialTable) {
    uint8_t t[64];
    build_fog_table(t, 0.0f);
    for (uint8_t b : t) EXPECT_EQ(b, 0);
    build_fog_table(t, 1e-4f);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[63], 255);
    for (int i = 1; i < 64; ++i) EXPECT_GE(t[i], t[i - 1]) << i;
    // Entry 20: W = 2^8 / 8 = 32, computed apart in f32.
    const float scale = 1.0f / (1.0f - expf(-(1e-4f * (262144.0f / 5.0f))));
    // About 0.0032, so 255 times it is 0.82, which the cast truncates to 0.
    const float f = (1.0f - expf(-(1e-4f * 32.0f))) * scale;
    EXPECT_EQ(t[20], uint8_t(int32_t(255.0f * f)));
}

TEST(FogTable, PacksPairsWithTheirDeltas) {
    uint8_t t[64];
    for (int i = 0; i < 64; ++i) t[i] = uint8_t(4 * i);
    uint32_t packed[32];
    pack_fog_table(packed, t);
    // Entries 0 and 4 sit in the high byte of each half, beside a delta byte of 0x10, four times
    // their step of 4.
    EXPECT_EQ(packed[0], 0x04100010u);
    // Entry 63 has no successor, so its delta is 0.
    EXPECT_EQ(packed[31] >> 16 & 0xFF, 0u);
}

TEST(Fog, ProjectFogAnimatedFogAndNone) {
    uint8_t project[464] = {};
    FogState state;
    float phase = 0.0f;
    put(project, 0x1C0, 0x100);
    put(project, 0x1C4, 0x20);
    put(project, 0x1C8, 0x30);
    put(project, 0x1CC, 16000);
    fog_from_guest(state, phase, project, 0.3, 0);
    EXPECT_EQ(state.on, 1);
    EXPECT_EQ(state.colour, 0x01002030u);  // red 0x100 carries into bit 24
    EXPECT_EQ(state.density, float(16000 * 6.25e-6));
    EXPECT_FLOAT_EQ(state.density, 0.1f);

    put(project, 0x1CC, 0);
    put(project, 0xD4, 1);
    for (int mode : {1, 3}) {
        // The state still holds project fog, so the zeros show it was overwritten.
        fog_from_guest(state, phase, project, 0.3, mode);
        EXPECT_EQ(state.colour, 0u);
        EXPECT_EQ(state.density, 0.0f);
        EXPECT_EQ(state.table[63], 0);
    }
    phase = 3.13f;
    fog_from_guest(state, phase, project, 0.3, 2);
    // 3.13 + 0.006 = 3.136, just short of pi; the next step reaches 3.142.
    EXPECT_EQ(phase, float(0.3 * 0.02 + double(3.13f)));
    EXPECT_EQ(state.colour, 0x006080u);
    EXPECT_EQ(state.density, float(std::sin(double(phase)) * 4e-5 + 1.8e-4));
    fog_from_guest(state, phase, project, 0.3, 2);  // past pi: wraps
    EXPECT_EQ(phase, -3.1415927f);
    EXPECT_GE(state.density, 1.4e-4f);
    EXPECT_LE(state.density, 2.2e-4f);
}

}  // namespace
