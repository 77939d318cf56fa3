/*
 * Watches a collision sweep from host hooks and reports to stderr when the pair tree stops
 * agreeing with the geometry. The hooks share one static state: the sweep hook opens a trace for a
 * collider, and the step and re-add hooks append events to it while that collider stays the traced
 * one. A sweep's result can only be judged at the entry of the next one, so the sweep hook first
 * dumps and checks the previous trace and only then overwrites it. The re-add hook also keeps
 * totals per return address and merely requests a dump, which the next sweep entry prints.
 */
#include "runtime/crash/phys_diagnostics.h"

#include <SDL3/SDL.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "runtime/crash/crash_report.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/startup/setting_notes.h"

// The window side's milliseconds since it started; weak, so that the
// diagnostics link without it and fall back to SDL's own clock.
uint32_t ticks_since_start() __attribute__((weak));

namespace {

constexpr uint32_t MAX_EVENTS = 4096;
constexpr uint32_t MAX_SITES = 32;
constexpr uint32_t MAX_TREE_STEPS = 4096;
constexpr uint32_t AXES = 3;
constexpr uint32_t INVARIANT_LINES = 8;
constexpr uint32_t SITE_PRINTED_READDS = 20;
constexpr uint32_t SUMMARY_INTERVAL_MS = 10000;
constexpr int32_t DEFAULT_PROBE_LINES = 300;
constexpr uint32_t BLITTER_BYTE_SITE = 0x4029D8;
constexpr uint32_t BLITTER_DWORD_SITE = 0x4029EF;

// Everything the hooks remember between calls. Value-initialising it gives the starting state:
// zeros, apart from the three fields that start at -1.
struct PhysState {
    uint32_t sweep_counter;
    SweepTrace traced;
    SweepEvent events[MAX_EVENTS];
    // Requested by a re-add or a violation; once made, re-adds cause no further dump.
    bool dump_requested, dump_made;
    bool violation_found;
    // -1 means the setting has not been read yet, then 0 is off and 1 is on; capture works the
    // same way.
    int32_t invariant = -1;
    int32_t capture = -1;
    uint32_t adds, readds;
    bool summary_pending;
    uint32_t last_summary;
    ReaddSite sites[MAX_SITES];
    uint32_t site_count;
    // -1 until the first probe reads its setting, then the number of lines left, stopping at 0.
    int32_t probe_countdown = -1;
};
PhysState state;
// Kept outside PhysState, so phys_reset_for_tests leaves a test's clock in place.
uint32_t (*test_clock)();

uint32_t now_ms() {
    if (test_clock) return test_clock();
    // A weak function that was not linked in has a null address, which is what this tests.
    if (ticks_since_start) return ticks_since_start();
    return static_cast<uint32_t>(SDL_GetTicks());
}

// On when the value begins with "1"; a value that begins with neither "1"
// nor "0" is named once and leaves the switch off.
bool setting_is_one(const char* name) {
    const char* v = SDL_getenv(name);
    if (v && *v && v[0] != '1' && v[0] != '0') note_unreadable_setting(name, v, "1 (on) or 0 (off)", "off");
    return v && v[0] == '1';
}

// Positions and endpoint indices exist for the three axes only; a larger
// axis value reads as 0 rather than beyond the collider.
int32_t position_on(uint32_t collider, uint32_t axis) {
    return axis < AXES ? read_i32(collider + COLLIDER_POSITION + 4 * axis) : 0;
}
// Low and high indices interleave at 20/24, 28/32 and 36/40; axis 3 would land on the pair root at
// 44.
uint32_t low_index(uint32_t collider, uint32_t axis) {
    return axis < AXES ? read_u32(collider + COLLIDER_LOW_INDEX + 8 * axis) : 0;
}
uint32_t high_index(uint32_t collider, uint32_t axis) {
    return axis < AXES ? read_u32(collider + COLLIDER_HIGH_INDEX + 8 * axis) : 0;
}

// Keeps only events of the traced collider, and drops those past MAX_EVENTS, so a dump shows the
// earliest ones.
void log_event(uint32_t collider, char kind, uint32_t value, uint32_t return_address) {
    SweepTrace& t = state.traced;
    if (collider != t.collider || t.event_count >= MAX_EVENTS) return;
    state.events[t.event_count++] = {kind, value, return_address};
}

}  // namespace

void phys_sweep_hook(uint32_t world, uint32_t collider, uint32_t axis_register, uint32_t) {
    // Only the low byte of the register carries the axis: 0x12345601 means axis 1.
    const uint32_t axis = axis_register & 0xFF;
    // The previous call's events are complete by now, and its trace is still intact. The flag is
    // set before printing because the print may end the run.
    if (state.dump_requested && !state.dump_made) {
        state.dump_made = true;
        phys_print_sweep();
    }
    if (state.invariant < 0) state.invariant = setting_is_one("TS_PHYS_INVARIANT") ? 1 : 0;
    const SweepTrace& t = state.traced;
    // Needs an earlier sweep to judge and an axis that has triangle bounds. After the first
    // violation the check, a walk over the whole endpoint list, is not run again.
    if (state.invariant == 1 && !state.violation_found && t.collider && t.axis < AXES) {
        const uint32_t n = phys_check_invariant(t.world, t.collider, t.axis, t.center, t.radius, false);
        if (n > 0) {
            state.violation_found = true;
            std::fprintf(stderr, "[inv] first violation after sweep call #%u: %u triangles\n", t.call_number, n);
            // Same walk again, this time printing the first few offending triangles.
            phys_check_invariant(t.world, t.collider, t.axis, t.center, t.radius, true);
            state.dump_requested = state.dump_made = true;
            phys_print_sweep();
        }
    }
    // The same object as t above, so nothing may read the previous trace from here on.
    SweepTrace& next = state.traced;
    next.call_number = ++state.sweep_counter;
    next.world = world;
    next.collider = collider;
    next.axis = axis;
    next.center = position_on(collider, axis);
    next.radius = read_i32(collider + COLLIDER_RADIUS);
    next.entry_lo = low_index(collider, axis);
    next.entry_hi = high_index(collider, axis);
    next.event_count = 0;
}

void phys_step_hook(uint32_t collider, uint32_t, uint32_t value, uint32_t return_address) {
    log_event(collider, 'R', value, return_address);
}

// Walks the collider's tree by unsigned triangle address and returns the node, or 0 when there is
// none. The step limit makes a damaged tree with a cycle end as not found.
uint32_t phys_find_pair_node(uint32_t collider, uint32_t triangle) {
    uint32_t node = read_u32(collider + COLLIDER_PAIR_ROOT);
    for (uint32_t steps = 0; steps < MAX_TREE_STEPS; ++steps) {
        if (node == 0) return 0;
        const uint32_t key = read_u32(node + PAIR_TRIANGLE);
        if (key == triangle) return node;
        node = read_u32(node + (triangle > key ? PAIR_ABOVE : PAIR_BELOW));
    }
    return 0;
}

// Counts triangles whose bit for this axis disagrees with the interval test. With c=100 and r=10
// the collider spans 90 to 110: a triangle at [105, 120] must have its bit set, one at [120, 130]
// must not, and one at [110, 130] is skipped as touching.
uint32_t phys_check_invariant(uint32_t world, uint32_t collider, uint32_t axis, int32_t c, int32_t r, bool print) {
    const uint32_t n = read_u32(world + WORLD_TRIANGLE_COUNT);
    const uint32_t endpoints = read_u32(world + WORLD_X_ENDPOINTS);
    // The collider's interval in 64 bits: c +- r cannot wrap.
    const int64_t low = int64_t{c} - r, high = int64_t{c} + r;
    uint32_t wrong = 0;
    for (uint64_t i = 0; i < 2 * uint64_t{n}; ++i) {
        const uint32_t e = endpoints + static_cast<uint32_t>(i) * ENDPOINT_SIZE;
        // Each triangle has two entries in the x list; taking the minimum end visits it once,
        // whichever axis is checked.
        if (read_u8(e + ENDPOINT_IS_MAX) != 0) continue;
        const uint32_t t = read_u32(e + ENDPOINT_TRIANGLE);
        const int32_t lo = read_i32(t + TRIANGLE_MIN + 4 * axis);
        const int32_t hi = read_i32(t + TRIANGLE_MAX + 4 * axis);
        if (lo == high || hi == low) continue;  // touching intervals are not judged
        const bool overlap = lo < high && low < hi;
        const uint32_t node = phys_find_pair_node(collider, t);
        // A triangle without a node counts as having its bit clear.
        const bool bit = node && ((read_u8(node + PAIR_BITS) >> axis) & 1u);
        if (overlap == bit) continue;
        if (print && wrong < INVARIANT_LINES)
            std::fprintf(stderr, "[inv]   tri %08X [%d, %d] vs [%d, %d]: %s\n", t, lo, hi, static_cast<int32_t>(low),
                         static_cast<int32_t>(high), overlap ? "overlaps, bit missing" : "bit set, no overlap");
        ++wrong;
    }
    return wrong;
}

// Looks the address up and adds a zeroed entry if it is new, so a lookup can grow the table.
// Returns -1 once the table is full; callers must test for that before indexing.
int32_t phys_find_site(uint32_t return_address) {
    for (uint32_t i = 0; i < state.site_count; ++i)
        if (state.sites[i].return_address == return_address) return static_cast<int32_t>(i);
    if (state.site_count == MAX_SITES) return -1;
    state.sites[state.site_count] = {return_address, 0, 0, 0};
    return static_cast<int32_t>(state.site_count++);
}

// Runs before the add takes effect, so a bit already set in the node marks a re-add.
void phys_readd_hook(uint32_t collider, uint32_t axis_register, uint32_t triangle, uint32_t return_address) {
    const uint32_t axis = axis_register & 0xFF;
    log_event(collider, 'A', triangle, return_address);
    const int32_t site = phys_find_site(return_address);
    ++state.adds;
    if (site >= 0) ++state.sites[site].adds;
    const uint32_t node = phys_find_pair_node(collider, triangle);
    // An axis above 7 has no bit in the byte; 0 avoids an oversized shift and never counts as a
    // re-add.
    const uint32_t bit = axis <= 7 ? 1u << axis : 0;
    const uint32_t bits = node ? read_u8(node + PAIR_BITS) : 0;
    if (node && (bits & bit)) {
        const uint8_t kind = read_u8(collider + COLLIDER_KIND);
        // A wall duplicate needs all three axis bits set; a floor duplicate needs bits 0 and 2 and
        // an axis other than 1. A collider of both kinds with bits 7 on axis 0 adds 2 to leaked,
        // on axis 1 only 1.
        const bool wall = (kind & KIND_WALL) && (bits & 7) == 7;
        const bool floor = (kind & KIND_FLOOR) && axis != 1 && (bits & 5) == 5;
        ++state.readds;
        state.summary_pending = true;
        state.dump_requested = true;
        if (site >= 0) {
            state.sites[site].readds++;
            state.sites[site].leaked += (wall ? 1 : 0) + (floor ? 1 : 0);
        }
        // A site's 21st re-add is still counted but no longer printed; re-adds without a table
        // entry are always printed.
        if (site < 0 || state.sites[site].readds <= SITE_PRINTED_READDS)
            std::fprintf(stderr, "[phys] re-add #%u col %08X axis %u tri %08X bits %X ->%s%s ret %08X c=%d r=%d lo=%u hi=%u\n",
                         state.readds, collider, axis, triangle, bits, wall ? " wall dup" : "", floor ? " floor dup" : "",
                         return_address, position_on(collider, axis), read_i32(collider + COLLIDER_RADIUS),
                         low_index(collider, axis), high_index(collider, axis));
    }
    const uint32_t now = now_ms();
    // Tested on every add, so a pending re-add is reported by a later plain add too. Unsigned
    // subtraction survives the clock wrapping: from 0xFFFFF000 to 0x2000 is 12288 ms. As
    // last_summary starts at 0, nothing prints before the clock reaches 10000.
    if (state.summary_pending && now - state.last_summary >= SUMMARY_INTERVAL_MS) {
        state.last_summary = now;
        state.summary_pending = false;
        phys_summary();
    }
}

void phys_summary() {
    std::fprintf(stderr,
                 "[phys] summary at %u ms: %u adds, %u re-adds; blitter sites 4029D8=%02X 4029EF=%08X (placeholders 12 "
                 "/ 12345678 = never patched)\n",
                 now_ms(), state.adds, state.readds, read_u8(BLITTER_BYTE_SITE), read_u32(BLITTER_DWORD_SITE));
    for (uint32_t i = 0; i < state.site_count; ++i)
        std::fprintf(stderr, "[phys]   ret %08X: %u adds, %u re-adds, %u leaked nodes\n", state.sites[i].return_address,
                     state.sites[i].adds, state.sites[i].readds, state.sites[i].leaked);
}

// Prints the trace with the exit indices read from the collider as it stands now, so it must run
// before another sweep moves them.
void phys_print_sweep() {
    const SweepTrace& t = state.traced;
    // A re-add before any sweep call leaves no collider to read back.
    const uint32_t exit_lo = t.collider ? low_index(t.collider, t.axis) : 0;
    const uint32_t exit_hi = t.collider ? high_index(t.collider, t.axis) : 0;
    std::fprintf(stderr,
                 "[sweep] call #%u world %08X col %08X axis %u c=%d r=%d entry lo=%u hi=%u exit lo=%u hi=%u events %u\n",
                 t.call_number, t.world, t.collider, t.axis, t.center, t.radius, t.entry_lo, t.entry_hi, exit_lo,
                 exit_hi, t.event_count);
    for (uint32_t i = 0; i < t.event_count; ++i)
        std::fprintf(stderr, "[sweep]   %c %08X ret %08X\n", state.events[i].kind, state.events[i].value,
                     state.events[i].return_address);
    std::fflush(stderr);
    if (state.capture < 0) state.capture = setting_is_one("TS_PHYS_CAPTURE") ? 1 : 0;
    if (state.capture != 1) return;
    std::fprintf(stderr, "[sweep] TS_PHYS_CAPTURE: faulting on purpose for a full dump\n");
    // Flushed before the fault so the dump above is not lost with the process.
    std::fflush(stderr);
    crash_fault_on_purpose();
}

void register_probe(uint32_t va, uint32_t eax, uint32_t ecx, uint32_t edx, uint32_t ebx, uint32_t esp, uint32_t ebp,
                    uint32_t esi, uint32_t edi) {
    if (state.probe_countdown < 0) {
        const char* v = SDL_getenv("TS_PROBE_N");
        if (v && *v && !is_plain_u32(v)) {
            note_unreadable_setting("TS_PROBE_N", v, "a whole number of lines", "using 300");
            v = nullptr;
        }
        const long lines = v ? std::strtol(v, nullptr, 10) : DEFAULT_PROBE_LINES;
        // Clamped because the countdown is signed: 3000000000 becomes 2147483647.
        state.probe_countdown = lines > INT32_MAX ? INT32_MAX : static_cast<int32_t>(lines);
        if (state.probe_countdown < 0) state.probe_countdown = 0;
    }
    if (state.probe_countdown == 0) return;
    --state.probe_countdown;
    // The word just below eax is read only when eax is at least 0x10000; smaller values are taken
    // as plain numbers and show a tag of 0.
    std::fprintf(stderr,
                 "[probe] %08X eax=%08X ecx=%08X edx=%08X ebx=%08X esp=%08X ebp=%08X esi=%08X edi=%08X tag(eax)=%X\n", va,
                 eax, ecx, edx, ebx, esp, ebp, esi, edi, eax >= 0x10000 ? read_u32(eax - 4) : 0u);
}

// A reference to the live trace: the next sweep hook changes what it shows.
const SweepTrace& phys_traced_call() { return state.traced; }
uint32_t phys_readd_count() { return state.readds; }
uint32_t phys_add_count() { return state.adds; }
// Points into the live table; only the first count entries are filled.
const ReaddSite* phys_sites(uint32_t* count) {
    *count = state.site_count;
    return state.sites;
}

void phys_reset_for_tests() { state = PhysState{}; }
void phys_set_clock_for_tests(uint32_t (*clock)()) { test_clock = clock; }
