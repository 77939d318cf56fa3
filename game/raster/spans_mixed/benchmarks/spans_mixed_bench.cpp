// The textured mixed span (16-bit texels at their own levels) and the
// perspective mixed span on one 640-pixel span through the row walk, each
// against a host loop of the same walk (a division per 16 pixels for the
// second), colour look-up and six-table mix into a second row. Each pair
// checks that both rows agree before it reports.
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

// The regions are packed without gaps: 0x2000 colour entries of 4 bytes fill the 0x8000 below each
// texture, and the 16-bit texture ends exactly at LIST.
constexpr uint32_t DATA = 0x1000000;
constexpr uint32_t TEXTURE8 = DATA + 0x8000;        // 256 x 256 bytes, colours below
constexpr uint32_t TEXTURE16 = DATA + 0x20000;      // 256 x 256 words, colours below
constexpr uint32_t LIST = DATA + 0x40000, RECORD = DATA + 0x41000, ROW = DATA + 0x42000;
// host_perspective has 40 runs of 16 written into it, so a new count needs that loop changed as
// well.
constexpr int32_t COUNT = 640;
constexpr int32_t PERSPECTIVE_KIND = 20, TEXTURED_KIND = 21;
// BIAS is 1.5 * 2^52, where neighbouring doubles are 1 apart, so adding it rounds a value to an
// integer that sits in the low 32 bits, negatives in two's complement. C scales the quotient to
// 16.16.
constexpr double BIAS = 6755399441055744.0, C = 65536.0;
constexpr float Z = 1.05f, DZ = 0.0003f, U = 11.3f, V = 21.7f, DU = 0.29f, DV = 0.17f;
constexpr uint8_t BANK = 5, LEVEL = 13;
constexpr uint32_t AU = 0x30000, AV = 0x208000, ADU = 0x14CCD, ADV = 0x3333;  // 16.16

std::vector<uint8_t> texels8(0x10000);
std::vector<uint16_t> texels16(0x10000);
std::vector<uint32_t> entries(0x2000);
std::vector<uint32_t> shade(6 * 8192);
std::vector<uint16_t> start_row(COUNT), host_row(COUNT);

uint32_t low(double d) { return static_cast<uint32_t>(std::bit_cast<uint64_t>(d)); }
uint32_t sar(uint32_t x, int n) { return static_cast<uint32_t>(static_cast<int32_t>(x) >> n); }

// Each table holds 32 levels of 256 entries, so s must stay below 32 or the lookup lands outside
// its table. Both colours are looked up by top byte, low byte and bits 5 to 12.
uint16_t mix(uint32_t c, uint32_t d, uint32_t s) {
    const uint32_t L = 256 * s;
    return static_cast<uint16_t>(shade[3 * 8192 + L + (c >> 8)] + shade[1 * 8192 + L + (c & 0xFF)] +
                                 shade[0 * 8192 + L + ((c >> 5) & 0xFF)] + shade[4 * 8192 + L + (d >> 8)] +
                                 shade[5 * 8192 + L + (d & 0xFF)] + shade[2 * 8192 + L + ((d >> 5) & 0xFF)]);
}

// Memory is reserved, then committed, then written, and all of it must be done before a benchmark
// calls record_for or guest_row.
void plant() {
    arena_reserve(ARENA_SIZE);
    arena_reset_for_tests();
    guest() = GUEST_CONTEXT_TEMPLATE;
    lifted_table_finalize();
    init_main_thread();
    arena_commit(0x4C2000, 0x2000);
    arena_commit(RASTER_SHADING_TABLES & ~0xFFFu, 0x31000);
    arena_commit(DATA, 0x50000);
    raster_x87_constant.set(static_cast<float>(BIAS));
    raster_reciprocal_numerator.set(static_cast<float>(C));
    raster_mixed_prestep_scale.set(1.0f / 4096);
    // Entry 0 of the reciprocals is 0 to avoid dividing by zero. The closing run of
    // host_perspective matches entry 16: 1.0 and 1/16.
    for (int k = 0; k <= 16; ++k) {
        write_f32(RASTER_RUN_FRACTION + 4 * k, static_cast<float>(k / 16.0));
        write_f32(RASTER_RUN_RECIPROCAL + 4 * k, k ? static_cast<float>(1.0 / k) : 0.0f);
    }
    write_u32(RASTER_SPAN_TABLE - 4, 0x486A09);
    write_u32(RASTER_SPAN_TABLE + 4 * PERSPECTIVE_KIND, 0x490D80);
    write_u32(RASTER_SPAN_TABLE + 4 * TEXTURED_KIND, 0x4922B0);
    for (uint32_t i = 0; i < 0x10000; ++i) {
        write_u8(TEXTURE8 + i, texels8[i] = static_cast<uint8_t>(i * 131 + (i >> 8) * 7));
        // The high byte is the mix level, kept below 32 for the shading tables, the low byte the
        // colour index. Texel 300 becomes 0x175C: level 23, colour 92.
        texels16[i] = static_cast<uint16_t>((((i * 7 + (i >> 8) * 3) % 32) << 8) | ((i * 37) & 0xFF));
        write_u16(TEXTURE16 + 2 * i, texels16[i]);
    }
    for (uint32_t i = 0; i < entries.size(); ++i) {
        // The colour sits in the upper half, which the guest spans read at offset 2 and the host
        // loops get by >> 16.
        entries[i] = (i * 2654435761u >> 13) << 16;
        write_u32(TEXTURE8 - 0x8000 + 4 * i, entries[i]);
        write_u32(TEXTURE16 - 0x8000 + 4 * i, entries[i]);
    }
    shade = plant_shading_tables_565();
    // affine_span_start stores just the bank before using this word as a table index, so the rest
    // has to start at zero.
    raster_colour_index.set(0);
    for (int i = 0; i < COUNT; ++i) start_row[i] = static_cast<uint16_t>(0x9E37u * i + 0x1F);
    // The row: the span's record, then the terminating record below it.
    write_u32(LIST + 16 + 0, COUNT);
    write_u32(LIST + 16 + 4, 0);
    write_u32(LIST + 16 + 12, RECORD);
    write_u32(LIST + 0, 1);
    write_u32(LIST + 4, 0);
    write_u32(LIST + 8, 0xFFFFFFFFu);
    // This makes x0 = 1 in affine_span_start, so column 0 gets no advance and U and V start at AU
    // and AV, as in host_textured.
    write_u32(RECORD + SURFACE_REFERENCE_COLUMN, 1 << 12);  // t = 0 at column 0
    write_u8(RECORD + SURFACE_PALETTE_ROW, BANK);
    write_u8(RECORD + SURFACE_MIX_LEVEL, LEVEL);
}

// The record's +60..+96 hold f32 for the perspective span, 16.16 for the affine one.
void record_for(bool textured) {
    write_u32(LIST + 16 + 8, textured ? TEXTURED_KIND : PERSPECTIVE_KIND);
    if (textured) {
        write_u32(RECORD + SURFACE_TEXTURE_PAGE, TEXTURE16);
        write_u32(RECORD + SURFACE_U, AU), write_u32(RECORD + SURFACE_V, AV);
        write_u32(RECORD + SURFACE_DU, ADU), write_u32(RECORD + SURFACE_DV, ADV);
        return;
    }
    write_u32(RECORD + SURFACE_TEXTURE_PAGE, TEXTURE8);
    write_f32(RECORD + SURFACE_W, Z), write_f32(RECORD + SURFACE_DW, DZ);
    write_f32(RECORD + SURFACE_U, U), write_f32(RECORD + SURFACE_V, V);
    write_f32(RECORD + SURFACE_DU, DU), write_f32(RECORD + SURFACE_DV, DV);
    write_f32(RECORD + SURFACE_DW16, 16 * DZ), write_f32(RECORD + SURFACE_DU16, 16 * DU);
    write_f32(RECORD + SURFACE_DV16, 16 * DV);
}

void host_textured(uint16_t* row) {
    for (int p = 0; p < COUNT; ++p) {
        // Pixel 3 has u = 0x6E667 and v = 0x211999, so texel 33 * 256 + 6. From pixel 195 on, u is
        // past column 255 and runs on into the following rows, as the guest address does.
        const uint32_t u = AU + p * ADU, v = AV + p * ADV;
        const uint16_t t = texels16[(256 * (v >> 16) + (u >> 16)) & 0xFFFF];
        row[p] = mix(entries[BANK * 256u + (t & 0xFF)] >> 16, row[p], t >> 8);
    }
}

// End points every 16 pixels, 24.8 steps between; 640 pixels are 39
// segments and a run of 16 to the end from the tables' entry 16.
void host_perspective(uint16_t* row) {
    double z = Z, u = U, v = V;
    uint32_t bu = low(C / z * u + BIAS), bv = low(C / z * v + BIAS);
    int p = 0;
    for (int s = 0; s < 40; ++s) {
        uint32_t du, dv, nu = 0, nv = 0;
        if (s < 39) {
            z += static_cast<double>(16 * DZ), u += static_cast<double>(16 * DU), v += static_cast<double>(16 * DV);
            const double w = C / z;
            nu = low(w * u + BIAS), nv = low(w * v + BIAS);
            // Ordinary segments take a sixteenth of the difference rounded down; the closing run
            // below rounds its step to nearest through BIAS, so the two cannot share one formula.
            du = sar(nu - bu, 4), dv = sar(nv - bv, 4);
        } else {
            const double w = C / (z + static_cast<double>(16 * DZ) * 1.0);
            du = low(((u + static_cast<double>(16 * DU) * 1.0) * w - static_cast<int32_t>(bu)) * (1.0 / 16) + BIAS);
            dv = low(((v + static_cast<double>(16 * DV) * 1.0) * w - static_cast<int32_t>(bv)) * (1.0 / 16) + BIAS);
        }
        // The walk keeps 8 fraction bits, and its rounding error ends with the segment because the
        // next one starts from nu and nv.
        uint32_t au = sar(bu, 8), av = sar(bv, 8);
        const uint32_t su = sar(du, 8), sv = sar(dv, 8);
        for (int i = 0; i < 16; ++i, ++p, au += su, av += sv) {
            const uint8_t t = texels8[(256 * sar(av, 8) + sar(au, 8)) & 0xFFFF];
            row[p] = mix(entries[BANK * 256u + t] >> 16, row[p], LEVEL);
        }
        bu = nu, bv = nv;
    }
}

void guest_row() {
    GuestContext& g = guest();
    // Arguments go on last first. The dummy return address is gone when the call comes back, and
    // the += 8 drops the two arguments.
    guest_push32(LIST + 16);
    guest_push32(ROW);
    guest_push32(DUMMY_RETURN_ADDRESS);
    raster_draw_row();
    g.esp += 8;
}

void reset_rows() {
    for (int i = 0; i < COUNT; ++i) write_u16(ROW + 2 * i, start_row[i]);
    host_row = start_row;
}

// Mixing reads the row it writes, so both rows are reset to the same start before one pass of each
// is compared.
bool check(bool textured) {
    reset_rows();
    guest_row();
    textured ? host_textured(host_row.data()) : host_perspective(host_row.data());
    for (int i = 0; i < COUNT; ++i)
        if (read_u16(ROW + 2 * i) != host_row[i]) return false;
    return true;
}

void lifted(benchmark::State& state, bool textured) {
    record_for(textured);
    reset_rows();
    for (auto _ : state) guest_row();
    if (!check(textured)) state.SkipWithError("the lifted row differs from the host loop's");
}

void host(benchmark::State& state, bool textured) {
    record_for(textured);
    reset_rows();
    for (auto _ : state) {
        textured ? host_textured(host_row.data()) : host_perspective(host_row.data());
        // Keeps the compiler from dropping row writes that nothing reads inside the timed loop.
        benchmark::DoNotOptimize(host_row.data());
        benchmark::ClobberMemory();
    }
    if (!check(textured)) state.SkipWithError("the host loop's row differs from the lifted one");
}

void BM_Lifted_TexturedMixed(benchmark::State& s) { lifted(s, true); }
void BM_Host_TexturedMixed(benchmark::State& s) { host(s, true); }
void BM_Lifted_PerspectiveMixed(benchmark::State& s) { lifted(s, false); }
void BM_Host_PerspectiveMixed(benchmark::State& s) { host(s, false); }
BENCHMARK(BM_Lifted_TexturedMixed);
BENCHMARK(BM_Host_TexturedMixed);
BENCHMARK(BM_Lifted_PerspectiveMixed);
BENCHMARK(BM_Host_PerspectiveMixed);

}  // namespace

// plant comes before run_checked because the benchmarks read its tables and textures; status is
// held so that Shutdown can run before returning it.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    plant();
    TimeKeepingReporter reporter;
    const int status = run_checked(reporter);
    if (!reporter.listed()) {
        std::printf("\nlifted / host, ns per %d-pixel span through the row walk:\n", COUNT);
        print_lifted_host_ratios(reporter, {"TexturedMixed", "PerspectiveMixed"});
    }
    benchmark::Shutdown();
    return status;
}
