/*
 * Expands one bridge list twice, so row i and name i match, and handles bridges' stdcall frames.
 */
#include "runtime/cpu/bridges.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/cpu/guest_context.h"
#include "runtime/memory/guest_memory.h"

const BridgeRow bridge_table[BRIDGE_COUNT] = {
#define BRIDGE(slot, name, args) {slot, imp_##name},
#include "runtime/cpu/bridge_list.h"
#undef BRIDGE
};

const char* const bridge_names[BRIDGE_COUNT] = {
#define BRIDGE(slot, name, args) "imp_" #name,
#include "runtime/cpu/bridge_list.h"
#undef BRIDGE
};

// Call before removing the frame: esp must still point at the return address.
uint32_t bridge_arg(uint32_t i) { return read_u32(guest().esp + 4 + 4 * i); }

void bridge_return(uint32_t eax, uint32_t n) {
    GuestContext& g = guest();
    g.eax = eax;
    // With n = 2, esp rises by 12.
    g.esp += 4 + 4 * n;
}

void bridge_pop(uint32_t n) { guest().esp += 4 + 4 * n; }
