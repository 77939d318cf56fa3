// One pass of the frame driver.
#include "game/system/tests/system_fixture.h"

namespace {

// An address picked for the tests. LIFTED_FUNCTION below ties it to test_handler, so a pass that
// calls the current state handler by address lands there.
constexpr uint32_t HANDLER = 0xE0001000;
uint32_t handler_calls;
uint32_t handler_saw_count;  // entries in the current queue when the handler ran

// A state handler: counts its calls and answers al = 7 with junk above.
void test_handler() {
    LiftedFrame f = lifted_enter(HANDLER);
    ++handler_calls;
    handler_saw_count = read_u32(current_event_queue.get() + QUEUE_COUNT);
    // The answer is the low byte alone: a caller that used the whole of eax would see 0x12345607
    // instead of 7.
    guest().eax = 0x12345607;
    lifted_return(f);
}
LIFTED_FUNCTION(HANDLER, test_handler);

// Fixture for single passes of the frame driver. A pass takes the window messages, tests the
// focus, polls input into the ring, drains the ring and the movie queue into the current queue as
// the enable bits allow, and then calls the state handler. A quit message or lost focus ends it
// before the poll, and a cleared pump_running keeps the handler from running; the tests tell these
// apart by key queries, queue counts and handler calls.
class Pump : public SystemTest {
  protected:
    void SetUp() override {
        SystemTest::SetUp();
        install_play_routing();
        // Set after the routing is installed, so that the test's handler is the one in force. The
        // call count is a global and would otherwise carry over from the test before.
        current_state_handler.set(HANDLER);
        handler_calls = 0;
    }
    // Runs one pass and returns al. The registers start with different values, so a lost or
    // swapped one shows up in the check.
    uint32_t pass() {
        GuestCall c{.edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9};
        const GuestCall r = call_lifted(0x43A64C, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(r.esp, c.esp);
        return r.eax & 0xFF;
    }
    // Writes an entry straight into the input ring, past the post routine. It neither tests for a
    // full ring nor wraps at the end, so a test may add no more entries than fit between write and
    // the end.
    static void ring(uint8_t code, uint32_t a = 0, uint32_t b = 0) {
        const uint32_t q = input_ring.get();
        const uint32_t w = read_u32(q + QUEUE_WRITE);
        write_u8(w, code);
        write_u32(w + ENTRY_A, a);
        write_u32(w + ENTRY_B, b);
        write_u32(q + QUEUE_WRITE, w + ENTRY_SIZE);
        write_u32(q + QUEUE_COUNT, read_u32(q + QUEUE_COUNT) + 1);
    }
    // As ring(), but for the movie queue, and it sets the code alone; a and b keep what the slot
    // already held.
    static void notify(uint8_t code) {
        const uint32_t q = movie_notify_queue.get();
        const uint32_t w = read_u32(q + QUEUE_WRITE);
        write_u8(w, code);
        write_u32(q + QUEUE_WRITE, w + ENTRY_SIZE);
        write_u32(q + QUEUE_COUNT, read_u32(q + QUEUE_COUNT) + 1);
    }
    static std::vector<Entry> forwarded() { return entries(current_event_queue.get()); }
};

TEST_F(Pump, PostedCloseIsDispatchedAndTheHandlerRuns) {
    fake.messages = {WM_CLOSE};
    EXPECT_EQ(pass(), 7u);  // the handler's al
    EXPECT_EQ(fake.dispatched, std::vector<uint32_t>{WM_CLOSE});
    EXPECT_EQ(fake.translated, 1u);
    EXPECT_EQ(handler_calls, 1u);
    EXPECT_EQ(fake.key_queries, 256u);  // the input poll ran
}

TEST_F(Pump, QuitEndsThePassBeforeTheFocusTest) {
    // The close is dispatched, then the quit message 18 is taken off without dispatch and ends the
    // pass, which leaves 0x100 as the one message still queued.
    fake.messages = {WM_CLOSE, 18, 0x100};
    fake.focus = 0;  // would end the pass with 1 if it were asked
    EXPECT_EQ(pass(), 0u);
    EXPECT_EQ(fake.dispatched, std::vector<uint32_t>{WM_CLOSE});
    EXPECT_EQ(fake.messages.size(), 1u);  // still queued
    EXPECT_EQ(fake.key_queries, 0u);
    EXPECT_EQ(handler_calls, 0u);
}

TEST_F(Pump, FocusLossEndsThePassWithOne) {
    fake.focus = 0x7D000999;
    ring(EVENT_TICK);
    // Ticks are enabled so that an empty forwarded queue means the ring was not read, not that the
    // event was filtered out.
    event_enable.as<uint8_t>().set(EVENTS_TICK);
    EXPECT_EQ(pass(), 1u);
    EXPECT_EQ(fake.key_queries, 0u);
    EXPECT_EQ(read_u32(input_ring.get() + QUEUE_COUNT), 1u);  // not read
    EXPECT_TRUE(forwarded().empty());
    EXPECT_EQ(handler_calls, 0u);
}

TEST_F(Pump, KeyAndTickEventsFollowTheEnableBits) {
    fake.keys[0x41] = 0xFFFF8000;
    fake.counter = 0x0000000123456789ull;
    ring(EVENT_TICK, 5, 6);  // its own a and b are not forwarded
    event_enable.as<uint8_t>().set(EVENTS_KEY | EVENTS_TICK);
    // A forwarded tick carries this counter as its a. It stays at 9 here because the countdown bit
    // is off.
    countdown_ticks.set(9);
    EXPECT_EQ(pass(), 7u);
    // The ring's tick first, then this poll's key; the time event is off.
    EXPECT_EQ(forwarded(), (std::vector<Entry>{{EVENT_TICK, 9, 0}, {EVENT_KEY_PRESSED, 0x41, 0}}));
    // Two entries seen from inside the handler prove that forwarding is finished before the
    // handler runs.
    EXPECT_EQ(handler_saw_count, 2u);
    EXPECT_EQ(read_u32(input_ring.get() + QUEUE_COUNT), 0u);

    // All bits off: the ring still drains, nothing is forwarded.
    write_u32(current_event_queue.get() + QUEUE_COUNT, 0);
    event_enable.as<uint8_t>().set(0);
    // A result of 1 is a press too, so this pass has both a key and a tick to drop.
    fake.keys[0x42] = 1;
    ring(EVENT_TICK);
    pass();
    EXPECT_TRUE(forwarded().empty());
    EXPECT_EQ(read_u32(input_ring.get() + QUEUE_COUNT), 0u);
}

// The reader follows the writer round a ring of four entries, wrapping at
// its end: every entry comes out once, in order, over four full cycles. Each
// pass's poll adds its time entry behind the keys (drained, not forwarded).
TEST_F(Pump, RingReaderWrapsAtTheEndOverFullCycles) {
    const uint32_t ring_queue = make_queue(TEST_QUEUES + 0x3000, 4);
    input_ring.set(ring_queue);
    event_enable.as<uint8_t>().set(EVENTS_KEY);
    const uint32_t base = read_u32(ring_queue + QUEUE_BASE);
    uint32_t keys = 0, entries_in = 0;
    for (const uint32_t n : {1u, 2u, 3u, 2u, 1u, 1u}) {
        // A fresh queue for each pass, so forwarded() shows this pass alone.
        current_event_queue.set(make_queue(TEST_QUEUES + 0x2000, 50));
        std::vector<Entry> want;
        for (uint32_t i = 0; i < n; ++i, ++keys) {
            // Posted through the real routine, because ring() does not wrap. Unlike a tick, a key
            // event must come through with its own a and b.
            call_lifted(0x43B31A, {.eax = ring_queue, .edx = EVENT_KEY_PRESSED, .ebx = keys, .ecx = 100 + keys});
            want.push_back({EVENT_KEY_PRESSED, keys, 100 + keys});
        }
        // One more for the time entry. The running totals are 2, 5, 9, 12, 14 and 16, so read
        // stands at slots 2, 1, 1, 0, 2 and 0; three keys and the time fill the ring exactly.
        entries_in += n + 1;
        pass();
        EXPECT_EQ(forwarded(), want) << "after " << entries_in << " entries";
        EXPECT_EQ(read_u32(ring_queue + QUEUE_COUNT), 0u);
        EXPECT_EQ(read_u32(ring_queue + QUEUE_READ), base + ENTRY_SIZE * (entries_in % 4)) << entries_in;
        EXPECT_EQ(read_u32(ring_queue + QUEUE_READ), read_u32(ring_queue + QUEUE_WRITE));
    }
    EXPECT_EQ(entries_in, 16u);
    EXPECT_EQ(read_u32(ring_queue + QUEUE_READ), base);  // back at the start
}

TEST_F(Pump, TimeEventsCarryTheCounter) {
    // The upper 32 bits travel in a and the lower 32 in b.
    fake.counter = 0x0000000123456789ull;
    event_enable.as<uint8_t>().set(EVENTS_TIME);
    pass();
    EXPECT_EQ(forwarded(), (std::vector<Entry>{{EVENT_TIME, 1, 0x23456789}}));
}

TEST_F(Pump, CountdownEndsBeforeItsTickAndStops) {
    event_enable.as<uint8_t>().set(EVENTS_COUNTDOWN | EVENTS_TICK | EVENTS_MOVIE_TICKS);
    // Each tick lowers the counter before it is forwarded, hence 2, 1, 0. The third reaches 0, so
    // the done event goes out ahead of that tick and the countdown bit is cleared; the fourth
    // finds the bit off and leaves the counter at 0.
    countdown_ticks.set(3);
    for (int i = 0; i < 4; ++i) ring(EVENT_TICK);
    pass();
    EXPECT_EQ(forwarded(), (std::vector<Entry>{{EVENT_TICK, 2, 0},
                                               {EVENT_MOVIE_STEP, 0, 0},
                                               {EVENT_TICK, 1, 0},
                                               {EVENT_MOVIE_STEP, 0, 0},
                                               {EVENT_COUNTDOWN_DONE, 0, 0},
                                               {EVENT_TICK, 0, 0},
                                               {EVENT_MOVIE_STEP, 0, 0},
                                               {EVENT_TICK, 0, 0},
                                               {EVENT_MOVIE_STEP, 0, 0}}));
    EXPECT_EQ(event_enable.as<uint8_t>().get() & EVENTS_COUNTDOWN, 0);
}

TEST_F(Pump, MovieEndIsForwardedWithoutBitsAndStopEndsTheHandlers) {
    event_enable.as<uint8_t>().set(EVENTS_MOVIE_TICKS | EVENTS_KEY);
    // The end event has no enable bit set for it but is still forwarded, and it switches the movie
    // tick bit off while the key bit stays.
    notify(MOVIE_EVENT_END);
    EXPECT_EQ(pass(), 7u);
    EXPECT_EQ(forwarded(), (std::vector<Entry>{{MOVIE_EVENT_END, 0, 0}}));
    EXPECT_EQ(event_enable.as<uint8_t>().get(), EVENTS_KEY);

    event_enable.as<uint8_t>().set(EVENTS_MOVIE_FRAMES);
    // Stop clears pump_running, so the handler does not run in this same pass and the call count
    // stays at 1.
    notify(MOVIE_EVENT_STOP);
    EXPECT_EQ(pass(), 0u);  // pump_running is 0 now, so is the result
    EXPECT_EQ(pump_running.get(), 0);
    EXPECT_EQ(event_enable.as<uint8_t>().get(), 0);
    EXPECT_EQ(handler_calls, 1u);
}

TEST_F(Pump, ResultWithoutAHandler) {
    struct Case {
        uint8_t running;
        uint32_t handler;
        uint32_t result, calls;
    };
    // Without a handler the result is the running byte itself, as the 5 shows; with running at 0
    // an installed handler is not called.
    const Case cases[] = {{1, 0, 1, 0}, {5, 0, 5, 0}, {0, HANDLER, 0, 0}, {1, HANDLER, 7, 1}};
    for (const Case& k : cases) {
        handler_calls = 0;
        pump_running.set(k.running);
        current_state_handler.set(k.handler);
        EXPECT_EQ(pass(), k.result);
        EXPECT_EQ(handler_calls, k.calls);
    }
}

TEST_F(Pump, UnresolvedHandlerAsksToQuit) {
    // No function is registered at this address. The failed call is reported on stderr and the
    // pass answers 0, the same result as for a quit message.
    current_state_handler.set(0xE0001FF0);
    capture_stderr_begin();
    const uint32_t r = pass();
    EXPECT_NE(capture_stderr_end().find("ICALL: unresolved VA 0xE0001FF0 from 0x0043A64C"), std::string::npos);
    EXPECT_EQ(r, 0u);
}

// Bits can be on while no queue is installed; the event is dropped then.
TEST_F(Pump, NoQueueInstalledDropsForwardedEvents) {
    current_event_queue.set(0);
    current_state_handler.set(0);
    event_enable.as<uint8_t>().set(EVENTS_TIME | EVENTS_COUNTDOWN);
    countdown_ticks.set(1);
    ring(EVENT_TICK);
    notify(MOVIE_EVENT_END);
    EXPECT_EQ(pass(), 1u);
    EXPECT_EQ(event_enable.as<uint8_t>().get(), EVENTS_TIME);  // the countdown still ran out
    EXPECT_EQ(read_u32(movie_notify_queue.get() + QUEUE_COUNT), 0u);
}

TEST_F(Pump, UnknownRingCodeIsFatal) {
    put_guest_string(BAD_EVENT_TEXT, "bad event");
    // The fake exit records its code and returns, which lets the pass finish and the test look at
    // the box.
    ring(0x34);
    pass();
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].text, "bad event");
    EXPECT_EQ(fake.exits, std::vector<uint32_t>{999});
}

}  // namespace
