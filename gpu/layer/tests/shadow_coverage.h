// The shadow target's mask rule worked out on the host in doubles and plain
// integers: the 128 x 256 pixels that the integer triangles cover.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "gpu/scene/shadow_pose.h"

// Collects (column, row) pairs in a set, so a pixel under several triangles appears once. Each
// triangle becomes three downward edges in 1/4096 pixel units, and a row fills from its left
// crossing up to, but not including, its right one.
inline std::set<std::pair<int, int>> covered_pixels(const std::vector<ShadowTriangle>& triangles) {
    std::set<std::pair<int, int>> out;
    for (const ShadowTriangle& t : triangles) {
        struct Edge {
            int64_t first, end, start, step;
        } edges[3];
        for (int i = 0; i < 3; ++i) {
            int64_t ax = t.points[i][0], ay = t.points[i][1], bx = t.points[(i + 1) % 3][0], by = t.points[(i + 1) % 3][1];
            if (by < ay) {
                std::swap(ax, bx);
                std::swap(ay, by);
            }
            Edge e{ay, by, 0, 0};
            if (ay != by) {
                // The start lies half a step back, so adding row - first + 1 steps samples the
                // row's centre. For (3,2) to (90,40) the step is 9377 and the start 7599; row 2
                // gives 16976 >> 12 = 4.
                e.step = int64_t(std::trunc(double(bx - ax) * 4096.0 / double(by - ay)));
                e.start = int64_t(std::trunc(double(ax) * 4096.0 - double(e.step) * 0.5));
            }
            edges[i] = e;
        }
        int min_x = 128, max_x = 0, min_y = 256, max_y = 0;
        for (const auto& p : t.points) {
            min_x = std::min(min_x, p[0]);
            max_x = std::max(max_x, p[0]);
            min_y = std::min(min_y, p[1]);
            max_y = std::max(max_y, p[1]);
        }
        for (int row = std::max(0, min_y); row < std::min(256, max_y); ++row) {
            int64_t left = INT32_MAX, right = -INT32_MAX, count = 0;
            for (const Edge& e : edges)
                if (e.first <= row && row < e.end) {
                    const int64_t x = (e.start + e.step * (row - e.first + 1)) >> 12;
                    left = std::min(left, x);
                    right = std::max(right, x);
                    ++count;
                }
            // An edge holds rows from first up to, but not including, end. A middle vertex so
            // counts for one edge and a flat edge for none, which leaves two crossings on a
            // covered row.
            if (count != 2) continue;
            for (int col = std::max(0, min_x); col < std::min(128, max_x); ++col)
                if (left <= col && col < right) out.insert({col, row});
        }
    }
    return out;
}
