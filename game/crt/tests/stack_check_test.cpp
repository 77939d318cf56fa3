// The stack check: its register convention, the stack bottom from the
// thread's runtime data, and the overflow report.
#include "game/crt/tests/crt_fixture.h"
#include "runtime/cpu/bridges.h"
#include "runtime/memory/arena.h"
#include "tests/stand_ins.h"

namespace {

class StackCheck : public CrtTest {
  protected:
    // __CHK as a compiled function calls it: the frame size pushed.
    GuestCall check(uint32_t size) {
        GuestCall c{.eax = 0xA5A5A5A5, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7, .stack = {size}};
        return call_lifted(CRT_CHK, c);
    }
    uint32_t bottom() { return read_u32(read_u32(MAIN_TEB + TEB_USER_POINTER) + THREAD_STACK_BOTTOM); }
};

TEST_F(StackCheck, PassesKeepingEveryRegisterAndRemovesTheSize) {
    GuestCall c{.eax = 0xA5A5A5A5, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7, .stack = {0x5000}};
    const GuestCall r = call_lifted(CRT_CHK, c);
    expect_registers_kept(c, r, KEEP_ALL);  // eax too
    EXPECT_EQ(r.esp, c.esp + 4);  // the callee removed the size
    EXPECT_EQ(fake.exit_calls, 0u);
    // The main thread's data came from its TEB: stack limit plus the reserve.
    EXPECT_EQ(bottom(), MAIN_STACK_BASE + CRT_STACK_RESERVE);
}

// A passing check leaves what crt_stack_check's call leaves, whether the
// thread's data is made by that call or exists already: the call's return
// address below esp, eax, esp and the compare's flags.
TEST_F(StackCheck, PassingCheckLeavesTheCallsTracesEitherWay) {
    const uint32_t esp_at_call = guest().esp;
    const uint32_t return_slot = esp_at_call - 4 - 4 - 4;
    write_u32(MAIN_TEB + TEB_USER_POINTER, 0);
    write_u32(return_slot, 0);
    const GuestCall made = check(0x2345);
    EXPECT_NE(read_u32(MAIN_TEB + TEB_USER_POINTER), 0u);
    EXPECT_EQ(read_u32(return_slot), 0x454FF5u);
    write_u32(return_slot, 0);
    guest().esp = esp_at_call;
    const GuestCall kept = check(0x2345);
    EXPECT_EQ(read_u32(return_slot), 0x454FF5u);
    EXPECT_EQ(kept.eax, made.eax);
    EXPECT_EQ(kept.esp, made.esp);
    EXPECT_EQ(kept.flags, made.flags);
    EXPECT_EQ(kept.flags & 0x41u, 0x01u);  // 0x2345 - esp: CF, no ZF
    EXPECT_EQ(fake.exit_calls, 0u);
}

TEST_F(StackCheck, OverflowsAtTheStackBottomAndForHugeSizes) {
    const uint32_t esp_at_call = guest().esp;  // before the fixture pushes
    // crt_stack_check runs with two return addresses below the pushed size.
    const uint32_t esp_in_check = esp_at_call - 4 - 4 - 4;
    struct Case {
        uint32_t size;
        bool overflow;
    } cases[] = {
        {0x40, false},
        {esp_in_check - (MAIN_STACK_BASE + CRT_STACK_RESERVE) - 4, false},
        {esp_in_check - (MAIN_STACK_BASE + CRT_STACK_RESERVE), true},
        {esp_in_check, true},
        {0xFFFFFFF0, true},
    };
    for (const Case& k : cases) {
        fake = FakeWorld{};
        guest().esp = esp_at_call;
        const GuestCall r = check(k.size);
        EXPECT_EQ(fake.exit_calls, k.overflow ? 1u : 0u) << std::hex << k.size;
        if (k.overflow) {
            EXPECT_EQ(fake.exit_code, 1);
            EXPECT_EQ(fake.err, "Stack Overflow!\r\n");
        }
        EXPECT_EQ(r.eax, 0xA5A5A5A5u);
    }
}

TEST_F(StackCheck, GuestThreadGetsItsOwnBottom) {
    // A second thread's TEB and stack, as the thread start sets them up.
    const uint32_t teb = 0x20000, base = 0x800000, size = 0x100000;
    commit(teb, 0x1000);
    commit(base, size);
    const uint32_t main_fs = guest().fs_base;
    init_guest_thread_state(teb, base, size);
    crt_init_thread_data();
    EXPECT_EQ(read_u32(read_u32(teb + TEB_USER_POINTER)), base + CRT_STACK_RESERVE);
    GuestCall c{.eax = 1, .stack = {0x8000}};
    call_lifted(CRT_CHK, c);
    EXPECT_EQ(fake.exit_calls, 0u);
    // Deep enough for the main stack, too deep for this one.
    GuestCall deep{.eax = 1, .stack = {size - 0x800}};
    call_lifted(CRT_CHK, deep);
    EXPECT_EQ(fake.exit_calls, 1u);
    guest().fs_base = main_fs;
}


// A guest thread's start routine, stdcall (block): a compiled function's
// prologue with a frame of three pages, then what the thread found into the
// block: its TEB, its record and the record's stack bottom.
void sub_E0000300() {
    LiftedFrame f = lifted_enter(0xE0000300);
    GuestContext& g = guest();
    if (stack_check(f, 0x3000)) return;
    const uint32_t block = read_u32(g.esp + 4);
    const uint32_t data = read_u32(g.fs_base + TEB_USER_POINTER);
    write_u32(block, g.fs_base);
    write_u32(block + 4, data);
    write_u32(block + 8, data ? read_u32(data + THREAD_STACK_BOTTOM) : 0);
    g.eax = 0x600D;
    lifted_return(f, 4);
}
LIFTED_FUNCTION(0xE0000300, sub_E0000300);

// A bridge called as the guest calls it: arguments, then the return address.
uint32_t call_bridge(LiftedFn bridge, std::initializer_list<uint32_t> args) {
    GuestContext& g = guest();
    for (auto it = args.end(); it != args.begin();) guest_push32(*--it);
    guest_push32(DUMMY_RETURN_ADDRESS);
    bridge();
    return g.eax;
}

class ThreadedStackCheck : public CrtTest {};

// A thread the game starts runs the check of its first function on a record
// of its own, made from its own TEB, without an overflow.
TEST_F(ThreadedStackCheck, AGuestThreadChecksAgainstItsOwnStack) {
    const uint32_t block = scratch();
    const uint32_t main_data = crt_thread_data();
    const uint32_t thread = call_bridge(imp_CreateThread, {0, 0, 0xE0000300, block, 0, 0});
    ASSERT_NE(thread, 0u);
    EXPECT_EQ(call_bridge(imp_WaitForSingleObject, {thread, 0xFFFFFFFF}), 0u);
    call_bridge(imp_CloseHandle, {thread});
    const uint32_t teb = read_u32(block), data = read_u32(block + 4);
    EXPECT_NE(teb, 0u);
    EXPECT_NE(teb, MAIN_TEB);
    ASSERT_NE(data, 0u);
    EXPECT_NE(data, main_data);
    EXPECT_EQ(read_u32(block + 8), read_u32(teb + TEB_STACK_LIMIT) + CRT_STACK_RESERVE);
    EXPECT_EQ(fake.exit_calls, 0u);
    EXPECT_EQ(crt_thread_data(), main_data);
}

// The prologue's call returns past the push: 2 bytes below 128, 5 from 128.
void sub_E0000000() {
    LiftedFrame f = lifted_enter(0xE0000000);
    if (stack_check(f, 0x7F)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(0xE0000000, sub_E0000000);
void sub_E0000040() {
    LiftedFrame f = lifted_enter(0xE0000040);
    if (stack_check(f, 0x80)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(0xE0000040, sub_E0000040);
void sub_E0000080() {
    LiftedFrame f = lifted_enter(0xE0000080);
    if (stack_check(f, 0x1234)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(0xE0000080, sub_E0000080);

TEST_F(StackCheck, PrologueReturnsPastTheShortOrLongPush) {
    const StackChecks checks;
    for (uint32_t va : {0xE0000000u, 0xE0000040u, 0xE0000080u}) {
        const GuestCall r = call_lifted(va, {});
        EXPECT_EQ(r.esp, r.call_esp);  // the check removed its argument
    }
    ASSERT_EQ(checks.seen().size(), 3u);
    EXPECT_EQ(checks.seen()[0].frame, 0x7Fu);
    EXPECT_EQ(checks.seen()[0].return_va, 0xE0000007u);
    EXPECT_EQ(checks.seen()[1].frame, 0x80u);
    EXPECT_EQ(checks.seen()[1].return_va, 0xE000004Au);
    EXPECT_EQ(checks.seen()[2].frame, 0x1234u);
    EXPECT_EQ(checks.seen()[2].return_va, 0xE000008Au);
}

// The real check runs from a prologue and removes its argument too.
TEST_F(StackCheck, PrologueRunsTheRealCheck) {
    const GuestCall r = call_lifted(0xE0000040, {});
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(fake.exit_calls, 0u);
}

}  // namespace
