// The background buffer and its dimming, the live object lists, the place
// snapshot ring and its restore, and the resource loader.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/loading/loading.h"
#include "game/platform/platform.h"
#include "game/system/system_globals.h"
#include "game/world/world.h"
#include "tests/guest_fixture.h"
#include "tests/stand_ins.h"

namespace {

// Guest memory laid out so that no area runs into the next. SCREEN takes 320 * 240 * 2 = 153,600
// bytes (0x25800) and ends at 0x65800, before OTHER at 0x70000. The pool block of 0x30000 =
// 196,608 bytes has room for one such screen but not for a 640 x 480 one, which the failure test
// relies on.
inline constexpr uint32_t POOL = TEST_SCRATCH;                 // MemoryPool header
inline constexpr uint32_t POOL_BLOCK = TEST_SCRATCH + 0x100;   // 0x30000 bytes
inline constexpr uint32_t SCREEN = TEST_SCRATCH + 0x40000;     // 320 x 240 draw target
inline constexpr uint32_t OTHER = TEST_SCRATCH + 0x70000;      // a second surface
inline constexpr uint32_t NAMES = TEST_SCRATCH + 0xA0000;
inline constexpr uint32_t PROJECT = TEST_SCRATCH + 0xB0000;
inline constexpr uint32_t DEST = TEST_SCRATCH + 0xC0000;

int lock_calls = 0, unlock_calls = 0;

// The base fixture: a small pool, a 320 x 240 target and counted locks. The routines under test
// are reached by guest address through call_lifted and read their inputs from guest globals, so
// SetUp has to fill in the pool, screen size, target and pixel format before the first call.
// Snapshots and Loader build on it and run this SetUp first.
class Background : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        commit(0x400000, 0x280000);  // image, data and bss
        // Lies wholly inside the range above, while the next one overlaps that range and carries
        // on to 0x6D0000. The calls therefore depend on commit accepting memory that is already
        // committed.
        commit(0x4FB000, 0x10000);
        commit(0x5D0000, 0x100000);
        scratch();
        lock_calls = unlock_calls = 0;
        // The pool header's first word is the block's start, the second the position the next
        // allocation takes, the third the size. With the second at the start, the pool is empty
        // and the first allocation lands exactly on POOL_BLOCK.
        write_u32(POOL, POOL_BLOCK);
        write_u32(POOL + 4, POOL_BLOCK);
        write_u32(POOL + 8, 0x30000);
        application_pool.set(POOL);
        screen_width.set(320);
        screen_height.set(240);
        current_draw_target.set(SCREEN);
        pixel_format_flag.set(0);
        // The layout divided by the scale gives the area that dimming covers: 640 / 2 = 320
        // columns by 400 / 2 = 200 rows, 40 rows fewer than the screen has. That gap lets a test
        // tell the layout's height from the screen's.
        layout_width.set(640), layout_height.set(400), ui_scale_x.set(2), ui_scale_y.set(2);
        // The level tables of the two formats, as the image holds them.
        const uint32_t t565[4] = {0x4180F8, 0x41815C, 0x4181D0, 0x418244};
        const uint32_t t555[4] = {0x418302, 0x418366, 0x4183DA, 0x41844B};
        for (uint32_t i = 0; i < 4; ++i) write_u32(0x418050 + 4 * i, t565[i]), write_u32(0x4182DC + 4 * i, t555[i]);
    }
    // Counts 16-bit pixels, not bytes; the default covers the whole 320 x 240 screen. It also
    // fills the background buffer when given POOL_BLOCK, since the first allocation starts there.
    void fill(uint32_t surface, uint16_t c, uint32_t pixels = 320 * 240) {
        for (uint32_t i = 0; i < pixels; ++i) write_u16(surface + 2 * i, c);
    }
    // Locks counted by stand-ins.
    const StandIn lock_{lock_draw_target, [] { ++lock_calls; stand_in_return(); }};
    const StandIn unlock_{unlock_draw_target, [] { ++unlock_calls; stand_in_return(); }};
};

// 0x417E18 allocates and answers 1 or 0; 0x417E7E gives the memory back. The second half asks for
// a screen the pool cannot hold and expects both pointers at zero, not left at their earlier
// values.
TEST_F(Background, AllocatesTheWholeScreenAndFailsWithBothPointersZero) {
    EXPECT_EQ(call_lifted(0x417E18, {}).eax, 1u);
    EXPECT_EQ(background_buffer.get(), POOL_BLOCK);
    EXPECT_EQ(background_allocation.get(), POOL_BLOCK);
    // The position moves by the screen's 153,600 bytes and 4 more, so 153,604 in all. The release
    // below must bring it back by the same amount.
    EXPECT_EQ(read_u32(POOL + 4), POOL_BLOCK + 320 * 240 * 2 + 4);
    call_lifted(0x417E7E, {});
    EXPECT_EQ(read_u32(POOL + 4), POOL_BLOCK);

    screen_width.set(640), screen_height.set(480);  // 614,400 bytes: more than the pool holds
    // A recognisable value in edx shows that the failing path, too, gives back the caller's
    // registers; eax alone may differ, as it carries the answer.
    const GuestCall c{.edx = 0x1234};
    const GuestCall r = call_lifted(0x417E18, c);
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(background_buffer.get(), 0u);
    EXPECT_EQ(background_allocation.get(), 0u);
    expect_registers_kept(c, r, CHANGES_EAX);
}

// 0x417F80 saves the target into the buffer and 0x417FE7 writes it back. Wiping the screen in
// between makes the comparison depend on the saved copy.
TEST_F(Background, SaveThenRestoreLeavesTheTargetAsItWas) {
    ASSERT_EQ(call_lifted(0x417E18, {}).eax, 1u);
    // 7919 is odd, so the low 16 bits of i * 7919 do not repeat within 65,536 pixels. A copy
    // shifted by a pixel or a row would therefore show up, which a plain fill would hide.
    for (uint32_t i = 0; i < 320 * 240; ++i) write_u16(SCREEN + 2 * i, static_cast<uint16_t>(i * 7919));
    std::vector<uint16_t> before(320 * 240);
    for (uint32_t i = 0; i < before.size(); ++i) before[i] = read_u16(SCREEN + 2 * i);
    const GuestCall c{.edx = 3, .ebx = 1, .ecx = 2};
    expect_registers_kept(c, call_lifted(0x417F80, c), CHANGES_EAX);
    // The cursor is left at the target's start and not at its end: the copy does not advance it.
    // The same holds after the restore below.
    EXPECT_EQ(background_cursor.get(), SCREEN);
    fill(SCREEN, 0);
    call_lifted(0x417FE7, {});
    for (uint32_t i = 0; i < before.size(); ++i) ASSERT_EQ(read_u16(SCREEN + 2 * i), before[i]) << i;
    EXPECT_EQ(background_cursor.get(), SCREEN);
    // One lock and one unlock for the save, and one of each for the restore.
    EXPECT_EQ(lock_calls, 2);
    EXPECT_EQ(unlock_calls, 2);

    // 0x417F19 saves from the last finished target instead of the current one. The two globals
    // hold different addresses here, so the cursor tells which one was read.
    last_finished_target.set(OTHER);
    call_lifted(0x417F19, {});
    EXPECT_EQ(background_cursor.get(), OTHER);
}

// Each save is one memcpy of the whole screen, with background_buffer set.
uint32_t copies = 0, copy_bytes = 0, copy_dest = 0, buffer_at_copy = 0;
TEST_F(Background, EachSaveIsOneWholeScreenCopy) {
    ASSERT_EQ(call_lifted(0x417E18, {}).eax, 1u);
    copies = 0;
    // The spy copies nothing. It records the byte count from ebx and the destination from eax, so
    // the test checks the arguments of the copy and not its effect.
    const StandIn spy(crt_memcpy, [] {
        GuestContext& g = guest();
        ++copies, copy_bytes = g.ebx, copy_dest = g.eax, buffer_at_copy = background_buffer.get();
        stand_in_return();
    });
    background_buffer.set(0x55);  // the copy takes it as it stands; the end sets it back
    call_lifted(0x417F80, {});
    EXPECT_EQ(copies, 1u);
    EXPECT_EQ(copy_bytes, 320u * 240u * 2u);
    EXPECT_EQ(copy_dest, 0x55u);
    // The deliberately wrong 0x55 is gone: the save ends by setting the buffer pointer to the
    // allocated address again.
    EXPECT_EQ(background_buffer.get(), POOL_BLOCK);
}

// 0x417EB9 makes the background buffer the draw target and 0x417EEE puts the former target back.
// They form a pair: drawing done between them lands in the buffer.
TEST_F(Background, RedirectAndRestoreTheDrawTarget) {
    ASSERT_EQ(call_lifted(0x417E18, {}).eax, 1u);
    call_lifted(0x417EB9, {});
    EXPECT_EQ(current_draw_target.get(), POOL_BLOCK);
    call_lifted(0x417EEE, {});
    EXPECT_EQ(current_draw_target.get(), SCREEN);
}

// Format 0 is 565 and format 1 is 555. The buffer is filled with in, and out is the pixel expected
// on the target at that dim level.
struct DimCase {
    uint32_t format, level;
    uint16_t in, out;
};

TEST_F(Background, DimLevelsInBothFormats) {
    ASSERT_EQ(call_lifted(0x417E18, {}).eax, 1u);
    // For white in 565 the levels follow one chain: clearing each channel's low bit gives 0xF7DE,
    // halving gives 0x7BEF, clearing again 0x73CE, halving again 0x39E7. Pure red 0xF800 at level
    // 3 goes from 31 to 7, giving 0x3800. In 555, 0xFFFF and 0x7FFF give the same result because
    // the unused top bit is dropped.
    const DimCase cases[] = {
        {0, 0, 0xFFFF, 0xF7DE}, {0, 1, 0xFFFF, 0x7BEF}, {0, 2, 0xFFFF, 0x73CE}, {0, 3, 0xFFFF, 0x39E7},
        {0, 3, 0xF800, 0x3800}, {1, 0, 0x7FFF, 0x7BDE}, {1, 0, 0xFFFF, 0x7BDE}, {1, 1, 0x7FFF, 0x3DEF},
        {1, 2, 0x7FFF, 0x39CE}, {1, 3, 0x7FFF, 0x1CE7}, {1, 2, 0x0000, 0x0000},
    };
    for (const DimCase& d : cases) {
        pixel_format_flag.set(d.format);
        fill(POOL_BLOCK, d.in);
        // A background that none of the cases yields, so a pixel that was not written cannot pass
        // for a dimmed one.
        fill(SCREEN, 0x1111);
        call_lifted(0x418060, {.eax = d.level});
        EXPECT_EQ(read_u16(SCREEN), d.out) << d.format << " " << d.level;
        // The last pixel of the 200 layout rows; together with the first it brackets the dimmed
        // area.
        EXPECT_EQ(read_u16(SCREEN + 2 * (320 * 200 - 1)), d.out);
    }
}

TEST_F(Background, DimLevelThreeCountsTheLayoutButNeverPastTheScreen) {
    ASSERT_EQ(call_lifted(0x417E18, {}).eax, 1u);
    fill(POOL_BLOCK, 0xFFFF);
    fill(SCREEN, 0x1111);
    call_lifted(0x418060, {.eax = 3});
    // 320 * 200 pixels are 64,000 words, or 32,000 pairs of 4 bytes. The cursor ends just past the
    // last pair read from the buffer, and the first pixel of row 200 keeps its fill.
    EXPECT_EQ(background_cursor.get(), POOL_BLOCK + 32000 * 4);  // 200 rows
    EXPECT_EQ(read_u16(SCREEN + 2 * 320 * 200), 0x1111);
    // A layout larger than a 320 x 180 screen: held to the screen's words.
    screen_height.set(180);
    // A marker directly behind the shortened screen. The layout still asks for 200 rows, but the
    // screen now ends after 320 * 180 = 57,600 pixels, or 28,800 pairs, so a write for row 180
    // would destroy it.
    write_u32(SCREEN + 320 * 180 * 2, 0xABCDABCD);
    call_lifted(0x418060, {.eax = 3});
    EXPECT_EQ(background_cursor.get(), POOL_BLOCK + 28800 * 4);
    EXPECT_EQ(read_u32(SCREEN + 320 * 180 * 2), 0xABCDABCDu);
}

TEST_F(Background, DimOtherLevelsAndFormatsWriteNothingAndLockOnce) {
    ASSERT_EQ(call_lifted(0x417E18, {}).eax, 1u);
    // Pairs of format and level: one level past the last, a level of -1, and a format that is
    // neither 565 nor 555.
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 4}, {0, 0xFFFFFFFF}, {2, 0}};
    for (const auto& [format, level] : cases) {
        lock_calls = unlock_calls = 0;
        pixel_format_flag.set(format);
        fill(SCREEN, 0x1111);
        // No memory is prepared at 0x77. The cursor still holding it afterwards shows that the
        // source was taken up but not advanced, and the buffer pointer is put right even though
        // nothing was dimmed.
        background_buffer.set(0x77);
        const GuestCall c{.eax = level, .edx = 3, .ebx = 1, .ecx = 2, .esi = 4, .edi = 5, .ebp = 6};
        expect_registers_kept(c, call_lifted(0x418060, c), CHANGES_EAX);
        EXPECT_EQ(read_u16(SCREEN), 0x1111);
        EXPECT_EQ(background_cursor.get(), 0x77u);
        EXPECT_EQ(background_buffer.get(), POOL_BLOCK);
        EXPECT_EQ(lock_calls, 1);
        EXPECT_EQ(unlock_calls, 1);
    }
}

uint32_t object(uint32_t j) { return GAME_OBJECTS + j * GAME_OBJECT_SIZE; }
// Effect slots have the same stride as game objects, and their flags sit at the same offset.
uint32_t slot(uint32_t j) { return EFFECT_SLOTS + j * GAME_OBJECT_SIZE; }

// Bit 0 of the flags marks an entry as in use: 0x10 and 0x10000 alone do not count, while 0x11,
// 0x1 and 0x10001 do. The active list takes objects alone, so 2 entries; the live list takes the
// same objects and then the slots, so 3.
TEST_F(Background, CollectsTheObjectsAndSlotsInUse) {
    commit(0x630000, 0x4000);
    for (uint32_t j = 0; j < 32; ++j) write_u32(object(j) + GO_FLAGS, 0x10);
    for (uint32_t j = 0; j < 16; ++j) write_u32(slot(j) + GO_FLAGS, 0x10000);
    write_u32(object(3) + GO_FLAGS, 0x11);
    write_u32(object(7) + GO_FLAGS, 0x1);
    write_u32(slot(2) + GO_FLAGS, 0x10001);
    write_u32(LIVE_OBJECT_LIST + 12, 0xEEEE);
    const GuestCall c{.edx = 3, .ebx = 1, .ecx = 2, .esi = 4, .edi = 5, .ebp = 6};
    expect_registers_kept(c, call_lifted(0x41AD8C, c), CHANGES_EAX);
    EXPECT_EQ(active_object_count.get(), 2u);
    EXPECT_EQ(live_object_count.get(), 3u);
    EXPECT_EQ(read_u32(ACTIVE_OBJECT_LIST), object(3));
    EXPECT_EQ(read_u32(ACTIVE_OBJECT_LIST + 4), object(7));
    EXPECT_EQ(read_u32(LIVE_OBJECT_LIST), object(3));
    EXPECT_EQ(read_u32(LIVE_OBJECT_LIST + 4), object(7));
    EXPECT_EQ(read_u32(LIVE_OBJECT_LIST + 8), slot(2));
    EXPECT_EQ(read_u32(LIVE_OBJECT_LIST + 12), 0xEEEEu);  // past the count: left
}

uint32_t record(uint32_t i) { return PLACE_SNAPSHOTS + i * SNAPSHOT_SIZE; }

// Runs the ring's reset at 0x41AE72 after the base setup, so each test starts at index 0. The save
// at 0x41AEC0 takes the place's name from the start of the project, which at() sets.
class Snapshots : public Background {
  protected:
    void SetUp() override {
        Background::SetUp();
        current_project.set(PROJECT);
        call_lifted(0x41AE72, {});
    }
    void at(const std::string& name) { put_guest_string(PROJECT, name); }
    // Asks the lookup at 0x41B159, which answers 1 for a name in the ring. The name goes to NAMES
    // and not into the project, so asking does not change the current place.
    bool has(const std::string& name) {
        put_guest_string(NAMES, name);
        return call_lifted(0x41B159, {.eax = NAMES}).eax == 1;
    }
};

// Eight saves fill records 0 to 7 and the index wraps to 0. The ninth, PLACE8 with x = 8 * 10.0 =
// 80.0, replaces PLACE0 and leaves the index at 1.
TEST_F(Snapshots, TheNinthNameTakesRecordZero) {
    for (int i = 0; i < 9; ++i) {
        at("PLACE" + std::to_string(i));
        write_f64(object(5) + GO_X, i * 10.0);
        call_lifted(0x41AEC0, {});
    }
    EXPECT_EQ(place_snapshot_index.get(), 1u);
    EXPECT_EQ(guest_string(record(0) + SNAPSHOT_NAME), "PLACE8");
    EXPECT_EQ(read_f64(record(0) + 5 * SNAPSHOT_ENTRY_SIZE + ENTRY_X), 80.0);
    EXPECT_FALSE(has("PLACE0"));
    EXPECT_TRUE(has("PLACE1"));
    EXPECT_TRUE(has("PLACE8"));
    // An update keeps the index and the name.
    at("PLACE3");
    // PLACE3 is already in the ring, so its save goes back into record 3 instead of taking the
    // next one at index 1.
    write_f64(object(5) + GO_X, -1.0);
    call_lifted(0x41AEC0, {});
    EXPECT_EQ(place_snapshot_index.get(), 1u);
    EXPECT_EQ(read_f64(record(3) + 5 * SNAPSHOT_ENTRY_SIZE + ENTRY_X), -1.0);
}

TEST_F(Snapshots, NamesMatchExactlyAndTheSkipFlagSkipsOnce) {
    EXPECT_TRUE(has(""));
    at("Harbour");
    call_lifted(0x41AEC0, {});
    EXPECT_TRUE(has("Harbour"));
    // Three near misses: other case, one letter short, one letter long. The last two would pass if
    // the comparison stopped at the end of the shorter name.
    EXPECT_FALSE(has("HARBOUR"));
    EXPECT_FALSE(has("Harbou"));
    EXPECT_FALSE(has("Harbours"));
    skip_next_place_snapshot.set(1);
    at("Cliffs");
    call_lifted(0x41AEC0, {});
    EXPECT_EQ(skip_next_place_snapshot.get(), 0u);
    EXPECT_FALSE(has("Cliffs"));
    // Just the value 1 skips. With 2 in the flag the save goes ahead, so a test for nonzero would
    // behave differently.
    skip_next_place_snapshot.set(2);
    call_lifted(0x41AEC0, {});
    EXPECT_TRUE(has("Cliffs"));
}

TEST_F(Snapshots, ALongNameStaysInItsFieldAndABadIndexStaysInTheRing) {
    place_snapshot_index.set(7);
    write_u8(record(7) + SNAPSHOT_SIZE, 0x5A);  // the byte after the ring
    at("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    call_lifted(0x41AEC0, {});
    // The 26 letters are cut to 15 and a terminator, filling the 16-byte field exactly. The next
    // index after 7 is 0.
    EXPECT_EQ(guest_string(record(7) + SNAPSHOT_NAME), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(read_u8(record(7) + SNAPSHOT_SIZE), 0x5A);
    EXPECT_EQ(place_snapshot_index.get(), 0u);
    // A save file's index of 13 selects record 5.
    place_snapshot_index.set(13);
    at("Fort");
    call_lifted(0x41AEC0, {});
    EXPECT_EQ(guest_string(record(5) + SNAPSHOT_NAME), "Fort");
    // 13 AND 7 is 5, and the stored index becomes 5 + 1 = 6, not 14: it is brought back into range
    // as well as the record.
    EXPECT_EQ(place_snapshot_index.get(), 6u);
}

std::vector<uint32_t> hidden, moved;
int camera_posts = 0;

TEST_F(Snapshots, RestorePutsObjectsBackAndThePlayerAtTheNearestPoint) {
    at("Quay");
    hidden.clear(), moved.clear(), camera_posts = 0;
    const StandIn hide(node_hide, [] { hidden.push_back(guest().eax); stand_in_return(); });
    const StandIn move(node_set_position, [] {
        const uint32_t p = guest().edx;
        moved = {read_u32(p), read_u32(p + 4), read_u32(p + 8)};
        stand_in_return();
    });
    // Adds 1 for a command whose low byte is 0x2B and 0 for others, so further camera commands do
    // not disturb the count.
    const StandIn post(post_camera_command, [] { camera_posts += (guest().eax & 0xFF) == 0x2B; stand_in_return(); });
    // Object 4 in use at health 0.0, object 6 in use at 0.5, object 9 free.
    write_u32(object(4) + GO_FLAGS, 1), write_u32(object(4) + GO_NODE, 44);
    write_u32(object(6) + GO_FLAGS, 1), write_u32(object(6) + GO_NODE, 66);
    write_u32(object(9) + GO_FLAGS, 0);
    // Health 0.0 must hide the object's node on restore while 0.5 must not. Chopped to an integer
    // both would be 0, so the pair shows that the comparison keeps the fraction.
    write_f32(object(4) + OBJECT_HEALTH, 0.0f);
    write_f32(object(6) + OBJECT_HEALTH, 0.5f);
    write_f64(object(1) + GO_X, 100.0), write_f64(object(1) + GO_Y, 0.0), write_f64(object(1) + GO_Z, 0.0);
    write_u32(object(1) + OBJECT_YAW, 0x900), write_u32(object(1) + GO_NODE, 11);
    write_f64(object(9) + GO_X, 9.0);
    call_lifted(0x41AEC0, {});
    // Changed after the save. Object 9 is not in use, so the restore has to leave this newer value
    // alone.
    write_f64(object(9) + GO_X, 1234.0);
    write_f64(object(4) + GO_X, 0.0);
    // One re-entry region: points 0 (far), 1 and 2 at the same distance.
    const uint32_t region = PROJECT + PROJECT_REGIONS + 3 * PROJECT_REGION_SIZE;
    // The last point is an index, not a count: 2 means three points. Seen from the saved x of 100,
    // point 0 is 4,900 away and points 1 and 2 are 10 away each.
    write_u32(region + REGION_IN_USE, 1), write_u32(region + REGION_TYPE, 5), write_u32(region + REGION_LAST_POINT, 2);
    const int32_t points[3][3] = {{5000, 0, 0}, {90, 0, 0}, {110, 0, 0}};
    for (uint32_t m = 0; m < 3; ++m)
        for (uint32_t k = 0; k < 3; ++k) write_i32(region + REGION_POINTS + 12 * m + 4 * k, points[m][k]);
    // Moves the player off the saved position, so an unchanged x would give the restore away as
    // not having run.
    write_f64(object(1) + GO_X, -7.0);
    const GuestCall c{.edx = 3, .ebx = 1, .ecx = 2, .esi = 4, .edi = 5, .ebp = 6};
    expect_registers_kept(c, call_lifted(0x41B208, c), CHANGES_EAX);
    EXPECT_EQ(read_f64(object(4) + GO_X), 0.0);
    EXPECT_EQ(hidden, std::vector<uint32_t>{44});
    EXPECT_NE(read_u32(object(4) + GO_FLAGS) & GO_NODE_HIDDEN, 0u);
    EXPECT_EQ(read_u32(object(6) + GO_FLAGS) & GO_NODE_HIDDEN, 0u);
    EXPECT_EQ(read_f64(object(9) + GO_X), 1234.0);  // not in use
    EXPECT_EQ(read_f64(object(1) + GO_X), 90.0);    // the tie goes to point 1
    // The saved yaw of 0x900 comes back as 0x100, one turn of 0x800 less.
    EXPECT_EQ(read_u32(object(1) + OBJECT_YAW), 0x100u);
    // The node receives the chosen point as whole numbers, in step with the object's own position.
    EXPECT_EQ(moved, (std::vector<uint32_t>{90, 0, 0}));
    EXPECT_EQ(camera_posts, 1);

    // A last index above 15 reads no point past the sixteenth.
    write_u32(region + REGION_LAST_POINT, 0x7FFFFFFF);
    // Returning at all is the main evidence: 2^31 points of 12 bytes would reach far beyond a
    // 32-bit address space. The stack pointer must also be back where it was before the call.
    EXPECT_EQ(call_lifted(0x41B208, {}).esp, call_lifted(0x41B208, {}).call_esp);
    // Scene switch kind 3: nothing changes.
    write_u32(PROJECT + PROJECT_SWITCH_KIND, 3);
    write_f64(object(1) + GO_X, -7.0);
    call_lifted(0x41B208, {});
    EXPECT_EQ(read_f64(object(1) + GO_X), -7.0);
}

// 0x41B620 steps the index back from 1 to 0 and restores that record's place into the project.
// Chopping goes toward zero: -12.7 becomes -12, where rounding down would give -13, and health
// 55.9 becomes 55.
TEST_F(Snapshots, TheStackRestoreChopsTheStartPosition) {
    at("Mill");
    write_f64(object(1) + GO_X, -12.7);
    write_f32(object(1) + OBJECT_HEALTH, 55.9f);
    call_lifted(0x41AEC0, {});
    at("Elsewhere");
    call_lifted(0x41B620, {});
    EXPECT_EQ(place_snapshot_index.get(), 0u);
    EXPECT_EQ(guest_string(PROJECT), "Mill");
    EXPECT_EQ(read_i32(PROJECT + PROJECT_START_X), -12);
    EXPECT_EQ(read_i32(PROJECT + PROJECT_ACTORS + 15 * PROJECT_ACTOR_SIZE + ACTOR_HEALTH), 55);
    // At index 0 nothing happens.
    write_i32(PROJECT + PROJECT_START_X, 1);
    // The start position set to 1 would turn into -12 again if the call used record 0 a second
    // time.
    call_lifted(0x41B620, {});
    EXPECT_EQ(place_snapshot_index.get(), 0u);
    EXPECT_EQ(read_i32(PROJECT + PROJECT_START_X), 1);
}

// The loader, with the runtime's file routines stood in for.
struct FakeFile {
    bool exists = true;
    uint32_t length = 0;
    std::string opened;
    std::vector<uint32_t> reads;
    int closes = 0;
    uint32_t body_answer = 0;  // what the body's read answers, 0: all it was asked
} file;
uint32_t stream_reads = 0;

class Loader : public Background {
  protected:
    void SetUp() override {
        Background::SetUp();
        file = FakeFile{};
        stream_reads = 0;
        put_guest_string(EXT_MAIN, ".Mdl");
        put_guest_string(EXT_PACKED, ".Col");
        put_guest_string(EXT_ENTRY, ".Stm");
        put_guest_string(EXT_NAMED, ".BIN");
        put_guest_string(DATA_PATH_SUFFIX, "DAT");
        put_guest_string(DATA_PATH_FORMAT, "%s%s");
        put_guest_string(0x49FF2C, "D:\\DATA\\");
        write_u32(0x4A0134, 0);
    }
    // Loads a name to DEST and checks the registers on each call. The limit goes in ebx; eax, ebx
    // and edx may change, while ecx, esi, edi and ebp must survive. The name in NAMES can be
    // rewritten by the loader, which tests read back.
    uint32_t load(const std::string& name, uint32_t limit = 0x1000) {
        put_guest_string(NAMES, name);
        const GuestCall c{.eax = NAMES, .edx = DEST, .ebx = limit, .ecx = 0xC0C0, .esi = 0x5151, .edi = 7, .ebp = 8};
        const GuestCall r = call_lifted(0x41C666, c);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EBX | CHANGES_EDX);
        return r.eax;
    }
    const StandIn open_{crt_open, [] {
        file.opened = guest_string(read_u32(guest().esp + 4));
        guest().eax = file.exists ? 5 : 0xFFFFFFFF;
        stand_in_return();
    }};
    const StandIn length_{crt_filelength, [] { guest().eax = file.length; stand_in_return(); }};
    const StandIn read_{crt_read, [] {
        file.reads.push_back(guest().ebx);
        // The first two reads fetch the header's two words, so the third is the body. Only that
        // one can be made to answer something other than the count asked for.
        guest().eax = file.reads.size() == 3 && file.body_answer ? file.body_answer : guest().ebx;
        stand_in_return();
    }};
    const StandIn close_{crt_close, [] { ++file.closes; guest().eax = 0; stand_in_return(); }};
};

TEST_F(Loader, AWholeFileStoresItsBodyAndAnswersItsLength) {
    file.length = 100;
    EXPECT_EQ(load("ship.x"), 100u);
    EXPECT_EQ(file.opened, "SHIP.X");
    EXPECT_EQ(guest_string(NAMES), "SHIP.X");
    // 4 + 4 header bytes and the remaining 92 add up to the 100 that the call answers.
    EXPECT_EQ(file.reads, (std::vector<uint32_t>{4, 4, 92}));
    EXPECT_EQ(file.closes, 1);
    EXPECT_EQ(resource_bytes_placed, 92u);  // the result counts the header too
    // A read that comes up short or fails placed what it read.
    for (const auto& [answer, placed] : {std::pair{50u, 50u}, {0xFFFFFFFFu, 0u}}) {
        // The answer stays 100 whatever the body's read returned; resource_bytes_placed carries
        // the difference. A failed read of -1 counts as 0 bytes placed.
        file = FakeFile{.length = 100, .body_answer = answer};
        EXPECT_EQ(load("ship.x"), 100u);
        EXPECT_EQ(resource_bytes_placed, placed) << answer;
    }

    // The length has to be below the limit, so an equal one is refused before the first read, yet
    // the file is still closed.
    file = FakeFile{.length = 0x1000};  // as long as the limit
    EXPECT_EQ(load("ship.x"), 0u);
    EXPECT_TRUE(file.reads.empty());
    EXPECT_EQ(file.closes, 1);
    EXPECT_EQ(resource_bytes_placed, 0u);

    // 5 bytes cannot hold the 8-byte header. The call answers 0, unlike the -1 for a file that
    // does not open.
    file = FakeFile{.length = 5};  // shorter than its header
    EXPECT_EQ(load("ship.x"), 0u);
    EXPECT_EQ(file.closes, 1);

    file = FakeFile{.exists = false};
    EXPECT_EQ(load("ship.x"), 0xFFFFFFFFu);
    EXPECT_EQ(resource_bytes_placed, 0u);
    EXPECT_EQ(load(""), 0u);
}

// The name is upper-cased before the suffix test, so .dat matches DAT and the data path goes in
// front. A name of two letters cannot hold the three of the suffix and opens as it is.
TEST_F(Loader, TheDataSuffixOpensUnderTheDataPath) {
    file.length = 20;
    EXPECT_EQ(load("maps\\town.dat"), 20u);
    EXPECT_EQ(file.opened, "D:\\DATA\\MAPS\\TOWN.DAT");
    EXPECT_EQ(load("at"), 20u);  // too short for the suffix test
    EXPECT_EQ(file.opened, "AT");
    // A path past 259 characters and a base name past 15 are refused.
    EXPECT_EQ(load(std::string(300, 'a') + ".dat"), 0xFFFFFFFFu);
    // The base name is taken out for the archive, so its limit is tested with stream loading on.
    // This one has 21 characters.
    stream_loading_enabled.set(1);
    EXPECT_EQ(load("a_very_long_base_name.Mdl"), 0xFFFFFFFFu);
    stream_loading_enabled.set(0);
}

TEST_F(Loader, TheStreamArchiveTakesItsExtensionsAsSpelled) {
    stream_loading_enabled.set(1);
    collision_mesh_loaded.set(0);
    const StandIn packed(stream_archive_read_packed, [] {
        ++stream_reads;
        // The reader receives the base name without its extension and in the caller's spelling.
        // The fake answers 0 for HULL and 64 for hull, which gives the test a failing and a
        // succeeding archive read.
        guest().eax = guest_string(guest().eax) == "HULL" ? 0 : 64;
        stand_in_return();
    });
    EXPECT_EQ(load("hull.Col"), 64u);
    EXPECT_EQ(resource_bytes_placed, 64u);  // an archive reader's result is what it placed
    EXPECT_EQ(collision_mesh_loaded.get(), 1u);
    EXPECT_EQ(guest_string(NAMES), "hull.Col");  // not upper-cased
    collision_mesh_loaded.set(0);
    EXPECT_EQ(load("HULL.Col"), 0u);  // the reader's 0 ends the call
    EXPECT_EQ(collision_mesh_loaded.get(), 0u);
    // Neither archive call fell back to a file, not even the one that failed.
    EXPECT_TRUE(file.opened.empty());
    // Another spelling goes on to the file.
    file.length = 12;
    // The extension .col differs from .Col in case, so the archive is passed over and the 12 comes
    // from the file; the reader's count stays at 2.
    EXPECT_EQ(load("hull.col"), 12u);
    EXPECT_EQ(stream_reads, 2u);
    stream_loading_enabled.set(0);
}

}  // namespace
