// light_scene over small hand-made captures: the order and values of the
// writes that stand for the game's light transform, vertex lighting and
// environment map, and the cases that write nothing or fail.
#include <gtest/gtest.h>

#include "gpu/scene/lighting.h"
#include "gpu/scene/projection.h"

namespace {

// Runs light_scene on a capture held in memory and checks the writes, shades and UVs it returns,
// or the error text when it refuses. LitScene supplies a scene that can be lit, with its view
// projection; a test adds faces, changes single fields and lights the same capture again, so a
// later check starts from whatever the earlier ones left behind. Writes are told apart by address,
// so faces, pool normals, face normals and UVs have base addresses of their own. The order of the
// writes matters as much as their values.
constexpr uint32_t FACE_AT = 0x2000000, POOL_AT = 0x2100000, NORMAL_AT = 0x2200000, UV_AT = 0x2300000;

// A camera at the origin looking along +z, a node at (0, 0, 1000) with a
// front-facing triangle, a point light in slot 1 at (0, 0, 1400).
struct LitScene {
    SceneCapture c;
    // Built once from the camera by the constructor; a test that changes the camera has to build
    // it again before lighting.
    float vp[16];

    LitScene() {
        CapturedCamera& cam = c.camera;
        cam.root = 0x1000;
        // 32768 stands for 1 in integer orientations and normals, so this is the identity,
        // matching the float view on the next line.
        cam.orientation[0] = cam.orientation[4] = cam.orientation[8] = 32768;
        cam.view[0] = cam.view[5] = cam.view[10] = 1;
        cam.surface_width = 640, cam.surface_height = 480;
        cam.focal_x = 300, cam.focal_y = 300;
        cam.centre_x = 320, cam.centre_y = 240;
        cam.near = 10, cam.far = 100000;
        c.has_light_view_transforms = 1;
        c.light_count = 10;
        // Seen from node 1 at z = 1000 this light is at (0, 0, 400), which the expected distances
        // and light writes start from.
        c.lights[1] = {1, {0, 0, 1400}, {}, 1000, 5000, 5, {}, {}};
        c.nodes.resize(2);
        c.node_transforms.resize(2);
        c.nodes[0].address = 0x1000;
        c.node_transforms[0].parent_index = -1;
        c.node_transforms[1].parent_index = 0;
        for (CapturedTransform& t : c.node_transforms) t.local[0] = t.local[5] = t.local[10] = 1;
        c.node_transforms[1].local[11] = 1000;
        CapturedNode& n = c.nodes[1];
        n.address = 0x1100;
        n.drawable = n.lit = 1;
        n.vertex_count = 3;
        n.light_count = 1;
        n.lights[0] = 1;
        const int32_t v[3][3] = {{-100, 100, 0}, {100, 100, 0}, {0, -100, 0}};
        for (auto& p : v) {
            // The same corners go in as floats and as exact integers; a lit scene without the
            // exact ones is refused.
            c.vertices.push_back({float(p[0]), float(p[1]), float(p[2])});
            c.exact_vertices.push_back({p[0], p[1], p[2]});
            c.vertex_addresses.push_back(0x3000 + 40 * uint32_t(c.vertex_addresses.size()));
        }
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function and gtest
        // does not allow that in a constructor.
        EXPECT_TRUE(build_view_projection(cam, 640, 480, false, vp));
    }
    // Appends a face of node 1 over vertices 0, 1 and 2. The reference points into the faces
    // vector, so a further call may reallocate it and leave the earlier reference dangling.
    CapturedFace& face(int32_t type, uint32_t block) {
        CapturedFace f;
        captured_face_init(f);
        f.address = FACE_AT + 0x100 * uint32_t(c.faces.size());
        f.node_index = 1;
        f.type = type;
        f.block_address = block;
        for (uint32_t k = 0; k < 3; ++k) f.corners[k] = {1, k, 0.25f, 0.5f};
        c.faces.push_back(f);
        return c.faces.back();
    }
    bool light(LightingResult& r, std::string& errors, bool require = true) {
        return light_scene(c, vp, r, errors, require);
    }
};

std::vector<uint32_t> addresses(const LightingResult& r) {
    std::vector<uint32_t> a;
    for (const MetadataWrite& w : r.metadata_writes) a.push_back(w.address);
    return a;
}

// An empty scene succeeds with empty results. A node with flag 0x800 and no parent fails even
// though the scene has no faces, so the refusal comes from the node alone.
TEST(SceneLighting, EmptyScenesAndEnvironmentNodesWithoutParents) {
    LitScene s;
    s.c.nodes.resize(1), s.c.node_transforms.resize(1), s.c.vertices.clear(), s.c.exact_vertices.clear();
    LightingResult r;
    // Old text shows that a successful call clears the error string.
    std::string errors = "old";
    ASSERT_TRUE(s.light(r, errors));
    EXPECT_EQ(errors, "");
    EXPECT_TRUE(r.flat_shades.empty() && r.corner_shades.empty() && r.corner_uvs.empty() && r.metadata_writes.empty());
    s.c.nodes.resize(2), s.c.node_transforms.resize(2);
    s.c.nodes[1].flags = 0x800, s.c.nodes[1].drawable = 1, s.c.node_transforms[1].parent_index = -1;
    s.c.node_transforms[1].local[0] = 1;
    r.flat_shades = {7};
    EXPECT_FALSE(s.light(r, errors));
    EXPECT_EQ(errors, "environment owner lacks its retail parent");
    EXPECT_EQ(r.flat_shades, std::vector<uint8_t>{7});  // the caller's result kept
}

// One face is lit again and again while its address, flags and winding change. The captured shade
// 3 differs from the lit 21, so a kept shade can be told from a computed one.
TEST(SceneLighting, FlatFacesAndTheirWrites) {
    LitScene s;
    CapturedFace& f = s.face(2, 0x5000);
    f.normal[2] = -32768, f.plane_offset = -1000, f.normal_address = NORMAL_AT, f.shade = 3;
    // Lights [point, freed, point]: the freed entry repeats the first.
    s.c.nodes[1].light_count = 3;
    s.c.nodes[1].lights[1] = 2, s.c.nodes[1].lights[2] = 1;
    LightingResult r;
    std::string errors;
    ASSERT_TRUE(s.light(r, errors)) << errors;
    // Centre (0, 33, 0); dist sqrt(33^2 + 400^2); b = -1000 + 400; e = trunc(-3000 / 401.36) = -7, three times.
    EXPECT_EQ(r.flat_shades[0], 21);
    const uint32_t p = 0x672764 + 148;
    // Both point entries write their three-word transform first, then one word each into the face
    // normal, and the face shade comes last as a single byte. The freed entry adds 7 to the shade
    // but writes nothing, hence 3 * 7 = 21 with two sets of writes.
    EXPECT_EQ(addresses(r), (std::vector<uint32_t>{p, p + 4, p + 8, p, p + 4, p + 8, NORMAL_AT + 12, NORMAL_AT + 12,
                                                   FACE_AT + 64}));
    EXPECT_EQ(r.metadata_writes[2].value, 400u);  // the light's local z
    // The local light (0, 0, 400) against the normal (0, 0, -32768) / 32768 gives -400, stored as
    // an unsigned word.
    EXPECT_EQ(r.metadata_writes[6].value, static_cast<uint32_t>(-400));
    EXPECT_EQ(r.metadata_writes[6].writer, 0x47B7E0u);
    EXPECT_EQ(r.metadata_writes[8].width, 1u);
    EXPECT_EQ(r.metadata_writes[8].value, 21u);

    // Without a normal address: refused when required, else lit with the captured normal, shade only.
    f.normal_address = 0;
    EXPECT_FALSE(s.light(r, errors));
    EXPECT_EQ(errors, "lit face lacks captured normal address");
    ASSERT_TRUE(s.light(r, errors, false));
    EXPECT_EQ(r.metadata_writes.back().address, FACE_AT + 64);
    // Six transform words and one shade byte; the two writes into the normal are gone.
    EXPECT_EQ(r.metadata_writes.size(), 7u);

    // A corner beyond the far distance: never visible, shade kept, no shade write.
    f.flags = 1;
    ASSERT_TRUE(s.light(r, errors, false));
    EXPECT_EQ(r.flat_shades[0], 3);
    EXPECT_EQ(r.metadata_writes.size(), 6u);  // only the light transforms
    // Back-facing: not visible either.
    f.flags = 0;
    // Swapping two corners reverses the winding and leaves the positions alone.
    std::swap(f.corners[0], f.corners[1]);
    ASSERT_TRUE(s.light(r, errors, false));
    EXPECT_EQ(r.flat_shades[0], 3);
}

TEST(SceneLighting, NodesThatWriteNothing) {
    LitScene s;
    s.face(2, 0x5000).normal_address = NORMAL_AT;
    LightingResult r;
    std::string errors;
    // With both flags cleared the node is passed over, bound light and all.
    s.c.nodes[1].drawable = s.c.nodes[1].lit = 0;
    ASSERT_TRUE(s.light(r, errors));
    EXPECT_TRUE(r.metadata_writes.empty());
    s.c.nodes[1].drawable = s.c.nodes[1].lit = 1;
    s.c.faces[0].type = 1;  // no draw class, no environment flag
    ASSERT_TRUE(s.light(r, errors));
    EXPECT_TRUE(r.metadata_writes.empty());
    // Two nodes exist, so index 2 is the first one past the end.
    s.c.faces[0].node_index = 2;
    EXPECT_FALSE(s.light(r, errors));
    EXPECT_EQ(errors, "invalid scene face owner");
    s.c.faces[0].node_index = 1, s.c.faces[0].type = 2;
    s.c.exact_vertices.clear();
    EXPECT_FALSE(s.light(r, errors));
    EXPECT_EQ(errors, "lit scene lacks exact vertices or valid light bindings");
}

// At intensity 200 the shades fit in a byte; at 1000 they wrap: 400 * 1000 / 424.26 gives 942, and
// 942 - 768 = 174. Corner C gives 970 and so 202.
TEST(SceneLighting, GouraudFacesRelightTheirPool) {
    for (const auto& [intensity, shades] :
         {std::pair{200u, std::array<uint8_t, 3>{188, 188, 194}}, std::pair{1000u, std::array<uint8_t, 3>{174, 174, 202}}}) {
        SCOPED_TRACE(intensity);
        LitScene s;
        s.c.lights[1].intensity = intensity;
        for (uint32_t i = 0; i < 3; ++i) s.c.nodes[1].normal_pool.push_back({POOL_AT + 16 * i, {0, 0, 32768}, 9});
        CapturedFace& f = s.face(22, 0x5000);
        for (uint32_t k = 0; k < 3; ++k) f.corner_normals[k] = s.c.nodes[1].normal_pool[k];
        // A captured shade that must not leak into the result: the corner bytes are first written
        // as 0 and the light is summed from there.
        f.corner_shades[0] = 50;
        LightingResult r;
        std::string errors;
        ASSERT_TRUE(s.light(r, errors)) << errors;
        // a = 0 - 400 per corner; e = trunc(-400 * intensity / dist), dist 424.26 (A, B) and 412.31 (C), mod 256.
        EXPECT_EQ(r.corner_shades[0], shades);
        const uint32_t p = 0x672764 + 148;
        // After the light transform come three cleared corner shades, then the light's product
        // with each pool normal, then the three final shades.
        EXPECT_EQ(addresses(r), (std::vector<uint32_t>{p, p + 4, p + 8, FACE_AT + 65, FACE_AT + 66, FACE_AT + 67,
                                                       POOL_AT + 12, POOL_AT + 28, POOL_AT + 44, FACE_AT + 65,
                                                       FACE_AT + 66, FACE_AT + 67}));
        EXPECT_EQ(r.metadata_writes[3].value, 0u);
        EXPECT_EQ(r.metadata_writes[6].value, 400u);
        EXPECT_EQ(r.metadata_writes[11].value, shades[2]);
        f.corner_normals[1].address = 0;
        EXPECT_FALSE(s.light(r, errors));
        EXPECT_EQ(errors, "lit Gouraud lacks captured corner normals");
    }
}

TEST(SceneLighting, EnvironmentCoordinatesFollowTheMap) {
    LitScene s;
    CapturedNode& n = s.c.nodes[1];
    // No lights are bound, so the writes come from the environment step alone.
    n.flags = 0x800, n.light_count = 0;
    for (uint32_t i = 0; i < 3; ++i) n.normal_pool.push_back({POOL_AT + 16 * i, {16384, -8192, 0}, 0});
    // Face 0: type -3 in block 1; face 1: type 2 in block 2 sharing face 0's first UV address.
    for (int i = 0; i < 2; ++i) {
        CapturedFace& f = s.face(i == 0 ? -3 : 2, 0x5000 + 0x100 * i);
        for (uint32_t k = 0; k < 3; ++k) {
            f.corner_normals[k] = n.normal_pool[k];
            f.uv_addresses[k] = UV_AT + 8 * (3 * i + k);
            // A different u for each corner lets the checks tell captured coordinates from mapped
            // ones.
            f.raw_uvs[k][0] = 0x100000 * (k + 1), f.raw_uvs[k][1] = 0x10000;
        }
    }
    s.c.faces[1].uv_addresses[0] = UV_AT;
    LightingResult r;
    std::string errors;
    ASSERT_TRUE(s.light(r, errors)) << errors;
    // Identity camera: u = 16384 * 256 + 0x800000, v = -8192 * 256 + 0x800000, every corner.
    ASSERT_EQ(r.metadata_writes.size(), 12u);
    EXPECT_EQ(r.metadata_writes[0].address, UV_AT);
    // 0x400000 + 0x800000 for u and -0x200000 + 0x800000 for v; over 2^24 these are the 0.75 and
    // 0.375 expected below.
    EXPECT_EQ(r.metadata_writes[0].value, 0xC00000u);
    EXPECT_EQ(r.metadata_writes[1].address, UV_AT + 4);
    EXPECT_EQ(r.metadata_writes[1].value, 0x600000u);
    // Face 0 takes writes 0 to 5, two words for each of three corners, so write 6 opens face 1.
    EXPECT_EQ(r.metadata_writes[6].address, UV_AT);  // the shared address, written again
    EXPECT_EQ(r.metadata_writes[6].writer, 0x47E094u);
    // Type -3 takes the final map values; type 2 keeps what the map held before its node's step.
    EXPECT_EQ(r.corner_uvs[0][2].u, 0.75f);
    EXPECT_EQ(r.corner_uvs[0][2].v, 0.375f);
    EXPECT_EQ(r.corner_uvs[1][0].u, static_cast<float>(0x100000 / 16777216.0));
    EXPECT_EQ(r.corner_uvs[1][2].u, static_cast<float>(0x300000 / 16777216.0));
    // One flat shade per face, even where no light was applied.
    EXPECT_EQ(r.flat_shades.size(), 2u);

    s.c.faces[0].uv_addresses[1] = 0;
    EXPECT_FALSE(s.light(r, errors));
    EXPECT_EQ(errors, "environment face lacks UV or normal identity");
}

// Each fault is undone before the next is planted, so a message can be traced to one cause.
TEST(SceneLighting, RefusedGeometry) {
    LitScene s;
    s.face(2, 0x5000).normal_address = NORMAL_AT;
    LightingResult r;
    std::string errors;
    s.c.faces[0].corners[2].vertex_index = 3;
    EXPECT_FALSE(s.light(r, errors));
    EXPECT_EQ(errors, "invalid lighting corner");
    s.c.faces[0].corners[2].vertex_index = 2;
    // The exact integers stay valid; the float copy alone is enough for a refusal.
    s.c.vertices[1][0] = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(s.light(r, errors));
    EXPECT_EQ(errors, "invalid lit geometry");
    s.c.vertices[1][0] = 100;
    // Node 1 as its own parent is a cycle.
    s.c.node_transforms[1].parent_index = 1;
    EXPECT_FALSE(s.light(r, errors));
    EXPECT_EQ(errors, "invalid lighting hierarchy");
    s.c.node_transforms[1].parent_index = 0;
    s.c.nodes[1].lights[0] = 120;
    EXPECT_FALSE(s.light(r, errors));
    EXPECT_EQ(errors, "invalid bound light index");
}

}  // namespace
