// What the place snapshot ring's save and its two restores share.
#pragma once

#include <cstdint>

#include "runtime/cpu/lifted.h"
#include "runtime/memory/guest_memory.h"

// Record i AND 7 of the ring.
uint32_t snapshot_record(uint32_t i);
// The ring's search for a name (exact match), from the index backwards;
// the record's number or -1. call_base: the first call's return address.
int32_t find_place_snapshot(LiftedFrame& f, uint32_t call_base, uint32_t name);

// A name copied into a 16-byte name field: at most 15 characters and the
// terminator; the bytes after the terminator keep their values.
inline void copy_snapshot_name(uint32_t dest, uint32_t src) {
    uint32_t i = 0;
    for (; i < 15; ++i) {
        const uint8_t c = read_u8(src + i);
        if (c == 0) break;
        write_u8(dest + i, c);
    }
    write_u8(dest + i, 0);
}
