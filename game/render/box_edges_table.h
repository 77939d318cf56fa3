// The 12 edges of a NodeBox outline, in drawing order (start corner first):
// rings 0-1-2-3 and 4-5-6-7, corner i joined to corner i + 4.
#pragma once

#include <cstdint>

struct BoxEdge {
    uint8_t from, to;
};

inline constexpr BoxEdge BOX_EDGES[12] = {
    {0, 1}, {0, 3}, {0, 4}, {2, 1}, {2, 3}, {2, 6}, {5, 1}, {5, 6}, {5, 4}, {7, 4}, {7, 3}, {7, 6},
};
