// Guest thread-local storage indices: a table of 64 rows, each with an
// allocation generation. Each thread keeps its values in its GuestContext
// (tls_slots) together with the generation they were stored under, so a
// freed and reallocated index reads as empty on every thread without a walk
// over the threads.
// Thread-safety: allocation and freeing take the table's spinlock; reading
// and writing a value take no lock.
#pragma once

#include <cstdint>

struct TlsSlotRow {
    uint32_t in_use;
    uint32_t generation;  // raised at every allocation of the index
};

inline constexpr uint32_t TLS_SLOT_COUNT = 64;
inline constexpr uint32_t TLS_OUT_OF_INDEXES = 0xFFFFFFFF;

// 1 when the index is at most 63 and allocated.
uint32_t tls_slot_valid(uint32_t index);

// Tests: every index free again, generations back to 0.
void guest_tls_reset_for_tests();
