// The game event drain over a queue built in the test, and the equipped
// slots' hand-over to the owner's attack slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/draw2d/banks/sprite_banks.h"
#include "game/draw2d/draw2d.h"
#include "game/frontend/frontend.h"
#include "game/frontend/hud/hud.h"
#include "game/system/system_globals.h"
#include "game/world/effects/effects.h"
#include "game/world/hits/hits.h"
#include "game/world/location/location.h"
#include "tests/guest_fixture.h"
#include "tests/stand_ins.h"

namespace {

inline constexpr uint32_t DRAIN = 0x435896, REFRESH = 0x435798;
inline constexpr uint32_t QUEUE = TEST_SCRATCH, OWNER = TEST_SCRATCH + 0x1000, NAMES = TEST_SCRATCH + 0x2000,
                          PROJECT = TEST_SCRATCH + 0x3000;
inline constexpr uint32_t NONE = 0xFFFFFFFF;
// SetUp copies these to consecutive words of GAME_EVENT_TABLE, so their order here decides which
// word holds which address.
inline constexpr uint32_t HANDLERS[6] = {0x435BBD, 0x4359BA, 0x43590C, 0x435991, 0x435B56, 0x435B8C};

// UI sprite names: index, name, bank, sprite, kind, attack type.
struct Item {
    uint32_t index;
    const char* name;
    uint32_t bank, sprite;
    uint8_t kind;
    uint32_t attack;
};
// KEY has kind 2 where the other two have 1, and that difference is what keeps it from being given
// a slot. The index selects the row in each table: BOW, index 10, has its picture at
// UI_SPRITE_REFS + 80 and its attack type at ITEM_ATTACK_TYPE_TABLE + 40.
inline constexpr Item SWORD{3, "SWORD", 1, 40, 1, 0x100001}, BOW{10, "BOW", 2, 7, 1, 0x1000004},
    KEY{12, "KEY", 0, 9, 2, 17};

// The answer fake_select leaves in eax: with 0 no caption is drawn, with 1 one is.
uint32_t select_answer;
std::vector<uint32_t> selected;
int captions_drawn, fatal_calls, refreshes, compares;
uint32_t fatal_text, fatal_code;
void fake_select() {
    selected.push_back(guest().eax);
    guest().eax = select_answer;
    stand_in_return();
}
void fake_caption() {
    ++captions_drawn;
    stand_in_return();
}
// On entry [esp] is the return address, so the text is at esp + 4 and the code at esp + 8. The
// fake returns, so the drain's own way out after the box is run too.
void fake_fatal() {
    ++fatal_calls;
    fatal_text = read_u32(guest().esp + 4);
    fatal_code = read_u32(guest().esp + 8);
    stand_in_return();
}
// There is no stand_in_return() here because the real routine does the returning itself; the same
// goes for spy_strcmp.
void spy_refresh() {
    ++refreshes;
    sub_00435798();
}
void spy_strcmp() {
    ++compares;
    sub_0045FC20();
}

class GameEventsTest : public GuestTest {
  protected:
    // Also called in the middle of looping tests, so it must give the same start the second time.
    // QUEUE_COUNT is not written here: the tests depend on the scratch memory starting at zero.
    void SetUp() override {
        GuestTest::SetUp();
        for (uint32_t va : {0x435000u, 0x49D000u, 0x49F000u, 0x4A2000u, 0x4C5000u, 0x615000u, 0x626000u})
            commit(va, 0x1000);
        commit(0x5E2000, 0x4000);
        scratch();
        for (uint32_t i = 0; i < 6; ++i) write_u32(GAME_EVENT_TABLE + 4 * i, HANDLERS[i]);
        for (const Item& it : {SWORD, BOW, KEY}) {
            put_guest_string(UI_SPRITE_NAMES + UI_SPRITE_NAME_SIZE * it.index, it.name);
            write_u32(UI_SPRITE_REFS + 8 * it.index, it.bank);
            write_u32(UI_SPRITE_REFS + 8 * it.index + 4, it.sprite);
            write_u8(ITEM_KIND_TABLE + it.index, it.kind);
            write_u32(ITEM_ATTACK_TYPE_TABLE + 4 * it.index, it.attack);
        }
        // Gives each unnamed entry a name of its own, such as N4, so that a lookup never meets an
        // empty one. It has to follow the loop above, since it recognises the three items by their
        // names being filled in already.
        for (uint32_t i = 0; i < UI_SPRITE_COUNT; ++i)
            if (read_u8(UI_SPRITE_NAMES + UI_SPRITE_NAME_SIZE * i) == 0)
                put_guest_string(UI_SPRITE_NAMES + UI_SPRITE_NAME_SIZE * i, "N" + std::to_string(i));
        // An empty ring: read and write both stand at the first entry, just past the 24-byte
        // header. Fifty entries of 12 bytes put the end at QUEUE + 24 + 600.
        write_u32(QUEUE + QUEUE_BASE, QUEUE + 24);
        write_u32(QUEUE + QUEUE_WRITE, QUEUE + 24);
        write_u32(QUEUE + QUEUE_READ, QUEUE + 24);
        write_u32(QUEUE + QUEUE_END, QUEUE + 24 + 12 * 50);
        write_u32(QUEUE + QUEUE_CAPACITY, 50);
        game_event_queue.set(QUEUE);
        write_u32(INVENTORY_BLOCKS + INV_OWNER, OWNER);
        // An empty slot has NONE in all three arrays: its picture's bank, its picture's sprite and
        // its inventory entry.
        for (uint32_t i = 0; i < 3; ++i) {
            write_u32(EQUIPPED_SLOT_BANK + 4 * i, NONE);
            write_u32(EQUIPPED_SLOT_SPRITE + 4 * i, NONE);
            write_u32(INVENTORY_BLOCKS + INV_EQUIPPED + 4 * i, NONE);
        }
        panel_pulse_event_slot.set(NONE);
        panel_pulse_slot.set(NONE);
        // Marks that differ from both NONE and 0, so a test can tell a field left alone from one
        // that was cleared or emptied.
        panel_target_slot.set(0x77);
        panel_slot_fade.set(0x66);
        write_u32(PANEL_PENDING_SPRITE, 0x55);
        select_answer = 1;
        selected.clear();
        captions_drawn = fatal_calls = refreshes = compares = 0;
    }
    // Fills the entry at the write pointer, then steps by 12 and goes back to the first entry on
    // reaching the end. The capacity is not checked, so a test may have at most 50 entries
    // waiting.
    void post(uint8_t code, uint32_t a, uint32_t b = 0) {
        const uint32_t w = read_u32(QUEUE + QUEUE_WRITE);
        write_u8(w + ENTRY_CODE, code);
        write_u32(w + ENTRY_A, a);
        write_u32(w + ENTRY_B, b);
        write_u32(QUEUE + QUEUE_WRITE, w + 12 == QUEUE + 24 + 600 ? QUEUE + 24 : w + 12);
        write_u32(QUEUE + QUEUE_COUNT, read_u32(QUEUE + QUEUE_COUNT) + 1);
    }
    // Hands out 64 buffers of 32 bytes in turn, so names posted together do not overwrite each
    // other; the 65th call takes the first buffer again. A name has to fit in 31 characters and
    // its terminator.
    uint32_t name(const char* s) {
        static uint32_t next = 0;
        const uint32_t va = NAMES + 32 * (next++ % 64);
        put_guest_string(va, s);
        return va;
    }
    // Writes the entry's name and ready word only. Tying the entry to a slot is a separate write
    // to INV_EQUIPPED.
    void inventory(uint32_t entry, const char* item, uint32_t ready) {
        put_guest_string(INVENTORY_BLOCKS + INV_ENTRIES + INV_ENTRY_SIZE * entry, item);
        write_u32(INVENTORY_BLOCKS + INV_READY + 4 * entry, ready);
    }
    // Sets the slot's picture only; the inventory entry behind it stays as it was.
    void slot(uint32_t i, const Item& it) {
        write_u32(EQUIPPED_SLOT_BANK + 4 * i, it.bank);
        write_u32(EQUIPPED_SLOT_SPRITE + 4 * i, it.sprite);
    }
    void drain() {
        const StandIn s[] = {{select_speech_entry, fake_select}, {draw_caption, fake_caption},
                             {fatal_error_box, fake_fatal},      {refresh_equipped_slot, spy_refresh},
                             {crt_strcmp, spy_strcmp}};
        const GuestCall c{.eax = 0xA, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(DRAIN, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
    }
    uint32_t waiting() { return read_u32(QUEUE + QUEUE_COUNT); }
    // Copies the 168 bytes from 0x4A2E30 up to, but not including, 0x4A2ED8. A write outside that
    // range goes unnoticed by the comparisons.
    std::vector<uint8_t> panel() { return {guest_ptr(0x4A2E30), guest_ptr(0x4A2ED8)}; }
};

TEST_F(GameEventsTest, AnEmptyQueueWritesNothing) {
    const std::vector<uint8_t> before = panel();
    drain();
    EXPECT_EQ(panel(), before);
    // With a null queue, the register and stack checks inside drain() are the whole test.
    game_event_queue.set(0);  // no queue: nothing to drain
    drain();
}

TEST_F(GameEventsTest, SlotUseRunsOneAtATime) {
    inventory(4, "bow", 3);
    // Offset 8 is slot 2, which now points at inventory entry 4. Its name "bow" must match the
    // table's "BOW" whatever the case.
    write_u32(INVENTORY_BLOCKS + INV_EQUIPPED + 8, 4);
    post(GAME_EVENT_USE_SLOT, 0);
    // Dropped because slot 0 is still in use; if it were taken, the refresh count at the end would
    // be 3.
    post(GAME_EVENT_USE_SLOT, 1);
    post(GAME_EVENT_END_SLOT_USE, 0);  // ends slot 0's use
    post(GAME_EVENT_END_SLOT_USE, 0);  // idle: dropped
    post(GAME_EVENT_USE_SLOT, 2);
    drain();
    EXPECT_EQ(waiting(), 0u);
    EXPECT_EQ(read_u32(QUEUE + QUEUE_READ), QUEUE + 24 + 5 * 12);
    EXPECT_EQ(panel_pulse_event_slot.get(), 2u);
    EXPECT_EQ(panel_pulse_slot.get(), 2u);
    EXPECT_EQ(panel_pulse_step.get(), 1u);
    EXPECT_EQ(read_u32(OWNER + OBJ_ATTACK_3_PARAMETER), 3u);
    EXPECT_EQ(read_u32(OWNER + OBJ_ATTACK_3_TYPE), BOW.attack);

    // The end event below carries 0 while slot 2 is the one in use, so the level cleared must be
    // that of the running slot and not of the slot named by the event.
    write_u32(SLOT_PULSE_LEVEL + 8, 4);
    post(GAME_EVENT_END_SLOT_USE, 0);
    post(GAME_EVENT_USE_SLOT, 3);  // no such slot: dropped
    drain();
    EXPECT_EQ(read_u32(SLOT_PULSE_LEVEL + 8), 0u);
    EXPECT_EQ(panel_pulse_event_slot.get(), NONE);
    EXPECT_EQ(panel_pulse_slot.get(), NONE);
    EXPECT_EQ(refreshes, 2);  // slot 0 (no entry) and slot 2
}

TEST_F(GameEventsTest, NearIndicatorAndPlaceSnapshots) {
    put_guest_string(PROJECT, "HARBOUR");
    next_project.set(PROJECT);
    // Only record 5 holds the project's name, so the number of compares tells where the search
    // stops: records 0 to 5 make six.
    for (uint32_t i = 0; i < 8; ++i)
        put_guest_string(PLACE_SNAPSHOTS + SNAPSHOT_SIZE * i + SNAPSHOT_NAME, i == 5 ? "HARBOUR" : "P" + std::to_string(i));
    post(GAME_EVENT_OBJECT_NEAR, name("crate"));
    drain();
    EXPECT_EQ(panel_marker_on.get(), 1u);
    EXPECT_EQ(panel_item_period.get(), 2u);
    EXPECT_EQ(panel_location_known.get(), 1u);
    EXPECT_EQ(compares, 6);  // records 6 and 7 not compared

    put_guest_string(PLACE_SNAPSHOTS + SNAPSHOT_SIZE * 5 + SNAPSHOT_NAME, "harbour");  // exact case
    post(GAME_EVENT_OBJECT_NEAR, 0);
    drain();
    EXPECT_EQ(panel_location_known.get(), 0u);
    post(GAME_EVENT_NOTHING_NEAR, 140);
    // Set just before the drain, so the 0 read afterwards must come from the event.
    panel_location_known.set(1);
    drain();
    EXPECT_EQ(panel_marker_on.get(), 0u);
    EXPECT_EQ(panel_location_known.get(), 0u);

    // While a pick-up runs both are ignored.
    panel_pickup_active.set(1);
    // An object-near event would write 2 here, so 9 makes such a write visible in the panel
    // comparison. The events are still taken off the queue, although they have no effect.
    panel_item_period.set(9);
    post(GAME_EVENT_OBJECT_NEAR, 0);
    post(GAME_EVENT_NOTHING_NEAR, 140);
    const std::vector<uint8_t> before = panel();
    drain();
    EXPECT_EQ(panel(), before);
    EXPECT_EQ(waiting(), 0u);
}

TEST_F(GameEventsTest, PickedUpItemsChooseASlot) {
    struct Case {
        const char* what;
        bool slot0, slot2_bow;  // slot 0 empty; slot 2 holding the bow (else empty)
        uint32_t target, fade;
    };
    // In the first case slots 0 and 2 are both empty and the lower one is taken. In the second,
    // slot 0 is empty too, but the bow's picture in slot 2 means no slot is chosen. In the third
    // the slots hold KEY, SWORD and SWORD, so there is none to give.
    const Case cases[] = {{"first empty", true, false, 0, 15},
                          {"its picture in a slot", true, true, NONE, 0},
                          {"all taken", false, false, NONE, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        inventory(7, "Bow", 2);
        // Both entries match when case is ignored. The ready word tells them apart: the owner must
        // get 5 from entry 9, not 2 from entry 7.
        inventory(9, "BOW", 5);  // the last equal name wins
        slot(1, SWORD);
        if (!c.slot0) slot(0, KEY);
        if (c.slot2_bow) slot(2, BOW);
        else if (!c.slot0) slot(2, SWORD);
        post(GAME_EVENT_ITEM_PICKED, name("bow"), OWNER);
        drain();
        EXPECT_EQ(panel_pickup_active.get(), 1u);
        EXPECT_EQ(panel_item_added.get(), 1u);
        EXPECT_EQ(panel_marker_on.get(), 0u);
        EXPECT_EQ(panel_item_period.get(), 6u);
        EXPECT_EQ(event_item_index.get(), BOW.index);
        EXPECT_EQ(read_u32(PANEL_SHOWN_ITEM), BOW.bank);
        EXPECT_EQ(read_u32(PANEL_SHOWN_ITEM + 4), BOW.sprite);
        EXPECT_EQ(panel_target_slot.get(), c.target);
        EXPECT_EQ(panel_slot_fade.get(), c.fade);
        // This word is the bank of the waiting picture, with the sprite in the next one. It
        // becomes NONE when no slot was chosen, which differs from being left alone.
        EXPECT_EQ(read_u32(PANEL_PENDING_SPRITE), c.target == NONE ? NONE : BOW.bank);
        if (c.target == 0) {
            EXPECT_EQ(read_u32(INVENTORY_BLOCKS + INV_EQUIPPED), 9u);
            EXPECT_EQ(read_u32(OWNER + OBJ_ATTACK_1_PARAMETER), 5u);
            EXPECT_EQ(read_u32(OWNER + OBJ_ATTACK_1_TYPE), BOW.attack);
        }
        EXPECT_EQ(read_u32(EQUIPPED_SLOT_BANK), c.slot0 ? NONE : KEY.bank);  // the panel fills the slot later
    }
}

TEST_F(GameEventsTest, OtherKindsAndUnknownNamesKeepTheTarget) {
    // "key" is found in the table but has kind 2, while "nothing" is not in the table at all. Both
    // must leave the target, fade and pending picture at SetUp's marks.
    for (const char* item : {"key", "nothing"}) {
        SCOPED_TRACE(item);
        SetUp();
        write_u32(0x49D5E0, 1);  // give_items_debug
        post(GAME_EVENT_ITEM_PICKED, name(item), OWNER);
        drain();
        EXPECT_EQ(panel_item_period.get(), 0u);
        EXPECT_EQ(panel_target_slot.get(), 0x77u);
        EXPECT_EQ(panel_slot_fade.get(), 0x66u);
        EXPECT_EQ(read_u32(PANEL_PENDING_SPRITE), 0x55u);
        // The item shown does not depend on getting a slot: the key's picture appears, and an
        // unknown name gives NONE.
        EXPECT_EQ(read_u32(PANEL_SHOWN_ITEM), std::string(item) == "key" ? KEY.bank : NONE);
        EXPECT_EQ(refreshes, 0);
    }
}

// Slot 1 is the only empty one. The first pick-up sets its inventory entry and attack words but
// not its picture, so the second still sees it as empty and overwrites them: the entry ends as 2,
// not 1, and the parameter as 6, not 4.
TEST_F(GameEventsTest, TwoPickUpsInOneDrainTakeTheSameSlot) {
    slot(0, KEY);
    slot(2, KEY);
    inventory(1, "SWORD", 4);
    inventory(2, "BOW", 6);
    post(GAME_EVENT_ITEM_PICKED, name("sword"), OWNER);
    post(GAME_EVENT_ITEM_PICKED, name("bow"), OWNER);
    drain();
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(panel_target_slot.get(), 1u);
    EXPECT_EQ(read_u32(PANEL_PENDING_SPRITE + 4), BOW.sprite);
    EXPECT_EQ(read_u32(INVENTORY_BLOCKS + INV_EQUIPPED + 4), 2u);
    EXPECT_EQ(read_u32(OWNER + OBJ_ATTACK_2_PARAMETER), 6u);
    EXPECT_EQ(read_u32(OWNER + OBJ_ATTACK_2_TYPE), BOW.attack);
}

TEST_F(GameEventsTest, SpeechAndUnknownCodes) {
    select_answer = 0;
    post(GAME_EVENT_SPEECH, 4);
    // Queued behind the refused speech to show that a 0 from the selection does not end the drain.
    post(GAME_EVENT_NOTHING_NEAR, 140);
    panel_marker_on.set(1);
    drain();
    EXPECT_EQ(selected, std::vector<uint32_t>{4});
    EXPECT_EQ(captions_drawn, 0);
    EXPECT_EQ(panel_marker_on.get(), 0u);  // the next event at once
    select_answer = 1;
    post(GAME_EVENT_SPEECH, 2);
    drain();
    EXPECT_EQ(captions_drawn, 1);

    // Neither code has a handler. One fatal call with the entry still counted shows that the drain
    // stops there and does not try the same entry again. SetUp clears the entry left by the first
    // code before the second is posted.
    for (uint8_t code : {uint8_t{0x3F}, uint8_t{0x46}}) {
        SCOPED_TRACE(code);
        SetUp();
        post(code, 0);
        drain();
        EXPECT_EQ(fatal_calls, 1);
        EXPECT_EQ(fatal_text, GAME_EVENT_ERROR_TEXT);
        EXPECT_EQ(fatal_code, 999u);
        EXPECT_EQ(waiting(), 1u);  // not removed
    }
}

TEST_F(GameEventsTest, RefreshGivesTheOwnerTheItemCrosswise) {
    inventory(4, "bow", 3);
    write_u32(INVENTORY_BLOCKS + INV_EQUIPPED + 4, 4);
    // Marks six words of the owner. Those from 0xE0 to 0xEC must keep the mark, so refreshing slot
    // 1 may not spill into them.
    for (uint32_t w = 0xD8; w < 0xF0; w += 4) write_u32(OWNER + w, 0xEEEE);
    const GuestCall c{.eax = 1, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 5, .edi = 6, .ebp = 7};
    expect_registers_kept(c, call_lifted(REFRESH, c), KEEP_ALL_BUT_EAX);
    EXPECT_EQ(read_u32(OWNER + OBJ_ATTACK_2_PARAMETER), 3u);
    EXPECT_EQ(read_u32(OWNER + OBJ_ATTACK_2_TYPE), BOW.attack);
    for (uint32_t w : {0xE0u, 0xE4u, 0xE8u, 0xECu}) EXPECT_EQ(read_u32(OWNER + w), 0xEEEEu);

    // Entry 4 is renamed in place, so slot 1 still points at it. The parameter is copied even
    // without a table match, and the bow's attack type must not linger from the call before.
    inventory(4, "rope", 8);  // not a UI sprite name: the cleared attack type
    call_lifted(REFRESH, {.eax = 1});
    EXPECT_EQ(read_u32(OWNER + OBJ_ATTACK_2_PARAMETER), 8u);
    EXPECT_EQ(read_u32(OWNER + OBJ_ATTACK_2_TYPE), 0u);

    // As signed numbers these are -1, 32 and the lowest value, so both ends of the range are
    // tried. The mark in the parameter shows that the refresh leaves without writing.
    for (uint32_t entry : {NONE, 32u, 0x80000000u}) {  // no entry, a damaged save
        write_u32(INVENTORY_BLOCKS + INV_EQUIPPED, entry);
        write_u32(OWNER + OBJ_ATTACK_1_PARAMETER, 0xEEEE);
        call_lifted(REFRESH, {.eax = 0});
        EXPECT_EQ(read_u32(OWNER + OBJ_ATTACK_1_PARAMETER), 0xEEEEu);
    }
    // 0xF0 is the word just after the six marked ones. It starts at zero and must still be zero,
    // so index 3 writes nothing there.
    call_lifted(REFRESH, {.eax = 3});  // no such slot
    EXPECT_EQ(read_u32(OWNER + 0xF0), 0u);
}

}  // namespace
