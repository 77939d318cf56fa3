// The textured zigzag strip of 2,000 faces that A2 and A3 set up: texture
// pairs per corner, corner lights per face, every texture level among them.
// Laid out from a base address the caller commits (BYTES from it).
#pragma once

#include <cstdint>
#include <vector>

#include "game/raster/setups/benchmarks/zigzag_strip.h"

namespace textured_strip {

// Offsets from the base.
constexpr uint32_t NODE = 0, BLOCK = 0x100, MATERIAL = 0x200;
constexpr uint32_t CORNERS = 0x1000, PAIRS = 0x20000, EDGES = 0x40000, FACES = 0xC0000, BYTES = 0x120000;
constexpr int FACE_COUNT = 2000;
constexpr uint32_t EDGE_BYTES = 112, FACE_BYTES = 68, MATERIAL_WORD = 0x5EED;
// Ascending level thresholds.
constexpr double ASCENDING[6] = {3.0, 50.0, 700.0, 9000.0, 1.3e5, 2.1e6};

struct Corner : zigzag_strip::Corner {
    int32_t tu, tv;
};
struct Face {
    int v[3], e[3];
    uint8_t light[3];
};
struct Strip {
    std::vector<Corner> corners;
    std::vector<Face> faces;
    int edge_count = 0;
};

inline Strip build() {
    Strip s;
    for (int i = 0; i < FACE_COUNT + 2; ++i) {
        const int32_t spread = 1 << (i % 9);
        s.corners.push_back({zigzag_strip::corner(i), (i * 37 % 101) * spread, (i * 53 % 97) * spread - 40});
    }
    zigzag_strip::SharedEdges edges;
    for (int i = 0; i < FACE_COUNT; ++i) {
        const auto v = zigzag_strip::face(s.corners, i);
        Face f{{v[0], v[1], v[2]}, {}, {static_cast<uint8_t>(i * 7 % 40), static_cast<uint8_t>(i * 11 % 33), static_cast<uint8_t>(i % 255)}};
        for (int k = 0; k < 3; ++k) f.e[k] = edges.between(v[k], v[(k + 1) % 3]);
        s.faces.push_back(f);
    }
    s.edge_count = edges.count();
    return s;
}

// The node, block, material, corners, pairs and face list at base; the
// set-ups' scales and thresholds are the caller's.
inline void plant(const Strip& s, uint32_t base) {
    const uint32_t corners = base + CORNERS, pairs = base + PAIRS, faces = base + FACES;
    write_u32(base + NODE + NODE_LIGHT_COUNT, 2);
    write_u32(base + BLOCK + BLOCK_MATERIAL, base + MATERIAL);
    write_u32(base + MATERIAL, MATERIAL_WORD);
    write_u32(base + BLOCK + BLOCK_FRAME_FACES, faces);
    zigzag_strip::plant_corners(s.corners, corners);
    for (size_t i = 0; i < s.corners.size(); ++i) {
        write_i32(pairs + 8 * static_cast<uint32_t>(i), s.corners[i].tu);
        write_i32(pairs + 8 * static_cast<uint32_t>(i) + 4, s.corners[i].tv);
    }
    const uint32_t pair_at[3] = {FACE_UV_0, FACE_UV_1, FACE_UV_2};
    for (int i = 0; i < FACE_COUNT; ++i) {
        const uint32_t f = faces + FACE_BYTES * static_cast<uint32_t>(i);
        zigzag_strip::plant_face(f, i + 1 < FACE_COUNT ? f + FACE_BYTES : 0, corners, s.faces[i].v, base + EDGES,
                                 EDGE_BYTES, s.faces[i].e);
        write_u8(f + FACE_SHADE_B, static_cast<uint8_t>(i % 32));
        for (int k = 0; k < 3; ++k) write_u32(f + pair_at[k], pairs + 8 * static_cast<uint32_t>(s.faces[i].v[k]));
    }
}

}  // namespace textured_strip
