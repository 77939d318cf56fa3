// The chopped length of an integer vector: done in place, and with a test's
// routine standing in for the runtime's sqrt or chop (the real calls), the
// same effects.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "game/world/motion/collider_lengths.h"
#include "tests/guest_fixture.h"
#include "tests/stand_ins.h"

namespace {

UnitState unit;
constexpr uint32_t V = TEST_SCRATCH, SLOTS = TEST_SCRATCH + 0x20, FRAME = TEST_SCRATCH + 0x400;
constexpr uint32_t DEST = 0x30;  // below ebp

// eax = an i32[3], ebp = a frame: the length chopped into [ebp - 0x30].
void sub_E0000500() {
    LiftedFrame f = lifted_enter(0xE0000500);
    GuestContext& g = guest();
    if (collider_x87::length_chopped(f, 0xE0000520, 0xE0000525, unit, g.eax, {SLOTS, SLOTS + 4, SLOTS + 8}, DEST))
        return;
    lifted_return(f);
}
LIFTED_FUNCTION(0xE0000500, sub_E0000500);

int spied = 0;

struct Effects {
    GuestCall r;
    uint32_t below[8], slots[3];
    int32_t length;
    uint64_t fpu[8];
};

class ColliderLengths : public GuestTest {
  protected:
    Effects run(const int32_t (&v)[3]) {
        for (uint32_t k = 0; k < 3; ++k) write_i32(V + 4 * k, v[k]);
        guest().fpu_stack = FpuStack{};
        Effects e{};
        e.r = call_lifted(0xE0000500, {.eax = V, .ebp = FRAME, .fpu = {1.1, 2.2}, .fpu_control = 0x027F,
                                       .eflags = 0x8C5});
        for (uint32_t i = 0; i < 8; ++i) e.below[i] = read_u32(e.r.call_esp - 32 + 4 * i);
        for (uint32_t k = 0; k < 3; ++k) e.slots[k] = read_u32(SLOTS + 4 * k);
        e.length = read_i32(FRAME - DEST);
        for (int i = 0; i < 8; ++i) e.fpu[i] = std::bit_cast<uint64_t>(guest().fpu_stack[i]);
        return e;
    }
    void expect_same(const Effects& a, const Effects& b) {
        EXPECT_EQ(spied, 1);
        EXPECT_EQ(a.r.esp, b.r.esp);
        EXPECT_EQ(a.r.flags, b.r.flags);
        EXPECT_EQ(a.r.fpu_control, b.r.fpu_control);
        EXPECT_EQ(a.length, b.length);
        for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(a.below[i], b.below[i]) << i;
        for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(a.slots[k], b.slots[k]) << k;
        for (int i = 0; i < 8; ++i) EXPECT_EQ(a.fpu[i], b.fpu[i]) << "ST" << i;
    }
};

TEST_F(ColliderLengths, InPlaceLengthHasTheEffectsOfBothCalls) {
    scratch();
    const int32_t cases[][3] = {{-7, 3, 16777217}, {0, 0, 0}, {-46341, 46341, -3}, {INT32_MIN, INT32_MIN, INT32_MIN}};
    for (const auto& v : cases) {
        const Effects fast = run(v);
        // Apart: f32 of each component, (x*x + y*y) + z*z, the root toward zero.
        const double x = static_cast<float>(v[0]), y = static_cast<float>(v[1]), z = static_cast<float>(v[2]);
        const double root = std::trunc(std::sqrt((x * x + y * y) + z * z));
        EXPECT_EQ(fast.length, root < 2147483648.0 ? static_cast<int32_t>(root) : INT32_MIN) << v[2];
        EXPECT_EQ(std::bit_cast<float>(fast.slots[2]), static_cast<float>(v[2]));
        EXPECT_EQ(fast.below[6], 0xE0000525u);  // the chop's return address below the entry esp
        EXPECT_EQ(fast.r.esp, fast.r.call_esp);
        ASSERT_EQ(fast.r.fpu.size(), 2u);
        EXPECT_EQ(fast.r.fpu[0], 1.1);
        spied = 0;
        {
            const StandIn s(crt_sqrt, [] {
                ++spied;
                sub_0045C208();
            });
            expect_same(fast, run(v));
        }
        spied = 0;
        {
            const StandIn s(float_to_int_chop, [] {
                ++spied;
                sub_0045943E();
            });
            expect_same(fast, run(v));
        }
    }
}

}  // namespace
