// The depth image's camera set-up and readers, over a scene with its root
// camera node.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "game/engine3d/scene_arena/tests/scene_fixture.h"
#include "game/raster/span_support/span_support.h"
#include "game/raster/span_walk/span_walk.h"
#include "tests/differential.h"
#include "tests/stand_ins.h"

namespace {

constexpr uint32_t IMAGE = TEST_SCRATCH + 0x1000;
constexpr uint32_t OUT = TEST_SCRATCH + 0x100;
// SetUp() plants these in the guest's cells and the angle test uses them again in its own formula.
// K3 is degrees per radian divided by 3.
constexpr double K1 = 0.3, K2 = 0.0123, K3 = 57.29577951308232 / 3.0;

struct ViewCall {
    uint32_t w = 0, h = 0, x0 = 1, y0 = 1;
    float angle = 0.0f;
    uint32_t return_va = 0;
};
std::vector<ViewCall> views;
// Stands in for set_field_of_view. At entry the return address is at esp and the float argument at
// esp + 4. The width and height are stored as the view's own, so a second camera call finds what
// the first one set.
void record_view() {
    GuestContext& g = guest();
    views.push_back({g.eax, g.edx, g.ebx, g.ecx, std::bit_cast<float>(read_u32(g.esp + 4)), read_u32(g.esp)});
    view_width.set(static_cast<int32_t>(g.eax));
    view_height.set(static_cast<int32_t>(g.edx));
    g.eax = 0;
    // Drops the 4-byte float argument along with the return address, so the caller's esp is level
    // again.
    stand_in_return(4);
}
std::array<int32_t, 3> direction{};
// Copies the vector at eax before running sub_0045BA70, so the tests see the direction as it was
// passed in.
void spy_normalize() {
    for (uint32_t k = 0; k < 3; ++k) direction[k] = read_i32(guest().eax + 4 * k);
    sub_0045BA70();
}

std::array<int32_t, 3> vec(uint32_t va) { return {read_i32(va), read_i32(va + 4), read_i32(va + 8)}; }

// Fills the header fields but no samples; those are planted one at a time by
// DepthPixels::sample().
void put_image(int32_t w, int32_t h, uint32_t shift, int32_t lens, std::array<float, 3> position,
               std::array<float, 3> look_at) {
    write_i32(IMAGE + DEPTH_WIDTH, w);
    write_i32(IMAGE + DEPTH_HEIGHT, h);
    write_u32(IMAGE + DEPTH_RAMP_SHIFT, shift);
    write_i32(IMAGE + DEPTH_LENS, lens);
    for (uint32_t k = 0; k < 3; ++k) {
        write_f32(IMAGE + DEPTH_POSITION + 4 * k, position[k]);
        write_f32(IMAGE + DEPTH_LOOK_AT + 4 * k, look_at[k]);
    }
}

class DepthImage : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        commit(0x661000, 0x1000);
        commit(0x680000, 0x1000);
        depth_lens_offset.set(K1);
        depth_lens_scale.set(K2);
        depth_angle_scale.set(K3);
        normalize_exponent.set(2.0);
        // The vector is a global, so calls recorded by an earlier test in the same process must be
        // dropped.
        views.clear();
    }
    // Runs the camera set-up with a different value in each register, so a swapped or lost
    // register shows. Only eax may change, and both esp and the FPU stack must come back level.
    GuestCall set_camera() {
        const GuestCall c{.eax = IMAGE, .edx = 0xD0, .ebx = 0xB0, .ecx = 0xC0, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9};
        const GuestCall r = call_lifted(0x486654, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        EXPECT_TRUE(r.fpu.empty());
        return r;
    }
    const StandIn view{set_field_of_view, record_view};
    const StandIn normalize{vector_normalize, spy_normalize};
};

TEST_F(DepthImage, CameraAtTheTruncatedPositionFacingTheLookAtPoint) {
    // The position is truncated toward zero before the subtraction: x is 20.5 - 10 = 10.5, stored
    // as 10, where the raw 10.9 would give 9.6 and so 9. 3.0e10 does not fit an int32 and becomes
    // INT32_MIN.
    put_image(320, 200, 0, 90, {10.9f, -10.9f, 3.0e10f}, {20.5f, 0.3f, 5.0f});
    const GuestCall r = set_camera();
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(read_f32(view_aspect.va), 1.0f);
    // Reads node 0's position back into OUT.
    call_lifted(0x457A04, {.eax = 0, .edx = OUT});
    EXPECT_EQ(vec(OUT), (std::array<int32_t, 3>{10, -10, INT32_MIN}));
    EXPECT_EQ(direction[0], 10);
    EXPECT_EQ(direction[1], 10);  // 0.3 - (-10)
    // 5 - (-2147483648) is 2147483653, too large for an int32, so it is stored as INT32_MIN; a
    // wrapping integer subtraction would give -2147483643 instead.
    EXPECT_EQ(direction[2], INT32_MIN);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].w, 320u);
    EXPECT_EQ(views[0].h, 200u);
    EXPECT_EQ(views[0].x0, 0u);
    EXPECT_EQ(views[0].y0, 0u);
    EXPECT_EQ(views[0].return_va, 0x48669Au);
}

TEST_F(DepthImage, AngleUsesTheViewWidthBeforeTheCall) {
    put_image(320, 200, 0, 73, {1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 60.0f});
    // Differs from the image's width of 320 on purpose. The first call works from 640,
    // record_view() then stores 320, and the second call works from that.
    view_width.set(640);
    set_camera();
    set_camera();
    ASSERT_EQ(views.size(), 2u);
    for (const auto& [i, width] : {std::pair{0, 640.0}, std::pair{1, 320.0}}) {
        // For width 640, q is 640 / (73.3 x 0.0123), about 709.9, and the angle about 29.973;
        // width 320 gives about 29.946.
        const double q = width / ((73.0 + K1) * K2);
        EXPECT_EQ(views[i].angle, static_cast<float>(std::atan2(q, 1.0) * K3)) << i;
    }
    EXPECT_NE(views[0].angle, views[1].angle);
}

TEST_F(DepthImage, NoRootNodeStillSetsTheView) {
    put_image(320, 200, 0, 73, {1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 60.0f});
    // Both node calls answer -1, as for a node that is not there. record_view() leaves 0 in eax,
    // so the 0xFFFFFFFF expected from set_camera() has to come from a node call.
    const StandIn a(node_set_orientation, [] { guest().eax = 0xFFFFFFFF; stand_in_return(); });
    const StandIn b(node_set_position, [] { guest().eax = 0xFFFFFFFF; stand_in_return(); });
    EXPECT_EQ(set_camera().eax, 0xFFFFFFFFu);
    EXPECT_EQ(views.size(), 1u);
}

// Pixels to world points with the root camera turned and moved.
class DepthPixels : public DepthImage {
  protected:
    void SetUp() override {
        DepthImage::SetUp();
        // Odd sizes make the halving visible: the centre is 319 / 2 = 159 and 201 / 2 = 100, the
        // values expected() subtracts.
        view_width.set(319);
        view_height.set(201);
        view_focal_x.set(1.7f);
        view_focal_y.set(2.3f);
        depth_sample_scale.set(1.0e-6f);
        // A quarter turn about z: (x, y, z) -> (-y, x, z).
        const int32_t m[9] = {0, -0x8000, 0, 0x8000, 0, 0, 0, 0, 0x8000};
        // The matrix entries are Q15, so 0x8000 stands for 1.0. The first call sets node 0's
        // orientation, the one further down its position.
        for (uint32_t i = 0; i < 9; ++i) write_i32(TEST_SCRATCH + 0x200 + 4 * i, m[i]);
        call_lifted(0x457A38, {.eax = 0, .edx = TEST_SCRATCH + 0x200});
        write_i32(TEST_SCRATCH + 0x240, 100);
        write_i32(TEST_SCRATCH + 0x244, -200);
        write_i32(TEST_SCRATCH + 0x248, 300);
        call_lifted(0x457AA0, {.eax = 0, .edx = TEST_SCRATCH + 0x240});
        put_image(319, 201, 0, 0, {}, {});
        current_depth_image.set(IMAGE);
    }
    // Samples are 16-bit values in rows of 319, the width given to put_image(); changing one
    // without the other would plant the wrong pixel. Pixel (159, 100) is sample 319 x 100 + 159 =
    // 32059.
    void sample(uint32_t x, uint32_t y, uint16_t s) { write_u16(IMAGE + DEPTH_SAMPLES + 2 * (319 * y + x), s); }
    // Reads one pixel's world point: x in eax, y in edx, the destination in ebx. Besides the
    // vector, the routine leaves ebx just past the 12 bytes written and the z component in edx.
    std::array<int32_t, 3> world(uint32_t x, uint32_t y) {
        const GuestCall c{.eax = x, .edx = y, .ebx = OUT, .ecx = 0xC0, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9};
        const GuestCall r = call_lifted(0x4867A0, c);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX | CHANGES_EBX);
        EXPECT_EQ(r.ebx, OUT + 12);
        EXPECT_EQ(r.edx, static_cast<uint32_t>(read_i32(OUT + 8)));
        EXPECT_TRUE(r.fpu.empty());
        return vec(OUT);
    }
    // The camera-space point of the Part's formula, turned and moved.
    static std::array<int32_t, 3> expected(int32_t x, int32_t y, uint32_t v) {
        // The shifted sample is taken as a signed inverse depth, so a set top bit gives a negative
        // z. Multiplying by z comes before dividing by the focal length, and each component is
        // truncated toward zero.
        const double z = 1.0 / (static_cast<double>(static_cast<int32_t>(v)) * static_cast<double>(1.0e-6f));
        const int32_t cx = chop_i32((static_cast<double>(x - 159) * z) / static_cast<double>(1.7f));
        const int32_t cy = chop_i32((static_cast<double>(y - 100) * z) / static_cast<double>(2.3f));
        const int32_t cz = chop_i32(z);
        auto row = [](int64_t a, int64_t b, int64_t c) {
            // The Q15 sum wraps at 32 bits before the arithmetic shift. Pixel (3, 190) with sample
            // 1234 has cx = -74363; its product with 0x8000 wraps, and the row gives 56709, so the
            // world y is 56509.
            return static_cast<int32_t>(static_cast<uint32_t>(a + b + c)) >> 15;
        };
        // The camera position is added in unsigned arithmetic, so an overflow wraps instead of
        // being undefined.
        return {static_cast<int32_t>(100u + static_cast<uint32_t>(row(0, -int64_t{0x8000} * cy, 0))),
                static_cast<int32_t>(static_cast<uint32_t>(-200) + static_cast<uint32_t>(row(int64_t{0x8000} * cx, 0, 0))),
                static_cast<int32_t>(300u + static_cast<uint32_t>(row(0, 0, int64_t{0x8000} * cz)))};
    }
};

TEST_F(DepthPixels, PixelsBecomeWorldPoints) {
    struct Case {
        uint32_t x, y, shift_word;
        uint16_t s;
        uint32_t v;
    };
    // Shift word 33 counts as 1, since five bits are used: 999 becomes 1998. Sample 0x9000 must be
    // zero-extended to give 0x90000; there z is about 1.695, cy is -36 and cz is 1, so the world
    // point is (136, -200, 301).
    for (const Case k : {Case{159, 100, 0, 777, 777}, Case{3, 190, 0, 1234, 1234}, Case{300, 7, 33, 999, 1998},
                         Case{159, 50, 4, 0x9000, 0x90000}}) {
        write_u32(IMAGE + DEPTH_RAMP_SHIFT, k.shift_word);
        sample(k.x, k.y, k.s);
        EXPECT_EQ(world(k.x, k.y), expected(static_cast<int32_t>(k.x), static_cast<int32_t>(k.y), k.v)) << k.x;
    }
    // Pixel 159 of an odd width 319 lies on the axis.
    write_u32(IMAGE + DEPTH_RAMP_SHIFT, 0);
    // The float 1.0e-6f lies just below 1e-6, so the depth comes out just above 1000 and truncates
    // to 1000, not 999.
    sample(159, 100, 1000);
    EXPECT_EQ(world(159, 100), (std::array<int32_t, 3>{100, -200, 300 + 1000}));
}

TEST_F(DepthPixels, SampleOfZeroAndNegativeInverseDepth) {
    sample(10, 10, 0);
    // A zero sample makes the depth infinite, and no component fits an int32. 0x8000 x 0x80000000
    // is 0 modulo 2^32, so each row yields 0 and the point is the camera position (100, -200,
    // 300).
    const std::array<int32_t, 3> c = {INT32_MIN, INT32_MIN, INT32_MIN};
    const auto row = [](int32_t v) { return static_cast<int32_t>(0x8000u * static_cast<uint32_t>(v)) >> 15; };
    EXPECT_EQ(world(10, 10), (std::array<int32_t, 3>{100 - row(c[1]), -200 + row(c[0]), 300 + row(c[2])}));
    // 0x8000 << 16 is 2^31: a negative depth mirrors the point.
    write_u32(IMAGE + DEPTH_RAMP_SHIFT, 16);
    sample(200, 20, 0x8000);
    EXPECT_EQ(world(200, 20), expected(200, 20, 0x80000000u));
}

TEST_F(DepthPixels, CameraPositionAndLookAt) {
    // Truncation is toward zero on both sides: -2.5 becomes -2 and -0.5 becomes 0. Unlike world(),
    // these two readers take the destination in eax and must keep all registers.
    put_image(319, 201, 0, 0, {1.5f, -2.5f, 3.0e10f}, {-0.5f, 7.99f, 0.0f});
    GuestCall c{.eax = OUT, .edx = 0xD0, .ebx = 0xB0, .ecx = 0xC0, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9};
    GuestCall r = call_lifted(0x486874, c);
    expect_registers_kept(c, r, KEEP_ALL);
    EXPECT_EQ(vec(OUT), (std::array<int32_t, 3>{1, -2, INT32_MIN}));
    r = call_lifted(0x4868A0, c);
    expect_registers_kept(c, r, KEEP_ALL);
    EXPECT_EQ(vec(OUT), (std::array<int32_t, 3>{0, 7, 0}));
    EXPECT_TRUE(r.fpu.empty());
}

TEST_F(DepthPixels, NoCurrentImageGivesTheZeroVector) {
    current_depth_image.set(0);
    // Makes page zero accessible, so a stray write through the null image pointer would land there
    // and be caught by the loop at the end.
    commit(0, 0x1000);
    for (const uint32_t va : {0x4867A0u, 0x486874u, 0x4868A0u}) {
        // Non-zero filler, so the zeros expected below must have been written by the call.
        for (uint32_t k = 0; k < 3; ++k) write_i32(OUT + 4 * k, 55);
        // Both eax and ebx hold OUT because the pixel reader takes its destination in ebx and the
        // other two in eax.
        const GuestCall c{.eax = OUT, .edx = 0, .ebx = OUT, .ecx = 0xC0, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9};
        const GuestCall r = call_lifted(va, c);
        EXPECT_EQ(vec(OUT), (std::array<int32_t, 3>{0, 0, 0})) << std::hex << va;
        EXPECT_EQ(r.esi, 0x51u);
        EXPECT_EQ(r.edi, 0xD1u);
        EXPECT_EQ(r.ebp, 0xB9u);
        EXPECT_EQ(r.ecx, 0xC0u);
        EXPECT_EQ(r.esp, r.call_esp);
    }
    for (uint32_t i = 0; i < 0x1000; ++i) ASSERT_EQ(read_u8(i), 0u);
}

// The camera-space point over seeded inputs: with the camera at the origin
// and unturned, the world point is the point itself.
struct PixelInput {
    uint32_t x, y;
    uint16_t s;
    uint8_t shift;
    float scale, fx, fy;
};

TEST_F(DepthPixels, DifferentialCameraSpacePoint) {
    const int32_t identity[9] = {0x8000, 0, 0, 0, 0x8000, 0, 0, 0, 0x8000};
    for (uint32_t i = 0; i < 9; ++i) write_i32(TEST_SCRATCH + 0x200 + 4 * i, identity[i]);
    call_lifted(0x457A38, {.eax = 0, .edx = TEST_SCRATCH + 0x200});
    for (uint32_t k = 0; k < 3; ++k) write_i32(TEST_SCRATCH + 0x240 + 4 * k, 0);
    call_lifted(0x457AA0, {.eax = 0, .edx = TEST_SCRATCH + 0x240});
    // Components stay within +-65535 so that the Q15 products do not wrap.
    // The control groups X as (x - hw) x (Z / focal_x).
    auto camera = [](const PixelInput& k, bool guest_grouping) {
        // Same steps as expected(), but with the scale and focal lengths taken from the input and
        // without the turn and move.
        const uint32_t v = static_cast<uint32_t>(k.s) << (k.shift & 31);
        const double z = 1.0 / (static_cast<double>(static_cast<int32_t>(v)) * static_cast<double>(k.scale));
        const double fx = static_cast<double>(k.fx);
        const double dx = static_cast<double>(static_cast<int32_t>(k.x) - 159);
        const double x = guest_grouping ? (dx * z) / fx : dx * (z / fx);
        const double y = (static_cast<double>(static_cast<int32_t>(k.y) - 100) * z) / static_cast<double>(k.fy);
        return ResultBits().i32(chop_i32(x)).i32(chop_i32(y)).i32(chop_i32(z));
    };
    const Differential<PixelInput> d{
        .edges = {{159, 100, 1, 0, 1.0e-4f, 1.0f, 1.0f}, {0, 0, 1000, 0, 3.0e-5f, 0.7f, 0.9f},
                  {318, 200, 0xFFFF, 1, 2.0e-5f, 3.3f, 1.1f},
                  // X = (49 x 1024) / 49 exactly; 49 x (1024 / 49) lies just below.
                  {208, 100, 1, 0, 0.0009765625f, 49.0f, 1.0f}},
        .random =
            [](Seeded& s) {
                // The coordinates span the 319 by 201 image. Samples start at 200, which keeps the
                // division by zero out of this comparison; it has its own test.
                return PixelInput{static_cast<uint32_t>(s.i32_in(0, 318)), static_cast<uint32_t>(s.i32_in(0, 200)),
                                  static_cast<uint16_t>(s.i32_in(200, 0xFFFF)), static_cast<uint8_t>(s.i32_in(0, 2)),
                                  s.f32_in(1.0e-5f, 1.0e-4f), s.f32_in(0.5f, 4.0f), s.f32_in(0.5f, 4.0f)};
            },
        .plant =
            [&](const PixelInput& k) {
                // Writes the low byte of the shift word; the upper bytes are still 0 from
                // put_image() in SetUp().
                write_u8(IMAGE + DEPTH_RAMP_SHIFT, k.shift);
                sample(k.x, k.y, k.s);
                depth_sample_scale.set(k.scale);
                view_focal_x.set(k.fx);
                view_focal_y.set(k.fy);
            },
        .lifted =
            [&](const PixelInput& k) {
                call_lifted(0x4867A0, {.eax = k.x, .edx = k.y, .ebx = OUT});
                return ResultBits().i32(read_i32(OUT)).i32(read_i32(OUT + 4)).i32(read_i32(OUT + 8));
            },
        .reference = [&](const PixelInput& k) { return camera(k, true); },
        .random_count = 1500,
    };
    EXPECT_DIFFERENTIAL(d);
    // The other grouping must give a different answer for at least one input, or the match above
    // would not show which order the guest uses.
    EXPECT_NE(differing<PixelInput>(d, [&](const PixelInput& k) { return camera(k, false); }), 0);
}

}  // namespace
