// The actors' data files: read one after the other into the area behind the
// choice ring, each owner marked, the area emptied at every location entry,
// and files or paths that do not fit skipped like files that do not open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/crt/tests/crt_fixture.h"
#include "game/loading/accessories/accessories.h"
#include "game/world/world.h"
#include "runtime/cpu/lifted.h"

// Every block move reaches this hook first; the CPU still moves the block.
namespace {
struct Move {
    uint32_t site, source, destination, count, size;
};
std::vector<Move> moves;
}  // namespace
static int recording_block_copy(uint32_t site, uint32_t source, uint32_t destination, uint32_t count,
                                uint32_t size, int32_t direction) {
    moves.push_back({site, source, destination, count, size});
    return 0;
}
static const bool block_copy_hooked = (set_block_copy_hook(recording_block_copy), true);

namespace {

bool none_open() {
    for (const FakeWorld::Open& o : fake.open)
        if (o.in_use) return false;
    return true;
}

constexpr uint32_t ACTOR_1 = TEST_SCRATCH + 0x1000;
constexpr uint32_t ACTOR_2 = TEST_SCRATCH + 0x1400;
constexpr uint32_t NAME = TEST_SCRATCH + 0x100;
constexpr uint32_t AREA_END = OBJECT_DATA_AREA + OBJECT_DATA_AREA_SIZE;
const std::string PREFIX = "DATA\\";

class ObjectDataFiles : public CrtTest {
  protected:
    void SetUp() override {
        CrtTest::SetUp();
        commit(0x43E000, 0x2000);
        commit(0x62C000, 0x6000);
        moves.clear();
        // The prefix in its 32 bytes; what follows its terminator is copied too.
        for (uint32_t i = 0; i < OBJECT_DATA_PATH_SIZE; ++i) write_u8(OBJECT_DATA_PATH_PREFIX + i, 0xEE);
        put_guest_string(OBJECT_DATA_PATH_PREFIX, PREFIX);
        write_u32(AREA_END + 4, 0x12345678);  // what lies behind the top
        for (const uint32_t actor : {ACTOR_1, ACTOR_2}) {
            for (uint32_t i = 0; i < 0x2D0; i += 4) write_u32(actor + i, 0);
            write_u8(actor + OBJ_FLAGS_A9, 0x03);
        }
    }
    void reset() { call_keeping(0x43EFA6, {.eax = 0xA, .edx = 0xD, .ebx = 0xB, .ecx = 0xC}, CHANGES_EAX); }
    void load(uint32_t actor, const std::string& name) {
        put_guest_string(NAME, name);
        call_keeping(0x43F005, {.eax = actor, .edx = NAME, .ebx = 0xB, .ecx = 0xC}, CHANGES_EAX);
    }
    static std::vector<uint8_t> bytes(uint32_t n, uint8_t first) {
        std::vector<uint8_t> b(n);
        for (uint32_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
        return b;
    }
    static bool holds(uint32_t at, const std::vector<uint8_t>& b) {
        for (size_t i = 0; i < b.size(); ++i)
            if (read_u8(at + static_cast<uint32_t>(i)) != b[i]) return false;
        return true;
    }
    static bool untouched(uint32_t actor) {
        return read_u32(actor + OBJ_OBJECT_DATA) == 0 && read_u8(actor + OBJ_FLAGS_A9) == 0x03;
    }
};

TEST_F(ObjectDataFiles, ResetStartsTheAreaAndFreesTheRing) {
    object_data_top.set(OBJECT_DATA_AREA + 900);
    write_u32(CHOICE_RING + RING_OBJECT_A, ACTOR_1);
    write_u32(CHOICE_RING + RING_OBJECT_B, ACTOR_2);
    write_u32(CHOICE_RING + RING_ENTRY_COUNT, 0xAAAAAA07);
    reset();
    EXPECT_EQ(object_data_top.get(), OBJECT_DATA_AREA);
    EXPECT_EQ(read_u32(CHOICE_RING + RING_OBJECT_A), 0u);
    EXPECT_EQ(read_u32(CHOICE_RING + RING_OBJECT_B), ACTOR_2);  // nothing else of the record
    EXPECT_EQ(read_u32(CHOICE_RING + RING_ENTRY_COUNT), 0xAAAAAA00u);
}

TEST_F(ObjectDataFiles, FilesFollowEachOtherAndEachOwnerOffersItsRing) {
    const std::vector<uint8_t> a = bytes(37, 0x40), b = bytes(5, 0x90);
    fake.files[PREFIX + "GUARD.RNG"] = a;
    fake.files[PREFIX + "SMITH.RNG"] = b;
    reset();
    load(ACTOR_1, "GUARD.RNG");
    load(ACTOR_2, "GUARD.RNG");  // two actors, two copies
    EXPECT_EQ(read_u32(ACTOR_1 + OBJ_OBJECT_DATA), OBJECT_DATA_AREA);
    EXPECT_EQ(read_u32(ACTOR_2 + OBJ_OBJECT_DATA), OBJECT_DATA_AREA + 37);
    EXPECT_TRUE(holds(OBJECT_DATA_AREA, a));
    EXPECT_TRUE(holds(OBJECT_DATA_AREA + 37, a));
    EXPECT_EQ(object_data_top.get(), OBJECT_DATA_AREA + 74);
    EXPECT_EQ(read_u8(ACTOR_1 + OBJ_FLAGS_A9), 0x13);
    EXPECT_EQ(read_u8(ACTOR_2 + OBJ_FLAGS_A9), 0x13);
    EXPECT_TRUE(none_open());
    // The prefix's 32 bytes went by the one block copy.
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].site, 0x43F02Cu);
    EXPECT_EQ(moves[0].source, OBJECT_DATA_PATH_PREFIX);
    EXPECT_EQ(moves[0].count * moves[0].size, 32u);

    // After a location change the first file starts the area again.
    reset();
    write_u8(ACTOR_2 + OBJ_FLAGS_A9, 0x03);
    load(ACTOR_2, "SMITH.RNG");
    EXPECT_EQ(read_u32(ACTOR_2 + OBJ_OBJECT_DATA), OBJECT_DATA_AREA);
    EXPECT_TRUE(holds(OBJECT_DATA_AREA, b));
    EXPECT_EQ(object_data_top.get(), OBJECT_DATA_AREA + 5);
}

TEST_F(ObjectDataFiles, AnEmptyFileStillMarksItsOwner) {
    fake.files[PREFIX + "NONE.RNG"] = {};
    reset();
    object_data_top.set(OBJECT_DATA_AREA + 12);
    load(ACTOR_1, "NONE.RNG");
    EXPECT_EQ(read_u32(ACTOR_1 + OBJ_OBJECT_DATA), OBJECT_DATA_AREA + 12);
    EXPECT_EQ(object_data_top.get(), OBJECT_DATA_AREA + 12);
    EXPECT_EQ(read_u8(ACTOR_1 + OBJ_FLAGS_A9), 0x13);
}

TEST_F(ObjectDataFiles, WhatDoesNotOpenOrFitIsSkipped) {
    // The path: the prefix's 5 characters, the name and the terminator in 32 bytes.
    const std::string longest(26, 'L'), too_long(27, 'L');
    fake.files[PREFIX + longest] = bytes(3, 1);
    fake.files[PREFIX + too_long] = bytes(3, 1);
    fake.files[PREFIX] = bytes(3, 1);  // what an empty name would open
    fake.files[PREFIX + "BIG.RNG"] = bytes(200, 7);
    struct Case {
        const char* what;
        std::string name;
        uint32_t top;
        bool loads;
    };
    const Case cases[] = {
        {"missing file", "ABSENT.RNG", OBJECT_DATA_AREA, false},
        {"empty name", "", OBJECT_DATA_AREA, false},
        {"longest path", longest, OBJECT_DATA_AREA, true},
        {"path one too long", too_long, OBJECT_DATA_AREA, false},
        {"ends at the area's end", "BIG.RNG", AREA_END - 200, true},
        {"ends one byte past it", "BIG.RNG", AREA_END - 199, false},
        {"top already at the end", "BIG.RNG", AREA_END, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        write_u32(ACTOR_1 + OBJ_OBJECT_DATA, 0);
        write_u8(ACTOR_1 + OBJ_FLAGS_A9, 0x03);
        for (uint32_t i = 0; i < 250; ++i) write_u8(AREA_END - 250 + i, 0xCC);
        write_u32(AREA_END + 4, 0x12345678);
        object_data_top.set(k.top);
        if (k.name.empty()) {
            // The caller never passes an empty name; the prefix alone opens nothing.
            fake.files.erase(PREFIX);
        }
        load(ACTOR_1, k.name);
        if (k.loads) {
            EXPECT_EQ(read_u32(ACTOR_1 + OBJ_OBJECT_DATA), k.top);
            EXPECT_EQ(read_u8(ACTOR_1 + OBJ_FLAGS_A9), 0x13);
            EXPECT_EQ(object_data_top.get(), k.top + static_cast<uint32_t>(fake.files[PREFIX + k.name].size()));
        } else {
            EXPECT_TRUE(untouched(ACTOR_1));
            EXPECT_EQ(object_data_top.get(), k.top);
        }
        EXPECT_LE(object_data_top.get(), AREA_END);
        EXPECT_EQ(read_u32(AREA_END + 4), 0x12345678u);  // the top itself is checked above
        if (!k.loads)
            for (uint32_t i = 0; i < 250; ++i) ASSERT_EQ(read_u8(AREA_END - 250 + i), 0xCC) << i;
        EXPECT_TRUE(none_open());
    }
}

}  // namespace
