// A shadow scene handed to the GPU layer's shadow draw on lavapipe: a scene
// without drawable nodes still goes to the layer, and the layer's refusals
// come back as its error text.
#include <gtest/gtest.h>

#include <string>

#include "gpu/layer/gpu_layer.h"
#include "gpu/layer/tests/gpu_fixture.h"
#include "gpu/scene/shadow_geometry.h"

namespace {

// A root and one undrawable node of three vertices with a mask face.
SceneCapture undrawn_shadow_scene() {
    SceneCapture c;
    c.camera.orientation[0] = c.camera.orientation[4] = c.camera.orientation[8] = 32768;
    c.camera.centre_x = 64, c.camera.centre_y = 128;
    c.camera.near = 7, c.camera.far = 90000;
    c.camera.focal_x = 100.3f, c.camera.focal_y = 211.7f;
    c.nodes.resize(2);
    c.node_transforms.resize(2);
    c.node_transforms[0].parent_index = -1;
    c.node_transforms[1].parent_index = 0;
    c.nodes[1].first_vertex = 0, c.nodes[1].vertex_count = 3;
    c.nodes[1].position[2] = 1000;
    for (int v = 0; v < 3; ++v) {
        c.vertices.push_back({0.1f * v, 0.2f, 0.3f});
        c.exact_vertices.push_back({-40 + 50 * v, 30 * (v & 1), 0});
    }
    CapturedFace f;
    captured_face_init(f);
    f.node_index = 1;
    f.type = 27;
    for (uint32_t k = 0; k < 3; ++k) f.corners[k] = {1, k, 0, 0};
    c.faces.push_back(f);
    return c;
}

using ShadowSubmit = GpuTest;

TEST_F(ShadowSubmit, HandsThePacketToTheLayer) {
    const GpuHandle shadow = gpu_create_target(layer, 128, 256, 128, 256);
    ASSERT_NE(shadow, 0u);
    SceneCapture c = undrawn_shadow_scene();
    std::string message;
    EXPECT_TRUE(submit_shadow(layer, c, shadow, message)) << message;
    EXPECT_EQ(message, "");

    // The layer's own refusals: a target of the wrong size, and a packet
    // whose first node is not a root.
    const GpuHandle screen = gpu_create_target(layer, 64, 64, 64, 64);
    EXPECT_FALSE(submit_shadow(layer, c, screen, message));
    EXPECT_EQ(message, "invalid paired-P8 shadow target");
    c.node_transforms[0].parent_index = 0;
    message = "x ";
    EXPECT_FALSE(submit_shadow(layer, c, shadow, message));
    EXPECT_EQ(message, "x invalid source shadow packet");
}

}  // namespace
