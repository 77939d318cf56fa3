// A fixture for the menu's routines: the pages they touch committed, the
// jump tables planted as the image holds them, and spies on the sounds, the
// menu loop, the page routines, the slot screen and the printers.
#pragma once

#include <string>
#include <vector>

#include "game/frontend/menu/menu.h"
#include "tests/guest_fixture.h"
#include "tests/stand_ins.h"

struct MenuSpy {
    struct Call {
        std::string what;
        uint32_t a = 0, b = 0, c = 0, d = 0, e = 0;  // arguments, or fields seen
        uint32_t return_va = 0;
    };
    std::vector<Call> calls;
    uint32_t slot_status = 0;  // what run_slot_screen answers
    std::vector<uint32_t> sounds() const;
    std::vector<Call> of(const std::string& what) const;
};
MenuSpy& spy();

class MenuTest : public GuestTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // One menu_input pass with this key event (0 none) and these key-table
    // words just pressed.
    void pass(uint16_t key, std::vector<uint32_t> pressed = {});

    std::vector<StandIn*> stand_ins_;
};
