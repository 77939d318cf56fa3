// Matrix times matrix and matrix times vector: rounding, wrap-around,
// results over an operand and the registers left.
#include "game/engine3d/maths/tests/maths_fixture.h"

namespace {

using Products = MathsTest;

// Elements run row by row in Q15, where 0x8000 stands for 1.0, so a product of two has to be
// shifted right by 15 to return to that scale.
constexpr Mat IDENTITY = {0x8000, 0, 0, 0, 0x8000, 0, 0, 0, 0x8000};
constexpr Mat SWAP = {0, 0x8000, 0, 0x8000, 0, 0, 0, 0, 0x8000};

TEST_F(Products, ProductOfIdentityAndWraps) {
    // -65536 and 65535 are the widest elements that survive a multiplication by 0x8000 in 32 bits;
    // 65536 x 0x8000 would reach 2^31 and wrap.
    const Mat m = {-65536, 65535, 7, 12345, -1, 0, 3, 0x8000, -0x8000};
    put(A, IDENTITY);
    put(B, m);
    const GuestCall c{.eax = A, .edx = B, .ebx = OUT, .ecx = 0xC, .esi = 0x51, .edi = 0xD1, .ebp = 0xEB};
    GuestCall r = call_lifted(0x45B86C, c);
    EXPECT_EQ(mat(OUT), m);
    EXPECT_EQ(r.eax, A + 36);
    // Nine elements of four bytes make 36. edx also ends at A + 36, not at an address in B.
    EXPECT_EQ(r.edx, A + 36);
    EXPECT_EQ(r.ebx, OUT + 36);
    expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX | CHANGES_EBX);
    EXPECT_EQ(r.esp, r.call_esp);
    call_lifted(0x45B86C, {.eax = B, .edx = A, .ebx = OUT});
    EXPECT_EQ(mat(OUT), m);
    // Each product fits but their sum wraps.
    put(A, Mat{0x8000, 0x8000, 0x8000, 0, 0, 0, 0, 0, 0});
    put(B, Mat{0x8000, 0, 0, 0x8000, 0, 0, 0x8000, 0, 0});
    call_lifted(0x45B86C, {.eax = A, .edx = B, .ebx = OUT});
    // Three products of 2^30 add up to 3 x 2^30, which wraps to -2^30; shifted right by 15 that is
    // -32768.
    EXPECT_EQ(read_i32(OUT), -32768);
}

TEST_F(Products, ProductWrittenOverAnOperand) {
    put(A, SWAP);
    put(B, SWAP);
    call_lifted(0x45B86C, {.eax = A, .edx = B, .ebx = OUT});
    EXPECT_EQ(mat(OUT), IDENTITY);
    put(A, SWAP);
    const GuestCall over_a = call_lifted(0x45B86C, {.eax = A, .edx = B, .ebx = A});
    // Each element is stored before the next is computed. The first store makes A[0][0] 0x8000, so
    // the second element picks up 0x8000 x 0x8000 from it, where separate storage would give 0.
    EXPECT_EQ(mat(A), (Mat{0x8000, 0x8000, 0, 0, 0, 0, 0, 0, 0x8000}));
    EXPECT_EQ(over_a.ebx, A + 36);
    put(A, SWAP);
    const GuestCall over_b = call_lifted(0x45B86C, {.eax = A, .edx = B, .ebx = B});
    // Here the new B[0][0] is read again for the first element of the second row, which becomes
    // 0x8000 instead of 0.
    EXPECT_EQ(mat(B), (Mat{0x8000, 0, 0, 0x8000, 0, 0, 0, 0, 0x8000}));
    EXPECT_EQ(over_b.eax, A + 36);
    EXPECT_EQ(over_b.ebx, B + 36);
}

TEST_F(Products, TransformVector) {
    // Halving 1, -1 and 3 gives 0, -1 and 1 because the arithmetic shift rounds down.
    struct Case {
        Mat m;
        Vec v, expected;
    } cases[] = {
        {{0x4000, 0, 0, 0, 0x4000, 0, 0, 0, 0x4000}, {1, -1, 3}, {0, -1, 1}},  // toward minus infinity
        {IDENTITY, {65536, 0, 0}, {-65536, 0, 0}},                            // a product wraps
        {SWAP, {1, 2, 3}, {2, 1, 3}},
    };
    for (const Case& k : cases) {
        put(A, k.m);
        put(B, k.v);
        call_lifted(0x45B928, {.eax = A, .edx = B, .ebx = OUT});
        EXPECT_EQ(vec(OUT), k.expected);
    }
    put(A, Mat{1, 2, 3, 4, 5, 6, 7, 8, 9});
    put(B, Vec{10, 20, 30});
    const GuestCall c{.eax = A, .edx = B, .ebx = OUT, .ecx = 0xC, .esi = 0x51, .edi = 0xD1, .ebp = 0xEB};
    const GuestCall r = call_lifted(0x45B928, c);
    // ebx keeps the partial sum of the last row, 7 x 10 + 8 x 20 = 230, before 9 x 30 is added.
    EXPECT_EQ(r.ebx, 230u);
    EXPECT_EQ(r.eax, A + 36);
    EXPECT_EQ(r.edx, OUT + 12);
    expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX | CHANGES_EBX);
    EXPECT_EQ(r.esp, r.call_esp);
    // Over its own vector the later rows see the new components.
    put(A, SWAP);
    put(B, Vec{1, 2, 3});
    call_lifted(0x45B928, {.eax = A, .edx = B, .ebx = B});
    EXPECT_EQ(vec(B), (Vec{2, 2, 3}));
}

}  // namespace
