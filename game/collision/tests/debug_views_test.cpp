// The debug views: a 3D point and line through the root camera, the mesh
// wireframe, one triangle's edges and the two collider contact views. Lines
// are seen through the replacement registry, as the GPU renderer sees them.
#include <cmath>

#include "game/collision/tests/geometry_fixture.h"
#include "tests/stand_ins.h"

class DebugViews : public GeometryTest {
  protected:
    void SetUp() override {
        GeometryTest::SetUp();
        // The camera is placed after the base SetUp; tests that need another viewpoint place it
        // again.
        place_camera({0, 0, 0});
        record_lines();
    }
    // Where the camera at `camera` sees a world point, computed on the host.
    static std::pair<int32_t, int32_t> screen(Vec p, Vec camera = {0, 0, 0}) {
        // Only the camera's position enters, no rotation, so this holds for a camera looking
        // straight along z. The near distance is not checked here; tests leave out the lines that
        // should be dropped.
        const double z = p[2] - camera[2];
        return {static_cast<int32_t>(std::trunc((p[0] - camera[0]) * 100.0 / z + 160)),
                static_cast<int32_t>(std::trunc((p[1] - camera[1]) * 100.0 / z + 100))};
    }
    // Builds the record expected for one line. The colour is compared as given, so callers pass
    // the 16 bits that should arrive.
    static LineCall line(Vec a, Vec b, uint32_t colour, Vec camera = {0, 0, 0}) {
        const auto [x0, y0] = screen(a, camera);
        const auto [x1, y1] = screen(b, camera);
        return {SURFACE, x0, y0, x1, y1, colour};
    }
};

namespace {
int rotations = 0;
// Counts the call and then does the real transform, so the routine under test still gets valid
// coordinates.
void counting_rotation() {
    ++rotations;
    sub_0045B928();
}
}  // namespace

TEST_F(DebugViews, APointIsDrawnOnlyBeyondTheNearDistance) {
    const GuestCall in{.eax = SURFACE, .edx = vec({0, 0, 128}), .ebx = 0x1234, .ecx = 5, .esi = 6, .edi = 7, .ebp = 8};
    const GuestCall r = call_lifted(0x45E8E8, in);
    expect_registers_kept(in, r, CHANGES_EAX | CHANGES_EBX | CHANGES_EDX);
    // A depth of exactly 128 is not drawn and 129 is, so the comparison is strict.
    EXPECT_EQ(pixel(160, 100), 0);
    // Only the low 16 bits of the colour reach the surface, hence 0xFFFF below.
    run(0x45E8E8, SURFACE, vec({0, 0, 129}), 0xFFFFFFFF, 0);
    EXPECT_EQ(pixel(160, 100), 0xFFFF);  // on the view axis: the centre
    // The column is -1605 * 100 / 1000 + 160 = -0.5. Rounding down would give -1 and miss the
    // surface, while truncation gives 0.
    run(0x45E8E8, SURFACE, vec({-1605, 0, 1000}), 0x4321, 0);  // x -0.5 truncates to column 0
    EXPECT_EQ(pixel(0, 100), 0x4321);
}

TEST_F(DebugViews, ALineNeedsBothEndsBeyondTheNearDistance) {
    const Vec a{0, 0, 500}, b{100, 50, 500};
    const GuestCall in{.eax = SURFACE, .edx = vec(a), .ebx = vec(b), .ecx = 0x12345678, .esi = 6, .edi = 7, .ebp = 8};
    const GuestCall r = call_lifted(0x45E950, in);
    expect_registers_kept(in, r, CHANGES_EAX | CHANGES_EBX | CHANGES_ECX | CHANGES_EDX);
    EXPECT_EQ(r.esp, r.call_esp);
    // The ends project to (160, 100) and (100 * 100 / 500 + 160, 50 * 100 / 500 + 100) = (180,
    // 110), and the colour keeps its low 16 bits.
    EXPECT_EQ(recorded_lines, (std::vector<LineCall>{line(a, b, 0x5678)}));

    recorded_lines.clear();
    // Here B is at the limit and A is fine. This call runs before the counter is installed, so it
    // does not add to rotations.
    run(0x45E950, SURFACE, vec(a), vec({0, 0, 128}), 1);
    const StandIn s(matrix_transform_vector, counting_rotation);
    // Now A is at the limit; a count of 2 would mean that B was transformed as well.
    run(0x45E950, SURFACE, vec({0, 0, 128}), vec(b), 1);
    EXPECT_TRUE(recorded_lines.empty());
    EXPECT_EQ(rotations, 1);  // B is not transformed when A fails
}

TEST_F(DebugViews, TriangleEdgesAreDroppedOneByOne) {
    // The third corner sits at the near distance, which drops both edges that touch it and leaves
    // only the one between the first two.
    const uint32_t t = geometry_triangle({Vec{0, 0, 500}, Vec{100, 0, 500}, Vec{0, 100, 128}}, {0, 0, 0}, 0);
    run(0x45F264, SURFACE, t, 0x8001, 0);
    EXPECT_EQ(recorded_lines, (std::vector<LineCall>{line({0, 0, 500}, {100, 0, 500}, 0x8001)}));
}

TEST_F(DebugViews, TheWireframeDrawsWholeTrianglesOfAMeshFile) {
    // The file-slot table, a loaded file in slot 1 and its mesh record.
    const uint32_t table = next_free, file = next_free + 0x10;
    // As the handle 0x10000 names slot 1, the file's address goes to table + 4.
    next_free += 0x40;
    write_u32(0x661EE0, table);
    write_u32(table + 4, file);
    const uint32_t record = file + 0x14;
    const uint32_t near_corner = vec({100, 0, 128});
    const uint32_t corners[3] = {vec({0, 0, 500}), vec({100, 0, 500}), vec({0, 100, 500})};
    // Both triangles are allocated one after the other, since the mesh record gives only the first
    // address and a count.
    const uint32_t first = triangle({0, 0, 0}, {0, 0, 0}), second = triangle({0, 0, 0}, {0, 0, 0});
    for (uint32_t k = 0; k < 3; ++k) {
        write_u32(first + 4 * k, corners[k]);
        write_u32(second + 4 * k, k == 1 ? near_corner : corners[k]);  // dropped whole
    }
    write_u32(record + CMESH_TRIANGLES, first);
    // A count of 0 must draw nothing, even though the triangle pointer is valid.
    write_u32(record + CMESH_TRIANGLE_COUNT, 0);
    run(0x45F2A0, SURFACE, 0x10000, 0x12345, 0);
    EXPECT_TRUE(recorded_lines.empty());

    write_u32(record + CMESH_TRIANGLE_COUNT, 2);
    const GuestCall in{.eax = SURFACE, .edx = 0x10000, .ebx = 0x12345, .ecx = 5, .esi = 6, .edi = 7, .ebp = 8};
    const GuestCall r = call_lifted(0x45F2A0, in);
    expect_registers_kept(in, r, CHANGES_EAX | CHANGES_EBX | CHANGES_EDX);
    const Vec p0{0, 0, 500}, p1{100, 0, 500}, p2{0, 100, 500};
    // The second triangle adds nothing, not even its edge from p2 to p0, whose ends are both
    // visible. This differs from the single-triangle view, which drops edges one by one.
    EXPECT_EQ(recorded_lines, (std::vector<LineCall>{line(p0, p1, 0x2345), line(p1, p2, 0x2345), line(p2, p0, 0x2345)}));
}

class ContactViews : public DebugViews {
  protected:
    void SetUp() override {
        DebugViews::SetUp();
        // From z = -1000 the triangle and the collider are about 1000 deep, well beyond the near
        // distance.
        place_camera(CAMERA_AT);
        t = floor_triangle();
        collider_va = vec({20, 10, 20});
        // vec() has already taken 12 bytes for the position that opens the record; this reserves
        // the rest so that later allocations do not overlap it.
        next_free += COLLIDER_SIZE - 12;
        write_u32(collider_va + COLL_RADIUS, 20);
        write_u8(collider_va + COLL_KIND, 3);
        // One link naming one pair of the triangle, in both lists.
        const uint32_t pair = vec({0, 0, 0}), link = vec({0, 0, 0});
        next_free += PAIR_SIZE;
        write_u32(pair + PAIR_KEY, t);
        write_u32(link + LINK_PAIR, pair);
        // The same link heads both lists, so a view finds the triangle whichever list it follows.
        write_u32(collider_va + COLL_FLOOR, link);
        write_u32(collider_va + COLL_WALL, link);
    }
    static constexpr Vec CAMERA_AT{0, 0, -1000};
    uint32_t t = 0, collider_va = 0;
};

TEST_F(ContactViews, ViewAShowsBoxEdgesAndALineToEachContact) {
    const GuestCall in{.eax = SURFACE, .edx = collider_va, .ebx = 0xABCD1234, .ecx = 0x5678, .esi = 6, .edi = 7, .ebp = 8};
    const GuestCall r = call_lifted(0x45EA00, in);
    expect_registers_kept(in, r, CHANGES_EAX | CHANGES_EBX | CHANGES_ECX | CHANGES_EDX);
    const Vec lo{0, 0, 0};
    // Three edges leave the box's low corner, one along each axis. The floor triangle has no
    // height, so the y edge shrinks to a point but is still sent as a line.
    const std::vector<LineCall> boxes{line(lo, {100, 0, 0}, 0x5678, CAMERA_AT), line(lo, {0, 0, 0}, 0x5678, CAMERA_AT),
                                      line(lo, {0, 0, 100}, 0x5678, CAMERA_AT)};
    std::vector<LineCall> expected = boxes;
    // The centre is 10 above the plane and the radius is 20, so the contact is straight below it
    // at y = 0. The contact line takes the low half of ebx, the boxes that of ecx.
    expected.push_back(line({20, 10, 20}, {20, 0, 20}, 0x1234, CAMERA_AT));  // the face contact
    EXPECT_EQ(recorded_lines, expected);
    const auto [cx, cy] = screen({20, 10, 20}, CAMERA_AT);
    EXPECT_EQ(pixel(cx, cy), 0x1234);

    // A centre at the near distance: no dot, no query, the boxes still.
    recorded_lines.clear();
    // The depth becomes -872 + 1000 = 128, exactly the near distance, which does not count as
    // visible.
    write_i32(collider_va + 8, -872);
    run(0x45EA00, SURFACE, collider_va, 0x1234, 0x5678);
    EXPECT_EQ(recorded_lines, boxes);
}

TEST_F(ContactViews, ViewBShowsTrianglesWithAHeightUnderTheCentre) {
    run(0x45F104, SURFACE, collider_va, 0x1234, 0);
    const Vec p0{0, 0, 0}, p1{100, 0, 0}, p2{0, 0, 100};
    // The edges are white and the height point 0xFF00, whatever colour is passed in; 0x1234
    // appears in neither.
    EXPECT_EQ(recorded_lines, (std::vector<LineCall>{line(p0, p1, 0xFFFF, CAMERA_AT), line(p1, p2, 0xFFFF, CAMERA_AT),
                                                     line(p2, p0, 0xFFFF, CAMERA_AT)}));
    // The point (20, 0, 20) is where the vertical through the centre meets the triangle.
    const auto [hx, hy] = screen({20, 0, 20}, CAMERA_AT);  // the height point
    EXPECT_EQ(pixel(hx, hy), 0xFF00);

    recorded_lines.clear();
    // Unlike view A, which keeps its boxes, this view draws nothing once the centre is at the near
    // distance.
    write_i32(collider_va + 8, -872);  // the centre unseen: nothing at all
    run(0x45F104, SURFACE, collider_va, 0x1234, 0);
    EXPECT_TRUE(recorded_lines.empty());
}
