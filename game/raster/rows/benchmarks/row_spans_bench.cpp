// draw_row_spans over 640-pixel rows of one record each (span_flat,
// span_textured, persp_span_shaded, persp_span_gouraud, coordinates inside
// the texture), beside host loops of the same per-pixel formulas on host
// arrays. Both rows must be identical; prints ns per pixel and the ratio
// per body.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/engine3d/engine3d.h"
#include "game/raster/raster.h"
#include "game/raster/rows/benchmarks/span_textures.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_vm.h"
#include "runtime/startup/image_loader.h"
#include "tests/bench_times.h"

namespace {

constexpr int32_t WIDTH = 640;
constexpr uint32_t DATA = 0x800000;
// The row takes 640 * 2 = 0x500 bytes, well below the records. LIST sits 16 bytes above DATA +
// 0x1000 so that the end record fits under it, since the walk goes downwards.
constexpr uint32_t ROW = DATA, LIST = DATA + 0x1010, SURFACE = DATA + 0x2000;
// The shade tables take 32 * 1024 = 0x8000 bytes and must end exactly where the texels begin: the
// span bodies find them by subtracting from the texture address.
constexpr uint32_t SHADES = DATA + 0x10000, TEXELS = SHADES + 0x8000;
// The kind table is indexed by kind + 15, so these two use entries 15 and 14.
constexpr int32_t KIND = 0, KIND_END = -1;

struct Body {
    const char* name;
    uint32_t label;
};
constexpr Body BODIES[] = {{"span_flat", row_labels::span_flat},
                           {"span_textured", row_labels::span_textured},
                           {"persp_span_shaded", row_labels::persp_span_shaded},
                           {"persp_span_gouraud", row_labels::persp_span_gouraud}};

std::vector<uint8_t> texels(65536);
std::vector<uint16_t> shades(32 * 256);  // colour(k, t) at 256k + t
std::array<uint16_t, WIDTH> host_row;

// The surface's values, as the host loops take them.
constexpr uint16_t FLAT = 0x3A6C;
// 16.16 texel positions: u starts at 0.75 and moves 0.375 a pixel, v starts at 10.25 and moves
// 0.0625. At pixel 639 they reach 240.375 and 50.1875, still inside the 256 x 256 texture.
constexpr uint32_t A_U = 0x0000C000, A_V = 0x000A4000, A_DU = 0x6000, A_DV = 0x1000;
constexpr uint8_t LEVEL = 13;
constexpr float IZ = 0.05f, IZ_DX = 1.0e-5f;
// Texel position times 65536, divided by z. With 1/z = 0.05, z is 20 and the product gives back u
// = 10.0 and v = 20.0 in 16.16.
constexpr float UOZ = 10.0f * 65536.0f * 0.05f, VOZ = 20.0f * 65536.0f * 0.05f;
constexpr float UOZ_DX = 0.35f * 65536.0f * 0.05f, VOZ_DX = 0.2f * 65536.0f * 0.05f;
// The level is in the high 16 bits: it starts at 2 and reaches 9 at pixel 639, inside the 32
// levels.
constexpr uint32_t SHADE = 0x20000, SHADE_DX = 0x300;
// Must equal the eight pixels of a run, or the values computed one run ahead would not belong to
// the run's end.
constexpr float RUN_FACTOR = 8.0f;

void build() {
    arena_reserve(ARENA_SIZE);
    arena_reset_for_tests();
    guest() = GUEST_CONTEXT_TEMPLATE;
    lifted_table_finalize();
    init_main_thread();
    vm_reset_for_tests();
    arena_commit(0x400000, 0x290000);
    arena_commit(DATA, 0x40000);
    run_factor.set(RUN_FACTOR);
    span_textures::plant(TEXELS, SHADES, texels, shades);
    // Kinds -15 to 30. Apart from the end kind they all just step to the next record, until plant
    // points KIND at the body to measure.
    for (uint32_t i = 0; i < 46; ++i) {
        const int32_t kind = static_cast<int32_t>(i) - 15;
        write_u32(ROW_SPAN_KIND_TABLE + 4 * i, kind == KIND_END ? row_labels::row_spans_end : row_labels::next_span);
    }
    write_i32(LIST + RECORD_X_END, WIDTH);
    write_i32(LIST + RECORD_X_START, 0);
    write_i32(LIST + RECORD_KIND, KIND);
    write_u32(LIST + RECORD_EDGE, SURFACE);
    // The walk goes from LIST to the record 16 bytes lower, so this one stops it after a single
    // span.
    write_i32(LIST - 16 + RECORD_KIND, KIND_END);
}

// Points KIND's table entry at the body and refills the surface. The affine and perspective bodies
// read some of the same fields, one as 16.16 integers and the other as floats, so the fields must
// be written again for each body.
void plant(const Body& b) {
    write_u32(ROW_SPAN_KIND_TABLE + 4 * (KIND + 15), b.label);
    const bool persp = b.label == row_labels::persp_span_shaded || b.label == row_labels::persp_span_gouraud;
    // The reference pixel equals x_start, so the bodies take their start values without moving
    // them.
    write_i32(SURFACE + EDGE_X, 0);
    write_u16(SURFACE + EDGE_COLOUR, FLAT);
    write_u8(SURFACE + EDGE_SHADE, LEVEL);
    write_u32(SURFACE + SURFACE_TEXTURE, TEXELS);
    if (persp) {
        write_f32(SURFACE + EDGE_VALUE, IZ);
        write_f32(SURFACE + EDGE_PIXEL_STEP, IZ_DX);
        write_f32(SURFACE + EDGE_EXTRA_A, UOZ);
        write_f32(SURFACE + EDGE_EXTRA_B, VOZ);
        write_f32(SURFACE + SURFACE_U_DX, UOZ_DX);
        write_f32(SURFACE + SURFACE_V_DX, VOZ_DX);
        write_u32(SURFACE + EDGE_EXTRA_D, SHADE);
        write_u32(SURFACE + SURFACE_PERSP_SHADE_DX, SHADE_DX);
    } else {
        write_u32(SURFACE + EDGE_EXTRA_A, A_U);
        write_u32(SURFACE + EDGE_EXTRA_B, A_V);
        write_u32(SURFACE + SURFACE_U_DX, A_DU);
        write_u32(SURFACE + SURFACE_V_DX, A_DV);
    }
}

void lifted_pass() {
    GuestContext& g = guest();
    // Arguments go on in reverse, so that after the return address the row is at [esp+4] and the
    // record at [esp+8]. The caller takes these 8 bytes off again below.
    guest_push32(LIST);
    guest_push32(ROW);
    guest_push32(DUMMY_RETURN_ADDRESS);
    sub_00473360();
    g.esp += 8;
}

using span_textures::idx;

// The perspective run stepping on host floats, span at x 0 = x_ref.
template <bool GOURAUD>
void host_persp() {
    // s and x live outside the lambda because shade and position run on across the eight-pixel
    // runs, while u and v start afresh in each.
    uint32_t s = SHADE;
    const uint16_t* table = &shades[256 * LEVEL];
    int x = 0;
    span_textures::perspective_run({IZ, UOZ, VOZ, IZ_DX, UOZ_DX, VOZ_DX, RUN_FACTOR, WIDTH},
                                   [&](uint32_t u, uint32_t v, uint32_t du, uint32_t dv, int n) {
                                       for (int i = 0; i < n; ++i, ++x, u += du, v += dv) {
                                           const uint8_t t = texels[idx(u, v)];
                                           if (GOURAUD) {
                                               host_row[x] = shades[256 * (static_cast<int32_t>(s) >> 16) + t];
                                               s += SHADE_DX;
                                           } else {
                                               host_row[x] = table[t];
                                           }
                                       }
                                   });
}

// One store a pixel, as the guest's span does: a vectorised fill of a
// constant would be a baseline easier than the routine's own work.
[[gnu::optimize("no-tree-vectorize")]] void host_flat() {
    uint16_t colour = FLAT;
    int end = WIDTH;
    benchmark::DoNotOptimize(colour);
    benchmark::DoNotOptimize(end);
    for (int x = 0; x < end; ++x) host_row[x] = colour;
}

void host_pass(uint32_t label) {
    switch (label) {
    case row_labels::span_flat: host_flat(); break;
    case row_labels::span_textured: {
        // The index packs row and column: v = 0xA4000 gives (0xA40 & 0xFF00) = 0xA00, which is row
        // 10, and u = 0xC000 gives column 0, so the first texel is 2560.
        const uint16_t* table = &shades[256 * LEVEL];
        uint32_t u = A_U, v = A_V;
        for (int x = 0; x < WIDTH; ++x, u += A_DU, v += A_DV)
            host_row[x] = table[texels[((static_cast<int32_t>(v) >> 8) & 0xFF00) | (static_cast<int32_t>(u) >> 16)]];
        break;
    }
    case row_labels::persp_span_shaded: host_persp<false>(); break;
    case row_labels::persp_span_gouraud: host_persp<true>(); break;
    }
}

void lifted(benchmark::State& state, Body b) {
    plant(b);
    for (auto _ : state) lifted_pass();
    // The comparison runs after the timed loop, so it costs the measurement nothing. The guest row
    // still holds the last pass, and any differing pixel turns the result into an error.
    host_pass(b.label);
    for (int x = 0; x < WIDTH; ++x)
        if (read_u16(ROW + 2 * static_cast<uint32_t>(x)) != host_row[x]) {
            state.SkipWithError("the lifted row differs from the host loop's");
            break;
        }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * WIDTH);
}

void host(benchmark::State& state, Body b) {
    for (auto _ : state) {
        host_pass(b.label);
        // Lets the address of host_row escape, so the compiler cannot drop the stores of a pass
        // that nobody reads.
        benchmark::DoNotOptimize(host_row.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * WIDTH);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    build();
    for (const Body& b : BODIES) {
        benchmark::RegisterBenchmark(b.name, lifted, b);
        // The host_ prefix pairs the two sides: the report below looks the times up again by these
        // same names.
        benchmark::RegisterBenchmark((std::string("host_") + b.name).c_str(), host, b);
    }
    TimeKeepingReporter reporter;
    const int status = run_checked(reporter);
    if (!reporter.listed()) {
        for (const Body& b : BODIES) {
            // Both times are for a whole 640-pixel pass, hence the division by WIDTH in the print.
            // The ratio needs none.
            const double l = reporter.time(b.name), h = reporter.time(std::string("host_") + b.name);
            if (!print_missing_side(reporter, b.name, b.name, std::string("host_") + b.name))
                std::printf("%s %.2f ns per pixel, host loop %.2f ns per pixel, ratio %.2f\n", b.name, l / WIDTH, h / WIDTH,
                            l / h);
        }
    }
    benchmark::Shutdown();
    return status;
}
