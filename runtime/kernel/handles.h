// The guest handle table: 1023 typed slots behind the guest's HANDLE values.
//
// Handle value = 0x1000 + 4 x row, rows 1..1023 (0x1004..0x1FFC); 0x1000, 0
// and 0xFFFFFFFF are never live handles. The table holds no objects of its
// own: each slot owns one reference of its object, and closing the handle
// gives that reference back through the object's release routine, outside
// the table lock. Console slots hold their stream number (1..3) in place of
// a pointer and are never closed.
// Thread-safety: safe on any thread. One spinlock guards the table; the only
// nesting is that lock, then an object's atomic reference counter.
#pragma once

#include <atomic>
#include <cstdint>

struct WaitableObject;

enum HandleType : uint32_t {
    HANDLE_FREE = 0,
    HANDLE_FILE = 1,       // OpenFile
    HANDLE_FIND_LIST = 2,  // FindList
    HANDLE_CONSOLE = 3,    // stream number 1 input, 2 output, 3 error
    HANDLE_THREAD = 4,     // WaitableObject
    HANDLE_EVENT = 5,      // WaitableObject
    HANDLE_NAMED_MAPPING = 6,
};

struct HandleSlot {
    uint32_t type;  // HandleType; 0 while free
    void* object;   // null while free
};

inline constexpr uint32_t HANDLE_BASE = 0x1000;
inline constexpr uint32_t HANDLE_ROWS = 1024;  // row 0 is never handed out
inline constexpr uint32_t ERROR_INVALID_HANDLE = 6;

// The new handle (lowest free row first), or 0 after "[handles] table full".
uint32_t handle_alloc(void* object, uint32_t type);
// Row 1..1023 of a live handle, or -1. No lock: may be stale.
int32_t handle_index(uint32_t value);
// The live row's type, 0 when invalid. No lock: may be stale.
uint32_t handle_type(uint32_t value);
// The row's object when the type matches (wanted 0 = any); no reference.
void* handle_get_object(uint32_t value, uint32_t wanted_type);

// The rows; only handles.cpp changes them, each field by one relaxed atomic
// store.
extern HandleSlot handle_rows[HANDLE_ROWS];
// handle_get_object(value, type) == object for a type other than 0 and an
// object other than null, without a call: the file bridges' check of their
// cached file, once per call. No lock: may be stale.
inline bool handle_holds(uint32_t value, uint32_t type, const void* object) {
    const uint32_t row = (value - HANDLE_BASE) / 4;
    if (value < HANDLE_BASE || (value - HANDLE_BASE) % 4 != 0 || row >= HANDLE_ROWS) return false;
    HandleSlot& slot = handle_rows[row];
    if (std::atomic_ref<uint32_t>(slot.type).load(std::memory_order_relaxed) != type) return false;
    return std::atomic_ref<void*>(slot.object).load(std::memory_order_relaxed) == object;
}
// Types 1 and 2 only: the object with one more reference for the caller
// (its first field is its SDL_AtomicInt count), or null.
void* handle_get_ref(uint32_t value, uint32_t wanted_type);
// A thread or event object (wanted 0, 4 or 5) with one more reference for
// the caller, or null. The caller drops it with waitable_release.
WaitableObject* handle_get_waitable(uint32_t value, uint32_t wanted_type);
// Clears the row (not a console row) and drops the slot's reference.
// True when the handle was live (a console handle counts, though it stays).
// A file's close may fail after the row is gone (its last bytes or its new
// file did not reach the disk): `close_error` (when given) gets the guest's
// error then, else 0.
bool handle_close(uint32_t value, uint32_t* close_error = nullptr);

// Owners' release routines for the kinds the table does not build itself.
// Each drops one reference of its object; the last one frees it.
void release_handle_object(uint32_t type, void* object);  // file, find list
// A file handle's close: drops the slot's reference as release_handle_object
// does. 0, or the guest's error of a failure the host file's last steps met
// when this was the last reference.
uint32_t close_file_object(void* object);
void named_mapping_release(void* mapping);

// Tests: every row free again; the slots' references are dropped.
void handles_reset_for_tests();
