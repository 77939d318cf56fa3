// Tests of the colliders and object collisions over the real collision world:
// game objects in their table, a floor of large triangles planted in the
// world, the floor-contact table and the image's constants planted, and
// spies on the collision calls the routines make.
#pragma once

#include <cstdint>
#include <vector>

#include "game/collision/tests/geometry_fixture.h"
#include "game/world/world.h"

// The floor-contact table as these tests plant it, by query result + 2:
// -2 class 4, -1 class 8, 0 nothing, 1 class 2, 2 class 1.
inline constexpr uint32_t PLANTED_CONTACT_TABLE[5] = {0x40CD79, 0x40CDBF, 0x40CD74, 0x40CE31, 0x40CE02};

class CollidersTest : public GeometryTest {
  protected:
    void SetUp() override;

    static uint32_t object(uint32_t i) { return 0x4FB7A8 + 720 * i; }
    // n floor triangles at y = 0 over x + z <= 0, x, z >= -1000, all alike,
    // in the world as one mesh; answers the first.
    uint32_t big_floor(uint32_t n = 1);
    // An object with a kind-7 collider of the radius at `whole` (its
    // frame-start position), with its size set to the radius.
    uint32_t collider_object(uint32_t i, Vec whole, int32_t radius, uint8_t kind = 7);
    static void put(uint32_t va, Vec v);
    // A zeroed mesh header for a triangle outside the world.
    uint32_t owner() {
        const uint32_t m = next_free;
        next_free += 0x20;
        for (uint32_t i = 0; i < 0x20; i += 4) write_u32(m + i, 0);
        return m;
    }
    // move_collider_in_steps on the object toward the target: the point
    // reached, the normal and the push out, and al.
    struct Move {
        Vec reached, normal, push;
        uint32_t flags;
    };
    Move move(uint32_t o, Vec target);
};

// Where every sweep_collider of a test found its collider.
extern std::vector<Vec> swept_at;
