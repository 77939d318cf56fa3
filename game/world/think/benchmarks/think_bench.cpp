// The cost of the object pass: update_all_objects over 32 thinking objects
// (move C posing a 3-node model from a compact-key clip, then steering both
// mount nodes), against 32 bare animate_model_a calls on the same models
// and frames. The first pass is checked (node positions and velocities)
// before anything is timed; the ratio is printed at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/world/world.h"
#include "runtime/memory/arena.h"
#include "runtime/startup/image_loader.h"
#include "tests/bench_times.h"

namespace {

// Builds a small guest world and times two ways of posing the same models in it. set_up_guest
// fills the tables, model files and clip file once, and place_objects resets the objects at the
// start of each run. run makes one pass, checks its results, and only then enters the timed loop;
// main prints the ratio from the reporter's times. Both benchmarks share the guest context, its
// stack and the memory handed out by take, so a pass must leave the stack level.
constexpr uint32_t DATA = 0x700000, DATA_SIZE = 0x100000;
constexpr uint32_t SLOTS = DATA;
// 32 model slots, the clip's slot 32 and one that stays free make 34. The table takes 136 bytes,
// well below TARGET at 0x800.
constexpr uint32_t OBJECTS = THINK_OBJECT_COUNT, NODES = 3, KEYS = 64, SLOT_COUNT = OBJECTS + 2;
constexpr uint32_t CLIP_SLOT = OBJECTS;  // models in slots 0..31
// Frames 10 and 11 at 128: between the keys at 8 and 12.
constexpr uint32_t FRAME = 10, FACTOR = 128;
constexpr uint32_t TARGET = DATA + 0x800;  // the neighbour every object aims at

uint32_t next_free = DATA + 0x1000;
// Hands out memory in steps of 16 bytes, so take(20) uses 32. Nothing is given back, and the total
// has to fit in DATA_SIZE, which is all that is committed there.
uint32_t take(uint32_t size) {
    const uint32_t va = next_free;
    next_free += (size + 15) & ~15u;
    return va;
}

// For node 0, key 2 is (200, -100, 14) and key 3 is (300, -150, 21).
int32_t key_coordinate(uint32_t node, uint32_t k, uint32_t axis) {
    const int32_t step[3] = {100, -50, 7};
    return step[axis] * static_cast<int32_t>(k) + static_cast<int32_t>(node);
}
uint32_t track(uint32_t node) {
    const uint32_t rk = take(COMPACT_ROTATION_KEY_SIZE * KEYS), pk = take(COMPACT_POSITION_KEY_SIZE * KEYS), t = take(20);
    for (uint32_t k = 0; k < KEYS; ++k) {
        const uint32_t r = rk + COMPACT_ROTATION_KEY_SIZE * k, p = pk + COMPACT_POSITION_KEY_SIZE * k;
        // Keys are four frames apart, so key 2 is at frame 8 and key 3 at frame 12.
        write_i32(r, static_cast<int32_t>(4 * k));
        write_i32(r + KEY_VALUE + 8, static_cast<int32_t>(k % 2) * 2000);
        // 2000 squared plus 32706 squared is close to 32768 squared, so odd and even keys both
        // have unit length on a scale where 32768 is 1.
        write_i32(r + KEY_VALUE + 12, (k % 2) ? 32706 : 32768);
        write_i32(p, static_cast<int32_t>(4 * k));
        for (uint32_t a = 0; a < 3; ++a) write_i32(p + KEY_VALUE + 4 * a, key_coordinate(node, k, a));
    }
    write_i32(t + TRACK_ROTATION_COUNT, KEYS);
    write_i32(t + TRACK_POSITION_COUNT, KEYS);
    write_u32(t + TRACK_ROTATION_KEYS, rk);
    write_u32(t + TRACK_POSITION_KEYS, pk);
    return t;
}
uint32_t file_of(uint32_t slot, bool nodes) {
    const uint32_t file = take(FILE_TABLE + 4 * NODES);
    write_i32(file + FILE_BODY, NODES);
    // A model's table points to node blocks, the clip's to tracks.
    for (uint32_t i = 0; i < NODES; ++i) write_u32(file + FILE_TABLE + 4 * i, nodes ? take(0xD4) : track(i));
    write_u32(SLOTS + 4 * slot, file);
    return file;
}
uint32_t object_at(uint32_t i) { return GAME_OBJECTS + GAME_OBJECT_SIZE * i; }
uint32_t node_at(uint32_t i, uint32_t n) { return read_u32(read_u32(SLOTS + 4 * i) + FILE_TABLE + 4 * n); }

// Each object: a model set, locked in action 12 of a 50-frame clip, held
// at frame 10.5 (frame rate 0), mount nodes 1 and 2, one neighbour.
void place_objects() {
    for (uint32_t i = 0; i < OBJECTS; ++i) {
        const uint32_t o = object_at(i);
        // Clearing the whole object also zeroes the previous pose offset, which check relies on,
        // and leaves the time scale at 0, meaning an unscaled step.
        for (uint32_t b = 0; b < GAME_OBJECT_SIZE; b += 4) write_u32(o + b, 0);
        write_f64(o + OBJ_POSITION, 100.0 * i);
        write_u32(o + OBJ_MOTION_MODE, 2);
        write_u32(o + OBJ_MODEL_SET, 0);
        // A node handle is the slot in the high half and the node number in the low half: object 3
        // has 0x00030000, with mounts 0x00030001 and 0x00030002.
        write_u32(o + OBJ_MODEL_NODE, i << 16);
        write_u32(o + OBJ_MOUNT_NODE_A, i << 16 | 1);
        write_u32(o + OBJ_MOUNT_NODE_B, i << 16 | 2);
        // Move C scales motion by motion_scale only for actions 2 to 8, so at 12 the velocity
        // stays the plain displacement.
        write_u32(o + OBJ_CURRENT_ACTION, 12);
        write_u32(o + OBJ_CURRENT_CLIP, CLIP_SLOT << 16);
        write_u32(o + OBJ_CURRENT_FRAME_COUNT, 50);
        write_f32(o + OBJ_FRAME_POSITION, 10.5f);
        write_u32(o + OBJ_OTHER_SIDE_COUNT, 1);
        write_u32(o + OBJ_OTHER_SIDE_LIST, TARGET);
        write_u8(o + OBJ_FLAGS_A9, HAS_MODEL_SET);
        write_u8(o + OBJ_FLAGS_AA, ANIMATION_LOCKED);
    }
}

void set_up_guest() {
    // Both benchmarks come through here, and the setup must happen once, since take would
    // otherwise hand out new blocks each time.
    static bool done;
    if (done) return;
    done = true;
    arena_reserve(ARENA_SIZE);
    arena_reset_for_tests();
    guest() = GUEST_CONTEXT_TEMPLATE;
    lifted_table_finalize();
    init_main_thread();
    arena_commit(DATA, DATA_SIZE);
    arena_commit(0x400000, 0x280000);
    // The scales have to be set before build_trig_tables is called.
    trig_scale.set(32768.0);
    trig_step.set(2.0 * M_PI / 4096.0);
    acos_step.set(1.0f / 2048.0f);
    acos_scale_a.set(1.0 / (2.0 * M_PI));
    acos_scale_b.set(4096.0);
    slerp_dot_scale.set(1.0f / 32768.0f);
    slerp_index_scale.set(2048.0f);
    key_fraction_scale.set(256.0f);
    frame_blend_scale.set(1.0f / 256.0f);
    frame_time_scale.set(1.0f / 256.0f);
    guest_push32(0xDEAD0000);
    build_trig_tables();
    write_f64(0x4C3420, 256.0);  // move C's blend factor scale
    frame_delta.set(0.1);
    file_slot_capacity.set(SLOT_COUNT);
    scene_arena_base.set(SLOTS);
    // Every slot is marked free first; file_of then fills 33 of the 34.
    for (uint32_t s = 0; s < SLOT_COUNT; ++s) write_u32(SLOTS + 4 * s, SLOT_FREE);
    for (uint32_t i = 0; i < OBJECTS; ++i) file_of(i, true);
    file_of(CLIP_SLOT, false);
    write_f64(TARGET, 50.0);
}

void call(LiftedFn fn) {
    // The pushed word stands where a return address would be, and the called function takes it
    // off.
    guest_push32(0xDEAD0000);
    fn();
}
void pose_all() {
    GuestContext& g = guest();
    for (uint32_t i = 0; i < OBJECTS; ++i) {
        // The same arguments move C works out at frame 10.5: mode 0, frames 10 and 11, factor 128.
        guest_push32(0);
        g.eax = i << 16;
        g.edx = CLIP_SLOT << 16 | FRAME;
        g.ebx = CLIP_SLOT << 16 | (FRAME + 1);
        g.ecx = FACTOR;
        call(animate_model_a);
    }
}

// Node 0 of every model between its keys at 8 and 12 by the integer blend
// at weight 160; after the first pass each object's velocity is that
// position (the displacement from a zero pose at angles 0).
const char* check(bool pass) {
    for (uint32_t i = 0; i < OBJECTS; ++i) {
        for (uint32_t a = 0; a < 3; ++a) {
            const int32_t lo = key_coordinate(0, 2, a), hi = key_coordinate(0, 3, a);
            // Frame 10.5 is 2.5 of the 4 frames from key 2 to key 3, and 2.5 / 4 x 256 = 160. For
            // x, (200 x 96 + 300 x 160) >> 8 = 262; for y the shift rounds down, from -131.25 to
            // -132.
            const int32_t want = static_cast<int32_t>((int64_t{lo} * 96 + int64_t{hi} * 160) >> 8);
            if (read_i32(node_at(i, 0) + NODE_POSITION + 4 * a) != want) return "a node's position differs";
            if (pass && read_f32(object_at(i) + OBJ_VELOCITY_X + 4 * a) != static_cast<float>(want))
                return "an object's velocity differs";
        }
        if (pass && read_f64(object_at(i) + OBJ_POSITION) != 100.0 * i) return "an object moved";
        if (pass && read_u32(object_at(i) + OBJ_STEER_TARGET) != TARGET) return "steering took no target";
    }
    return nullptr;
}

void run(benchmark::State& state, bool pass) {
    set_up_guest();
    place_objects();
    // An impossible position in node 0 keeps check from passing on values left by an earlier run.
    for (uint32_t i = 0; i < OBJECTS; ++i) write_i32(node_at(i, 0) + NODE_POSITION, INT32_MIN);
    const uint32_t esp = guest().esp;
    pass ? call(update_all_objects) : pose_all();
    if (guest().esp != esp) return state.SkipWithError("the stack is unbalanced");
    if (pass && guest().eax != 1) return state.SkipWithError("update_all_objects did not answer 1");
    spoil_for_test(pass ? "BM_ObjectPass" : "BM_BarePoses", guest_ptr(node_at(0, 0) + NODE_POSITION));
    // This holds only after the first pass: the pose is held, so in later passes the displacement
    // is zero.
    if (const char* fault = check(pass)) return state.SkipWithError(fault);
    for (auto _ : state) {
        pass ? call(update_all_objects) : pose_all();
        benchmark::ClobberMemory();
    }
}

void BM_ObjectPass(benchmark::State& s) { run(s, true); }
void BM_BarePoses(benchmark::State& s) { run(s, false); }
BENCHMARK(BM_ObjectPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BarePoses)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TimeKeepingReporter reporter;
    const int status = run_checked(reporter);
    if (!reporter.listed()) {
        const double pass = reporter.time("BM_ObjectPass"), poses = reporter.time("BM_BarePoses");
        // The ratio is printed only when print_missing_side answers false.
        if (!print_missing_side(reporter, "\nobject pass / bare poses", "BM_ObjectPass", "BM_BarePoses"))
            std::printf("\nobject pass / bare poses, %u objects: %.2f / %.2f us = %.2fx\n", OBJECTS, pass, poses,
                        pass / poses);
    }
    benchmark::Shutdown();
    return status;
}
