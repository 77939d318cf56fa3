/*
 * Brings up the renderer front, its replacements and a clean guest state for each test, enters the
 * game's render routine through its guest address, and records what a guest hook sees in the
 * middle of a frame. SetUp clears the hook pointer and the recorded visits, so a test plants its
 * scene and sets post_scene_hook after it, then calls frame. Each hook call adds one HookVisit to
 * the global hook_visits. TearDown puts back the renderer front's counters and once-per-run flags,
 * which outlive a single test.
 */
#include "gpu/scene/tests/scene_callbacks_fixture.h"

#include <sstream>

#include "game/engine3d/engine3d.h"
#include "game/render/render.h"
#include "gpu/gpu_path.h"
#include "gpu/renderer_mode.h"
#include "gpu/surface_registry.h"
#include "runtime/cpu/lifted.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/startup/replacements.h"

std::vector<HookVisit> hook_visits;
uint32_t hook_nested_destination = 0;

namespace {

int hook_depth = 0;

// Compares the top record's writes with memory at once, because the record is gone when the frame
// ends. An empty stack gives an all-zero visit. The visit is stored before any nested render, so
// the outer call comes first in hook_visits.
void post_scene_hook_stand_in() {
    RendererFront& f = renderer_front();
    HookVisit v{f.prepared_scenes.size(), 0, 0, 0, 0, 0, false};
    if (!f.prepared_scenes.empty()) {
        const PreparedScene& top = f.prepared_scenes.back();
        v = {f.prepared_scenes.size(), top.root,
             top.destination,          top.call_site,
             top.main_view,            top.lighting.metadata_writes.size(),
             writes_in_memory(top.lighting.metadata_writes)};
    }
    hook_visits.push_back(v);
    // The inner frame calls this hook again; hook_depth stops that call from rendering once more.
    if (hook_nested_destination != 0 && hook_depth == 0) {
        ++hook_depth;
        GuestContext& g = guest();
        const uint32_t eax = g.eax, edx = g.edx;
        g.eax = hook_nested_destination;
        // Stands as the return address of the call, so the inner record reports 0x40AAAA as its
        // call site.
        guest_push32(0x40AAAA);
        render_frame();
        g.eax = eax, g.edx = edx;
        --hook_depth;
    }
    // Pops the return address, as a guest routine's own return would.
    guest().esp += 4;
}

[[maybe_unused]] const int registered = lifted_register(HOOK_VA, post_scene_hook_stand_in);

}  // namespace

// Values are split low byte first: width 2 and value 0x1234 at address A leave 0x34 at A and 0x12
// at A + 1.
std::map<uint32_t, uint8_t> written_bytes(const std::vector<MetadataWrite>& writes) {
    std::map<uint32_t, uint8_t> bytes;
    for (const MetadataWrite& w : writes)
        for (uint32_t i = 0; i < w.width; ++i) bytes[w.address + i] = uint8_t(w.value >> (8 * i));
    return bytes;
}

// An empty list gives true, so the tests also check that there are writes.
bool writes_in_memory(const std::vector<MetadataWrite>& writes) {
    for (const auto& [address, byte] : written_bytes(writes))
        if (read_u8(address) != byte) return false;
    return true;
}

std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

void SceneCallbackTest::SetUp() {
    DirectTest::SetUp();
    if (IsSkipped()) return;
    // Static, so the table is finalized once per process and later tests reuse the result.
    static const bool rows = lifted_table_finalize() != 0;
    ASSERT_TRUE(rows);
    commit(0x4A0000, 0x10000);
    commit(0x5D0000, 0x10000);
    commit(0x610000, 0x30000);
    commit(SHADOW_BUFFER, 0x10000);
    commit(0x4C6000, 0x1000);  // the image's constants the pass reads
    transform_position_scale.set(1.0 / 32768);
    draw_position_scale.set(1.0 / 32768);
    start();
    builder.emplace();
    view(640, 480);
    draw_pointer_a.set(DRAW_LIST_A_VA);
    draw_pointer_b.set(DRAW_LIST_B_VA);
    collector_mode.set(0);
    post_scene_hook.set(0);
    write_u32(0x62B9A8, SHADOW_BUFFER);
    hook_visits.clear();
    hook_nested_destination = 0;
    replacements_clear();
    renderer_mode_reset_for_tests();
    install_replacements();
}

void SceneCallbackTest::TearDown() {
    if (test_gpu_device()) {
        replacements_clear();
        set_block_copy_hook(nullptr);
        set_block_fill_hook(nullptr);
        RendererFront& f = renderer_front();
        f.prepared_scenes.clear();
        f.logged_source_modes.clear();
        f.logged_source_lighting = f.logged_source_environment = f.scene_inputs_captured = false;
        f.collector_calls = f.shadows = f.exports = f.export_bytes = 0;
        f.fog = FogState{};
        SDL_unsetenv_unsafe("TS_SCENE_CAPTURE");
    }
    DirectTest::TearDown();
}

void SceneCallbackTest::frame(uint32_t destination, uint32_t call_site) {
    call_lifted(RENDER_FRAME_VA, {.eax = destination}, call_site);
}

void SceneCallbackTest::view(uint32_t width, uint32_t height) {
    view_surface_width.set(int32_t(width));
    view_surface_height.set(int32_t(height));
}

// Inverts a rigid transform: the rotation is transposed and the position becomes minus the rotated
// camera position. With 32768 on the diagonal and the camera at (0, 0, 500), the world position is
// (0, 0, -500). The sum is a double because 32768 times a coordinate of 65536 no longer fits in 32
// bits.
void SceneCallbackTest::camera_world(uint32_t root) {
    int32_t o[9], c[3];
    for (int i = 0; i < 9; ++i) o[i] = read_i32(root + NODE_ORIENTATION + 4 * i);
    for (int i = 0; i < 3; ++i) c[i] = read_i32(root + NODE_POSITION + 4 * i);
    for (int r = 0; r < 3; ++r) {
        double t = 0;
        for (int k = 0; k < 3; ++k) {
            write_i32(root + NODE_WORLD_ORIENTATION + 12 * r + 4 * k, o[3 * k + r]);
            t += double(o[3 * k + r]) * c[k];
        }
        write_i32(root + NODE_WORLD_POSITION + 4 * r, -int32_t(t / 32768.0));
    }
}

void SceneCallbackTest::software_path() {
    replacements_clear();
    set_block_copy_hook(nullptr);
    set_block_fill_hook(nullptr);
}
