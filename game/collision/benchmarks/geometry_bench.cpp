// The cost of the collision geometry the game runs per query: one full
// segment walk over a 3000-triangle world (6000 x entries, every candidate
// through the six line tests) and one contact query on a face, each beside a
// host-native version of the same arithmetic on plain arrays. Both sides
// must agree before the ratio is reported.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

#include "game/collision/benchmarks/bench_guest.h"
#include "tests/bench_times.h"

namespace {

using namespace collision_bench;

constexpr int TRIANGLES = 3000;
constexpr uint32_t MESH = 0x800000;
// The points lie 64 KB below the mesh, so guest_setup can commit both as one range.
constexpr uint32_t POINTS = 0x7F0000;
using Vec = std::array<int32_t, 3>;

struct Box {
    Vec lo, hi;
};
// A strip of boxes along x, 40 apart and 60 long, rising with x.
std::vector<Box> strip() {
    std::vector<Box> b;
    // Neighbours overlap by 20 in x: box 0 spans 0 to 60, box 1 spans 40 to 100. The integer
    // division lifts y by one every fourth box. Minimum x grows with i, which is the order
    // HostWalk needs.
    for (int i = 0; i < TRIANGLES; ++i) b.push_back({{40 * i, i / 4, -100}, {40 * i + 60, i / 4 + 20, 100}});
    return b;
}

// The table is filled after guest_world, because that call resets the arena.
void guest_setup() {
    guest_world(POINTS, MESH + 0x200000 - POINTS);
    static const uint32_t blocks[7] = {0x45E814, 0x45E858, 0x45E8A1, 0x45E8AF, 0x45E8BD, 0x45E8CA, 0x45E8D7};
    for (uint32_t i = 0; i < 7; ++i) write_u32(CONTACT_CASE_TABLE + 4 * i, blocks[i]);
}

// Answers the address it wrote to, so a call can stand where a pointer is wanted.
uint32_t put_vec(uint32_t va, Vec v) {
    for (uint32_t a = 0; a < 3; ++a) write_i32(va + 4 * a, v[a]);
    return va;
}

// --- the segment walk ---------------------------------------------------------------

// The host's walk: sorted minimum-x entries, the box test and the six line
// tests with the same float32 slopes and truncations.
struct HostWalk {
    std::vector<Box> boxes;  // in the order of their minimum-x entries
    Vec lo, hi;
    float slope[6];
    // Counts the boxes that overlap the segment's own bounds and that none of the six line tests
    // rules out. Touching counts as overlap in both steps.
    int count(Vec p0, Vec p1) {
        for (int a = 0; a < 3; ++a) lo[a] = std::min(p0[a], p1[a]), hi[a] = std::max(p0[a], p1[a]);
        const double dx = p0[0] - p1[0], dy = p0[1] - p1[1], dz = p0[2] - p1[2];
        const double d[3] = {dx, dy, dz};
        // Test k follows axis V[k] as axis U[k] changes; k = 5, for example, gives y for a known
        // x.
        static constexpr int V[6] = {0, 0, 2, 2, 1, 1}, U[6] = {2, 1, 1, 0, 2, 0};
        // The reciprocal and the narrowing to float both round, so a plain division could differ
        // in the last bit and move a truncated crossing. With no extent along U this divides by
        // zero, and the loop below skips that test.
        for (int k = 0; k < 6; ++k) slope[k] = static_cast<float>(d[V[k]] * (1.0 / d[U[k]]));
        int hits = 0;
        for (const Box& b : boxes) {
            bool in = true;
            for (int a : {0, 2, 1}) in = in && b.lo[a] <= hi[a] && b.hi[a] >= lo[a];
            for (int k = 0; k < 6 && in; ++k) {
                const int u = U[k], v = V[k];
                if (lo[u] == hi[u]) continue;
                // The V coordinate where the line reaches a bound on U. For box 2000 and k = 5 the
                // slope is 755 / 120200, so x = 80000 gives 5 + 80100 * 0.00628 = 508.1, cut to
                // 508, which lies within the box's y range of 500 to 520.
                auto at = [&](int32_t bound) {
                    const double x = std::trunc(p0[v] - static_cast<double>(p0[u] - bound) * slope[k]);
                    // Converting a double outside the int32 range is undefined in C++, so such
                    // values, and NaN, become INT32_MIN explicitly.
                    return x >= -2147483648.0 && x <= 2147483647.0 ? static_cast<int32_t>(x) : INT32_MIN;
                };
                const int32_t a = at(b.lo[u]), c = at(b.hi[u]);
                // A box is dropped only when both crossings fall beyond the same side; crossings
                // on opposite sides mean the line passes through.
                if ((a < b.lo[v] && c < b.lo[v]) || (a > b.hi[v] && c > b.hi[v])) in = false;
            }
            hits += in;
        }
        return hits;
    }
};

void BM_SegmentWalk(benchmark::State& state) {
    guest_setup();
    const std::vector<Box> b = strip();
    const uint32_t first = MESH + 0x40;
    write_u32(MESH + CMESH_TRIANGLE_COUNT, TRIANGLES);
    write_u32(MESH + CMESH_TRIANGLES, first);
    for (int i = 0; i < TRIANGLES; ++i) {
        const uint32_t t = first + TRIANGLE_SIZE * static_cast<uint32_t>(i);
        write_u32(t + TRI_OWNER, MESH);
        for (uint32_t a = 0; a < 3; ++a) {
            write_i32(t + TRI_MIN + 4 * a, b[i].lo[a]);
            write_i32(t + TRI_MAX + 4 * a, b[i].hi[a]);
        }
    }
    // The mesh enters the world only after its bounds are written, since they decide the order of
    // the entries.
    guest_call(world_add_triangles, COLLISION_WORLD, MESH);
    // The ends lie outside the strip in x, -100 and 120100 against 0 and 120020, so the walk spans
    // every box.
    const Vec a{-100, 5, -50}, z{40 * TRIANGLES + 100, TRIANGLES / 4 + 10, 50};
    const uint32_t p0 = put_vec(POINTS, a), p1 = put_vec(POINTS + 12, z);
    int lifted_hits = 0;
    int64_t walks = 0;
    const double lifted_start = cpu_ns();
    for (auto _ : state) {
        // Reset for each walk, so the count compared below is that of the last one; a walk that
        // failed to start anew after answering 0 would show there.
        lifted_hits = 0;
        while (guest_call(segment_next_triangle, p0, p1)) ++lifted_hits;
        ++walks;
    }
    const double lifted_ns = (cpu_ns() - lifted_start) / static_cast<double>(walks);
    HostWalk host{b, {}, {}, {}};  // the strip is already in minimum-x order
    int host_hits = 0;
    const double host_start = cpu_ns();
    for (int64_t i = 0; i < walks; ++i) benchmark::DoNotOptimize(host_hits = host.count(a, z));
    const double host_ns = (cpu_ns() - host_start) / static_cast<double>(walks);
    // Two empty walks would agree as well, so a count of zero is refused.
    if (lifted_hits != host_hits || lifted_hits == 0) {
        state.SkipWithError("the lifted and the host walk disagree");
        return;
    }
    state.counters["candidates"] = lifted_hits;
    state.counters["host_ns"] = host_ns;
    state.counters["ratio"] = lifted_ns / host_ns;
}
BENCHMARK(BM_SegmentWalk);

// --- one contact query ----------------------------------------------------------------

int32_t q15(int32_t a, int32_t b) {
    // Multiplying as unsigned wraps at 32 bits, where signed overflow would be undefined.
    const int32_t p = static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
    // The added 32767 makes the shift round negative products toward zero: -1 gives 0, where a
    // bare shift would give -1.
    return (p < 0 ? p + 32767 : p) >> 15;
}

// The face path on the host: the plane window, three edge planes, then the
// projection onto the plane with its float32 slots.
int32_t host_contact(const Vec& c, int32_t radius, const Vec& n, int32_t d, const Vec (&edge)[3],
                     const int32_t (&edge_d)[3], const Vec& v0, Vec* out) {
    const int32_t dist = q15(c[1], n[1]) + q15(c[0], n[0]) + q15(c[2], n[2]) - d;
    // The window is open at both ends: a distance equal to the radius is no contact.
    if (dist <= -radius || dist >= radius) return 0;
    // A centre exactly on an edge plane still counts as inside.
    for (int i = 0; i < 3; ++i)
        if (q15(c[1], edge[i][1]) + q15(c[0], edge[i][0]) + q15(c[2], edge[i][2]) - edge_d[i] < 0) return 0;
    auto f32 = [](double x) { return static_cast<double>(static_cast<float>(x)); };
    auto prod = [](int32_t a, int32_t b) {
        return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)));
    };
    // Only some terms pass through float32: xx and yy are rounded, zz is not. Moving a rounding
    // step can change the truncated result.
    const double xx = f32(prod(n[0], n[0])), yy = f32(prod(n[1], n[1])), zz = prod(n[2], n[2]);
    const double pxy = prod(n[0], n[1]), pxz = prod(n[0], n[2]), pyz = prod(n[1], n[2]);
    const double s = xx + yy, s32 = f32(s), inv = 1.0 / f32(s + zz);
    // Each coordinate is the centre less its offset along the normal, multiplied out and divided
    // by the normal's squared length. Floating-point sums depend on their order, so the terms must
    // be added in the sequence written.
    double a = v0[1] * pxy + v0[0] * xx;
    a = a + v0[2] * pxz, a = a + (zz + yy) * c[0], a = a - c[1] * pxy, a = a - c[2] * pxz;
    (*out)[0] = static_cast<int32_t>(std::trunc(a * inv));
    a = v0[1] * yy + v0[0] * pxy;
    a = a + v0[2] * pyz, a = a - pxy * c[0], a = a + c[1] * (xx + zz), a = a - c[2] * pyz;
    (*out)[1] = static_cast<int32_t>(std::trunc(a * inv));
    a = v0[1] * pyz + v0[0] * pxz;
    a = a + zz * v0[2], a = a - pxz * c[0], a = a - pyz * c[1], a = a + c[2] * s32;
    (*out)[2] = static_cast<int32_t>(std::trunc(a * inv));
    // The sign tells the side of the plane; a centre exactly on it answers 2.
    return dist < 0 ? -2 : 2;
}

void BM_ContactQuery(benchmark::State& state) {
    guest_setup();
    const Vec normal{0, 32768, 0}, centre{20, 10, 20};
    // Inward edge normals of the right triangle below, scaled by 32768. The slanted edge lies 100
    // / sqrt(2) = 70.7 from the origin, held as -70. For the centre its test gives -14 - 14 + 70 =
    // 42, so the point is inside.
    const Vec edges[3] = {{0, 0, 32768}, {-23170, 0, -23170}, {32768, 0, 0}};
    const int32_t edge_d[3] = {0, -70, 0};
    const uint32_t t = MESH;
    for (uint32_t i = 0; i < TRIANGLE_SIZE; i += 4) write_u32(t + i, 0);
    const Vec corners[3] = {{0, 0, 0}, {100, 0, 0}, {0, 0, 100}};
    // Corners and normal are stored in the record as pointers to vectors, while the edge normals
    // further down are stored in place.
    for (uint32_t k = 0; k < 3; ++k) write_u32(t + 4 * k, put_vec(POINTS + 12 * k, corners[k]));
    write_u32(t + TRI_NORMAL, put_vec(POINTS + 36, normal));
    for (uint32_t i = 0; i < 3; ++i) {
        for (uint32_t a = 0; a < 3; ++a) write_i32(t + TRI_EDGE_NORMALS + 12 * i + 4 * a, edges[i][a]);
        write_i32(t + TRI_EDGE_DISTANCES + 4 * i, edge_d[i]);
    }
    const uint32_t c = put_vec(POINTS + 48, centre), out = POINTS + 60;
    uint32_t lifted = 0;
    int64_t calls = 0;
    const double lifted_start = cpu_ns();
    for (auto _ : state) {
        // The arguments go to eax, edx, ebx and ecx in that order, and the braced value is pushed
        // on the stack.
        lifted = guest_call(collider_triangle_contact, t, c, 20, out, {3});
        ++calls;
    }
    const double lifted_ns = (cpu_ns() - lifted_start) / static_cast<double>(calls);
    Vec host_out{};
    int32_t host = 0;
    const double host_start = cpu_ns();
    // The host's inputs are data it must read, as the lifted side reads its
    // records: copies the compiler cannot fold into constants.
    Vec h_centre = centre, h_normal = normal, h_edges[3] = {edges[0], edges[1], edges[2]}, h_v0 = corners[0];
    int32_t h_edge_d[3] = {edge_d[0], edge_d[1], edge_d[2]}, h_radius = 20, h_d = 0;
    for (int64_t i = 0; i < calls; ++i) {
        benchmark::DoNotOptimize(h_centre);
        benchmark::DoNotOptimize(h_normal);
        benchmark::DoNotOptimize(h_edges);
        benchmark::DoNotOptimize(h_edge_d);
        benchmark::DoNotOptimize(h_v0);
        benchmark::DoNotOptimize(h_radius);
        benchmark::DoNotOptimize(h_d);
        benchmark::DoNotOptimize(host = host_contact(h_centre, h_radius, h_normal, h_d, h_edges, h_edge_d, h_v0, &host_out));
        // Forces host_out to be written on every pass, though only the last result is read.
        benchmark::ClobberMemory();
    }
    const double host_ns = (cpu_ns() - host_start) / static_cast<double>(calls);
    const Vec guest_out{read_i32(out), read_i32(out + 4), read_i32(out + 8)};
    // Requiring 2 rules out both sides agreeing on an early 0. The distance here is 10 with a
    // radius of 20, and the contact point is (20, 0, 20).
    if (static_cast<int32_t>(lifted) != host || guest_out != host_out || host != 2) {
        state.SkipWithError("the lifted and the host contact disagree");
        return;
    }
    state.counters["host_ns"] = host_ns;
    state.counters["ratio"] = lifted_ns / host_ns;
}
BENCHMARK(BM_ContactQuery);

}  // namespace

int main(int argc, char** argv) { return checked_benchmark_main(argc, argv); }
