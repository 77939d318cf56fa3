// Physics diagnostics on collision records written into guest memory.
#include <gtest/gtest.h>

#include <string>

#include "runtime/crash/phys_diagnostics.h"
#include "runtime/crash/tests/crash_test_support.h"
#include "tests/guest_fixture.h"

namespace {

// The guest records sit 0x1000 bytes apart, all inside the 0x8000 bytes SetUp commits from WORLD
// on. At 96 bytes a triangle, 42 of them fit before they run into COLLIDER.
constexpr uint32_t WORLD = 0x600000;
constexpr uint32_t ENDPOINTS = 0x601000;
constexpr uint32_t TRIANGLES = 0x602000;
constexpr uint32_t COLLIDER = 0x603000;
constexpr uint32_t PAIRS = 0x604000;
// Stands for the return address of a hook's caller. Re-adds are counted by this value, so a test
// adds a small offset to it to get another site.
constexpr uint32_t RET = 0x45D500;

// The time the diagnostics see, in milliseconds. It moves only when a test sets it, so the summary
// interval is tested without waiting.
uint32_t clock_ms;
uint32_t test_clock() { return clock_ms; }

// Builds one collider, a triangle list and a pair tree in guest memory, which the hooks then read
// like the game's own. Each test starts from reset counters and a clock at 0.
class PhysDiagnostics : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        write_test_image();
        commit(WORLD, 0x8000);
        // Variables inherited from the caller's environment would change what the hooks print, so
        // they go before the reset. Tests that set one follow the same order: variable first, then
        // reset.
        for (const char* v : {"TS_PHYS_INVARIANT", "TS_PHYS_CAPTURE", "TS_PROBE_N"}) SDL_unsetenv_unsafe(v);
        phys_reset_for_tests();
        clock_ms = 0;
        phys_set_clock_for_tests(test_clock);
        // The collider at x = 100 with radius 10: [90, 110] on axis 0.
        write_i32(COLLIDER + COLLIDER_POSITION, 100);
        // The position on axis 1, which differs from axis 0 so that a report shows which axis it
        // read (c=-5 against c=100).
        write_i32(COLLIDER + COLLIDER_POSITION + 4, -5);
        write_i32(COLLIDER + COLLIDER_RADIUS, 10);
        // Only axis 0 gets indices, so reports on axis 1 show lo=0 hi=0.
        write_u32(COLLIDER + COLLIDER_LOW_INDEX, 3), write_u32(COLLIDER + COLLIDER_HIGH_INDEX, 4);
    }
    void TearDown() override {
        phys_set_clock_for_tests(nullptr);
        symbols_reset_for_tests();
        GuestTest::TearDown();
    }
    // Triangle i with the interval [lo, hi] on axis 0, listed in the world.
    uint32_t triangle(uint32_t i, int32_t lo, int32_t hi) {
        // Triangle 1 is at 00602060 and triangle 2 at 006020C0, the addresses the expected lines
        // print.
        const uint32_t t = TRIANGLES + 96 * i;
        write_i32(t + TRIANGLE_MIN, lo), write_i32(t + TRIANGLE_MAX, hi);
        // The count becomes i + 1, so triangles must be added from 0 upward; adding a lower i
        // later would drop the ones after it from the list.
        write_u32(WORLD + WORLD_TRIANGLE_COUNT, i + 1);
        write_u32(WORLD + WORLD_X_ENDPOINTS, ENDPOINTS);
        // Two 8-byte endpoints per triangle, each the triangle's address and a byte that is 0 in
        // the first and 1 in the second. They stand in the order of the triangles, not sorted by
        // coordinate.
        write_u32(ENDPOINTS + 16 * i, t), write_u8(ENDPOINTS + 16 * i + 4, 0);
        write_u32(ENDPOINTS + 16 * i + 8, t), write_u8(ENDPOINTS + 16 * i + 12, 1);
        return t;
    }
    // Pair nodes in a chain ordered by address (each new key is above the last).
    void pair(uint32_t i, uint32_t tri, uint8_t bits) {
        const uint32_t node = PAIRS + 24 * i;
        write_u32(node + PAIR_TRIANGLE, tri), write_u8(node + PAIR_BITS, bits);
        // Clearing the links makes node i the end of the chain. Nodes must therefore be written
        // from 0 upward, each once: writing an earlier one again would cut off those behind it.
        write_u32(node + PAIR_ABOVE, 0), write_u32(node + PAIR_BELOW, 0);
        if (i == 0) write_u32(COLLIDER + COLLIDER_PAIR_ROOT, node);
        else write_u32(PAIRS + 24 * (i - 1) + PAIR_ABOVE, node);
    }
    std::string capture(const std::function<void()>& fn) {
        capture_stderr_begin();
        fn();
        return capture_stderr_end();
    }
};

TEST_F(PhysDiagnostics, InvariantJudgesOverlapsAgainstBits) {
    const uint32_t ok = triangle(0, 80, 95);        // overlaps, bit set
    const uint32_t missing = triangle(1, 105, 120); // overlaps, no bit
    const uint32_t stale = triangle(2, 111, 130);   // apart, bit set
    const uint32_t touch_low = triangle(3, 70, 90); // hi = c - r: not judged
    const uint32_t touch_high = triangle(4, 110, 140);  // lo = c + r: not judged
    pair(0, ok, 1), pair(1, stale, 1), pair(2, touch_low, 1);
    (void)missing, (void)touch_high;
    // The second node, reached from the root through the first node's PAIR_ABOVE link, since
    // 006020C0 is above 00602000.
    EXPECT_EQ(phys_find_pair_node(COLLIDER, stale), PAIRS + 24);
    EXPECT_EQ(phys_find_pair_node(COLLIDER, missing), 0u);
    // The two violations are missing and stale. Intervals that only touch [90, 110] pass with the
    // bit set (touch_low, ending at 90) and without it (touch_high, starting at 110).
    EXPECT_EQ(phys_check_invariant(WORLD, COLLIDER, 0, 100, 10, false), 2u);
    const std::string out = capture([] { phys_check_invariant(WORLD, COLLIDER, 0, 100, 10, true); });
    EXPECT_EQ(out, "[inv]   tri 00602060 [105, 120] vs [90, 110]: overlaps, bit missing\n"
                   "[inv]   tri 006020C0 [111, 130] vs [90, 110]: bit set, no overlap\n");
}

TEST_F(PhysDiagnostics, InvariantRunsOnlyWhenAskedAndStopsAtTheFirstViolation) {
    // No pair node is made, so the violation is there during all four sweeps, yet it may be
    // reported only once.
    triangle(0, 105, 120);  // overlaps, bit missing
    const auto sweeps = [] {
        for (int i = 0; i < 4; ++i) phys_sweep_hook(WORLD, COLLIDER, 0, RET);
    };
    EXPECT_EQ(capture(sweeps), "");

    SDL_setenv_unsafe("TS_PHYS_INVARIANT", "1", 1);
    // Also restarts the sweep count; after the four sweeps above, the message would otherwise name
    // a later call than #1.
    phys_reset_for_tests();
    const std::string out = capture(sweeps);
    EXPECT_EQ(count_of(out, "[inv] first violation"), 1) << out;
    EXPECT_TRUE(has(out, "[inv] first violation after sweep call #1: 1 triangles\n"
                         "[inv]   tri 00602000 [105, 120] vs [90, 110]: overlaps, bit missing\n"
                         "[sweep] call #1 world 00600000 col 00603000 axis 0 c=100 r=10 entry lo=3 hi=4 exit lo=3 "
                         "hi=4 events 0\n"))
        << out;
    SDL_unsetenv_unsafe("TS_PHYS_INVARIANT");
}

TEST_F(PhysDiagnostics, ReaddsAreReportedPerSite) {
    const uint32_t tri = triangle(0, 80, 95);
    // Bit n of the pair's bits stands for axis n, so 7 makes an add on axis 0 or axis 1 a re-add.
    pair(0, tri, 7);
    write_u8(COLLIDER + COLLIDER_KIND, KIND_WALL | KIND_FLOOR);
    std::string out = capture([&] { phys_readd_hook(COLLIDER, 0, tri, RET); });
    EXPECT_EQ(out, "[phys] re-add #1 col 00603000 axis 0 tri 00602000 bits 7 -> wall dup floor dup ret 0045D500 "
                   "c=100 r=10 lo=3 hi=4\n");
    // Axis 1: no floor duplicate; a triangle without a set bit is no re-add.
    out = capture([&] {
        phys_readd_hook(COLLIDER, 1, tri, RET);
        // Leaves only the bit of axis 1, so the next add on axis 0 is counted as an add but not
        // reported.
        write_u8(PAIRS + PAIR_BITS, 2);
        phys_readd_hook(COLLIDER, 0, tri, RET);
    });
    EXPECT_EQ(out, "[phys] re-add #2 col 00603000 axis 1 tri 00602000 bits 7 -> wall dup ret 0045D500 c=-5 r=10 "
                   "lo=0 hi=0\n");
    uint32_t n = 0;
    const ReaddSite* sites = phys_sites(&n);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(sites[0].adds, 3u);
    EXPECT_EQ(sites[0].readds, 2u);
    // Two from the first re-add (wall and floor) and one from the second (wall only).
    EXPECT_EQ(sites[0].leaked, 3u);
    EXPECT_EQ(phys_add_count(), 3u);

    // A site prints its first 20 re-adds; all are counted.
    write_u8(PAIRS + PAIR_BITS, 1);
    out = capture([&] {
        for (int i = 0; i < 25; ++i) phys_readd_hook(COLLIDER, 0, tri, RET + 8);
    });
    EXPECT_EQ(count_of(out, "[phys] re-add #"), 20);
    // The 2 re-adds at RET and all 25 at RET + 8, printed or not.
    EXPECT_EQ(phys_readd_count(), 27u);

    // Past 32 sites, re-adds are not counted per site and always print.
    out = capture([&] {
        // RET and RET + 8 already hold two of the 32 places, so the first 30 of these addresses
        // get one and the last 10 do not. 0x600000 gets none either, so its 25 re-adds all print
        // instead of stopping at 20.
        for (uint32_t s = 0; s < 40; ++s) phys_readd_hook(COLLIDER, 0, tri, 0x500000 + s);
        for (int i = 0; i < 25; ++i) phys_readd_hook(COLLIDER, 0, tri, 0x600000);
    });
    phys_sites(&n);
    EXPECT_EQ(n, 32u);
    EXPECT_EQ(count_of(out, "[phys] re-add #"), 40 + 25);
}

TEST_F(PhysDiagnostics, SummaryAtMostEveryTenSeconds) {
    const uint32_t tri = triangle(0, 80, 95);
    pair(0, tri, 1);
    // Both addresses lie in the test image, and the values are the placeholders the summary line
    // names, so it prints them unchanged.
    write_u8(0x4029D8, 0x12), write_u32(0x4029EF, 0x12345678);
    const auto readd_at = [&](uint32_t ms) {
        clock_ms = ms;
        return capture([&] { phys_readd_hook(COLLIDER, 0, tri, RET); });
    };
    EXPECT_FALSE(has(readd_at(4000), "summary"));
    EXPECT_FALSE(has(readd_at(9999), "summary"));
    // Exactly ten seconds after the start is enough. The three adds include the two silent ones
    // before, and no nodes leak because the collider's kind was left unset.
    const std::string first = readd_at(10000);
    EXPECT_TRUE(has(first, "[phys] summary at 10000 ms: 3 adds, 3 re-adds; blitter sites 4029D8=12 4029EF=12345678 "
                           "(placeholders 12 / 12345678 = never patched)\n[phys]   ret 0045D500: 3 adds, 3 re-adds, 0 "
                           "leaked nodes\n"))
        << first;
    EXPECT_FALSE(has(readd_at(15000), "summary"));
    EXPECT_FALSE(has(readd_at(19999), "summary"));
    // The interval runs from the last summary at 10000, while the totals go on from the start: 3 +
    // 3 adds.
    EXPECT_TRUE(has(readd_at(20000), "[phys] summary at 20000 ms: 6 adds"));
    // Adds without a re-add leave nothing pending.
    write_u8(PAIRS + PAIR_BITS, 0);
    // Twenty seconds have passed, but this add is no re-add, so there is nothing new to sum up.
    EXPECT_FALSE(has(readd_at(40000), "summary"));
}

TEST_F(PhysDiagnostics, TracedCallIsPrintedOnceAfterTheFirstReadd) {
    const uint32_t tri = triangle(0, 80, 95);
    pair(0, tri, 1);
    const std::string out = capture([&] {
        phys_sweep_hook(WORLD, COLLIDER, 0x100, RET);  // axis from the low byte only
        phys_step_hook(COLLIDER, 0, 0xAAAA, RET + 1);
        phys_step_hook(0x999000, 0, 0xBBBB, RET + 2);  // another collider: not logged
        write_u32(COLLIDER + COLLIDER_LOW_INDEX, 5);   // the exit indices are read at print time
        phys_readd_hook(COLLIDER, 0, tri, RET + 3);
        // A re-add only marks the trace as wanted; the next sweep prints the call before it and
        // then records its own. Here that is call #1 with its two events, the step (R) and the
        // re-add (A).
        phys_sweep_hook(WORLD, COLLIDER, 0, RET);
        // A second re-add followed by a sweep would print another trace if printing were not
        // limited to once.
        phys_readd_hook(COLLIDER, 0, tri, RET + 3);
        phys_sweep_hook(WORLD, COLLIDER, 0, RET);
        phys_sweep_hook(WORLD, COLLIDER, 0, RET);
    });
    EXPECT_EQ(count_of(out, "[sweep] call #"), 1) << out;
    EXPECT_TRUE(has(out, "[sweep] call #1 world 00600000 col 00603000 axis 0 c=100 r=10 entry lo=3 hi=4 exit lo=5 "
                         "hi=4 events 2\n[sweep]   R 0000AAAA ret 0045D501\n[sweep]   A 00602000 ret 0045D503\n"))
        << out;
    // Calls are still recorded after the one print: this is the fourth sweep.
    EXPECT_EQ(phys_traced_call().call_number, 4u);
}

TEST_F(PhysDiagnostics, ReaddBeforeAnySweepPrintsAnEmptyTrace) {
    const uint32_t tri = triangle(0, 80, 95);
    pair(0, tri, 1);
    const std::string out = capture([&] {
        phys_readd_hook(COLLIDER, 0, tri, RET);
        // This sweep prints the record from before it, which is still blank, so the trace says
        // call #0 and not #1.
        phys_sweep_hook(WORLD, COLLIDER, 0, RET);
    });
    EXPECT_TRUE(has(out, "[sweep] call #0 world 00000000 col 00000000 axis 0 c=0 r=0 entry lo=0 hi=0 exit lo=0 hi=0 "
                         "events 0\n"))
        << out;
}

TEST_F(PhysDiagnostics, EventLogAndTreeSearchAreBounded) {
    phys_sweep_hook(WORLD, COLLIDER, 0, RET);
    // Events past the 4096th are dropped and the count stays there.
    for (int i = 0; i < 5000; ++i) phys_step_hook(COLLIDER, 0, i, RET);
    EXPECT_EQ(phys_traced_call().event_count, 4096u);
    // A pair tree that loops back on itself is searched 4096 steps, then given up.
    pair(0, 0x1000, 1);
    // The node's upper link leads to itself, so a search for a higher key such as 0x2000 would
    // never end without the limit; 0x1000 matches at the first step.
    write_u32(PAIRS + PAIR_ABOVE, PAIRS);
    EXPECT_EQ(phys_find_pair_node(COLLIDER, 0x2000), 0u);
    EXPECT_EQ(phys_find_pair_node(COLLIDER, 0x1000), PAIRS);
    // An axis beyond the three the world has reads no collider field past its end.
    phys_sweep_hook(WORLD, COLLIDER, 200, RET);
    EXPECT_EQ(phys_traced_call().axis, 200u);
    EXPECT_EQ(phys_traced_call().center, 0);
}

TEST_F(PhysDiagnostics, CaptureEndsTheRunThroughTheCrashReporter) {
    const uint32_t tri = triangle(0, 80, 95);
    pair(0, tri, 1);
    const auto trouble = [] {
        // The child gets its variables only after the fork, so the reset has to run there. The
        // triangle and pair written above are inherited with the guest memory.
        phys_reset_for_tests();
        phys_sweep_hook(WORLD, COLLIDER, 0, RET);
        phys_readd_hook(COLLIDER, 0, TRIANGLES, RET);
        // With the capture on, this sweep prints the trace and then faults, so the line after it
        // appears only when the capture is off.
        phys_sweep_hook(WORLD, COLLIDER, 0, RET);
        std::fprintf(stderr, "still running\n");
    };
    ChildResult r = run_child(trouble, {{"TS_PHYS_CAPTURE", "1"}, {"TS_DUMP", "mini"}});
    EXPECT_EQ(r.signal, SIGSEGV) << r.err;
    EXPECT_TRUE(has(r.err, "[sweep] TS_PHYS_CAPTURE: faulting on purpose for a full dump\n\nMorvane port " MORVANE_VERSION
                           "\n\n=== recomp: CRASH (access violation) ===\n"))
        << r.err;
    EXPECT_TRUE(has(r.err, "(guest VA 00000025)")) << r.err;
    EXPECT_TRUE(has(r.err, "\n=== recomp: state at fault ===\n")) << r.err;
    EXPECT_TRUE(has(r.err, " (mini)\n")) << r.err;
    EXPECT_FALSE(has(r.err, "still running")) << r.err;

    // The value 0 counts as off, and the child then leaves through run_child's own exit with code
    // 0. Assigning to r removes the first child's folder.
    r = run_child(trouble, {{"TS_PHYS_CAPTURE", "0"}, {"TS_DUMP", "0"}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.err, "still running\n")) << r.err;
}

TEST_F(PhysDiagnostics, Probes) {
    commit(0x700000, 0x1000);
    // The probe prints the word 4 bytes below eax as its tag: for eax 00700010 that is 0070000C.
    write_u32(0x700000 - 4 + 0x10, 0xBEEF);
    const auto probe = [] {
        register_probe(0x401000, 0x700010, 2, 3, 4, 5, 6, 7, 8);
        // An eax this low points at no committed memory, so the tag is printed as 0 instead of
        // being read.
        register_probe(0x401000, 0x100, 2, 3, 4, 5, 6, 7, 8);
        // One call more than TS_PROBE_N allows, so it prints nothing.
        register_probe(0x401000, 0x700010, 2, 3, 4, 5, 6, 7, 8);
    };
    SDL_setenv_unsafe("TS_PROBE_N", "0", 1);
    EXPECT_EQ(capture(probe), "");
    SDL_setenv_unsafe("TS_PROBE_N", "2", 1);
    phys_reset_for_tests();
    EXPECT_EQ(capture(probe),
              "[probe] 00401000 eax=00700010 ecx=00000002 edx=00000003 ebx=00000004 esp=00000005 ebp=00000006 "
              "esi=00000007 edi=00000008 tag(eax)=BEEF\n"
              "[probe] 00401000 eax=00000100 ecx=00000002 edx=00000003 ebx=00000004 esp=00000005 ebp=00000006 "
              "esi=00000007 edi=00000008 tag(eax)=0\n");
    SDL_unsetenv_unsafe("TS_PROBE_N");
}

}  // namespace
