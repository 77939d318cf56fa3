// Group behaviour over planted guest data: a location with its region
// entries and transition table, the origin and player objects, members and
// a first-level group record.
#pragma once

#include <array>
#include <cstring>
#include <initializer_list>

#include "game/app/app_globals.h"
#include "game/draw2d/draw2d.h"
#include "game/world/groups/tests/groups_fixture.h"

inline constexpr uint32_t PROJECT = TEST_SCRATCH + 0x10000;
inline constexpr uint32_t TABLE = TEST_SCRATCH + 0x200;
inline constexpr uint32_t ORIGIN = OBJECTS + 2 * OBJECT_SIZE;
inline constexpr uint32_t PLAYER = OBJECTS + OBJECT_SIZE;
inline constexpr uint32_t GROUP = 0x5DB5CC;  // a GroupNode

inline uint32_t region(uint32_t i) { return PROJECT + 0x1200 + 0x100 * i; }

class GroupBehaviourTest : public GroupTest {
  protected:
    void SetUp() override {
        GroupTest::SetUp();
        scratch();
        commit(0x49D000, 0x1000);
        commit(0x5E5000, 0x1000);
        commit(0x661000, 0x1000);
        std::memset(guest_ptr(PROJECT), 0, 0x2400);
        current_project.set(PROJECT);
        write_u32(0x49D5A0, TABLE);
        write_u32(TABLE, 0);
        frame_delta.set(1.0);
    }
    void position(uint32_t object, double x, double y, double z) {
        write_f64(object + GO_X, x);
        write_f64(object + GO_Y, y);
        write_f64(object + GO_Z, z);
    }
    // A route region of type 0 in use, with its points relative to the origin.
    void route(uint32_t r, std::initializer_list<std::array<int32_t, 3>> points, int32_t last) {
        write_u32(r + REGION_IN_USE, 1);
        write_u32(r + REGION_TYPE, 0);
        std::memset(guest_ptr(r + REGION_POINTS), 0, 16 * 12);
        uint32_t k = 0;
        for (const auto& p : points) {
            for (uint32_t a = 0; a < 3; ++a) write_i32(r + REGION_POINTS + 12 * k + 4 * a, p[a]);
            ++k;
        }
        write_i32(r + REGION_LAST_POINT, last);
    }
    void members(std::initializer_list<uint32_t> ms) {
        uint32_t i = 0;
        for (uint32_t m : ms) write_u32(GROUP + OBJ_MEMBERS + 4 * i++, m);
        write_u32(GROUP + OBJ_MEMBER_COUNT, i);
    }
    static float goal(uint32_t object, int axis) { return read_f32(object + OBJ_GOAL_X + 4 * axis); }
};
