// The automatic save: the slot a location start takes, the three writers it
// drives, the repeated-name case writing only the taken slot's files, the
// inventory trimmed to equipment, and the bar that nothing calls.
#include <gtest/gtest.h>

#include <cstring>

#include "game/app/app_globals.h"
#include "game/draw2d/draw2d.h"
#include "game/draw2d/spans/draw2d_spans.h"
#include "game/draw2d/banks/sprite_banks.h"
#include "game/engine3d/engine3d.h"
#include "game/frontend/frontend.h"
#include "game/world/location/location.h"
#include "game/loading/tests/save_fixture.h"
#include "game/platform/platform.h"
#include "game/render/render.h"
#include "tests/stand_ins.h"

namespace {

// Runs the save and marks code at its guest addresses and compares what it leaves in guest memory
// and the fake files. The tests first plant a location, slots or items, then make the call and
// read the result back. Slot choice is checked through run(), which puts recorders in place of the
// three writers, so the order and names are seen without any file being written. The repeated-name
// test lets the writers run and replaces the view and render calls instead.
inline constexpr uint32_t AUTOSAVE = 0x439341, REMOVE = 0x4392CD, MARKS = 0x439574;
inline constexpr uint32_t PROJECT = TEST_SCRATCH + 0x10000;

std::vector<std::string> calls;
// With `named` set, eax must still point at the name, so it is read before control goes back to
// the caller. The index writer is recorded without reading eax.
void record(const char* what, bool named) {
    calls.push_back(std::string(what) + (named ? " " + guest_string(guest().eax) : ""));
    stand_in_return();
}
void quiet() { stand_in_return(); }
void quiet_view() { stand_in_return(4); }

class AutosaveTest : public SaveTest {
  protected:
    void SetUp() override {
        SaveTest::SetUp();
        commit(0x49D000, 0x1000);
        commit(0x4A1000, 0x2000);
        commit(0x4FB000, 0x1000);
        commit(0x5D6000, 0x4000);
        commit(0x5E2000, 0x4000);
        commit(0x615000, 0x1000);
        commit(0x626000, 0x1000);
        commit(0x661000, 0x1000);
        put_guest_string(SAVE_NAME_FORMAT, "SAVE%d.SAV");
        put_guest_string(THUMBNAIL_NAME_FORMAT, "THUMB%d.PIC");
        // Names and titles are parallel tables with 21 bytes an entry: entry 4 lies 84 bytes in
        // and entry 9 lies 189 bytes in, in both.
        for (uint32_t k = 0; k < LOCATION_TITLE_COUNT; ++k) put_guest_string(LOCATION_TITLE_NAMES + 21 * k, "");
        put_guest_string(LOCATION_TITLE_NAMES + 21 * 4, "DOCKS");
        put_guest_string(LOCATION_TITLES + 21 * 4, "The Old Docks");
        // A lookup that ignored case would match HARBOUR here and save under the title "wrong".
        put_guest_string(LOCATION_TITLE_NAMES + 21 * 9, "harbour");
        put_guest_string(LOCATION_TITLES + 21 * 9, "wrong");
        put_guest_string(PROJECT, "HARBOUR");
        // Holds the string's address, so run() changes the current location by rewriting the text
        // at PROJECT.
        current_project.set(PROJECT);
        clear_slots();
        calls.clear();
    }
    // The three writers stood in for: the order and the names they get.
    void run(const std::string& location) {
        put_guest_string(PROJECT, location);
        const StandIn a(save_game, [] { record("save", true); }), b(write_save_index, [] { record("index", false); }),
            c(save_slot_thumbnail, [] { record("thumbnail", true); });
        // The odd register values are markers: the mask allows a change in eax alone.
        call_keeping(AUTOSAVE, {.eax = PROJECT, .edx = 0xDDDD, .ebx = 0xBBBB, .ecx = 0xCCCC}, CHANGES_EAX);
    }
};

TEST_F(AutosaveTest, NamesTheSlotAfterTheLocation) {
    run("DOCKS");
    EXPECT_EQ(calls, (std::vector<std::string>{"save The Old Docks", "index", "thumbnail The Old Docks"}));
    EXPECT_EQ(slot(0), (Slot{"The Old Docks", 0, 1, -1}));  // all free: slot 0 gets 1
    clear_slots();
    calls.clear();
    run("HARBOUR");  // differs from "harbour" in case only: its own name
    EXPECT_EQ(calls.front(), "save HARBOUR");
    EXPECT_EQ(slot(0), (Slot{"HARBOUR", 0, 1, -1}));
}

TEST_F(AutosaveTest, SlotChoice) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, Slot>> slots;
        uint32_t taken;
        int32_t sequence;
    };
    std::vector<std::pair<uint32_t, Slot>> full;
    // Slots 0 and 1 are kept and hold numbers 1 and 2, so the smallest unkept number is slot 2's
    // 3. The new save gets the highest number plus one, 10 + 1 = 11.
    for (uint32_t i = 0; i < 10; ++i) full.push_back({i, {"P" + std::to_string(i), i < 2 ? 1u : 0u, int32_t(i + 1), int32_t(i)}});
    std::vector<std::pair<uint32_t, Slot>> twins = full;
    twins[4].second.sequence = 3;  // slots 2 and 4 share the smallest unkept number
    // An unkept slot with the same name wins over a free one. A kept one is passed over, though
    // its number still counts: in the second case the highest is 6, so the free slot 6 gets 7. On
    // a tie the lower slot is taken.
    const Case cases[] = {
        {"named slot 3 before empty slot 5", {{0, {"A", 0, 1, 0}}, {1, {"B", 0, 2, 1}}, {2, {"C", 0, 3, 2}}, {3, {"HARBOUR", 0, 4, 3}}, {4, {"D", 0, 5, 4}}}, 3, 6},
        {"a kept named slot, slot 6 empty", {{0, {"A", 0, 1, 0}}, {1, {"B", 0, 2, 1}}, {2, {"HARBOUR", 1, 3, 2}}, {3, {"C", 0, 4, 3}}, {4, {"D", 0, 5, 4}}, {5, {"E", 0, 6, 5}}}, 6, 7},
        {"ten occupied, two kept", full, 2, 11},
        {"two oldest unkept", twins, 2, 11},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        clear_slots();
        calls.clear();
        for (const auto& [i, s] : k.slots) set_slot(i, s);
        std::vector<Slot> before;
        for (uint32_t i = 0; i < 10; ++i) before.push_back(slot(i));
        run("HARBOUR");
        for (uint32_t i = 0; i < 10; ++i) {
            Slot expected = before[i];
            // Choosing a slot changes its name and number. The last field stays as planted because
            // the writers are replaced; with the real ones, the repeated-name test sees slot 1's
            // become 1.
            if (i == k.taken) expected.name = "HARBOUR", expected.sequence = k.sequence;
            EXPECT_EQ(slot(i), expected) << i;
        }
        EXPECT_EQ(calls.size(), 3u);
    }
    // Every slot kept and none free or matching: nothing at all.
    clear_slots();
    calls.clear();
    for (uint32_t i = 0; i < 10; ++i) set_slot(i, {"K" + std::to_string(i), 1, int32_t(i + 1), int32_t(i)});
    // The raw tables are compared as well, so a change that slot() does not report would still
    // show.
    const std::vector<uint8_t> before = tables();
    run("HARBOUR");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(tables(), before);
}

TEST_F(AutosaveTest, RepeatedNameWritesOnlyTheTakenSlotsFiles) {
    // Slot 0 is kept and bears the name; slot 1 is free and is taken.
    set_slot(0, {"HARBOUR", 1, 1, 0});
    // Short marker contents: if a file were picked by the shared name instead of the slot number,
    // these bytes would be overwritten.
    fake.files[INSTALL + "SAVE0.SAV"] = {1, 2, 3};
    fake.files[INSTALL + "THUMB0.PIC"] = {4, 5, 6};
    // Nothing is drawn, yet the thumbnail must still come out at its full size.
    const StandIn a(set_viewport_size, quiet), b(set_field_of_view, quiet_view), c(set_far_distance, quiet),
        d(set_near_distance, quiet), e(render_frame, quiet);
    call_keeping(AUTOSAVE, {.eax = PROJECT}, CHANGES_EAX);
    EXPECT_EQ(slot(0), (Slot{"HARBOUR", 1, 1, 0}));
    EXPECT_EQ(slot(1), (Slot{"HARBOUR", 0, 2, 1}));
    EXPECT_EQ(fake.files[INSTALL + "SAVE0.SAV"], (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(fake.files[INSTALL + "THUMB0.PIC"], (std::vector<uint8_t>{4, 5, 6}));
    EXPECT_EQ(fake.files[INSTALL + "SAVE1.SAV"].size(), SAVE_FILE_SIZE);
    EXPECT_EQ(fake.files[INSTALL + "THUMB1.PIC"].size(), THUMBNAIL_BYTES);
    EXPECT_EQ(fake.files[INDEX_FILE].size(), 340u);
}

TEST_F(AutosaveTest, RemovalKeepsOnlyEquipment) {
    struct Entry {
        const char* name;
        uint32_t index;  // ui_sprite_index_by_name's answer
        uint8_t kind;
        bool kept;
    };
    // Static so that the captureless lookup below can read it. The cases are an item of kind 1,
    // one of kind 2, and names the lookup does not know.
    static const Entry entries[] = {{"SWORD", 3, 1, true}, {"POTION", 5, 2, false}, {"PEBBLE", 0xFFFFFFFF, 0, false}, {"", 0xFFFFFFFF, 0, false}};
    commit(0x4C5000, 0x1000);
    put_guest_string(INVENTORY_EMPTY_TEXT, "");
    // The filler makes a stray write anywhere in the block visible in the final comparison.
    std::memset(guest_ptr(INVENTORY_BLOCKS), 0x55, INV_SIZE);
    for (uint32_t i = 0; i < 32; ++i) put_guest_string(INVENTORY_BLOCKS + 4 + 16 * i, i < 4 ? entries[i].name : "");
    // Unknown items are skipped because adding 0xFFFFFFFF to the table's address would wrap round
    // to the byte before it.
    for (const Entry& e : entries) if (e.index != 0xFFFFFFFF) write_u8(ITEM_KIND_TABLE + e.index, e.kind);
    const std::vector<uint8_t> block(guest_ptr(INVENTORY_BLOCKS), guest_ptr(INVENTORY_BLOCKS) + INV_SIZE);
    const StandIn lookup(ui_sprite_index_by_name, [] {
        // eax carries the name in and the answer out, so the name has to be copied before the
        // default answer replaces it.
        const std::string name = guest_string(guest().eax);
        guest().eax = 0xFFFFFFFF;
        for (const Entry& e : entries) if (name == e.name && *e.name) guest().eax = e.index;
        stand_in_return();
    });
    call_keeping(REMOVE, {.eax = 0xAAAA, .edx = 0xDDDD, .ebx = 0xBBBB, .ecx = 0xCCCC}, CHANGES_EAX);
    std::vector<uint8_t> expected = block;
    // Removal clears the first byte of a name and leaves the rest: POTION, at offset 4 + 16 = 20,
    // keeps its last five letters. SWORD in slot 0 is untouched.
    for (uint32_t i = 1; i < 32; ++i) expected[4 + 16 * i] = 0;
    EXPECT_EQ(std::vector<uint8_t>(guest_ptr(INVENTORY_BLOCKS), guest_ptr(INVENTORY_BLOCKS) + INV_SIZE), expected);
}

TEST_F(AutosaveTest, MarksScaleAndStayOnScreen) {
    commit(0x4C5000, 0x1000);
    write_f64(UI_MARKS_DIVISOR, 3.0);
    write_f64(UI_MARKS_FACTOR, 100.0);
    screen_width.set(640);
    static uint32_t drawn;
    const StandIn draw(draw_red_marks, [] {
        drawn = guest().eax;
        stand_in_return();
    });
    // The expected n is length * 100 / (3 * divisor), cut toward zero and held to the screen
    // width. So -0.1 gives -3.33 and then -3, while 100.0 gives 3333.3 and is held to 640.
    struct Case {
        float length;
        uint32_t divisor;
        int32_t n;
    };
    // 0.9f lies below 0.9: 29.9999992 chops to 29; 0.3f above 0.3: 5.0000002
    // to 5; 2.9f gives 96.67, 96.
    for (const Case& k : {Case{0.9f, 1, 29}, Case{0.3f, 2, 5},
                          Case{2.9f, 1, 96}, Case{-0.1f, 1, -3}, Case{100.0f, 1, 640}}) {
        SCOPED_TRACE(k.length);
        ui_scale_x.set(k.divisor);
        uint32_t bits;
        // The float travels on the guest stack as its raw 32 bits; a plain conversion to an
        // integer would lose the fraction.
        std::memcpy(&bits, &k.length, 4);
        const GuestCall r = call_lifted(MARKS, {.stack = {bits}});
        // The routine removes its own 4-byte argument, so esp ends 4 higher.
        EXPECT_EQ(r.esp, r.call_esp + 4);
        EXPECT_EQ(static_cast<int32_t>(drawn), k.n);
    }
}

}  // namespace
