// Rotation matrices from Euler angles and from an axis and an angle, over
// host tables, with the grouping of the guest's products.
#include "game/engine3d/maths/tests/maths_fixture.h"

namespace {

class Rotations : public MathsTest {
  protected:
    // Both rotation builders look up sines and cosines in guest memory, so the tables are planted
    // before each test.
    void SetUp() override {
        MathsTest::SetUp();
        plant_tables();
    }
    // The mask reduces negative angles too: -1 reads entry 4095.
    static int64_t C(int32_t t) { return host_tables().cos[t & 0xFFF]; }
    static int64_t S(int32_t t) { return host_tables().sin[t & 0xFFF]; }
};

// 32-bit wrap, then the arithmetic shift: computed in 64 bits here.
int64_t w32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
// Brings a product back to Q15, rounding down: sh(-1) is -1, so negating before the shift is not
// the same as negating after it.
int64_t sh(int64_t v) { return w32(v) >> 15; }

TEST_F(Rotations, EulerFollowsThePartsGrouping) {
    const int32_t angles[][3] = {{100, 2000, 3000}, {4095, 1, 2048}, {1024, 3072, 512}, {7, 0, 0}};
    for (const auto& k : angles) {
        const int64_t ca = C(k[0]), sa = S(k[0]), cb = C(k[1]), sb = S(k[1]), cc = C(k[2]), sc = S(k[2]);
        // The inner product of two factors is shifted before the third is multiplied in, so it
        // loses its low bits first; another grouping can differ in the last place. -sa is stored
        // without any product or shift.
        const Mat expected = {
            int32_t(sh(cb * cc + sh(sa * sc) * sb)), int32_t(sh(-sc * cb + sh(cc * sa) * sb)), int32_t(sh(sb * ca)),
            int32_t(sh(sc * ca)), int32_t(sh(cc * ca)), int32_t(-sa),
            int32_t(sh(-cc * sb + sh(sc * cb) * sa)), int32_t(sh(sc * sb + sh(cc * cb) * sa)), int32_t(sh(cb * ca))};
        const GuestCall c{.eax = uint32_t(k[0]), .edx = uint32_t(k[1]), .ebx = uint32_t(k[2]), .ecx = OUT,
                          .esi = 0x51, .edi = 0xD1, .ebp = 0xEB};
        const GuestCall r = call_lifted(0x45B194, c);
        EXPECT_EQ(mat(OUT), expected) << k[0] << " " << k[1] << " " << k[2];
        EXPECT_EQ(r.eax, uint32_t(expected[8]));
        EXPECT_EQ(r.edx, uint32_t(expected[7]));
        // ebx is left as the first angle's byte offset into a table of four-byte entries: angle
        // 100 leaves 400.
        EXPECT_EQ(r.ebx, uint32_t(k[0]) * 4);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX | CHANGES_EBX);
    }
    call_lifted(0x45B194, {.eax = 0, .edx = 0, .ebx = 0, .ecx = OUT});
    EXPECT_EQ(mat(OUT), (Mat{0x8000, 0, 0, 0, 0x8000, 0, 0, 0, 0x8000}));
    // With the other two angles 0, their cosines are 0x8000 and their sines 0, so the products are
    // exact and a plain rotation about y remains.
    call_lifted(0x45B194, {.eax = 0, .edx = 700, .ebx = 0, .ecx = OUT});
    EXPECT_EQ(mat(OUT), (Mat{int32_t(C(700)), 0, int32_t(S(700)), 0, 0x8000, 0, int32_t(-S(700)), 0, int32_t(C(700))}));
}

TEST_F(Rotations, AnglesAreReducedToOneTurn) {
    call_lifted(0x45B194, {.eax = 300, .edx = 4095, .ebx = 9, .ecx = A});
    // Each angle differs from the one above by whole turns of 4096: -1 matches 4095 and 9 - 8192
    // matches 9.
    call_lifted(0x45B194, {.eax = 300 + 4096, .edx = uint32_t(-1), .ebx = uint32_t(9 - 8192), .ecx = B});
    EXPECT_EQ(mat(A), mat(B));
    // A and B both receive matrices here, so the axis sits at OUT + 64, where neither overwrites
    // it.
    put(OUT + 64, Vec{0, 0x8000, 0});
    call_lifted(0x45B6C8, {.eax = OUT + 64, .edx = 1000, .ebx = A});
    call_lifted(0x45B6C8, {.eax = OUT + 64, .edx = uint32_t(1000 - 4096), .ebx = B});
    EXPECT_EQ(mat(A), mat(B));
}

// The angle indexes the host tables without a mask, so callers must pass 0 to 4095. The axis is
// Q15, and t is 1.0 minus the cosine.
Mat axis_angle(const Vec& u, int32_t angle) {
    const int64_t c = host_tables().cos[angle], s = host_tables().sin[angle], t = w32(0x8000 - c);
    const int64_t x = u[0], y = u[1], z = u[2];
    // v squared plus (1 - v squared) times the cosine, with each product shifted on its own; at
    // angle 0 the two parts add up to 0x8000 again.
    auto diagonal = [&](int64_t v) {
        const int64_t vv = sh(v * v);
        return int32_t(w32(vv + sh((0x8000 - vv) * c)));
    };
    // The order of the arguments matters: t x a is rounded before b is multiplied in, so outer(z,
    // x) and outer(x, z) can differ in the last bit.
    auto outer = [&](int64_t a, int64_t b) { return sh(sh(t * a) * b); };
    return {diagonal(x),
            int32_t(w32(outer(x, y) - sh(s * z))),
            int32_t(w32(outer(z, x) + sh(s * y))),
            int32_t(w32(sh(s * z) + outer(x, y))),
            diagonal(y),
            int32_t(w32(outer(y, z) - sh(s * x))),
            int32_t(w32(outer(z, x) - sh(s * y))),
            int32_t(w32(outer(y, z) + sh(s * x))),
            diagonal(z)};
}

// 18918 is 0x8000 over the root of 3 and 23170 is 0x8000 over the root of 2, both truncated, so
// the slanted axes have a length of about 1.0.
TEST_F(Rotations, AxisAngle) {
    const struct {
        Vec axis;
        int32_t angle;
    } cases[] = {{{0, 0, 0x8000}, 333}, {{18918, 18918, 18918}, 1500}, {{-23170, 0, 23170}, 4000}, {{0x8000, 0, 0}, 0}};
    for (const auto& k : cases) {
        put(A, k.axis);
        const GuestCall c{.eax = A, .edx = uint32_t(k.angle), .ebx = OUT, .ecx = 0xC, .esi = 0x51, .edi = 0xD1};
        const GuestCall r = call_lifted(0x45B6C8, c);
        const Mat expected = axis_angle(k.axis, k.angle);
        EXPECT_EQ(mat(OUT), expected) << k.angle;
        EXPECT_EQ(r.eax, uint32_t(expected[8]));
        expect_registers_kept(c, r, CHANGES_EAX);
    }
    // About z: the Euler matrix of c alone; angle 0 about x: the identity.
    put(A, Vec{0, 0, 0x8000});
    call_lifted(0x45B6C8, {.eax = A, .edx = 333, .ebx = OUT});
    call_lifted(0x45B194, {.eax = 0, .edx = 0, .ebx = 333, .ecx = B});
    EXPECT_EQ(mat(OUT), mat(B));
    EXPECT_EQ(mat(OUT), (Mat{int32_t(C(333)), int32_t(-S(333)), 0, int32_t(S(333)), int32_t(C(333)), 0, 0, 0, 0x8000}));
}

TEST_F(Rotations, AxisAngleOverItsAxisReadsTheWrittenElements) {
    // The output's first row is the axis: after m[0][0] is written, x is
    // that element.
    const Vec axis = {18918, 18918, 18918};
    put(OUT, axis);
    call_lifted(0x45B6C8, {.eax = OUT, .edx = 1500, .ebx = OUT});
    const Mat separate = axis_angle(axis, 1500);
    EXPECT_EQ(read_i32(OUT), separate[0]);
    // Only x has been replaced when the second element is computed. That element then overwrites
    // y, so later ones would need another substitution and are not compared.
    const Vec after_first = {separate[0], axis[1], axis[2]};
    EXPECT_EQ(read_i32(OUT + 4), axis_angle(after_first, 1500)[1]);
}

}  // namespace
