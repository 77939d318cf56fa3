/*
 * Builds the guest memory that the collider and object collision tests run on. SetUp resets the
 * object table, the registry and the planted constants on top of the geometry fixture, so it must
 * run before objects or floors are made. The helpers then place colliders and floor triangles in
 * the real collision world, and move runs the stepped collider move and gathers its outputs.
 */
#include "game/world/motion/tests/colliders_fixture.h"

#include <cstring>

std::vector<Vec> swept_at;

void CollidersTest::SetUp() {
    GeometryTest::SetUp();
    write_f64(0x4C60C4, 2.0);  // the normalising power
    for (uint32_t i = 0; i < 5; ++i) write_u32(FLOOR_CONTACT_TABLE + 4 * i, PLANTED_CONTACT_TABLE[i]);
    // Clears 32 objects of 720 bytes; a test using a higher index would start from uncleared
    // memory.
    std::memset(guest_ptr(object(0)), 0, 720 * 32);
    collider_registry_count.set(0);
    extra_collision_mesh.set(0);
    step_height_limit.set(100);
    swept_at.clear();
}

void CollidersTest::put(uint32_t va, Vec v) {
    for (uint32_t k = 0; k < 3; ++k) write_i32(va + 4 * k, v[k]);
}

uint32_t CollidersTest::big_floor(uint32_t n) {
    std::vector<std::pair<std::array<int32_t, 3>, std::array<int32_t, 3>>> bounds(n, {{-1000, 0, -1000}, {1000, 0, 1000}});
    const uint32_t m = mesh(bounds);
    const uint32_t first = read_u32(m + CMESH_TRIANGLES);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t t = first + TRIANGLE_SIZE * i;
        write_u32(t + TRI_VERTEX0, vec({-1000, 0, -1000}));
        write_u32(t + TRI_VERTEX0 + 4, vec({1000, 0, -1000}));
        write_u32(t + TRI_VERTEX0 + 8, vec({-1000, 0, 1000}));
        write_u32(t + TRI_NORMAL, vec({0, 32768, 0}));
        write_i32(t + TRI_PLANE_DISTANCE, 0);
        set_edge(t, 0, {0, 0, 32768}, -1000);        // z >= -1000
        // 23170 is 32768 / √2, so this is a unit normal pointing inward across the slanted side:
        // (-1000, 0, 0) gives a positive product and lies inside.
        set_edge(t, 1, {-23170, 0, -23170}, 0);      // x + z <= 0
        set_edge(t, 2, {32768, 0, 0}, -1000);        // x >= -1000
    }
    add_mesh(m);
    return first;
}

uint32_t CollidersTest::collider_object(uint32_t i, Vec whole, int32_t radius, uint8_t kind) {
    const uint32_t o = object(i);
    const uint32_t c = collider(kind, whole, radius);
    write_u32(o + OBJ_COLLIDER, c);
    write_i32(o + OBJ_SIZE, radius);
    put(o + OBJ_WHOLE_POSITION, whole);
    return o;
}

CollidersTest::Move CollidersTest::move(uint32_t o, Vec target) {
    // The outputs start as 7s, so one the routine leaves unwritten is recognisable.
    const uint32_t p = vec(target), n = vec({7, 7, 7}), q = vec({7, 7, 7});
    const GuestCall c{.eax = o, .edx = p, .ebx = n, .ecx = q, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9};
    const GuestCall r = call_lifted(0x40CA00, c);
    EXPECT_EQ(r.esi, 0x51u);
    EXPECT_EQ(r.edi, 0xD1u);
    EXPECT_EQ(r.ebp, 0xB9u);
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_TRUE(r.fpu.empty());
    return {at(p), at(n), at(q), r.eax & 0xFFu};
}
