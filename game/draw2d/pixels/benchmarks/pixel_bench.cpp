// The pixel routines' cost per frame: the sprite blit's weighted mode on a
// 64 x 128 image against its opaque mode, the UI image copy of a gauge
// panel, and the darken band at 640 x 16 against a memcpy of the same
// bytes, all in the same run. Each checks a drawn pixel before reporting.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "game/draw2d/draw2d.h"
#include "game/platform/platform.h"
#include "runtime/memory/arena.h"
#include "runtime/startup/image_loader.h"
#include "tests/bench_times.h"

namespace {

constexpr uint32_t SCRATCH = 0x1000000, TARGET = SCRATCH, REQUEST = SCRATCH + 0xA0000, RECORD = REQUEST + 0x100;
constexpr uint32_t PALETTE = SCRATCH + 0xA1000, PIXELS = SCRATCH + 0xA2000, OPAQUE_PIXELS = SCRATCH + 0xB2000;
constexpr uint32_t PANEL = SCRATCH + 0xC0000, OVERLAY = SCRATCH + 0xD0000, UI_REQUEST = SCRATCH + 0xE0000;
constexpr uint32_t COPY = SCRATCH + 0x100000;
constexpr uint32_t W = 640, H = 480;

bool start() {
    if (!arena_reserve(ARENA_SIZE) || lifted_table_finalize() != 1) return false;
    init_main_thread();
    arena_commit(0x400000, 0x240000);
    arena_commit(SCRATCH, 0x200000);
    for (uint32_t i = 0; i < 32; ++i)
        for (uint32_t j = 0; j < 32; ++j) write_u32(PRODUCT_TABLE_32 + 4 * (i * 32 + j), i * j);
    screen_width.set(W);
    screen_height.set(H);
    current_draw_target.set(TARGET);
    pixel_format_flag.set(0);
    for (uint32_t i = 0; i < 256; ++i) write_u16(PALETTE + 2 * i, static_cast<uint16_t>(i * 0x0101));
    // A 64 x 128 sprite, half its pixels translucent, and its one-byte twin.
    for (uint32_t i = 0; i < 64 * 128; ++i) {
        write_u8(PIXELS + 2 * i, static_cast<uint8_t>(1 + i % 255));
        write_u8(PIXELS + 2 * i + 1, i % 2 ? 0x20 : 0x40);
        write_u8(OPAQUE_PIXELS + i, static_cast<uint8_t>(1 + i % 255));
    }
    // A gauge panel of 128 x 84 with three bars and their overlays.
    for (uint32_t i = 0; i < 128 * 84; ++i) {
        const uint32_t x = i % 128;
        write_u8(PANEL + 2 * i, static_cast<uint8_t>(1 + i % 200));
        write_u8(PANEL + 2 * i + 1, x < 32 ? 0xFF : x < 64 ? 0xFE : x < 72 ? 0xFD : x % 3 ? 0x40 : 0x10);
    }
    for (uint32_t i = 0; i < 64 * 84; ++i) {
        write_u8(OVERLAY + 2 * i, static_cast<uint8_t>(7 + i % 100));
        write_u8(OVERLAY + 2 * i + 1, static_cast<uint8_t>(i % 64));
    }
    constexpr uint32_t PANEL_RECORD = RECORD + 0x40, OVERLAY_RECORD = RECORD + 0x80;
    write_u32(PANEL_RECORD + SPRITE_PALETTE, PALETTE);
    write_u32(PANEL_RECORD + SPRITE_WIDTH, 128);
    write_u32(PANEL_RECORD + SPRITE_HEIGHT, 84);
    write_u32(PANEL_RECORD + SPRITE_PIXELS, PANEL);
    write_u32(OVERLAY_RECORD + SPRITE_PIXELS, OVERLAY);
    write_u32(UI_REQUEST + UI_X, 20);
    write_u32(UI_REQUEST + UI_Y, 380);
    write_u32(UI_REQUEST + UI_BASE, PANEL_RECORD);
    for (uint32_t slot : {UI_OVERLAY_A, UI_OVERLAY_B, UI_OVERLAY_C}) write_u32(UI_REQUEST + slot, OVERLAY_RECORD);
    return true;
}

void sprite_request(uint32_t flags, uint32_t pixels) {
    write_u32(RECORD + SPRITE_PALETTE, PALETTE);
    write_u32(RECORD + SPRITE_WIDTH, 64);
    write_u32(RECORD + SPRITE_HEIGHT, 128);
    write_u32(RECORD + SPRITE_HOT_X, 0);
    write_u32(RECORD + SPRITE_HOT_Y, 0);
    write_u32(RECORD + SPRITE_PIXELS, pixels);
    write_u32(REQUEST + REQUEST_X, 100);
    write_u32(REQUEST + REQUEST_Y, 100);
    write_u32(REQUEST + REQUEST_FLAGS, flags);
    write_u32(REQUEST + REQUEST_SPRITE, RECORD);
}

void run_blit(benchmark::State& state, uint32_t flags, uint32_t pixels) {
    sprite_request(flags, pixels);
    GuestContext& g = guest();
    for (auto _ : state) {
        guest_push32(DUMMY_RETURN_ADDRESS);
        g.esi = REQUEST;
        g.eax = g.ebx = g.ecx = 0;
        sprite_blit();
    }
    // The first pixel is index 1 at weight 0x40 in both images: stored as is.
    if (read_u16(TARGET + 2 * (100 * W + 100)) != 0x0101) state.SkipWithError("the sprite was not drawn");
    state.counters["us_per_call"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void sprite_blit_weighted(benchmark::State& state) { run_blit(state, SPRITE_FLAG_WEIGHTED, PIXELS); }
void sprite_blit_opaque(benchmark::State& state) { run_blit(state, SPRITE_FLAG_OPAQUE, OPAQUE_PIXELS); }

void ui_image_copy_gauge_panel(benchmark::State& state) {
    GuestContext& g = guest();
    for (auto _ : state) {
        guest_push32(DUMMY_RETURN_ADDRESS);
        g.eax = 40;
        g.ebx = 30;
        g.ecx = 20;
        g.edx = 1;
        g.esi = UI_REQUEST;
        g.edi = 0;
        ui_image_copy();
    }
    if (read_u16(TARGET + 2 * (380 * W + 20 + 100)) == 0) state.SkipWithError("the panel was not drawn");
    state.counters["us_per_call"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void darken_band_640x16(benchmark::State& state) {
    GuestContext& g = guest();
    for (auto _ : state) {
        write_u16(TARGET + 2 * (200 * W), 0xFFFF);
        guest_push32(200);
        guest_push32(DUMMY_RETURN_ADDRESS);
        darken_band();
        g.esp += 4;
    }
    if (read_u16(TARGET + 2 * (200 * W)) != 0x7BEF) state.SkipWithError("the band was not darkened");
    state.counters["us_per_call"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The baseline: a host memcpy of the band's 20,480 bytes.
void memcpy_640x16(benchmark::State& state) {
    uint8_t* from = guest_ptr(TARGET + 2 * (200 * W));
    uint8_t* to = guest_ptr(COPY);
    for (auto _ : state) {
        std::memcpy(to, from, 2 * W * 16);
        benchmark::ClobberMemory();
    }
    if (std::memcmp(to, from, 2 * W * 16) != 0) state.SkipWithError("the copy differs");
    state.counters["us_per_call"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!start()) {
        std::fprintf(stderr, "the guest arena did not start\n");
        return 1;
    }
    benchmark::RegisterBenchmark("sprite_blit_opaque", sprite_blit_opaque);
    benchmark::RegisterBenchmark("sprite_blit_weighted", sprite_blit_weighted);
    benchmark::RegisterBenchmark("ui_image_copy_gauge_panel", ui_image_copy_gauge_panel);
    benchmark::RegisterBenchmark("memcpy_640x16", memcpy_640x16);
    benchmark::RegisterBenchmark("darken_band_640x16", darken_band_640x16);
    TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Each routine beside its baseline (the counters are seconds per call).
    const std::pair<const char*, const char*> pairs[] = {
        {"sprite_blit_weighted", "sprite_blit_opaque"},
        {"darken_band_640x16", "memcpy_640x16"},
        {"ui_image_copy_gauge_panel", "sprite_blit_opaque"},
    };
    for (const auto& [name, base] : pairs) {
        const double a = reporter.counter(name, "us_per_call") * 1e6, b = reporter.counter(base, "us_per_call") * 1e6;
        if (a > 0 && b > 0)
            std::printf("%-28s %8.2f us   %-20s %8.2f us   ratio %.1f\n", name, a, base, b, a / b);
    }
    benchmark::Shutdown();
    return 0;
}
