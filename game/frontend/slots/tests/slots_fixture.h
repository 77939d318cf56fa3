// The slot screen's tests: the slot index over the runtime's in-memory
// files, the screen's state and keys planted by hand, and spies on the text
// printer, the sound, the string routines and the save routines.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/draw2d/draw2d.h"
#include "game/frontend/frontend.h"
#include "game/frontend/menu/menu.h"
#include "game/frontend/title/title.h"
#include "game/loading/tests/save_fixture.h"
#include "game/sound/sound.h"
#include "game/world/player/player.h"
#include "tests/stand_ins.h"

struct Printed {
    uint32_t x, y, font, mode, format, number, name, site, esp;
};
struct Heard {
    uint32_t number, kind, flags, site;
    bool fields_only;  // nothing of the descriptor but its three fields was written
};
struct SlotLog {
    std::vector<Printed> printed;
    std::vector<Heard> heard;
    std::vector<uint32_t> strlen_sites, strcat_sites;
    std::vector<std::string> thumbnails, loads;
    std::vector<std::vector<std::string>> writes;  // the ten names at each index write
    uint32_t write_result = 0, load_result = 0;
};
inline SlotLog slot_log;
inline constexpr uint8_t STACK_FILL = 0xCC;

inline std::string cell_text(uint32_t cell) {
    std::string s;
    for (uint32_t n = 0; n < SAVE_SLOT_NAME_SIZE && read_u8(cell + n) != 0; ++n) s += static_cast<char>(read_u8(cell + n));
    return s;
}
inline uint32_t cell(uint32_t slot) { return SAVE_SLOT_NAMES + SAVE_SLOT_NAME_SIZE * slot; }

inline void spy_print() {
    const GuestContext& g = guest();
    auto arg = [&](uint32_t k) { return read_u32(g.esp + 4 + 4 * k); };
    slot_log.printed.push_back({arg(0), arg(1), arg(2), arg(3), arg(4), arg(5), arg(6), read_u32(g.esp), g.esp});
    stand_in_return();
}
inline void spy_sound() {
    GuestContext& g = guest();
    const uint32_t d = g.eax;
    bool fields_only = true;
    for (uint32_t k : {1u, 2u, 3u, 9u, 10u, 11u, 12u, 13u, 14u, 15u}) fields_only &= read_u8(d + k) == STACK_FILL;
    slot_log.heard.push_back({read_u32(d + SOUND_NUMBER), read_u8(d + SOUND_KIND), read_u8(d + SOUND_FLAGS),
                              read_u32(g.esp), fields_only});
    g.eax = 0;
    stand_in_return();
}
inline void spy_strlen() {
    slot_log.strlen_sites.push_back(read_u32(guest().esp));
    sub_0045FD4E();  // its own return leaves
}
inline void spy_strcat() {
    slot_log.strcat_sites.push_back(read_u32(guest().esp));
    sub_0045507D();  // its own return leaves
}
inline void fake_write_index() {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < SAVE_SLOT_COUNT; ++i) names.push_back(cell_text(cell(i)));
    slot_log.writes.push_back(names);
    guest().eax = slot_log.write_result;
    stand_in_return();
}
inline void fake_thumbnail() {
    slot_log.thumbnails.push_back(guest_string(guest().eax));
    guest().eax = 0;
    stand_in_return();
}
inline void fake_load_game() {
    slot_log.loads.push_back(guest_string(guest().eax));
    guest().eax = slot_log.load_result;
    stand_in_return();
}

inline constexpr uint32_t PRESSED = 5;

class SlotTest : public SaveTest {
  protected:
    void SetUp() override {
        SaveTest::SetUp();
        commit(0x49D000, 0x1000);  // control words
        commit(0x4A2000, 0x1000);  // the screen's state, layout, key words
        commit(0x4C5000, 0x1000);  // the cursor text
        commit(0x5D8000, 0x2000);  // shown thumbnail
        commit(0x626000, 0x1000);  // current_slot_name, last_key_code
        commit(0x630000, 0x1000);  // key_states
        put_guest_string(SLOT_CURSOR_TEXT, "_");
        slot_log = {};
        clear_slots();
        layout(640, 1, 1);
    }
    void TearDown() override {
        slot_log = {};
        SaveTest::TearDown();
    }
    static void layout(uint32_t width, uint32_t sx, uint32_t sy) {
        layout_width.set(width);
        ui_scale_x.set(sx);
        ui_scale_y.set(sy);
    }
    // Calls a routine of the screen: every register but eax kept, esp back.
    uint32_t call(uint32_t va, uint32_t eax = 0) {
        const GuestContext& g = guest();
        for (uint32_t k = 1; k <= 1024; ++k) write_u8(g.esp - k, STACK_FILL);
        return call_keeping(va, {.eax = eax, .edx = 0xDDDD, .ebx = 0xBBBB, .ecx = 0xCCCC}, 0).eax;
    }

    const StandIn print_{print_text, spy_print};
    const StandIn sound_{play_sound, spy_sound};
    const StandIn strlen_{crt_strlen, spy_strlen};
    const StandIn strcat_{crt_strcat, spy_strcat};
    const StandIn write_{write_save_index, fake_write_index};
    const StandIn thumbnail_{load_slot_thumbnail, fake_thumbnail};
    const StandIn load_{load_game, fake_load_game};
};
