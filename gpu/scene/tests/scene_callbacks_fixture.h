// The GPU path's frame replacement over a planted scene: the renderer front
// on a hidden window, the GPU replacements installed, the builder's scene
// in guest memory, and the game's render routine entered as its callers do.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gpu/layer/tests/gpu_fixture.h"
#include "gpu/ops/tests/direct_fixture.h"
#include "gpu/scene/lighting.h"
#include "gpu/scene/tests/scene_builder.h"

inline constexpr uint32_t HOOK_VA = 0xE1000040;  // the stand-in post-scene hook
inline constexpr uint32_t SHADOW_BUFFER = 0x8400000;
inline constexpr uint32_t THUMBNAIL_BUFFER = 0x5D6B98;
inline constexpr uint32_t THUMBNAIL_CALL = 0x40FE13;

// What the stand-in hook saw at each call.
struct HookVisit {
    size_t stack_size;
    uint32_t root, destination, call_site, main_view;
    size_t writes;
    bool writes_in_memory;
};
extern std::vector<HookVisit> hook_visits;
// When set, the hook's first call renders this destination from inside.
extern uint32_t hook_nested_destination;

// The bytes a list of writes leaves, the last write to a byte winning.
std::map<uint32_t, uint8_t> written_bytes(const std::vector<MetadataWrite>& writes);
bool writes_in_memory(const std::vector<MetadataWrite>& writes);
// The lines of a text that start with prefix.
std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix);

class SceneCallbackTest : public DirectTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    // The game's render_frame (0x459320) into destination, called from call_site.
    void frame(uint32_t destination, uint32_t call_site = 0xDEAD0000);
    // The view surface size the game's viewport set-up leaves.
    static void view(uint32_t width, uint32_t height);
    // The camera root's world transform as the game's view set-up leaves it
    // (world to camera space), so the scene pass composes the builder's
    // depth rows again.
    static void camera_world(uint32_t root);
    // Back to the software path: no replacements, the game's own routines.
    void software_path();

    std::optional<SceneBuilder> builder;
};
