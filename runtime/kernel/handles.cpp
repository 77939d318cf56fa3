/*
 * Maps guest handle values to typed rows and manages the references those rows own. Changes to
 * rows happen under the table lock, while the plain lookups read without it and may be out of date
 * at once. Code that keeps using an object takes its own reference through handle_get_ref or
 * handle_get_waitable, which find the row and raise the count in one locked step. handle_close
 * empties the row under the lock and releases the object afterwards.
 */
#include "runtime/kernel/handles.h"

#include <SDL3/SDL.h>

#include <atomic>
#include <cstdio>

#include "runtime/cpu/bridges.h"
#include "runtime/cpu/guest_context.h"
#include "runtime/kernel/sync.h"
#include "runtime/kernel/threads.h"

HandleSlot handle_rows[HANDLE_ROWS];

namespace {

HandleSlot (&table)[HANDLE_ROWS] = handle_rows;
SDL_SpinLock table_lock;

// Rows are read without the lock by the kind tests, so every access to a
// row's fields is a single relaxed atomic one.
uint32_t row_type(uint32_t row) {
    return std::atomic_ref<uint32_t>(table[row].type).load(std::memory_order_relaxed);
}
void* row_object(uint32_t row) {
    return std::atomic_ref<void*>(table[row].object).load(std::memory_order_relaxed);
}
// The two stores are separate, so a reader without the lock may see one field new and the other
// old. Callers hold the table lock.
void set_row(uint32_t row, uint32_t type, void* object) {
    std::atomic_ref<void*>(table[row].object).store(object, std::memory_order_relaxed);
    std::atomic_ref<uint32_t>(table[row].type).store(type, std::memory_order_relaxed);
}

}  // namespace

// The slot takes over the caller's reference without adding one. On a full table the result is 0
// and the object is untouched, so the reference stays with the caller.
uint32_t handle_alloc(void* object, uint32_t type) {
    uint32_t value = 0;
    spin_lock(&table_lock);
    for (uint32_t row = 1; row < HANDLE_ROWS; ++row) {
        if (row_type(row) == HANDLE_FREE) {
            set_row(row, type, object);
            // Row 1 gives 0x1004 and row 1023 gives 0x1FFC.
            value = HANDLE_BASE + 4 * row;
            break;
        }
    }
    spin_unlock(&table_lock);
    if (value == 0) std::fprintf(stderr, "[handles] table full\n");
    return value;
}

// Reverses the formula of handle_alloc: 0x1008 gives row 2, 0x1006 fails the step of 4, and 0x2000
// would be row 1024, past the end.
int32_t handle_index(uint32_t value) {
    if (value < HANDLE_BASE || (value - HANDLE_BASE) % 4 != 0) return -1;
    const uint32_t row = (value - HANDLE_BASE) / 4;
    if (row >= HANDLE_ROWS || row_type(row) == HANDLE_FREE) return -1;
    return static_cast<int32_t>(row);
}

uint32_t handle_type(uint32_t value) {
    const int32_t row = handle_index(value);
    return row < 0 ? HANDLE_FREE : row_type(static_cast<uint32_t>(row));
}

// The pointer carries no reference, so a close on another thread may free the object while the
// caller still holds it.
void* handle_get_object(uint32_t value, uint32_t wanted_type) {
    const int32_t row = handle_index(value);
    if (row < 0) return nullptr;
    if (wanted_type != 0 && row_type(static_cast<uint32_t>(row)) != wanted_type) return nullptr;
    return row_object(static_cast<uint32_t>(row));
}

void* handle_get_ref(uint32_t value, uint32_t wanted_type) {
    // Other kinds are refused because the cast below needs an object that begins with its
    // reference counter.
    if (wanted_type != HANDLE_FILE && wanted_type != HANDLE_FIND_LIST) return nullptr;
    void* object = nullptr;
    spin_lock(&table_lock);
    const int32_t row = handle_index(value);
    if (row >= 0 && row_type(static_cast<uint32_t>(row)) == wanted_type) {
        object = row_object(static_cast<uint32_t>(row));
        // Counted before the lock is dropped: the slot's own reference keeps the object alive
        // until then, as a close must take the same lock to clear the row.
        atomic_add(static_cast<SDL_AtomicInt*>(object), 1);
    }
    spin_unlock(&table_lock);
    return object;
}

WaitableObject* handle_get_waitable(uint32_t value, uint32_t wanted_type) {
    WaitableObject* object = nullptr;
    spin_lock(&table_lock);
    const int32_t row = handle_index(value);
    if (row >= 0) {
        const uint32_t type = row_type(static_cast<uint32_t>(row));
        if ((type == HANDLE_THREAD || type == HANDLE_EVENT) && (wanted_type == 0 || wanted_type == type)) {
            object = static_cast<WaitableObject*>(row_object(static_cast<uint32_t>(row)));
            // Retained under the lock for the same reason as in handle_get_ref.
            waitable_retain(object);
        }
    }
    spin_unlock(&table_lock);
    return object;
}

bool handle_close(uint32_t value, uint32_t* close_error) {
    if (close_error) *close_error = 0;
    uint32_t type = HANDLE_FREE;
    void* object = nullptr;
    spin_lock(&table_lock);
    const int32_t row = handle_index(value);
    // A console row is skipped, which leaves `object` null. The early return below then answers
    // true for it and false for a dead handle.
    if (row >= 0 && row_type(static_cast<uint32_t>(row)) != HANDLE_CONSOLE) {
        type = row_type(static_cast<uint32_t>(row));
        object = row_object(static_cast<uint32_t>(row));
        // Once the row is free, a second close finds nothing, so the slot's reference is dropped
        // only once. The value may be handed out again from here on.
        set_row(static_cast<uint32_t>(row), HANDLE_FREE, nullptr);
    }
    spin_unlock(&table_lock);
    // The owner's clean-up never runs inside the table lock.
    if (!object) return row >= 0;
    switch (type) {
    case HANDLE_FILE: {
        const uint32_t error = close_file_object(object);
        if (close_error) *close_error = error;
        break;
    }
    case HANDLE_FIND_LIST: release_handle_object(type, object); break;
    case HANDLE_THREAD:
    case HANDLE_EVENT: waitable_release(static_cast<WaitableObject*>(object)); break;
    case HANDLE_NAMED_MAPPING: named_mapping_release(object); break;
    default: break;
    }
    return true;
}

void handles_reset_for_tests() {
    // Closing drops the references but leaves console rows in place; the second loop clears those
    // too.
    for (uint32_t row = 1; row < HANDLE_ROWS; ++row) handle_close(HANDLE_BASE + 4 * row);
    spin_lock(&table_lock);
    for (uint32_t row = 0; row < HANDLE_ROWS; ++row) set_row(row, HANDLE_FREE, nullptr);
    spin_unlock(&table_lock);
}

// A console handle counts as valid although closing leaves it in place.
// Validity is the answer of the close itself, taken under the table lock,
// so of two racing closes of one handle only one succeeds.
// A file whose close failed (see handle_close) answers FALSE with the
// error, as Windows can; its handle is closed all the same.
void imp_CloseHandle() {
    const uint32_t handle = bridge_arg(0);
    uint32_t close_error = 0;
    const bool valid = handle_close(handle, &close_error);
    if (!valid) guest().last_error = ERROR_INVALID_HANDLE;
    else if (close_error != 0) guest().last_error = close_error;
    bridge_return(valid && close_error == 0 ? 1 : 0, 1);
}
