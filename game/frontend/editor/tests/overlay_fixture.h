// A fixture for the editor overlay's routines: the image pages they read
// committed, and a spy that records the callees the tests stand in for.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/frontend/editor/editor_overlay.h"
#include "game/frontend/editor/editor_entries.h"
#include "game/world/player/player.h"
#include "tests/guest_fixture.h"
#include "tests/stand_ins.h"

struct EditorCall {
    std::string what;
    uint32_t eax = 0, edx = 0, ebx = 0, ecx = 0;
    std::vector<uint32_t> args;  // stack arguments above the return address
    uint32_t return_va = 0;
    uint32_t seen = 0;  // a global the stand-in looked at
};
std::vector<EditorCall>& editor_calls();
std::vector<std::string> editor_call_names();
// Records the current call: registers, n stack arguments, the return
// address and a value the stand-in looked at.
void record_call(const char* what, uint32_t n_args = 0, uint32_t seen = 0);

class OverlayTest : public GuestTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Keeps a stand-in for the rest of the test.
    void keep(LiftedFn callee, LiftedFn replacement) {
        stand_ins_.push_back(std::make_unique<StandIn>(callee, replacement));
    }
    std::vector<std::unique_ptr<StandIn>> stand_ins_;
};
