// The bearing and the pitch toward a point: zero differences, the quadrant,
// the heading term, the folds and the pitch's reflections, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/world/groups/tests/groups_fixture.h"

namespace {

constexpr uint32_t OBJ = OBJECTS;
constexpr uint32_t OUT = TEST_SCRATCH + 0x100;

uint64_t bits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, 8);
    return b;
}

class AngleTest : public GroupTest {
  protected:
    // Calls the routine for a point; checks the frame it leaves and answers
    // the stored f64.
    double measure(uint32_t va, double x, double second) {
        write_u32(OUT - 4, 0xAAAAAAAA);
        write_u32(OUT + 8, 0xBBBBBBBB);
        const uint32_t xs[2] = {static_cast<uint32_t>(bits(x)), static_cast<uint32_t>(bits(x) >> 32)};
        const uint32_t ss[2] = {static_cast<uint32_t>(bits(second)), static_cast<uint32_t>(bits(second) >> 32)};
        const GuestCall c{.eax = OBJ, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7,
                          .stack = {xs[0], xs[1], ss[0], ss[1], OUT}};
        const uint32_t depth = guest().fpu_depth;
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(r.esp, r.call_esp + 20);
        EXPECT_EQ(guest().fpu_depth, depth);
        EXPECT_EQ(r.eax, read_u32(OUT + 4));  // the high dword
        EXPECT_EQ(read_u32(OUT - 4), 0xAAAAAAAAu);
        EXPECT_EQ(read_u32(OUT + 8), 0xBBBBBBBBu);
        return read_f64(OUT);
    }
    void place(double x, double y, double z, int32_t yaw = 0, int32_t mount = 0, int32_t pitch = 0) {
        write_f64(OBJ + 0x00, x);
        write_f64(OBJ + 0x08, y);
        write_f64(OBJ + 0x10, z);
        write_i32(OBJ + 0x5C, yaw);
        write_i32(OBJ + 0x154, mount);
        write_i32(OBJ + 0x6C, pitch);
    }
};

// The planted folds, as the Part gives them.
double fold(double b) {
    if (b < -PI) b = b + 2 * PI;
    if (b > PI) b = b + -2 * PI;
    if (b < -PI) b = b + 2 * PI;
    if (b > PI) b = b + -2 * PI;
    return b;
}

TEST_F(AngleTest, BearingValues) {
    struct Case {
        double ox, oz, x, z;
        int32_t yaw, mount;
        double want;
    };
    const double quarter = 1024.0 * STEP_DEGREES * DEGREE;
    const double half = 2048.0 * STEP_DEGREES * DEGREE;
    const Case cases[] = {
        {10, 20, 10, 20, 0, 0, -0.7853981633974483},                  // both differences 1.0
        {0, 0, 5, 0, 0, 0, -0.19739555984988078},                     // dz = 0
        {0, 0, 0, 3, 0, 0, -1.2490457723982544},                      // dx = 0
        {0, 0, -0.0, 3, 0, 0, -1.2490457723982544},                   // dx = -0.0: no quadrant
        {0, 0, 5, 0, 0xFFF, 1, -0.19739555984988078},                 // heading wraps to 0
        {0, 0, -4, 3, 0x400, 0, fold((-std::atan(3.0 / -4.0) + PI) - quarter)},
        {0, 0, -4, -3, 0, 0, fold(-std::atan(-3.0 / -4.0) + PI)},    // quadrant on dx alone, then folded
        {0, 0, 1, 1, 0x1800, 0, fold(-std::atan(1.0) - half)},        // h = 0x800; below -pi
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "point " << k.x << ", " << k.z << " yaw " << k.yaw);
        place(k.ox, 99.0, k.oz, k.yaw, k.mount, 0x123);
        EXPECT_EQ(bits(measure(0x411DA4, k.x, k.z)), bits(k.want));
    }
}

TEST_F(AngleTest, PitchValuesAndReflections) {
    auto expected = [](double dx, double dy, int32_t p) {
        if (dx == 0) dx = 1.0;
        if (dy == 0) dy = 1.0;
        double a = -std::atan(dy / dx);
        if (dx < 0) a = a + PI;
        double b = fold(a + static_cast<double>(p & 0xFFF) * STEP_DEGREES * DEGREE);
        if (b > PI / 2 && b < PI) b = PI - b;
        if (b < -PI / 2 && b > -PI) b = -(b + PI);
        return b;
    };
    struct Case {
        double x, y;
        int32_t pitch;
    };
    // The object at (1, 2, z), yaw ignored: level, the upper and the lower
    // reflection, a pitch that wraps.
    const Case cases[] = {{6, -3, 0}, {6, 2, 0x700}, {6, 7, 0x980}, {-4, 0, 0x1010}, {1, 2, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "point " << k.x << ", " << k.y << " pitch " << k.pitch);
        place(1, 2, 1e6, 0x345, 7, k.pitch);
        EXPECT_EQ(bits(measure(0x411EF2, k.x, k.y)), bits(expected(k.x - 1, -(k.y - 2), k.pitch)));
    }
    place(1, 2, 0, 0, 0, 0);
    EXPECT_EQ(measure(0x411EF2, 6, -3), -0.7853981633974483);  // dy = 2 - (-3) = 5
}

TEST_F(AngleTest, SelfTestWritesOnlyItsFrame) {
    const std::vector<uint8_t> before(guest_ptr(OBJECTS), guest_ptr(OBJECTS) + 32 * OBJECT_SIZE);
    const GuestCall r = run(0x411C5F, 0);
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(std::vector<uint8_t>(guest_ptr(OBJECTS), guest_ptr(OBJECTS) + 32 * OBJECT_SIZE), before);
}

}  // namespace
