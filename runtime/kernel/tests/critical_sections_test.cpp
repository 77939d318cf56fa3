// Critical sections by address, from one thread and from two.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <atomic>

#include "runtime/kernel/critical_sections.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/cpu/lifted.h"
#include "runtime/kernel/threads.h"
#include "runtime/kernel/tests/kernel_fixture.h"

namespace {

// The procedure's address and the return address it passes for its own calls are made-up guest
// addresses, registered below so that CreateThread can start there.
constexpr uint32_t ENTER_PROC = 0xE0002000;
constexpr uint32_t CALL_RETURN_VA = 0xE0002FF0;
constexpr uint32_t SECTION = SCRATCH + 0x40;  // a guest CRITICAL_SECTION record

// Entries into ENTER_PROC, counted before its Enter.
std::atomic<int> arrivals{0};

// stdcall proc(record {section, marker}): Enter, marker = 1, Leave.
void sub_E0002000() {
    LiftedFrame f = lifted_enter(ENTER_PROC);
    GuestContext& g = guest();
    // On entry esp points at the return address, so the single argument lies four bytes above it.
    const uint32_t record = read_u32(g.esp + 4);
    arrivals.fetch_add(1);
    guest_push32(read_u32(record));
    // A true result means the call was unwound instead of returning, so the function leaves at
    // once and must not touch the guest stack again.
    if (call_indirect(f, CALL_RETURN_VA, read_u32(import_slot("EnterCriticalSection")))) return;
    write_u32(record + 4, 1);
    guest_push32(read_u32(record));
    if (call_indirect(f, CALL_RETURN_VA, read_u32(import_slot("LeaveCriticalSection")))) return;
    lifted_return(f, 4);
}
LIFTED_FUNCTION(ENTER_PROC, sub_E0002000);

using CriticalSections = KernelTest;
using ThreadedCriticalSections = KernelTest;

}  // namespace

TEST_F(CriticalSections, OneRowPerAddressAndTheRecordUntouched) {
    // A guest CRITICAL_SECTION is 24 bytes. The lock's state lives in a host table keyed by the
    // address, so this pattern must survive every call below.
    std::memset(guest_ptr(SECTION), 0x5A, 24);
    guest().eax = 0x4321;
    // Entering works without an Initialize first.
    ImportResult r = call_import("EnterCriticalSection", {SECTION});
    EXPECT_TRUE(r.frame_removed);
    // Enter has no result, so eax must keep the value set before the call.
    EXPECT_EQ(r.eax, 0x4321u);
    EXPECT_EQ(critical_section_count(), 1);
    EXPECT_TRUE(call_import("LeaveCriticalSection", {SECTION}).frame_removed);
    EXPECT_TRUE(call_import("DeleteCriticalSection", {SECTION}).frame_removed);
    EXPECT_TRUE(call_import("InitializeCriticalSection", {SECTION}).frame_removed);
    EXPECT_EQ(critical_section_count(), 1);  // the old row again
    call_import("InitializeCriticalSection", {SECTION + 24});
    EXPECT_EQ(critical_section_count(), 2);
    for (uint32_t i = 0; i < 24; ++i) EXPECT_EQ(read_u8(SECTION + i), 0x5A);
}

TEST_F(CriticalSections, AFullTableEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The fixture empties the table first, so this many distinct addresses take every row. They
    // start above the scratch area, which leaves SECTION as a new address that finds no row.
    for (uint32_t i = 0; i < CRITICAL_SECTION_CAPACITY; ++i) critical_section_lookup(0x700000 + 24 * i);
    EXPECT_NE(critical_section_lookup(0x700000), nullptr);  // known addresses still work
    EXPECT_DEATH(call_import("InitializeCriticalSection", {SECTION}), "^\\[threads\\] critical section table full\n$");
}

TEST_F(ThreadedCriticalSections, ASecondThreadWaitsUntilTheOwnerLeftTwice) {
    // The record holds the section's address at +0 and the marker at +4. The thread sets the
    // marker only while it owns the section, so a marker of 0 shows that it is still waiting.
    const uint32_t record = SCRATCH;
    write_u32(record, SECTION);
    call_import("InitializeCriticalSection", {SECTION});
    call_import("EnterCriticalSection", {SECTION});
    call_import("EnterCriticalSection", {SECTION});  // the owner may enter again
    capture_stderr_begin();
    arrivals = 0;
    const uint32_t t = call_import("CreateThread", {0, 0, ENTER_PROC, record, 0, 0}).eax;
    ASSERT_NE(t, 0u);
    // Only once the thread is at its Enter does a pause show that it waits.
    while (arrivals.load() == 0) SDL_Delay(1);
    SDL_Delay(30);
    EXPECT_EQ(read_u32(record + 4), 0u);
    // This undoes one of the two Enters. The owner still holds the section, so the marker must
    // stay 0 through another pause.
    call_import("LeaveCriticalSection", {SECTION});
    SDL_Delay(30);
    EXPECT_EQ(read_u32(record + 4), 0u);
    call_import("LeaveCriticalSection", {SECTION});
    // The marker may be read only after the thread has ended; the wait guarantees that its write
    // is done.
    EXPECT_EQ(call_import("WaitForSingleObject", {t, INFINITE}).eax, WAIT_OBJECT_0);
    capture_stderr_end();
    EXPECT_EQ(read_u32(record + 4), 1u);
    // Both threads used the same address, so they must have shared one row.
    EXPECT_EQ(critical_section_count(), 1);
}
