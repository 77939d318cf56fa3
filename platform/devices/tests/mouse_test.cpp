#include <gtest/gtest.h>
#include <SDL3/SDL.h>

#include <vector>

#include "platform/devices/mouse.h"
#include "platform/devices/tests/devices_fixture.h"
#include "platform/devices/window.h"
#include "runtime/cpu/bridges.h"
#include "runtime/cpu/lifted.h"
#include "runtime/memory/guest_memory.h"

namespace {

// The tests only compare this address with what was posted; what matters is that it is not 0,
// which stands for no queue.
constexpr uint32_t QUEUE = 0x00612340;
constexpr uint32_t MSG = TEST_DATA + 0x400;
constexpr uint32_t BMI = TEST_DATA + 0x800;

// One call of the game's post_event. The defaulted comparison lets a test compare whole vectors,
// so number and order of the posts count too.
struct Post {
    uint32_t queue, code, a, b;
    bool operator==(const Post&) const = default;
};
std::vector<Post> posts;

struct Registers {
    uint32_t eax, edx, ebx, ecx;
};
std::vector<Registers> overlay_calls;

// The game's post_event at the register level (eax queue, dl code, ebx a,
// ecx b); like any lifted callee it leaves its own flags, a value on the x87
// stack and its address in current_va behind.
void test_post_event() {
    LiftedFrame f = lifted_enter(POST_EVENT_VA);
    GuestContext& g = guest();
    // Only dl carries the code, so the rest of edx is masked off before the comparison.
    posts.push_back({g.eax, g.edx & 0xFF, g.ebx, g.ecx});
    // Values no test sets up: a delivery that did not put edx back would show in expect_same.
    g.eax = 0x11111111, g.edx = 0x22222222;
    fpu_push(g.fpu_stack, &g.fpu_depth, 99.0);
    f.cmp(1, 2);
    lifted_return(f);
}
LIFTED_FUNCTION(POST_EVENT_VA, test_post_event);

// An overlay that scribbles over everything a lifted callee can reach.
void test_editor_overlay() {
    LiftedFrame f = lifted_enter(EDITOR_OVERLAY_VA);
    GuestContext& g = guest();
    overlay_calls.push_back({g.eax, g.edx, g.ebx, g.ecx});
    g.eax = g.edx = g.ebx = g.ecx = g.esi = g.edi = g.ebp = 0xBAD;
    // With the two values from set_interrupted_code these six make eight, the whole x87 stack, so
    // no slot is left for the hook to overlook.
    for (int i = 0; i < 6; ++i) fpu_push(g.fpu_stack, &g.fpu_depth, 7.0 + i);
    g.fpu_control = 0x0E7F;
    g.pending_tail_va = 0x401000;
    // The sum wraps to 0 with a carry, unlike the pending flags of set_interrupted_code, which
    // have none.
    f.add(0xFFFFFFFFu, 1);
    lifted_return(f);
    // The caller gets esp back 64 bytes too low, so the hook has to restore it from its own copy
    // rather than rely on balanced calls.
    g.esp -= 64;  // and leaves the stack unbalanced
}
LIFTED_FUNCTION(EDITOR_OVERLAY_VA, test_editor_overlay);

// Fills the member of the event union that belongs to the type. The button number and the relative
// motion stay 0 for the caller to set; without a window the window ID is 0.
SDL_Event mouse_event(SDL_EventType type, float x, float y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_EVENT_MOUSE_MOTION) {
        e.motion.windowID = sdl_window() ? SDL_GetWindowID(sdl_window()) : 0;
        e.motion.x = x, e.motion.y = y;
    } else {
        e.button.windowID = sdl_window() ? SDL_GetWindowID(sdl_window()) : 0;
        e.button.x = x, e.button.y = y;
        e.button.down = type == SDL_EVENT_MOUSE_BUTTON_DOWN;
    }
    return e;
}

// Goes straight to the device, past SDL's queue, so no window or pump is needed; the test then
// calls deliver_mouse_to_guest itself.
void button(uint8_t which, bool down, float x = 0, float y = 0) {
    SDL_Event e = mouse_event(down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP, x, y);
    e.button.button = which;
    queue_mouse_button(&e.button);
}

void motion(float x, float y, float xrel, float yrel) {
    SDL_Event e = mouse_event(SDL_EVENT_MOUSE_MOTION, x, y);
    e.motion.xrel = xrel, e.motion.yrel = yrel;
    mouse_motion_event(&e.motion);
}

// The state of the interrupted code that a host-to-guest call must hand back.
struct InterruptedCode {
    uint32_t eax, edx, ebx, ecx, esi, edi, ebp, esp;
    uint32_t flags_kind, flags_a, flags_b, flags_carry;
    double fpu_stack[8];
    int32_t fpu_depth;
    uint16_t fpu_control;
    uint32_t current_va, in_trampoline, pending_tail_va;
};

InterruptedCode interrupted_code() {
    const GuestContext& g = guest();
    // The values must follow the field order of InterruptedCode. An array member cannot be
    // initialized from another array, so {} holds its place and the loop fills it.
    InterruptedCode c{g.eax,        g.edx,     g.ebx,       g.ecx,          g.esi,       g.edi,
                      g.ebp,        g.esp,     g.flags_kind, g.flags_a,     g.flags_b,   g.flags_carry,
                      {},           g.fpu_depth, g.fpu_control, g.current_va, g.in_trampoline, g.pending_tail_va};
    for (int i = 0; i < 8; ++i) c.fpu_stack[i] = g.fpu_stack[i];
    return c;
}

void expect_same(const InterruptedCode& after, const InterruptedCode& before) {
    EXPECT_EQ(after.eax, before.eax);
    EXPECT_EQ(after.edx, before.edx);
    EXPECT_EQ(after.ebx, before.ebx);
    EXPECT_EQ(after.ecx, before.ecx);
    EXPECT_EQ(after.esi, before.esi);
    EXPECT_EQ(after.edi, before.edi);
    EXPECT_EQ(after.ebp, before.ebp);
    EXPECT_EQ(after.esp, before.esp);
    EXPECT_EQ(after.flags_kind, before.flags_kind);
    EXPECT_EQ(after.flags_a, before.flags_a);
    EXPECT_EQ(after.flags_b, before.flags_b);
    EXPECT_EQ(after.flags_carry, before.flags_carry);
    // Compares all eight slots, not just those within fpu_depth, so a value left behind in an
    // unused slot fails too.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(after.fpu_stack[i], before.fpu_stack[i]) << "ST(" << i << ")";
    EXPECT_EQ(after.fpu_depth, before.fpu_depth);
    EXPECT_EQ(after.fpu_control, before.fpu_control);
    EXPECT_EQ(after.current_va, before.current_va);
    EXPECT_EQ(after.in_trampoline, before.in_trampoline);
    EXPECT_EQ(after.pending_tail_va, before.pending_tail_va);
}

// Lifted code in the middle of its work: registers, pending flags, two
// values on the x87 stack.
void set_interrupted_code() {
    GuestContext& g = guest();
    // Seven different values, so that two registers swapped on the way back are noticed.
    g.eax = 1, g.edx = 2, g.ebx = 3, g.ecx = 4, g.esi = 5, g.edi = 6, g.ebp = 7;
    g.flags_kind = FLAGS_LOGIC, g.flags_a = 0x80, g.flags_b = 0x80, g.flags_carry = 0;
    fpu_push(g.fpu_stack, &g.fpu_depth, 1.5);
    fpu_push(g.fpu_stack, &g.fpu_depth, 2.5);
    g.current_va = 0x416D66;
}

class Mouse : public DevicesTest {
  protected:
    void SetUp() override {
        DevicesTest::SetUp();
        posts.clear();
        overlay_calls.clear();
        // Tests start out with input accepted; those about refusal change the queue or the
        // handler.
        play(QUEUE, PLAY_STATE_HANDLER_VA);
        screen(0, 0);
        write_u32(EDITOR_ACTIVE_VA, 0);
    }
    // Sets the two guest variables that together decide whether input is delivered or discarded.
    void play(uint32_t queue, uint32_t handler) {
        write_u32(CURRENT_EVENT_QUEUE_VA, queue);
        write_u32(CURRENT_STATE_HANDLER_VA, handler);
    }
    void screen(int32_t width, int32_t height) {
        write_i32(SCREEN_WIDTH_VA, width);
        write_i32(SCREEN_HEIGHT_VA, height);
    }
    // A window of the given size showing a 640 x 480 DIB on the software
    // path, so that its logical presentation maps window to DIB pixels.
    void show_frame(int32_t width, int32_t height) {
        // The size has to be in the environment before open_window runs.
        SDL_setenv_unsafe("TS_WIDTH", std::to_string(width).c_str(), 1);
        SDL_setenv_unsafe("TS_HEIGHT", std::to_string(height).c_str(), 1);
        SDL_setenv_unsafe("TS_FPS", "0", 1);
        ASSERT_EQ(open_window(), GAME_HWND);
        std::memset(guest_ptr(BMI), 0, 40);
        write_u32(BMI, 40);
        write_i32(BMI + 4, 640);
        // A negative height makes the DIB top-down, so row 0 is the top one, as in mouse
        // coordinates.
        write_i32(BMI + 8, -480);
        write_u16(BMI + 12, 1);
        write_u16(BMI + 14, 16);
        const uint32_t dib = call_bridge(imp_CreateDIBSection, {0, BMI, 0, 0, 0, 0});
        const uint32_t dc = call_bridge(imp_CreateCompatibleDC, {0});
        call_bridge(imp_SelectObject, {dc, dib});
        // The frame's size comes from the 640 by 480 source rectangle, not from the 1 by 1
        // destination: the tests expect a 1280 by 960 window to halve positions.
        ASSERT_EQ(call_bridge(imp_StretchBlt, {GAME_HWND_DC, 0, 0, 1, 1, dc, 0, 0, 640, 480, 0xCC0020}), 1u);
    }
    void push(SDL_Event e) { ASSERT_TRUE(SDL_PushEvent(&e)); }
    void peek() { call_bridge(imp_PeekMessageA, {MSG, 0, 0, 0, PM_REMOVE}); }
    static constexpr uint32_t GAME_HWND_DC = 0x7E800000;
};

// x in the high half, y in the low one: position(320, 240) is 0x014000F0.
uint32_t position(uint32_t x, uint32_t y) { return (x << 16) | y; }

TEST_F(Mouse, EventsFromThePumpReachTheQueueInFrameCoordinates) {
    show_frame(1280, 960);
    SDL_Event click = mouse_event(SDL_EVENT_MOUSE_BUTTON_DOWN, 640, 480);
    click.button.button = SDL_BUTTON_LEFT;
    push(click);
    peek();
    // The window is twice the frame's size, so 640,480 becomes 320,240. The position (52) comes
    // before the button code (53), and its last word is 0 as nothing moved.
    EXPECT_EQ(posts, (std::vector<Post>{{QUEUE, 52, position(320, 240), 0}, {QUEUE, 53, 0, 0}}));

    // Relative motion is scaled with the frame: -6,+4 window pixels are
    // -3,+2 frame pixels.
    posts.clear();
    SDL_Event move = mouse_event(SDL_EVENT_MOUSE_MOTION, 100, 200);
    move.motion.xrel = -6, move.motion.yrel = 4;
    push(move);
    peek();
    // -3 is 0xFFFD in the high half, +2 is 0x0002 in the low one.
    EXPECT_EQ(posts, (std::vector<Post>{{QUEUE, 52, position(50, 100), 0xFFFD0002}}));

    // Nothing new: nothing posted.
    posts.clear();
    peek();
    EXPECT_TRUE(posts.empty());
}

TEST_F(Mouse, PositionsOutsideTheLetterboxedFrameClampToItsEdges) {
    struct Case {
        int32_t width, height;  // window
        float x, y;
        uint32_t guest_x, guest_y;
    };
    // Both window sizes show the frame at twice its size. 1600 by 960 leaves bars of 160 pixels at
    // the sides, so the frame spans x 160 to 1440; 1280 by 1200 leaves 120 above and below, so it
    // spans y 120 to 1080.
    const Case cases[] = {
        {1600, 960, 10, 480, 0, 240},     // left of the frame, in the bar
        {1600, 960, 1595, 0, 639, 0},     // right of it
        {1280, 1200, 640, 1190, 320, 479},  // below it
        {1280, 1200, 0, 5, 0, 0},         // above it
    };
    for (const Case& c : cases) {
        // Drops the previous case's window, so that show_frame opens one of the new size.
        reset_devices();
        posts.clear();
        show_frame(c.width, c.height);
        SDL_Event e = mouse_event(SDL_EVENT_MOUSE_MOTION, c.x, c.y);
        push(e);
        peek();
        ASSERT_EQ(posts.size(), 1u) << c.width << "x" << c.height;
        EXPECT_EQ(posts[0].a, position(c.guest_x, c.guest_y)) << c.x << "," << c.y << " in " << c.width << "x" << c.height;
    }
}

TEST_F(Mouse, PositionsClampToTheGuestScreenSize) {
    // No window: the coordinates stay window coordinates.
    struct Case {
        int32_t screen_width, screen_height;
        float x, y;
        int32_t guest_x, guest_y;
    };
    const Case cases[] = {
        {0, 0, 700, -5, 639, 0},          // unset: 640 by 480
        {320, -1, 100.9f, 479.5f, 100, 479},  // either below 1: 640 by 480
        {320, 200, 400, 150.9f, 319, 150},
        {320, 200, -0.5f, 199.5f, 0, 199},
    };
    for (const Case& c : cases) {
        screen(c.screen_width, c.screen_height);
        motion(c.x, c.y, 0, 0);
        // The last position is up to date as soon as the motion is handled, without a delivery.
        EXPECT_EQ(mouse_last_x(), c.guest_x) << c.x;
        EXPECT_EQ(mouse_last_y(), c.guest_y) << c.y;
    }
}

TEST_F(Mouse, MotionSumsTruncateTowardZeroAndPackAsSigned16Bits) {
    motion(10, 20, -1.7f, 1.9f);
    motion(11, 21, -2.2f, 1.2f);
    deliver_mouse_to_guest();
    // Each motion is cut toward zero before it is added: -1.7 and -2.2 give -1 - 2 = -3, and 1.9
    // and 1.2 give 1 + 1 = 2, where cutting the sum 3.1 would give 3. The position is that of the
    // last motion.
    EXPECT_EQ(posts, (std::vector<Post>{{QUEUE, 52, position(11, 21), 0xFFFD0002}}));
    // Beyond 16 bits only the low halves reach the game.
    posts.clear();
    motion(0, 0, 70000, -70000);
    deliver_mouse_to_guest();
    ASSERT_EQ(posts.size(), 1u);
    // 70000 is 0x11170 and keeps 0x1170; -70000 keeps 0xEE90.
    EXPECT_EQ(posts[0].b, ((70000u & 0xFFFF) << 16) | (static_cast<uint32_t>(-70000) & 0xFFFF));
}

TEST_F(Mouse, TwentyTransitionsDeliverOnePositionThenTheFirstSixteenCodes) {
    button(SDL_BUTTON_MIDDLE, true);  // no code, but a position
    std::vector<Post> expected{{QUEUE, 52, position(30, 40), 0}};
    for (int i = 0; i < 20; ++i) {
        // Runs through left down, left up, right down, right up, which gives the codes 53, 54, 55,
        // 56 over and over.
        const bool right = (i / 2) % 2 != 0, down = i % 2 == 0;
        button(right ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT, down, 30, 40);
        const uint32_t code = right ? (down ? 55 : 56) : (down ? 53 : 54);
        // 17 is the one position plus sixteen codes; the codes of the last four transitions are
        // dropped.
        if (expected.size() < 17) expected.push_back({QUEUE, code, 0, 0});
    }
    deliver_mouse_to_guest();
    EXPECT_EQ(posts, expected);
    EXPECT_EQ(mouse_state().button_code_count, 0);
}

TEST_F(Mouse, OnlyThePlayHandlersWithAQueueTakeInputAndTheRestIsDiscarded) {
    struct Case {
        uint32_t queue, handler;
        bool delivered;
    };
    const Case cases[] = {
        {QUEUE, PLAY_STATE_HANDLER_VA, true},
        {QUEUE, PLAY_INPUT_HANDLER_VA, true},
        {0, PLAY_STATE_HANDLER_VA, false},
        {QUEUE, 0x0040A000, false},
    };
    for (const Case& c : cases) {
        posts.clear();
        play(c.queue, c.handler);
        motion(5, 6, 3, 4);
        button(SDL_BUTTON_LEFT, true, 5, 6);
        deliver_mouse_to_guest();
        // Two posts when delivered: the position with its motion, and the button code.
        EXPECT_EQ(posts.size(), c.delivered ? 2u : 0u) << std::hex << c.queue << " " << c.handler;
        // What was not delivered is gone when the play handler comes back.
        posts.clear();
        play(QUEUE, PLAY_STATE_HANDLER_VA);
        deliver_mouse_to_guest();
        EXPECT_TRUE(posts.empty());
    }
}

TEST_F(Mouse, DeliveryThroughPeekMessageLeavesTheCallersState) {
    motion(5, 6, 1, 1);
    button(SDL_BUTTON_RIGHT, true, 5, 6);
    // Comes after the events are queued, so that only the delivery inside peek lies between the
    // two snapshots.
    set_interrupted_code();
    const InterruptedCode before = interrupted_code();
    peek();
    // Without this check a delivery that never happened would pass the comparison below.
    ASSERT_EQ(posts.size(), 2u);
    InterruptedCode after = interrupted_code();
    after.eax = before.eax;  // PeekMessageA's result
    expect_same(after, before);
}

TEST_F(Mouse, OverlayHookRunsOnTheCurrentRegistersAndHandsEverythingBack) {
    set_interrupted_code();
    const InterruptedCode before = interrupted_code();
    in_game_menu_hook();
    EXPECT_TRUE(overlay_calls.empty());  // flag clear: not called
    expect_same(interrupted_code(), before);

    write_u32(EDITOR_ACTIVE_VA, 1);
    in_game_menu_hook();
    ASSERT_EQ(overlay_calls.size(), 1u);
    // The overlay receives eax to ecx as set_interrupted_code left them, 1 to 4.
    EXPECT_EQ(overlay_calls[0].eax, 1u);
    EXPECT_EQ(overlay_calls[0].edx, 2u);
    EXPECT_EQ(overlay_calls[0].ebx, 3u);
    EXPECT_EQ(overlay_calls[0].ecx, 4u);
    expect_same(interrupted_code(), before);
}

}  // namespace
