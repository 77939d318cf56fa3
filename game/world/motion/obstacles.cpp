// The obstacle table: force records that push moving objects (uniform
// fields, fields inside boxes, point fields, one-step drifts), and the sums
// of their forces at a position.
#include <cmath>

#include "game/crt/crt.h"
#include "game/crt/x87.h"
#include "game/world/world.h"

namespace {

inline constexpr GuestGlobal<double> box_force_threshold{0x4C55A0};

inline constexpr uint8_t KIND_UNIFORM = 0, KIND_BOX = 1, KIND_POINT = 2, KIND_DRIFT = 3;

// A double pushed as the callee's stack argument.
void push_f64(GuestContext& g, double v) {
    g.esp -= 8;
    write_f64(g.esp, v);
}

// acc[k] := v[k] x s + acc[k] (or s x v[k]: the product is the same).
void add_scaled(uint32_t acc, uint32_t v, double s) {
    for (uint32_t k = 0; k < 3; ++k) {
        const double product = read_f64(v + 8 * k) * s;
        write_f64(acc + 8 * k, product + read_f64(acc + 8 * k));
    }
}

// Clears a sum of three doubles: z zeroed, then y := z and x := y.
void clear_sum(uint32_t sum) {
    write_u32(sum + 16, 0);
    write_u32(sum + 20, 0);
    write_f64(sum + 8, read_f64(sum + 16));
    write_f64(sum, read_f64(sum + 8));
}

}  // namespace

// 0x43CDE6 reset_obstacle_table: clear_obstacles. Keeps every register.
void sub_0043CDE6() {
    LiftedFrame f = lifted_enter(0x43CDE6);
    if (stack_check(f, 4)) return;
    if (call_direct(f, 0x43CDF2, clear_obstacles)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(0x43CDE6, sub_0043CDE6);

// 0x43CE0C clear_obstacles: the count := 0; the records stay. Keeps every register.
void sub_0043CE0C() {
    LiftedFrame f = lifted_enter(0x43CE0C);
    if (stack_check(f, 4)) return;
    obstacle_count.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43CE0C, sub_0043CE0C);

// 0x43CE37 add_obstacle: eax = source record; copied into the next slot and
// marked in use; eax = its index, or -1 when all 128 slots are taken.
void sub_0043CE37() {
    LiftedFrame f = lifted_enter(0x43CE37);
    GuestContext& g = guest();
    if (stack_check(f, 12)) return;
    guest_push_registers(SAVE_EBX | SAVE_EDX);
    f.cmp(obstacle_count.get(), OBSTACLE_CAPACITY);
    if (f.cond(COND_AE)) {
        g.eax = 0xFFFFFFFFu;
    } else {
        g.edx = g.eax;
        g.eax = obstacle_record(obstacle_count.get());
        g.ebx = OBSTACLE_SIZE;
        if (call_direct(f, 0x43CE6F, crt_memcpy)) return;
        write_u8(obstacle_record(obstacle_count.get()) + OBSTACLE_IN_USE, 1);
        g.eax = obstacle_count.get();
        obstacle_count.set(g.eax + 1);
    }
    guest_pop_registers(SAVE_EBX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43CE37, sub_0043CE37);

// 0x43CEAA enable_obstacle: eax = index; a record below the count acts again.
void sub_0043CEAA() {
    LiftedFrame f = lifted_enter(0x43CEAA);
    GuestContext& g = guest();
    if (stack_check(f, 4)) return;
    f.cmp(g.eax, obstacle_count.get());
    if (f.cond(COND_B)) write_u8(obstacle_record(g.eax) + OBSTACLE_IN_USE, 1);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43CEAA, sub_0043CEAA);

// 0x43CEE4 remove_obstacle: eax = index; the record stops acting. The
// location rules can pass the -1 - k of refused records: an index outside
// the table names nothing and is ignored.
void sub_0043CEE4() {
    LiftedFrame f = lifted_enter(0x43CEE4);
    GuestContext& g = guest();
    if (stack_check(f, 4)) return;
    if (g.eax < OBSTACLE_CAPACITY) write_u8(obstacle_record(g.eax) + OBSTACLE_IN_USE, 0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43CEE4, sub_0043CEE4);

namespace {

// The walk of sum_obstacle_forces and sum_drift_forces: eax = position,
// [esp+4] m, [esp+12] s at entry. Each in-use record of a kind it takes gets
// its contribution function, with the record's scale. esi is the index.
struct SumWalk {
    uint32_t entry, sum, frame;
    bool drift;
};

void sum_forces(const SumWalk& w) {
    LiftedFrame f = lifted_enter(w.entry);
    GuestContext& g = guest();
    if (stack_check_frame(f, w.frame)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    // m and s lie above the four saves and the return address.
    constexpr uint32_t ARG_M = 20, ARG_S = 28;
    g.ecx = g.eax;
    clear_sum(w.sum);
    for (g.esi = 0;; ++g.esi) {
        f.cmp(g.esi, obstacle_count.get());
        if (!f.cond(COND_B)) break;
        const uint32_t record = obstacle_record(g.esi);
        if (read_u8(record + OBSTACLE_IN_USE) == 0) continue;
        const uint8_t kind = read_u8(record + OBSTACLE_KIND);
        g.eax = g.esi;
        g.edx = w.sum;
        g.ebx = g.ecx;
        if (w.drift) {
            if (kind != KIND_DRIFT) continue;
            push_f64(g, read_f64(g.esp + ARG_S));
            if (call_direct(f, ReturnVa::at(w.entry + 0x7A), accumulate_drift_force)) return;
        } else if (kind == KIND_UNIFORM) {
            push_f64(g, read_f64(g.esp + ARG_M));
            if (call_direct(f, ReturnVa::at(w.entry + 0x6E), accumulate_uniform_force)) return;
        } else if (kind == KIND_BOX) {
            push_f64(g, read_f64(g.esp + ARG_S));
            if (call_direct(f, ReturnVa::at(w.entry + 0x86), accumulate_box_force)) return;
        } else if (kind == KIND_POINT) {
            push_f64(g, read_f64(g.esp + ARG_S));
            if (call_direct(f, ReturnVa::at(w.entry + 0x9E), accumulate_point_force)) return;
        }
    }
    g.eax = w.sum;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    lifted_return(f, 16);
}

}  // namespace

// 0x43CF13 sum_obstacle_forces: eax = position, [esp+4] m, [esp+12] s;
// obstacle_force_sum := the forces of the in-use records of kinds 0 (scaled
// by m), 1 and 2 (by s); eax = its address. ret 16.
void sub_0043CF13() { sum_forces({0x43CF13, OBSTACLE_FORCE_SUM, LIFTED_FRAME(24), false}); }
LIFTED_FUNCTION(0x43CF13, sub_0043CF13);

// 0x43D017 sum_drift_forces: as sum_obstacle_forces for the kind-3 records,
// scaled by s, into drift_force_sum; m is not read. ret 16.
void sub_0043D017() { sum_forces({0x43D017, DRIFT_FORCE_SUM, LIFTED_FRAME(24), true}); }
LIFTED_FUNCTION(0x43D017, sub_0043D017);

// 0x43D0CA accumulate_uniform_force: eax = index, edx = sum, [esp+4] s;
// sum += v x s. eax = the sum; ebx, edx kept. ret 8.
void sub_0043D0CA() {
    LiftedFrame f = lifted_enter(0x43D0CA);
    GuestContext& g = guest();
    if (stack_check(f, 4)) return;
    add_scaled(g.edx, OBSTACLE_TABLE + OBSTACLE_VECTOR + OBSTACLE_SIZE * g.eax, read_f64(g.esp + 4));
    g.eax = g.edx;
    lifted_return(f, 8);
}
LIFTED_FUNCTION(0x43D0CA, sub_0043D0CA);

// 0x43D131 accumulate_box_force: eax = index, edx = sum, ebx = position,
// [esp+4] s; sum += s x v while |s| exceeds the threshold and the position
// lies in the closed box. eax = the sum when added. ret 8.
void sub_0043D131() {
    LiftedFrame f = lifted_enter(0x43D131);
    GuestContext& g = guest();
    if (stack_check(f, 4)) return;
    const double s = read_f64(g.esp + 4);
    const uint32_t record = obstacle_record(g.eax);
    g.eax = record;
    if (at_most_or_unordered(std::fabs(s), box_force_threshold.get())) return lifted_return(f, 8);
    for (uint32_t k = 0; k < 3; ++k) {
        const double p = read_f64(g.ebx + 8 * k);
        if (below_or_unordered(p, read_f64(record + OBSTACLE_BOX_MIN + 8 * k))) return lifted_return(f, 8);
        if (p > read_f64(record + OBSTACLE_BOX_MAX + 8 * k)) return lifted_return(f, 8);
    }
    add_scaled(g.edx, record + OBSTACLE_VECTOR, s);
    g.eax = g.edx;
    lifted_return(f, 8);
}
LIFTED_FUNCTION(0x43D131, sub_0043D131);

// 0x43D223 accumulate_drift_force: eax = index, edx = sum, [esp+4] s;
// sum += s x v. eax = the sum, edx = the record. ret 8.
void sub_0043D223() {
    LiftedFrame f = lifted_enter(0x43D223);
    GuestContext& g = guest();
    if (stack_check(f, 4)) return;
    const uint32_t record = obstacle_record(g.eax);
    add_scaled(g.edx, record + OBSTACLE_VECTOR, read_f64(g.esp + 4));
    g.eax = g.edx;
    g.edx = record;
    lifted_return(f, 8);
}
LIFTED_FUNCTION(0x43D223, sub_0043D223);

// 0x43D28D accumulate_point_force: eax = index, edx = sum, ebx = position,
// [esp+4] s; with d = p - c, sum += ((s x k) / (r^2 x r)) x d. A position at
// the centre has no direction: nothing is added there, where the division
// by zero would turn the whole sum into NaN. eax = the sum. ret 8.
void sub_0043D28D() {
    LiftedFrame f = lifted_enter(0x43D28D);
    GuestContext& g = guest();
    if (stack_check(f, 44)) return;
    guest_push_registers(SAVE_EBX | SAVE_EDX | SAVE_ESI);
    // The frame: d (3 x f64) and r^2; s lies above it, the saves and the return.
    constexpr uint32_t LOCAL_D = 0, LOCAL_R2 = 24, LOCALS = 32, ARG_S = LOCALS + 12 + 4;
    g.esp -= LOCALS;
    g.esi = obstacle_record(g.eax);
    for (uint32_t k = 0; k < 3; ++k)
        write_f64(g.esp + LOCAL_D + 8 * k, read_f64(g.ebx + 8 * k) - read_f64(g.esi + OBSTACLE_VECTOR + 8 * k));
    const double dx = read_f64(g.esp + LOCAL_D), dy = read_f64(g.esp + LOCAL_D + 8), dz = read_f64(g.esp + LOCAL_D + 16);
    const double r2 = (dx * dx + dy * dy) + dz * dz;
    write_f64(g.esp + LOCAL_R2, r2);
    if (r2 != 0.0) {
        push_f64(g, r2);
        if (call_direct(f, 0x43D2F5, crt_sqrt)) return;
        const double r = fpu_unload();
        const double sk = read_f64(g.esp + ARG_S) * read_f64(g.esi + OBSTACLE_STRENGTH);
        const double factor = sk / (read_f64(g.esp + LOCAL_R2) * r);
        const uint32_t acc = read_u32(g.esp + LOCALS + 4);  // the saved edx
        for (uint32_t k = 0; k < 3; ++k) {
            const double product = factor * read_f64(g.esp + LOCAL_D + 8 * k);
            write_f64(acc + 8 * k, product + read_f64(acc + 8 * k));
        }
    }
    g.esp += LOCALS;
    guest_pop_registers(SAVE_EBX | SAVE_EDX | SAVE_ESI);
    g.eax = g.edx;
    lifted_return(f, 8);
}
LIFTED_FUNCTION(0x43D28D, sub_0043D28D);
