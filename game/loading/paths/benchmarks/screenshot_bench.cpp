// write_screenshot_tga on a 640 x 480 draw target, one call per frame as
// the overlay makes it while fixed_step_debug is 1, through the guest
// runtime's streams and the file layer's sandbox, against two host loops in
// the same run that convert the same pixels into one buffer: one writes it
// as every new file the game makes is written (beside its name, synced,
// renamed into place, the folder synced), the other with a single fwrite
// and no sync. Each host file is first compared byte for byte with the
// lifted one; both ratios are printed. Each frame writes a new file, as the
// overlay's advancing number does: the file of the frame before is removed
// outside the timing, on every side, so none measures the replacement of an
// existing file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <SDL3/SDL.h>

#include "game/app/app_globals.h"
#include "game/loading/paths/paths.h"
#include "game/platform/platform.h"
#include "platform/files/guest_files.h"
#include "runtime/cpu/bridges.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_vm.h"
#include "runtime/startup/image_loader.h"
#include "runtime/writes/host_writes.h"
#include "tests/bench_times.h"

namespace {

inline constexpr uint32_t TARGET = 0x1000000;
inline constexpr uint32_t WIDTH = 640, HEIGHT = 480;
inline constexpr uint32_t PROJECT = 0x65FB04;
inline constexpr uint32_t MODEL_NAME = PROJECT + project_field::ACTORS + project_field::ACTOR_MODEL_NAME;
std::filesystem::path folder;

void put_text(uint32_t va, const char* s) { write_guest_string(va, static_cast<uint32_t>(std::strlen(s) + 1), s); }

std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void lifted(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(folder / "SHO0000.TGA");
        screenshot_counter.set(0);  // the same name each frame
        state.ResumeTiming();
        call_guest_registers(0x4479C7, 0, 0, 0, 0);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * WIDTH * HEIGHT * 3);
}

// The same file from host memory: the header, then the pixels converted
// into one buffer.
std::vector<uint8_t> host_file_bytes() {
    std::vector<uint8_t> out(18 + 3 * WIDTH * HEIGHT, 0);
    out[2] = 2;
    out[12] = WIDTH & 0xFF, out[13] = WIDTH >> 8, out[14] = HEIGHT & 0xFF, out[15] = HEIGHT >> 8;
    out[16] = 24, out[17] = 0x20;
    const uint8_t* pixels = guest_ptr(TARGET);
    uint8_t* o = out.data() + 18;
    for (uint32_t i = 0; i < WIDTH * HEIGHT; ++i, o += 3) {
        const uint32_t p = pixels[2 * i] | pixels[2 * i + 1] << 8;
        o[0] = static_cast<uint8_t>((p & 0x1F) << 3);
        o[1] = static_cast<uint8_t>(((p >> 5) & 0x3F) << 2);
        o[2] = static_cast<uint8_t>(((p >> 11) & 0x1F) << 3);
    }
    return out;
}

// As the game's new file is written: beside its name, synced, renamed into
// place, the folder synced.
bool durable_write(const std::filesystem::path& path) {
    const std::vector<uint8_t> out = host_file_bytes();
    return host_replace_file(path.c_str(), out.data(), out.size(), 0644) == 0;
}

// One fwrite and no sync.
bool plain_write(const std::filesystem::path& path) {
    const std::vector<uint8_t> out = host_file_bytes();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool whole = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    return std::fclose(file) == 0 && whole;
}

// Times `write` of a new file each frame, after checking once that the
// lifted screenshot holds the bytes it writes.
void host(benchmark::State& state, const char* name, bool (*write)(const std::filesystem::path&)) {
    const std::filesystem::path path = folder / (std::string(name) + ".tga"), shot = folder / "SHO0000.TGA";
    std::filesystem::remove(shot);
    screenshot_counter.set(0);
    call_guest_registers(0x4479C7, 0, 0, 0, 0);
    // The suite's spoiled byte goes into the file itself, so that the check
    // reads it wherever it reads the lifted side's file.
    std::string spoiled = read_all(shot);
    if (!spoiled.empty()) spoil_for_test(name, &spoiled[0]);
    if (spoiled != read_all(shot)) host_replace_file(shot.c_str(), spoiled.data(), spoiled.size(), 0644);
    std::filesystem::remove(path);
    const std::string guest_file = read_all(shot);
    if (!write(path) || guest_file.size() != 18 + 3 * WIDTH * HEIGHT || guest_file != read_all(path))
        return state.SkipWithError("the lifted screenshot differs from the host loop's file");
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(path);
        state.ResumeTiming();
        if (!write(path)) return state.SkipWithError("the host write failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * WIDTH * HEIGHT * 3);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("write_screenshot_tga", lifted)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("host_durable_write", host, "host_durable_write", durable_write)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("host_single_fwrite", host, "host_single_fwrite", plain_write)
        ->Unit(benchmark::kMillisecond);
    // The guest and its write sandbox are set up only for a run: never for
    // a listing or a filter that matches none.
    if (plan_benchmarks().runs()) {
        if (!arena_reserve(ARENA_SIZE) || lifted_table_finalize() != 1) return 1;
        init_main_thread();
        vm_reset_for_tests();
        arena_commit(0x400000, 0x280000);
        arena_commit(TARGET, 2 * WIDTH * HEIGHT);
        for (const BridgeRow& row : bridge_table) write_u32(row.slot, row.slot);
        // The runtime's standard streams and digits as the image holds them.
        const uint32_t flags[3] = {0x0001, 0x0002, 0x0002 | 0x0400};
        for (uint32_t i = 0; i < 3; ++i) write_u32(0x4AA7AC + 26 * i + 12, flags[i]), write_u32(0x4AA7AC + 26 * i + 16, i);
        put_text(0x4AB718, "0123456789abcdefghijklmnopqrstuvwxyz");
        folder = std::filesystem::temp_directory_path() / ("morvane-screenshot-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        SDL_SetEnvironmentVariable(SDL_GetEnvironment(), "TS_WRITE_ROOT", folder.c_str(), true);
        if (!init_file_roots(nullptr)) return 1;
        put_text(SCREENSHOT_NAME_FORMAT, "%s%04d.TGA");
        put_text(SCREENSHOT_MODE, "wb");
        put_text(MODEL_NAME, "SHOT.MDL");
        current_project.set(PROJECT);
        current_draw_target.set(TARGET);
        screen_width.set(WIDTH);
        screen_height.set(HEIGHT);
        fixed_step_debug.set(1);
        uint32_t seed = 12345;
        for (uint32_t i = 0; i < WIDTH * HEIGHT; ++i) {
            seed = seed * 1103515245u + 12345u;
            write_u16(TARGET + 2 * i, static_cast<uint16_t>(seed >> 16));
        }
    }
    TimeKeepingReporter reporter;
    const int status = run_checked(reporter);
    if (!reporter.listed()) {
        const double l = reporter.time("write_screenshot_tga");
        for (const char* base : {"host_durable_write", "host_single_fwrite"}) {
            const std::string what = std::string("write_screenshot_tga / ") + base;
            if (!print_missing_side(reporter, what.c_str(), "write_screenshot_tga", base))
                std::printf("%s: %.2f\n", what.c_str(), l / reporter.time(base));
        }
    }
    benchmark::Shutdown();
    if (!folder.empty()) std::filesystem::remove_all(folder);
    return status;
}
