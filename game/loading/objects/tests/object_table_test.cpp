// The record's reset, the table's clear and unload, the editor's capture
// and object creation.
#include <gtest/gtest.h>

#include "game/engine3d/engine3d.h"
#include "game/loading/objects/tests/objects_fixture.h"

namespace {

constexpr uint32_t RECORD = TEST_SCRATCH + 0x2000;

TEST_F(ObjectTest, ResetGivesTheDefaultsAndZeroElsewhere) {
    // The 0xAA fill makes a field that the reset skips show up as 0xAAAAAAAA instead of passing as
    // zero.
    for (uint32_t i = 0; i < OB_RECORD_SIZE; ++i) write_u8(RECORD + i, 0xAA);
    write_u8(RECORD + OB_RECORD_SIZE, 0x5C);  // the byte after the record
    const GuestCall r = call(0x41CB77, RECORD);
    EXPECT_EQ(r.eax, RECORD);
    // Keys are byte offsets into the record and values are raw 32-bit words, so floating-point
    // defaults appear as bit patterns. The pair at 0x250 and 0x254 is one double: 0x40540000 in
    // the high word over a zero low word is 80.0, which the OB_WEIGHT check reads back whole.
    const std::map<uint32_t, uint32_t> defaults = {
        {0xFC, 0xFFFFFFFF}, {0x34, 1},          {0x38, 0x42C80000}, {0x3C, 0x41200000}, {0x40, 0x42C80000},
        {0x178, 0x3FC00000}, {0xE4, 1},         {0x118, 2000},      {0x114, 50000},     {0x10C, 135},
        {0x110, 160},        {0xB4, 0xFFFFFFFF}, {0xB8, 0xFFFFFFFF}, {0x250, 0},         {0x254, 0x40540000},
        {0x48, 0x41A00000},  {0x188, 1000},     {0x190, 16},        {0x194, 20},        {0x180, 0x3F800000}};
    // The whole record is walked, so a word missing from the map must be zero. A new default
    // therefore has to be added to the map, or this loop fails at its offset.
    for (uint32_t off = 0; off < OB_RECORD_SIZE; off += 4) {
        const auto it = defaults.find(off);
        EXPECT_EQ(read_u32(RECORD + off), it == defaults.end() ? 0u : it->second) << std::hex << off;
    }
    EXPECT_EQ(read_f64(RECORD + OB_WEIGHT), 80.0);
    EXPECT_EQ(read_u8(RECORD + OB_RECORD_SIZE), 0x5C);
}

TEST_F(ObjectTest, ClearFreesEveryRecordAndKeepsTheRest) {
    for (uint32_t i = 0; i < 32; ++i) {
        // The values run 0x11, 0x12, 0x13 and so on, so records with bit 0 set alternate with
        // records where it is clear. The clear has to zero both kinds.
        write_u32(object_at(i) + OB_FLAGS, 0x11 + i);
        write_f64(object_at(i) + OB_Y, 3.3);
        write_u32(object_at(i) + OB_MODEL, 0x10000 * i);
    }
    call(0x41CA7D, 0);
    for (uint32_t i = 0; i < 32; ++i) {
        EXPECT_EQ(read_u32(object_at(i) + OB_FLAGS), 0u);
        EXPECT_EQ(read_f64(object_at(i) + OB_Y), 0.0);
        // The model handle outlives the clear, which shows that only part of the record is wiped.
        EXPECT_EQ(read_u32(object_at(i) + OB_MODEL), 0x10000 * i);
    }
    EXPECT_TRUE(calls.events.empty());
}

std::vector<uint32_t> unloaded;
void record_unload() {
    unloaded.push_back(guest().eax);
    guest().eax = 0;
    stand_in_return();
}

TEST_F(ObjectTest, UnloadReleasesTheModelsOfRecordsInUse) {
    unloaded.clear();
    const StandIn s(unload_model, record_unload);
    // Bit 0 marks a record in use. Record 0 gets no model here, yet a 0 is expected first in the
    // list: a zero handle is passed to unload_model as well.
    write_u32(object_at(0) + OB_FLAGS, 0x13);
    write_u32(object_at(4) + OB_FLAGS, 0x211);
    write_u32(object_at(4) + OB_MODEL, 0x40000);
    write_u32(object_at(5) + OB_FLAGS, 0x210);  // free
    write_u32(object_at(5) + OB_MODEL, 0x50000);
    call(0x41CB0C, 0);
    // The handles arrive in table order, and 0x50000 is absent because record 5 has bit 0 clear.
    EXPECT_EQ(unloaded, (std::vector<uint32_t>{0, 0x40000}));
    EXPECT_EQ(read_u32(object_at(4) + OB_FLAGS), 0u);
    // A free record is passed over entirely, so its stale flags stay, unlike in the clear, which
    // zeroes them.
    EXPECT_EQ(read_u32(object_at(5) + OB_FLAGS), 0x210u);
}

// The offset is record 1 minus record 2, each chopped toward zero first. For x, 10.7 gives 10 and
// -0.5 gives 0, so the result is 10; subtracting first would give 11.2 and then 11. For y, -300 -
// 100 is -400, where the other order gives -401.
TEST_F(ObjectTest, CaptureTruncatesEachCoordinateBeforeTheDifference) {
    write_f64(object_at(1) + OB_X, 10.7);
    write_f64(object_at(2) + OB_X, -0.5);
    write_f64(object_at(1) + OB_Y, -300.9);
    write_f64(object_at(2) + OB_Y, 100.99);
    write_f64(object_at(1) + OB_Z, 2147483000.6);
    write_f64(object_at(2) + OB_Z, -1000.2);
    write_u32(object_at(1) + OB_HEADING, 5000);
    call(0x41C9DD, 0);
    EXPECT_EQ(captured_offset_x.get(), 10);
    EXPECT_EQ(captured_offset_y.get(), -400);
    EXPECT_EQ(captured_offset_z.get(), static_cast<int32_t>(2147483000u + 1000u));  // 32-bit wrap
    EXPECT_EQ(captured_heading.get(), 5000u);
    // Nothing is asserted here directly; the fixture's call still checks that the registers and
    // the stack pointer come back as they should.
    call(0x41C9B9, 7);  // the empty hook
}

// Plants a start position, a heading and the two scale constants, and registers a handle for A.B,
// so a test can create that object without the load failing.
class CreateTest : public ObjectTest {
  protected:
    void SetUp() override {
        ObjectTest::SetUp();
        write_f64(LOCATION_MOVE_SCALE, 0.3);
        write_f64(LOCATION_MOVE_FACTOR, 0.01);
        write_i32(PROJECT + PJ_START_X, -70001);
        write_i32(PROJECT + PJ_START_Y, 250);
        write_i32(PROJECT + PJ_START_Z, 33);
        write_u32(PROJECT + PJ_START_HEADING, 1234);
        calls.handles["MODELS3D\\A.B"] = 0x20000;
    }
    // Passes the guest address of the name in eax and the flags in edx. The result is the new
    // record's address, or 0 when the table is full.
    uint32_t create(const std::string& name, uint32_t flags) {
        put_guest_string(OBJECT_NAME, name);
        return call(0x41D624, OBJECT_NAME, flags).eax;
    }
};

TEST_F(CreateTest, TheSceneSetUpsTwoObjects) {
    write_u32(PROJECT + PJ_MOTION_MODE, 3);
    calls.handles["MODELS3D\\ABC.XYZ"] = 0x30000;
    // With flag 2 no model is loaded and no archive is probed, so the record keeps a zero handle.
    // The stem ends at the dot, and the motion mode stays 1 although the project asks for 3.
    EXPECT_EQ(create("CAM.", 0x2), object_at(0));
    const uint32_t o0 = object_at(0);
    EXPECT_EQ(read_u32(o0 + OB_FLAGS), 0x13u);
    EXPECT_EQ(read_u32(o0 + OB_MOTION_MODE), 1u);
    EXPECT_EQ(read_u32(o0 + OB_MODEL), 0u);
    EXPECT_EQ(guest_string(o0 + OB_NAME), "CAM");
    EXPECT_TRUE(calls.events.empty());
    EXPECT_EQ(fake.create_calls, 0u);

    const uint32_t o = create("ABC.XYZ", 0xC204);
    EXPECT_EQ(o, object_at(1));
    EXPECT_EQ(guest_string(o + OB_NAME), "ABC");
    // The given flags are kept and 0x11 is added: 0xC204 | 0x11 is 0xC215. OB_MODE3 comes from the
    // project's motion mode of 3.
    EXPECT_EQ(read_u32(o + OB_FLAGS), 0xC215u | OB_MODE3);
    EXPECT_EQ(read_u32(o + OB_MODEL), 0x30000u);
    EXPECT_EQ(calls.events.size(), 5u);
    EXPECT_EQ(calls.events[0], "load MODELS3D\\ABC.XYZ");
    EXPECT_EQ(calls.events[1], "close_if_no_entries");
    EXPECT_EQ(calls.events[2], "attach 30000 0");
    // Bit 2 of 0xC204 is set, so the object is moved to the project's start position. Its record
    // takes the same coordinates as doubles, along with the heading.
    EXPECT_TRUE(logged("position 30000 -70001 250 33"));
    EXPECT_EQ(read_f64(o + OB_X), -70001.0);
    EXPECT_EQ(read_u32(o + OB_HEADING), 1234u);
    // The single open attempt finds no file, and creation carries on without an archive.
    EXPECT_EQ(fake.create_calls, 1u);  // the .DAN probe
}

TEST_F(CreateTest, AnArchiveFileIsOpenedBeforeTheModel) {
    add_file("D:\\DATA\\ABC.DAN");
    calls.handles["MODELS3D\\ABC.XYZ"] = 0x30000;
    create("ABC.XYZ", 0);
    EXPECT_EQ(calls.events[0], "archive D:\\DATA\\ABC.DAN");
    EXPECT_EQ(calls.events[1], "load MODELS3D\\ABC.XYZ");
    EXPECT_FALSE(logged("position 30000 -70001 250 33"));  // no flag 4
    // The probe's own file handle is closed again; archive_open is given the path, not that
    // handle.
    EXPECT_EQ(fake.close_calls, 1u);

    // A fresh log also drops the planted model handles. That does no harm here, since a refused
    // archive stops the creation before the load.
    calls = CallLog{};
    calls.archive_answer = 0;
    create("ABC.XYZ", 0);
    EXPECT_EQ(calls.events, (std::vector<std::string>{"archive D:\\DATA\\ABC.DAN", "fatal_box"}));
    EXPECT_EQ(calls.fatal_text, "bad archive");
    EXPECT_EQ(calls.fatal_code, 999u);
}

TEST_F(CreateTest, AModelThatDoesNotLoadEndsTheGame) {
    create("NOPE.3DC", 0);
    // The failed load's 0xFFFFFFFF is already in the record when the fatal error is raised.
    EXPECT_EQ(read_u32(object_at(0) + OB_MODEL), 0xFFFFFFFFu);
    EXPECT_EQ(calls.fatal_text, "cannot create NOPE.3DC");
    EXPECT_EQ(calls.events.back(), "fatal");
}

TEST_F(CreateTest, NamesThatDoNotFit) {
    // The stem is cut to the name field; the file name stays whole.
    calls.handles["MODELS3D\\ABCDEFGHIJKLMN.X"] = 0x20000;
    const uint32_t o = create("ABCDEFGHIJKLMN.X", 0);
    // The 14-letter stem keeps its first 11 letters, and byte 11 holds the terminator.
    EXPECT_EQ(guest_string(o + OB_NAME), "ABCDEFGHIJK");
    EXPECT_EQ(read_u8(o + OB_NAME + 11), 0);
    EXPECT_EQ(fake.create_calls, 1u);
    // No extension: no archive is looked for.
    calls = CallLog{};
    // The file counters live outside the call log, so replacing the log does not reset them.
    fake.create_calls = 0;
    calls.handles["MODELS3D\\PLAIN"] = 0x20000;
    create("PLAIN", 0);
    EXPECT_EQ(fake.create_calls, 0u);
    EXPECT_EQ(calls.events[0], "load MODELS3D\\PLAIN");
    // A path past its 32 bytes: the failure message, nothing loaded.
    calls = CallLog{};
    const std::string long_name(150, 'Q');
    create(long_name + ".3DC", 0);
    EXPECT_EQ(calls.events, (std::vector<std::string>{"fatal"}));
    // The message is cut at 127 characters: 14 from "cannot create " and 113 from the name.
    EXPECT_EQ(calls.fatal_text.size(), 127u);
    EXPECT_EQ(calls.fatal_text.substr(0, 18), "cannot create QQQQ");
}

TEST_F(CreateTest, TheLocationsMotionModes) {
    struct Case {
        uint32_t given, mode, flags2, mode3;
    } cases[] = {{0, 1, 0, 0},      {3, 3, 0, OB_MODE3}, {4, 3, OB2_MODE4, OB_MODE3}, {5, 1, OB2_WIDE, 0},
                 {6, 3, OB2_WIDE, OB_MODE3}, {2, 2, 0, 0}, {7, 7, 0, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.given);
        // Frees the record taken by the previous case, so the next create starts from a reset one
        // and no flag carries over.
        call(0x41CA7D, 0);
        write_u32(PROJECT + PJ_MOTION_MODE, k.given);
        const uint32_t o = create("A.B", 0);
        EXPECT_EQ(read_u32(o + OB_MOTION_MODE), k.mode);
        EXPECT_EQ(read_u32(o + OB_FLAGS2), k.flags2);
        EXPECT_EQ(read_u32(o + OB_FLAGS) & OB_MODE3, k.mode3);
    }
}

TEST_F(CreateTest, TheLocationsSettings) {
    write_u32(PROJECT + PJ_FLICKER, 1);
    write_i32(PROJECT + PJ_MOVE_SPEED, 37);
    write_i32(PROJECT + PJ_ACTION_RATE, 64);
    write_i32(PROJECT + PJ_MOVE_SCALE, 7);
    write_i32(PROJECT + PJ_MOVE_FACTOR, 123);
    write_u8(PROJECT + PJ_OBJECT_BITS, 0x5);
    write_i32(PROJECT + PJ_SIZE, -7);
    write_i32(PROJECT + PJ_NEIGHBOUR_RANGE, 4500);
    const uint32_t o = create("A.B", 0);
    EXPECT_EQ(read_u32(o + OB_FLAGS), 0x11u | OB_FLICKER | OB_MOVE_SPEED_SET | OB_ACTION_RATE_SET);
    EXPECT_EQ(read_f32(o + OB_MOVE_SPEED), 37.0f);
    EXPECT_EQ(read_u32(o + OB_ACTION_RATE), 64u);
    // The product is formed in double and narrowed once, so the expected value must be computed
    // the same way to match exactly.
    EXPECT_EQ(read_f32(o + OB_MOVE_SCALE), static_cast<float>(7.0 * 0.3));
    EXPECT_EQ(read_f32(o + OB_MOVE_FACTOR), static_cast<float>(123.0 * 0.01));
    // The project's bits are stored three places up: 0x5 << 3 is 0x28.
    EXPECT_EQ(read_u32(o + OB_FLAGS3), 0x28u);
    EXPECT_EQ(read_i32(o + OB_SIZE), -7);
    // The ground offset is half the size, rounded toward zero: -7 gives -3, where an arithmetic
    // shift would give -4. The positive 7 further down gives 3 either way.
    EXPECT_EQ(read_i32(o + OB_GROUND_OFFSET), -3);
    EXPECT_EQ(read_u32(o + OB_NEIGHBOUR_RANGE), 4500u);
    call(0x41CA7D, 0);
    write_i32(PROJECT + PJ_SIZE, 7);
    const uint32_t p = create("A.B", 0);
    EXPECT_EQ(read_i32(p + OB_GROUND_OFFSET), 3);
}

TEST_F(CreateTest, AFullTableGivesZeroAndTouchesNothing) {
    // Bit 0 marks each record as taken, and the index in the higher bits makes each value
    // distinct, so a write to the wrong record would be seen.
    for (uint32_t i = 0; i < 32; ++i) write_u32(object_at(i) + OB_FLAGS, 0x1 | (i << 8));
    EXPECT_EQ(create("A.B", 0x4), 0u);
    for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(read_u32(object_at(i) + OB_FLAGS), 0x1 | (i << 8));
    EXPECT_TRUE(calls.events.empty());
    EXPECT_EQ(fake.create_calls, 0u);
    // A record with stale bits but bit 0 clear is free, and reset first.
    write_u32(object_at(9) + OB_FLAGS, 0xFFFE);
    write_u32(object_at(9) + OB_SIZE, 999);
    // Record 9 is the only free one. Its stale size of 999 has to give way to the reset's default
    // of 135.
    EXPECT_EQ(create("A.B", 0x2), object_at(9));
    EXPECT_EQ(read_u32(object_at(9) + OB_SIZE), 135u);
}

}  // namespace
