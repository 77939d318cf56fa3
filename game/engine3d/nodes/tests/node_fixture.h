// The node API's tests: hand-built models linked into the scene as the
// loader links them, the image's jump tables of unload_model and
// scale_model, and Vec3 / Mat3 blocks in and out of guest memory.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include "game/engine3d/scene_arena/tests/scene_fixture.h"

using Vec = std::array<int32_t, 3>;
using Mat = std::array<int32_t, 9>;

inline constexpr Mat IDENTITY = {0x8000, 0, 0, 0, 0x8000, 0, 0, 0, 0x8000};

class NodeTest : public SceneTest {
  protected:
    void SetUp() override;
    // A model of n nodes with the tree links given as (parent, child) pairs,
    // each child appended to its parent's list, linked into the next slot.
    uint32_t model(uint32_t n, const std::vector<std::pair<uint32_t, uint32_t>>& tree = {});
    uint32_t root() { return node_of(0); }
    static void put_vec(uint32_t va, const Vec& v);
    static Vec get_vec(uint32_t va);
    static void put_mat(uint32_t va, const Mat& m);
    static Mat get_mat(uint32_t va);
    // Scratch places for a call's in and out blocks.
    static constexpr uint32_t IN = TEST_SCRATCH, OUT = TEST_SCRATCH + 0x100, OUT2 = TEST_SCRATCH + 0x200;
};
