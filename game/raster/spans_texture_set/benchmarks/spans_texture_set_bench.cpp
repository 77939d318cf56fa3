// The shaded perspective span on a 640-pixel span at both alignments,
// against a host loop of the same formulas (a division per 16 pixels, the
// 8-bit walk, the table look-up and pair stores) into a second row. Each
// pair checks that both rows agree before it reports.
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

// Times the lifted shaded perspective span against a plain C++ loop on the same 640-pixel row.
// plant() fills the guest arena and the host vectors with the same texels and shading entries, so
// it must run before any benchmark. guest_span() sets up registers and the x87 stack and draws
// into guest memory, while host_span() computes the same formulas into host_row. lifted() and
// host() each time one side, then redraw both into cleared rows and report an error if a pixel
// differs.
constexpr uint32_t SHADING = 0x1000000, TEXTURE = SHADING + 0x8000;
constexpr uint32_t ROW = 0x1040000, RECORD = 0x1042000;
constexpr int32_t COUNT = 640, FIRST_X = 0;
constexpr double BIAS = 6755399441055744.0, K = 65536.0;
constexpr float W = 1.1f, DW = -0.0007f, U = 22.3f, V = 17.9f, DU = 0.11f, DV = 0.07f;

std::vector<uint8_t> texels(0x20000);
std::vector<uint32_t> entries(0x2000);
std::vector<uint16_t> host_row(COUNT + 2);

// Adding BIAS, which is 1.5 x 2^52, leaves the sum's rounded integer in the double's low 32 bits.
// With K = 65536, a coordinate of 1.25 becomes 81920, or 0x14000 in 16.16.
uint32_t low(double d) { return static_cast<uint32_t>(std::bit_cast<uint64_t>(d)); }
int32_t sar(uint32_t x, int n) { return static_cast<int32_t>(x) >> n; }

void plant() {
    arena_reserve(ARENA_SIZE);
    arena_reset_for_tests();
    guest() = GUEST_CONTEXT_TEMPLATE;
    lifted_table_finalize();
    init_main_thread();
    arena_commit(0x4C2000, 0x1000);
    arena_commit(SHADING, 0x50000);
    raster_x87_constant.set(static_cast<float>(BIAS));
    raster_reciprocal_numerator.set(static_cast<float>(K));
    shaded_x_scale.set(1.0f / 4096);
    for (int k = 0; k <= 16; ++k) {
        write_f32(RASTER_RUN_FRACTION + 4 * k, static_cast<float>(k / 16.0));
        // Entry 0 is written as zero because 1.0 / 0 has no finite value; this 640-pixel span uses
        // entry 16.
        write_f32(RASTER_RUN_RECIPROCAL + 4 * k, k ? static_cast<float>(1.0 / k) : 0.0f);
    }
    for (uint32_t i = 0; i < texels.size(); ++i) write_u8(TEXTURE + i, texels[i] = static_cast<uint8_t>(i * 131 + (i >> 8) * 7));
    // The final shift clears each entry's lower half, which lets two entries be ORed into a pixel
    // pair without disturbing each other.
    for (uint32_t i = 0; i < entries.size(); ++i) write_u32(SHADING + 4 * i, entries[i] = (i * 2654435761u >> 13) << 16);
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
    // This row must match the 5u << 8 index base in host_span().
    write_u8(RECORD + SURFACE_PALETTE_ROW, 5);
    write_u32(RECORD + SURFACE_TEXTURE_PAGE, TEXTURE);
    raster_colour_index.set(0);
}

// The host loop: boundaries every 16 pixels, the last 16 from the tables'
// entry 16, 8-bit positions over 256-texel rows between.
void host_span() {
    // The prestep runs from the reference column to the first pixel: (4096 - 1234) / 4096, about
    // 0.699 of a pixel.
    const double d = static_cast<double>(4096 - 1234) * static_cast<double>(1.0f / 4096);
    double w = static_cast<double>(DW) * d + W, u = static_cast<double>(DU) * d + U, v = static_cast<double>(DV) * d + V;
    const double w16 = static_cast<float>(16 * DW), u16 = static_cast<float>(16 * DU), v16 = static_cast<float>(16 * DV);
    double z = K / w;
    uint32_t bu = low(u * z + BIAS), bv = low(v * z + BIAS);
    const uint32_t base = 5u << 8;
    uint16_t* out = host_row.data();
    for (int p = 0; p < COUNT; p += 16) {
        uint32_t nu, nv;
        int32_t su, sv;
        // Blocks at 0 to 608 take this branch. The one at 624 ends exactly at COUNT and is drawn
        // as the closing run, which has its own step formula.
        if (p + 16 < COUNT) {
            v += v16, w += w16, u += u16;
            z = K / w;
            nu = low(u * z + BIAS), nv = low(v * z + BIAS);
            // Four bits of the shift divide by 16 pixels and eight reduce 16.16 to 8 fraction
            // bits. The unsigned subtraction wraps, and sar restores the sign.
            su = sar(nu - bu, 12), sv = sar(nv - bv, 12);
        } else {
            const double z1 = K / (w + w16 * 1.0);
            // The far end stays unrounded here, but the start subtracted from it is the rounded
            // boundary, so this step can differ from the one a difference of two boundaries gives.
            su = sar(low(((u + u16 * 1.0) * z1 - static_cast<int32_t>(bu)) * (1.0 / 16) + BIAS), 8);
            sv = sar(low(((v + v16 * 1.0) * z1 - static_cast<int32_t>(bv)) * (1.0 / 16) + BIAS), 8);
            nu = bu, nv = bv;
        }
        uint32_t au = static_cast<uint32_t>(sar(bu, 8)), av = static_cast<uint32_t>(sar(bv, 8));
        uint32_t e[16];
        for (int i = 0; i < 16; ++i) {
            const uint32_t o = 256u * static_cast<uint32_t>(sar(av, 8)) + static_cast<uint32_t>(sar(au, 8));
            e[i] = entries[(base | texels[o & 0x1FFFF]) & 0x1FFF];
            au += static_cast<uint32_t>(su), av += static_cast<uint32_t>(sv);
        }
        for (int j = 0; j < 8; ++j) {
            // The left pixel takes the first entry's upper half and the right pixel the second's.
            // A nonzero lower half in the second entry would leak into the left pixel.
            const uint32_t pair = (e[2 * j] >> 16) | e[2 * j + 1];
            out[2 * j] = static_cast<uint16_t>(pair), out[2 * j + 1] = static_cast<uint16_t>(pair >> 16);
        }
        out += 16;
        bu = nu, bv = nv;
    }
}

void guest_span(uint32_t dest) {
    GuestContext& g = guest();
    // The depth is reset on each call so that the bias is alone on the stack, as the span's
    // protocol requires.
    g.fpu_depth = 0;
    fpu_load(BIAS);
    guest_push32(DUMMY_RETURN_ADDRESS);
    g.ebx = FIRST_X, g.ecx = COUNT, g.edi = dest, g.ebp = RECORD;
    raster_span_perspective_shaded();
}

bool rows_agree(uint32_t dest) {
    for (int i = 0; i < COUNT; ++i)
        if (read_u16(dest + 2 * i) != host_row[i]) return false;
    return true;
}

void lifted(benchmark::State& state, uint32_t dest) {
    for (auto _ : state) guest_span(dest);
    // Both rows are cleared after the timing, so pixels left from the timed passes cannot make the
    // comparison succeed.
    std::fill(host_row.begin(), host_row.end(), 0);
    for (int i = 0; i < COUNT; ++i) write_u16(dest + 2 * i, 0);
    guest_span(dest);
    host_span();
    if (!rows_agree(dest)) state.SkipWithError("the lifted row differs from the host loop's");
}

void host(benchmark::State& state, uint32_t dest) {
    for (auto _ : state) {
        host_span();
        benchmark::DoNotOptimize(host_row.data());
        benchmark::ClobberMemory();
    }
    std::fill(host_row.begin(), host_row.end(), 0);
    host_span();
    for (int i = 0; i < COUNT; ++i) write_u16(dest + 2 * i, 0);
    guest_span(dest);
    if (!rows_agree(dest)) state.SkipWithError("the host loop's row differs from the lifted one");
}

// The entries' lower halves are zero, so both alignments show the same row.
void BM_Lifted_Shaded(benchmark::State& s) { lifted(s, ROW); }
void BM_Host_Shaded(benchmark::State& s) { host(s, ROW); }
// The extra 0x802 sets bit 1 of the first pixel's address, which selects the span's offset store
// layout.
void BM_Lifted_ShadedOffset(benchmark::State& s) { lifted(s, ROW + 0x802); }
void BM_Host_ShadedOffset(benchmark::State& s) { host(s, ROW + 0x802); }
BENCHMARK(BM_Lifted_Shaded);
BENCHMARK(BM_Host_Shaded);
BENCHMARK(BM_Lifted_ShadedOffset);
BENCHMARK(BM_Host_ShadedOffset);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    plant();
    TimeKeepingReporter reporter;
    const int status = run_checked(reporter);
    if (!reporter.listed()) {
        std::printf("\nlifted / host, ns per %d-pixel span:\n", COUNT);
        print_lifted_host_ratios(reporter, {"Shaded", "ShadedOffset"});
    }
    benchmark::Shutdown();
    return status;
}
