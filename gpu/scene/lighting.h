// The scene lighting: a capture lit the way the game's own light transform
// (0x47B3D0), vertex lighting (0x47B7E0) and environment map (0x47E094) do
// it, in the game's integer formats, with the values those routines would
// leave in guest memory as an ordered list of writes. The maths underneath
// and the light hierarchy are here too. Nothing here touches guest memory.
// Thread-safety: pure functions over their arguments.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gpu/scene/capture_record.h"

// --- lighting maths ---------------------------------------------------------

// A light in a node's frame. kind 1 point, 2 directional, else no light.
struct LightEntry {
    int32_t position[3];
    int32_t falloff_start, falloff_end, intensity;
    int32_t kind;
    int32_t direction[3];
};

struct ClipVertex {
    double x, y, z, w;
};

// Truncation toward zero; INT32_MIN for NaN, infinities and out of range.
int32_t trunc_to_i32(double x);
int32_t fixed_dot_q15(const int32_t* a, const int32_t* b);
int32_t light_dot(const int32_t* normal, const LightEntry* light);
bool light_point_to_local(const float* posed, const int32_t* point, int32_t* out);
bool light_direction_to_local(const float* posed, const int32_t* orientation, int32_t* out);
// corners: nine i32; carry, when given, is the previous face's last contribution.
bool flat_face_light(const int32_t* corners, const int32_t* normal, int32_t plane, const LightEntry* lights,
                     uint32_t count, int32_t* carry, uint8_t* shade);
// Point lights as six i32 each: position, falloff_start, falloff_end, intensity.
bool flat_face_light_points(const int32_t* corners, const int32_t* normal, int32_t plane, const int32_t* lights,
                            uint32_t count, uint8_t* shade);
int32_t gouraud_corner_light(const int32_t* vertex, const int32_t* normal, int32_t w, const LightEntry* light);
bool environment_uv(const int32_t* orientation, const int32_t* normal, uint32_t corner, int32_t* uv);
// -1 invalid (a non-finite value), 0 not visible, 1 visible.
int32_t triangle_visibility(const float* clip, bool front_facing_only);
double clip_plane_distance_b(const ClipVertex& v, uint32_t plane);

// --- light hierarchy ----------------------------------------------------------

struct MetadataWrite {
    uint32_t address;
    uint32_t value;  // its low width bytes, little-endian
    uint32_t width;  // 1 or 4
    uint32_t writer;
};

// Nine Q15 i32 per node: node space to camera space, in the game's integers.
bool compose_environment_hierarchy(const SceneCapture& capture, std::vector<int32_t>& out);
// The bound lights of one node to be lit, in its frame, with the light
// transform's writes; posed is 12 floats per node.
bool build_node_lights(const SceneCapture& capture, uint32_t node, const float* posed, LightEntry lights[8],
                       std::vector<MetadataWrite>& writes, std::string& errors);

// --- scene lighting -----------------------------------------------------------

struct LightingResult {
    std::vector<uint8_t> flat_shades;
    std::vector<std::array<uint8_t, 3>> corner_shades;
    std::vector<std::array<CapturedCorner, 3>> corner_uvs;
    std::vector<MetadataWrite> metadata_writes;  // in the order to apply them
};

// errors is cleared, and holds one message on failure; result is replaced
// only on success.
bool light_scene(const SceneCapture& capture, const float view_projection[16], LightingResult& result,
                 std::string& errors, bool require_normal_addresses);
bool face_draw_class(int32_t type, uint32_t* pass, uint32_t* wrap);
bool is_environment_face_type(int32_t type);
bool any_environment_node(const std::vector<CapturedNode>& nodes);
bool any_lit_gouraud_face(const std::vector<CapturedFace>& faces, const SceneCapture& capture);
bool any_drawable_face(const std::vector<uint32_t>& face_indices, const SceneCapture& capture);
