/*
 * Hands out guest thread-local storage indices and reads or writes the calling thread's value for
 * one. The shared table holds only each index's state and generation, while values live in the
 * thread's own context, stamped with the generation current when they were stored. A read compares
 * the two stamps, so a value from an earlier allocation is ignored.
 */
#include "runtime/kernel/guest_tls.h"

#include <SDL3/SDL.h>

#include <atomic>

#include "runtime/cpu/bridges.h"
#include "runtime/cpu/guest_context.h"
#include "runtime/kernel/sync.h"

namespace {

constexpr uint32_t ERROR_SUCCESS = 0;
constexpr uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;

TlsSlotRow rows[TLS_SLOT_COUNT];
SDL_SpinLock table_lock;

// Values are read and written without the lock, so the row fields are
// accessed as single relaxed atomics.
uint32_t load(uint32_t& field) { return std::atomic_ref<uint32_t>(field).load(std::memory_order_relaxed); }
void store(uint32_t& field, uint32_t v) { std::atomic_ref<uint32_t>(field).store(v, std::memory_order_relaxed); }

}  // namespace

// The range test comes first, so an index from the guest never reads past the table.
uint32_t tls_slot_valid(uint32_t index) { return index < TLS_SLOT_COUNT && load(rows[index].in_use) == 1; }

void guest_tls_reset_for_tests() {
    spin_lock(&table_lock);
    for (TlsSlotRow& row : rows) store(row.in_use, 0), store(row.generation, 0);
    spin_unlock(&table_lock);
}

void imp_TlsAlloc() {
    uint32_t index = TLS_OUT_OF_INDEXES;
    spin_lock(&table_lock);
    for (uint32_t i = 0; i < TLS_SLOT_COUNT; ++i) {
        if (load(rows[i].in_use) == 0) {
            // Raising the generation outdates what threads stored before: a value stamped 1 no
            // longer matches once the index is reallocated as 2.
            store(rows[i].generation, load(rows[i].generation) + 1);
            store(rows[i].in_use, 1);
            index = i;
            break;
        }
    }
    spin_unlock(&table_lock);
    if (index == TLS_OUT_OF_INDEXES) guest().last_error = ERROR_NOT_ENOUGH_MEMORY;
    bridge_return(index, 0);
}

void imp_TlsFree() {
    const uint32_t index = bridge_arg(0);
    spin_lock(&table_lock);
    // Tested under the lock, so of two racing frees of one index only one succeeds.
    const bool valid = tls_slot_valid(index);
    if (valid) store(rows[index].in_use, 0);
    spin_unlock(&table_lock);
    if (!valid) guest().last_error = ERROR_INVALID_PARAMETER;
    bridge_return(valid ? 1 : 0, 1);
}

// Clears the last error on success, as Windows does.
void imp_TlsGetValue() {
    const uint32_t index = bridge_arg(0);
    GuestContext& g = guest();
    uint32_t value = 0;
    if (tls_slot_valid(index)) {
        const GuestTlsSlot& slot = g.tls_slots[index];
        // An allocated index with no value from this generation reads as 0 and still counts as
        // success.
        if (slot.generation == load(rows[index].generation)) value = slot.value;
        g.last_error = ERROR_SUCCESS;
    } else {
        g.last_error = ERROR_INVALID_PARAMETER;
    }
    bridge_return(value, 1);
}

void imp_TlsSetValue() {
    const uint32_t index = bridge_arg(0);
    GuestContext& g = guest();
    if (!tls_slot_valid(index)) {
        g.last_error = ERROR_INVALID_PARAMETER;
        bridge_return(0, 2);
        return;
    }
    g.tls_slots[index] = {load(rows[index].generation), bridge_arg(1)};
    bridge_return(1, 2);
}
