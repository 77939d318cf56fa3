// The host triangle collector of the game's 3D-card mode: every face of a
// drawable node with no corner beyond the far distance, posed, projected,
// clipped to the clip volume, cut into a fan, culled by its signed area and
// mapped to integer pixels of the view. Pure computation over a capture.
// Thread-safety: pure function.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/scene/capture_record.h"

struct CollectorVertex {
    double x, y, z, w;
    uint8_t generated;  // 1 when the clipper made it
};

struct CollectorTriangle {
    int32_t x0, y0, x1, y1, x2, y2;
    uint8_t generated[3];
    uint8_t face_flag;  // bit 3 of the face's flags
};

struct CollectorResult {
    std::vector<CollectorTriangle> triangles;
    uint64_t front_facing = 0;  // every triangle that passed, stored or not
};

bool convert_collector_triangles(const SceneCapture& capture, int32_t width, int32_t height, bool aspect_fix,
                                 CollectorResult& result, std::string& errors, uint64_t capacity);
double clip_plane_distance(const CollectorVertex& v, uint32_t plane);
