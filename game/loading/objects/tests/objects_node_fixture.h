// Hand-built models with named nodes and face blocks for the tests of the
// mount nodes, the special node and the part values, an object record and
// a location record to hold them, and the image's texts they compare.
#pragma once

#include <string>
#include <vector>

#include "game/app/app_globals.h"
#include "game/engine3d/nodes/tests/node_fixture.h"
#include "game/loading/objects/objects.h"

inline constexpr uint32_t NODE_TEST_OBJECT = 0x4FBD48;  // object 2
inline constexpr uint32_t NODE_TEST_PROJECT = TEST_SCRATCH + 0x40000;

class ObjectNodeTest : public NodeTest {
  protected:
    void SetUp() override {
        NodeTest::SetUp();
        current_project.set(NODE_TEST_PROJECT);
    }
    // A model whose nodes carry the names, with the tree links given,
    // linked into the next slot and given to the test object.
    uint32_t named_model(const std::vector<std::string>& names, const std::vector<std::pair<uint32_t, uint32_t>>& tree = {}) {
        const uint32_t h = model(static_cast<uint32_t>(names.size()), tree);
        for (uint32_t i = 0; i < names.size(); ++i) put_guest_string(node_of(h + i), names[i]);
        write_u32(NODE_TEST_OBJECT + OB_MODEL, h);
        return h;
    }
    // One face block appended to node i's first list; answers it.
    uint32_t block(uint32_t handle, int32_t type) {
        const uint32_t b = TEST_SCRATCH + 0x10000 + 0x20 * blocks_++;
        write_u32(b + BLOCK_NEXT, 0);
        write_i32(b + BLOCK_TYPE, type);
        uint32_t link = node_of(handle) + NODE_FACE_BLOCKS;
        while (read_u32(link) != 0) link = read_u32(link) + BLOCK_NEXT;
        write_u32(link, b);
        return b;
    }
    static int32_t type(uint32_t b) { return read_i32(b + BLOCK_TYPE); }
    std::string name(uint32_t handle) { return guest_string(node_of(handle)); }
    uint32_t blocks_ = 0;
};
