// The fixture of the camera's tests: the camera's guest pages, the scene
// nodes faked through stand-ins of the node API (so a test names each
// node's position), and recorders of what reached the camera node.
#pragma once

#include <array>
#include <map>
#include <vector>

#include "game/engine3d/maths/tests/maths_fixture.h"
#include "game/world/world.h"
#include "tests/stand_ins.h"

struct CameraNodes {
    std::map<uint32_t, Vec> positions;  // node handle -> position; 0 is the camera
    std::vector<Mat> orientations;      // each node_set_orientation of node 0
    std::vector<Vec> placements;        // each node_set_position of node 0
    std::vector<uint32_t> rolls;        // the roll of each matrix_from_direction
};
extern CameraNodes nodes;

// A GameObject whose scene node is `node`.
inline constexpr uint32_t OBJECT_A = TEST_SCRATCH + 0x10000;
inline constexpr uint32_t OBJECT_B = TEST_SCRATCH + 0x10400;
inline constexpr uint32_t BLOCK = TEST_SCRATCH + 0x11000;    // a command's parameter block
inline constexpr uint32_t QUEUE = TEST_SCRATCH + 0x12000;    // a hand-built queue header
inline constexpr uint32_t PROJECT = TEST_SCRATCH + 0x13000;  // the current Project

class CameraTest : public MathsTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Plants an object whose node `handle` stands at p.
    static void object_at(uint32_t object, uint32_t handle, Vec p);
    // An empty queue of ten whose read and write pointers stand at `slot`.
    static void queue_at_slot(uint32_t slot);
    static void put_vec(uint32_t va, Vec v) { put(va, v); }
    static void put_f64(uint32_t va, double v) { write_f64(va, v); }
    std::vector<StandIn*> stand_ins_;
};
