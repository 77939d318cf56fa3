// The neighbour-plane tests on box A's features: strict planes, the first
// crossed plane deciding, the check never writing, and the registers each
// leaves.
#include <cmath>

#include "game/proximity/tests/proximity_fixture.h"
#include "tests/differential.h"

namespace {

class ProxNeighbour : public ProximityTest {
  protected:
    void SetUp() override {
        ProximityTest::SetUp();
        put_box_a();
    }
    GuestCall run(uint32_t va, const Point& p, uint32_t feature, uint32_t n) {
        put_point(cell(0), p);
        write_u32(INDEX_A, feature);
        return call_lifted(va, {.eax = cell(0), .edx = PART_A, .ebx = INDEX_A, .ecx = n, .esi = 0x5E, .edi = 0xD1,
                                .ebp = 0xB9});
    }
};

inline constexpr uint32_t TEST = 0x462620, CHECK = 0x4626E8;

TEST_F(ProxNeighbour, CountsOfZeroOrLessReadNothing) {
    // An index address on a page nobody committed: a read would fault.
    constexpr uint32_t NOWHERE = 0x2F000000;
    for (uint32_t va : {TEST, CHECK})
        for (uint32_t n : {0u, static_cast<uint32_t>(-3)}) {
            const GuestCall c{.eax = NOWHERE + 0x40, .edx = NOWHERE, .ebx = NOWHERE + 0x80, .ecx = n, .esi = 0x5E,
                              .edi = 0xD1, .ebp = 0xB9, .fpu = {0.3, 0, 0, 0, 0, 0, 0, 0}};
            const GuestCall r = call_lifted(va, c);
            EXPECT_EQ(r.eax, 1u);
            EXPECT_EQ(r.edx, 1u);
            expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
            EXPECT_EQ(r.esp, r.call_esp);
            EXPECT_EQ(r.fpu[0], 0.3);
        }
}

TEST_F(ProxNeighbour, PointsOnAPlaneAndNaNValuesAreInside) {
    // Vertex 0's region: x <= LO.x, y <= LO.y, z <= LO.z.
    for (uint32_t va : {TEST, CHECK}) {
        EXPECT_EQ(run(va, LO, 0, 3).eax, 1u);
        EXPECT_EQ(run(va, {nan_f32(), 5.0f, 5.0f}, 0, 3).eax, 1u);
        EXPECT_EQ(read_u32(INDEX_A), 0u);
    }
    // -0.0 against a corner at +0.0: the plane value is -0.0, inside.
    put_corner(PART_A, 0, {0.0f, -1.7f, 2.1f});
    EXPECT_EQ(run(TEST, {-0.0f, -1.9f, 1.3f}, 0, 3).eax, 1u);
    // A NaN corner makes every plane of its entries NaN: vertex 1 beyond
    // plane 0 of vertex 0 no longer moves it, while plane 1 still does.
    put_corner(PART_A, 1, {nan_f32(), -1.7f, 2.1f});
    const GuestCall r = run(TEST, plus(LO, 0.7f, 0.3f, -0.1f), 0, 3);
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(read_u32(INDEX_A), plane_neighbour(0, 1));
}

TEST_F(ProxNeighbour, TheFirstCrossedPlaneMovesTheTestOnly) {
    // Beyond planes 1 and 2 of vertex 0, inside plane 0. Entry 2 names a
    // vertex far outside every committed page: reading it would fault.
    write_u32(prox_plane(0, 2) + PROX_PLANE_NORMAL_HEAD, 0x0AAAAAAAu);
    const Point p = plus(LO, -1.3f, 0.7f, 0.9f);
    GuestCall r = run(CHECK, p, 0, 3);
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.edx, 0u);
    EXPECT_EQ(read_u32(INDEX_A), 0u);
    EXPECT_EQ(r.ebx, 12u * 2);  // tail, head of entry 1
    EXPECT_EQ(r.ecx, 12u * 0);
    r = run(TEST, p, 0, 3);
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.edx, 0u);
    EXPECT_EQ(read_u32(INDEX_A), plane_neighbour(0, 1));
    EXPECT_EQ(r.ebx, 12u * 0);  // head, tail of entry 1
    EXPECT_EQ(r.ecx, 12u * 2);
    EXPECT_EQ(r.esi, 0x5Eu);
    EXPECT_EQ(r.edi, 0xD1u);
    EXPECT_EQ(r.ebp, 0xB9u);
    EXPECT_EQ(r.esp, r.call_esp);

    // Beyond plane 2 only, with two planes tested: inside.
    EXPECT_EQ(run(TEST, plus(LO, -0.3f, -0.7f, 0.9f), 0, 2).eax, 1u);
    EXPECT_EQ(read_u32(INDEX_A), 0u);
}

TEST_F(ProxNeighbour, AFullPassLeavesTheLastHeadAndTheCount) {
    // Vertex 7 (HI) and a point outside it in every direction.
    const Point p = plus(HI, 0.3f, 1.1f, 0.7f);
    GuestCall r = run(TEST, p, 7, 3);
    EXPECT_EQ(r.eax, 1u);
    EXPECT_EQ(r.edx, 1u);
    EXPECT_EQ(read_u32(INDEX_A), 7u);
    EXPECT_EQ(r.ebx, 12u * 7);
    EXPECT_EQ(r.ecx, 3u);
    r = run(CHECK, p, 7, 3);
    EXPECT_EQ(r.eax, 1u);
    EXPECT_EQ(r.ebx, 3u);
    EXPECT_EQ(r.ecx, 12u * 7);
    // The solid's six planes: a point inside the box passes all.
    EXPECT_EQ(run(TEST, plus(LO, 0.7f, 0.3f, 1.1f), SOLID, 6).eax, 1u);
    EXPECT_EQ(run(TEST, plus(HI, -0.7f, -0.3f, 0.1f), SOLID, 6).eax, 0u);
    EXPECT_EQ(read_u32(INDEX_A), face_of(2, 1));
}

}  // namespace
