// The cost of one step of the blended location texture: blend_scroll_layers
// (layer b up one row through its spare rows, layer a rotated left one
// texel as it is read, the two averaged four texels at a time into the
// destination) against a host loop of the same packed average after two
// 64 KB moves. The lifted layers and destination must equal the host's
// after the same number of steps before the ratio is printed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "game/draw2d/spans/benchmarks/span_bench_guest.h"
#include "tests/bench_times.h"

namespace {

using namespace span_bench;

constexpr uint32_t ROW = 256, BYTES = LAYER_BYTES;
constexpr uint32_t TEXTURE = SCRATCH, DESTINATION = SCRATCH + BYTES;

uint8_t texel(uint32_t x, uint32_t y) { return static_cast<uint8_t>(x * 7 + y * 13 + (x * y >> 5)); }

uint32_t packed_average(uint32_t a, uint32_t b) { return ((a + b) & 0xFEFEFEFEu) >> 1; }

// --- the host loop -------------------------------------------------------------------

struct HostLayers {
    std::vector<uint8_t> a = std::vector<uint8_t>(BYTES);
    std::vector<uint8_t> b = std::vector<uint8_t>(BYTES + ROW);  // and its spare row
    std::vector<uint8_t> destination = std::vector<uint8_t>(BYTES);

    void init() {
        for (uint32_t y = 0; y < ROW; ++y)
            for (uint32_t x = 0; x < ROW; ++x) a[y * ROW + x] = b[y * ROW + x] = texel(x, y);
    }
    void step() {
        // Layer b up one row: row 0 parks after the layer and comes back
        // in as row 255 with the one move.
        std::memcpy(&b[BYTES], &b[0], ROW);
        std::memmove(&b[0], &b[ROW], BYTES);
        // Layer a left one texel: one move of the whole layer, then each
        // row's first texel back at its end.
        uint8_t first[ROW];
        for (uint32_t y = 0; y < ROW; ++y) first[y] = a[y * ROW];
        std::memmove(&a[0], &a[1], BYTES - 1);
        for (uint32_t y = 0; y < ROW; ++y) a[y * ROW + ROW - 1] = first[y];
        for (uint32_t k = 0; k < BYTES; k += 4) {
            uint32_t x, y;
            std::memcpy(&x, &a[k], 4);
            std::memcpy(&y, &b[k], 4);
            const uint32_t v = packed_average(x, y);
            std::memcpy(&destination[k], &v, 4);
        }
    }
};

// After n steps layer a is the texture turned left by n texels and layer b
// the texture moved up n rows, both with wrap-around.
const char* check_closed_form(const HostLayers& h, uint64_t n) {
    const uint32_t s = static_cast<uint32_t>(n % ROW);
    for (uint32_t y = 0; y < ROW; ++y)
        for (uint32_t x = 0; x < ROW; ++x) {
            if (h.a[y * ROW + x] != texel((x + s) % ROW, y)) return "the host's layer a is wrong";
            if (h.b[y * ROW + x] != texel(x, (y + s) % ROW)) return "the host's layer b is wrong";
        }
    for (uint32_t k = 0; k < BYTES; k += 4) {
        uint32_t x = 0, y = 0;
        for (uint32_t i = 0; i < 4; ++i) {
            x |= uint32_t{h.a[k + i]} << 8 * i;
            y |= uint32_t{h.b[k + i]} << 8 * i;
        }
        const uint32_t v = packed_average(x, y);
        for (uint32_t i = 0; i < 4; ++i)
            if (h.destination[k + i] != static_cast<uint8_t>(v >> 8 * i)) return "the host's blend is wrong";
    }
    return nullptr;
}

// The host state after n steps: the layers repeat every 256 steps.
HostLayers host_after(uint64_t n) {
    HostLayers h;
    h.init();
    for (uint64_t i = 0, m = n == 0 ? 0 : (n - 1) % ROW + 1; i < m; ++i) h.step();
    return h;
}

// --- the lifted step -----------------------------------------------------------------

void guest_init() {
    for (uint32_t y = 0; y < ROW; ++y)
        for (uint32_t x = 0; x < ROW; ++x) write_u8(TEXTURE + y * ROW + x, texel(x, y));
    call_with_stack(init_scroll_layers, {TEXTURE});
}

void guest_step() { call_with_stack(blend_scroll_layers, {DESTINATION}); }

const char* compare_guest(uint64_t n) {
    const HostLayers h = host_after(n);
    if (std::memcmp(guest_ptr(DESTINATION), h.destination.data(), BYTES) != 0)
        return "the lifted blend differs from the host loop";
    if (std::memcmp(guest_ptr(SCROLL_LAYER_A), h.a.data(), BYTES) != 0) return "layer a differs from the host's";
    if (std::memcmp(guest_ptr(SCROLL_LAYER_B), h.b.data(), BYTES) != 0) return "layer b differs from the host's";
    return nullptr;
}

void BM_BlendScrollLayers(benchmark::State& state) {
    guest_init();
    const uint32_t esp = guest().esp;
    guest_step();
    if (guest().esp != esp) return state.SkipWithError("the step left the stack unbalanced");
    if (const char* fault = compare_guest(1)) return state.SkipWithError(fault);
    for (auto _ : state) {
        guest_step();
        benchmark::ClobberMemory();
    }
    if (const char* fault = compare_guest(state.iterations() + 1)) state.SkipWithError(fault);
}

void BM_HostPackedAverage(benchmark::State& state) {
    HostLayers h;
    h.init();
    h.step();
    if (const char* fault = check_closed_form(h, 1)) return state.SkipWithError(fault);
    for (auto _ : state) {
        h.step();
        benchmark::DoNotOptimize(h.destination.data());
        benchmark::ClobberMemory();
    }
    if (const char* fault = check_closed_form(h, state.iterations() + 1)) state.SkipWithError(fault);
}

BENCHMARK(BM_BlendScrollLayers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostPackedAverage)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!start()) {
        std::fprintf(stderr, "the guest arena did not start\n");
        return 1;
    }
    TimeKeepingReporter reporter;
    const int status = run_checked(reporter);
    if (!reporter.listed()) {
        const double lifted = reporter.time("BM_BlendScrollLayers"), base = reporter.time("BM_HostPackedAverage");
        std::printf("\n");
        if (!print_missing_side(reporter, "one 256x256 layer step", "BM_BlendScrollLayers", "BM_HostPackedAverage"))
            std::printf("one 256x256 layer step: lifted %.2f us / host %.2f us = %.1fx\n", lifted, base,
                        lifted / base);
    }
    benchmark::Shutdown();
    return status;
}
