// What the walk's own pair routines share: corners of a box, feature table
// reads and word copies of points.
#pragma once

#include <cstdint>

#include "game/proximity/proximity.h"

inline uint32_t feature_word(uint32_t k, uint32_t field) { return read_u32(prox_feature(k) + field); }
inline uint32_t plane_neighbour(uint32_t k, uint32_t p) { return read_u32(prox_plane(k, p) + PROX_PLANE_NEIGHBOUR); }
inline void prox_copy_point(uint32_t to, uint32_t from) {
    for (uint32_t k = 0; k < 12; k += 4) write_u32(to + k, read_u32(from + k));
}
// The f32 at va widened.
inline double prox_f32(uint32_t va) { return static_cast<double>(read_f32(va)); }
