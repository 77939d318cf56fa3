// The Q15 vector primitives: results, wrap-around, overlapping outputs and
// the registers each leaves.
#include "game/engine3d/maths/tests/maths_fixture.h"

namespace {

using Vectors = MathsTest;

TEST_F(Vectors, CopyAddSubNegateAndTheirRegisters) {
    put(A, Vec{1, -2, 5});
    // 1 + 0x7FFFFFFF wraps to INT32_MIN in the sum, and 1 - 0x7FFFFFFF is -2147483646, or
    // 0x80000002, in the difference.
    put(B, Vec{0x7FFFFFFF, 10, 7});
    GuestCall c{.eax = A, .edx = B, .ebx = OUT, .ecx = 0xC, .esi = 0x51, .edi = 0xD1};
    GuestCall r = call_lifted(0x45B968, c);  // vector_add
    EXPECT_EQ(vec(OUT), (Vec{INT32_MIN, 8, 12}));
    EXPECT_EQ(r.eax, A + 12);
    EXPECT_EQ(r.ebx, OUT + 12);
    // edx is left with the last component stored, 5 + 7; after the subtraction below it is 5 - 7.
    EXPECT_EQ(r.edx, 12u);
    expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX | CHANGES_EBX);
    EXPECT_EQ(r.esp, r.call_esp);

    r = call_lifted(0x45B98C, c);  // vector_sub
    EXPECT_EQ(vec(OUT), (Vec{static_cast<int32_t>(0x80000002u), -12, -2}));
    EXPECT_EQ(r.edx, static_cast<uint32_t>(-2));

    // INT32_MIN has no positive counterpart in 32 bits, so negating it gives the same value back.
    put(A, Vec{INT32_MIN, 3, 0});
    c = {.eax = A, .edx = OUT, .ebx = 0xB, .ecx = 0xC};
    r = call_lifted(0x45B9B0, c);  // vector_negate
    EXPECT_EQ(vec(OUT), (Vec{INT32_MIN, -3, 0}));
    EXPECT_EQ(r.eax, A + 12);
    EXPECT_EQ(r.edx, OUT + 12);
    expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);

    put(A, Vec{4, 5, 6});
    c = {.eax = A, .edx = A, .ebx = 0xB, .ecx = 0xC};
    r = call_lifted(0x45BB84, c);  // vector_copy onto itself
    EXPECT_EQ(vec(A), (Vec{4, 5, 6}));
    EXPECT_EQ(r.edx, 6u);
    expect_registers_kept(c, r, CHANGES_EDX);
}

TEST_F(Vectors, CrossProductOverEitherInput) {
    // Components are stored one at a time and read back by the later ones, and the products are
    // not shifted. Over A, x becomes -3, then y is 3 x 4 - (-3 x 6) = 30 and z is -3 x 5 - 30 x 4
    // = -135. Over B, y is 3 x -3 - 1 x 6 = -15 and z is 1 x -15 - 2 x -3 = -9.
    struct Case {
        uint32_t out;
        Vec expected;
    } cases[] = {{OUT, {-3, 6, -3}}, {A, {-3, 30, -135}}, {B, {-3, -15, -9}}};
    for (const Case& k : cases) {
        put(A, Vec{1, 2, 3});
        put(B, Vec{4, 5, 6});
        const GuestCall c{.eax = A, .edx = B, .ebx = k.out, .ecx = 0xC, .esi = 0x51, .edi = 0xD1};
        const GuestCall r = call_lifted(0x45B9CC, c);
        EXPECT_EQ(vec(k.out), k.expected) << std::hex << k.out;
        expect_registers_kept(c, r, CHANGES_EAX);
    }
    // eax is a.y x b.x of the last component, from memory as it then stood.
    put(A, Vec{1, 2, 3});
    put(B, Vec{4, 5, 6});
    // 2 x 4, the product subtracted for z.
    EXPECT_EQ(call_lifted(0x45B9CC, {.eax = A, .edx = B, .ebx = OUT}).eax, 8u);
}

TEST_F(Vectors, DotWrapsUnscaled) {
    put(A, Vec{0x8000, 0, 0});
    GuestCall c{.eax = A, .edx = A, .ebx = 0xB, .ecx = 0xC};
    GuestCall r = call_lifted(0x45BA10, c);
    // 0x8000 x 0x8000 is 2^30: the result keeps all 30 fraction bits, and a caller that wants Q15
    // has to shift it.
    EXPECT_EQ(r.eax, 0x40000000u);
    expect_registers_kept(c, r, CHANGES_EAX);
    put(A, Vec{0x10000, 0x10000, 3});
    put(B, Vec{0x8000, 0x8000, 5});
    EXPECT_EQ(call_lifted(0x45BA10, {.eax = A, .edx = B}).eax, 15u);  // 2^31 + 2^31 wraps to 0
}

TEST_F(Vectors, LengthIsTheFloorOfTheRootOfTheWrappedSum) {
    // 46340 squared is the largest square below 2^31. 65536 squared is 2^32 and wraps to 0, giving
    // length 0. 46341 squared wraps negative, and the root of a negative number is a NaN, stored
    // as 0x80000000.
    struct Case {
        Vec v;
        uint32_t length;
    } cases[] = {{{3, 4, 0}, 5},           {{-5, 12, 0}, 13}, {{1, 1, 1}, 1},          {{0, 0, 0}, 0},
                 {{46340, 0, 0}, 46340},   {{65536, 0, 0}, 0}, {{46341, 0, 0}, 0x80000000u}};
    for (const Case& k : cases) {
        put(A, k.v);
        const GuestCall c{.eax = A, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .fpu = {7.5}};
        capture_stderr_begin();
        const GuestCall r = call_lifted(0x45BA38, c);
        const std::string err = capture_stderr_end();
        EXPECT_EQ(r.eax, k.length) << k.v[0];
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(r.fpu[0], 7.5);
        EXPECT_EQ(guest().fpu_depth, 1);
        // The warning must appear exactly when the stored length is the indefinite value, and stay
        // away for the wrapped but valid sum of 0.
        EXPECT_EQ(err.find(fpu_warning_at(0x45BA61)) != std::string::npos, k.length == 0x80000000u);
    }
}

TEST_F(Vectors, NormalizeMultipliesByTheRoundedReciprocal) {
    // 3 / 5 of 32768 is 19660.8 and is cut to 19660. For 49 the rounded reciprocal falls just
    // short, so the result is 32767. For 65536 the length does not wrap, but 65536 x 32768 does:
    // -2^31 over 65536 gives -32768.
    struct Case {
        Vec v, expected;
    } cases[] = {{{100, 0, 0}, {32768, 0, 0}},
                 {{3, 4, 0}, {19660, 26214, 0}},
                 {{0, 0, -7}, {0, 0, -32768}},
                 {{49, 0, 0}, {32767, 0, 0}},
                 {{65536, 0, 0}, {-32768, 0, 0}}};
    for (const Case& k : cases) {
        put(A, k.v);
        const GuestCall c{.eax = A, .edx = OUT, .ebx = 0xB, .ecx = 0xC, .esi = 0x51, .edi = 0xD1};
        const GuestCall r = call_lifted(0x45BA70, c);
        EXPECT_EQ(vec(OUT), k.expected) << k.v[0] << "," << k.v[1] << "," << k.v[2];
        // eax is left with the last component already shifted up by 15 bits, before the reciprocal
        // is applied.
        EXPECT_EQ(r.eax, static_cast<uint32_t>(k.v[2]) << 15);
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(guest().fpu_depth, 0);
    }
    // Over its own input: the length comes from all three first.
    put(A, Vec{3, 4, 0});
    call_lifted(0x45BA70, {.eax = A, .edx = A});
    EXPECT_EQ(vec(A), (Vec{19660, 26214, 0}));
}

TEST_F(Vectors, NormalizeOfZeroStoresTheIndefiniteThreeTimes) {
    put(A, Vec{0, 0, 0});
    capture_stderr_begin();
    const GuestCall r = call_lifted(0x45BA70, {.eax = A, .edx = OUT, .fpu = {1.25, -3.0}});
    const std::string err = capture_stderr_end();
    // The reciprocal of a zero length is infinite, and 0 times infinity is a NaN, which each of
    // the three stores turns into INT32_MIN with a warning of its own.
    EXPECT_EQ(vec(OUT), (Vec{INT32_MIN, INT32_MIN, INT32_MIN}));
    EXPECT_EQ(guest().fpu_depth, 2);
    EXPECT_EQ(r.fpu[0], 1.25);
    EXPECT_EQ(r.fpu[1], -3.0);
    for (uint32_t site : {0x45BAC1u, 0x45BAD8u, 0x45BAF0u}) EXPECT_NE(err.find(fpu_warning_at(site)), std::string::npos);
}

TEST_F(Vectors, LerpInTwoHundredFiftySixths) {
    // t counts in 256ths and the final shift rounds down: at t = 128, -1 becomes -1, 1 becomes 0
    // and 255 becomes 127. 8388607 x 256 still fits in 32 bits, so the largest endpoints come back
    // exactly.
    struct Case {
        Vec a, b;
        uint32_t t;
        Vec expected;
    } cases[] = {
        {{0, 0, 0}, {-1, 1, 255}, 128, {-1, 0, 127}},
        {{0, 0, 0}, {256, -256, 100}, 64, {64, -64, 25}},
        {{-8388608, 8388607, 5}, {1, 2, 3}, 0, {-8388608, 8388607, 5}},
        {{1, 2, 3}, {-8388608, 8388607, 5}, 256, {-8388608, 8388607, 5}},
        {{8388608, 0, 0}, {0, 0, 0}, 0, {-8388608, 0, 0}},  // a x 256 wraps
        {{0, 0, 0}, {10, 0, 0}, 512, {20, 0, 0}},           // no range test
    };
    for (const Case& k : cases) {
        put(A, k.a);
        put(B, k.b);
        const GuestCall c{.eax = OUT, .edx = A, .ebx = B, .ecx = k.t, .esi = 0x51, .edi = 0xD1};
        const GuestCall r = call_lifted(0x45BAF8, c);
        EXPECT_EQ(vec(OUT), k.expected) << k.t;
        // ecx held t and ends with the last component stored.
        EXPECT_EQ(r.ecx, static_cast<uint32_t>(k.expected[2]));
        expect_registers_kept(c, r, CHANGES_ECX);
    }
    put(A, Vec{0, 0, 0});
    put(B, Vec{256, 512, 1024});
    // Each component depends only on the same component of a and b, so writing over b does not
    // disturb the ones still to come.
    call_lifted(0x45BAF8, {.eax = B, .edx = A, .ebx = B, .ecx = 128});  // out over b
    EXPECT_EQ(vec(B), (Vec{128, 256, 512}));
}

}  // namespace
