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
bool window_to_guest_coords(const LetterboxRect& rect, int32_t guest_width, int32_t guest_height, float x, float y,
                            float* gx, float* gy);

// Host reads of guest memory (caller 0 stands for 0x459320) and the writes
// that replaced routines leave in guest memory.
void begin_commit_cache();
void end_commit_cache();
bool read_guest_memory(uint64_t caller, uint32_t address, void* destination, uint64_t count);
void write_guest_metadata(uint32_t caller, uint32_t address, const void* source, uint64_t count);
void write_ui_metadata(uint32_t address, const void* source, uint64_t count);

struct LitPaletteParams {
    int32_t offset[3];
    int32_t tint[3];
    int32_t actor_scale;
    int32_t scale;
    int32_t level;
    uint8_t tinted;
    uint8_t effect_light;
    uint8_t animating;
    uint8_t lit_project;
};
static_assert(sizeof(LitPaletteParams) == 40);
uint32_t build_lit_palette(const LitPaletteParams& params, const uint8_t* colours, uint16_t* rows);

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
