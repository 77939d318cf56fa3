// The shadow geometry gathered from hand-made captures: what each record
// takes, the vertex ownership and face rules with their messages, and the
// refusal without a GPU layer.
#include "gpu/scene/shadow_geometry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The upper half is non-zero, so a target cut to 32 bits on its way into the packet would fail the
// comparison.
constexpr uint64_t TARGET = 0x0000000700000003ull;
constexpr uint32_t NORMALS_1 = 0x120000;  // node 1's face-normal array, 3 records

// Corner numbers index the scene's whole vertex list, not the node's own range: node 2's face is
// made with 5, 4, 3 and comes out with vertex[0] equal to 5. No normal address is set here, so a
// face left as it comes takes the stored normal_w path.
CapturedFace mask_face(uint32_t node, uint32_t a, uint32_t b, uint32_t c) {
    CapturedFace f;
    captured_face_init(f);
    f.node_index = node;
    f.type = 27;
    f.corners[0] = {node, a, 0, 0};
    f.corners[1] = {node, b, 0, 0};
    f.corners[2] = {node, c, 0, 0};
    return f;
}

// A root without vertices and two drawable children of three vertices each.
SceneCapture shadow_scene() {
    // The scene passes every check as it stands. The other tests copy it and change a field or
    // two, so a different result can be traced to that change.
    SceneCapture c;
    c.camera.position[0] = 17, c.camera.position[1] = -230, c.camera.position[2] = -4100;
    // The two 12540 entries have opposite signs, so a transposed copy of the matrix would not pass
    // the element-by-element comparison.
    const int32_t camera_orientation[9] = {30274, 0, 12540, 0, 32768, 0, -12540, 0, 30274};
    for (int i = 0; i < 9; ++i) c.camera.orientation[i] = camera_orientation[i];
    c.camera.centre_x = 64, c.camera.centre_y = 128;
    c.camera.near = 7, c.camera.far = 90000;
    c.camera.focal_x = 100.3f, c.camera.focal_y = 211.7f;
    // Nodes and transforms are parallel arrays joined by index. One transform too few makes
    // build_shadow refuse the scene.
    c.nodes.resize(3);
    c.node_transforms.resize(3);
    c.node_transforms[0].parent_index = -1;
    c.node_transforms[1].parent_index = 0;
    c.node_transforms[2].parent_index = 1;
    c.nodes[1].drawable = c.nodes[2].drawable = 1;
    // The two ranges, 0 to 2 and 3 to 5, cover the six vertices exactly once. The ownership rule
    // needs this: a gap leaves a vertex unowned and an overlap makes its owner ambiguous.
    c.nodes[1].first_vertex = 0, c.nodes[1].vertex_count = 3;
    c.nodes[2].first_vertex = 3, c.nodes[2].vertex_count = 3;
    c.nodes[1].face_normal_base = NORMALS_1, c.nodes[1].face_normal_count = 3;
    const int32_t orientation[9] = {32767, -3, 5, 7, 32760, -11, 13, 17, 32750};
    for (int i = 0; i < 9; ++i) c.nodes[2].orientation[i] = orientation[i];
    c.nodes[1].position[0] = 300, c.nodes[1].position[1] = -50, c.nodes[1].position[2] = 1000;
    c.nodes[2].position[0] = -7, c.nodes[2].position[1] = 9, c.nodes[2].position[2] = -11;
    // The float and integer positions differ on purpose: vertex 1 has x = 0.3 in one list and -63
    // in the other. The test expects the integers, so reading the wrong list shows at once.
    for (int v = 0; v < 6; ++v) {
        c.vertices.push_back({0.3f * v, -1.7f, 2.1f});
        c.exact_vertices.push_back({-100 + 37 * v, 55 - 9 * v, 3 * v - 1});
    }
    CapturedFace f = mask_face(1, 0, 1, 2);
    f.corners[2].node_index = 2;  // the corners' owners are not taken
    f.flags = 0x09;               // beyond far and winding-culled: taken as they are
    f.normal[0] = 1200, f.normal[1] = -500, f.normal[2] = -32700;
    f.plane_offset = -1500;
    f.normal_w = 77;
    // One 16-byte record past the base is the second of node 1's three, so this face counts as
    // having a normal record and use_normal_w stays 0.
    f.normal_address = NORMALS_1 + 16;
    c.faces.push_back(f);
    // The corners run downwards, so a builder that sorted them would give 3 instead of 5 as the
    // first vertex.
    c.faces.push_back(mask_face(2, 5, 4, 3));
    return c;
}

TEST(ShadowGeometry, GathersTheCapturesIntegerData) {
    const SceneCapture c = shadow_scene();
    ShadowGeometry g;
    // The text set beforehand shows that a successful build leaves the caller's message alone.
    std::string message = "kept";
    ASSERT_TRUE(build_shadow(c, TARGET, g, message));
    EXPECT_EQ(message, "kept");

    ASSERT_EQ(g.nodes.size(), 3u);
    EXPECT_EQ(g.nodes[0].parent, -1);
    EXPECT_EQ(g.nodes[2].parent, 1);
    EXPECT_EQ(g.nodes[2].orientation[4], 32760);
    EXPECT_EQ(g.nodes[2].orientation[8], 32750);
    EXPECT_EQ(g.nodes[1].position[1], -50);
    EXPECT_EQ(g.nodes[2].position[2], -11);

    ASSERT_EQ(g.vertices.size(), 6u);
    for (uint32_t v = 0; v < 6; ++v) {
        // A vertex gets its owner from the node range that holds it, not from the faces that use
        // it.
        EXPECT_EQ(g.vertices[v].owner, v < 3 ? 1u : 2u) << v;
        EXPECT_EQ(g.vertices[v].x, -100 + 37 * int32_t(v));
        EXPECT_EQ(g.vertices[v].y, 55 - 9 * int32_t(v));
        EXPECT_EQ(g.vertices[v].z, 3 * int32_t(v) - 1);
    }

    ASSERT_EQ(g.faces.size(), 2u);
    const ShadowFace& f = g.faces[0];
    EXPECT_EQ(f.vertex[0], 0u);
    EXPECT_EQ(f.vertex[1], 1u);
    EXPECT_EQ(f.vertex[2], 2u);
    // The owner is the face's own node_index. Corner 2 names node 2, and the face still belongs to
    // node 1.
    EXPECT_EQ(f.owner, 1u);
    EXPECT_EQ(f.flags, 0x09u);
    EXPECT_EQ(f.normal[0], 1200);
    EXPECT_EQ(f.normal[1], -500);
    EXPECT_EQ(f.normal[2], -32700);
    EXPECT_EQ(f.plane_offset, -1500);
    EXPECT_EQ(f.normal_w, 77);
    EXPECT_EQ(f.use_normal_w, 0u);
    EXPECT_EQ(g.faces[1].vertex[0], 5u);
    EXPECT_EQ(g.faces[1].owner, 2u);
    EXPECT_EQ(g.faces[1].use_normal_w, 1u);  // no normal record

    const ShadowPacket& p = g.packet;
    EXPECT_EQ(p.target, TARGET);
    // The packet points into the vectors of g, so g has to outlive the packet, and resizing those
    // vectors would leave the pointers stale.
    EXPECT_EQ(p.nodes, g.nodes.data());
    EXPECT_EQ(p.node_count, 3u);
    EXPECT_EQ(p.vertices, g.vertices.data());
    EXPECT_EQ(p.vertex_count, 6u);
    EXPECT_EQ(p.faces, g.faces.data());
    EXPECT_EQ(p.face_count, 2u);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(p.camera_orientation[i], c.camera.orientation[i]);
    EXPECT_EQ(p.camera_position[0], 17);
    EXPECT_EQ(p.camera_position[1], -230);
    EXPECT_EQ(p.camera_position[2], -4100);
    EXPECT_EQ(p.centre_x, 64);
    EXPECT_EQ(p.centre_y, 128);
    EXPECT_EQ(p.near, 7);
    EXPECT_EQ(p.far, 90000);
    EXPECT_EQ(p.focal_x, 100.3f);
    EXPECT_EQ(p.focal_y, 211.7f);
}

// A face uses its normal record when the address lies a whole number of 16-byte records past its
// node's base and before the end of the array. With three records the offsets 0, 16 and 32
// qualify, while 20 and 48 fall back to normal_w.
TEST(ShadowGeometry, NormalRecordOfItsOwnNodeComputesTheSide) {
    struct Case {
        uint32_t base, count, address, use_normal_w;
    };
    // The last two rows place two records at 0xFFFFFFF0, so the array ends at 0x100000010. An end
    // computed in 32 bits would wrap to 0x10 and reject even the first record. Address 0 is where
    // a wrapped second record would start, and it must not match.
    const Case cases[] = {
        {NORMALS_1, 3, NORMALS_1, 0},
        {NORMALS_1, 3, NORMALS_1 + 32, 0},      // the last record
        {NORMALS_1, 3, NORMALS_1 + 16 + 4, 1},  // not on a record boundary
        {NORMALS_1, 3, NORMALS_1 + 48, 1},      // one past the array
        {NORMALS_1, 3, NORMALS_1 - 16, 1},      // before the base
        {NORMALS_1, 0, NORMALS_1, 1},           // an empty array
        {NORMALS_1, 3, 0, 1},                   // no record
        {0xFFFFFFF0u, 2, 0xFFFFFFF0u, 0},       // the array's end lies past 2^32
        {0xFFFFFFF0u, 2, 0x00000000u, 1},
    };
    for (const Case& k : cases) {
        SceneCapture c = shadow_scene();
        c.nodes[1].face_normal_base = k.base;
        c.nodes[1].face_normal_count = k.count;
        c.faces[0].normal_address = k.address;
        ShadowGeometry g;
        std::string message;
        ASSERT_TRUE(build_shadow(c, TARGET, g, message));
        EXPECT_EQ(g.faces[0].use_normal_w, k.use_normal_w) << std::hex << k.base << " " << k.count << " " << k.address;
    }
}

TEST(ShadowGeometry, RefusalsAppendOneMessage) {
    struct Case {
        const char* name;
        void (*change)(SceneCapture&);
        const char* message;
    };
    // Node 0's range starts at 0xFFFFFFFF with two vertices; a 32-bit sum wraps to 1 and would
    // pass against six, so the end needs a wider type. The shared case covers 2 to 5, which fits
    // the list but takes vertex 2 from node 1. Shortening node 2 to two vertices leaves vertex 5
    // without an owner. Face owner 3 is one past the last node.
    const Case cases[] = {
        {"exact vertices short", [](SceneCapture& c) { c.exact_vertices.pop_back(); },
         "shadow lacks original integer vertices"},
        {"file without exact vertices", [](SceneCapture& c) { c.exact_vertices.clear(); },
         "shadow lacks original integer vertices"},
        {"transforms short", [](SceneCapture& c) { c.node_transforms.pop_back(); },
         "shadow lacks original integer vertices"},
        {"range past the vertices", [](SceneCapture& c) { c.nodes[2].vertex_count = 4; },
         "invalid shadow vertex range"},
        {"range end wrapping 32 bits",
         [](SceneCapture& c) { c.nodes[0].first_vertex = 0xFFFFFFFFu, c.nodes[0].vertex_count = 2; },
         "invalid shadow vertex range"},
        {"shared vertex", [](SceneCapture& c) { c.nodes[2].first_vertex = 2, c.nodes[2].vertex_count = 4; },
         "ambiguous shadow vertex owner"},
        {"unowned vertex", [](SceneCapture& c) { c.nodes[2].vertex_count = 2; }, "unowned shadow source vertex"},
        {"face owner", [](SceneCapture& c) { c.faces[1].node_index = 3; }, "invalid shadow face owner"},
        {"non-mask face among mask faces", [](SceneCapture& c) { c.faces[1].type = 2; },
         "shadow contains a non-mask material mode"},
        {"diagnostic face", [](SceneCapture& c) { c.faces[0].type = 1; }, "shadow contains a non-mask material mode"},
    };
    for (const Case& k : cases) {
        SceneCapture c = shadow_scene();
        k.change(c);
        ShadowGeometry g;
        // The prefix proves that the refusal is appended rather than written over what the caller
        // had, and that just one message is added.
        std::string message = "before: ";
        EXPECT_FALSE(build_shadow(c, TARGET, g, message)) << k.name;
        EXPECT_EQ(message, std::string("before: ") + k.message) << k.name;
    }
}

TEST(ShadowGeometry, UndrawableNodesKeepTheirVerticesAndDropTheirFaces) {
    SceneCapture c = shadow_scene();
    c.nodes[2].drawable = 0;
    c.faces[1].type = 2;  // not looked at on an undrawable node
    ShadowGeometry g;
    std::string message;
    ASSERT_TRUE(build_shadow(c, TARGET, g, message));
    EXPECT_EQ(g.packet.node_count, 3u);
    EXPECT_EQ(g.packet.vertex_count, 6u);
    ASSERT_EQ(g.packet.face_count, 1u);
    EXPECT_EQ(g.faces[0].owner, 1u);

    // The second build reuses g. Three nodes and six vertices, not six and twelve, show that a
    // build replaces the earlier contents instead of adding to them.
    c.nodes[1].drawable = 0;
    ASSERT_TRUE(build_shadow(c, TARGET, g, message));
    EXPECT_EQ(g.packet.node_count, 3u);
    EXPECT_EQ(g.packet.vertex_count, 6u);
    EXPECT_EQ(g.packet.face_count, 0u);
    // Vertex 4 lies in node 2's range and keeps that owner, although neither the node nor its face
    // is drawn any more.
    EXPECT_EQ(g.vertices[4].owner, 2u);
    EXPECT_EQ(message, "");
}

TEST(ShadowGeometry, RangesEndingAtTheVertexCountAndEmptyScenes) {
    SceneCapture c = shadow_scene();
    // Node 2's range already ends at the count; an empty range may lie there too.
    c.nodes[0].first_vertex = 6;
    ShadowGeometry g;
    std::string message;
    EXPECT_TRUE(build_shadow(c, TARGET, g, message)) << message;

    // g still holds the full scene from the build above, so the zero counts also show that old
    // vertices and faces are cleared.
    SceneCapture empty;
    empty.nodes.resize(1);
    empty.node_transforms.resize(1);
    empty.node_transforms[0].parent_index = -1;
    ASSERT_TRUE(build_shadow(empty, TARGET, g, message)) << message;  // no vertices: none needed exact
    EXPECT_EQ(g.packet.vertex_count, 0u);
    EXPECT_EQ(g.packet.face_count, 0u);
    EXPECT_EQ(g.packet.node_count, 1u);
}

// The first half passes a valid scene, so only the null layer can cause the refusal. The second
// half breaks the scene as well and expects the geometry message, which fixes the order: build
// first, then look at the layer.
TEST(ShadowGeometry, SubmitWithoutALayerNamesTheMissingRenderer) {
    const SceneCapture c = shadow_scene();
    std::string message = "shadow: ";
    EXPECT_FALSE(submit_shadow(nullptr, c, TARGET, message));
    EXPECT_EQ(message, "shadow: renderer unavailable");

    SceneCapture broken = shadow_scene();
    broken.faces[0].type = 3;
    message.clear();
    EXPECT_FALSE(submit_shadow(nullptr, broken, TARGET, message));
    EXPECT_EQ(message,
              "shadow contains a non-mask material mode");  // the layer was not asked
}

}  // namespace
