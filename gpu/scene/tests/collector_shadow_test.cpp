// The host triangle collector and the shadow packet's posing, over small
// hand-made scenes whose pixels are worked out apart.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "gpu/scene/collector.h"
#include "gpu/scene/lighting.h"
#include "gpu/scene/shadow_pose.h"

namespace {

// Camera at the origin along +z: sx = 600 / 640 = 0.9375, sy = 600 / 480 = 1.25.
SceneCapture collector_scene() {
    // By hand, column = 320 + 300 * x / z and row = 240 + 300 * y / z, so 100 units are 30 pixels
    // on node 1 (z 1000) and 20 on node 2 (z 1500).
    SceneCapture c;
    CapturedCamera& cam = c.camera;
    cam.view[0] = cam.view[5] = cam.view[10] = 1;
    cam.surface_width = 640, cam.surface_height = 480;
    cam.focal_x = 300, cam.focal_y = 300;
    cam.centre_x = 320, cam.centre_y = 240;
    cam.near = 10, cam.far = 100000;
    c.nodes.resize(3);
    c.node_transforms.resize(3);
    c.node_transforms[0].parent_index = -1;
    c.node_transforms[1].parent_index = 0;
    c.node_transforms[2].parent_index = 0;
    // Each transform is three rows of four, so 0, 5 and 10 are the diagonal and 11, set below, is
    // the z translation.
    for (CapturedTransform& t : c.node_transforms) t.local[0] = t.local[5] = t.local[10] = 1;
    c.node_transforms[1].local[11] = 1000;
    c.node_transforms[2].local[11] = 1500;
    c.nodes[1].drawable = c.nodes[2].drawable = 1;
    return c;
}

// The vertex names no node: its coordinates are in the space of whichever node a face corner pairs
// with this index.
uint32_t vertex(SceneCapture& c, float x, float y, float z) {
    c.vertices.push_back({x, y, z});
    return static_cast<uint32_t>(c.vertices.size() - 1);
}

// A last_node of 0 means that the third corner shares the face's node, so the root cannot be named
// through this argument.
void face(SceneCapture& c, uint32_t node, std::array<uint32_t, 3> v, uint32_t flags = 0, uint32_t last_node = 0) {
    CapturedFace f;
    captured_face_init(f);
    f.node_index = node;
    f.flags = flags;
    for (int k = 0; k < 3; ++k) f.corners[k] = {k == 2 && last_node ? last_node : node, v[k], 0, 0};
    c.faces.push_back(f);
}

bool collect(const SceneCapture& c, CollectorResult& r, std::string& e, uint64_t capacity = 682) {
    return convert_collector_triangles(c, 640, 480, false, r, e, capacity);
}

TEST(Collector, PixelsOfAPlantedTriangle) {
    SceneCapture c = collector_scene();
    CollectorResult r;
    std::string e = "old";
    // No faces is a success with empty results, and success clears the text left in e.
    ASSERT_TRUE(collect(c, r, e));
    EXPECT_TRUE(r.triangles.empty());
    EXPECT_EQ(r.front_facing, 0u);
    EXPECT_EQ(e, "");
    // A braced list is evaluated left to right, so these become vertices 0, 1 and 2, and the later
    // face can reuse 0 and 1.
    face(c, 1, {vertex(c, -100, 100, 0), vertex(c, 100, 100, 0), vertex(c, 0, -100, 0)}, 0x08);
    ASSERT_TRUE(collect(c, r, e)) << e;
    ASSERT_EQ(r.triangles.size(), 1u);
    const CollectorTriangle& t = r.triangles[0];
    // In clip terms x/w = 0.9375 * -100 / 1000 = -0.09375, and (1 - 0.09375) * 320 = 290. Positive
    // y goes down the screen, so y = 100 lands below the centre row.
    EXPECT_EQ(t.x0, 290);
    EXPECT_EQ(t.y0, 270);
    EXPECT_EQ(t.x1, 350);
    EXPECT_EQ(t.y1, 270);
    EXPECT_EQ(t.x2, 320);
    EXPECT_EQ(t.y2, 210);
    // Bit 0x08 of the flags comes out as face_flag 1; the second face has flags 0 and yields 0.
    EXPECT_EQ(t.face_flag, 1);
    EXPECT_EQ(t.generated[0] | t.generated[1] | t.generated[2], 0);

    // The third corner is node 2's vertex (z 1500): posed by its own node.
    face(c, 1, {0, 1, vertex(c, 0, -150, 0)}, 0, 2);
    c.faces[1].corners[2].node_index = 2;
    ASSERT_TRUE(collect(c, r, e)) << e;
    ASSERT_EQ(r.triangles.size(), 2u);
    EXPECT_EQ(r.triangles[1].y2, 210);  // -150 at 1500 lands where -100 at 1000 does
    EXPECT_EQ(r.triangles[1].face_flag, 0);
}

// On node 2 the side planes sit at x = +-1600, since 1500 / 0.9375 = 1600. The crossing case has
// one corner (2500) beyond, which leaves a four-sided piece and so two triangles. A corner at
// exactly 1600 counts as inside and is not cut.
TEST(Collector, ClippingCullingAndEdges) {
    const struct {
        const char* what;
        std::vector<std::array<float, 3>> corners;  // node 2 space (z 1500)
        uint32_t triangles;
        bool generated;
    } cases[] = {
        {"outside the left plane", {{-5000, 100, 0}, {-4800, 100, 0}, {-4900, -100, 0}}, 0, false},
        {"clockwise", {{-100, 100, 0}, {0, -100, 0}, {100, 100, 0}}, 0, false},
        {"degenerate", {{-100, 100, 0}, {0, 100, 0}, {100, 100, 0}}, 0, false},
        {"crossing the right plane", {{1000, 100, 0}, {2500, 100, 0}, {1500, -100, 0}}, 2, true},
        {"a corner on the right plane", {{1000, 100, 0}, {1600, 100, 0}, {1300, -100, 0}}, 1, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        SceneCapture c = collector_scene();
        std::array<uint32_t, 3> v;
        for (int i = 0; i < 3; ++i) v[i] = vertex(c, k.corners[i][0], k.corners[i][1], k.corners[i][2]);
        face(c, 2, v);
        CollectorResult r;
        std::string e;
        ASSERT_TRUE(collect(c, r, e)) << e;
        ASSERT_EQ(r.triangles.size(), k.triangles);
        // front_facing counts triangles after clipping, so the face cut in two adds 2.
        EXPECT_EQ(r.front_facing, k.triangles);
        bool generated = false;
        for (const CollectorTriangle& t : r.triangles) generated |= t.generated[0] | t.generated[1] | t.generated[2];
        EXPECT_EQ(generated, k.generated);
        if (std::string(k.what) == "a corner on the right plane") {
            EXPECT_EQ(r.triangles[0].x1, 640);  // x/w = 1
        }
    }
    // y/w = 1 maps to row 0: y = -1200 at z 1500 gives clip y = 1500.
    SceneCapture c = collector_scene();
    face(c, 2, {vertex(c, -100, 100, 0), vertex(c, 100, 100, 0), vertex(c, 0, -1200, 0)});
    CollectorResult r;
    std::string e;
    ASSERT_TRUE(collect(c, r, e));
    ASSERT_EQ(r.triangles.size(), 1u);
    EXPECT_EQ(r.triangles[0].y2, 0);
    EXPECT_EQ(r.triangles[0].generated[2], 0);
}

TEST(Collector, CapacityAndRefusals) {
    SceneCapture c = collector_scene();
    const std::array<uint32_t, 3> v = {vertex(c, -100, 100, 0), vertex(c, 100, 100, 0), vertex(c, 0, -100, 0)};
    // The default capacity of 682 ends the list without failing the call, while front_facing goes
    // on counting to 700.
    for (int i = 0; i < 700; ++i) face(c, 1, v);
    CollectorResult r;
    std::string e;
    ASSERT_TRUE(collect(c, r, e));
    EXPECT_EQ(r.triangles.size(), 682u);
    EXPECT_EQ(r.front_facing, 700u);

    // Skipped faces are not checked.
    SceneCapture s = collector_scene();
    // The scene has no vertices, so 7, 8 and 9 are out of range; bit 0x01 makes the collector pass
    // over the face before looking at them.
    face(s, 1, {7, 8, 9}, 0x01);
    face(s, 0, {7, 8, 9});  // the root is not drawable
    ASSERT_TRUE(collect(s, r, e)) << e;
    EXPECT_TRUE(r.triangles.empty());
    // A recognisable value, to show that a failed call leaves the result alone.
    r.front_facing = 55;
    s.nodes[1].drawable = 1;
    s.faces[0].flags = 0;
    EXPECT_FALSE(collect(s, r, e));
    EXPECT_EQ(e, "invalid collector corner owner");
    EXPECT_EQ(r.front_facing, 55u);  // left as it was
    // Node indices run from 0 to 2. The corners are still bad too, so the message also shows that
    // the face's owner is checked ahead of them.
    s.faces[0].node_index = 3;
    EXPECT_FALSE(collect(s, r, e));
    EXPECT_EQ(e, "invalid collector face owner");
    s = collector_scene();
    face(s, 1, {vertex(s, std::numeric_limits<float>::quiet_NaN(), 0, 0), vertex(s, 1, 0, 0), vertex(s, 0, 1, 0)});
    EXPECT_FALSE(collect(s, r, e));
    EXPECT_EQ(e, "nonfinite collector geometry");
    // The NaN vertex is still there, so this message shows that the camera is checked before the
    // geometry.
    s.camera.surface_width = 0;
    EXPECT_FALSE(collect(s, r, e));
    EXPECT_EQ(e, "invalid collector hierarchy/camera");
    // With w = 2 the expected distances are w + x, w - x, w + y, w - y, z and w - z; index 6 gives
    // the same 1.25 as index 5. These values are exact in binary, so plain equality holds.
    const CollectorVertex p{0.25, -0.5, 0.75, 2, 0};
    const double d[7] = {2.25, 1.75, 1.5, 2.5, 0.75, 1.25, 1.25};
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(clip_plane_distance(p, i), d[i]);
}

// The camera at the origin with the identity orientation; node 1 at z 1000.
struct ShadowScene;
const ShadowPacket& p_of(const ShadowScene& s);

// Owns the arrays that a ShadowPacket merely points to, so a scene has to outlive the use of its
// packets.
struct ShadowScene {
    // Orientations are fixed point with 32768 as 1.0. The root's is left at zero; the camera's
    // identity goes in the packet.
    std::vector<ShadowNode> nodes{{-1, {}, {}}, {0, {32768, 0, 0, 0, 32768, 0, 0, 0, 32768}, {0, 0, 1000}}};
    std::vector<ShadowVertex> vertices{{1, -100, -100, 0}, {1, 0, 100, 0}, {1, 100, -100, 0}};
    std::vector<ShadowFace> faces;
    // Pointers and counts are taken as they are now. Growing a vector afterwards can move its
    // storage and leaves the count behind, while a change to an element shows through.
    ShadowPacket packet() const {
        ShadowPacket p{};
        p.nodes = nodes.data(), p.node_count = nodes.size();
        p.vertices = vertices.data(), p.vertex_count = vertices.size();
        p.faces = faces.data(), p.face_count = faces.size();
        p.camera_orientation[0] = p.camera_orientation[4] = p.camera_orientation[8] = 32768;
        p.centre_x = 64, p.centre_y = 128;
        p.near = 10, p.far = 5000;
        p.focal_x = 100, p.focal_y = 100;
        return p;
    }
    // The defaults pass the plane test: the normal points back at the camera along -z, normal_w is
    // 5 and use_normal_w is on.
    ShadowFace& face(uint32_t a, uint32_t b, uint32_t c, uint32_t flags = 0) {
        faces.push_back({{a, b, c}, 1, flags, {0, 0, -32768}, 0, 5, 1});
        return faces.back();
    }
};

// Gives the packet an address that outlasts the expression, which a temporary from packet() would
// not have. Calls share one static, so a second call overwrites what the first returned.
const ShadowPacket& p_of(const ShadowScene& s) {
    static ShadowPacket p;
    p = s.packet();
    return p;
}

TEST(ShadowPose, PosesAndProjectsAFace) {
    ShadowScene s;
    s.face(0, 1, 2);
    std::vector<ShadowTriangle> t;
    std::string error = "layer text";
    ASSERT_TRUE(pose_shadow_packet(&p_of(s), t, error));
    ASSERT_EQ(t.size(), 1u);
    // 64 + 100 * -100 / 1000 = 54, and 128 + 100 * -100 / 1000 = 118.
    EXPECT_EQ(t[0].points[0][0], 54);
    EXPECT_EQ(t[0].points[0][1], 118);
    EXPECT_EQ(t[0].points[1][0], 64);
    EXPECT_EQ(t[0].points[1][1], 138);
    EXPECT_EQ(t[0].points[2][0], 74);
    EXPECT_EQ(t[0].points[2][1], 118);
    // Unlike the collector, a successful call here leaves the error text as it was.
    EXPECT_EQ(error, "layer text");
    int32_t poses[24];
    float camera[9];
    int32_t projected[6];
    const ShadowPacket p = s.packet();
    ASSERT_TRUE(export_posed_shadow_vertices(&p, poses, camera, projected));
    // A node's 12 values are its position and then its matrix, so 12 + 2 is node 1's z and 12 + 3
    // its first matrix entry.
    EXPECT_EQ(poses[12 + 2], 1000);
    EXPECT_EQ(poses[12 + 3], 32768);
    EXPECT_EQ(camera[2], 1000.0f);
    EXPECT_EQ(projected[1], 118);
    EXPECT_FALSE(export_posed_shadow_vertices(nullptr, poses, nullptr, nullptr));
}

// Without bit 3 a face has to pass both the plane and the winding test: the reversed one fails
// although its normal_w is good. Far drops the whole face, and a corner at 1000 + 4000 = 5000 is
// already out. Near cuts instead: a corner at z 5 is clipped off at 10, which leaves two
// triangles.
TEST(ShadowPose, CullFarAndNear) {
    const struct {
        const char* what;
        std::function<void(ShadowScene&)> change;
        size_t triangles;
    } cases[] = {
        {"as built", [](ShadowScene&) {}, 1},
        {"reversed", [](ShadowScene& s) { std::swap(s.faces[0].vertex[1], s.faces[0].vertex[2]); }, 0},
        {"normal_w below the plane", [](ShadowScene& s) { s.faces[0].normal_w = -1; }, 0},
        {"computed side 1000 over plane 500", [](ShadowScene& s) { s.faces[0].use_normal_w = 0, s.faces[0].plane_offset = 500; }, 1},
        {"computed side 1000 under plane 1500", [](ShadowScene& s) { s.faces[0].use_normal_w = 0, s.faces[0].plane_offset = 1500; }, 0},
        {"bit 3: winding alone", [](ShadowScene& s) { s.faces[0].flags = 8, s.faces[0].normal_w = -1; }, 1},
        {"bit 3 reversed", [](ShadowScene& s) { s.faces[0].flags = 8, std::swap(s.faces[0].vertex[1], s.faces[0].vertex[2]); }, 0},
        {"a far corner", [](ShadowScene& s) { s.vertices[1].z = 4000; }, 0},
        {"just short of far", [](ShadowScene& s) { s.vertices[1].z = 3999; }, 1},
        {"a corner nearer than near", [](ShadowScene& s) { s.vertices[1].z = -995; }, 2},
        {"all nearer", [](ShadowScene& s) { for (auto& v : s.vertices) v.z = -995; }, 0},
        {"collinear: cross 0", [](ShadowScene& s) { s.vertices[1] = {1, 0, -100, 0}; }, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ShadowScene s;
        s.face(0, 1, 2);
        k.change(s);
        std::vector<ShadowTriangle> t;
        std::string error;
        // Culling is no failure: the call returns true with an empty list.
        ASSERT_TRUE(pose_shadow_packet(&p_of(s), t, error)) << error;
        EXPECT_EQ(t.size(), k.triangles);
    }
    // Near clipping puts the new corners at z = near: their projection is
    // the crossing point over 10.
    ShadowScene s;
    s.face(0, 1, 2);
    s.vertices[1].z = -995;  // z 5, corners at z 1000
    std::vector<ShadowTriangle> t;
    std::string error;
    ASSERT_TRUE(pose_shadow_packet(&p_of(s), t, error));
    ASSERT_EQ(t.size(), 2u);
    // From (0, 100, 5) to (100, -100, 1000): t = 5 / 995; y = 100 - 200 t; at z 10: 128 + y * 100 / 10.
    const double tt = 5.0 / 995.0;
    // t = 0.005025 gives y = 98.995, and 98.995 * 10 + 128 = 1117.95, truncated to 1117. Both cut
    // edges give this row, since corners 0 and 2 share y and z.
    const float y = static_cast<float>(100 + tt * -200);
    EXPECT_EQ(t[0].points[2][1], trunc_to_i32(static_cast<double>(y) * 100 / 10 + 128));
}

// A null message marks a packet that must be accepted. Checks on the packet as a whole share one
// message, and the checks on a face's owner and vertices have another.
TEST(ShadowPose, RefusesMalformedPackets) {
    const struct {
        const char* what;
        std::function<void(ShadowScene&, ShadowPacket&)> change;
        const char* message;
    } cases[] = {
        {"one root and nothing else",
         [](ShadowScene& s, ShadowPacket& p) { p.node_count = 1, p.vertex_count = 0, p.face_count = 0; }, nullptr},
        {"root with a parent", [](ShadowScene& s, ShadowPacket& p) { s.nodes[0].parent = 0; }, "invalid source shadow packet"},
        {"child its own parent", [](ShadowScene& s, ShadowPacket& p) { s.nodes[1].parent = 1; }, "invalid source shadow packet"},
        {"child of a later node", [](ShadowScene& s, ShadowPacket& p) { s.nodes[1].parent = 2; }, "invalid source shadow packet"},
        {"vertex owner", [](ShadowScene& s, ShadowPacket& p) { s.vertices[2].owner = 2; }, "invalid source shadow packet"},
        {"near 0", [](ShadowScene& s, ShadowPacket& p) { p.near = 0; }, "invalid source shadow packet"},
        {"far = near", [](ShadowScene& s, ShadowPacket& p) { p.far = 10; }, "invalid source shadow packet"},
        {"focal NaN", [](ShadowScene& s, ShadowPacket& p) { p.focal_y = std::numeric_limits<float>::quiet_NaN(); },
         "invalid source shadow packet"},
        {"faces missing", [](ShadowScene& s, ShadowPacket& p) { p.faces = nullptr; }, "invalid source shadow packet"},
        {"face owner", [](ShadowScene& s, ShadowPacket& p) { s.faces[0].owner = 2; }, "invalid shadow corner/owner"},
        {"face vertex", [](ShadowScene& s, ShadowPacket& p) { s.faces[0].vertex[2] = 3; }, "invalid shadow corner/owner"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ShadowScene s;
        s.face(0, 1, 2);
        // Taken before the change, so a case can alter the scene's elements, seen through the
        // pointers, or the packet's own fields.
        ShadowPacket p = s.packet();
        k.change(s, p);
        std::vector<ShadowTriangle> t;
        std::string error = "earlier failure";
        const bool ok = pose_shadow_packet(&p, t, error);
        EXPECT_EQ(ok, k.message == nullptr);
        EXPECT_EQ(error, k.message ? k.message : "earlier failure");  // replaced, not appended
    }
    // The limits: 10,000 nodes and 1,000,000 vertices, one more of either refused.
    ShadowScene big;
    big.nodes.assign(10000, {0, {32768, 0, 0, 0, 32768, 0, 0, 0, 32768}, {0, 0, 1}});
    big.nodes[0].parent = -1;
    big.vertices.assign(1000000, {1, 1, 2, 3});
    std::vector<ShadowTriangle> t;
    std::string error;
    ShadowPacket p = big.packet();
    EXPECT_TRUE(pose_shadow_packet(&p, t, error));
    // The array still holds 1,000,000 vertices, so the count has to be refused before they are
    // read.
    p.vertex_count = 1000001;
    EXPECT_FALSE(pose_shadow_packet(&p, t, error));
    big.nodes.push_back(big.nodes[1]);
    // push_back may have moved the nodes, so the packet is taken afresh. One vertex is a valid
    // count, which leaves the 10,001 nodes as the reason to refuse.
    p = big.packet();
    p.vertex_count = 1;
    EXPECT_FALSE(pose_shadow_packet(&p, t, error));
}

}  // namespace
