// Matrices whose third column is a direction: the two bases, their
// degenerate directions, the roll, and the guarded choice between them.
#include "game/engine3d/maths/tests/maths_fixture.h"

namespace {

constexpr uint32_t FROM_Y = 0x45B2D0, FROM_X = 0x45B3EC, GUARDED = 0x45B508;
constexpr int32_t I = INT32_MIN;

class Directions : public MathsTest {
  protected:
    void SetUp() override {
        MathsTest::SetUp();
        plant_tables();
    }
    Mat run(uint32_t va, const Vec& d, uint32_t roll = 0) {
        put(A, d);
        call_lifted(va, {.eax = A, .edx = roll, .ebx = OUT});
        return mat(OUT);
    }
};

// The bases in double precision, from components scaled by the planted
// constants (exact in f32 for the directions used here).
Mat y_basis(const Vec& d) {
    const double k = planted::OUT_SCALE, s = planted::IN_SCALE;
    const double X = d[0] * s, Y = d[1] * s, Z = d[2] * s;
    const double h = std::sqrt(1.0 - Y * Y), r = 1.0 / h;
    return {chop((Z * r) * k), chop((((-X) * Y) * r) * k), d[0], 0, chop(h * k), d[1],
            chop(((-X) * r) * k), chop(((Z * (-Y)) * r) * k), d[2]};
}
Mat x_basis(const Vec& d) {
    const double k = planted::OUT_SCALE, s = planted::IN_SCALE;
    const double X = d[0] * s, Y = d[1] * s, Z = d[2] * s;
    const double h = std::sqrt(1.0 - X * X), r = 1.0 / h;
    return {chop(h * k), 0, d[0], chop((((-X) * Y) * r) * k), chop((Z * r) * k), d[1],
            chop(((Z * (-X)) * r) * k), chop(((-Y) * r) * k), d[2]};
}

TEST_F(Directions, BasesWithoutRoll) {
    const Vec dirs[] = {{16384, 16384, 23170}, {-20000, 5000, 25000}, {0, 0, 0x8000}, {3000, -32000, 4000}};
    for (const Vec& d : dirs) {
        EXPECT_EQ(run(FROM_Y, d), y_basis(d)) << d[0];
        EXPECT_EQ(run(FROM_X, d), x_basis(d)) << d[0];
    }
    const int32_t k = chop(planted::OUT_SCALE);
    EXPECT_EQ(run(FROM_Y, {0, 0, 0x8000}), (Mat{k, 0, 0, 0, k, 0, 0, 0, 0x8000}));
    EXPECT_EQ(run(FROM_X, {0, 0, 0x8000}), (Mat{k, 0, 0, 0, k, 0, 0, 0, 0x8000}));
    EXPECT_EQ(run(FROM_Y, {0, 0, -0x8000}), (Mat{-k, 0, 0, 0, k, 0, 0, 0, -0x8000}));
    EXPECT_EQ(run(FROM_X, {0, 0, -0x8000}), (Mat{k, 0, 0, 0, -k, 0, 0, 0, -0x8000}));
    EXPECT_EQ(run(FROM_Y, {0, 0, 0}), (Mat{0, 0, 0, 0, k, 0, 0, 0, 0}));
    EXPECT_EQ(run(FROM_X, {0, 0, 0}), (Mat{k, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(Directions, ReferenceAxisDirectionsStoreTheIndefinite) {
    const int32_t k = chop(planted::OUT_SCALE);
    capture_stderr_begin();
    EXPECT_EQ(run(FROM_Y, {0, 0x8000, 0}), (Mat{I, I, 0, 0, 0, 0x8000, I, I, 0}));
    const std::string err = capture_stderr_end();
    EXPECT_NE(err.find(fpu_warning_at(0x45B30D)), std::string::npos);
    EXPECT_NE(err.find(fpu_warning_at(0x45B363)), std::string::npos);
    EXPECT_EQ(run(FROM_X, {-0x8000, 0, 0}), (Mat{0, 0, -0x8000, I, I, 0, I, I, 0}));
    // Along the other routine's reference axis h is 1.0.
    EXPECT_EQ(run(FROM_X, {0, 0x8000, 0}), (Mat{k, 0, 0, 0, 0, 0x8000, 0, -k, 0}));
    EXPECT_EQ(run(FROM_X, {0, -0x8000, 0}), (Mat{k, 0, 0, 0, 0, -0x8000, 0, k, 0}));
    EXPECT_EQ(run(FROM_Y, {0x8000, 0, 0}), (Mat{0, 0, 0x8000, 0, k, 0, -k, 0, 0}));
}

TEST_F(Directions, RollTurnsTheFirstTwoColumnsAboutTheDirection) {
    const Vec d = {-20000, 5000, 25000};
    for (uint32_t va : {FROM_Y, FROM_X, GUARDED}) {
        // Roll 0: a copy, eax = 36, edx = 0, ebx kept.
        put(A, d);
        GuestCall c{.eax = A, .edx = 0, .ebx = OUT, .ecx = 0xC, .esi = 0x51, .edi = 0xD1, .ebp = 0xEB};
        GuestCall r = call_lifted(va, c);
        const Mat base = mat(OUT);
        EXPECT_EQ(r.eax, 36u);
        EXPECT_EQ(r.edx, 0u);
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(guest().fpu_depth, 0);

        const uint32_t roll = 700;
        c.edx = roll;
        r = call_lifted(va, c);
        const Mat rolled = mat(OUT);
        const int64_t cr = host_tables().cos[roll], sr = host_tables().sin[roll];
        for (int i = 0; i < 3; ++i) {
            const int64_t m0 = base[3 * i], m1 = base[3 * i + 1];
            EXPECT_EQ(rolled[3 * i], int32_t(int64_t(int32_t(uint32_t(m1 * -sr + m0 * cr))) >> 15)) << va;
            EXPECT_EQ(rolled[3 * i + 1], int32_t(int64_t(int32_t(uint32_t(m1 * cr + m0 * sr))) >> 15)) << va;
            EXPECT_EQ(rolled[3 * i + 2], d[i]);
        }
        EXPECT_EQ(r.ebx, OUT + 36);
        EXPECT_EQ(r.eax, r.edx);
        EXPECT_EQ(r.eax, r.call_esp - 4 - 16 - 96 + 36 + (va == GUARDED ? 0 : 4));  // the roll matrix
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX | CHANGES_EBX);

        // The roll is reduced to one turn.
        c.edx = roll + 4096;
        call_lifted(va, c);
        EXPECT_EQ(mat(OUT), rolled);
    }
}

TEST_F(Directions, OutputOverTheDirection) {
    const Vec d = {16384, 16384, 23170};
    put(OUT, d);
    call_lifted(FROM_Y, {.eax = OUT, .edx = 0, .ebx = OUT});
    EXPECT_EQ(mat(OUT), y_basis(d));
}

TEST_F(Directions, GuardedPicksTheBasisOnTheSinglePrecisionY) {
    // y at the limit keeps the Y basis; a step above it takes the X basis.
    const Vec at = {10000, 16384, 20000}, above = {10000, 16385, 20000};
    EXPECT_EQ(run(GUARDED, at), y_basis(at));
    EXPECT_EQ(run(GUARDED, above), x_basis(above));
    const int32_t k = chop(planted::OUT_SCALE);
    EXPECT_EQ(run(GUARDED, {0, 0x8000, 0}), (Mat{k, 0, 0, 0, 0, 0x8000, 0, -k, 0}));
    EXPECT_EQ(run(GUARDED, {0, -0x8000, 0}), (Mat{I, I, 0, 0, 0, -0x8000, I, I, 0}));
    // The components are rounded to f32: 1 + 2^-24 of the limit is the limit.
    guarded_in_scale.set(1.0f);
    guarded_y_limit.set(16777216.0);
    guarded_out_scale.set(1.0f);
    put(A, Vec{0, 16777217, 0});
    call_lifted(GUARDED, {.eax = A, .edx = 0, .ebx = OUT});
    EXPECT_EQ(read_i32(OUT + 4), I);  // Y basis: (-X) Y r with r NaN; the X basis writes 0 there
}

}  // namespace
