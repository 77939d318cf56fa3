// The game's own lighting of a planted scene, beside the host's: the image
// data the lifted light routines read (their scales and the two face-kind
// jump tables), the per-frame state the scene pass leaves before them (the
// camera's world fields, the lights in camera space, every node's world
// transform, the draw face lists and the culled flags), the lifted light
// transform, vertex lighting and environment map run node by node, and
// light_scene over the capture of the same memory with its writes applied.
//
//     plant_lighting_image();             // after the arena is set up
//     SceneBuilder b;  PlantedScene s = plant_posed_scene(b);
//     prepare_lighting_frame(s.root);     // both copies start here
//     run_game_lighting(s.root);          // or: run_host_lighting(s.root, ...)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/scene/lighting.h"

// The scales (all 1/32768, the highlight's 2^-30) and the jump tables:
// the kinds the host lights flat go to the flat handler of 68-byte faces,
// 22 and 23 to the Gouraud handler without a highlight, the environment
// kinds to the environment face walk; every other kind passes.
void plant_lighting_image();

// Chains every face block's faces into its draw face list, in array order.
void link_draw_face_lists(uint32_t root);

// The scene pass's work before any node is lit: the camera's world fields
// from its orientation and position, the lights below the count in camera
// space, and each node's world transform, parents first. Then the faces
// that the capture's visibility test drops get the culled flag; answers
// how many faces are culled.
uint32_t prepare_lighting_frame(uint32_t root);

// One light-record word that the game's light transform and
// build_node_lights set differently for the same node.
struct LightTransformDelta {
    uint32_t address;
    int32_t game, part;
};

// The game's own lighting, node by node in the scene pass's order: light
// transform and vertex lighting, then the environment map for nodes with
// flag 0x800. The root is not a drawn object. Given the frame's capture,
// each node's light-record words are then set to build_node_lights's
// values before the vertex lighting reads them, and the words that differ
// are listed.
void run_game_lighting(uint32_t root, const SceneCapture* capture = nullptr,
                       std::vector<LightTransformDelta>* deltas = nullptr);

// The capture the host lights, of the memory as it is now.
bool capture_frame(uint32_t root, SceneCapture& capture, std::string& message);

// Capture, light_scene for a 640 x 480 target and the writes applied
// through write_guest_metadata. False with the message on a refusal.
bool run_host_lighting(uint32_t root, LightingResult& result, std::string& message);

// The nodes below the root in the scene pass's order (depth first,
// children in sibling order).
std::vector<uint32_t> drawn_nodes(uint32_t root);

// The memory the lighting reads and writes: the scene area and the 100
// light records, as one snapshot, so a run can be compared or repeated.
struct LightingRegion {
    uint32_t start, size;
};
extern const LightingRegion LIGHTING_REGIONS[2];
std::vector<uint8_t> snapshot_lighting_memory();
void restore_lighting_memory(const std::vector<uint8_t>& bytes);
