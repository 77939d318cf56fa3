// What the guest learns about its host, module calls, last error, console
// calls, time and the process exit.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "runtime/cpu/dispatch.h"
#include "runtime/kernel/kernel_exit.h"
#include "runtime/kernel/kernel_misc.h"
#include "runtime/kernel/tests/kernel_fixture.h"
#include "runtime/memory/guest_memory.h"
#include "tests/pe_builder.h"
#include "tests/program_run.h"

namespace {

using Kernel = KernelTest;

// Takes exactly n bytes, embedded NULs included, which guest_string cannot do because it ends at
// the first NUL.
std::string guest_bytes(uint32_t va, size_t n) { return std::string(reinterpret_cast<const char*>(guest_ptr(va)), n); }

}  // namespace

TEST_F(Kernel, HostIdentityAndCodePages) {
    // In 0x05650004 the low byte is the major version 4, the next byte the minor version 0, and
    // the high word 0x0565 the build, 1381. The clear top bit says NT.
    struct Case {
        const char* bridge;
        uint32_t eax;
    } cases[] = {{"GetVersion", 0x05650004}, {"GetACP", 1252}, {"GetOEMCP", 437}};
    // A marker that must still be there at the end: none of these queries may touch the last
    // error.
    guest().last_error = 0x31;
    for (const Case& c : cases) {
        const ImportResult r = call_import(c.bridge, {});
        EXPECT_EQ(r.eax, c.eax) << c.bridge;
        EXPECT_TRUE(r.frame_removed) << c.bridge;
    }
    std::memset(guest_ptr(SCRATCH), 0xCC, 24);
    // The conversions refuse 65001, but this call answers the same single-byte description for it.
    const ImportResult r = call_import("GetCPInfo", {65001, SCRATCH});
    EXPECT_EQ(r.eax, 1u);
    EXPECT_TRUE(r.frame_removed);
    EXPECT_EQ(read_u32(SCRATCH), 1u);  // MaxCharSize
    EXPECT_EQ(read_u8(SCRATCH + 4), '?');
    // A CPINFO is 20 bytes: the size, two default bytes, twelve lead-byte entries and two bytes of
    // padding. All after the '?' must be 0, which means no lead bytes, and byte 20 lies outside.
    for (uint32_t i = 5; i < 20; ++i) EXPECT_EQ(read_u8(SCRATCH + i), 0) << i;
    EXPECT_EQ(read_u8(SCRATCH + 20), 0xCC);
    EXPECT_EQ(guest().last_error, 0x31u);
}

TEST_F(Kernel, CommandLinesAndModulePaths) {
    const uint32_t a = call_import("GetCommandLineA", {}).eax;
    // The guest may keep this pointer, so a second call must answer the same address.
    EXPECT_EQ(call_import("GetCommandLineA", {}).eax, a);
    EXPECT_EQ(guest_string(a), "C:\\TESSALY.EXE");
    const uint32_t w = call_import("GetCommandLineW", {}).eax;
    EXPECT_EQ(call_import("GetCommandLineW", {}).eax, w);
    EXPECT_EQ(w % 16, 0u);
    // Index 14 is the terminator, so the loop checks the 14 characters and the NUL after them.
    for (uint32_t i = 0; i <= 14; ++i) EXPECT_EQ(read_u16(w + 2 * i), static_cast<uint8_t>("C:\\TESSALY.EXE"[i]));

    std::memset(guest_ptr(SCRATCH), 0xCC, 64);
    ImportResult r = call_import("GetModuleFileNameA", {0, SCRATCH, 4});
    EXPECT_EQ(r.eax, 14u);  // the whole path's length, though cut
    EXPECT_TRUE(r.frame_removed);
    // A size of 4 leaves room for three characters and the NUL. The 0xCC behind them shows that
    // the limit was kept.
    EXPECT_EQ(guest_bytes(SCRATCH, 5), std::string("C:\\\0\xCC", 5));
    EXPECT_EQ(call_import("GetModuleFileNameA", {0, SCRATCH, 64}).eax, 14u);
    EXPECT_EQ(guest_string(SCRATCH), "C:\\TESSALY.EXE");

    std::memset(guest_ptr(SCRATCH), 0xCC, 64);
    // Unlike the A call, which answers the full 14 when it cuts, the W call answers the units it
    // copied: 3, without the NUL.
    EXPECT_EQ(call_import("GetModuleFileNameW", {0, SCRATCH, 4}).eax, 3u);
    EXPECT_EQ(read_u16(SCRATCH), 'C');
    EXPECT_EQ(read_u16(SCRATCH + 4), '\\');
    EXPECT_EQ(read_u16(SCRATCH + 6), 0u);
    EXPECT_EQ(read_u16(SCRATCH + 8), 0xCCCCu);
    std::memset(guest_ptr(SCRATCH), 0xCC, 64);
    // With no room at all, not even a terminator may be written.
    EXPECT_EQ(call_import("GetModuleFileNameW", {0, SCRATCH, 0}).eax, 0u);
    EXPECT_EQ(read_u16(SCRATCH), 0xCCCCu);
    EXPECT_EQ(call_import("GetModuleFileNameW", {0, SCRATCH, 32}).eax, 14u);
    // The NUL is unit 14, at byte 2 * 14 = 28.
    EXPECT_EQ(read_u16(SCRATCH + 28), 0u);
}

TEST_F(Kernel, NoLoadableModules) {
    put_guest_string(SCRATCH, "KERNEL32");
    put_guest_string(SCRATCH + 0x20, "GetProcessWindowStation");
    capture_stderr_begin();
    ImportResult r = call_import("GetModuleHandleA", {0});
    // A null name asks for the executable itself and gets its load address. This succeeds, so
    // nothing is logged.
    EXPECT_EQ(r.eax, 0x400000u);
    EXPECT_TRUE(r.frame_removed);
    EXPECT_EQ(capture_stderr_end(), "");
    guest().last_error = 0x31;
    capture_stderr_begin();
    EXPECT_EQ(call_import("GetModuleHandleA", {SCRATCH}).eax, 0u);
    EXPECT_EQ(call_import("LoadLibraryA", {SCRATCH}).eax, 0u);
    EXPECT_EQ(call_import("GetProcAddress", {0x7000, SCRATCH + 0x20}).eax, 0u);
    // A name argument this small is an ordinal, not an address. It must be logged as "#12" and
    // never read as a string.
    r = call_import("GetProcAddress", {0x7000, 12});
    EXPECT_EQ(r.eax, 0u);
    EXPECT_TRUE(r.frame_removed);
    EXPECT_EQ(capture_stderr_end(),
              "[kernel] GetModuleHandleA(\"KERNEL32\") -> 0\n"
              "[kernel] LoadLibraryA(\"KERNEL32\") -> 0 (not provided)\n"
              "[kernel] GetProcAddress(0x00007000, \"GetProcessWindowStation\") -> 0\n"
              "[kernel] GetProcAddress(0x00007000, \"#12\") -> 0\n");
    // These failures leave the last error as it was, so a guest finds no new reason there.
    EXPECT_EQ(guest().last_error, 0x31u);
}

TEST_F(Kernel, EnvironmentHoldsTsAndTheHostsTVariables) {
    // PATH lacks the prefix, and "t_b=2" is dropped as well: the order ignores case, but the T_
    // prefix does not.
    char a[] = "T_A=1", path[] = "PATH=x", lower[] = "t_b=2";
    char* list[] = {path, lower, a};
    capture_stderr_begin();
    const uint32_t block = build_guest_environment(list, 3);
    EXPECT_EQ(capture_stderr_end(), "[kernel] guest environment: TS=1 T_A=1 ...\n");
    // Each entry ends with a NUL and one more NUL ends the block: 5 + 6 + 1 = 12 bytes.
    EXPECT_EQ(guest_bytes(block, 12), std::string("TS=1\0T_A=1\0\0", 12));

    // Sorted ignoring case; what does not fit is skipped, shorter ones later
    // are still taken, and the block stays below 4096 bytes.
    std::string big = "T_B=" + std::string(4090, 'x');
    char c[] = "t_c=3", d[] = "T_D=4";
    char* list2[] = {d, big.data(), c};
    capture_stderr_begin();
    const uint32_t block2 = build_guest_environment(list2, 3);
    capture_stderr_end();
    EXPECT_EQ(guest_bytes(block2, 12), std::string("TS=1\0T_D=4\0\0", 12));
    // The entry is 4 + 4084 = 4088 characters. With "TS=1" and its NUL (5), its own NUL and the
    // final one, the block takes 4095 bytes.
    std::string fits = "T_B=" + std::string(4096 - 5 - 2 - 5, 'y');  // one byte short of the limit
    char* list3[] = {fits.data()};
    capture_stderr_begin();
    const uint32_t block3 = build_guest_environment(list3, 1);
    capture_stderr_end();
    // The offset of 5 skips "TS=1" and its NUL.
    EXPECT_EQ(guest_string(block3 + 5), fits);
    EXPECT_EQ(read_u8(block3 + 5 + fits.size() + 1), 0);

    // No T_ variable: exactly "TS=1", NUL, NUL, and no line.
    char* none[] = {path};
    capture_stderr_begin();
    const uint32_t empty = build_guest_environment(none, 1);
    EXPECT_EQ(capture_stderr_end(), "");
    EXPECT_EQ(guest_bytes(empty, 6), std::string("TS=1\0\0", 6));

    capture_stderr_begin();
    const uint32_t host = call_import("GetEnvironmentStrings", {}).eax;
    capture_stderr_end();
    // Only the first string is checked, because the real host may have T_ variables that follow
    // it.
    EXPECT_EQ(guest_string(host), "TS=1");
    EXPECT_EQ(call_import("GetEnvironmentStrings", {}).eax, host);
    put_guest_string(SCRATCH, "T_NEW");
    put_guest_string(SCRATCH + 0x10, "1");
    // Setting a variable reports success, but the guest's block is fixed once it is built.
    EXPECT_EQ(call_import("SetEnvironmentVariableA", {SCRATCH, SCRATCH + 0x10}).eax, 1u);
    EXPECT_EQ(call_import("SetEnvironmentVariableW", {SCRATCH, SCRATCH + 0x10}).eax, 1u);
    EXPECT_EQ(call_import("GetEnvironmentStrings", {}).eax, host);  // unchanged
}

TEST_F(Kernel, LastErrorFiltersAndConsole) {
    // This value must survive all the calls up to the second GetLastError below, so none of them
    // may set an error, even those that answer 0.
    ImportResult r = call_import("SetLastError", {0x1234});
    EXPECT_TRUE(r.frame_removed);
    EXPECT_EQ(call_import("GetLastError", {}).eax, 0x1234u);
    struct Case {
        const char* bridge;
        std::initializer_list<uint32_t> args;
        uint32_t eax;
    } cases[] = {
        {"SetUnhandledExceptionFilter", {0x401000}, 0},
        {"UnhandledExceptionFilter", {SCRATCH}, 0},
        {"SetStdHandle", {static_cast<uint32_t>(-11), 0x1004}, 1},
        {"GetConsoleMode", {0x1004, SCRATCH}, 0},
        {"SetConsoleMode", {0x1004, 3}, 0},
        {"SetConsoleCtrlHandler", {0x401000, 1}, 1},
    };
    write_u32(SCRATCH, 0xCCCC);
    for (const Case& c : cases) {
        r = call_import(c.bridge, c.args);
        EXPECT_EQ(r.eax, c.eax) << c.bridge;
        // The argument counts differ from row to row, so this also checks how many bytes each
        // bridge removes from the stack.
        EXPECT_TRUE(r.frame_removed) << c.bridge;
    }
    EXPECT_EQ(read_u32(SCRATCH), 0xCCCCu);  // the mode is not written
    for (const char* bridge : {"PeekConsoleInputA", "ReadConsoleInputA"}) {
        write_u32(SCRATCH + 4, 0xCCCC);
        r = call_import(bridge, {0x1004, SCRATCH + 0x100, 8, SCRATCH + 4});
        EXPECT_EQ(r.eax, 0u);
        EXPECT_TRUE(r.frame_removed);
        // The fourth argument points to the number of events read. It must be set to 0, because a
        // guest may loop on it without looking at the result.
        EXPECT_EQ(read_u32(SCRATCH + 4), 0u);
    }
    EXPECT_EQ(call_import("GetLastError", {}).eax, 0x1234u);

    put_guest_string(SCRATCH + 0x40, "to the console\nand no further");
    capture_stderr_begin();
    // The count ends the output, not the NUL: the first 15 characters are "to the console" and the
    // newline.
    r = call_import("WriteConsoleA", {0x1004, SCRATCH + 0x40, 15, SCRATCH + 8, 0});
    EXPECT_EQ(capture_stderr_end(), "to the console\n");
    EXPECT_EQ(r.eax, 1u);
    EXPECT_TRUE(r.frame_removed);
    EXPECT_EQ(read_u32(SCRATCH + 8), 15u);
    // A buffer outside guest memory is refused, not read.
    r = call_import("WriteConsoleA", {0x1004, 0, 15, SCRATCH + 8, 0});
    EXPECT_EQ(r.eax, 0u);
    // Address 0 with a length of 15 gives error 87, and the host does not touch the memory.
    EXPECT_EQ(r.last_error, 87u);
}

TEST_F(Kernel, Clocks) {
    const uint64_t before = SDL_GetTicks();
    const uint32_t t1 = call_import("timeGetTime", {}).eax;
    SDL_Delay(20);
    const uint32_t t2 = call_import("timeGetTime", {}).eax;
    const uint64_t after = SDL_GetTicks();
    EXPECT_GE(t1, 60000u);
    // The guest clock is SDL's tick count plus 60000 ms. The readings before and after bracket it,
    // so the test does not depend on how fast the host is.
    EXPECT_GE(t1, before + 60000);
    // The subtraction is unsigned, so the difference stays right even if the 32-bit clock wraps
    // between the readings.
    EXPECT_GE(t2 - t1, 20u);
    EXPECT_LE(t2, after + 60000);

    const uint64_t c0 = SDL_GetPerformanceCounter();
    const ImportResult r = call_import("QueryPerformanceCounter", {SCRATCH});
    const uint64_t c1 = SDL_GetPerformanceCounter();
    EXPECT_EQ(r.eax, 1u);
    EXPECT_TRUE(r.frame_removed);
    // The counter is stored as a 64-bit value with its low half first.
    const uint64_t seen = read_u32(SCRATCH) | uint64_t{read_u32(SCRATCH + 4)} << 32;
    EXPECT_GE(seen, c0);
    // The guest's value lies between two host readings, so it is the raw SDL counter, neither
    // scaled nor shifted.
    EXPECT_LE(seen, c1);
}

TEST_F(Kernel, ExitProcessEndsAtOnceWithItsCode) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The bridge ends the process, so each call runs in a child. The pattern is anchored at both
    // ends: this line must be the child's whole stderr output.
    EXPECT_EXIT(call_import("ExitProcess", {5}), ::testing::ExitedWithCode(5),
                "^\\[kernel\\] ExitProcess\\(5\\) from sub_E0000100\n$");
    // The host keeps 8 bits of the status; the line keeps the whole code.
    EXPECT_EXIT(call_import("ExitProcess", {999}), ::testing::ExitedWithCode(999 & 0xFF),
                "^\\[kernel\\] ExitProcess\\(999\\) from sub_E0000100\n$");
    // A run that failed where the guest does not say so ends with its
    // status in place of a 0 (as the host sees it); a guest's own code stays.
    const struct {
        // The decision uses the code as the host sees it: 256 cut to 8 bits is 0, so the status 3
        // replaces it, while 5 is not 0 and stays.
        uint32_t code;
        int status;
    } failed[] = {{0, 3}, {256, 3}, {5, 5}};
    // The failed status is set inside the child, so it does not leak into later tests of this
    // process.
    for (const auto& c : failed)
        EXPECT_EXIT(
            {
                set_failed_exit_status(3);
                call_import("ExitProcess", {c.code});
            },
            ::testing::ExitedWithCode(c.status), "ExitProcess")
            << c.code;
}

namespace {

struct ExitRun {
    // The exit status as the host reports it, cut to 8 bits.
    int code;
    // The program's stderr, and the text of its guest-memory log.
    std::string err, vm_log;
};

// The program on a small image whose entry is the import thunk of one
// bridge, with the guest-memory log on.
ExitRun run_entering_import(const char* name) {
    // The search ends only on a match, so the name must be one in bridge_names.
    uint32_t index = 0;
    while (std::string(bridge_names[index]) != std::string("imp_") + name) ++index;
    // The import thunks are 6 bytes each and lie in the order of bridge_names, so the index gives
    // the address. The program then starts directly in the bridge.
    const uint32_t entry = IMPORT_THUNK_FIRST + 6 * index;
    // The bridge name and process id keep the logs of different runs apart, including test
    // processes that run side by side.
    const std::string vm_log = ::testing::TempDir() + "kernel-exit-" + name + "-" + std::to_string(::getpid()) + ".vm";
    const std::string exe = write_temp_file("kernel-exit.exe", build_pe(game_like_image(entry)));
    const ProgramRun run = run_program({exe, "--run"}, {"TS_RENDERER=software", "TS_VM_LOG=" + vm_log});
    // The log must be read here, before the next line deletes it.
    ExitRun r{run.code, run.err, file_text(vm_log)};
    std::filesystem::remove(vm_log);
    return r;
}

bool ends_with(const std::string& text, const std::string& end) {
    // The sizes are compared first, because the unsigned subtraction would wrap if the text were
    // shorter than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// ExitProcess runs no exit handler, so it closes the guest-memory log itself:
// the log ends with the state at exit, as after a normal return.
TEST(KernelExit, TheGuestMemoryLogEndsWithTheStateAtExit) {
    // These cover three ways to finish: ending the process, ending the main thread, and returning
    // from the entry normally.
    for (const char* name : {"ExitProcess", "ExitThread", "GetVersion"}) {
        const ExitRun r = run_entering_import(name);
        // The entry's stack argument is the zero above the main stack's top.
        const bool exits = std::string(name) != "GetVersion";
        // The two exit calls take the zero on the stack as their code. GetVersion returns
        // 0x05650004, whose low byte is 4.
        EXPECT_EQ(r.code, exits ? 0 : 0x04) << name << r.err;  // GetVersion's eax, cut to 8 bits
        // The line about the entry returning must be present for GetVersion and absent for the
        // others, which proves that the runs really ended in different ways.
        EXPECT_EQ(r.err.find("[*] entry returned") == std::string::npos, exits) << name << r.err;
        const size_t at = r.vm_log.find("--- state at exit\nregions 0 next 01000000\n");
        ASSERT_NE(at, std::string::npos) << name << r.vm_log;
        // A second state block would mean that the log was closed both by the exit call and by the
        // normal end of the run.
        EXPECT_EQ(r.vm_log.find("--- state", at + 1), std::string::npos) << name;  // once
        // The search starts at the exit state, so an earlier log line about the image cannot
        // satisfy it.
        EXPECT_NE(r.vm_log.find("  00400000+9D000 committed\n", at), std::string::npos) << name << r.vm_log;
        EXPECT_TRUE(ends_with(r.vm_log, " reserved\n")) << name << r.vm_log;
    }
    const ExitRun r = run_entering_import("ExitProcess");
    // The entry is the thunk itself, so the caller named in the line is the thunk's own address.
    EXPECT_NE(r.err.find("[kernel] ExitProcess(0) from sub_0049B17A\n"), std::string::npos) << r.err;
}
