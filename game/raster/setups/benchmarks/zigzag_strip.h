// The set-up benchmarks' zigzag strip: corner i on one of two jittered rows,
// face i over corners i, i+1, i+2 turned to negative area and rotated by i,
// so that every vertex-order case comes up; edges shared through a map of
// corner pairs.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "game/engine3d/engine3d.h"
#include "game/raster/setups/setups.h"
#include "game/render/render.h"
#include "runtime/memory/arena.h"

namespace zigzag_strip {

struct Corner {
    uint32_t oc;
    int32_t x, y;
    float w;
};

inline Corner corner(int i) {
    return {static_cast<uint32_t>((i % 5 == 0) ? 4 : (i % 7 == 0) ? 8 : 0), 40 + 3 * i % 1800 + (i * 7) % 5,
            100 + (i % 2) * 37 + (i * 13) % 11, 0.01f + 0.0007f * static_cast<float>(i % 301)};
}

// Face i's corners in the order its set-up sees them.
template <class C>
std::array<int, 3> face(const std::vector<C>& corners, int i) {
    std::array<int, 3> v = {i, i + 1, i + 2};
    const C &p = corners[v[0]], &q = corners[v[1]], &r = corners[v[2]];
    if (int64_t(q.x - p.x) * (r.y - q.y) - int64_t(r.x - q.x) * (q.y - p.y) > 0) std::swap(v[1], v[2]);
    for (int k = 0; k < i % 3; ++k) {
        const int t = v[0];
        v[0] = v[1], v[1] = v[2], v[2] = t;
    }
    return v;
}

// Numbers each corner pair's edge once, in the order first met.
class SharedEdges {
public:
    int between(int a, int b) {
        const auto key = std::minmax(a, b);
        const auto it = edge_of_.find(key);
        if (it != edge_of_.end()) return it->second;
        edge_of_[key] = count_;
        return count_++;
    }
    int count() const { return count_; }

private:
    std::map<std::pair<int, int>, int> edge_of_;
    int count_ = 0;
};

// The corners' 40-byte screen records from `at` on.
template <class C>
void plant_corners(const std::vector<C>& corners, uint32_t at) {
    for (size_t i = 0; i < corners.size(); ++i) {
        const uint32_t v = at + 40 * static_cast<uint32_t>(i);
        write_u32(v + RV_FLAGS, corners[i].oc);
        write_i32(v + RV_SCREEN_X, corners[i].x);
        write_i32(v + RV_SCREEN_Y, corners[i].y);
        write_f32(v + RV_INV_DEPTH, corners[i].w);
    }
}

// Face record f's link to the next and its corner and edge pointers.
inline void plant_face(uint32_t f, uint32_t next, uint32_t corners, const int (&v)[3], uint32_t edges,
                       uint32_t edge_bytes, const int (&e)[3]) {
    const uint32_t vertex_at[3] = {FACE_CORNER_A, FACE_CORNER_B, FACE_CORNER_C};
    const uint32_t edge_at[3] = {FACE_EDGE_01, FACE_EDGE_12, FACE_EDGE_20};
    write_u32(f + FACE_NEXT, next);
    for (int k = 0; k < 3; ++k) {
        write_u32(f + vertex_at[k], corners + 40 * static_cast<uint32_t>(v[k]));
        write_u32(f + edge_at[k], edges + edge_bytes * static_cast<uint32_t>(e[k]));
    }
}

// Ascending level thresholds in each tree's places: root, 0|1, 1|2, 4|5, 3|4, 5|6.
inline void plant_level_thresholds(uint32_t base, const double (&ascending)[6]) {
    const double at[6] = {ascending[2], ascending[0], ascending[1], ascending[4], ascending[3], ascending[5]};
    for (uint32_t i = 0; i < 6; ++i) write_f64(base + 8 * i, at[i]);
}

}  // namespace zigzag_strip
