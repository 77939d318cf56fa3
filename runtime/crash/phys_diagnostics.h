// Physics diagnostics: host hooks that three lifted functions of the
// collision world call on entry (sweep_axis, sweep_update_pair, sweep_readd).
// They trace one sweep call at a time with its pair updates and re-adds,
// check the overlap bits against the real interval overlaps after every sweep
// call (TS_PHYS_INVARIANT=1), report re-adds of a triangle whose bit is
// already set, count re-adds per guest call site, print a summary at most
// every 10 seconds, and with TS_PHYS_CAPTURE=1 end the run through the crash
// reporter at the first trouble. Output goes to stderr; the hooks never
// change guest state.
// Thread-safety: none; the hooks' state has no lock and is meant for one
// thread at a time.
#pragma once

#include <cstdint>

// Guest records read here, by field offset.
inline constexpr uint32_t WORLD_TRIANGLE_COUNT = 0;
inline constexpr uint32_t WORLD_X_ENDPOINTS = 4;  // 2n entries of 8 bytes
inline constexpr uint32_t ENDPOINT_SIZE = 8;
inline constexpr uint32_t ENDPOINT_TRIANGLE = 0;
inline constexpr uint32_t ENDPOINT_IS_MAX = 4;  // byte: 0 = the triangle's minimum end
inline constexpr uint32_t COLLIDER_POSITION = 0;  // + 4 x axis, i32
inline constexpr uint32_t COLLIDER_RADIUS = 12;
inline constexpr uint32_t COLLIDER_KIND = 16;     // byte
inline constexpr uint32_t COLLIDER_LOW_INDEX = 20;   // + 8 x axis
inline constexpr uint32_t COLLIDER_HIGH_INDEX = 24;  // + 8 x axis
inline constexpr uint32_t COLLIDER_PAIR_ROOT = 44;
inline constexpr uint32_t TRIANGLE_MIN = 72;  // + 4 x axis, i32
inline constexpr uint32_t TRIANGLE_MAX = 84;  // + 4 x axis, i32
inline constexpr uint32_t PAIR_TRIANGLE = 0;
inline constexpr uint32_t PAIR_BITS = 4;   // byte, bit a = overlapping on axis a
inline constexpr uint32_t PAIR_ABOVE = 8;  // followed when the triangle is above the key
inline constexpr uint32_t PAIR_BELOW = 12;
inline constexpr uint8_t KIND_WALL = 0x4;
inline constexpr uint8_t KIND_FLOOR = 0x8;

struct SweepTrace {
    uint32_t call_number;
    uint32_t world;
    uint32_t collider;  // 0 until the first sweep call
    uint32_t axis;
    int32_t center;
    int32_t radius;
    uint32_t entry_lo, entry_hi;
    uint32_t event_count;
};

struct SweepEvent {
    char kind;  // 'R' pair update, 'A' re-add
    uint32_t value;
    uint32_t return_address;
};

struct ReaddSite {
    uint32_t return_address;
    uint32_t adds;
    uint32_t readds;
    uint32_t leaked;
};

void phys_sweep_hook(uint32_t world, uint32_t collider, uint32_t axis, uint32_t return_address);
void phys_step_hook(uint32_t collider, uint32_t ignored, uint32_t value, uint32_t return_address);
void phys_readd_hook(uint32_t collider, uint32_t axis, uint32_t triangle, uint32_t return_address);

uint32_t phys_check_invariant(uint32_t world, uint32_t collider, uint32_t axis, int32_t center, int32_t radius,
                              bool print);
uint32_t phys_find_pair_node(uint32_t collider, uint32_t triangle);
void phys_print_sweep();
int32_t phys_find_site(uint32_t return_address);
void phys_summary();

// Temporary instrumentation of lifted code: one "[probe]" line per call while
// TS_PROBE_N (default 300) lasts.
void register_probe(uint32_t va, uint32_t eax, uint32_t ecx, uint32_t edx, uint32_t ebx, uint32_t esp, uint32_t ebp,
                    uint32_t esi, uint32_t edi);

// Tests: the traced call, counters and site table as they stand.
const SweepTrace& phys_traced_call();
uint32_t phys_readd_count();
uint32_t phys_add_count();
const ReaddSite* phys_sites(uint32_t* count);
// Tests: everything back to its start (settings unread), and a clock in
// place of the window side's milliseconds since start (null: that clock).
void phys_reset_for_tests();
void phys_set_clock_for_tests(uint32_t (*clock)());
