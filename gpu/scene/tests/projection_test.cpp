// The view projection against pixel positions and depths worked out apart,
// and the posed hierarchy's order independence and refusals.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "gpu/scene/projection.h"

namespace {

CapturedCamera camera_640() {
    CapturedCamera c{};
    c.surface_width = 640, c.surface_height = 480;
    c.focal_x = 400.3f, c.focal_y = 380.7f;
    c.centre_x = 313, c.centre_y = 251;
    c.near = 10, c.far = 65000;
    // A view that turns about y and moves the world by (0.3, -7.1, 19.7).
    const float cs = static_cast<float>(30274 / 32768.0), sn = static_cast<float>(12540 / 32768.0);
    const float v[12] = {cs, 0, -sn, 0.3f, 0, 1, 0, -7.1f, sn, 0, cs, 19.7f};
    for (int i = 0; i < 12; ++i) c.view[i] = v[i];
    return c;
}

std::array<double, 4> clip_of(const float m[16], double x, double y, double z) {
    std::array<double, 4> o{};
    for (int c = 0; c < 4; ++c) o[c] = x * m[c] + y * m[4 + c] + z * m[8 + c] + m[12 + c];
    return o;
}

TEST(ViewProjection, PutsAPlantedPointOnItsPixelAndDepth) {
    const CapturedCamera cam = camera_640();
    float m[16];
    ASSERT_TRUE(build_view_projection(cam, 640, 480, false, m));
    const double wx = 130.7, wy = -45.2, wz = 900.1;
    // Camera space apart from the code.
    const double x = cam.view[0] * wx + cam.view[1] * wy + cam.view[2] * wz + cam.view[3];
    const double y = cam.view[4] * wx + cam.view[5] * wy + cam.view[6] * wz + cam.view[7];
    const double z = cam.view[8] * wx + cam.view[9] * wy + cam.view[10] * wz + cam.view[11];
    const auto c = clip_of(m, wx, wy, wz);
    const double column = (c[0] / c[3] + 1) * 0.5 * 640, row = (1 - c[1] / c[3]) * 0.5 * 480;
    EXPECT_NEAR(column, cam.centre_x + cam.focal_x * x / z, 1e-3);
    EXPECT_NEAR(row, cam.centre_y + cam.focal_y * y / z, 1e-3);
    EXPECT_NEAR(c[3], z, 1e-3);
    const double far = 1048575;  // 65000 is raised to 0xFFFFF
    EXPECT_NEAR(c[2] / c[3], 10 * (far - z) / (z * (far - 10)), 1e-6);

    // Depth 1 at near, 0 at far', for the perspective part alone.
    float p[16];
    ASSERT_TRUE(perspective_matrix(2.5f, 1.0f, 10.0f, 1048575.0f, p));
    EXPECT_NEAR((10 * p[10] + p[14]) / 10, 1.0, 1e-6);
    EXPECT_NEAR((1048575.0 * p[10] + p[14]) / 1048575.0, 0.0, 1e-6);
    EXPECT_EQ(p[11], 1.0f);
    EXPECT_EQ(p[0], 2.5f);
}

TEST(ViewProjection, FarPlaneAspectFixAndRefusals) {
    CapturedCamera cam = camera_640();
    float a[16], b[16];
    ASSERT_TRUE(build_view_projection(cam, 640, 480, false, a));
    cam.far = 2000000;
    ASSERT_TRUE(build_view_projection(cam, 640, 480, false, b));
    // Column 2 of the product is P[10] times column 2 of the view: far' shows there.
    const float p10_a = (-10.0f) / (1048575.0f - 10.0f), p10_b = (-10.0f) / (2000000.0f - 10.0f);
    EXPECT_EQ(a[2], p10_a * cam.view[8]);
    EXPECT_EQ(b[2], p10_b * cam.view[8]);

    cam = camera_640();
    float m1[16], m2[16], m3[16], m4[16];
    ASSERT_TRUE(build_view_projection(cam, 640, 480, true, m1));
    ASSERT_TRUE(build_view_projection(cam, 1280, 960, true, m2));
    ASSERT_TRUE(build_view_projection(cam, 1280, 960, false, m3));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m1[i], m2[i]) << i;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m1[i], m3[i]) << i;
    // 1920 x 1080: P[0] scaled by 0.75, P[8] kept. With a view of identity
    // rotation the product shows P directly.
    for (float& v : cam.view) v = 0;
    cam.view[0] = cam.view[5] = cam.view[10] = 1;
    ASSERT_TRUE(build_view_projection(cam, 640, 480, false, m3));
    ASSERT_TRUE(build_view_projection(cam, 1920, 1080, true, m4));
    EXPECT_EQ(m4[0], ((640.0f / 480.0f) / (1920.0f / 1080.0f)) * m3[0]);
    EXPECT_FLOAT_EQ(m4[0], 0.75f * m3[0]);
    EXPECT_EQ(m4[8], m3[8]);
    EXPECT_EQ(m3[8], (313.0f + 313.0f) / 640.0f + (-1.0f));
    EXPECT_EQ(m3[9], 1.0f - (251.0f + 251.0f) / 480.0f);
    EXPECT_EQ(m3[5], -((380.7f + 380.7f) / 480.0f));

    const auto refused = [](CapturedCamera c, int w = 640, int h = 480) {
        float m[16];
        return !build_view_projection(c, w, h, false, m);
    };
    CapturedCamera c = camera_640();
    EXPECT_TRUE(refused(c, 0, 480));
    EXPECT_TRUE(refused(c, 640, -1));
    c.surface_width = 0;
    EXPECT_TRUE(refused(c));
    c = camera_640(), c.focal_x = 0;
    EXPECT_TRUE(refused(c));
    c = camera_640(), c.focal_y = -380.7f;
    EXPECT_TRUE(refused(c));
    c = camera_640(), c.near = 0;
    EXPECT_TRUE(refused(c));
    c = camera_640(), c.near = 1048575;
    EXPECT_TRUE(refused(c));
    c = camera_640(), c.view[3] = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(refused(c));
}

std::vector<CapturedTransform> chain() {
    // root -> 1 -> 2, and 3 under root; locals with values not exact in f32.
    std::vector<CapturedTransform> t(4);
    const float cs = 0.9238795f, sn = 0.3826834f;
    const float l[4][12] = {{1, 0, 0, 0.1f, 0, 1, 0, -0.3f, 0, 0, 1, 7.7f},
                            {cs, -sn, 0, 10.1f, sn, cs, 0, -3.3f, 0, 0, 1, 0.7f},
                            {1, 0, 0, -2.9f, 0, cs, -sn, 1.1f, 0, sn, cs, 5.3f},
                            {cs, 0, sn, 0.2f, 0, 1, 0, 0.4f, -sn, 0, cs, -0.6f}};
    const int parent[4] = {-1, 0, 1, 0};
    for (int i = 0; i < 4; ++i) {
        t[i].parent_index = parent[i];
        for (int k = 0; k < 12; ++k) t[i].local[k] = l[i][k];
    }
    return t;
}

TEST(PosedHierarchy, ComposesParentsFirstWhateverTheOrder) {
    const std::vector<CapturedTransform> t = chain();
    std::vector<float> out(48);
    ASSERT_TRUE(compose_posed_hierarchy(t.data(), 4, out.data()));
    // Node 2 by hand: W1 = W0 * L1, W2 = W1 * L2, each in f32 in the given order.
    const auto mul = [](const float* w, const float* l, float* o) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) {
                float s = c == 3 ? w[r * 4 + 3] : 0.0f;
                s += w[r * 4] * l[c];
                s += w[r * 4 + 1] * l[4 + c];
                s += w[r * 4 + 2] * l[8 + c];
                o[r * 4 + c] = s;
            }
    };
    float w1[12], w2[12];
    mul(t[0].local, t[1].local, w1);
    mul(w1, t[2].local, w2);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(out[24 + k], w2[k]) << k;

    // The same hierarchy listed children first: 2, 1, 3, 0.
    const int order[4] = {2, 1, 3, 0};  // new index i holds old node order[i]
    const int new_of[4] = {3, 1, 0, 2};
    std::vector<CapturedTransform> r(4);
    for (int i = 0; i < 4; ++i) {
        r[i] = t[order[i]];
        if (r[i].parent_index >= 0) r[i].parent_index = new_of[r[i].parent_index];
    }
    std::vector<float> out2(48);
    ASSERT_TRUE(compose_posed_hierarchy(r.data(), 4, out2.data()));
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 12; ++k) EXPECT_EQ(out2[12 * i + k], out[12 * order[i] + k]);
}

// Each entry starts from the parent's translation and adds the three
// products in order: 0.1 + 0.1 + 0.7 rounds to 0.89999998f, where adding
// the translation last gives 0.90000004f.
TEST(PosedHierarchy, TheParentTranslationIsAddedFirst) {
    std::vector<CapturedTransform> t(2);
    const float parent[12] = {1, 1, 0, 0.1f, 0, 1, 0, 0, 0, 0, 1, 0};
    const float child[12] = {1, 0, 0, 0.1f, 0, 1, 0, 0.7f, 0, 0, 1, 0};
    t[0].parent_index = -1;
    t[1].parent_index = 0;
    for (int k = 0; k < 12; ++k) t[0].local[k] = parent[k], t[1].local[k] = child[k];
    std::vector<float> out(24);
    ASSERT_TRUE(compose_posed_hierarchy(t.data(), 2, out.data()));
    EXPECT_EQ(std::bit_cast<uint32_t>(out[12 + 3]), 0x3F666666u);  // 0.89999998f
}

TEST(PosedHierarchy, RefusesMalformedHierarchies) {
    std::vector<float> out(48);
    const auto refused = [&](auto change) {
        std::vector<CapturedTransform> t = chain();
        change(t);
        return !compose_posed_hierarchy(t.data(), t.size(), out.data());
    };
    EXPECT_TRUE(refused([](auto& t) { t[2].parent_index = 2; }));
    EXPECT_TRUE(refused([](auto& t) { t[1].parent_index = 2; }));  // 1 <-> 2
    EXPECT_TRUE(refused([](auto& t) { t[3].parent_index = -2; }));
    EXPECT_TRUE(refused([](auto& t) { t[3].parent_index = 4; }));
    EXPECT_TRUE(refused([](auto& t) { t[3].local[7] = std::numeric_limits<float>::quiet_NaN(); }));  // unreferenced
    EXPECT_TRUE(refused([](auto& t) { t[0].local[0] = 3e38f, t[1].local[0] = 3e38f; }));  // overflow on composing
    EXPECT_TRUE(compose_posed_hierarchy(nullptr, 0, nullptr));
    EXPECT_FALSE(compose_posed_hierarchy(nullptr, 1000001, nullptr));
    EXPECT_FALSE(compose_posed_hierarchy(nullptr, 1, out.data()));
    // A chain of a million nodes needs no recursion.
    std::vector<CapturedTransform> longest(1000000);
    for (size_t i = 0; i < longest.size(); ++i) {
        longest[i].parent_index = static_cast<int32_t>(i) - 1;
        longest[i].local[0] = longest[i].local[5] = longest[i].local[10] = 1;
        longest[i].local[3] = 0.1f;
    }
    std::vector<float> big(12 * longest.size());
    EXPECT_TRUE(compose_posed_hierarchy(longest.data(), longest.size(), big.data()));
}

}  // namespace
