// The perspective spans on a 640-pixel span (the stepped one at both
// alignments, the keyed one over a texture half of whose texels are 0), against a host loop of the same formulas (a division per 16
// pixels, the same 8-bit walk and look-ups) into a second row. Each pair
// checks that both rows agree before it reports.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "game/raster/raster.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/memory/arena.h"
#include "runtime/startup/image_loader.h"
#include "tests/bench_times.h"

namespace {

// The spans look for colour entries COLOUR_TABLE_BELOW_PAGE (0x8000) bytes below the texture page,
// so this distance is fixed. It holds 0x2000 four-byte entries, 32 banks of 256.
constexpr uint32_t TABLE = 0x1000000, TEXTURE = TABLE + 0x8000;
constexpr uint32_t ROW = 0x1040000, RECORD = 0x1042000;  // above the texture
// COUNT must stay a multiple of 16: the host loop writes whole blocks of 16 into a row with room
// for only two pixels more.
constexpr int32_t COUNT = 640, FIRST_X = 0;
// BIAS is 1.5 * 2^52: adding it to a double leaves the rounded integer in the low dword. K scales
// the quotients to 16.16, so 2.5 texels reads as 0x28000.
constexpr double BIAS = 6755399441055744.0, K = 65536.0;
// 1/z falls from 1.1 to about 0.65 over the span and never reaches 0, and the coordinates run from
// about (20, 16) to (142, 96), inside one 256x256 texture.
constexpr float W = 1.1f, DW = -0.0007f, U = 22.3f, V = 17.9f, DU = 0.11f, DV = 0.07f;

std::vector<uint8_t> texels(0x20000);
std::vector<uint32_t> entries(0x2000);
std::vector<uint16_t> host_row(COUNT + 2);

// The keyed span's texture: every other texel 0.
uint32_t keyed_mask(uint32_t o) { return (o & 1u) ? 0u : 0xFFu; }

uint32_t low(double d) { return static_cast<uint32_t>(std::bit_cast<uint64_t>(d)); }
int32_t sar(uint32_t x, int n) { return static_cast<int32_t>(x) >> n; }

// Runs once, before any benchmark: the arena must be reserved and its pages committed before the
// writes below.
void plant() {
    arena_reserve(ARENA_SIZE);
    arena_reset_for_tests();
    guest() = GUEST_CONTEXT_TEMPLATE;
    lifted_table_finalize();
    init_main_thread();
    arena_commit(0x4C2000, 0x1000);
    arena_commit(TABLE, 0x50000);
    raster_x87_constant.set(static_cast<float>(BIAS));
    raster_reciprocal_numerator.set(static_cast<float>(K));
    raster_stepped_prestep_scale.set(1.0f / 4096);
    raster_prestep_scale.set(1.0f / 4096);
    raster_keyed_prestep_scale.set(1.0f / 4096);
    // The writer tables by mask, their end entries below them, exit index -1.
    const uint32_t members[16] = {0x48D1B7, 0x48D46D, 0x48D42E, 0x48D3FE, 0x48D3BF, 0x48D38F, 0x48D35F, 0x48D33E,
                                  0x48D2FE, 0x48D2CD, 0x48D29C, 0x48D27A, 0x48D249, 0x48D227, 0x48D205, 0x48D1F2};
    for (uint32_t m = 0; m < 16; ++m) {
        write_u32(RASTER_PATTERN_B_TABLE + 4 * m, members[m]);
        write_u32(RASTER_PATTERN_C_TABLE + 4 * m, members[m] + (0x48D756 - 0x48D1B7));
    }
    write_u32(RASTER_GROUP_INDEX_BC + 16, 0xFFFFFFFFu);
    write_u32(RASTER_PATTERN_B_TABLE - 4, 0x48D4AC);
    write_u32(RASTER_PATTERN_C_TABLE - 4, 0x48DA4B);
    // 17 entries, because the last run may be a full 16 pixels. A 640-pixel span ends on entry 16;
    // entry 0 of the reciprocals is set to 0 to avoid dividing by zero.
    for (int k = 0; k <= 16; ++k) {
        write_f32(RASTER_RUN_FRACTION + 4 * k, static_cast<float>(k / 16.0));
        write_f32(RASTER_RUN_RECIPROCAL + 4 * k, k ? static_cast<float>(1.0 / k) : 0.0f);
    }
    // The (i >> 8) term sets the rows apart: 131 * 256 is 0 modulo 256, so without it every row
    // would be equal and a wrong row index would go unnoticed.
    for (uint32_t i = 0; i < texels.size(); ++i) write_u8(TEXTURE + i, texels[i] = static_cast<uint8_t>(i * 131 + (i >> 8) * 7));
    // The colour sits in the upper half and the lower half is 0, so a pair can be formed by ORing
    // one entry over another shifted down by 16.
    for (uint32_t i = 0; i < entries.size(); ++i) write_u32(TABLE + 4 * i, entries[i] = (i * 2654435761u >> 13) << 16);
    write_u32(RECORD + SURFACE_REFERENCE_COLUMN, FIRST_X * 4096 + 1234);
    write_f32(RECORD + SURFACE_W, W);
    write_f32(RECORD + SURFACE_DW, DW);
    write_f32(RECORD + SURFACE_U, U);
    write_f32(RECORD + SURFACE_V, V);
    write_f32(RECORD + SURFACE_DU, DU);
    write_f32(RECORD + SURFACE_DV, DV);
    write_f32(RECORD + SURFACE_DW16, 16 * DW);
    write_f32(RECORD + SURFACE_DU16, 16 * DU);
    write_f32(RECORD + SURFACE_DV16, 16 * DV);
    write_u8(RECORD + SURFACE_PALETTE_ROW, 5);
    write_u32(RECORD + SURFACE_TEXTURE_PAGE, TEXTURE);
    // The set-up writes only the second byte (the palette row) and the texel replaces the lowest,
    // so the upper half has to be 0 already.
    raster_colour_index.set(0);
}

// The host loop: boundaries every 16 pixels, the last 16 from the tables'
// entry 16, 8-bit positions between.
void host_span(bool wrapped, bool keyed = false) {
    // The set-up's prestep: ((0 + 1) << 12) - 1234 = 2862, or about 0.7 of a pixel.
    const double d = static_cast<double>(4096 - 1234) * static_cast<double>(1.0f / 4096);
    // The keyed span's last 16 pixels step from entry 16 as the others' do.
    double w = static_cast<double>(DW) * d + W, u = static_cast<double>(DU) * d + U, v = static_cast<double>(DV) * d + V;
    const double w16 = static_cast<float>(16 * DW), u16 = static_cast<float>(16 * DU), v16 = static_cast<float>(16 * DV);
    double z = K / w;
    uint32_t bu = low(u * z + BIAS), bv = low(v * z + BIAS);
    const uint32_t base = 5u << 8;
    uint16_t* out = host_row.data();
    for (int p = 0; p < COUNT; p += 16) {
        uint32_t nu, nv;
        int32_t su, sv;
        if (p + 16 < COUNT) {
            v += v16, w += w16, u += u16;
            z = K / w;
            nu = low(u * z + BIAS), nv = low(v * z + BIAS);
            // 4 of the 12 bits divide by the 16 pixels, 8 drop from 16.16 to 8 fraction bits: 8
            // texels per block is 524288 >> 12 = 128, half a texel per pixel.
            su = sar(nu - bu, 12), sv = sar(nv - bv, 12);
        } else {
            const double z1 = K / (w + w16 * 1.0);
            // This step is scaled in floating point and rounded by the bias before the shift,
            // unlike the integer shift above; the rows agree only if both roundings are kept.
            su = sar(low(((u + u16 * 1.0) * z1 - static_cast<int32_t>(bu)) * (1.0 / 16) + BIAS), 8);
            sv = sar(low(((v + v16 * 1.0) * z1 - static_cast<int32_t>(bv)) * (1.0 / 16) + BIAS), 8);
            nu = bu, nv = bv;
        }
        uint32_t au = static_cast<uint32_t>(sar(bu, 8)), av = static_cast<uint32_t>(sar(bv, 8));
        for (int i = 0; i < 16; ++i) {
            // At row 3, column 256, the wrapped index returns to 0x300 while the plain one runs on
            // to 0x400.
            const uint32_t o = wrapped ? (av & 0xFF00u) | ((au >> 8) & 0xFFu)
                                       : 256u * static_cast<uint32_t>(sar(av, 8)) + static_cast<uint32_t>(sar(au, 8));
            const uint32_t t = texels[o & 0x1FFFF] & (keyed ? keyed_mask(o) : 0xFFu);
            if (!keyed || t) *out = static_cast<uint16_t>(entries[(base | t) & 0x1FFF] >> 16);
            ++out;
            au += static_cast<uint32_t>(su), av += static_cast<uint32_t>(sv);
        }
        bu = nu, bv = nv;
    }
}

// The registers and the x87 stack are set afresh for each call because a span overwrites them; the
// set-up expects the bias beneath its own values.
void guest_span(uint32_t va, uint32_t dest) {
    GuestContext& g = guest();
    g.fpu_depth = 0;
    fpu_load(BIAS);
    guest_push32(DUMMY_RETURN_ADDRESS);
    g.ebx = FIRST_X, g.ecx = COUNT, g.edi = dest, g.ebp = RECORD;
    if (va == 0x48A940)
        raster_span_perspective_stepped();
    else if (va == 0x48B950)
        raster_span_perspective_256();
    else
        raster_span_perspective();
}

bool rows_agree(uint32_t dest) {
    for (int i = 0; i < COUNT; ++i)
        if (read_u16(dest + 2 * i) != host_row[i]) return false;
    return true;
}

// The keyed span over the same texture with every other texel cleared.
void keyed_texture(bool on) {
    // Only guest memory changes; the host loop masks its own full copy. Each benchmark calls this
    // first, so no texture carries over from the one before.
    for (uint32_t i = 0; i < texels.size(); ++i) write_u8(TEXTURE + i, static_cast<uint8_t>(texels[i] & (on ? keyed_mask(i) : 0xFFu)));
}

void lifted(benchmark::State& state, uint32_t va, uint32_t dest) {
    const bool keyed = va == 0x48CE80;
    keyed_texture(keyed);
    for (auto _ : state) guest_span(va, dest);
    // Both rows are cleared because the keyed span skips texels of 0, and old pixels there would
    // upset the comparison. This check runs outside the timed loop.
    std::fill(host_row.begin(), host_row.end(), 0);
    for (int i = 0; i < COUNT; ++i) write_u16(dest + 2 * i, 0);
    guest_span(va, dest);
    host_span(va == 0x48B950, keyed);
    if (!rows_agree(dest)) state.SkipWithError("the lifted row differs from the host loop's");
}

void host(benchmark::State& state, uint32_t va, uint32_t dest) {
    const bool keyed = va == 0x48CE80;
    keyed_texture(keyed);
    for (auto _ : state) {
        host_span(va == 0x48B950, keyed);
        // Keeps the compiler from dropping the row writes, which nothing reads inside the timed
        // loop.
        benchmark::DoNotOptimize(host_row.data());
        benchmark::ClobberMemory();
    }
    std::fill(host_row.begin(), host_row.end(), 0);
    host_span(va == 0x48B950, keyed);
    for (int i = 0; i < COUNT; ++i) write_u16(dest + 2 * i, 0);
    guest_span(va, dest);
    if (!rows_agree(dest)) state.SkipWithError("the host loop's row differs from the lifted one");
}

void BM_Lifted_Stepped(benchmark::State& s) { lifted(s, 0x48A940, ROW); }
void BM_Host_Stepped(benchmark::State& s) { host(s, 0x48A940, ROW); }
// 0x802 makes the address 2 modulo 4, the misaligned start, and keeps this row clear of the
// aligned one, which is 0x500 bytes long.
void BM_Lifted_SteppedOffset(benchmark::State& s) { lifted(s, 0x48A940, ROW + 0x802); }
void BM_Host_SteppedOffset(benchmark::State& s) { host(s, 0x48A940, ROW + 0x802); }
void BM_Lifted_Wrapped(benchmark::State& s) { lifted(s, 0x48B950, ROW); }
void BM_Host_Wrapped(benchmark::State& s) { host(s, 0x48B950, ROW); }
void BM_Lifted_Keyed(benchmark::State& s) { lifted(s, 0x48CE80, ROW); }
void BM_Host_Keyed(benchmark::State& s) { host(s, 0x48CE80, ROW); }
BENCHMARK(BM_Lifted_Stepped);
BENCHMARK(BM_Host_Stepped);
BENCHMARK(BM_Lifted_SteppedOffset);
BENCHMARK(BM_Host_SteppedOffset);
BENCHMARK(BM_Lifted_Wrapped);
BENCHMARK(BM_Host_Wrapped);
BENCHMARK(BM_Lifted_Keyed);
BENCHMARK(BM_Host_Keyed);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    plant();
    TimeKeepingReporter reporter;
    const int status = run_checked(reporter);
    if (!reporter.listed()) {
        std::printf("\nlifted / host, ns per %d-pixel span:\n", COUNT);
        // These names are the suffixes shared by the BM_Lifted_ and BM_Host_ functions; a new pair
        // needs its suffix added here.
        print_lifted_host_ratios(reporter, {"Stepped", "SteppedOffset", "Wrapped", "Keyed"});
    }
    benchmark::Shutdown();
    return status;
}
