// The pixel routines' cost per call against host loops of the same
// formulas, in the same run: the sprite blit's weighted mode on a 64 x 128
// image, the UI image copy of a gauge panel and the darken band at
// 640 x 16. Each host loop works on a host copy of the target and is
// checked against the lifted routine bit for bit before it is timed.
//
// What the lifted side does that the host loops do not: each translucent
// pixel of the blit and the panel is a call of blend_pixel, which calls the
// channel blend three times; run in place, they still store the four
// return addresses, the pushad block (read back by the popad), four pushes
// a channel, and twelve stores of guest globals (the weight, the six
// channels, the two mixes and again shifted, the result), read back as
// the guest reads them; the blits keep their walk registers in the
// context. The panel also stores and compares its column offset in a
// guest global at every pixel.
// The darken band checks each row against the draw target's end and
// records the flags of each row's last count and decrement.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/draw2d/draw2d.h"
#include "game/platform/platform.h"
#include "runtime/memory/arena.h"
#include "runtime/startup/image_loader.h"
#include "tests/bench_times.h"

namespace {

constexpr uint32_t SCRATCH = 0x1000000, TARGET = SCRATCH, REQUEST = SCRATCH + 0xA0000, RECORD = REQUEST + 0x100;
constexpr uint32_t PALETTE = SCRATCH + 0xA1000, PIXELS = SCRATCH + 0xA2000;
constexpr uint32_t PANEL = SCRATCH + 0xC0000, OVERLAY = SCRATCH + 0xD0000, UI_REQUEST = SCRATCH + 0xE0000;
constexpr uint32_t W = 640, H = 480;
constexpr uint32_t SPRITE_X = 100, SPRITE_Y = 100, SPRITE_W = 64, SPRITE_H = 128;
constexpr uint32_t PANEL_X = 20, PANEL_Y = 380, PANEL_W = 128, PANEL_H = 84;
constexpr uint32_t BAND_Y = 200, BAND_ROWS = 16;
constexpr uint32_t LEVEL_A = 40, LEVEL_B = 30, LEVEL_C = 20;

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
    // A target with every channel in use, so that blends mix real colours.
    for (uint32_t i = 0; i < W * H; ++i) write_u16(TARGET + 2 * i, static_cast<uint16_t>(i * 0x9E37u));
    // A 64 x 128 sprite, half its pixels translucent.
    for (uint32_t i = 0; i < SPRITE_W * SPRITE_H; ++i) {
        write_u8(PIXELS + 2 * i, static_cast<uint8_t>(1 + i % 255));
        write_u8(PIXELS + 2 * i + 1, i % 2 ? 0x20 : 0x40);
    }
    // A gauge panel of 128 x 84 with three bars and their overlays.
    for (uint32_t i = 0; i < PANEL_W * PANEL_H; ++i) {
        const uint32_t x = i % PANEL_W;
        write_u8(PANEL + 2 * i, static_cast<uint8_t>(1 + i % 200));
        write_u8(PANEL + 2 * i + 1, x < 32 ? 0xFF : x < 64 ? 0xFE : x < 72 ? 0xFD : x % 3 ? 0x40 : 0x10);
    }
    for (uint32_t i = 0; i < 64 * PANEL_H; ++i) {
        write_u8(OVERLAY + 2 * i, static_cast<uint8_t>(7 + i % 100));
        write_u8(OVERLAY + 2 * i + 1, static_cast<uint8_t>(i % 64));
    }
    constexpr uint32_t PANEL_RECORD = RECORD + 0x40, OVERLAY_RECORD = RECORD + 0x80;
    write_u32(PANEL_RECORD + SPRITE_PALETTE, PALETTE);
    write_u32(PANEL_RECORD + SPRITE_WIDTH, PANEL_W);
    write_u32(PANEL_RECORD + SPRITE_HEIGHT, PANEL_H);
    write_u32(PANEL_RECORD + SPRITE_PIXELS, PANEL);
    write_u32(OVERLAY_RECORD + SPRITE_PIXELS, OVERLAY);
    write_u32(UI_REQUEST + UI_X, PANEL_X);
    write_u32(UI_REQUEST + UI_Y, PANEL_Y);
    write_u32(UI_REQUEST + UI_BASE, PANEL_RECORD);
    for (uint32_t slot : {UI_OVERLAY_A, UI_OVERLAY_B, UI_OVERLAY_C}) write_u32(UI_REQUEST + slot, OVERLAY_RECORD);

    write_u32(RECORD + SPRITE_PALETTE, PALETTE);
    write_u32(RECORD + SPRITE_WIDTH, SPRITE_W);
    write_u32(RECORD + SPRITE_HEIGHT, SPRITE_H);
    write_u32(RECORD + SPRITE_HOT_X, 0);
    write_u32(RECORD + SPRITE_HOT_Y, 0);
    write_u32(RECORD + SPRITE_PIXELS, PIXELS);
    write_u32(REQUEST + REQUEST_X, SPRITE_X);
    write_u32(REQUEST + REQUEST_Y, SPRITE_Y);
    write_u32(REQUEST + REQUEST_FLAGS, SPRITE_FLAG_WEIGHTED);
    write_u32(REQUEST + REQUEST_SPRITE, RECORD);
    return true;
}

// The host side's inputs: copies of the guest's palette, products (with
// the words past the 32 x 32 table that a 6-bit green reaches) and images.
struct HostData {
    std::vector<uint16_t> palette = std::vector<uint16_t>(256);
    std::vector<uint32_t> products = std::vector<uint32_t>(32 * 32 + 64);
    std::vector<uint8_t> sprite = std::vector<uint8_t>(2 * SPRITE_W * SPRITE_H);
    std::vector<uint8_t> panel = std::vector<uint8_t>(2 * PANEL_W * PANEL_H);
    std::vector<uint8_t> overlay = std::vector<uint8_t>(2 * 64 * PANEL_H);
    HostData() {
        std::memcpy(palette.data(), guest_ptr(PALETTE), 2 * palette.size());
        std::memcpy(products.data(), guest_ptr(PRODUCT_TABLE_32), 4 * products.size());
        std::memcpy(sprite.data(), guest_ptr(PIXELS), sprite.size());
        std::memcpy(panel.data(), guest_ptr(PANEL), panel.size());
        std::memcpy(overlay.data(), guest_ptr(OVERLAY), overlay.size());
    }
};

// The guest's blend: each channel (the 565 green taken as its top five
// bits) mixed through the 32-wide product table by half the weight.
inline uint32_t host_blend(const uint32_t* products, uint32_t target, uint32_t colour, uint32_t weight) {
    const uint32_t w = weight >> 1;
    auto mix = [&](uint32_t a, uint32_t b) { return (products[(31 - w) * 32 + a] + products[w * 32 + b]) >> 5; };
    const uint32_t red = mix((target & 0xF800u) >> 11, (colour & 0xF800u) >> 11);
    const uint32_t green = mix((target & 0x7E0u) >> 6, (colour & 0x7E0u) >> 6);
    const uint32_t blue = mix(target & 0x1Fu, colour & 0x1Fu);
    return blue + (red << 11) + (green << 6);
}

void host_sprite_weighted(const HostData& d, uint16_t* target) {
    const uint8_t* src = d.sprite.data();
    for (uint32_t y = 0; y < SPRITE_H; ++y) {
        uint16_t* row = target + (SPRITE_Y + y) * W + SPRITE_X;
        for (uint32_t x = 0; x < SPRITE_W; ++x, src += 2) {
            const uint32_t index = src[0], weight = src[1];
            if (index == 0 || weight == 0) continue;
            const uint32_t c = d.palette[index];
            row[x] = static_cast<uint16_t>(static_cast<int8_t>(weight) >= 0x3F ? c
                                                                              : host_blend(d.products.data(), row[x], c, weight));
        }
    }
}

// The gauge panel at full size: bar C solid, no blink.
void host_ui_panel(const HostData& d, uint16_t* target) {
    for (uint32_t y = 0; y < PANEL_H; ++y) {
        uint16_t* row = target + (PANEL_Y + y) * W + PANEL_X;
        const uint8_t* src = d.panel.data() + 2 * PANEL_W * y;
        const uint8_t* overlay = d.overlay.data() + 128 * y;
        const int32_t r = static_cast<int32_t>(PANEL_H - y);
        for (uint32_t x = 0; x < PANEL_W; ++x) {
            const uint32_t index = src[2 * x];
            if (index == 0) continue;
            uint32_t colour = d.palette[index], weight = src[2 * x + 1];
            if (weight == 0xFD) {
                colour = r - 5 > static_cast<int32_t>(LEVEL_C) ? 0xE862u : 0x0BFDu;
                weight = 0x40;
            } else if (weight == 0xFF || weight == 0xFE) {
                if (r - 20 > static_cast<int32_t>(weight == 0xFF ? LEVEL_A : LEVEL_B)) continue;
                const uint32_t overlay_index = overlay[2 * x];
                if (overlay_index == 0) continue;
                colour = d.palette[overlay_index];
                weight = overlay[2 * x + 1];
            }
            if (weight == 0) continue;
            row[x] = static_cast<uint16_t>(weight < 0x3F ? host_blend(d.products.data(), row[x], colour, weight) : colour);
        }
    }
}

void host_darken_band(uint16_t* target) {
    uint32_t* words = reinterpret_cast<uint32_t*>(target + BAND_Y * W);
    for (uint32_t i = 0; i < W * BAND_ROWS / 2; ++i) words[i] = (words[i] & 0xF7DEF7DEu) >> 1;
}

void lifted_sprite_weighted() {
    GuestContext& g = guest();
    guest_push32(DUMMY_RETURN_ADDRESS);
    g.esi = REQUEST;
    g.eax = g.ebx = g.ecx = 0;
    sprite_blit();
}

void lifted_ui_panel() {
    GuestContext& g = guest();
    guest_push32(DUMMY_RETURN_ADDRESS);
    g.eax = LEVEL_A;
    g.ebx = LEVEL_B;
    g.ecx = LEVEL_C;
    g.edx = 1;
    g.esi = UI_REQUEST;
    g.edi = 0;
    ui_image_copy();
}

void lifted_darken_band() {
    GuestContext& g = guest();
    guest_push32(BAND_Y);
    guest_push32(DUMMY_RETURN_ADDRESS);
    darken_band();
    g.esp += 4;
}

uint16_t* guest_target() { return reinterpret_cast<uint16_t*>(guest_ptr(TARGET)); }

// Both sides from the same target: the host copy must end as the guest's.
bool host_matches(const char* name, void (*lifted)(), void (*host)(const HostData&, uint16_t*),
                  const HostData& d) {
    std::vector<uint16_t> copy(guest_target(), guest_target() + W * H);
    lifted();
    // The suite's spoiled byte: the first the routine changed.
    size_t first = 0;
    while (first + 1 < copy.size() && guest_target()[first] == copy[first]) ++first;
    spoil_for_test(name, guest_target() + first);
    host(d, copy.data());
    return std::memcmp(copy.data(), guest_target(), 2 * W * H) == 0;
}

void run_lifted(benchmark::State& state, void (*lifted)()) {
    for (auto _ : state) lifted();
}

void run_host(benchmark::State& state, const char* name, void (*lifted)(),
              void (*host)(const HostData&, uint16_t*)) {
    const HostData d;
    if (!host_matches(name, lifted, host, d)) {
        state.SkipWithError("the host loop differs from the lifted routine");
        return;
    }
    std::vector<uint16_t> target(guest_target(), guest_target() + W * H);
    for (auto _ : state) {
        host(d, target.data());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

void host_darken(const HostData&, uint16_t* target) { host_darken_band(target); }

void BM_Lifted_sprite_blit_weighted(benchmark::State& state) {
    run_lifted(state, lifted_sprite_weighted);
    // A pixel of weight 0x40 is stored as its palette colour.
    if (read_u16(TARGET + 2 * (SPRITE_Y * W + SPRITE_X)) != 0x0101) state.SkipWithError("the sprite was not drawn");
}
void BM_Host_sprite_blit_weighted(benchmark::State& state) {
    run_host(state, "BM_Host_sprite_blit_weighted", lifted_sprite_weighted, host_sprite_weighted);
}
void BM_Lifted_ui_image_copy(benchmark::State& state) { run_lifted(state, lifted_ui_panel); }
void BM_Host_ui_image_copy(benchmark::State& state) {
    run_host(state, "BM_Host_ui_image_copy", lifted_ui_panel, host_ui_panel);
}
void BM_Lifted_darken_band(benchmark::State& state) { run_lifted(state, lifted_darken_band); }
void BM_Host_darken_band(benchmark::State& state) {
    run_host(state, "BM_Host_darken_band", lifted_darken_band, host_darken);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!start()) {
        std::fprintf(stderr, "the guest arena did not start\n");
        return 1;
    }
    for (auto [name, fn] : std::initializer_list<std::pair<const char*, void (*)(benchmark::State&)>>{
             {"BM_Lifted_sprite_blit_weighted", BM_Lifted_sprite_blit_weighted},
             {"BM_Host_sprite_blit_weighted", BM_Host_sprite_blit_weighted},
             {"BM_Lifted_ui_image_copy", BM_Lifted_ui_image_copy},
             {"BM_Host_ui_image_copy", BM_Host_ui_image_copy},
             {"BM_Lifted_darken_band", BM_Lifted_darken_band},
             {"BM_Host_darken_band", BM_Host_darken_band}})
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMicrosecond);
    TimeKeepingReporter reporter;
    const int status = run_checked(reporter);
    if (!reporter.listed()) {
        std::printf("lifted / host, us per call:\n");
        print_lifted_host_ratios(reporter, {"sprite_blit_weighted", "ui_image_copy", "darken_band"});
    }
    benchmark::Shutdown();
    return status;
}
