// The game UI's start-up: its order, the queue, the slots and the twenty
// named sprites; the slot reset and the text reader that reads nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/crt/tests/crt_fixture.h"
#include "game/draw2d/banks/sprite_banks.h"
#include "game/draw2d/draw2d.h"
#include "game/frontend/frontend.h"
#include "game/loading/loading.h"
#include "game/system/system_globals.h"
#include "game/world/hits/hits.h"
#include "game/world/location/location.h"
#include "game/world/player/player.h"
#include "tests/stand_ins.h"

namespace {

// Runs the game UI's start-up with its callees replaced by fakes that log a name, so the order can
// be compared as one list. Queue creation and the text reader are logged and then run for real,
// and the sprite lookup by name is not replaced, so the queue and the sprite pairs checked are
// real results. The slot reset and the text reader are also called on their own, mainly to show
// what they leave alone.
inline constexpr uint32_t INIT = 0x4341EB, RESET = 0x434413, TEXTS = 0x433CFA;
inline constexpr uint32_t NONE = 0xFFFFFFFF;

std::vector<std::string> calls;
bool refuse_queue;
uint32_t fatal_text, fatal_code;
// Also makes the return to the guest caller, so a fake does its own checks first and calls this
// last.
void log_call(const char* name) {
    calls.push_back(name);
    stand_in_return();
}
void fake_clear() { log_call("controls"); }
void fake_catalog() {
    EXPECT_EQ(guest().eax, FILE_CATALOG_NAME);
    log_call("catalog");
}
void fake_banks() { log_call("banks"); }
// SetUp gives slot 2 bank 2 and the emptying loop reaches it last, so NONE here means the whole
// loop ran before this call.
void fake_resolve() {
    // The slots are empty by now.
    EXPECT_EQ(read_u32(EQUIPPED_SLOT_BANK + 8), NONE);
    log_call("resolve");
}
void fake_save_index() {
    calls.push_back("save index");
    guest().eax = NONE;  // no index file
    stand_in_return();
}
void spy_texts() {
    calls.push_back("texts");
    sub_00433CFA();
}
// A refusal has to put 0 in eax and make the return itself. Otherwise the real routine does both,
// with the capacity still in eax as the start-up left it.
void spy_create() {
    calls.push_back("queue");
    if (refuse_queue) {
        guest().eax = 0;
        stand_in_return();
        return;
    }
    sub_0043B23E();
}
// The start-up pushes 1, the exit code and the text in that order, so the text is nearest the
// return address, at esp + 4, and the code is at esp + 8. The caller removes the three arguments.
void fake_fatal() {
    calls.push_back("fatal");
    fatal_text = read_u32(guest().esp + 4);
    fatal_code = read_u32(guest().esp + 8);
    stand_in_return();
}

class UiStartupTest : public CrtTest {
  protected:
    void SetUp() override {
        CrtTest::SetUp();
        for (uint32_t va : {0x49D000u, 0x49F000u, 0x4A1000u, 0x4A2000u, 0x4C5000u, 0x615000u, 0x626000u})
            commit(va, 0x1000);
        // Each pair gives away the entry it came from: entry 5 holds bank 0 and sprite 105, entry
        // 15 bank 0 and sprite 115.
        for (uint32_t i = 0; i < UI_SPRITE_COUNT; ++i) {
            put_guest_string(UI_SPRITE_NAMES + UI_SPRITE_NAME_SIZE * i, "S" + std::to_string(i));
            write_u32(UI_SPRITE_REFS + 8 * i, i % 5);
            write_u32(UI_SPRITE_REFS + 8 * i + 4, 100 + i);
        }
        put_guest_string(UI_SPRITE_NAMES + UI_SPRITE_NAME_SIZE * 40, "s5");  // a second S5, ignoring case
        // Each looked-up name is worked out from its own address, giving S2 to S61, so a test can
        // repeat the sum to find the pair to expect. The two writes after the loop replace names
        // it has set, so they must stay after it.
        for (const UiSpriteLookup& l : UI_SPRITE_LOOKUPS)
            put_guest_string(l.name, "S" + std::to_string((l.name - 0x4C5258) % 60 + 2));
        put_guest_string(0x4C5260, "s5");
        put_guest_string(0x4C5278, "NONE");  // not a name of the table
        // The slots start full, so a test can tell emptied slots from ones that were never
        // touched.
        for (uint32_t i = 0; i < 3; ++i) {
            write_u32(EQUIPPED_SLOT_BANK + 4 * i, 2);
            write_u32(EQUIPPED_SLOT_SPRITE + 4 * i, 9);
            write_u32(SLOT_PULSE_LEVEL + 4 * i, 3);
        }
        calls.clear();
        refuse_queue = false;
    }
    GuestCall init() {
        const StandIn s[] = {{clear_control_words, fake_clear}, {create_event_queue, spy_create},
                             {load_file_catalog, fake_catalog},  {ui_banks_load, fake_banks},
                             {resolve_ui_sprites, fake_resolve}, {read_save_index, fake_save_index},
                             {read_text_tables, spy_texts},      {fatal_error_box, fake_fatal}};
        const GuestCall c{.eax = 0xA, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(INIT, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        return r;
    }
};

TEST_F(UiStartupTest, SetsUpInOrder) {
    init();
    EXPECT_EQ(calls, (std::vector<std::string>{"controls", "queue", "catalog", "banks", "resolve", "save index",
                                               "texts"}));
    const uint32_t q = game_event_queue.get();
    ASSERT_NE(q, 0u);
    EXPECT_EQ(read_u32(q + QUEUE_COUNT), 0u);
    EXPECT_EQ(read_u32(q + QUEUE_CAPACITY), 50u);
    EXPECT_EQ(read_u32(q + QUEUE_READ), read_u32(q + QUEUE_BASE));
    EXPECT_EQ(read_u32(q + QUEUE_WRITE), read_u32(q + QUEUE_BASE));
    // Fifty entries of 12 bytes are 600.
    EXPECT_EQ(read_u32(q + QUEUE_END), read_u32(q + QUEUE_BASE) + 600);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read_u32(EQUIPPED_SLOT_BANK + 4 * i), NONE);
        EXPECT_EQ(read_u32(EQUIPPED_SLOT_SPRITE + 4 * i), NONE);
        EXPECT_EQ(read_u32(SLOT_PULSE_LEVEL + 4 * i), 0u);
    }
    // s5 matches entries 5 and 40: entry 5's pair, in rows 2 and 5 alike.
    EXPECT_EQ(read_u32(0x4A2E51), 0u);
    // Entries 5 and 40 share bank 0, so only the sprite tells them apart: 105 is the first match,
    // 140 would be the second.
    EXPECT_EQ(read_u32(0x4A2E55), 105u);
    EXPECT_EQ(read_u32(0x4A2E69), 0u);
    EXPECT_EQ(read_u32(0x4A2E6D), 105u);
    // A missing name: -1 and -1, and the later lookups still ran.
    EXPECT_EQ(read_u32(0x4A2E89), NONE);
    EXPECT_EQ(read_u32(0x4A2E8D), NONE);
    // 0x4C52DD - 0x4C5258 is 133, and 133 % 60 + 2 is 15, so the name is S15 and the pair is bank
    // 0, sprite 115.
    const uint32_t last = (0x4C52DD - 0x4C5258) % 60 + 2;
    EXPECT_EQ(read_u32(0x626E70), last % 5);
    EXPECT_EQ(read_u32(0x626E74), 100 + last);
}

// The fake fatal box returns, so the start-up's early way out is run as well, with its registers
// and stack checked by init(). Bank 2 is still SetUp's value: the slots are not emptied on this
// path.
TEST_F(UiStartupTest, ARefusedQueueEndsTheStartUp) {
    refuse_queue = true;
    init();
    EXPECT_EQ(calls, (std::vector<std::string>{"controls", "queue", "fatal"}));
    EXPECT_EQ(fatal_text, UI_NO_QUEUE_TEXT);
    EXPECT_EQ(fatal_code, 999u);
    EXPECT_EQ(read_u32(EQUIPPED_SLOT_BANK), 2u);
}

// The queue, a looked-up pair and the inventory's equipped entry get marks that must survive. The
// reset empties a slot's picture and level but not its tie to the inventory. Unlike the start-up,
// it must keep eax too.
TEST_F(UiStartupTest, ResetEmptiesOnlyTheSlots) {
    game_event_queue.set(0x1234);
    write_u32(0x4A2E51, 0x77);
    write_u32(INVENTORY_BLOCKS + INV_EQUIPPED, 5);
    const GuestCall c{.eax = 0xA, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 5, .edi = 6, .ebp = 7};
    const GuestCall r = call_lifted(RESET, c);
    expect_registers_kept(c, r, KEEP_ALL);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read_u32(EQUIPPED_SLOT_BANK + 4 * i), NONE);
        EXPECT_EQ(read_u32(EQUIPPED_SLOT_SPRITE + 4 * i), NONE);
        EXPECT_EQ(read_u32(SLOT_PULSE_LEVEL + 4 * i), 0u);
    }
    EXPECT_EQ(game_event_queue.get(), 0x1234u);
    EXPECT_EQ(read_u32(0x4A2E51), 0x77u);
    EXPECT_EQ(read_u32(INVENTORY_BLOCKS + INV_EQUIPPED), 5u);
}

TEST_F(UiStartupTest, TheTextReaderReadsNothing) {
    // 13 is odd, so the pattern runs through all 256 byte values before it repeats, and a block
    // cleared or filled with one value would show.
    for (uint32_t i = 0; i < 0x1000; ++i) write_u8(0x4A1000 + i, static_cast<uint8_t>(i * 13));
    const std::vector<uint8_t> before(guest_ptr(0x4A1000), guest_ptr(0x4A2000));
    // Has to exist before the call, since it records the stack checks made while it is alive.
    const StackChecks checks;
    const GuestCall c{.eax = 0xA, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 5, .edi = 6, .ebp = 7};
    const GuestCall r = call_lifted(TEXTS, c);
    expect_registers_kept(c, r, KEEP_ALL);
    EXPECT_EQ(r.eax, 0xAu);
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(std::vector<uint8_t>(guest_ptr(0x4A1000), guest_ptr(0x4A2000)), before);
    ASSERT_EQ(checks.seen().size(), 1u);
    // 124 bytes of locals plus 24 for the six saved registers.
    EXPECT_EQ(checks.seen()[0].frame, 148u);
    // These entry points sit inside the reader's loop and return at once, so each is called
    // directly and must hand back every register, eax included.
    for (uint32_t row : {0x433DD9u, 0x433EAFu, 0x433FA7u}) {
        const GuestCall rr = call_lifted(row, c);
        expect_registers_kept(c, rr, KEEP_ALL);
        EXPECT_EQ(rr.eax, 0xAu);
    }
}

}  // namespace
