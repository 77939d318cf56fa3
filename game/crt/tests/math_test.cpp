// The maths routines: x87 and guest-stack conventions and their results.
#include <cmath>
#include <cstring>
#include <iterator>

#include "game/crt/tests/crt_fixture.h"
#include "tests/stand_ins.h"

namespace {

// Operands reach the routines in one of two ways: on the x87 stack through push, or on the guest
// stack through stack_call. Index 0 of fpu_stack is the top, so the value pushed last is ST0.
class Math : public CrtTest {
  protected:
    void push(double v) { fpu_push(guest().fpu_stack, &guest().fpu_depth, v); }
    // A routine with one double on the guest stack: it must remove the 8 bytes.
    double stack_call(uint32_t va, double x) {
        // The double goes over as two 32-bit words in memory order, so the low half lies at the
        // lower address.
        uint32_t w[2];
        std::memcpy(w, &x, 8);
        GuestCall c{.eax = 0xA, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .stack = {w[0], w[1]}};
        const int32_t depth = guest().fpu_depth;
        const GuestCall r = call_lifted(va, c);
        EXPECT_EQ(r.esp, c.esp + 8) << std::hex << va;
        EXPECT_EQ(r.eax, 0xAu);
        EXPECT_EQ(r.edx, 0xDu);
        // The result comes back as one new x87 entry; popping it restores the earlier depth, so
        // calls can follow one another.
        EXPECT_EQ(guest().fpu_depth, depth + 1);
        return fpu_pop(guest().fpu_stack, &guest().fpu_depth);
    }
};

TEST_F(Math, ChopRoundsTowardZeroAndRestoresTheControlWord) {
    guest().fpu_control = 0x027F;
    // The results stay doubles, so 1e10 + 0.9, far outside 32 bits, still chops to 1e10.
    const double cases[][2] = {{2.7, 2.0}, {-2.7, -2.0}, {0.5, 0.0}, {-0.5, -0.0}, {1e10 + 0.9, 1e10}};
    for (const auto& k : cases) {
        push(99.0);
        push(k[0]);
        call_keeping(CRT_FLOAT_TO_INT_CHOP, {.eax = 1, .edx = 2, .ebx = 3, .ecx = 4}, 0);
        EXPECT_EQ(guest().fpu_stack[0], k[1]) << k[0];
        EXPECT_EQ(guest().fpu_stack[1], 99.0);
        EXPECT_EQ(guest().fpu_control, 0x027Fu);
        // Each case leaves two values behind, so the stack is emptied before the next.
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
    // The transcendental results may differ from the host's by a few units in the last place; the
    // roots and roundings below must be exact.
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
    // Two operands go and one result comes, so the depth falls from 3 to 2.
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
    // The checks build on each other: the root of 9 lands above the 1024 and 7 left by the first
    // call.
    EXPECT_EQ(guest().fpu_depth, 3);
    EXPECT_EQ(guest().fpu_stack[0], 3.0);
    EXPECT_EQ(guest().fpu_stack[1], 1024.0);

    guest().fpu_stack[0] = 0.5;
    call_keeping(CRT_ACOS, {}, 0);
    EXPECT_DOUBLE_EQ(guest().fpu_stack[0], std::acos(0.5));
    EXPECT_EQ(guest().fpu_stack[1], 1024.0);
}

TEST_F(Math, Abs) {
    // 0x80000000 has no positive counterpart in 32 bits, and negating it gives the same value.
    const uint32_t cases[][2] = {{5, 5}, {static_cast<uint32_t>(-5), 5}, {0, 0}, {0x80000000, 0x80000000}};
    for (const auto& k : cases) EXPECT_EQ(call_keeping(CRT_ABS, {.eax = k[0], .edx = 2}, CHANGES_EAX).eax, k[1]);
}

// A caller of float_to_int_chop (at 0x401000, the call returning to
// 0x401005) that hands on the flags the call left.
void chop_caller() {
    LiftedFrame f = lifted_enter(0x401000);
    // These operands differ from the flags run_chop_caller seeds.
    f.cmp(1, 2);
    if (call_direct(f, 0x401005, float_to_int_chop)) return;
    lifted_return(f);
}
// Installed in place of float_to_int_chop, this makes the second run go through a call that does
// the same work.
void chop_by_call() { sub_0045943E(); }

// Holds copies, because the next run overwrites the guest context and the same stack bytes.
struct ChopSeen {
    GuestContext g;
    uint8_t below[16];  // the 16 bytes below the caller's esp
};

ChopSeen run_chop_caller(uint32_t stack, double x, uint16_t cw) {
    GuestContext& g = guest();
    g.esp = stack;
    // The fill keeps bytes of an earlier run from passing as this run's.
    std::memset(guest_ptr(stack - 32), 0xA5, 32);
    guest_push32(0xDEAD0000);
    g.fpu_stack = FpuStack{};
    g.fpu_depth = 0;
    g.fpu_control = cw;
    fpu_push(g.fpu_stack, &g.fpu_depth, 99.0);
    fpu_push(g.fpu_stack, &g.fpu_depth, x);
    g.eax = 1, g.ecx = 2, g.edx = 3, g.ebx = 4, g.esi = 5, g.edi = 6, g.ebp = 7;
    g.flags_kind = FLAGS_LOGIC, g.flags_a = 0x10, g.flags_b = 0x20, g.flags_carry = 1;
    chop_caller();
    ChopSeen seen{g, {}};
    // The pushed return address puts the caller's esp at stack - 4 on entry, so the window is
    // stack - 20 up to stack - 5, within the filled 32 bytes.
    std::memcpy(seen.below, guest_ptr(stack - 4 - 16), 16);
    return seen;
}

// The call helpers do float_to_int_chop's work in place; what they leave is
// what a call of the routine leaves: registers, x87 stack and control word,
// the flags handed on, and the bytes below esp.
TEST_F(Math, ChopInPlaceLeavesWhatTheCallLeaves) {
    // Both runs use one stack address, so esp can be compared directly, and the offset leaves room
    // below it.
    const uint32_t stack = scratch() + 0x1000;
    const std::pair<double, uint16_t> cases[] = {
        {2.7, 0x027F}, {-2.5, 0x0E7F}, {-1e10 - 0.3, 0x0A7F}, {0.3, 0x0672}, {NAN, 0x027F}, {-INFINITY, 0x027F}};
    for (const auto& [x, cw] : cases) {
        SCOPED_TRACE(x);
        const ChopSeen in_place = run_chop_caller(stack, x, cw);
        ChopSeen called;
        {
            const StandIn s(float_to_int_chop, chop_by_call);
            called = run_chop_caller(stack, x, cw);
        }
        const GuestContext &a = in_place.g, &b = called.g;
        EXPECT_EQ(std::memcmp(in_place.below, called.below, 16), 0);
        // Both lists must keep the same order, since a failure prints only the index: 7 is esp, 12
        // is current_va.
        const uint32_t ra[] = {a.eax, a.ecx, a.edx, a.ebx, a.esi, a.edi, a.ebp, a.esp, a.flags_kind, a.flags_a,
                               a.flags_b, a.flags_carry, a.current_va};
        const uint32_t rb[] = {b.eax, b.ecx, b.edx, b.ebx, b.esi, b.edi, b.ebp, b.esp, b.flags_kind, b.flags_a,
                               b.flags_b, b.flags_carry, b.current_va};
        for (size_t i = 0; i < std::size(ra); ++i) EXPECT_EQ(ra[i], rb[i]) << i;
        EXPECT_EQ(a.fpu_control, cw);
        EXPECT_EQ(b.fpu_control, cw);
        EXPECT_EQ(a.fpu_depth, b.fpu_depth);
        // Bits are compared because a NaN never equals itself and the two zeros compare equal;
        // slots beyond the depth count too.
        for (int i = 0; i < 8; ++i) EXPECT_EQ(std::memcmp(&a.fpu_stack[i], &b.fpu_stack[i], 8), 0) << "ST(" << i << ")";
        if (!std::isnan(x)) EXPECT_EQ(a.fpu_stack[0], std::trunc(x));
        EXPECT_EQ(a.fpu_stack[1], 99.0);
    }
}

}  // namespace
