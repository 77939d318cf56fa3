// The key search that every keyframe sampler shares, and the slot look-up
// of the two pose drivers.
#include "game/crt/x87.h"
#include "game/engine3d/engine3d.h"

namespace {

// (lo + hi) / 2 toward zero, the sum in 32 bits.
inline uint32_t middle(uint32_t lo, uint32_t hi) {
    // Adding the sign bit makes the shift round toward zero: a sum of -3 gives -1. Sums of 0 or
    // more are unchanged.
    const uint32_t sum = lo + hi;
    return static_cast<uint32_t>(static_cast<int32_t>(sum + (sum >> 31)) >> 1);
}

}  // namespace

// Returns the first key at or after time, or the last key. Key 0 is not tested, so two or more
// keys give at least 1; count must not be 0.
uint32_t search_keys_f32(LiftedFrame& f, uint32_t keys, uint32_t stride, uint32_t count, float time) {
    uint32_t lo = 0, hi = count - 1;
    for (;;) {
        f.cmp(lo + 1, hi);
        if (!f.cond(COND_L)) return hi;
        const uint32_t mid = middle(lo, hi);
        const double key_time = static_cast<double>(read_i32(keys + stride * mid + KEY_TIME));
        fnstsw_ax(x87_order(key_time, static_cast<double>(time)));
        sahf(f);
        if (f.cond(COND_AE))
            hi = mid;
        else
            lo = mid;
    }
}

// The same search with signed whole times; an equal key becomes hi.
uint32_t search_keys_i32(LiftedFrame& f, uint32_t keys, uint32_t stride, uint32_t count, uint32_t time) {
    uint32_t lo = 0, hi = count - 1;
    for (;;) {
        f.cmp(lo + 1, hi);
        if (!f.cond(COND_L)) return hi;
        const uint32_t mid = middle(lo, hi);
        f.cmp(read_u32(keys + stride * mid + KEY_TIME), time);
        if (f.cond(COND_L))
            lo = mid;
        else
            hi = mid;
    }
}

// Strictly after: an equal time or a NaN gives false.
bool key_after_f32(LiftedFrame& f, uint32_t key, float time) {
    fnstsw_ax(x87_order(static_cast<double>(read_i32(key + KEY_TIME)), static_cast<double>(time)));
    sahf(f);
    return f.cond(COND_A);
}

uint32_t loaded_file_of_slot(uint32_t slot) {
    // The signed tests turn away negative slots before the table is read.
    if (static_cast<int32_t>(slot) < 0 || static_cast<int32_t>(slot) >= static_cast<int32_t>(file_slot_capacity.get()))
        return 0;
    const uint32_t file = read_u32(scene_arena_base.get() + 4 * slot);
    // Gives a free slot the same answer as one out of range.
    return file == SLOT_FREE ? 0 : file;
}
