// What effects cost their owner: the charge at spawn and the check before
// the player's attack, both priced by EffectEnergyCosts.
#include <cmath>
#include <cstdint>

#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/world/world.h"

namespace {

// The truncated energy as an i32 that saturates: a damaged save can hold a
// NaN or a gauge beyond the i32 range, which the x87 store would turn into
// 0x80000000 and the subtraction would then wrap into a huge margin.
int32_t saturated_int(double truncated) {
    if (std::isnan(truncated) || truncated < -2147483648.0) return INT32_MIN;
    if (truncated > 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(truncated);
}

int32_t saturated_difference(int32_t a, int32_t b) {
    const int64_t d = static_cast<int64_t>(a) - static_cast<int64_t>(b);
    if (d < INT32_MIN) return INT32_MIN;
    if (d > INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(d);
}

}  // namespace

// 0x442111 charge_owner_energy: eax = slot, edx = cost. The owner's energy
// drops by the cost and is floored at 0.0; eax = 0 when it fell below 0.0,
// else 1 (also for NaN). Keeps every register but eax.
void sub_00442111() {
    LiftedFrame f = lifted_enter(0x442111);
    GuestContext& g = guest();
    if (stack_check(f, 8)) return;
    guest_push_registers(SAVE_EBX);
    g.ebx = read_u32(g.eax + EFFECT_OWNER);
    const double left =
        static_cast<double>(read_f32(g.ebx + OBJECT_ENERGY)) - static_cast<double>(static_cast<int32_t>(g.edx));
    write_f32(g.ebx + OBJECT_ENERGY, static_cast<float>(left));
    if (read_f32(g.ebx + OBJECT_ENERGY) < 0.0f) {
        write_u32(g.ebx + OBJECT_ENERGY, 0);
        g.eax = 0;
    } else {
        g.eax = 1;
    }
    guest_pop_registers(SAVE_EBX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x442111, sub_00442111);

// 0x442178 charge_effect_energy: eax = slot. Charges the owner the cost of
// the slot's type (eax as charge_owner_energy answers); a type without a
// cost answers 1 and changes nothing. Keeps every register but eax.
void sub_00442178() {
    LiftedFrame f = lifted_enter(0x442178);
    GuestContext& g = guest();
    if (stack_check(f, 8)) return;
    guest_push_registers(SAVE_EDX);
    if (const EffectEnergyCost* row = effect_energy_cost(read_u32(g.eax + EFFECT_TYPE))) {
        g.edx = static_cast<uint32_t>(row->cost);
        if (call_direct(f, 0x4421A0, charge_owner_energy)) return;
    } else {
        g.eax = 1;
    }
    guest_pop_registers(SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x442178, sub_00442178);

// 0x442431 energy_after_attack: eax = object. eax = its energy truncated
// toward zero less the cost of the type its attack slots arm (the last
// non-empty of +0xE4, +0xDC, +0xEC), or 1 for a type without a cost.
// Writes nothing; keeps every register but eax.
void sub_00442431() {
    LiftedFrame f = lifted_enter(0x442431);
    GuestContext& g = guest();
    if (stack_check(f, 0x2C)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX);
    g.ebx = g.eax;
    uint32_t type = 0;
    if (read_u32(g.ebx + OBJ_ATTACK_1_TYPE) != 0) type = read_u32(g.ebx + OBJ_ATTACK_1_TYPE);
    if (read_u32(g.ebx + OBJ_ATTACK_2_TYPE) != 0) type = read_u32(g.ebx + OBJ_ATTACK_2_TYPE);
    if (read_u32(g.ebx + OBJ_ATTACK_3_TYPE) != 0) type = read_u32(g.ebx + OBJ_ATTACK_3_TYPE);
    if (const EffectEnergyCost* row = effect_energy_cost(type)) {
        g.ecx = static_cast<uint32_t>(row->cost);
        fpu_load(static_cast<double>(read_f32(g.ebx + OBJECT_ENERGY)));
        if (call_direct(f, 0x44246A, float_to_int_chop)) return;
        const int32_t energy = saturated_int(fpu_unload());
        g.eax = static_cast<uint32_t>(saturated_difference(energy, static_cast<int32_t>(g.ecx)));
    } else {
        g.eax = 1;
    }
    guest_pop_registers(SAVE_EBX | SAVE_ECX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x442431, sub_00442431);
