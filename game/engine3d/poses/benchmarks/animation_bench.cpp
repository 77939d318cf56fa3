// The cost of posing a model: animate_model_b on the spline road and
// animate_model_a on its compact-key road, for a synthetic 30-node model
// with 64 keys in every track, against the same call with pose flags 3
// (every channel skipped: the drivers' own overhead). Each pair checks its
// result before it reports; the ratios are printed at the end, with the
// microseconds per pose.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "game/engine3d/engine3d.h"
#include "runtime/memory/arena.h"
#include "runtime/startup/image_loader.h"
#include "tests/bench_times.h"

namespace {

constexpr uint32_t DATA = 0x700000, DATA_SIZE = 0x100000;
constexpr uint32_t SLOTS = DATA;
constexpr int NODES = 30, KEYS = 64;
constexpr uint32_t MODEL_SLOT = 1, FULL_SLOT = 2, COMPACT_SLOT = 3;
// Frames 10 and 11 at 128: time 10.5, between the keys at 8 and 12.
constexpr uint32_t FRAME_A = 10, FRAME_B = 11, FACTOR = 128;
constexpr float ONE_256TH = 1.0f / 256.0f;

uint32_t next_free = DATA + 0x1000;
uint32_t take(uint32_t size) {
    const uint32_t va = next_free;
    next_free += (size + 15) & ~15u;
    return va;
}

// Key k at time 4k: position (100k, -50k, 7k) plus the node's index, a
// small turn about z.
int32_t key_coordinate(int node, int k, int axis) {
    const int32_t step[3] = {100, -50, 7};
    return step[axis] * k + node;
}
void put_quat(uint32_t va, int k) {
    write_i32(va + 0, 0);
    write_i32(va + 4, 0);
    write_i32(va + 8, (k % 2) * 2000);
    write_i32(va + 12, (k % 2) ? 32706 : 32768);
}

uint32_t track(int node, bool full) {
    const uint32_t rstride = full ? ROTATION_KEY_SIZE : COMPACT_ROTATION_KEY_SIZE;
    const uint32_t pstride = full ? POSITION_KEY_SIZE : COMPACT_POSITION_KEY_SIZE;
    const uint32_t rk = take(rstride * KEYS), pk = take(pstride * KEYS), t = take(20);
    for (int k = 0; k < KEYS; ++k) {
        const uint32_t r = rk + rstride * k, p = pk + pstride * k;
        write_i32(r, 4 * k);
        put_quat(r + KEY_VALUE, k);
        write_i32(p, 4 * k);
        for (int a = 0; a < 3; ++a) write_i32(p + KEY_VALUE + 4 * a, key_coordinate(node, k, a));
        if (full) {
            write_f32(r + RKEY_EASE_TO_NEXT, 0.25f);
            write_f32(r + RKEY_EASE_FROM_PREV, 0.25f);
            put_quat(r + RKEY_OUT_CONTROL, k);
            put_quat(r + RKEY_IN_CONTROL, k);
            write_f32(p + PKEY_EASE_TO_NEXT, 0.0f);
            write_f32(p + PKEY_EASE_FROM_PREV, 0.0f);
            for (int a = 0; a < 3; ++a) {
                write_i32(p + PKEY_IN_TANGENT + 4 * a, 0);
                write_i32(p + PKEY_OUT_TANGENT + 4 * a, 0);
            }
        }
    }
    write_i32(t + TRACK_ROTATION_COUNT, KEYS);
    write_i32(t + TRACK_POSITION_COUNT, KEYS);
    write_u32(t + TRACK_ROTATION_KEYS, rk);
    write_u32(t + TRACK_POSITION_KEYS, pk);
    return t;
}

uint32_t file_of(uint32_t slot, int n, bool nodes, bool full) {
    const uint32_t file = take(FILE_TABLE + 4 * n);
    write_i32(file + FILE_BODY, n);
    for (int i = 0; i < n; ++i) write_u32(file + FILE_TABLE + 4 * i, nodes ? take(0xD4) : track(i, full));
    write_u32(SLOTS + 4 * slot, file);
    return file;
}

uint32_t model_file;

void set_up_guest() {
    static bool done;
    if (done) return;
    done = true;
    arena_reserve(ARENA_SIZE);
    arena_reset_for_tests();
    guest() = GUEST_CONTEXT_TEMPLATE;
    lifted_table_finalize();
    init_main_thread();
    arena_commit(DATA, DATA_SIZE);
    arena_commit(0x4AA000, 0x1000);
    arena_commit(0x4C6000, 0x1000);
    arena_commit(0x661000, 0xE000);
    trig_scale.set(32768.0);
    trig_step.set(2.0 * M_PI / 4096.0);
    acos_step.set(1.0f / 2048.0f);
    acos_scale_a.set(1.0 / (2.0 * M_PI));
    acos_scale_b.set(4096.0);
    slerp_dot_scale.set(1.0f / 32768.0f);
    slerp_index_scale.set(2048.0f);
    key_fraction_scale.set(256.0f);
    frame_blend_scale.set(ONE_256TH);
    ease_share_total.set(2.0);
    ease_middle_scale.set(2.0f);
    spline_weight_scale.set(256.0f);
    linear_weight_scale.set(256.0f);
    frame_time_scale.set(ONE_256TH);
    const float hermite[16] = {2, -2, 1, 1, -3, 3, -2, -1, 0, 0, 1, 0, 1, 0, 0, 0};
    for (uint32_t i = 0; i < 16; ++i) write_f32(CURVE_BASIS + 4 * i, hermite[i]);
    guest_push32(0xDEAD0000);
    build_trig_tables();
    file_slot_capacity.set(8);
    scene_arena_base.set(SLOTS);
    for (uint32_t s = 0; s < 8; ++s) write_u32(SLOTS + 4 * s, SLOT_FREE);
    model_file = file_of(MODEL_SLOT, NODES, true, false);
    file_of(FULL_SLOT, NODES, false, true);
    file_of(COMPACT_SLOT, NODES, false, false);
}

void animate(LiftedFn driver, uint32_t slot, uint32_t flags) {
    GuestContext& g = guest();
    guest_push32(flags);
    guest_push32(0xDEAD0000);
    g.eax = MODEL_SLOT << 16;
    g.edx = slot << 16 | FRAME_A;
    g.ebx = slot << 16 | FRAME_B;
    g.ecx = FACTOR;
    driver();
}

uint32_t node_at(int i) { return read_u32(model_file + FILE_TABLE + 4 * i); }
void mark_nodes() {
    for (int i = 0; i < NODES; ++i) write_i32(node_at(i) + NODE_POSITION, INT32_MIN);
}

// Every node between its keys at 8 and 12 (2 and 3), exactly as the
// compact road's integer blend gives it at weight 160, or only between
// them on the spline road; with flags 3 nothing moves.
const char* check(bool compact, uint32_t flags) {
    for (int i = 0; i < NODES; ++i) {
        for (int a = 0; a < 3; ++a) {
            const int32_t v = read_i32(node_at(i) + NODE_POSITION + 4 * a);
            if (flags == 3) {
                if (a == 0 && v != INT32_MIN) return "flags 3 wrote a position";
                continue;
            }
            const int32_t lo = key_coordinate(i, 2, a), hi = key_coordinate(i, 3, a);
            if (compact) {
                if (v != static_cast<int32_t>((int64_t{lo} * 96 + int64_t{hi} * 160) >> 8)) return "compact blend differs";
            } else if (v < std::min(lo, hi) || v > std::max(lo, hi)) {
                return "spline left its interval";
            }
        }
    }
    return nullptr;
}

void run(benchmark::State& state, LiftedFn driver, uint32_t slot, bool compact, uint32_t flags) {
    set_up_guest();
    mark_nodes();
    const uint32_t esp = guest().esp;
    animate(driver, slot, flags);
    if (guest().esp != esp) return state.SkipWithError("the driver left the stack unbalanced");
    if (const char* fault = check(compact, flags)) return state.SkipWithError(fault);
    for (auto _ : state) {
        animate(driver, slot, flags);
        benchmark::ClobberMemory();
    }
}

void BM_SplinePose(benchmark::State& s) { run(s, animate_model_b, FULL_SLOT, false, 0); }
void BM_SplineOverhead(benchmark::State& s) { run(s, animate_model_b, FULL_SLOT, false, 3); }
void BM_CompactPose(benchmark::State& s) { run(s, animate_model_a, COMPACT_SLOT, true, 0); }
void BM_CompactOverhead(benchmark::State& s) { run(s, animate_model_a, COMPACT_SLOT, true, 3); }
BENCHMARK(BM_SplinePose)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SplineOverhead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompactPose)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompactOverhead)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nus per pose of %d nodes, %d keys per track (pose / flags 3):\n", NODES, KEYS);
    for (const char* name : {"Spline", "Compact"}) {
        const double pose = reporter.time(std::string("BM_") + name + "Pose");
        const double overhead = reporter.time(std::string("BM_") + name + "Overhead");
        if (pose <= 0 || overhead <= 0) continue;
        std::printf("  %-8s %8.2f / %8.2f = %.1fx\n", name, pose, overhead,
                    pose / overhead);
    }
    benchmark::Shutdown();
    return 0;
}
