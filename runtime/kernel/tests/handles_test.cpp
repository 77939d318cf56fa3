// The handle table through CloseHandle and the bridges that create handles.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <vector>

#include "runtime/memory/guest_memory.h"
#include "runtime/kernel/handles.h"
#include "runtime/kernel/threads.h"
#include "runtime/kernel/tests/kernel_fixture.h"

namespace {

using Handles = KernelTest;

// A manual-reset, unsignalled, unnamed event: the simplest object that takes up a row.
uint32_t new_event() { return call_import("CreateEventA", {0, 1, 0, 0}).eax; }

}  // namespace

TEST_F(Handles, FirstFitFromTheLowestRow) {
    const uint32_t a = new_event();
    // Row n has the value 0x1000 + 4 * n. The first handle is row 1, so 0x1000 itself is never
    // handed out.
    EXPECT_EQ(a, 0x1004u);
    EXPECT_EQ(new_event(), 0x1008u);
    guest().last_error = 0;
    ImportResult r = call_import("CloseHandle", {a});
    EXPECT_EQ(r.eax, 1u);
    EXPECT_EQ(r.last_error, 0u);
    EXPECT_TRUE(r.frame_removed);
    EXPECT_EQ(new_event(), 0x1004u);  // a closed handle's value comes back first
    EXPECT_EQ(call_import("CloseHandle", {0x1008}).eax, 1u);
    r = call_import("CloseHandle", {0x1008});  // twice
    EXPECT_EQ(r.eax, 0u);
    // Error 6 is the invalid handle error; the first close had already emptied the row.
    EXPECT_EQ(r.last_error, 6u);
}

TEST_F(Handles, ValuesOutsideTheTableAreInvalidEverywhere) {
    new_event();  // 0x1004 is live, the others are not
    // 0x1005..0x1007 fall in the live row of 0x1004 but are no handle of it.
    for (uint32_t v : {0x1000u, 0x1002u, 0x0FFCu, 0x2000u, 0u, 0xFFFFFFFFu, 0x1008u, 0x1005u, 0x1006u, 0x1007u,
                       0x1003u}) {
        EXPECT_EQ(handle_index(v), -1) << std::hex << v;
        EXPECT_EQ(handle_type(v), 0u);
        EXPECT_EQ(handle_get_object(v, 0), nullptr);
        EXPECT_EQ(handle_get_ref(v, HANDLE_FILE), nullptr);
        EXPECT_EQ(handle_get_waitable(v, 0), nullptr);
        // Cleared in each round, so the 6 must come from this very close.
        guest().last_error = 0;
        const ImportResult r = call_import("CloseHandle", {v});
        EXPECT_EQ(r.eax, 0u) << std::hex << v;
        EXPECT_EQ(r.last_error, 6u);
        EXPECT_TRUE(r.frame_removed);
    }
    // Had a close rounded 0x1005 down to its row, the event would be gone by now.
    EXPECT_EQ(handle_type(0x1004), static_cast<uint32_t>(HANDLE_EVENT));  // none of them closed it
    // A successful lookup takes a reference, which must be given back or the object outlives its
    // handle.
    WaitableObject* w = handle_get_waitable(0x1004, HANDLE_EVENT);
    EXPECT_NE(w, nullptr);
    if (w) waitable_release(w);
    EXPECT_EQ(call_import("WaitForSingleObject", {0x1005, 0}).eax, 0xFFFFFFFFu);  // WAIT_FAILED
}

TEST_F(Handles, AFullTableFailsTheCreatorsAndRecoversOneValue) {
    std::vector<uint32_t> handles;
    // Rows 1 to 1023 are usable, so the last value is 0x1000 + 4 * 1023 = 0x1FFC.
    for (int i = 0; i < 1023; ++i) handles.push_back(new_event());
    EXPECT_EQ(handles.back(), 0x1FFCu);
    capture_stderr_begin();
    ImportResult r = call_import("CreateEventA", {0, 0, 0, 0});
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.last_error, 8u);
    guest().last_error = 0;
    // The guest's thread id cell starts with a marker, because a failed CreateThread must still
    // overwrite it with 0.
    write_u32(SCRATCH, 0xAAAA);
    r = call_import("CreateThread", {0, 0, 0xE0000000, 0, 0, SCRATCH});
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.last_error, 8u);
    EXPECT_EQ(read_u32(SCRATCH), 0u);  // the thread id
    guest().last_error = 0;
    // -11 asks for standard output. Its handle is made on first use, so it needs a row too and
    // fails here.
    EXPECT_EQ(call_import("GetStdHandle", {static_cast<uint32_t>(-11)}).eax, 0u);
    // One line for each of the three failed creators.
    EXPECT_EQ(capture_stderr_end(), "[handles] table full\n[handles] table full\n[handles] table full\n");

    EXPECT_EQ(call_import("CloseHandle", {0x1100}).eax, 1u);
    // The failure was not remembered as the cached handle. The only free row is the one just
    // closed, so the new handle is 0x1100.
    EXPECT_EQ(call_import("GetStdHandle", {static_cast<uint32_t>(-11)}).eax, 0x1100u);  // tried again
    // The list still contains 0x1100, which is now the console's handle; closing that one succeeds
    // without removing it.
    for (uint32_t h : handles) call_import("CloseHandle", {h});
}

TEST_F(Handles, ConsoleHandlesAreNeverClosed) {
    const uint32_t out = call_import("GetStdHandle", {static_cast<uint32_t>(-11)}).eax;
    EXPECT_EQ(call_import("GetStdHandle", {static_cast<uint32_t>(-11)}).eax, out);  // cached
    const uint32_t in = call_import("GetStdHandle", {static_cast<uint32_t>(-10)}).eax;
    const uint32_t err = call_import("GetStdHandle", {static_cast<uint32_t>(-12)}).eax;
    EXPECT_EQ(call_import("GetStdHandle", {7}).eax, err);  // anything else is the error stream
    // The console objects are the small numbers 1, 2 and 3 for input, output and error, stored as
    // pointers. They are tags and must not be dereferenced.
    EXPECT_EQ(handle_get_object(in, HANDLE_CONSOLE), reinterpret_cast<void*>(1));
    EXPECT_EQ(handle_get_object(out, HANDLE_CONSOLE), reinterpret_cast<void*>(2));
    EXPECT_EQ(handle_get_object(err, HANDLE_CONSOLE), reinterpret_cast<void*>(3));
    // The close reports success to the guest, yet the row stays, so the cached handle remains
    // usable.
    EXPECT_EQ(call_import("CloseHandle", {out}).eax, 1u);
    EXPECT_EQ(handle_type(out), static_cast<uint32_t>(HANDLE_CONSOLE));
    EXPECT_EQ(handle_get_object(out, HANDLE_CONSOLE), reinterpret_cast<void*>(2));
}

TEST_F(Handles, TypedLookupsTakeReferencesOfTheirKindOnly) {
    // A file object as the file bridges lay it out: its count comes first.
    SDL_AtomicInt file_count;
    // The slot takes over this one reference instead of adding its own. If the count fell to 0,
    // the owner's code would try to free a variable on the stack, so the reference taken below is
    // kept on purpose.
    SDL_SetAtomicInt(&file_count, 1);
    const uint32_t file = handle_alloc(&file_count, HANDLE_FILE);
    SDL_AtomicInt list_count;  // one more than the slot's, so the close frees nothing
    SDL_SetAtomicInt(&list_count, 2);
    const uint32_t list = handle_alloc(&list_count, HANDLE_FIND_LIST);
    capture_stderr_begin();
    // Created suspended, so the thread does not start running its procedure during the lookups.
    const uint32_t thread = call_import("CreateThread", {0, 0, 0xE0000000, 0, CREATE_SUSPENDED, 0}).eax;
    capture_stderr_end();
    const uint32_t event = new_event();

    EXPECT_EQ(handle_get_ref(file, HANDLE_FILE), &file_count);
    EXPECT_EQ(SDL_GetAtomicInt(&file_count), 2);
    // A lookup of the wrong kind must not count either: the list's final count of 1 at the end
    // depends on it.
    EXPECT_EQ(handle_get_ref(list, HANDLE_FILE), nullptr);
    // Type 0 is no wildcard here, although handle_get_waitable accepts it for any waitable object.
    EXPECT_EQ(handle_get_ref(file, 0), nullptr);  // files and find lists only
    EXPECT_EQ(handle_get_ref(event, HANDLE_EVENT), nullptr);
    EXPECT_EQ(handle_get_waitable(thread, HANDLE_EVENT), nullptr);
    EXPECT_EQ(handle_get_waitable(file, 0), nullptr);
    WaitableObject* w = handle_get_waitable(thread, 0);
    ASSERT_NE(w, nullptr);
    // One reference is the slot's and one is the lookup's.
    EXPECT_EQ(SDL_GetAtomicInt(&w->refcount), 2);
    waitable_release(w);
    w = handle_get_waitable(event, HANDLE_EVENT);
    ASSERT_NE(w, nullptr);
    waitable_release(w);

    // Closing gives the slot's reference back to the owner.
    EXPECT_EQ(call_import("CloseHandle", {file}).eax, 1u);
    // 1 at the start, plus 1 for the lookup, minus 1 for the slot.
    EXPECT_EQ(SDL_GetAtomicInt(&file_count), 1);
    EXPECT_EQ(call_import("CloseHandle", {list}).eax, 1u);
    EXPECT_EQ(SDL_GetAtomicInt(&list_count), 1);
    EXPECT_EQ(call_import("CloseHandle", {thread}).eax, 1u);
    EXPECT_EQ(call_import("CloseHandle", {event}).eax, 1u);
}
