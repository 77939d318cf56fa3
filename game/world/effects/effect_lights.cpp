// The four effect lights: lights of the light list that follow an owner (a
// flagged object or an effect slot), and their entries in the light lists
// of the lit objects' scene nodes.
#include "game/crt/x87.h"
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/world/world.h"

namespace {

static UnitState unit;
using x87::store_chopped;

inline constexpr GuestGlobal<double> flicker_smoothing{0x4C4F44};
inline constexpr uint32_t OBJECT_TWO = GAME_OBJECTS + 2 * GAME_OBJECT_SIZE;
inline constexpr uint32_t EFFECT_LIGHT_ROW = 31;
inline constexpr uint32_t LIGHT_SAVES = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI;

bool names_light(uint32_t record) {
    return (read_u8(record + EL_FLAGS) & EL_ACTIVE) != 0 && read_u32(record + EL_LIGHT_INDEX) < LIGHT_LIST_SIZE;
}

// op(eax = light, edx = handle) for every node of the object's model, in
// node order. ebx = light, esi = object, edi = node, ecx = node count.
[[nodiscard]] bool each_node(LiftedFrame& f, GuestContext& g, ReturnVa count_site, ReturnVa op_site, LiftedFn op) {
    g.eax = read_u32(g.esi + OBJ_MODEL_NODE);
    if (call_direct(f, count_site, file_node_count)) return true;
    g.ecx = g.eax;
    for (g.edi = 0; static_cast<int32_t>(g.edi) < static_cast<int32_t>(g.ecx); ++g.edi) {
        g.eax = g.ebx;
        g.edx = read_u32(g.esi + OBJ_MODEL_NODE) + g.edi;
        if (call_direct(f, op_site, op)) return true;
    }
    return false;
}

}  // namespace

// 0x42BB85 bind_light_to_objects: eax = light. Entered into the light lists
// of every node of the listed objects with flag 0x200, and of object 2 while
// the palette tint level is set. Keeps every register but eax.
void sub_0042BB85() {
    LiftedFrame f = lifted_enter(0x42BB85);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(LIGHT_SAVES);
    g.ebx = g.eax;
    guest_push32(0);  // the list index
    while (static_cast<int32_t>(read_u32(g.esp)) < static_cast<int32_t>(active_object_count.get())) {
        g.esi = read_u32(ACTIVE_OBJECT_LIST + 4 * read_u32(g.esp));
        if ((read_u8(g.esi + OBJ_FLAGS_A9) & DYNAMIC_ACTOR) != 0 &&
            each_node(f, g, 0x42BBCB, 0x42BBE6, bind_light_to_node))
            return;
        // palette_tint_level
        if (palette_scale_unlinked.get() != 0 && g.esi == OBJECT_TWO &&
            each_node(f, g, 0x42BC1B, 0x42BC36, bind_light_to_node))
            return;
        write_u32(g.esp, read_u32(g.esp) + 1);
    }
    g.esp += 4;
    guest_pop_registers(LIGHT_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42BB85, sub_0042BB85);

// 0x42BA9F unbind_light_from_objects: eax = light. Taken out of the nodes
// of all 32 objects' models, also those that left the active list or lost
// their flag since the bind (object 2 twice, as it may have been bound
// twice): a node without the light keeps its list. Keeps every register but eax.
void sub_0042BA9F() {
    LiftedFrame f = lifted_enter(0x42BA9F);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(LIGHT_SAVES);
    g.ebx = g.eax;
    for (g.esi = GAME_OBJECTS; g.esi < GAME_OBJECTS + 32 * GAME_OBJECT_SIZE; g.esi += GAME_OBJECT_SIZE) {
        if (each_node(f, g, 0x42BAE5, 0x42BB00, unbind_light_from_node)) return;
        if (g.esi == OBJECT_TWO && each_node(f, g, 0x42BB35, 0x42BB50, unbind_light_from_node)) return;
    }
    guest_pop_registers(LIGHT_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42BA9F, sub_0042BA9F);

// 0x42BC6B clear_effect_lights: every record freed, its light removed from
// the light list (so a scene set-up never leaks light slots); the active
// flag 0. Keeps every register but eax.
void sub_0042BC6B() {
    LiftedFrame f = lifted_enter(0x42BC6B);
    GuestContext& g = guest();
    if (stack_check(f, 8)) return;
    guest_push_registers(SAVE_ESI);
    for (g.esi = effect_light(0); g.esi < effect_light(EFFECT_LIGHT_COUNT); g.esi += EFFECT_LIGHT_SIZE) {
        if (names_light(g.esi)) {
            g.eax = read_u32(g.esi + EL_LIGHT_INDEX);
            if (call_direct(f, 0x42BC8E, remove_light)) return;
        }
        write_u32(g.esi + EL_FLAGS, 0);
    }
    effect_lights_active.set(0);
    guest_pop_registers(SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42BC6B, sub_0042BC6B);

// 0x42BCB9 attach_effect_light: eax = owner, edx = kind, ebx = value (+0x8C).
// A free record gets a light of the list at the owner, oriented as node 0,
// bound to the lit objects' nodes. With no free record nothing changes; when
// the list is full the record keeps index -1 and stays free. Keeps ecx, esi,
// edi, ebp.
void sub_0042BCB9() {
    LiftedFrame f = lifted_enter(0x42BCB9);
    GuestContext& g = guest();
    if (stack_check(f, 64)) return;
    guest_push_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI);
    // The frame: p (three i32), the orientation m (nine i32), kind, value.
    constexpr uint32_t LOCAL_P = 0, LOCAL_M = 12, LOCAL_KIND = 48, LOCAL_VALUE = 52, LOCALS = 56;
    g.esp -= LOCALS;
    write_u32(g.esp + LOCAL_KIND, g.edx);
    write_u32(g.esp + LOCAL_VALUE, g.ebx);
    g.edi = g.eax;
    for (g.esi = effect_light(0); g.esi < effect_light(EFFECT_LIGHT_COUNT); g.esi += EFFECT_LIGHT_SIZE)
        if ((read_u8(g.esi + EL_FLAGS) & EL_ACTIVE) == 0) break;
    if (g.esi < effect_light(EFFECT_LIGHT_COUNT)) {
        write_u32(g.esi + EL_OWNER, g.edi);
        static constexpr ReturnVa chops[3] = {0x42BD11, 0x42BD28, 0x42BD3F};
        for (uint32_t k = 0; k < 3; ++k)
            if (store_chopped(f, chops[k], unit, read_f64(g.edi + OBJ_POSITION + 8 * k), g.esp + LOCAL_P + 4 * k))
                return;
        g.eax = 0;
        g.edx = g.esp + LOCAL_M;
        if (call_direct(f, 0x42BD52, node_get_orientation)) return;
        guest_push32(EFFECT_LIGHT_ROW);
        guest_push32(read_u32(g.esp + 4 + LOCAL_VALUE));
        g.eax = g.esp + 8 + LOCAL_P;
        g.edx = g.esp + 8 + LOCAL_M;
        g.ebx = read_u32(g.esp + 8 + LOCAL_KIND);
        g.ecx = 0;
        if (call_direct(f, 0x42BD71, add_light)) return;
        write_u32(g.esi + EL_LIGHT_INDEX, g.eax);
        // Active only once the light exists.
        if (g.eax != 0xFFFFFFFFu) {
            effect_lights_active.set(1);
            write_u8(g.esi + EL_FLAGS, read_u8(g.esi + EL_FLAGS) | EL_ACTIVE);
            g.eax = read_u32(g.esi + EL_LIGHT_INDEX);
            if (call_direct(f, 0x42BD98, bind_light_to_objects)) return;
        }
    }
    g.esp += LOCALS;
    guest_pop_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42BCB9, sub_0042BCB9);

// 0x42BDA3 flicker_effect_lights: eax = owner. Each of its records moves the
// fraction K of the way to a random point near the owner (x, z within 400,
// y within 200); only a record that holds a light moves that light. Keeps
// every register but eax.
void sub_0042BDA3() {
    LiftedFrame f = lifted_enter(0x42BDA3);
    GuestContext& g = guest();
    if (stack_check(f, 32)) return;
    guest_push_registers(LIGHT_SAVES);
    constexpr uint32_t LOCAL_OFFSETS = 0, LOCALS = 12;
    g.esp -= LOCALS;
    g.edi = g.eax;
    static constexpr ReturnVa draws[3] = {0x42BDD4, 0x42BDF2, 0x42BE10};
    static constexpr uint32_t spans[3] = {800, 400, 800};
    static constexpr ReturnVa chops[3] = {0x42BE56, 0x42BE8F, 0x42BEC8};
    for (g.esi = effect_light(0); g.esi < effect_light(EFFECT_LIGHT_COUNT); g.esi += EFFECT_LIGHT_SIZE) {
        if (read_u32(g.esi + EL_OWNER) != g.edi) continue;
        for (uint32_t k = 0; k < 3; ++k) {
            if (call_direct(f, draws[k], crt_rand)) return;
            const uint32_t scaled = divide_u64_by_u32(0, g.eax * spans[k], 0x7FFF).quotient;
            write_u32(g.esp + LOCAL_OFFSETS + 4 * k, scaled - spans[k] / 2);
        }
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t at = g.esi + EL_FLICKER_POSITION + 4 * k;
            const double old = static_cast<double>(read_i32(at));
            const double s = static_cast<double>(read_i32(g.esp + LOCAL_OFFSETS + 4 * k)) +
                             read_f64(g.edi + OBJ_POSITION + 8 * k);
            const double u = s - old;
            const double w = u * flicker_smoothing.get();
            if (store_chopped(f, chops[k], unit, old + w, at)) return;
        }
        if (names_light(g.esi)) {
            g.eax = read_u32(g.esi + EL_LIGHT_INDEX);
            g.edx = g.esi + EL_FLICKER_POSITION;
            if (call_direct(f, 0x42BEF0, set_light_position)) return;
        }
    }
    g.esp += LOCALS;
    guest_pop_registers(LIGHT_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42BDA3, sub_0042BDA3);

// 0x42BF20 move_effect_lights: eax = owner. The lights of its records that
// hold one stand at the owner in whole units. Keeps every register but eax.
void sub_0042BF20() {
    LiftedFrame f = lifted_enter(0x42BF20);
    GuestContext& g = guest();
    if (stack_check(f, 28)) return;
    guest_push_registers(SAVE_EDX | SAVE_ESI | SAVE_EDI);
    constexpr uint32_t LOCAL_P = 0, LOCALS = 12;
    g.esp -= LOCALS;
    g.edi = g.eax;
    static constexpr ReturnVa chops[3] = {0x42BF52, 0x42BF69, 0x42BF80};
    for (g.esi = effect_light(0); g.esi < effect_light(EFFECT_LIGHT_COUNT); g.esi += EFFECT_LIGHT_SIZE) {
        if (read_u32(g.esi + EL_OWNER) != g.edi || !names_light(g.esi)) continue;
        for (uint32_t k = 0; k < 3; ++k)
            if (store_chopped(f, chops[k], unit, read_f64(g.edi + OBJ_POSITION + 8 * k), g.esp + LOCAL_P + 4 * k))
                return;
        g.eax = read_u32(g.esi + EL_LIGHT_INDEX);
        g.edx = g.esp + LOCAL_P;
        if (call_direct(f, 0x42BF95, set_light_position)) return;
    }
    g.esp += LOCALS;
    guest_pop_registers(SAVE_EDX | SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42BF20, sub_0042BF20);

// 0x42BFA9 release_effect_lights: eax = owner. Its lights unbound and
// removed, its records freed; the active flag says whether any record is
// still active. Keeps every register but eax.
void sub_0042BFA9() {
    LiftedFrame f = lifted_enter(0x42BFA9);
    GuestContext& g = guest();
    if (stack_check(f, 12)) return;
    guest_push_registers(SAVE_ESI | SAVE_EDI);
    g.edi = g.eax;
    for (g.esi = effect_light(0); g.esi < effect_light(EFFECT_LIGHT_COUNT); g.esi += EFFECT_LIGHT_SIZE) {
        if ((read_u8(g.esi + EL_FLAGS) & EL_ACTIVE) == 0 || read_u32(g.esi + EL_OWNER) != g.edi) continue;
        g.eax = read_u32(g.esi + EL_LIGHT_INDEX);
        if (call_direct(f, 0x42BFE1, unbind_light_from_objects)) return;
        g.eax = read_u32(g.esi + EL_LIGHT_INDEX);
        if (call_direct(f, 0x42BFEB, remove_light)) return;
        write_u32(g.esi + EL_FLAGS, 0);
    }
    effect_lights_active.set(0);
    for (uint32_t i = 0; i < EFFECT_LIGHT_COUNT; ++i)
        if ((read_u8(effect_light(i) + EL_FLAGS) & EL_ACTIVE) != 0) effect_lights_active.set(1);
    guest_pop_registers(SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42BFA9, sub_0042BFA9);
