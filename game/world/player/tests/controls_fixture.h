// The player controls' tests: the top level's fixture (real requests,
// heap, files in the test's own write root) with the guest tables the
// controls read planted as the image holds them, and a clock the test sets.
#pragma once

#include <cstdint>

#include "game/app/tests/app_fixture.h"
#include "game/system/system_globals.h"
#include "game/world/world.h"
#include "tests/stand_ins.h"

// The reading blocks by control_mode and the handler's bodies by event code.
inline constexpr uint32_t READING_BLOCKS[6] = {0x40DD1C, 0x40DE08, 0x40DF5E, 0x40E0A5, 0x40E1EC, 0x40E1F1};
inline constexpr uint32_t EVENT_BODIES[13] = {0x40E7F9, 0x40E863, 0x40E837, 0x40E84D, 0x40E80B, 0x40E821, 0x40E8CC,
                                              0x40E940, 0x40EA2A, 0x40EA50, 0x40EA50, 0x40E9B2, 0x40E9D6};
// The control words in memory order.
inline constexpr uint32_t WORDS[11] = {CONTROL_UP,   CONTROL_DOWN,   CONTROL_LEFT, CONTROL_RIGHT,
                                       CONTROL_SPACE, CONTROL_ESCAPE, CONTROL_ALT,  CONTROL_CTRL,
                                       CONTROL_KEY1, CONTROL_KEY2,   CONTROL_KEY3};

inline void no_clock_update() { stand_in_return(); }

class ControlsTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        for (uint32_t i = 0; i < 6; ++i) write_u32(CONTROL_READING_TABLE + 4 * i, READING_BLOCKS[i]);
        for (uint32_t i = 0; i < 13; ++i) write_u32(FRONT_END_EVENT_TABLE + 4 * i, EVENT_BODIES[i]);
        control_recording_mode.set(RECORDING_MODE_OFF);
    }
    // The clock request answers game_clock as the test sets it.
    StandIn clock_{update_clock, no_clock_update};
};
