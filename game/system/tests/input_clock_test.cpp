// The key table, the input poll, the tick timer and the game clock.
#include "game/system/tests/system_fixture.h"

namespace {

// Fixture that runs the lifted input and clock routines by guest address and reads the outcome in
// guest memory. Fake key results, milliseconds and a 64-bit counter go in; a poll turns them into
// key states and then into ring entries for fresh presses, a due tick and the time. Some clock
// tests skip the poll and step the clock routine directly, because a poll that posts the tick also
// clears the timer flag.
class InputClock : public SystemTest {
  protected:
    void SetUp() override {
        SystemTest::SetUp();
        install_play_routing();
    }
    void poll_keyboard() {
        GuestCall c{.edx = 0xD, .ebx = 0xB};
        const GuestCall r = call_lifted(0x440757, c);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
        EXPECT_EQ(r.esp, c.esp);
    }
    void poll_input() {
        GuestCall c{.edx = 0xD, .ebx = 0xB, .ecx = 0xC};
        const GuestCall r = call_lifted(0x42493B, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(r.esp, c.esp);
    }
    void call(uint32_t va, uint32_t eax = 0, uint32_t edx = 0) {
        GuestCall c{.eax = eax, .edx = edx};
        call_lifted(va, c);
    }
    static uint8_t key(uint32_t vk) { return read_u8(KEY_STATES + vk); }
};

TEST_F(InputClock, KeyTableTransitions) {
    // Results per poll for one key, and the low three bits after each.
    struct Step {
        uint32_t result;
        uint8_t after;
    };
    // Bit 0 means down, bit 1 a fresh press and bit 2 a release. A held key gives 3 once, then 1
    // while it stays down, then 4 for the one poll after it is let go, then 0.
    const Step held_then_let_go[] = {{0xFFFF8000, 0x03}, {0xFFFF8000, 0x01}, {0x8000, 0x01}, {0, 0x04}, {0, 0x00}};
    // A result of 1 has the down bit 0x8000 clear but still counts as a press, so a tap that fell
    // between two polls is not lost. Its release follows at the next poll.
    const Step tapped_between_polls[] = {{1, 0x03}, {0, 0x04}, {0, 0x00}};
    // The press test looks at the low 16 bits: with those clear, a filled upper half leaves the
    // key up.
    const Step upper_half_only[] = {{0xFFFF0000, 0x00}};
    for (const auto& steps : {std::vector<Step>(std::begin(held_then_let_go), std::end(held_then_let_go)),
                              std::vector<Step>(std::begin(tapped_between_polls), std::end(tapped_between_polls)),
                              std::vector<Step>(std::begin(upper_half_only), std::end(upper_half_only))}) {
        write_u8(KEY_STATES + 0x20, 0xA8);  // bits 3..7 survive every poll
        // Code 0 starts with its upper bits clear, so it is compared with the bare low bits, while
        // 0x20 must also keep 0xA8.
        write_u8(KEY_STATES + 0, 0);
        for (const Step& s : steps) {
            fake.keys[0x20] = fake.keys[0] = s.result;
            poll_keyboard();
            EXPECT_EQ(key(0x20), 0xA8 | s.after) << std::hex << s.result;
            EXPECT_EQ(key(0), s.after);  // code 0 is polled like the rest
        }
    }
}

TEST_F(InputClock, KeyboardResetClearsEverything) {
    fake.keys[0x41] = 0xFFFF8000;
    // A poll preserves bits 3 to 7, so getting 0 back from 0xF8 proves that the reset clears the
    // whole byte.
    write_u8(KEY_STATES + 0x90, 0xF8);
    joystick_count.set(2);
    GuestCall c{.ebx = 7};
    EXPECT_EQ(call_lifted(0x4406F0, c).ebx, 7u);
    EXPECT_EQ(key(0x41), 0);
    EXPECT_EQ(key(0x90), 0);
    EXPECT_EQ(joystick_count.get(), 0u);
    poll_keyboard();
    EXPECT_EQ(key(0x41), 0x03);  // still held: a fresh press
}

TEST_F(InputClock, PollReportsPressedKeysInRisingOrderFromThree) {
    // Codes 0 to 2 are held as well but give no event. The list is out of order on purpose: the
    // rising order has to come from the scan.
    for (uint32_t vk : {0u, 1u, 2u, 3u, 0x41u, 0x20u, 255u}) fake.keys[vk] = 0xFFFF8000;
    fake.counter = 0x123456789ull;
    poll_input();
    EXPECT_EQ(entries(input_ring.get()), (std::vector<Entry>{{EVENT_KEY_PRESSED, 3, 0},
                                                             {EVENT_KEY_PRESSED, 0x20, 0},
                                                             {EVENT_KEY_PRESSED, 0x41, 0},
                                                             {EVENT_KEY_PRESSED, 255, 0},
                                                             {EVENT_TIME, 1, 0x23456789}}));
    // Held keys give nothing more; the time stamp comes every poll.
    write_u32(input_ring.get() + QUEUE_COUNT, 0);
    // Moving read up to write empties the ring without moving the writer, so the entries seen next
    // come from the second poll.
    write_u32(input_ring.get() + QUEUE_READ, read_u32(input_ring.get() + QUEUE_WRITE));
    poll_input();
    EXPECT_EQ(entries(input_ring.get()).size(), 1u);
}

TEST_F(InputClock, FullRingKeepsTheLowestKeys) {
    // Sixty presses compete for 50 places. Codes 10 to 59 get in; 60 to 69, the tick and the time
    // entry come later and are dropped.
    for (uint32_t vk = 10; vk < 70; ++vk) fake.keys[vk] = 0xFFFF8000;
    fake.now_ms = 100;
    call(0x424B4F, 200, 15);
    fake.now_ms = 500;  // a period passed: a tick would follow the keys
    poll_input();
    const auto got = entries(input_ring.get());
    ASSERT_EQ(got.size(), 50u);
    EXPECT_EQ(got.front(), (Entry{EVENT_KEY_PRESSED, 10, 0}));
    EXPECT_EQ(got.back(), (Entry{EVENT_KEY_PRESSED, 59, 0}));
}

TEST_F(InputClock, TickOnlyWhileTheTimerRuns) {
    fake.now_ms = 1000;
    call(0x424B4F, 200, 15);
    // Rates 200 and 15 give a 5 ms tick and a 66 ms timer period (1000 / 15, cut down). After 66
    // ms the clock has 66 / 5 = 13 ticks and one tick event is due.
    fake.now_ms = 1066;
    poll_input();
    EXPECT_EQ(entries(input_ring.get()).front(), (Entry{EVENT_TICK, 0, 0}));
    EXPECT_EQ(clock_timer_flag.get(), 0u);
    EXPECT_EQ(game_clock.get(), 13u);

    write_u32(input_ring.get() + QUEUE_COUNT, 0);
    write_u32(input_ring.get() + QUEUE_READ, read_u32(input_ring.get() + QUEUE_WRITE));
    call(0x424BA2);  // stop
    fake.now_ms = 2000;
    poll_input();
    EXPECT_EQ(entries(input_ring.get()), (std::vector<Entry>{{EVENT_TIME, 0, 0}}));
    EXPECT_EQ(game_clock.get(), 13u);
}

TEST_F(InputClock, ClockDropsPartTicksAndCountsWrappedTime) {
    struct Case {
        uint32_t start, now;
        uint32_t ticks, flag;
    };
    const Case cases[] = {
        {1000, 1004, 0, 0},       // less than a tick
        {1000, 1005, 1, 0},       // exactly one tick period
        {1000, 1010, 2, 0},       // exactly two
        {1000, 1065, 13, 0},      // a millisecond short of the timer period
        {0xFFFFFFFB, 0, 1, 0},    // exactly one tick across the wrap
        {1000, 1012, 2, 0},       // 2 ms lost
        {1000, 1066, 13, 1},      // exactly a timer period
        {0xFFFFFFFE, 8, 2, 0},    // the millisecond count wrapped
        {1000, 990, 2, 0},        // a time below the reference counts as elapsed
    };
    for (const Case& k : cases) {
        fake.now_ms = k.start;
        // Starting sets the clock back to 0, so the ticks of one case do not add to the next.
        call(0x440802, 200, 15);
        EXPECT_EQ(timer_period_ms.get(), 66u);
        fake.now_ms = k.now;
        call(0x440890);
        EXPECT_EQ(game_clock.get(), k.ticks) << k.start << " " << k.now;
        EXPECT_EQ(clock_timer_flag.get(), k.flag) << k.start << " " << k.now;
        // The reference time moves only when a tick was counted. At 1004 it stays at 1000, so
        // short steps can still add up to a tick; at 1012 it becomes 1012 and the 2 ms beyond two
        // ticks are lost.
        EXPECT_EQ(last_tick_time.get(), k.ticks ? k.now : k.start);
    }
}

TEST_F(InputClock, RateZeroDividesToZero) {
    // A rate of 0 gives a period of 0 rather than a fault. The update then counts no ticks, yet
    // raises the flag and moves the reference time, unlike an ordinary update shorter than a tick.
    call(0x440802, 0, 0);
    EXPECT_EQ(tick_period_ms.get(), 0u);
    fake.now_ms = 30;
    call(0x440890);
    EXPECT_EQ(game_clock.get(), 0u);
    EXPECT_EQ(clock_timer_flag.get(), 1u);
    EXPECT_EQ(last_tick_time.get(), 30u);
}

TEST_F(InputClock, PauseAndResumeRestartTheClock) {
    call(0x424BE4);  // pause while stopped: nothing
    call(0x424C1C);
    EXPECT_EQ(read_u8(0x5E54B8), 0);
    call(0x424B4F, 200, 15);
    fake.now_ms = 100;
    call(0x440890);
    EXPECT_EQ(game_clock.get(), 20u);
    call(0x424BE4);
    EXPECT_EQ(read_u8(0x5E54B8), 0);
    EXPECT_EQ(read_u8(0x5E54B9), 1);
    // Resuming starts the count afresh with the old rates: the 20 ticks from before the pause (100
    // ms / 5) are gone, the 5 ms period stays.
    call(0x424C1C);
    EXPECT_EQ(read_u8(0x5E54B8), 1);
    EXPECT_EQ(read_u8(0x5E54B9), 0);
    EXPECT_EQ(game_clock.get(), 0u);
    EXPECT_EQ(tick_period_ms.get(), 5u);
}

TEST_F(InputClock, CreateInputRingClearsTheTimerBytes) {
    for (uint32_t va = 0x5E54B8; va < 0x5E54BC; ++va) write_u8(va, 1);
    GuestCall c{.eax = 50};
    EXPECT_EQ(call_lifted(0x4248A2, c).eax & 0xFF, 1u);
    EXPECT_EQ(read_u32(0x5E54B8), 0u);
    EXPECT_EQ(read_u32(input_ring.get() + QUEUE_CAPACITY), 50u);
    exhaust_heap();
    EXPECT_EQ(call_lifted(0x4248A2, c).eax & 0xFF, 0u);
    EXPECT_EQ(input_ring.get(), 0u);
}

}  // namespace
