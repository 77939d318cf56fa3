// The translucent spans on a 640-pixel span through raster_draw_row (the
// perspective one at both alignments), against host-native loops of the same
// walk, look-up and masked average into a second row; each pair checks that
// both rows agree before it reports.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "game/raster/raster.h"
#include "game/raster/spans_translucent/tests/translucent_model.h"
#include "runtime/memory/arena.h"
#include "runtime/startup/image_loader.h"
#include "tests/bench_times.h"

namespace {

namespace tm = translucent_model;

constexpr uint32_t DATA = 0x1000000;
// The page starts 0x8000 above DATA because the colour table fills the 0x8000 bytes directly below
// it, and its 0x10000 texels end at DATA + 0x18000, well short of the list.
constexpr uint32_t PAGE = DATA + 0x8000, LIST = DATA + 0x40000, RECORDS = DATA + 0x41000;
constexpr uint32_t ROW = DATA + 0x50000, HOST_ROW = DATA + 0x52000;
constexpr int32_t WIDTH = 640;
constexpr int32_t KIND_AFFINE = 5, KIND_PERSPECTIVE = 6;
constexpr uint32_t AFFINE_RECORD = RECORDS, PERSPECTIVE_RECORD = RECORDS + 0x60;
// This is 1.5 * 2^52, which a float holds exactly, so the cast in plant loses nothing.
constexpr double BIAS = 6755399441055744.0;

// Read as 16.16, u runs from about 10.2 to 240.7 over 640 pixels and v from about 5.1 to 166.6, so
// neither leaves the 256 by 256 page.
const tm::Affine AFFINE{.origin_x = 0, .palette = 4, .u = 0x000A3456, .v = 0x00051234, .du = 0x5C37, .dv = 0x40A1,
                        .page = PAGE};
tm::Perspective perspective_record() {
    // u from 10 to 240 texels, v from 5 to 180, 1/z from 0.9 to 0.2 over 660 pixels.
    tm::Perspective p{.origin_x = 0, .palette = 4, .page = PAGE};
    const float wa = 0.9f, wb = 0.2f, ua = 10.3f, ub = 240.1f, va = 5.7f, vb = 180.3f;
    // Only 1/z, u/z and v/z are linear across the row, so the gradients are taken between
    // products. At pixel 660, u/z is 240.1 * 0.2 = 48.02, and dividing by 0.2 gives back 240.1.
    p.wx = (wb - wa) / 660.0f;
    p.ux = (ub * wb - ua * wa) / 660.0f;
    p.vx = (vb * wb - va * wa) / 660.0f;
    p.w0 = wa;
    p.u0 = ua * wa;
    p.v0 = va * wa;
    // The span divides once per 16 pixels, so the record also carries each gradient times 16.
    p.w16 = 16.0f * p.wx;
    p.du16 = 16.0f * p.ux;
    p.dv16 = 16.0f * p.vx;
    return p;
}
const tm::Perspective PERSPECTIVE = perspective_record();
tm::Tables tables;

void plant() {
    arena_reserve(ARENA_SIZE);
    arena_reset_for_tests();
    guest() = GUEST_CONTEXT_TEMPLATE;
    lifted_table_finalize();
    init_main_thread();
    // This page holds the row base at 0x4C2970 and the span table at 0x4C29B0, both written later.
    arena_commit(0x4C2000, 0x1000);
    arena_commit(DATA, 0x60000);
    raster_x87_constant.set(static_cast<float>(BIAS));
    raster_reciprocal_numerator.set(65536.0f);
    // The model gets the same constants and run tables as the guest globals; a difference here
    // could make the rows disagree.
    tables.bias = BIAS;
    tables.numerator = 65536.0f;
    for (uint32_t k = 0; k <= 16; ++k) {
        tables.fraction[k] = static_cast<float>(k) / 16.0f;
        // Entry 0 is set to 0 to avoid dividing by zero; entry 4, for example, is 0.25.
        tables.reciprocal[k] = k ? 1.0f / static_cast<float>(k) : 0.0f;
        write_f32(RASTER_RUN_FRACTION + 4 * k, tables.fraction[k]);
        write_f32(RASTER_RUN_RECIPROCAL + 4 * k, tables.reciprocal[k]);
    }
    // Each colour sits in the upper half of its dword with the lower half zero, because the pair
    // blend shifts one entry down by 16 and ORs the other in. Entry 1 is 0x377C0000.
    for (uint32_t n = 0; n < 0x2000; ++n) write_u32(PAGE - 0x8000 + 4 * n, ((n * 0x2F3Bu + 0x841u) & 0xFFFFu) << 16);
    // 256 * 37 is a multiple of 256, so without the i >> 8 term every texture row would be the
    // same.
    for (uint32_t i = 0; i < 0x10000; ++i) write_u8(PAGE + i, static_cast<uint8_t>(i * 37u + (i >> 8) * 11u));
    write_u32(RASTER_SPAN_TABLE - 4, 0x486A09);  // kind -1: the walk's end
    write_u32(RASTER_SPAN_TABLE + 4 * KIND_AFFINE, 0x48DDA0);
    write_u32(RASTER_SPAN_TABLE + 4 * KIND_PERSPECTIVE, 0x48E0E0);
    write_u32(AFFINE_RECORD + SURFACE_REFERENCE_COLUMN, static_cast<uint32_t>(AFFINE.origin_x));
    write_u8(AFFINE_RECORD + SURFACE_PALETTE_ROW, AFFINE.palette);
    write_u32(AFFINE_RECORD + SURFACE_U, static_cast<uint32_t>(AFFINE.u));
    write_u32(AFFINE_RECORD + SURFACE_V, static_cast<uint32_t>(AFFINE.v));
    write_u32(AFFINE_RECORD + SURFACE_DU, static_cast<uint32_t>(AFFINE.du));
    write_u32(AFFINE_RECORD + SURFACE_DV, static_cast<uint32_t>(AFFINE.dv));
    write_u32(AFFINE_RECORD + SURFACE_TEXTURE_PAGE, PAGE);
    const tm::Perspective& p = PERSPECTIVE;
    const uint32_t r = PERSPECTIVE_RECORD;
    write_u32(r + SURFACE_REFERENCE_COLUMN, static_cast<uint32_t>(p.origin_x));
    write_f32(r + SURFACE_W, p.w0);
    write_f32(r + SURFACE_DW, p.wx);
    write_u8(r + SURFACE_PALETTE_ROW, p.palette);
    // These offsets hold floats already multiplied by 1/z here, where the affine record holds
    // integers.
    write_f32(r + SURFACE_U, p.u0);
    write_f32(r + SURFACE_V, p.v0);
    write_f32(r + SURFACE_DU, p.ux);
    write_f32(r + SURFACE_DV, p.vx);
    write_u32(r + SURFACE_TEXTURE_PAGE, PAGE);
    write_f32(r + SURFACE_DW16, p.w16);
    write_f32(r + SURFACE_DU16, p.du16);
    write_f32(r + SURFACE_DV16, p.dv16);
}

uint16_t row_pattern(uint32_t column) { return static_cast<uint16_t>(0x1357 + column * 0x9E37u); }
void fill_rows() {
    // The two extra pixels lie outside the span: columns 640 and 641 for start 0, columns 0 and
    // 641 for start 1. rows_agree compares them too, so a stray write there shows up.
    for (uint32_t c = 0; c < WIDTH + 2; ++c) {
        write_u16(ROW + 2 * c, row_pattern(c));
        write_u16(HOST_ROW + 2 * c, row_pattern(c));
    }
}

// One span of `kind` from column start over WIDTH pixels: the list's
// terminator, then the span's node, walked by raster_draw_row.
void lifted_span(int32_t kind, int32_t start) {
    GuestContext& g = guest();
    const uint32_t record = kind == KIND_AFFINE ? AFFINE_RECORD : PERSPECTIVE_RECORD;
    write_u32(LIST + 0, 1);
    write_u32(LIST + 4, 0);
    // Kind -1 wraps to the table entry just below kind 0, which plant points at the walk's end.
    write_u32(LIST + 8, 0xFFFFFFFFu);
    write_u32(LIST + 16, static_cast<uint32_t>(start + WIDTH));
    write_u32(LIST + 20, static_cast<uint32_t>(start));
    write_u32(LIST + 24, static_cast<uint32_t>(kind));
    write_u32(LIST + 28, record);
    raster_row_base.set(ROW);
    // Restoring esp afterwards keeps the guest stack level from one iteration to the next,
    // whatever the walk has popped.
    const uint32_t esp = g.esp;
    guest_push32(LIST + 16);
    guest_push32(ROW);
    guest_push32(0xDEAD0000u);
    raster_draw_row();
    g.esp = esp;
}

void host_span(int32_t kind, int32_t start) {
    uint16_t* row = reinterpret_cast<uint16_t*>(guest_ptr(HOST_ROW)) + start;
    // Parity comes from the guest address, as in the lifted span's edi & 2 test: start 1 gives
    // 0x1052002, which is odd. ROW and HOST_ROW are both dword-aligned, so one start gives both
    // sides the same parity.
    const bool odd = ((HOST_ROW + 2 * static_cast<uint32_t>(start)) & 2u) != 0;
    if (kind == KIND_AFFINE)
        tm::affine(AFFINE, 0, start, WIDTH, odd, row);
    else
        tm::perspective(PERSPECTIVE, tables, 0, start, WIDTH, odd, row);
}

bool rows_agree() { return std::memcmp(guest_ptr(ROW), guest_ptr(HOST_ROW), 2 * (WIDTH + 2)) == 0; }

void run_lifted(benchmark::State& s, int32_t kind, int32_t start) {
    // The row is not refilled between iterations, so each pass blends over the previous result and
    // no refill is timed.
    for (auto _ : s) {
        lifted_span(kind, start);
        benchmark::ClobberMemory();
    }
}
void run_host(benchmark::State& s, int32_t kind, int32_t start) {
    for (auto _ : s) {
        host_span(kind, start);
        // Makes the compiler assume memory is read here, so it cannot drop the row's stores.
        benchmark::ClobberMemory();
    }
}

void BM_Lifted_Affine(benchmark::State& s) { run_lifted(s, KIND_AFFINE, 0); }
void BM_Host_Affine(benchmark::State& s) { run_host(s, KIND_AFFINE, 0); }
void BM_Lifted_PerspectiveEven(benchmark::State& s) { run_lifted(s, KIND_PERSPECTIVE, 0); }
void BM_Host_PerspectiveEven(benchmark::State& s) { run_host(s, KIND_PERSPECTIVE, 0); }
// Start 1 puts the first pixel on the upper half of a dword, which selects the path with a lone
// pixel at each end of a block.
void BM_Lifted_PerspectiveOdd(benchmark::State& s) { run_lifted(s, KIND_PERSPECTIVE, 1); }
void BM_Host_PerspectiveOdd(benchmark::State& s) { run_host(s, KIND_PERSPECTIVE, 1); }
BENCHMARK(BM_Lifted_Affine);
BENCHMARK(BM_Host_Affine);
BENCHMARK(BM_Lifted_PerspectiveEven);
BENCHMARK(BM_Host_PerspectiveEven);
BENCHMARK(BM_Lifted_PerspectiveOdd);
BENCHMARK(BM_Host_PerspectiveOdd);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    plant();
    fill_rows();
    // One pass of each, both rows compared, before any timing.
    struct Pair {
        const char* name;
        int32_t kind, start;
    };
    // The names repeat the suffixes of the BM_Lifted_ and BM_Host_ functions and are passed to the
    // ratio printer, so keep them in step.
    const Pair pairs[] = {{"Affine", KIND_AFFINE, 0}, {"PerspectiveEven", KIND_PERSPECTIVE, 0}, {"PerspectiveOdd", KIND_PERSPECTIVE, 1}};
    bool agree = true;
    for (const Pair& p : pairs) {
        // The blend reads the destination, so both rows must start equal again after the previous
        // pair has drawn on them.
        fill_rows();
        lifted_span(p.kind, p.start);
        host_span(p.kind, p.start);
        if (!rows_agree()) {
            std::printf("%s: the lifted row and the host row differ\n", p.name);
            agree = false;
        }
    }
    // All pairs are checked before giving up, so one run names every mismatch, and nothing is
    // timed when any pair differs.
    if (!agree) return 1;
    TimeKeepingReporter reporter;
    const int status = run_checked(reporter);
    if (!reporter.listed()) {
        std::printf("\nlifted / host, ns per %d-pixel span:\n", WIDTH);
        std::vector<std::string> names;
        for (const Pair& p : pairs) names.push_back(p.name);
        print_lifted_host_ratios(reporter, names);
    }
    benchmark::Shutdown();
    return status;
}
