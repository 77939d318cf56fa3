// The inventory: adding, stacking, testing, emptying and resetting items in
// the one block, with the item event and the item kinds of the UI names.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "game/app/app_globals.h"
#include "game/draw2d/banks/sprite_banks.h"
#include "game/system/system_globals.h"
#include "game/world/world.h"
#include "tests/guest_fixture.h"
#include "tests/stand_ins.h"

namespace {

// Drives the inventory routines by guest address and checks them by reading the block and the
// event queue straight out of guest memory. The fixture plants an empty queue and a few UI names
// with their kinds, then resets the block and links it to OBJECT, so a test starts from a free
// table with a known owner. Adding, testing and removing go through helpers that place the name in
// guest memory, make the call and check the registers it must keep. What a test then reads back is
// the shared block, whichever object the call was made for.
constexpr uint32_t OBJECT = PLAYER_OBJECT;
// The fixture links only OBJECT, so a test that uses OTHER writes its link field itself first.
constexpr uint32_t OTHER = PLAYER_OBJECT + 0x2D0;
// The queue record sits at the start of scratch and its eight 12-byte events at 0x100 to 0x160,
// clear of the strings at NAMES.
constexpr uint32_t QUEUE = TEST_SCRATCH;
constexpr uint32_t NAMES = TEST_SCRATCH + 0x1000;  // planted argument strings
constexpr uint32_t BLOCK = INVENTORY_BLOCKS;

// One 12-byte queue entry: the code is a single byte at offset 0, widened here, and a and b are
// words at 4 and 8.
struct Event {
    uint32_t code, a, b;
    bool operator==(const Event&) const = default;
};

uint32_t entry(uint32_t i) { return BLOCK + INV_ENTRIES + INV_ENTRY_SIZE * i; }
// Counts and ready counts live in arrays beside the entries, under the same index, so clearing a
// name leaves its numbers standing.
int32_t count(uint32_t i) { return static_cast<int32_t>(read_u32(BLOCK + INV_COUNTS + 4 * i)); }
int32_t ready(uint32_t i) { return static_cast<int32_t>(read_u32(BLOCK + INV_READY + 4 * i)); }
// Read as signed, because 0xFFFFFFFF (-1) means that no entry is current.
int32_t current() { return static_cast<int32_t>(read_u32(BLOCK + INV_CURRENT)); }

class InventoryTest : public GuestTest {
  protected:
    // Moves on 32 bytes per string, so the first name of a test lies at NAMES and the second at
    // NAMES + 32; the event checks count on this.
    uint32_t next_name = NAMES;

    void SetUp() override {
        GuestTest::SetUp();
        commit(0x49D000, 0x2000);   // UI sprite names and kinds
        commit(0x4A0000, 0x1000);   // network nodes
        commit(0x4FB000, 0x2000);   // GameObjects
        commit(0x615000, 0x1000);   // the block
        commit(0x626000, 0x1000);   // game_event_queue
        scratch();
        // Queue of 8 events.
        write_u32(QUEUE + QUEUE_BASE, QUEUE + 0x100);
        write_u32(QUEUE + QUEUE_WRITE, QUEUE + 0x100);
        write_u32(QUEUE + QUEUE_READ, QUEUE + 0x100);
        // One past the last event: 8 entries of 12 bytes end at 0x160. With base, read and write
        // equal and the count 0, the queue is empty.
        write_u32(QUEUE + QUEUE_END, QUEUE + 0x100 + 8 * 12);
        write_u32(QUEUE + QUEUE_COUNT, 0);
        write_u32(QUEUE + QUEUE_CAPACITY, 8);
        game_event_queue.set(QUEUE);
        put_guest_string(UI_SPRITE_NAMES + UI_SPRITE_NAME_SIZE * 3, "potion");
        // The kind table has one byte per UI name under the same index, so byte 3 is the kind of
        // "potion".
        write_u8(ITEM_KIND_TABLE + 3, 2);
        put_guest_string(UI_SPRITE_NAMES + UI_SPRITE_NAME_SIZE * 5, "SWORD");
        write_u8(ITEM_KIND_TABLE + 5, 1);
        put_guest_string(UI_SPRITE_NAMES + UI_SPRITE_NAME_SIZE * 6, "ROCK");
        write_u8(ITEM_KIND_TABLE + 6, 7);
        fresh_block();
    }
    // A cleared, claimed block linked to OBJECT, as at the first set-up.
    void fresh_block() {
        // The reset has to come first: it zeroes the block's flags, and the link call clears and
        // claims only a block that is free. On one in use it would keep the old items.
        call_lifted(0x42A448, {});
        write_u32(OBJECT + OBJECT_INVENTORY, 0);
        call_lifted(0x42A06F, {.eax = OBJECT});
    }
    // Gives equal texts different addresses, so an event's a tells which call posted it. A string
    // must fit its 32-byte slot, terminator included.
    uint32_t name(const std::string& s) {
        const uint32_t va = next_name;
        put_guest_string(va, s);
        next_name += 32;
        return va;
    }
    // The odd register values are all different, so a lost or swapped register shows up. Only eax
    // (1 for added, 0 for refused) and edx may change.
    GuestCall add(const std::string& s, uint32_t object = OBJECT) {
        const GuestCall c{.eax = object, .edx = name(s), .ebx = 0xB1, .ecx = 0xC1, .esi = 0x51, .edi = 0xD1, .ebp = 0xE1};
        const GuestCall r = call_lifted(0x42A182, c);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
        EXPECT_EQ(r.esp, r.call_esp);
        return r;
    }
    // Returns eax, 1 when the name counts as held and 0 when not.
    uint32_t has(const std::string& s, uint32_t object = OBJECT) {
        const GuestCall c{.eax = object, .edx = name(s), .ebx = 0xB1, .ecx = 0xC1, .esi = 0x51, .edi = 0xD1, .ebp = 0xE1};
        const GuestCall r = call_lifted(0x42A3A3, c);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
        return r.eax;
    }
    uint32_t remove(const std::string& s) {
        const GuestCall c{.eax = OBJECT, .edx = name(s), .ebx = 0xB1, .ecx = 0xC1, .esi = 0x51, .edi = 0xD1, .ebp = 0xE1};
        const GuestCall r = call_lifted(0x42A317, c);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
        return r.eax;
    }
    // Walks from the queue's base and not from its read pointer, so the list is right only while
    // nothing has been taken out and no more than 8 events were posted.
    std::vector<Event> events() const {
        std::vector<Event> out;
        const uint32_t base = read_u32(QUEUE + QUEUE_BASE);
        for (uint32_t i = 0; i < read_u32(QUEUE + QUEUE_COUNT); ++i)
            out.push_back({read_u8(base + 12 * i), read_u32(base + 12 * i + 4), read_u32(base + 12 * i + 8)});
        return out;
    }
};

// The owner 0x1234 is a marker: it survives only if the add gives up before it writes the owner.
TEST_F(InventoryTest, NoLinkAddsNothingAndPostsNothing) {
    write_u32(OTHER + OBJECT_INVENTORY, 0);
    write_u32(BLOCK + INV_OWNER, 0x1234);
    EXPECT_EQ(add("KEY", OTHER).eax, 0u);
    EXPECT_EQ(has("KEY", OTHER), 0u);
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(read_u32(BLOCK + INV_OWNER), 0x1234u);
    EXPECT_EQ(read_u8(entry(0)), 0u);
}

TEST_F(InventoryTest, AddFillsLowestEntryThenStacksAndPostsEachTime) {
    const GuestCall r1 = add("KEY");
    EXPECT_EQ(r1.eax, 1u);
    EXPECT_EQ(add("KEY").eax, 1u);
    EXPECT_EQ(guest_string(entry(0)), "KEY");
    EXPECT_EQ(count(0), 2);
    EXPECT_EQ(ready(0), 2);
    EXPECT_EQ(read_u8(entry(1)), 0u);
    EXPECT_EQ(read_u32(BLOCK + INV_OWNER), OBJECT);
    // a = the caller's own string, not a copy.
    EXPECT_EQ(events(), (std::vector<Event>{{0x41, NAMES, OBJECT}, {0x41, NAMES + 32, OBJECT}}));
}

// The stack search ignores case and then stores the newest spelling, while the held test is exact
// in case, so "KEY" is no longer found once "Key" has been added.
TEST_F(InventoryTest, StackIgnoresCaseAndKeepsTheLastCase) {
    add("KEY");
    add("Key");
    EXPECT_EQ(count(0), 2);
    EXPECT_EQ(guest_string(entry(0)), "Key");
    EXPECT_EQ(has("Key"), 1u);
    EXPECT_EQ(has("KEY"), 0u);
}

// With all 32 entries taken, even "I7", which sits in entry 7, is refused and its count stays 1.
TEST_F(InventoryTest, FullBlockRefusesEvenAHeldNameButPostsAndSetsOwner) {
    for (uint32_t i = 0; i < 32; ++i) add("I" + std::to_string(i));
    write_u32(BLOCK + INV_OWNER, 0);
    // The 32 adds are more than the 8-event queue holds, so it is set back to empty before the one
    // call whose event is counted.
    write_u32(QUEUE + QUEUE_COUNT, 0);
    write_u32(QUEUE + QUEUE_WRITE, QUEUE + 0x100);
    EXPECT_EQ(add("I7").eax, 0u);
    EXPECT_EQ(count(7), 1);
    EXPECT_EQ(read_u32(BLOCK + INV_OWNER), OBJECT);
    EXPECT_EQ(events().size(), 1u);
}

// Entries 0 to 4 are empty and entry 5 holds the name with count 3: the whole table is searched
// for the name before an empty entry is used, giving 4.
TEST_F(InventoryTest, StacksOntoAHeldEntryPastAnEmptyOne) {
    put_guest_string(entry(5), "ROPE");
    write_u32(BLOCK + INV_COUNTS + 4 * 5, 3);
    add("rope");
    EXPECT_EQ(read_u8(entry(0)), 0u);
    EXPECT_EQ(count(5), 4);
    EXPECT_EQ(guest_string(entry(5)), "rope");
}

// The stored name has to be a prefix of the name asked for: a held "KEY" answers for "KEYRING",
// but a held "KEY2" does not answer for "KEY".
TEST_F(InventoryTest, HeldIsAPrefixMatchOnTheStoredName) {
    put_guest_string(entry(2), "KEY");  // count 0 still counts as held
    EXPECT_EQ(has("KEY"), 1u);
    EXPECT_EQ(has("KEY2"), 1u);
    EXPECT_EQ(has("KEYRING"), 1u);
    EXPECT_EQ(has("KE"), 0u);
    EXPECT_EQ(has("key"), 0u);
    write_u8(entry(2), 0);
    put_guest_string(entry(3), "KEY2");
    EXPECT_EQ(has("KEY"), 0u);
}

// The adds fill entries 0 to 3 in order, so the potion's index is 3. Of the kinds planted only 2
// makes an item current, and stacking does it again.
TEST_F(InventoryTest, UsableItemsBecomeCurrentOthersDoNot) {
    add("ROCK");   // kind 7
    add("SWORD");  // kind 1
    add("BEAD");   // no kind
    EXPECT_EQ(current(), -1);
    add("Potion");  // kind 2, name matched without case
    EXPECT_EQ(current(), 3);
    write_u32(BLOCK + INV_CURRENT, 0xFFFFFFFFu);
    add("POTION");  // stacked
    EXPECT_EQ(current(), 3);
    EXPECT_EQ(count(3), 2);
}

TEST_F(InventoryTest, BlockFlagStopsReadyCounts) {
    // The flag byte belongs to an entry, not to a name; the first add to an empty block lands in
    // entry 0.
    write_u8(BLOCK + INV_BLOCK_FLAGS + 0, 1);
    add("ARROW");
    add("ARROW");
    EXPECT_EQ(count(0), 2);
    EXPECT_EQ(ready(0), 0);
}

// The new name in entry 0 starts its count again at 1, but the ready count left behind by "AXE" is
// neither cleared nor raised.
TEST_F(InventoryTest, RemoveEmptiesOnlyTheNameAndReAddTakesTheLowestEntry) {
    add("AXE");
    add("AXE");
    add("KEY");
    EXPECT_EQ(remove("axe"), 0u);  // exact
    EXPECT_EQ(remove("AXE"), 1u);
    EXPECT_EQ(read_u8(entry(0)), 0u);
    EXPECT_EQ(count(0), 2);
    EXPECT_EQ(ready(0), 2);
    EXPECT_EQ(remove("AXE"), 0u);
    add("KEY2");  // takes entry 0 again: count 1, ready count stays above it
    EXPECT_EQ(guest_string(entry(0)), "KEY2");
    EXPECT_EQ(count(0), 1);
    EXPECT_EQ(ready(0), 2);
}

// 11 characters and the terminator fill 12 bytes, and the word at offset 12 stays 0. The event
// goes out before the length is checked.
TEST_F(InventoryTest, OverlongNameIsRefusedAfterTheEvent) {
    EXPECT_EQ(add("ABCDEFGHIJKL").eax, 0u);  // 12 characters
    EXPECT_EQ(read_u8(entry(0)), 0u);
    EXPECT_EQ(events().size(), 1u);
    EXPECT_EQ(add("ABCDEFGHIJK").eax, 1u);  // 11 fit
    EXPECT_EQ(guest_string(entry(0)), "ABCDEFGHIJK");
    EXPECT_EQ(read_u32(entry(0) + 12), 0u);
}

TEST_F(InventoryTest, NoQueueYetStillAdds) {
    game_event_queue.set(0);
    EXPECT_EQ(add("KEY").eax, 1u);
    EXPECT_EQ(count(0), 1);
}

// The second object gets a link to the same block, so both objects share one set of items.
TEST_F(InventoryTest, InitOnABlockInUseOnlyLinks) {
    add("KEY");
    write_u32(OTHER + OBJECT_INVENTORY, 0);
    const GuestCall c{.eax = OTHER, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
    const GuestCall r = call_lifted(0x42A06F, c);
    expect_registers_kept(c, r, CHANGES_EAX);
    EXPECT_EQ(read_u32(OTHER + OBJECT_INVENTORY), BLOCK);
    EXPECT_EQ(guest_string(entry(0)), "KEY");
    EXPECT_EQ(count(0), 1);
}

TEST_F(InventoryTest, ResetThenInitGiveTheDefaults) {
    add("KEY");
    add("Potion");
    // Fills the block with a pattern, so each field the reset leaves alone can be told from one it
    // writes.
    for (uint32_t off = 0; off < INV_SIZE; off += 4) write_u32(BLOCK + off, 0xA5A5A5A5u);
    for (uint32_t i = 0; i < 4; ++i) write_u32(NETWORK_ROOT + NET_SIZE * i, 0xFFFFFFFFu);
    const GuestCall c{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
    const GuestCall r = call_lifted(0x42A448, c);
    expect_registers_kept(c, r, CHANGES_EAX);
    EXPECT_EQ(read_u32(BLOCK + INV_OWNER), 0xA5A5A5A5u);  // owner stays
    EXPECT_EQ(read_u32(BLOCK + INV_FLAGS), 0u);
    EXPECT_EQ(current(), -1);
    for (uint32_t s = 0; s < 3; ++s) EXPECT_EQ(read_u32(BLOCK + INV_EQUIPPED + 4 * s), 0xFFFFFFFFu);
    for (uint32_t i = 0; i < 32; ++i) {
        EXPECT_EQ(read_u8(entry(i)), 0u);
        EXPECT_EQ(read_u8(entry(i) + 1), 0xA5u);  // only the first byte of a name
        EXPECT_EQ(read_f32(BLOCK + INV_VALUES + 4 * i), 50.0f);
        EXPECT_EQ(count(i), 0);
        EXPECT_EQ(ready(i), 0);
        EXPECT_EQ(read_u8(BLOCK + INV_BLOCK_FLAGS + i), 0u);
    }
    EXPECT_EQ(read_u32(NETWORK_ROOT), 0x00010200u);
    for (uint32_t i = 1; i < 4; ++i) EXPECT_EQ(read_u32(NETWORK_ROOT + NET_SIZE * i), 0x00020100u);
    // Init on the free block clears it whole and claims it.
    write_u32(OBJECT + OBJECT_INVENTORY, 0);
    call_lifted(0x42A06F, {.eax = OBJECT});
    EXPECT_EQ(read_u32(OBJECT + OBJECT_INVENTORY), BLOCK);
    // The reset left the pattern in the owner and in the name bytes after the first; here both are
    // 0, which shows the whole block was cleared.
    EXPECT_EQ(read_u32(BLOCK + INV_OWNER), 0u);
    EXPECT_EQ(read_u8(entry(0) + 1), 0u);
    EXPECT_EQ(read_u32(entry(0) + 12), 0u);
    EXPECT_EQ(read_u32(BLOCK + INV_FLAGS), 1u);
    EXPECT_EQ(current(), -1);
    EXPECT_EQ(read_u32(BLOCK + INV_VALUES + 4 * 31), std::bit_cast<uint32_t>(50.0f));
}

}  // namespace
