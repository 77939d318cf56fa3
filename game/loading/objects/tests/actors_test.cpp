// Actor files, the level loader's claims, clones and transfers.
#include <gtest/gtest.h>

#include <cstdio>

#include "game/loading/objects/tests/objects_fixture.h"

namespace {

// Runs the actor loader at 0x41DA7D and the level loader at 0x41DEB8 on guest memory and checks
// the object fields, globals and logged calls they leave. A test registers model handles and
// files, fills an actor entry, and then either names the target object through load_actor_direct
// or lets load_level claim one. The fakes append to one shared log, so a test with several loads
// clears it between them when order or absence matters. Object slots and entry fields also carry
// over between loads within a test, which is why the loops free the slots explicitly.
constexpr uint32_t NAME_BUFFER = TEST_SCRATCH + 0x300;

class ActorTest : public ObjectTest {
  protected:
    void SetUp() override {
        ObjectTest::SetUp();
        // The loaders read their scales from guest memory, so these values are inputs of the
        // tests; the expected results further down repeat them and must change with them.
        write_f64(ACTOR_ATTACK_FRAME_SCALE, 0.001);
        write_f32(ACTOR_MODEL_SCALE, 0.1f);
        write_f64(ACTOR_MOVE_FACTOR_SCALE, 0.01);
        write_f64(ACTOR_MOVE_SCALE, 0.3);
        write_f64(ACTOR_VALUE_SCALE, 0.7);
        write_f32(ACTOR_STRENGTH_SCALE, 0.3f);
        // Objects 0 and 1 as the scene set-up leaves them.
        write_u32(object_at(0) + OB_FLAGS, 0x13);
        write_u32(object_at(1) + OB_FLAGS, 0xC215);
    }
    // Only the name and the flags are written. An entry used twice in one test keeps its other
    // fields, such as the motion mode or attack strength of the previous round.
    uint32_t entry(uint32_t i, const std::string& model, uint32_t flags) {
        const uint32_t e = actor_entry(i);
        put_guest_string(e + AE_MODEL_NAME, model);
        write_u32(e + AE_FLAGS, flags | AE_IN_USE);
        return e;
    }
    // The location entry's call: entry 0 with the stream flag.
    uint32_t load_level(uint32_t e) {
        stream_loading_enabled.set(e == actor_entry(0) ? 1 : 0);
        // The result is the address of the claimed object, or 0 when no slot was free.
        return call(0x41DEB8, e).eax;
    }
    void load_actor_direct(uint32_t e, uint32_t object, uint32_t index, const std::string& name) {
        // The loader rewrites the extension inside this buffer, so each call starts from a cleared
        // one and a fresh copy of the path.
        for (uint32_t i = 0; i < 32; ++i) write_u8(NAME_BUFFER + i, 0);
        put_guest_string(NAME_BUFFER, name);
        call(0x41DA7D, e, object, NAME_BUFFER, index);
    }
};

TEST_F(ActorTest, LoadActorOpensBothArchivesBeforeTheModel) {
    add_file("D:\\DATA\\HERO.DSN");
    add_file("D:\\DATA\\HERO.DAN");
    // The handle is registered under .3DC although the entry says .MDL, because the loader
    // replaces the extension before loading.
    calls.handles["MODELS3D\\HERO.3DC"] = 0x40000;
    const uint32_t e = entry(3, "HERO.MDL", AE_ANIMATED);
    stream_loading_enabled.set(1);
    load_actor_direct(e, object_at(5), 5, "MODELS3D\\HERO.MDL");
    const std::vector<std::string> order = {"stream D:\\DATA\\HERO.DSN", "archive D:\\DATA\\HERO.DAN",
                                            "load MODELS3D\\HERO.3DC",  "close_if_no_entries",
                                            "attach 40000 0",           "named_blocks",
                                            "model_set HERO.MDL",       "action 0",
                                            "commit_animation",         "release"};
    // Only neighbouring pairs are compared, so other calls may be logged in between without
    // failing the test.
    for (size_t i = 1; i < order.size(); ++i) EXPECT_LT(position(order[i - 1]), position(order[i])) << order[i];
    EXPECT_EQ(read_u32(object_at(5) + OB_MODEL), 0x40000u);
    EXPECT_EQ(read_u32(object_at(5) + OB_ACTOR_ENTRY), e);
    EXPECT_EQ(read_u32(object_at(5) + OB_COLLISION_MESH), 0u);
    EXPECT_TRUE(read_u32(object_at(5) + OB_FLAGS) & OB_ANIMATED);
    // The flag survives because the .DSN file exists; the next test shows it cleared when there is
    // none.
    EXPECT_EQ(stream_loading_enabled.get(), 1u);
    EXPECT_EQ(guest_string(NAME_BUFFER), "MODELS3D\\HERO.3DC");
}

TEST_F(ActorTest, MissingArchivesAreNoErrorAndTheStreamFlagClears) {
    calls.handles["MODELS3D\\BOX.3DC"] = 0x40000;
    const uint32_t e = entry(3, "BOX.X", 0);
    stream_loading_enabled.set(1);
    load_actor_direct(e, object_at(5), 5, "MODELS3D\\BOX.X");
    EXPECT_EQ(stream_loading_enabled.get(), 0u);
    // The whole log is compared: no archive is opened, and without the animated flag there is no
    // model set, action or animation commit either.
    EXPECT_EQ(calls.events, (std::vector<std::string>{"load MODELS3D\\BOX.3DC", "close_if_no_entries",
                                                      "attach 40000 0", "named_blocks", "release"}));
    EXPECT_FALSE(read_u32(object_at(5) + OB_FLAGS) & OB_ANIMATED);
}

TEST_F(ActorTest, ArchivesThatDoNotOpenEndTheGame) {
    add_file("D:\\DATA\\HERO.DSN");
    calls.stream_answer = 0;
    const uint32_t e = entry(3, "HERO.MDL", 0);
    load_actor_direct(e, object_at(5), 5, "MODELS3D\\HERO.MDL");
    EXPECT_EQ(calls.fatal_text, "bad stream");
    EXPECT_EQ(calls.fatal_code, 999u);
    // The stop comes before the model load, so a failed archive leaves no half-loaded model
    // behind.
    EXPECT_FALSE(logged("load MODELS3D\\HERO.3DC"));

    // A new log also restores the stream answer. The .DSN file has to go as well, so that the
    // second half reaches the .DAN archive alone.
    calls = CallLog{};
    fake.files.clear();
    add_file("D:\\DATA\\HERO.DAN");
    calls.archive_answer = 0;
    load_actor_direct(e, object_at(5), 5, "MODELS3D\\HERO.MDL");
    EXPECT_EQ(calls.fatal_text, "bad archive");
    EXPECT_FALSE(logged("load MODELS3D\\HERO.3DC"));
}

TEST_F(ActorTest, AModelThatDoesNotLoadQuotesTheStoredName) {
    // No handle is registered for GONE.3DC, so the load yields -1. The message quotes the entry's
    // name with its own extension, not the rewritten path.
    const uint32_t e = entry(3, "GONE.ABC", 0);
    load_actor_direct(e, object_at(5), 5, "MODELS3D\\GONE.ABC");
    EXPECT_EQ(calls.fatal_text, "cannot load actor GONE.ABC");
    EXPECT_EQ(read_u32(object_at(5) + OB_MODEL), 0xFFFFFFFFu);
    EXPECT_EQ(calls.events.back(), "fatal");
    // A name without a '.' names no files: the same stop, nothing probed.
    calls = CallLog{};
    // The counter is zeroed to show that not even a file probe happens when there is no extension
    // to replace.
    fake.create_calls = 0;
    const uint32_t f = entry(4, "NODOT", 0);
    load_actor_direct(f, object_at(6), 6, "MODELS3D\\NODOT");
    EXPECT_EQ(calls.events, (std::vector<std::string>{"fatal"}));
    EXPECT_EQ(calls.fatal_text, "cannot load actor NODOT");
    EXPECT_EQ(fake.create_calls, 0u);
}

TEST_F(ActorTest, ObjectTwoLoadsTheCollisionMesh) {
    // Object index 2 is what asks for the second file: the same base name with .3DI, loaded as the
    // collision mesh.
    calls.handles["MODELS3D\\TOWN.3DC"] = 0x40000;
    calls.handles["MODELS3D\\TOWN.3DI"] = 0x50000;
    const uint32_t e = entry(0, "TOWN.3DC", 0);
    collision_mesh_loaded.set(0);
    load_actor_direct(e, object_at(2), 2, "MODELS3D\\TOWN.3DC");
    EXPECT_EQ(read_u32(object_at(2) + OB_COLLISION_MESH), 0x50000u);
    EXPECT_LT(position("load MODELS3D\\TOWN.3DI"), position("add_mesh 50000"));
    EXPECT_LT(position("add_mesh 50000"), position("extra_mesh 50000"));
    EXPECT_LT(position("extra_mesh 50000"), position("named_blocks"));
    EXPECT_EQ(collision_mesh_loaded.get(), 1u);
    // Without its mesh: -1, the warning, the flag as it was.
    calls = CallLog{};
    // Only the model is registered again, so the mesh load fails. That is a warning, not a fatal
    // stop, and the -1 must not reach add_mesh.
    calls.handles["MODELS3D\\TOWN.3DC"] = 0x40000;
    collision_mesh_loaded.set(0);
    load_actor_direct(e, object_at(2), 2, "MODELS3D\\TOWN.3DC");
    EXPECT_EQ(read_u32(object_at(2) + OB_COLLISION_MESH), 0xFFFFFFFFu);
    EXPECT_EQ(fake.out, "no collision mesh\r\n");
    EXPECT_EQ(collision_mesh_loaded.get(), 0u);
    EXPECT_FALSE(logged("add_mesh FFFFFFFF"));
}

TEST_F(ActorTest, AnimatedRepeatsAreClonedWithTheirAnimationState) {
    calls.handles["MODELS3D\\HERO.3DC"] = 0x40000;
    // The extensions differ on purpose: both names lead to HERO.3DC, and that is enough for the
    // second entry to be cloned from the first.
    const uint32_t e1 = entry(1, "HERO.MDL", AE_ANIMATED), e2 = entry(2, "HERO.ABC", AE_ANIMATED);
    const uint32_t a = load_level(e1);
    EXPECT_EQ(a, object_at(3));
    // These values are planted in the source after its load, so finding them in the second object
    // proves they were copied and not set up anew.
    write_u32(a + OB_CLIP, 0x70001);
    write_u32(a + OB_FRAME_RATE, 0x3F99999A);
    write_u32(a + OB_NEXT_FRAME_COUNT, 17);
    write_u32(a + OB_FLAGS, read_u32(a + OB_FLAGS) | OB_HIDDEN);
    // With the log cleared, the indices below count from the first call of the second load.
    calls.events.clear();
    const uint32_t b = load_level(e2);
    EXPECT_EQ(b, object_at(4));
    EXPECT_FALSE(logged("load MODELS3D\\HERO.3DC"));
    EXPECT_EQ(calls.events[0], "clone 40000");
    EXPECT_EQ(calls.events[1], "attach 900000 0");
    EXPECT_EQ(calls.events[2], "show 900000");  // the source was hidden
    EXPECT_EQ(calls.events[3], "share");
    EXPECT_EQ(read_u32(b + OB_MODEL), 0x900000u);
    EXPECT_EQ(read_u32(b + 0x158), 5u);
    EXPECT_EQ(read_u32(b + OB_CLIP), 0x70001u);
    EXPECT_EQ(read_u32(b + OB_FRAME_RATE), 0x3F99999Au);
    EXPECT_EQ(read_u32(b + OB_NEXT_FRAME_COUNT), 17u);
    // The animation state comes from the source, but the clone points to its own entry.
    EXPECT_EQ(read_u32(b + OB_ACTOR_ENTRY), e2);
    EXPECT_TRUE(read_u32(b + OB_FLAGS) & OB_ANIMATED);
}

TEST_F(ActorTest, ClonesOnlyOfAnimatedSourcesOfTheSameCase) {
    calls.handles["MODELS3D\\HERO.3DC"] = 0x40000;
    // Two handles that differ only in letter case let the log tell which model was really loaded.
    calls.handles["MODELS3D\\hero.3DC"] = 0x41000;
    load_level(entry(1, "HERO.MDL", AE_ANIMATED));
    // Not animated itself: a copy of the model only, no clone source.
    const uint32_t b = load_level(entry(2, "HERO.MDL", 0));
    EXPECT_TRUE(logged("clone 40000"));
    EXPECT_FALSE(logged("share"));
    EXPECT_FALSE(read_u32(b + OB_FLAGS) & OB_ANIMATED);
    // Letter case counts.
    calls.events.clear();
    load_level(entry(3, "hero.MDL", AE_ANIMATED));
    EXPECT_TRUE(logged("load MODELS3D\\hero.3DC"));
    // A source with entry bit 0x0800 is no source.
    calls.handles["MODELS3D\\BOX.3DC"] = 0x42000;
    const uint32_t k = load_level(entry(4, "BOX.X", AE_ANIMATED | 0x0800));
    // The bit marks the object and also keeps it from being animated, although the entry asks for
    // that; a later animated BOX therefore loads its own model.
    EXPECT_TRUE(read_u32(k + OB_FLAGS2) & OB2_NO_CLONE_SOURCE);
    EXPECT_FALSE(read_u32(k + OB_FLAGS) & OB_ANIMATED);
    calls.events.clear();
    load_level(entry(5, "BOX.X", AE_ANIMATED));
    EXPECT_TRUE(logged("load MODELS3D\\BOX.3DC"));
    // Entry 0 takes object 2 and is never a clone.
    calls.events.clear();
    EXPECT_EQ(load_level(entry(0, "HERO.MDL", AE_ANIMATED)), object_at(2));
    EXPECT_TRUE(logged("load MODELS3D\\HERO.3DC"));
}

TEST_F(ActorTest, ClaimsStartAtThreeWithoutTheStreamFlag) {
    // Slots 3 to 31 are taken while object 2 stays free, so the 0 returned shows that slot 2 is
    // not offered. The empty log shows that a full table is no fatal error.
    for (uint32_t i = 3; i < 32; ++i) write_u32(object_at(i) + OB_FLAGS, 0x11);
    EXPECT_EQ(load_level(entry(1, "A.B", 0)), 0u);
    EXPECT_EQ(read_u32(object_at(2) + OB_FLAGS), 0u);
    EXPECT_TRUE(calls.events.empty());
}

TEST_F(ActorTest, UntransferredValuesKeepTheDefaults) {
    calls.handles["MODELS3D\\A.3DC"] = 0x40000;
    const uint32_t e = entry(1, "A.B", 0);
    write_i32(e + AE_X, -7001);
    write_i32(e + AE_Y, 250);
    // 2000000001 has no exact f32 form, so this comparison would fail if the position passed
    // through a float on its way to the f64 field.
    write_i32(e + AE_Z, 2000000001);
    write_u32(e + AE_HEADING, 5000);
    write_u32(e + AE_FIRST_REGION, 6);
    const uint32_t o = load_level(e);
    EXPECT_EQ(read_f64(o + OB_X), -7001.0);
    EXPECT_EQ(read_f64(o + OB_Z), 2000000001.0);
    // The heading is stored as given, even beyond the 4096 angles of a turn.
    EXPECT_EQ(read_u32(o + OB_HEADING), 5000u);
    // From here on the entry's fields were left unwritten, and the loader supplies its own values
    // in their place.
    EXPECT_EQ(read_f32(o + OB_HEALTH), 100.0f);
    EXPECT_EQ(read_f32(o + OB_ENERGY), 10.0f);
    EXPECT_EQ(read_f32(o + OB_ATTACK_STRENGTH), 20.0f);
    EXPECT_EQ(read_u32(o + OB_SIZE), 135u);
    EXPECT_EQ(read_u32(o + OB_NOTICE_DISTANCE), 50000u);
    EXPECT_EQ(read_u32(o + OB_NEIGHBOUR_RANGE), 2000u);
    EXPECT_EQ(read_f32(o + OB_MOVE_FACTOR), 1.0f);
    EXPECT_EQ(read_u32(o + OB_ENTRY_VALUE), 1000u);
    EXPECT_EQ(read_u32(o + OB_ACTION_CHANCE), 16u);
    EXPECT_EQ(read_u32(o + OB_ATTACK_CHANCE), 20u);
    EXPECT_EQ(read_f64(o + OB_WEIGHT), 80.0);
    EXPECT_EQ(read_f32(o + OB_MOVE_SCALE), 0.0f);
    EXPECT_EQ(read_f32(o + OB_ATTACK_FRAME), 0.0f);
    EXPECT_EQ(read_u32(o + OB_ACTION_RATE), 0u);
    EXPECT_EQ(read_u32(o + OB_MOTION_MODE), 1u);
    EXPECT_EQ(read_f32(o + OB_MOVE_SPEED), 16.0f);
    EXPECT_EQ(read_u32(o + OB_FIRST_REGION), 6u);
    // The speed bit is set even though the speed of 16 is the default and not the entry's.
    EXPECT_EQ(read_u32(o + OB_FLAGS), 0x11u | OB_MOVE_SPEED_SET);
    // The object's name is the model name cut at the dot.
    EXPECT_EQ(guest_string(o + OB_NAME), "A");
    EXPECT_EQ(calls.events.back(), "rules " + [o] {
        char b[16];
        std::snprintf(b, sizeof b, "%X", o);
        return std::string(b);
    }());
}

TEST_F(ActorTest, TheEntrysValuesAndTheirScales) {
    calls.handles["MODELS3D\\A.3DC"] = 0x40000;
    // Three nodes make the scale calls countable, one for each handle from 0x40000 to 0x40002.
    calls.node_count = 3;
    const uint32_t e = entry(1, "A.B", 0);
    const std::pair<uint32_t, int32_t> values[] = {
        {AE_MOVE_SPEED, 37},  {AE_ACTION_RATE, 64},   {AE_ATTACK_FRAME, 333},   {AE_SCALE, 13},
        {AE_MOVE_FACTOR, 91}, {AE_SIZE, 200},         {AE_NOTICE_DISTANCE, 7000}, {AE_NEIGHBOUR_RANGE, 900},
        {AE_HEALTH, 35},      {AE_ENERGY, -3},        {AE_WEIGHT, 11},          {AE_MOVE_SCALE, 7},
        {AE_VALUE, 333},      {AE_ACTION_CHANCE, 4},  {AE_ATTACK_CHANCE, 5},
    };
    for (const auto& [field, v] : values) write_i32(e + field, v);
    put_guest_string(e + AE_DATA_FILE, "A.DAT");
    const uint32_t o = load_level(e);
    EXPECT_EQ(read_f32(o + OB_MOVE_SPEED), 37.0f);
    EXPECT_EQ(read_u32(o + OB_ACTION_RATE), 64u);
    EXPECT_TRUE(read_u32(o + OB_FLAGS) & OB_ACTION_RATE_SET);
    EXPECT_EQ(read_f32(o + OB_ATTACK_FRAME), static_cast<float>(333 * 0.001));
    EXPECT_EQ(read_f32(o + OB_MOVE_FACTOR), static_cast<float>(91 * 0.01));
    EXPECT_EQ(read_u32(o + OB_SIZE), 200u);
    EXPECT_EQ(read_u32(o + OB_NOTICE_DISTANCE), 7000u);
    EXPECT_EQ(read_u32(o + OB_NEIGHBOUR_RANGE), 900u);
    EXPECT_EQ(read_f32(o + OB_HEALTH), 35.0f);
    // A negative energy is taken as it is and does not fall back to the default of 10.
    EXPECT_EQ(read_f32(o + OB_ENERGY), -3.0f);
    EXPECT_EQ(read_f64(o + OB_WEIGHT), 11.0);
    EXPECT_EQ(read_f32(o + OB_MOVE_SCALE), static_cast<float>(7 * 0.3));
    EXPECT_EQ(read_i32(o + OB_ENTRY_VALUE), 233);  // 333 x 0.7 = 233.1
    EXPECT_EQ(read_u32(o + OB_ACTION_CHANCE), 4u);
    EXPECT_EQ(read_u32(o + OB_ATTACK_CHANCE), 5u);
    // One scale call per node, the factor rounded to f32 from 13 x f32(0.1).
    char line[64];
    const float factor = static_cast<float>(13.0 * static_cast<double>(0.1f));
    for (uint32_t i = 0; i < 3; ++i) {
        // Nine significant digits tell any two f32 values apart, so a factor with different
        // rounding gives a different line.
        std::snprintf(line, sizeof line, "scale %X %.9g %.9g %.9g", 0x40000 + i, factor, factor, factor);
        EXPECT_TRUE(logged(line)) << line;
    }
    // The mount nodes have to be looked up before the entry's data file is read.
    EXPECT_LT(position("mounts " + std::string([o] {
                           char b[16];
                           std::snprintf(b, sizeof b, "%X", o);
                           return std::string(b);
                       }())),
              position("data_file A.DAT"));
}

TEST_F(ActorTest, AttackStrengthBounds) {
    calls.handles["MODELS3D\\A.3DC"] = 0x40000;
    // Strengths up to 256, negative ones included, are stored unchanged. From 257 to 512 they are
    // scaled, 257 giving about 77.1, and from 513 on the result is fixed at 100000.
    const std::pair<int32_t, float> cases[] = {
        {256, 256.0f}, {257, static_cast<float>(257.0 * static_cast<double>(0.3f))},
        {512, static_cast<float>(512.0 * static_cast<double>(0.3f))}, {513, 100000.0f}, {-5, -5.0f}};
    for (const auto& [v, expected] : cases) {
        SCOPED_TRACE(v);
        // Freeing the slots lets each round claim object 3 again instead of working through the
        // table.
        for (uint32_t i = 3; i < 32; ++i) write_u32(object_at(i) + OB_FLAGS, 0);
        const uint32_t e = entry(1, "A.B", 0);
        write_i32(e + AE_ATTACK_STRENGTH, v);
        EXPECT_EQ(read_f32(load_level(e) + OB_ATTACK_STRENGTH), expected);
    }
}

TEST_F(ActorTest, MotionModesAndFlagBits) {
    calls.handles["MODELS3D\\A.3DC"] = 0x40000;
    // Given mode 6 ends as mode 3 and 5 as mode 1, each with the wide bit, while only a given 3
    // sets the mode-3 flag and the starting fall. Since the rounds reuse one object, the zeros
    // after a set bit also show that the loader resets those fields.
    struct Case {
        uint32_t given, mode, flags_mode3, flags2_wide;
        uint16_t motion;
    } cases[] = {{6, 3, 0, OB2_WIDE, 0}, {3, 3, OB_MODE3, 0, OB_START_FALL}, {5, 1, 0, OB2_WIDE, 0},
                 {4, 4, 0, 0, 0},        {0, 1, 0, 0, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.given);
        for (uint32_t i = 3; i < 32; ++i) write_u32(object_at(i) + OB_FLAGS, 0);
        const uint32_t e = entry(1, "A.B", 0);
        write_u32(e + AE_MOTION_MODE, k.given);
        const uint32_t o = load_level(e);
        EXPECT_EQ(read_u32(o + OB_MOTION_MODE), k.mode);
        EXPECT_EQ(read_u32(o + OB_FLAGS) & OB_MODE3, k.flags_mode3);
        EXPECT_EQ(read_u32(o + OB_FLAGS2) & OB2_WIDE, k.flags2_wide);
        EXPECT_EQ(read_u16(o + OB_MOTION_FLAGS), k.motion);
    }
    // Every entry bit but 0x0002, 0x0100 and 0x4000 sets its object bit.
    for (uint32_t i = 3; i < 32; ++i) write_u32(object_at(i) + OB_FLAGS, 0);
    // The mask works out to 0xB6FD: bit 0x0800 is left to the clone-source test. Entry 1 still
    // holds motion mode 0 from the last case, so a different last case could add bits to the sums
    // below.
    const uint32_t o = load_level(entry(1, "A.B", 0xBEFD & ~0x0800u));
    EXPECT_EQ(read_u32(o + OB_FLAGS), 0x11u | OB_MOVE_SPEED_SET | 0x2000 | 0x1000000 | 0x8000000);
    EXPECT_EQ(read_u32(o + OB_FLAGS2), 0x2u | 0x8 | 0x10 | 0x100 | 0x1000 | 0x20000 | 0x40000 | 0x20000000);
    EXPECT_FALSE(logged("particles 0"));
    for (uint32_t i = 3; i < 32; ++i) write_u32(object_at(i) + OB_FLAGS, 0);
    calls.events.clear();
    const uint32_t p = load_level(entry(1, "A.B", AE_PARTICLES));
    char b[32];
    std::snprintf(b, sizeof b, "particles %X", p);
    EXPECT_TRUE(logged(b));
}

TEST_F(ActorTest, AModelNameThatOverrunsThePathEndsTheGame) {
    const uint32_t e = entry(1, "ABCDEFGHIJKLMNOPQRSTU.XYZ", 0);  // 9 + 25 characters
    load_level(e);
    // Fatal is the only event, so the length is rejected before any file or model is touched, and
    // the message still quotes the full name.
    EXPECT_EQ(calls.events, (std::vector<std::string>{"fatal"}));
    EXPECT_EQ(calls.fatal_text, "cannot load actor ABCDEFGHIJKLMNOPQRSTU.XYZ");
}

}  // namespace

namespace {

TEST_F(ObjectTest, TemplateCopiesAreOfferedToTheGpuPath) {
    calls.handles["MODELS3D\\A.3DC"] = 0x40000;
    // The creation call at 0x41D624 uses the name with its own extension, while the level loader
    // turns it into .3DC; hence two keys for one handle.
    calls.handles["MODELS3D\\A.B"] = 0x40000;
    put_guest_string(OBJECT_NAME, "A.B");
    call(0x41D624, OBJECT_NAME, 0);
    put_guest_string(actor_entry(1) + AE_MODEL_NAME, "A.B");
    write_u32(actor_entry(1) + AE_FLAGS, 1);
    call(0x41DEB8, actor_entry(1));
    using Copy = CallLog::Copy;
    // The first two copies come from the creation call and the last two from the level load, in
    // call order. The failure texts are copied up front, although both models have handles.
    EXPECT_EQ(calls.copies, (std::vector<Copy>{{0x41D64A, CREATE_PATH_TEMPLATE, 8, 4},
                                               {0x41D65D, CREATE_FAILURE_TEMPLATE, 32, 4},
                                               {0x41DEE0, ACTOR_PATH_TEMPLATE, 8, 4},
                                               {0x41DAB2, ACTOR_FAILURE_TEMPLATE, 32, 4}}));
}

}  // namespace
