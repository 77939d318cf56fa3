// The line of sight over a real collision world: the walk and the crossing
// test between two objects' node positions.
#include <gtest/gtest.h>

#include "game/collision/tests/geometry_fixture.h"
#include "game/engine3d/engine3d.h"
#include "game/world/world.h"
#include "tests/stand_ins.h"

namespace {

constexpr uint32_t A = 0x4FB7A8, B = A + 0x2D0;
Vec ends[2];

// Node handle 1 and 2 stand at ends[0] and ends[1].
void fake_node_position() {
    GuestContext& g = guest();
    const Vec v = ends[(g.eax - 1) & 1];
    write_i32(g.edx, v[0]);
    write_i32(g.edx + 4, v[1]);
    write_i32(g.edx + 8, v[2]);
    g.eax = 0;
    stand_in_return();
}

class SightTest : public GeometryTest {
  protected:
    void SetUp() override {
        GeometryTest::SetUp();
        commit(0x4FB000, 0x1000);
        write_u32(A + OBJ_MODEL_NODE, 1);
        write_u32(B + OBJ_MODEL_NODE, 2);
        segment_walk_index.set(0);
    }
    uint32_t sight(Vec a, Vec b) {
        ends[0] = a;
        ends[1] = b;
        const StandIn node(node_position_via_root, fake_node_position);
        const GuestCall c{.eax = A, .edx = B, .ebx = 1, .ecx = 2, .esi = 3, .edi = 4, .ebp = 5};
        const GuestCall r = call_lifted(0x4145C3, c);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
        EXPECT_EQ(segment_walk_index.get(), 0u);  // the walk ran to its end
        return r.eax;
    }
};

TEST_F(SightTest, AWallBetweenTwoObjectsBlocksTheirSight) {
    EXPECT_EQ(sight({0, 50, 0}, {100, 50, 0}), 1u);  // an empty world
    // A wall in the plane x = 50 whose edge planes never reject.
    const uint32_t m = mesh({{{50, 0, -100}, {50, 200, 100}}});
    const uint32_t wall = read_u32(m + CMESH_TRIANGLES);
    write_u32(wall + TRI_VERTEX0, vec({50, 0, -100}));
    write_u32(wall + TRI_NORMAL, vec({32768, 0, 0}));
    write_i32(wall + TRI_PLANE_DISTANCE, 50);
    for (uint32_t i = 0; i < 3; ++i) set_edge(wall, i, {0, 0, 0}, -1);
    add_mesh(m);
    EXPECT_EQ(sight({0, 50, 0}, {100, 50, 0}), 0u);  // equal heights at both ends
    EXPECT_EQ(sight({100, 60, 10}, {0, 50, 0}), 0u);  // from the other side
    EXPECT_EQ(sight({0, 50, 0}, {40, 50, 0}), 1u);
    EXPECT_EQ(sight({0, 300, 0}, {100, 300, 0}), 1u);
    EXPECT_EQ(sight({20, 50, 0}, {20, 50, 0}), 1u);  // one place
}

}  // namespace
