// The row walk over a 640-pixel row of eight 80-pixel spans, affinely
// textured and colour-keyed (half of the texture's texels 0), each against a
// host loop of the same 16.16 walk, colour look-up and zero test into a
// second row. Each pair checks that both rows agree before it reports.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "game/raster/span_walk/span_walk.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/memory/arena.h"
#include "runtime/startup/image_loader.h"
#include "tests/bench_times.h"

namespace {

constexpr uint32_t DATA = 0x1000000;
// The colour table's 0x2000 dwords fill the 0x8000 bytes up to the texture page, and the page's
// 0x10000 bytes end below the list.
constexpr uint32_t COLOURS = DATA, PAGE = DATA + 0x8000;
constexpr uint32_t LIST = DATA + 0x20000, RECORDS = DATA + 0x21000, ROW = DATA + 0x22000;
constexpr int32_t WIDTH = 640, SPANS = 8, SPAN_PIXELS = 80;
constexpr int32_t TEXTURED_KIND = 5, KEYED_KIND = 6;
constexpr uint8_t PALETTE = 3;

struct Span {
    int32_t start, u, v, du, dv;
};
// The guest's records and the host loop are both fed from these spans, so the two rows can differ
// only in how they are drawn.
Span spans[SPANS];
std::vector<uint16_t> host_row(WIDTH);
std::vector<uint8_t> texels(0x10000);
std::vector<uint32_t> colours(0x2000);

// Runs once, before the benchmarks. The tables, texture and colours it writes are shared by all
// four; only the span list and the rows are set again for each.
void plant() {
    arena_reserve(ARENA_SIZE);
    arena_reset_for_tests();
    guest() = GUEST_CONTEXT_TEMPLATE;
    lifted_table_finalize();
    init_main_thread();
    arena_commit(0x4C2000, 0x2000);
    arena_commit(DATA, 0x30000);
    raster_x87_constant.set(12582912.0f);
    static constexpr uint32_t members[16] = {0x48CB16, 0x48CDCC, 0x48CD8D, 0x48CD5D, 0x48CD1E, 0x48CCEE,
                                             0x48CCBE, 0x48CC9D, 0x48CC5D, 0x48CC2C, 0x48CBFB, 0x48CBD9,
                                             0x48CBA8, 0x48CB86, 0x48CB64, 0x48CB51};
    for (uint32_t m = 0; m < 16; ++m) write_u32(RASTER_PATTERN_A_TABLE + 4 * m, members[m]);
    write_u32(RASTER_PATTERN_A_TABLE + 4 * 16, 0x48CE0B);
    write_u32(RASTER_GROUP_EXIT_INDEX, 16);
    // Kind -1 indexes the dword just before the table. The terminator's routine goes there, and
    // without it the walk would have nothing to end it.
    write_u32(RASTER_SPAN_TABLE - 4, 0x486A09);
    write_u32(RASTER_SPAN_TABLE + 4 * TEXTURED_KIND, 0x48A690);
    write_u32(RASTER_SPAN_TABLE + 4 * KEYED_KIND, 0x48C810);
    uint32_t seed = 12345;
    for (uint32_t i = 0; i < 0x10000; ++i) {
        seed = seed * 1103515245u + 12345u;
        const uint8_t t = static_cast<uint8_t>(seed >> 16);
        // Bit 30 decides whether a texel is the transparent 0. The others get their lowest bit
        // set, so they cannot become 0 by chance.
        texels[i] = (seed >> 30) & 1 ? 0 : static_cast<uint8_t>(t | 1);
        write_u8(PAGE + i, texels[i]);
    }
    for (uint32_t n = 0; n < 0x2000; ++n) {
        // The pixel colour sits in the upper half of the entry. The palette row in use, entries
        // 768 to 1023, gives 12032 to 15347, never 0, so a drawn pixel cannot be mistaken for a
        // cleared one.
        colours[n] = (0x0800u + n * 13u) << 16;
        write_u32(COLOURS + 4 * n, colours[n]);
    }
    // Each span has its own start and slope. The step in u falls from 0x13300 to 0x4500 while the
    // step in v rises from 0x4500 to 0xBC00, and neither coordinate reaches 256.
    raster_colour_index.set(0);
    // Fractions with a zero low byte, so that the keyed tail's 8-bit steps
    // walk the same texels as 16.16.
    for (int32_t s = 0; s < SPANS; ++s)
        spans[s] = {s * SPAN_PIXELS, (10 + 17 * s) << 16 | 0x3300, (40 + 9 * s) << 16 | 0x8100,
                    0x13300 - 0x2200 * s, 0x04500 + 0x1100 * s};
}

void build_list(int32_t kind) {
    // The terminator is given the extent 0 to 1 because the walk skips nodes whose end is not
    // above their start; an empty one would be passed over and the walk would run on below the
    // list.
    write_u32(LIST + 0, 1);
    write_u32(LIST + 4, 0);
    write_u32(LIST + 8, 0xFFFFFFFFu);
    for (int32_t s = 0; s < SPANS; ++s) {
        // Nodes follow the terminator in ascending order, 16 bytes apart, and the walk goes
        // through them backwards from the last.
        const uint32_t node = LIST + 16 * static_cast<uint32_t>(s + 1), r = RECORDS + 0x60 * static_cast<uint32_t>(s);
        write_u32(node + 0, static_cast<uint32_t>(spans[s].start + SPAN_PIXELS));
        write_u32(node + 4, static_cast<uint32_t>(spans[s].start));
        write_u32(node + 8, static_cast<uint32_t>(kind));
        write_u32(node + 12, r);
        // The reference column is the span's start times 4096, so the span at 80 gets 0x50000.
        write_u32(r + SURFACE_REFERENCE_COLUMN, static_cast<uint32_t>(spans[s].start) << 12);
        write_u8(r + SURFACE_PALETTE_ROW, PALETTE);
        write_u32(r + SURFACE_U, static_cast<uint32_t>(spans[s].u));
        write_u32(r + SURFACE_V, static_cast<uint32_t>(spans[s].v));
        write_u32(r + SURFACE_DU, static_cast<uint32_t>(spans[s].du));
        write_u32(r + SURFACE_DV, static_cast<uint32_t>(spans[s].dv));
        write_u32(r + SURFACE_TEXTURE_PAGE, PAGE);
    }
    // The keyed span adds these lower words; the textured span leaves its du fraction there.
    write_u16(0x4C2B18, 0);
    write_u16(0x4C2B1C, 0);
}

void guest_row() {
    GuestContext& g = guest();
    // Arguments go on from last to first: the last node, then the row address, then the return
    // address. The walk's return takes off only the return address, so the 8 argument bytes are
    // dropped here.
    guest_push32(LIST + 16 * SPANS);
    guest_push32(ROW);
    guest_push32(DUMMY_RETURN_ADDRESS);
    raster_draw_row();
    g.esp += 8;
}

void host_pass(bool keyed) {
    for (const Span& s : spans) {
        // Unsigned arithmetic lets the coordinates wrap without signed overflow; the casts back to
        // signed make the shift keep the sign.
        uint32_t u = static_cast<uint32_t>(s.u), v = static_cast<uint32_t>(s.v);
        for (int32_t k = 0; k < SPAN_PIXELS; ++k) {
            const uint8_t t = texels[(256 * (static_cast<int32_t>(v) >> 16) + (static_cast<int32_t>(u) >> 16)) & 0xFFFF];
            // A skipped texel leaves the row's old pixel in place, as a keyed span must.
            if (!keyed || t != 0) host_row[static_cast<size_t>(s.start + k)] = static_cast<uint16_t>(colours[PALETTE * 256u + t] >> 16);
            u += static_cast<uint32_t>(s.du);
            v += static_cast<uint32_t>(s.dv);
        }
    }
}

bool rows_agree() {
    for (int32_t x = 0; x < WIDTH; ++x)
        if (read_u16(ROW + 2 * static_cast<uint32_t>(x)) != host_row[static_cast<size_t>(x)]) return false;
    return true;
}

// Keyed passes leave pixels untouched where the texel is 0, so both rows must start out equal for
// the comparison to mean anything.
void clear_rows() {
    std::memset(guest_ptr(ROW), 0, 2 * WIDTH);
    std::fill(host_row.begin(), host_row.end(), 0);
}

void lifted(benchmark::State& state, bool keyed) {
    build_list(keyed ? KEYED_KIND : TEXTURED_KIND);
    clear_rows();
    for (auto _ : state) guest_row();
    // One untimed host pass is enough for the check, since every repetition draws the same pixels
    // from the same spans.
    host_pass(keyed);
    spoil_for_test(keyed ? "BM_Lifted_Keyed" : "BM_Lifted_Textured", guest_ptr(ROW));
    if (!rows_agree()) state.SkipWithError("the walk's row differs from the host loop's");
}

void host(benchmark::State& state, bool keyed) {
    build_list(keyed ? KEYED_KIND : TEXTURED_KIND);
    clear_rows();
    for (auto _ : state) {
        host_pass(keyed);
        // This and the memory clobber keep the compiler from dropping stores whose results the
        // loop itself does not read.
        benchmark::DoNotOptimize(host_row.data());
        benchmark::ClobberMemory();
    }
    guest_row();
    if (!rows_agree()) state.SkipWithError("the host loop's row differs from the walk's");
}

void BM_Lifted_Textured(benchmark::State& s) { lifted(s, false); }
void BM_Host_Textured(benchmark::State& s) { host(s, false); }
void BM_Lifted_Keyed(benchmark::State& s) { lifted(s, true); }
void BM_Host_Keyed(benchmark::State& s) { host(s, true); }
BENCHMARK(BM_Lifted_Textured);
BENCHMARK(BM_Host_Textured);
BENCHMARK(BM_Lifted_Keyed);
BENCHMARK(BM_Host_Keyed);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    plant();
    TimeKeepingReporter reporter;
    const int status = run_checked(reporter);
    if (!reporter.listed()) {
        std::printf("\nlifted / host, one 640-pixel row of eight 80-pixel spans:\n");
        // The names are the endings shared by each BM_Lifted_ and BM_Host_ pair, so they must
        // change together with the functions.
        print_lifted_host_ratios(reporter, {"Textured", "Keyed"});
    }
    benchmark::Shutdown();
    return status;
}
