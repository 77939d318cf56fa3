// Tests of the collision world over the real guest heap: triangles and
// meshes planted in scratch memory, the world at its guest address, the
// sweep's case table as the image holds it, and register calls into the
// lifted routines.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "game/collision/collision.h"
#include "game/system/tests/system_fixture.h"

class CollisionTest : public SystemTest {
  protected:
    void SetUp() override;

    // A triangle with these bounds, owned by `mesh`, at the next free place.
    uint32_t triangle(std::array<int32_t, 3> min, std::array<int32_t, 3> max, uint32_t mesh = 0);
    // A mesh header whose m triangles follow one another (made with triangle()
    // right after it); answers the header.
    uint32_t mesh(const std::vector<std::pair<std::array<int32_t, 3>, std::array<int32_t, 3>>>& bounds);
    // Register calls; answers eax.
    uint32_t call(uint32_t va, uint32_t eax = 0, uint32_t edx = 0, uint32_t ebx = 0, uint32_t ecx = 0);
    // A collider of the kind at a position with a radius, through the world.
    uint32_t collider(uint8_t kind, std::array<int32_t, 3> position, int32_t radius);
    void place(uint32_t c, std::array<int32_t, 3> position);
    void sweep(uint32_t c) { call(0x45F4B8, c); }
    void add_mesh(uint32_t m) { call(0x45CF2C, COLLISION_WORLD, m); }

    // The world's entries on an axis as (triangle, is-max).
    std::vector<std::pair<uint32_t, uint8_t>> entries(uint32_t axis);
    int32_t key(uint32_t axis, uint32_t index);
    // The pair node of the collider for a triangle, or 0; its axis bits.
    uint32_t pair_of(uint32_t c, uint32_t t);
    uint8_t bits_of(uint32_t c, uint32_t t);
    // The triangles of a contact list, head first.
    std::vector<uint32_t> list(uint32_t c, uint32_t head);
    // Every pair node of a collider's tree, in key order.
    std::vector<uint32_t> pairs(uint32_t c);

    uint32_t next_free = TEST_AREA;
    static constexpr uint32_t TEST_AREA = 0x800000;  // above the system fixture's scratch
};
