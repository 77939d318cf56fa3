#include "runtime/kernel/kernel_misc.h"

#include <SDL3/SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/cpu/bridges.h"
#include "runtime/cpu/guest_context.h"
#include "runtime/kernel/handles.h"
#include "runtime/kernel/kernel_exit.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/memory/guest_vm.h"

namespace {

constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t ANSI_CODE_PAGE = 1252;
constexpr uint32_t OEM_CODE_PAGE = 437;
constexpr uint32_t CPINFO_SIZE = 20;
constexpr uint32_t IMAGE_MODULE = 0x400000;
constexpr uint32_t TIME_OFFSET_MS = 60000;
constexpr uint32_t STD_INPUT_HANDLE = static_cast<uint32_t>(-10);
constexpr uint32_t STD_OUTPUT_HANDLE = static_cast<uint32_t>(-11);
constexpr uint32_t ENVIRONMENT_EMPTY_LENGTH = 6;  // "TS=1", NUL, NUL

// Built on first use; plain relaxed atomics, since two first callers may
// race and both build one.
std::atomic<uint32_t> command_line_a;
std::atomic<uint32_t> command_line_w;
std::atomic<uint32_t> environment_block;
std::atomic<uint32_t> std_handles[3];

std::atomic<int> failed_exit_status{0};

constexpr int EXIT_NOTE_CAPACITY = 4;
void (*exit_notes[EXIT_NOTE_CAPACITY])();

int SDLCALL compare_strings_nocase(const void* a, const void* b) {
    return SDL_strcasecmp(*static_cast<char* const*>(a), *static_cast<char* const*>(b));
}

}  // namespace

void kernel_misc_reset_for_tests() {
    command_line_a = 0;
    command_line_w = 0;
    environment_block = 0;
    for (auto& h : std_handles) h = 0;
    failed_exit_status = 0;
}

void add_exit_note(void (*note)()) {
    for (auto& slot : exit_notes)
        if (slot == note || !slot) {
            slot = note;
            return;
        }
}

void run_exit_notes() {
    for (auto& slot : exit_notes) {
        void (*note)() = slot;
        slot = nullptr;
        if (note) note();
    }
}

void set_failed_exit_status(int status) { failed_exit_status.store(status); }

int exit_status_for(uint32_t code) {
    const int failed = failed_exit_status.load();
    return failed != 0 && (code & 0xFF) == 0 ? failed : static_cast<int>(code);
}

[[noreturn]] void exit_process_now(uint32_t code) {
    run_exit_notes();
    std::fflush(nullptr);
    // No exit handler runs, so the guest-memory log gets its end here.
    vm_log_finish();
    std::_Exit(exit_status_for(code));
}

uint32_t build_guest_environment(char** strings, size_t count) {
    char block[GUEST_ENVIRONMENT_CAPACITY];
    std::memcpy(block, "TS=1", 5);
    size_t length = 5;
    const char* first = nullptr;
    SDL_qsort(strings, count, sizeof(char*), compare_strings_nocase);
    for (size_t i = 0; i < count; ++i) {
        const char* s = strings[i];
        if (std::strncmp(s, "T_", 2) != 0) continue;
        const size_t n = std::strlen(s);
        // Room for the string, its NUL and the final NUL; a string that does
        // not fit is skipped and shorter ones are still tried.
        if (length + n + 2 >= GUEST_ENVIRONMENT_CAPACITY) continue;
        std::memcpy(block + length, s, n + 1);
        length += n + 1;
        if (!first) first = s;
    }
    block[length++] = 0;
    const uint32_t va = arena_alloc_top(static_cast<uint32_t>(length), 16);
    std::memcpy(guest_ptr(va), block, length);
    if (length > ENVIRONMENT_EMPTY_LENGTH) std::fprintf(stderr, "[kernel] guest environment: TS=1 %s ...\n", first);
    return va;
}

void imp_GetVersion() { bridge_return(GUEST_VERSION, 0); }
void imp_GetACP() { bridge_return(ANSI_CODE_PAGE, 0); }
void imp_GetOEMCP() { bridge_return(OEM_CODE_PAGE, 0); }

// Single-byte code pages only: MaxCharSize 1, default character "?", no
// lead bytes, whatever the code page asked for.
void imp_GetCPInfo() {
    const uint32_t info = bridge_arg(1);
    if (!arena_range_committed(info, CPINFO_SIZE)) {
        guest().last_error = ERROR_INVALID_PARAMETER;
        bridge_return(0, 2);
        return;
    }
    std::memset(guest_ptr(info), 0, CPINFO_SIZE);
    write_u32(info, 1);
    write_u8(info + 4, '?');
    bridge_return(1, 2);
}

void imp_GetCommandLineA() {
    uint32_t va = command_line_a.load(std::memory_order_relaxed);
    if (va == 0) {
        va = arena_strdup(GUEST_MODULE_PATH);
        command_line_a.store(va, std::memory_order_relaxed);
    }
    bridge_return(va, 0);
}

void imp_GetCommandLineW() {
    uint32_t va = command_line_w.load(std::memory_order_relaxed);
    if (va == 0) {
        const uint32_t n = static_cast<uint32_t>(std::strlen(GUEST_MODULE_PATH)) + 1;
        va = arena_alloc_top(n * 2, 16);
        for (uint32_t i = 0; i < n; ++i) write_u16(va + 2 * i, static_cast<uint8_t>(GUEST_MODULE_PATH[i]));
        command_line_w.store(va, std::memory_order_relaxed);
    }
    bridge_return(va, 0);
}

void imp_GetEnvironmentStrings() {
    uint32_t va = environment_block.load(std::memory_order_relaxed);
    if (va == 0) {
        char** strings = SDL_GetEnvironmentVariables(SDL_GetEnvironment());
        size_t count = 0;
        while (strings && strings[count]) ++count;
        va = build_guest_environment(strings, count);
        SDL_free(strings);
        environment_block.store(va, std::memory_order_relaxed);
    }
    bridge_return(va, 0);
}

// The guest's environment block stays as built.
void imp_SetEnvironmentVariableA() { bridge_return(1, 2); }
void imp_SetEnvironmentVariableW() { bridge_return(1, 2); }

void imp_GetModuleHandleA() {
    const uint32_t name_va = bridge_arg(0);
    if (name_va == 0) {
        bridge_return(IMAGE_MODULE, 1);
        return;
    }
    char name[64];
    read_guest_string(name_va, name, sizeof name);
    std::fprintf(stderr, "[kernel] GetModuleHandleA(\"%s\") -> 0\n", name);
    bridge_return(0, 1);
}

// Answers the whole path's length even when the copy was cut.
void imp_GetModuleFileNameA() {
    write_guest_string(bridge_arg(1), bridge_arg(2), GUEST_MODULE_PATH);
    bridge_return(static_cast<uint32_t>(std::strlen(GUEST_MODULE_PATH)), 3);
}

void imp_GetModuleFileNameW() {
    const uint32_t out = bridge_arg(1);
    const uint32_t size = bridge_arg(2);
    const uint32_t length = static_cast<uint32_t>(std::strlen(GUEST_MODULE_PATH));
    uint32_t n = 0;
    if (size != 0) {
        n = length < size - 1 ? length : size - 1;
        for (uint32_t i = 0; i < n; ++i) write_u16(out + 2 * i, static_cast<uint8_t>(GUEST_MODULE_PATH[i]));
        write_u16(out + 2 * n, 0);
    }
    bridge_return(n, 3);
}

void imp_LoadLibraryA() {
    char name[128];
    read_guest_string(bridge_arg(0), name, sizeof name);
    std::fprintf(stderr, "[kernel] LoadLibraryA(\"%s\") -> 0 (not provided)\n", name);
    bridge_return(0, 1);
}

void imp_GetProcAddress() {
    const uint32_t module = bridge_arg(0);
    const uint32_t proc = bridge_arg(1);
    char name[128];
    if (proc > 0xFFFF)
        read_guest_string(proc, name, sizeof name);
    else
        std::snprintf(name, sizeof name, "#%u", proc);
    std::fprintf(stderr, "[kernel] GetProcAddress(0x%08X, \"%s\") -> 0\n", module, name);
    bridge_return(0, 2);
}

void imp_GetLastError() { bridge_return(guest().last_error, 0); }

void imp_SetLastError() {
    guest().last_error = bridge_arg(0);
    bridge_pop(1);
}

// The filter is not kept: there is no previous one to hand back.
void imp_SetUnhandledExceptionFilter() { bridge_return(0, 1); }
void imp_UnhandledExceptionFilter() { bridge_return(0, 1); }

// Nothing is shut down and no thread is joined: the log file and the
// console hold everything once the streams are flushed.
void imp_ExitProcess() {
    const uint32_t code = bridge_arg(0);
    std::fprintf(stderr, "[kernel] ExitProcess(%u) from sub_%08X\n", code, guest().current_va);
    exit_process_now(code);
}

// In the host counter's own units; the guest cannot ask for the rate.
void imp_QueryPerformanceCounter() {
    const uint32_t out = bridge_arg(0);
    const uint64_t counter = SDL_GetPerformanceCounter();
    write_u32(out, static_cast<uint32_t>(counter));
    write_u32(out + 4, static_cast<uint32_t>(counter >> 32));
    bridge_return(1, 1);
}

void imp_timeGetTime() { bridge_return(static_cast<uint32_t>(SDL_GetTicks() + TIME_OFFSET_MS), 0); }

void imp_GetStdHandle() {
    const uint32_t which = bridge_arg(0);
    const uint32_t stream = which == STD_INPUT_HANDLE ? 1 : which == STD_OUTPUT_HANDLE ? 2 : 3;
    std::atomic<uint32_t>& cached = std_handles[stream - 1];
    uint32_t handle = cached.load(std::memory_order_relaxed);
    if (handle == 0) {
        // A full table leaves the cache empty; the next call tries again.
        handle = handle_alloc(reinterpret_cast<void*>(uintptr_t{stream}), HANDLE_CONSOLE);
        cached.store(handle, std::memory_order_relaxed);
    }
    bridge_return(handle, 1);
}

void imp_SetStdHandle() { bridge_return(1, 2); }
void imp_GetConsoleMode() { bridge_return(0, 2); }
void imp_SetConsoleMode() { bridge_return(0, 2); }
// The routine is not kept and never called.
void imp_SetConsoleCtrlHandler() { bridge_return(1, 2); }

namespace {
// There is never console input: no event read, never a wait.
void no_console_input() {
    const uint32_t read_out = bridge_arg(3);
    if (read_out != 0 && arena_range_committed(read_out, 4)) write_u32(read_out, 0);
    bridge_return(0, 4);
}
}  // namespace

void imp_PeekConsoleInputA() { no_console_input(); }
void imp_ReadConsoleInputA() { no_console_input(); }

// Whatever the handle, console output goes to the host's stderr.
void imp_WriteConsoleA() {
    const uint32_t buffer = bridge_arg(1);
    const uint32_t count = bridge_arg(2);
    const uint32_t written_out = bridge_arg(3);
    if (!arena_range_committed(buffer, count) || (written_out != 0 && !arena_range_committed(written_out, 4))) {
        guest().last_error = ERROR_INVALID_PARAMETER;
        bridge_return(0, 5);
        return;
    }
    if (count != 0) std::fwrite(guest_ptr(buffer), 1, count, stderr);
    if (written_out != 0) write_u32(written_out, count);
    bridge_return(1, 5);
}
