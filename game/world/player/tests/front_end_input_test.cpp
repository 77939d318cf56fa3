// The modal screens' input handler: its events, the clock it keeps, and
// enter and leave around it, over the real queue routines and requests.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/movie/movie.h"
#include "game/world/player/tests/controls_fixture.h"
#include "platform/devices/mouse.h"
#include "runtime/cpu/dispatch.h"

namespace {

// Drives the modal screens' input code through its guest addresses and checks the globals it
// leaves behind. SetUp plants known state and runs enter, which makes the queue that post writes
// to; handle then runs the handler once, which works through the queue and steps the clock. A
// posted event changes nothing until handle runs, so the tests post first, call handle and then
// read the globals. Because enter has already run when a test body starts, a test that needs a
// fresh enter calls leave first.
constexpr double K1 = 6.1, K2 = 0.7;

class FrontEnd : public ControlsTest {
  protected:
    void SetUp() override {
        ControlsTest::SetUp();
        // Planted numerators let the clock test derive its expected deltas from the same two
        // numbers: with 3 elapsed, 0.7 / (6.1 / 3) is about 0.344.
        write_f64(front_end_rate_numerator.va, K1);
        write_f64(front_end_delta_numerator.va, K2);
        // These must be set before enter, which saves the queue and the handler for leave to put
        // back. 0x1234 is a marker that is easy to recognize afterwards, and the cleared enable
        // byte means that ticks start off.
        event_enable.set(0);
        current_event_queue.set(0x1234);
        current_state_handler.set(PLAY_STATE_HANDLER);
        control_mode.set(0);
        enter();
    }
    void enter() {
        // Each register holds a different value, so one that is overwritten or swapped fails the
        // check; eax alone may change.
        const GuestCall c{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x40EB4F, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
    }
    void leave() { call_lifted(0x40EBEE, {}); }
    void post(uint8_t code, uint32_t a = 0, uint32_t b = 0) {
        // The queue routine takes the queue in eax, the code in edx and the two arguments in ebx
        // and ecx. The queue is read at each post, so enter must have made one.
        call_lifted(0x43B31A, {.eax = front_end_input_queue.get(), .edx = code, .ebx = a, .ecx = b});
    }
    uint32_t handle() {
        const GuestCall c{.eax = 9, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x40E75C, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        return r.eax;
    }
    uint32_t queued() { return read_u32(front_end_input_queue.get() + QUEUE_COUNT); }
};

TEST_F(FrontEnd, EnterInstallsTheHandlerAndLeavePutsThePairBack) {
    EXPECT_NE(front_end_input_queue.get(), 0u);
    EXPECT_EQ(current_event_queue.get(), front_end_input_queue.get());
    // The host posts the mouse only for this address.
    EXPECT_EQ(current_state_handler.get(), PLAY_INPUT_HANDLER_VA);
    EXPECT_EQ(saved_event_queue.get(), 0x1234u);
    EXPECT_EQ(saved_state_handler.get(), PLAY_STATE_HANDLER);
    EXPECT_EQ(read_u32(front_end_input_queue.get() + QUEUE_CAPACITY), 50u);
    EXPECT_EQ(event_enable.as<uint8_t>().get() & EVENTS_TICK, EVENTS_TICK);
    // Ticks were off before enter, so leave has to turn them off again along with restoring the
    // pair.
    leave();
    EXPECT_EQ(current_event_queue.get(), 0x1234u);
    EXPECT_EQ(current_state_handler.get(), PLAY_STATE_HANDLER);
    EXPECT_EQ(event_enable.as<uint8_t>().get() & EVENTS_TICK, 0);
    // Ticks that were on stay on.
    event_enable.as<uint8_t>().set(EVENTS_TICK | EVENTS_KEY);
    // Here the tick bit is already set when enter runs; leave must then keep it, and the key bit
    // beside it must survive both calls.
    enter();
    leave();
    EXPECT_EQ(event_enable.as<uint8_t>().get(), EVENTS_TICK | EVENTS_KEY);
    // The four rows of the handler.
    for (uint32_t va : {0x40E75Cu, 0x40E787u, 0x40E7CCu, 0x40EA84u}) EXPECT_NE(lookup_lifted_function(va), nullptr);
}

TEST_F(FrontEnd, WithoutAQueueTheHandlerRunsEmptyAndLeaveDestroysNothing) {
    // Undoes the enter from SetUp, so that the next enter saves 0x1234 again and not the queue it
    // installed itself.
    leave();
    exhaust_heap();
    enter();
    EXPECT_EQ(front_end_input_queue.get(), 0u);
    EXPECT_EQ(current_state_handler.get(), FRONT_END_INPUT_HANDLER);
    // The clock is kept even with no queue to read: the last frame moves from 100 to 103 and the
    // handler still answers 1.
    last_frame_clock.set(100);
    game_clock.set(103);
    EXPECT_EQ(handle(), 1u);
    EXPECT_EQ(last_frame_clock.get(), 103u);
    leave();
    EXPECT_EQ(current_event_queue.get(), 0x1234u);
    EXPECT_TRUE(app_fake.boxes.empty());
}

TEST_F(FrontEnd, EventsSetThePointerKeysAndDevices) {
    // An empty queue: no body, and the per-call values start at 0.
    last_key_code.set(0x41);
    front_end_tick.set(1);
    EXPECT_EQ(handle(), 1u);
    EXPECT_EQ(last_key_code.get(), 0);
    EXPECT_EQ(front_end_tick.get(), 0u);

    // Both key events are handled in one call and the later one wins, so the code ends as 0x26.
    post(0x33, 0x10025);
    post(0x33, 0x26);
    post(0x35);
    post(0x36);
    post(0x37);
    post(0x3B, 7);
    // Posting only queues, so this value is in place before the events are handled. It goes from
    // 0xF0 to 0xF2: the right button sets bit 1 and the upper four bits are kept.
    mouse_buttons.set(0xF0);
    handle();
    EXPECT_EQ(queued(), 0u);
    EXPECT_EQ(last_key_code.get(), 0x26);
    EXPECT_EQ(mouse_left_held.get(), 0u);
    EXPECT_EQ(mouse_right_held.get(), 1u);
    EXPECT_EQ(mouse_buttons.get(), 0xF2);
    EXPECT_EQ(front_end_tick.get(), 1u);
    // read_controls ran after the events: Up from the keys, Ctrl not from
    // the right button in the keyboard block.
    write_u8(KEY_STATES + 0x26, KEY_DOWN);
    handle();
    EXPECT_EQ(read_u8(CONTROL_UP) & CONTROL_HELD, CONTROL_HELD);
    EXPECT_EQ(front_end_tick.get(), 0u);

    // Motion: x, y, then the motion, sign-set above 0x7FFF.
    post(0x34, (300u << 16) | 200u, (0xFFFFu << 16) | 0x7FFFu);
    handle();
    EXPECT_EQ(mouse_x.get(), 300u);
    EXPECT_EQ(mouse_y.get(), 200u);
    EXPECT_EQ(mouse_dx.get(), 0xFFFFFFFFu);
    EXPECT_EQ(mouse_dy.get(), 32767u);
    // 0x8000 is the smallest half that turns negative, giving -32768. The zero first argument also
    // moves the pointer to 0, 0, which the last check on mouse_x relies on.
    post(0x34, 0, 0x8000u);
    handle();
    EXPECT_EQ(mouse_dx.get(), 0u);
    EXPECT_EQ(mouse_dy.get(), 0xFFFF8000u);

    // Device bodies A (code 0x39, zero-extends) and B (0x3A, sign-extends,
    // the two first buttons swapped).
    post(0x39, 0xFFFF0002u, 0x15);
    // The high half 0xFFFF becomes 65535 here, not -1. The buttons come from 0x15, binary 10101:
    // bits 0, 2 and 4 set left, button_3 and button_5.
    handle();
    EXPECT_EQ(mouse_dx.get(), 65535u);
    EXPECT_EQ(mouse_dy.get(), 2u);
    EXPECT_EQ(mouse_left_held.get(), 1u);
    EXPECT_EQ(mouse_right_held.get(), 0u);
    EXPECT_EQ(button_3.get(), 1u);
    EXPECT_EQ(button_4.get(), 0u);
    EXPECT_EQ(button_5.get(), 1u);
    post(0x3A, 0xFFFF8000u, 0x0A);
    // Now the same high half gives -1 and 0x8000 gives -32768. With 0x0A, binary 01010, bit 1
    // drives the left button because of the swap, and bit 3 sets button_4.
    handle();
    EXPECT_EQ(mouse_dx.get(), 0xFFFFFFFFu);
    EXPECT_EQ(mouse_dy.get(), 0xFFFF8000u);
    EXPECT_EQ(mouse_left_held.get(), 1u);
    EXPECT_EQ(mouse_right_held.get(), 0u);
    EXPECT_EQ(button_3.get(), 0u);
    EXPECT_EQ(button_4.get(), 1u);
    EXPECT_EQ(button_5.get(), 0u);
    EXPECT_EQ(mouse_x.get(), 0u);  // the device bodies leave the pointer

    // Movie step: due unless the wait is deferred.
    movie_wait_deferred.set(0);
    post(0x3E);
    handle();
    EXPECT_EQ(movie_step_due.get(), 1u);
    // The flag is still 1 from the run before; it has to read 0 afterwards, so an old step must
    // not linger.
    movie_wait_deferred.set(1);
    post(0x3E);
    handle();
    EXPECT_EQ(movie_step_due.get(), 0u);
}

TEST_F(FrontEnd, TheHostsMouseDeliveryReachesTheAxes) {
    mouse_reset_for_tests();
    SDL_Event e{};
    e.type = SDL_EVENT_MOUSE_MOTION;
    e.motion.xrel = -3;
    e.motion.yrel = 2;
    mouse_motion_event(&e.motion);
    e = {};
    e.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.down = true;
    queue_mouse_button(&e.button);
    // Delivery depends on the handler address that enter installed in SetUp. The motion and the
    // button arrive as two separate events.
    deliver_mouse_to_guest();
    EXPECT_EQ(queued(), 2u);
    handle();
    // The pointer is compared with the host's own position, while the motion has fixed values: -3
    // reads back as 0xFFFFFFFD.
    EXPECT_EQ(mouse_x.get(), static_cast<uint32_t>(mouse_last_x()));
    EXPECT_EQ(mouse_y.get(), static_cast<uint32_t>(mouse_last_y()));
    EXPECT_EQ(mouse_dx.get(), 0xFFFFFFFDu);
    EXPECT_EQ(mouse_dy.get(), 2u);
    EXPECT_EQ(mouse_right_held.get(), 1u);
}

TEST_F(FrontEnd, TheClockSlowTickAndFrameDelta) {
    struct Case {
        uint32_t previous, now, slow_from;
        uint32_t recording;
        double delta;
        uint32_t slow;
    };
    const double inf = INFINITY;
    // The delta is K2 over K1 / elapsed, with that divisor raised to at least 1.0. For 20 elapsed,
    // 6.1 / 20 = 0.305 becomes 1.0 and the delta is 0.7; 10 backwards gives -0.61, raised
    // likewise. With recording mode 0 the same clocks that gave 0.344 give 1.0.
    const Case cases[] = {
        {1000, 1003, 962, 2, K2 / (K1 / 3.0), 1},  // 1003 - 962 = 41
        {1000, 1003, 963, 2, K2 / (K1 / 3.0), 0},  // exactly 40: none
        {1000, 1020, 962, 2, K2 / 1.0, 1},          // K1 / 20 < 1.0: raised
        {1000, 1000, 0, 2, K2 / inf, 1},             // the clock stood: 0.0
        {1000, 990, 0, 2, K2 / 1.0, 1},              // backwards: K2
        {1000, 1003, 0, 0, 1.0, 1},                  // recording
    };
    for (const Case& c : cases) {
        last_frame_clock.set(c.previous);
        game_clock.set(c.now);
        last_slow_tick_clock.set(c.slow_from);
        control_recording_mode.set(c.recording);
        handle();
        EXPECT_EQ(last_frame_clock.get(), c.now);
        // The doubles must match exactly, so the expected values divide twice in this order; K2 *
        // 3 / K1 could differ in the last bit.
        EXPECT_EQ(frame_delta.get(), c.delta) << c.now;
        EXPECT_EQ(slow_tick.get(), c.slow) << c.now << " " << c.slow_from;
        // The slow tick's clock moves only when the tick fires, so the case of exactly 40 leaves
        // it at 963.
        EXPECT_EQ(last_slow_tick_clock.get(), c.slow ? c.now : c.slow_from);
    }
}

TEST_F(FrontEnd, TheMovieEndStartsTheImagesMovieWhenItOpens) {
    static std::vector<std::string> opened;
    static uint32_t answer;
    opened.clear();
    const StandIn o(movie_open, [] {
        opened.push_back(guest_string(guest().eax));
        guest().eax = answer;
        stand_in_return();
    });
    // The name lies in two guest strings that the code has to join before it opens the movie.
    put_guest_string(FRONT_END_MOVIE_NAME, "MOVIES\\TI");
    put_guest_string(FRONT_END_MOVIE_SUFFIX, "TLE0001.MVX");
    for (uint32_t a : {0u, 1u}) {
        answer = a;
        // Both start opposite to what a successful open leaves, so a failed one can be seen to
        // change neither.
        movie_wait.set(0);
        movie_wait_deferred.set(1);
        event_enable.as<uint8_t>().set(EVENTS_TICK | EVENTS_MOVIE);
        post(0x3F);
        handle();
        EXPECT_EQ(opened.back(), "MOVIES\\TITLE0001.MVX");
        EXPECT_EQ(movie_wait.get(), a);
        EXPECT_EQ(movie_wait_deferred.get(), a ? 0u : 1u);
        // The open clears the movie bits; the start sets the one it opened.
        EXPECT_EQ(event_enable.as<uint8_t>().get(), a ? EVENTS_TICK | EVENTS_MOVIE_TICKS : EVENTS_TICK);
    }
}

TEST_F(FrontEnd, AnUnknownCodeIsFatal) {
    // 0x32 lies just below 0x33, the code served by the first table entry.
    post(0x32);
    handle();
    ASSERT_EQ(app_fake.boxes.size(), 1u);
    ASSERT_EQ(app_fake.exits.size(), 1u);
    EXPECT_EQ(app_fake.exits[0], 999u);
    // A table value that is no body leaves through the tail jump.
    write_u32(FRONT_END_EVENT_TABLE + 4 * 0, 0x00123456);
    post(0x33, 0x41);
    capture_stderr_begin();
    call_lifted(0x40E75C, {});
    EXPECT_EQ(capture_stderr_end(), "ITAIL: unresolved VA 0x00123456 from 0x0040E7CC\n");
}

}  // namespace
