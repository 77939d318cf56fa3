// The cost of the frame's object collision pass: 30 registered objects far
// apart (435 pair tests, no contact, every pair committed), beside a
// host-native loop doing the same pair test, push and commit (the node
// looked up by its handle) on plain arrays. The committed positions are
// checked before the ratio is reported.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstring>

#include "game/app/app_globals.h"
#include "game/collision/benchmarks/bench_guest.h"
#include "game/draw2d/draw2d.h"
#include "game/world/world.h"
#include "tests/bench_times.h"

namespace {

using namespace collision_bench;

constexpr uint32_t OBJECTS = 30;
constexpr uint32_t GAME_OBJECTS = 0x4FB7A8, OBJECT_SIZE = 720;
constexpr uint32_t NO_NODE = 0xFFFFFFFFu;  // a handle that names no node
constexpr int32_t SPACING = 1000, RADIUS = 50;

uint32_t object(uint32_t i) { return GAME_OBJECTS + OBJECT_SIZE * i; }
double start_x(uint32_t i) { return SPACING * static_cast<double>(i) + 0.7; }

// The arena, an empty collision world and 30 registered objects on a line,
// none live, their previous positions with a fraction to truncate.
void plant() {
    guest_world(0x1000000, 0x1000);
    collision_mesh_loaded.set(1);
    editor_active.set(0);
    std::memset(guest_ptr(object(0)), 0, OBJECT_SIZE * 32);
    collider_registry_count.set(0);
    for (uint32_t i = 0; i < OBJECTS; ++i) {
        const uint32_t o = object(i);
        write_u32(o + OBJ_MODEL_NODE, NO_NODE);
        write_f64(o + OBJ_MASS, 1.5);
        write_f64(o + OBJ_MOTION_POSITION, start_x(i));
        write_f64(o + OBJ_MOTION_POSITION + 8, -3.7);
        write_f64(o + OBJ_MOTION_POSITION + 16, 10.9);
        const uint32_t c = guest_call(collision_add_collider, 7);
        guest_call(collider_set_radius, c, RADIUS);
        write_u32(o + OBJ_COLLIDER, c);
        guest_call(register_collider, c, o);
    }
}

// The host's objects and the same pass over them.
struct HostObject {
    double previous[3], position[3], weight, distance;
    int32_t whole_start[3], step[3], collider[3], radius;
    uint32_t hit_level, hit_by, node;
    uint8_t contact;
    bool placed;  // a node found by its handle and moved: none of these objects has one
};
struct HostPass {
    std::array<HostObject, OBJECTS> o{};

    static int32_t chop(double x) {
        const double t = std::trunc(x);
        return t >= -2147483648.0 && t < 2147483648.0 ? static_cast<int32_t>(t) : INT32_MIN;
    }
    static uint32_t length(const int32_t* v) {
        const double x = static_cast<float>(v[0]), y = static_cast<float>(v[1]), z = static_cast<float>(v[2]);
        return static_cast<uint32_t>(chop(std::sqrt((x * x + y * y) + z * z)));
    }
    void push(uint32_t ia, int32_t* pa, uint32_t ib, int32_t* pb) {
        HostObject &a = o[ia], &b = o[ib];
        int32_t d[3];
        for (int k = 0; k < 3; ++k) d[k] = static_cast<int32_t>(static_cast<uint32_t>(pb[k]) - static_cast<uint32_t>(pa[k]));
        const uint32_t dist = length(d), speed_a = length(a.step), speed_b = length(b.step);
        uint32_t ra = static_cast<uint32_t>(a.radius) >> 1, rb = static_cast<uint32_t>(b.radius) >> 1;
        if (ra < speed_a) ra = speed_a;
        if (rb < speed_b) rb = speed_b;
        const uint32_t reach = ra + rb;
        if (dist > reach) return;
        const double len = std::sqrt(static_cast<double>(d[0]) * d[0] + static_cast<double>(d[1]) * d[1] +
                                     static_cast<double>(d[2]) * d[2]);
        const int32_t overlap = std::abs(static_cast<int32_t>(reach - dist));
        const float share = static_cast<float>(a.weight / static_cast<float>(a.weight + b.weight));
        for (int k = 0; k < 3; ++k) {
            const int32_t n = len > 0 ? chop((static_cast<double>(d[k]) * 32768.0) / len) : 0;
            const int32_t p = static_cast<int32_t>(static_cast<uint32_t>(overlap) * static_cast<uint32_t>(n)) >> 15;
            const int32_t q = chop(p * static_cast<double>(share));
            pa[k] -= q;
            pb[k] += p - q;
        }
        a.hit_level = b.hit_level = 0;
        a.hit_by = ib, b.hit_by = ia;
        a.contact |= 0x10, b.contact |= 0x10;
    }
    void commit(HostObject& x, const int32_t* p) {
        for (int k = 0; k < 3; ++k) x.previous[k] = x.position[k] = p[k];
        // The scene node by its handle, as the guest looks it up: a negative
        // handle names none.
        if (static_cast<int32_t>(x.node) >= 0) x.placed = true;
        for (int k = 0; k < 3; ++k) x.collider[k] = p[k];
    }
    void frame() {
        for (uint32_t i = 0; i + 1 < OBJECTS; ++i) {
            int32_t pa[3], pb[3];
            for (int k = 0; k < 3; ++k) pa[k] = chop(o[i].previous[k]);
            for (uint32_t j = i + 1; j < OBJECTS; ++j) {
                for (int k = 0; k < 3; ++k) pb[k] = chop(o[j].previous[k]);
                push(i, pa, j, pb);
                commit(o[j], pb);
            }
            commit(o[i], pa);
            float d[3];
            for (int k = 0; k < 3; ++k) d[k] = static_cast<float>(o[i].position[k] - o[i].whole_start[k]);
            const double x = d[0], y = d[1], z = d[2];
            o[i].distance = std::sqrt((x * x + y * y) + z * z);
        }
    }
};

HostPass host_copy() {
    HostPass h;
    for (uint32_t i = 0; i < OBJECTS; ++i) {
        HostObject& x = h.o[i];
        const uint32_t g = object(i);
        for (uint32_t k = 0; k < 3; ++k) {
            x.previous[k] = read_f64(g + OBJ_MOTION_POSITION + 8 * k);
            x.position[k] = read_f64(g + OBJ_POSITION + 8 * k);
            x.whole_start[k] = read_i32(g + OBJ_WHOLE_POSITION + 4 * k);
            x.step[k] = read_i32(g + OBJ_WHOLE_STEP + 4 * k);
        }
        x.weight = read_f64(g + OBJ_MASS);
        x.node = read_u32(g + OBJ_MODEL_NODE);
        x.radius = read_i32(read_u32(g + OBJ_COLLIDER) + COLL_RADIUS);
    }
    return h;
}

// Every object at its truncated start, in the object, its collider and the
// host's copy alike.
bool committed(const HostPass& h) {
    for (uint32_t i = 0; i < OBJECTS; ++i) {
        const uint32_t g = object(i), c = read_u32(g + OBJ_COLLIDER);
        const int32_t want[3] = {SPACING * static_cast<int32_t>(i), -3, 10};
        for (uint32_t k = 0; k < 3; ++k) {
            if (read_f64(g + OBJ_POSITION + 8 * k) != want[k] || read_f64(g + OBJ_MOTION_POSITION + 8 * k) != want[k] ||
                read_i32(c + 4 * k) != want[k] || h.o[i].position[k] != want[k] || h.o[i].collider[k] != want[k])
                return false;
        }
        if ((read_u8(g + OBJ_FLAGS_278) & CONTACT_OBJECT) != 0 || h.o[i].contact != 0 || h.o[i].placed) return false;
        if (i + 1 < OBJECTS && read_f64(g + OBJ_STEP_LENGTH) != h.o[i].distance) return false;
    }
    return true;
}

void BM_CollisionPass(benchmark::State& state) {
    plant();
    HostPass host = host_copy();
    // One pass each first: the committed positions must agree.
    guest_call(resolve_object_collisions, 0);
    host.frame();
    if (!committed(host)) {
        state.SkipWithError("the lifted and the host pass disagree");
        return;
    }
    int64_t passes = 0;
    const double lifted_start = cpu_ns();
    for (auto _ : state) {
        guest_call(resolve_object_collisions, 0);
        ++passes;
    }
    const double lifted_ns = (cpu_ns() - lifted_start) / static_cast<double>(passes);
    const double host_start = cpu_ns();
    for (int64_t i = 0; i < passes; ++i) {
        host.frame();
        benchmark::ClobberMemory();
    }
    const double host_ns = (cpu_ns() - host_start) / static_cast<double>(passes);
    if (!committed(host) || guest().eax != OBJECTS) {
        state.SkipWithError("the lifted and the host pass disagree");
        return;
    }
    state.counters["pairs"] = OBJECTS * (OBJECTS - 1) / 2;
    state.counters["host_ns"] = host_ns;
    state.counters["ratio"] = lifted_ns / host_ns;
}
BENCHMARK(BM_CollisionPass);

}  // namespace

int main(int argc, char** argv) { return checked_benchmark_main(argc, argv); }
