// The view-space transform of a node's vertices and the near-plane clip
// vertex against a direct computation of their formulas.
#include <array>
#include <cmath>

#include "game/render/tests/render_fixture.h"
#include "tests/differential.h"

namespace {

// SetUp stores the end and the clip test winds the next-free pointer back to the start before each
// case, so thousands of clip vertices reuse the same memory instead of running up to the end.
inline constexpr uint32_t ARENA = 0x7F0000, ARENA_END = 0x7FF000;

// The one rounding step a reference leaves out for a control run. With none the reference follows
// the routine's own roundings.
enum class Skip { none, working_matrix, stored_x };

struct Corner {
    int32_t model[3];
    float view[3];
};

// The initialisers are positional, so a new or moved field has to be carried through the edge rows
// and the random generator alike.
struct Clip {
    Corner a, b;
    int32_t near, centre_x, centre_y, origin_x, origin_y, width, height;
    float focal_x, focal_y, inverse_scale;
};

// The clip vertex from its formula: t from the f32 depths, view x and y
// through f32, the projection from V.x and V.y as stored.
ResultBits clip_reference(const Clip& k, Skip skip = Skip::none) {
    // The depths widen to double before the subtraction, so neither the difference nor t is
    // rounded to f32. With depths 130 and 126 and near 128, dz is -4 and t is (128 - 130) / -4 =
    // 0.5.
    const double az = k.a.view[2], dz = static_cast<double>(k.b.view[2]) - az;
    const double n = k.near;
    const double t = (n - az) / dz;
    double v[2], exact[2];
    for (int i = 0; i < 2; ++i) {
        const double a = k.a.view[i];
        // The unrounded value is kept beside the narrowed one, because the stored_x control
        // projects from it.
        exact[i] = (static_cast<double>(k.b.view[i]) - a) * t + a;
        v[i] = narrow(exact[i]);
    }
    const double vz = narrow(n);
    int32_t model[3];
    for (int i = 0; i < 3; ++i) {
        const double a = k.a.model[i];
        model[i] = chop_i32((static_cast<double>(k.b.model[i]) - a) * t + a);
    }
    const float inv = static_cast<float>(static_cast<double>(k.inverse_scale) / vz);
    // The control touches x alone; y below stays on the rounded value, so a difference comes from
    // this one step.
    const double x = skip == Skip::stored_x ? exact[0] : v[0];
    // The centre is added before the truncation, which matters for points left of it: -0.4 + 10
    // gives 9.6 and so 9, while truncating first would give 10. For the first edge, 0.3 * 256 /
    // 128 + 10 = 10.6 gives 10.
    const int32_t sx = chop_i32((x * k.focal_x) / vz + k.centre_x);
    const int32_t sy = chop_i32((v[1] * k.focal_y) / vz + k.centre_y);
    uint32_t flags = RV_PROJECT;
    // The sum goes through unsigned so that it wraps; a signed overflow would be undefined in C++.
    const int32_t right = static_cast<int32_t>(static_cast<uint32_t>(k.origin_x) + static_cast<uint32_t>(k.width));
    const int32_t bottom = static_cast<int32_t>(static_cast<uint32_t>(k.origin_y) + static_cast<uint32_t>(k.height));
    // Both limits are inclusive in x: with origin 0 and width 20, a screen x of 0 or 20 sets no
    // bit.
    if (sx < k.origin_x)
        flags |= RV_LEFT;
    else if (sx > right)
        flags |= RV_RIGHT;
    // The top differs from the left in taking the limit itself as outside: with origin 0 and
    // height 10, a screen y of 0 sets RV_TOP, 1 to 10 set nothing and 11 sets RV_BOTTOM.
    if (sy <= k.origin_y)
        flags |= RV_TOP;
    else if (sy > bottom)
        flags |= RV_BOTTOM;
    // The fields are appended in the order the lifted side reads them from guest memory. A change
    // here needs the same change there, or every comparison is between different fields.
    return ResultBits()
        .u32(flags)
        .i32(model[0]).i32(model[1]).i32(model[2])
        .f32(static_cast<float>(v[0])).f32(static_cast<float>(v[1])).f32(static_cast<float>(vz))
        .i32(sx).i32(sy).f32(inv);
}

// The inputs of one case. The matrix is held row by row, and the slopes are fixed point with 15
// fraction bits, as the shift in the reference shows.
struct NodeVertex {
    int32_t matrix[9], position[3], model[3];
    double scale;
    int32_t near, far, slope_x, slope_y;
    uint32_t vertex_flags, node_flags;
};

// One vertex through transform_node_vertices: the working matrix through
// f32, the sums in the order y, x, z, the clip bits from the truncated
// double depth and the stored f32 x and y.
ResultBits node_vertex_reference(const NodeVertex& k, Skip skip = Skip::none) {
    double m[9];
    for (int i = 0; i < 9; ++i) {
        // An integer entry of at most 32768 times 2^-15 fits f32 exactly, so narrowing changes
        // nothing there; the other scales leave bits that f32 has to drop.
        const double e = k.matrix[i] * k.scale;
        m[i] = skip == Skip::working_matrix ? e : narrow(e);
    }
    double c[3];
    for (int i = 0; i < 3; ++i) {
        // Floating-point addition is not associative, so regrouping these terms can change the
        // last bit of the result. The position joins last, after the three products.
        double s = static_cast<double>(k.model[1]) * m[3 * i + 1];
        s = s + static_cast<double>(k.model[0]) * m[3 * i + 0];
        s = s + static_cast<double>(k.model[2]) * m[3 * i + 2];
        c[i] = s + static_cast<double>(k.position[i]);
    }
    const float x = static_cast<float>(c[0]), y = static_cast<float>(c[1]), z = static_cast<float>(c[2]);
    // The depth comes from the double, not from the stored z. A sum of 127.9999999 is stored as
    // 128.0f, yet its depth is 127 and lies before a near plane of 128.
    const int32_t depth = chop_i32(c[2]);
    // Of the incoming flags just RV_SHARED survives; the rest are rebuilt below. The first edge
    // plants all bits set to show this.
    uint32_t flags = k.vertex_flags & RV_SHARED;
    const auto limit = [&](int32_t slope) {
        // The product wraps to 32 bits, and the arithmetic shift rounds down, not towards zero.
        // Depth 128 with slope -21846 gives -2796288, which is -85.3 after the shift and so
        // becomes -86; slope -16384 gives exactly -64.
        return static_cast<int32_t>(static_cast<uint32_t>(depth) * static_cast<uint32_t>(slope)) >> 15;
    };
    const int32_t lx = limit(k.slope_x), ly = limit(k.slope_y);
    // A vertex before the near plane gets neither RV_PROJECT nor RV_FAR, though the side tests
    // further down still run for it. A depth equal to near counts as in front.
    if (depth < k.near) {
        flags |= RV_NEAR;
    } else {
        if (flags & RV_SHARED) flags |= RV_PROJECT;
        // A depth equal to far is already beyond it. The last edge sits at exactly 65000 with
        // NF_NO_FAR set, so the bit must stay clear.
        if (depth >= k.far && !(k.node_flags & NF_NO_FAR)) flags |= RV_FAR;
    }
    // After the shift a limit lies within -65536 to 65535, so its negation is exact.
    const auto negated = [](int32_t v) { return static_cast<double>(static_cast<int32_t>(0u - static_cast<uint32_t>(v))); };
    if (static_cast<double>(x) < lx)
        flags |= RV_LEFT;
    else if (static_cast<double>(x) > negated(lx))
        flags |= RV_RIGHT;
    // As on screen, y takes its lower limit as outside and x does not. With limits of -86 and -64,
    // an x of -86 sets no bit while a y of -64 sets RV_TOP; +86 and +64 are both still inside.
    if (static_cast<double>(y) <= ly)
        flags |= RV_TOP;
    else if (static_cast<double>(y) > negated(ly))
        flags |= RV_BOTTOM;
    return ResultBits().u32(flags).f32(x).f32(y).f32(z);
}

}  // namespace

class RenderDifferential : public RenderTest {
  protected:
    void SetUp() override {
        RenderTest::SetUp();
        // Set after the base class has finished, so that its set-up cannot replace the value.
        arena_end.set(ARENA_END);
    }
    // Writes just the model and view triples, each as three consecutive 4-byte values; the
    // vertex's other fields keep what they held.
    static void put(uint32_t v, const Corner& c) {
        for (uint32_t i = 0; i < 3; ++i) {
            write_i32(v + RV_MODEL + 4 * i, c.model[i]);
            write_f32(v + RV_VIEW_X + 4 * i, c.view[i]);
        }
    }
};

// Control: the reference with screen x from the unrounded view x must
// differ; with the routine changed so, 752 of 4,006 results changed.
TEST_F(RenderDifferential, NearPlaneClipVertex) {
    const uint32_t a = block(VERTEX_SIZE), b = block(VERTEX_SIZE);
    // View x and y that project up to `screen` pixels from the centre, so
    // that the last bits of their f32 values reach the truncated screen x.
    const auto corner = [](Seeded& s, int32_t range, float view, float z) {
        return Corner{{s.i32_in(-range, range), s.i32_in(-range, range), s.i32_in(-range, range)},
                      {s.f32_in(-view, view), s.f32_in(-view, view), z}};
    };
    // Its depth equals the near plane of the first edge, so t is 0 and the clip vertex repeats
    // this corner's model and view values.
    const Corner on_plane{{-5, 7, 3}, {0.3f, -0.7f, 128.0f}};
    const Differential<Clip> d{
        .edges = {{on_plane, {{6, -6, 5}, {-1.1f, 2.9f, 27.1f}}, 128, 10, 5, 0, 0, 20, 10, 256.0f, 128.0f, 65536.0f},
                  {{{-5, -6, 1}, {10.1f, 3.3f, 130.0f}}, {{6, 5, 1}, {-7.7f, 1.0f, 126.0f}}, 128, 10, 5, 0, 0, 20, 10,
                   256.0f, 128.0f, 65536.0f},  // t = 0.5: 0.5 and -0.5 both truncate to 0
                  {{{0, 0, 0}, {1e30f, -1e30f, 300.0f}}, {{1, 1, 1}, {-1e30f, 1e30f, -300.0f}}, 128, 0, 0, 0, 0, 20, 10,
                   256.0f, 128.0f, 65536.0f},  // screen far outside int32: indefinite
                  {{{0, 0, 0}, {nan_f32(), 0.0f, 300.0f}}, {{0, 0, 0}, {0.0f, -0.0f, 1.0f}}, 128, 0, 0, 0, 0, 20, 10,
                   256.0f, 128.0f, 65536.0f},
                  {{{0, 0, 0}, {0.1f, 0.2f, inf_f32()}}, {{0, 0, 0}, {0.3f, 0.4f, 1.0f}}, 128, 0, 0, 0, 0, 20, 10,
                   256.0f, 128.0f, 65536.0f},
                  {{{0, 0, 0}, {std::numeric_limits<float>::denorm_min(), 0.0f, 129.0f}},
                   {{0, 0, 0}, {-0.0f, std::numeric_limits<float>::min(), 127.5f}}, 128, 0, 0, 0, 0, 20, 10, 256.0f,
                   128.0f, 65536.0f}},
        .random =
            [&](Seeded& s) {
                const int32_t near = s.i32_in(1, 400);
                // The exponent is drawn, not the range, so each power of ten from 10 to 1,000,000
                // gets about the same share of cases.
                const int32_t range = static_cast<int32_t>(std::pow(10.0, 1.0 + 5.0 * s.unit()));
                const float focal_x = s.f32_in(50.0f, 900.0f), focal_y = s.f32_in(50.0f, 900.0f);
                // Dividing by focal_x / near undoes the projection, which makes the screen offset
                // in x reach 10^3 to 10^9 pixels. At 10^9 one f32 step of the view x is worth some
                // 60 to 120 pixels, so a skipped rounding shows in the integer result.
                const float view = static_cast<float>(std::pow(10.0, 3.0 + 6.0 * s.unit()) * near / focal_x);
                // The first corner lies on or beyond the near plane and the second on or before
                // it, so the edge crosses it. Braced initialisers are evaluated left to right,
                // which fixes the order of the seeded draws on every compiler.
                return Clip{corner(s, range, view, s.f32_in(static_cast<float>(near), near + 9000.0f)),
                            corner(s, range, view, s.f32_in(near - 3000.0f, static_cast<float>(near))),
                            near, s.i32_in(0, 640), s.i32_in(0, 400), s.i32_in(-50, 50), s.i32_in(-50, 50),
                            s.i32_in(1, 640), s.i32_in(1, 400), focal_x, focal_y, s.f32_in(1000.0f, 100000.0f)};
            },
        .plant =
            [&](const Clip& k) {
                put(a, k.a), put(b, k.b);
                // Each call takes a new vertex from the arena, so the pointer goes back to the
                // start for every case.
                frame_alloc_next.set(ARENA);
                view_near.set(k.near), view_centre_x.set(k.centre_x), view_centre_y.set(k.centre_y);
                view_origin_x.set(k.origin_x), view_origin_y.set(k.origin_y);
                view_width.set(k.width), view_height.set(k.height);
                view_focal_x.set(k.focal_x), view_focal_y.set(k.focal_y);
                clip_inverse_depth_scale.set(k.inverse_scale);
            },
        .lifted = [&](const Clip&) {
            // The corners go in as eax and edx, and the new vertex's address comes back in eax;
            // the results are read from there and not from an assumed arena address.
            const uint32_t v = call_lifted(0x47907C, {.eax = a, .edx = b}).eax;
            ResultBits r;
            r.u32_at(v);
            for (uint32_t i = 0; i < 3; ++i) r.u32_at(v + RV_MODEL + 4 * i);
            for (uint32_t i = 0; i < 3; ++i) r.f32_at(v + RV_VIEW_X + 4 * i);
            return r.u32_at(v + RV_SCREEN_X).u32_at(v + RV_SCREEN_Y).f32_at(v + RV_INV_DEPTH);
        },
        .reference = [](const Clip& k) { return clip_reference(k); },
    };
    EXPECT_DIFFERENTIAL(d);
    EXPECT_GT(differing<Clip>(d, [](const Clip& k) { return clip_reference(k, Skip::stored_x); }), 100);
}

// Control: the reference with the working matrix left in doubles must
// differ; with the routine changed so, 867 of 4,004 results changed. The
// scale is the image's constant; planting others than 2^-15 lets the
// narrowing show.
TEST_F(RenderDifferential, NodeVertexTransform) {
    const uint32_t n = node(), v = block(VERTEX_SIZE);
    // The node and its single vertex are linked once; the cases change just their contents.
    write_u32(n + NODE_VERTICES, v);
    write_i32(n + NODE_VERTEX_COUNT, 1);
    // The third value is 2^-15 cut to eight digits, close to the exact constant but no longer a
    // power of two.
    const std::vector<double> scales{1.0 / 32768.0, 1.0 / 32767.0, 3.0517578e-05, 1e-8};
    // The third edge also overflows the stored z: 32767 * 1e30 still fits f32, but times INT32_MAX
    // it is about 7e43, which becomes infinity.
    const Differential<NodeVertex> d{
        .edges = {{{32768, 0, 0, 0, 32768, 0, 0, 0, 32768}, {0, 0, 128}, {0, 0, 0}, 1.0 / 32768.0, 128, 65000,
                   -21846, -16384, 0xFFFFFFFFu, 0},  // on the near plane
                  {{0, 0, 0, 0, 0, 0, 0, 0, -1}, {0, 0, 128}, {1, 0, 0}, 1e-8, 128, 65000, -21846, -16384, 0x80, 0},
                  {{0, 0, 0, 0, 0, 0, 0, 0, 32767}, {0, 0, 0}, {0, 0, INT32_MAX}, 1e30, 128, 65000, -21846, -16384,
                   0x80, 0},  // depth beyond int32: indefinite, behind
                  {{32767, 0, 0, 0, 32767, 0, 0, 0, 32767}, {0, 0, 65000}, {0, 0, 0}, 1.0 / 32768.0, 128, 65000,
                   -21846, -16384, 0, NF_NO_FAR}},
        .random =
            [&](Seeded& s) {
                NodeVertex k{};
                for (int32_t& e : k.matrix) e = s.i32_in(-32768, 32768);
                const int32_t range = static_cast<int32_t>(std::pow(10.0, 1.0 + 5.0 * s.unit()));
                for (int i = 0; i < 3; ++i) k.position[i] = s.i32_in(-range, range), k.model[i] = s.i32_in(-range, range);
                // Replaces the symmetric draw from the loop above with one leaning forward, so
                // most nodes lie ahead of the view and fewer cases end at the near test.
                k.position[2] = s.i32_in(-range / 4, 2 * range);
                k.scale = s.pick(scales);
                // Near stops at 300 and far starts there, so the two planes never come in the
                // wrong order.
                k.near = s.i32_in(1, 300), k.far = s.i32_in(300, 3 * range + 301);
                k.slope_x = s.i32_in(-40000, 0), k.slope_y = s.i32_in(-40000, 0);
                k.vertex_flags = static_cast<uint32_t>(s.next());
                k.node_flags = (s.next() & 1) ? NF_NO_FAR : 0;
                return k;
            },
        .plant =
            [&](const NodeVertex& k) {
                for (uint32_t i = 0; i < 9; ++i) write_i32(n + NODE_WORLD_ORIENTATION + 4 * i, k.matrix[i]);
                for (uint32_t i = 0; i < 3; ++i) {
                    write_i32(n + NODE_WORLD_POSITION + 4 * i, k.position[i]);
                    write_i32(v + RV_MODEL + 4 * i, k.model[i]);
                }
                // The routine writes its result into this same word, so it has to be planted again
                // for each case.
                write_u32(v + RV_FLAGS, k.vertex_flags);
                write_u32(n + NODE_FLAGS, k.node_flags);
                vertex_matrix_scale.set(k.scale);
                view_near.set(k.near), view_far.set(k.far);
                frustum_slope_x.set(k.slope_x), frustum_slope_y.set(k.slope_y);
            },
        .lifted = [&](const NodeVertex&) {
            call_lifted(0x478C2C, {.eax = n});
            return ResultBits().u32_at(v + RV_FLAGS).f32_at(v + RV_VIEW_X).f32_at(v + RV_VIEW_Y).f32_at(v + RV_VIEW_Z);
        },
        .reference = [](const NodeVertex& k) { return node_vertex_reference(k); },
    };
    EXPECT_DIFFERENTIAL(d);
    EXPECT_GT(differing<NodeVertex>(d, [](const NodeVertex& k) { return node_vertex_reference(k, Skip::working_matrix); }), 100);
}

namespace {
// The inputs of one light in one object's frame. The matrix is held row by row, and kind decides
// whether the axis is transformed.
struct LightFrame {
    int32_t matrix[9], object[3], light[3], axis[3];
    uint32_t kind;
    double scale;
};

// Subtraction modulo 2^32. The fourth edge needs it: INT32_MIN - 1 gives 2147483647.
int32_t wrap_minus(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
// Negation modulo 2^32, under which INT32_MIN stays INT32_MIN. The control below depends on that
// value.
int32_t wrap_negate(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }

// The transpose of M on (light - object) and on the negated axis, each
// column's sum (r0 + r1) + r2, negated and scaled; kind 1 leaves the
// direction as it was (here 0x5A5A5A5A).
ResultBits light_frame_reference(const LightFrame& k, bool unnegated_axis = false) {
    // Reading matrix[j], [3 + j] and [6 + j] walks a column, which is the transpose. The minus
    // turns object - light back into light - object: in the second edge -57344 * 32768, negated
    // and scaled by 2^-15, gives 57344.
    const auto column = [&](const double (&v)[3], int j) {
        const double p0 = static_cast<double>(k.matrix[j]) * v[0], p1 = static_cast<double>(k.matrix[3 + j]) * v[1],
                     p2 = static_cast<double>(k.matrix[6 + j]) * v[2];
        return chop_i32(-((p0 + p1) + p2) * k.scale);
    };
    ResultBits r;
    const double d[3] = {static_cast<double>(wrap_minus(k.object[0], k.light[0])),
                         static_cast<double>(wrap_minus(k.object[1], k.light[1])),
                         static_cast<double>(wrap_minus(k.object[2], k.light[2]))};
    for (int j = 0; j < 3; ++j) r.i32(column(d, j));
    double a[3];
    for (int i = 0; i < 3; ++i) a[i] = static_cast<double>(wrap_negate(k.axis[i]));
    for (int j = 0; j < 3; ++j) {
        int32_t v = column(a, j);
        // The two routes agree except for INT32_MIN. In the third edge the negated axis sums to
        // -2^31 - 2, whose negation is too large for int32 and turns indefinite, while the direct
        // sum gives -2147483646.
        if (unnegated_axis) {
            const double t = (static_cast<double>(k.matrix[j]) * k.axis[0] + static_cast<double>(k.matrix[3 + j]) * k.axis[1]) +
                             static_cast<double>(k.matrix[6 + j]) * k.axis[2];
            v = chop_i32(t * k.scale);
        }
        r.i32(k.kind == 2 ? v : 0x5A5A5A5A);
    }
    return r;
}
}  // namespace

// Control: the direction from the unnegated axis must differ, where an
// axis component is -2^31.
TEST_F(RenderDifferential, LightsIntoTheObjectsFrame) {
    const uint32_t n = node();
    // Light records are 148 bytes apart; this is number 7, the index written into the node's list
    // below.
    const uint32_t light = LIGHT_TABLE + 148 * 7;
    write_i32(n + NODE_LIGHT_COUNT, 1);
    write_u8(n + NODE_LIGHT_INDICES, 7);
    const std::vector<double> scales{1.0 / 32768.0, 1.0 / 32767.0, 0.3};
    const Differential<LightFrame> d{
        .edges = {{{32768, 0, 0, 0, 32768, 0, 0, 0, 32768}, {5, 6, 7}, {5, 6, 7}, {0, 0, 32768}, 2, 1.0 / 32768.0},
                  {{32768, 0, 0, 0, 32768, 0, 0, 0, 32768}, {0, 0, 0}, {57344, -57344, 0}, {0, 0, 0}, 1, 1.0 / 32768.0},
                  {{1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0}, {0, 0, 0}, {INT32_MIN, 1, 1}, 2, 1.0},
                  {{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 0, 0, 0, 0, 0}, {INT32_MIN, 0, 0}, {1, 0, 0}, {1, 2, 3}, 2, 1.0}},
        .random =
            [&](Seeded& s) {
                LightFrame k{};
                for (int32_t& e : k.matrix) e = s.i32_in(-32768, 32768);
                // Magnitudes run from 10 to 10^9, so a random difference stays within 2 * 10^9 and
                // fits int32; wrapping is left to the edges.
                const int32_t range = static_cast<int32_t>(std::pow(10.0, 1.0 + 8.0 * s.unit()));
                for (int i = 0; i < 3; ++i) {
                    k.object[i] = s.i32_in(-range, range), k.light[i] = s.i32_in(-range, range);
                    k.axis[i] = s.i32_in(-32768, 32768);
                }
                // Three cases in four take the kind that transforms the direction.
                k.kind = (s.next() & 3) ? 2 : 1;
                k.scale = s.pick(scales);
                return k;
            },
        .plant =
            [&](const LightFrame& k) {
                for (uint32_t i = 0; i < 9; ++i) write_i32(n + NODE_WORLD_ORIENTATION + 4 * i, k.matrix[i]);
                for (uint32_t i = 0; i < 3; ++i) {
                    write_i32(n + NODE_WORLD_POSITION + 4 * i, k.object[i]);
                    write_i32(light + 0x34 + 4 * i, k.light[i]);
                    // The axis components lie 12 bytes apart, at 0x48, 0x54 and 0x60, unlike the
                    // position's consecutive words.
                    write_i32(light + 0x48 + 12 * i, k.axis[i]);
                    // Planted for every case, since a kind 2 case overwrites it and a following
                    // kind 1 case must find it unchanged.
                    write_u32(light + 0x70 + 4 * i, 0x5A5A5A5A);
                }
                write_u32(light, k.kind);
                light_local_scale.set(k.scale);
            },
        .lifted = [&](const LightFrame&) {
            call_lifted(0x47B3D0, {.eax = n});
            ResultBits r;
            // The six words are the position at 0x64 and then the direction at 0x70, the order in
            // which the reference appends them.
            for (uint32_t i = 0; i < 6; ++i) r.u32_at(light + 0x64 + 4 * i);
            return r;
        },
        .reference = [](const LightFrame& k) { return light_frame_reference(k); },
    };
    EXPECT_DIFFERENTIAL(d);
    // The bound is 0 because random axes stay within 32768 either way; the difference can come
    // just from the edge that holds INT32_MIN.
    EXPECT_GT(differing<LightFrame>(d, [](const LightFrame& k) { return light_frame_reference(k, true); }), 0);
}
