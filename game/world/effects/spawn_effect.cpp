// An attack's effect: the lowest free slot gets a type, life and anchor
// from the owner's action and attack slots, the owner's aim as its launch,
// an effect light for the visible kinds, the owner's payment and its first
// update.
#include <utility>

#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/draw2d/palette/palette_inputs.h"
#include "game/engine3d/engine3d.h"
#include "game/loading/accessories/accessories.h"
#include "game/loading/items/items.h"
#include "game/world/world.h"

namespace {

static UnitState unit;

inline constexpr uint32_t PROJECTILE_FACTOR = 0x4C5860;         // f32
inline constexpr uint32_t LIST_B_PROJECTILE_FACTOR = 0x4C5864;  // f32
inline constexpr uint32_t F32_32 = 0x42000000, F32_128 = 0x43000000, F32_512 = 0x44000000;
inline constexpr uint32_t SPAWN_FLAGS = EFFECT_UPDATE_KIND | EFFECT_IN_USE;
inline constexpr uint32_t SPAWN_SAVES = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI;
inline constexpr uint32_t EFFECT_LIGHT_KIND = 1, EFFECT_LIGHT_VALUE = 1000;
inline constexpr uint32_t BLOCK_VALUE_SHOWN = 2, BLOCK_VALUE_CONCEALED = 0xFFFFFFFD;  // -3

// Owner actions.
inline constexpr int32_t CLOSE_FIRST = 0x10, CLOSE_STEP_AHEAD = 0x17, CLOSE_EXTRA = 0x23;
inline constexpr int32_t CLOSE_B_FIRST = 0x36, CLOSE_B_LAST = 0x38;
inline constexpr int32_t LIST_B_SHOT = 0x3A;
inline constexpr int32_t ATTACK_FIRST = 0x1C, ATTACK_LAST = 0x21;

inline constexpr uint32_t VELOCITY[3] = {OBJ_VELOCITY_X, OBJ_VELOCITY_Y, OBJ_VELOCITY_Z};
inline constexpr uint32_t POSITION[3] = {GO_X, GO_Y, GO_Z};

int32_t current_action(uint32_t owner) { return read_i32(owner + OBJ_CURRENT_ACTION); }

// The visible projectile: the velocity scaled by the f32 at factor.
void make_projectile(uint32_t slot, uint32_t factor) {
    for (uint32_t v : VELOCITY)
        write_f32(slot + v, static_cast<float>(static_cast<double>(read_f32(slot + v)) *
                                               static_cast<double>(read_f32(factor))));
    write_u32(slot + EFFECT_TYPE, EFFECT_PROJECTILE);
    write_u32(slot + EFFECT_LIFE, F32_32);
}

// Shows the slot's 3D object when it is hidden. True: return at once.
[[nodiscard]] bool show_node(LiftedFrame& f, GuestContext& g, ReturnVa site) {
    if (!(read_u32(g.ebx + OBJ_FLAGS_AC) & EFFECT_NODE_HIDDEN)) return false;
    g.eax = read_u32(g.ebx + OBJ_MODEL_NODE);
    if (call_direct(f, site, node_show)) return true;
    write_u32(g.ebx + OBJ_FLAGS_AC, read_u32(g.ebx + OBJ_FLAGS_AC) & ~EFFECT_NODE_HIDDEN);
    return false;
}

// The effect parameter truncated toward zero into level. True: return at once.
[[nodiscard]] bool store_level(LiftedFrame& f, GuestContext& g, ReturnVa site, GuestGlobal<int32_t> level) {
    fpu_load(static_cast<double>(read_f32(g.ebx + EFFECT_PARAMETER)));
    if (call_direct(f, site, float_to_int_chop)) return true;
    level.set(fistp32(unit, site.va));
    return false;
}

}  // namespace

// 0x442944 spawn_effect: eax = owner. Takes the lowest free slot (nothing
// at all when all sixteen are live) and launches the owner's attack from
// it: the owner's current action chooses type and life, the attack slots
// give the type on the attack actions, the owner pays, and the effect gets
// its first update. The owner's attack-armed word is cleared. Keeps every
// register but eax.
void sub_00442944() {
    LiftedFrame f = lifted_enter(0x442944);
    GuestContext& g = guest();
    if (stack_check(f, 0x38)) return;
    guest_push_registers(SPAWN_SAVES);
    g.esi = g.eax;
    for (g.ebx = EFFECT_SLOTS; g.ebx < EFFECT_SLOTS_END; g.ebx += GAME_OBJECT_SIZE)
        if (!(read_u32(g.ebx + OBJ_FLAGS_A8) & EFFECT_IN_USE)) break;
    if (g.ebx >= EFFECT_SLOTS_END) goto done;

    write_u32(g.ebx + OBJ_FLAGS_A8, read_u32(g.ebx + OBJ_FLAGS_A8) | SPAWN_FLAGS);
    write_u32(g.ebx + OBJ_FLAGS_A8, read_u32(g.ebx + OBJ_FLAGS_A8) | (read_u32(g.esi + OBJ_FLAGS_A8) & OBJ_SIDE));
    write_u32(g.ebx + EFFECT_LIFE, F32_ONE);
    write_u32(g.ebx + EFFECT_ANCHOR, 0);
    write_u32(g.ebx + EFFECT_TYPE, EFFECT_DEFAULT);
    g.eax = g.esi;
    g.edx = g.ebx;
    if (call_direct(f, 0x4429C2, set_launch_direction)) return;

    if ((current_action(g.esi) >= CLOSE_FIRST && current_action(g.esi) <= CLOSE_STEP_AHEAD) ||
        current_action(g.esi) == CLOSE_EXTRA) {
        write_u32(g.ebx + EFFECT_LIFE, F32_ONE);
        write_u32(g.ebx + EFFECT_TYPE, EFFECT_CLOSE_RANGE);
        if (current_action(g.esi) == CLOSE_STEP_AHEAD)
            for (int i = 0; i < 3; ++i)
                write_f64(g.ebx + POSITION[i],
                          read_f64(g.ebx + POSITION[i]) + static_cast<double>(read_f32(g.ebx + VELOCITY[i])));
        if (read_u32(g.esi + OBJ_FLAGS_AC) & OBJ_LAUNCHES_PROJECTILE) {
            make_projectile(g.ebx, PROJECTILE_FACTOR);
            if (show_node(f, g, 0x442A8E)) return;
        }
    }
    if (current_action(g.esi) >= CLOSE_B_FIRST && current_action(g.esi) <= CLOSE_B_LAST) {
        write_u32(g.ebx + EFFECT_LIFE, F32_ONE);
        write_u32(g.ebx + EFFECT_TYPE, EFFECT_CLOSE_RANGE);
    }
    if (current_action(g.esi) == LIST_B_SHOT) {
        g.eax = g.esi;
        if (call_direct(f, 0x442AD9, accessory_b_is_active)) return;
        if (g.eax != 0) {
            make_projectile(g.ebx, LIST_B_PROJECTILE_FACTOR);
            if (show_node(f, g, 0x442B3A)) return;
        }
    }
    if (current_action(g.esi) >= ATTACK_FIRST && current_action(g.esi) <= ATTACK_LAST) {
        write_u32(g.ebx + EFFECT_LIFE, F32_128);
        const std::pair<uint32_t, uint32_t> attack_slots[] = {{OBJ_ATTACK_1_TYPE, OBJ_ATTACK_1_PARAMETER},
                                                              {OBJ_ATTACK_2_TYPE, OBJ_ATTACK_2_PARAMETER},
                                                              {OBJ_ATTACK_3_TYPE, OBJ_ATTACK_3_PARAMETER}};
        for (const auto& [type, parameter] : attack_slots) {
            if (read_u32(g.esi + type) == 0) continue;
            write_u32(g.ebx + EFFECT_TYPE, read_u32(g.esi + type));
            write_f32(g.ebx + EFFECT_PARAMETER, static_cast<float>(read_i32(g.esi + parameter)));
        }
        g.edi = 1;  // shown
        write_u32(g.ebx + EFFECT_ANCHOR, 0);
        if (read_u32(g.ebx + EFFECT_TYPE) == EFFECT_ANCHORED_1 || read_u32(g.ebx + EFFECT_TYPE) == EFFECT_ANCHORED_2) {
            write_u32(g.ebx + EFFECT_LIFE, F32_512);
            // Answers 0 when the location made no special object: the
            // effect then flies without an anchor.
            g.eax = g.esi;
            g.edx = g.esi;
            if (call_direct(f, 0x442BD0, special_object_on_spawn)) return;
            write_u32(g.ebx + EFFECT_ANCHOR, g.eax);
            g.edi = 0;
        }
        if (read_u32(g.ebx + EFFECT_TYPE) == EFFECT_CONCEALMENT && !(read_u32(g.esi + OBJ_FLAGS_B0) & OBJ_CONCEALED)) {
            write_u32(g.ebx + EFFECT_LIFE, F32_512);
            write_u32(g.esi + OBJ_FLAGS_B0, read_u32(g.esi + OBJ_FLAGS_B0) | OBJ_CONCEALED);
            guest_push32(g.ebx);
            g.eax = read_u32(g.esi + OBJ_MODEL_NODE);
            g.edx = BLOCK_VALUE_SHOWN;
            g.ebx = BLOCK_VALUE_CONCEALED;
            if (call_direct(f, 0x442C2F, file_replace_block_value)) return;
            g.ebx = guest_pop32(&g.esp);
            write_u32(g.esi + OBJ_FLAGS_AC, read_u32(g.esi + OBJ_FLAGS_AC) | OBJ_UNLISTED);
            g.edi = 0;
        }
        if (g.edi != 0 && show_node(f, g, 0x442C6A)) return;
        if (read_u32(g.ebx + EFFECT_TYPE) == EFFECT_NODE_LIST_A) {
            write_u32(g.ebx + EFFECT_LIFE, F32_ONE);
            g.eax = g.esi;
            if (call_direct(f, 0x442C98, activate_accessory_a)) return;
            if (store_level(f, g, 0x442CA3, node_list_a_level)) return;
        }
        if (read_u32(g.ebx + EFFECT_TYPE) == EFFECT_NODE_LIST_B) {
            write_u32(g.ebx + EFFECT_LIFE, F32_ONE);
            g.eax = g.esi;
            if (call_direct(f, 0x442CCC, activate_accessory_b)) return;
            if (store_level(f, g, 0x442CD7, node_list_b_level)) return;
        }
    }

    write_u32(g.esi + OBJ_CLIP_EVENTS_ARMED, 0);
    write_u32(g.ebx + EFFECT_OWNER, g.esi);
    if (read_u32(g.ebx + EFFECT_TYPE) == EFFECT_PROJECTILE || read_u32(g.ebx + EFFECT_TYPE) == EFFECT_DEFAULT) {
        g.eax = g.ebx;  // the slot's own address: the GPU path knows its lights by it
        g.edx = EFFECT_LIGHT_KIND;
        guest_push32(g.ebx);
        g.ebx = EFFECT_LIGHT_VALUE;
        if (call_direct(f, 0x442D33, attach_effect_light)) return;
        g.ebx = guest_pop32(&g.esp);
    }
    g.eax = g.ebx;
    if (call_direct(f, 0x442D45, charge_effect_energy)) return;
    if (g.eax == 0) {
        write_u32(g.ebx + EFFECT_LIFE, F32_ONE);
        if (read_i32(g.ebx + EFFECT_TYPE) >= static_cast<int32_t>(EFFECT_ON_OWNER))
            write_u32(g.ebx + EFFECT_TYPE, EFFECT_INERT);
    }
    g.eax = g.ebx;
    if (call_direct(f, 0x442DF9, update_effect)) return;
done:
    guest_pop_registers(SPAWN_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x442944, sub_00442944);
