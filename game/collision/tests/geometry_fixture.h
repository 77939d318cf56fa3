// Tests of the collision geometry: points, triangles with their planes and
// edge planes, the contact query's case table as the image holds it, the
// image's product scale, and a root camera looking down +z.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/collision/tests/collision_fixture.h"

using Vec = std::array<int32_t, 3>;

// A draw_line call as the replacement saw it.
struct LineCall {
    uint32_t surface;
    int32_t x0, y0, x1, y1;
    uint32_t colour;
    bool operator==(const LineCall&) const = default;
};
// What the recording draw_line saw, in order.
extern std::vector<LineCall> recorded_lines;

class GeometryTest : public CollisionTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    uint32_t vec(Vec v);
    static Vec at(uint32_t va);
    // A triangle with these corners, a Q15 normal and a plane distance; its
    // bounds from the corners, its edge planes zero until set_edge.
    uint32_t geometry_triangle(std::array<Vec, 3> corners, Vec normal, int32_t distance);
    static void set_edge(uint32_t t, uint32_t i, Vec normal, int32_t distance);
    // The floor triangle (0,0,0) (100,0,0) (0,0,100) with normal +y, its
    // edge planes facing inwards (edge 1 at about 70 from the origin).
    uint32_t floor_triangle();
    // A call with registers and one stack argument; the full result.
    GuestCall run(uint32_t va, uint32_t eax, uint32_t edx, uint32_t ebx, uint32_t ecx, std::vector<uint32_t> stack = {});

    // The camera: identity rotation at the origin, near 128, focal 100,
    // centre (160, 100), a 320 x 200 surface at SURFACE.
    void place_camera(Vec position);
    uint16_t pixel(int32_t x, int32_t y) const;
    // Records every draw_line through the replacement registry, as the GPU
    // renderer's line would see it.
    void record_lines();

    static constexpr uint32_t CAMERA = 0x900000;
    static constexpr uint32_t SURFACE = 0x910000;
};
