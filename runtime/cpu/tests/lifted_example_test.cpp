// The worked example of docs/lifted-functions.md: a small guest function with
// register arguments, a stack argument, a guest global, a direct call and a
// preserved register, lifted, and its test.
#include <gtest/gtest.h>

#include "runtime/cpu/lifted.h"
#include "tests/guest_fixture.h"

namespace {

inline constexpr GuestGlobal<uint32_t> example_call_count{0x600000};
inline constexpr uint32_t EXAMPLE_TOTALS = 0x600010;  // u32[8]

// The group header's declarations: the sub_ function and its alias.
GUEST_FUNCTION(sub_E2000040, example_total_address);

// 0xE2000040 example_total_address: eax = index; returns eax = address of
// totals[index & 7]. Preserves everything else.
//     and eax, 7
//     lea eax, [EXAMPLE_TOTALS + eax*4]
//     ret
void sub_E2000040() {
    LiftedFrame f = lifted_enter(0xE2000040);
    GuestContext& g = guest();
    g.eax = f.logic(g.eax & 7);
    g.eax = EXAMPLE_TOTALS + g.eax * 4;
    lifted_return(f);
}
LIFTED_FUNCTION(0xE2000040, sub_E2000040);

// 0xE2000000 example_add_scaled: eax = value, edx = index, [esp+4] = scale
// (the caller removes it). Adds value * scale to totals[index], counts the
// call, returns eax = the new total. Preserves ebx.
//     push ebx
//     mov ebx, eax
//     imul ebx, [esp+8]
//     mov eax, edx
//     call 0xE2000040
//     add [eax], ebx
//     mov eax, [eax]
//     inc dword [example_call_count]
//     pop ebx
//     ret
void sub_E2000000() {
    LiftedFrame f = lifted_enter(0xE2000000);
    GuestContext& g = guest();
    guest_push32(g.ebx);
    g.ebx = g.eax;
    g.ebx *= read_u32(g.esp + 8);  // [esp+4] before the push
    g.eax = g.edx;
    if (call_direct(f, 0xE200000E, example_total_address)) return;
    const uint32_t total = f.add(read_u32(g.eax), g.ebx);
    write_u32(g.eax, total);
    g.eax = total;
    example_call_count.set(f.inc(example_call_count.get()));
    g.ebx = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0xE2000000, sub_E2000000);

}  // namespace

class LiftedExample : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        commit(0x600000, 4096);
    }
};

TEST_F(LiftedExample, AddsScaledValue) {
    write_u32(EXAMPLE_TOTALS + 4 * 3, 100);
    const GuestCall c{.eax = 7, .edx = 11, .ebx = 0xB0B, .stack = {6}};
    const GuestCall r = call_lifted(0xE2000000, c);
    EXPECT_EQ(r.eax, 142u);  // 100 + 7 * 6, index 11 & 7 = 3
    EXPECT_EQ(read_u32(EXAMPLE_TOTALS + 4 * 3), 142u);
    EXPECT_EQ(example_call_count.get(), 1u);
    expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);  // ebx restored; edx untouched
    EXPECT_EQ(r.esp, r.call_esp);                   // ret: the caller removes the argument
    EXPECT_EQ(guest().flags_kind, uint32_t{FLAGS_INC});  // the flags of the last inc reach the caller
    EXPECT_EQ(r.flags & 1u, 0u);                    // CF of the add, which the inc keeps
}

TEST_F(LiftedExample, IncKeepsTheCarryOfTheAdd) {
    write_u32(EXAMPLE_TOTALS, 0xFFFFFFF0u);
    const GuestCall r = call_lifted(0xE2000000, {.eax = 7, .edx = 0, .stack = {6}});
    EXPECT_EQ(r.eax, 0xFFFFFFF0u + 42u);  // wrapped: 0x1A
    EXPECT_EQ(r.flags & 1u, 1u);          // the add carried; inc leaves CF alone
    EXPECT_EQ(r.flags & 0x40u, 0u);       // ZF is the inc's: the count went 0 -> 1
}
