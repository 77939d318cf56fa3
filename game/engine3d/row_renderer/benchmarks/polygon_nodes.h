// The row renderer benchmarks' scene and polygon nodes: a scene started on
// a block the VM window hands out first, and nodes filed straight into the
// row tables as the edge lists would file them.
#pragma once

#include <cstdint>
#include <cstring>

#include "game/engine3d/engine3d.h"
#include "game/engine3d/scene_arena/benchmarks/scene_start.h"
#include "game/raster/raster.h"
#include "runtime/cpu/bridges.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/cpu/import_slots.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_vm.h"

namespace polygon_nodes {

constexpr uint32_t EDGE_BYTES = 0x70, NODE_BYTES = 2 * EDGE_BYTES + 16;
constexpr int32_t NODE_ROWS = 100;

// The walk's table with every span kind skipped, and the scene initialised
// on a block_size block at `block` over a width x height view. False when
// either does not come up.
inline bool start_scene(uint32_t block, uint32_t block_size, int32_t width, int32_t height) {
    for (int32_t kind = -15; kind <= 30; ++kind)
        write_u32(RASTER_SPAN_TABLE + 4 * static_cast<uint32_t>(kind), 0x48A640);
    write_u32(RASTER_SPAN_TABLE - 4, 0x486A09);
    if (!scene_start::init(block, block_size)) return false;
    if (span_buffer.get() == 0) return false;
    view_origin_x.set(0);
    view_width.set(width);
    view_origin_y.set(0);
    view_height.set(height);
    view_surface_width.set(width);
    view_surface_height.set(height);
    call_guest_registers(0x477458, 0, 0, 0, 0);  // layout_screen_quads
    view_top_row_offset.set(0);
    view_row_pitch.set(width);
    cover_tolerance.set(0.001f);
    layered_cover_tolerance.set(0.001f);
    front_test_tolerance.set(0.001f);
    return true;
}

// Node i: rows top .. top + 99, columns x0 .. x0 + 79 drifting one pixel a
// row, a flat value of its own; its two edges and start record from `at`
// on, NODE_BYTES a node. Empties the row tables first.
inline void file(uint32_t at, uint32_t count) {
    std::memset(guest_ptr(ROW_END_HEADS), 0, 3 * ROW_TABLE_BYTES);
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t top = static_cast<int32_t>((i * 7) % 300), x0 = static_cast<int32_t>((i * 37) % 480);
        const uint32_t first = at, last = at + EDGE_BYTES, start = at + 2 * EDGE_BYTES;
        at += NODE_BYTES;
        std::memset(guest_ptr(first), 0, NODE_BYTES);
        for (uint32_t e : {first, last}) {
            write_u32(e + EDGE_X, static_cast<uint32_t>(e == first ? x0 : x0 + 80) << 12);
            write_u32(e + EDGE_X_STEP, 1u << 12);
            write_f32(e + EDGE_VALUE, 1.0f + 0.01f * static_cast<float>(i));
        }
        write_u32(first + EDGE_SUCCESSOR, last);
        const uint32_t start_head = ROW_START_HEADS + 4 * static_cast<uint32_t>(top);
        write_u32(start + ROW_START_NEXT, read_u32(start_head));
        write_u32(start + ROW_START_EDGE, first);
        write_u32(start + ROW_START_KIND, 3);
        write_u32(start_head, start);
        const uint32_t end_head = ROW_END_HEADS + 4 * static_cast<uint32_t>(top + NODE_ROWS);
        write_u32(first + EDGE_BUCKET_LINK, read_u32(end_head));
        write_u32(end_head, first);
    }
}

}  // namespace polygon_nodes
