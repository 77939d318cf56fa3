// The slot screen's logic and its opening.
#include "game/frontend/slots/tests/slots_fixture.h"

namespace {

// Checks the two routines behind the slot screen: the one that opens it on a suitable slot, and
// the one that turns a frame's keys into moves, edits, saves, loads and cancels. State words are
// planted with values that show whether a call wrote them, and the fixture's log records the
// sounds, thumbnails, loads and index writes requested. SelectSlot covers the opening, and
// RunSlots feeds single frames from a table, starting each from a fresh setup. Later tests look at
// the data those calls see, at cells without a terminator and at the index writer's own reordering
// of the slots.
constexpr uint32_t RUN = 0x4373A7, SELECT = 0x437AA2;
constexpr uint32_t UNTOUCHED = 0xEE;  // a state word the call must not write

// The words that the opening must reset start at the opposite of their reset value: done, skip and
// cancelled at 1 and the cursor phase at 0. A missing reset would otherwise go unseen.
class SelectSlot : public SlotTest {
  protected:
    void SetUp() override {
        SlotTest::SetUp();
        put_guest_string(CURRENT_SLOT_NAME, "before");
        slot_screen_done.set(1);
        skip_next_flip.set(1);
        slot_cursor_phase.set(0);
        slot_screen_cancelled.set(1);
        slot_name_edited.set(UNTOUCHED);
        slot_flash_frames.set(UNTOUCHED);
        slot_screen_mode.set(UNTOUCHED);
    }
};

// The highest positive sequence number wins and a tie goes to the lower slot. A save passes over
// kept slots, so sequences 7 and a kept 9 give the slot with 7. Slot 0 is the fallback when
// nothing qualifies, and the status is taken from the slot finally chosen: with only kept saves in
// save mode, slot 0 comes back with status 1.
TEST_F(SelectSlot, NewestSuitableSlot) {
    struct Case {
        const char* what;
        uint32_t mode;
        int32_t sequence[10];
        uint32_t keep[10];
        uint32_t slot, status;
    };
    const Case cases[] = {
        {"no save, load", 0, {}, {}, 0, 2},
        {"no save, save", 1, {}, {}, 0, 2},
        {"no save, slot 0 kept", 0, {}, {1}, 0, 1},
        {"newest kept: load takes it", 0, {0, 0, 7, 0, 0, 9}, {0, 0, 0, 0, 0, 1}, 5, 1},
        {"newest kept: save passes over it", 1, {0, 0, 7, 0, 0, 9}, {0, 0, 0, 0, 0, 1}, 2, 2},
        {"argument 2 saves", 2, {0, 0, 7, 0, 0, 9}, {0, 0, 0, 0, 0, 1}, 2, 2},
        {"only kept saves: slot 0, kept", 1, {4, 6}, {1, 1}, 0, 1},
        {"ties to the lower slot", 0, {0, 0, 0, 8, 0, 0, 8}, {}, 3, 2},
        {"negative never", 0, {-5, -1, 0, static_cast<int32_t>(0x80000000u), 0, 0, 0, 2}, {}, 7, 2},
        {"negative only", 0, {0, -3}, {}, 0, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SetUp();
        for (uint32_t i = 0; i < 10; ++i)
            set_slot(i, {"slot" + std::to_string(i), k.keep[i], k.sequence[i], static_cast<int32_t>(i)});
        // All ten slots were given names, even those with sequence 0, so the sequence number and
        // not the name decides what counts as a save.
        EXPECT_EQ(call(SELECT, k.mode), k.status);
        EXPECT_EQ(current_save_slot.get(), k.slot);
        EXPECT_EQ(slot_log.thumbnails, (std::vector<std::string>{"slot" + std::to_string(k.slot)}));
        // Only the save modes back the name up, since loading does not edit it.
        EXPECT_EQ(guest_string(CURRENT_SLOT_NAME), k.mode == 0 ? "before" : "slot" + std::to_string(k.slot));
        EXPECT_EQ(slot_screen_done.get(), 0u);
        EXPECT_EQ(skip_next_flip.get(), 0u);
        EXPECT_EQ(slot_cursor_phase.get(), 1u);
        EXPECT_EQ(slot_screen_cancelled.get(), 0u);
        EXPECT_EQ(slot_name_edited.get(), UNTOUCHED);
        EXPECT_EQ(slot_flash_frames.get(), UNTOUCHED);
        EXPECT_EQ(slot_screen_mode.get(), UNTOUCHED);
    }
}

TEST_F(SelectSlot, BacksTheNameUpBeforeTheThumbnailAndResetsAfterIt) {
    set_slot(4, {"inn", 0, 3, 2});
    struct Seen {
        std::string backup;
        uint32_t done, cancelled;
    };
    static Seen seen;
    const StandIn thumbnail(load_slot_thumbnail, [] {
        seen = {guest_string(CURRENT_SLOT_NAME), slot_screen_done.get(), slot_screen_cancelled.get()};
        guest().eax = 0xFFFFFFFFu;  // a failed read changes nothing here
        stand_in_return();
    });
    EXPECT_EQ(call(SELECT, 1), 2u);
    EXPECT_EQ(seen.backup, "inn");
    // Both words still hold the 1 planted by SetUp while the thumbnail is read, which places the
    // resets after it.
    EXPECT_EQ(seen.done, 1u);
    EXPECT_EQ(seen.cancelled, 1u);
    EXPECT_EQ(slot_screen_done.get(), 0u);

    // A damaged cell without its terminator: the backup holds 21 characters.
    for (uint32_t k = 0; k < 22; ++k) write_u8(cell(4) + k, 'a' + k);
    // A guard word right behind the 22-byte backup. The cell holds 'a' to 'v' with no zero, so an
    // unbounded copy would run on over it; the bounded one stops after 'u' and writes the zero in
    // the last byte.
    write_u32(CURRENT_SLOT_NAME + 22, 0x12345678);
    call(SELECT, 1);
    EXPECT_EQ(guest_string(CURRENT_SLOT_NAME), std::string("abcdefghijklmnopqrstu"));
    EXPECT_EQ(read_u32(CURRENT_SLOT_NAME + 22), 0x12345678u);
}

// One frame of the screen's logic from a planted state.
struct Frame {
    // Fields left out of a row mean no key, no edit and no effect. An expected phase of UNTOUCHED
    // means that the frame must not write the phase, which is different from setting it to 0.
    const char* what;
    uint32_t mode = 0, slot = 0;
    std::string name = "-";           // the selected slot's name before; "-" keeps the fixture's
    std::string backup = "backup";    // current_slot_name
    uint32_t escape = 0, tab = 0, up = 0, down = 0, enter = 0, space = 0, backspace = 0;
    uint16_t key = 0;
    uint32_t edited = 0, write_result = 0, load_result = 0;
    // Expected.
    uint32_t code = 0, slot_after = 0;
    std::string name_after = "-";     // "-": not checked
    uint32_t edited_after = 0, phase_after = UNTOUCHED;
    std::vector<uint32_t> sounds;
    size_t writes = 0, thumbnails = 0, loads = 0;
    uint32_t done = 0, skip = 0, cancelled = 0;
};

// The newest sequence number is 4, at slot 9, so a save made from this state gets 5. Slot 3 is
// kept, and slots 2 and 4 are left without a name for the empty-slot cases.
class RunSlots : public SlotTest {
  protected:
    void SetUp() override {
        SlotTest::SetUp();
        set_slot(0, {"zero", 0, 3, 0});
        set_slot(1, {"one", 0, 1, 1});
        set_slot(3, {"three", 1, 2, 2});
        set_slot(9, {"nine", 0, 4, 3});
        put_guest_string(CURRENT_SLOT_NAME, "backup");
        slot_cursor_phase.set(UNTOUCHED);
        slot_flash_frames.set(UNTOUCHED);
    }
    void run(const Frame& k) {
        SCOPED_TRACE(k.what);
        // Each row starts from a full setup, so the rows do not depend on their order.
        SetUp();
        slot_screen_mode.set(k.mode);
        current_save_slot.set(k.slot);
        if (k.name != "-") put_guest_string(cell(k.slot), k.name);
        put_guest_string(CURRENT_SLOT_NAME, k.backup);
        write_u32(CONTROL_ESCAPE, k.escape);
        tab_key_word.set(k.tab);
        write_u32(CONTROL_UP, k.up);
        write_u32(CONTROL_DOWN, k.down);
        return_key_word.set(k.enter);
        write_u32(CONTROL_SPACE, k.space);
        // Backspace is read from the key state table, a byte for each key, while its key event
        // arrives separately as code 8. A backspace state without an event does nothing.
        write_u8(KEY_STATES + 8, static_cast<uint8_t>(k.backspace));
        last_key_code.set(k.key);
        slot_name_edited.set(k.edited);
        slot_log.write_result = k.write_result;
        slot_log.load_result = k.load_result;
        EXPECT_EQ(call(RUN), k.code);
        EXPECT_EQ(current_save_slot.get(), k.slot_after);
        if (k.name_after != "-") {
            // Looks at the slot selected before the frame, not the one moved to: after Up at slot
            // 4 this is still cell 4.
            EXPECT_EQ(cell_text(cell(k.slot)), k.name_after);
        }
        EXPECT_EQ(slot_name_edited.get(), k.edited_after);
        EXPECT_EQ(slot_cursor_phase.get(), k.phase_after);
        std::vector<uint32_t> sounds;
        for (const Heard& h : slot_log.heard) {
            sounds.push_back(h.number);
            EXPECT_EQ(h.kind, 1u);
            EXPECT_EQ(h.flags, 0x20u);
            EXPECT_TRUE(h.fields_only);
        }
        EXPECT_EQ(sounds, k.sounds);
        EXPECT_EQ(slot_log.writes.size(), k.writes);
        EXPECT_EQ(slot_log.thumbnails.size(), k.thumbnails);
        EXPECT_EQ(slot_log.loads.size(), k.loads);
        EXPECT_EQ(slot_screen_done.get(), k.done);
        // Done with skip set starts the drawing's closing flash. A cancel sets done alone, so the
        // drawing prints nothing more.
        EXPECT_EQ(skip_next_flip.get(), k.skip);
        EXPECT_EQ(slot_screen_cancelled.get(), k.cancelled);
        // A successful save or load restarts the flash count. Other frames, cancels among them,
        // must not write it.
        EXPECT_EQ(slot_flash_frames.get(), k.skip ? 0u : UNTOUCHED);
    }
};

constexpr uint32_t P = PRESSED;
const std::string T19(19, 't'), T20(20, 't');

// Codes 1 and 2 tell whether the slot is kept after a move or a toggle. Code 3 refuses a save over
// a kept slot, 4 is saved, 5 loaded and 8 a failed load. For index writes, a result of -2 gives 10
// and any other failure 7. Failures leave the screen open, with done and skip at 0. A cancel comes
// before Enter, so nothing is loaded, but a move or a keep toggle in the same frame is still
// carried out.
TEST_F(RunSlots, EveryStepOfAFrame) {
    // Codes 0x26 and 0x28 are both the arrow keys and the characters '&' and '('. In save mode
    // slot_name_edited decides: the arrow acts before typing, the character is entered after it.
    // Length counts the cursor: 19 characters and the cursor lose the cursor and take 'X', making
    // 20. A name of 20 stays as it is but turns the phase to 1. With 20 and the cursor the length
    // is 21, so even the cursor stays and the phase is not written. Backspace on "AB_" takes off
    // the cursor and the 'B'.
    const Frame frames[] = {
        // Moves in load mode: the thumbnail and the backup follow the cursor.
        {.what = "Up at slot 0", .slot = 0, .name = "-", .up = P, .code = 2, .slot_after = 0, .name_after = "zero",
         .sounds = {9}, .thumbnails = 1},
        {.what = "Up at slot 4", .slot = 4, .name = "-", .up = P, .code = 1, .slot_after = 3, .name_after = "",
         .thumbnails = 1},
        {.what = "Down at slot 9", .slot = 9, .name = "-", .down = P, .code = 2, .slot_after = 9, .sounds = {9},
         .thumbnails = 1},
        {.what = "Up held only", .slot = 4, .name = "-", .up = 1, .slot_after = 4, .name_after = ""},
        // Moves in save mode keep the slot and take the cursor off first.
        {.what = "save Up before typing", .mode = 1, .slot = 0, .name = "zero_", .up = P, .key = 0x26, .code = 2,
         .name_after = "zero", .phase_after = 1, .thumbnails = 1},
        {.what = "save Down on a kept slot", .mode = 1, .slot = 3, .name = "-", .down = P, .code = 1,
         .slot_after = 3, .phase_after = 1, .thumbnails = 1},
        {.what = "save Up after typing is '&'", .mode = 1, .slot = 0, .name = "zero_", .up = P, .key = 0x26,
         .edited = 1, .name_after = "zero&", .edited_after = 1, .phase_after = 1},
        {.what = "save Down after typing is '('", .mode = 1, .slot = 0, .name = "ab", .down = P, .key = 0x28,
         .edited = 1, .name_after = "ab(", .edited_after = 1, .phase_after = 1},
        {.what = "save Space is a character", .mode = 1, .slot = 0, .name = "ab", .space = P, .key = 0x20,
         .name_after = "ab ", .edited_after = 1, .phase_after = 1},
        // Keep toggles.
        {.what = "keep an empty slot", .slot = 2, .name = "-", .tab = P, .slot_after = 2},
        {.what = "clear a kept slot", .slot = 3, .name = "-", .tab = P, .code = 2, .slot_after = 3, .writes = 1},
        {.what = "keep a slot", .slot = 0, .name = "-", .tab = P, .code = 1, .writes = 1},
        {.what = "keep, index not written", .slot = 0, .name = "-", .tab = P, .write_result = 0xFFFFFFFFu,
         .code = 7, .writes = 1},
        {.what = "keep, index written short", .slot = 0, .name = "-", .tab = P, .write_result = 0xFFFFFFFEu,
         .code = 10, .writes = 1},
        // Backspace.
        {.what = "Backspace on AB_", .mode = 1, .name = "AB_", .backspace = 1, .key = 8, .name_after = "A",
         .edited_after = 1, .phase_after = 1},
        {.what = "Backspace on the cursor alone", .mode = 1, .name = "_", .backspace = 1, .key = 8,
         .name_after = "", .edited_after = 1, .phase_after = 1},
        {.what = "Backspace on nothing", .mode = 1, .name = "", .backspace = 1, .key = 8, .name_after = "",
         .phase_after = 1},
        {.what = "Backspace in load mode", .name = "-", .backspace = 1, .key = 8, .name_after = "zero"},
        // Typing.
        {.what = "19 and the cursor", .mode = 1, .name = T19 + "_", .key = 'X', .name_after = T19 + "X",
         .edited_after = 1, .phase_after = 1},
        {.what = "20", .mode = 1, .name = T20, .key = 'X', .name_after = T20, .edited_after = 1, .phase_after = 1},
        {.what = "20 and the cursor", .mode = 1, .name = T20 + "_", .key = 'X', .name_after = T20 + "_",
         .edited_after = 1},
        {.what = "a key outside the range", .mode = 1, .name = "ab", .key = 0x7F, .name_after = "ab"},
        {.what = "a key with its upper bit", .mode = 1, .name = "ab", .key = 0x8041, .name_after = "ab"},
        {.what = "typing in load mode", .name = "-", .key = 'X', .name_after = "zero"},
        // Save confirmations.
        {.what = "Enter on the cursor alone", .mode = 1, .slot = 2, .name = "_", .enter = P, .key = 13,
         .slot_after = 2, .name_after = "", .phase_after = 1},
        {.what = "Enter on a kept slot", .mode = 1, .slot = 3, .name = "three_", .enter = P, .key = 13,
         .edited = 1, .code = 3, .slot_after = 3, .name_after = "three", .edited_after = 1, .phase_after = 1},
        {.what = "saved", .mode = 1, .name = "inn_", .enter = P, .key = 13, .edited = 1, .code = 4,
         .name_after = "inn", .phase_after = 1, .writes = 1, .done = 1, .skip = 1},
        {.what = "save not written", .mode = 1, .name = "inn", .enter = P, .key = 13, .edited = 1,
         .write_result = 0xFFFFFFFFu, .code = 7, .name_after = "inn", .phase_after = 1, .writes = 1},
        {.what = "save written short", .mode = 1, .name = "inn", .enter = P, .key = 13,
         .write_result = 0xFFFFFFFEu, .code = 10, .name_after = "inn", .phase_after = 1, .writes = 1},
        {.what = "save, any other failure", .mode = 1, .name = "inn", .enter = P, .key = 13, .write_result = 3,
         .code = 7, .name_after = "inn", .phase_after = 1, .writes = 1},
        // Load confirmations.
        {.what = "loaded by Enter", .name = "-", .enter = P, .key = 13, .code = 5, .loads = 1, .done = 1, .skip = 1},
        {.what = "loaded by Space", .name = "-", .space = P, .key = 0x20, .code = 5, .loads = 1, .done = 1,
         .skip = 1},
        {.what = "load failed", .name = "-", .enter = P, .key = 13, .load_result = 0xFFFFFFFFu, .code = 8,
         .loads = 1},
        {.what = "load of an empty slot", .slot = 2, .name = "-", .enter = P, .space = P, .key = 13,
         .slot_after = 2},
        {.what = "no key event", .name = "-", .enter = P, .backspace = 1},
        // Cancels.
        {.what = "cancel after typing", .mode = 1, .name = "innXY_", .escape = P, .key = 'Q', .edited = 1,
         .name_after = "backup", .sounds = {10}, .done = 1, .cancelled = 1},
        {.what = "cancel: the backup less its cursor", .mode = 1, .slot = 9, .name = "nine", .backup = "inn_", .escape = P,
         .slot_after = 9, .name_after = "inn", .sounds = {10}, .done = 1, .cancelled = 1},
        {.what = "cancel in load mode", .name = "-", .escape = P, .enter = P, .key = 13, .name_after = "zero",
         .sounds = {10}, .done = 1, .cancelled = 1},
        {.what = "cancel and Down", .slot = 4, .name = "-", .escape = P, .down = P, .code = 2, .slot_after = 5,
         .sounds = {10}, .thumbnails = 1, .done = 1, .cancelled = 1},
        {.what = "cancel and keep", .slot = 0, .name = "-", .escape = P, .tab = P, .code = 1, .sounds = {10},
         .writes = 1, .done = 1, .cancelled = 1},
    };
    for (const Frame& k : frames) run(k);
}

// The log keeps the names as they were during each call, so these checks show that the cursor was
// off before the index or the thumbnail was touched, not merely by the end of the frame.
TEST_F(RunSlots, WhatTheCallsSee) {
    // A save: the newest number plus one, the name without its cursor in the index.
    run({.what = "saved", .mode = 1, .slot = 1, .name = "inn_", .enter = P, .key = 13, .code = 4, .slot_after = 1,
         .name_after = "inn", .phase_after = 1, .writes = 1, .done = 1, .skip = 1});
    // Slot 1's number: the newest was 4, at slot 9, and the save takes 4 + 1 = 5.
    EXPECT_EQ(read_i32(SAVE_SLOT_SEQUENCE + 4), 5);
    EXPECT_EQ(slot_log.writes.at(0).at(1), "inn");

    // The keep toggle in save mode writes the name without the drawing's cursor.
    run({.what = "keep toggle", .mode = 1, .slot = 0, .name = "zero_", .tab = P, .code = 1, .name_after = "zero",
         .writes = 1});
    EXPECT_EQ(slot_log.writes.at(0).at(0), "zero");
    EXPECT_EQ(read_u32(SAVE_SLOT_KEEP), 1u);

    // Five kept: nothing changes, the index is written all the same.
    SetUp();
    // Slot 3 is already kept by the setup, so this makes five, the limit. Slots 5 to 8 have no
    // name, which shows that the flags are counted whether or not the slot is used.
    for (uint32_t i : {3u, 5u, 6u, 7u, 8u}) write_u32(SAVE_SLOT_KEEP + 4 * i, 1);
    current_save_slot.set(0);
    tab_key_word.set(P);
    EXPECT_EQ(call(RUN), 0u);
    EXPECT_EQ(read_u32(SAVE_SLOT_KEEP), 0u);
    EXPECT_EQ(slot_log.writes.size(), 1u);

    // Up in save mode: the backup never holds the cursor.
    run({.what = "backup", .mode = 1, .slot = 9, .name = "nine_", .up = P, .code = 2, .slot_after = 9,
         .name_after = "nine", .phase_after = 1, .thumbnails = 1});
    // The backup is what a later cancel copies back, so a cursor stored in it would return as part
    // of the name.
    EXPECT_EQ(guest_string(CURRENT_SLOT_NAME), "nine");
    EXPECT_EQ(slot_log.thumbnails.at(0), "nine");

    // A load names its slot.
    run({.what = "load", .slot = 9, .name = "-", .enter = P, .key = 13, .code = 5, .slot_after = 9, .loads = 1,
         .done = 1, .skip = 1});
    EXPECT_EQ(slot_log.loads.at(0), "nine");

    // A failed write keeps the keep flag and the typed name in memory.
    run({.what = "failed", .mode = 1, .slot = 0, .name = "new", .enter = P, .key = 13, .edited = 1,
         .write_result = 0xFFFFFFFFu, .code = 7, .name_after = "new", .phase_after = 1, .writes = 1});
    // The new number, 4 + 1, is not rolled back when the write fails.
    EXPECT_EQ(read_i32(SAVE_SLOT_SEQUENCE), 5);
}

// The cell is filled to its last byte with no zero. The neighbouring cell and a guard word behind
// the backup show whether a length or a copy ran past the 22 bytes.
TEST_F(RunSlots, ADamagedCellStaysInsideItself) {
    auto damage = [] {
        for (uint32_t k = 0; k < 22; ++k) write_u8(cell(0) + k, k == 20 ? '_' : 'd');
        put_guest_string(cell(1), "one");
    };
    // Typing: the cell reads as 21 characters, nothing is appended.
    SetUp();
    damage();
    slot_screen_mode.set(1);
    last_key_code.set('X');
    call(RUN);
    // 21 characters are over the typing limit of 20, so 'X' is refused and the last byte keeps its
    // old value.
    EXPECT_EQ(read_u8(cell(0) + 21), 'd');
    EXPECT_EQ(cell_text(cell(1)), "one");
    // Confirming takes the cursor off at character 21.
    SetUp();
    damage();
    slot_screen_mode.set(1);
    return_key_word.set(P);
    last_key_code.set(13);
    EXPECT_EQ(call(RUN), 4u);
    // The zero over the underscore at index 20 also gives the cell its terminator, so the name
    // that is saved has 20 characters.
    EXPECT_EQ(read_u8(cell(0) + 20), 0u);
    // Up copies at most 22 bytes into the backup.
    SetUp();
    damage();
    write_u32(CURRENT_SLOT_NAME + 22, 0x12345678);
    // Up at slot 0 moves nowhere in load mode but still refreshes the backup, which is the copy
    // under test.
    write_u32(CONTROL_UP, P);
    call(RUN);
    EXPECT_EQ(guest_string(CURRENT_SLOT_NAME).size(), 21u);
    EXPECT_EQ(read_u32(CURRENT_SLOT_NAME + 22), 0x12345678u);
    // A cancel copies a damaged backup back as 21 characters.
    SetUp();
    // 26 bytes, four more than the backup holds, so that no zero stands at its end and an
    // unbounded copy would carry on into the next cell.
    for (uint32_t k = 0; k < 26; ++k) write_u8(CURRENT_SLOT_NAME + k, 'b');
    slot_screen_mode.set(1);
    write_u32(CONTROL_ESCAPE, P);
    call(RUN);
    EXPECT_EQ(cell_text(cell(0)), std::string(21, 'b'));
    EXPECT_EQ(read_u8(cell(0) + 21), 0u);
    EXPECT_EQ(cell_text(cell(1)), "one");
}

// Runs the real index writer in place of the fixture's recorder. It sorts the slots by sequence
// number and renumbers them from 1.
TEST_F(RunSlots, TheIndexWriterMovesTheSavedSlot) {
    const StandIn real(write_save_index, [] {
        sub_0040F202();  // its own return leaves
    });
    clear_slots();
    for (uint32_t i = 0; i < 5; ++i)
        set_slot(i, {"s" + std::to_string(i), 0, static_cast<int32_t>(i + 1), static_cast<int32_t>(10 + i)});
    // Slot 1 is saved over and gets 5 + 1 = 6, which leaves s0, s2, s3, s4 and inn with the
    // numbers 1, 3, 4, 5 and 6. Sorted and renumbered they fill slots 0 to 4 with 1 to 5, so inn
    // ends in slot 4 with number 5 and s2 moves down to slot 1 with number 2.
    slot_screen_mode.set(1);
    current_save_slot.set(1);
    put_guest_string(cell(1), "inn_");
    return_key_word.set(P);
    last_key_code.set(13);
    EXPECT_EQ(call(RUN), 4u);
    // The selection is an index and is not carried along, so after the save it points at s2 and
    // not at the slot just saved.
    EXPECT_EQ(current_save_slot.get(), 1u);  // kept although the slot moved
    EXPECT_EQ(slot(4), (Slot{"inn", 0, 5, 11}));
    EXPECT_EQ(slot(1), (Slot{"s2", 0, 2, 12}));
    EXPECT_EQ(slot(0), (Slot{"s0", 0, 1, 10}));
    // The file's presence shows that the writer went all the way through to the fake file store.
    ASSERT_EQ(fake.files.count(INDEX_FILE), 1u);
    EXPECT_EQ(fake.files[INDEX_FILE].size(), 340u);
}

}  // namespace
