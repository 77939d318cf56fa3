// The edge lists' benchmark block: edges with a fixed mix of link codes
// (heads, tails, inner and late members, a quarter with an above bit), each
// with its two vertex records behind it, chained from the block's frame
// edges. The caller commits the block and sets each edge's code.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "game/raster/raster.h"
#include "runtime/memory/arena.h"

namespace edge_block {

constexpr uint32_t EDGE_BYTES = 0x70, FIRST_EDGE = 0x40;
constexpr uint32_t STRIDE = EDGE_BYTES + 2 * VERTEX_SIZE;

struct Planted {
    uint32_t code;
    int32_t top, bottom;
};

// Plants `count` edges at block + FIRST_EDGE on, spanning rows about
// `origin`; returns each edge's code and rows in chain order.
inline std::vector<Planted> plant(uint32_t block, uint32_t count, int32_t origin) {
    const uint32_t classes[] = {LINK_CLASS_HEAD, LINK_CLASS_TAIL, LINK_CLASS_INNER, LINK_CLASS_LATE_TAIL,
                                LINK_CLASS_LATE_INNER, LINK_CLASS_HEAD | 0x08, LINK_CLASS_TAIL | 0x20,
                                LINK_CLASS_INNER | 0x08};
    uint32_t seed = 7;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    std::vector<Planted> planted;
    uint32_t at = block + FIRST_EDGE, previous = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t e = at;
        at += STRIDE;
        const bool above = i % 4 == 0;
        uint32_t code = classes[next() % 8];
        if (above) code |= (code & 0x08) || (code & 0x20) ? (code & 0x08 ? 0x10 : 0x04) : 0x04;
        const int32_t top = above ? origin - 1 - static_cast<int32_t>(next() % 30) : origin + static_cast<int32_t>(next() % 300);
        const int32_t bottom = origin + 20 + static_cast<int32_t>(next() % 370);
        planted.push_back({code, top, bottom});
        std::memset(guest_ptr(e), 0, STRIDE);
        write_u32(e + EDGE_VERTEX_0, e + EDGE_BYTES);
        write_u32(e + EDGE_VERTEX_1, e + EDGE_BYTES + VERTEX_SIZE);
        write_i32(e + EDGE_BYTES + EDGE_VERTEX_ROW, bottom);
        write_i32(e + EDGE_BYTES + VERTEX_SIZE + EDGE_VERTEX_ROW, top);
        write_u32(e + EDGE_X_STEP, 0x1234), write_f32(e + EDGE_VALUE_STEP, 0.001f);
        write_f32(e + EDGE_EXTRA_A_STEP, 0.3f), write_f32(e + EDGE_EXTRA_B_STEP, -0.1f);
        write_u32(e + EDGE_EXTRA_D_STEP, 0x800);
        write_u32(e + EDGE_PREDECESSOR, previous == 0 ? e : previous);
        if (previous) write_u32(previous + EDGE_NEXT, e);
        else write_u32(block + EDGE_BLOCK_FRAME_EDGES, e);
        previous = e;
    }
    write_i32(block + BLOCK_TYPE, 12);
    return planted;
}

}  // namespace edge_block
