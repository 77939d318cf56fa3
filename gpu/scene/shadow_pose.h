// Shadow packets: the game's integer shadow source as it crosses into the
// GPU layer, and its posing into screen triangles of the 128 x 256 shadow
// target in the game's fixed-point arithmetic (32-bit wrapping integers,
// arithmetic shifts, truncating divisions).
// Thread-safety: pure functions; the caller owns the vectors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ShadowNode {
    int32_t parent;  // -1 for the root
    int32_t orientation[9];
    int32_t position[3];
};

struct ShadowVertex {
    uint32_t owner;
    int32_t x, y, z;
};

struct ShadowFace {
    uint32_t vertex[3];
    uint32_t owner;
    uint32_t flags;  // bit 3: culled by winding
    int32_t normal[3];
    int32_t plane_offset;
    int32_t normal_w;
    uint32_t use_normal_w;
};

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
    int32_t centre_x, centre_y;
    int32_t near, far;
    float focal_x, focal_y;
};

// A node's transform into camera space: orientation . p / 32768 + translation.
struct ShadowPose {
    int32_t translation[3];
    int32_t orientation[9];
};

// Points A, B, C, each x then y, in pixels of the shadow target.
struct ShadowTriangle {
    int32_t points[3][2];
};

// error_text is the GPU layer's: a failure replaces it with its message.
bool pose_shadow_packet(const ShadowPacket* packet, std::vector<ShadowTriangle>& triangles, std::string& error_text);
bool pose_shadow_vertices(const ShadowPacket& packet, std::vector<int32_t>& poses, std::vector<float>& camera,
                          std::vector<int32_t>& projected);
bool export_posed_shadow_vertices(const ShadowPacket* packet, int32_t* poses, float* camera, int32_t* projected);
