// WinMain's exits and order, the application's set-up and shutdown, and the
// play set-up and teardown.
#include <cstdio>
#include <cstring>
#include <deque>

#include "game/app/tests/app_fixture.h"
#include "game/collision/collision.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/frontend/frontend.h"
#include "game/loading/loading.h"
#include "game/movie/movie.h"
#include "game/proximity/proximity.h"
#include "game/sound/sound.h"
#include "game/world/world.h"
#include "tests/stand_ins.h"

namespace {

// The calls the stand-ins saw, with the registers that matter.
std::vector<std::string> calls;
std::deque<uint32_t> answers;  // eax for the next answering stand-ins

template <const char* name, uint32_t pop = 0>
void record() {
    calls.push_back(name);
    stand_in_return(pop);
}
template <const char* name>
void answer() {
    calls.push_back(name);
    GuestContext& g = guest();
    // With the queue empty, eax keeps its value, so a test that sets no answers gets the same
    // behaviour as record<>.
    if (!answers.empty()) g.eax = answers.front(), answers.pop_front();
    stand_in_return();
}
// Logs the name with eax, edx and ebx in hex without leading zeros, so eax 0x7F, edx 2 and ebx 1
// become "particles 7F 2 1". Functions that take their arguments in these registers are checked
// this way.
template <const char* name>
void record_args() {
    const GuestContext& g = guest();
    char text[96];
    std::snprintf(text, sizeof text, "%s %X %X %X", name, g.eax, g.edx, g.ebx);
    calls.push_back(text);
    stand_in_return();
}

// A string literal can't be a template argument, but a constexpr array at namespace scope can. The
// array's text is its own name, so a trailing underscore also shows up in calls and has to be
// spelled in the expected lists.
#define NAME(n) constexpr char n[] = #n
NAME(platform_init_);
NAME(application_start_);
NAME(play_setup_);
NAME(run_session_);
NAME(pump_);
NAME(play_teardown_);
NAME(application_shutdown_);
NAME(platform_shutdown_);
NAME(present);
NAME(paths);
NAME(database);
NAME(scene);
NAME(lookup);
NAME(particles);
NAME(clear_banks);
NAME(font);
NAME(bank);
NAME(ui);
NAME(speech);
NAME(camera);
NAME(collision);
NAME(prox);
NAME(shutdown_ui);
NAME(database_shutdown);
NAME(free_report);
NAME(close_speech);
NAME(destroy_camera);
NAME(collision_clear_);
NAME(stream_destroy);
NAME(pool_destroy_);
NAME(install_drive);
NAME(sound);
NAME(cd);
NAME(movie);
NAME(system_start_);
NAME(pool_create_);
NAME(stream_create);
#undef NAME

// Base of all tests here. The logs are globals that outlive a test, so they are emptied before
// each one, and the texts the lifted code reads are written to their guest addresses.
class Setup : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        calls.clear();
        answers.clear();
        // The image's texts.
        put_guest_string(0x4C3CC4, "start-up\n");
        put_guest_string(0x4C3CE6, "no pool");
        put_guest_string(0x4C3D17, "no stream");
        put_guest_string(0x4C3DD5, "no speech");
        put_guest_string(0x4C3E83, "no system");
        put_guest_string(0x4C3EB7, "sound on\n");
        put_guest_string(0x4C3EC5, "cd on\n");
        put_guest_string(0x41564F, "MOVIES\\");
        // Makes the project record start at 0x65FB04; the movie test writes its file name relative
        // to that same address.
        write_u32(current_project.va, 0x65FB04);
    }
    // Wants exactly one message box and one exit with code 999, so a test that provokes several
    // failures must reset app_fake between them. A failed ASSERT here leaves only this helper, not
    // the test that called it.
    void expect_fatal(const std::string& text) {
        ASSERT_EQ(app_fake.boxes.size(), 1u);
        EXPECT_EQ(app_fake.boxes[0], text);
        ASSERT_EQ(app_fake.exits.size(), 1u);
        EXPECT_EQ(app_fake.exits[0], 999u);
    }
};

// --- game_main ------------------------------------------------------------------

struct Session {
    // The values one run of run_session leaves in the three request flags.
    uint32_t leave, back, quit;
};
std::deque<Session> sessions;
// Plays the next scripted session by setting the flags that game_main looks at after the call.
// When the script has run out, the flags stay as they were.
void scripted_session() {
    calls.push_back("run_session");
    if (!sessions.empty()) {
        leave_play_request.set(sessions.front().leave);
        back_to_title.set(sessions.front().back);
        quit_request.set(sessions.front().quit);
        sessions.pop_front();
    }
    stand_in_return();
}

class Main : public Setup {
  protected:
    GuestCall run() {
        // Each register holds a different value, so one that is lost or swapped with another shows
        // up in the comparison.
        const GuestCall c{.ebx = 0xB, .esi = 0x5, .edi = 0xD, .ebp = 0xBB,
                          .stack = {0x400000, 0, 0x310000, 10}};
        const GuestCall r = call_lifted(0x41745E, c);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX | CHANGES_ECX);
        // The callee removes its four stack arguments itself: 4 times 4 bytes is 16.
        EXPECT_EQ(r.esp, r.call_esp + 16);
        EXPECT_EQ(r.eax, 0u);
        return r;
    }
    // Only platform_init and pump_messages draw on answers: the first entry goes to platform_init,
    // the rest to the pump calls in turn.
    const StandIn s0{platform_init, answer<platform_init_>}, s1{application_start, record<application_start_>},
        s2{play_setup, record<play_setup_>}, s3{run_session, scripted_session}, s4{pump_messages, answer<pump_>},
        s5{play_teardown, record<play_teardown_>}, s6{application_shutdown, record<application_shutdown_>},
        s7{platform_shutdown, record<platform_shutdown_>};
};

TEST_F(Main, NoPlatformNoGame) {
    // A zero from platform_init ends game_main at once; not even the shutdown functions are
    // called.
    answers = {0};
    run();
    EXPECT_EQ(calls, (std::vector<std::string>{"platform_init_"}));
}

TEST_F(Main, OnlyTheLowByteOfThePumpCountsAndTheOrderedShutdown) {
    sessions = {{2, 1, 0}};
    // The first 1 lets platform_init succeed, the next two keep the pump loop going, and 0x100
    // ends it because its low byte is 0. Although back_to_title is 1, a leave_play_request of 2
    // goes to the shutdown instead of a second run_session.
    answers = {1, 1, 1, 0x100};
    run();
    EXPECT_EQ(calls, (std::vector<std::string>{"platform_init_", "application_start_", "play_setup_", "run_session",
                                               "pump_", "pump_", "pump_", "play_teardown_", "application_shutdown_",
                                               "platform_shutdown_"}));
}

TEST_F(Main, BackToTheTitleRunsTheScreenFlowAgain) {
    // Back to the title twice, once with quit_request already set (no pump
    // call in between), then the game ends.
    sessions = {{1, 1, 0}, {1, 1, 1}, {1, 0, 1}};
    // The 1 is for platform_init and the 0 ends the first session's pump loop. The second and
    // third sessions set quit_request themselves, so no further answer is needed.
    answers = {1, 0};
    run();
    EXPECT_EQ(calls, (std::vector<std::string>{"platform_init_", "application_start_", "play_setup_", "run_session",
                                               "pump_", "run_session", "run_session", "play_teardown_",
                                               "application_shutdown_", "platform_shutdown_"}));
}

// --- play set-up ------------------------------------------------------------------------

TEST_F(Setup, PlaySetupWithoutSoundCdOrMovie) {
    const StandIn no_sound(sound_init, [] {
        guest().eax = 0;
        stand_in_return();
    });
    // These start values are chosen to be told apart from the results: the low byte of
    // event_enable must shrink to EVENTS_KEY and the inventory must become 0, while the 7 in
    // movie_wait must survive because no movie starts.
    event_enable.set(0xFFFFFFFF);
    write_u32(PLAYER_OBJECT + OBJECT_INVENTORY, 0x1234);
    movie_wait.set(7);
    const GuestCall c{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
    expect_registers_kept(c, call_lifted(0x415F00, c), CHANGES_EAX);
    EXPECT_NE(play_event_queue.get(), 0u);
    EXPECT_EQ(read_u32(play_event_queue.get() + QUEUE_CAPACITY), 50u);
    EXPECT_EQ(current_event_queue.get(), play_event_queue.get());
    EXPECT_EQ(current_state_handler.get(), 0x416D45u);
    EXPECT_EQ(event_enable.as<uint8_t>().get(), EVENTS_KEY);
    EXPECT_EQ(device_bits.get(), 0);
    EXPECT_NE(movie_notify_queue.get(), 0u);
    EXPECT_NE(input_ring.get(), 0u);
    EXPECT_EQ(tick_period_ms.get(), 5u);
    EXPECT_EQ(timer_period_ms.get(), 66u);
    EXPECT_EQ(app_fake.out, "");
    EXPECT_EQ(read_f32(PLAYER_OBJECT + OBJECT_ENERGY), 20.0f);
    EXPECT_EQ(read_f32(PLAYER_OBJECT + OBJECT_HEALTH), 100.0f);
    EXPECT_EQ(read_u32(PLAYER_OBJECT + OBJECT_INVENTORY), 0u);
    EXPECT_EQ(movie_wait.get(), 7u);

    // The teardown at 0x416066 leaves the queue pointer in place rather than setting it to 0.
    const uint32_t queue = play_event_queue.get();
    call_lifted(0x416066, c);
    EXPECT_EQ(play_event_queue.get(), queue);
    EXPECT_EQ(event_enable.as<uint8_t>().get(), EVENTS_KEY);  // the shutdown turns it off
}

TEST_F(Setup, SoundCdAndTheLocationsMovie) {
    static std::string opened;
    const StandIn a(sound_init, [] {
        guest().eax = 1;
        stand_in_return();
    });
    const StandIn b(cd_open, [] {
        guest().eax = 1;
        stand_in_return();
    });
    const StandIn m(movie_open, [] {
        // The path's guest address arrives in eax, so the text has to be copied before eax is
        // overwritten with the result.
        opened = guest_string(guest().eax);
        guest().eax = 2;
        stand_in_return();
    });
    put_guest_string(0x65FB04 + PROJECT_MOVIE_NAME, "INTRO.MVX");
    call_lifted(0x415F00, {});
    // Each "\n" in the guest texts comes out as "\r\n".
    EXPECT_EQ(app_fake.out, "sound on\r\ncd on\r\n");
    EXPECT_EQ(device_bits.get(), DEVICE_SOUND | DEVICE_CD_OPEN);
    EXPECT_EQ(opened, "MOVIES\\INTRO.MVX");
    EXPECT_EQ(event_enable.as<uint8_t>().get(), EVENTS_KEY | EVENTS_MOVIE_FRAMES);
    EXPECT_EQ(movie_wait.get(), 1u);
    EXPECT_EQ(movie_wait_deferred.get(), 0u);

    // A name that does not fit the 32 bytes with the prefix starts nothing.
    opened.clear();
    // The first start left a 1 here; without the reset the check for 0 below could not tell
    // whether a movie was started.
    movie_wait.set(0);
    // The prefix has 7 characters, so 25 more make 32 and leave no room for the ending zero.
    put_guest_string(0x65FB04 + PROJECT_MOVIE_NAME, std::string(25, 'L'));
    call_lifted(0x415F00, {});
    EXPECT_EQ(opened, "");
    EXPECT_EQ(movie_wait.get(), 0u);
    put_guest_string(0x65FB04 + PROJECT_MOVIE_NAME, std::string(24, 'L'));  // 31 characters: fits
    call_lifted(0x415F00, {});
    EXPECT_EQ(opened, "MOVIES\\" + std::string(24, 'L'));
}

TEST_F(Setup, PlaySetupFailuresEndTheGame) {
    {
        const StandIn s(system_start, [] {
            // Only the low byte is 0, so the failure is seen only if the code tests that byte and
            // not the whole register.
            guest().eax = 0xFFFFFF00u;
            stand_in_return();
        });
        call_lifted(0x415F00, {});
        expect_fatal("no system");
        EXPECT_EQ(current_state_handler.get(), 0u);
    }
    app_fake = AppFake{};
    // A failed queue allocation gives the same text as a failed system_start; the queue pointer
    // staying 0 tells the two apart.
    exhaust_heap();  // no play queue
    call_lifted(0x415F00, {});
    expect_fatal("no system");
    EXPECT_EQ(play_event_queue.get(), 0u);
    EXPECT_EQ(current_state_handler.get(), 0u);
}

// --- application set-up and shutdown -----------------------------------------------------------

class Application : public Setup {
  protected:
    const StandIn s0{present_page, record<present>}, s1{locate_game_paths, record<paths>},
        s2{load_project_database, record<database>}, s3{init_scene_memory, answer<scene>},
        s4{load_lookup_blocks, record<lookup>}, s5{init_particles, record_args<particles>},
        s6{clear_sprite_banks_and_fonts, record<clear_banks>}, s7{load_font, record_args<font>},
        s8{load_sprite_bank, record_args<bank>}, s9{init_game_ui, record<ui>}, s10{open_speech_track, record_args<speech>},
        s11{create_camera_command_queue, record<camera>}, s12{collision_init, record<collision>},
        s13{prox_init, record_args<prox>};
};

TEST_F(Application, TheStepsInTheirOrder) {
    guest().eax = 1;  // the answer the result tests read: init_particles, speech, camera
    // Filled with a non-zero pattern so that the zeros found afterwards must have been written by
    // the set-up.
    std::memset(guest_ptr(STREAM_ARCHIVE_STATE), 0xEE, STREAM_ARCHIVE_SIZE);
    const StandIn p(crt_printf, [] {
        // The format is the first stack argument, just above the return address at esp.
        calls.push_back("printf " + guest_string(read_u32(guest().esp + 4)));
        stand_in_return();
    });
    const StandIn k(prox_init, [] {
        calls.push_back("prox " + std::to_string(guest().eax));
        guest().eax = 0;
        stand_in_return();
    });
    const GuestCall c{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
    const GuestCall r = call_lifted(0x4156BF, c);
    expect_registers_kept(c, r, CHANGES_EAX);
    EXPECT_TRUE(app_fake.boxes.empty());
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "present", "present", "paths", "database", "scene", "printf start-up\n", "lookup",
                         "particles 7F 2 1", "clear_banks", "font 4C3D48 0 0", "font 4C3D5C 1 0", "font 4C3D70 2 0",
                         "font 4C3D70 3 0", "bank 4C3D84 A 0", "ui", "speech 4C3DC1 A 0", "camera", "collision",
                         "prox 256"}));
    EXPECT_EQ(r.eax, 0u);
    ASSERT_NE(application_pool.get(), 0u);
    EXPECT_EQ(read_u32(application_pool.get() + POOL_SIZE), APPLICATION_POOL_SIZE);
    ASSERT_NE(movie_stream.get(), 0u);
    EXPECT_EQ(read_u32(movie_stream.get() + STREAM_SIZE), 0x58000u);
    EXPECT_EQ(read_u32(STREAM_ARCHIVE_STATE), movie_stream.get());
    // Starts at 4 because the first four bytes hold the stream pointer checked above.
    for (uint32_t i = 4; i < STREAM_ARCHIVE_SIZE; ++i) ASSERT_EQ(read_u8(STREAM_ARCHIVE_STATE + i), 0) << i;
}

TEST_F(Application, FailuresEndTheGame) {
    struct Case {
        const char* what;
        LiftedFn callee;
        uint32_t eax;
        const char* text;
        const char* last_call;
    };
    const Case cases[] = {
        {"pool", pool_create, 0, "no pool", "scene"},
        {"stream", movie_stream_create, 0, "no stream", "scene"},
        {"particles", init_particles, 0, "no pool", "particles"},
        {"speech", open_speech_track, 0, "no speech", "speech"},
        {"camera queue", create_camera_command_queue, 0, "no pool", "camera"},
        {"proximity", prox_init, 0xFFFFFFFF, "no pool", "prox"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        app_fake = AppFake{};
        movie_stream.set(0);
        static uint32_t failing_eax;
        static const char* failing_name;
        failing_eax = c.eax;
        failing_name = c.last_call;
        guest().eax = 1;
        const StandIn fail(c.callee, [] {
            calls.push_back(failing_name);
            guest().eax = failing_eax;
            stand_in_return();
        });
        call_lifted(0x4156BF, {});
        expect_fatal(c.text);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), c.last_call);  // nothing after the failed step
        if (c.callee == pool_create) {
            EXPECT_EQ(movie_stream.get(), 0u);
        }
        // The start-up text is printed after the pool and the stream are made, so it is absent
        // from the output in just these two cases.
        const bool before_the_message = c.callee == pool_create || c.callee == movie_stream_create;
        EXPECT_EQ(app_fake.out.find("start-up") == std::string::npos, before_the_message);
    }
}

TEST_F(Application, ShutdownInItsOrder) {
    const StandIn a(shutdown_game_ui, record<shutdown_ui>), b(project_database_shutdown, record<database_shutdown>),
        c(free_and_report, record<free_report>), d(close_speech_track, record<close_speech>),
        e(destroy_camera_command_queue, record<destroy_camera>), f(collision_clear, record<collision_clear_>),
        g(movie_stream_destroy, record_args<stream_destroy>), h(pool_destroy, record_args<pool_destroy_>),
        i(restore_install_drive, record<install_drive>);
    movie_stream.set(0x5A5A0);
    application_pool.set(0x6B6B0);
    // 0x15 has bits 0, 2 and 4 set; the shutdown must clear bit 0 alone and leave 0x14.
    event_enable.set(0x15);
    write_u8(0x5E54B8, 1);  // the tick timer runs
    clock_timer_flag.set(1);
    request_result.set(77);
    const GuestCall regs{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
    expect_registers_kept(regs, call_lifted(0x415839, regs), CHANGES_EAX);
    // The stream goes before the pool. The caller passes edx 2 and ebx 3, so the zeros logged for
    // both destroy calls are set by the shutdown, which must still give the caller's values back.
    EXPECT_EQ(calls, (std::vector<std::string>{"shutdown_ui", "database_shutdown", "free_report", "close_speech",
                                               "destroy_camera", "collision_clear_", "stream_destroy 5A5A0 0 0",
                                               "pool_destroy_ 6B6B0 0 0", "install_drive"}));
    EXPECT_EQ(event_enable.get(), 0x14u);
    EXPECT_EQ(read_u8(0x5E54B8), 0);
    EXPECT_EQ(clock_timer_flag.get(), 0u);
    EXPECT_EQ(request_result.get(), 0u);
    // The pointer keeps its old value after the stream is destroyed.
    EXPECT_EQ(movie_stream.get(), 0x5A5A0u);
}

}  // namespace
