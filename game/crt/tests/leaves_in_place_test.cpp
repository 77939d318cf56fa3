// The runtime's leaves done in place by their callers (sqrt, rand) against
// the real calls, and the fistp of a chopped value.
#include <bit>
#include <cmath>
#include <limits>

#include "game/crt/leaves_in_place.h"
#include "game/crt/tests/crt_fixture.h"
#include "game/crt/x87.h"
#include "tests/stand_ins.h"

namespace {

// eax = a double: sub esp, 8; fld [eax]; fstp [esp]; call sqrt. The root
// stays on the x87 stack.
void sub_E0000400() {
    LiftedFrame f = lifted_enter(0xE0000400);
    GuestContext& g = guest();
    g.esp -= 8;
    write_f64(g.esp, read_f64(g.eax));
    if (crt_leaves::call_sqrt(f, 0xE000040D)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(0xE0000400, sub_E0000400);

// call rand; eax = its value.
void sub_E0000440() {
    LiftedFrame f = lifted_enter(0xE0000440);
    if (crt_leaves::call_rand(f, 0xE0000445)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(0xE0000440, sub_E0000440);

int spied = 0;

// What one run leaves: registers, flags, the x87 stack, and the words the
// call leaves below esp (its return address, the double it removed).
struct Effects {
    GuestCall r;
    uint32_t below[3];
    uint32_t seed;
    uint64_t fpu[8];
};

class LeavesInPlace : public CrtTest {
  protected:
    Effects run(uint32_t va, const GuestCall& c) {
        Effects e{};
        guest().fpu_stack = FpuStack{};  // the slots below the depth too
        e.r = call_lifted(va, c);
        for (uint32_t i = 0; i < 3; ++i) e.below[i] = read_u32(e.r.call_esp - 16 + 4 * i);
        e.seed = read_u32(crt_thread_data() + THREAD_RAND_SEED);
        for (int i = 0; i < 8; ++i) e.fpu[i] = std::bit_cast<uint64_t>(guest().fpu_stack[i]);
        return e;
    }
    // The same call in place and through the real routine (a spy that
    // counts and runs it): every effect the same.
    Effects both(uint32_t va, LiftedFn callee, LiftedFn real, const GuestCall& c, uint32_t seed) {
        write_u32(crt_thread_data() + THREAD_RAND_SEED, seed);
        const Effects fast = run(va, c);
        write_u32(crt_thread_data() + THREAD_RAND_SEED, seed);
        spied = 0;
        static LiftedFn real_fn;
        real_fn = real;
        Effects called;
        {
            const StandIn s(callee, [] {
                ++spied;
                real_fn();
            });
            called = run(va, c);
        }
        EXPECT_EQ(spied, 1);
        EXPECT_EQ(fast.r.esp, called.r.esp);
        EXPECT_EQ(fast.r.eax, called.r.eax);
        EXPECT_EQ(fast.r.flags, called.r.flags);
        expect_registers_kept(c, fast.r, CHANGES_EAX);
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(fast.below[i], called.below[i]) << i;
        EXPECT_EQ(fast.seed, called.seed);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(fast.fpu[i], called.fpu[i]) << "ST" << i;
        return fast;
    }
};

TEST_F(LeavesInPlace, SqrtHasEveryEffectOfTheCall) {
    const uint32_t arg = scratch();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double x, root;
    } cases[] = {{0.3, std::sqrt(0.3)}, {0.1, std::sqrt(0.1)}, {1e-310, std::sqrt(1e-310)}, {0.0, 0.0},
                 {-0.0, -0.0},          {-0.1, nan},           {-7.0, nan},                  {INFINITY, INFINITY}};
    for (const auto& k : cases) {
        write_f64(arg, k.x);
        // The flags the caller finds set, the x87 stack holding values.
        const GuestCall c{.eax = arg, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7,
                          .fpu = {1.1, 2.2, 3.3}, .eflags = 0x8C5};
        const Effects e = both(0xE0000400, crt_sqrt, sub_0045C208, c, 1);
        EXPECT_EQ(e.r.esp, e.r.call_esp);  // the caller's 8 bytes removed by ret 8
        EXPECT_EQ(e.below[0], 0xE000040Du);
        EXPECT_EQ(read_f64(e.r.call_esp - 12), k.x);
        ASSERT_EQ(e.r.fpu.size(), 4u);
        if (std::isnan(k.root))
            EXPECT_TRUE(std::isnan(e.r.fpu[0])) << k.x;
        else
            EXPECT_EQ(std::bit_cast<uint64_t>(e.r.fpu[0]), std::bit_cast<uint64_t>(k.root)) << k.x;
        EXPECT_EQ(e.r.fpu[1], 1.1);
    }
}

TEST_F(LeavesInPlace, RandHasEveryEffectOfTheCall) {
    for (const uint32_t seed : {1u, 0x2468ACEu, 0xFFFFFFFFu}) {
        const GuestCall c{.eax = 0xA, .edx = 2, .ebx = 3, .ecx = 4, .eflags = 0x8C5};
        const Effects e = both(0xE0000440, crt_rand, sub_00460842, c, seed);
        const uint32_t next = seed * 1103515245u + 12345u;
        EXPECT_EQ(e.seed, next);
        EXPECT_EQ(e.r.eax, (next >> 16) & 0x7FFFu);
        EXPECT_EQ(e.below[2], 0xE0000445u);  // the return address just below esp
        EXPECT_EQ(e.r.esp, e.r.call_esp);
    }
}

// The fistp of a chopped value: the whole part as it fits, the boundaries
// exact, and the indefinite integer outside.
TEST_F(LeavesInPlace, ChoppedValueConvertsAtTheBoundaries) {
    const struct {
        double v;
        int32_t want;
        uint32_t warnings;
    } cases[] = {{0.3, 0, 0},
                 {-0.7, 0, 0},
                 {-7.5, -7, 0},
                 {2147483647.9, 2147483647, 0},
                 {-2147483648.9, INT32_MIN, 0},
                 {2147483648.0, INT32_MIN, 1},
                 {-2147483649.0, INT32_MIN, 1},
                 {1e300, INT32_MIN, 1},
                 {std::numeric_limits<double>::quiet_NaN(), INT32_MIN, 1}};
    for (const auto& k : cases) {
        UnitState unit;
        EXPECT_EQ(x87::whole_int32(unit, k.v, 0x401000), k.want) << k.v;
        EXPECT_EQ(unit.fpu_warnings.load(), k.warnings) << k.v;
    }
}

}  // namespace
