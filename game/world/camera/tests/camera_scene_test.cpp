// The camera against the real node API: what the scene pass and the scene
// capture read of the camera node (+0x1C, +0x28, +0x4C, +0x58).
#include <gtest/gtest.h>

#include "game/engine3d/nodes/tests/node_fixture.h"
#include "game/world/world.h"

namespace {

class CameraScene : public NodeTest {
  protected:
    void SetUp() override {
        NodeTest::SetUp();
        start_scene();
        commit(0x52C000, 0x1000);
        commit(0x49D000, 0x8000);
        commit(0x5E5000, 0x1000);
        frame_delta.set(1.0);
    }
};

TEST_F(CameraScene, AShotPlacesTheCameraNodeAndItsInverseTranslation) {
    // A quarter turn about y, as the camera's orientation.
    const uint32_t m = TEST_SCRATCH + 0x100;
    scratch();
    const int32_t turn[9] = {0, 0, 0x8000, 0, 0x8000, 0, -0x8000, 0, 0};
    for (uint32_t i = 0; i < 9; ++i) write_i32(m + 4 * i, turn[i]);
    call_lifted(0x457A38, {.eax = 0, .edx = m});
    // A fixed shot whose eye is its aim point: placed, not turned.
    const uint32_t block = TEST_SCRATCH + 0x200;
    put_vec(block, {700, 50, -20});
    put_vec(block + 12, {700, 50, -20});
    write_u32(block + 24, 5);
    call_lifted(0x40AF10, {.eax = block});
    const uint32_t n = root();
    EXPECT_EQ(get_vec(n + NODE_POSITION), (Vec{700, 50, -20}));
    for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(read_i32(n + NODE_ORIENTATION + 4 * i), turn[i]) << i;
    // The inverse is the transpose; the translation minus it times the eye.
    const int32_t inverse[9] = {0, 0, -0x8000, 0, 0x8000, 0, 0x8000, 0, 0};
    for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(read_i32(n + NODE_WORLD_ORIENTATION + 4 * i), inverse[i]) << i;
    EXPECT_EQ(get_vec(n + NODE_WORLD_POSITION), (Vec{-20, -50, -700}));
    EXPECT_EQ(camera_mode.get(), 2);
}

}  // namespace
