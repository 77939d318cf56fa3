// Two registered objects that touch pushed apart along the line between
// them by their overlap, shared by weight, each given the other's impact.
//
// The frame's layout and the return addresses are not known from the
// routine's code: both are chosen, the addresses in call order.
#include <cmath>

#include "game/collision/collider_calls.h"
#include "game/collision/collision.h"
#include "game/crt/crt.h"
#include "game/engine3d/engine3d.h"
#include "game/world/motion/collider_lengths.h"
#include "game/world/world.h"

namespace {

static UnitState unit;
using namespace collider_x87;

// The frame below ebp. The f32 scratch of the lengths lies where q goes
// later, the 64-bit store where the direction's copy was.
inline constexpr uint32_t X_A = 0x4, X_PA = 0x8, X_B = 0xC, X_PB = 0x10, X_VA = 0x1C, X_VB = 0x28, X_D = 0x34,
                          X_POSITION = 0x40, X_COPY = 0x4C, X_N = 0x58, X_P = 0x64, X_Q = 0x70, X_R = 0x7C,
                          X_DIST = 0x80, X_SPEED_A = 0x84, X_SPEED_B = 0x88, X_RADIUS_A = 0x8C, X_RADIUS_B = 0x90,
                          X_KIND = 0x94, X_OVERLAP = 0x94, X_REACH = 0x98, X_SUM = 0x9C, X_SHARE = 0xA0;
inline constexpr uint32_t X_SCRATCH = X_Q, X_WIDE = X_COPY;
inline constexpr uint32_t PUSH_LOCALS = 0xA0;
inline constexpr uint32_t PUSH_SAVES = SAVE_ESI | SAVE_EDI | SAVE_EBP;
inline constexpr uint32_t IMPACT_CAP = 127;

// The impact level `to` receives: ((speed * weight of `from`) / divisor) *
// factor, its low 32 bits capped at 127, and the link to `from`.
[[nodiscard]] bool give_impact(LiftedFrame& f, GuestContext& g, ReturnVa site, uint32_t speed_slot, uint32_t from_slot,
                               uint32_t to_slot, double divisor, double factor) {
    const double weight = read_f64(read_u32(g.ebp - from_slot) + OBJ_MASS);
    fpu_load(((static_cast<double>(read_i32(g.ebp - speed_slot)) * weight) / divisor) * factor);
    if (chop_to_i64(f, site, unit, g.ebp - X_WIDE)) return true;
    const uint32_t to = read_u32(g.ebp - to_slot);
    write_u32(to + OBJ_HIT_LEVEL, read_u32(g.ebp - X_WIDE));
    if (read_u32(to + OBJ_HIT_LEVEL) > IMPACT_CAP) write_u32(to + OBJ_HIT_LEVEL, IMPACT_CAP);
    write_u32(to + OBJ_HIT_BY, read_u32(g.ebp - from_slot));
    return false;
}

}  // namespace

// 0x40D2DC push_objects_apart: eax = object A, edx = A's point, ebx =
// object B, ecx = B's point; both points moved apart when the objects
// touch. Keeps esi, edi, ebp.
void sub_0040D2DC() {
    LiftedFrame f = lifted_enter(0x40D2DC);
    GuestContext& g = guest();
    if (stack_check(f, 172)) return;
    guest_push_registers(PUSH_SAVES);
    g.ebp = g.esp;
    g.esp -= PUSH_LOCALS;
    const auto leave = [&] {
        g.esp = g.ebp;
        guest_pop_registers(PUSH_SAVES);
        lifted_return(f);
    };
    const auto at = [&](uint32_t offset) { return g.ebp - offset; };
    write_u32(at(X_A), g.eax);
    write_u32(at(X_PA), g.edx);
    write_u32(at(X_B), g.ebx);
    write_u32(at(X_PB), g.ecx);
    g.eax = at(X_VA);
    g.edx = read_u32(at(X_A)) + OBJ_WHOLE_STEP;
    if (call_vector_copy(f, g, 0x40D309)) return;
    g.eax = at(X_VB);
    g.edx = read_u32(at(X_B)) + OBJ_WHOLE_STEP;
    if (call_vector_copy(f, g, 0x40D31A)) return;
    g.eax = read_u32(at(X_PB));
    g.edx = read_u32(at(X_PA));
    g.ebx = at(X_D);
    if (call_vector_sub(f, g, 0x40D32E)) return;
    const std::array<uint32_t, 3> scratch{at(X_SCRATCH), at(X_SCRATCH) + 4, at(X_SCRATCH) + 8};
    if (length_chopped(f, 0x40D36A, 0x40D36F, unit, at(X_D), scratch, X_DIST)) return;
    if (length_chopped(f, 0x40D3A6, 0x40D3AB, unit, at(X_VA), scratch, X_SPEED_A)) return;
    if (length_chopped(f, 0x40D3E2, 0x40D3E7, unit, at(X_VB), scratch, X_SPEED_B)) return;
    g.eax = read_u32(read_u32(at(X_A)) + OBJ_COLLIDER);
    g.edx = at(X_POSITION);
    g.ebx = at(X_RADIUS_A);
    g.ecx = at(X_KIND);
    if (call_collider_get(f, g, 0x40D400)) return;
    g.eax = read_u32(read_u32(at(X_B)) + OBJ_COLLIDER);
    g.edx = at(X_POSITION);
    g.ebx = at(X_RADIUS_B);
    g.ecx = at(X_KIND);
    if (call_collider_get(f, g, 0x40D415)) return;
    write_u32(at(X_RADIUS_A), read_u32(at(X_RADIUS_A)) >> 1);
    if (read_u32(at(X_RADIUS_A)) < read_u32(at(X_SPEED_A))) write_u32(at(X_RADIUS_A), read_u32(at(X_SPEED_A)));
    write_u32(at(X_RADIUS_B), read_u32(at(X_RADIUS_B)) >> 1);
    if (read_u32(at(X_RADIUS_B)) < read_u32(at(X_SPEED_B))) write_u32(at(X_RADIUS_B), read_u32(at(X_SPEED_B)));
    // Only the reach's compare hands its flags on (to our caller, when the
    // objects are apart); the radii's compares feed their jumps alone.
    write_u32(at(X_REACH), read_u32(at(X_RADIUS_A)) + read_u32(at(X_RADIUS_B)));
    f.cmp(read_u32(at(X_DIST)), read_u32(at(X_REACH)));
    if (f.cond(COND_A)) return leave();

    g.eax = at(X_COPY);
    g.edx = at(X_D);
    if (call_vector_copy(f, g, 0x40D458)) return;
    // Coincident points have no direction: no push, rather than one along
    // the integer-indefinite vector.
    if ((read_u32(at(X_COPY)) | read_u32(at(X_COPY) + 4) | read_u32(at(X_COPY) + 8)) == 0) {
        for (uint32_t k = 0; k < 3; ++k) write_u32(at(X_N) + 4 * k, 0);
    } else {
        g.eax = at(X_COPY);
        g.edx = at(X_N);
        if (call_direct(f, 0x40D466, vector_normalize)) return;
    }
    g.eax = read_u32(at(X_REACH)) - read_u32(at(X_DIST));
    if (call_direct(f, 0x40D474, crt_abs)) return;
    write_u32(at(X_OVERLAP), g.eax);
    for (uint32_t k = 0; k < 3; ++k)
        write_u32(at(X_P) + 4 * k, static_cast<uint32_t>(
                                       static_cast<int32_t>(read_u32(at(X_OVERLAP)) * read_u32(at(X_N) + 4 * k)) >> 15));
    const double weight_a = read_f64(read_u32(at(X_A)) + OBJ_MASS);
    write_f32(at(X_SUM), static_cast<float>(weight_a + read_f64(read_u32(at(X_B)) + OBJ_MASS)));
    write_f32(at(X_SHARE), static_cast<float>(weight_a / static_cast<double>(read_f32(at(X_SUM)))));
    // Weights summing to 0 give no share: the push is split evenly instead
    // of throwing both points by 2^31.
    if (!std::isfinite(read_f32(at(X_SHARE)))) write_f32(at(X_SHARE), 0.5f);
    static constexpr ReturnVa chops[3] = {0x40D4E0, 0x40D4F7, 0x40D50E};
    for (uint32_t k = 0; k < 3; ++k) {
        fpu_load(static_cast<double>(read_i32(at(X_P) + 4 * k)) * static_cast<double>(read_f32(at(X_SHARE))));
        if (chop_to_i32(f, chops[k], unit, at(X_Q) + 4 * k)) return;
    }
    g.eax = at(X_P);
    g.edx = at(X_Q);
    g.ebx = at(X_R);
    if (call_vector_sub(f, g, 0x40D520)) return;
    g.eax = g.ebx = read_u32(at(X_PA));
    g.edx = at(X_Q);
    if (call_vector_sub(f, g, 0x40D52E)) return;
    g.eax = g.ebx = read_u32(at(X_PB));
    g.edx = at(X_R);
    if (call_vector_add(f, g, 0x40D53C)) return;
    if (give_impact(f, g, 0x40D564, X_SPEED_B, X_B, X_A, impact_a_divisor.get(), impact_a_factor.get())) return;
    if (give_impact(f, g, 0x40D5A0, X_SPEED_A, X_A, X_B, impact_b_divisor.get(), impact_b_factor.get())) return;
    const uint32_t a = read_u32(at(X_A)) + OBJ_FLAGS_278, b = read_u32(at(X_B)) + OBJ_FLAGS_278;
    write_u8(a, read_u8(a) | CONTACT_OBJECT);
    write_u8(b, read_u8(b) | CONTACT_OBJECT);
    leave();
}
LIFTED_FUNCTION(0x40D2DC, sub_0040D2DC);
