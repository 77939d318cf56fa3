// Rotation matrices whose third column is a given Q15 unit direction,
// turned about it by a roll angle: with the world Y axis as reference, with
// the X axis, and the guarded routine that picks one of the two.
//
// The basis is built in double precision in the locals and chopped element
// by element; the reference length is divided out through its reciprocal.
#include <cmath>

#include "game/crt/x87.h"
#include "game/engine3d/engine3d.h"

namespace {

UnitState unit;


inline constexpr uint32_t X = 0, Y = 4, Z = 8;
// 96 bytes of locals: the direction matrix, the roll matrix, then (guarded
// routine only) the scaled components as f32.
inline constexpr uint32_t LOCALS = 96;
inline constexpr uint32_t LOCAL_BASIS = 0;
inline constexpr uint32_t LOCAL_ROLL = MAT3_SIZE;
inline constexpr uint32_t LOCAL_X = 84, LOCAL_Z = 88, LOCAL_Y = 92;

inline uint32_t m(uint32_t r, uint32_t c) { return MAT3_ROW * r + 4 * c; }

enum Reference { Y_AXIS, X_AXIS };

// Guest addresses of one routine's code: the five chops in store order, the
// roll's product, the two block moves.
struct Sites {
    ReturnVa chop[5];
    ReturnVa product;
    uint32_t move_dwords, move_bytes;
};

struct Scaled {
    double x, y, z, k;
};

// Chops v into the basis element at byte offset e. True: frame unwound.
bool store_chopped(LiftedFrame& f, ReturnVa site, uint32_t e, double v) {
    GuestContext& g = guest();
    fpu_load(v);
    if (call_direct(f, site, float_to_int_chop)) return true;
    write_i32(g.esp + LOCAL_BASIS + e, fistp32(unit, site.va));
    return false;
}

// Fills the direction matrix in the locals; ecx = the direction.
bool build_basis(LiftedFrame& f, Reference ref, const Scaled& d, const Sites& s) {
    GuestContext& g = guest();
    const double X_ = d.x, Y_ = d.y, Z_ = d.z, k = d.k;
    const double t = ref == Y_AXIS ? Y_ : X_;
    const double h = std::sqrt(1.0 - t * t);
    const double r = 1.0 / h;
    if (ref == Y_AXIS) {
        if (store_chopped(f, s.chop[0], m(0, 0), (Z_ * r) * k)) return true;
        if (store_chopped(f, s.chop[1], m(0, 1), (((-X_) * Y_) * r) * k)) return true;
        if (store_chopped(f, s.chop[2], m(1, 1), h * k)) return true;
        if (store_chopped(f, s.chop[3], m(2, 0), ((-X_) * r) * k)) return true;
        if (store_chopped(f, s.chop[4], m(2, 1), ((Z_ * (-Y_)) * r) * k)) return true;
        write_u32(g.esp + LOCAL_BASIS + m(1, 0), 0);
    } else {
        if (store_chopped(f, s.chop[0], m(0, 0), h * k)) return true;
        if (store_chopped(f, s.chop[1], m(1, 0), (((-X_) * Y_) * r) * k)) return true;
        if (store_chopped(f, s.chop[2], m(1, 1), (Z_ * r) * k)) return true;
        if (store_chopped(f, s.chop[3], m(2, 0), ((Z_ * (-X_)) * r) * k)) return true;
        if (store_chopped(f, s.chop[4], m(2, 1), ((-Y_) * r) * k)) return true;
        write_u32(g.esp + LOCAL_BASIS + m(0, 1), 0);
    }
    write_u32(g.esp + LOCAL_BASIS + m(0, 2), read_u32(g.ecx + X));
    write_u32(g.esp + LOCAL_BASIS + m(1, 2), read_u32(g.ecx + Y));
    write_u32(g.esp + LOCAL_BASIS + m(2, 2), read_u32(g.ecx + Z));
    return false;
}

// Roll 0 copies the basis to the output (eax = 36, edx = 0); any other roll
// writes basis x R(roll) there through matrix_product (eax = edx = the roll
// matrix, ebx = output + 36). edx = roll, ebx = output.
bool apply_roll(LiftedFrame& f, const Sites& s) {
    GuestContext& g = guest();
    if (g.edx == 0) {
        guest_push32(g.edi);
        g.esi = g.esp + 4 + LOCAL_BASIS;
        g.edi = g.ebx;
        g.eax = MAT3_SIZE;
        g.ecx = g.eax >> 2;
        rep_movs(f, s.move_dwords, 4);
        g.ecx = g.eax & 3;
        rep_movs(f, s.move_bytes, 1);
        g.edi = guest_pop32(&g.esp);
        return false;
    }
    const uint32_t c = read_u32(COS_TABLE + 4 * (g.edx & ANGLE_MASK));
    const uint32_t sn = read_u32(SIN_TABLE + 4 * (g.edx & ANGLE_MASK));
    const uint32_t roll = g.esp + LOCAL_ROLL;
    const uint32_t rows[9] = {c, sn, 0, 0u - sn, c, 0, 0, 0, Q15_ONE};
    for (uint32_t i = 0; i < 9; ++i) write_u32(roll + 4 * i, rows[i]);
    g.eax = g.esp + LOCAL_BASIS;
    g.edx = roll;
    return call_direct(f, s.product, matrix_product);
}

// matrix_from_direction and matrix_from_direction_b: the components stay in
// double precision.
void direction_matrix(LiftedFrame& f, Reference ref, float in_scale, float out_scale, const Sites& s) {
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_ESI | SAVE_EBP);
    g.esp -= LOCALS;
    g.ecx = g.eax;
    const double scale = in_scale;
    const Scaled d{static_cast<double>(read_i32(g.ecx + X)) * scale, static_cast<double>(read_i32(g.ecx + Y)) * scale,
                   static_cast<double>(read_i32(g.ecx + Z)) * scale, out_scale};
    if (build_basis(f, ref, d, s)) return;
    if (apply_roll(f, s)) return;
    g.esp += LOCALS;
    guest_pop_registers(SAVE_ECX | SAVE_ESI | SAVE_EBP);
    lifted_return(f);
}

constexpr Sites DIRECTION_SITES{{0x45B30D, 0x45B321, 0x45B330, 0x45B34C, 0x45B363}, 0x45B3C1, 0x45B3DA, 0x45B3E1};
constexpr Sites DIRECTION_B_SITES{{0x45B427, 0x45B443, 0x45B452, 0x45B46A, 0x45B47D}, 0x45B4DB, 0x45B4F4, 0x45B4FB};
// Both bases of the guarded routine share the fifth store.
constexpr Sites GUARDED_Y_SITES{{0x45B56D, 0x45B583, 0x45B592, 0x45B5AE, 0x45B5C5}, 0x45B622, 0x45B6B6, 0x45B6BD};
constexpr Sites GUARDED_X_SITES{{0x45B64D, 0x45B66F, 0x45B682, 0x45B69A, 0x45B5C5}, 0x45B622, 0x45B6B6, 0x45B6BD};

}  // namespace

// 0x45B2D0 matrix_from_direction: eax Q15 unit direction, edx roll, ebx out.
// Column 0 is horizontal, (Z, 0, -X) / h with h = sqrt(1 - Y^2); column 2 is
// the direction as stored. A vertical direction gives 0x80000000 where r is
// infinite. ecx, esi, edi, ebp kept.
void sub_0045B2D0() {
    LiftedFrame f = lifted_enter(0x45B2D0);
    direction_matrix(f, Y_AXIS, direction_in_scale.get(), direction_out_scale.get(), DIRECTION_SITES);
}
LIFTED_FUNCTION(0x45B2D0, sub_0045B2D0);

// 0x45B3EC matrix_from_direction_b: as matrix_from_direction with the X axis
// as reference: h = sqrt(1 - X^2), column 1 = (0, Z, -Y) / h.
void sub_0045B3EC() {
    LiftedFrame f = lifted_enter(0x45B3EC);
    direction_matrix(f, X_AXIS, direction_b_in_scale.get(), direction_b_out_scale.get(), DIRECTION_B_SITES);
}
LIFTED_FUNCTION(0x45B3EC, sub_0045B3EC);

// 0x45B508 matrix_from_direction_guarded: the components are rounded to f32
// in the locals; the X-axis basis when the scaled y is above the limit
// (ordered), else the Y-axis basis. Registers as matrix_from_direction.
void sub_0045B508() {
    LiftedFrame f = lifted_enter(0x45B508);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= LOCALS;
    g.ecx = g.eax;
    const double scale = guarded_in_scale.get();
    write_f32(g.esp + LOCAL_X, static_cast<float>(static_cast<double>(read_i32(g.ecx + X)) * scale));
    write_f32(g.esp + LOCAL_Z, static_cast<float>(static_cast<double>(read_i32(g.ecx + Z)) * scale));
    write_f32(g.esp + LOCAL_Y, static_cast<float>(static_cast<double>(read_i32(g.ecx + Y)) * scale));
    const Scaled d{read_f32(g.esp + LOCAL_X), read_f32(g.esp + LOCAL_Y), read_f32(g.esp + LOCAL_Z),
                   guarded_out_scale.get()};
    const double limit = guarded_y_limit.get();
    fnstsw_ax(x87_order(d.y, limit));
    sahf(f);
    const bool x_basis = !f.cond(COND_BE);
    if (build_basis(f, x_basis ? X_AXIS : Y_AXIS, d, x_basis ? GUARDED_X_SITES : GUARDED_Y_SITES)) return;
    if (apply_roll(f, GUARDED_Y_SITES)) return;
    g.esp += LOCALS;
    guest_pop_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45B508, sub_0045B508);
