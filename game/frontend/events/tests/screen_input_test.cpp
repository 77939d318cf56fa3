// The intro's input state: the handler's events, controls and frame clock,
// and the open and close around it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/app/app_globals.h"
#include "game/frontend/frontend.h"
#include "game/system/system_globals.h"
#include "game/world/player/player.h"
#include "tests/guest_fixture.h"
#include "tests/stand_ins.h"

namespace {

// Runs the intro's input handler, and the open and close around it, over a queue in guest memory
// and a fake of the system request. A test posts entries and calls run(), which makes one handler
// call: it drains the queue, reads the controls and works out the frame step from clock_now and
// the last frame's clock. The fake request keeps the current queue and handler in their real
// globals, so the open's installing and the close's giving back can be read there.
inline constexpr uint32_t HANDLER = 0x4339CF, OPEN = 0x433C4E, CLOSE = 0x433CB9;
inline constexpr uint32_t QUEUE = TEST_SCRATCH, NEW_QUEUE = TEST_SCRATCH + 0x800;
// The step is STEP / (RATE / elapsed ticks), with the inner rate held at 1.0 or more: ten ticks
// give 0.7 / 20.03, about 0.035. Neither number is exact in binary, so the equality checks also
// fix the order of the two divisions.
inline constexpr double RATE = 200.3, STEP = 0.7;

uint32_t clock_now, create_answer, destroyed;
int controls_read;
// The request number is the low byte of eax. 0x27 takes the queue in edx and the handler in ebx,
// 0x28 and 0x29 read them back, and 0x11 gives the clock. Any other number fails the test but
// still returns, so the guest stack stays balanced.
void fake_request() {
    GuestContext& g = guest();
    switch (g.eax & 0xFF) {
    case 0x11: g.eax = clock_now; break;
    case 0x27:
        current_event_queue.set(g.edx);
        current_state_handler.set(g.ebx);
        g.eax = 0;
        break;
    case 0x28: g.eax = current_event_queue.get(); break;
    case 0x29: g.eax = current_state_handler.get(); break;
    default: ADD_FAILURE() << "request " << (g.eax & 0xFF);
    }
    stand_in_return();
}
void fake_controls() {
    ++controls_read;
    stand_in_return();
}
void fake_create() {
    EXPECT_EQ(guest().eax, 50u);
    guest().eax = create_answer;
    stand_in_return();
}
// Records the queue passed in eax. Tests set destroyed to 0 before a close, so 0 afterwards means
// it was not called.
void fake_destroy() {
    destroyed = guest().eax;
    stand_in_return();
}

class ScreenInputTest : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        for (uint32_t va : {0x49D000u, 0x4A2000u, 0x4A3000u, 0x4C5000u, 0x5DF000u, 0x5E5000u, 0x626000u})
            commit(va, 0x1000);
        scratch();
        screen_rate_constant.set(RATE);
        screen_step_constant.set(STEP);
        queue(QUEUE, 50);
        intro_event_queue.set(QUEUE);
        controls_read = 0;
        // Ten ticks have passed since both earlier clocks: enough for a frame step, too few for a
        // slow tick, which needs more than 40.
        clock_now = 5000;
        last_frame_clock.set(4990);
        last_slow_tick_clock.set(4990);
    }
    // Makes an empty ring at q, its entries following the 24-byte header. The capacity is a
    // parameter so that a test can make a ring small enough to wrap.
    static void queue(uint32_t q, uint32_t capacity) {
        write_u32(q + QUEUE_BASE, q + 24);
        write_u32(q + QUEUE_WRITE, q + 24);
        write_u32(q + QUEUE_READ, q + 24);
        write_u32(q + QUEUE_END, q + 24 + 12 * capacity);
        write_u32(q + QUEUE_COUNT, 0);
        write_u32(q + QUEUE_CAPACITY, capacity);
    }
    // The wrap uses the queue's own end and base, so it works for whatever capacity queue() was
    // given. The count is not checked against it.
    void post(uint8_t code, uint32_t a = 0, uint32_t b = 0) {
        const uint32_t w = read_u32(QUEUE + QUEUE_WRITE);
        write_u8(w, code);
        write_u32(w + 4, a);
        write_u32(w + 8, b);
        const uint32_t next = w + 12 == read_u32(QUEUE + QUEUE_END) ? read_u32(QUEUE + QUEUE_BASE) : w + 12;
        write_u32(QUEUE + QUEUE_WRITE, next);
        write_u32(QUEUE + QUEUE_COUNT, read_u32(QUEUE + QUEUE_COUNT) + 1);
    }
    uint32_t run() {
        const StandIn s[] = {{system_request, fake_request}, {read_controls, fake_controls}};
        const GuestCall c{.eax = 0xA, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(HANDLER, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        return r.eax;
    }
};

// The key code is cleared on each call, so a key lasts for one run of the handler and not until
// the next key.
TEST_F(ScreenInputTest, AnEmptyQueueStillReadsTheControlsAndTheClock) {
    last_key_code.set(0x41);
    EXPECT_EQ(run(), 1u);
    EXPECT_EQ(last_key_code.get(), 0u);
    EXPECT_EQ(controls_read, 1);
    EXPECT_EQ(last_frame_clock.get(), 5000u);
    EXPECT_EQ(frame_delta.get(), STEP / (RATE / 10.0));
}

TEST_F(ScreenInputTest, KeysPointerButtonsAndMovie) {
    // The later key wins and only its low 16 bits are kept: 0x12345 is read back as 0x2345.
    post(EVENT_KEY_PRESSED, 0x20);
    post(EVENT_KEY_PRESSED, 0x12345);
    // Each argument packs two halves. The position 0x80000010 gives x = 0x8000 = 32768, unsigned,
    // and y = 16. The movement 0xFFFF0001 gives dx = -1, sign-extended, and dy = 1.
    post(0x34, 0x80000010, 0xFFFF0001);
    post(0x37);
    run();
    EXPECT_EQ(last_key_code.get(), 0x2345u);
    EXPECT_EQ(mouse_x.get(), 32768u);
    EXPECT_EQ(mouse_y.get(), 16u);
    EXPECT_EQ(mouse_dx.get(), 0xFFFFFFFFu);
    EXPECT_EQ(mouse_dy.get(), 1u);
    EXPECT_EQ(mouse_buttons.get(), 0x02u);
    EXPECT_EQ(mouse_right_held.get(), 1u);
    EXPECT_EQ(read_u32(QUEUE + QUEUE_COUNT), 0u);

    // The low half 0x8000 is negative as a movement: dy is -32768, though the same bits as a
    // position gave 32768. dx is 1.
    post(0x34, 0, 0x00018000);
    post(0x35);
    post(0x36);  // down and up in one call: no press
    post(0x38);
    movie_wait_deferred.set(0);
    post(EVENT_MOVIE_STEP);
    run();
    EXPECT_EQ(mouse_dx.get(), 1u);
    EXPECT_EQ(static_cast<int32_t>(mouse_dy.get()), -32768);
    EXPECT_EQ(mouse_buttons.get(), 0u);
    EXPECT_EQ(mouse_left_held.get(), 0u);
    EXPECT_EQ(mouse_right_held.get(), 0u);
    EXPECT_EQ(movie_step_due.get(), 1u);
    EXPECT_EQ(last_key_code.get(), 0u);

    // The previous run left movie_step_due at 1, so the 0 expected below shows that a deferred
    // wait clears it and does not just leave it unset.
    movie_wait_deferred.set(1);
    post(EVENT_MOVIE_STEP);
    post(0x3C);
    post(0x45);
    // Cleared here so that the 1 read below comes from this run. The end event is last in the
    // queue, so the two codes before it must not stop the drain.
    screen_done.set(0);
    post(MOVIE_EVENT_END);
    run();
    EXPECT_EQ(movie_step_due.get(), 0u);
    EXPECT_EQ(screen_done.get(), 1u);
}

// With two entries, the first key uses entry 0 and leaves both pointers at entry 1. Key 0x32 then
// goes into entry 1 and 0x33 wraps to entry 0. The drain follows the same path and ends at entry 1
// again, with the later key kept.
TEST_F(ScreenInputTest, TheReadPointerWraps) {
    queue(QUEUE, 2);
    post(EVENT_KEY_PRESSED, 0x31);
    run();
    post(EVENT_KEY_PRESSED, 0x32);
    post(EVENT_KEY_PRESSED, 0x33);
    EXPECT_EQ(read_u32(QUEUE + QUEUE_READ), QUEUE + 24 + 12);
    run();
    EXPECT_EQ(last_key_code.get(), 0x33u);
    EXPECT_EQ(read_u32(QUEUE + QUEUE_READ), QUEUE + 24 + 12);
    EXPECT_EQ(read_u32(QUEUE + QUEUE_COUNT), 0u);
}

TEST_F(ScreenInputTest, SlowTickAndFrameStep) {
    struct Case {
        uint32_t last, slow;
        bool tick;
        double delta;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The clock stands at 5000 throughout, so elapsed ticks are 5000 - last. The difference is
    // signed: 5003 gives -3 and a negative rate, which is raised to 1.0 like the too-small one.
    // Zero ticks give an infinite rate, which the lower limit does not touch.
    const Case cases[] = {
        {4990, 4960, false, STEP / (RATE / 10.0)},  // 40 ticks since the slow tick
        {4990, 4959, true, STEP / (RATE / 10.0)},   // 41
        {5000, 0, true, STEP / inf},                // no tick elapsed: +inf, a +0.0 step
        {5003, 5000, false, STEP},                  // -3: the rate becomes 1.0
        {4500, 5000, false, STEP},                  // 500 ticks: rate 0.4006 -> 1.0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        last_frame_clock.set(c.last);
        last_slow_tick_clock.set(c.slow);
        run();
        EXPECT_EQ(slow_tick.get(), c.tick ? 1u : 0u);
        // The slow clock moves only when the tick fires; otherwise it keeps its value, so short
        // frames add up to the next tick.
        EXPECT_EQ(last_slow_tick_clock.get(), c.tick ? 5000u : c.slow);
        EXPECT_EQ(frame_delta.get(), c.delta);
        // -0.0 equals 0.0, so the check above cannot see the sign of the step in the zero-tick
        // case.
        EXPECT_FALSE(std::signbit(frame_delta.get()));
    }
}

TEST_F(ScreenInputTest, OpenAndCloseGiveThePairBack) {
    const StandIn s[] = {{system_request, fake_request}, {create_event_queue, fake_create},
                         {destroy_event_queue, fake_destroy}};
    current_event_queue.set(0x1111);
    current_state_handler.set(0x40E75C);
    create_answer = NEW_QUEUE;
    call_lifted(OPEN, {});
    EXPECT_EQ(intro_event_queue.get(), NEW_QUEUE);
    EXPECT_EQ(current_event_queue.get(), NEW_QUEUE);
    EXPECT_EQ(current_state_handler.get(), 0x4339CFu);
    destroyed = 0;
    call_lifted(CLOSE, {});
    EXPECT_EQ(destroyed, NEW_QUEUE);
    EXPECT_EQ(current_event_queue.get(), 0x1111u);
    EXPECT_EQ(current_state_handler.get(), 0x40E75Cu);

    // No queue: nothing installed, and the close touches nothing.
    create_answer = 0;
    call_lifted(OPEN, {});
    EXPECT_EQ(current_event_queue.get(), 0x1111u);
    EXPECT_EQ(current_state_handler.get(), 0x40E75Cu);
    destroyed = 0;
    // Changed after the failed open, so a close that wrongly put back the saved pair would show
    // 0x1111 here.
    current_event_queue.set(0x2222);
    call_lifted(CLOSE, {});
    EXPECT_EQ(destroyed, 0u);
    EXPECT_EQ(current_event_queue.get(), 0x2222u);
}

}  // namespace
