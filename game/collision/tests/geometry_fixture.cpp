/*
 * Builds the guest memory that the geometry tests run on: vectors, triangles with their edge
 * planes, a camera and a pixel surface. Vectors are carved from next_free and triangles hold their
 * addresses, so a test can rewrite a corner in place between calls. Routines are called through
 * run, and a test that wants drawn lines as data calls record_lines first.
 */
#include "game/collision/tests/geometry_fixture.h"

#include <algorithm>

#include "runtime/startup/replacements.h"

std::vector<LineCall> recorded_lines;

namespace {
// Stands in for the line routine and draws nothing. Four arguments come in registers and two on
// the stack above the return address, which is why the return drops 8 bytes.
void recording_line() {
    LiftedFrame f = lifted_enter(DRAW_LINE_VA);
    GuestContext& g = guest();
    recorded_lines.push_back({g.eax, static_cast<int32_t>(g.edx), static_cast<int32_t>(g.ebx),
                              static_cast<int32_t>(g.ecx), read_i32(g.esp + 4), read_u32(g.esp + 8)});
    lifted_return(f, 8);
}
}  // namespace

void GeometryTest::SetUp() {
    CollisionTest::SetUp();
    // The contact query's seven case blocks, by edge mask.
    static const uint32_t blocks[7] = {0x45E814, 0x45E858, 0x45E8A1, 0x45E8AF, 0x45E8BD, 0x45E8CA, 0x45E8D7};
    for (uint32_t i = 0; i < 7; ++i) write_u32(CONTACT_CASE_TABLE + 4 * i, blocks[i]);
    // Set for each test, since a test may plant another scale. With 1/32768, a normal component of
    // 32768 counts as 1.
    write_f64(PLANE_PRODUCT_SCALE, 1.0 / 32768.0);
    commit(CAMERA, 0x10000);
    commit(SURFACE, 0x20000);
    recorded_lines.clear();
}

void GeometryTest::TearDown() {
    // Without this the recording hook would remain installed for the next test.
    replacements_clear();
    CollisionTest::TearDown();
}

uint32_t GeometryTest::vec(Vec v) {
    const uint32_t va = next_free;
    next_free += 12;
    for (uint32_t a = 0; a < 3; ++a) write_i32(va + 4 * a, v[a]);
    return va;
}

Vec GeometryTest::at(uint32_t va) { return {read_i32(va), read_i32(va + 4), read_i32(va + 8)}; }

// The box is worked out from the corners, but the normal and distance are stored as given, so the
// caller must make them agree. Edge planes need set_edge.
uint32_t GeometryTest::geometry_triangle(std::array<Vec, 3> corners, Vec normal, int32_t distance) {
    Vec lo = corners[0], hi = corners[0];
    for (const Vec& c : corners)
        for (uint32_t a = 0; a < 3; ++a) lo[a] = std::min(lo[a], c[a]), hi[a] = std::max(hi[a], c[a]);
    const uint32_t t = triangle(lo, hi);
    for (uint32_t k = 0; k < 3; ++k) write_u32(t + TRI_VERTEX0 + 4 * k, vec(corners[k]));
    write_u32(t + TRI_NORMAL, vec(normal));
    write_i32(t + TRI_PLANE_DISTANCE, distance);
    return t;
}

void GeometryTest::set_edge(uint32_t t, uint32_t i, Vec normal, int32_t distance) {
    for (uint32_t a = 0; a < 3; ++a) write_i32(t + TRI_EDGE_NORMALS + 12 * i + 4 * a, normal[a]);
    write_i32(t + TRI_EDGE_DISTANCES + 4 * i, distance);
}

uint32_t GeometryTest::floor_triangle() {
    const uint32_t t = geometry_triangle({Vec{0, 0, 0}, Vec{100, 0, 0}, Vec{0, 0, 100}}, {0, 32768, 0}, 0);
    set_edge(t, 0, {0, 0, 32768}, 0);           // z >= 0
    // 23170 is about 32768 / sqrt(2), which keeps the normal's length near 32768; -100 / sqrt(2)
    // is -70.7, cut to -70.
    set_edge(t, 1, {-23170, 0, -23170}, -70);   // x + z <= about 100
    set_edge(t, 2, {32768, 0, 0}, 0);           // x >= 0
    return t;
}

GuestCall GeometryTest::run(uint32_t va, uint32_t eax, uint32_t edx, uint32_t ebx, uint32_t ecx,
                            std::vector<uint32_t> stack) {
    return call_lifted(va, {.eax = eax, .edx = edx, .ebx = ebx, .ecx = ecx, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9,
                            .stack = std::move(stack)});
}

void GeometryTest::place_camera(Vec position) {
    for (uint32_t i = 0; i < 0x100; i += 4) write_u32(CAMERA + i, 0);
    write_u32(CAMERA + 0x0C, 0x400);
    for (uint32_t a = 0; a < 3; ++a) {
        write_i32(CAMERA + NODE_POSITION + 4 * a, position[a]);
        write_i32(CAMERA + NODE_VIEW_OFFSET + 4 * a, -position[a]);
        // A step of 16 bytes walks the diagonal of a 3x3 matrix of int32, giving the identity with
        // 32768 as one.
        write_i32(CAMERA + NODE_VIEW_ROTATION + 16 * a, 32768);
    }
    scene_root.set(CAMERA);
    view_near.set(128);
    view_focal_x.set(100.0f);
    view_focal_y.set(100.0f);
    view_centre_x.set(160);
    view_centre_y.set(100);
    view_surface_width.set(320);
    view_surface_height.set(200);
}

// Rows are 320 pixels of 2 bytes, matching the width place_camera sets; x and y are not checked.
uint16_t GeometryTest::pixel(int32_t x, int32_t y) const { return read_u16(SURFACE + 2 * (320 * y + x)); }

void GeometryTest::record_lines() { replacement_install(DRAW_LINE_VA, recording_line); }
