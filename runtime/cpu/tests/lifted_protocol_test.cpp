// The lifted-function protocol, driven through small lifted functions at
// test addresses (0xE0xxxxxx, away from every guest function).
#include <gtest/gtest.h>

#include <thread>

#include "runtime/cpu/bridges.h"
#include "runtime/cpu/lifted.h"
#include "runtime/memory/arena.h"
#include "tests/guest_fixture.h"

namespace {

constexpr uint32_t SCRATCH = 0x600000;  // committed by each test that needs it

// --- calls and flags ---------------------------------------------------

// cmp eax, edx; ret  -- hands its flags to the caller
void sub_E0000000() {
    LiftedFrame f = lifted_enter(0xE0000000);
    GuestContext& g = guest();
    f.cmp(g.eax, g.edx);
    lifted_return(f);
}
LIFTED_FUNCTION(0xE0000000, sub_E0000000);

// call 0xE0000000; setb al; ret  -- branches on the callee's flags
void sub_E0000010() {
    LiftedFrame f = lifted_enter(0xE0000010);
    GuestContext& g = guest();
    if (call_direct(f, 0xE0000015, sub_E0000000)) return;
    g.eax = (g.eax & ~0xFFu) | (f.cond(COND_B) ? 1u : 0u);
    lifted_return(f);
}
LIFTED_FUNCTION(0xE0000010, sub_E0000010);

// call [eax]; mov esi, eax; ret 4  -- indirect call through memory
void sub_E0000020() {
    LiftedFrame f = lifted_enter(0xE0000020);
    GuestContext& g = guest();
    if (call_indirect(f, 0xE0000022, read_u32(g.eax))) return;
    g.esi = g.eax;
    lifted_return(f, 4);
}
LIFTED_FUNCTION(0xE0000020, sub_E0000020);

// push ecx; call [eax]; mov esi, eax; ret  -- a guest COM call on the object in ecx
void sub_E0000040() {
    LiftedFrame f = lifted_enter(0xE0000040);
    GuestContext& g = guest();
    guest_push32(g.ecx);
    if (call_indirect(f, 0xE0000043, read_u32(g.eax))) return;
    g.esi = g.eax;
    lifted_return(f);
}
LIFTED_FUNCTION(0xE0000040, sub_E0000040);

// jmp [eax]
void sub_E0000030() {
    LiftedFrame f = lifted_enter(0xE0000030);
    tail_jump(f, read_u32(guest().eax));
}
LIFTED_FUNCTION(0xE0000030, sub_E0000030);

// --- unwound frames ----------------------------------------------------

// Discards its caller's frame as a guest longjmp would: esp moves up past
// the caller's return address.
void sub_E0000100() {
    GuestContext& g = guest();
    lifted_enter(0xE0000100);
    g.esp = read_u32(SCRATCH);  // an outer frame's esp
    g.eax = 0x1234;
}
LIFTED_FUNCTION(0xE0000100, sub_E0000100);

// call 0xE0000100; mov ebx, 1; ret
void sub_E0000110() {
    LiftedFrame f = lifted_enter(0xE0000110);
    if (call_direct(f, 0xE0000115, sub_E0000100)) return;
    guest().ebx = 1;  // never reached after an unwind
    lifted_return(f);
}
LIFTED_FUNCTION(0xE0000110, sub_E0000110);

// The same as a trampoline-capable fragment: its unwound-frame test never fires.
void sub_E0000120() {
    LiftedFrame f = lifted_enter_fragment(0xE0000120);
    if (call_direct(f, 0xE0000125, sub_E0000100)) return;
    guest().ebx = 1;
    lifted_return(f);
}
LIFTED_FUNCTION(0xE0000120, sub_E0000120);

// --- fragments ---------------------------------------------------------

const void* deepest_stack;
const void* shallowest_stack;

void note_host_stack() {
    int here;
    const void* p = &here;
    if (!deepest_stack || p < deepest_stack) deepest_stack = p;
    if (!shallowest_stack || p > shallowest_stack) shallowest_stack = p;
}

// Fragment: decrement the counter at SCRATCH+4 and jump to itself until 0,
// then to the end fragment.
void sub_E0000200() {
    LiftedFrame f = lifted_enter_fragment(0xE0000200);
    note_host_stack();
    const uint32_t n = f.dec(read_u32(SCRATCH + 4));
    write_u32(SCRATCH + 4, n);
    if (!f.cond(COND_E)) {
        jump_fragment(f, 0xE0000200);
        return;
    }
    jump_fragment(f, 0xE0000210);
}
LIFTED_FUNCTION(0xE0000200, sub_E0000200);

// End of the chain: mov eax, 7; ret
void sub_E0000210() {
    LiftedFrame f = lifted_enter_fragment(0xE0000210);
    guest().eax = 7;
    lifted_return(f);
}
LIFTED_FUNCTION(0xE0000210, sub_E0000210);

// A function that enters the chain: jmp 0xE0000200
void sub_E0000220() {
    LiftedFrame f = lifted_enter(0xE0000220);
    jump_fragment(f, 0xE0000200);
}
LIFTED_FUNCTION(0xE0000220, sub_E0000220);

// jmp 0xE0000F00 (not lifted)
void sub_E0000230() {
    LiftedFrame f = lifted_enter(0xE0000230);
    jump_fragment(f, 0xE0000F00);
}
LIFTED_FUNCTION(0xE0000230, sub_E0000230);

// --- host to guest -----------------------------------------------------

// stdcall of two arguments: eax = a - b; clobbers every register; ret 8
void sub_E0000300() {
    LiftedFrame f = lifted_enter(0xE0000300);
    GuestContext& g = guest();
    g.eax = read_u32(g.esp + 4) - read_u32(g.esp + 8);
    g.ebx = g.ecx = g.edx = g.esi = g.edi = g.ebp = 0xBAD;
    lifted_return(f, 8);
}
LIFTED_FUNCTION(0xE0000300, sub_E0000300);

// cdecl: eax = [esp] (its own return address); clobbers; ret
void sub_E0000310() {
    LiftedFrame f = lifted_enter(0xE0000310);
    GuestContext& g = guest();
    g.eax = read_u32(g.esp);
    g.ebx = g.esi = 0xBAD;
    lifted_return(f);
}
LIFTED_FUNCTION(0xE0000310, sub_E0000310);

// Register convention: eax = eax + edx + ebx + ecx, records the return address.
void sub_E0000320() {
    LiftedFrame f = lifted_enter(0xE0000320);
    GuestContext& g = guest();
    write_u32(SCRATCH + 8, read_u32(g.esp));
    g.eax = g.eax + g.edx + g.ebx + g.ecx;
    g.edx = g.ebx = g.ecx = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0xE0000320, sub_E0000320);

// fadd st(1) and pop: ST(0) + ST(1); al = CF as the caller left it; sets
// the rounding control to chop.
void sub_E0000600() {
    LiftedFrame f = lifted_enter(0xE0000600);
    GuestContext& g = guest();
    const double a = fpu_pop(g.fpu_stack, &g.fpu_depth);
    g.fpu_stack[0] = g.fpu_stack[0] + a;
    g.eax = lazy_condition_carry(g.flags_kind, g.flags_a, g.flags_b, COND_B, g.flags_carry);
    g.fpu_control |= 0x0C00;
    f.cmp(0, 1);  // leaves CF set
    lifted_return(f);
}
LIFTED_FUNCTION(0xE0000600, sub_E0000600);

uint32_t callback_hits;
void test_callback_a() {
    callback_hits += 1;
    bridge_return(0xA, 1);
}
void test_callback_b() {
    callback_hits += 10;
    bridge_return(0xB, 1);
}

}  // namespace

class LiftedProtocol : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        commit(SCRATCH, 4096);
    }
};

TEST_F(LiftedProtocol, FlagsCrossTheReturn) {
    GuestCall c{.eax = 1, .edx = 2};
    EXPECT_EQ(call_lifted(0xE0000010, c).eax & 0xFF, 1u);
    GuestCall d{.eax = 3, .edx = 2};
    GuestCall r = call_lifted(0xE0000010, d);
    EXPECT_EQ(r.eax & 0xFF, 0u);
    EXPECT_EQ(r.esp, d.esp);
    EXPECT_EQ(guest().current_va, 0xE0000010u);  // restored after the call
}

TEST_F(LiftedProtocol, UnresolvedIndirectCall) {
    write_u32(SCRATCH + 0x10, 0);  // call [eax] with [eax] = 0
    GuestCall c{.eax = SCRATCH + 0x10, .stack = {0}};
    capture_stderr_begin();
    GuestCall r = call_lifted(0xE0000020, c);
    EXPECT_EQ(capture_stderr_end(), "ICALL: unresolved VA 0x00000000 from 0xE0000020\n");
    EXPECT_EQ(r.esi, 0u);          // eax = 0 after the failed call
    EXPECT_EQ(r.esp, c.esp + 4);   // nothing pushed; ret 4 balances
    EXPECT_EQ(indirect_call_ring.targets[(indirect_call_ring.index - 1) & 127].load(), 0u);
}

TEST_F(LiftedProtocol, DummyReturnAddress) {
    write_u32(SCRATCH + 0x10, DUMMY_RETURN_ADDRESS);
    GuestCall j{.eax = SCRATCH + 0x10};
    capture_stderr_begin();
    call_lifted(0xE0000030, j);
    EXPECT_EQ(capture_stderr_end(), "");  // a jump there returns to the host silently
    GuestCall c{.eax = SCRATCH + 0x10, .stack = {0}};
    capture_stderr_begin();
    call_lifted(0xE0000020, c);
    EXPECT_EQ(capture_stderr_end(), "ICALL: unresolved VA 0xDEAD0000 from 0xE0000020\n");
    write_u32(SCRATCH + 0x10, 0x12345678);
    capture_stderr_begin();
    call_lifted(0xE0000030, j);
    EXPECT_EQ(capture_stderr_end(), "ITAIL: unresolved VA 0x12345678 from 0xE0000030\n");
}

TEST_F(LiftedProtocol, IndirectCallReachesLiftedFunctionsAndBridges) {
    // [eax] = a lifted function: the call runs it and continues.
    write_u32(SCRATCH + 0x10, 0xE0000310);
    GuestCall c{.eax = SCRATCH + 0x10, .stack = {0}};
    GuestCall r = call_lifted(0xE0000020, c);
    EXPECT_EQ(r.esi, 0xE0000022u);  // the callee got our return address
    EXPECT_EQ(r.esp, c.esp + 4);

    // Through an import slot (as loaded, the slot holds its own address) to a
    // bridge, which pops its own frame: GetVersion takes no arguments.
    const uint32_t get_version_slot = import_slot("GetVersion");
    EXPECT_EQ(get_version_slot, 0x49C388u);
    ASSERT_EQ(lookup_bridge(get_version_slot), &imp_GetVersion);
    commit(get_version_slot & ~0xFFFu, 4096);
    write_u32(get_version_slot, get_version_slot);
    write_u32(SCRATCH + 0x10, read_u32(get_version_slot));
    capture_stderr_begin();
    r = call_lifted(0xE0000020, c);
    capture_stderr_end();
    EXPECT_EQ(r.esp, c.esp + 4);
}

TEST_F(LiftedProtocol, ImportThunkJumpsThroughItsSlot) {
    // Thunk 107 is DirectSoundCreate's, through slot 0x49C414.
    const uint32_t thunk = IMPORT_THUNK_FIRST + 6 * 107;
    EXPECT_EQ(thunk, 0x49B2EEu);
    EXPECT_EQ(bridge_table[107].slot, 0x49C414u);
    commit(0x49C000, 4096);
    write_u32(0x49C414, 0x49C414);
    GuestCall c{.stack = {0, SCRATCH, 0}};
    capture_stderr_begin();
    GuestCall r = call_lifted(thunk, c);
    capture_stderr_end();
    EXPECT_EQ(r.esp, c.esp + 12);  // the bridge removed its three arguments
}

TEST_F(LiftedProtocol, HostCallbacksResolveBelowTheCount) {
    EXPECT_EQ(lookup_bridge(HOST_CALLBACK_BASE + host_callback_count()), nullptr);
    const uint32_t first = host_callback_count();
    const LiftedFn fns[2] = {test_callback_a, test_callback_b};
    const uint32_t table = register_host_callbacks(fns, 2);
    ASSERT_NE(table, 0u);
    EXPECT_EQ(table % 16, 0u);
    EXPECT_EQ(read_u32(table), HOST_CALLBACK_BASE + first);
    EXPECT_EQ(read_u32(table + 4), HOST_CALLBACK_BASE + first + 1);
    EXPECT_EQ(lookup_bridge(HOST_CALLBACK_BASE + first + 1), &test_callback_b);
    EXPECT_EQ(lookup_bridge(HOST_CALLBACK_BASE + first + 2), nullptr);
    EXPECT_EQ(lookup_bridge(0xCD000FFF), nullptr);
    EXPECT_EQ(lookup_bridge(0xCD001000), nullptr);

    // A guest COM call: push the object, call [table + 4]; the method pops the object.
    callback_hits = 0;
    GuestCall c{.eax = table + 4, .ecx = 0x5000};
    GuestCall r = call_lifted(0xE0000040, c);
    EXPECT_EQ(callback_hits, 10u);
    EXPECT_EQ(r.esi, 0xBu);
    EXPECT_EQ(r.esp, c.esp);

    // Registering past the capacity is refused.
    capture_stderr_begin();
    EXPECT_EQ(register_host_callbacks(fns, HOST_CALLBACK_CAPACITY), 0u);
    EXPECT_NE(capture_stderr_end().find("table full"), std::string::npos);
}

TEST_F(LiftedProtocol, UnwoundFrameReturnsAtOnce) {
    GuestCall c;
    // The outer frame lies above the caller's return address.
    const uint32_t outer = guest().esp + 0x20;
    write_u32(SCRATCH, outer);
    GuestCall r = call_lifted(0xE0000110, c);
    EXPECT_EQ(r.ebx, 0u);
    EXPECT_EQ(r.esp, outer);
    EXPECT_EQ(r.eax, 0x1234u);

    // A trampoline-capable function carries on.
    GuestCall d;
    write_u32(SCRATCH, guest().esp + 0x20);
    r = call_lifted(0xE0000120, d);
    EXPECT_EQ(r.ebx, 1u);
}

TEST_F(LiftedProtocol, FragmentChainRunsInConstantHostStack) {
    for (uint32_t rounds : {1u, 100u, 200000u}) {
        write_u32(SCRATCH + 4, rounds);
        deepest_stack = shallowest_stack = nullptr;
        GuestCall c;
        GuestCall r = call_lifted(0xE0000220, c);
        EXPECT_EQ(r.eax, 7u);
        EXPECT_EQ(r.esp, c.esp);
        EXPECT_EQ(deepest_stack, shallowest_stack) << rounds << " rounds";
        EXPECT_EQ(guest().pending_tail_va, 0u);
        EXPECT_EQ(guest().in_trampoline, 0u);
    }
}

TEST_F(LiftedProtocol, UnliftedFragmentStopsTheTrampoline) {
    GuestCall c;
    capture_stderr_begin();
    call_lifted(0xE0000230, c);
    EXPECT_EQ(capture_stderr_end(), "ITAIL: fragment 0xE0000F00 is not lifted (from 0xE0000230)\n");
}

TEST_F(LiftedProtocol, CallGuestStdcallRestoresRegisters) {
    GuestContext& g = guest();
    g.ebx = 1, g.ecx = 2, g.edx = 3, g.esi = 4, g.edi = 5, g.ebp = 6;
    const uint32_t esp = g.esp;
    const uint32_t args[2] = {10, 3};
    EXPECT_EQ(call_guest_stdcall(0xE0000300, 2, args), 7u);  // pops its arguments
    EXPECT_EQ(g.esp, esp);
    EXPECT_EQ(g.ebx + g.ecx + g.edx + g.esi + g.edi + g.ebp, 21u);
    EXPECT_EQ(call_guest_stdcall(0xE0000310, 0, nullptr), DUMMY_RETURN_ADDRESS);  // cdecl: pops nothing
    EXPECT_EQ(g.esp, esp);
    EXPECT_EQ(g.ebx, 1u);
    EXPECT_EQ(g.esi, 4u);
    EXPECT_EQ(read_u32(esp - 4), DUMMY_RETURN_ADDRESS);  // n = 0 pushes only the dummy address

    capture_stderr_begin();
    EXPECT_EQ(call_guest_stdcall(0xE0000F00, 0, nullptr), 0u);
    EXPECT_EQ(capture_stderr_end(), "[callback] no lifted function at 0xE0000F00\n");
}

TEST_F(LiftedProtocol, CallGuestRegisters) {
    GuestContext& g = guest();
    g.eax = 100, g.edx = 200, g.ebx = 300, g.ecx = 400;
    const uint32_t esp = g.esp;
    EXPECT_EQ(call_guest_registers(0xE0000320, 1, 2, 3, 4), 10u);
    EXPECT_EQ(read_u32(SCRATCH + 8), DUMMY_RETURN_ADDRESS);
    EXPECT_EQ(g.eax, 100u);  // all eight restored
    EXPECT_EQ(g.edx, 200u);
    EXPECT_EQ(g.ecx, 400u);
    EXPECT_EQ(g.esp, esp);
}

TEST_F(LiftedProtocol, BlockMovesAndFills) {
    GuestContext& g = guest();
    for (uint32_t i = 0; i < 16; ++i) write_u8(SCRATCH + i, static_cast<uint8_t>(i));
    LiftedFrame f = lifted_enter(0xE0000400);
    // rep movsd forwards over an overlapping range.
    g.esi = SCRATCH, g.edi = SCRATCH + 4, g.ecx = 2;
    rep_movs(f, 0xE0000401, 4);
    EXPECT_EQ(read_u32(SCRATCH + 4), 0x03020100u);
    EXPECT_EQ(read_u32(SCRATCH + 8), 0x07060504u);
    EXPECT_EQ(g.esi, SCRATCH + 8);
    EXPECT_EQ(g.edi, SCRATCH + 12);
    EXPECT_EQ(g.ecx, 0u);
    // std; rep movsw backwards with the destination below the source: the
    // block is moved whole, as for any overlap.
    for (uint32_t i = 0; i < 16; ++i) write_u8(SCRATCH + i, static_cast<uint8_t>(i));
    f.direction = -1;
    g.esi = SCRATCH + 6, g.edi = SCRATCH + 4, g.ecx = 3;
    rep_movs(f, 0xE0000403, 2);
    EXPECT_EQ(read_u32(SCRATCH), 0x05040302u);
    EXPECT_EQ(read_u16(SCRATCH + 4), 0x0706u);
    EXPECT_EQ(g.esi, SCRATCH);
    EXPECT_EQ(g.edi, SCRATCH - 2);
    // std; rep stosw runs downwards from edi.
    f.direction = -1;
    g.edi = SCRATCH + 0x22, g.eax = 0xAAAABBBB, g.ecx = 3;
    rep_stos(f, 0xE0000402, 2);
    EXPECT_EQ(read_u16(SCRATCH + 0x1E), 0xBBBBu);
    EXPECT_EQ(read_u16(SCRATCH + 0x22), 0xBBBBu);
    EXPECT_EQ(read_u16(SCRATCH + 0x24), 0u);
    EXPECT_EQ(read_u16(SCRATCH + 0x1C), 0u);
    EXPECT_EQ(g.edi, SCRATCH + 0x1C);
}

TEST_F(LiftedProtocol, StatusWordAndSahf) {
    GuestContext& g = guest();
    g.eax = 0x12340000;
    fnstsw_ax(2);
    EXPECT_EQ(g.eax, 0x12344500u);
    LiftedFrame f = lifted_enter(0xE0000500);
    sahf(f);
    EXPECT_TRUE(f.cond(COND_E));   // C3 -> ZF
    EXPECT_TRUE(f.cond(COND_B));   // C0 -> CF
    fnstsw_ax(1);
    sahf(f);
    EXPECT_TRUE(f.cond(COND_A));
    fnstsw_ax(-1);
    sahf(f);
    EXPECT_TRUE(f.cond(COND_B));
    EXPECT_FALSE(f.cond(COND_E));
    EXPECT_EQ(fpu_status_word(0x14700), 0x4700u);
}

TEST_F(LiftedProtocol, CallLiftedCarriesFlagsAndTheX87StackBothWays) {
    const GuestCall r = call_lifted(0xE0000600, {.fpu = {1.5, 2.25, 8.0}, .fpu_control = 0x027F, .eflags = 0x1});
    EXPECT_EQ(r.fpu, (std::vector<double>{3.75, 8.0}));
    EXPECT_EQ(r.eax, 1u);  // the callee found CF set
    EXPECT_EQ(r.fpu_control, 0x0E7F);
    EXPECT_EQ(r.flags & 0x1u, 1u);
    EXPECT_EQ(call_lifted(0xE0000600, {.fpu = {1.0, 1.0}, .eflags = 0x40}).eax, 0u);
}

TEST(GuestContextTemplate, FreshThreadState) {
    GuestContext seen{};
    std::thread t([&] { seen = guest(); });
    t.join();
    EXPECT_EQ(seen.fpu_control, 0x027F);
    const uint32_t words[] = {seen.esp, seen.eax, seen.ebx, seen.ecx, seen.edx, seen.esi, seen.edi, seen.ebp,
                              seen.flags_kind, seen.flags_a, seen.flags_b, seen.flags_carry, seen.fs_base,
                              seen.current_va, seen.in_trampoline, seen.pending_tail_va, seen.last_error,
                              seen.commit_cache_end, seen.commit_cache_start, seen.commit_cache_enabled};
    for (uint32_t w : words) EXPECT_EQ(w, 0u);
    EXPECT_EQ(seen.fpu_depth, 0);
    EXPECT_EQ(seen.reference_depth, 0);
    EXPECT_EQ(seen.exit_jump, nullptr);
    for (const GuestTlsSlot& slot : seen.tls_slots) EXPECT_EQ(slot.generation | slot.value, 0u);
    for (double d : seen.fpu_stack.slot) EXPECT_EQ(d, 0.0);
    EXPECT_EQ(seen.fpu_stack.top, 0u);
}
