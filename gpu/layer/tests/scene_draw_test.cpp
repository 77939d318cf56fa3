/*
 * Draws small scenes of posed quads through gpu_draw_scene and checks the pixels read back, the
 * layer's counters and the error texts. The SceneDraw fixture keeps one SceneDrawInput that its
 * tests adjust in place, so a change such as fog or the clear flag lasts until the end of that
 * test. draw() points the input at the caller's faces, makes the call and returns the centre
 * pixel, with red in the low byte. The view projection is the identity, so a vertex's posed z is
 * its depth.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include "gpu/layer/tests/gpu_fixture.h"
#include "gpu/scene/scene.h"

namespace {

constexpr int S = 64;

// Root at z 0.2; its child 0.3 further along z, so at 0.5.
PosedNode node(int32_t parent, float tz) {
    // A 3x4 matrix in row order with the translation in its fourth column, so tz lands in
    // local[11]. A parent of -1 marks a root.
    PosedNode n{parent, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, tz}};
    return n;
}

// Vertices of two quads over the whole view: 0..3 at z 0, 4..7 at z 0.1.
const float QUADS[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0, -1, -1, 0.1f, 1, -1, 0.1f, -1, 1, 0.1f, 1, 1, 0.1f};

// What is not set here stays zero: no material, mode 0, no culling, no repeat and no brightness. A
// test turns on just what it is about.
SceneFace face(uint32_t node_index, uint32_t v0, uint32_t v1, uint32_t v2, uint32_t colour) {
    SceneFace f{};
    f.corners[0] = {node_index, v0, 0.25f, 0.25f};
    f.corners[1] = {node_index, v1, 0.75f, 0.25f};
    f.corners[2] = {node_index, v2, 0.25f, 0.75f};
    f.colour = colour;
    return f;
}

// Both triangles of a quad (counter-clockwise with y up).
void quad(std::vector<SceneFace>& faces, uint32_t node_index, uint32_t base, uint32_t colour) {
    // The four vertices run bottom left, bottom right, top left, top right. Swapping two indices
    // in one triangle would turn it clockwise, and cull_back would then drop half of the quad.
    faces.push_back(face(node_index, base, base + 1, base + 2, colour));
    faces.push_back(face(node_index, base + 2, base + 1, base + 3, colour));
}

class SceneDraw : public GpuTest {
  protected:
    void SetUp() override {
        GpuTest::SetUp();
        // The base SetUp can come back without a layer, and its return does not end this function,
        // so this check keeps the lines below from using a null layer.
        if (!layer) return;
        target = gpu_create_target(layer, S, S, S, S);
        nodes = {node(-1, 0.2f), node(0, 0.3f)};
        std::memset(&input, 0, sizeof(input));
        input.target = target;
        input.nodes = nodes.data();
        input.node_count = nodes.size();
        input.vertices = QUADS;
        input.vertex_count = 8;
        for (int i = 0; i < 4; ++i) input.view_projection[i * 5] = 1.0f;  // clip = (x, y, z, 1)
        input.clear_colour[3] = 1.0f;
        input.clear = 1;
    }
    // Sets the face pointer and count anew because the caller's vector may have moved since the
    // last draw. A refused draw is reported but does not end the test, as a function that returns
    // a value cannot use an ASSERT.
    uint32_t draw(std::vector<SceneFace>& faces) {
        input.faces = faces.data();
        input.face_count = faces.size();
        EXPECT_EQ(gpu_draw_scene(layer, &input), 1) << layer->error_text;
        return read_rgba(target)[(S / 2) * S + S / 2];
    }
    GpuHandle target = 0;
    std::vector<PosedNode> nodes;
    SceneDrawInput input;
};

void expect_near_rgba(uint32_t got, uint32_t want, int tolerance) {
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(int((got >> (8 * k)) & 255), int((want >> (8 * k)) & 255), tolerance)
            << std::hex << got << " want " << want << " channel " << k;
}

}  // namespace

// A flat face takes its colour from the face, scaled by brightness / 255. A textured one takes it
// from the texels, which is why the textured quads can pass colour 0.
TEST_F(SceneDraw, FlatAndTexturedFaces) {
    std::vector<SceneFace> faces;
    quad(faces, 1, 0, 0xFF336699u);
    for (SceneFace& f : faces) {
        f.use_brightness = 1;
        f.brightness[0] = f.brightness[1] = f.brightness[2] = 255;
    }
    EXPECT_EQ(draw(faces), 0xFF336699u);
    for (SceneFace& f : faces) f.brightness[0] = f.brightness[1] = f.brightness[2] = 200;
    // 0x33, 0x66 and 0x99 are 51, 102 and 153, so at 200 / 255 they become 40, 80 and 120. Alpha
    // is not darkened.
    expect_near_rgba(draw(faces), 0xFF000000u | uint32_t(std::lround(0x33 * 200 / 255.0)) << 16 |
                                      uint32_t(std::lround(0x66 * 200 / 255.0)) << 8 |
                                      uint32_t(std::lround(0x99 * 200 / 255.0)),
                     1);
    const uint32_t texels[4] = {0x80C04020u, 0x80C04020u, 0x80C04020u, 0x80C04020u};
    GpuHandle material = gpu_upload_image_default(layer, 2, 2, texels, 8);
    faces.clear();
    quad(faces, 0, 0, 0);
    for (SceneFace& f : faces) f.material = material;
    EXPECT_EQ(draw(faces), 0xFFC04020u);  // output alpha 1.0
    // A texel of alpha 0 under the alpha test leaves the background.
    const uint32_t clear_texels[4] = {0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu};
    GpuHandle holes = gpu_upload_image_default(layer, 2, 2, clear_texels, 8);
    for (SceneFace& f : faces) {
        f.material = holes;
        f.mode = 1;
    }
    EXPECT_EQ(draw(faces), 0xFF000000u);
}

TEST_F(SceneDraw, DepthBlendingAndCulling) {
    // The nearer face (larger depth) wins whatever the order.
    std::vector<SceneFace> faces;
    quad(faces, 1, 0, 0xFF0000FFu);  // red at 0.5
    quad(faces, 0, 0, 0xFF00FF00u);  // green at 0.2, drawn later
    EXPECT_EQ(draw(faces), 0xFF0000FFu);
    std::swap(faces[0], faces[2]);
    std::swap(faces[1], faces[3]);
    EXPECT_EQ(draw(faces), 0xFF0000FFu);
    // Translucent white over opaque red: colour by 128/255, alpha 128.
    faces.clear();
    quad(faces, 0, 0, 0xFF0000FFu);
    quad(faces, 1, 0, 0xFFFFFFFFu);
    // Entries 2 and 3 are the nearer quad, pushed second, so red is already in the target when
    // they blend. The face's own alpha of 0xFF plays no part: blue and green go from 0 to 128 and
    // red stays 255, giving 0x808080FF.
    faces[2].mode = faces[3].mode = 2;
    expect_near_rgba(draw(faces), 0x8080 << 16 | 0x80FF, 1);
    // Back faces culled only with cull_back.
    faces.clear();
    faces.push_back(face(0, 0, 2, 1, 0xFFFFFFFFu));  // clockwise with y up
    faces.push_back(face(0, 2, 3, 1, 0xFFFFFFFFu));
    EXPECT_EQ(draw(faces), 0xFFFFFFFFu);
    for (SceneFace& f : faces) f.cull_back = 1;
    EXPECT_EQ(draw(faces), 0xFF000000u);
    faces.clear();
    quad(faces, 0, 0, 0xFFFFFFFFu);
    for (SceneFace& f : faces) f.cull_back = 1;
    EXPECT_EQ(draw(faces), 0xFFFFFFFFu);
}

TEST_F(SceneDraw, TableFog) {
    std::vector<SceneFace> faces;
    quad(faces, 0, 0, 0xFF000000u);
    input.fog_enabled = 1;
    input.fog_colour = 0x0000FFu;  // red
    std::memset(input.fog_table, 255, 64);
    // w = 1: depth 0, entry 0, fog (255 + 1) / 256 = 1.
    EXPECT_EQ(draw(faces), 0xFF0000FFu);
    std::memset(input.fog_table, 0, 64);
    expect_near_rgba(draw(faces), 0xFF000001u, 1);  // 1/256 of the fog colour
    // Through the depth scale: w = 2 gives depth 4096, entry 4.
    input.fog_table[4] = 255;
    // Entry 4 is the one nonzero value in the table, so a lookup one entry off would give the
    // faint 0xFF000001 instead of full red.
    input.fog_depth_scale = 2.0f;
    EXPECT_EQ(draw(faces), 0xFF0000FFu);
}

TEST_F(SceneDraw, BatchesAndCounters) {
    const uint32_t texel = 0xFFFFFFFFu;
    GpuHandle material = gpu_upload_image_default(layer, 1, 1, &texel, 4);
    std::vector<SceneFace> faces;
    quad(faces, 0, 0, 0xFF0000FFu);
    faces.push_back(face(0, 4, 5, 6, 0xFF00FF00u));
    faces.push_back(faces[0]);
    const uint64_t batches = layer->counters.total_batches;
    draw(faces);
    // Colour and mode ride on the vertices: one texture, sampler and culling
    // is one draw.
    EXPECT_EQ(layer->counters.total_batches - batches, 1u);
    EXPECT_EQ(layer->counters.triangles, 4u);
    // Keeps the first quad and builds six faces from it. Faces 0 and 1 share a batch, faces 2, 3
    // and 4 open one each, and face 5 joins face 4 because mode does not break a batch. That makes
    // 1 + 4 batches and 4 + 6 triangles with the draw above.
    faces.resize(2);
    for (SceneFace& f : faces) f.material = material;
    faces[1].colour = 0xFF123456u;
    faces.push_back(faces[0]);
    faces[2].material = 0;  // A, A in another colour, untextured
    faces.push_back(faces[0]);
    faces[3].repeat = 1;
    faces.push_back(faces[0]);
    faces[4].cull_back = 1;
    faces.push_back(faces[4]);
    faces[5].mode = 2;
    draw(faces);
    EXPECT_EQ(layer->counters.total_batches - batches, 5u);  // A A, untextured, repeating, culled (both)
    EXPECT_EQ(layer->counters.triangles, 10u);
    EXPECT_EQ(layer->frame_buffers.size(), 2u);
    gpu_layer_end_frame(layer);
    EXPECT_TRUE(layer->frame_buffers.empty());
    // No faces: cleared, no buffer.
    faces.clear();
    input.clear_colour[0] = 1.0f;
    EXPECT_EQ(draw(faces), 0xFF0000FFu);
    EXPECT_TRUE(layer->frame_buffers.empty());
    EXPECT_EQ(layer->counters.triangles, 10u);
}

// Each case breaks a copy of a scene that is known to draw, then expects a return of 0 and the
// exact message. Faults in a face sit in face 1, behind a valid face 0, so the checks must go
// through the list before drawing starts.
TEST_F(SceneDraw, ValidationLeavesTheTargetUntouched) {
    const uint32_t texel = 0xFFFFFFFFu;
    GpuHandle released = gpu_upload_image_default(layer, 1, 1, &texel, 4);
    gpu_release_handle(layer, released);
    GpuHandle packed = gpu_upload_image_alt(layer, 1, 1, &texel, 4);
    std::vector<SceneFace> base;
    quad(base, 0, 0, 0xFFFFFFFFu);
    std::vector<PosedNode> bad_nodes = nodes;
    bad_nodes[1].local[5] = std::nanf("");
    struct Case {
        const char* message;
        // Plain function pointers, so the lambdas cannot capture: the released handle, the packed
        // handle and the bad nodes come in as arguments.
        void (*change)(SceneDrawInput&, std::vector<SceneFace>&, GpuHandle, GpuHandle, const void*);
    } cases[] = {
        {"invalid fog depth scale", [](SceneDrawInput& in, auto&, GpuHandle, GpuHandle, const void*) { in.fog_depth_scale = -0.5f; }},
        {"scene target is stale", [](SceneDrawInput& in, auto&, GpuHandle, GpuHandle p, const void*) { in.target = p; }},
        {"invalid scene arrays", [](SceneDrawInput& in, auto&, GpuHandle, GpuHandle, const void*) { in.face_count = 1000001; }},
        {"invalid scene arrays", [](SceneDrawInput& in, auto&, GpuHandle, GpuHandle, const void*) { in.vertices = nullptr; }},
        {"invalid scene camera", [](SceneDrawInput& in, auto&, GpuHandle, GpuHandle, const void*) { in.view_projection[7] = INFINITY; }},
        {"invalid posed hierarchy", [](SceneDrawInput& in, auto&, GpuHandle, GpuHandle, const void* bad) { in.nodes = bad; }},
        {"invalid material texture", [](SceneDrawInput& in, auto& f, GpuHandle, GpuHandle, const void*) { f[1].material = in.target; }},
        {"invalid material texture", [](SceneDrawInput&, auto& f, GpuHandle r, GpuHandle, const void*) { f[1].material = r; }},
        {"invalid material texture", [](SceneDrawInput&, auto& f, GpuHandle, GpuHandle p, const void*) { f[1].material = p; }},
        {"unknown face mode", [](SceneDrawInput&, auto& f, GpuHandle, GpuHandle, const void*) { f[1].mode = 3; }},
        {"unresolved face corner", [](SceneDrawInput& in, auto& f, GpuHandle, GpuHandle, const void*) { f[1].corners[2].vertex = uint32_t(in.vertex_count); }},
        {"unresolved face corner", [](SceneDrawInput&, auto& f, GpuHandle, GpuHandle, const void*) { f[1].corners[0].node = 2; }},
        {"invalid texture coordinate", [](SceneDrawInput&, auto& f, GpuHandle, GpuHandle, const void*) { f[1].corners[1].u = std::nanf(""); }},
        {"non-finite posed vertex", [](SceneDrawInput& in, auto&, GpuHandle, GpuHandle, const void*) {
             // Static because the input still points at these arrays after the lambda has
             // returned. The numbers passed in are finite, but vertex 0 gets x = 4 * 3e38 + 4 *
             // 3e38, past the float limit of about 3.4e38, so the fault appears once it is posed.
             static float huge[24];
             std::memcpy(huge, in.vertices, sizeof(huge));
             huge[0] = 3e38f;
             huge[1] = 3e38f;
             in.vertices = huge;
             static PosedNode scaled{-1, {4, 4, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
             in.nodes = &scaled;
             in.node_count = 1;
         }},
    };
    // A planted picture that every refused draw must leave.
    std::vector<SceneFace> first = base;
    // Paints the view white. The cases keep the clear flag, so a refused call that got as far as
    // clearing would leave black and fail the comparison.
    draw(first);
    const std::vector<uint32_t> picture = read_rgba(target);
    for (const Case& c : cases) {
        SceneDrawInput in = input;
        std::vector<SceneFace> faces = base;
        in.faces = faces.data();
        in.face_count = faces.size();
        c.change(in, faces, released, packed, bad_nodes.data());
        layer->error_text.clear();
        EXPECT_EQ(gpu_draw_scene(layer, &in), 0) << c.message;
        EXPECT_EQ(layer->error_text, c.message);
    }
    EXPECT_EQ(read_rgba(target), picture);
    EXPECT_EQ(gpu_draw_scene(layer, nullptr), 0);
    // A million faces pass the array check (and then fail on the corner).
    SceneDrawInput in = input;
    // One more face is refused by the case above. The bad corner is in the last face, so this
    // message means the list was walked to its end, and a million triangles need not be drawn.
    std::vector<SceneFace> many(1000000, base[0]);
    many.back().corners[0].vertex = 99;
    in.faces = many.data();
    in.face_count = many.size();
    EXPECT_EQ(gpu_draw_scene(layer, &in), 0);
    EXPECT_EQ(layer->error_text, "unresolved face corner");
}

// Opaque, cut-out and translucent faces of one texture share a draw; the
// picture is the one of a draw per face, bit for bit.
TEST_F(SceneDraw, MixedModesInOneDrawGiveTheSeparateDrawsPicture) {
    std::vector<uint32_t> texels(16);
    uint32_t seed = 99;
    for (uint32_t& t : texels) {
        seed = seed * 1664525u + 1013904223u;
        t = seed;
    }
    const GpuHandle material = gpu_upload_image_default(layer, 4, 4, texels.data(), 16);
    // Overlapping quads, each nearer than the last, of every mode in turn.
    std::vector<float> vertices;
    std::vector<SceneFace> faces;
    for (int q = 0; q < 9; ++q) {
        const float x = -0.9f + 0.13f * float(q), y = -0.7f + 0.1f * float(q), z = 0.1f + 0.07f * float(q);
        const uint32_t base = uint32_t(vertices.size() / 3);
        for (float v : {x, y, z, x + 0.9f, y, z, x, y + 0.9f, z, x + 0.9f, y + 0.9f, z}) vertices.push_back(v);
        // For q = 8 the product needs 25 bits. The extra bit falls on an alpha bit that is already
        // set, so alpha stays 0xFF.
        quad(faces, 0, base, 0xFF000000u | (0x1F3A57u * uint32_t(q + 1)));
        for (size_t f = faces.size() - 2; f < faces.size(); ++f) {
            faces[f].material = q % 4 == 3 ? 0 : material;
            faces[f].mode = q % 3;
            faces[f].corners[1].u = 0.9f;
            faces[f].corners[2].v = 0.8f;
        }
    }
    input.vertices = vertices.data();
    input.vertex_count = vertices.size() / 3;
    nodes = {node(-1, 0.0f)};
    input.node_count = 1;
    draw(faces);
    const std::vector<uint32_t> together = read_rgba(target);
    for (size_t f = 0; f < faces.size(); ++f) {
        // Clears for the first face alone, so the later calls build on its picture. draw() is not
        // used here because it would pass the whole vector.
        input.clear = f == 0;
        input.faces = &faces[f];
        input.face_count = 1;
        ASSERT_EQ(gpu_draw_scene(layer, &input), 1) << layer->error_text;
    }
    EXPECT_EQ(read_rgba(target), together);
}
