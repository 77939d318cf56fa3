// The cost of the collision world's per-frame work: sweeping a collider at
// rest and one moving 8 units a frame through a 3000-triangle mesh (laid out
// so that a collider meets the triangles in address order, where the pair
// tree degenerates into a list, and shuffled), and entering the mesh. Each
// lifted case runs beside a host-native version of the same algorithm on
// plain arrays, and the report gives the ratio and the share of a frame
// budget of 30 colliders x 5 steps at 25 frames a second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "game/collision/benchmarks/bench_guest.h"
#include "tests/bench_times.h"

namespace {

using namespace collision_bench;

constexpr int TRIANGLES = 3000;
constexpr int STEP = 8;
constexpr double FRAME_BUDGET_NS = 1e9 / 25.0;
constexpr double SWEEPS_PER_FRAME = 30.0 * 5.0;

struct Bounds {
    std::array<int32_t, 3> lo, hi;
};

// A strip of floor triangles along x, 40 units apart and 60 long, so that a
// collider of radius 50 overlaps a few at a time. `shuffled` places them in
// memory in random order instead of along x.
std::vector<Bounds> strip(bool shuffled) {
    std::vector<Bounds> b;
    for (int i = 0; i < TRIANGLES; ++i) b.push_back({{40 * i, 0, -100}, {40 * i + 60, 20, 100}});
    if (shuffled) std::shuffle(b.begin(), b.end(), std::mt19937(7));
    return b;
}

// --- the host-native version: the same arrays, sweep cases and events ---------

struct HostPair {
    int tri;
    uint8_t bits;
    int greater = -1, lesser = -1, floor = -1;
};
struct HostLink {
    int pair, next, previous;
};
struct HostWorld {
    std::vector<Bounds> tris;
    std::array<std::vector<std::pair<int, bool>>, 3> ends;  // triangle, is max
    int32_t key(int axis, int i) const {
        const auto& e = ends[axis][i];
        return e.second ? tris[e.first].hi[axis] : tris[e.first].lo[axis];
    }
};
struct HostCollider {
    std::array<int32_t, 3> pos{};
    int32_t radius = 50;
    std::array<int, 3> low{}, high{};
    int root = -1, floor = -1;
    std::vector<HostPair> pairs;  // a pool; freed nodes go on a free list
    std::vector<int> free_pairs;
    std::vector<HostLink> links;
    std::vector<int> free_links;
};

int find(const HostCollider& c, int tri, int* parent) {
    int node = c.root;
    *parent = -1;
    while (node >= 0 && c.pairs[node].tri != tri) {
        *parent = node;
        node = tri > c.pairs[node].tri ? c.pairs[node].greater : c.pairs[node].lesser;
    }
    return node;
}

void host_begin(HostCollider& c, int axis, int tri) {
    int parent;
    int node = find(c, tri, &parent);
    const uint8_t bit = static_cast<uint8_t>(1 << axis);
    if (node >= 0) {
        if (c.pairs[node].bits & bit) return;
        c.pairs[node].bits |= bit;
    } else {
        if (c.free_pairs.empty()) {
            c.pairs.push_back({});
            node = static_cast<int>(c.pairs.size()) - 1;
        } else {
            node = c.free_pairs.back();
            c.free_pairs.pop_back();
        }
        c.pairs[node] = {tri, bit};
        if (parent < 0)
            c.root = node;
        else if (tri > c.pairs[parent].tri)
            c.pairs[parent].greater = node;
        else
            c.pairs[parent].lesser = node;
    }
    if (c.pairs[node].bits == 7) {
        int link;
        if (c.free_links.empty()) {
            c.links.push_back({});
            link = static_cast<int>(c.links.size()) - 1;
        } else {
            link = c.free_links.back();
            c.free_links.pop_back();
        }
        c.links[link] = {node, c.floor, -1};
        if (c.floor >= 0) c.links[c.floor].previous = link;
        c.floor = link;
        c.pairs[node].floor = link;
    }
}

void host_end(HostCollider& c, int axis, int tri) {
    int parent;
    const int node = find(c, tri, &parent);
    if (node < 0) return;
    HostPair& p = c.pairs[node];
    if (p.bits == 7 && p.floor >= 0) {
        const HostLink l = c.links[p.floor];
        if (l.next >= 0) c.links[l.next].previous = l.previous;
        if (l.previous >= 0) c.links[l.previous].next = l.next;
        if (c.floor == p.floor) c.floor = l.next;
        c.free_links.push_back(p.floor);
        p.floor = -1;
    }
    p.bits = static_cast<uint8_t>(p.bits & ~(1 << axis));
    if (p.bits) return;
    int replacement;
    if (p.greater >= 0) {
        int s = p.greater;
        while (c.pairs[s].lesser >= 0) s = c.pairs[s].lesser;
        c.pairs[s].lesser = p.lesser;
        replacement = p.greater;
    } else {
        replacement = p.lesser;
    }
    if (parent < 0)
        c.root = replacement;
    else if (c.pairs[parent].greater == node)
        c.pairs[parent].greater = replacement;
    else
        c.pairs[parent].lesser = replacement;
    c.free_pairs.push_back(node);
}

void host_sweep_axis(const HostWorld& w, HostCollider& c, int a) {
    const int n2 = static_cast<int>(w.ends[a].size());
    if (n2 == 0) return;
    const int32_t nl = c.pos[a] - c.radius, nh = c.pos[a] + c.radius;
    int& lo = c.low[a];
    int& hi = c.high[a];
    auto is_max = [&](int i) { return w.ends[a][i].second; };
    auto tri = [&](int i) { return w.ends[a][i].first; };
    const int sweep_case = (w.key(a, lo) < nl ? 1 : 0) | (w.key(a, hi) < nh ? 2 : 0);
    auto low_down = [&](bool tested) {
        for (; lo > 0 && w.key(a, lo - 1) > nl; --lo)
            if (is_max(lo - 1) && (!tested || nh > w.tris[tri(lo - 1)].lo[a])) host_begin(c, a, tri(lo - 1));
    };
    auto high_down = [&] {
        for (; hi > 0 && w.key(a, hi - 1) > nh; --hi)
            if (!is_max(hi - 1)) host_end(c, a, tri(hi - 1));
    };
    auto low_up = [&] {
        for (; lo < n2 && w.key(a, lo) < nl; ++lo)
            if (is_max(lo)) host_end(c, a, tri(lo));
        if (lo == n2) --lo;
    };
    auto high_up = [&](bool tested) {
        for (; hi < n2 && w.key(a, hi) < nh; ++hi)
            if (!is_max(hi) && (!tested || nl < w.tris[tri(hi)].hi[a])) host_begin(c, a, tri(hi));
        if (hi == n2) --hi;
    };
    auto top_step = [&](bool tested) {
        if (lo == n2 - 1 && w.key(a, n2 - 1) > nl && (!tested || nh > w.tris[tri(n2 - 1)].lo[a]))
            host_begin(c, a, tri(n2 - 1));
    };
    auto bottom_step = [&] {
        if (hi == 0 && w.key(a, 0) > nh) host_end(c, a, tri(0));
    };
    switch (sweep_case) {
    case 0: top_step(true), low_down(true), high_down(), bottom_step(); break;
    case 1: low_up(), high_down(), bottom_step(); break;
    case 2: top_step(false), low_down(false), high_up(false); break;
    default: high_up(true), low_up(); break;
    }
}

// The world's own quicksort (middle pivot, scans that stop on equal keys,
// recursion on the left part only), so equal keys end in the same order.
void host_sort(HostWorld& w, int a, int lo, int hi) {
    for (;;) {
        int i = lo, j = hi;
        const int32_t p = w.key(a, (lo + hi) / 2);
        do {
            while (w.key(a, i) < p) ++i;
            while (w.key(a, j) > p) --j;
            if (i <= j) std::swap(w.ends[a][i++], w.ends[a][j--]);
        } while (i < j);
        if (j > lo) host_sort(w, a, lo, j);
        if (i >= hi) return;
        lo = i;
    }
}

HostWorld host_world(const std::vector<Bounds>& b) {
    HostWorld w;
    w.tris = b;
    for (int a = 0; a < 3; ++a) {
        for (int i = 0; i < TRIANGLES; ++i) w.ends[a].push_back({i, false}), w.ends[a].push_back({i, true});
        host_sort(w, a, 0, 2 * TRIANGLES - 1);
    }
    return w;
}

// --- the guest world --------------------------------------------------------------

constexpr uint32_t MESH = 0x800000;

void guest_setup() { guest_world(MESH, 0x200000); }

void plant_mesh(const std::vector<Bounds>& b) {
    const uint32_t first = MESH + 0x40;
    write_u32(MESH + CMESH_TRIANGLE_COUNT, TRIANGLES);
    write_u32(MESH + CMESH_TRIANGLES, first);
    for (int i = 0; i < TRIANGLES; ++i) {
        const uint32_t t = first + TRIANGLE_SIZE * static_cast<uint32_t>(i);
        write_u32(t + TRI_OWNER, MESH);
        for (uint32_t a = 0; a < 3; ++a) {
            write_u32(t + TRI_MIN + 4 * a, static_cast<uint32_t>(b[i].lo[a]));
            write_u32(t + TRI_MAX + 4 * a, static_cast<uint32_t>(b[i].hi[a]));
        }
    }
}

uint32_t guest_collider() {
    const uint32_t c = guest_call(collision_add_collider, 7);
    write_u32(c + COLL_RADIUS, 50);
    return c;
}

// --- cases -------------------------------------------------------------------------------


// The host collider's overlapping triangles (all three bits), by index.
std::vector<int> host_floor(const HostCollider& c) {
    std::vector<int> out;
    for (int l = c.floor; l >= 0; l = c.links[l].next) out.push_back(c.pairs[c.links[l].pair].tri);
    std::sort(out.begin(), out.end());
    return out;
}
std::vector<int> guest_floor(uint32_t c) {
    std::vector<int> out;
    for (uint32_t l = read_u32(c + COLL_FLOOR); l; l = read_u32(l + LINK_NEXT))
        out.push_back(static_cast<int>((read_u32(read_u32(l + LINK_PAIR) + PAIR_KEY) - (MESH + 0x40)) / TRIANGLE_SIZE));
    std::sort(out.begin(), out.end());
    return out;
}

void move(int32_t* x, int32_t* dir) {
    *x += *dir;
    if (*x > 40 * TRIANGLES || *x < 0) *dir = -*dir;
}

// One sweep of one collider (three axes) per iteration, the lifted one and
// the host one over the same walk; both must agree on the contacts at the end.
void run_sweep(benchmark::State& state, bool shuffled, bool moving) {
    guest_setup();
    const std::vector<Bounds> b = strip(shuffled);
    plant_mesh(b);
    guest_call(world_add_triangles, COLLISION_WORLD, MESH);
    const uint32_t c = guest_collider();
    const HostWorld w = host_world(b);
    HostCollider h;
    int32_t x = 1000, dir = STEP;
    auto place = [&] {
        write_u32(c, static_cast<uint32_t>(x));
        write_u32(c + 4, 10);
        write_u32(c + 8, 0);
        h.pos = {x, 10, 0};
    };
    place();
    guest_call(sweep_collider, c);
    for (int a = 0; a < 3; ++a) host_sweep_axis(w, h, a);

    int64_t frames = 0;
    const double lifted_start = cpu_ns();
    for (auto _ : state) {
        if (moving) move(&x, &dir), place();
        guest_call(sweep_collider, c);
        ++frames;
    }
    const double lifted_ns = (cpu_ns() - lifted_start) / static_cast<double>(frames);
    // The host walk: the same positions again from the same start.
    HostCollider h2;
    int32_t hx = 1000, hdir = STEP;
    h2.pos = {hx, 10, 0};
    for (int a = 0; a < 3; ++a) host_sweep_axis(w, h2, a);
    const double host_start = cpu_ns();
    for (int64_t i = 0; i < frames; ++i) {
        if (moving) move(&hx, &hdir), h2.pos[0] = hx;
        for (int a = 0; a < 3; ++a) host_sweep_axis(w, h2, a);
    }
    const double host_ns = (cpu_ns() - host_start) / static_cast<double>(frames);
    if (guest_floor(c) != host_floor(h2) || hx != x) {
        state.SkipWithError("the lifted and the host sweep disagree on the contacts");
        return;
    }
    state.counters["host_ns"] = host_ns;
    state.counters["ratio"] = lifted_ns / host_ns;
    state.counters["budget_%"] = 100.0 * lifted_ns * SWEEPS_PER_FRAME / FRAME_BUDGET_NS;
    state.counters["contacts"] = static_cast<double>(guest_floor(c).size());
}

void BM_SweepAtRest(benchmark::State& state) { run_sweep(state, true, false); }
void BM_SweepMoving(benchmark::State& state) { run_sweep(state, true, true); }
void BM_SweepMovingInAddressOrder(benchmark::State& state) { run_sweep(state, false, true); }
BENCHMARK(BM_SweepAtRest);
BENCHMARK(BM_SweepMoving);
BENCHMARK(BM_SweepMovingInAddressOrder);

// Entering the 3000-triangle mesh into an empty world (and taking it out
// again, untimed), against the same sort of the same entries on the host.
void BM_AddTriangles(benchmark::State& state) {
    guest_setup();
    const std::vector<Bounds> b = strip(true);
    plant_mesh(b);
    double lifted_ns = 0;
    int64_t rounds = 0;
    for (auto _ : state) {
        const double start = cpu_ns();
        guest_call(world_add_triangles, COLLISION_WORLD, MESH);
        lifted_ns += cpu_ns() - start;
        ++rounds;
        state.PauseTiming();
        if (read_u32(COLLISION_WORLD + WORLD_TRIANGLES) != TRIANGLES) {
            state.SkipWithError("the mesh did not enter");
            return;
        }
        guest_call(world_remove_triangles, COLLISION_WORLD, MESH);
        state.ResumeTiming();
    }
    const double start = cpu_ns();
    for (int64_t i = 0; i < rounds; ++i) benchmark::DoNotOptimize(host_world(b).ends[0].data());
    const double host_ns = cpu_ns() - start;
    state.counters["host_ns"] = host_ns / rounds;
    state.counters["ratio"] = lifted_ns / host_ns;
}
BENCHMARK(BM_AddTriangles);

}  // namespace

int main(int argc, char** argv) { return checked_benchmark_main(argc, argv); }
