// The scene capture over the planted fixture scene: what it records, every
// refusal with its one message (the caller's capture left as it was), and
// the visibility and light rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <limits>

#include "gpu/scene/capture_inputs.h"
#include "gpu/scene/guest_access.h"
#include "gpu/scene/tests/scene_builder.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "tests/guest_fixture.h"

namespace {

// The guarded read, with zeros above the arena so that records reaching
// the end of the 32-bit space can be planted.
bool read_with_high_zeros(uint64_t, uint32_t address, uint8_t* destination, uint64_t size) {
    // Addresses from 0xF0000000 up read as zeros without touching guest memory. A record planted
    // near 2^32 therefore reaches the range checks instead of failing as unmapped, while lower
    // addresses keep the guarded read and its refusals.
    if (address >= 0xF0000000u) {
        std::memset(destination, 0, size);
        return true;
    }
    return read_guest_memory(0, address, destination, size);
}

class SceneCaptureTest : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        builder.emplace();
        s = plant_posed_scene(*builder);
    }
    bool capture(SceneCapture& out, std::string& message, const SceneInputSource& source = guarded_source()) {
        return capture_scene_inputs(source, s.root, out, message);
    }
    // A failed capture is recorded but does not stop the test, and an empty capture may come back.
    // A caller that indexes into the result should therefore assert the node count first, as
    // RecordsTheFixtureScene does.
    SceneCapture capture_ok() {
        SceneCapture out;
        std::string message;
        EXPECT_TRUE(capture(out, message)) << message;
        return out;
    }
    uint32_t node_index(const SceneCapture& c, uint32_t address) {
        for (uint32_t i = 0; i < c.nodes.size(); ++i)
            if (c.nodes[i].address == address) return i;
        ADD_FAILURE() << "node not captured";
        return 0;
    }
    std::optional<SceneBuilder> builder;
    PlantedScene s;
};

TEST_F(SceneCaptureTest, RecordsTheFixtureScene) {
    const SceneCapture c = capture_ok();
    ASSERT_EQ(c.nodes.size(), 4u);
    EXPECT_EQ(c.nodes[0].address, s.root);
    EXPECT_EQ(c.nodes[1].address, s.node_a);
    EXPECT_EQ(c.nodes[2].address, s.node_b);  // A's subtree before A's sibling
    EXPECT_EQ(c.nodes[3].address, s.node_c);
    // Parents are indices into the same node array and stand before their children: -1 for the
    // root, 0 for A, 1 for B and 0 for C.
    EXPECT_EQ(c.node_transforms[0].parent_index, -1);
    EXPECT_EQ(c.node_transforms[2].parent_index, 1);
    EXPECT_EQ(c.node_transforms[3].parent_index, 0);
    EXPECT_FALSE(c.nodes[0].drawable);
    EXPECT_TRUE(c.nodes[1].drawable && c.nodes[1].lit && c.nodes[2].drawable && c.nodes[3].drawable);
    EXPECT_EQ(c.nodes[2].flags, 0x800u);
    EXPECT_EQ(c.nodes[1].shade_row, 12u);
    EXPECT_EQ(c.nodes[1].light_count, 2u);
    EXPECT_EQ(c.nodes[1].normal_pool.size(), 4u);
    EXPECT_EQ(c.nodes[1].normal_pool[1].address, s.pool_a[1]);
    EXPECT_EQ(c.nodes[1].normal_pool[1].w, 7);
    EXPECT_EQ(c.nodes[1].face_normal_base, s.face_normals_a[0]);

    // The transform: the orientation over 32768, the position in column 3.
    EXPECT_EQ(c.node_transforms[1].local[5], static_cast<float>(32138 / 32768.0));
    // Local transforms are stored in rows of four, so entry 11 is row 2, column 3: the z position.
    EXPECT_EQ(c.node_transforms[1].local[11], 1000.0f);
    // The view: the transposed camera orientation and minus it times the position, in f32.
    const float v02 = static_cast<float>(-12540 / 32768.0), v00 = static_cast<float>(30274 / 32768.0);
    EXPECT_EQ(c.camera.view[2], v02);
    // The translation is computed in single precision with this grouping, and EXPECT_EQ allows no
    // rounding difference, so another order of additions could fail. With the camera at (200,
    // -100, -3000) it is about -(184.78 + 1148.07) = -1332.85.
    EXPECT_EQ(c.camera.view[3], -((v00 * 200.0f + 0.0f * -100.0f) + v02 * -3000.0f));
    EXPECT_EQ(c.camera.focal_x, 400.3f);
    EXPECT_EQ(c.camera.focal_y, 380.7f);
    EXPECT_EQ(c.camera.surface_width, 640u);
    EXPECT_EQ(c.camera.near, 10);
    EXPECT_EQ(c.camera.far, 200000);

    ASSERT_EQ(c.vertices.size(), 10u);
    EXPECT_EQ(c.exact_vertices[1], (std::array<int32_t, 3>{120, -60, 10}));
    EXPECT_EQ(c.vertex_addresses[6], s.vertices_b[0]);
    // First vertices and corner vertex indices count over the whole capture, not within a node. A
    // owns 0 to 5 and B starts at 6, so vertex 8 in C's face below is B's third.
    EXPECT_EQ(c.nodes[2].first_vertex, 6u);

    ASSERT_EQ(c.faces.size(), 9u);
    const CapturedFace& flat = c.faces[0];
    EXPECT_EQ(flat.address, s.flat_faces[0]);
    EXPECT_EQ(flat.block_address, s.block_flat);
    EXPECT_EQ(flat.shade, 9);
    EXPECT_EQ(flat.corner_shades[2], 3);
    EXPECT_EQ(flat.normal_address, s.face_normals_a[0]);
    EXPECT_EQ(flat.normal[2], -32767);
    EXPECT_EQ(flat.normal_w, 3);
    EXPECT_EQ(flat.plane_offset, -1500);
    EXPECT_EQ(flat.raw_uvs[1][0], 0x7F0000);
    // Texture coordinates are the raw values over 2^24: 0x7F0000 is 127 * 65536, which gives 127 /
    // 256 = 0.49609375.
    EXPECT_EQ(flat.corners[1].u, static_cast<float>(0x7F0000 / 16777216.0));
    EXPECT_EQ(flat.corner_normals[0].address, 0u);  // type 2 on a node without 0x800
    EXPECT_EQ(c.faces[1].flags, 0x08u);
    EXPECT_EQ(c.faces[2].corner_normals[1].address, s.pool_a[1]);  // type 22
    EXPECT_EQ(c.faces[2].corner_normals[1].w, 7);
    EXPECT_EQ(c.faces[4].colour, 0x1234u);
    EXPECT_EQ(c.faces[4].material_address, 0u);
    // Index -1 stands both for a face without a material word, as here, and for a textured face
    // whose node is not drawable, as VisibilityRules checks.
    EXPECT_EQ(c.faces[4].material_index, -1);
    EXPECT_EQ(c.faces[5].corner_normals[2].address, s.pool_b[2]);  // every face of a 0x800 node
    // C's face uses vertices of A and B: the corners name their owners.
    EXPECT_EQ(c.faces[8].node_index, 3u);
    EXPECT_EQ(c.faces[8].corners[0].node_index, 1u);
    EXPECT_EQ(c.faces[8].corners[2].node_index, 2u);
    EXPECT_EQ(c.faces[8].corners[2].vertex_index, 8u);

    // Blocks that name the same material word share one entry, so the planted blocks give two
    // materials, numbered here in the order in which the faces first use them.
    ASSERT_EQ(c.materials.size(), 2u);
    EXPECT_EQ(c.faces[0].material_index, 0);
    EXPECT_EQ(c.faces[3].material_index, 0);  // shared with the Gouraud block
    EXPECT_EQ(c.faces[5].material_index, 1);
    EXPECT_EQ(c.materials[0].material_address, s.material_a);
    EXPECT_EQ(c.materials[0].page.size(), 65536u);
    EXPECT_EQ(c.materials[0].page[5], static_cast<uint8_t>(5 * 7 + 3));
    EXPECT_EQ(c.materials[0].palette[9], static_cast<uint16_t>(9 * 37 + 3 * 1001));
    EXPECT_TRUE(c.materials[0].lit_palette.empty());

    // Light records stay in their scene slots instead of being packed together, so a node's light
    // index leads straight to its record, and a slot with no captured light has kind 0.
    EXPECT_EQ(c.lights[s.point_slot].kind, 1u);
    EXPECT_EQ(c.lights[s.point_slot].intensity, 20u);
    EXPECT_EQ(c.lights[s.directional_slot].view_orientation[2], -12540);
    EXPECT_EQ(c.lights[0].kind, 0u);
    EXPECT_EQ(c.light_count, 8u);
    EXPECT_EQ(c.has_light_view_transforms, 1);
    EXPECT_EQ(c.palette_hooked, 0);
}

struct Variant {
    const char* what;
    std::function<void(const PlantedScene&)> change;
    const char* message;  // nullptr: accepted
};

TEST_F(SceneCaptureTest, OneChangeVariantsGiveTheirOneMessage) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Limits are tried from both sides: 100 lights pass and 101 do not, likewise 16384 and 16385.
    // The overflow rows leave too little room below 2^32: 0xFFFFFFB0 leaves 80 bytes, but A's six
    // vertices at 40 bytes or more need at least 240; 0xFFFFFFC0 leaves 64, less than one 68-byte
    // face. A face stride of 60 is refused even in a block without faces, whereas 68 for type 1 is
    // refused only when there are faces. The accepted page at 0x8000 needs memory up to 0x18000,
    // since a page is 65536 bytes.
    const Variant variants[] = {
        {"light count 100", [](auto&) { write_u32(SCENE_LIGHT_COUNT, 100); }, nullptr},
        {"light count 101", [](auto&) { write_u32(SCENE_LIGHT_COUNT, 101); }, "invalid light transform count"},
        {"surface 16384", [](auto&) { write_u32(SCENE_CAMERA_BLOCK + 0x2c, 16384); }, nullptr},
        {"surface 16385", [](auto&) { write_u32(SCENE_CAMERA_BLOCK + 0x38, 16385); },
         "invalid retail camera projection"},
        {"far = near", [](auto&) { write_i32(SCENE_CAMERA_BLOCK + 0x20, 10); }, "invalid retail camera projection"},
        {"NaN focal", [=](auto&) { write_f32(SCENE_CAMERA_BLOCK + 0x04, nan); }, "invalid retail camera projection"},
        {"infinite focal", [=](auto&) { write_f32(SCENE_CAMERA_BLOCK, inf); }, "invalid retail camera projection"},
        {"not a camera", [](auto& s) { write_u32(s.root + 0x0c, 0); }, "render root is not a verified camera node"},
        {"sibling back to an ancestor", [](auto& s) { write_u32(s.node_b + 0x18, s.node_a); },
         "cyclic, duplicate or oversized node tree"},
        {"parent word differs", [](auto& s) { write_u32(s.node_b + 0x10, s.root); },
         "hierarchy parent does not match child/sibling ownership"},
        {"stride 39 with vertices", [](auto& s) { write_u32(s.node_a + 0xc0, 39); },
         "invalid original vertex count/stride"},
        {"any stride without vertices", [](auto& s) { write_u32(s.node_c + 0xc0, 39); }, nullptr},
        {"pool count with address 0", [](auto& s) { write_u32(s.node_b + 0x90, 0); },
         "invalid original vertex normal pool"},
        {"pool past 2^32", [](auto& s) { write_u32(s.node_b + 0x90, 0xFFFFFFE0u); }, "vertex normal range overflow"},
        {"vertex array past 2^32", [](auto& s) { write_u32(s.node_a + 0x80, 0xFFFFFFB0u); }, "vertex range overflow"},
        {"two nodes share a vertex array",
         [](auto& s) { write_u32(s.node_c + 0x7c, 2), write_u32(s.node_c + 0x80, read_u32(s.node_a + 0x80)); },
         "ambiguous source vertex owner"},
        {"nine bound lights", [](auto& s) { write_u32(s.node_a + 0xc4, 9); }, "invalid node light count"},
        {"light index 100", [](auto& s) { write_u8(s.node_a + 0xc9, 100); }, "invalid node light index"},
        {"type 1 with stride 68", [](auto& s) { write_u32(s.block_colour + 0x2c, 68); },
         "invalid face count/type/stride"},
        {"type 2 with stride 56", [](auto& s) { write_u32(s.block_flat + 0x2c, 56); }, "invalid face count/type/stride"},
        {"stride 60 without faces", [](auto& s) { write_u32(s.block_colour + 0x1c, 0), write_u32(s.block_colour + 0x2c, 60); },
         "invalid face count/type/stride"},
        {"type 1 at 68 without faces", [](auto& s) { write_u32(s.block_colour + 0x1c, 0), write_u32(s.block_colour + 0x2c, 68); },
         nullptr},
        {"face array past 2^32", [](auto& s) { write_u32(s.block_flat + 0x20, 0xFFFFFFC0u); }, "face range overflow"},
        {"face block loop", [](auto& s) { write_u32(s.block_colour, s.block_flat); }, "cyclic face blocks"},
        {"corner no node owns", [](auto& s) { write_u32(s.flat_faces[1] + 0x14, 0x1234560); },
         "unresolved face corner owner"},
        {"page 0x7FFF", [](auto& s) { write_u32(s.material_a, 0x7FFF); }, "invalid material palette/page address"},
        {"page 0x8000", [](auto& s) { arena_commit(0, 0x18000), write_u32(s.material_a, 0x8000); }, nullptr},
        {"unmapped face normal", [](auto& s) { write_u32(s.flat_faces[0] + 0x2c, 0x20000000); },
         "unmapped scene input 20000000 + 16"},
        {"unmapped uv pair", [](auto& s) { write_u32(s.env_faces[1] + 0x38, 0x2FFFFFFC); },
         "unmapped scene input 2ffffffc + 8"},
    };
    // The scene is planted anew for each row, so no change carries over. The capture and the
    // message start with marker values: a refusal must keep the capture's markers and replace the
    // message, while a success must clear the stale message.
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.what);
        builder.emplace();
        s = plant_posed_scene(*builder);
        v.change(s);
        SceneCapture out;
        out.nodes.resize(1);
        out.nodes[0].address = 0xABCD;
        out.light_count = 77;
        std::string message = "stale";
        // Each row reads through read_with_high_zeros. The two unmapped rows stay below 0xF0000000
        // and so still fail in the guarded read.
        SceneInputSource source = guarded_source();
        source.read = read_with_high_zeros;
        const bool ok = capture(out, message, source);
        if (!v.message) {
            EXPECT_TRUE(ok) << message;
            EXPECT_EQ(message, "");
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(message, v.message);
        ASSERT_EQ(out.nodes.size(), 1u);
        EXPECT_EQ(out.nodes[0].address, 0xABCDu);
        EXPECT_EQ(out.light_count, 77u);
    }
    SceneCapture out;
    std::string message;
    // A null root cannot be a row of the table, because the change functions receive the planted
    // scene as const and the capture helper passes its root.
    EXPECT_FALSE(capture_scene_inputs(guarded_source(), 0, out, message));
    EXPECT_EQ(message, "render root is null");
}

// Returns the page address itself as the image pointer, with a fixed generation, so that the test
// can recognise both in the captured material.
void* held_page(uint64_t, uint32_t page, uint64_t* generation) {
    *generation = 5;
    return reinterpret_cast<void*>(uintptr_t{page});
}

TEST_F(SceneCaptureTest, TheThousandAndTwentyFifthMaterialFails) {
    // Material words that all hold one page; the hook holds its pixels.
    const uint32_t page = read_u32(s.material_a);
    // Materials are told apart by the address of their word, not by the page in it: these 1023 new
    // words all hold material A's page. With the two planted words that makes 1025, one more than
    // the capture accepts.
    uint32_t last_word = 0;
    for (int i = 0; i < 1023; ++i) {
        last_word = builder->alloc(4);
        write_u32(last_word, page);
        const uint32_t b = builder->block(s.node_a, 9, 68, last_word, 1);
        builder->face(b, {.vertex = {s.vertices_a[0], s.vertices_a[1], s.vertices_a[2]}});
    }
    SceneInputSource source = guarded_source();
    source.page_hook = held_page;
    SceneCapture out;
    std::string message;
    EXPECT_FALSE(capture(out, message, source));  // 2 + 1023 distinct words
    EXPECT_EQ(message, "too many scene materials");
    // The flat and Gouraud blocks now repeat the last word: 1024.
    write_u32(s.block_flat + 0x08, last_word);
    write_u32(s.block_gouraud + 0x08, last_word);
    // Material A's own word is no longer used, which leaves B's word and the 1023 new ones. The
    // hook holds the pages, so the capture keeps the pointer and the generation and copies no
    // pixels.
    ASSERT_TRUE(capture(out, message, source)) << message;
    ASSERT_EQ(out.materials.size(), 1024u);
    EXPECT_TRUE(out.materials[0].page.empty());
    EXPECT_EQ(out.materials[0].page_image, reinterpret_cast<void*>(uintptr_t{page}));
    EXPECT_EQ(out.materials[0].page_generation, 5u);
}

TEST_F(SceneCaptureTest, VisibilityRules) {
    struct Case {
        const char* what;
        std::function<void(const PlantedScene&)> change;
        std::array<int, 3> drawable;  // A, B, C
        std::array<int, 3> lit;
    };
    // Puts a node's depth at 300000 plus its sphere's radius, so that even the nearest point of
    // the sphere, at 300000, is past the far distance of 200000. The last row uses 200000 plus the
    // radius minus 1, whose nearest point at 199999 is still inside.
    const auto beyond = [](uint32_t node) { write_i32(node + 0x54, 300000 + read_i32(node + 0xb0)); };
    // Flag 1 hides a node with everything below it, flag 4 the node alone; 0x1000 stops drawing
    // but leaves the node lit. A node past the far distance is culled unless it has 0x80. With
    // 0x10 such a node depends on its parent instead: B stays while A is near and goes when A is
    // beyond, and a child of the root stays. The rows that write 0x810 or 0x880 keep B's planted
    // 0x800 beside the new flag.
    const Case cases[] = {
        {"as planted", [](auto&) {}, {1, 1, 1}, {1, 1, 1}},
        {"root's sibling never followed", [](auto& s) { write_u32(s.root + 0x18, s.node_c); }, {1, 1, 1}, {1, 1, 1}},
        {"root's hidden flag hides nothing", [](auto& s) { write_u32(s.root + 0x0c, 0x401); }, {1, 1, 1}, {1, 1, 1}},
        {"hidden subtree", [](auto& s) { write_u32(s.node_a + 0x0c, 1); }, {0, 0, 1}, {0, 0, 1}},
        {"flag 0x04", [](auto& s) { write_u32(s.node_a + 0x0c, 4); }, {0, 1, 1}, {0, 1, 1}},
        {"flag 0x1000 lit only", [](auto& s) { write_u32(s.node_a + 0x0c, 0x1000); }, {0, 1, 1}, {1, 1, 1}},
        {"beyond", [=](auto& s) { beyond(s.node_b); }, {1, 0, 1}, {1, 0, 1}},
        {"beyond, 0x10, parent near", [=](auto& s) { beyond(s.node_b), write_u32(s.node_b + 0x0c, 0x810); },
         {1, 1, 1}, {1, 1, 1}},
        {"beyond, 0x10, parent beyond", [=](auto& s) { beyond(s.node_a), beyond(s.node_b), write_u32(s.node_b + 0x0c, 0x810); },
         {0, 0, 1}, {0, 0, 1}},
        {"child of the root with 0x10", [=](auto& s) { beyond(s.node_c), write_u32(s.node_c + 0x0c, 0x10); },
         {1, 1, 1}, {1, 1, 1}},
        {"beyond with 0x80", [=](auto& s) { beyond(s.node_b), write_u32(s.node_b + 0x0c, 0x880); }, {1, 1, 1}, {1, 1, 1}},
        {"sphere reaching back in", [](auto& s) { write_i32(s.node_b + 0x54, 200000 + read_i32(s.node_b + 0xb0) - 1); },
         {1, 1, 1}, {1, 1, 1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        builder.emplace();
        s = plant_posed_scene(*builder);
        k.change(s);
        const SceneCapture c = capture_ok();
        ASSERT_EQ(c.nodes.size(), 4u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(c.nodes[i + 1].drawable, k.drawable[i]) << i;
            EXPECT_EQ(c.nodes[i + 1].lit, k.lit[i]) << i;
        }
        EXPECT_EQ(c.faces.size(), 9u);  // hidden faces are still captured
        // A's textured faces take material a only while A is drawable.
        EXPECT_EQ(c.faces[0].material_index, k.drawable[0] ? 0 : -1);
        // The point light stays captured while A or B is lit.
        EXPECT_EQ(c.lights[s.point_slot].kind, k.lit[0] || k.lit[1] ? 1u : 0u);
    }
}

TEST_F(SceneCaptureTest, VerticesBeyondTheFarDistanceMarkTheirFaces) {
    // B's origin at depth far - 10: vertices with camera-space depth beyond far mark faces.
    write_i32(s.node_b + 0x54, 200000 - 10);
    SceneCapture c = capture_ok();
    // B's depth row is the camera's third column, so depth grows with the row's dot product.
    std::vector<int> beyond_faces;
    // B's faces are 5 to 7, and bit 0 of the flags marks a face with a vertex past the far
    // distance. Which of them cross it depends on B's rotation, so the test asks only for at least
    // one.
    for (uint32_t f = 5; f < 8; ++f) beyond_faces.push_back(c.faces[f].flags & 1);
    int any = 0;
    for (int b : beyond_faces) any |= b;
    EXPECT_TRUE(any);
    EXPECT_EQ(c.faces[0].flags & 1, 0u);
    write_u32(s.node_b + 0x0c, 0x880);  // never culled: neither are its vertices
    c = capture_ok();
    for (uint32_t f = 5; f < 8; ++f) EXPECT_EQ(c.faces[f].flags & 1, 0u) << f;
}

TEST_F(SceneCaptureTest, LightsOfCulledNodesStayEmptyAndTheHookDropsIndices) {
    // Slot 9 is bound to C, so once C is hidden no lit node uses it and the slot must come back
    // empty.
    builder->light(9, {.kind = 1, .intensity = 3});
    builder->bind_lights(s.node_c, {9});
    SceneCapture c = capture_ok();
    EXPECT_EQ(c.lights[9].kind, 1u);
    write_u32(s.node_c + 0x0c, 1);  // hidden
    c = capture_ok();
    EXPECT_EQ(c.lights[9].kind, 0u);

    // The hook drops index 150 and the directional light from A.
    builder->bind_lights(s.node_a, {static_cast<uint8_t>(s.directional_slot), 150, static_cast<uint8_t>(s.point_slot)});
    SceneInputSource source = guarded_source();
    // The hook filters the list in place and returns the new count; slot 3 is the point light. An
    // index of 100 is already refused elsewhere, so 150 can pass only because the indices are
    // checked after the hook has run.
    source.node_lights_hook = [](uint64_t, uint32_t, uint8_t* lights, uint32_t count) -> uint32_t {
        uint32_t kept = 0;
        for (uint32_t i = 0; i < count; ++i)
            if (lights[i] == 3) lights[kept++] = lights[i];
        return kept;
    };
    std::string message;
    ASSERT_TRUE(capture(c, message, source)) << message;
    EXPECT_EQ(c.nodes[1].light_count, 1u);
    EXPECT_EQ(c.nodes[1].lights[0], 3);
    EXPECT_EQ(c.lights[s.directional_slot].kind, 0u);
    EXPECT_EQ(c.lights[s.point_slot].kind, 1u);
}

TEST_F(SceneCaptureTest, HooksRewritePalettesAndFillLitPalettes) {
    SceneInputSource source = guarded_source();
    source.palette_hook = [](uint64_t, uint32_t, uint16_t* palette) { palette[0] = 0xBEEF; };
    // The result says whether the lit palette is kept: true stores all 8192 entries, false leaves
    // the material's lit palette empty.
    source.lit_palette_hook = [](uint64_t, uint32_t, uint16_t* lit) {
        lit[1] = 0x1111;
        return true;
    };
    SceneCapture c;
    std::string message;
    ASSERT_TRUE(capture(c, message, source)) << message;
    EXPECT_EQ(c.palette_hooked, 1);
    EXPECT_EQ(c.materials[0].palette[0], 0xBEEF);
    ASSERT_EQ(c.materials[0].lit_palette.size(), 8192u);  // A has lights
    EXPECT_EQ(c.materials[0].lit_palette[1], 0x1111);
    EXPECT_EQ(c.materials[1].lit_palette.size(), 8192u);  // B has a light too
    source.lit_palette_hook = [](uint64_t, uint32_t, uint16_t*) { return false; };
    // The capture still holds the lit palettes of the previous call, so this also shows that a
    // successful capture replaces old contents.
    ASSERT_TRUE(capture(c, message, source));
    EXPECT_TRUE(c.materials[0].lit_palette.empty());
}

}  // namespace
