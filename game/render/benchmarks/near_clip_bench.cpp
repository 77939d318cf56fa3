// The cost of a face that crosses the near plane in the face stage of the
// scene pass: select_visible_faces over a block of faces that each have one
// corner behind the plane (two clip vertices, two textured faces, four
// edges through the edge cache), beside the same block wholly in front of
// the plane. The draw lists are checked before the per-face ratio is
// reported.
#include <benchmark/benchmark.h>

#include <ctime>

#include "game/render/render.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/crash/phys_diagnostics.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_vm.h"
#include "runtime/startup/image_loader.h"

namespace {

constexpr uint32_t FACES = 200;
constexpr uint32_t DATA = 0x800000, DATA_SIZE = 0x100000;
constexpr uint32_t FRAME = 0x880000, FRAME_END = 0x900000;
constexpr uint32_t ONE_BEHIND_BLOCK = 0x479ED2;  // 100-byte edges, textured

double cpu_ns() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

void run(LiftedFn fn, uint32_t eax) {
    GuestContext& g = guest();
    guest_push32(DUMMY_RETURN_ADDRESS);
    g.eax = eax;
    fn();
}

uint32_t next_free = DATA;
uint32_t take(uint32_t n) {
    const uint32_t at = next_free;
    next_free += (n + 15) & ~15u;
    for (uint32_t i = 0; i < n; i += 4) write_u32(at + i, 0);
    return at;
}

struct Scene {
    uint32_t node, block, edge_block;
    uint32_t behind[FACES], edges[FACES][3];
};

// A node with one block of FACES faces, each with its own corners, pairs
// and edges; the first corner of each at depth z0, the others at 160.
Scene build() {
    static bool reserved;
    if (!reserved) arena_reserve(ARENA_SIZE), reserved = true;
    arena_reset_for_tests();
    guest() = GUEST_CONTEXT_TEMPLATE;
    lifted_table_finalize();
    init_main_thread();
    vm_reset_for_tests();
    phys_reset_for_tests();
    arena_commit(0x400000, 0x280000);
    arena_commit(DATA, DATA_SIZE);
    for (const BridgeRow& row : bridge_table) write_u32(row.slot, row.slot);
    for (uint32_t i = 0; i < 46; ++i) write_u32(CLIP_ONE_BEHIND_TABLE + 4 * i, ONE_BEHIND_BLOCK);
    view_focal_x.set(256.0f), view_focal_y.set(256.0f), view_centre_x.set(160), view_centre_y.set(100);
    view_near.set(128), view_width.set(320), view_height.set(200);
    clip_inverse_depth_scale.set(65536.0f);
    arena_end.set(FRAME_END);
    draw_pointer_b.set(DRAW_LIST_B_VA);
    next_free = DATA;
    Scene s{};
    s.node = take(0x100);
    s.block = take(0x40);
    s.edge_block = take(0x20);
    write_u32(s.node + NODE_FACE_BLOCKS, s.block);
    write_u32(s.block + BLOCK_EDGE_BLOCK, s.edge_block);
    const uint32_t normal = take(16);
    uint32_t prev = 0;
    for (uint32_t i = 0; i < FACES; ++i) {
        const uint32_t fc = take(FACE_SIZE_TEXTURED);
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t v = take(VERTEX_SIZE);
            write_f32(v + RV_VIEW_X, static_cast<float>(10 * k + i % 7));
            write_f32(v + RV_VIEW_Y, static_cast<float>(10 * (k == 2) + i % 5));
            write_f32(v + RV_VIEW_Z, 160.0f);
            write_u32(fc + FACE_CORNER_A + FACE_CORNER_SIZE * k, v);
            const uint32_t pair = take(8);
            write_i32(pair, static_cast<int32_t>(1000 * k)), write_i32(pair + 4, static_cast<int32_t>(500 * k));
            write_u32(fc + FACE_UV_0 + 4 * k, pair);
            s.edges[i][k] = take(0x40);
            write_u32(fc + FACE_EDGE_01 + FACE_CORNER_SIZE * k, s.edges[i][k]);
            if (k == 0) s.behind[i] = v;
        }
        write_u32(fc + FACE_NORMAL_PTR, normal);  // facing value 0, offset 0: facing
        write_u32(fc + FACE_NEXT, prev);
        prev = fc;
    }
    write_u32(s.block + BLOCK_FACES, prev);
    return s;
}

// One face stage: a fresh frame arena, edge list and corner flags.
void frame(const Scene& s, bool clipped) {
    frame_alloc_next.set(FRAME);
    write_u32(s.edge_block + EDGE_BLOCK_FRAME_EDGES, 0);
    for (uint32_t i = 0; i < FACES; ++i) {
        write_u32(s.behind[i] + RV_FLAGS, clipped ? RV_NEAR : 0);
        for (uint32_t k = 0; k < 3; ++k) write_u32(s.edges[i][k] + EDGE_CACHE, 0);
    }
    run(select_visible_faces, s.node);
}

uint32_t listed(const Scene& s) {
    uint32_t n = 0;
    for (uint32_t fc = read_u32(s.block + BLOCK_FRAME_FACES); fc != 0; fc = read_u32(fc + FACE_NEXT)) ++n;
    return n;
}

void BM_ClippedFace(benchmark::State& state) {
    const Scene s = build();
    for (uint32_t i = 0; i < FACES; ++i) write_f32(s.behind[i] + RV_VIEW_Z, 96.0f);
    int64_t frames = 0;
    const double clipped_start = cpu_ns();
    for (auto _ : state) {
        frame(s, true);
        ++frames;
    }
    const double clipped_ns = (cpu_ns() - clipped_start) / static_cast<double>(frames * FACES);
    const uint32_t clipped_list = listed(s);
    const uint32_t arena_use = frame_alloc_next.get() - FRAME;
    for (uint32_t i = 0; i < FACES; ++i) write_f32(s.behind[i] + RV_VIEW_Z, 160.0f);
    const double plain_start = cpu_ns();
    for (int64_t i = 0; i < frames; ++i) frame(s, false);
    const double plain_ns = (cpu_ns() - plain_start) / static_cast<double>(frames * FACES);
    if (clipped_list != 3 * FACES || arena_use != FACES * (80 + 584) || listed(s) != FACES) {
        state.SkipWithError("the draw lists are not what the faces make");
        return;
    }
    state.counters["clipped_face_ns"] = clipped_ns;
    state.counters["plain_face_ns"] = plain_ns;
    state.counters["ratio"] = clipped_ns / plain_ns;
}
BENCHMARK(BM_ClippedFace);

}  // namespace

BENCHMARK_MAIN();
