// The prefixed object: the search at location entry, the take-over meter
// and the two swaps.
#include <cmath>

#include "game/loading/items/tests/items_fixture.h"
#include "game/sound/sound.h"

namespace {

// Guest addresses handed to run(). The fixtures put the state in place first, since each routine
// works on guest memory and globals and not on arguments.
constexpr uint32_t FIND = 0x42CD33, UPDATE = 0x42CE4A, ENTER = 0x42D0AE, LEAVE = 0x42D239;

// Draws are served in order from here. at() throws once the script is used up, so a routine that
// draws more often than a test planned cannot pass unnoticed.
std::vector<uint32_t> rand_script;
size_t rand_calls = 0;
// The result goes into the guest's eax, where the calling code expects a return value;
// stand_in_return() comes last, as in the other replacements below.
void scripted_rand() {
    guest().eax = rand_script.at(rand_calls++);
    stand_in_return();
}
// One letter per swap in call order, so a test sees which swap ran and also how often.
std::vector<char> swaps;
void fake_enter() {
    swaps.push_back('E');
    stand_in_return();
}
void fake_leave() {
    swaps.push_back('L');
    stand_in_return();
}
void fake_sound() {
    guest().eax = 1;
    stand_in_return();
}

// The image's tuning constants, none exact in f32.
struct Tuning {
    // The doubles are planted as f64 and the two floats below as f32. A field moved from one group
    // to the other needs the matching write in plant(), or the routine would read bytes of the
    // wrong width.
    double smoothing = 0.3, rest = 110.3, upper_band = 0.5, down = 0.7, lower_band = 0.4, up = 0.9,
           trigger = 100.7, release = 120.1, upper = 250.7, pitch = 1.7, countdown = 3.3;
    float a = 2.3f, b = 7.1f;
};

class PrefixedTest : public ItemsTest {
  protected:
    void SetUp() override {
        ItemsTest::SetUp();
        // 256 draws cover ten damages of 24 draws within one test.
        rand_script.assign(256, 1000);  // a damage draws 24 for its four hit effects
        // The script, the counter and the log are globals and outlive a fixture object, so each
        // test has to reset them here.
        rand_calls = 0;
        swaps.clear();
        // The prefix is planted in upper case because the search upper-cases a name before it
        // compares.
        put_guest_string(PREFIXED_NAME_PREFIX, "GHO");
        plant(Tuning{});
        // Clearing all 32 records leaves the actors a test plants as the only candidates, and it
        // also starts the player's meter at 0.
        std::memset(guest_ptr(GAME_OBJECTS), 0, 32 * GAME_OBJECT_SIZE);
    }
    static void plant(const Tuning& t) {
        // The copy lets build_up() compute its expectation from the very values the guest sees; a
        // test that wrote a constant directly would leave the two apart.
        tuning = t;
        write_f64(JITTER_SMOOTHING, t.smoothing);
        write_f64(METER_REST_LIMIT, t.rest);
        write_f32(METER_INCREMENT_A, t.a);
        write_f32(METER_INCREMENT_B, t.b);
        write_f64(METER_UPPER_DEAD_BAND, t.upper_band);
        write_f64(METER_DOWN_RATE, t.down);
        write_f64(METER_LOWER_DEAD_BAND, t.lower_band);
        write_f64(METER_UP_RATE, t.up);
        write_f64(METER_TRIGGER, t.trigger);
        write_f64(METER_RELEASE, t.release);
        write_f64(METER_UPPER_TAKEOVER, t.upper);
        write_f64(PITCH_JITTER_FACTOR, t.pitch);
        write_f64(METER_COUNTDOWN_RATE, t.countdown);
    }
    // An actor record, shown, named.
    uint32_t actor(uint32_t i, const char* name, uint8_t a9 = DYNAMIC_ACTOR, uint8_t ab = 0) {
        // The record number sets x, so no two actors share a place: record 4 stands at 40.0.
        const uint32_t o = plant_object(i, 10.0 * i, 0.0, 0.0);
        put_guest_string(o + OBJ_NAME, name);
        write_u8(o + OBJ_FLAGS_A9, a9);
        write_u8(o + OBJ_FLAGS_AB, ab);
        return o;
    }
    // The meter is kept in the player's record, not in that of the prefixed object.
    static float meter() { return read_f32(PLAYER_OBJECT + OBJ_TAKEOVER_METER); }
    static void set_meter(float m) { write_f32(PLAYER_OBJECT + OBJ_TAKEOVER_METER, m); }
    static inline Tuning tuning;
    // As a member it is in place before SetUp() runs and stays for the whole test.
    const StandIn rand_{crt_rand, scripted_rand};
};

// Three near misses: a name without the prefix, one shorter than the prefix, and one that has it
// but not at the start. The old jitter and object set below must be overwritten even though
// nothing is found.
TEST_F(PrefixedTest, WithoutAMatchTheLocationHasNone) {
    actor(1, "hero");
    actor(4, "GH");
    actor(5, "xghoul");
    prefixed_object_jitter.set(5.5f);
    prefixed_object.set(0x1234);
    run(FIND);
    EXPECT_EQ(prefixed_object.get(), 0u);
    // Comparing the bits pins down +0.0; a float comparison would accept -0.0 as well.
    EXPECT_EQ(prefixed_object_jitter.as<uint32_t>().get(), 0u);  // 0.0
    // The meter and the draws stay as they are.
    const StandIn e(enter_prefixed_object, fake_enter), l(leave_prefixed_object, fake_leave);
    write_u8(PLAYER_OBJECT + OBJ_FLAGS_A8, 0x11);
    write_i32(PLAYER_OBJECT + OBJ_CURRENT_ACTION, 0x10);
    // With an object present these values would matter: 115 lies in the range that leaves, and 200
    // in the range that enters. Without one the update returns before it touches the meter.
    for (const float m : {0.0f, 2.0f, 115.0f, 200.0f}) {
        set_meter(m);
        run(UPDATE);
        EXPECT_EQ(meter(), m);
    }
    EXPECT_EQ(rand_calls, 0u);
    EXPECT_TRUE(swaps.empty());
}

// Records 0 to 3 each fail for a reason of their own: no prefix, the player's name, hidden, not a
// dynamic actor. Record 4 matches, and record 5 would match too but comes later.
TEST_F(PrefixedTest, TheFirstShownActorWithThePrefixIsTaken) {
    const uint32_t early = actor(0, "abc-9");
    actor(1, "hero");  // the player: upper-cased by the search
    const uint32_t hidden_one = actor(2, "ghoul", DYNAMIC_ACTOR, OBJECT_HIDDEN);
    const uint32_t prop = actor(3, "ghost", 0);
    const uint32_t found = actor(4, "gHoSt_2", DYNAMIC_ACTOR | RING_ENABLED, 0x01);
    const uint32_t later = actor(5, "ghast");
    // A bit set beforehand shows that the search adds its flag to this byte: 0x80 becomes 0x81.
    write_u8(found + OBJ_FLAGS_AC, 0x80);
    run(FIND);
    ASSERT_EQ(prefixed_object.get(), found);
    // The upper-casing happens in the record itself, so the case of a name tells how far the
    // search got. Records 2 and 3 are rejected before their names are touched, and record 5 is
    // never reached.
    EXPECT_EQ(guest_string(early + OBJ_NAME), "ABC-9");
    EXPECT_EQ(guest_string(PLAYER_OBJECT + OBJ_NAME), "HERO");
    EXPECT_EQ(guest_string(hidden_one + OBJ_NAME), "ghoul");
    EXPECT_EQ(guest_string(prop + OBJ_NAME), "ghost");
    EXPECT_EQ(guest_string(found + OBJ_NAME), "GHOST_2");
    EXPECT_EQ(guest_string(later + OBJ_NAME), "ghast");
    EXPECT_TRUE(hidden(read_u32(found + OBJ_MODEL_NODE)));
    // The earlier 0x01 survives beside the two new flags, so the found actor ends up hidden until
    // a swap brings it out.
    EXPECT_EQ(read_u8(found + OBJ_FLAGS_AB), 0x01 | MAY_FLY | OBJECT_HIDDEN);
    EXPECT_EQ(read_u8(found + OBJ_FLAGS_A9), DYNAMIC_ACTOR | RING_ENABLED | NO_GROUP);
    EXPECT_EQ(read_u8(found + OBJ_FLAGS_AC), 0x81);
    EXPECT_EQ(read_f32(found + OBJ_STRENGTH), 400.0f);
    EXPECT_EQ(read_i32(found + OBJ_SIZE), 220);
    EXPECT_EQ(read_i32(found + OBJ_HEIGHT_OFFSET), 160);
    EXPECT_FALSE(hidden(read_u32(later + OBJ_MODEL_NODE)));
    EXPECT_EQ(read_u8(later + OBJ_FLAGS_AB), 0);
}

// The prefixed object is set by hand and both swaps only log, so the tests see the meter and
// jitter work of the update alone.
class MeterTest : public PrefixedTest {
  protected:
    void SetUp() override {
        PrefixedTest::SetUp();
        o = actor(6, "GHOST");
        prefixed_object.set(o);
        // Hidden is the state in which the search leaves the object it finds.
        write_u8(o + OBJ_FLAGS_AB, OBJECT_HIDDEN);
        frame_delta.set(0.3);
    }
    // The build-up phase as the description gives it, from a meter m.
    static float build_up(float m, bool restart, int32_t action, float energy) {
        const Tuning& t = tuning;
        const double fd = frame_delta.get();
        // Both ends of the range count. The sum is formed in double and rounded to float once, as
        // the later exact comparisons require.
        if (restart && action >= 0x10 && action <= 0x17) m = static_cast<float>(static_cast<double>(m) + t.a);
        // Here the energy must be above 10, not equal to it, and the action range again includes
        // both ends.
        if (restart && energy > 10.0f && action >= 0x1C && action <= 0x21)
            m = static_cast<float>(static_cast<double>(m) + t.b);
        // The two band checks run one after the other, and the second sees the result of the
        // first. Joining them with an else would change the outcome for a meter that steps down
        // past the lower band.
        if (m > fd * t.upper_band) m = static_cast<float>(m - fd * t.down);
        if (m < -(fd * t.lower_band)) m = static_cast<float>(m + fd * t.up);
        // The magnitude is tested after the decay and after rounding to float. A meter far enough
        // below zero therefore also becomes +200.
        if (std::fabs(m) >= t.trigger) m = 200.0f;
        return m;
    }
    uint32_t o = 0;
    const StandIn enter_{enter_prefixed_object, fake_enter};
    const StandIn leave_{leave_prefixed_object, fake_leave};
};

TEST_F(MeterTest, TheJitterBlendsOneDrawPerCall) {
    // The expected values fit r * 140 / 32767 - 70 in integer division. 234 gives 32760 / 32767 =
    // 0 and so -70, while 235 gives 32900 / 32767 = 1 and so -69.
    const struct {
        uint32_t r;
        int32_t v;
    } cases[] = {{0, -70}, {32767, 70}, {16383, -1}, {234, -70}, {235, -69}};
    // Dropping the filler draws leaves exactly one per case, so a second draw in any call would
    // shift the later cases or run off the end.
    rand_script.clear();
    for (const auto& k : cases) rand_script.push_back(k.r);
    for (const auto& k : cases) {
        // Starting again from 2.5 keeps the cases independent. For draw 0 the blend is 2.5 + (-70
        // - 2.5) * 0.3 = -19.25; the 0.3 is the smoothing constant, and the frame delta does not
        // scale it.
        prefixed_object_jitter.set(2.5f);
        run(UPDATE);
        EXPECT_EQ(prefixed_object_jitter.get(), static_cast<float>(2.5 + (k.v - 2.5) * 0.3)) << k.r;
    }
    EXPECT_EQ(rand_calls, 5u);
}

TEST_F(MeterTest, ActionStartsBuildTheMeterUp) {
    // The rows sit on both sides of each limit: 0x0F and 0x18 around the first range, 0x1B and
    // 0x22 around the second, energy 10.0 against 10.01, and starts without the restart flag.
    const struct {
        int32_t action;
        float energy;
        bool restart;
    } cases[] = {{0x10, 10.5f, true},  {0x17, 10.5f, true},  {0x0F, 10.5f, true},  {0x18, 10.5f, true},
                 {0x1B, 10.5f, true},  {0x1C, 10.0f, true},  {0x1C, 10.5f, true},  {0x21, 10.01f, true},
                 {0x22, 10.5f, true},  {0x10, 10.5f, false}, {0x1D, 10.5f, false}, {0x1E, -20.0f, true}};
    // 99.9 is the start that can reach the trigger: 99.9 + 2.3 - 0.3 * 0.7 = 101.99 passes 100.7
    // and gives 200, but without an increment it only falls to 99.69.
    for (const float start : {0.0f, 1.7f, -1.9f, 99.9f}) {
        for (const auto& k : cases) {
            SCOPED_TRACE(::testing::Message() << start << " " << k.action << " " << k.energy << " " << k.restart);
            set_meter(start);
            write_u8(PLAYER_OBJECT + OBJ_FLAGS_A8, k.restart ? CLIP_RESTART : 0);
            write_i32(PLAYER_OBJECT + OBJ_CURRENT_ACTION, k.action);
            write_f32(PLAYER_OBJECT + OBJECT_ENERGY, k.energy);
            run(UPDATE);
            EXPECT_EQ(meter(), build_up(start, k.restart, k.action, k.energy));
        }
    }
    // Some of these calls lift the meter to 200, yet none swaps at once. The swap belongs to a
    // later call that already starts with the high meter.
    EXPECT_TRUE(swaps.empty());
}

TEST_F(MeterTest, TheDeadBandAndTheTriggerAreExact) {
    Tuning t;
    // These values are exact in binary, so a meter can sit precisely on a limit. With frame delta
    // 0.5 both bands end at 0.125, and a meter exactly there is left alone.
    t.upper_band = 0.25, t.lower_band = 0.25, t.trigger = 100.5;
    plant(t);
    frame_delta.set(0.5);
    // 0.2 falls by 0.35 to -0.15, which is below -0.125, so the same call adds 0.45 and ends at
    // about 0.3. 100.85f less 0.35 is a hair under 100.5 and meets the trigger only because it is
    // rounded to float before the comparison; -100.95f does so from the other side.
    const struct {
        float m, after;
    } cases[] = {{0.125f, 0.125f},
                 {-0.125f, -0.125f},
                 {0.2f, build_up(0.2f, false, 0, 0.0f)},  // down past the band, then back up
                 {-0.2f, static_cast<float>(-0.2f + 0.5 * 0.9)},
                 {100.85f, 200.0f},  // 100.85 - 0.35 reaches the trigger
                 {-100.95f, 200.0f},
                 {100.8f, static_cast<float>(100.8f - 0.35)}};
    for (const auto& k : cases) {
        set_meter(k.m);
        run(UPDATE);
        EXPECT_EQ(meter(), k.after) << k.m;
    }
}

TEST_F(MeterTest, TheRunningPhaseFollowsTheMagnitude) {
    Tuning t;
    // The limits are exact in binary again, so the rows at 110.5, 120.5 and 250.5 test equality
    // itself.
    t.rest = 110.5, t.release = 120.5, t.upper = 250.5;
    plant(t);
    frame_delta.set(1.0);
    write_i32(o + OBJ_CURRENT_ACTION, 0);
    // By magnitude, 110.5 to 120.5 leaves and zeroes the meter, above that up to 250.5 enters and
    // counts down, and beyond it nothing happens. The countdown subtracts whatever the sign, so
    // -200 becomes -203.3.
    const struct {
        float m;
        const char* swap;
        float after;
    } cases[] = {{110.5f, "L", 0.0f},
                 {-115.0f, "L", 0.0f},
                 {120.5f, "L", 0.0f},
                 {120.75f, "E", static_cast<float>(120.75f - 3.3)},
                 {-200.0f, "E", static_cast<float>(-200.0f - 3.3)},
                 {250.5f, "E", static_cast<float>(250.5f - 3.3)},
                 {250.75f, "", 250.75f},
                 {-9000.0f, "", -9000.0f}};
    for (const auto& k : cases) {
        // The log is emptied for each row, so the comparison also catches a second swap in the
        // same call.
        swaps.clear();
        set_meter(k.m);
        run(UPDATE);
        EXPECT_EQ(std::string(swaps.begin(), swaps.end()), k.swap) << k.m;
        EXPECT_EQ(meter(), k.after) << k.m;
    }
}

TEST_F(MeterTest, TakenOverTheJitterJoltsTheTurnRates) {
    Tuning t;
    t.smoothing = 0.0;  // the jitter keeps its value
    plant(t);
    frame_delta.set(1.0);
    // Action 7 changes only the yaw rate, action 6 both rates, action 0 neither. Sums are cut
    // toward zero: 5 + 0.9 stays 5 and 5 + 1.7 gives 6. The pitch gets the extra factor, so 3 +
    // 0.9 * 1.7 = 4.53 gives 4.
    const struct {
        int32_t action;
        float jitter;
        int32_t heading, pitch, heading_after, pitch_after;
    } cases[] = {{7, 0.9f, 5, 3, 5, 3},   {7, -0.9f, -5, 3, -5, 3}, {7, 1.7f, 5, 3, 6, 3},
                 {6, 0.9f, 5, 3, 5, 4},   {6, -0.9f, -5, -3, -5, -4}, {0, 30.3f, 5, 3, 5, 3}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.action);
        // Each call counts the meter down, so it is put back to 200, inside the range that enters.
        set_meter(200.0f);
        prefixed_object_jitter.set(k.jitter);
        write_i32(o + OBJ_CURRENT_ACTION, k.action);
        write_i32(o + OBJ_YAW_RATE, k.heading);
        write_i32(o + OBJ_PITCH_RATE, k.pitch);
        run(UPDATE);
        EXPECT_EQ(read_i32(o + OBJ_YAW_RATE), k.heading_after);
        EXPECT_EQ(read_i32(o + OBJ_PITCH_RATE), k.pitch_after);
        EXPECT_EQ(meter(), static_cast<float>(200.0f - 3.3));
    }
    // Large rates show the grouping: rate + (jitter x fd) x factor.
    frame_delta.set(0.3);
    set_meter(200.0f);
    prefixed_object_jitter.set(-69.9f);
    write_i32(o + OBJ_CURRENT_ACTION, 6);
    write_i32(o + OBJ_YAW_RATE, 1000001);
    write_i32(o + OBJ_PITCH_RATE, -7);
    run(UPDATE);
    // -69.9 * 0.3 is -20.97, so the yaw rate becomes 999980. The pitch rate is -7 - 35.649 =
    // -42.649, cut to -42.
    EXPECT_EQ(read_i32(o + OBJ_YAW_RATE), static_cast<int32_t>(1000001 + -69.9f * 0.3));
    EXPECT_EQ(read_i32(o + OBJ_PITCH_RATE), static_cast<int32_t>(-7 + (-69.9f * 0.3) * 1.7));
    EXPECT_EQ(meter(), static_cast<float>(200.0f - 0.3 * 3.3));
}

// Here the real swaps run. The player is record 1 and the prefixed object record 6, with different
// places, health and visibility, so each copied field can be told from one left alone.
class SwapTest : public PrefixedTest {
  protected:
    void SetUp() override {
        PrefixedTest::SetUp();
        // Both swaps use an item record, so free ones must exist before they run.
        plant_free_items();
        p = plant_object(1, 1234.9, -0.5, 55.5);
        write_u8(p + OBJ_FLAGS_A9, DYNAMIC_ACTOR);
        write_i32(p + OBJ_ROLL, 11);
        write_i32(p + OBJECT_YAW, 22);
        write_i32(p + OBJ_PITCH, 33);
        write_i32(p + OBJ_CURRENT_ACTION, 0x10);
        write_u32(p + OBJ_MOTION_MODE, 1);
        write_f32(p + OBJECT_HEALTH, 77.7f);
        write_f32(p + OBJECT_ENERGY, 8.8f);
        o = plant_object(6, -1.0, -2.0, -3.0);
        write_f32(o + OBJECT_HEALTH, 400.0f);
        write_u8(o + OBJ_FLAGS_AB, OBJECT_HIDDEN);
        // The flag above and the model node are hidden separately; setting only the flag would
        // leave the node visible.
        call_lifted(0x45741C, {.eax = read_u32(o + OBJ_MODEL_NODE)});  // node_hide
        prefixed_object.set(o);
        // 128 differs from every tint a swap sets, so an untouched offset stands out.
        palette_offset_red.set(128), palette_offset_green.set(128), palette_offset_blue.set(128);
    }
    static std::vector<int32_t> tint() {
        return {static_cast<int32_t>(palette_offset_red.get()), static_cast<int32_t>(palette_offset_green.get()),
                static_cast<int32_t>(palette_offset_blue.get())};
    }
    uint32_t p = 0, o = 0;
    const StandIn sound_{play_sound, fake_sound};
};

TEST_F(SwapTest, EnteringPutsThePlayerIntoTheObjectOnce) {
    run(ENTER);
    EXPECT_EQ(read_f32(o + OBJECT_HEALTH), 77.7f);
    EXPECT_EQ(read_f32(o + OBJECT_ENERGY), 8.8f);
    EXPECT_EQ(read_u32(p + OBJ_HELD_OBJECT), o);
    EXPECT_EQ(read_u32(p + OBJ_HOLD_TIME), 2000000u);
    EXPECT_EQ(read_f64(o + OBJ_POSITION_X), 1234.9);
    EXPECT_EQ(read_f64(o + OBJ_POSITION_Y), -0.5);
    EXPECT_EQ(read_f64(o + OBJ_POSITION_Z), 55.5);
    EXPECT_EQ(read_i32(o + OBJ_ROLL), 11);
    EXPECT_EQ(read_i32(o + OBJECT_YAW), 22);
    EXPECT_EQ(read_i32(o + OBJ_PITCH), 33);
    EXPECT_FALSE(hidden(read_u32(o + OBJ_MODEL_NODE)));
    EXPECT_EQ(read_u8(o + OBJ_FLAGS_AB) & OBJECT_HIDDEN, 0);
    EXPECT_TRUE(hidden(read_u32(p + OBJ_MODEL_NODE)));
    EXPECT_NE(read_u8(p + OBJ_FLAGS_AB) & OBJECT_HIDDEN, 0);
    EXPECT_EQ(read_i32(o + OBJ_REQUESTED_ACTION), 0x10);
    EXPECT_EQ(tint(), (std::vector<int32_t>{0, 48, 64}));
    // The record keeps the fractions, but the node gets whole numbers cut toward zero: 1234.9
    // gives 1234 and -0.5 gives 0.
    EXPECT_EQ(position(read_u32(o + OBJ_MODEL_NODE)), (Vec{1234, 0, 55}));
    EXPECT_EQ(item_u32(0, ITEM_OBJECT), p);
    EXPECT_EQ(item_f32(0, ITEM_LIFETIME), 30.0f);
    EXPECT_EQ(item_f32(0, ITEM_X), 1234.9f);
    EXPECT_EQ(queued(CAMERA_QUEUE), follow_commands(1));
    // Inside: later calls only copy health and energy.
    write_f32(p + OBJECT_HEALTH, 50.5f);
    // These values differ from the player's, so the second call shows that the position is left
    // alone while the energy is overwritten with 8.8 again.
    write_f64(o + OBJ_POSITION_X, 9.9);
    write_f32(o + OBJECT_ENERGY, 1.0f);
    run(ENTER);
    EXPECT_EQ(read_f32(o + OBJECT_HEALTH), 50.5f);
    EXPECT_EQ(read_f32(o + OBJECT_ENERGY), 8.8f);
    EXPECT_EQ(read_f64(o + OBJ_POSITION_X), 9.9);
    EXPECT_EQ(queued(CAMERA_QUEUE), follow_commands(1));
}

TEST_F(SwapTest, EnteringAShownObjectOnlyCopiesHealthAndEnergy) {
    // Only the flag is cleared and the node stays hidden, which shows that the flag decides
    // whether the full swap runs.
    write_u8(o + OBJ_FLAGS_AB, 0);
    run(ENTER);
    EXPECT_EQ(read_f32(o + OBJECT_HEALTH), 77.7f);
    EXPECT_EQ(read_u32(p + OBJ_HELD_OBJECT), 0u);
    EXPECT_EQ(read_f64(o + OBJ_POSITION_X), -1.0);
    EXPECT_TRUE(queued(CAMERA_QUEUE).empty());
    EXPECT_EQ(tint(), (std::vector<int32_t>{128, 128, 128}));
    EXPECT_EQ(item_u32(0, ITEM_FLAGS), ITEM_NODE_HIDDEN);
}

TEST_F(SwapTest, LeavingBringsThePlayerOutWithDamage) {
    // Entering first hides the player, and leaving does its work only while that flag is set.
    run(ENTER);
    write_f64(o + OBJ_POSITION_X, -0.5);
    write_f64(o + OBJ_POSITION_Y, 10.7);
    write_f64(o + OBJ_POSITION_Z, 1234.9);
    write_i32(o + OBJ_ROLL, 4);
    write_i32(o + OBJECT_YAW, 5);
    write_i32(o + OBJ_PITCH, 6);
    write_i32(o + OBJ_CURRENT_ACTION, 0x11);
    write_u32(p + OBJ_HELD_OBJECT, 0x999);  // cleared whatever it holds
    // Entering took item 0. Marking it free again lets the leave pick the same record, so the
    // checks below can look at item 0.
    write_u32(item_record(0) + ITEM_FLAGS, ITEM_NODE_HIDDEN);
    // A changed green offset shows that leaving sets the tint anew and does not rely on what
    // entering left.
    palette_offset_green.set(0);
    run(LEAVE);
    EXPECT_FALSE(hidden(read_u32(p + OBJ_MODEL_NODE)));
    EXPECT_EQ(read_u8(p + OBJ_FLAGS_AB) & OBJECT_HIDDEN, 0);
    EXPECT_TRUE(hidden(read_u32(o + OBJ_MODEL_NODE)));
    EXPECT_NE(read_u8(o + OBJ_FLAGS_AB) & OBJECT_HIDDEN, 0);
    EXPECT_EQ(read_u32(p + OBJ_HELD_OBJECT), 0u);
    EXPECT_EQ(read_u32(p + OBJ_HOLD_TIME), 0u);
    EXPECT_EQ(read_f64(p + OBJ_POSITION_X), -0.5);
    EXPECT_EQ(read_f64(p + OBJ_POSITION_Z), 1234.9);
    EXPECT_EQ(read_i32(p + OBJ_ROLL), 4);
    EXPECT_EQ(read_i32(p + OBJECT_YAW), 5);
    EXPECT_EQ(read_i32(p + OBJ_PITCH), 6);
    EXPECT_EQ(read_i32(p + OBJ_REQUESTED_ACTION), 0x11);
    // Leaving costs 40 health, so 77.7 becomes 37.7; the difference is formed in double and then
    // rounded to float.
    EXPECT_EQ(read_f32(p + OBJECT_HEALTH), static_cast<float>(77.7f - 40.0));
    EXPECT_EQ(tint(), (std::vector<int32_t>{0, 48, 64}));
    EXPECT_EQ(position(read_u32(p + OBJ_MODEL_NODE)), (Vec{0, 10, 1234}));
    EXPECT_EQ(queued(CAMERA_QUEUE), follow_commands(2));
    EXPECT_EQ(item_u32(0, ITEM_OBJECT), p);  // at the place of the swap
    EXPECT_EQ(item_f32(0, ITEM_X + 4), 10.7f);
    EXPECT_EQ(item_u32(0, ITEM_FLAGS), ITEM_IN_USE | ITEM_TAKEN);
    // Outside now: a second leave changes nothing.
    run(LEAVE);
    // Another 40 would be missing here if the second call had got past the check of the player's
    // hidden flag.
    EXPECT_EQ(read_f32(p + OBJECT_HEALTH), static_cast<float>(77.7f - 40.0));
    EXPECT_EQ(queued(CAMERA_QUEUE), follow_commands(2));
}

TEST_F(SwapTest, LeavingDamageFollowsTheHealth) {
    // Health of 0 or less takes no damage and keeps the object's action. 30 and 40 both end at 0,
    // not below, and request 0x32 in place of 0x11; 40.5 survives with 0.5.
    const struct {
        float health, after;
        int32_t requested;
    } cases[] = {{0.0f, 0.0f, 0x11}, {-3.0f, -3.0f, 0x11}, {30.0f, 0.0f, 0x32}, {40.0f, 0.0f, 0x32},
                 {40.5f, 0.5f, 0x11}};
    write_i32(o + OBJ_CURRENT_ACTION, 0x11);
    for (const auto& k : cases) {
        // Each leave shows the player again, so the flag has to be set anew or the later rows
        // would do nothing.
        write_u8(p + OBJ_FLAGS_AB, OBJECT_HIDDEN);
        write_i32(p + OBJ_REQUESTED_ACTION, 0);
        write_f32(p + OBJECT_HEALTH, k.health);
        run(LEAVE);
        EXPECT_EQ(read_f32(p + OBJECT_HEALTH), k.after) << k.health;
        EXPECT_EQ(read_i32(p + OBJ_REQUESTED_ACTION), k.requested) << k.health;
    }
}

TEST_F(SwapTest, LeavingWhileThePlayerIsShownDoesNothing) {
    write_u32(p + OBJ_HELD_OBJECT, o);
    run(LEAVE);
    EXPECT_EQ(read_f32(p + OBJECT_HEALTH), 77.7f);
    EXPECT_EQ(read_u32(p + OBJ_HELD_OBJECT), o);
    EXPECT_TRUE(queued(CAMERA_QUEUE).empty());
    EXPECT_EQ(tint(), (std::vector<int32_t>{128, 128, 128}));
    // Neither swap without a prefixed object.
    prefixed_object.set(0);
    // With the player hidden, only the missing prefixed object can stop the leave.
    write_u8(p + OBJ_FLAGS_AB, OBJECT_HIDDEN);
    write_u32(p + OBJ_HELD_OBJECT, 0);
    run(LEAVE);
    run(ENTER);
    // The object still has its own 400, so not even the health copy of an enter took place.
    EXPECT_EQ(read_f32(o + OBJECT_HEALTH), 400.0f);
    EXPECT_TRUE(queued(CAMERA_QUEUE).empty());
}

}  // namespace
