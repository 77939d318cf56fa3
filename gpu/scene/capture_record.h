// The validated, deep-copied value of one posed 3D scene of the game: its
// camera, node tree, vertices, faces, materials and bound lights. Everything
// refers to its own parts by index; the guest addresses stay beside them
// because the lighting writes back to them and diagnostics name them.
// Thread-safety: a plain value; share it like any other.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

inline constexpr uint32_t CAPTURE_MAX_NODES = 10000;
inline constexpr uint32_t CAPTURE_MAX_VERTICES = 1000000;
inline constexpr uint32_t CAPTURE_MAX_FACES = 1000000;
inline constexpr uint32_t CAPTURE_MAX_POOL = 1000000;
inline constexpr uint32_t CAPTURE_MAX_MATERIALS = 1024;
inline constexpr uint32_t CAPTURE_LIGHT_SLOTS = 100;
inline constexpr uint32_t NODE_MAX_LIGHTS = 8;
inline constexpr uint32_t MATERIAL_PAGE_BYTES = 65536;
inline constexpr uint32_t MATERIAL_PALETTE_ENTRIES = 8192;  // 32 rows of 256

struct CapturedCamera {
    uint32_t root;
    int32_t position[3];
    int32_t orientation[9];  // Q15, row-major
    float view[12];          // 3x4 world to camera
    uint32_t surface_width, surface_height;
    uint32_t origin_x, origin_y;
    uint32_t view_width, view_height;
    float focal_x, focal_y;
    int32_t centre_x, centre_y;
    int32_t near, far;
};

struct CapturedNormal {
    uint32_t address;  // 0: none, everything else zero
    int32_t vector[3];
    int32_t w;  // where the game keeps the normal's light intensity
};

struct CapturedTransform {
    int32_t parent_index;  // -1 for the root
    float local[12];       // 3x4, translation in column 3
};

struct CapturedCorner {
    uint32_t node_index;  // owner of the vertex, not necessarily the face's node
    uint32_t vertex_index;
    float u, v;
};

struct CapturedNode {
    uint32_t address = 0;
    uint32_t flags = 0;  // guest flags less 0x02, 0x08, 0x20, 0x40; 0x800: per-corner normals
    uint32_t first_vertex = 0;
    uint32_t vertex_count = 0;
    uint8_t drawable = 0;
    uint32_t shade_row = 15;
    uint32_t light_count = 0;
    uint8_t lights[8] = {};
    std::vector<CapturedNormal> normal_pool;
    uint8_t lit = 0;
    int32_t orientation[9] = {32768, 0, 0, 0, 32768, 0, 0, 0, 32768};
    int32_t position[3] = {};
    uint32_t face_normal_base = 0;
    uint32_t face_normal_count = 0;
};

struct CapturedFace {
    uint32_t address;
    uint32_t node_index;
    uint32_t flags;  // 0x08 from the guest face; 0x01 a corner lies beyond the far distance
    uint32_t material_address;
    uint32_t colour;
    int32_t type;
    uint8_t shade;
    uint8_t corner_shades[3];
    CapturedNormal corner_normals[3];
    uint32_t uv_addresses[3];
    int32_t raw_uvs[3][2];
    CapturedCorner corners[3];
    int32_t normal[3];
    int32_t normal_w;
    uint32_t normal_address;
    int32_t plane_offset;
    uint32_t block_address;
    int32_t material_index;
};

struct CapturedMaterial {
    uint32_t material_address = 0;  // the key: the faces' material word
    uint32_t page_address = 0;      // >= 0x8000; the palette block is the 0x8000 bytes below
    std::vector<uint8_t> page;      // 65,536 bytes, or empty when page_image holds the pixels
    std::array<uint16_t, MATERIAL_PALETTE_ENTRIES> palette{};
    std::vector<uint16_t> lit_palette;  // 8192 entries or none
    void* page_image = nullptr;         // the page hook provider's; never released here
    uint64_t page_generation = 0;
};

struct CapturedLightSlot {
    uint32_t kind;  // 0 free or not captured; 1 point, 2 directional
    int32_t position[3];
    int32_t orientation[9];
    uint32_t falloff_start, falloff_end;
    uint32_t intensity;
    int32_t view_position[3];
    int32_t view_orientation[9];
};

struct SceneCapture {
    CapturedCamera camera{};
    uint32_t fog_enabled = 0;
    uint32_t fog_colour = 0;
    uint8_t fog_table[64] = {};
    std::vector<CapturedNode> nodes;  // index 0 the root, then pre-order
    std::vector<CapturedTransform> node_transforms;
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::array<int32_t, 3>> exact_vertices;  // empty from early files
    std::array<CapturedLightSlot, CAPTURE_LIGHT_SLOTS> lights{};
    uint32_t light_count = 0;
    uint8_t has_light_view_transforms = 0;
    // Set: shade row k is palette row k. Clear: palette row 31 - k.
    uint8_t palette_hooked = 0;
    std::vector<uint32_t> vertex_addresses;
    std::vector<CapturedFace> faces;
    std::vector<CapturedMaterial> materials;
};

void captured_camera_init(CapturedCamera& camera);
void captured_face_init(CapturedFace& face);
void captured_material_init(CapturedMaterial& material);
void captured_node_destroy(CapturedNode& node);
void captured_material_destroy(CapturedMaterial& material);

