// An object that follows the closed loop of a path entry's points towards
// a target, at most 4.0 units per axis per call.
#include "game/crt/x87.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/loading/entry/entry.h"
#include "game/world/world.h"

namespace {

UnitState unit;

constexpr double STEP_LIMIT = 4.0;
constexpr uint32_t LAST_SLOT = 15;
constexpr int32_t FACING_X = -100;
// The frame, below ebp: target, mover at entry, the three steps (current,
// previous, next), the node position, the facing and its orientation.
constexpr uint32_t T_TARGET = 0x18, T_MOVER = 0x30, T_STEPS = 0x78, T_VEC = 0x84, T_FACING = 0x90,
                   T_MATRIX = 0xB4, T_LOCALS = 0xB4;

double f64_at(uint32_t va, uint32_t c) { return read_f64(va + 8 * c); }

// ((T - P) squared per axis), summed x, y, z in that order.
double squared_distance(const double t[3], const double p[3]) {
    const double dx = t[0] - p[0], dy = t[1] - p[1], dz = t[2] - p[2];
    return (dx * dx + dy * dy) + dz * dz;
}

bool is_zero(double v) { return at_least_ordered(v, 0.0) && at_most_ordered(v, 0.0); }

}  // namespace

// 0x41FEC4 clamp_symmetric: [esp+4] f64 value, [esp+12] f64 limit ->
// ST0 the value held to -limit..limit (strict compares: NaN and the bounds
// pass unchanged). ret 16; every integer register kept.
void sub_0041FEC4() {
    LiftedFrame f = lifted_enter(0x41FEC4);
    GuestContext& g = guest();
    double v = read_f64(g.esp + 4);
    const double limit = read_f64(g.esp + 12);
    if (above_ordered(v, limit)) v = limit;
    if (below_ordered(v, -limit)) v = -limit;
    fpu_load(v);
    lifted_return(f, 16);
}
LIFTED_FUNCTION(0x41FEC4, sub_0041FEC4);

// 0x41FF24 track_target_along_path: eax = path entry, edx = mover, ebx =
// target. Steps of at most 4.0 per axis toward the current, previous and
// next point of the loop (points relative to the location object); the
// mover keeps its place only when that is strictly nearest the target,
// else takes the nearest step (ties: next, then previous, then current).
// A step of sum 0.0 toward the previous or the next point makes that point
// current. The mover's node takes the place, chopped, and a fixed
// orientation. The last index is taken into 0..15 and the current one into
// 0..last first, so no read leaves the 16 points. ecx, esi, edi, ebp kept;
// eax as node_set_orientation left it.
void sub_0041FF24() {
    LiftedFrame f = lifted_enter(0x41FF24);
    if (stack_check(f, T_LOCALS + 16)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.ebp = g.esp;
    g.esp -= T_LOCALS;
    g.edi = g.eax;  // path entry
    g.esi = g.edx;  // mover
    for (uint32_t c = 0; c < 3; ++c) {
        write_f64(g.ebp - T_TARGET + 8 * c, f64_at(g.ebx, c));
        write_f64(g.ebp - T_MOVER + 8 * c, f64_at(g.esi, c));
    }
    {
        int32_t last = read_i32(g.edi + REGION_LAST_POINT);
        last = last < 0 ? 0 : last > static_cast<int32_t>(LAST_SLOT) ? static_cast<int32_t>(LAST_SLOT) : last;
        int32_t c = read_i32(g.edi + REGION_CURRENT_POINT);
        c = c < 0 ? 0 : c > last ? last : c;
        const int32_t p = c - 1 < 0 ? last : c - 1;
        const int32_t n = c + 1 > last ? 0 : c + 1;
        // Kept in the frame across the clamps: the three indexes.
        g.ebx = static_cast<uint32_t>(c);
        g.edx = static_cast<uint32_t>(p);
        g.ecx = static_cast<uint32_t>(n);
    }
    static constexpr ReturnVa CLAMPS[9] = {
        ReturnVa::at(0x41FFA6), ReturnVa::at(0x41FFD0), ReturnVa::at(0x41FFFA),
        ReturnVa::at(0x4200A6), ReturnVa::at(0x4200D0), ReturnVa::at(0x4200FA),
        ReturnVa::at(0x4201A6), ReturnVa::at(0x4201D0), ReturnVa::at(0x4201FA)};
    for (uint32_t k = 0; k < 3; ++k) {
        guest_push32(g.ebx);
        guest_push32(g.edx);
        guest_push32(g.ecx);
        const uint32_t index = read_u32(g.esp + 4 * (2 - k));
        for (uint32_t c = 0; c < 3; ++c) {
            const uint32_t point = g.edi + REGION_POINTS + REGION_POINT_SIZE * index + 4 * c;
            const double offset =
                (x87::int_at(point) + f64_at(LOCATION_OBJECT_VA, c)) - read_f64(g.ebp - T_MOVER + 8 * c);
            g.esp -= 16;
            write_f64(g.esp, offset);
            write_f64(g.esp + 8, STEP_LIMIT);
            if (call_direct(f, CLAMPS[3 * k + c], clamp_symmetric)) return;
            write_f64(g.ebp - T_STEPS + 24 * k + 8 * c, fpu_unload());
        }
        g.ecx = guest_pop32(&g.esp);
        g.edx = guest_pop32(&g.esp);
        g.ebx = guest_pop32(&g.esp);
    }
    {
        double t[3], m[3], cand[3][3], d[3];
        for (uint32_t c = 0; c < 3; ++c) {
            t[c] = read_f64(g.ebp - T_TARGET + 8 * c);
            m[c] = read_f64(g.ebp - T_MOVER + 8 * c);
        }
        for (uint32_t k = 0; k < 3; ++k) {
            for (uint32_t c = 0; c < 3; ++c) cand[k][c] = m[c] + read_f64(g.ebp - T_STEPS + 24 * k + 8 * c);
            d[k] = squared_distance(t, cand[k]);
        }
        const double stay = squared_distance(t, m);
        const double* chosen = cand[2];
        if (below_ordered(stay, d[0]) && below_ordered(stay, d[1]) && below_ordered(stay, d[2]))
            chosen = m;
        else if (below_ordered(d[0], d[1]) && below_ordered(d[0], d[2]))
            chosen = cand[0];
        else if (below_ordered(d[1], d[2]))
            chosen = cand[1];
        const auto step_sum = [&](uint32_t k) {
            const uint32_t s = g.ebp - T_STEPS + 24 * k;
            return (read_f64(s) + read_f64(s + 8)) + read_f64(s + 16);
        };
        if (is_zero(step_sum(1))) write_u32(g.edi + REGION_CURRENT_POINT, g.edx);
        if (is_zero(step_sum(2))) write_u32(g.edi + REGION_CURRENT_POINT, g.ecx);
        for (uint32_t c = 0; c < 3; ++c) write_f64(g.esi + 8 * c, chosen[c]);
    }
    if (x87::store_chopped(f, 0x42028B, unit, f64_at(g.esi, 0), g.ebp - T_VEC)) return;
    if (x87::store_chopped(f, 0x42029A, unit, f64_at(g.esi, 1), g.ebp - T_VEC + 4)) return;
    if (x87::store_chopped(f, 0x4202A9, unit, f64_at(g.esi, 2), g.ebp - T_VEC + 8)) return;
    g.eax = read_u32(g.esi + GO_NODE);
    g.edx = g.ebp - T_VEC;
    if (call_direct(f, 0x4202BA, node_set_position)) return;
    write_i32(g.ebp - T_FACING, FACING_X);
    write_u32(g.ebp - T_FACING + 4, 0);
    write_u32(g.ebp - T_FACING + 8, 0);
    g.eax = g.ebp - T_FACING;
    g.edx = g.ebp - T_FACING;
    if (call_direct(f, 0x4202E0, vector_normalize)) return;
    g.eax = g.ebp - T_FACING;
    g.edx = 0;
    g.ebx = g.ebp - T_MATRIX;
    if (call_direct(f, 0x4202F0, matrix_from_direction)) return;
    g.eax = read_u32(g.esi + GO_NODE);
    g.edx = g.ebp - T_MATRIX;
    if (call_direct(f, 0x4202FE, node_set_orientation)) return;
    g.esp = g.ebp;
    guest_pop_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41FF24, sub_0041FF24);
