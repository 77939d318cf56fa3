/*
 * Runs the replacements on a small piece of guest memory, with recording functions registered at
 * the addresses of the guest functions they call. Each fixture's helper builds a guest call frame
 * by hand, enters the replacement and hands back esp or the bytes popped. The tests then compare
 * registers, return addresses, call order and the renderer's state with what the game's routine
 * would leave. The recorders are plain functions, so what they see and what they answer passes
 * through file-level variables that the fixtures or tests set first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "gpu/front/tests/fatal_folder.h"
#include "gpu/ops/block_moves.h"
#include "gpu/ops/tests/direct_fixture.h"
#include "gpu/renderer_mode.h"
#include "gpu/replacements/replacement_table.h"
#include "gpu/scene/tests/scene_builder.h"
#include "runtime/cpu/x86_routines.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/startup/replacements.h"

namespace {

using Replacements = DirectTest;

TEST_F(Replacements, SoftwareModeInstallsNothingDirectModeRefusesASecondInstall) {
    // Starts from an empty registry, so any dispatch found below could only come from this
    // install.
    replacements_clear();
    SDL_setenv_unsafe("TS_RENDERER", "software", 1);
    // renderer_mode caches its first answer, so a changed variable counts only after this reset.
    renderer_mode_reset_for_tests();
    install_replacements();
    for (const GpuReplacementRow& row : gpu_replacement_table) EXPECT_FALSE(replacement_dispatch(row.va));
    SDL_setenv_unsafe("TS_RENDERER", "direct", 1);
    renderer_mode_reset_for_tests();
    FatalFolder folder;
    // Runs in a child process, so neither install reaches the tests that follow. The second one is
    // refused at the first row of the table, hence the address in the message.
    EXPECT_DEATH(
        {
            install_replacements();
            install_replacements();
        },
        "cannot install the replacement of 00401935");
}

TEST_F(Replacements, FillLeavesTheRegistersOfTheGamesMemset) {
    start();
    make_dib(DIB_A);
    // After the bytes that reach a four byte boundary, the cases leave 4, 6, 14 and 6 bytes. Their
    // remainders by four are 0 or 2, so each expects 0x46.
    const struct {
        uint32_t offset, count, flags;
    } cases[] = {{4 * 5 + 2, 6, 0x46}, {0, 6, 0x46}, {0, 14, 0x46}, {2, 8, 0x46}};
    for (const auto& c : cases) {
        GuestContext& g = guest();
        const uint32_t esp = g.esp = 0x200000 - 64;
        write_u32(esp, 0xDEAD0000);
        g.eax = DIB_A + c.offset;
        g.edx = 0xAB;
        g.ebx = c.count;
        replace_fill();
        EXPECT_EQ(g.esp, esp + 4);
        EXPECT_EQ(g.eax, DIB_A + c.offset);
        // The byte comes back repeated over the whole of edx, while eax keeps the destination.
        EXPECT_EQ(g.edx, 0xABABABABu);
        EXPECT_EQ(g.flags_kind, uint32_t(FLAGS_WORD));
        EXPECT_EQ(g.flags_a, c.flags) << c.offset << " " << c.count;
    }
    const std::vector<uint16_t> a = read_guest_pixels(DIB_A);
    // The first case starts at byte 22, which is pixel 11, and covers 6 bytes: pixels 11 to 13.
    // Pixel 14 is the first one past the fill, and the other cases end before pixel 11.
    EXPECT_EQ(a[11], 0xABAB);
    EXPECT_EQ(a[13], 0xABAB);
    EXPECT_EQ(a[14], 0);
}

TEST_F(Replacements, GuestCallsMustBalanceTheStack) {
    start();
    FatalFolder folder;
    guest().esp = 0x200000 - 64;
    // Nothing is registered at this address, so the call stops at the lookup, before anything is
    // pushed.
    EXPECT_DEATH(call_guest(0xE1234560, 0x401000), "missing guest function e1234560");
}

}  // namespace

namespace {

// Stand-ins for the guest functions the replacements call (the game is not
// in this test program): each records its address and return address.
struct SeenCall {
    uint32_t va, return_address;
    bool operator==(const SeenCall&) const = default;
};
std::vector<SeenCall> seen;
uint32_t clip_result = 1;
uint32_t handle_node = 0;  // what node_from_handle answers for handle 7
int32_t clipped[4] = {};  // what the clipper leaves in x0, y0, x1, y1

// A lifted function takes no arguments, so each address gets its own instance and knows itself by
// VA.
template <uint32_t VA>
void recording() {
    GuestContext& g = guest();
    seen.push_back({VA, read_u32(g.esp)});
    if (VA == 0x455358) g.eax = g.eax == 7 ? handle_node : 0;  // node_from_handle
    // The four registers hold pointers to x0, y0, x1 and y1, and the answer in eax says whether
    // any of the line is left.
    if (VA == 0x46569C) {                                // draw_line_core
        write_i32(g.eax, clipped[0]);
        write_i32(g.edx, clipped[1]);
        write_i32(g.ebx, clipped[2]);
        write_i32(g.ecx, clipped[3]);
        g.eax = clip_result;
    }
    // Pops the return address, as a guest ret would; without it call_guest would report an
    // unbalanced stack.
    g.esp += 4;
}
// Four bytes more than the return address, to trip the balance check.
void pops_too_much() { guest().esp += 8; }

// Registers the functions during static initialization, before any test runs; the int exists only
// to carry the calls. 0xE1000000 serves as the scene hook and 0xE2000000 as the function that
// breaks the stack.
[[maybe_unused]] const int stand_ins = (lifted_register(0x455358, recording<0x455358>),
                                        lifted_register(0x47E700, recording<0x47E700>),
                                        lifted_register(0x4610E8, recording<0x4610E8>),
                                        lifted_register(0x46569C, recording<0x46569C>),
                                        lifted_register(0xE1000000, recording<0xE1000000>),
                                        lifted_register(0xE2000000, pops_too_much), 0);

class FrameReplacement : public DirectTest {
  protected:
    void SetUp() override {
        DirectTest::SetUp();
        // A skip in the base SetUp only leaves that function, so this one has to stop by itself.
        if (IsSkipped()) return;
        commit(0x4A0000, 0x10000);
        commit(0x680000, 0x10000);
        seen.clear();
        commit(0x610000, 0x30000);  // the effect lights the scene callbacks read
        start();
        make_dib(DIB_A);
        // A scene of its camera alone: the callbacks capture and draw nothing.
        builder.emplace();
        builder->camera_block(400.3f, 380.7f, 320, 240, 640, 480, 10, 200000);
        // The same node serves as the answer for handle 7 and as the scene root, so both variants
        // draw the same scene.
        handle_node = builder->camera_root({0, 0, 0}, Q15_IDENTITY);
        write_u32(0x661EE8, handle_node);  // scene root
        renderer_front().collector_calls = 0;
        // Marker values for the two draw pointers, unlike the routines set by a collector frame,
        // so the tests can tell a restored pointer from a replaced one.
        write_u32(0x4AC8D0, 0xB0B0);  // second draw-list routine
        write_u32(0x4AC8CC, 0xA0A0);
    }
    // Calls a replacement as a guest call from 0xC0DE would.
    uint32_t enter(LiftedFn replacement, uint32_t eax, uint32_t edx) {
        // Returns esp after the call; 0x200004 means that just the return address was popped.
        GuestContext& g = guest();
        g.esp = 0x200000;
        write_u32(g.esp, 0xC0DE);
        g.eax = eax;
        g.edx = edx;
        replacement();
        return g.esp;
    }
    std::optional<SceneBuilder> builder;
};

TEST_F(FrameReplacement, CollectorAndNormalFramesReturnAsTheGamesRoutine) {
    write_u8(0x4AC8C8, 1);  // collector
    write_u32(0x4AA704, 0xE1000000);
    // Any value but zero will do, so that the collector's reset to 0 shows.
    write_u32(0x6808E4, 9);
    capture_stderr_begin();
    EXPECT_EQ(enter(replace_scene_render_a, DIB_A, 0x88), 0x200004u);
    EXPECT_EQ(capture_stderr_end(), "[direct] collector=1 triangles=0 stored=0 no_draw=1\n");
    EXPECT_EQ(guest().eax, 0x4731B8u);
    EXPECT_EQ(guest().edx, 0x88u);
    EXPECT_EQ(read_u32(0x4AC8CC), 0x473014u);
    EXPECT_EQ(read_u32(0x4AC8D0), 0x4731B8u);
    EXPECT_EQ(read_u32(0x6808E4), 0u);  // the collector found nothing
    // With a collector the return addresses come from the second set of variant 0, and the hook
    // runs between the scene pass and the overlay pass.
    EXPECT_EQ(seen, (std::vector<SeenCall>{{0x47E700, 0x45934C}, {0xE1000000, 0x45935B}, {0x4610E8, 0x459360}}));

    seen.clear();
    write_u8(0x4AC8C8, 0);
    write_u32(0x4AC8D0, 0xB0B0);
    write_u32(0x4AA704, 0);  // no hook
    capture_stderr_begin();
    EXPECT_EQ(enter(replace_scene_render_a, DIB_A, 0x88), 0x200004u);
    capture_stderr_end();
    EXPECT_EQ(guest().eax, DIB_A);
    // One scene after two frames: the collector frame drew none.
    EXPECT_EQ(renderer_front().scenes, 1u);
    // The marker is back because a normal frame restores the pointer it saved, where the collector
    // frame put in the fixed routine.
    EXPECT_EQ(read_u32(0x4AC8D0), 0xB0B0u);
    EXPECT_EQ(seen, (std::vector<SeenCall>{{0x47E700, 0x459384}, {0x4610E8, 0x459398}}));
}

TEST_F(FrameReplacement, FromAHandleNamingNoNodeMakesNoScenePass) {
    write_u8(0x4AC8C8, 0);
    write_u32(0x4AA704, 0xE1000000);
    capture_stderr_begin();
    EXPECT_EQ(enter(replace_scene_render_b, 7, DIB_A), 0x200004u);
    capture_stderr_end();
    EXPECT_EQ(guest().eax, DIB_A);
    EXPECT_EQ(renderer_front().scenes, 1u);
    // Handle 7 names a node, so all four guest calls take place, with the return addresses of
    // variant 1.
    EXPECT_EQ(seen, (std::vector<SeenCall>{{0x455358, 0x4593AA}, {0x47E700, 0x4593FF}, {0xE1000000, 0x45940E},
                                           {0x4610E8, 0x459413}}));
    seen.clear();
    // Handle 8 resolves to 0. The hook and the overlay pass still run, but there is no scene pass
    // and the scene count stays at 1.
    EXPECT_EQ(enter(replace_scene_render_b, 8, DIB_A), 0x200004u);
    EXPECT_EQ(guest().eax, DIB_A);
    EXPECT_EQ(renderer_front().scenes, 1u);  // no root, no scene
    EXPECT_EQ(read_u32(0x4AC8D0), 0xB0B0u);
    EXPECT_EQ(seen, (std::vector<SeenCall>{{0x455358, 0x4593AA}, {0xE1000000, 0x45940E}, {0x4610E8, 0x459413}}));
}

TEST_F(FrameReplacement, UnbalancedGuestCallsStop) {
    FatalFolder folder;
    guest().esp = 0x200000;
    // The push takes esp to 0x1FFFFC and the callee pops 8, which leaves 0x200004 instead of
    // 0x200000.
    EXPECT_DEATH(call_guest(0xE2000000, 0x401000), "guest call e2000000 unbalanced stack");
}

class LineReplacement : public DirectTest {
  protected:
    // draw_line(eax target, edx x0, ebx y0, ecx x1, [esp+4] y1, [esp+8] colour).
    uint32_t draw(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        // Returns esp, expected at 0x20000C: the return address and two stack arguments, 12 bytes,
        // are gone.
        GuestContext& g = guest();
        g.esp = 0x200000;
        write_u32(g.esp, 0xC0DE);
        write_i32(g.esp + 4, y1);
        write_u32(g.esp + 8, 0xF800);
        g.eax = DIB_A;
        g.edx = uint32_t(x0);
        g.ebx = uint32_t(y0);
        g.ecx = uint32_t(x1);
        replace_line_draw();
        return g.esp;
    }
};

TEST_F(LineReplacement, DrawsClipsAndLeavesTheSwappedEndInTheCallersSlot) {
    start();
    make_dib(DIB_A);
    commit(0x4A0000, 0x10000);
    write_u32(0x661EBC, 640);
    write_u32(0x661EC8, 480);
    clip_result = 1;
    const int32_t right_to_left[4] = {30, 10, 20, 12};
    std::memcpy(clipped, right_to_left, sizeof clipped);
    EXPECT_EQ(draw(30, 10, 20, 12), 0x20000Cu);
    // The line runs right to left and is longer in x, so the replacement leaves y0, 10, where y1
    // was 12.
    EXPECT_EQ(read_i32(0x200004), 10);  // y0 in the y1 slot
    EXPECT_EQ(renderer_front().lines, 1u);
    const std::vector<uint16_t> picture = read_guest_pixels(DIB_A);
    EXPECT_EQ(picture[10 * 640 + 30], 0xF800);
    EXPECT_EQ(picture[12 * 640 + 20], 0xF800);
    // Clipped away: the line count must not move, yet the frame is popped all the same.
    clip_result = 0;
    EXPECT_EQ(draw(5, 5, 6, 6), 0x20000Cu);
    EXPECT_EQ(renderer_front().lines, 1u);
    FatalFolder folder;
    clip_result = 1;
    write_u32(0x661EBC, 320);
    EXPECT_DEATH(draw(5, 5, 6, 6), "line viewport differs from destination");
}

}  // namespace

namespace {

// The wrapped replacements run the game's own body between their GPU steps:
// each stand-in notes what it saw of those steps.
struct Observed {
    uint32_t va, return_address, word;
    bool operator==(const Observed&) const = default;
};
std::vector<Observed> observed;
uint32_t mask_base = 0;

// word holds one piece of renderer or guest state at the moment the game's function would run,
// which shows whether the GPU step came before it.
template <uint32_t VA>
void observing() {
    GuestContext& g = guest();
    const RendererFront& f = renderer_front();
    uint32_t word = 0;
    if (VA == 0x445BF2 || VA == 0x445C3F) word = read_u32(0x5E1098);   // lock/unlock_draw_target: copy end
    if (VA == 0x417E7E) word = uint32_t(f.surfaces.count(DIB_B));       // surface release
    if (VA == 0x41F9DB) word = uint32_t(f.surfaces.count(mask_base));   // scene reset
    if (VA == 0x41F9BA) word = uint32_t(f.fog_updates);                 // fog update
    if (VA == 0x436AB6) {                                               // caption scope
        word = uint32_t(f.caption_scopes.size());
        write_u32(g.esp + 20, 0x436E84);  // the caption's memcpy mirrors the band's surface
        // 640 * 480 / 2 units of 4 bytes are 614400 bytes, one whole picture at two bytes a pixel.
        gpu_copy(0x45C28C, DIB_A, PLAIN, 640 * 480 / 2, 4, 1);
        // The low byte counts the open caption scopes and bit 8 says that the mirror exists, so
        // 0x101 means one of each.
        word |= uint32_t(f.surfaces.count(PLAIN)) << 8;
    }
    observed.push_back({VA, read_u32(g.esp), word});
    g.esp += 4;
}

// The lock pair is reached through call_guest. The other four are registered as replaceable, since
// the replacements fetch them as original bodies.
[[maybe_unused]] const int observers = (lifted_register(0x445BF2, observing<0x445BF2>),
                                        lifted_register(0x445C3F, observing<0x445C3F>),
                                        replaceable_register(0x417E7E, observing<0x417E7E>),
                                        replaceable_register(0x41F9DB, observing<0x41F9DB>),
                                        replaceable_register(0x436AB6, observing<0x436AB6>),
                                        replaceable_register(0x41F9BA, observing<0x41F9BA>), 0);

class WrappedReplacement : public DirectTest {
  protected:
    void SetUp() override {
        DirectTest::SetUp();
        if (IsSkipped()) return;
        observed.clear();
        start();
        make_dib(DIB_A);
        make_dib(DIB_B);
    }
    // Calls a replacement as a guest call from 0xC0DE would; esp after it.
    uint32_t enter(LiftedFn replacement, uint32_t eax = 0) {
        GuestContext& g = guest();
        g.esp = 0x200000 - 64;
        write_u32(g.esp, 0xC0DE);
        g.eax = eax;
        ::testing::internal::CaptureStderr();
        replacement();
        ::testing::internal::GetCapturedStderr();
        // The bytes popped: 4 when only the return address went.
        return g.esp - (0x200000 - 64);
    }
};

TEST_F(WrappedReplacement, BackgroundDimRunsBetweenTheLockAndTheUnlock) {
    write_u32(0x5E549C, DIB_A);  // draw target
    write_u32(0x5E1090, DIB_B);  // background, current
    write_u32(0x5E1094, PLAIN);  // background, allocated
    EXPECT_EQ(enter(replace_background_dim, 2), 4u);
    const uint32_t end = DIB_B + 640 * 480 * 2;
    // The copy end is still 0 at the lock and one picture past DIB_B at the unlock, so the dimming
    // ran between the two.
    EXPECT_EQ(observed, (std::vector<Observed>{{0x445BF2, 0x418074, 0}, {0x445C3F, 0x4184B0, end}}));
    // The dim also moves the current background to the allocated one, which is why it is set back
    // to DIB_B before the next call.
    EXPECT_EQ(read_u32(0x5E1090), PLAIN);
    FatalFolder folder;
    write_u32(0x5E1090, DIB_B);
    // Level 4 is refused with a fatal, where level 2 above went through.
    guest().eax = 4;
    EXPECT_DEATH(replace_background_dim(), "invalid background dim level");
}

TEST_F(WrappedReplacement, ReleaseResetAndFogRunTheirGpuStepBeforeTheGamesBody) {
    write_u32(0x5E1094, DIB_B);
    EXPECT_EQ(enter(replace_surface_release), 4u);
    EXPECT_EQ(renderer_front().surfaces.count(DIB_B), 0u);

    mask_base = DIB_B;
    make_dib(DIB_B);
    renderer_front().surfaces.at(DIB_B).shadow_mask = true;
    // Indexing creates the entries, which gives the reset something to clear.
    renderer_front().dos_palettes[0x8001];
    renderer_front().dos_palette_pages[0x8001];
    EXPECT_EQ(enter(replace_scene_reset), 4u);
    EXPECT_EQ(renderer_front().surfaces.count(DIB_A), 1u);  // a plain surface stays
    EXPECT_TRUE(renderer_front().dos_palettes.empty());
    EXPECT_TRUE(renderer_front().dos_palette_pages.empty());

    commit(PLAIN, 4096);
    write_u32(0x661E04, PLAIN);  // project
    write_u32(PLAIN + 0x1C0, 0x100);
    write_u32(PLAIN + 0x1C4, 0x20);
    write_u32(PLAIN + 0x1C8, 0x30);
    write_u32(PLAIN + 0x1CC, 16000);
    write_f64(0x5E5388, 0.3);  // frame delta
    write_u32(0x4FBAAC, 0);    // motion mode
    // Read beforehand, because the body must already see the count one higher.
    const uint32_t updates = uint32_t(renderer_front().fog_updates);
    EXPECT_EQ(enter(replace_fog_update), 4u);
    // The three parts are joined by shifts of 16, 8 and 0 without being cut to a byte: 0x100 << 16
    // is 0x01000000, and 0x20 and 0x30 fill in 0x2030.
    EXPECT_EQ(renderer_front().fog.colour, 0x01002030u);
    // Each body sees 0xC0DE, the address of the replacement's own caller, because the bodies are
    // entered without a new push. The zeros show that both surfaces were gone before the bodies
    // ran.
    EXPECT_EQ(observed, (std::vector<Observed>{{0x417E7E, 0xC0DE, 0}, {0x41F9DB, 0xC0DE, 0}, {0x41F9BA, 0xC0DE, updates + 1}}));
}

TEST_F(WrappedReplacement, CaptionScopeHoldsItsMirrorsOnlyWhileTheBodyRuns) {
    commit(PLAIN, 640 * 480 * 2);
    EXPECT_EQ(enter(replace_caption_scope), 4u);
    EXPECT_EQ(observed, (std::vector<Observed>{{0x436AB6, 0xC0DE, 0x101}}));
    // Ending the scope drops the mirror that was made inside it.
    EXPECT_EQ(renderer_front().surfaces.count(PLAIN), 0u);
    EXPECT_TRUE(renderer_front().caption_scopes.empty());
}

}  // namespace
