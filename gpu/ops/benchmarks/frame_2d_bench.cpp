// One 2D frame on the GPU path against the lifted software blitters: a
// background dim, 200 plain 32 x 32 sprites and a caption band on a
// 640 x 480 surface, then (GPU) the present. The cost is the main thread's
// CPU time per frame (on lavapipe the GPU's own work runs in driver
// threads); the two pictures are checked equal once before timing. After
// the benchmark runs, the GPU path starts again on a fresh device and layer
// from the start picture, and 1,000 frames of each path (in turns) give the
// figures at frame 10 (the median of the first ten on that layer) and at
// frame 1,000 (of the last hundred), the GPU path's also with the wall time
// until the GPU is done and its draws and submits a frame. --frames=N (a
// multiple of 50, at least 100) ends the series at another frame: the test
// suite's run takes 100. A listing, or a filter that picks neither
// benchmark, opens no GPU and runs no series; nor does a filter that picks
// the software frame alone.
#include <benchmark/benchmark.h>
#include <SDL3/SDL.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/draw2d/draw2d.h"
#include "game/platform/platform.h"
#include "gpu/front/renderer_front.h"
#include "gpu/layer/gpu_layer.h"
#include "gpu/gpu_memory_ops.h"
#include "gpu/ops/screen_ops.h"
#include "gpu/present/presenter.h"
#include "gpu/renderer_mode.h"
#include "gpu/surface_registry.h"
#include "runtime/memory/arena.h"
#include "runtime/startup/image_loader.h"
#include "runtime/cpu/lifted.h"
#include "runtime/startup/replacements.h"
#include "tests/stand_ins.h"
#include "tests/bench_times.h"

namespace {

constexpr uint32_t SCRATCH = 0x8000000, TARGET = SCRATCH, BUFFER = SCRATCH + 0x100000;
constexpr uint32_t REQUEST = SCRATCH + 0x200000, RECORD = REQUEST + 0x100, PALETTE = REQUEST + 0x1000,
                   PIXELS = REQUEST + 0x2000, COPY = SCRATCH + 0x300000;
constexpr uint32_t W = 640, H = 480, SPRITES = 200;

double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void call(LiftedFn fn) {
    guest_push32(DUMMY_RETURN_ADDRESS);
    fn();
}

void plant_picture() {
    for (uint32_t i = 0; i < W * H; ++i) {
        write_u16(TARGET + 2 * i, uint16_t(i * 37));
        write_u16(BUFFER + 2 * i, uint16_t(i * 91 + 5));
    }
    background_buffer.set(BUFFER);
    background_allocation.set(BUFFER);
}

// The frame's 2D, through the wrappers: on the GPU path the replacements run.
void draw_frame(bool gpu) {
    GuestContext& g = guest();
    if (gpu) {
        dim_background(1);
    } else {
        g.eax = 1;
        call(dim_background_buffer);
    }
    background_buffer.set(BUFFER);
    for (uint32_t i = 0; i < SPRITES; ++i) {
        write_i32(REQUEST + REQUEST_X, int32_t(i % 20 * 32));
        write_i32(REQUEST + REQUEST_Y, int32_t(i / 20 * 48));
        g.esi = REQUEST;
        g.eax = g.ebx = g.ecx = 0;
        call(sprite_blit);
    }
    // The game's caption band by its address: gpu/ops/screen_ops.h names the
    // host operation the same.
    call(lookup_lifted_function(0x4368A1));
}

bool start() {
    if (!arena_reserve(ARENA_SIZE) || lifted_table_finalize() != 1) return false;
    init_main_thread();
    arena_commit(0x400000, 0x300000);
    arena_commit(SCRATCH, 0x400000);
    for (uint32_t i = 0; i < 32; ++i)
        for (uint32_t j = 0; j < 32; ++j) write_u32(PRODUCT_TABLE_32 + 4 * (i * 32 + j), i * j);
    const uint32_t dims[4] = {0x4180F8, 0x41815C, 0x4181D0, 0x418244};
    for (uint32_t l = 0; l < 4; ++l) write_u32(0x418050 + 4 * l, dims[l]);
    screen_width.set(W);
    screen_height.set(H);
    current_draw_target.set(TARGET);
    pixel_format_flag.set(0);
    write_u32(0x4A2F1D, 2);
    for (uint32_t i = 0; i < 256; ++i) write_u16(PALETTE + 2 * i, uint16_t(i * 0x0101));
    write_u32(RECORD + SPRITE_PALETTE, PALETTE);
    write_u32(RECORD + SPRITE_WIDTH, 32);
    write_u32(RECORD + SPRITE_HEIGHT, 32);
    write_u32(RECORD + SPRITE_PIXELS, PIXELS);
    write_u32(REQUEST + REQUEST_FLAGS, 0);
    write_u32(REQUEST + REQUEST_SPRITE, RECORD);
    for (uint32_t i = 0; i < 32 * 32; ++i) write_u8(PIXELS + i, uint8_t(i % 7 == 0 ? 0 : 1 + i % 200));
    return true;
}

SDL_Window* window = nullptr;
std::vector<uint16_t> software_picture;

// A window, a presenter with its own device, a GPU layer on it, and the
// start picture uploaded into both surfaces.
bool open_gpu_layer() {
    window = SDL_CreateWindow("bench", int(W), int(H), SDL_WINDOW_HIDDEN);
    if (!window) return false;
    create_direct_renderer(window);
    plant_picture();
    std::memcpy(guest_ptr(COPY), guest_ptr(TARGET), W * H * 2);
    register_gpu_surface(TARGET, W * H * 2, W, H, W * 2, 0, 1);
    register_gpu_surface(BUFFER, W * H * 2, W, H, W * 2, 0, 1);
    gpu_copy(0x401000, COPY, TARGET, W * H / 2, 4, 1);
    std::memcpy(guest_ptr(COPY), guest_ptr(BUFFER), W * H * 2);
    gpu_copy(0x401000, COPY, BUFFER, W * H / 2, 4, 1);
    return true;
}

// All of it gone again, the front's frame counts with it, so that the next
// layer starts as the game's first does.
void close_gpu_layer() {
    shutdown_direct_renderer();
    RendererFront& f = renderer_front();
    f.frames = f.scenes = f.ui = f.uploads = f.copies = f.lines = f.movie_frames = f.captures = f.capture_bytes =
        f.readbacks = 0;
    f.caption_scopes.clear();
    SDL_DestroyWindow(window);
    window = nullptr;
    clear_surface_registry();
}

bool start_gpu() {
    SDL_setenv_unsafe("SDL_VIDEO_DRIVER", "offscreen", 1);
    const char* icd = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";
    if (std::filesystem::exists(icd)) SDL_setenv_unsafe("VK_ICD_FILENAMES", icd, 1);
    SDL_setenv_unsafe("TS_RENDERER", "direct", 1);
    SDL_setenv_unsafe("TS_QUIET", "1", 1);
    // SDL would turn SIGTERM into a quit event, and nothing here reads events.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) return false;
    std::string error;
    if (!presenter_preflight(error)) return false;
    if (!open_gpu_layer()) return false;
    install_replacements();
    return true;
}

std::vector<uint16_t> gpu_picture() {
    RendererFront& front = renderer_front();
    enter_renderer_operation();
    const GpuSurface s = require_gpu_surface(TARGET);
    leave_renderer_operation();
    GpuResource* row = gpu_lookup_handle(front.gpu_layer, s.target);
    std::vector<uint8_t> bytes;
    std::vector<uint16_t> out;
    if (!gpu_download_texture(front.gpu_layer, row->images[row->current].image, 0, 0, W, H, bytes)) return out;
    for (size_t i = 0; i < bytes.size(); i += 4)
        out.push_back(uint16_t((bytes[i] >> 3) << 11 | (bytes[i + 1] >> 2) << 5 | bytes[i + 2] >> 3));
    return out;
}

void software_draw() { draw_frame(false); }

// The lifted bodies with the GPU path's replacements and block-move hooks
// out of the way.
void software_frame(benchmark::State& state) {
    const StandIn lock(lock_draw_target, [] { stand_in_return(); });
    const StandIn unlock(unlock_draw_target, [] { stand_in_return(); });
    const StackChecks checks;
    set_block_copy_hook(nullptr);
    set_block_fill_hook(nullptr);
    current_draw_target.set(COPY);
    for (auto _ : state) {
        const double begin = thread_seconds();
        reference_call(software_draw);
        state.SetIterationTime(thread_seconds() - begin);
    }
    current_draw_target.set(TARGET);
    if (window) {
        set_block_copy_hook(gpu_copy);
        set_block_fill_hook(gpu_fill);
    }
}

void gpu_frame(benchmark::State& state) {
    for (auto _ : state) {
        const double begin = thread_seconds();
        draw_frame(true);
        present_direct_frame(TARGET);
        present_swapchain();
        state.SetIterationTime(thread_seconds() - begin);
    }
}

// The median over the frames up to last: the first ten at frame 10, the
// last hundred at frame 1,000.
double median_ms(const std::vector<double>& v, size_t last) {
    const size_t count = last <= 10 ? last : 100;
    std::vector<double> w(v.begin() + ptrdiff_t(last - count), v.begin() + ptrdiff_t(last));
    std::sort(w.begin(), w.end());
    return w[w.size() / 2] * 1000.0;
}

constexpr size_t BLOCK = 50;
size_t SERIES = 1000;

struct Series {
    std::vector<double> cpu, wall;
    uint64_t draws = 0, submits = 0;
};

void software_series(Series& s) {
    const StandIn lock(lock_draw_target, [] { stand_in_return(); });
    const StandIn unlock(unlock_draw_target, [] { stand_in_return(); });
    const StackChecks checks;
    set_block_copy_hook(nullptr);
    set_block_fill_hook(nullptr);
    current_draw_target.set(COPY);
    for (size_t i = 0; i < BLOCK; ++i) {
        const double begin = thread_seconds();
        reference_call(software_draw);
        s.cpu.push_back(thread_seconds() - begin);
    }
    s.wall = s.cpu;
    current_draw_target.set(TARGET);
    set_block_copy_hook(gpu_copy);
    set_block_fill_hook(gpu_fill);
}

void gpu_series(Series& s) {
    GpuLayer* layer = renderer_front().gpu_layer;
    SDL_GPUDevice* device = layer->device;
    for (size_t i = 0; i < BLOCK; ++i) {
        const GpuLayerCounters before = gpu_layer_counters(layer);
        const uint64_t w0 = SDL_GetTicksNS();
        const double begin = thread_seconds();
        draw_frame(true);
        present_direct_frame(TARGET);
        present_swapchain();
        s.cpu.push_back(thread_seconds() - begin);
        SDL_WaitForGPUIdle(device);
        s.wall.push_back(double(SDL_GetTicksNS() - w0) * 1e-9);
        const GpuLayerCounters after = gpu_layer_counters(layer);
        s.draws = after.draws - before.draws;
        s.submits = after.submits - before.submits;
    }
}

void print_series() {
    // The two paths in turns of a few dozen frames, so that a change in the
    // machine's load while the series run weighs on both alike, each turn
    // long enough for the caches to hold its own path's work.
    Series soft, gpu;
    for (size_t done = 0; done < SERIES; done += BLOCK) {
        software_series(soft);
        gpu_series(gpu);
    }
    for (size_t at : {size_t(10), SERIES}) {
        const double sc = median_ms(soft.cpu, at), gc = median_ms(gpu.cpu, at), gw = median_ms(gpu.wall, at);
        std::printf("frame %zu of a fresh layer: software %.3f ms   gpu cpu %.3f ms  wall %.3f ms   ratio %.2f "
                    "(goal 2: %s)   wall goal 16 ms: %s\n",
                    at, sc, gc, gw, gc / sc, gc <= 2.0 * sc ? "within" : "over", gw <= 16.0 ? "within" : "over");
    }
    std::printf("gpu frame: %llu draws, %llu submits\n", (unsigned long long)gpu.draws,
                (unsigned long long)gpu.submits);
}

void register_benchmarks(bool gpu, bool software = true) {
    benchmark::ClearRegisteredBenchmarks();
    if (gpu)
        benchmark::RegisterBenchmark("gpu_frame_640x480", gpu_frame)->UseManualTime()->Unit(benchmark::kMillisecond);
    if (software)
        benchmark::RegisterBenchmark("software_frame_640x480", software_frame)->UseManualTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        char* end = nullptr;
        const long n = std::strncmp(arg, "--frames=", 9) == 0 ? std::strtol(arg + 9, &end, 10) : 0;
        if (n < 100 || n > 1000000 || n % long(BLOCK) != 0 || *end != '\0') {
            std::fprintf(stderr, "unknown argument %s (--frames=N: a multiple of 50, at least 100)\n", arg);
            return 1;
        }
        SERIES = size_t(n);
    }
    // What the command line picks, asked before anything starts: the GPU
    // benchmark alone, then both. Without the GPU frame among them no GPU
    // opens and no series runs; without either nothing is drawn.
    register_benchmarks(true, false);
    const bool gpu_picked = plan_benchmarks().runs();
    register_benchmarks(true);
    if (plan_benchmarks().runs()) {
        if (!start()) {
            std::fprintf(stderr, "the guest arena did not start\n");
            return 1;
        }
        // The software picture first, then the GPU one from the same start.
        {
            const StandIn lock(lock_draw_target, [] { stand_in_return(); });
            const StandIn unlock(unlock_draw_target, [] { stand_in_return(); });
            const StackChecks checks;
            plant_picture();
            draw_frame(false);
            for (uint32_t i = 0; i < W * H; ++i) software_picture.push_back(read_u16(TARGET + 2 * i));
        }
        plant_picture();
        if (gpu_picked && !start_gpu()) {
            std::fprintf(stderr, "no Vulkan device: only the software frame runs\n");
            register_benchmarks(false);
        } else if (gpu_picked) {
            draw_frame(true);
            if (gpu_picture() != software_picture) {
                std::fprintf(stderr, "the GPU frame's picture differs from the software frame's\n");
                return 1;
            }
        }
    }
    TimeKeepingReporter reporter;
    const int status = run_checked(reporter);
    const double software = reporter.time("software_frame_640x480"), gpu = reporter.time("gpu_frame_640x480");  // ms
    if (!reporter.listed() &&
        !print_missing_side(reporter, "gpu frame / software frame", "gpu_frame_640x480", "software_frame_640x480"))
        std::printf("software frame %.3f ms   gpu frame %.3f ms (main-thread CPU)   ratio %.2f   gpu budget 2 ms: %s\n",
                    software, gpu, gpu / software, gpu <= 2.0 ? "within" : "over");
    benchmark::Shutdown();
    if (window) {
        // The benchmark's frames warmed this layer: the series gets its own.
        close_gpu_layer();
        if (!open_gpu_layer()) {
            std::fprintf(stderr, "the fresh GPU layer did not start\n");
            return 1;
        }
        print_series();
        replacements_clear();
        close_gpu_layer();
    }
    return status;
}
