/*
 * Builds the guest data for tests that call the pair routines directly. SetUp commits the pages,
 * sets the constants and plants the feature table of one box, in which each plane names the
 * feature to move to when a point lies behind it. A test then places the corners of parts A and B
 * and runs a routine through pair or pair_swapped, which pass points and feature indices by
 * address. Results are read from the fixed cells OUT_A, OUT_B, INDEX_A and INDEX_B.
 */
#include "game/proximity/tests/proximity_fixture.h"

#include <cstring>

namespace {

// Origin, head and tail are corner numbers, not coordinates: the normal runs from the tail corner
// to the head corner, so one table serves a box of any size and position.
struct Plane {
    uint32_t origin, head, tail, neighbour;
};

void put_feature(uint32_t index, uint32_t type, uint32_t v0, uint32_t v1, const std::array<uint32_t, 4>& corners,
                 const Plane* planes, uint32_t count) {
    const uint32_t at = prox_feature(index);
    write_u32(at + PROX_FEATURE_TYPE, type);
    write_u32(at + PROX_FEATURE_VERTEX0, v0);
    write_u32(at + PROX_FEATURE_VERTEX1, v1);
    for (uint32_t i = 0; i < 4; ++i) write_u32(at + PROX_FEATURE_FACE_CORNERS + 4 * i, corners[i]);
    // Only `count` planes are written; later slots of the record keep what they held.
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t p = prox_plane(index, k);
        write_u32(p + PROX_PLANE_ORIGIN, planes[k].origin);
        write_u32(p + PROX_PLANE_NORMAL_HEAD, planes[k].head);
        write_u32(p + PROX_PLANE_NORMAL_TAIL, planes[k].tail);
        write_u32(p + PROX_PLANE_NEIGHBOUR, planes[k].neighbour);
    }
}

// The two axes other than `axis`, lower first.
std::array<uint32_t, 2> others(uint32_t axis) {
    return axis == 0 ? std::array<uint32_t, 2>{1, 2} : axis == 1 ? std::array<uint32_t, 2>{0, 2}
                                                                 : std::array<uint32_t, 2>{0, 1};
}

void plant_box_table() {
    for (uint32_t v = 0; v < 8; ++v) {
        Plane planes[3];
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t w = v ^ (1u << i);
            // The normal points from the neighbouring corner w out through v, so a point behind
            // the plane goes to the edge that joins them.
            planes[i] = {v, v, w, edge_of(v & ~(1u << i), i)};
        }
        put_feature(v, PROX_FEATURE_VERTEX, v, 0, {0, 0, 0, 0}, planes, 3);
    }
    for (uint32_t axis = 0; axis < 3; ++axis) {
        const auto [j, k] = others(axis);
        for (uint32_t bits = 0; bits < 4; ++bits) {
            // a is the end of the edge on the low side of `axis`. For axis 0 and bits = 1 it is
            // corner 2, b is 3, and the edge is number 9.
            const uint32_t a = ((bits & 1) << j) | ((bits >> 1) << k);
            const uint32_t b = a | (1u << axis);
            // The first two planes bound the edge at its ends and lead to the corners. The other
            // two point outward along one axis and lead to the face of the other: for corner 2 the
            // third points toward -z and leads to face 23, high y.
            const Plane planes[4] = {
                {a, b, a, a},
                {b, a, b, b},
                {a, a, a ^ (1u << k), face_of(j, (a >> j) & 1)},
                {a, a, a ^ (1u << j), face_of(k, (a >> k) & 1)},
            };
            put_feature(edge_of(a, axis), PROX_FEATURE_EDGE, a, b, {0, 0, 0, 0}, planes, 4);
        }
    }
    for (uint32_t axis = 0; axis < 3; ++axis) {
        const auto [j, k] = others(axis);
        for (uint32_t side = 0; side < 2; ++side) {
            const uint32_t c0 = side << axis;
            const uint32_t c1 = c0 ^ (1u << axis);
            // The four edges of the face: along j at k low and high, along k
            // at j low and high; each plane's normal points into the face.
            const uint32_t e0 = c0, e1 = c0 | (1u << k), e2 = c0, e3 = c0 | (1u << j);
            const Plane planes[5] = {
                {e0, e0 ^ (1u << k), e0, edge_of(e0, j)},
                {e1, e1 ^ (1u << k), e1, edge_of(e1, j)},
                {e2, e2 ^ (1u << j), e2, edge_of(e2, k)},
                {e3, e3 ^ (1u << j), e3, edge_of(e3, k)},
                {c0, c0, c1, SOLID},
            };
            // The corners go round the face, so neighbours in the array share an edge: for axis 2,
            // side 1 they are 4, 5, 7, 6.
            const std::array<uint32_t, 4> corners{c0, c0 | (1u << j), c0 | (1u << j) | (1u << k), c0 | (1u << k)};
            put_feature(face_of(axis, side), PROX_FEATURE_FACE, c0, c1, corners, planes, 5);
        }
    }
    Plane planes[6];
    for (uint32_t axis = 0; axis < 3; ++axis)
        for (uint32_t side = 0; side < 2; ++side) {
            const uint32_t c0 = side << axis;
            // The normal runs inward from the face, and slot 2 * axis + side holds face 20 + 2 *
            // axis + side. A point behind the plane is outside the box on that side.
            planes[2 * axis + side] = {c0, c0 ^ (1u << axis), c0, face_of(axis, side)};
        }
    put_feature(SOLID, PROX_FEATURE_SOLID, 0, 0, {0, 0, 0, 0}, planes, 6);
}

}  // namespace

// Bit `axis` of a has no effect on the result. For a = 6 and axis 0 the y and z bits are both 1,
// giving 8 + 1 + 2 = 11.
uint32_t edge_of(uint32_t a, uint32_t axis) {
    const auto [j, k] = others(axis);
    return 8 + 4 * axis + ((a >> j) & 1) + 2 * ((a >> k) & 1);
}

uint32_t plane_neighbour(uint32_t feature, uint32_t k) { return read_u32(prox_plane(feature, k) + PROX_PLANE_NEIGHBOUR); }

void put_point(uint32_t va, const Point& p) {
    for (uint32_t i = 0; i < 3; ++i) write_f32(va + 4 * i, p[i]);
}
Point point_at(uint32_t va) { return {read_f32(va), read_f32(va + 4), read_f32(va + 8)}; }
// Raw words let a test compare bit for bit, which tells -0 from 0 and can match a NaN.
std::array<uint32_t, 3> words_at(uint32_t va) { return {read_u32(va), read_u32(va + 4), read_u32(va + 8)}; }

void ProximityTest::SetUp() {
    GuestTest::SetUp();
    scratch();
    commit(0x4AA000, 0x2000);
    commit(0x4C6000, 0x1000);
    // The constants and the table are written only after the commits above.
    prox_segment_half.set(0.5f);
    prox_segment_unset.set(-1.0f);
    prox_segment_unset_best.set(-1.0);
    prox_edge_edge_tolerance.set(EDGE_EDGE_TOLERANCE);
    prox_edge_face_tolerance.set(EDGE_FACE_TOLERANCE);
    plant_box_table();
}

void ProximityTest::put_box(uint32_t part, const Point& lo, const Point& hi) {
    for (uint32_t v = 0; v < 8; ++v)
        put_corner(part, v, {(v & 1) ? hi[0] : lo[0], (v & 2) ? hi[1] : lo[1], (v & 4) ? hi[2] : lo[2]});
}

// Both index cells are written afresh for each call, and the routine gets their addresses, so a
// test can read the indices there afterwards. The values in esi, edi and ebp are distinct markers
// that show up if a register is swapped or lost.
GuestCall ProximityTest::pair(uint32_t va, uint32_t index_a, uint32_t index_b) {
    write_u32(INDEX_A, index_a);
    write_u32(INDEX_B, index_b);
    return call_lifted(va, {.eax = PART_A, .edx = OUT_A, .ebx = INDEX_A, .ecx = PART_B, .esi = 0x51, .edi = 0xD1,
                            .ebp = 0xB1, .stack = {OUT_B, INDEX_B}});
}

// Each part keeps its own cells in either order, so A's point is still at OUT_A. Note that the
// index of B comes first in the parameters.
GuestCall ProximityTest::pair_swapped(uint32_t va, uint32_t index_b, uint32_t index_a) {
    write_u32(INDEX_A, index_a);
    write_u32(INDEX_B, index_b);
    return call_lifted(va, {.eax = PART_B, .edx = OUT_B, .ebx = INDEX_B, .ecx = PART_A, .esi = 0x51, .edi = 0xD1,
                            .ebp = 0xB1, .stack = {OUT_A, INDEX_A}});
}
