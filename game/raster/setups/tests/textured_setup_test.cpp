// A2 and A3 on planted faces: the walk, the light bytes and face shades,
// the texture levels, the vertex-order cases with their flat tops and
// bottoms, the clip pairs, and where the conversions return.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "game/raster/setups/edge_blocks.h"
#include "game/raster/setups/tests/textured_fixture.h"

namespace {

using Corners = std::array<TexturedCorner, 3>;

// A face of case (0, 2, 1) with a flat bottom: edge 0 its left edge from
// corner 0, edge 2 its upper right edge, edge 1 of height 0. Its measure of
// the texture's change is 4 for both routines (inverse area -1/64).
Corners measured(int32_t scale = 1) {
    return {{{0, 0, 1.0f, 0, 0}, {0, 8, 1.0f, 0, 16 * scale}, {8, 8, 1.0f, 16 * scale, 0}}};
}

uint8_t mark(int e) { return read_u8(0x700000 + 0x10000 + TEXTURED_EDGE_BYTES * static_cast<uint32_t>(e) + EDGE_SETUP_FLAGS); }

}  // namespace

class TexturedSetup : public TexturedSetupTest {
  protected:
    static uint32_t word(int e, uint32_t off) { return read_u32(edge(e) + off); }
    // One face over corners 0..2 and edges 0..2, fresh.
    void one_face(const Corners& c, uint8_t flags = 0, uint8_t face_light = 0) {
        fill_edges(3);
        set_face(0, c, {0, 1, 2}, {0, 1, 2}, flags, face_light);
    }
};

TEST_F(TexturedSetup, EmptyListsKeepTheRegisters) {
    for (const uint32_t va : {A2_VA, A3_VA}) {
        SCOPED_TRACE(va);
        expect_contract(run(va));
    }
}

TEST_F(TexturedSetup, FlagsClearSkipOrSetUp) {
    const Corners c = {{{50, 10, 0.3f, 1, 2, 5}, {20, 40, 0.7f, 3, 4, 6}, {60, 70, 0.1f, 5, 6, 7}}};
    for (const uint32_t va : {A2_VA, A3_VA}) {
        SCOPED_TRACE(va);
        fill_edges(9);
        set_face(0, c, {0, 1, 2}, {0, 1, 2}, 3);
        set_face(1, c, {3, 4, 5}, {3, 4, 5}, 1);
        set_face(2, c, {6, 7, 8}, {6, 7, 8}, 4);
        std::vector<std::vector<uint8_t>> before;
        for (int e = 0; e < 9; ++e) before.push_back(edge_bytes(e));
        const GuestCall r = run(va);
        expect_contract(r);
        for (int e = 0; e < 6; ++e) {
            std::vector<uint8_t> want = before[e];
            if (e < 3) std::memset(want.data() + EDGE_CACHE, 0, 4);
            EXPECT_EQ(edge_bytes(e), want) << "edge " << e;
        }
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(read_u8(face(0) + FACE_CORNER_SHADES + k), 5 + k);
            EXPECT_EQ(read_u8(face(1) + FACE_CORNER_SHADES + k), 5 + k);
            EXPECT_EQ(read_u8(face(2) + FACE_CORNER_SHADES + k), 26 - k);  // flag 4: set up
        }
        EXPECT_NE(word(6, EDGE_SETUP_FLAGS), 0u);
    }
}

TEST_F(TexturedSetup, OnlyNegativeWrappedAreasAreSetUp) {
    struct Row {
        Corners c;
        bool set_up;
    };
    const Row rows[] = {
        {{{{0, 0, 0.3f}, {5, 5, 0.3f}, {9, 9, 0.3f}}}, false},        // collinear: area 0
        {{{{50, 10, 0.3f}, {60, 70, 0.7f}, {20, 40, 0.1f}}}, false},  // positive
        // 65536 * 32768 wraps to -2^31: set up although the true area is positive.
        {{{{0, 0, 0.3f}, {65536, 0, 0.7f}, {0, 32768, 0.1f}}}, true},
    };
    for (const uint32_t va : {A2_VA, A3_VA})
        for (const Row& row : rows) {
            SCOPED_TRACE(va);
            one_face(row.c);
            write_u8(face(0) + FACE_CORNER_SHADES, 9);
            run(va);
            EXPECT_EQ(mark(0) != 0 || mark(1) != 0 || mark(2) != 0, row.set_up);
            EXPECT_EQ(read_u8(face(0) + FACE_CORNER_SHADES), row.set_up ? 22 : 9);
        }
}

TEST_F(TexturedSetup, LightBytesAndFaceShades) {
    struct Row {
        uint32_t va;
        uint8_t lights[3];
        uint8_t rewritten[3];
        uint32_t light_count, node_level;
        uint8_t face_light, face_shade;
    };
    const Row rows[] = {
        {A2_VA, {0, 31, 32}, {31, 0, 0}, 3, 0, 10, 21},
        {A2_VA, {255, 31, 0}, {0, 0, 31}, 3, 0, 40, 0xF7},  // no clamp on the face shade
        {A2_VA, {1, 2, 3}, {30, 29, 28}, 0, 0x0105, 99, 26},  // the node's level, low byte of 31 - 261
        {A3_VA, {0, 31, 200}, {31, 0, 0}, 3, 0, 10, 21},
        {A3_VA, {0, 31, 200}, {31, 0, 0}, 3, 0, 40, 0xF7},
        {A3_VA, {5, 5, 5}, {26, 26, 26}, 0, 0, 77, 31},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.va << " " << int(row.lights[0]));
        Corners c = measured();
        for (int k = 0; k < 3; ++k) c[k].light = row.lights[k];
        set_lights(row.light_count, row.node_level);
        one_face(c, 0, row.face_light);
        run(row.va);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(read_u8(face(0) + FACE_CORNER_SHADES + k), row.rewritten[k]);
        EXPECT_EQ(read_u8(edge(0) + EDGE_SHADE), row.face_shade);
        // The left edge from corner 0 starts at its shade (16.16), one step back.
        const uint32_t start = row.va == A2_VA ? EDGE_EXTRA_C : EDGE_EXTRA_D;
        const uint32_t step = row.va == A2_VA ? EDGE_EXTRA_C_STEP : EDGE_EXTRA_D_STEP;
        EXPECT_EQ(word(0, start), (uint32_t{row.rewritten[0]} << 16) - word(0, step));
    }
}

TEST_F(TexturedSetup, LevelsFromTheMeasure) {
    // The measure is 4 * scale^2; threshold i planted equal to it, the
    // others halving and doubling away from it, leaves level i.
    for (const uint32_t va : {A2_VA, A3_VA}) {
        const uint32_t base = va == A2_VA ? SETUP_A2_LEVEL_THRESHOLDS : SETUP_A3_LEVEL_THRESHOLDS;
        set_kind(va == A2_VA ? 25 : 26);
        for (const int32_t scale : {1, 3}) {
            const double m = 4.0 * scale * scale;
            for (int i = 0; i <= 6; ++i) {
                SCOPED_TRACE(testing::Message() << va << " scale " << scale << " level " << i);
                std::array<double, 6> t{};
                for (int j = 0; j < 6; ++j) t[j] = m * std::ldexp(1.0, j - i) * (i == 6 ? 0.5 : 1.0);
                set_thresholds(base, t);
                one_face(measured(scale));
                run(va);
                EXPECT_EQ(read_u8(edge(0) + EDGE_TEXTURE_LEVEL), i);
            }
        }
        // Equal texture pairs, or u the same at every corner, measure 0:
        // level 0 even against a threshold of 0.
        set_thresholds(base, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
        Corners c = measured();
        for (auto& k : c) k.tu = 7;
        one_face(c);
        run(va);
        EXPECT_EQ(read_u8(edge(0) + EDGE_TEXTURE_LEVEL), 0);
        // Other kinds take level 0 whatever the thresholds say.
        set_thresholds(base, {-1.0, -1.0, -1.0, -1.0, -1.0, -1.0});
        set_kind(va == A2_VA ? 24 : 27);
        one_face(measured());
        run(va);
        EXPECT_EQ(read_u8(edge(0) + EDGE_TEXTURE_LEVEL), 0);
    }
}

TEST_F(TexturedSetup, NanMeasureTakesLevelZero) {
    set_thresholds(SETUP_A3_LEVEL_THRESHOLDS, {-1.0, -1.0, -1.0, -1.0, -1.0, -1.0});
    EXPECT_EQ(setup_edges::texture_level_of(std::nan(""), SETUP_A3_LEVEL_THRESHOLDS), 0u);
    EXPECT_EQ(setup_edges::texture_level_of(0.0, SETUP_A3_LEVEL_THRESHOLDS), 6u);
}

TEST_F(TexturedSetup, A2RescalesTowardZero) {
    set_kind(25);
    // Case (0, 1, 2), dy01 = 1: edge 0 from corner 0, edge 1 from corner 1.
    const auto face_at = [](int32_t tu0, int32_t tu1, int32_t tv0, int32_t tv1) {
        return Corners{{{10, 0, 0.5f, tu0, tv0}, {0, 1, 0.5f, tu1, tv1}, {20, 9, 0.5f, tu1, tv1}}};
    };
    // Level 1: -3 -> -1 and 3 -> 1 (chopped, not shifted).
    set_thresholds(SETUP_A2_LEVEL_THRESHOLDS, {-1.0, 1e30, 1e30, 1e30, 1e30, 1e30});
    for (const auto& [tu, want] : {std::pair{-3, -1}, std::pair{3, 1}}) {
        fill_edges(3);
        set_face(0, face_at(tu, tu, 0, 0), {0, 1, 2}, {0, 1, 2});
        run(A2_VA);
        EXPECT_EQ(read_u8(edge(0) + EDGE_TEXTURE_LEVEL), 1);
        EXPECT_EQ(static_cast<int32_t>(word(0, EDGE_EXTRA_A)), want);
    }
    // Level 2: tu 0, 6 become 0, 1; tv -3, 3 both become 0 while dv01 6.0
    // becomes 1.5, so edge 0's v step is chop(1.5 * r01) = 1, not 0.
    set_thresholds(SETUP_A2_LEVEL_THRESHOLDS, {-2.0, -1.0, 1e30, 1e30, 1e30, 1e30});
    fill_edges(3);
    set_face(0, face_at(0, 6, -3, 3), {0, 1, 2}, {0, 1, 2});
    const TexturedChopSpy spy;
    run(A2_VA);
    EXPECT_EQ(read_u8(edge(0) + EDGE_TEXTURE_LEVEL), 2);
    EXPECT_EQ(static_cast<int32_t>(word(1, EDGE_EXTRA_A)), 1);  // tu1, no u step along edge 1
    EXPECT_EQ(static_cast<int32_t>(word(0, EDGE_EXTRA_B_STEP)), 1);
    EXPECT_EQ(static_cast<int32_t>(word(0, EDGE_EXTRA_B)), -1);
    // Six rescales first, then 11 + 11 + 2 in case (0, 1, 2).
    ASSERT_EQ(spy.returns().size(), 30u);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(spy.returns()[i], 0x469113u + 0x18 * i);
    for (uint32_t i = 0; i < 11; ++i) EXPECT_EQ(spy.returns()[6 + i], 0x469313u + 0x3C0 + 0x18 * i);
    EXPECT_EQ(spy.returns()[17], 0x469313u + 0x3C0 + 0x140);
    EXPECT_EQ(spy.returns()[28], 0x469313u + 0x3C0 + 0x280);
}

TEST_F(TexturedSetup, A3Level6ScalesTheTextureValuesOnly) {
    const Corners c = {{{0, 0, 0.3f, 100, -70}, {0, 8, 0.7f, 13, 29}, {8, 8, 0.1f, 57, 3}}};
    set_thresholds(SETUP_A3_LEVEL_THRESHOLDS, {-1.0, -1.0, -1.0, -1.0, -1.0, -1.0});
    set_kind(27);
    one_face(c);
    run(A3_VA);
    const std::vector<uint8_t> level0 = edge_bytes(0);
    set_kind(26);
    one_face(c);
    run(A3_VA);
    EXPECT_EQ(read_u8(edge(0) + EDGE_TEXTURE_LEVEL), 6);
    const auto f32_at = [](const std::vector<uint8_t>& b, uint32_t off) {
        float v;
        std::memcpy(&v, b.data() + off, 4);
        return v;
    };
    const std::vector<uint8_t> level6 = edge_bytes(0);
    for (const uint32_t off : {EDGE_EXTRA_A_STEP, EDGE_EXTRA_B_STEP, EDGE_EXTRA_A_PIXEL_STEP, EDGE_EXTRA_B_PIXEL_STEP})
        EXPECT_EQ(f32_at(level6, off), f32_at(level0, off) / 64.0f) << off;
    // w and the shade are not scaled.
    for (const uint32_t off : {EDGE_X, EDGE_X_STEP, EDGE_VALUE, EDGE_VALUE_STEP, EDGE_PIXEL_STEP, EDGE_EXTRA_C,
                               EDGE_EXTRA_D, EDGE_EXTRA_D_STEP, EDGE_EXTRA_D_PIXEL_STEP})
        EXPECT_EQ(std::memcmp(level6.data() + off, level0.data() + off, 4), 0) << off;
}

TEST_F(TexturedSetup, WeakOrdersLandInTheirCases) {
    // The marks of fresh edges 0, 1, 2 in each case (no clip bits); a flat
    // edge of a guarded record stays 0.
    const uint8_t marks[6][3] = {{2, 1, 2}, {2, 2, 1}, {2, 0x41, 1}, {0x41, 1, 2}, {1, 2, 0x41}, {1, 2, 2}};
    struct Row {
        int32_t y[3];
        int which;
        int flat;  // the zero-height edge, or -1
    };
    const Row rows[] = {
        {{20, 30, 10}, 0, -1}, {{10, 20, 30}, 1, -1}, {{10, 30, 20}, 2, -1}, {{10, 30, 10}, 2, 2},
        {{10, 30, 30}, 2, 1},  {{30, 20, 10}, 3, -1}, {{20, 20, 10}, 3, 0},  {{20, 10, 30}, 4, -1},
        {{10, 10, 30}, 4, 0},  {{30, 10, 20}, 5, -1}, {{30, 10, 10}, 5, 1},  {{10, 5, 10}, 5, 2},
    };
    for (const uint32_t va : {A2_VA, A3_VA})
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << va << " y " << row.y[0] << " " << row.y[1] << " " << row.y[2]);
            int32_t x[3] = {0, 13, 5};
            const auto area = [&] {
                return int64_t(x[1] - x[0]) * (row.y[2] - row.y[1]) - int64_t(x[2] - x[1]) * (row.y[1] - row.y[0]);
            };
            if (area() == 0) x[2] = 40;
            if (area() > 0)
                for (int32_t& v : x) v = -v;
            Corners c{};
            for (int k = 0; k < 3; ++k) c[k] = {x[k], row.y[k], 0.3f + 0.2f * static_cast<float>(k), 3 * k, 5 - k};
            one_face(c);
            run(va);
            for (int e = 0; e < 3; ++e) EXPECT_EQ(mark(e), e == row.flat ? 0 : marks[row.which][e]) << "edge " << e;
            if (row.flat >= 0) {
                EXPECT_EQ(edge_bytes(row.flat)[EDGE_X], 0x80 + EDGE_X + 3 * row.flat);
            }
            // The one left edge of (0, 2, 1) names the upper right edge even
            // when that one is flat; no lower right edge of a flat bottom
            // gets a back link.
            if (row.which == 2) {
                EXPECT_EQ(word(0, EDGE_SUCCESSOR), edge(2));
                if (row.flat != 1) {
                    EXPECT_EQ(word(1, EDGE_PREDECESSOR), edge(0));
                }
            }
        }
}

TEST_F(TexturedSetup, ClipPairs) {
    // clip1 = 4, clip2 = 8: edge 1's word is 0x19 in A2's case 1 (the pair
    // swapped, a right edge), 0x26 in case 2 (a left edge); A3 never swaps.
    struct Row {
        uint32_t va;
        int32_t y[3];
        int32_t x[3];
        uint32_t word;
    };
    const Row rows[] = {
        {A2_VA, {20, 30, 10}, {50, 10, 80}, 0x19},
        {A2_VA, {10, 20, 30}, {50, 10, 80}, 0x26},
        {A3_VA, {20, 30, 10}, {50, 10, 80}, 0x25},
        {A3_VA, {10, 20, 30}, {50, 10, 80}, 0x26},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.va << " " << row.word);
        int32_t x[3] = {row.x[0], row.x[1], row.x[2]};
        if (int64_t(x[1] - x[0]) * (row.y[2] - row.y[1]) - int64_t(x[2] - x[1]) * (row.y[1] - row.y[0]) > 0)
            for (int32_t& v : x) v = -v;
        Corners c{};
        for (int k = 0; k < 3; ++k) c[k] = {x[k], row.y[k], 0.5f, 0, 0, 0, uint32_t(4 * k) | 0x13};
        one_face(c);
        run(row.va);
        EXPECT_EQ(word(1, EDGE_SETUP_FLAGS), row.word);
    }
}

TEST_F(TexturedSetup, A3ChopsReturnToTheirStores) {
    struct Row {
        int32_t y[3];
        std::vector<uint32_t> returns;
    };
    const Row rows[] = {
        {{20, 30, 10},
         {0x46B356, 0x46B379, 0x46B458, 0x46B478, 0x46B487, 0x46B4E9, 0x46B50C, 0x46B59A, 0x46B5C7, 0x46B6A5, 0x46B6CC,
          0x46B6DB}},
        {{10, 20, 30},
         {0x46B7F8, 0x46B81B, 0x46B90A, 0x46B92E, 0x46B93D, 0x46B9B1, 0x46B9D4, 0x46BAAA, 0x46BADA, 0x46BAE9, 0x46BB37,
          0x46BB73}},
        {{10, 30, 20}, {0x46BC05, 0x46BC28, 0x46BD01, 0x46BD28, 0x46BD37, 0x46BDA6, 0x46BDC9, 0x46BE60, 0x46BE8D}},
        {{30, 20, 10}, {0x46BF28, 0x46BF4B, 0x46BFD9, 0x46BFFC, 0x46C08A, 0x46C0B7, 0x46C195, 0x46C1BC, 0x46C1CB}},
        {{20, 10, 30}, {0x46C239, 0x46C25C, 0x46C2F5, 0x46C318, 0x46C3EE, 0x46C41E, 0x46C42D, 0x46C486, 0x46C4B3}},
        // (1, 2, 0): edge 2's fill before its span block.
        {{30, 10, 20},
         {0x46C539, 0x46C55C, 0x46C5F6, 0x46C619, 0x46C6FE, 0x46C71E, 0x46C72D, 0x46C88C, 0x46C8B9, 0x46C818, 0x46C83F,
          0x46C84E}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.y[0] * 10000 + row.y[1] * 100 + row.y[2]);
        int32_t x[3] = {0, 13, 5};
        if (int64_t(x[1] - x[0]) * (row.y[2] - row.y[1]) - int64_t(x[2] - x[1]) * (row.y[1] - row.y[0]) > 0)
            for (int32_t& v : x) v = -v;
        Corners c{};
        for (int k = 0; k < 3; ++k) c[k] = {x[k], row.y[k], 0.5f, k, -k};
        one_face(c);
        const TexturedChopSpy spy;
        run(A3_VA);
        EXPECT_EQ(spy.returns(), row.returns);
    }
}

TEST_F(TexturedSetup, SharedEdgeKeepsItsWalkAndTakesTheLastSpanFields) {
    // Edge 2 is the right edge of face A and the left edge of face B.
    const Corners a = {{{50, 10, 0.3f}, {20, 40, 0.7f}, {60, 70, 0.1f}}};
    const Corners b = {{{60, 70, 0.1f, 9, 9}, {90, 30, 0.2f}, {50, 10, 0.3f, 4, 4}}};
    for (const uint32_t va : {A2_VA, A3_VA}) {
        SCOPED_TRACE(va);
        fill_edges(5);
        set_face(0, a, {0, 1, 2}, {0, 1, 2});
        run(va);
        const std::vector<uint8_t> as_right = edge_bytes(2);
        EXPECT_EQ(mark(2), 1);
        fill_edges(5);
        set_face(0, b, {2, 3, 0}, {3, 4, 2});
        run(va);
        const std::vector<uint8_t> as_left = edge_bytes(2);
        EXPECT_EQ(mark(2), 2);
        fill_edges(5);
        set_face(0, a, {0, 1, 2}, {0, 1, 2});
        set_face(1, b, {2, 3, 0}, {3, 4, 2});
        run(va);
        const std::vector<uint8_t> both = edge_bytes(2);
        EXPECT_EQ(mark(2), 3);
        // The walk (+4..+23) from A, the span fields (+24 on) from B.
        EXPECT_EQ(std::memcmp(both.data() + EDGE_SETUP_FLAGS + 1, as_right.data() + EDGE_SETUP_FLAGS + 1, 19), 0);
        EXPECT_EQ(std::memcmp(both.data() + EDGE_PIXEL_STEP, as_left.data() + EDGE_PIXEL_STEP,
                              TEXTURED_EDGE_BYTES - EDGE_PIXEL_STEP),
                  0);
        EXPECT_EQ(word(2, EDGE_SUCCESSOR), edge(4));
    }
}

TEST_F(TexturedSetup, OutOfRangeStepWarnsAtItsStore) {
    // A slope of 2^20 pixels a row times 4096: the x step stores 0x80000000
    // and the start x is formed from -2^31.
    testing::internal::CaptureStderr();
    for (const uint32_t va : {A2_VA, A3_VA}) {
        one_face({{{-100, 0, 0.3f}, {-1048676, 1, 0.7f}, {-100, 100, 0.1f}}});
        run(va);
        EXPECT_EQ(word(0, EDGE_X_STEP), 0x80000000u);
        EXPECT_EQ(static_cast<int32_t>(word(0, EDGE_X)), -409600 + 2147483647 + 1);
    }
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find("[fpu] fistp m32 of -4.29497e+09 at 0x004696D3: integer indefinite\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[fpu] fistp m32 of -4.29497e+09 at 0x0046B7F8: integer indefinite\n"), std::string::npos) << text;
}
