// The world frame's tests: a call log written by stand-ins for the callees,
// the project in current_project_buffer, the player and the draw pages.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/app/tests/app_fixture.h"
#include "game/world/world.h"
#include "tests/stand_ins.h"

inline std::vector<std::string> calls;

inline std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%X", v);
    return b;
}

template <size_t N>
struct Name {
    char s[N];
    constexpr Name(const char (&v)[N]) { std::copy_n(v, N, s); }
};
// A stand-in that notes its name, with eax when Eax is set, and pops Pop.
template <Name N, bool Eax = false, uint32_t Pop = 0>
void record() {
    calls.push_back(Eax ? std::string(N.s) + " " + hex(guest().eax) : std::string(N.s));
    stand_in_return(Pop);
}

inline size_t count_of(const std::string& what) { return std::count(calls.begin(), calls.end(), what); }

class FrameTest : public AppTest {
  protected:
    static constexpr uint32_t PROJECT = 0x65FB04;
    static constexpr uint32_t PLAYER = 0x4FBA78;
    static constexpr uint32_t PAGE_A = TEST_SCRATCH + 0x40000, PAGE_B = TEST_SCRATCH + 0x60000;
    static uint32_t object_at(uint32_t i) { return 0x4FB7A8 + 720 * i; }

    void SetUp() override {
        AppTest::SetUp();
        scratch();
        calls.clear();
        for (uint32_t i = 0; i < 0x2200; i += 4) write_u32(PROJECT + i, 0);
        for (uint32_t i = 0; i < 32 * 720; i += 4) write_u32(object_at(0) + i, 0);
        current_project.set(PROJECT);
        frame_delta.set(1.0);
        fade_level.set(0.0f);
        location_load_pending.set(0);
        game_paused.set(0);
        editor_active.set(0);
        screen_width.set(64);
        screen_height.set(40);
        current_draw_target.set(PAGE_A);
        last_finished_target.set(PAGE_B);
        letterbox_view.set(0);
    }
    void stub(LiftedFn callee, LiftedFn fake) { stand_ins_.push_back(std::make_unique<StandIn>(callee, fake)); }

  private:
    std::vector<std::unique_ptr<StandIn>> stand_ins_;
};
