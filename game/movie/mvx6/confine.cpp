#include "game/movie/mvx6/mvx6_data.h"

uint32_t mvx6_confine_area(uint32_t frame, uint32_t source, uint32_t rows, uint32_t width) {
    if (rows == 0 || width == 0) return source;
    const int64_t span = int64_t(rows - 1) * MVX6_ROW_BYTES + width;
    if (span > int64_t(MVX6_FRAME_BYTES)) return source;  // no placement fits; callers never ask
    int64_t moved = int32_t(source - frame);
    if (moved < 0) moved += ((-moved + MVX6_ROW_BYTES - 1) / MVX6_ROW_BYTES) * MVX6_ROW_BYTES;
    const int64_t over = moved + span - int64_t(MVX6_FRAME_BYTES);
    if (over > 0) moved -= ((over + MVX6_ROW_BYTES - 1) / MVX6_ROW_BYTES) * MVX6_ROW_BYTES;
    // A column that fits neither way (an area nearly the frame's size) starts
    // at the frame's first byte.
    if (moved < 0) moved = 0;
    return frame + uint32_t(moved);
}
