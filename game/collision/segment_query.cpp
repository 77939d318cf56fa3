// The segment query: a walk over the world's x endpoint array that hands out,
// one per call, the triangles whose bounds the segment's line may cross, and
// the exact test of one triangle against the segment.
//
// The walk keeps its place and the first call's box and slopes in globals:
// one walk at a time, run to its end (result 0).
#include <cmath>

#include "game/collision/collision.h"
#include "game/crt/x87.h"

using namespace x87;

namespace {
static UnitState unit;

// The walk's frame above esp: the two projected values of a test and the
// last entry examined (0: none yet in this call).
inline constexpr uint32_t WALK_FRAME = 0x0C;
inline constexpr uint32_t PROJECTED_MIN = 0x00, PROJECTED_MAX = 0x04, LAST_ENTRY = 0x08;

inline constexpr GuestGlobal<uint32_t> segment_min[3] = {segment_min_x, segment_min_y, segment_min_z};
inline constexpr GuestGlobal<uint32_t> segment_max[3] = {segment_max_x, segment_max_y, segment_max_z};

// One line-against-box test: the line's coordinate v at T's two bounds on u,
// with the slope dv/du. Each value's fistp follows its float_to_int_chop.
struct ProjectionTest {
    uint32_t v, u;
    GuestGlobal<float> slope;
    ReturnVa at_min, at_max;
};
constexpr ProjectionTest PROJECTION_TESTS[6] = {
    {0, 2, segment_dx_dz, 0x45F8A5, 0x45F8CA}, {0, 1, segment_dx_dy, 0x45F8EF, 0x45F914},
    {2, 1, segment_dz_dy, 0x45F939, 0x45F95E}, {2, 0, segment_dz_dx, 0x45F983, 0x45F9A8},
    {1, 2, segment_dy_dz, 0x45F9CD, 0x45F9F2}, {1, 0, segment_dy_dx, 0x45FA17, 0x45FA3C},
};

enum class Outcome { pass, reject, unwound };

bool box_rejects(uint32_t t) {
    auto lo = [&](uint32_t a) { return read_i32(t + TRI_MIN + 4 * a); };
    auto hi = [&](uint32_t a) { return read_i32(t + TRI_MAX + 4 * a); };
    for (const uint32_t a : {0u, 2u, 1u}) {
        if (lo(a) > static_cast<int32_t>(segment_max[a].get())) return true;
        if (hi(a) < static_cast<int32_t>(segment_min[a].get())) return true;
    }
    return false;
}

// A test whose denominator difference is 0 has an infinite or undefined
// slope and would project every bound to the integer-indefinite value,
// rejecting every triangle; the box test already bounds that axis, so the
// test is left out.
Outcome projection_rejects(LiftedFrame& f, const ProjectionTest& test, uint32_t t, uint32_t p0, uint32_t frame) {
    if (segment_min[test.u].get() == segment_max[test.u].get()) return Outcome::pass;
    const uint32_t bounds[2] = {t + TRI_MIN + 4 * test.u, t + TRI_MAX + 4 * test.u};
    const ReturnVa sites[2] = {test.at_min, test.at_max};
    for (uint32_t i = 0; i < 2; ++i) {
        const double along = as_double(read_u32(p0 + 4 * test.u) - read_u32(bounds[i]));
        const double v = int_at(p0 + 4 * test.v) - along * static_cast<double>(test.slope.get());
        if (store_chopped(f, sites[i], unit, v, frame + PROJECTED_MIN + 4 * i)) return Outcome::unwound;
    }
    const int32_t v_min = read_i32(frame + PROJECTED_MIN), v_max = read_i32(frame + PROJECTED_MAX);
    const int32_t lo = read_i32(t + TRI_MIN + 4 * test.v), hi = read_i32(t + TRI_MAX + 4 * test.v);
    if (v_min < lo && v_max < lo) return Outcome::reject;
    if (v_min > hi && v_max > hi) return Outcome::reject;
    return Outcome::pass;
}

void start_walk(uint32_t p0, uint32_t p1) {
    for (uint32_t a = 0; a < 3; ++a) {
        const int32_t c0 = read_i32(p0 + 4 * a), c1 = read_i32(p1 + 4 * a);
        segment_min[a].set(static_cast<uint32_t>(c0 < c1 ? c0 : c1));
        segment_max[a].set(static_cast<uint32_t>(c0 > c1 ? c0 : c1));
    }
    const double dx = as_double(read_u32(p0) - read_u32(p1));
    const double dy = as_double(read_u32(p0 + 4) - read_u32(p1 + 4));
    const double dz = as_double(read_u32(p0 + 8) - read_u32(p1 + 8));
    const double per_dz = 1.0 / dz, per_dy = 1.0 / dy, per_dx = 1.0 / dx;
    segment_dx_dz.set(static_cast<float>(dx * per_dz));
    segment_dx_dy.set(static_cast<float>(dx * per_dy));
    segment_dy_dx.set(static_cast<float>(dy * per_dx));
    segment_dy_dz.set(static_cast<float>(dy * per_dz));
    segment_dz_dx.set(static_cast<float>(dz * per_dx));
    segment_dz_dy.set(static_cast<float>(dz * per_dy));
}
}  // namespace

// 0x45F654 segment_next_triangle: eax = p0, edx = p1; eax = the next
// triangle, by ascending minimum x, whose bounds pass the box test and the
// six line tests, or 0 when the walk is over. p1 is read only by a walk's
// first call, p0 by every test. ebx, ecx, esi, edi, ebp kept.
void sub_0045F654() {
    LiftedFrame f = lifted_enter(0x45F654);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= WALK_FRAME;
    const uint32_t frame = g.esp;
    g.esi = g.eax;  // p0
    g.ebx = segment_walk_index.get();
    write_u32(frame + LAST_ENTRY, 0);
    if (g.ebx == 0) start_walk(g.esi, g.edx);
    g.ecx = read_u32(COLLISION_WORLD + WORLD_TRIANGLES);
    for (; static_cast<int32_t>(8 * g.ebx) < static_cast<int32_t>(16 * g.ecx); segment_walk_index.set(++g.ebx)) {
        const uint32_t entry = read_u32(COLLISION_WORLD + WORLD_ARRAYS) + END_SIZE * g.ebx;
        write_u32(frame + LAST_ENTRY, entry);
        if (read_u8(entry + END_IS_MAX) != 0) continue;
        g.edi = read_u32(entry + END_TRIANGLE);
        if (box_rejects(g.edi)) continue;
        Outcome outcome = Outcome::pass;
        for (const ProjectionTest& test : PROJECTION_TESTS) {
            outcome = projection_rejects(f, test, g.edi, g.esi, frame);
            if (outcome != Outcome::pass) break;
        }
        if (outcome == Outcome::unwound) return;
        if (outcome == Outcome::pass) break;
    }
    if (segment_walk_index.get() == 2 * g.ecx) {
        segment_walk_index.set(0);
        g.eax = 0;
    } else {
        segment_walk_index.set(g.ebx + 1);
        if (read_u32(frame + LAST_ENTRY) == 0) {
            segment_walk_index.set(0);
            g.eax = 0;
        } else {
            g.eax = read_u32(read_u32(frame + LAST_ENTRY) + END_TRIANGLE);
        }
    }
    g.esp = f.add(g.esp, WALK_FRAME);
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45F654, sub_0045F654);

// 0x45FADC segment_triangle_point: eax = p0, edx = p1, ebx = triangle, ecx
// = out. When p0 and p1 lie on different sides of the plane (a value of 0
// counting as the front), out = where their line meets it, and eax = p0's
// side (1 front, -1 back) if out lies inside the three edge planes; else
// eax = 0. esi, edi, ebp kept. Both calls' return addresses are chosen
// inside the function.
void sub_0045FADC() {
    LiftedFrame f = lifted_enter(0x45FADC);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= 8;
    const uint32_t frame = g.esp;  // +0 p0's side, +4 p1
    write_u32(frame + 4, g.edx);
    g.esi = g.ebx;  // the triangle
    g.edi = g.ecx;  // out
    g.ebp = g.eax;  // p0
    const uint32_t value0 = plane_value(g.ebp, read_u32(g.esi + TRI_NORMAL), read_u32(g.esi + TRI_PLANE_DISTANCE));
    write_u32(frame, static_cast<int32_t>(value0) < 0 ? 0xFFFFFFFFu : 1u);
    const uint32_t value1 =
        plane_value(read_u32(frame + 4), read_u32(g.esi + TRI_NORMAL), read_u32(g.esi + TRI_PLANE_DISTANCE));
    g.edx = static_cast<int32_t>(value1) < 0 ? 0xFFFFFFFFu : 1u;
    g.eax = 0;
    if (static_cast<int32_t>(read_u32(frame) * g.edx) >= 0) goto done;
    g.eax = g.esi;
    g.edx = g.ebp;
    g.ebx = read_u32(frame + 4);
    g.ecx = g.edi;
    if (call_direct(f, 0x45FB4D, intersect_triangle_plane)) return;
    for (g.ecx = 0; static_cast<int32_t>(g.ecx) < 3; ++g.ecx) {
        g.eax = g.esi;
        g.edx = g.ecx;
        g.ebx = g.edi;
        if (call_direct(f, 0x45FB5E, triangle_edge_distance)) return;
        f.test(g.eax, g.eax);
        if (f.cond(COND_S)) {
            g.eax = 0;
            goto done;
        }
    }
    g.eax = read_u32(frame);
done:
    g.esp = f.add(g.esp, 8);
    guest_pop_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45FADC, sub_0045FADC);
