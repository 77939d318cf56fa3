// The frame driver: both branches' call order, return addresses and draw
// pointers, what the hook sees, the registers kept, render_frame_from's
// root, the two setters, and the replaceable wrappers under a fake
// replacement.
#include <SDL3/SDL.h>

#include "game/render/tests/render_fixture.h"
#include "gpu/gpu_path.h"
#include "gpu/renderer_mode.h"

namespace {

// Made-up guest addresses, given to the test's own routines in SetUp so that the frame code can
// call them through its pointers.
constexpr uint32_t HOOK_VA = 0xE0000010;
constexpr uint32_t END_OF_FRAME_VA = 0xE0000020;
constexpr uint32_t TARGET = 0x5E0000;

// The reference depth at the latest scene pass, which tells a call made under a reference call
// from a plain one.
uint32_t scene_pass_depth = 0;
// The call is recorded first, while the registers still hold what the caller passed; eax then
// becomes the result, 0, which the hook is expected to see.
void scene_pass_in() { see("scene"), scene_pass_depth = guest().reference_depth, guest().eax = 0, stand_in_return(); }
void overlay_in() { see("overlay"), guest().eax = 0, stand_in_return(); }
// A result unlike the target, so a test notices if the hook's eax leaks into the end-of-frame
// call.
void test_hook() { see("hook"), guest().eax = 0x77, stand_in_return(); }
// This result is the last of the scanline frame, so the driver's own eax must come out as 0x55.
void test_end_of_frame() { see("end"), guest().eax = 0x55, stand_in_return(); }
void replacement_fake() { see("replacement"), stand_in_return(); }

class FrameDriver : public RenderTest {
  protected:
    void SetUp() override {
        RenderTest::SetUp();
        // A static local runs its initialiser once per process, although SetUp runs for every
        // test. The comma operator keeps the order: both rows first, then the finalize that makes
        // the table ready.
        static const bool rows = (lifted_register(HOOK_VA, test_hook),
                                  lifted_register(END_OF_FRAME_VA, test_end_of_frame), lifted_table_finalize() == 1);
        ASSERT_TRUE(rows);
        root = node();
        scene_root.set(root);
        end_of_frame_routine.set(END_OF_FRAME_VA);
        post_scene_hook.set(HOOK_VA);
        // Two recognisable values, so a test can tell pointers kept from pointers replaced.
        draw_pointer_a.set(0x11111111);
        draw_pointer_b.set(0x22222222);
    }
    static std::vector<std::string> order() {
        std::vector<std::string> names;
        for (const SeenCall& c : seen()) names.push_back(c.who);
        return names;
    }
    // The return address tells which call instruction was reached. Both branches make the same
    // calls, so the names alone would not show which one ran.
    static std::vector<uint32_t> returns() {
        std::vector<uint32_t> r;
        for (const SeenCall& c : seen()) r.push_back(c.return_va);
        return r;
    }
    uint32_t root = 0;
    const GuestCall frame{.eax = TARGET, .edx = 0xD0, .ebx = 0xB0, .ecx = 0xC0, .esi = 0x51, .edi = 0xD1, .ebp = 0xE1};
};

TEST_F(FrameDriver, ScanlineFrameRunsItsFourStepsAndKeepsThePointers) {
    const StandIn s1(render_objects_pass, scene_pass_in), s2(overlay_pass, overlay_in);
    const GuestCall r = call_lifted(RENDER_FRAME_VA, frame);
    EXPECT_EQ(order(), (std::vector<std::string>{"scene", "hook", "overlay", "end"}));
    EXPECT_EQ(returns(), (std::vector<uint32_t>{0x459384, 0x459393, 0x459398, 0x4593A0}));
    EXPECT_EQ(seen()[0].eax, root);
    EXPECT_EQ(seen()[1].eax, 0u);  // the scene pass's result
    // The hook gets the frame's target in edx, while eax still holds what the scene pass answered.
    EXPECT_EQ(seen()[1].edx, TARGET);
    EXPECT_EQ(seen()[3].eax, TARGET);  // the end of the frame gets the target, past the hook's eax
    EXPECT_EQ(draw_pointer_a.get(), 0x11111111u);
    EXPECT_EQ(draw_pointer_b.get(), 0x22222222u);
    EXPECT_EQ(r.eax, 0x55u);
    expect_registers_kept(frame, r, CHANGES_EAX);
    EXPECT_EQ(r.esp, r.call_esp);
}

TEST_F(FrameDriver, CollectorFrameSwapsTheDrawPointersAroundTheScenePass) {
    const StandIn s1(render_objects_pass, scene_pass_in), s2(overlay_pass, overlay_in);
    // Any non-zero byte must choose the collector; 0x80 would catch a test of the low bit or a
    // signed comparison with zero.
    for (const uint8_t mode : {uint8_t{1}, uint8_t{0x80}}) {
        seen().clear();
        collector_mode.set(mode);
        // The previous round left the draw list addresses here, so both are planted again.
        draw_pointer_a.set(0x11111111);
        draw_pointer_b.set(0x22222222);
        const GuestCall r = call_lifted(RENDER_FRAME_VA, frame);
        // This branch makes no end-of-frame call, although the routine is still set.
        EXPECT_EQ(order(), (std::vector<std::string>{"scene", "hook", "overlay"})) << int(mode);
        EXPECT_EQ(returns(), (std::vector<uint32_t>{0x45934C, 0x45935B, 0x459360}));
        // The swap holds for the hook and the overlay as well as the scene pass: the first pointer
        // is the triangle collector and the second is null.
        for (const SeenCall& c : seen()) {
            EXPECT_EQ(c.pointer_a, COLLECT_TRIANGLES_VA) << c.who;
            EXPECT_EQ(c.pointer_b, 0u) << c.who;
        }
        EXPECT_EQ(seen()[1].eax, 0u);
        EXPECT_EQ(seen()[1].edx, TARGET);
        // At the hook these two registers hold the same values as the pointers, yet the driver
        // must give the caller back its own esi and ebx.
        EXPECT_EQ(seen()[1].esi, COLLECT_TRIANGLES_VA);
        EXPECT_EQ(seen()[1].ebx, 0u);
        // Afterwards the pointers hold the two draw list addresses and not the values planted
        // before the call. The second address is also what remains in eax.
        EXPECT_EQ(draw_pointer_a.get(), DRAW_LIST_A_VA);
        EXPECT_EQ(draw_pointer_b.get(), DRAW_LIST_B_VA);
        EXPECT_EQ(r.eax, DRAW_LIST_B_VA);
        expect_registers_kept(frame, r, CHANGES_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
    }
}

TEST_F(FrameDriver, WithoutAHookTheSceneGoesStraightToTheOverlay) {
    const StandIn s1(render_objects_pass, scene_pass_in), s2(overlay_pass, overlay_in);
    post_scene_hook.set(0);
    call_lifted(RENDER_FRAME_VA, frame);
    EXPECT_EQ(order(), (std::vector<std::string>{"scene", "overlay", "end"}));
}

TEST_F(FrameDriver, AnUnresolvedHookIsReportedAndTheFrameGoesOn) {
    const StandIn s1(render_objects_pass, scene_pass_in), s2(overlay_pass, overlay_in);
    // An address with no routine behind it, unlike 0, which means that there is no hook to call.
    post_scene_hook.set(0xE0000F00);
    capture_stderr_begin();
    const GuestCall r = call_lifted(RENDER_FRAME_VA, frame);
    EXPECT_NE(capture_stderr_end().find("ICALL: unresolved VA 0xE0000F00 from 0x00459320"), std::string::npos);
    EXPECT_EQ(order(), (std::vector<std::string>{"scene", "overlay", "end"}));
    expect_registers_kept(frame, r, CHANGES_EAX);
}

TEST_F(FrameDriver, FromAHandleTheScenePassStartsAtItsNode) {
    const StandIn s0(node_from_handle, fake_node_from_handle);
    const StandIn s1(render_objects_pass, scene_pass_in), s2(overlay_pass, overlay_in);
    // A second node, distinct from the scene root, so the scene pass's eax shows which of the two
    // it was given.
    fake_handle_node = node();
    const GuestCall c{.eax = FAKE_HANDLE, .edx = TARGET, .ebx = 0xB0, .ecx = 0xC0,
                      .esi = 0x51, .edi = 0xD1, .ebp = 0xE1};
    GuestCall r = call_lifted(RENDER_FRAME_FROM_VA, c);
    EXPECT_EQ(order(), (std::vector<std::string>{"node_from_handle", "scene", "hook", "overlay", "end"}));
    EXPECT_EQ(returns(), (std::vector<uint32_t>{0x4593AA, 0x4593FF, 0x45940E, 0x459413, 0x45941B}));
    EXPECT_EQ(seen()[1].eax, fake_handle_node);
    EXPECT_EQ(seen()[2].edx, TARGET);
    EXPECT_EQ(seen()[4].eax, TARGET);
    expect_registers_kept(c, r, CHANGES_EAX);
    EXPECT_EQ(r.esp, r.call_esp);

    // The same handle in collector mode. The earlier calls are cleared first, because the checks
    // index the record from its start.
    seen().clear();
    collector_mode.set(1);
    r = call_lifted(RENDER_FRAME_FROM_VA, c);
    EXPECT_EQ(returns(), (std::vector<uint32_t>{0x4593AA, 0x4593CD, 0x4593DC, 0x4593E1}));
    EXPECT_EQ(seen()[1].pointer_a, COLLECT_TRIANGLES_VA);
    EXPECT_EQ(seen()[1].pointer_b, 0u);
    EXPECT_EQ(draw_pointer_a.get(), DRAW_LIST_A_VA);
    EXPECT_EQ(draw_pointer_b.get(), DRAW_LIST_B_VA);
    EXPECT_EQ(r.eax, DRAW_LIST_B_VA);
    expect_registers_kept(c, r, CHANGES_EAX);
}

TEST_F(FrameDriver, AHandleThatNamesNoNodeSkipsOnlyTheScenePass) {
    const StandIn s1(render_objects_pass, scene_pass_in), s2(overlay_pass, overlay_in);
    for (const uint8_t mode : {uint8_t{0}, uint8_t{1}}) {
        seen().clear();
        collector_mode.set(mode);
        const GuestCall c{.eax = 0xFFFFFFFFu, .edx = TARGET, .ebx = 0xB0, .esi = 0x51};
        const GuestCall r = call_lifted(RENDER_FRAME_FROM_VA, c);  // the arena's answer: no node
        const std::vector<std::string> expected =
            mode ? std::vector<std::string>{"hook", "overlay"} : std::vector<std::string>{"hook", "overlay", "end"};
        EXPECT_EQ(order(), expected);
        EXPECT_EQ(seen()[0].eax, 0u);
        EXPECT_EQ(seen()[0].edx, TARGET);
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
    }
}

// An end-of-frame routine that does nothing, for frames without a span list.
void sub_E0000400() {
    LiftedFrame f = lifted_enter(0xE0000400);
    lifted_return(f);
}
LIFTED_FUNCTION(0xE0000400, sub_E0000400);

TEST_F(FrameDriver, AnEmptySceneKeepsTheFrameQuiet) {
    // The real scene pass over a root without children: the frame runs
    // through it without an unresolved call.
    const StandIn s2(overlay_pass, overlay_in);
    post_scene_hook.set(0);
    draw_pointer_a.set(0);
    draw_pointer_b.set(0);
    // The test's own end routine records its call and returns 0x55; this one just enters and
    // returns, as there is no span list to draw.
    end_of_frame_routine.set(0xE0000400);
    capture_stderr_begin();
    const GuestCall r = call_lifted(RENDER_FRAME_VA, frame);
    // Empty output covers the whole frame: a single unresolved call would have been reported here.
    EXPECT_EQ(capture_stderr_end(), "");
    expect_registers_kept(frame, r, CHANGES_EAX);
}

TEST_F(FrameDriver, ReplacementsRunInsteadOfTheBodiesAndReferenceCallsRunTheBodies) {
    const StandIn s1(render_objects_pass, scene_pass_in), s2(overlay_pass, overlay_in);
    for (const uint32_t va : {RENDER_FRAME_VA, RENDER_FRAME_FROM_VA}) {
        // Each driver needs a body of its own apart from the replaceable row, because the
        // reference call below runs that body while a replacement is installed.
        ASSERT_NE(original_body_for(va), nullptr);
        ASSERT_EQ(replacement_install(va, replacement_fake), 1);
    }
    call_lifted(RENDER_FRAME_VA, frame);
    call_lifted(RENDER_FRAME_FROM_VA, frame);
    // Game code enters through the aliases, which are the rows' wrappers.
    EXPECT_EQ(lookup_lifted_function(RENDER_FRAME_VA), render_frame);
    EXPECT_EQ(lookup_lifted_function(RENDER_FRAME_FROM_VA), render_frame_from);
    EXPECT_EQ(order(), (std::vector<std::string>{"replacement", "replacement"}));

    // The scene-capture observer's way: the body under a reference call.
    seen().clear();
    GuestContext& g = guest();
    // Here the body is called without call_lifted, so the test does the caller's part itself: the
    // target in eax and a return address pushed on the guest stack for the body to take off.
    g.eax = TARGET;
    g.esp -= 4;
    write_u32(g.esp, 0xDEAD0000);
    reference_call(original_body_for(RENDER_FRAME_VA));
    // The replacement is still installed, yet the real steps run, so the reference call went past
    // it.
    EXPECT_EQ(order(), (std::vector<std::string>{"scene", "hook", "overlay", "end"}));
}

TEST_F(FrameDriver, TheSceneCaptureObserverInstallsAndRunsTheBody) {
    const StandIn s1(render_objects_pass, scene_pass_in), s2(overlay_pass, overlay_in);
    // The variables are set before the reset and the install, so both run with them in place.
    SDL_setenv_unsafe("TS_RENDERER", "software", 1);
    SDL_setenv_unsafe("TS_SCENE_CAPTURE", "1", 1);
    renderer_mode_reset_for_tests();
    install_capture_observer();
    const GuestCall r = call_lifted(RENDER_FRAME_VA, frame);
    // The environment belongs to the process, so both variables are removed again and the mode
    // reset, or later tests would run under them.
    SDL_unsetenv_unsafe("TS_SCENE_CAPTURE");
    SDL_unsetenv_unsafe("TS_RENDERER");
    renderer_mode_reset_for_tests();
    EXPECT_EQ(order(), (std::vector<std::string>{"scene", "hook", "overlay", "end"}));
    EXPECT_EQ(scene_pass_depth, 1u);  // under the observer's reference call
    expect_registers_kept(frame, r, CHANGES_EAX);
    EXPECT_EQ(r.esp, r.call_esp);
}

TEST_F(FrameDriver, SelectEndOfFrame) {
    // The whole 32-bit selector counts: 0x100 has a zero low byte and must still choose the
    // buffered routine.
    const struct {
        uint32_t selector, routine;
    } cases[] = {{0, RENDER_ROWS_DIRECT_VA}, {1, RENDER_ROWS_BUFFERED_VA}, {0xFFFFFFFF, RENDER_ROWS_BUFFERED_VA},
                 {0x100, RENDER_ROWS_BUFFERED_VA}};
    for (const auto& k : cases) {
        const GuestCall c{.eax = k.selector, .edx = 0xD0, .ebx = 0xB0, .ecx = 0xC0, .esi = 0x51};
        const GuestCall r = call_lifted(0x4592E0, c);
        EXPECT_EQ(end_of_frame_routine.get(), k.routine) << k.selector;
        // Unlike the frame calls, this setter must leave eax unchanged as well.
        expect_registers_kept(c, r, KEEP_ALL);
    }
}

TEST_F(FrameDriver, SetClampedLevel) {
    // The level is compared as signed and held to 0 to 8: 0x80000000 and 0xFFFFFFFF are negative
    // and store 0, while 9 and 0x7FFFFFFF store 8.
    const struct {
        uint32_t level;
        int32_t stored;
    } cases[] = {{0xFFFFFFFF, 0}, {0x80000000, 0}, {0, 0}, {8, 8}, {9, 8}, {0x7FFFFFFF, 8}, {5, 5}};
    for (const auto& k : cases) {
        const GuestCall c{.eax = k.level, .edx = 0xD0, .ebx = 0xB0, .ecx = 0xC0};
        const GuestCall r = call_lifted(0x4592FC, c);
        EXPECT_EQ(clamped_level.get(), k.stored) << k.level;
        expect_registers_kept(c, r, KEEP_ALL);
        EXPECT_EQ(r.esp, r.call_esp);
    }
}

}  // namespace
