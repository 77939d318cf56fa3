// A particle shown facing the camera and absorbed by the player, and the
// world positions that enter the field: the spawn box and the attraction
// points.
#include <cmath>

#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/crt/x87.h"
#include "game/engine3d/engine3d.h"
#include "game/engine3d/nodes/node_set_calls.h"
#include "game/sound/sound.h"
#include "game/world/world.h"

namespace {

static UnitState unit;

inline constexpr int32_t REACH = 100;  // whole units on each axis
inline constexpr int32_t LAST_SHOWN_NODE = 126;
inline constexpr uint32_t PLAYER_MOTION_MODE = PLAYER_OBJECT + 0x34;
inline constexpr uint32_t BOX_HALF = 0x6400;  // 100 units in 24.8

// show_and_absorb_particle's frame: the whole-unit position, the node's
// position, the player's position and the sound request.
inline constexpr uint32_t LOCAL_P = 0;
inline constexpr uint32_t LOCAL_D = 12;
inline constexpr uint32_t LOCAL_Q = 24;
inline constexpr uint32_t LOCAL_REQUEST = 36;
inline constexpr uint32_t SHOW_FRAME = 56;
inline constexpr uint32_t SHOW_SAVES = SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI;

inline constexpr uint32_t ABSORB_SOUND = 6;

inline constexpr uint32_t PLAYER_POSITION = PLAYER_OBJECT;

// trunc(c) of the three f64 at `from` (a register or constant, read at each
// chop) into three i32 at esp + `to`, through float_to_int_chop; the chops
// return at first, first + stride, ... True: unwound.
[[nodiscard]] bool chop_three(LiftedFrame& f, GuestContext& g, const uint32_t& from, uint32_t to, uint32_t first,
                              uint32_t stride) {
    // With the runtime's chop in place, the words each chop leaves below esp
    // (its return address, the two control words) are stored once, with the
    // last chop's values, where the values read lie clear of them: no step
    // reads those words before the next chop overwrites them.
    const uint32_t esp = g.esp, source = from;
    if (lifted_detail::chop_is_in_place() && esp <= f.entry_esp && esp >= 12 &&
        (uint64_t{source} + 24 <= esp - 12 || source >= esp)) {
        for (uint32_t k = 0; k < 3; ++k)
            write_i32(esp + to + 4 * k, x87::whole_int32(unit, read_f64(source + 8 * k), first + stride * k));
        lifted_detail::chop_effects(f, ReturnVa::at(first + 2 * stride));
        g.fpu_stack.slot[(g.fpu_stack.top - 1u) & 7u] = 0.0;  // the slot the fld and fistp used
        return false;
    }
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t site = first + stride * k;
        if (x87::store_chopped(f, ReturnVa::at(site), unit, read_f64(from + 8 * k), g.esp + to + 4 * k)) return true;
    }
    return false;
}

}  // namespace

// 0x43BA3A show_and_absorb_particle: eax = a record, edx = its node number
// (clamped to 126). Counts the call, puts the node at the whole-unit position
// (the origin for a blinking weak particle) with the camera's orientation,
// and when the player is within 100 units on every axis adds the gain to the
// gauges, plays sound 6 at the player while the energy is below the limit
// and divides the strength by 8. Returns eax = 1. Keeps ebx, ecx, esi, edi,
// ebp.
void sub_0043BA3A() {
    LiftedFrame f = lifted_enter(0x43BA3A);
    GuestContext& g = guest();
    if (stack_check(f, SHOW_FRAME)) return;
    guest_push_registers(SHOW_SAVES);
    g.esp -= SHOW_FRAME;
    g.esi = g.eax;
    g.edi = g.edx;
    particle_show_count.set(particle_show_count.get() + 1);
    for (uint32_t k = 0; k < 3; ++k) {
        const int32_t whole = read_i32(g.esi + PARTICLE_X + 4 * k) >> 8;
        write_i32(g.esp + LOCAL_P + 4 * k, whole);
        write_i32(g.esp + LOCAL_D + 4 * k, whole);
    }
    const int32_t strength = read_i32(g.esi + PARTICLE_STRENGTH);
    if (strength < 16 && (strength & 3) != 0)
        for (uint32_t k = 0; k < 3; ++k) write_i32(g.esp + LOCAL_D + 4 * k, 0);
    if (static_cast<int32_t>(g.edi) > LAST_SHOWN_NODE) g.edi = LAST_SHOWN_NODE;
    g.eax = particle_model.get() + 1 + g.edi;
    g.edx = g.esp + LOCAL_D;
    if (call_node_set_position(f, g, 0x43BAE4)) return;
    g.eax = particle_model.get() + 1 + g.edi;
    g.edx = PARTICLE_ORIENTATION;
    if (call_node_set_orientation(f, g, 0x43BAF6)) return;
    if (chop_three(f, g, PLAYER_POSITION, LOCAL_Q, 0x43BB01, 0x13)) return;
    bool inside = true;
    for (uint32_t k = 0; k < 3 && inside; ++k) {
        const uint32_t p = read_u32(g.esp + LOCAL_P + 4 * k);
        const int32_t q = read_i32(g.esp + LOCAL_Q + 4 * k);
        if (static_cast<int32_t>(p - REACH) > q || static_cast<int32_t>(p + REACH) < q) inside = false;
    }
    if (inside) {
        const double gain = static_cast<double>(particle_gain.get());
        if (read_u32(PLAYER_MOTION_MODE) == 2) {
            const double scaled = gain * static_cast<double>(read_f32(PARTICLE_SECOND_GAUGE_FACTOR));
            const double sum = scaled + static_cast<double>(read_f32(PLAYER_OBJECT + OBJ_SECOND_GAUGE));
            write_f32(PLAYER_OBJECT + OBJ_SECOND_GAUGE, static_cast<float>(sum));
        }
        const double energy = gain + static_cast<double>(read_f32(PLAYER_OBJECT + OBJ_ENERGY));
        write_f32(PLAYER_OBJECT + OBJ_ENERGY, static_cast<float>(energy));
        const double stored = static_cast<double>(read_f32(PLAYER_OBJECT + OBJ_ENERGY));
        const double limit = read_f64(PARTICLE_ENERGY_SOUND_LIMIT);
        if (below_or_unordered(stored, limit)) {
            const uint32_t request = g.esp + LOCAL_REQUEST;
            write_u8(request + SOUND_KIND, SOUND_KIND_BANK);
            write_u32(request + SOUND_NUMBER, ABSORB_SOUND);
            write_u8(request + SOUND_FLAGS, SOUND_POSITIONAL);
            write_u32(request + SOUND_SOURCE, PLAYER_OBJECT);
            g.eax = request;
            if (call_direct(f, 0x43BC0A, play_sound)) return;
        }
        write_i32(g.esi + PARTICLE_STRENGTH, read_i32(g.esi + PARTICLE_STRENGTH) >> 3);
    }
    g.eax = 1;
    g.esp += SHOW_FRAME;
    guest_pop_registers(SHOW_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43BA3A, sub_0043BA3A);

// 0x43B8D6 centre_particle_box: eax = three f64 (a position); the spawn box
// corners become trunc(c) << 8 minus and plus 100 units, wrapping. Keeps
// every register but eax.
void sub_0043B8D6() {
    LiftedFrame f = lifted_enter(0x43B8D6);
    GuestContext& g = guest();
    if (stack_check(f, 12)) return;
    guest_push_registers(SAVE_ECX);
    g.esp -= 12;
    g.ecx = g.eax;
    if (chop_three(f, g, g.ecx, 0, 0x43B8E8, 0x14)) return;
    for (uint32_t k = 0; k < 3; ++k)
        write_u32(PARTICLE_MIN + PARTICLE_X + 4 * k, (read_u32(g.esp + 4 * k) << 8) - BOX_HALF);
    for (uint32_t k = 0; k < 3; ++k)
        write_u32(PARTICLE_MAX + PARTICLE_X + 4 * k, (read_u32(g.esp + 4 * k) << 8) + BOX_HALF);
    g.esp += 12;
    guest_pop_registers(SAVE_ECX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43B8D6, sub_0043B8D6);

// 0x43B9AE set_particle_attractor: eax = three f64, edx = attraction point
// 0..3, ebx = pull limit. The point becomes trunc(c) << 8 with that limit; a
// number outside the table writes nothing. Keeps every register but eax.
void sub_0043B9AE() {
    LiftedFrame f = lifted_enter(0x43B9AE);
    GuestContext& g = guest();
    if (stack_check(f, 12)) return;
    if (g.edx < PARTICLE_ATTRACTOR_COUNT) {
        guest_push_registers(SAVE_ECX);
        g.esp -= 12;
        g.ecx = g.eax;
        if (chop_three(f, g, g.ecx, 0, 0x43B9CA, 0x14)) return;
        const uint32_t a = PARTICLE_ATTRACTORS + PARTICLE_SIZE * g.edx;
        for (uint32_t k = 0; k < 3; ++k) write_u32(a + PARTICLE_X + 4 * k, read_u32(g.esp + 4 * k) << 8);
        write_u32(a + PARTICLE_STRENGTH, g.ebx);
        g.esp += 12;
        guest_pop_registers(SAVE_ECX);
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x43B9AE, sub_0043B9AE);

// 0x43C240 reset_particle_attractors: point i at (i << 14) on every axis with
// pull limit 32 x i + 32; nothing else of the records changes. Keeps every
// register but eax.
void sub_0043C240() {
    LiftedFrame f = lifted_enter(0x43C240);
    if (stack_check(f, 8)) return;
    for (uint32_t i = 0; i < PARTICLE_ATTRACTOR_COUNT; ++i) {
        const uint32_t a = PARTICLE_ATTRACTORS + PARTICLE_SIZE * i;
        for (uint32_t field : {PARTICLE_X, PARTICLE_Y, PARTICLE_Z}) write_u32(a + field, i << 14);
        write_u32(a + PARTICLE_STRENGTH, (i << 5) + 0x20);
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x43C240, sub_0043C240);
