// The view set-up: the CameraBlock, the frustum block and the row layout.
#include <bit>
#include <cmath>
#include <cstring>

#include "game/engine3d/engine3d.h"
#include "tests/guest_fixture.h"

namespace {

// Planted constants of the image.
inline constexpr double HEIGHT_FACTOR = 4.0, WIDTH_FACTOR = 3.0;  // aspect 4h / 3w
// The frustum rebuild multiplies the negated focal length by this before dividing, so the expected
// slopes below are (extent x 32768) / (-focal x 2).
inline constexpr float FOCAL_FACTOR = 2.0f;
// Together with ANGLE_B this turns a full angle in degrees into half of it in radians, the
// argument of the tangent.
inline constexpr double ANGLE_A = 0.5;
inline const double ANGLE_B = M_PI / 180.0;
// Used twice in the focal length: w x 0.5 gives the half width, and another 0.5 is added after the
// division by the tangent.
inline constexpr double FOV_K = 0.5;

// Mirrors an x87 integer store with truncation: NaN and values outside the int32 range give
// INT32_MIN, the indefinite integer. The range test comes first because such a cast is undefined
// in C++.
int32_t chop(double v) {
    if (std::isnan(v) || v >= 2147483648.0 || v < -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(std::trunc(v));
}

// Calls the view functions by guest address with chosen registers, then checks the globals,
// registers and stack pointer they leave. Most calls plant marker values in registers, so a
// clobbered one shows up.
class ViewTest : public GuestTest {
  protected:
    // The factors are guest memory, so the ranges are committed before any set. Rows start
    // unflipped; a test that wants them flipped sets the flag itself, before the call that lays
    // out the rows.
    void SetUp() override {
        GuestTest::SetUp();
        commit(0x400000, 0x280000);  // image, data and bss
        commit(0x672000, 0x1000);    // the render globals
        scratch();
        viewport_height_factor.set(HEIGHT_FACTOR);
        viewport_width_factor.set(WIDTH_FACTOR);
        window_height_factor.set(HEIGHT_FACTOR);
        window_width_factor.set(WIDTH_FACTOR);
        frustum_focal_factor.set(FOCAL_FACTOR);
        fov_angle_factor_a.set(ANGLE_A);
        fov_angle_factor_b.set(ANGLE_B);
        fov_focal_factor.set(FOV_K);
        normalize_exponent.set(2.0);
        render_flip_rows.set(0);
    }
    GuestCall viewport(uint32_t w, uint32_t h) { return call_lifted(0x4569CC, {.eax = w, .edx = h, .ebx = 0xB0, .ecx = 0xC0}); }
    // The focal length is the one stack argument and the callee pops it, so esp comes back 4 above
    // its value at the call.
    GuestCall window(uint32_t w, uint32_t h, uint32_t x0, uint32_t y0, uint32_t focal) {
        return call_lifted(0x456A58, {.eax = w, .edx = h, .ebx = x0, .ecx = y0, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9, .stack = {focal}});
    }
    // The stack holds 32-bit words, so the angle travels as its float bits, not as a converted
    // integer.
    GuestCall field_of_view(uint32_t w, uint32_t h, uint32_t x0, uint32_t y0, float angle) {
        return call_lifted(0x456B94, {.eax = w, .edx = h, .ebx = x0, .ecx = y0, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9,
                                      .stack = {std::bit_cast<uint32_t>(angle)}});
    }
    // What vector_normalize makes of (x, y, z).
    std::array<int32_t, 3> normalised(int32_t x, int32_t y, int32_t z) {
        // The output sits 16 bytes on, clear of the 12-byte input. Expected planes come from the
        // same normaliser the frustum code calls, so the plane checks test the vectors fed to it
        // rather than its arithmetic.
        const uint32_t v = TEST_SCRATCH, out = TEST_SCRATCH + 16;
        write_i32(v, x), write_i32(v + 4, y), write_i32(v + 8, z);
        call_lifted(0x45BA70, {.eax = v, .edx = out});
        return {read_i32(out), read_i32(out + 4), read_i32(out + 8)};
    }
    static std::array<int32_t, 3> plane(uint32_t va) { return {read_i32(va), read_i32(va + 4), read_i32(va + 8)}; }
};

TEST_F(ViewTest, ViewportSizesTheSurface) {
    const GuestCall r = viewport(640, 480);
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.edx, 0u);
    expect_registers_kept({.ebx = 0xB0, .ecx = 0xC0}, r, CHANGES_EAX | CHANGES_EDX);
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(view_surface_width.get(), 640);
    EXPECT_EQ(view_surface_height.get(), 480);
    EXPECT_EQ(view_bytes_per_pixel.get(), 2);
    // Divided in double and narrowed once at the end, as the function does; float steps could
    // round differently under this exact comparison.
    EXPECT_EQ(view_aspect.get(), static_cast<float>((480.0 * 4.0) / (640.0 * 3.0)));
    EXPECT_EQ(view_top_row_offset.get(), 0);
    EXPECT_EQ(view_row_pitch.get(), 640);

    render_flip_rows.set(1);
    // Flipped rows start at w x h = 320 x 200 = 64000 and step back by one width, hence the
    // negative pitch below.
    EXPECT_EQ(viewport(320, 200).edx, 64000u);
    EXPECT_EQ(view_top_row_offset.get(), 64000);
    EXPECT_EQ(view_row_pitch.get(), -320);
}

TEST_F(ViewTest, WindowFocalLengthIsScaledFromA640WideView) {
    struct Case {
        uint32_t w, focal;
        float expected;
    };
    // 128 x 407 = 52096, / 640 chopped to 81.
    for (const Case c : {Case{128, 800, 160.0f}, Case{640, 407, 407.0f}, Case{128, 407, 81.0f}}) {
        // 128 x 800 = 102400, and / 640 = 160. At a width of 640 the focal length passes through
        // unchanged.
        viewport(640, 480);
        window(c.w, 256, 0, 0, c.focal);
        EXPECT_EQ(view_focal_x.get(), c.expected) << c.w << " " << c.focal;
        const float aspect = static_cast<float>((256.0 * 4.0) / (c.w * 3.0));
        EXPECT_EQ(view_aspect.get(), aspect);
        // The y focal length uses the aspect after its narrowing to float, so the expected value
        // must use the float too.
        EXPECT_EQ(view_focal_y.get(), static_cast<float>(static_cast<double>(c.expected) * aspect));
    }
    // The product wraps before the signed division.
    window(0x10000, 256, 0, 0, 0x10000);
    // 0x10000 x 0x10000 is 2^32, which leaves 0 in 32 bits.
    EXPECT_EQ(view_focal_x.get(), 0.0f);
    window(0x8000, 256, 0, 0, 0x10001);  // 0x80008000 is negative
    // As a signed value the product is -2147450880, and / 640 = -3355392.
    EXPECT_EQ(view_focal_x.get(), static_cast<float>(static_cast<int32_t>(0x80008000u) / 640));
}

TEST_F(ViewTest, WindowFillsTheBlocksAndReturnsItsRegisters) {
    viewport(640, 480);
    // An odd width shows the rounding: 641 / 2 gives a centre of 320. The top at row 40 moves the
    // vertical centre to 200 + 40 and the last row to 40 + 400 - 1.
    const GuestCall r = window(641, 400, 0, 40, 407);
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.ebx, 65000u);
    EXPECT_EQ(r.ecx, 128u);
    EXPECT_EQ(r.edx, 0u);  // h >> 31
    expect_registers_kept({.esi = 0x51, .edi = 0xD1, .ebp = 0xB9}, r, CHANGES_EAX | CHANGES_EDX | CHANGES_EBX | CHANGES_ECX);
    EXPECT_EQ(r.esp, r.call_esp + 4);
    EXPECT_EQ(view_centre_x.get(), 320);
    EXPECT_EQ(view_centre_y.get(), 240);
    EXPECT_EQ(view_width.get(), 641);
    EXPECT_EQ(view_height.get(), 400);
    EXPECT_EQ(view_origin_x.get(), 0);
    EXPECT_EQ(view_origin_y.get(), 40);
    EXPECT_EQ(view_origin_x_copy.get(), 0);
    EXPECT_EQ(view_origin_y_copy.get(), 40);
    // Taken from the surface, not the window: 640 pixels x 2 bytes.
    EXPECT_EQ(view_row_bytes.get(), 1280);
    EXPECT_EQ(view_bytes_per_pixel_copy.get(), 2);
    EXPECT_EQ(view_near.get(), 128);
    EXPECT_EQ(view_far.get(), 65000);
    EXPECT_EQ(view_last_column.get(), 640);
    EXPECT_EQ(view_last_row.get(), 439);
    // Row start and pitch count pixels, not bytes, and use the surface width.
    EXPECT_EQ(view_top_row_offset.get(), 40 * 640);
    EXPECT_EQ(view_row_pitch.get(), 640);
    // 641 x 407 / 640 = 407; the x planes' third component is -(641 / 2).
    const double fx = view_focal_x.get(), fy = view_focal_y.get();
    EXPECT_EQ(fx, 407.0);
    // The extent is negated before it is halved toward zero, so -641 gives -320 and not -321.
    EXPECT_EQ(plane(FRUSTUM_PLANE_NEG_X), normalised(-407, 0, -320));
    EXPECT_EQ(plane(FRUSTUM_PLANE_POS_X), normalised(407, 0, -320));
    EXPECT_EQ(plane(FRUSTUM_PLANE_NEG_Y), normalised(0, chop(-fy), -200));
    EXPECT_EQ(plane(FRUSTUM_PLANE_POS_Y), normalised(0, chop(fy), -200));
    // The slope is chopped toward zero: 21004288 / -814 = -25803.8 becomes -25803.
    EXPECT_EQ(frustum_slope_x.get(), chop((641.0 * 32768.0) / (-fx * 2.0)));
    EXPECT_EQ(frustum_slope_y.get(), chop((400.0 * 32768.0) / (-fy * 2.0)));
}

TEST_F(ViewTest, FlippedRowsStartFromTheBottom) {
    render_flip_rows.set(1);
    viewport(640, 480);
    const GuestCall w = window(320, 200, 16, 40, 407);
    // The two window calls return the flipped start in different registers: this one in edx,
    // replacing h >> 31, and the field-of-view call in ecx, replacing the near default.
    EXPECT_EQ(w.edx, (480u - 40u) * 640u);
    EXPECT_EQ(w.ecx, 128u);
    EXPECT_EQ(view_top_row_offset.get(), (480 - 40) * 640);
    EXPECT_EQ(view_row_pitch.get(), -640);
    const GuestCall v = field_of_view(320, 200, 16, 8, 76.36f);
    EXPECT_EQ(v.ecx, (480u - 8u) * 640u);
    EXPECT_EQ(v.edx, 0u);
    EXPECT_EQ(v.ebx, 65000u);
    EXPECT_EQ(view_top_row_offset.get(), (480 - 8) * 640);
}

TEST_F(ViewTest, FieldOfViewTakesTheStoredAspect) {
    viewport(640, 480);
    window(640, 480, 0, 0, 407);  // an aspect of its own
    const GuestCall a = call_lifted(0x456A48, {.stack = {std::bit_cast<uint32_t>(1.0f)}});
    EXPECT_EQ(a.eax, 0u);
    EXPECT_EQ(a.esp, a.call_esp + 4);
    EXPECT_EQ(view_aspect.get(), 1.0f);
    const GuestCall r = field_of_view(64, 48, 0, 0, 76.36f);
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.esp, r.call_esp + 4);
    const double t = std::tan((static_cast<double>(76.36f) * ANGLE_A) * ANGLE_B);
    // Half the width over the tangent, plus 0.5: about 32 / 0.786 + 0.5 = 41.2. An aspect of 1
    // then makes both focal lengths equal.
    const float fx = static_cast<float>((64.0 * FOV_K) / t + FOV_K);
    EXPECT_EQ(view_focal_x.get(), fx);
    EXPECT_EQ(view_focal_y.get(), fx);
    EXPECT_EQ(view_aspect.get(), 1.0f);
    EXPECT_EQ(view_last_column.get(), 63);
    EXPECT_EQ(view_last_row.get(), 47);
}

TEST_F(ViewTest, ClipDistancesRebuildThePlanesAsTheyWere) {
    viewport(640, 480);
    window(640, 400, 0, 0, 407);
    std::vector<uint8_t> before(60);
    std::memcpy(before.data(), guest_ptr(FRUSTUM_PLANES), 60);
    // The near setter, the far setter and the rebuild they both jump to. The side planes depend on
    // window size and focal lengths alone, so new clip distances must leave all 60 bytes as they
    // were.
    for (const uint32_t entry : {0x456CC4u, 0x456CCCu, 0x456CD4u}) {
        const GuestCall c{.eax = 140, .edx = 0xD0, .ebx = 0xB0, .ecx = 0xC0, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9};
        const GuestCall r = call_lifted(entry, c);
        EXPECT_EQ(r.eax, 13107200u) << std::hex << entry;  // 400 << 15
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        EXPECT_EQ(std::memcmp(before.data(), guest_ptr(FRUSTUM_PLANES), 60), 0);
    }
    // The loop left 140 in both distances; two different values now show that each setter writes
    // its own field.
    call_lifted(0x456CC4, {.eax = 140});
    call_lifted(0x456CCC, {.eax = 1048575});
    EXPECT_EQ(view_near.get(), 140);
    EXPECT_EQ(view_far.get(), 1048575);
}

// The GPU path and the scene capture copy the 76 bytes whole and read the
// surface size at +0x2C and +0x38; the row renderers read the start and
// pitch at their fixed places.
TEST_F(ViewTest, HostCopiesSeeTheBlocksAtTheirPlaces) {
    viewport(512, 384);
    window(512, 384, 0, 0, 407);
    uint8_t block[CAMERA_BLOCK_SIZE];
    // Raw addresses and offsets are deliberate here: checks through the named fields would still
    // pass if a field moved, while readers of the raw block would break.
    std::memcpy(block, guest_ptr(0x661E90), sizeof block);
    int32_t w, h, focal_bits;
    std::memcpy(&w, block + 0x2C, 4);
    std::memcpy(&h, block + 0x38, 4);
    std::memcpy(&focal_bits, block + 0x04, 4);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 384);
    EXPECT_EQ(std::bit_cast<float>(focal_bits), 325.0f);  // 512 x 407 / 640
    EXPECT_EQ(read_i32(0x6726BC), 0);
    EXPECT_EQ(read_i32(0x6726D4), 512);
}

TEST_F(ViewTest, ModelSignature) {
    struct Case {
        uint32_t signature, version, eax;
        bool zero;
    };
    // Both words must match exactly: versions one below and one above fail, and so does the
    // signature with its bytes reversed. Success also sets the zero flag (0x40).
    for (const Case c : {Case{0x43443346, 450, 0, true}, Case{0x43443346, 449, FAILED, false}, Case{0x43443346, 451, FAILED, false},
                         Case{0x46334443, 450, FAILED, false}}) {
        const GuestCall r = call_lifted(0x456E0C, {.eax = c.signature, .edx = c.version, .ebx = 0xB0});
        EXPECT_EQ(r.eax, c.eax) << std::hex << c.signature << " " << c.version;
        EXPECT_EQ((r.flags & 0x40u) != 0, c.zero);
        expect_registers_kept({.edx = c.version, .ebx = 0xB0}, r, CHANGES_EAX);
    }
    // A signature below the expected word: the carry of its compare, whatever edx holds.
    EXPECT_EQ(call_lifted(0x456E0C, {.eax = 0x43443345, .edx = 450}).flags & 1u, 1u);
    // With the signature equal, the version compare sets the flags: 451 is above 450, so there is
    // no borrow and carry stays clear.
    EXPECT_EQ(call_lifted(0x456E0C, {.eax = 0x43443346, .edx = 451}).flags & 1u, 0u);
}

}  // namespace
