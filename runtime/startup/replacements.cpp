/*
 * Keeps two tables keyed by guest address: a sorted vector of installed replacements, and an array
 * of the guest functions' own bodies. The wrapper for an address asks replacement_dispatch and
 * runs the own body when that returns 0. reference_call raises reference_depth in the guest
 * context, which makes dispatch return 0 until the call is over.
 */
#include "runtime/startup/replacements.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "runtime/cpu/guest_context.h"
#include "runtime/startup/fatal.h"

const uint32_t replaceable_addresses[REPLACEABLE_COUNT] = {
    0x4018E4, 0x401935, 0x40368B, 0x403BCD, 0x417E18, 0x417E7E, 0x417EB9, 0x417EEE, 0x417F19,
    0x417F80, 0x417FE7, 0x418060, 0x41D2CF, 0x41F9BA, 0x41F9DB, 0x42665A, 0x4268AC, 0x427B8C,
    0x42E8B1, 0x4368A1, 0x436AB6, 0x459320, 0x4593A4, 0x45C278, 0x45FD36, 0x465C80, 0x47E498,
};

namespace {

struct ReplacementRow {
    uint32_t guest_va;
    LiftedFn fn;
};

// Sorted by guest_va, at most one row per address.
std::vector<ReplacementRow>& registry() {
    static std::vector<ReplacementRow> rows;
    return rows;
}

// Own bodies, parallel to replaceable_addresses; zero-initialised before any
// static constructor registers into it.
LiftedFn own_bodies[REPLACEABLE_COUNT];

// The binary search needs the address table in ascending order. 0x401935 gives 1; 0x401936 lands
// on 0x40368B, which differs, so it gives -1.
int replaceable_index(uint32_t va) {
    const uint32_t* end = replaceable_addresses + REPLACEABLE_COUNT;
    const uint32_t* it = std::lower_bound(replaceable_addresses, end, va);
    return it != end && *it == va ? static_cast<int>(it - replaceable_addresses) : -1;
}

}  // namespace

// Returns 1 or aborts. LIFTED_REPLACEABLE calls it from a static initialiser, so a clash ends the
// program before main.
int replaceable_register(uint32_t va, LiftedFn body) {
    const int i = replaceable_index(va);
    if (i < 0 || own_bodies[i]) {
        report_fatal("FATAL: 0x%08X is not a free replaceable address\n", va);
        std::abort();
    }
    own_bodies[i] = body;
    return 1;
}

int replacement_install(uint32_t va, LiftedFn fn) {
    if (va == 0 || !fn || guest().reference_depth != 0) return 0;
    auto& rows = registry();
    auto it = std::lower_bound(rows.begin(), rows.end(), va,
                               [](const ReplacementRow& r, uint32_t v) { return r.guest_va < v; });
    if (it != rows.end() && it->guest_va == va) return 0;  // never overwritten
    // Inserting at the lower bound keeps the rows sorted, which the searches here and in
    // replacement_dispatch rely on.
    rows.insert(it, {va, fn});
    return 1;
}

int replacement_dispatch(uint32_t va) {
    const auto& rows = registry();
    if (guest().reference_depth != 0 || rows.empty()) return 0;
    auto it = std::lower_bound(rows.begin(), rows.end(), va,
                               [](const ReplacementRow& r, uint32_t v) { return r.guest_va < v; });
    if (it == rows.end() || it->guest_va != va) return 0;
    it->fn();
    return 1;
}

LiftedFn original_body_for(uint32_t va) {
    const int i = replaceable_index(va);
    return i < 0 ? nullptr : own_bodies[i];
}

void reference_call(LiftedFn fn) {
    if (!fn) runtime_fatal("reference call without an original function");
    GuestContext& g = guest();
    // A count, not a flag: a nested reference call returns with it still at 1, so the outer one
    // goes on bypassing replacements.
    g.reference_depth += 1;
    fn();
    g.reference_depth -= 1;
}

void replacements_clear() {
    if (guest().reference_depth != 0) runtime_fatal("replacements cleared inside a reference call");
    registry().clear();
}
