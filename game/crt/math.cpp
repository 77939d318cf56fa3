// The maths routines: float_to_int_chop, abs, the guest-stack doubles (cos,
// sin, sqrt, atan, floor, ceil, pow) and the x87 ones (crt_pow_fpu, the
// arc-cosine). Routines with a double on the guest stack remove it.
#include <cmath>
#include <limits>

#include "game/crt/crt.h"
#include "game/crt/leaves_in_place.h"

namespace {

inline constexpr uint16_t CHOP_HIGH_BYTE = 0x1F00;  // rounding toward zero, with the mask bits

// A routine of one double on the guest stack, result in ST0, ret 8.
template <uint32_t VA, double (*Op)(double)>
void stack_double_routine() {
    LiftedFrame f = lifted_enter(VA);
    fpu_load(Op(read_f64(guest().esp + 4)));
    lifted_return(f, 8);
}

double op_cos(double x) { return std::cos(x); }
double op_sin(double x) { return std::sin(x); }
double op_atan(double x) { return std::atan(x); }
double op_floor(double x) { return std::floor(x); }
double op_ceil(double x) { return std::ceil(x); }
double op_sqrt(double x) { return crt_leaves::sqrt_of(x); }  // the domain error answers a NaN

}  // namespace

// 0x45943E float_to_int_chop: rounds ST0 toward zero in place under a
// temporary control word (the caller's with high byte 0x1F), saved in 8
// bytes of guest stack and restored. Keeps every register; a NaN or an
// infinity stays as it is.
void sub_0045943E() {
    LiftedFrame f = lifted_enter(CRT_FLOAT_TO_INT_CHOP);
    GuestContext& g = guest();
    g.esp -= 8;
    write_u16(g.esp, g.fpu_control);
    write_u16(g.esp + 2, static_cast<uint16_t>((g.fpu_control & 0x00FF) | CHOP_HIGH_BYTE));
    g.fpu_control = read_u16(g.esp + 2);
    g.fpu_stack[0] = fpu_round(g.fpu_stack[0], g.fpu_control);
    g.fpu_control = read_u16(g.esp);
    g.esp += 8;
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_FLOAT_TO_INT_CHOP, sub_0045943E);

// 0x45C26F abs: eax = |eax|; 0x80000000 comes back unchanged.
void sub_0045C26F() {
    LiftedFrame f = lifted_enter(CRT_ABS);
    GuestContext& g = guest();
    if (static_cast<int32_t>(g.eax) < 0) g.eax = 0u - g.eax;
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_ABS, sub_0045C26F);

// 0x45C1CF cos, 0x45C1DB sin, 0x45C208 sqrt (a negative argument takes the
// domain-error path), 0x46081C atan, 0x45FCDF floor, 0x45FD1B ceil.
void sub_0045C1CF() { stack_double_routine<CRT_COS, op_cos>(); }
LIFTED_FUNCTION(CRT_COS, sub_0045C1CF);
void sub_0045C1DB() { stack_double_routine<CRT_SIN, op_sin>(); }
LIFTED_FUNCTION(CRT_SIN, sub_0045C1DB);
void sub_0045C208() { stack_double_routine<CRT_SQRT, op_sqrt>(); }
LIFTED_FUNCTION(CRT_SQRT, sub_0045C208);
void sub_0046081C() { stack_double_routine<CRT_ATAN, op_atan>(); }
LIFTED_FUNCTION(CRT_ATAN, sub_0046081C);
void sub_0045FCDF() { stack_double_routine<CRT_FLOOR, op_floor>(); }
LIFTED_FUNCTION(CRT_FLOOR, sub_0045FCDF);
void sub_0045FD1B() { stack_double_routine<CRT_CEIL, op_ceil>(); }
LIFTED_FUNCTION(CRT_CEIL, sub_0045FD1B);

// 0x478222 crt_pow_fpu: base in ST0, exponent in ST1; both popped, base to
// the exponent pushed.
void sub_00478222() {
    LiftedFrame f = lifted_enter(CRT_POW_FPU);
    const double base = fpu_unload();
    const double exponent = fpu_unload();
    fpu_load(std::pow(base, exponent));
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_POW_FPU, sub_00478222);

// 0x478378 pow: x then y as doubles on the guest stack (x at [esp+4]);
// loads them for crt_pow_fpu; result in ST0; removes the 16 bytes.
void sub_00478378() {
    LiftedFrame f = lifted_enter(CRT_POW);
    GuestContext& g = guest();
    fpu_load(read_f64(g.esp + 12));
    fpu_load(read_f64(g.esp + 4));
    if (call_direct(f, 0x478386, crt_pow_fpu)) return;
    lifted_return(f, 16);
}
LIFTED_FUNCTION(CRT_POW, sub_00478378);

// 0x47E952 the arc-cosine: ST0 becomes acos(ST0); the rest of the x87 stack
// stays as it was.
void sub_0047E952() {
    LiftedFrame f = lifted_enter(CRT_ACOS);
    GuestContext& g = guest();
    g.fpu_stack[0] = std::acos(g.fpu_stack[0]);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_ACOS, sub_0047E952);
