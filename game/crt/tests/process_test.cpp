// exit, the WinMain call, rand, qsort, delay and getch.
#include <algorithm>
#include <iterator>
#include <random>

#include "game/app/app_globals.h"
#include "game/crt/tests/crt_fixture.h"
#include "tests/stand_ins.h"
#include "runtime/memory/arena.h"
#include "runtime/cpu/bridges.h"
#include "runtime/kernel/kernel_misc.h"
#include "runtime/startup/startup.h"

namespace {

// A compare routine for qsort: ascending u32 at eax and edx; it spoils the
// registers a compiled routine may change, so qsort must not rely on them.
void sub_E0000100() {
    LiftedFrame f = lifted_enter(0xE0000100);
    GuestContext& g = guest();
    const uint32_t a = read_u32(g.eax), b = read_u32(g.edx);
    g.eax = a < b ? static_cast<uint32_t>(-1) : a > b ? 1 : 0;
    g.edx = g.ebx = g.ecx = 0xBAD;
    lifted_return(f);
}
LIFTED_FUNCTION(0xE0000100, sub_E0000100);

uint32_t winmain_args[4];
uint32_t winmain_calls = 0;
uint32_t winmain_command_line = 0;  // crt_command_line as game_main finds it

// Stands in for game_main: stdcall, four arguments, answers 0.
void test_game_main() {
    GuestContext& g = guest();
    for (uint32_t i = 0; i < 4; ++i) winmain_args[i] = read_u32(g.esp + 4 + 4 * i);
    winmain_command_line = crt_command_line.get();
    ++winmain_calls;
    g.eax = 0;
    stand_in_return(16);
}

// The WinMain stand-in's record starts empty in every test, whatever ran
// before, and the command line is made afresh in the arena just reset.
class Process : public CrtTest {
  protected:
    void SetUp() override {
        CrtTest::SetUp();
        kernel_misc_reset_for_tests();
        winmain_calls = 0;
        winmain_command_line = 0;
        std::fill(std::begin(winmain_args), std::end(winmain_args), 0u);
    }
};

TEST_F(Process, ExitEndsThroughExitProcess) {
    GuestCall c{.eax = 999};
    call_lifted(CRT_EXIT, c);
    EXPECT_EQ(fake.exit_calls, 1u);
    EXPECT_EQ(fake.exit_code, 999);
}

TEST_F(Process, RandIsPerThread) {
    uint32_t seed = 1;
    for (int i = 0; i < 5; ++i) {
        seed = seed * 1103515245u + 12345u;
        EXPECT_EQ(call_keeping(CRT_RAND, {.edx = 2, .ebx = 3, .ecx = 4}, CHANGES_EAX).eax, (seed >> 16) & 0x7FFF);
    }
    // Another thread starts its own sequence.
    const uint32_t main_fs = guest().fs_base;
    commit(0x20000, 0x1000);
    init_guest_thread_state(0x20000, 0x800000, 0x100000);
    commit(0x800000, 0x100000);
    crt_init_thread_data();
    EXPECT_EQ(call_keeping(CRT_RAND, {}, CHANGES_EAX).eax, ((1u * 1103515245u + 12345u) >> 16) & 0x7FFF);
    guest().fs_base = main_fs;
    seed = seed * 1103515245u + 12345u;
    guest().esp = 0x2FFFC0;
    EXPECT_EQ(call_keeping(CRT_RAND, {}, CHANGES_EAX).eax, (seed >> 16) & 0x7FFF);
}

TEST_F(Process, QsortSortsThroughTheCompareRoutine) {
    std::mt19937 rng(7);
    for (uint32_t n : {0u, 1u, 2u, 3u, 17u, 200u}) {
        std::vector<uint32_t> values(n);
        for (auto& v : values) v = rng() % 50;
        for (uint32_t i = 0; i < n; ++i) write_u32(TEST_SCRATCH + 4 * i, values[i]);
        call_keeping(CRT_QSORT, {.eax = TEST_SCRATCH, .edx = n, .ebx = 4, .ecx = 0xE0000100}, CHANGES_EAX);
        std::sort(values.begin(), values.end());
        for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(read_u32(TEST_SCRATCH + 4 * i), values[i]) << n;
    }
}

TEST_F(Process, DelaySleepsAndGetchReadsAKey) {
    call_keeping(CRT_DELAY, {.eax = 50, .edx = 2}, 0);
    EXPECT_EQ(fake.slept, 50u);
    fake.console_in = "q";
    EXPECT_EQ(call_keeping(CRT_GETCH, {.edx = 2, .ebx = 3}, CHANGES_EAX).eax, uint32_t{'q'});
    // No console input to be had: it answers instead of waiting forever.
    EXPECT_EQ(call_keeping(CRT_GETCH, {}, CHANGES_EAX).eax, 0xFFFFFFFFu);
}

TEST_F(Process, CallWinMainPassesTheFourArgumentsAndExits) {
    const StandIn s(game_main, test_game_main);
    crt_command_line.set(0x310000);
    GuestCall c{};
    const GuestCall r = call_lifted(CRT_CALL_WINMAIN, c);
    EXPECT_EQ(winmain_calls, 1u);
    EXPECT_EQ(winmain_args[0], IMAGE_BASE);
    EXPECT_EQ(winmain_args[1], 0u);
    EXPECT_EQ(winmain_args[2], 0x310000u);
    EXPECT_EQ(winmain_args[3], 10u);
    EXPECT_EQ(fake.exit_calls, 1u);
    EXPECT_EQ(fake.exit_code, 0);
    EXPECT_EQ(r.esp, c.esp);
}

// An image whose entry point is not lifted is entered at the WinMain call,
// after the host made what the image's start-up code would have.
TEST_F(Process, StartUpInTheImagesPlacePreparesTheWinMainCall) {
    const StandIn s(game_main, test_game_main);
    const StartupEntry entry = find_startup_entry(0x4863F0);  // nothing lifted there
    ASSERT_EQ(entry.va, CRT_CALL_WINMAIN);
    ASSERT_EQ(entry.fn, lookup_lifted_function(CRT_CALL_WINMAIN));
    ASSERT_NE(entry.prepare, nullptr);
    EXPECT_EQ(read_u32(MAIN_TEB + TEB_USER_POINTER), 0u);  // a fresh main thread has no record yet
    GuestContext& g = guest();
    g.eax = 0x1234, g.ecx = 0x5678;
    const uint32_t esp = g.esp;
    entry.prepare();
    EXPECT_EQ(g.eax, 0x1234u);
    EXPECT_EQ(g.ecx, 0x5678u);
    EXPECT_EQ(g.esp, esp);
    // The main thread's record, with its stack bottom, and the process's.
    const uint32_t data = read_u32(MAIN_TEB + TEB_USER_POINTER);
    ASSERT_NE(data, 0u);
    EXPECT_EQ(read_u32(data + THREAD_STACK_BOTTOM), MAIN_STACK_BASE + CRT_STACK_RESERVE);
    EXPECT_EQ(crt_thread_data(), data);
    const uint32_t process = crt_process_data();
    EXPECT_EQ(crt_process_data(), process);
    call_lifted(CRT_CALL_WINMAIN, {});
    ASSERT_EQ(winmain_calls, 1u);
    // game_main finds the command line that GetCommandLineA answers.
    guest_push32(DUMMY_RETURN_ADDRESS);
    imp_GetCommandLineA();
    const uint32_t answered = g.eax;
    EXPECT_NE(winmain_command_line, 0u);
    EXPECT_EQ(winmain_command_line, answered);
    EXPECT_EQ(winmain_args[2], answered);
    char text[64];
    read_guest_string(winmain_args[2], text, sizeof text);
    EXPECT_STREQ(text, GUEST_MODULE_PATH);
}

}  // namespace
