// The palette update's rows, levels and offsets, its registers, and the GPU
// path's replacement that runs the game's body after its own mirror.
#include <cmath>
#include <limits>

#include "game/draw2d/palette/tests/palette_fixture.h"
#include "game/engine3d/engine3d.h"
#include "runtime/startup/replacements.h"
#include "tests/stand_ins.h"

namespace {
inline constexpr uint32_t V = 0;  // index of the actor's image
uint32_t archive_asks;
uint32_t archive_answer;
// Answers in eax, as the real query does, and counts the calls so that a test can also prove the
// query was not made.
void fake_archive() {
    ++archive_asks;
    guest().eax = archive_answer;
    stand_in_return();
}
// The palette lies below the image, so row 0 is MATERIAL_PALETTE_BYTES under it and higher rows
// come closer to it.
uint32_t row(uint32_t r) { return image_at(V) - MATERIAL_PALETTE_BYTES + PALETTE_ROW_BYTES * r; }
TintCall call_for(uint32_t r, int32_t red, int32_t green, int32_t blue) {
    return {red, green, blue, palette_actor(0) + PA_COLOURS, row(r)};
}
}  // namespace

class PaletteUpdateTest : public PaletteTest {
  protected:
    void SetUp() override {
        PaletteTest::SetUp();
        add_material("ROCK", image_at(V));
        // The update finds the material by this name, so it must equal the one given to
        // add_material.
        put_guest_string(palette_actor(0) + PA_NAME, "ROCK");
        write_u32(palette_actor(0) + PA_FLAGS, PA_ADDED);
        object = object_at(3);
        // The three tints differ, so a swapped channel shows up in the expected calls; the two
        // steps below differ for the same reason.
        write_u32(object + OBJECT_TINT_RED, 64);
        write_u32(object + OBJECT_TINT_GREEN, 60);
        write_u32(object + OBJECT_TINT_BLUE, static_cast<uint32_t>(-64));
        palette_scale_linked.set(8);
        palette_scale_unlinked.set(2);
        archive_asks = 0;
        archive_answer = 0;
    }
    // Until this runs the actor carries PA_ADDED alone, and the update works from the caller's
    // offsets and the unlinked step.
    void link() {
        write_u32(palette_actor(0) + PA_FLAGS, PA_ADDED | PA_OBJECT_LINKED);
        write_u32(palette_actor(0) + PA_OBJECT, object);
    }
    GuestCall update(int32_t red = 10, int32_t green = 20, int32_t blue = -30) {
        // Each update starts with an empty list, so a test sees the calls of its last update only;
        // archive_asks, in contrast, adds up over the whole test.
        tint_calls.clear();
        const StandIn t(build_tinted_palette, record_tint_call);
        const StandIn a(stream_archive_is_open, fake_archive);
        return call_lifted(UPDATE_ACTOR_PALETTE, {.eax = palette_actor(0), .edx = static_cast<uint32_t>(red),
                                                  .ebx = static_cast<uint32_t>(green), .ecx = static_cast<uint32_t>(blue),
                                                  .esi = 0x51, .edi = 0xD1, .ebp = 0xB9, .fpu = {1.5, 2.5}});
    }
    uint32_t object = 0;
};

TEST_F(PaletteUpdateTest, AQuietRefreshWritesTheRotatingRowThenTheBaseRow) {
    link();
    // The rotating row is 31 - phase and its level is (phase + 1) x step >> 2. Phase 0 with step 8
    // gives row 31 and level 2, so the tints 64, 60, -64 become 66, 62, -62.
    palette_phase.set(0);
    const GuestCall r = update(0, 0, 0);  // the caller's offsets do not count for a linked actor
    EXPECT_EQ(tint_calls, (std::vector<TintCall>{call_for(31, 66, 62, -62), call_for(16, 64, 60, -64)}));
    expect_registers_kept({.ebx = 0, .ecx = 0, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9}, r,
                          CHANGES_EAX | CHANGES_EDX);
    EXPECT_EQ(r.fpu, (std::vector<double>{1.5, 2.5}));
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(archive_asks, 0u);

    // Phase 15: the rotating row is row 16 itself, which ends with the offsets alone.
    palette_phase.set(15);
    // Row 16 is written twice here, first with level 16 x 8 >> 2 = 32. The order matters, because
    // the second write must leave the plain offsets in the base row.
    update();
    EXPECT_EQ(tint_calls, (std::vector<TintCall>{call_for(16, 96, 92, -32), call_for(16, 64, 60, -64)}));
    // Phase 31 reaches row 0 with the level 64.
    palette_phase.set(31);
    update();
    EXPECT_EQ(tint_calls.front(), call_for(0, 128, 124, 0));
}

TEST_F(PaletteUpdateTest, UnlinkedActorsTakeTheCallersOffsetsAndTheirOwnStep) {
    palette_phase.set(2);
    // The shift rounds down where a division would round toward zero: -6 >> 2 is -2, which turns
    // 10, 20, -30 into 8, 18, -32.
    palette_scale_unlinked.set(static_cast<uint32_t>(-2));  // (3 x -2) >> 2 = -2, not -1
    update(10, 20, -30);
    EXPECT_EQ(tint_calls, (std::vector<TintCall>{call_for(29, 8, 18, -32), call_for(16, 10, 20, -30)}));
    // A zero step drops the rotating row for an unlinked actor, but the base row is still written.
    palette_scale_unlinked.set(0);
    update(10, 20, -30);
    EXPECT_EQ(tint_calls, (std::vector<TintCall>{call_for(16, 10, 20, -30)}));
    // A linked actor with a zero step still writes its rotating row, with the tints alone.
    link();
    palette_scale_linked.set(0);
    update();
    EXPECT_EQ(tint_calls, (std::vector<TintCall>{call_for(29, 64, 60, -64), call_for(16, 64, 60, -64)}));
}

TEST_F(PaletteUpdateTest, AnEffectLightChoosesOneRowOrAllByArchiveAndFade) {
    effect_lights_active.set(1);
    palette_phase.set(0);
    palette_scale_unlinked.set(0);
    update();
    EXPECT_TRUE(tint_calls.empty());  // no step: nothing, and the archive is not asked
    EXPECT_EQ(archive_asks, 0u);

    link();
    // With the light active the base row gets no write of its own. A closed archive and a fade at
    // or below zero, negative zero included, give the rotating row alone; an open archive gives
    // all rows whatever the fade. NaN counts as a running fade, so the test must not be turned
    // into "fade > 0".
    const struct {
        uint32_t archive;
        float fade;
        bool all_rows;
    } cases[] = {{0, 0.0f, false},
                 {0, -1.0f, false},
                 {0, -0.0f, false},
                 {0, 0.001f, true},
                 {0, std::numeric_limits<float>::quiet_NaN(), true},
                 {1, 0.0f, true},
                 {1, -5.0f, true}};
    for (const auto& c : cases) {
        archive_answer = c.archive;
        fade_level.set(c.fade);
        update();
        if (!c.all_rows) {
            EXPECT_EQ(tint_calls, (std::vector<TintCall>{call_for(31, 66, 62, -62)})) << c.fade;
            continue;
        }
        ASSERT_EQ(tint_calls.size(), 32u) << c.archive << " " << c.fade;
        // Levels start at zero here, not at one step as for the single rotating row: row 31 gets
        // the bare tints, and row 16 (i = 15) gets 15 x 8 >> 2 = 30, not 32.
        for (int32_t i = 0; i < 32; ++i) {
            const int32_t level = i * 8 >> 2;  // row 31 - i, from row 31 down
            EXPECT_EQ(tint_calls[i], call_for(31 - i, 64 + level, 60 + level, -64 + level)) << i;
        }
    }
}

TEST_F(PaletteUpdateTest, AnImageWithoutPaletteMemoryIsLeftAlone) {
    // Replaces the image address in the material's record. The base row lies 0x4000 below the
    // image, which is why the image at 0x8000 further down expects row address 0x4000.
    write_u32(MATERIALS + MAT_VALUE, 0x4000);
    const GuestCall r = update();
    EXPECT_TRUE(tint_calls.empty());
    EXPECT_EQ(r.esp, r.call_esp);
    write_u32(MATERIALS + MAT_VALUE, 0x8000);  // the lowest image with its palette in memory
    update();
    EXPECT_EQ(tint_calls.back().row, 0x4000u);
}

// The GPU path's replacement: it looks the material up itself as guest code
// (returning to 0x42E8DD and relying on ebx, ecx, edx), reads the record,
// the object's tints and the globals it mirrors, then runs the game's body
// with the caller's registers.
namespace {
// What the replacement saw, copied out so that the test can check it after the run.
struct Seen {
    uint32_t key = 0, ebx = 0, ecx = 0, edx = 0, flags = 0, tints[3] = {}, phase = 0, scales[3] = {}, archive = 0;
    float fade = 0;
    uint32_t step = 0, palette_first = 0, colour_0 = 0;
    uint32_t runs = 0;
};
Seen seen;
void gpu_palette_update() {
    GuestContext& g = guest();
    const uint32_t actor = g.eax, edx = g.edx, ebx = g.ebx, ecx = g.ecx;
    g.eax = actor + PA_NAME;
    // The lookup is guest code and returns through the guest stack, so a return address has to be
    // pushed before the call.
    guest_push32(0x42E8DD);
    lookup_lifted_function(0x466040)();
    seen.key = g.eax;
    // Taken after the lookup and before the restore below, so these show that the lookup itself
    // keeps the three registers.
    seen.ebx = g.ebx, seen.ecx = g.ecx, seen.edx = g.edx;
    seen.flags = read_u32(actor + PA_FLAGS);
    seen.colour_0 = read_u32(actor + PA_COLOURS);
    // PA_OBJECT is followed only when the link flag is set; the flag also picks which of the two
    // step globals is read.
    if (seen.flags & PA_OBJECT_LINKED) {
        for (uint32_t i = 0; i < 3; ++i) seen.tints[i] = read_u32(read_u32(actor + PA_OBJECT) + OBJECT_TINT_RED + 4 * i);
    }
    seen.phase = read_u32(0x4A0FD4);
    for (uint32_t i = 0; i < 3; ++i) seen.scales[i] = read_u32(read_u32(0x661E04) + 0xC0 + 4 * i);
    seen.archive = read_u32(0x5DF49C);
    seen.fade = guest_read<float>(0x5E5480);
    seen.step = read_u32((seen.flags & PA_OBJECT_LINKED) ? 0x6262E8 : 0x626300);
    seen.palette_first = read_u32(seen.key - MATERIAL_PALETTE_BYTES) >> 16;
    ++seen.runs;
    g.eax = actor, g.edx = edx, g.ebx = ebx, g.ecx = ecx;
    // The address itself now leads to this function, so calling it here would recurse;
    // original_body_for reaches the game's body instead.
    original_body_for(UPDATE_ACTOR_PALETTE)();
}
}  // namespace

TEST_F(PaletteUpdateTest, TheGpuReplacementRunsTheOwnBodyWithTheCallersRegisters) {
    link();
    palette_phase.set(5);
    write_u32(PROJECT + 0xC0, 11);
    write_u32(PROJECT + 0xC4, 12);
    write_u32(PROJECT + 0xC8, 13);
    stream_archive_open_flag.set(1);
    fade_level.set(0.25f);
    // Only the upper half is set, since the replacement shifts the first palette word right by 16
    // and should see 0xABCD.
    write_u32(row(0), 0xABCD0000);
    write_u32(palette_actor(0) + PA_COLOURS, 0x123456);
    update();
    // The calls made without the replacement are the reference for the run with it.
    const std::vector<TintCall> own = tint_calls;

    seen = {};
    ASSERT_EQ(replacement_install(UPDATE_ACTOR_PALETTE, gpu_palette_update), 1);
    update();
    EXPECT_EQ(seen.runs, 1u);
    EXPECT_EQ(tint_calls, own);
    EXPECT_EQ(seen.key, image_at(V));
    EXPECT_EQ(seen.ebx, 20u);
    EXPECT_EQ(seen.ecx, static_cast<uint32_t>(-30));
    EXPECT_EQ(seen.edx, 10u);
    EXPECT_EQ(seen.flags, uint32_t{PA_ADDED | PA_OBJECT_LINKED});
    EXPECT_EQ(seen.tints[1], 60u);
    EXPECT_EQ(seen.phase, 5u);
    EXPECT_EQ(seen.scales[2], 13u);
    EXPECT_EQ(seen.archive, 1u);
    EXPECT_EQ(seen.fade, 0.25f);
    EXPECT_EQ(seen.step, 8u);
    EXPECT_EQ(seen.palette_first, 0xABCDu);
    EXPECT_EQ(seen.colour_0, 0x123456u);

    // Callers of the subsystem enter through the same wrapper.
    seen.runs = 0;
    {
        const StandIn t(build_tinted_palette, record_tint_call);
        const StandIn a(stream_archive_is_open, fake_archive);
        palette_lighting_enabled.set(0);
        call_lifted(0x42D824, {});
    }
    EXPECT_EQ(seen.runs, 1u);
    replacements_clear();
}

TEST_F(PaletteUpdateTest, TheArchiveFlagIsReadThroughItsRoutine) {
    const GuestCall c{.eax = 7, .edx = 1, .ebx = 2, .ecx = 3, .esi = 4, .edi = 5, .ebp = 6};
    stream_archive_open_flag.set(0);
    EXPECT_EQ(call_lifted(0x417590, c).eax, 0u);
    stream_archive_open_flag.set(1);
    const GuestCall r = call_lifted(0x417590, c);
    EXPECT_EQ(r.eax, 1u);
    expect_registers_kept(c, r, CHANGES_EAX);
    // Created after the earlier calls, so it records just the one that follows.
    const StackChecks checks;
    call_lifted(0x417590, c);
    ASSERT_EQ(checks.seen().size(), 1u);
    EXPECT_EQ(checks.seen()[0].frame, 0x20u);
}
