// The system requests and the start, stop and reset of the routing.
#include <SDL3/SDL.h>

#include "game/movie/movie.h"
#include "game/system/tests/system_fixture.h"
#include "tests/stand_ins.h"

namespace {

// Fixture for the request dispatcher, a single entry point that picks its work by a selector in
// eax with arguments in edx and ebx. SetUp writes the dispatcher's jump table into guest memory
// before a request is made. The requests change shared globals (the routing, the enable bits, the
// device bits and the clock), so within a test each step builds on the state that the one before
// it left.
class Requests : public SystemTest {
  protected:
    void SetUp() override {
        SystemTest::SetUp();
        write_request_table();
        install_play_routing();
    }
    // Makes one request and checks what holds for each of them: ecx, esi, edi, ebp and esp come
    // back unchanged, and the result in eax is also stored in request_result.
    GuestCall request(uint32_t selector, uint32_t a = 0, uint32_t b = 0) {
        GuestCall c{.eax = selector, .edx = a, .ebx = b, .ecx = 0xC, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9};
        const GuestCall r = call_lifted(0x43A306, c);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX | CHANGES_EBX);
        EXPECT_EQ(r.esp, c.esp);
        EXPECT_EQ(r.eax, request_result.get());
        return r;
    }
};

TEST_F(Requests, InstallKeepsTheBitsResetClearsThem) {
    const uint32_t queue = current_event_queue.get();
    event_enable.set(0xFFFFFFFF);
    // Both 0x26 and 0x27 install a queue and a handler, but 0x26 also clears the enable bits.
    // Request 0x2A therefore answers 0 after this one and 1 after the 0x27 below.
    request(0x26, queue, 0x416D45);
    EXPECT_EQ(request(0x2A).eax, 0u);
    EXPECT_EQ(current_event_queue.get(), queue);
    EXPECT_EQ(current_state_handler.get(), 0x416D45u);
    request(0x104);  // only al selects: key events on
    request(0x27, 0x781234, 0x4339CF);
    EXPECT_EQ(request(0x2A).eax, 1u);
    EXPECT_EQ(request(0x28).eax, 0x781234u);
    EXPECT_EQ(request(0x29).eax, 0x4339CFu);
}

TEST_F(Requests, EventsOnNeedAQueueExceptCountdownAndTime) {
    current_event_queue.set(0);
    // These four turn events on for the current queue, so without one they leave the bits alone.
    // The countdown and time requests that follow set theirs regardless.
    for (uint32_t s : {0x04u, 0x0Eu, 0x07u, 0x0Au}) request(s);
    EXPECT_EQ(event_enable.get(), 0u);
    request(0x10, 3);
    request(0x14);
    EXPECT_EQ(event_enable.as<uint8_t>().get(), EVENTS_COUNTDOWN | EVENTS_TIME);
    EXPECT_EQ(countdown_ticks.get(), 3u);

    current_event_queue.set(TEST_QUEUES + 0x2000);
    for (uint32_t s : {0x04u, 0x0Eu, 0x07u, 0x0Au}) request(s);
    EXPECT_EQ(event_enable.as<uint8_t>().get(), EVENTS_COUNTDOWN | EVENTS_TIME | EVENTS_KEY | EVENTS_TICK);
    EXPECT_EQ(device_bits.get(), DEVICE_JOYSTICK_1 | DEVICE_JOYSTICK_2);
    EXPECT_EQ(read_u8(0x5E54BB), 1);  // joystick polling followed
    // The matching off requests. No off request is made for the countdown, so its bit has to
    // survive them.
    for (uint32_t s : {0x05u, 0x0Fu, 0x08u, 0x0Bu, 0x15u}) request(s);
    EXPECT_EQ(event_enable.as<uint8_t>().get(), EVENTS_COUNTDOWN);
    EXPECT_EQ(device_bits.get(), 0);
    EXPECT_EQ(read_u8(0x5E54BB), 0);
}

TEST_F(Requests, ResultsOfTheirOwn) {
    EXPECT_EQ(request(0x25).eax, 100u);
    EXPECT_EQ(request(0x24, 5).eax, 0u);
    // With the host's sound off the driver does not start; without the
    // image's device-type text the CD device does not open (after its box);
    // and the DirectDraw path, in force while video_use_gdi is 0, offers no
    // mode.
    SDL_setenv_unsafe("TS_NOSOUND", "1", 1);
    EXPECT_EQ(request(0x12, 8).eax, 0u);
    SDL_unsetenv_unsafe("TS_NOSOUND");
    EXPECT_EQ(request(0x1C).eax, 0u);
    EXPECT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(request(0x16, 640, 480).eax, 0u);
    // None of the failed requests above may leave a device marked as open.
    EXPECT_EQ(device_bits.get(), 0);
    // Music play sets its bit even with the device closed.
    request(0x1E, 3);
    EXPECT_EQ(device_bits.get(), DEVICE_CD_MUSIC);
    request(0x1F);
    EXPECT_EQ(device_bits.get(), 0);
    // A movie that does not open sets no pacing bit.
    {
        // Replaces movie_open until the end of this block with a routine that answers 0, so the
        // failure does not depend on a movie file.
        const StandIn fails(movie_open, [] {
            guest().eax = 0;
            stand_in_return();
        });
        event_enable.as<uint8_t>().set(EVENTS_MOVIE);
        EXPECT_EQ(request(0x17, 0x4C0000).eax, 0u);
    }
    request(0x18);
    EXPECT_EQ(event_enable.as<uint8_t>().get(), 0);
    // The same request gave no bit before the handle was set; with a non-zero handle it switches
    // the frame bit on.
    movie_handle.set(2);
    request(0x18);
    EXPECT_EQ(event_enable.as<uint8_t>().get(), EVENTS_MOVIE_FRAMES);
    request(0x19);
    EXPECT_EQ(event_enable.as<uint8_t>().get(), 0);
}

TEST_F(Requests, ClockAndTimer) {
    fake.now_ms = 1000;
    request(0x0C, 200, 15);
    EXPECT_EQ(read_u8(0x5E54B8), 1);
    EXPECT_EQ(tick_period_ms.get(), 5u);
    // 12 ms at 5 ms a tick give 2, and the reference time moves to 1012. The later read at 1100
    // adds 88 / 5 = 17 to make 19, not the 20 that 100 ms in one step would give.
    fake.now_ms = 1012;
    EXPECT_EQ(request(0x11).eax, 2u);
    request(0x0D);
    EXPECT_EQ(read_u8(0x5E54B8), 0);
    fake.now_ms = 1100;  // the clock request still updates while stopped
    EXPECT_EQ(request(0x11).eax, 19u);
}

TEST_F(Requests, SelectorsOutsideTheTableAreFatal) {
    put_guest_string(0x4C5477, "bad request");
    // The table covers 0x04 to 0x2A, so 0x03 and 0x2B lie just outside its two ends. The fake exit
    // returns, which is why one test can try three.
    for (uint32_t s : {0x03u, 0x2Bu, 0x00u}) request(s);
    ASSERT_EQ(fake.boxes.size(), 3u);
    EXPECT_EQ(fake.boxes[0].text, "bad request");
    EXPECT_EQ(fake.exits, std::vector<uint32_t>(3, 999u));
}

TEST_F(Requests, TableEntryOutsideTheRoutineIsAnIndirectJump) {
    // Entries are 4 bytes and the first belongs to selector 4, so selector 0x25 uses entry 0x21.
    // The new target is reported as a jump (ITAIL), not as a call (ICALL) like the pump's missing
    // handler.
    write_u32(0x43A26A + 4 * (0x25 - 4), 0xE0005550);
    GuestCall c{.eax = 0x25};
    capture_stderr_begin();
    call_lifted(0x43A306, c);
    EXPECT_NE(capture_stderr_end().find("ITAIL: unresolved VA 0xE0005550 from 0x0043A306"), std::string::npos);
}

// --- start, stop and reset ------------------------------------------------------

TEST_F(Requests, SystemStartCreatesBothQueues) {
    // eax is the capacity of the movie queue and edx that of the input ring; the two differ so
    // that a swap would show.
    GuestCall c{.eax = 50, .edx = 40, .ebx = 0xB};
    const GuestCall r = call_lifted(0x43A169, c);
    EXPECT_EQ(r.eax & 0xFF, 1u);
    EXPECT_EQ(r.edx, 40u);
    EXPECT_EQ(r.ebx, 0xBu);
    EXPECT_EQ(read_u32(movie_notify_queue.get() + QUEUE_CAPACITY), 50u);
    EXPECT_EQ(read_u32(input_ring.get() + QUEUE_CAPACITY), 40u);
    EXPECT_EQ(held().size(), 4u);  // two headers, two entry blocks

    // The first allocation fails: no ring is tried.
    exhaust_heap();
    // A marker: creating a ring sets this global to 0 when it fails, so finding 0x1234 afterwards
    // proves that the ring was not attempted.
    input_ring.set(0x1234);
    EXPECT_EQ(call_lifted(0x43A169, c).eax & 0xFF, 0u);
    EXPECT_EQ(movie_notify_queue.get(), 0u);
    EXPECT_EQ(input_ring.get(), 0x1234u);
}

TEST_F(Requests, ClearRoutingEmptiesQueuesAndBits) {
    write_u32(input_ring.get() + QUEUE_COUNT, 0);
    // With nothing waiting in the ring, clearing the routing must leave its read position where it
    // is.
    const uint32_t read = read_u32(input_ring.get() + QUEUE_READ);
    event_enable.set(0xFFFFFFFF);
    current_state_handler.set(0x416D45);
    GuestCall c{.edx = 7};
    EXPECT_EQ(call_lifted(0x43A210, c).edx, 7u);
    EXPECT_EQ(event_enable.get(), 0u);
    EXPECT_EQ(current_event_queue.get(), 0u);
    EXPECT_EQ(current_state_handler.get(), 0u);
    EXPECT_EQ(read_u32(input_ring.get() + QUEUE_READ), read);
}

TEST_F(Requests, MoviePlayingBits) {
    struct Case {
        uint32_t enable, bits;
    };
    // The result is enable & 0x60, the bits themselves and not 0 or 1. 0xFFFFFF9F has every bit
    // but those two and gives 0.
    for (const Case& k : {Case{0x20, 0x20}, Case{0x40, 0x40}, Case{0xFFFFFF9F, 0}, Case{0x60, 0x60}}) {
        event_enable.set(k.enable);
        GuestCall c;
        EXPECT_EQ(call_lifted(0x43A13A, c).eax, k.bits);
    }
}

TEST_F(Requests, SystemStopSkipsTheClosedCd) {
    GuestCall s{.eax = 50, .edx = 40};
    // The stop routine frees what this start allocated, so the start has to succeed for the empty
    // heap below to mean anything.
    ASSERT_EQ(call_lifted(0x43A169, s).eax & 0xFF, 1u);
    const uint32_t ring = input_ring.get(), notify = movie_notify_queue.get();
    write_u8(0x5E54B8, 1);  // the tick timer runs
    GuestCall c{.edx = 3};
    EXPECT_EQ(call_lifted(0x43A1CD, c).edx, 3u);
    EXPECT_TRUE(held().empty());  // both queues, entries and headers
    EXPECT_EQ(read_u8(0x5E54B8), 0);  // the ring's timer stopped first
    EXPECT_EQ(input_ring.get(), ring);
    EXPECT_EQ(movie_notify_queue.get(), notify);
}

}  // namespace

namespace {
// Register-call routines of the system layer: each keeps exactly the
// registers its description lists (eax is the result or scratch).
// What each may change besides eax: nothing, or edx, an argument left changed.
constexpr uint32_t KEEP_SIX = CHANGES_EAX;
// The six are ebx, ecx, edx, esi, edi and ebp; the five leave out edx.
constexpr uint32_t KEEP_FIVE = CHANGES_EAX | CHANGES_EDX;

// Runs routines one after another on live objects and checks the registers after each. It builds
// on Requests for the installed routing.
class Registers : public Requests {
  protected:
    void check(const char* name, uint32_t va, uint32_t eax, uint32_t edx, uint32_t ebx, uint32_t changed) {
        SCOPED_TRACE(name);
        GuestCall c{.eax = eax, .edx = edx, .ebx = ebx, .ecx = 0xC1C1C1C1, .esi = 0x51515151,
                    .edi = 0xD1D1D1D1, .ebp = 0xB9B9B9B9};
        const GuestCall r = call_lifted(va, c);
        EXPECT_EQ(r.esp, c.esp);
        expect_registers_kept(c, r, changed);
        last = r.eax;
    }
    // Result of the latest check, replaced by the next one. A pointer needed for longer than one
    // step must be copied out, as pool and piece are.
    uint32_t last = 0;
};

// The order matters: each object is created before the checks that use it and destroyed after
// them, and the timer is started before it is paused, resumed and stopped.
TEST_F(Registers, EveryRoutineKeepsTheRegistersItSaves) {
    // Patterns that differ in each register, so that a value restored into the wrong one is
    // caught.
    constexpr uint32_t B = 0xB0B0B0B0, D = 0xD0D0D0D0, VARIABLE = TEST_SCRATCH;
    check("pool_create", 0x43B026, 64, D, B, KEEP_SIX);
    const uint32_t pool = last;
    check("pool_alloc", 0x43B111, pool, 8, B, KEEP_FIVE);
    const uint32_t piece = last;
    check("pool_free_bytes", 0x43B1FD, pool, D, B, KEEP_SIX);
    check("pool_release", 0x43B192, pool, piece, B, KEEP_FIVE);
    // The piece is already back, so this second release takes the refusal path, which must keep
    // the same registers.
    check("pool_release refused", 0x43B192, pool, piece, B, KEEP_FIVE);
    check("pool_reset", 0x43B0E2, pool, D, B, KEEP_SIX);
    check("pool_destroy", 0x43B0AC, pool, D, B, KEEP_SIX);
    check("create_event_queue", 0x43B23E, 4, D, B, KEEP_SIX);
    // Here last is still the queue that the line above created.
    check("destroy_event_queue", 0x43B2E4, last, D, B, KEEP_SIX);
    check("movie_playing_bits", 0x43A13A, 0, D, B, KEEP_SIX);
    check("checked_malloc", 0x424CFF, 16, D, B, KEEP_SIX);
    // checked_free is given the address of a variable that holds the pointer, not the pointer
    // itself, so the block is stored in guest memory first.
    write_u32(VARIABLE, last);
    check("checked_free", 0x424D37, VARIABLE, D, B, KEEP_SIX);
    check("heap_used_total", 0x424D7B, 0, D, B, KEEP_SIX);
    check("free_file_catalog", 0x43AEFC, 0, D, B, KEEP_SIX);
    check("create_input_ring", 0x4248A2, 8, D, B, KEEP_SIX);
    check("start_tick_timer", 0x424B4F, 200, 15, B, KEEP_FIVE);
    check("poll_input", 0x42493B, 0, D, B, KEEP_SIX);
    check("pause_tick_timer", 0x424BE4, 0, D, B, KEEP_SIX);
    check("resume_tick_timer", 0x424C1C, 0, D, B, KEEP_SIX);
    check("stop_tick_timer", 0x424BA2, 0, D, B, KEEP_SIX);
    check("enable_joystick1_events", 0x424C5F, 0, D, B, KEEP_SIX);
    check("disable_joystick2_events", 0x424CD7, 0, D, B, KEEP_SIX);
    check("input_noop", 0x424881, 0, D, B, KEEP_SIX);
    check("clear_event_routing", 0x43A210, 0, D, B, KEEP_SIX);
    check("start_clock", 0x440802, 200, 15, B, KEEP_FIVE);
    check("update_clock", 0x440890, 0, D, B, KEEP_SIX);
    check("stop_clock", 0x44086F, 0, D, B, KEEP_SIX);
    check("poll_keyboard", 0x440757, 0, D, B, KEEP_SIX);
    check("input_reset", 0x4406F0, 0, D, B, KEEP_SIX);
    check("destroy_input_ring", 0x42490B, 0, D, B, KEEP_SIX);
    // The ring made earlier is destroyed by now; this start makes a new pair of queues for the
    // stop that follows.
    check("system_start", 0x43A169, 4, 4, B, KEEP_SIX);
    check("system_stop", 0x43A1CD, 0, D, B, KEEP_SIX);
}
}  // namespace
