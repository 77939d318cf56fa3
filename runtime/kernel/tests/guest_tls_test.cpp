// Guest TLS indices: allocation, per-thread values and generations.
#include <gtest/gtest.h>

#include "runtime/memory/guest_memory.h"
#include "runtime/cpu/lifted.h"
#include "runtime/kernel/threads.h"
#include "runtime/kernel/tests/kernel_fixture.h"

namespace {

constexpr uint32_t GET_PROC = 0xE0003000;
constexpr uint32_t CALL_RETURN_VA = 0xE0003FF0;

// stdcall proc(record {index, value, error}): TlsGetValue(index), then the
// value and GetLastError into the record.
void sub_E0003000() {
    LiftedFrame f = lifted_enter(GET_PROC);
    GuestContext& g = guest();
    const uint32_t record = read_u32(g.esp + 4);
    // A stale error is planted so the record shows what TlsGetValue did to it: 0 on success, 87
    // for a bad index, and 0x99 if the bridge left it alone.
    g.last_error = 0x99;
    guest_push32(read_u32(record));
    if (call_indirect(f, CALL_RETURN_VA, read_u32(import_slot("TlsGetValue")))) return;
    // The value has to be saved now, because the GetLastError call below puts its own result in
    // eax.
    write_u32(record + 4, g.eax);
    if (call_indirect(f, CALL_RETURN_VA, read_u32(import_slot("GetLastError")))) return;
    write_u32(record + 8, g.eax);
    lifted_return(f, 4);
}
LIFTED_FUNCTION(GET_PROC, sub_E0003000);

// Both parts are needed: a value of 0 alone does not tell an empty slot from an invalid index.
struct Value {
    uint32_t value, error;
};

// TlsGetValue(index) on a new guest thread.
Value get_on_other_thread(uint32_t index) {
    write_u32(SCRATCH, index);
    // A marker other than 0, so that a thread that never stored its result cannot pass for one
    // that read an empty slot.
    write_u32(SCRATCH + 4, 0xEEEE);
    capture_stderr_begin();
    const uint32_t t = call_import("CreateThread", {0, 0, GET_PROC, SCRATCH, 0, 0}).eax;
    // The record belongs to the new thread until it ends, so the results are read only after this
    // wait.
    EXPECT_EQ(call_import("WaitForSingleObject", {t, INFINITE}).eax, WAIT_OBJECT_0);
    capture_stderr_end();
    return {read_u32(SCRATCH + 4), read_u32(SCRATCH + 8)};
}

using GuestTls = KernelTest;
using ThreadedGuestTls = KernelTest;

}  // namespace

TEST_F(GuestTls, SixtyFourIndicesThenNone) {
    for (uint32_t i = 0; i < 64; ++i) {
        const ImportResult r = call_import("TlsAlloc", {});
        // The fixture starts with no index taken, so they are handed out in rising order from 0.
        ASSERT_EQ(r.eax, i);
        ASSERT_TRUE(r.frame_removed);
    }
    ImportResult r = call_import("TlsAlloc", {});
    // 0xFFFFFFFF is the Win32 value for "out of indexes", here with error 8 (not enough memory).
    EXPECT_EQ(r.eax, 0xFFFFFFFFu);
    EXPECT_EQ(r.last_error, 8u);
    EXPECT_EQ(call_import("TlsFree", {5}).eax, 1u);
    // With all others taken, the freed index is the only one that can come back.
    EXPECT_EQ(call_import("TlsAlloc", {}).eax, 5u);
}

TEST_F(GuestTls, ValuesAndTheirErrors) {
    const uint32_t i = call_import("TlsAlloc", {}).eax;
    guest().last_error = 0x99;
    EXPECT_EQ(call_import("TlsGetValue", {i}).eax, 0u);  // never set
    // The error is cleared even for a slot never set, which is how a caller tells this 0 from the
    // 0 of a failed call.
    EXPECT_EQ(guest().last_error, 0u);
    ImportResult r = call_import("TlsSetValue", {i, 0x1234});
    EXPECT_EQ(r.eax, 1u);
    EXPECT_TRUE(r.frame_removed);
    guest().last_error = 0x99;
    r = call_import("TlsGetValue", {i});
    EXPECT_EQ(r.eax, 0x1234u);
    EXPECT_EQ(r.last_error, 0u);  // cleared on success
    EXPECT_TRUE(r.frame_removed);

    // Freed and reallocated: empty again, also for the thread that stored it.
    EXPECT_EQ(call_import("TlsFree", {i}).eax, 1u);
    // The same index returns, but the 0x1234 this thread stored under it belongs to the earlier
    // allocation and must not be seen.
    EXPECT_EQ(call_import("TlsAlloc", {}).eax, i);
    EXPECT_EQ(call_import("TlsGetValue", {i}).eax, 0u);

    // Index i is still allocated, so this is a different one. Once freed, it stands for an index
    // in range that nobody owns.
    const uint32_t freed = call_import("TlsAlloc", {}).eax;
    call_import("TlsFree", {freed});
    // The bad indices are 64, just past the last row; the freed one; and 0xFFFFFFFF, which a guest
    // would pass on after a failed TlsAlloc.
    struct Case {
        const char* bridge;
        uint32_t index;
    } cases[] = {{"TlsGetValue", 64}, {"TlsGetValue", freed}, {"TlsSetValue", 64}, {"TlsSetValue", freed},
                 {"TlsFree", 64},     {"TlsFree", freed},     {"TlsFree", 0xFFFFFFFF}};
    for (const Case& c : cases) {
        guest().last_error = 0;
        // A value other than 0, so that the 0 expected below must come from the bridge.
        guest().eax = 0x7777;
        const std::string name = c.bridge;
        // TlsSetValue takes two arguments and the others one. The bridges remove their own
        // arguments, so a wrong count here would fail the frame check.
        r = name == "TlsSetValue" ? call_import(c.bridge, {c.index, 5}) : call_import(c.bridge, {c.index});
        EXPECT_EQ(r.eax, 0u) << c.bridge << " " << c.index;
        EXPECT_EQ(r.last_error, 87u) << c.bridge << " " << c.index;
        EXPECT_TRUE(r.frame_removed);
    }
}

TEST_F(ThreadedGuestTls, ValuesBelongToTheirThread) {
    const uint32_t i = call_import("TlsAlloc", {}).eax;
    call_import("TlsSetValue", {i, 0x1234});
    // The index is valid on every thread but the value is not shared: the new thread reads 0 with
    // error 0.
    Value v = get_on_other_thread(i);
    EXPECT_EQ(v.value, 0u);
    EXPECT_EQ(v.error, 0u);
    // An invalid index on the same path gives 87, which shows that the error really comes from the
    // new thread.
    v = get_on_other_thread(64);
    EXPECT_EQ(v.value, 0u);
    EXPECT_EQ(v.error, 87u);
    EXPECT_EQ(call_import("TlsGetValue", {i}).eax, 0x1234u);
}
