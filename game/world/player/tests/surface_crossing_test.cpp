// The surface crossing: the zones and their mode switches, sounds, refills
// and deep-zone draws, the pinned objects and the player's camera watch.
#include "game/world/player/tests/frame_fixture.h"

#include <deque>

#include "game/loading/entry/entry.h"
#include "game/loading/items/items.h"
#include "game/loading/objects/objects.h"
#include "game/sound/sound.h"
#include "game/world/location/surface_level.h"

namespace {

// Sends an object through the surface routine at 0x4231F0 with a chosen motion mode and height,
// and compares the text log of its calls with the expected one. The fakes write into the fixture's
// `calls`, so one comparison covers which calls were made, their arguments and their order. Random
// draws are answered from this queue, which a test fills before the crossing. Heights are judged
// against the surface level of -7, and larger values lie deeper.
std::deque<uint32_t> rand_answers;

// Takes one answer per draw and gives 0 once the queue is empty. A draw nobody planned for still
// shows, as an extra "rand" in the log.
void fake_rand() {
    calls.push_back("rand");
    guest().eax = rand_answers.empty() ? 0 : rand_answers.front();
    if (!rand_answers.empty()) rand_answers.pop_front();
    stand_in_return();
}
// eax points to the sound's record; the log shows its byte at 0, word at 4, byte at 8 and word at
// 12, in hex. In the expected logs the last one is the object's address.
void fake_sound() {
    GuestContext& g = guest();
    calls.push_back("sound " + hex(read_u8(g.eax)) + " " + hex(read_u32(g.eax + 4)) + " " + hex(read_u8(g.eax + 8)) +
                    " " + hex(read_u32(g.eax + 12)));
    stand_in_return();
}
void fake_fog() {
    // Reads a word of the player's record at the moment of the call, so the log shows that the new
    // mode was stored before the fog was asked to update.
    calls.push_back("fog mode " + hex(read_u32(0x4FBAAC)));
    stand_in_return();
}
void fake_camera() {
    GuestContext& g = guest();
    calls.push_back("camera " + hex(g.eax & 0xFF) + " " + hex(g.edx) + " " + hex(g.ebx));
    stand_in_return();
}
// The placement moves the object into the deep zone.
void fake_place() {
    calls.push_back("place " + hex(guest().eax));
    // 400 is well beyond the deep bound of 143, so a test can tell whether the height was read
    // before or after the placement.
    write_f64(guest().eax + GOBJ_Y, 400.0);
    stand_in_return();
}

class SurfaceCrossing : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        rand_answers.clear();
        // Not 0, because a level of 0 means there is no surface. The bounds follow from it: -7 +
        // 150 = 143 and -7 - 50 = -57.
        surface_level.set(-7);
        surface_camera_offset.set(300.3);
        stub(crt_rand, fake_rand);
        stub(play_sound, fake_sound);
        stub(fog_update_hook, fake_fog);
        stub(post_camera_command, fake_camera);
        stub(place_object_from_entry, fake_place);
        stub(spawn_splash_particles, record<"splash", true>);
    }
    // Sets mode and height, runs the routine and checks that no register but eax has changed.
    void cross(uint32_t o, uint32_t mode, double y) {
        write_u32(o + GOBJ_MOTION_MODE, mode);
        write_f64(o + GOBJ_Y, y);
        const GuestCall c{.eax = o, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x4231F0, c);
        expect_registers_kept(c, r, CHANGES_EAX);
    }
    using Log = std::vector<std::string>;
};

TEST_F(SurfaceCrossing, ZonesSwitchModesRefillAndDraw) {
    const uint32_t o = object_at(3);
    const std::string me = hex(o);
    // L = -7: deep beyond 143, clear before -57.
    const struct {
        // Both bounds are exclusive. At 143.5 modes 1 and 3 become 2 with sound 10, while mode 2
        // goes straight to the draw. At exactly 143 or -57 nothing happens. Strictly between them
        // the gauge is refilled and the mode stays. At -57.5 only mode 2 changes, to 1 with sound
        // 14.
        uint32_t mode;
        double y;
        uint32_t mode_after;
        Log log;
        bool refilled;
    } cases[] = {
        {1, 143.5, 2, {"sound 1 10 1 " + me, "rand"}, false},
        {3, 143.5, 2, {"sound 1 10 1 " + me, "rand"}, false},
        {2, 143.5, 2, {"rand"}, false},
        {1, 143.0, 1, {}, false},
        {2, -57.0, 2, {}, false},
        {2, -57.5, 1, {"sound 1 14 1 " + me}, false},
        {1, -57.5, 1, {}, false},
        {3, -57.5, 3, {}, false},
        {2, 0.5, 2, {}, true},
        {1, 142.9, 1, {}, true},
        {3, -56.9, 3, {}, true},
    };
    for (const auto& k : cases) {
        calls.clear();
        rand_answers = {1};  // & 3 not 0: the deep zone stops after one draw
        // Below the full 100, so a refill is visible.
        write_f32(o + GOBJ_GAUGE, 12.5f);
        write_u8(o + GOBJ_MOTION_FLAGS, 0);
        cross(o, k.mode, k.y);
        EXPECT_EQ(read_u32(o + GOBJ_MOTION_MODE), k.mode_after) << k.mode << " " << k.y;
        EXPECT_EQ(calls, k.log) << k.mode << " " << k.y;
        EXPECT_EQ(read_f32(o + GOBJ_GAUGE), k.refilled ? 100.0f : 12.5f) << k.mode << " " << k.y;
        // Bit 0x08 marks the switch into mode 2; it is not set for an object already in that mode,
        // nor on the way out.
        EXPECT_EQ(read_u8(o + GOBJ_MOTION_FLAGS), k.mode_after == 2 && k.mode != 2 ? 0x08 : 0);
    }
}

TEST_F(SurfaceCrossing, WithoutASurfaceOnlyThePinnedObjectIsPlaced) {
    surface_level.set(0);
    const uint32_t o = object_at(3);
    // 5000 would be deep under any surface near 0, yet the level of 0 keeps the routine from
    // testing it.
    cross(o, 1, 5000.0);
    EXPECT_EQ(calls, Log{});
    // Bit 0x20 pins the object: it is placed from its entry even without a surface.
    write_u8(o + GOBJ_BYTE_AF, 0x20);
    cross(o, 1, 5000.0);
    EXPECT_EQ(calls, Log{"place " + hex(o)});
    // The placement left the object at 400, but without a surface its mode is not touched.
    EXPECT_EQ(read_u32(o + GOBJ_MOTION_MODE), 1u);

    // With a surface it is tested where the placement put it.
    surface_level.set(-7);
    calls.clear();
    rand_answers = {1};
    // 0.0 lies between the bounds and would cause no switch; the sound and the draw come from the
    // 400 the placement wrote.
    cross(o, 1, 0.0);
    EXPECT_EQ(calls, (Log{"place " + hex(o), "sound 1 10 1 " + hex(o), "rand"}));
}

TEST_F(SurfaceCrossing, DeepZoneDrawsByTheSeededSequence) {
    const uint32_t o = object_at(3);
    const std::string me = hex(o);
    const struct {
        // The first draw decides whether anything follows: 5 stops, 4 goes on. The second adds the
        // sound for 32 but not for 1. The third adds another splash for 8 but not for 3.
        std::deque<uint32_t> answers;
        uint8_t ad;
        Log log;
    } cases[] = {
        {{5}, 0, {"rand"}},
        {{4, 1, 3}, 0, {"rand", "rand", "splash " + me, "rand"}},
        {{4, 32, 8}, 0, {"rand", "rand", "sound 1 2 1 " + me, "splash " + me, "rand", "splash " + me}},
        {{4, 32, 8}, 0x20, {"rand", "rand", "sound 1 2 1 " + me}},  // no particles, no third draw
    };
    for (const auto& k : cases) {
        calls.clear();
        rand_answers = k.answers;
        write_u8(o + GOBJ_BYTE_AD, k.ad);
        // Already in mode 2, so no switching sound mixes with the draws.
        cross(o, 2, 1000.0);
        EXPECT_EQ(calls, k.log);
    }
}

TEST_F(SurfaceCrossing, PlayersCrossingAsksForFogAndACameraWatch) {
    write_u8(PLAYER + GOBJ_BYTE_A8, 0x04);
    write_f64(PLAYER + GOBJ_X, -100.2), write_f64(PLAYER + GOBJ_Z, 20.9);
    rand_answers = {1};
    cross(PLAYER, 3, 143.7);
    // The player gets the fog update and the camera command between the switching sound and the
    // draw.
    EXPECT_EQ(calls, (Log{"sound 1 10 1 4FBA78", "fog mode 2", "camera 2D 5E5410 0", "rand"}));
    EXPECT_EQ(read_i32(SURFACE_CAMERA_REQUEST), 200);      // trunc(-100.2 + 300.3)
    EXPECT_EQ(read_i32(SURFACE_CAMERA_REQUEST + 4), 143);
    EXPECT_EQ(read_i32(SURFACE_CAMERA_REQUEST + 8), 321);  // trunc(321.2)
    EXPECT_EQ(read_u32(SURFACE_CAMERA_REQUEST + 12), PLAYER);
    // The request's fifth word, after the three whole coordinates and the watched object.
    EXPECT_EQ(read_u32(SURFACE_CAMERA_REQUEST + 16), 60u);
    calls.clear();
    // Leaving works the same way with sound 14, and no draw follows because the player is no
    // longer deep.
    cross(PLAYER, 2, -60.25);
    EXPECT_EQ(calls, (Log{"sound 1 14 1 4FBA78", "fog mode 1", "camera 2D 5E5410 0"}));
    // Truncated toward zero from -60.25; rounding down would give -61.
    EXPECT_EQ(read_i32(SURFACE_CAMERA_REQUEST + 4), -60);
}

}  // namespace
