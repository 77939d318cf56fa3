// Object groups over planted guest data: the object table, the GroupNodes
// and the lists, the guest constants of the angle routines, and recorders
// for the callees that a behaviour drives.
#pragma once

#include <cstdint>
#include <vector>

#include "game/crt/tests/crt_fixture.h"
#include "game/world/world.h"

inline constexpr uint32_t OBJECTS = 0x4FB7A8;
inline constexpr uint32_t OBJECT_SIZE = 0x2D0;
inline constexpr uint32_t object_at(uint32_t i) { return OBJECTS + OBJECT_SIZE * i; }
inline constexpr double PI = 3.141592653589793;

// Angle constants as planted: a step is 360/4096 degrees, then radians;
// folds keep a bearing in [-pi, pi].
inline constexpr double STEP_DEGREES = 360.0 / 4096.0;
inline constexpr double DEGREE = PI / 180.0;

struct Call {
    uint32_t eax, edx;
};

class GroupTest : public CrtTest {
  protected:
    void SetUp() override;
    // Registers with the guard values; checks every register but eax (and
    // edx where `edx_changes`) comes back.
    GuestCall run(uint32_t va, uint32_t eax, uint32_t edx = 0, bool edx_changes = true);

  public:
    // object_apply_action's codes, recorded in place of the real one.
    static std::vector<uint32_t> actions;
    // Values handed out by the rand stand-in, in order; draws counts them.
    static std::vector<uint32_t> rand_values;
    static uint32_t draws;
    // Stand-in bodies: record the action code; hand out the next rand value.
    static void fake_apply();
    static void fake_rand();
};
