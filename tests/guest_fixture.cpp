#include "tests/guest_fixture.h"

#include "runtime/arena.h"
#include "runtime/dispatch.h"
#include "runtime/guest_memory.h"
#include "runtime/image_loader.h"
#include "runtime/lifted.h"

void GuestTest::SetUp() {
    ASSERT_NE(arena_reserve(ARENA_SIZE), nullptr);
    arena_reset_for_tests();
    guest() = GUEST_CONTEXT_TEMPLATE;
    ASSERT_EQ(lifted_table_finalize(), 1);
    init_main_thread();
}

void GuestTest::TearDown() { guest() = GUEST_CONTEXT_TEMPLATE; }

void GuestTest::commit(uint32_t va, uint32_t size) { arena_commit(va, size); }

GuestCall GuestTest::call_lifted(uint32_t va, GuestCall& call, uint32_t return_va) {
    GuestContext& g = guest();
    LiftedFn fn = lookup_lifted_function(va);
    EXPECT_NE(fn, nullptr) << "no lifted function at " << std::hex << va;
    for (size_t i = call.stack.size(); i > 0; --i) guest_push32(call.stack[i - 1]);
    call.esp = g.esp;
    guest_push32(return_va);
    g.eax = call.eax, g.edx = call.edx, g.ebx = call.ebx, g.ecx = call.ecx;
    g.esi = call.esi, g.edi = call.edi, g.ebp = call.ebp;
    if (fn) fn();
    GuestCall r;
    r.eax = g.eax, r.edx = g.edx, r.ebx = g.ebx, r.ecx = g.ecx;
    r.esi = g.esi, r.edi = g.edi, r.ebp = g.ebp, r.esp = g.esp;
    return r;
}

void capture_stderr_begin() {
    std::fflush(stderr);
    ::testing::internal::CaptureStderr();
}

std::string capture_stderr_end() {
    std::fflush(stderr);
    return ::testing::internal::GetCapturedStderr();
}
