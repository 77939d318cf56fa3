// The cost of the particle field's frame: step_particles over 127 live
// records in motion mode 3 (acceleration, the four pulls, the floor), with
// the player out of reach (arg 0) and within reach of every record (arg 1),
// beside a host-native loop doing the same integer work on plain arrays: the
// moves, the forces, one draw per record, the node placement (each node
// found by its handle, twice, as the guest finds it) and the absorption.
// Both sides must end with the same records, draws, nodes and gauge before
// the ratio is reported.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/engine3d/engine3d.h"
#include "game/engine3d/scene_arena/benchmarks/scene_start.h"
#include "game/world/world.h"
#include "runtime/cpu/bridges.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/cpu/import_slots.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_vm.h"
#include "runtime/startup/image_loader.h"
#include "tests/bench_times.h"

namespace {

constexpr uint32_t SCENE_BLOCK = 0x1000000, SCENE_SIZE = 0x100000;
constexpr uint32_t FRAME_DELTA = 0x5E5388;
constexpr uint32_t PLAYER_MOTION_MODE = PLAYER_OBJECT + 0x34;
constexpr uint32_t CAPACITY = 127;
constexpr uint32_t MODEL_NODES = 128;
constexpr uint32_t SEED = 0x2468ACE;
constexpr int32_t DECAY = -16;      // strength +8 a frame: nothing is released
constexpr uint32_t EMIT_SHIFT = 2;  // a quarter of the draws try to emit into the full pool
constexpr int32_t PULL = 4;         // per attraction point, all four on the player
constexpr float GAIN = 0.5f;
constexpr int32_t LAST_SHOWN_NODE = 126;

double cpu_ns() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

uint32_t model_handle = 0;

// The arena, the image's pages, the heap, a scene with a 128-node particle
// model linked as the loader links it, and a started pool with all 127
// records in its live list. Once per process.
bool start_world() {
    static bool ready = false;
    if (ready) return true;
    if (!arena_reserve(ARENA_SIZE) || lifted_table_finalize() != 1) return false;
    init_main_thread();
    arena_commit(0x400000, 0x280000);
    if (!scene_start::init(SCENE_BLOCK, SCENE_SIZE)) return false;
    // The model file: header, node table, no materials, blank nodes.
    const uint32_t image = arena_next.get();
    const uint32_t first = FILE_TABLE + 4 * MODEL_NODES + 4;
    const uint32_t size = first + ROOT_NODE_SIZE * MODEL_NODES;
    for (uint32_t i = 0; i < size; i += 4) write_u32(image + i, 0);
    write_u32(image + FILE_TYPE, FILE_MODEL);
    write_u32(image + FILE_BODY, MODEL_NODES);
    for (uint32_t i = 0; i < MODEL_NODES; ++i) write_u32(image + FILE_TABLE + 4 * i, first + ROOT_NODE_SIZE * i - FILE_BODY);
    model_handle = call_guest_registers(0x455304, 0, 0, 0, 0);  // alloc_file_slot
    arena_next.set(image + size);
    if (call_guest_registers(0x456368, image, model_handle, size, 0) != 0) return false;  // link_loaded_file
    if (call_guest_registers(0x43BC2B, CAPACITY, 3, EMIT_SHIFT, 0) != 1) return false;  // init_particles
    uint32_t tail = particle_head.get();
    for (uint32_t i = 1; i < CAPACITY; ++i) {
        if (call_guest_registers(0x43C3B9, tail, 0, 0, 0) != 1) return false;  // insert_particle_after
        tail = read_u32(tail + PARTICLE_NEXT);
    }
    ready = particle_used.get() == CAPACITY;
    return ready;
}

// The host's field: the records in list order, the model's nodes, the
// parameters, the runtime's seed.
struct HostField {
    struct Record {
        int32_t p[3], v[3], strength;
        uint32_t index;
    };
    struct Node {
        int32_t position[3], orientation[9];
    };
    std::vector<Record> records;
    std::array<Node, MODEL_NODES> nodes{};
    // The model's nodes reached by handle as the guest reaches them: the
    // slot table, the file's node count and table, the same four tests.
    struct File {
        int32_t count;
        Node* table;
    };
    File model{};
    std::vector<const File*> slots;
    uint32_t model_base = 0;
    int32_t camera[9], orientation[9];
    int32_t acceleration[3], attractor[4][3], limit[4], floor_y, decay;
    uint32_t emit_shift, seed, shows, used, capacity;
    double player[3], delta, rounding, energy_limit;
    float gain, energy;
    int64_t absorptions = 0;
    bool unexpected = false;  // a release, an insertion or a sound: not modelled

    static int32_t chop(double x) {
        const double t = std::trunc(x);
        return t >= -2147483648.0 && t < 2147483648.0 ? static_cast<int32_t>(t) : INT32_MIN;
    }
    Node* node_of(uint32_t h) const {
        if (static_cast<int32_t>(h) < 0) return nullptr;
        const uint32_t slot = h >> 16;
        if (static_cast<int32_t>(slot) >= static_cast<int32_t>(slots.size())) return nullptr;
        const File* file = slots[slot];
        if (file == nullptr) return nullptr;
        const uint32_t index = h & 0xFFFFu;
        return static_cast<int32_t>(index) < file->count ? file->table + index : nullptr;
    }
    static int32_t add(int32_t a, int32_t b) {
        return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
    }
    void frame() {
        std::memcpy(orientation, camera, sizeof camera);
        for (Record& r : records) {
            for (int k = 0; k < 3; ++k) r.p[k] = add(r.p[k], r.v[k]);
            const int32_t steps = chop(delta + rounding);
            if (delta == 0.0) delta = 1.0;
            const int32_t loss = static_cast<int32_t>(static_cast<uint32_t>(decay) * static_cast<uint32_t>(steps)) >> 1;
            r.strength = std::max(static_cast<int32_t>(static_cast<uint32_t>(r.strength) - static_cast<uint32_t>(loss)), 0);
            for (int k = 0; k < 3; ++k) r.v[k] = add(r.v[k], acceleration[k]);
            for (int n = 0; n < 4; ++n) {
                const int32_t low = static_cast<int32_t>(0u - static_cast<uint32_t>(limit[n]));
                for (int k = 0; k < 3; ++k) {
                    int32_t d = static_cast<int32_t>(static_cast<uint32_t>(attractor[n][k]) - static_cast<uint32_t>(r.p[k]));
                    if (d > limit[n]) d = limit[n];
                    if (d < low) d = low;
                    r.v[k] = add(r.v[k], d);
                }
            }
            if (r.p[1] > floor_y) r.p[1] = floor_y, r.v[1] = static_cast<int32_t>(0u - static_cast<uint32_t>(r.v[1]));
            if (r.strength <= 0) unexpected = true;
            seed = seed * 1103515245u + 12345u;
            if (((seed >> 16) & 0x7FFF) <= (0x7FFFu >> (emit_shift & 31)) && used != capacity) unexpected = true;
            ++shows;
            int32_t whole[3];
            for (int k = 0; k < 3; ++k) whole[k] = r.p[k] >> 8;
            const uint32_t handle = model_base + 1 + std::min<uint32_t>(r.index, LAST_SHOWN_NODE);
            const bool blink = r.strength < 16 && (r.strength & 3) != 0;
            if (Node* node = node_of(handle))
                for (int k = 0; k < 3; ++k) node->position[k] = blink ? 0 : whole[k];
            else
                unexpected = true;
            if (Node* node = node_of(handle))
                std::memcpy(node->orientation, orientation, sizeof orientation);
            else
                unexpected = true;
            bool inside = true;
            for (int k = 0; k < 3 && inside; ++k) {
                const int32_t q = chop(player[k]);
                if (add(whole[k], -100) > q || add(whole[k], 100) < q) inside = false;
            }
            if (inside) {
                energy = static_cast<float>(static_cast<double>(gain) + static_cast<double>(energy));
                if (!(static_cast<double>(energy) >= energy_limit)) unexpected = true;
                r.strength >>= 3;
                ++absorptions;
            }
        }
    }
};

// The field's state planted in the guest: records spread within 40 units of
// (10, 20, 30), at rest, strengths 100..226; the four attraction points on
// that spot; the floor 50 units below it (y grows downward).
void plant(bool reachable) {
    uint32_t p = particle_head.get();
    for (uint32_t i = 0; p != 0; ++i, p = read_u32(p + PARTICLE_NEXT)) {
        const int32_t spread[3] = {static_cast<int32_t>(i * 37 % 80) - 40, static_cast<int32_t>(i * 53 % 80) - 40,
                                   static_cast<int32_t>(i * 71 % 80) - 40};
        for (uint32_t k = 0; k < 3; ++k) {
            write_i32(p + PARTICLE_X + 4 * k, ((10 * static_cast<int32_t>(k + 1)) + spread[k]) * 256 + static_cast<int32_t>(i));
            write_i32(p + PARTICLE_VX + 4 * k, 0);
        }
        write_i32(p + PARTICLE_STRENGTH, 100 + static_cast<int32_t>(i));
    }
    for (uint32_t n = 0; n < 4; ++n) {
        const uint32_t a = PARTICLE_ATTRACTORS + PARTICLE_SIZE * n;
        for (uint32_t k = 0; k < 3; ++k) write_i32(a + 4 * k, 10 * static_cast<int32_t>(k + 1) * 256);
        write_i32(a + PARTICLE_STRENGTH, PULL);
    }
    write_i32(PARTICLE_ACCELERATION, 0), write_i32(PARTICLE_ACCELERATION + 4, 2), write_i32(PARTICLE_ACCELERATION + 8, 0);
    particle_floor_y.set(static_cast<uint32_t>(70 * 256));
    particle_motion_mode.set(3);
    particle_decay.set(static_cast<uint32_t>(DECAY));
    particle_emit_shift.set(EMIT_SHIFT);
    particle_spawn_count.set(16);
    particle_gain.set(GAIN);
    particle_model.set(model_handle);
    particle_field_ready.set(1);
    particles_enabled.set(1);
    particle_anchor.set(0);
    particle_pin_head.set(0);
    particle_marker_pass.set(0);
    particle_show_count.set(0);
    game_paused.set(0);
    editor_active.set(0);
    write_u32(crt_thread_data() + THREAD_RAND_SEED, SEED);
    write_f64(FRAME_DELTA, 1.0);
    write_f64(PARTICLE_STEP_ROUNDING, 0.5);
    write_f64(PARTICLE_ENERGY_SOUND_LIMIT, -1.0);  // no sound
    const double at = reachable ? 0.0 : 5000.0;
    for (uint32_t k = 0; k < 3; ++k) write_f64(PLAYER_OBJECT + 8 * k, at + 10.0 * (k + 1) + 0.75);
    write_u32(PLAYER_MOTION_MODE, 0);
    write_f32(PLAYER_OBJECT + OBJ_ENERGY, 0.0f);
    const uint32_t root = scene_root.get();
    for (uint32_t i = 0; i < 9; ++i) write_i32(root + NODE_ORIENTATION + 4 * i, (i % 4 == 0 ? 0x7000 : 0x100) - static_cast<int32_t>(i));
}

// The host's copy of what plant() put in the guest.
HostField host_copy() {
    HostField h{};
    h.model = {static_cast<int32_t>(MODEL_NODES), h.nodes.data()};
    h.slots.assign(file_slot_capacity.get(), nullptr);
    h.slots.at(model_handle >> 16) = &h.model;
    h.model_base = model_handle;
    for (uint32_t p = particle_head.get(); p != 0; p = read_u32(p + PARTICLE_NEXT)) {
        HostField::Record r{};
        for (uint32_t k = 0; k < 3; ++k) r.p[k] = read_i32(p + PARTICLE_X + 4 * k), r.v[k] = read_i32(p + PARTICLE_VX + 4 * k);
        r.strength = read_i32(p + PARTICLE_STRENGTH);
        r.index = read_u32(p + PARTICLE_INDEX);
        h.records.push_back(r);
    }
    for (uint32_t i = 0; i < 9; ++i) h.camera[i] = read_i32(scene_root.get() + NODE_ORIENTATION + 4 * i);
    for (uint32_t k = 0; k < 3; ++k) {
        h.acceleration[k] = read_i32(PARTICLE_ACCELERATION + 4 * k);
        h.player[k] = read_f64(PLAYER_OBJECT + 8 * k);
    }
    for (uint32_t n = 0; n < 4; ++n) {
        const uint32_t a = PARTICLE_ATTRACTORS + PARTICLE_SIZE * n;
        for (uint32_t k = 0; k < 3; ++k) h.attractor[n][k] = read_i32(a + 4 * k);
        h.limit[n] = read_i32(a + PARTICLE_STRENGTH);
    }
    h.floor_y = static_cast<int32_t>(particle_floor_y.get());
    h.decay = static_cast<int32_t>(particle_decay.get());
    h.emit_shift = particle_emit_shift.get();
    h.seed = read_u32(crt_thread_data() + THREAD_RAND_SEED);
    h.shows = particle_show_count.get();
    h.used = particle_used.get();
    h.capacity = particle_capacity.get();
    h.delta = read_f64(FRAME_DELTA);
    h.rounding = read_f64(PARTICLE_STEP_ROUNDING);
    h.energy_limit = read_f64(PARTICLE_ENERGY_SOUND_LIMIT);
    h.gain = particle_gain.get();
    h.energy = read_f32(PLAYER_OBJECT + OBJ_ENERGY);
    return h;
}

// The guest's field equals the host's: records, nodes, draws, count, gauge.
bool same(const HostField& h) {
    uint32_t p = particle_head.get();
    for (const HostField::Record& r : h.records) {
        if (p == 0 || read_u32(p + PARTICLE_INDEX) != r.index || read_i32(p + PARTICLE_STRENGTH) != r.strength) return false;
        for (uint32_t k = 0; k < 3; ++k)
            if (read_i32(p + PARTICLE_X + 4 * k) != r.p[k] || read_i32(p + PARTICLE_VX + 4 * k) != r.v[k]) return false;
        p = read_u32(p + PARTICLE_NEXT);
    }
    for (uint32_t n = 1; n < MODEL_NODES; ++n) {
        const uint32_t node = call_guest_registers(0x455358, model_handle + n, 0, 0, 0);  // node_from_handle
        if (node == 0) return false;
        for (uint32_t k = 0; k < 3; ++k)
            if (read_i32(node + NODE_POSITION + 4 * k) != h.nodes[n].position[k]) return false;
        if (n <= CAPACITY)
            for (uint32_t k = 0; k < 9; ++k)
                if (read_i32(node + NODE_ORIENTATION + 4 * k) != h.nodes[n].orientation[k]) return false;
    }
    return p == 0 && read_u32(crt_thread_data() + THREAD_RAND_SEED) == h.seed &&
           particle_show_count.get() == h.shows && read_f32(PLAYER_OBJECT + OBJ_ENERGY) == h.energy &&
           particle_used.get() == CAPACITY;
}

void BM_StepParticles(benchmark::State& state) {
    if (!start_world()) {
        state.SkipWithError("the guest world did not start");
        return;
    }
    const bool reachable = state.range(0) != 0;
    plant(reachable);
    HostField host = host_copy();
    GuestContext& g = guest();
    uint32_t answer = 0;
    int64_t frames = 0;
    const double lifted_start = cpu_ns();
    for (auto _ : state) {
        guest_push32(DUMMY_RETURN_ADDRESS);
        step_particles();
        answer |= g.eax ^ 1;  // 1 on every frame
        ++frames;
    }
    const double lifted_ns = (cpu_ns() - lifted_start) / static_cast<double>(frames);
    const double host_start = cpu_ns();
    for (int64_t i = 0; i < frames; ++i) {
        host.frame();
        benchmark::ClobberMemory();
    }
    const double host_ns = (cpu_ns() - host_start) / static_cast<double>(frames);
    const float absorbed = read_f32(PLAYER_OBJECT + OBJ_ENERGY);
    if (answer != 0 || host.unexpected || !same(host) || (reachable ? absorbed <= 0.0f : absorbed != 0.0f)) {
        state.SkipWithError("the lifted and the host frame disagree");
        return;
    }
    state.counters["absorbed"] = static_cast<double>(host.absorptions) / static_cast<double>(frames);
    state.counters["host_ns"] = host_ns;
    state.counters["ratio"] = lifted_ns / host_ns;
}
BENCHMARK(BM_StepParticles)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) { return checked_benchmark_main(argc, argv); }
