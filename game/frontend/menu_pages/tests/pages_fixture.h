// The menu pages' tests: the layout, the item tables and the inventory
// planted by hand, and stand-ins that record the sprite and text calls.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/draw2d/draw2d.h"
#include "game/frontend/menu_pages/menu_pages.h"
#include "game/frontend/menu/menu.h"
#include "game/frontend/title/title.h"
#include "game/frontend/frontend.h"
#include "game/frontend/hud/hud.h"
#include "game/sound/sound.h"
#include "tests/guest_fixture.h"
#include "tests/stand_ins.h"

// Tests of the menu pages run against planted guest memory, with recorders standing in for the
// sprite, text and sound routines. Each recorder appends its arguments to one shared log in call
// order, so a test compares what a page drew and played, and in what sequence. Memory is committed
// first, then default state is written; a test adds items and inventory entries, runs a routine
// through call, and reads the log.
struct PageCall {
    LiftedFn routine;
    int32_t a, b, c, x, y;  // sprites: bank, sprite, row; text: font, fade, line's offset in the text table
    bool operator==(const PageCall&) const = default;
};
inline std::vector<PageCall> page_calls;

// One recorder serves both sprite routines, and the template argument tells their entries apart.
// The fifth argument lies on the stack above the return address, hence the 4 given to
// stand_in_return.
template <LiftedFn Routine>
void record_sprite() {
    GuestContext& g = guest();
    page_calls.push_back({Routine, static_cast<int32_t>(g.eax), static_cast<int32_t>(g.edx),
                          static_cast<int32_t>(g.ebx), static_cast<int32_t>(g.ecx),
                          static_cast<int32_t>(read_u32(g.esp + 4))});
    // A page that expects its old eax to survive the call gets this value instead.
    g.eax = 0x5A5A;
    stand_in_return(4);
}
inline void record_text() {
    GuestContext& g = guest();
    // All five arguments are on the stack. The text address is logged relative to the table, so a
    // line at table + 0x40 logs 0x40.
    page_calls.push_back({print_text_variant1, static_cast<int32_t>(read_u32(g.esp + 12)),
                          static_cast<int32_t>(read_u32(g.esp + 16)),
                          static_cast<int32_t>(read_u32(g.esp + 20) - ITEM_TEXT_TABLE),
                          static_cast<int32_t>(read_u32(g.esp + 4)), static_cast<int32_t>(read_u32(g.esp + 8))});
    stand_in_return();
}
inline void record_sound() {
    GuestContext& g = guest();
    page_calls.push_back({play_sound, static_cast<int32_t>(read_u32(g.eax + SOUND_NUMBER)),
                          read_u8(g.eax + SOUND_KIND), read_u8(g.eax + SOUND_FLAGS), 0, 0});
    g.eax = 0;
    stand_in_return();
}

inline constexpr int32_t EMPTY_BANK = 4, EMPTY_SPRITE = 9;

class PagesTest : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        commit(0x49D000, 0x3000);  // controls, item tables
        commit(0x4A0000, 0x3000);  // page and menu state, layout
        commit(0x615000, 0x1000);  // inventory
        commit(0x626000, 0x1000);  // grids, equipped pictures
        page_calls.clear();
        layout(640, 480, 1, 1);
        write_u32(EMPTY_SLOT_SPRITE + UI_PAIR_BANK, EMPTY_BANK);
        write_u32(EMPTY_SLOT_SPRITE + UI_PAIR_SPRITE, EMPTY_SPRITE);
        // All ones is -1 when signed; zero would be the valid first entry.
        write_u32(INVENTORY_CURRENT_VA, 0xFFFFFFFFu);
        items_cursor.set(0xFFFFFFFFu);
        equip_cursor.set(0xFFFFFFFFu);
        equip_blink_slot.set(0xFFFFFFFFu);
        for (uint32_t s = 0; s < 3; ++s) write_u32(EQUIPPED_SLOT_BANK + 4 * s, 0xFFFFFFFFu);
    }
    void TearDown() override {
        page_calls.clear();
        GuestTest::TearDown();
    }
    static void layout(uint32_t w, uint32_t h, uint32_t sx, uint32_t sy) {
        layout_width.set(w);
        layout_height.set(h);
        ui_scale_x.set(sx);
        ui_scale_y.set(sy);
    }
    // Item n of the image's tables: its name, kind and picture (bank 1, sprite 100 + n).
    static void item(uint32_t n, const std::string& name, uint8_t kind) {
        put_guest_string(UI_SPRITE_NAMES + UI_SPRITE_NAME_SIZE * n, name);
        write_u8(ITEM_KIND_TABLE + n, kind);
        // Pairs are 8 bytes: item 3 puts bank 1 at offset 24 and sprite 103 at offset 28.
        write_u32(UI_SPRITE_REFS + 8 * n, 1);
        write_u32(UI_SPRITE_REFS + 8 * n + 4, 100 + n);
    }
    static void carry(uint32_t entry, const std::string& name) {
        put_guest_string(INVENTORY_ENTRY_VA + INV_ENTRY_SIZE * entry, name);
    }
    static uint32_t entry_va(uint32_t entry) { return INVENTORY_ENTRY_VA + INV_ENTRY_SIZE * entry; }
    static int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }
    // Order is kept within one routine only; use page_calls to check order between routines.
    std::vector<PageCall> calls_of(LiftedFn routine) const {
        std::vector<PageCall> out;
        for (const PageCall& c : page_calls)
            if (c.routine == routine) out.push_back(c);
        return out;
    }
    GuestCall call(uint32_t va, GuestCall c = {}) {
        // Zero counts as not given, so a test cannot pass edx as 0; the registers below are
        // overwritten whatever the caller set.
        c.edx = c.edx ? c.edx : 0xD0D;
        c.ebx = 0xB0B;
        c.ecx = 0xC0C;
        c.esi = 0x515;
        c.edi = 0xD1D;
        c.ebp = 0xB9B;
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        return r;
    }

    const StandIn sprite_{draw_ui_sprite, record_sprite<draw_ui_sprite>};
    const StandIn sprite_alt_{draw_ui_sprite_alt, record_sprite<draw_ui_sprite_alt>};
    const StandIn text_{print_text_variant1, record_text};
    const StandIn sound_{play_sound, record_sound};
};
