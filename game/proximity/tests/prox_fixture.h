// Tests of the proximity library: the pool's globals committed, a feature
// table of one box planted where the image keeps it (built here from its own
// corner numbering), the walk's jump tables as the image holds them, boxes
// of parts with placed corners and extents, scene nodes behind a stand-in
// of node_from_handle, and host stand-ins of the region test, the
// line-plane crossing and the segment pair that record their calls.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "game/proximity/proximity.h"
#include "game/system/tests/system_fixture.h"
#include "tests/stand_ins.h"

using Vec = std::array<float, 3>;

// Feature numbers of the planted table: corners 0..7 (bit 0 x, bit 1 y,
// bit 2 z: 1 the maximum), edges 8..19, faces 20..25, the solid 26.
inline constexpr uint32_t SOLID = 26;
uint32_t face_feature(uint32_t axis, uint32_t side);         // 20 + 2 axis + side
uint32_t edge_feature(uint32_t axis, uint32_t corner);       // the edge along axis through corner

inline uint32_t plane_neighbour_of(uint32_t feature, uint32_t plane) {
    return read_u32(prox_plane(feature, plane) + PROX_PLANE_NEIGHBOUR);
}

// A recorded call of a stand-in.
struct SeenCall {
    uint32_t eax, edx, ebx, ecx, stack1, stack2, return_va;
};
extern std::vector<SeenCall> region_calls, crossing_calls, segment_calls;
// The region test as its description gives it (0 at the first plane the
// point lies strictly outside of), the crossing X = P0 + u (D.(C - P0)) / (D.u)
// with u = P0 - P1 in double, and the segment pair as the two midpoints.
void region_stand_in();
void crossing_stand_in();
void segment_stand_in();
void node_stand_in();

// The walk's two jump-table levels as the image holds them.
void plant_walk_tables();
void plant_feature_table();

class ProxTest : public SystemTest {
  protected:
    void SetUp() override;

    // A box at va with these extents: corners from the numbering above.
    static void put_box(uint32_t va, Vec lo, Vec hi);
    // A box's corners one by one, extents from them.
    static void put_corners(uint32_t va, const std::array<Vec, 8>& corners);
    static Vec point_at(uint32_t va);
    static void put_point(uint32_t va, Vec p);
    // A scene node with n boxes whose handle node_from_handle answers;
    // answers the node. The boxes are 280 bytes apart from box_area(node).
    uint32_t node(uint32_t handle, uint32_t boxes);
    static uint32_t box_of(uint32_t node, uint32_t part);
    // A pool of the capacity; fails the test when prox_init does.
    void pool(uint32_t capacity);
    // Registers (handle, part) with a box of these extents on a node of its own.
    uint32_t add(uint32_t handle, uint32_t part, Vec lo, Vec hi);
    uint32_t find(uint32_t handle, uint32_t part);
    uint32_t call(uint32_t va, uint32_t eax = 0, uint32_t edx = 0, uint32_t ebx = 0, uint32_t ecx = 0);
    // The status byte of (i, j), either order.
    static uint8_t status(uint32_t i, uint32_t j);
    // The active-pair list, head first, as (index_a, index_b).
    static std::vector<std::pair<uint32_t, uint32_t>> pairs();
    static std::vector<uint16_t> axis(GuestGlobal<uint32_t> array);

    static constexpr uint32_t AREA = 0x800000;    // nodes and boxes
    static constexpr uint32_t POINTS = 0x7F0000;  // points and feature indices of direct calls
    uint32_t next_node = AREA;
    StandIn region_{prox_feature_neighbour_check, region_stand_in};
    StandIn crossing_{prox_geom_line_plane_point, crossing_stand_in};
    StandIn segments_{prox_geom_segment_pair, segment_stand_in};
    StandIn nodes_{node_from_handle, node_stand_in};
};
