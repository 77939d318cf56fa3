// The object within reach of the steered object: the first active object,
// from the list's fourth entry on, nearer than 200 units. Its model is
// pressed down by the distance and sound 12 kept going on it; the models of
// the objects passed on the way are put back where their objects are.
#include <bit>

#include "game/crt/x87.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/sound/sound.h"
#include "game/world/world.h"

static UnitState unit;

namespace {
// The frame above esp (0x54 bytes under the six saves), kept in ebp.
inline constexpr uint32_t LOCALS = 0x54;
inline constexpr uint32_t L_REFERENCE = 0x00;  // 3 x f32
inline constexpr uint32_t L_DELTA = 0x0C;      // 3 x f32
inline constexpr uint32_t L_SQUARED = 0x18, L_DISTANCE = 0x1C;  // f32
inline constexpr uint32_t L_NODE = 0x20;       // 3 x i32
inline constexpr uint32_t L_WHOLE_Y = 0x2C;    // i32
inline constexpr uint32_t L_SOUND = 0x30;      // sound request, 0x14 bytes

inline constexpr uint32_t FIRST_CANDIDATE = 3;
inline constexpr int32_t REACH_SQUARED_BITS = 0x471C4000;  // 40000.0
inline constexpr float DISTANCE_STAND_IN = 100.0f;
inline constexpr uint32_t NEARBY_SOUND = 12;
inline constexpr uint8_t NEARBY_SOUND_FLAGS = 0x11;  // follows and is owned by the object
inline constexpr uint8_t PINNED_TO_ENTRY = 0x20;     // byte +0xAF

bool excluded(uint32_t o) {
    return (read_u8(o + OBJ_FLAGS_AF) & PINNED_TO_ENTRY) != 0 || (read_u8(o + OBJ_FLAGS_A9) & DYNAMIC_ACTOR) != 0 ||
           (read_u8(o + OBJ_FLAGS_AB) & OUT_OF_PLAY) != 0;
}

// Object ebx is within reach: press its node down by the distance, keep
// sound 12 on it.
[[nodiscard]] bool mark(LiftedFrame& f, GuestContext& g) {
    g.esp -= 8;
    write_f64(g.esp, static_cast<double>(read_f32(g.ebp + L_SQUARED)));
    if (call_direct(f, 0x421625, crt_sqrt)) return true;
    write_f32(g.ebp + L_DISTANCE, static_cast<float>(fpu_unload()));
    if (below_or_unordered(read_f32(g.ebp + L_DISTANCE), nearby_distance_floor.get()))
        write_f32(g.ebp + L_DISTANCE, DISTANCE_STAND_IN);
    if (x87::store_chopped(f, 0x421647, unit, read_f64(g.ebx + OBJ_POSITION_X), g.ebp + L_NODE)) return true;
    if (x87::store_chopped(f, 0x421655, unit, read_f64(g.ebx + OBJ_POSITION_Y), g.ebp + L_WHOLE_Y)) return true;
    const double offset =
        (nearby_offset_base.get() - static_cast<double>(read_f32(g.ebp + L_DISTANCE))) * nearby_offset_factor.get();
    if (x87::store_chopped(f, 0x421677, unit, x87::int_at(g.ebp + L_WHOLE_Y) - offset, g.ebp + L_NODE + 4))
        return true;
    if (x87::store_chopped(f, 0x421685, unit, read_f64(g.ebx + OBJ_POSITION_Z), g.ebp + L_NODE + 8)) return true;
    g.eax = read_u32(g.ebx + OBJECT_NODE);
    g.edx = g.ebp + L_NODE;
    if (call_direct(f, 0x421696, node_set_position)) return true;
    const uint32_t request = g.ebp + L_SOUND;
    write_u8(request + SOUND_KIND, SOUND_KIND_BANK);
    write_u32(request + SOUND_NUMBER, NEARBY_SOUND);
    write_u8(request + SOUND_FLAGS, NEARBY_SOUND_FLAGS);
    write_u32(request + SOUND_SOURCE, g.ebx);
    g.eax = request;
    return call_direct(f, 0x4216B3, play_sound);
}

// Object ebx is out of reach: its node back at its own place.
[[nodiscard]] bool put_back(LiftedFrame& f, GuestContext& g) {
    if (x87::store_chopped(f, 0x4216C5, unit, read_f64(g.ebx + OBJ_POSITION_X), g.ebp + L_NODE)) return true;
    if (x87::store_chopped(f, 0x4216D3, unit, read_f64(g.ebx + OBJ_POSITION_Y), g.ebp + L_NODE + 4)) return true;
    if (x87::store_chopped(f, 0x4216E1, unit, read_f64(g.ebx + OBJ_POSITION_Z), g.ebp + L_NODE + 8)) return true;
    g.eax = read_u32(g.ebx + OBJECT_NODE);
    g.edx = g.ebp + L_NODE;
    return call_direct(f, 0x4216F2, node_set_position);
}

// The squared distance of object ebx from the reference point, each
// difference and the sum through an f32 slot.
float squared_distance(GuestContext& g) {
    const uint32_t axes[3] = {OBJ_POSITION_X, OBJ_POSITION_Y, OBJ_POSITION_Z};
    for (uint32_t a = 0; a < 3; ++a) {
        const double d = static_cast<double>(read_f32(g.ebp + L_REFERENCE + 4 * a)) - read_f64(g.ebx + axes[a]);
        write_f32(g.ebp + L_DELTA + 4 * a, static_cast<float>(d));
    }
    const double dx = read_f32(g.ebp + L_DELTA), dy = read_f32(g.ebp + L_DELTA + 4),
                 dz = read_f32(g.ebp + L_DELTA + 8);
    return static_cast<float>((dy * dy + dx * dx) + dz * dz);
}
}  // namespace

// 0x42153A offset_nearby_object_nodes: eax = the reference object. Answers
// the first candidate of the active list within reach, or 0. Preserves
// every register but eax.
void sub_0042153A() {
    LiftedFrame f = lifted_enter(0x42153A);
    GuestContext& g = guest();
    if (stack_check_wide(f, 0x78)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esp -= LOCALS;
    g.ebp = g.esp;
    g.edi = g.eax;
    write_f32(g.ebp + L_REFERENCE, static_cast<float>(read_f64(g.edi + OBJ_POSITION_X)));
    write_f32(g.ebp + L_REFERENCE + 4, static_cast<float>(read_f64(g.edi + OBJ_POSITION_Y)));
    write_f32(g.ebp + L_REFERENCE + 8, static_cast<float>(read_f64(g.edi + OBJ_POSITION_Z)));
    uint32_t found = 0;
    for (g.esi = 0; static_cast<int32_t>(g.esi) < static_cast<int32_t>(active_object_count.get()); ++g.esi) {
        if (g.esi < FIRST_CANDIDATE) continue;
        g.ebx = read_u32(ACTIVE_OBJECT_LIST + 4 * g.esi);
        if (excluded(g.ebx)) continue;
        write_f32(g.ebp + L_SQUARED, squared_distance(g));
        if (read_i32(g.ebp + L_SQUARED) < REACH_SQUARED_BITS) {
            if (mark(f, g)) return;
            found = g.ebx;
            break;
        }
        if (put_back(f, g)) return;
    }
    g.eax = found;
    g.esp += LOCALS;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42153A, sub_0042153A);
