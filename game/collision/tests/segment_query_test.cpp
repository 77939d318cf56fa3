// The segment query: the walk over the x endpoint array and the crossing
// test, alone and as the game's sight test runs them.
#include <cmath>

#include "game/collision/tests/geometry_fixture.h"

class SegmentQuery : public GeometryTest {
  protected:
    void SetUp() override {
        GeometryTest::SetUp();
        segment_walk_index.set(0);
    }
    uint32_t next(uint32_t p0, uint32_t p1) {
        const GuestCall in{.eax = p0, .edx = p1, .ebx = 1, .ecx = 2, .esi = 3, .edi = 4, .ebp = 5};
        const GuestCall r = call_lifted(0x45F654, in);
        expect_registers_kept(in, r, CHANGES_EAX | CHANGES_EDX);
        EXPECT_EQ(r.esp, r.call_esp);
        return r.eax;
    }
    // Every triangle a whole walk hands out.
    std::vector<uint32_t> walk(Vec a, Vec b) {
        const uint32_t p0 = vec(a), p1 = vec(b);
        std::vector<uint32_t> out;
        for (uint32_t t; (t = next(p0, p1)) != 0 && out.size() < 100;) out.push_back(t);
        EXPECT_EQ(segment_walk_index.get(), 0u);
        return out;
    }
    // The game's sight test: 1 while no triangle of the walk blocks the line.
    uint32_t clear_line(Vec a, Vec b) {
        const uint32_t p0 = vec(a), p1 = vec(b), out = vec({0, 0, 0});
        uint32_t clear = 1;
        for (uint32_t t; (t = next(p0, p1)) != 0;)
            if (run(0x45FADC, p0, p1, t, out).eax != 0) clear = 0;
        return clear;
    }
    uint32_t world_of(const std::vector<std::pair<Vec, Vec>>& bounds) {
        const uint32_t m = mesh(bounds);
        add_mesh(m);
        return read_u32(m + CMESH_TRIANGLES);
    }
};

TEST_F(SegmentQuery, TheFirstCallStoresTheBoxAndTheSlopes) {
    const uint32_t first = world_of({{{40, 10, 90}, {60, 30, 110}}, {{60, 0, 0}, {100, 10, 40}}});
    // The first passes all six tests (x 45/55, 20/60; z 40/120, 80/120; y
    // 22/27, 20/30); the second fails test 1 (x 0 and 20, both below 60).
    EXPECT_EQ(walk({0, 0, 0}, {100, 50, 200}), (std::vector<uint32_t>{first}));
    EXPECT_EQ(segment_dx_dz.get(), 0.5f);
    EXPECT_EQ(segment_dx_dy.get(), 2.0f);
    EXPECT_EQ(segment_dy_dx.get(), 0.5f);
    EXPECT_EQ(segment_dy_dz.get(), 0.25f);
    EXPECT_EQ(segment_dz_dx.get(), 2.0f);
    EXPECT_EQ(segment_dz_dy.get(), 4.0f);
    EXPECT_EQ(static_cast<int32_t>(segment_max_z.get()), 200);
    EXPECT_EQ(static_cast<int32_t>(segment_min_y.get()), 0);
}

TEST_F(SegmentQuery, TheWalkResumesAfterEachHitAndEndsIdle) {
    const uint32_t first = world_of({{{40, 10, 90}, {60, 30, 110}}});
    const uint32_t p0 = vec({0, 0, 0}), p1 = vec({100, 50, 200});
    EXPECT_EQ(next(p0, p1), first);
    EXPECT_EQ(segment_walk_index.get(), 1u);  // one past its minimum entry
    EXPECT_EQ(next(p0, p1), 0u);
    EXPECT_EQ(segment_walk_index.get(), 0u);
    // An empty world answers 0 at once, leaving the walk idle.
    call(0x45D014, COLLISION_WORLD, read_u32(first + TRI_OWNER));
    EXPECT_EQ(next(p0, p1), 0u);
    EXPECT_EQ(segment_walk_index.get(), 0u);
}

TEST_F(SegmentQuery, AnIndexBeyondAShrunkenArrayEndsTheWalk) {
    world_of({{{0, 0, 0}, {10, 10, 10}}, {{20, 0, 0}, {30, 10, 10}}});
    segment_walk_index.set(5);
    EXPECT_EQ(next(vec({0, 0, 0}), vec({30, 10, 10})), 0u);
    EXPECT_EQ(segment_walk_index.get(), 0u);
}

TEST_F(SegmentQuery, AnAbandonedWalkContinuesWithItsOldBox) {
    const uint32_t first = world_of({{{40, 10, 90}, {60, 30, 110}}, {{70, 20, 140}, {80, 40, 160}}});
    const uint32_t second = first + TRIANGLE_SIZE;
    EXPECT_EQ(next(vec({0, 0, 0}), vec({100, 50, 200})), first);
    // Another segment far away: the old box and slopes still hold.
    EXPECT_EQ(next(vec({0, 0, 0}), vec({-500, -500, -500})), second);
}

TEST_F(SegmentQuery, BoxEdgesAndProjectedBoundsPass) {
    // min x equal to the segment's max x, max z equal to its min z.
    const uint32_t touching = world_of({{{100, 0, -10}, {120, 60, 0}}});
    // Test 2 projects x 120 at y 60 and test 6 y 60 at x 120: both equal
    // the triangle's maximum, which rejects nothing.
    EXPECT_EQ(walk({0, 0, 0}, {100, 50, 0}), (std::vector<uint32_t>{touching}));

}

// A segment whose ends share a coordinate has an infinite slope for that
// denominator; the tests that divide by it are left out, so level sight
// lines are still blocked.
TEST_F(SegmentQuery, SegmentsWithEqualCoordinatesFindTheirTriangles) {
    const uint32_t box = world_of({{{40, -10, 40}, {60, 10, 60}}});
    EXPECT_EQ(walk({0, 0, 0}, {100, 0, 100}), (std::vector<uint32_t>{box}));  // equal y
    EXPECT_TRUE(std::isinf(segment_dx_dy.get()));  // stored as the guest forms it
    EXPECT_TRUE(std::isinf(segment_dz_dy.get()));
    EXPECT_EQ(walk({0, 0, 50}, {100, 5, 50}), (std::vector<uint32_t>{box}));  // equal z
    EXPECT_EQ(walk({50, 0, 0}, {50, 5, 100}), (std::vector<uint32_t>{box}));  // equal x
    EXPECT_EQ(walk({50, 0, 50}, {50, 0, 50}), (std::vector<uint32_t>{box}));  // one point
    EXPECT_EQ(walk({0, 100, 0}, {100, 100, 100}), std::vector<uint32_t>{});    // above it
}

class CrossingTest : public SegmentQuery {
  protected:
    void SetUp() override {
        SegmentQuery::SetUp();
        // The floor triangle lifted to the plane y = 100.
        t = geometry_triangle({Vec{0, 100, 0}, Vec{100, 100, 0}, Vec{0, 100, 100}}, {0, 32768, 0}, 100);
        set_edge(t, 0, {0, 0, 32768}, 0);
        set_edge(t, 1, {-23170, 0, -23170}, -70);
        set_edge(t, 2, {32768, 0, 0}, 0);
    }
    uint32_t crossing(Vec a, Vec b, Vec old = {7, 7, 7}) {
        out = vec(old);
        const GuestCall in{.eax = vec(a), .edx = vec(b), .ebx = t, .ecx = out, .esi = 1, .edi = 2, .ebp = 3};
        const GuestCall r = call_lifted(0x45FADC, in);
        expect_registers_kept(in, r, CHANGES_EAX | CHANGES_EBX | CHANGES_ECX | CHANGES_EDX);
        EXPECT_EQ(r.esp, r.call_esp);
        return r.eax;
    }
    // What intersect_triangle_plane makes of the two points.
    Vec plane_point(Vec a, Vec b) {
        const uint32_t r = vec({0, 0, 0});
        run(0x45E0AC, t, vec(a), vec(b), r);
        return at(r);
    }
    uint32_t t = 0, out = 0;
};

TEST_F(CrossingTest, TheSideOfP0WhenTheSegmentCrossesInside) {
    EXPECT_EQ(crossing({20, 150, 20}, {20, 50, 20}), 1u);
    EXPECT_EQ(at(out), plane_point({20, 150, 20}, {20, 50, 20}));
    EXPECT_EQ(crossing({20, 50, 20}, {20, 150, 20}), 0xFFFFFFFFu);
    EXPECT_EQ(crossing({20, 100, 20}, {20, 50, 20}), 1u);  // an end in the plane is on the front
    EXPECT_EQ(crossing({20, 50, 20}, {20, 100, 20}), 0xFFFFFFFFu);
}

TEST_F(CrossingTest, SameSidesWriteNothingAndEdgesRejectAfterTheWrite) {
    EXPECT_EQ(crossing({20, 150, 20}, {20, 100, 20}), 0u);
    EXPECT_EQ(at(out), (Vec{7, 7, 7}));
    EXPECT_EQ(crossing({20, 100, 20}, {30, 100, 30}), 0u);
    EXPECT_EQ(crossing({5, 5, 5}, {5, 5, 5}), 0u);
    EXPECT_EQ(at(out), (Vec{7, 7, 7}));
    EXPECT_EQ(crossing({200, 150, 20}, {200, 50, 20}), 0u);  // outside edge 1
    EXPECT_EQ(at(out), plane_point({200, 150, 20}, {200, 50, 20}));
}

TEST_F(CrossingTest, ALevelSightLineThroughAWallIsBlocked) {
    // A wall in the plane x = 50 whose edge planes never reject.
    const uint32_t m = mesh({{{50, 0, -100}, {50, 200, 100}}});
    const uint32_t wall = read_u32(m + CMESH_TRIANGLES);
    write_u32(wall + TRI_VERTEX0, vec({50, 0, -100}));
    write_u32(wall + TRI_NORMAL, vec({32768, 0, 0}));
    write_i32(wall + TRI_PLANE_DISTANCE, 50);
    for (uint32_t i = 0; i < 3; ++i) set_edge(wall, i, {0, 0, 0}, -1);
    add_mesh(m);
    EXPECT_EQ(clear_line({0, 50, 0}, {100, 50, 0}), 0u);   // the same height and depth at both ends
    EXPECT_EQ(clear_line({0, 50, 0}, {100, 60, 10}), 0u);
    EXPECT_EQ(clear_line({0, 50, 0}, {40, 50, 0}), 1u);    // stops short of it
    EXPECT_EQ(clear_line({0, 300, 0}, {100, 300, 0}), 1u);  // above it
}
