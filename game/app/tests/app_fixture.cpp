/*
 * Gives each app test a fresh guest image to run lifted code in: committed memory, dispatch
 * tables, stream records, and five Win32 imports swapped for fakes. The fakes record message
 * boxes, exit codes and console text in app_fake, which tests read afterwards. A test that needs
 * events builds the play queue first and then posts to it; host files and their roots are made on
 * first use and removed at teardown.
 */
#include "game/app/tests/app_fixture.h"

#include <SDL3/SDL.h>

#include <cstring>
#include <fstream>
#include <unistd.h>

#include "platform/files/file_model_internal.h"
#include "platform/files/guest_files.h"
#include "runtime/cpu/bridges.h"
#include "runtime/kernel/handles.h"
#include "runtime/memory/guest_vm.h"

AppFake app_fake;

namespace {
inline constexpr uint32_t FAKE_STDOUT = 0x7001;

void fake_MessageBoxA() {
    app_fake.boxes.push_back(guest_string(bridge_arg(1)));
    bridge_return(1, 4);
}
// Records the code and comes back to the caller, so the guest code after an exit runs on in tests.
void fake_ExitProcess() {
    app_fake.exits.push_back(bridge_arg(0));
    bridge_pop(1);
}
void fake_GetStdHandle() {
    // 0xFFFFFFF5 is -11, STD_OUTPUT_HANDLE; other streams get the runtime's own handle, and their
    // writes bypass app_fake.out.
    if (bridge_arg(0) == 0xFFFFFFF5u) return bridge_return(FAKE_STDOUT, 1);
    imp_GetStdHandle();
}
void fake_WriteFile() {
    if (bridge_arg(0) != FAKE_STDOUT) return imp_WriteFile();
    const uint32_t n = bridge_arg(2);
    app_fake.out.append(reinterpret_cast<const char*>(guest_ptr(bridge_arg(1))), n);
    if (bridge_arg(3)) write_u32(bridge_arg(3), n);
    bridge_return(1, 5);
}
void fake_VirtualAlloc() {
    // Only requests for a new region (address 0) are refused; those naming an address still go
    // through.
    if (bridge_arg(0) == 0 && app_fake.refuse_regions) return bridge_return(0, 4);
    imp_VirtualAlloc();
}

void clear_files() {
    for (const char* name : {"TS_DISC1", "TS_DISC2", "TS_DISC_ACTIVE", "TS_DATA_DIR", "TS_WRITE_ROOT",
                             "TS_READ_ROOTS", "TS_FILES_CASE_WALK", "TS_FILES_LOG"})
        SDL_UnsetEnvironmentVariable(SDL_GetEnvironment(), name);
    reset_game_discs_for_tests();
    reset_file_roots_for_tests();
    reset_guest_paths_for_tests();
}
}  // namespace

void plant_request_table() {
    static const uint32_t bodies[39] = {
        0x43A34F, 0x43A364, 0x43A370, 0x43A381, 0x43A39B, 0x43A3AC, 0x43A3BD, 0x43A3D7, 0x43A3E8, 0x43A3F8,
        0x43A402, 0x43A417, 0x43A423, 0x43A437, 0x43A44B, 0x43A47C, 0x43A494, 0x43A4A0, 0x43A4AC, 0x43A4C1,
        0x43A4E4, 0x43A517, 0x43A63A, 0x43A63A, 0x43A528, 0x43A547, 0x43A5AD, 0x43A5C1, 0x43A587, 0x43A59A,
        0x43A561, 0x43A574, 0x43A5CF, 0x43A5D9, 0x43A5E5, 0x43A5EA, 0x43A5FC, 0x43A608, 0x43A614,
    };
    for (uint32_t i = 0; i < 39; ++i) write_u32(0x43A26A + 4 * i, bodies[i]);
}

// The event step indexes by code - 0x33: code 0x3E gives 11, so the word at 0x416DA3 leads to the
// movie step. Codes 0x3B to 0x3D share the common tail and are consumed without effect.
void plant_play_event_table() {
    // Codes 0x33..0x3F: key, mouse, left down, left up, right down, right
    // up, joystick 1, joystick 2, tick, countdown, time, movie step, end.
    static const uint32_t blocks[13] = {0x416DE7, 0x416DFC, 0x416E71, 0x416E93, 0x416E87, 0x416EA4, 0x416F47,
                                        0x416F91, 0x416FD7, 0x416FD7, 0x416FD7, 0x416EB0, 0x416ED1};
    for (uint32_t i = 0; i < 13; ++i) write_u32(0x416D77 + 4 * i, blocks[i]);
}

// Writes neither a count nor an end marker; entries of a longer earlier list stay behind the new
// ones.
void plant_display_modes(const std::vector<std::pair<uint32_t, uint32_t>>& modes) {
    for (uint32_t i = 0; i < modes.size(); ++i) {
        write_u32(DISPLAY_MODE_TABLE + 8 * i, modes[i].first);
        write_u32(DISPLAY_MODE_TABLE + 8 * i + 4, modes[i].second);
    }
}

void AppTest::SetUp() {
    GuestTest::SetUp();
    vm_reset_for_tests();
    clear_files();
    commit(0x400000, 0x280000);  // image, data and bss of the game
    scratch();
    for (const BridgeRow& row : bridge_table) write_u32(row.slot, row.slot);
    fake_import("MessageBoxA", fake_MessageBoxA);
    fake_import("ExitProcess", fake_ExitProcess);
    fake_import("GetStdHandle", fake_GetStdHandle);
    fake_import("WriteFile", fake_WriteFile);
    fake_import("VirtualAlloc", fake_VirtualAlloc);
    // The runtime's standard streams as the image holds them.
    const uint32_t flags[3] = {0x0001, 0x0002, 0x0002 | 0x0400};
    // Records are 26 bytes apart, so the second has its flags at 0x4AA7D2 and its index at
    // 0x4AA7D6.
    for (uint32_t i = 0; i < 3; ++i) {
        write_u32(0x4AA7AC + i * 26 + 12, flags[i]);
        write_u32(0x4AA7AC + i * 26 + 16, i);
    }
    put_guest_string(0x4AB718, "0123456789abcdefghijklmnopqrstuvwxyz");
    // Also lifts a refuse_regions left on by exhaust_heap in an earlier test.
    app_fake = AppFake{};
    pump_running.set(1);
    plant_request_table();
    plant_play_event_table();
}

void AppTest::TearDown() {
    handles_reset_for_tests();
    clear_files();
    if (!root.empty()) std::filesystem::remove_all(root);
    GuestTest::TearDown();
}

void AppTest::use_read_root() {
    if (!root.empty()) return;
    root = std::filesystem::temp_directory_path() / ("morvane-app-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "sandbox");
    // Set before init_file_roots, with the process id in the path keeping parallel test processes
    // apart.
    SDL_SetEnvironmentVariable(SDL_GetEnvironment(), "TS_WRITE_ROOT", (root / "sandbox").c_str(), true);
    capture_stderr_begin();
    init_file_roots((root / "GAME.EXE").c_str());
    capture_stderr_end();
}

void AppTest::write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    use_read_root();
    std::ofstream out(root / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// An empty queue: read and write both stand at the first entry, right behind the header, and the
// end lies one past the 50th.
void AppTest::make_play_queue() {
    const uint32_t base = QUEUE + QUEUE_HEADER_SIZE;
    write_u32(QUEUE + QUEUE_BASE, base);
    write_u32(QUEUE + QUEUE_WRITE, base);
    write_u32(QUEUE + QUEUE_READ, base);
    write_u32(QUEUE + QUEUE_END, base + ENTRY_SIZE * 50);
    write_u32(QUEUE + QUEUE_COUNT, 0);
    write_u32(QUEUE + QUEUE_CAPACITY, 50);
    play_event_queue.set(QUEUE);
}

// Needs make_play_queue first. Code 0x34 with a = 0x00640032 makes the event step set mouse_x to
// 100 and mouse_y to 50.
void AppTest::post(uint8_t code, uint32_t a, uint32_t b) {
    call_lifted(0x43B31A, {.eax = QUEUE, .edx = code, .ebx = a, .ecx = b});
}

// With growth refused, takes blocks from 1 MiB down to 1 byte, each size until it fails, so the
// smaller ones fill the gaps left.
void AppTest::exhaust_heap() {
    app_fake.refuse_regions = true;
    for (uint32_t n = 0x100000; n > 0; n /= 2)
        while (guest_malloc(n) != 0) {
        }
}
