// The shaded span and the blended span (at both alignments) on a 640-pixel
// span, each against a host loop of the same formulas into a second row:
// the 16.16 walk, look-up and six-table mix; the division per 16 pixels,
// 24.8 walk and masked average. Each pair checks that both rows agree
// before it reports.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "game/raster/raster.h"
#include "game/raster/span_support/tests/shading_565.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/memory/arena.h"
#include "runtime/startup/image_loader.h"
#include "tests/bench_times.h"

namespace {

// TEXTURE begins right where the entry table ends: 0x2000 entries of 4 bytes fill 0x8000. Texels,
// row and record all fit in the 0x50000 bytes that plant() commits from TABLE.
constexpr uint32_t TABLE = 0x1000000, TEXTURE = TABLE + 0x8000;
constexpr uint32_t ROW = 0x1040000, RECORD = 0x1042000;
constexpr int32_t COUNT = 640;
// BIAS is 1.5 * 2^52. Adding it to a small double rounds that value to an integer held in the low
// 32 mantissa bits, which low() extracts, negatives in two's complement.
constexpr double BIAS = 6755399441055744.0, C = 65536.0;
constexpr float W = 1.1f, DW = -0.0007f, U = 22.3f, V = 17.9f, DU = 0.11f, DV = 0.07f;
constexpr uint8_t LEVEL = 13, PALETTE = 5;
constexpr int32_t AU = 0x30000, AV = 0x208000, ADU = 0x14CCD, ADV = 0x3333;  // 16.16

std::vector<uint8_t> texels(0x10000);
std::vector<uint32_t> entries(0x2000);
std::vector<uint32_t> shade(6 * 8192);
std::vector<uint16_t> start_row(COUNT + 2), host_row(COUNT + 2);

uint32_t low(double d) { return static_cast<uint32_t>(std::bit_cast<uint64_t>(d)); }
uint32_t sar(uint32_t x, int n) { return static_cast<uint32_t>(static_cast<int32_t>(x) >> n); }

void plant() {
    arena_reserve(ARENA_SIZE);
    arena_reset_for_tests();
    guest() = GUEST_CONTEXT_TEMPLATE;
    lifted_table_finalize();
    init_main_thread();
    arena_commit(0x4C2000, 0x1000);
    // The tables begin 0x204 bytes into a page and take 6 * 0x8000 bytes, so the commit starts at
    // the page and needs one page beyond 0x30000.
    arena_commit(RASTER_SHADING_TABLES & ~0xFFFu, 0x31000);
    arena_commit(TABLE, 0x50000);
    raster_x87_constant.set(static_cast<float>(BIAS));
    raster_reciprocal_numerator.set(static_cast<float>(C));
    // Entry 16 (1.0 and 1/16) is what host_blended's closing segment multiplies by. Entry 0 of the
    // reciprocals is stored as 0 to avoid dividing by zero.
    for (int k = 0; k <= 16; ++k) {
        write_f32(RASTER_RUN_FRACTION + 4 * k, static_cast<float>(k / 16.0));
        write_f32(RASTER_RUN_RECIPROCAL + 4 * k, k ? static_cast<float>(1.0 / k) : 0.0f);
    }
    for (uint32_t i = 0; i < texels.size(); ++i) write_u8(TEXTURE + i, texels[i] = static_cast<uint8_t>(i * 131 + (i >> 8) * 7));
    // The colour sits in the upper half of an entry and the lower half stays zero; pair() in
    // host_blended relies on that when it ORs two entries together.
    for (uint32_t i = 0; i < entries.size(); ++i) write_u32(TABLE + 4 * i, entries[i] = (i * 2654435761u >> 13) << 16);
    shade = plant_shading_tables_565();
    write_u32(RECORD + SURFACE_REFERENCE_COLUMN, 1234);  // x reference 0 (the word at +10), 20.12 origin 0
    write_f32(RECORD + SURFACE_W, W);
    write_f32(RECORD + SURFACE_DW, DW);
    write_f32(RECORD + SURFACE_DW16, 16 * DW);
    write_f32(RECORD + SURFACE_DU16, 16 * DU);
    write_f32(RECORD + SURFACE_DV16, 16 * DV);
    write_u8(RECORD + SURFACE_PALETTE_ROW, PALETTE);
    write_u8(RECORD + SURFACE_BLEND_LEVEL, LEVEL);
    write_u32(RECORD + SURFACE_TEXTURE_PAGE, TEXTURE);
    raster_colour_index.set(0);
    for (int i = 0; i < COUNT + 2; ++i) start_row[i] = static_cast<uint16_t>(0x9E37u * i + 0x1F);
}

// The record's +60..+80 hold f32 for the blended span, 16.16 for the shaded.
void record_for(bool shaded) {
    // Both forms share the same record fields, so this must run before a span of the other kind is
    // drawn.
    if (shaded) {
        write_u32(RECORD + SURFACE_U, AU), write_u32(RECORD + SURFACE_V, AV);
        write_u32(RECORD + SURFACE_DU, ADU), write_u32(RECORD + SURFACE_DV, ADV);
    } else {
        write_f32(RECORD + SURFACE_U, U), write_f32(RECORD + SURFACE_V, V);
        write_f32(RECORD + SURFACE_DU, DU), write_f32(RECORD + SURFACE_DV, DV);
    }
}

void host_shaded(uint16_t* row) {
    const uint32_t L = LEVEL * 256u;
    for (int p = 0; p < COUNT; ++p) {
        // For p = 4, u is 8.2 and v is 33.3, giving texel 256 * 33 + 8 = 8456. The whole part of u
        // is not cut to 8 bits, so past 255 it carries into the next texture row.
        const uint32_t u = static_cast<uint32_t>(AU + p * ADU), v = static_cast<uint32_t>(AV + p * ADV);
        const uint32_t t = texels[(256 * (v >> 16) + (u >> 16)) & 0xFFFF];
        const uint32_t c = entries[PALETTE * 256u + t] >> 16, d = row[p];
        row[p] = static_cast<uint16_t>(shade[3 * 8192 + L + (c >> 8)] + shade[1 * 8192 + L + (c & 0xFF)] +
                                       shade[0 * 8192 + L + ((c >> 5) & 0xFF)] + shade[4 * 8192 + L + (d >> 8)] +
                                       shade[5 * 8192 + L + (d & 0xFF)] + shade[2 * 8192 + L + ((d >> 5) & 0xFF)]);
    }
}

// Boundaries every 16 pixels; the closing 16 from the tables' entry 16
// (640 pixels: 39 whole segments and a run of 16), grouped as the variant
// groups them.
void host_blended(uint16_t* row, bool variant_a) {
    double z = W, u = U, v = V;  // the first pixel lies on the x reference
    uint32_t e[COUNT];
    uint32_t bu = low(u * (C / z) + BIAS), bv = low(v * (C / z) + BIAS);
    int p = 0;
    for (int s = 0; s < 40; ++s) {
        uint32_t du, dv, nu, nv;
        if (s < 39) {
            z += static_cast<double>(16 * DW), u += static_cast<double>(16 * DU), v += static_cast<double>(16 * DV);
            const double q = C / z;
            nu = low(u * q + BIAS), nv = low(q * v + BIAS);
            // The difference of two 16.16 ends shifted by 12 is a division by 16 pixels plus a
            // drop to 24.8: 0x20000, two texels, becomes 0x20, an eighth of a texel per pixel.
            du = sar(nu - bu, 12), dv = sar(nv - bv, 12);
        } else {
            const double q = C / (z + static_cast<double>(16 * DW) * 1.0);
            // Here the sixteenth is rounded to an integer before the shift, unlike the whole
            // segments. A difference of 4090 gives 255.6, rounded to 256 and so a step of 1, where
            // a shift by 12 would give 0.
            du = sar(low(((u + static_cast<double>(16 * DU)) * q - static_cast<int32_t>(bu)) * (1.0 / 16) + BIAS), 8);
            dv = sar(low(((v + static_cast<double>(16 * DV)) * q - static_cast<int32_t>(bv)) * (1.0 / 16) + BIAS), 8);
            nu = bu, nv = bv;
        }
        // In 24.8 the row is already v's bits 8..15, so it needs only a mask. Both coordinates
        // wrap at 256, and u never carries into the row.
        uint32_t au = sar(bu, 8), av = sar(bv, 8);
        for (int i = 0; i < 16; ++i, ++p, au += du, av += dv)
            e[p] = entries[PALETTE * 256u + texels[(av & 0xFF00u) | ((au >> 8) & 0xFFu)]];
        bu = nu, bv = nv;
    }
    // The mask clears bits 5 and 11, the lowest of green and red in 565, so that halving the sum
    // cannot push them into the field below.
    auto lone = [&](int k) { row[k] = static_cast<uint16_t>(((e[k] >> 16 & 0xF7DFu) + (row[k] & 0xF7DFu)) >> 1); };
    // Two pixels are averaged in one 32-bit word, with a 64-bit sum to keep the top carry. The
    // mask also clears bit 16, so the upper pixel's blue loses its lowest bit: blues 1 and 1
    // average to 0 there but to 1 in lone(). The grouping therefore changes the result.
    auto pair = [&](int k) {
        const uint32_t d = row[k] | uint32_t{row[k + 1]} << 16;
        const uint32_t out = static_cast<uint32_t>((uint64_t{((e[k] >> 16) | e[k + 1]) & 0xF7DEF7DFu} + (d & 0xF7DEF7DFu)) >> 1);
        row[k] = static_cast<uint16_t>(out), row[k + 1] = static_cast<uint16_t>(out >> 16);
    };
    for (int s = 0; s < 40; ++s) {
        const int k0 = 16 * s;
        // Seven pairs cover pixels 1..14 between two single ones, which keeps the pairs on 4-byte
        // boundaries when the row starts 2 bytes past one.
        if (variant_a) {
            lone(k0);
            for (int k = 1; k <= 7; ++k) pair(k0 + 2 * k - 1);
            lone(k0 + 15);  // the closing run of 16 groups as a segment
        } else {
            for (int k = 0; k < 8; ++k) pair(k0 + 2 * k);
        }
    }
}

void guest_span(uint32_t va, uint32_t dest) {
    GuestContext& g = guest();
    // Each call starts with an empty FPU stack holding BIAS alone, whatever the previous call left
    // there.
    g.fpu_depth = 0;
    fpu_load(BIAS);
    guest_push32(DUMMY_RETURN_ADDRESS);
    g.ebx = 0, g.ecx = COUNT, g.edi = dest, g.ebp = RECORD;
    if (va == 0x490C40) raster_span_textured_shaded();
    else raster_span_perspective_blend50();
}

void reset_rows(uint32_t dest) {
    for (int i = 0; i < COUNT; ++i) write_u16(dest + 2 * i, start_row[i]);
    host_row = start_row;
}

bool check(uint32_t va, uint32_t dest) {
    // Both sides blend with what the row already holds, so they must start from the same pixels.
    reset_rows(dest);
    guest_span(va, dest);
    if (va == 0x490C40) host_shaded(host_row.data());
    else host_blended(host_row.data(), (dest & 2) != 0);
    for (int i = 0; i < COUNT; ++i)
        if (read_u16(dest + 2 * i) != host_row[i]) return false;
    return true;
}

void lifted(benchmark::State& state, uint32_t va, uint32_t dest) {
    record_for(va == 0x490C40);
    reset_rows(dest);
    // The row is not reset between iterations, so later passes blend over earlier output; check()
    // restores it before comparing.
    for (auto _ : state) guest_span(va, dest);
    if (!check(va, dest)) state.SkipWithError("the lifted row differs from the host loop's");
}

void host(benchmark::State& state, uint32_t va, uint32_t dest) {
    record_for(va == 0x490C40);
    reset_rows(dest);
    for (auto _ : state) {
        if (va == 0x490C40) host_shaded(host_row.data());
        else host_blended(host_row.data(), (dest & 2) != 0);
        benchmark::DoNotOptimize(host_row.data());
        benchmark::ClobberMemory();
    }
    if (!check(va, dest)) state.SkipWithError("the host loop's row differs from the lifted one");
}

void BM_Lifted_Shaded(benchmark::State& s) { lifted(s, 0x490C40, ROW); }
void BM_Host_Shaded(benchmark::State& s) { host(s, 0x490C40, ROW); }
// The 2-byte offset makes dest & 2 nonzero, which selects variant A in the host loop too.
void BM_Lifted_BlendA(benchmark::State& s) { lifted(s, 0x48F7D0, ROW + 2); }
void BM_Host_BlendA(benchmark::State& s) { host(s, 0x48F7D0, ROW + 2); }
void BM_Lifted_BlendB(benchmark::State& s) { lifted(s, 0x48F7D0, ROW); }
void BM_Host_BlendB(benchmark::State& s) { host(s, 0x48F7D0, ROW); }
BENCHMARK(BM_Lifted_Shaded);
BENCHMARK(BM_Host_Shaded);
BENCHMARK(BM_Lifted_BlendA);
BENCHMARK(BM_Host_BlendA);
BENCHMARK(BM_Lifted_BlendB);
BENCHMARK(BM_Host_BlendB);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The arena, tables and record must be in place before any benchmark body runs, since the
    // bodies rewrite only the rows and the record's u and v fields.
    plant();
    TimeKeepingReporter reporter;
    const int status = run_checked(reporter);
    if (!reporter.listed()) {
        std::printf("\nlifted / host, ns per %d-pixel span:\n", COUNT);
        print_lifted_host_ratios(reporter, {"Shaded", "BlendA", "BlendB"});
    }
    benchmark::Shutdown();
    return status;
}
