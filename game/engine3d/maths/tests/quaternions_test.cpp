// Quaternions: expansion into a matrix, the three paths of the slerp, the
// matrix back into a quaternion, and the copy.
#include "game/engine3d/maths/tests/maths_fixture.h"

namespace {

constexpr uint32_t TO_MATRIX = 0x45BC28, SLERP = 0x45BF68, FROM_MATRIX = 0x45BD30, COPY = 0x45BBB8;
constexpr Mat IDENTITY = {0x8000, 0, 0, 0, 0x8000, 0, 0, 0, 0x8000};
// The integer that an x87 store writes when the value is a NaN or out of range.
constexpr int32_t I = INT32_MIN;

class Quaternions : public MathsTest {
  protected:
    // The slerp takes its angle and sines from guest tables, so they must be in place before a
    // test calls it.
    void SetUp() override {
        MathsTest::SetUp();
        plant_tables();
    }
};

// Keeps the low 32 bits and reads them as signed, as a guest register would: 2^31 becomes
// INT32_MIN.
int32_t w32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

TEST_F(Quaternions, ToMatrix) {
    // The last case shows the rounding: 2 x 23170 x 23170 is 1073697800, or 32766.66 after
    // division by 0x8000. The shift gives 32766 for the positive element and -32767 for the
    // negative one, and the diagonal is 0x8000 - 32766 = 2.
    struct Case {
        Quat q;
        Mat m;
    } cases[] = {
        {{0, 0, 0, 0x8000}, IDENTITY},
        {{0, 0, 0, 0}, IDENTITY},
        {{0x8000, 0, 0, 0}, {0x8000, 0, 0, 0, -0x8000, 0, 0, 0, -0x8000}},
        {{0, 0, 23170, 23170}, {2, -32767, 0, 32766, 2, 0, 0, 0, 0x8000}},
    };
    for (const Case& k : cases) {
        put(A, k.q);
        const GuestCall c{.eax = A, .edx = OUT, .ebx = 0xB, .ecx = 0xC, .esi = 0x51, .edi = 0xD1, .ebp = 0xEB};
        const GuestCall r = call_lifted(TO_MATRIX, c);
        EXPECT_EQ(mat(OUT), k.m) << k.q[2];
        EXPECT_EQ(r.eax, uint32_t(k.m[7]));
        expect_registers_kept(c, r, CHANGES_EAX);
    }
    // Small components whose nine pairwise products all differ, so a product left in the wrong
    // slot shows. The products are stored unscaled, without the shift by 15.
    const Quat q = {3, -5, 7, 11};
    put(A, q);
    call_lifted(TO_MATRIX, {.eax = A, .edx = OUT});
    const int32_t x = q[0], y = q[1], z = q[2], w = q[3];
    EXPECT_EQ(get<9>(QUAT_PRODUCTS), (std::array<int32_t, 9>{x * x, y * y, z * z, x * y, x * z, w * x, y * z, w * y, w * z}));
}

// The slerp of the three paths, in 64-bit host arithmetic.
int32_t div256(int64_t v) {
    // Wraps to 32 bits first, then rounds toward zero: -300 gives -1, where a shift right by 8
    // would give -2.
    const int32_t x = w32(v);
    return x < 0 ? -((-int64_t{x}) / 256) : x / 256;
}
// The mask brings any index into the 4096 entries; -1 reads entry 4095.
int64_t sine(int64_t index) { return host_tables().sin[static_cast<uint32_t>(index) & 0xFFF]; }

Quat expected_slerp(const Quat& a, const Quat& b, int32_t t) {
    int64_t dot = 0;
    for (int k = 0; k < 4; ++k) dot += int64_t{a[k]} * b[k];
    // Summing in 64 bits and wrapping once leaves the same low 32 bits as wrapping after every
    // addition. The shift then returns the dot to Q15.
    const int32_t d = w32(dot) >> 15;
    int64_t wa, wb;
    Quat other = b;
    // True for d of -0x7FEC and below. The two inputs are then almost opposite and the arc between
    // them has no definite direction.
    if (0x8000 + d <= 20) {
        // This quaternion is orthogonal to a, since -a0a1 + a1a0 - a2a3 + a3a2 is 0. From here on
        // b no longer enters the result.
        other = {-a[1], a[0], -a[3], a[2]};
        // t x 1024 / 256 is 4t, so t from 0 to 256 sweeps a quarter turn of 1024 table steps; at t
        // = 128 both weights read entry 512.
        wb = sine(div256(int64_t{t} * 1024));
        wa = sine(div256(w32(256 - int64_t{t}) * int64_t{1024}));
    } else if (0x8000 - d <= 20) {
        // Each step of t is worth 128, so the two weights add up to 0x8000 for t within 0 to 256.
        wa = div256(w32(256 - int64_t{t}) * 32768);
        wb = div256(int64_t{t} * 32768);
    } else {
        // The scaled dot is offset by the index scale, so negative dots also give an index from
        // the start of the acos table and d = 0 falls on the offset itself.
        const double v = static_cast<double>(d) * static_cast<double>(planted::SLERP_DOT_SCALE) *
                             static_cast<double>(planted::SLERP_INDEX_SCALE) +
                         static_cast<double>(planted::SLERP_INDEX_SCALE);
        const int64_t angle = host_tables().acos[chop(v)];
        // The divisor for both weights. Dots near 1.0 and -1.0, where this sine would approach
        // zero, have been taken by the two paths above.
        const int64_t s = host_tables().sin[angle];
        // The sine is moved up by 15 bits before the division so that the quotient is again a Q15
        // weight.
        wa = w32(sine(div256(w32(256 - int64_t{t}) * angle)) << 15) / s;
        wb = w32(sine(div256(int64_t{t} * angle)) << 15) / s;
    }
    Quat out;
    for (int k = 0; k < 4; ++k) out[k] = w32(wa * a[k] + wb * other[k]) >> 15;
    return out;
}


// B with w = dot against A = (0, 0, 0, 0x8000), of unit length.
Quat at_dot(int32_t dot) {
    // 1073741824 is 0x8000 squared, so x fills the length up to 1.0, truncated to an integer.
    // Because A has only w = 0x8000, the Q15 dot of the pair is exactly the requested value.
    return {static_cast<int32_t>(std::sqrt(1073741824.0 - double(dot) * dot)), 0, 0, dot};
}
constexpr Quat A_UNIT = {0, 0, 0, 0x8000};

class Slerp : public Quaternions {
  protected:
    // Both inputs are written anew on every call, so a result laid over B by one call cannot reach
    // the next.
    Quat run(const Quat& a, const Quat& b, uint32_t t, uint32_t out = OUT) {
        put(A, a);
        put(B, b);
        const GuestCall c{.eax = A, .edx = B, .ebx = t, .ecx = out, .esi = 0x51, .edi = 0xD1, .ebp = 0xEB};
        const GuestCall r = call_lifted(SLERP, c);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX | CHANGES_EBX | CHANGES_ECX);
        EXPECT_EQ(r.esp, r.call_esp);
        EXPECT_EQ(guest().fpu_depth, 0);
        return quat(out);
    }
};

TEST_F(Slerp, PathChoiceAtTheThresholds) {
    // 0x8000 - 0x7FEC is 20, the last difference that still blends. At t = 128 both weights are
    // 0x4000, so each component is the plain mean; w is 32758.
    const Quat linear_mid = {at_dot(0x7FEC)[0] / 2, 0, 0, (0x8000 + 0x7FEC) / 2};
    EXPECT_EQ(run(A_UNIT, at_dot(0x7FEC), 128), linear_mid);
    // Dots on both sides of the positive and negative thresholds, then some from the middle of the
    // arc.
    for (int32_t dot : {0x7FEB, 0x7FEC, 0x7FED, -0x7FEB, -0x7FEC, 0x4000, -0x4000, 0}) {
        for (uint32_t t : {0u, 64u, 128u, 255u, 256u}) {
            const Quat b = at_dot(dot);
            EXPECT_EQ(run(A_UNIT, b, t), expected_slerp(A_UNIT, b, t)) << std::hex << dot << " t " << std::dec << t;
        }
    }
    // 0x7FEB takes the arc, which differs from the blend there.
    const Quat b = at_dot(0x7FEB);
    const Quat arc = run(A_UNIT, b, 100);
    // What the linear blend would give at t = 100, with weights 156 and 100 out of 256.
    const Quat blend = {(b[0] * 100) >> 8, 0, 0, (0x8000 * 156 + b[3] * 100) >> 8};
    EXPECT_NE(arc, blend);
}

TEST_F(Slerp, EndpointsAreExactOnTheArcAndTheBlend) {
    // 0x7FF0 takes the blend and the other three the arc. On the arc one end has a sine of 0 and
    // the other has the divisor's own sine, so the weights are exactly 0 and 0x8000. The nearly
    // opposite path is absent because at t = 256 it ends on the orthogonal quaternion, not on b.
    for (int32_t dot : {0x4000, -0x4000, 0x7FEB, 0x7FF0}) {
        const Quat b = at_dot(dot);
        EXPECT_EQ(run(A_UNIT, b, 0), A_UNIT) << dot;
        EXPECT_EQ(run(A_UNIT, b, 256), b) << dot;
    }
    const Quat a = {1000, -2000, 3000, 32552};  // unit length within rounding
    // The dot of a with itself is 32764 in Q15, within 20 of 0x8000, and the weights 179 x 128 and
    // 77 x 128 add up to 0x8000.
    EXPECT_EQ(run(a, a, 77), a);  // A = B: the blend gives A for every t
    // w is the mean of 32768 and 32767, and the shift drops the half.
    EXPECT_EQ(run(A_UNIT, {0, 0, 100, 32767}, 128), (Quat{0, 0, 50, 32767}));
}

TEST_F(Slerp, NearlyOppositeBlendsWithAnOrthogonalQuaternion) {
    const Quat a = {1000, -2000, 3000, 32552};  // unit length within rounding
    const Quat minus_a = {-1000, 2000, -3000, -32552};
    for (uint32_t t : {0u, 1u, 128u, 256u}) {
        const int64_t wa = host_tables().sin[1024 - 4 * t], wb = host_tables().sin[4 * t];
        // The orthogonal partner of a written out by hand: (-a1, a0, -a3, a2).
        const Quat p = {2000, 1000, -32552, 3000};
        Quat expected;
        for (int k = 0; k < 4; ++k) expected[k] = w32(wa * a[k] + wb * p[k]) >> 15;
        EXPECT_EQ(run(a, minus_a, t), expected) << t;
        EXPECT_EQ(run(a, minus_a, t, B), expected) << t;  // out over B
    }
}

TEST_F(Slerp, WeightsOutsideTheIntervalStayInTheTable) {
    // Behind sin_table: values that would show in the result if read.
    for (uint32_t i = 0; i < 9; ++i) write_u32(QUAT_PRODUCTS + 4 * i, 0x7FFFFFFF);
    write_u32(ACOS_TABLE - 4, 0x7FFFFFFF);
    // As signed values these include INT32_MIN and -1. For INT32_MIN even 256 - t leaves the
    // 32-bit range, so the wrap there matters as well as the index mask.
    for (uint32_t t : {0x80000000u, 300u, 0xFFFFFFFFu, 0x7FFFFFFFu}) {
        // One dot for the arc and one for the nearly opposite path, the two that look up sines by
        // t; the linear blend uses no table.
        for (int32_t dot : {0x4000, -0x7FF0}) {
            const Quat b = at_dot(dot);
            EXPECT_EQ(run(A_UNIT, b, t), expected_slerp(A_UNIT, b, static_cast<int32_t>(t))) << t;
        }
    }
}

TEST_F(Quaternions, FromMatrixBranches) {
    // 98304 is 3 x 0x8000, the trace of the identity. For the half turns about an axis, the large
    // diagonal element minus the other two gives the same sum, so one expected value serves all
    // four.
    const int32_t one = chop((std::sqrt(98304 * planted::K1 + 1.0) * planted::K2) * planted::K3);
    // A trace of 1 takes the trace branch, while 0 already goes to the diagonal one. There edx
    // ends at OUT + 4k, k being the axis two successors after i: i = 0 gives 8, i = 1 gives 0 and
    // i = 2 gives 4.
    struct Case {
        Mat m;
        Quat q;
        uint32_t eax, edx_offset;  // edx_offset 0: edx unchanged
    } cases[] = {
        {IDENTITY, {0, 0, 0, one}, 0, 0},
        {{0x8000, 0, 0, 0, -0x8000, 0, 0, 0, -0x8000}, {one, 0, 0, 0}, 0, 8},
        {{-0x8000, 0, 0, 0, 0x8000, 0, 0, 0, -0x8000}, {0, one, 0, 0}, 0, 0},  // i = 1, k = 0
        {{-0x8000, 0, 0, 0, -0x8000, 0, 0, 0, 0x8000}, {0, 0, one, 0}, 0, 4},  // i = 2, k = 1
        // A trace of 0: all diagonal elements equal, i = 0, s = 1.0, t = K2.
        {{0, 0, 0x8000, 0x8000, 0, 0, 0, 0x8000, 0}, {16384, 16384, 16384, 16384}, 16384, 8},
        {{1, 0, 0, 0, 0, 0, 0, 0, 0},
         {0, 0, 0, chop((std::sqrt(1 * planted::K1 + 1.0) * planted::K2) * planted::K3)}, 0, 0},
        // The trace wraps negative: the diagonal branch, and a NaN root.
        {{0x40000000, 0, 0, 0, 0x40000000, 0, 0, 0, 0x40000000}, {I, I, I, I}, 0x80000000u, 8},
    };
    for (const Case& k : cases) {
        put(A, k.m);
        const GuestCall c{.eax = A, .edx = OUT, .ebx = 0xB, .ecx = 0xC, .esi = 0x51, .edi = 0xD1, .ebp = 0xEB};
        const GuestCall r = call_lifted(FROM_MATRIX, c);
        EXPECT_EQ(quat(OUT), k.q) << k.m[0] << " " << k.m[4] << " " << k.m[8];
        EXPECT_EQ(r.eax, k.eax);
        EXPECT_EQ(r.edx, OUT + k.edx_offset);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
        EXPECT_EQ(r.esp, r.call_esp);
        EXPECT_EQ(guest().fpu_depth, 0);
    }
    // The successor axes come from the guest's table.
    write_i32(QUAT_NEXT_AXIS + 0, 2);
    write_i32(QUAT_NEXT_AXIS + 8, 1);
    put(A, Mat{0x8000, 0, 0, 0, -0x8000, 0, 0, 0, -0x8000});
    EXPECT_EQ(call_lifted(FROM_MATRIX, {.eax = A, .edx = OUT}).edx, OUT + 4);
}

TEST_F(Quaternions, MatrixRoundTrip) {
    // The dominant components are w, x and y in turn, so the way back runs through the trace
    // branch and through the diagonal branch with i = 0 and i = 1.
    const Quat qs[] = {{3000, -4000, 5000, 32000}, {29000, 10000, 5000, 10380}, {-5000, 31000, 8000, -2000}};
    for (const Quat& q : qs) {
        put(A, q);
        call_lifted(TO_MATRIX, {.eax = A, .edx = B});
        call_lifted(FROM_MATRIX, {.eax = B, .edx = OUT});
        const Quat back = quat(OUT);
        // q and -q describe the same rotation and expand to the same matrix, so the sign of w
        // decides which of the two to compare with.
        const int sign = (back[3] < 0) != (q[3] < 0) ? -1 : 1;
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(back[k], sign * q[k], 4) << k;
    }
}

TEST_F(Quaternions, CopyRunsUpward) {
    put(A, Quat{1, 2, 3, 4});
    const GuestCall c{.eax = OUT, .edx = A, .ebx = 0xB, .ecx = 0xC, .esi = 0x51, .edi = 0xD1};
    const GuestCall r = call_lifted(COPY, c);
    EXPECT_EQ(quat(OUT), (Quat{1, 2, 3, 4}));
    // edx held the source address and ends with the last component copied.
    EXPECT_EQ(r.edx, 4u);
    expect_registers_kept(c, r, CHANGES_EDX);
    // With the output one component above the source, each store feeds the next load and the first
    // component spreads through all five.
    call_lifted(COPY, {.eax = A + 4, .edx = A});
    EXPECT_EQ(get<5>(A), (std::array<int32_t, 5>{1, 1, 1, 1, 1}));
}

}  // namespace
