// Each oriented copy over every block place of a frame (every half for the
// 4x8 and 8x4 shapes), source in the reference frame, beside a host loop
// applying the same mapping with 16-bit moves into a frame of its own;
// checks the frames equal and prints the ratio per shape.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "game/movie/mvx6_copies/mvx6_copies.h"
#include "runtime/arena.h"
#include "runtime/dispatch.h"
#include "runtime/guest_vm.h"
#include "runtime/image_loader.h"
#include "tests/bench_times.h"

namespace {
constexpr uint32_t REF = 0x1000000, DEST = REF + MVX6_FRAME_BYTES;
constexpr int WIDTH = 640, HEIGHT = 304;

struct Shape {
    const char* name;
    int w, h;
    int half_dx, half_dy;  // where the second half lies; 0, 0 for whole blocks
    LiftedFn routines[8];
};
const Shape SHAPES[3] = {
    {"8x8", 8, 8, 0, 0,
     {mvx6_copy8_straight, mvx6_copy8_mirror, mvx6_copy8_flip, mvx6_copy8_mirror_flip, mvx6_copy8_anti_transpose,
      mvx6_copy8_rotate_cw, mvx6_copy_8x8_turn_ccw, mvx6_copy_8x8_transpose}},
    {"4x8", 4, 8, 4, 0,
     {mvx6_copy_4x8_plain, mvx6_copy_4x8_mirror, mvx6_copy_4x8_flip, mvx6_copy_4x8_half_turn,
      mvx6_copy_4x8_antitranspose, mvx6_copy_4x8_turn_cw, mvx6_copy_4x8_turn_ccw, mvx6_copy_4x8_transpose}},
    {"8x4", 8, 4, 0, 4,
     {mvx6_copy_8x4_plain, mvx6_copy_8x4_mirror, mvx6_copy_8x4_flip, mvx6_copy_8x4_half_turn,
      mvx6_copy_8x4_antitranspose, mvx6_copy_8x4_turn_cw, mvx6_copy_8x4_turn_ccw, mvx6_copy_8x4_transpose}},
};

void build() {
    arena_reserve(ARENA_SIZE);
    arena_reset_for_tests();
    guest() = GUEST_CONTEXT_TEMPLATE;
    lifted_table_finalize();
    init_main_thread();
    vm_reset_for_tests();
    arena_commit(0x4AA000, 0x1000);
    arena_commit(REF, 2 * MVX6_FRAME_BYTES);
    mvx6_ref_frame.set(REF);
    mvx6_destination_frame.set(DEST);
    for (uint32_t i = 0; i < MVX6_FRAME_BYTES; i += 2) write_u16(REF + i, static_cast<uint16_t>(i * 2654435761u >> 7));
}

void lifted_pass(const Shape& s, LiftedFn fn) {
    GuestContext& g = guest();
    const int halves = s.half_dx || s.half_dy ? 2 : 1;
    for (int by = 0; by < HEIGHT; by += 8)
        for (int bx = 0; bx < WIDTH; bx += 8)
            for (int k = 0; k < halves; ++k) {
                const uint32_t block = uint32_t(by * WIDTH + bx) * 2;
                g.esi = REF + block;
                g.edi = DEST + block + uint32_t(k * (s.half_dy * WIDTH + s.half_dx)) * 2;
                guest_push32(DUMMY_RETURN_ADDRESS);
                fn();
            }
}

// The variant's mapping, dest(x, y) = src(f(x, y)).
void host_pass(const Shape& s, int variant, const uint16_t* src, uint16_t* dst) {
    const int w = s.w, h = s.h, halves = s.half_dx || s.half_dy ? 2 : 1;
    for (int by = 0; by < HEIGHT; by += 8)
        for (int bx = 0; bx < WIDTH; bx += 8)
            for (int k = 0; k < halves; ++k) {
                const uint16_t* in = src + by * WIDTH + bx;
                uint16_t* out = dst + (by + k * s.half_dy) * WIDTH + bx + k * s.half_dx;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        int u = x, v = y;
                        switch (variant) {
                            case 1: u = w - 1 - x; break;
                            case 2: v = h - 1 - y; break;
                            case 3: u = w - 1 - x, v = h - 1 - y; break;
                            case 4: u = h - 1 - y, v = w - 1 - x; break;
                            case 5: u = y, v = w - 1 - x; break;
                            case 6: u = h - 1 - y, v = x; break;
                            case 7: u = y, v = x; break;
                        }
                        out[y * WIDTH + x] = in[v * WIDTH + u];
                    }
            }
}

std::vector<uint16_t> ref_pixels() {
    std::vector<uint16_t> p(MVX6_FRAME_BYTES / 2);
    std::memcpy(p.data(), guest_ptr(REF), MVX6_FRAME_BYTES);
    return p;
}

void lifted(benchmark::State& state, const Shape* s) {
    build();
    std::vector<uint16_t> src = ref_pixels(), expected(src.size());
    for (int v = 0; v < 8; ++v) {
        lifted_pass(*s, s->routines[v]);
        host_pass(*s, v, src.data(), expected.data());
        if (std::memcmp(guest_ptr(DEST), expected.data(), MVX6_FRAME_BYTES) != 0) {
            state.SkipWithError("the lifted frame differs from the host's");
            return;
        }
    }
    for (auto _ : state)
        for (LiftedFn fn : s->routines) lifted_pass(*s, fn);
}

void host(benchmark::State& state, const Shape* s) {
    build();
    std::vector<uint16_t> src = ref_pixels(), dst(src.size());
    for (auto _ : state) {
        for (int v = 0; v < 8; ++v) host_pass(*s, v, src.data(), dst.data());
        benchmark::DoNotOptimize(dst.data());
    }
}
}  // namespace

BENCHMARK_CAPTURE(lifted, 8x8, &SHAPES[0])->Name("BM_Lifted8x8")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(host, 8x8, &SHAPES[0])->Name("BM_Host8x8")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lifted, 4x8, &SHAPES[1])->Name("BM_Lifted4x8")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(host, 4x8, &SHAPES[1])->Name("BM_Host4x8")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lifted, 8x4, &SHAPES[2])->Name("BM_Lifted8x4")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(host, 8x4, &SHAPES[2])->Name("BM_Host8x4")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* shape : {"8x8", "4x8", "8x4"}) {
        const double lifted_ms = reporter.time(std::string("BM_Lifted") + shape);
        const double host_ms = reporter.time(std::string("BM_Host") + shape);
        std::printf("%s: all eight routines over a frame %.3f ms, %.2fx the host mapping loop\n", shape, lifted_ms,
                    host_ms > 0 ? lifted_ms / host_ms : 0.0);
    }
    return 0;
}
