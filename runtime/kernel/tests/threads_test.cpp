// Guest threads, events and waits, driven through the bridges. Suites whose
// names begin with "Threaded" start guest threads; the ThreadSanitizer run
// picks them by that prefix.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <unistd.h>

#include <iterator>

#include "runtime/cpu/dispatch.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/cpu/lifted.h"
#include "runtime/kernel/threads.h"
#include "runtime/kernel/tests/kernel_fixture.h"

namespace {

// The lifted procs register themselves under these guest addresses with LIFTED_FUNCTION.
// CreateThread gets the address as a plain number, and the new thread looks it up when it starts.
constexpr uint32_t STORE_ID_PROC = 0xE0001000;
constexpr uint32_t EXIT_NESTED_PROC = 0xE0001100;
constexpr uint32_t EXIT_NESTED_INNER = 0xE0001140;
constexpr uint32_t WAIT_PROC = 0xE0001200;
// No LIFTED_FUNCTION here registers this address, which makes it the start routine whose lookup
// finds nothing.
constexpr uint32_t NOT_LIFTED_PROC = 0xE0009990;
constexpr uint32_t CALL_RETURN_VA = 0xE0001FF0;
// Lies 0x800 above SCRATCH, clear of the records the tests put there; the highest of those ends at
// SCRATCH + 0x1C.
constexpr uint32_t THREAD_ID_OUT = SCRATCH + 0x800;

// Guest code calling an import: stdcall arguments, call through the slot.
// Nothing here owns host memory: ExitThread leaves these frames by a jump.
bool guest_calls(LiftedFrame& f, const char* name, std::initializer_list<uint32_t> args) {
    // Pushed last to first, so the first argument ends up at the lowest address. For {handle,
    // timeout} the timeout goes first and the handle is then found as argument 0.
    for (auto it = std::rbegin(args); it != std::rend(args); ++it) guest_push32(*it);
    // The import's address is read from its slot at call time. A true answer is passed up, and
    // each proc here returns at once on it without touching its frame again.
    return call_indirect(f, CALL_RETURN_VA, read_u32(import_slot(name)));
}

// stdcall proc(record): [record] = GetCurrentThreadId(), [record+4] =
// GetLastError(); answers 0x77.
void sub_E0001000() {
    LiftedFrame f = lifted_enter(STORE_ID_PROC);
    GuestContext& g = guest();
    // On entry [esp] is the return address and [esp+4] the one parameter. It is read before any
    // call pushes more onto the guest stack.
    const uint32_t record = read_u32(g.esp + 4);
    if (guest_calls(f, "GetCurrentThreadId", {})) return;
    write_u32(record, g.eax);
    if (guest_calls(f, "GetLastError", {})) return;
    write_u32(record + 4, g.eax);
    // The start routine's eax is what guest_thread_entry takes as the thread's exit code.
    g.eax = 0x77;
    lifted_return(f, 4);
}
LIFTED_FUNCTION(STORE_ID_PROC, sub_E0001000);

// stdcall inner(record): ExitThread(7), then marks [record] (never reached).
void sub_E0001140() {
    LiftedFrame f = lifted_enter(EXIT_NESTED_INNER);
    GuestContext& g = guest();
    const uint32_t record = read_u32(g.esp + 4);
    // On a guest thread ExitThread jumps straight back into guest_thread_entry, so this call does
    // not come back and the write below stays undone.
    if (guest_calls(f, "ExitThread", {7})) return;
    write_u32(record, 0xBAD);
    lifted_return(f, 4);
}
LIFTED_FUNCTION(EXIT_NESTED_INNER, sub_E0001140);

// stdcall proc(record): inner(record), then marks [record+4] (never reached).
void sub_E0001100() {
    LiftedFrame f = lifted_enter(EXIT_NESTED_PROC);
    GuestContext& g = guest();
    const uint32_t record = read_u32(g.esp + 4);
    guest_push32(record);
    // The extra call level matters: ExitThread has to abandon two lifted frames, not just the one
    // that called it.
    if (call_direct(f, 0xE0001110, sub_E0001140)) return;
    write_u32(record + 4, 0xBAD);
    lifted_return(f, 4);
}
LIFTED_FUNCTION(EXIT_NESTED_PROC, sub_E0001100);

// stdcall proc(record {handle, timeout, result}): result = WaitForSingleObject.
void sub_E0001200() {
    LiftedFrame f = lifted_enter(WAIT_PROC);
    GuestContext& g = guest();
    const uint32_t record = read_u32(g.esp + 4);
    // The record is 12 bytes: handle at +0, timeout at +4, result at +8. The creator must fill the
    // first two before it starts the thread.
    if (guest_calls(f, "WaitForSingleObject", {read_u32(record), read_u32(record + 4)})) return;
    write_u32(record + 8, g.eax);
    lifted_return(f, 4);
}
LIFTED_FUNCTION(WAIT_PROC, sub_E0001200);

// Passes all six CreateThread arguments. The bridge does not read the 0x4000 stack size; each
// thread gets GUEST_THREAD_STACK_SIZE. The checks are EXPECT because a gtest ASSERT cannot be used
// in a function that returns a value.
uint32_t start_thread(uint32_t proc, uint32_t parameter, uint32_t flags = 0) {
    const ImportResult r = call_import("CreateThread", {0, 0x4000, proc, parameter, flags, THREAD_ID_OUT});
    EXPECT_TRUE(r.frame_removed);
    return r.eax;
}

uint32_t wait_for(uint32_t handle, uint32_t timeout) {
    const ImportResult r = call_import("WaitForSingleObject", {handle, timeout});
    EXPECT_TRUE(r.frame_removed);
    return r.eax;
}

using ThreadedThreads = KernelTest;
using ThreadedEvents = KernelTest;
using Events = KernelTest;
using ThreadBridges = KernelTest;

}  // namespace

TEST_F(ThreadedThreads, AStartedThreadRunsWithItsOwnStateAndEnds) {
    const uint32_t record = SCRATCH;
    // Filled with a value that is neither 0 nor the creator's 0x55, so the 0 found later must have
    // been written by the new thread.
    write_u32(record + 4, 0xEEEE);
    guest().last_error = 0x55;
    capture_stderr_begin();
    const uint32_t handle = start_thread(STORE_ID_PROC, record);
    ASSERT_NE(handle, 0u);
    // The object is signalled only after the start routine has ended, so the record and the
    // thread's stderr line are complete once this wait returns.
    EXPECT_EQ(wait_for(handle, INFINITE), WAIT_OBJECT_0);
    const std::string err = capture_stderr_end();
    const uint32_t id = read_u32(THREAD_ID_OUT);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(read_u32(record), id);    // its GetCurrentThreadId is the id CreateThread wrote
    EXPECT_EQ(read_u32(record + 4), 0u);  // a new thread's last error
    EXPECT_EQ(err, "[thread] tid " + std::to_string(id) + " runs 0xE0001000(0x00600000)\n");
    EXPECT_NE(call_import("GetCurrentThreadId", {}).eax, id);
    EXPECT_EQ(guest().last_error, 0x55u);  // success leaves the creator's alone
    for (int i = 0; i < 3; ++i) EXPECT_EQ(wait_for(handle, 0), WAIT_OBJECT_0);  // set for good
    EXPECT_EQ(call_import("CloseHandle", {handle}).eax, 1u);
}

TEST_F(ThreadedThreads, ExitThreadEndsOnlyThatThread) {
    const uint32_t record = SCRATCH;
    capture_stderr_begin();
    const uint32_t handle = start_thread(EXIT_NESTED_PROC, record);
    ASSERT_NE(handle, 0u);
    // Bounded, unlike an INFINITE wait: if ExitThread failed to end the thread, the test would
    // fail after ten seconds instead of hanging.
    EXPECT_EQ(wait_for(handle, 10000), WAIT_OBJECT_0);
    capture_stderr_end();
    EXPECT_EQ(read_u32(record), 0u);      // nothing after ExitThread ran,
    EXPECT_EQ(read_u32(record + 4), 0u);  // neither in the caller nor above it
    EXPECT_EQ(call_import("CloseHandle", {handle}).eax, 1u);
}

TEST_F(ThreadedThreads, AnUnliftedStartRoutineEndsAtOnce) {
    capture_stderr_begin();
    const uint32_t handle = start_thread(NOT_LIFTED_PROC, 5);
    ASSERT_NE(handle, 0u);
    // Creation succeeds even though nothing can run, since the lookup happens on the new thread.
    // That thread still signals its object, so a waiter is not left hanging.
    EXPECT_EQ(wait_for(handle, 10000), WAIT_OBJECT_0);
    const std::string err = capture_stderr_end();
    // Searches for the tail of the output because the line opens with a thread id that differs
    // from run to run.
    EXPECT_NE(err.find("runs 0xE0009990(0x00000005)\n[thread] proc 0xE0009990 not lifted\n"), std::string::npos)
        << err;
}

TEST_F(ThreadBridges, ASuspendedThreadNeverRuns) {
    // A nonzero filler shows that the bridge really writes 0 as the id of a suspended thread,
    // instead of leaving the slot alone.
    write_u32(THREAD_ID_OUT, 0xAAAA);
    capture_stderr_begin();
    const uint32_t handle = start_thread(STORE_ID_PROC, SCRATCH, CREATE_SUSPENDED);
    EXPECT_EQ(capture_stderr_end(),
              "[thread] 0xE0001000 created suspended: it never runs (no ResumeThread import)\n");
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(read_u32(THREAD_ID_OUT), 0u);
    EXPECT_EQ(wait_for(handle, 10), WAIT_TIMEOUT);
    EXPECT_EQ(read_u32(SCRATCH), 0u);
}

TEST_F(ThreadedEvents, AnAutoResetEventReleasesOneWaiterPerSet) {
    const uint32_t event = call_import("CreateEventA", {0, 0, 0, 0}).eax;
    const uint32_t a = SCRATCH, b = SCRATCH + 0x10;
    for (uint32_t r : {a, b}) {
        write_u32(r, event);
        write_u32(r + 4, 300);
        // Neither WAIT_OBJECT_0 (0) nor WAIT_TIMEOUT (258), so a result that was never stored
        // cannot pass for either.
        write_u32(r + 8, 0xFFFF);
    }
    capture_stderr_begin();
    const uint32_t ta = start_thread(WAIT_PROC, a);
    const uint32_t tb = start_thread(WAIT_PROC, b);
    // The set may come before either thread waits. Nothing is lost then: the event stays signalled
    // until the first wait takes it, and the other thread waits out its 300 ms.
    EXPECT_EQ(call_import("SetEvent", {event}).eax, 1u);
    EXPECT_EQ(wait_for(ta, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(wait_for(tb, INFINITE), WAIT_OBJECT_0);
    capture_stderr_end();
    const uint32_t ra = read_u32(a + 8), rb = read_u32(b + 8);
    // Which thread wins is up to the scheduler, so both orders pass; two successes or two timeouts
    // do not.
    EXPECT_TRUE((ra == WAIT_OBJECT_0 && rb == WAIT_TIMEOUT) || (ra == WAIT_TIMEOUT && rb == WAIT_OBJECT_0))
        << ra << " " << rb;
    EXPECT_EQ(wait_for(event, 0), WAIT_TIMEOUT);  // the one set was used up
}

TEST_F(ThreadedEvents, AnInfiniteWaitEndsWithTheSet) {
    const uint32_t event = call_import("CreateEventA", {0, 1, 0, 0}).eax;
    write_u32(SCRATCH, event);
    write_u32(SCRATCH + 4, INFINITE);
    capture_stderr_begin();
    const uint32_t t = start_thread(WAIT_PROC, SCRATCH);
    // Gives the thread time to get into its wait. The result does not hang on it: the event is
    // manual-reset, so a wait that begins after the set succeeds too.
    SDL_Delay(20);
    EXPECT_EQ(call_import("SetEvent", {event}).eax, 1u);
    EXPECT_EQ(wait_for(t, INFINITE), WAIT_OBJECT_0);
    capture_stderr_end();
    EXPECT_EQ(read_u32(SCRATCH + 8), WAIT_OBJECT_0);
}

TEST_F(ThreadedEvents, ClosingAnEventWhileAThreadWaitsOnIt) {
    const uint32_t event = call_import("CreateEventA", {0, 0, 0, 0}).eax;
    write_u32(SCRATCH, event);
    write_u32(SCRATCH + 4, 200);
    capture_stderr_begin();
    const uint32_t t = start_thread(WAIT_PROC, SCRATCH);
    // 50 ms into a 200 ms wait, so the close normally lands while the thread is waiting.
    SDL_Delay(50);
    // The waiter's own reference keeps the object until its wait ends.
    EXPECT_EQ(call_import("CloseHandle", {event}).eax, 1u);
    EXPECT_EQ(wait_for(t, INFINITE), WAIT_OBJECT_0);
    capture_stderr_end();
    const uint32_t result = read_u32(SCRATCH + 8);
    EXPECT_TRUE(result == WAIT_TIMEOUT || result == WAIT_FAILED) << result;  // FAILED: closed before it began
}

TEST_F(Events, StatesAndResets) {
    const uint32_t manual = call_import("CreateEventA", {0, 1, 0, 0}).eax;
    EXPECT_EQ(wait_for(manual, 0), WAIT_TIMEOUT);  // tests once, no sleep
    const ImportResult r = call_import("SetEvent", {manual});
    EXPECT_EQ(r.eax, 1u);
    EXPECT_TRUE(r.frame_removed);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(wait_for(manual, 0), WAIT_OBJECT_0);
    // Auto-reset and created set: the first wait succeeds and clears it, so the second times out
    // with no SetEvent in between.
    const uint32_t auto_set = call_import("CreateEventA", {0, 0, 1, 0}).eax;  // created set
    EXPECT_EQ(wait_for(auto_set, 0), WAIT_OBJECT_0);
    EXPECT_EQ(wait_for(auto_set, 0), WAIT_TIMEOUT);
    // A name never joins two events.
    put_guest_string(SCRATCH, "name");
    const uint32_t named_a = call_import("CreateEventA", {0, 1, 0, SCRATCH}).eax;
    const uint32_t named_b = call_import("CreateEventA", {0, 1, 0, SCRATCH}).eax;
    EXPECT_NE(named_a, named_b);
    // Only the first event is set. If the shared name had joined them, the wait on the second
    // would succeed.
    call_import("SetEvent", {named_a});
    EXPECT_EQ(wait_for(named_b, 0), WAIT_TIMEOUT);
}

TEST_F(Events, ATimedWaitLastsItsTimeout) {
    const uint32_t event = call_import("CreateEventA", {0, 0, 0, 0}).eax;
    const uint64_t start = SDL_GetTicks();
    EXPECT_EQ(wait_for(event, 50), WAIT_TIMEOUT);
    // Only the lower bound is checked, as a busy host may wake the thread late. Whole-millisecond
    // ticks cannot make it fall short: a start at 10.9 reads 10, an end at 60.9 reads 60, and the
    // difference is still 50.
    EXPECT_GE(SDL_GetTicks() - start, 50u);
    const uint64_t again = SDL_GetTicks();
    EXPECT_EQ(wait_for(PSEUDO_HANDLE_THREAD, 50), WAIT_TIMEOUT);  // the guest's way to sleep
    EXPECT_GE(SDL_GetTicks() - again, 50u);
}

TEST_F(Events, WaitsAndSetsOnWrongHandlesFail) {
    capture_stderr_begin();
    // A suspended thread gives a valid handle of the wrong kind for SetEvent without any guest
    // thread running.
    const uint32_t thread = start_thread(STORE_ID_PROC, SCRATCH, CREATE_SUSPENDED);
    capture_stderr_end();
    struct Case {
        const char* bridge;
        uint32_t handle, timeout, result;
    } cases[] = {
        {"SetEvent", thread, 0, 0},
        {"SetEvent", 0x1234, 0, 0},
        {"WaitForSingleObject", 0x1234, 0, WAIT_FAILED},
        {"WaitForSingleObject", PSEUDO_HANDLE_THREAD, INFINITE, WAIT_FAILED},
        {"WaitForSingleObject", PSEUDO_HANDLE_PROCESS, INFINITE, WAIT_FAILED},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the 6 checked below (ERROR_INVALID_HANDLE) was set by this
        // call and not left over from the one before.
        guest().last_error = 0;
        const bool wait = std::string(c.bridge) == "WaitForSingleObject";
        // Each bridge pops its own number of arguments, so the list must match it: two for the
        // wait, one for SetEvent.
        const ImportResult r = wait ? call_import(c.bridge, {c.handle, c.timeout}) : call_import(c.bridge, {c.handle});
        EXPECT_EQ(r.eax, c.result) << c.bridge << " " << std::hex << c.handle;
        EXPECT_EQ(r.last_error, 6u) << c.bridge << " " << std::hex << c.handle;
        EXPECT_TRUE(r.frame_removed);
    }
}

TEST_F(ThreadBridges, SmallQueries) {
    // Sleep pops its argument without writing eax, so this value must survive the call.
    guest().eax = 0x1234;
    ImportResult r = call_import("Sleep", {0});
    EXPECT_EQ(r.eax, 0x1234u);  // no result
    EXPECT_TRUE(r.frame_removed);
    EXPECT_EQ(call_import("GetCurrentThread", {}).eax, 0xFFFFFFFEu);
    EXPECT_EQ(call_import("GetCurrentProcessId", {}).eax, static_cast<uint32_t>(getpid()));
    EXPECT_EQ(call_import("GetCurrentThreadId", {}).eax, static_cast<uint32_t>(SDL_GetCurrentThreadID()));
}

TEST_F(ThreadBridges, ExitThreadOnTheMainThreadEndsTheProcess) {
    // In this style gtest runs the test binary again for the child instead of continuing from a
    // bare fork, which suits a process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The call ends the process, so it runs in the child. Both the exit code and the whole stderr
    // text are checked, the pattern being anchored at both ends.
    EXPECT_EXIT(call_import("ExitThread", {3}), ::testing::ExitedWithCode(3),
                "^\\[thread\\] ExitThread\\(3\\) on the main thread: exiting\n$");
}
