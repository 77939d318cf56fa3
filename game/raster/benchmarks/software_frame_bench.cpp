// One composed 640 x 480 frame of the software renderer's busiest loads, in
// the order a frame runs them: the perspective set-up (A3) of a strip of
// 2,000 textured faces sharing 4,001 edges with their corner lights, the
// edge lists' filing (edge_setup_b3) of a block of 4,000 edges, the row
// renderer's span lists over 300 polygon nodes, and a full screen of
// perspective shaded rows through draw_row_spans, each row its own surface.
// The frame's picture is checked before and after the timed frames: every
// row against a host loop of the span's formulas, and the hash of
// everything the frame wrote (pixels, edge records, lights, filed rows)
// against the fixture. Prints ms per frame against the 16.7 ms of a 60 Hz
// frame and the 4 ms goal, and each stage's time in those same frames (a
// steady clock around each stage's calls in the frame's own loop) with its
// share of the stages' sum and of the frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/engine3d/engine3d.h"
#include "game/raster/lists/benchmarks/edge_block.h"
#include "game/engine3d/row_renderer/benchmarks/polygon_nodes.h"
#include "game/raster/raster.h"
#include "game/raster/rows/benchmarks/span_textures.h"
#include "game/raster/setups/benchmarks/textured_strip.h"
#include "game/raster/setups/setups.h"
#include "game/render/render.h"
#include "runtime/memory/arena.h"
#include "runtime/cpu/bridges.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/memory/guest_vm.h"
#include "runtime/startup/image_loader.h"
#include "runtime/cpu/import_slots.h"
#include "tests/bench_times.h"

namespace {

constexpr int32_t WIDTH = 640, HEIGHT = 480;
constexpr double BUDGET_MS = 16.7, GOAL_MS = 4.0;

// The scene block first: the heap's segments come from the VM window,
// which starts there.
constexpr uint32_t SCENE_BLOCK = 0x1000000, SCENE_BLOCK_SIZE = 0x100000;
constexpr uint32_t SETUP_DATA = 0x2000000;                                          // the strip
constexpr uint32_t LIST_DATA = 0x2200000, LIST_FRAME = 0x2400000, LIST_END = 0x2500000;  // the edge block
constexpr uint32_t NODE_EDGES = 0x2600000;                                          // the polygon nodes
constexpr uint32_t SPAN_DATA = 0x2800000;                                           // surfaces, lists, shades
constexpr uint32_t TARGET = 0x1A000000;

// --- the perspective set-up's strip ----------------------------------------------
constexpr uint32_t NODE = SETUP_DATA + textured_strip::NODE, BLOCK = SETUP_DATA + textured_strip::BLOCK;
constexpr uint32_t EDGES = SETUP_DATA + textured_strip::EDGES, FACES = SETUP_DATA + textured_strip::FACES;
using textured_strip::EDGE_BYTES;
using textured_strip::FACE_BYTES;
using textured_strip::FACE_COUNT;

textured_strip::Strip strip;

uint32_t edge_va(int e) { return EDGES + EDGE_BYTES * static_cast<uint32_t>(e); }
uint32_t face_va(int i) { return FACES + FACE_BYTES * static_cast<uint32_t>(i); }

void plant_strip() {
    strip = textured_strip::build();
    arena_commit(SETUP_DATA, textured_strip::BYTES);
    guest_push32(DUMMY_RETURN_ADDRESS);
    build_half_power_scales();
    setup_a3_x_step_scale.set(4096.0f);
    setup_a3_prestep_factor.set(0.3);
    setup_a3_span_gradient_scale.set(16.0f);
    zigzag_strip::plant_level_thresholds(SETUP_A3_LEVEL_THRESHOLDS, textured_strip::ASCENDING);
    write_i32(BLOCK + BLOCK_TYPE, SETUP_A3_LEVEL_KIND);
    textured_strip::plant(strip, SETUP_DATA);
}

// A frame's fresh strip: no edge set up yet, the corners' lights as lit.
void reset_strip() {
    for (int e = 0; e < strip.edge_count; ++e) write_u32(edge_va(e) + EDGE_SETUP_FLAGS, 0);
    for (int i = 0; i < FACE_COUNT; ++i)
        for (uint32_t k = 0; k < 3; ++k) write_u8(face_va(i) + FACE_CORNER_SHADES + k, strip.faces[i].light[k]);
}

void set_up_strip() {
    GuestContext& g = guest();
    guest_push32(DUMMY_RETURN_ADDRESS);
    g.eax = BLOCK;
    g.edx = NODE;
    polygon_setup_a3();
}

// --- the edge block the lists file -----------------------------------------------
constexpr uint32_t LIST_EDGES = 4000;
constexpr int32_t LIST_ORIGIN = 40, LIST_HEIGHT = 400;
std::vector<uint32_t> list_codes;

void plant_edge_block() {
    arena_commit(LIST_DATA, LIST_END - LIST_DATA);
    for (const edge_block::Planted& p : edge_block::plant(LIST_DATA, LIST_EDGES, LIST_ORIGIN)) list_codes.push_back(p.code);
}

// The block's edges advance in place when filed: a frame starts from the
// planted bytes.
std::vector<uint8_t> pristine_edge_block;

void reset_edge_block() {
    std::memcpy(guest_ptr(LIST_DATA), pristine_edge_block.data(), pristine_edge_block.size());
    uint32_t e = read_u32(LIST_DATA + EDGE_BLOCK_FRAME_EDGES);
    for (uint32_t i = 0; i < LIST_EDGES; ++i, e = read_u32(e + EDGE_NEXT)) write_u32(e + EDGE_SETUP_FLAGS, list_codes[i]);
    std::memset(guest_ptr(ROW_END_HEADS), 0, 3 * ROW_TABLE_BYTES);
}

uint32_t scene_arena_end = 0;

void file_edge_block() {
    view_origin_y.set(LIST_ORIGIN);
    view_height.set(LIST_HEIGHT);
    frame_alloc_next.set(LIST_FRAME);
    arena_end.set(LIST_END);
    GuestContext& g = guest();
    guest_push32(DUMMY_RETURN_ADDRESS);
    g.eax = LIST_DATA;
    sub_00467FFC();  // edge_setup_b3
    arena_end.set(scene_arena_end);
    view_origin_y.set(0);
    view_height.set(HEIGHT);
}

// --- the row renderer's polygon nodes --------------------------------------------
constexpr uint32_t NODES = 300;
constexpr uint32_t STEP_MODE2_A = 0x476BB8;
std::vector<uint8_t> pristine_node_edges, pristine_node_tables;

bool start_scene() {
    if (!polygon_nodes::start_scene(SCENE_BLOCK, SCENE_BLOCK_SIZE, WIDTH, HEIGHT)) return false;
    for (uint32_t i = 0; i <= SPAN_KIND_LAST_INDEX; ++i) write_u32(SPAN_KIND_JUMP_TABLE_A + 4 * i, STEP_MODE2_A);
    scene_arena_end = arena_end.get();
    return true;
}

void file_polygon_nodes() {
    arena_commit(NODE_EDGES, 0x100000);
    polygon_nodes::file(NODE_EDGES, NODES);
    const uint32_t at = NODE_EDGES + polygon_nodes::NODE_BYTES * NODES;
    pristine_node_edges.assign(guest_ptr(NODE_EDGES), guest_ptr(NODE_EDGES) + (at - NODE_EDGES));
    pristine_node_tables.assign(guest_ptr(ROW_END_HEADS), guest_ptr(ROW_END_HEADS) + 3 * ROW_TABLE_BYTES);
}

void reset_polygon_nodes() {
    std::memcpy(guest_ptr(NODE_EDGES), pristine_node_edges.data(), pristine_node_edges.size());
    std::memcpy(guest_ptr(ROW_END_HEADS), pristine_node_tables.data(), pristine_node_tables.size());
    frame_alloc_next.set(arena_next.get());  // the scene pass's reset
}

void render_rows() {
    guest_push32(DUMMY_RETURN_ADDRESS);
    guest().eax = TARGET;
    render_span_rows();
}

bool rows_consumed() {
    if (current_row.get() != HEIGHT) return false;
    for (uint32_t r = 0; r < ROW_TABLE_ROWS * 3; ++r)
        if (read_u32(ROW_END_HEADS + 4 * r) != 0) return false;
    return span_node_free_list.get() != 0;
}

// --- the perspective shaded screen -----------------------------------------------
constexpr uint32_t SURFACES = SPAN_DATA, SURFACE_BYTES = 0x80, LISTS = SPAN_DATA + 0x10000;
constexpr uint32_t SHADES = SPAN_DATA + 0x20000, TEXELS = SHADES + 0x8000;
constexpr int32_t KIND = 0, KIND_END = -1;
constexpr uint8_t LEVEL = 13;
constexpr float IZ_DX = 1.0e-5f, RUN_FACTOR = 8.0f;
constexpr uint32_t SHADE = 0x20000, SHADE_DX = 0x300;

std::vector<uint8_t> texels(65536);
std::vector<uint16_t> shades(32 * 256);  // colour(k, t) at 256k + t

// Row r's surface: its own depth and texture start, every texel inside the
// texture across the row.
struct RowSurface {
    float iz, uoz, voz, uoz_dx, voz_dx;
};
RowSurface surface_of(int32_t r) {
    const float iz = 0.05f + 0.001f * static_cast<float>(r % 13);
    const float u0 = 10.0f + static_cast<float>(r % 7), v0 = 20.0f + 0.5f * static_cast<float>(r % 100);
    return {iz, u0 * 65536.0f * iz, v0 * 65536.0f * iz, 0.35f * 65536.0f * 0.05f, 0.2f * 65536.0f * 0.05f};
}
uint32_t list_of(int32_t r) { return LISTS + 32 * static_cast<uint32_t>(r) + 16; }
uint32_t surface_va(int32_t r) { return SURFACES + SURFACE_BYTES * static_cast<uint32_t>(r); }

void plant_screen() {
    arena_commit(SPAN_DATA, 0x40000);
    run_factor.set(RUN_FACTOR);
    span_textures::plant(TEXELS, SHADES, texels, shades);
    for (uint32_t i = 0; i < 46; ++i) {
        const int32_t kind = static_cast<int32_t>(i) - 15;
        write_u32(ROW_SPAN_KIND_TABLE + 4 * i, kind == KIND_END ? row_labels::row_spans_end
                                               : kind == KIND ? row_labels::persp_span_shaded
                                                              : row_labels::next_span);
    }
    for (int32_t r = 0; r < HEIGHT; ++r) {
        const uint32_t list = list_of(r), s = surface_va(r);
        const RowSurface rs = surface_of(r);
        write_i32(list + RECORD_X_END, WIDTH);
        write_i32(list + RECORD_X_START, 0);
        write_i32(list + RECORD_KIND, KIND);
        write_u32(list + RECORD_EDGE, s);
        write_i32(list - 16 + RECORD_KIND, KIND_END);
        write_i32(s + EDGE_X, 0);
        write_u8(s + EDGE_SHADE, LEVEL);
        write_u32(s + SURFACE_TEXTURE, TEXELS);
        write_f32(s + EDGE_VALUE, rs.iz);
        write_f32(s + EDGE_PIXEL_STEP, IZ_DX);
        write_f32(s + EDGE_EXTRA_A, rs.uoz);
        write_f32(s + EDGE_EXTRA_B, rs.voz);
        write_f32(s + SURFACE_U_DX, rs.uoz_dx);
        write_f32(s + SURFACE_V_DX, rs.voz_dx);
        write_u32(s + EDGE_EXTRA_D, SHADE);
        write_u32(s + SURFACE_PERSP_SHADE_DX, SHADE_DX);
    }
}

void draw_screen() {
    GuestContext& g = guest();
    for (int32_t r = 0; r < HEIGHT; ++r) {
        guest_push32(list_of(r));
        guest_push32(TARGET + 2 * WIDTH * static_cast<uint32_t>(r));
        guest_push32(DUMMY_RETURN_ADDRESS);
        sub_00473360();  // draw_row_spans
        g.esp += 8;
    }
}

// The shaded perspective run on host floats.
void host_row(const RowSurface& rs, uint16_t* out) {
    const uint16_t* table = &shades[256 * LEVEL];
    int x = 0;
    span_textures::perspective_run({rs.iz, rs.uoz, rs.voz, IZ_DX, rs.uoz_dx, rs.voz_dx, RUN_FACTOR, WIDTH},
                                   [&](uint32_t u, uint32_t v, uint32_t du, uint32_t dv, int n) {
                                       for (int i = 0; i < n; ++i, ++x, u += du, v += dv)
                                           out[x] = table[texels[span_textures::idx(u, v) & 0xFFFF]];
                                   });
}

bool screen_matches_host() {
    std::array<uint16_t, WIDTH> want;
    for (int32_t r = 0; r < HEIGHT; ++r) {
        host_row(surface_of(r), want.data());
        const uint32_t row = TARGET + 2 * WIDTH * static_cast<uint32_t>(r);
        for (int32_t x = 0; x < WIDTH; ++x)
            if (read_u16(row + 2 * static_cast<uint32_t>(x)) != want[x]) return false;
    }
    return true;
}

// --- the frame --------------------------------------------------------------------
void reset_frame() {
    reset_strip();
    reset_edge_block();
    std::memset(guest_ptr(TARGET), 0, 2 * WIDTH * HEIGHT);
}

uint64_t fnv(uint64_t h, uint32_t va, uint32_t bytes) {
    const uint8_t* p = guest_ptr(va);
    for (uint32_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

// One frame with its checks between the stages: the hash of the strip's
// edges and lights, of the rows the lists filed, and of the picture.
struct Checked {
    uint64_t hash;
    bool rows_consumed, screen_matches;
};
Checked checked_frame() {
    reset_frame();
    set_up_strip();
    uint64_t h = fnv(0xCBF29CE484222325ull, EDGES, EDGE_BYTES * static_cast<uint32_t>(strip.edge_count));
    for (int i = 0; i < FACE_COUNT; ++i) h = fnv(h, face_va(i) + FACE_CORNER_SHADES, 3);
    file_edge_block();
    h = fnv(h, ROW_END_HEADS, 3 * ROW_TABLE_BYTES);
    reset_polygon_nodes();
    render_rows();
    const bool consumed = rows_consumed();
    draw_screen();
    h = fnv(h, TARGET, 2 * WIDTH * HEIGHT);
    return {h, consumed, screen_matches_host()};
}

// The fixture: the frame's hash as the renderer draws it today.
constexpr uint64_t FRAME_HASH = 0x6DADC965C6E6CC50ull;

bool frame_checks_out(benchmark::State& state, const Checked& c) {
    if (!c.rows_consumed) return state.SkipWithError("the row renderer left rows or nodes behind"), false;
    if (!c.screen_matches) return state.SkipWithError("a row differs from the host loop's"), false;
    if (c.hash != FRAME_HASH) {
        std::fprintf(stderr, "frame hash %016llx\n", static_cast<unsigned long long>(c.hash));
        return state.SkipWithError("the frame's hash differs from the fixture"), false;
    }
    return true;
}

// The frame's stages in the order they run, each timed inside the frame.
constexpr const char* STAGES[4] = {"setups_a3_2000_faces", "lists_b3_4000_edges", "rows_300_nodes",
                                   "spans_perspective_shaded_640x480"};

void BM_Frame(benchmark::State& state) {
    if (!frame_checks_out(state, checked_frame())) return;
    using Clock = std::chrono::steady_clock;
    Clock::duration spent[4] = {};
    const auto timed = [&](int stage, void (*run)()) {
        const Clock::time_point begin = Clock::now();
        run();
        spent[stage] += Clock::now() - begin;
    };
    for (auto _ : state) {
        state.PauseTiming();
        reset_frame();
        state.ResumeTiming();
        timed(0, set_up_strip);
        timed(1, file_edge_block);
        state.PauseTiming();
        reset_polygon_nodes();
        state.ResumeTiming();
        timed(2, render_rows);
        timed(3, draw_screen);
    }
    // Each stage's ms per frame over this run's frames.
    for (int i = 0; i < 4; ++i)
        state.counters[STAGES[i]] = std::chrono::duration<double, std::milli>(spent[i]).count() /
                                    static_cast<double>(state.iterations());
    frame_checks_out(state, checked_frame());
}

bool start() {
    if (!arena_reserve(ARENA_SIZE)) return false;
    if (lifted_table_finalize() != 1) return false;
    init_main_thread();
    arena_commit(0x400000, 0x290000);
    arena_commit(TARGET, 0x100000);
    if (!start_scene()) return false;
    plant_strip();
    plant_edge_block();
    pristine_edge_block.assign(guest_ptr(LIST_DATA), guest_ptr(LIST_DATA + edge_block::FIRST_EDGE + LIST_EDGES * edge_block::STRIDE));
    file_polygon_nodes();
    plant_screen();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!start()) {
        std::fprintf(stderr, "the frame's scene did not start\n");
        return 1;
    }
    benchmark::RegisterBenchmark("frame", BM_Frame)->Unit(benchmark::kMillisecond);
    TimeKeepingReporter reporter;
    const int status = run_checked(reporter);
    if (!reporter.listed()) {
        const double frame = reporter.time("frame");
        if (frame <= 0) std::printf("\nsoftware frame 640x480: %s\n", reporter.missing("frame").c_str());
        if (frame > 0) {
            std::printf("\nsoftware frame 640x480: %.2f ms per frame, %.0f%% of a %.1f ms frame, %.2fx the %.0f ms goal\n",
                        frame, 100.0 * frame / BUDGET_MS, BUDGET_MS, frame / GOAL_MS, GOAL_MS);
            double sum = 0;
            for (const char* stage : STAGES) sum += reporter.counter("frame", stage);
            if (sum > 0) {
                std::printf("  stage, in the timed frames     ms/frame  of the stages  of the frame\n");
                for (const char* stage : STAGES) {
                    const double t = reporter.counter("frame", stage);
                    std::printf("  %-34s %6.3f  %11.1f%%  %11.1f%%\n", stage, t, 100.0 * t / sum, 100.0 * t / frame);
                }
                std::printf("  %-34s %6.3f  %11.1f%%  %11.1f%%\n", "the stages", sum, 100.0, 100.0 * sum / frame);
            }
        }
    }
    benchmark::Shutdown();
    return status;
}
