// Guest data of the proximity tests: a feature table of one box built from
// the test's own corner numbering, part records with their corners, and the
// image's five constants.
//
// Corner v has x from bit 0, y from bit 1, z from bit 2 (0 the low side).
// Features: vertices 0..7 (corner v), edges 8..19 (axis i, then the two
// other bits), faces 20..25 (20 + 2 axis + side), the solid 26.
#pragma once

#include <array>
#include <cstdint>

#include "game/proximity/proximity.h"
#include "tests/guest_fixture.h"

using Point = std::array<float, 3>;

inline constexpr uint32_t PART_A = TEST_SCRATCH;
inline constexpr uint32_t PART_B = TEST_SCRATCH + 0x200;
inline constexpr uint32_t OUT_A = TEST_SCRATCH + 0x400;
inline constexpr uint32_t OUT_B = TEST_SCRATCH + 0x410;
inline constexpr uint32_t INDEX_A = TEST_SCRATCH + 0x420;
inline constexpr uint32_t INDEX_B = TEST_SCRATCH + 0x424;
inline constexpr uint32_t POINTS = TEST_SCRATCH + 0x500;  // free float[3] cells, 16 bytes apart

inline constexpr uint32_t SOLID = 26;
// The edge of corner a (its bit `axis` clear) along `axis`.
uint32_t edge_of(uint32_t a, uint32_t axis);
inline uint32_t face_of(uint32_t axis, uint32_t side) { return 20 + 2 * axis + side; }

// The table's planes, for checks of moves.
uint32_t plane_neighbour(uint32_t feature, uint32_t k);

void put_point(uint32_t va, const Point& p);
Point point_at(uint32_t va);
std::array<uint32_t, 3> words_at(uint32_t va);
inline uint32_t cell(int i) { return POINTS + 16u * static_cast<uint32_t>(i); }

inline constexpr double EDGE_EDGE_TOLERANCE = 1e-4;
inline constexpr double EDGE_FACE_TOLERANCE = 1e-3;

class ProximityTest : public GuestTest {
  protected:
    void SetUp() override;
    // An axis-aligned box from lo to hi as the corners of a part record.
    void put_box(uint32_t part, const Point& lo, const Point& hi);
    void put_corner(uint32_t part, uint32_t v, const Point& p) { put_point(prox_corner(part, v), p); }
    // Runs a pair routine with A in the registers and B on the stack.
    GuestCall pair(uint32_t va, uint32_t index_a, uint32_t index_b);
    // The dispatcher's other order: B in the registers, A on the stack.
    GuestCall pair_swapped(uint32_t va, uint32_t index_b, uint32_t index_a);
    // Box A, from LO to HI.
    void put_box_a() { put_box(PART_A, LO, HI); }

    static constexpr Point LO{0.3f, -1.7f, 2.1f}, HI{1.9f, 0.6f, 4.3f};
};

inline Point plus(const Point& p, float x, float y, float z) { return {p[0] + x, p[1] + y, p[2] + z}; }
