// The palette levels at location entry and the per-frame palette pass: the
// fade, the flicker of the offsets, the object lights and the tints.
#include <cmath>
#include <cstring>
#include <deque>
#include <string>

#include "game/crt/crt.h"
#include "game/draw2d/palette/tests/palette_fixture.h"
#include "tests/stand_ins.h"

namespace {
// The registers of one update_actor_palette call: eax holds the actor, and edx, ebx and ecx the
// red, green and blue offsets.
struct Published {
    uint32_t actor, red, green, blue;
    bool operator==(const Published&) const = default;
};
std::vector<Published> published;
void record_publish() {
    const GuestContext& g = guest();
    published.push_back({g.eax, g.edx, g.ebx, g.ecx});
    stand_in_return();
}

std::vector<std::string> steps;  // the routines a pass called, in order
// The name is a template argument so that each instance is a plain function without state. A
// string literal cannot be such an argument, which is why the names are constexpr arrays.
template <const char* Name>
void record_step() {
    steps.push_back(Name);
    stand_in_return();
}
constexpr char MARK[] = "mark", ATTACH[] = "attach", LIGHTS[] = "lights", SCROLL[] = "scroll", BLEND[] = "blend",
               TINTS[] = "tints", FLICKER[] = "flicker";

// Values for crt_rand, taken from the front. A flicker pass draws three, one per channel, and a
// test has to supply them before the pass, since fake_rand takes the front without checking for an
// empty queue.
std::deque<uint32_t> rand_values;
void fake_rand() {
    guest().eax = rand_values.front();
    rand_values.pop_front();
    stand_in_return();
}

// Shared by two kinds of recorder: the attach calls fill in edx and ebx, the move calls y and
// flicker, and the rest stays 0.
struct LightCall {
    uint32_t object, edx, ebx;
    double y;
    bool flicker;
};
std::vector<LightCall> light_calls;
void record_attach() {
    const GuestContext& g = guest();
    light_calls.push_back({g.eax, g.edx, g.ebx, 0, false});
    stand_in_return();
}
template <bool Flicker>
void record_light_move() {
    GuestContext& g = guest();
    // The object's y is read at the moment of the call, which catches the position between the
    // shift before it and the one after.
    light_calls.push_back({g.eax, 0, 0, read_f64(g.eax + OBJECT_Y), Flicker});
    // Garbage in eax, so that a caller counting on the register after the call would go wrong in
    // the test.
    g.eax = 0xBAD;
    stand_in_return();
}
std::vector<uint32_t> marked_objects;
void record_marker() {
    marked_objects.push_back(guest().eax);
    guest().eax = 0xBAD;
    stand_in_return();
}

// Gives the stored bits for comparison, because 0.0f == -0.0f holds while their bits differ.
uint32_t bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}
}  // namespace

class PaletteFrameTest : public PaletteTest {
  protected:
    void SetUp() override {
        PaletteTest::SetUp();
        published.clear();
        steps.clear();
        rand_values.clear();
        light_calls.clear();
        marked_objects.clear();
    }
};

TEST_F(PaletteFrameTest, TheLevelFadeStartsWithStepsInSinglePrecision) {
    palette_fade_time_scale.set(1.0);
    palette_fade_duration.set(100);
    palette_level_red.set(10), palette_level_green.set(20), palette_level_blue.set(30);
    // Over a duration of 100 the steps are (40 - 10) / 100 = 0.3 for red, 0 for green and (0 - 30)
    // / 100 = -0.3 for blue.
    palette_target_red.set(40), palette_target_green.set(20), palette_target_blue.set(0);
    const StandIn m(mark_particle_palette, record_step<MARK>);
    const StandIn a(attach_object_lights, record_step<ATTACH>);
    const GuestCall c{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
    expect_registers_kept(c, call_lifted(0x42D824, c), CHANGES_EAX);
    EXPECT_EQ(palette_fade_remaining.get(), 100.0f);
    EXPECT_EQ(palette_fade_red.get(), 10.0f);
    EXPECT_EQ(palette_fade_blue.get(), 30.0f);
    // This is 0.3 rounded to a float and widened again; a step kept in double precision would not
    // equal it.
    EXPECT_EQ(static_cast<double>(palette_step_red.get()), 0.30000001192092896);
    EXPECT_EQ(palette_step_green.get(), 0.0f);
    EXPECT_EQ(palette_step_blue.get(), -0.3f);
    EXPECT_EQ(steps, (std::vector<std::string>{MARK, ATTACH}));  // no added actor: no update

    // A zero duration starts nothing: the fade and the steps keep their values.
    palette_fade_duration.set(0);
    // A new level, so that a restarted fade would show as 90 in place of the old 10.
    palette_level_red.set(90);
    call_lifted(0x42D824, {});
    EXPECT_EQ(bits(palette_fade_remaining.get()), 0u);
    EXPECT_EQ(palette_fade_red.get(), 10.0f);
    EXPECT_EQ(static_cast<double>(palette_step_red.get()), 0.30000001192092896);
    // A negative one points the steps away from the target.
    palette_fade_duration.set(static_cast<uint32_t>(-10));
    call_lifted(0x42D824, {});
    // (40 - 90) / -10 is +5, so red would rise from 90 although its target is lower.
    EXPECT_EQ(palette_step_red.get(), static_cast<float>((40.0 - 90.0) / -10.0));
}

TEST_F(PaletteFrameTest, EntryPublishesEveryAddedActorAtPhaseZero) {
    for (const uint32_t i : {2u, 7u}) write_u32(palette_actor(i) + PA_FLAGS, PA_ADDED);
    write_u32(palette_actor(3) + PA_FLAGS, PA_OBJECT_LINKED);
    palette_phase.set(9);
    palette_offset_red.set(128), palette_offset_green.set(128), palette_offset_blue.set(128);
    const StandIn u(update_actor_palette, record_publish);
    const StandIn m(mark_particle_palette, record_step<MARK>);
    const StandIn a(attach_object_lights, record_step<ATTACH>);
    call_lifted(0x42D824, {});
    EXPECT_EQ(palette_phase.get(), 0u);
    EXPECT_EQ(published, (std::vector<Published>{{palette_actor(2), 128, 128, 128}, {palette_actor(7), 128, 128, 128}}));
    effect_lights_active.set(1);  // an effect light clears the offsets first
    published.clear();
    call_lifted(0x42D824, {});
    EXPECT_EQ(published, (std::vector<Published>{{palette_actor(2), 0, 0, 0}, {palette_actor(7), 0, 0, 0}}));
    EXPECT_EQ(palette_offset_green.get(), 0u);
}

TEST_F(PaletteFrameTest, TheParticlePaletteMarksTheFirstRecordOfItsName) {
    put_guest_string(PARTICLE_PALETTE_NAME, "SPARKS");
    put_guest_string(palette_actor(4) + PA_NAME, "SPARKS");
    put_guest_string(palette_actor(9) + PA_NAME, "SPARKS");
    palette_bank_word.set(0x1234);
    const GuestCall c{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
    EXPECT_EQ(call_lifted(0x42DDB9, c).eax, 0u);  // the location has no such material
    add_material("SPARKS", image_at(2));
    const GuestCall r = call_lifted(0x42DDB9, c);
    EXPECT_EQ(r.eax, 1u);
    expect_registers_kept(c, r, CHANGES_EAX);
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(read_u32(palette_actor(4) + PA_FLAGS), uint32_t{PA_PARTICLE_PALETTE});  // a free record counts
    EXPECT_EQ(read_u32(palette_actor(4) + PA_IMAGE), image_at(2));
    EXPECT_EQ(read_u32(palette_actor(4) + PA_BANK_WORD), 0x1234u);
    EXPECT_EQ(read_u32(palette_actor(9) + PA_FLAGS), 0u);
    put_guest_string(palette_actor(4) + PA_NAME, "OTHER");
    put_guest_string(palette_actor(9) + PA_NAME, "OTHER");
    EXPECT_EQ(call_lifted(0x42DDB9, {}).eax, 0u);  // the material but no record of the name
}

TEST_F(PaletteFrameTest, ObjectsCarryingLightsAskForEffectLights) {
    const uint32_t player = PLAYER_OBJECT, other = object_at(5), plain = object_at(6);
    // Bit 0 is set in the plain object as well, so the light bit alone makes the difference.
    for (const uint32_t o : {player, other}) write_u32(o + OBJECT_FLAGS, OBJECT_CARRIES_LIGHT | 1);
    write_u32(plain + OBJECT_FLAGS, 1);
    set_active_objects({plain, player, other});
    const StandIn a(attach_effect_light, record_attach);
    call_lifted(0x42EE5E, {});
    ASSERT_EQ(light_calls.size(), 2u);
    EXPECT_EQ(light_calls[0].object, player);
    EXPECT_EQ(light_calls[0].edx, 1u);
    EXPECT_EQ(light_calls[0].ebx, 2000u);
    EXPECT_EQ(object_lights_present.get(), 1u);
    write_u32(PROJECT + PROJECT_PLAYER_LIGHT_VALUE, 700);
    light_calls.clear();
    call_lifted(0x42EE5E, {});
    EXPECT_EQ(light_calls[0].ebx, 700u);
    EXPECT_EQ(light_calls[1].ebx, 2000u);  // only the player takes the project's value
    set_active_objects({});
    // The flag is worked out anew on each call, so an empty list takes it back to 0.
    call_lifted(0x42EE5E, {});
    EXPECT_EQ(object_lights_present.get(), 0u);
}

TEST_F(PaletteFrameTest, TheFadeStepsOncePerFrameAndStopsAtZero) {
    frame_delta.set(1.0);
    // Less than one frame is left, yet the step is taken in full: red goes from 10 to 12.
    palette_fade_remaining.set(0.5f);
    palette_step_red.set(2.0f);
    palette_fade_red.set(10.0f);
    palette_step_green.set(-0.25f);
    palette_fade_green.set(-2.5f);
    palette_step_blue.set(0.1f);
    palette_fade_blue.set(2.65f);
    const GuestCall c{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
    expect_registers_kept(c, call_lifted(0x42F024, c), CHANGES_EAX);
    EXPECT_EQ(bits(palette_fade_remaining.get()), 0u);  // 0.5 - 1 clamps at 0
    EXPECT_EQ(palette_fade_red.get(), 12.0f);
    EXPECT_EQ(palette_level_red.get(), 12u);
    EXPECT_EQ(palette_level_green.get(), static_cast<uint32_t>(-2));  // -2.75 toward zero
    // Product and sum are formed in double precision and rounded to single once, at the store.
    EXPECT_EQ(palette_fade_blue.get(), static_cast<float>(static_cast<double>(0.1f) * 1.0 + static_cast<double>(2.65f)));
    EXPECT_EQ(palette_level_blue.get(), 2u);
    call_lifted(0x42F024, c);  // nothing of the fade moves any more
    EXPECT_EQ(palette_fade_red.get(), 12.0f);
    EXPECT_EQ(palette_level_red.get(), 12u);

    // Negative zero counts as no time left, although its bits are not 0.
    palette_fade_remaining.set(-0.0f);
    call_lifted(0x42F024, c);
    EXPECT_EQ(palette_fade_red.get(), 12.0f);
    palette_fade_remaining.set(-3.0f);  // a negative time takes one whole step
    call_lifted(0x42F024, c);
    EXPECT_EQ(palette_fade_red.get(), 14.0f);
    EXPECT_EQ(bits(palette_fade_remaining.get()), 0u);
    palette_fade_remaining.set(5.0f);
    palette_step_red.set(0.0f);
    palette_fade_red.set(3.0e9f);
    call_lifted(0x42F024, c);
    // 3.0e9 does not fit a signed 32-bit integer, and the x86 conversion answers 0x80000000 for
    // such a value.
    EXPECT_EQ(palette_level_red.get(), 0x80000000u);
    EXPECT_EQ(palette_fade_remaining.get(), 4.0f);
}

TEST_F(PaletteFrameTest, TheSwitchesChooseTheStepsOfThePass) {
    const StandIn l(update_object_lights, record_step<LIGHTS>);
    const StandIn s(scroll_palette_textures, record_step<SCROLL>);
    const StandIn b(blend_palette_textures, record_step<BLEND>);
    const StandIn t(refresh_object_tints, record_step<TINTS>);
    const StandIn f(flicker_palette_offsets, record_step<FLICKER>);
    call_lifted(0x42F024, {});
    EXPECT_TRUE(steps.empty());
    object_lights_present.set(1);
    scroll_textures_enabled.set(1);
    blend_textures_enabled.set(1);
    palette_lighting_enabled.set(1);
    call_lifted(0x42F024, {});
    EXPECT_EQ(steps, (std::vector<std::string>{LIGHTS, SCROLL, BLEND, TINTS, FLICKER}));
}

TEST_F(PaletteFrameTest, OffsetsMoveAnEighthOfTheWayToRandomTargets) {
    write_u32(palette_actor(1) + PA_FLAGS, PA_ADDED | PA_OBJECT_LINKED);
    // Not added, so it must not be published; the count of 50 below rests on this.
    write_u32(palette_actor(5) + PA_FLAGS, PA_PARTICLE_PALETTE);
    const StandIn r(crt_rand, fake_rand);
    const StandIn u(update_actor_palette, record_publish);
    // A flash of 127 fades back toward a target of 0; -10 rises only to -7;
    // 128 reaches 0.
    palette_offset_red.set(127), palette_offset_green.set(static_cast<uint32_t>(-10)), palette_offset_blue.set(128);
    // The values fit (7 * offset + target) >> 3 with a target of 0: 127 * 7 = 889 gives 111, and
    // 111 * 7 = 777 gives 97. The shift rounds down, so a negative offset stops short of 0: -7 * 7
    // = -49 gives -7 again.
    const int32_t reds[] = {111, 97, 84, 73, 63, 55, 48, 42, 36, 31};
    palette_phase.set(28);
    for (const int32_t red : reds) {
        // One draw for each channel, red first. The flicker ranges are 0 here, so the draws do not
        // move the targets.
        rand_values = {0x7FFF, 0x1234, 0};
        call_lifted(0x42E5F2, {});
        EXPECT_EQ(static_cast<int32_t>(palette_offset_red.get()), red);
    }
    EXPECT_EQ(static_cast<int32_t>(palette_offset_green.get()), -7);
    EXPECT_EQ(palette_phase.get(), 6u);  // 28 + 10, modulo 32
    for (int frame = 0; frame < 40; ++frame) {
        rand_values = {1, 2, 3};
        call_lifted(0x42E5F2, {});
    }
    EXPECT_EQ(palette_offset_blue.get(), 0u);
    EXPECT_EQ(published.size(), 50u);  // one added actor per pass
    EXPECT_EQ(published.back(), (Published{palette_actor(1), 0, static_cast<uint32_t>(-7), 0}));

    // Ranges and the submerged levels: the targets of one pass.
    const struct {
        uint32_t submerged;
        int32_t range, extra, extra_range;
        uint32_t r;
        // The target is the range times the low seven bits of the draw, shifted right by 7: 100 *
        // 127 = 12700 gives 99, and a range of -100 rounds down to -100. When submerged, the extra
        // level and range join in: (100 + 28) * 127 >> 7 is 127, plus 40 is 167. Otherwise both
        // are ignored, as in the last case with 100 * 64 >> 7 = 50.
        int32_t target;
    } cases[] = {{0, 100, 0, 0, 127, 99}, {0, -100, 0, 0, 127, -100}, {0, 100, 0, 0, 0, 0},
                 {1, 0, 40, 0, 127, 40},  {1, 100, 40, 28, 127, 167},  {0, 100, 40, 28, 64, 50}};
    for (const auto& c : cases) {
        player_submerged.set(c.submerged);
        palette_flicker_range_red.set(static_cast<uint32_t>(c.range));
        submerged_level_red.set(static_cast<uint32_t>(c.extra));
        submerged_flicker_range.set(static_cast<uint32_t>(c.extra_range));
        palette_level_red.set(0);
        // Start at the target times 8 less the target, so that one step lands on it.
        palette_offset_red.set(0);
        rand_values = {c.r | 0x100, 0, 0};  // only the low seven bits count
        call_lifted(0x42E5F2, {});
        // From an offset of 0 one pass covers an eighth of the target, rounded down: 99 gives 12
        // and -100 gives -13.
        EXPECT_EQ(static_cast<int32_t>(palette_offset_red.get()), c.target >> 3) << c.range << " " << c.r;
    }
}

TEST_F(PaletteFrameTest, ObjectLightsShiftTheObjectsAroundTheirLightStep) {
    // Three pairs of a shift before and a shift after the light call, stored one behind the other:
    // the player with a project value, the player without one, and other objects.
    const double shifts[] = {0.125, 1.0e16, -7.5, 3.0, 100.25, -100.5};
    for (uint32_t i = 0; i < 6; ++i) write_f64(PLAYER_VALUED_LIGHT_SHIFT + 8 * i, shifts[i]);
    const uint32_t player = PLAYER_OBJECT, other = object_at(7), plain = object_at(8);
    for (const uint32_t o : {player, other}) write_u32(o + OBJECT_FLAGS, OBJECT_CARRIES_LIGHT);
    for (const uint32_t o : {player, other, plain}) write_f64(o + OBJECT_Y, 1.0);
    set_active_objects({player, plain, other});
    const StandIn fl(flicker_effect_lights, record_light_move<true>);
    const StandIn mv(move_effect_lights, record_light_move<false>);
    const GuestCall c{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
    expect_registers_kept(c, call_lifted(0x42EF2E, c), CHANGES_EAX);
    ASSERT_EQ(light_calls.size(), 2u);
    EXPECT_TRUE(light_calls[0].flicker);
    EXPECT_EQ(light_calls[0].y, 1.0 + -7.5);  // player_light_value 0: the second pair
    EXPECT_FALSE(light_calls[1].flicker);
    EXPECT_EQ(light_calls[1].object, other);
    EXPECT_EQ(light_calls[1].y, 1.0 + 100.25);
    // The two shifts need not cancel: y ends at 1 + 100.25 - 100.5 = 0.75, not back at 1.
    EXPECT_EQ(read_f64(other + OBJECT_Y), (1.0 + 100.25) + -100.5);
    EXPECT_EQ(read_f64(plain + OBJECT_Y), 1.0);
    write_u32(PROJECT + PROJECT_PLAYER_LIGHT_VALUE, 5);
    write_f64(player + OBJECT_Y, 1.0);
    light_calls.clear();
    call_lifted(0x42EF2E, c);
    EXPECT_EQ(light_calls[0].y, 1.125);
    // Near 1.0e16 doubles lie 2 apart. 1.125 + 1.0e16 rounds up to 1.0e16 + 2, whereas 0.125 and
    // then 1.0 are lost when added to 1.0e16, so one combined shift would give a different result.
    EXPECT_EQ(read_f64(player + OBJECT_Y), 1.125 + 1.0e16);  // two separate sums
    EXPECT_NE(read_f64(player + OBJECT_Y), 1.0 + (0.125 + 1.0e16));
}

TEST_F(PaletteFrameTest, TintsAreRefreshedForObjectsThatFollowASample) {
    const uint32_t a = object_at(3), b = object_at(4);
    write_u32(a + OBJECT_FLAGS, OBJECT_TINT_FOLLOWS_SAMPLE);
    write_u32(b + OBJECT_FLAGS, OBJECT_CARRIES_LIGHT);
    // The same object twice: the pass follows the list as it stands and does not remove
    // duplicates.
    set_active_objects({b, a, a});
    const StandIn m(sample_surround_tint, record_marker);
    const GuestCall c{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
    expect_registers_kept(c, call_lifted(0x42DD54, c), CHANGES_EAX);
    EXPECT_EQ(marked_objects, (std::vector<uint32_t>{a, a}));
}

// A location's materials through entry and two frames: the rows each actor
// gets follow the offsets, the object's tint and the phase.
TEST_F(PaletteFrameTest, MaterialsFollowTheFlickerAndTheirObjectsFromEntryOn) {
    add_material("ROCK", image_at(0));
    add_material("DOORWAY", image_at(1));
    for (const char* name : {"rock", "doorway"}) ASSERT_EQ(add_actor(name), 1u);
    const uint32_t door = object_at(9);
    put_guest_string(door + OBJECT_NAME, "door");
    // "door" is a prefix of DOORWAY, so actor 1 is linked with a tint of 64 and ROCK stays
    // unlinked.
    call_lifted(0x42DC42, {.eax = door});
    palette_scale_linked.set(8);
    palette_scale_unlinked.set(0);
    palette_offset_red.set(128), palette_offset_green.set(128), palette_offset_blue.set(128);
    palette_lighting_enabled.set(1);
    const StandIn t(build_tinted_palette, record_tint_call);
    const StandIn r(crt_rand, fake_rand);
    call_lifted(0x42D824, {});
    const uint32_t rock = palette_actor(0) + PA_COLOURS, doorway = palette_actor(1) + PA_COLOURS;
    // A material's palette lies directly below its image, so rows are counted up from the image
    // address less the palette's size.
    const auto row = [](uint32_t k, uint32_t r) { return image_at(k) - MATERIAL_PALETTE_BYTES + PALETTE_ROW_BYTES * r; };
    // The unlinked actor gets one row, 16, with the raw offsets. The linked one gets two: row 16
    // with its object's tint of 64, and row 31 - phase with that tint plus 2 * (phase + 1), which
    // is 66 in row 31 at phase 0.
    EXPECT_EQ(tint_calls, (std::vector<TintCall>{{128, 128, 128, rock, row(0, 16)},
                                                 {66, 66, 66, doorway, row(1, 31)},
                                                 {64, 64, 64, doorway, row(1, 16)}}));
    for (int frame = 0; frame < 2; ++frame) {
        tint_calls.clear();
        rand_values = {0, 0, 0};
        call_lifted(0x42F024, {});
        // The offsets shrink by an eighth before the actors are updated: 128 * 7 / 8 = 112, then
        // 112 * 7 / 8 = 98.
        const int32_t offset = frame == 0 ? 112 : 98;
        const uint32_t rotating = 31 - static_cast<uint32_t>(frame);
        EXPECT_EQ(tint_calls, (std::vector<TintCall>{{offset, offset, offset, rock, row(0, 16)},
                                                     {64 + 2 * (frame + 1), 64 + 2 * (frame + 1),
                                                      64 + 2 * (frame + 1), doorway, row(1, rotating)},
                                                     {64, 64, 64, doorway, row(1, 16)}}))
            << frame;
    }
    // Entry left the phase at 0 and each frame adds one after its update, so the first frame
    // builds row 31 again.
    EXPECT_EQ(palette_phase.get(), 2u);
}
