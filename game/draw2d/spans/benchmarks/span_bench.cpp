// The cost of the scaled draw: draw_frame_scaled putting a 128 x 128 opaque
// frame at step 256 into a 640-pixel target, against a straight host loop
// doing the same palette conversion and colour-table look-ups into a host
// buffer. The lifted draw re-reads every patched step, direction and end
// operand from guest memory at each pixel; the ratio is what that costs.
// Both sides must leave the same bytes before the ratio is printed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "game/draw2d/spans/benchmarks/span_bench_guest.h"
#include "tests/bench_times.h"

namespace {

using namespace span_bench;

constexpr uint32_t W = 128, H = 128;
constexpr uint32_t ROW_PIXELS = SPAN_ROW_BYTES / 2, ROWS = H;
constexpr int16_t X = 256, Y = 0;
constexpr uint32_t SPRITE = SCRATCH, FRAME_SET = SCRATCH + 0x1000, FRAME = FRAME_SET + 0x1000;
constexpr uint32_t GUARD_BEFORE = SCRATCH + 0x10000, TARGET = GUARD_BEFORE + SPAN_ROW_BYTES;
constexpr uint32_t GUARD_AFTER = TARGET + ROWS * SPAN_ROW_BYTES;
constexpr uint16_t GUARD = 0xA5C3, BACKGROUND = 0x1234;  // shows through transparent texels

// One texel in five transparent, the rest spread over the palette.
uint8_t texel(uint32_t x, uint32_t y) {
    return (x + y) % 5 == 0 ? 0 : static_cast<uint8_t>(1 + (3 * x + 11 * y) % 255);
}
// Palette entry i as the frame set holds it: bytes blue, green, red, 0.
uint32_t palette_entry(uint32_t i) { return (i * 37 & 0xFFu) | (i * 91 & 0xFFu) << 8 | (i * 53 & 0xFFu) << 16; }

void plant() {
    write_u16(SPRITE + RS_X, static_cast<uint16_t>(X));
    write_u16(SPRITE + RS_Y, static_cast<uint16_t>(Y));
    write_u32(SPRITE + RS_FLAGS, RS_OPAQUE);
    write_u16(SPRITE + RS_FRAME, 0);
    write_u16(SPRITE + RS_SHADE_INPUT, 0);
    span_shade_divisor.set(0);
    for (uint32_t i = 0; i < 256; ++i) write_u32(FRAME_SET + 4 * i, palette_entry(i));
    write_u32(FRAME_SET + FS_MIRROR_FLAG, 1);
    write_u32(FRAME_SET + FS_FRAME_OFFSETS, FRAME - (FRAME_SET + FS_FRAMES));
    write_u32(FRAME + IF_WIDTH, W);
    write_u32(FRAME + IF_HEIGHT, H);
    write_u32(FRAME + IF_ORIGIN_X, 0);
    write_u32(FRAME + IF_ORIGIN_Y, 0);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) write_u8(FRAME + IF_PIXELS + y * W + x, texel(x, y));
    for (uint32_t i = 0; i < ROW_PIXELS; ++i) {
        write_u16(GUARD_BEFORE + 2 * i, GUARD);
        write_u16(GUARD_AFTER + 2 * i, GUARD);
    }
    for (uint32_t i = 0; i < ROW_PIXELS * ROWS; ++i) write_u16(TARGET + 2 * i, BACKGROUND);
}

void draw() {
    call_with_stack(draw_frame_scaled,
                    {SPRITE, FRAME_SET, 256, 0, 0, ROW_PIXELS, ROWS, 0, 0x23, TARGET});
}

// --- the host loop: the same conversion and look-ups on host arrays ---------------

struct HostDraw {
    std::vector<uint32_t> palette = std::vector<uint32_t>(256);
    std::vector<uint8_t> texels = std::vector<uint8_t>(W * H);
    std::vector<uint16_t> target = std::vector<uint16_t>(ROW_PIXELS * ROWS, BACKGROUND);
    uint32_t table[256];

    HostDraw() {
        for (uint32_t i = 0; i < 256; ++i) palette[i] = palette_entry(i);
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x) texels[y * W + x] = texel(x, y);
        draw();
    }
    void draw() {
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t d = palette[i];
            table[i] = (d & 0xFFu) >> 3 | ((d >> 8 & 0xFFu) >> 2) << 5 | ((d >> 16 & 0xFFu) >> 3) << 11;
        }
        for (uint32_t y = 0; y < H; ++y) {
            const uint8_t* from = &texels[y * W];
            uint16_t* to = &target[(Y + y) * ROW_PIXELS + X];
            for (uint32_t x = 0; x < W; ++x)
                if (from[x]) to[x] = static_cast<uint16_t>(table[from[x]]);
        }
    }
};

HostDraw& host() {
    static HostDraw h;
    return h;
}

// The guest's target against the host's, and the rows either side untouched.
const char* compare() {
    if (std::memcmp(guest_ptr(TARGET), host().target.data(), ROWS * SPAN_ROW_BYTES) != 0)
        return "the lifted draw differs from the host loop";
    for (uint32_t i = 0; i < ROW_PIXELS; ++i)
        if (read_u16(GUARD_BEFORE + 2 * i) != GUARD || read_u16(GUARD_AFTER + 2 * i) != GUARD)
            return "the lifted draw wrote outside its target";
    return nullptr;
}

void BM_DrawFrameScaled(benchmark::State& state) {
    plant();
    const uint32_t esp = guest().esp;
    draw();
    if (guest().esp != esp) return state.SkipWithError("the draw left the stack unbalanced");
    if (const char* fault = compare()) return state.SkipWithError(fault);
    for (auto _ : state) {
        draw();
        benchmark::ClobberMemory();
    }
    if (const char* fault = compare()) state.SkipWithError(fault);
}

void BM_HostTableLoop(benchmark::State& state) {
    HostDraw& h = host();
    // The lifted draw of the same frame, fresh, as the reference.
    plant();
    draw();
    if (const char* fault = compare()) return state.SkipWithError(fault);
    for (auto _ : state) {
        h.draw();
        benchmark::DoNotOptimize(h.target.data());
        benchmark::ClobberMemory();
    }
    if (std::memcmp(guest_ptr(TARGET), h.target.data(), ROWS * SPAN_ROW_BYTES) != 0)
        state.SkipWithError("the host loop differs from the lifted draw");
}

BENCHMARK(BM_DrawFrameScaled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostTableLoop)->Unit(benchmark::kMicrosecond);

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
        const double lifted = reporter.time("BM_DrawFrameScaled"), base = reporter.time("BM_HostTableLoop");
        std::printf("\n");
        if (!print_missing_side(reporter, "frame at step 256", "BM_DrawFrameScaled", "BM_HostTableLoop"))
            std::printf("%ux%u frame at step 256: lifted %.2f us / host %.2f us = %.1fx\n", W, H, lifted, base,
                        lifted / base);
    }
    benchmark::Shutdown();
    return status;
}
