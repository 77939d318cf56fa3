// light_scene against the game's own lighting: one planted scene, the
// scene pass's per-frame state made once, then lit twice from the same
// memory: by the lifted light transform, vertex lighting and environment
// map, and by light_scene over its capture with the writes applied. The
// scene area and the light records must come out byte for byte the same.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>

#include "gpu/scene/tests/game_lighting.h"
#include "gpu/scene/tests/scene_builder.h"
#include "runtime/memory/guest_memory.h"
#include "tests/guest_fixture.h"

namespace {

// The differing bytes by guest address, game's value then host's.
std::string differences(const std::vector<uint8_t>& game, const std::vector<uint8_t>& host) {
    std::ostringstream out;
    size_t at = 0, shown = 0, total = 0;
    for (const LightingRegion& r : LIGHTING_REGIONS) {
        for (uint32_t i = 0; i < r.size; ++i)
            if (game[at + i] != host[at + i]) {
                ++total;
                if (shown++ < 40)
                    out << std::hex << "  0x" << r.start + i << ": game 0x" << int(game[at + i]) << " host 0x"
                        << int(host[at + i]) << "\n";
            }
        at += r.size;
    }
    if (total == 0) return "";
    return std::to_string(total) + " bytes differ:\n" + out.str();
}

class LightingCrossCheck : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        plant_lighting_image();
        builder.emplace();
    }

    // Lights the planted scene both ways from the same bytes: the game's
    // memory and the host's. With substitute, the game's vertex lighting
    // and environment map work from the light transform's values that
    // build_node_lights makes, and the words it set otherwise are listed.
    void light_both(uint32_t root, bool substitute = false) {
        link_draw_face_lists(root);
        culled = prepare_lighting_frame(root);
        const std::vector<uint8_t> start = snapshot_lighting_memory();
        SceneCapture capture;
        std::string message;
        ASSERT_TRUE(capture_frame(root, capture, message)) << message;
        deltas.clear();
        run_game_lighting(root, substitute ? &capture : nullptr, &deltas);
        game = snapshot_lighting_memory();
        restore_lighting_memory(start);
        ASSERT_TRUE(run_host_lighting(root, result, message)) << message;
        host = snapshot_lighting_memory();
        changed = 0;
        for (size_t i = 0; i < start.size(); ++i) changed += start[i] != game[i];
    }

    bool every_writer() const {
        bool seen[3] = {};
        for (const MetadataWrite& w : result.metadata_writes)
            seen[w.writer == 0x47B3D0 ? 0 : w.writer == 0x47B7E0 ? 1 : 2] = true;
        return seen[0] && seen[1] && seen[2];
    }

    std::optional<SceneBuilder> builder;
    std::vector<uint8_t> game, host;
    LightingResult result;
    std::vector<LightTransformDelta> deltas;
    uint32_t culled = 0;
    size_t changed = 0;
};

// Identity orientations keep the light transform exact on both sides:
// everything the three routines write is compared, lights beyond the
// refreshed count included.
TEST_F(LightingCrossCheck, AnUnturnedSceneLitAsTheGameLightsIt) {
    const GeneratedScene g = plant_scene_of(*builder, {10, 40, 2000, 20, 8, false});
    light_both(g.root);
    EXPECT_EQ(differences(game, host), "");
    EXPECT_GT(culled, 100u);
    EXPECT_GT(changed, 2000u);
    EXPECT_TRUE(every_writer());
}

// The face at `index` of the node's block at `ordinal`.
uint32_t face_of(uint32_t node, uint32_t ordinal, uint32_t index) {
    uint32_t b = read_u32(node + 0xa4);
    for (uint32_t i = 0; i < ordinal; ++i) b = read_u32(b);
    return read_u32(b + 0x20) + read_u32(b + 0x2c) * index;
}

// The lighting's corners on the same unturned scene: a node bound to a
// freed light, a light of kind 3 and one light twice; a light whose range
// ends among the faces; two environment faces sharing a coordinate pair;
// Gouraud corners whose normals are a flat face's normal (lit earlier in
// the node) and a normal of another node's pool.
TEST_F(LightingCrossCheck, ItsCornerCasesLitAsTheGameLightsThem) {
    const GeneratedScene g = plant_scene_of(*builder, {10, 40, 2000, 20, 8, false});
    write_u32(SCENE_LIGHTS + 148 * 10, 3);
    builder->bind_lights(g.nodes[0], {0, 9, 2, 0, 10, 1});
    write_u32(SCENE_LIGHTS + 148 * 2 + 0x8c, 1500);
    // Node 2's first block is environment-mapped (-3), its fifth Gouraud.
    write_u32(face_of(g.nodes[2], 0, 1) + 0x34, read_u32(face_of(g.nodes[2], 0, 0) + 0x34));
    write_u32(face_of(g.nodes[2], 0, 3) + 0x3c, read_u32(face_of(g.nodes[2], 0, 2) + 0x38));
    for (uint32_t j = 0; j < 50; j += 2) {
        const uint32_t gouraud = face_of(g.nodes[0], 1, j);
        write_u32(gouraud + 0x0c, read_u32(face_of(g.nodes[0], 0, j) + 0x2c));
        write_u32(gouraud + 0x18, read_u32(g.nodes[1] + 0x90) + 16 * (j % 16));
    }
    light_both(g.root);
    EXPECT_EQ(differences(game, host), "");
    EXPECT_TRUE(every_writer());
}

// A light's range start beyond f32 precision: the game compares it with the
// distance exactly. One face, one directional light 16777220 away, the
// start 16777219 (16777220 in f32) and 16777220: the game's shade byte
// beside flat_face_light's.
TEST_F(LightingCrossCheck, TheRangeStartComparesExactly) {
    const uint32_t node = builder->alloc(NODE_SIZE), block = builder->alloc(52), face = builder->alloc(68);
    const uint32_t vertices = builder->alloc(120), normal = builder->alloc(16), light = SCENE_LIGHTS + 148 * 4;
    const int32_t corners[9] = {30, 0, 0, 0, 30, 0, 0, 0, 30}, up[3] = {0, 0, -32767};
    for (uint32_t k = 0; k < 3; ++k) {
        for (uint32_t a = 0; a < 3; ++a) write_i32(vertices + 40 * k + 4 + 4 * a, corners[3 * k + a]);
        write_u32(face + 0x08 + 12 * k, vertices + 40 * k);
    }
    for (uint32_t a = 0; a < 3; ++a) write_i32(normal + 4 * a, up[a]);
    write_u32(face + 0x2c, normal);
    write_i32(block + 0x04, 2);
    write_u32(block + 0x24, face);
    write_u32(node + 0xa4, block);
    write_u32(node + 0xc4, 1);
    write_u8(node + 0xc8, 4);
    LightEntry sun{{16777230, 10, 10}, 0, INT32_MAX, 31, 2, {0, 0, 32768}};
    write_u32(light, 2);
    for (uint32_t a = 0; a < 3; ++a) write_i32(light + 0x64 + 4 * a, sun.position[a]), write_i32(light + 0x70 + 4 * a, sun.direction[a]);
    write_i32(light + 0x8c, sun.falloff_end);
    write_i32(light + 0x90, sun.intensity);
    for (const int32_t start : {16777219, 16777220}) {
        SCOPED_TRACE(start);
        write_i32(light + 0x88, start);
        call_lifted(0x47B7E0, {.eax = node});
        sun.falloff_start = start;
        uint8_t shade = 0;
        ASSERT_TRUE(flat_face_light(corners, up, 0, &sun, 1, nullptr, &shade));
        EXPECT_EQ(shade, read_u8(face + 0x40));
    }
}

// Turned nodes under a turned camera: the game carries the lights through
// the camera frame in Q15 integers truncated at every level of the tree,
// the host through the posed f32 matrices, so a light's local word may land
// a unit or two apart (and with it the normal terms made from it). With the
// host's light transform in both, every shade, corner shade, normal term
// and environment coordinate is the game's.
TEST_F(LightingCrossCheck, TurnedScenesLitAsTheGameLightsThemFromTheSameLightTransform) {
    const PlantedScene s = plant_posed_scene(*builder);
    light_both(s.root, true);
    EXPECT_EQ(differences(game, host), "");
    EXPECT_GT(culled, 0u);
    EXPECT_GT(changed, 40u);
    for (const LightTransformDelta& d : deltas)
        EXPECT_LE(std::abs(int64_t{d.game} - d.part), 1) << std::hex << d.address;

    builder.emplace();
    const GeneratedScene g = plant_scene_of(*builder, {10, 40, 2000, 20, 8});
    light_both(g.root, true);
    EXPECT_EQ(differences(game, host), "");
    EXPECT_GT(culled, 100u);
    EXPECT_TRUE(every_writer());
    for (const LightTransformDelta& d : deltas)
        EXPECT_LE(std::abs(int64_t{d.game} - d.part), 2) << std::hex << d.address;
}

}  // namespace
