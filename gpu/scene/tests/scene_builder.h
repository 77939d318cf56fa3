// Plants a posed scene in guest memory the way the game leaves it for its
// render routine: the light count, the camera block, light records, scene
// nodes with vertex arrays, normal pools, face-normal arrays, face blocks
// and material pages with their palette blocks. The builder keeps the
// composed depth rows (+0x54, +0x70) of every node consistent with the
// camera, so nothing is beyond the far distance unless a test moves it.
//
//     SceneBuilder b;                    // commits the fixed pages and its area
//     const PlantedScene s = plant_posed_scene(b);
//     capture_scene_inputs(guarded_source(), s.root, capture, message);
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "gpu/scene/capture_inputs.h"

using Vec3i = std::array<int32_t, 3>;
using Mat3i = std::array<int32_t, 9>;
inline constexpr Mat3i Q15_IDENTITY{32768, 0, 0, 0, 32768, 0, 0, 0, 32768};

// Guest layout offsets the builder and the tests share.
inline constexpr uint32_t NODE_SIZE = 212;
inline constexpr uint32_t SCENE_AREA = 0x1000000;
inline constexpr uint32_t SCENE_AREA_SIZE = 0x800000;
inline constexpr uint32_t SCENE_LIGHT_COUNT = 0x4AC758;
inline constexpr uint32_t SCENE_CAMERA_BLOCK = 0x661E90;
inline constexpr uint32_t SCENE_LIGHTS = 0x672700;

struct FaceSpec {
    uint32_t vertex[3];          // guest addresses of the corners' vertices
    uint32_t corner_normal[3] = {0, 0, 0};
    uint32_t normal = 0;         // face-normal record address
    int32_t plane = 0;
    uint32_t flags = 0;
    std::array<std::array<int32_t, 2>, 3> uv{};  // 68-byte faces: planted pairs
    uint8_t shade = 0;
    uint8_t corner_shades[3] = {0, 0, 0};
};

struct LightSpec {
    uint32_t kind = 1;
    Vec3i position{};
    Mat3i orientation = Q15_IDENTITY;
    uint32_t falloff_start = 0, falloff_end = 0, intensity = 0;
    Vec3i view_position{};
    Mat3i view_orientation = Q15_IDENTITY;
};

class SceneBuilder {
  public:
    SceneBuilder();

    // Zeroed, 16-aligned bytes of the scene area.
    uint32_t alloc(uint32_t bytes);

    // The camera block: focal lengths, centre, surface and view sizes, clip.
    void camera_block(float focal_x, float focal_y, int32_t centre_x, int32_t centre_y, uint32_t width,
                      uint32_t height, int32_t near, int32_t far);
    uint32_t camera_root(const Vec3i& position, const Mat3i& orientation);
    // A node linked as the last child of parent, with its composed depth rows.
    uint32_t node(uint32_t parent, uint32_t flags, const Vec3i& position, const Mat3i& orientation = Q15_IDENTITY);
    // The node's vertex array (stride 40); the vertices' guest addresses.
    std::vector<uint32_t> vertices(uint32_t node, const std::vector<Vec3i>& positions);
    // The node's vertex-normal pool; the records' addresses.
    std::vector<uint32_t> normal_pool(uint32_t node, const std::vector<std::array<int32_t, 4>>& normals);
    // The node's face-normal array; the records' addresses.
    std::vector<uint32_t> face_normals(uint32_t node, const std::vector<std::array<int32_t, 4>>& normals);
    // A material: the word holding its page address, the page filled with
    // pixels (i * 7 + seed) and the palette block with distinct colours.
    uint32_t material(uint32_t seed);
    // A face block appended to the node's chain, room for capacity faces.
    uint32_t block(uint32_t node, int32_t type, uint32_t stride, uint32_t material_word, uint32_t capacity);
    uint32_t face(uint32_t block, const FaceSpec& spec);
    void light(uint32_t slot, const LightSpec& spec);
    void bind_lights(uint32_t node, const std::vector<uint8_t>& slots);
    void light_count(uint32_t count);

    // The world pose the builder tracks for a node (Q15 orientation, position).
    Mat3i world_orientation(uint32_t node) const;
    Vec3i world_position(uint32_t node) const;

  private:
    struct Pose {
        uint32_t address;
        double orientation[9];
        double position[3];
        uint32_t last_block = 0;
        uint32_t last_child = 0;
    };
    Pose* pose(uint32_t node);
    const Pose* pose(uint32_t node) const;
    void update_depth_rows(const Pose& p);

    uint32_t next_;
    std::vector<Pose> poses_;
    Vec3i camera_position_{};
    Mat3i camera_orientation_ = Q15_IDENTITY;
};

// The fixture scene: a camera root (flag 0x400) and three children: node A
// (textured flat type 2 and Gouraud type 22 faces, a colour type 1 block,
// bound to a point light and a directional light), its child B (flag 0x800:
// environment-mapped type -3 faces over a pool, and a mask block of type 27
// at stride 68) and A's sibling C (no vertices, a type-27 block at stride 56).
struct PlantedScene {
    uint32_t root;
    uint32_t node_a, node_b, node_c;
    uint32_t block_flat, block_gouraud, block_colour, block_env, block_mask, block_mask56;
    uint32_t material_a, material_b;
    std::vector<uint32_t> vertices_a, vertices_b;
    std::vector<uint32_t> pool_a, pool_b;
    std::vector<uint32_t> face_normals_a;
    std::vector<uint32_t> flat_faces, gouraud_faces, env_faces;
    uint32_t point_slot = 3, directional_slot = 7;
};
PlantedScene plant_posed_scene(SceneBuilder& b);

// A scene of any size under the fixture's camera: `nodes` nodes (every
// third below the one before it, every third one environment-mapped),
// `blocks` face blocks spread over them (flat types 2, 9, 24, -3, -5 and
// Gouraud 22; -3 on environment nodes), `faces` faces spread over the
// blocks, `materials` materials and `lights` lights (point and
// directional in turn), each node bound to three of them. Unturned, the
// camera and the nodes keep the identity orientation and the last three
// lights lie beyond the light count, with the camera-relative transform
// the game last stored for them.
struct SceneCounts {
    uint32_t nodes, blocks, faces, materials, lights;
    bool turned = true;
};
struct GeneratedScene {
    uint32_t root;
    std::vector<uint32_t> nodes;
};
GeneratedScene plant_scene_of(SceneBuilder& b, const SceneCounts& counts);

// Reads through the renderer's guarded read (caller VA 0).
SceneInputSource guarded_source();
