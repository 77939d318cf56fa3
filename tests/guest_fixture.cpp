/*
 * Gives each test a fresh guest and calls lifted functions with chosen registers, stack, FPU
 * values and flags, returning the state they leave. SetUp prepares the arena, the context, the
 * function table and the main thread, in that order, before a test may call anything. Imports can
 * be replaced by host functions, whose handles are kept for the whole process while the slots are
 * written anew for each test.
 */
#include "tests/guest_fixture.h"

#include <cstring>

#include "runtime/cpu/dispatch.h"
#include "runtime/cpu/lifted.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/startup/image_loader.h"

void GuestTest::SetUp() {
    ASSERT_NE(arena_reserve(ARENA_SIZE), nullptr);
    arena_reset_for_tests();
    guest() = GUEST_CONTEXT_TEMPLATE;
    ASSERT_EQ(lifted_table_finalize(), 1);
    init_main_thread();
}

// TEST_SCRATCH is usable only after this call, which commits it.
uint32_t GuestTest::scratch() {
    commit(TEST_SCRATCH, TEST_SCRATCH_SIZE);
    return TEST_SCRATCH;
}

void GuestTest::TearDown() { guest() = GUEST_CONTEXT_TEMPLATE; }

void GuestTest::commit(uint32_t va, uint32_t size) { arena_commit(va, size); }

namespace {
// Thrown to end a test at once from a helper that answers a value.
struct NoLiftedFunction {};
}  // namespace

GuestCall GuestTest::call_lifted(uint32_t va, const GuestCall& call, uint32_t return_va) {
    GuestContext& g = guest();
    // Looked up before the guest is touched, so a missing function leaves registers and stack as
    // they were.
    LiftedFn fn = lookup_lifted_function(va);
    if (!fn) {
        ADD_FAILURE() << "no lifted function at 0x" << std::hex << va;
        throw NoLiftedFunction{};
    }
    for (size_t i = call.stack.size(); i > 0; --i) guest_push32(call.stack[i - 1]);
    // Recorded after the arguments and before the return address. In the result, esp minus
    // call_esp tells how much the callee popped beyond that address: 0 for a plain return, 8 if it
    // removed two arguments.
    call.esp = g.esp;
    guest_push32(return_va);
    g.eax = call.eax, g.edx = call.edx, g.ebx = call.ebx, g.ecx = call.ecx;
    g.esi = call.esi, g.edi = call.edi, g.ebp = call.ebp;
    if (call.fpu_control) g.fpu_control = *call.fpu_control;
    if (!call.fpu.empty()) {
        // Pushing from the back leaves the first listed value on top. With an empty list the FPU
        // stack stays as the guest had it.
        g.fpu_depth = 0;
        for (size_t i = call.fpu.size(); i > 0; --i) fpu_push(g.fpu_stack, &g.fpu_depth, call.fpu[i - 1]);
    }
    if (call.eflags) {
        g.flags_kind = FLAGS_WORD;
        g.flags_a = *call.eflags;
        g.flags_b = 0;
        // Carry is kept apart from the flags word, so bit 0 is copied out: 0x247 gives 1, 0x246
        // gives 0.
        g.flags_carry = *call.eflags & 1u;
    }
    fn();
    GuestCall r;
    r.eax = g.eax, r.edx = g.edx, r.ebx = g.ebx, r.ecx = g.ecx;
    r.esi = g.esi, r.edi = g.edi, r.ebp = g.ebp, r.esp = g.esp;
    r.call_esp = call.esp;
    r.fpu_control = g.fpu_control;
    // The limit of 8, the size of the x87 stack, stops the read there even if the depth is larger.
    for (int32_t i = 0; i < g.fpu_depth && i < 8; ++i) r.fpu.push_back(g.fpu_stack[i]);
    r.flags = lazy_eflags(g.flags_kind, g.flags_a, g.flags_b, g.flags_carry, +1);
    return r;
}

// `changed` names the registers the routine may alter; the others must match. esp is not compared
// here, and each mismatch is reported without stopping the rest.
void expect_registers_kept(const GuestCall& before, const GuestCall& after, uint32_t changed) {
    const struct {
        uint32_t bit;
        const char* name;
        uint32_t a, b;
    } regs[] = {
        {CHANGES_EAX, "eax", before.eax, after.eax}, {CHANGES_EDX, "edx", before.edx, after.edx},
        {CHANGES_EBX, "ebx", before.ebx, after.ebx}, {CHANGES_ECX, "ecx", before.ecx, after.ecx},
        {CHANGES_ESI, "esi", before.esi, after.esi}, {CHANGES_EDI, "edi", before.edi, after.edi},
        {CHANGES_EBP, "ebp", before.ebp, after.ebp},
    };
    for (const auto& r : regs) {
        if (!(changed & r.bit)) {
            EXPECT_EQ(r.b, r.a) << r.name << " not kept";
        }
    }
}

uint32_t import_slot(const char* name) {
    const std::string wanted = std::string("imp_") + name;
    for (uint32_t i = 0; i < BRIDGE_COUNT; ++i)
        if (wanted == bridge_names[i]) return bridge_table[i].slot;
    // Fails the test without ending it; the 0 returned tells fake_import to write nothing.
    ADD_FAILURE() << "no import " << name;
    return 0;
}

void fake_import_at(uint32_t slot, LiftedFn fn) {
    // Host callbacks outlive the arena; one handle per function serves every test.
    static std::vector<std::pair<LiftedFn, uint32_t>> handles;
    uint32_t handle = 0;
    for (const auto& [f, h] : handles)
        if (f == fn) handle = h;
    if (!handle) {
        const uint32_t array = register_host_callbacks(&fn, 1);
        ASSERT_NE(array, 0u) << "host-callback table full";
        // The first word of the returned array is the handle for the single function passed in.
        handle = read_u32(array);
        handles.push_back({fn, handle});
    }
    // Commits the 4 KiB page around the slot, so a test can fake an import without having set up
    // that page: slot 0x49C123 would commit 0x49C000.
    arena_commit(slot & ~0xFFFu, 0x1000);
    write_u32(slot, handle);
}

void fake_import(const char* name, LiftedFn fn) {
    const uint32_t slot = import_slot(name);
    if (slot) fake_import_at(slot, fn);
}

void put_guest_string(uint32_t va, const std::string& s) { std::memcpy(guest_ptr(va), s.c_str(), s.size() + 1); }

// Reads up to the first zero byte, which is left out, so the guest string must be terminated.
std::string guest_string(uint32_t va) {
    std::string s;
    while (const uint8_t c = read_u8(va++)) s.push_back(static_cast<char>(c));
    return s;
}

void capture_stderr_begin() {
    // Pushes out text written earlier, so that it does not end up in the capture.
    std::fflush(stderr);
    ::testing::internal::CaptureStderr();
}

std::string capture_stderr_end() {
    std::fflush(stderr);
    return ::testing::internal::GetCapturedStderr();
}
