// The maths routines: x87 and guest-stack conventions and their results.
#include <cmath>
#include <cstring>

#include "game/crt/tests/crt_fixture.h"

namespace {

class Math : public CrtTest {
  protected:
    void push(double v) { fpu_push(guest().fpu_stack, &guest().fpu_depth, v); }
    // A routine with one double on the guest stack: it must remove the 8 bytes.
    double stack_call(uint32_t va, double x) {
        uint32_t w[2];
        std::memcpy(w, &x, 8);
        GuestCall c{.eax = 0xA, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .stack = {w[0], w[1]}};
        const int32_t depth = guest().fpu_depth;
        const GuestCall r = call_lifted(va, c);
        EXPECT_EQ(r.esp, c.esp + 8) << std::hex << va;
        EXPECT_EQ(r.eax, 0xAu);
        EXPECT_EQ(r.edx, 0xDu);
        EXPECT_EQ(guest().fpu_depth, depth + 1);
        return fpu_pop(guest().fpu_stack, &guest().fpu_depth);
    }
};

TEST_F(Math, ChopRoundsTowardZeroAndRestoresTheControlWord) {
    guest().fpu_control = 0x027F;
    const double cases[][2] = {{2.7, 2.0}, {-2.7, -2.0}, {0.5, 0.0}, {-0.5, -0.0}, {1e10 + 0.9, 1e10}};
    for (const auto& k : cases) {
        push(99.0);
        push(k[0]);
        call_keeping(CRT_FLOAT_TO_INT_CHOP, {.eax = 1, .edx = 2, .ebx = 3, .ecx = 4}, 0);
        EXPECT_EQ(guest().fpu_stack[0], k[1]) << k[0];
        EXPECT_EQ(guest().fpu_stack[1], 99.0);
        EXPECT_EQ(guest().fpu_control, 0x027Fu);
        guest().fpu_depth = 0;
    }
    push(INFINITY);
    call_keeping(CRT_FLOAT_TO_INT_CHOP, {}, 0);
    EXPECT_TRUE(std::isinf(guest().fpu_stack[0]));
    push(NAN);
    call_keeping(CRT_FLOAT_TO_INT_CHOP, {}, 0);
    EXPECT_TRUE(std::isnan(guest().fpu_stack[0]));
}

TEST_F(Math, StackDoubleRoutines) {
    EXPECT_DOUBLE_EQ(stack_call(CRT_COS, 0.5), std::cos(0.5));
    EXPECT_DOUBLE_EQ(stack_call(CRT_SIN, 0.5), std::sin(0.5));
    EXPECT_DOUBLE_EQ(stack_call(CRT_ATAN, 2.0), std::atan(2.0));
    EXPECT_EQ(stack_call(CRT_SQRT, 16.0), 4.0);
    EXPECT_EQ(stack_call(CRT_SQRT, 0.0), 0.0);
    EXPECT_TRUE(std::isnan(stack_call(CRT_SQRT, -4.0)));  // the domain-error path
    EXPECT_EQ(stack_call(CRT_FLOOR, -2.5), -3.0);
    EXPECT_EQ(stack_call(CRT_FLOOR, 2.5), 2.0);
    EXPECT_EQ(stack_call(CRT_CEIL, -2.5), -2.0);
    EXPECT_EQ(stack_call(CRT_CEIL, 2.1), 3.0);
}

TEST_F(Math, PowerRoutinesAndArcCosine) {
    push(7.0);   // stays below
    push(10.0);  // exponent, ST1
    push(2.0);   // base, ST0
    call_keeping(CRT_POW_FPU, {}, 0);
    EXPECT_EQ(guest().fpu_depth, 2);
    EXPECT_EQ(guest().fpu_stack[0], 1024.0);
    EXPECT_EQ(guest().fpu_stack[1], 7.0);

    const double x = 9.0, y = 0.5;
    uint32_t w[4];
    std::memcpy(w, &x, 8);
    std::memcpy(w + 2, &y, 8);
    GuestCall c{.eax = 0xA, .stack = {w[0], w[1], w[2], w[3]}};
    const GuestCall r = call_lifted(CRT_POW, c);
    EXPECT_EQ(r.esp, c.esp + 16);
    EXPECT_EQ(guest().fpu_depth, 3);
    EXPECT_EQ(guest().fpu_stack[0], 3.0);
    EXPECT_EQ(guest().fpu_stack[1], 1024.0);

    guest().fpu_stack[0] = 0.5;
    call_keeping(CRT_ACOS, {}, 0);
    EXPECT_DOUBLE_EQ(guest().fpu_stack[0], std::acos(0.5));
    EXPECT_EQ(guest().fpu_stack[1], 1024.0);
}

TEST_F(Math, Abs) {
    const uint32_t cases[][2] = {{5, 5}, {static_cast<uint32_t>(-5), 5}, {0, 0}, {0x80000000, 0x80000000}};
    for (const auto& k : cases) EXPECT_EQ(call_keeping(CRT_ABS, {.eax = k[0], .edx = 2}, CHANGES_EAX).eax, k[1]);
}

}  // namespace
