// The cosine, sine and arc-cosine tables and their look-ups. The maths
// library looks every angle up here instead of computing it.
#include "game/engine3d/engine3d.h"

namespace {

UnitState unit;


inline constexpr uint32_t TABLE_BYTES = 4 * TRIG_ENTRIES;
inline constexpr int32_t ACOS_HALF = TRIG_ENTRIES / 2;
inline constexpr uint32_t LOCALS = 24;
inline constexpr uint32_t LOCAL_COUNTER = 0;  // the signed acos step, for fild
inline constexpr uint32_t LOCAL_ENTRY = 4;    // the rounded arc-cosine

// The remainder of idiv by 4096: the sign of the angle.
int32_t angle_remainder(uint32_t angle) {
    return static_cast<int32_t>(divide_i64_by_i32(static_cast<int32_t>(angle) < 0 ? 0xFFFFFFFFu : 0u, angle,
                                                  TRIG_ENTRIES)
                                    .remainder);
}

}  // namespace

// 0x45B040 build_trig_tables: fills cos_table and sin_table from a running
// angle (the sum of the steps, not i x step) and acos_table from -1 up;
// every entry rounded toward zero. eax = acos_table[4095]; others kept.
void sub_0045B040() {
    LiftedFrame f = lifted_enter(0x45B040);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_EDX);
    g.esp -= LOCALS;

    // [step, a, scale]
    fpu_load(trig_scale.get());
    fpu_load(0.0);
    fpu_load(trig_step.get());
    g.edx = 0;
    do {
        fpu_load(g.fpu_stack[1]);  // fld st(1): a
        const double a = g.fpu_stack[0];
        g.fpu_stack[0] = std::sin(a);  // fsincos: [cos, sin, step, a, scale]
        fpu_load(std::cos(a));
        g.fpu_stack[0] = g.fpu_stack[0] * g.fpu_stack[4];
        if (call_direct(f, 0x45B062, float_to_int_chop)) return;
        write_i32(COS_TABLE + g.edx, fistp32(unit, 0x45B062));
        g.fpu_stack[0] = g.fpu_stack[0] * g.fpu_stack[3];
        if (call_direct(f, 0x45B06F, float_to_int_chop)) return;
        write_i32(SIN_TABLE + g.edx, fistp32(unit, 0x45B06F));
        g.fpu_stack[1] = g.fpu_stack[1] + g.fpu_stack[0];  // a += step
        g.edx = f.add(g.edx, 4);
        f.cmp(g.edx, TABLE_BYTES);
    } while (f.cond(COND_NE));
    fpu_unload();
    fpu_unload();
    fpu_unload();

    // [acos_step, scale_a, scale_b]
    fpu_load(acos_scale_b.get());
    fpu_load(acos_scale_a.get());
    fpu_load(acos_step.get());
    g.edx = static_cast<uint32_t>(-ACOS_HALF);
    do {
        write_u32(g.esp + LOCAL_COUNTER, g.edx);
        fpu_load(static_cast<double>(read_i32(g.esp + LOCAL_COUNTER)) * g.fpu_stack[0]);
        if (call_direct(f, 0x45B0AC, crt_acos)) return;
        g.fpu_stack[0] = g.fpu_stack[0] * g.fpu_stack[2];
        g.fpu_stack[0] = g.fpu_stack[0] * g.fpu_stack[3];
        if (call_direct(f, 0x45B0B5, float_to_int_chop)) return;
        write_i32(g.esp + LOCAL_ENTRY, fistp32(unit, 0x45B0B5));
        g.eax = read_u32(g.esp + LOCAL_ENTRY);
        write_u32(ACOS_TABLE + 4 * (g.edx + ACOS_HALF), g.eax);
        g.edx = f.inc(g.edx);
        f.cmp(g.edx, ACOS_HALF);
    } while (f.cond(COND_NE));
    fpu_unload();
    fpu_unload();
    fpu_unload();

    g.esp += LOCALS;
    guest_pop_registers(SAVE_ECX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45B040, sub_0045B040);

// 0x45B0FC table_sin: eax = sin_table[angle mod 4096], a negative remainder
// taken up by 4096 (so angle AND 0xFFF for every angle). Keeps all others.
void sub_0045B0FC() {
    LiftedFrame f = lifted_enter(0x45B0FC);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_EDX);
    g.ecx = TRIG_ENTRIES;
    g.edx = static_cast<uint32_t>(angle_remainder(g.eax));
    f.test(g.edx, g.edx);
    if (f.cond(COND_S)) g.edx = f.add(g.edx, TRIG_ENTRIES);
    g.eax = read_u32(SIN_TABLE + 4 * g.edx);
    guest_pop_registers(SAVE_ECX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45B0FC, sub_0045B0FC);

// 0x45B124 table_cos: eax = cos_table[abs(angle rem 4096)]: a negative angle
// reads the entry of the matching positive one. Keeps all others.
void sub_0045B124() {
    LiftedFrame f = lifted_enter(0x45B124);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_EDX);
    g.ecx = TRIG_ENTRIES;
    g.edx = static_cast<uint32_t>(angle_remainder(g.eax));
    f.test(g.edx, g.edx);
    if (f.cond(COND_S)) g.edx = f.sub(0, g.edx);
    g.eax = read_u32(COS_TABLE + 4 * g.edx);
    guest_pop_registers(SAVE_ECX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45B124, sub_0045B124);

// 0x45B14C table_acos: eax = acos_table[eax], no reduction.
void sub_0045B14C() {
    LiftedFrame f = lifted_enter(0x45B14C);
    GuestContext& g = guest();
    g.eax = read_u32(ACOS_TABLE + 4 * g.eax);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45B14C, sub_0045B14C);
