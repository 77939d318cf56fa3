// The lighting maths against hand-worked numbers, and the light hierarchy.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "gpu/scene/lighting.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// The dot products share the conversion's failure value: whatever does not fit, and a null vector,
// comes out as INT32_MIN, so callers can't tell it from a true minimum.
TEST(LightingMaths, TruncationAndDots) {
    const struct {
        double x;
        // Truncation comes before the range check: 2147483647.9 still fits, while 2147483648.0
        // does not. NaN and both infinities give INT32_MIN.
        int32_t r;
    } cases[] = {{1.9, 1},           {-1.9, -1},          {2147483647.9, INT32_MAX}, {2147483648.0, INT32_MIN},
                 {-2147483648.0, INT32_MIN}, {-2147483648.5, INT32_MIN}, {-2147483647.5, -2147483647},
                 {NaN, INT32_MIN},   {INF, INT32_MIN},    {-INF, INT32_MIN}};
    for (const auto& k : cases) EXPECT_EQ(trunc_to_i32(k.x), k.r) << k.x;
    // 32768 is 1.0 in Q15, so x picks out the first component of v.
    const int32_t x[3] = {32768, 0, 0}, v[3] = {5, 6, 7}, m[3] = {-1, 0, 0}, big[3] = {INT32_MAX, INT32_MAX, INT32_MAX};
    EXPECT_EQ(fixed_dot_q15(x, v), 5);
    EXPECT_EQ(fixed_dot_q15(m, x), -1);
    EXPECT_EQ(fixed_dot_q15(m, v), 0);  // -5 / 32768 truncates to 0
    // The sum is about 3 x 2^62, and after the division by 2^15 it is still far beyond 32 bits.
    EXPECT_EQ(fixed_dot_q15(big, big), INT32_MIN);
    EXPECT_EQ(fixed_dot_q15(nullptr, v), INT32_MIN);
    // Position and direction differ (410 and 7), so the result shows which of them the kind
    // selected: 1 takes the position, 2 the direction.
    LightEntry point{{0, 0, 410}, 0, 0, 0, 1, {0, 0, 7}};
    LightEntry directional = point;
    directional.kind = 2;
    const int32_t n[3] = {0, 0, -32768};
    EXPECT_EQ(light_dot(n, &point), -410);
    EXPECT_EQ(light_dot(n, &directional), -7);
    EXPECT_EQ(light_dot(n, nullptr), INT32_MIN);
}

TEST(LightingMaths, LightsIntoANodesFrame) {
    // 90 degrees about z, translated by (1.5, 1, 1).
    const float m[12] = {0, -1, 0, 1.5f, 1, 0, 0, 1, 0, 0, 1, 1};
    // Less the translation the point is (1.5, 3, 4); the columns of the rotation then give 3, -1.5
    // and 4.
    const int32_t p[3] = {3, 4, 5};
    int32_t out[3] = {9, 9, 9};
    ASSERT_TRUE(light_point_to_local(m, p, out));
    EXPECT_EQ(out[0], 3);   // R^T (p - t) = (3, -1.5, 4)
    EXPECT_EQ(out[1], -1);  // truncated toward zero
    EXPECT_EQ(out[2], 4);
    const int32_t at_node[3] = {1, 1, 1};
    // A light exactly at the node's translation must land on the local origin.
    const float identity[12] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
    ASSERT_TRUE(light_point_to_local(identity, at_node, out));
    EXPECT_EQ(out[0] | out[1] | out[2], 0);
    float bad[12] = {0, -1, 0, 1.5f, 1, 0, 0, 1, 0, 0, 1, std::numeric_limits<float>::infinity()};
    // The marker shows that a refused matrix leaves the output as it was.
    out[0] = 77;
    EXPECT_FALSE(light_point_to_local(bad, p, out));
    EXPECT_EQ(out[0], 77);
    // Taking off the translation of -10 gives 2147483657, which is refused, not saturated.
    const int32_t far[3] = {INT32_MAX, 0, 0};
    const float back[12] = {1, 0, 0, -10, 0, 1, 0, 0, 0, 0, 1, 0};
    EXPECT_FALSE(light_point_to_local(back, far, out));  // beyond 2^31
    // The direction: the orientation's third column, rotated, the translation ignored.
    const int32_t o[9] = {0, 0, 100, 0, 0, 200, 0, 0, 300};
    // The third column is (100, 200, 300); the transposed rotation turns it into (200, -100, 300).
    ASSERT_TRUE(light_direction_to_local(m, o, out));
    EXPECT_EQ(out[0], 200);
    EXPECT_EQ(out[1], -100);
    EXPECT_EQ(out[2], 300);
}

// The face (30,0,0), (0,30,0), (0,0,30): centre (10, 10, 10).
constexpr int32_t FACE[9] = {30, 0, 0, 0, 30, 0, 0, 0, 30};
// Minus one along z in Q15, so a dot product with it is the negated z: -410 for the light at
// height 410.
constexpr int32_t DOWN[3] = {0, 0, -32768};

// The light stands 400 straight above the face's centre, so the flat-face cases differ only in
// intensity and fall-off range.
LightEntry point_light(int32_t intensity, int32_t start, int32_t end) {
    return {{10, 10, 410}, start, end, intensity, 1, {0, 0, 0}};
}

// Each light contributes a truncated negative term, faded and truncated again when the distance
// lies past the range start. The shade is the negated sum held to 0..31.
TEST(LightingMaths, FlatFaceLight) {
    // dist 400; d = -410; b = -1000 + 410 = -590; c = -590 * 20 = -11800; e = trunc(-29.5).
    const struct {
        const char* what;
        std::vector<LightEntry> lights;
        // The carry holds the last light's term, and an empty entry adds it again. Two lights of
        // intensity 10 give trunc(-14.75) = -14, faded to trunc(0.6 x -14) = -8; with the empty
        // entry between them the sum is -24 and the carry stays -8.
        int32_t carry_in;
        bool with_carry;
        uint8_t shade;
        int32_t carry_out;
    } cases[] = {
        {"full", {point_light(20, 1000, 2000)}, 0, false, 29, 0},
        {"faded", {point_light(20, 100, 1000)}, 0, false, 17, 0},  // trunc(0.6 * -29)
        {"beyond the end", {point_light(20, 100, 400)}, 0, false, 0, 0},
        {"point, none, point", {point_light(10, 100, 1000), LightEntry{}, point_light(10, 100, 1000)}, 0, true, 24, -8},
        {"carry and no light", {LightEntry{}}, -5, true, 5, -5},
        {"clamped at 31", {point_light(20, 1000, 2000), point_light(20, 1000, 2000)}, 0, false, 31, 0},
        {"brightening lights give nothing", {point_light(-20, 1000, 2000)}, 0, false, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        int32_t carry = k.carry_in;
        // 99 lies outside 0..31, so a shade that is never written fails the comparison.
        uint8_t shade = 99;
        ASSERT_TRUE(flat_face_light(FACE, DOWN, -1000, k.lights.data(), static_cast<uint32_t>(k.lights.size()),
                                    k.with_carry ? &carry : nullptr, &shade));
        EXPECT_EQ(shade, k.shade);
        if (k.with_carry) {
            EXPECT_EQ(carry, k.carry_out);
        }
    }
    // A light at the centre: c / 0 is INT_MIN, the fall-off is skipped, shade 31.
    LightEntry centre{{10, 10, 10}, 0, 100, 5, 1, {}};
    uint8_t shade = 0;
    ASSERT_TRUE(flat_face_light(FACE, DOWN, -1000, &centre, 1, nullptr, &shade));
    EXPECT_EQ(shade, 31);
    // Directional: d = -32767, c = -32767 * 12, e = trunc(-11.99) = -11.
    LightEntry sun{{10, 10, 10}, 100000, 200000, 12, 2, {0, 0, 32768}};
    // One unit short of 1.0 puts the quotient just under 12, which tells truncation (11) from
    // rounding (12).
    const int32_t up[3] = {0, 0, -32767};
    ASSERT_TRUE(flat_face_light(FACE, up, 0, &sun, 1, nullptr, &shade));
    EXPECT_EQ(shade, 11);
    // The range start compares exactly: 16777219 (16777220 in f32) lies short of a distance of 16777220,
    // so e = trunc(-30.99) = -30 fades by (end - 16777220) / end to trunc(-29.77).
    LightEntry far_sun{{16777230, 10, 10}, 16777219, INT_MAX, 31, 2, {0, 0, 32768}};
    ASSERT_TRUE(flat_face_light(FACE, up, 0, &far_sun, 1, nullptr, &shade));
    EXPECT_EQ(shade, 29);
    // A distance equal to the start is not yet in the fading band, so the term stays at -30.
    far_sun.falloff_start = 16777220;
    ASSERT_TRUE(flat_face_light(FACE, up, 0, &far_sun, 1, nullptr, &shade));
    EXPECT_EQ(shade, 30);
    // At most eight lights are accepted. The entries are all empty, so it is the count alone that
    // is refused; a null array with a nonzero count and a null normal are refused too.
    LightEntry nine[9] = {};
    EXPECT_FALSE(flat_face_light(FACE, DOWN, 0, nine, 9, nullptr, &shade));
    EXPECT_FALSE(flat_face_light(FACE, DOWN, 0, nullptr, 1, nullptr, &shade));
    EXPECT_FALSE(flat_face_light(FACE, nullptr, 0, nine, 1, nullptr, &shade));
    // The six-word form: the same faded light.
    const int32_t six[6] = {10, 10, 410, 100, 1000, 20};
    ASSERT_TRUE(flat_face_light_points(FACE, DOWN, -1000, six, 1, &shade));
    EXPECT_EQ(shade, 17);
    EXPECT_FALSE(flat_face_light_points(FACE, DOWN, -1000, nullptr, 1, &shade));
    EXPECT_FALSE(flat_face_light_points(FACE, DOWN, -1000, six, 9, &shade));
}

// Gouraud corners work from the vertex's own distance and plane term, not the face centre's; the
// environment part turns a normal into a texture coordinate pair.
TEST(LightingMaths, GouraudCornerAndEnvironment) {
    const int32_t vertex[3] = {10, 20, 30}, normal[3] = {0, 0, 32768};
    // dot >> 15 = 30; w = 430; a = -400; c = -6400; dist 400: e = -16.
    LightEntry point{{10, 20, 430}, 10000, 20000, 16, 1, {}};
    // The third argument is the light's dot product with the normal, worked out by the caller: 30
    // - 430 = -400.
    EXPECT_EQ(gouraud_corner_light(vertex, normal, 430, &point), 16);
    EXPECT_EQ(gouraud_corner_light(vertex, normal, -370, &point), 0);  // a = 400: brightening gives 0
    LightEntry sun = point;
    sun.kind = 2;
    // For a directional light that argument is used alone, without the vertex's term: -5000 x 16 =
    // -80000, and -2.44 truncates to -2.
    EXPECT_EQ(gouraud_corner_light(vertex, normal, -5000, &sun), 2);  // -80000 / 32768
    sun.kind = 3;
    // Kinds other than 1 and 2 give no light here, and neither does a null normal.
    EXPECT_EQ(gouraud_corner_light(vertex, normal, -5000, &sun), 0);
    EXPECT_EQ(gouraud_corner_light(vertex, nullptr, -5000, &point), 0);

    // In the fall-off band the fade is (end - dist) / end, then times e: a
    // kind-1 light 3 away, band 0..10, c = -270, e = -90; 0.7 (inexact)
    // times -90 is -62.99.. and truncates to -62, where 7 * -90 / 10 is -63.
    const int32_t origin[3] = {0, 0, 0};
    const LightEntry band{{3, 0, 0}, 0, 10, 27, 1, {}};
    EXPECT_EQ(gouraud_corner_light(origin, normal, 10, &band), 62);

    const int32_t identity[9] = {32768, 0, 0, 0, 32768, 0, 0, 0, 32768};
    // Under the identity a coordinate is (component + 32768) x 256, so n1, which has only z, lands
    // on the middle 0x800000. For n2, 16384 gives 0xC000 x 256 and -8192 gives 0x6000 x 256; n3
    // reaches both ends of the range.
    const int32_t n1[3] = {0, 0, 32767}, n2[3] = {16384, -8192, 0}, n3[3] = {-32768, 32767, 0};
    int32_t uv[2];
    ASSERT_TRUE(environment_uv(identity, n1, 0, uv));
    EXPECT_EQ(uv[0], 0x800000);
    EXPECT_EQ(uv[1], 0x800000);
    ASSERT_TRUE(environment_uv(identity, n2, 2, uv));
    EXPECT_EQ(uv[0], 0xC00000);
    EXPECT_EQ(uv[1], 0x600000);
    ASSERT_TRUE(environment_uv(identity, n3, 1, uv));
    EXPECT_EQ(uv[0], 0);
    EXPECT_EQ(uv[1], 0xFFFF00);
    // The third argument runs from 0 to 2; 3 is refused.
    EXPECT_FALSE(environment_uv(identity, n1, 3, uv));
}

// Three answers are possible: 1 visible, 0 not visible, -1 for input that can't be judged, such as
// NaN or null. A caller must not treat the result as a plain truth value.
TEST(LightingMaths, TriangleVisibility) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        // Three vertices of x, y, z, w. The near plane is z = 0, so negative z lies behind it.
        float clip[12];
        int32_t front, any;
    } cases[] = {
        {"counter-clockwise", {-0.5f, -0.5f, 0.5f, 1, 0.5f, -0.5f, 0.5f, 1, 0, 0.5f, 0.5f, 1}, 1, 1},
        {"clockwise", {-0.5f, -0.5f, 0.5f, 1, 0, 0.5f, 0.5f, 1, 0.5f, -0.5f, 0.5f, 1}, 0, 1},
        {"behind the near plane", {-0.5f, -0.5f, -0.1f, 1, 0.5f, -0.5f, -0.2f, 1, 0, 0.5f, -0.3f, 1}, 0, 0},
        {"crossing a side plane", {-3, -0.5f, 0.5f, 1, 0.5f, -0.5f, 0.5f, 1, 0, 0.5f, 0.5f, 1}, 1, 1},
        {"degenerate", {0, 0, 0.5f, 1, 0.5f, 0.5f, 0.5f, 1, 0.25f, 0.25f, 0.5f, 1}, 0, 0},
        {"NaN", {nan, -0.5f, 0.5f, 1, 0.5f, -0.5f, 0.5f, 1, 0, 0.5f, 0.5f, 1}, -1, -1},
    };
    for (const auto& k : cases) {
        // With true the winding counts, and a clockwise triangle is dropped; with false either
        // winding passes, but a triangle without area still gives 0.
        EXPECT_EQ(triangle_visibility(k.clip, true), k.front) << k.what;
        EXPECT_EQ(triangle_visibility(k.clip, false), k.any) << k.what;
    }
    EXPECT_EQ(triangle_visibility(nullptr, true), -1);
    const ClipVertex v{0.25, -0.5, 0.75, 2};
    // In plane order: w + x, w - x, w + y, w - y, z, and 1.25 (the value of w - z) for the last
    // two. Every number here is exact in binary, so the comparison can be exact.
    const double d[7] = {2.25, 1.75, 1.5, 2.5, 0.75, 1.25, 1.25};
    for (uint32_t p = 0; p < 7; ++p) EXPECT_EQ(clip_plane_distance_b(v, p), d[p]) << p;
}

// Four nodes: 0 is the render root, 1 its child, 3 the child of 1, and 2 a separate top node. The
// tests copy this capture and break or extend one part at a time.
SceneCapture hierarchy_capture() {
    SceneCapture c;
    // Cosine and sine of 22.5 degrees in Q15; the camera is turned about y.
    const int32_t cs = 30274, sn = 12540;
    const int32_t o[9] = {cs, 0, sn, 0, 32768, 0, -sn, 0, cs};
    std::copy(o, o + 9, c.camera.orientation);
    c.camera.root = 0x1000;
    c.nodes.resize(4);
    c.node_transforms.resize(4);
    c.nodes[0].address = 0x1000;
    c.node_transforms[0].parent_index = -1;
    c.node_transforms[1].parent_index = 0;  // identity orientation
    c.node_transforms[2].parent_index = -1;  // not the render root
    c.node_transforms[3].parent_index = 1;
    // A quarter turn about z. Its entries are 0 or 32768 in size, so the Q15 products stay exact
    // and can be compared without tolerance.
    const int32_t turn[9] = {0, -32768, 0, 32768, 0, 0, 0, 0, 32768};
    std::copy(turn, turn + 9, c.nodes[2].orientation);
    std::copy(turn, turn + 9, c.nodes[3].orientation);
    return c;
}

// The result holds nine words per node, in node order. A top node starts from the transposed
// camera orientation, whether or not it is the render root, and a child multiplies its parent's
// result by its own orientation.
TEST(LightHierarchy, ComposesTheEnvironmentHierarchyInIntegers) {
    const SceneCapture c = hierarchy_capture();
    std::vector<int32_t> out;
    ASSERT_TRUE(compose_environment_hierarchy(c, out));
    const int32_t cs = 30274, sn = 12540;
    const int32_t C[9] = {cs, 0, -sn, 0, 32768, 0, sn, 0, cs};  // the transpose
    // Node 1 has the identity orientation, so it repeats node 0's matrix.
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(out[i], C[i]);
        EXPECT_EQ(out[9 + i], C[i]);
    }
    // (C x turn) >> 15: columns (C1, -C0, C2).
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(out[18 + 3 * r], C[3 * r + 1]);
        EXPECT_EQ(out[18 + 3 * r + 1], -C[3 * r]);
        EXPECT_EQ(out[18 + 3 * r + 2], C[3 * r + 2]);
        // Node 3 hangs below node 1, whose matrix is C, so its turn gives the same columns as node
        // 2's.
        EXPECT_EQ(out[27 + 3 * r + 1], -C[3 * r]);
    }
    // -1 alone marks a node without a parent; 4 is one past the last index.
    for (int32_t bad : {-2, 4}) {
        SceneCapture b = c;
        b.node_transforms[3].parent_index = bad;
        EXPECT_FALSE(compose_environment_hierarchy(b, out)) << bad;
    }
    SceneCapture cycle = c;
    // Nodes 1 and 3 now name each other as parent; this must be refused instead of followed for
    // ever.
    cycle.node_transforms[1].parent_index = 3;
    EXPECT_FALSE(compose_environment_hierarchy(cycle, out));
    cycle = c;
    // Three transforms for four nodes: the two arrays must have the same length.
    cycle.node_transforms.pop_back();
    EXPECT_FALSE(compose_environment_hierarchy(cycle, out));
}

TEST(LightHierarchy, BuildsTheNodeLightsWithTheirWrites) {
    SceneCapture c = hierarchy_capture();
    // Slots below 10 count as refreshed and use the world position; slot 12 lies past them and
    // needs its view position.
    c.light_count = 10;
    c.has_light_view_transforms = 1;
    c.lights[2] = {1, {5, 6, 7}, {}, 10, 20, 30, {}, {}};
    c.lights[4] = {2, {0, 0, 0}, {32768, 0, 0, 0, 32768, 0, 0, 0, 32768}, 1, 2, 3, {}, {}};
    // The view position is (100, 200, 300) plus the node's (5, 6, 7), so the right path gives
    // zero; the world position (9, 9, 9) would give (4, 3, 2).
    c.lights[12] = {1, {9, 9, 9}, {}, 0, 0, 0, {105, 206, 307}, {}};
    CapturedNode& n = c.nodes[1];
    const uint8_t bound[4] = {2, 6, 4, 12};  // slot 6 is free
    std::copy(bound, bound + 4, n.lights);
    n.light_count = 4;
    // The node's posed matrix: translation (5, 6, 7), identity rotation; the view moves by 100, 200, 300.
    std::vector<float> posed(48, 0.0f);
    const float m[12] = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7};
    // Each node has 12 floats in the posed array, so node 1's matrix starts at 12.
    std::copy(m, m + 12, posed.begin() + 12);
    const float view[12] = {1, 0, 0, 100, 0, 1, 0, 200, 0, 0, 1, 300};
    std::copy(view, view + 12, c.camera.view);
    LightEntry lights[8] = {};
    std::vector<MetadataWrite> writes;
    std::string errors;
    ASSERT_TRUE(build_node_lights(c, 1, posed.data(), lights, writes, errors)) << errors;
    // Slot 2 at the node's translation: local (0, 0, 0).
    EXPECT_EQ(lights[0].kind, 1);
    EXPECT_EQ(lights[0].position[0] | lights[0].position[1] | lights[0].position[2], 0);
    EXPECT_EQ(lights[0].falloff_end, 20);
    // An empty slot keeps its place, so the entries stay in step with the node's bound list.
    EXPECT_EQ(lights[1].kind, 0);  // free slot, no writes
    EXPECT_EQ(lights[2].direction[2], 32768);
    // Slot 12 is beyond the refreshed prefix: view position less view * posed translation.
    EXPECT_EQ(lights[3].position[0], 0);
    EXPECT_EQ(lights[3].position[1], 0);
    EXPECT_EQ(lights[3].position[2], 0);
    // A kind 1 light writes its three position words, the kind 2 light six with its direction, and
    // the free slot none.
    ASSERT_EQ(writes.size(), 3u + 6u + 3u);
    EXPECT_EQ(writes[0].address, 0x672764u + 148 * 2);
    // In the record the direction lies 12 bytes after the position, so the write order is not the
    // address order.
    EXPECT_EQ(writes[3].address, 0x672770u + 148 * 4);  // direction before position
    EXPECT_EQ(writes[5].value, 32768u);
    EXPECT_EQ(writes[6].address, 0x672764u + 148 * 4);
    EXPECT_EQ(writes[11].address, 0x672764u + 148 * 12 + 8);
    for (const MetadataWrite& w : writes) EXPECT_EQ(w.writer, 0x47B3D0u);

    // The index equal to light_count is already beyond; without view transforms it fails.
    c.light_count = 12;
    c.has_light_view_transforms = 0;
    LightEntry again[8] = {};
    errors.clear();
    EXPECT_FALSE(build_node_lights(c, 1, posed.data(), again, writes, errors));
    EXPECT_EQ(errors, "bound light beyond the refreshed prefix lacks its view transform");
    // 100 is one past the last light record. Slot 12 still lacks its view transform, but the bad
    // index comes earlier in the list and is the error reported.
    n.lights[1] = 100;
    errors.clear();
    EXPECT_FALSE(build_node_lights(c, 1, posed.data(), again, writes, errors));
    EXPECT_EQ(errors, "invalid bound light index");
    n.lights[1] = 6;
    // The first float of node 1's matrix; slot 2 is the first bound light, so it fails before slot
    // 12 is reached.
    posed[12] = std::numeric_limits<float>::quiet_NaN();
    errors.clear();
    EXPECT_FALSE(build_node_lights(c, 1, posed.data(), again, writes, errors));
    EXPECT_EQ(errors, "invalid local light transform");
}

}  // namespace
