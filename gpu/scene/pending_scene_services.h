// What the GPU layer uses of the scene path that is not built yet: the posed
// hierarchy, the letterbox rectangle and the shadow packet with its posing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LetterboxRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};
LetterboxRect fit_letterbox_rect(int32_t area_width, int32_t area_height, int32_t content_width,
                                 int32_t content_height);

// Node record: parent index (-1 root), then the 3 x 4 transform relative to
// the parent, rows first.
struct PosedNode {
    int32_t parent;
    float local[12];
};
bool compose_posed_hierarchy(const void* nodes, uint64_t node_count, float* world);

struct ShadowNode;
struct ShadowVertex;
struct ShadowFace;
struct ShadowPacket {
    uint64_t target;
    const ShadowNode* nodes;
    uint64_t node_count;
    const ShadowVertex* vertices;
    uint64_t vertex_count;
    const ShadowFace* faces;
    uint64_t face_count;
    int32_t camera_orientation[9];
    int32_t camera_position[3];
    int32_t centre_x;
    int32_t centre_y;
    int32_t near;
    int32_t far;
    float focal_x;
    float focal_y;
};
struct ShadowTriangle {
    int32_t points[3][2];
};
// Sets the error text on failure.
bool pose_shadow_packet(const ShadowPacket* packet, std::vector<ShadowTriangle>& triangles, std::string& error);
