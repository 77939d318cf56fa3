/*
 * Picks the frame a copy's source lies in or nearest to, then has mvx6_confine_area fit the read
 * to that frame.
 */
#include "game/movie/mvx6_copies/oriented_copy.h"

namespace {
// Bytes between an address and a frame's extent, 0 inside it.
int64_t frame_distance(uint32_t source, uint32_t frame) {
    const int64_t d = int64_t(source) - int64_t(frame);
    if (d < 0) return -d;
    // The + 1 gives the first byte past the end distance 1, not 0.
    return d < int64_t(MVX6_FRAME_BYTES) ? 0 : d - int64_t(MVX6_FRAME_BYTES) + 1;
}
}  // namespace

uint32_t mvx6_copy_source(uint32_t source, Mvx6Area area) {
    const uint32_t ref = mvx6_ref_frame.get(), dest = mvx6_destination_frame.get();
    // On a tie the reference frame wins.
    const uint32_t frame = frame_distance(source, ref) <= frame_distance(source, dest) ? ref : dest;
    return mvx6_confine_area(frame, source, area.rows, 2u * area.width);
}
