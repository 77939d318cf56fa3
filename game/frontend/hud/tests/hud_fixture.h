// The HUD's tests: the top level's fixture, spies on the routines the HUD
// calls (each records its registers, return address and stack arguments),
// sprite pairs planted apart, three empty slots and an idle panel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/app/tests/app_fixture.h"
#include "game/draw2d/draw2d.h"
#include "game/frontend/frontend.h"
#include "game/world/world.h"

struct SeenCall {
    std::string who;
    uint32_t eax, edx, ebx, ecx, esi, return_va;
    std::vector<uint32_t> stack;  // [esp+4] first
    std::string text;             // the printed text of a print
};
extern std::vector<SeenCall> seen;

// Routine names in the record.
inline const std::string PLAIN = "plain", MODE0 = "mode0", DIM = "dim", MODE8 = "mode8", GAUGE = "gauge",
                         BAND = "band", PRINT = "print", EVENTS = "events", FIRE = "fire", BANKS = "banks",
                         CATALOG = "catalog", QUEUE_FREE = "queue";

// The pair a test plants for each named sprite: bank 0..4, a sprite of its
// own.
inline constexpr uint32_t pair_sprite(uint32_t pair_va) { return pair_va & 0xFFFF; }

class HudTest : public AppTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    void screen(uint32_t w, uint32_t h) {
        screen_width.set(w);
        screen_height.set(h);
    }
    GuestCall panel(uint32_t mode = 1);
    // Calls of one routine, in order.
    std::vector<SeenCall> of(const std::string& who) const;
    void fill_slot(uint32_t slot, uint32_t bank, uint32_t sprite, uint32_t entry);

  private:
    std::vector<class StandIn*> spies_;
};
