// The per-frame update of an effect slot of the update kind: steering
// toward entry 0 of its lists, the move, the anchor, the Escape rule of the
// anchored types, and the placing of its lights and 3D object.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/draw2d/palette/palette_inputs.h"
#include "game/engine3d/engine3d.h"
#include "game/loading/accessories/accessories.h"
#include "game/world/world.h"

namespace {

static UnitState unit;

// Steering limits per axis (f64 factors of frame_delta) and the blend.
struct AxisLimits {
    uint32_t upper_test, upper_value, lower_test, lower_value;
};
inline constexpr AxisLimits AXIS_LIMITS[3] = {
    {0x4C586C, 0x4C5874, 0x4C589C, 0x4C58A4},
    {0x4C587C, 0x4C5884, 0x4C58AC, 0x4C58B4},
    {0x4C588C, 0x4C5894, 0x4C58BC, 0x4C58C4},
};
inline constexpr uint32_t STEER_BLEND = 0x4C58CC;  // f32
inline constexpr uint32_t VELOCITY[3] = {OBJ_VELOCITY_X, OBJ_VELOCITY_Y, OBJ_VELOCITY_Z};
inline constexpr uint32_t POSITION[3] = {GO_X, GO_Y, GO_Z};
inline constexpr uint32_t ESCAPE_WENT_DOWN = 0x5;  // down, and changed this frame

// The displacement (3 x f32), the 3D object's position (3 x i32) and the
// orientation buffer, at esp.
inline constexpr uint32_t LOCAL_DISPLACEMENT = 0;
inline constexpr uint32_t LOCAL_POSITION = 12;
inline constexpr uint32_t LOCAL_ORIENTATION = 24;
inline constexpr uint32_t UPDATE_FRAME = 60;
inline constexpr uint32_t UPDATE_SAVES = SAVE_EDX | SAVE_ESI | SAVE_EDI;

inline constexpr ReturnVa CHOP_SITES[3] = {0x4431C6, 0x4431D8, 0x4431EA};

// The target: entry 0 of the list the type steers by, or 0.
uint32_t steering_target(uint32_t slot) {
    const int32_t type = read_i32(slot + EFFECT_TYPE);
    if (type >= 0 && type < static_cast<int32_t>(EFFECT_SAME_SIDE_FIRST)) {
        if (read_u32(slot + OBJ_OTHER_SIDE_COUNT) != 0) return read_u32(slot + OBJ_OTHER_SIDE_LIST);
    } else if (type >= static_cast<int32_t>(EFFECT_SAME_SIDE_FIRST) && type < static_cast<int32_t>(EFFECT_ON_OWNER)) {
        if (read_u32(slot + OBJ_SAME_SIDE_COUNT) != 0) return read_u32(slot + OBJ_SAME_SIDE_LIST);
    }
    return 0;
}

// Clamps the displacement at d and blends it into the slot's velocity;
// `list_b` holds the owner's node-list-B answer.
void steer(uint32_t slot, uint32_t target, uint32_t d, bool list_b) {
    for (int i = 0; i < 3; ++i)
        write_f32(d + 4 * i, static_cast<float>(read_f64(target + POSITION[i]) - read_f64(slot + POSITION[i])));
    const double delta = frame_delta.get();
    double upper_test[3], upper_value[3], lower_test[3], lower_value[3];
    if (list_b) {
        const uint32_t level = static_cast<uint32_t>(node_list_b_level.get());
        const double upper = static_cast<double>(static_cast<int32_t>(10u * level)) * delta;
        const double lower = static_cast<double>(static_cast<int32_t>(10u * (0u - level))) * delta;
        for (int i = 0; i < 3; ++i) {
            upper_test[i] = upper_value[i] = upper;
            lower_test[i] = lower_value[i] = lower;
        }
    } else {
        for (int i = 0; i < 3; ++i) {
            upper_test[i] = delta * read_f64(AXIS_LIMITS[i].upper_test);
            upper_value[i] = delta * read_f64(AXIS_LIMITS[i].upper_value);
            lower_test[i] = delta * read_f64(AXIS_LIMITS[i].lower_test);
            lower_value[i] = delta * read_f64(AXIS_LIMITS[i].lower_value);
        }
    }
    for (int i = 0; i < 3; ++i)
        if (static_cast<double>(read_f32(d + 4 * i)) > upper_test[i]) write_f32(d + 4 * i, static_cast<float>(upper_value[i]));
    for (int i = 0; i < 3; ++i)
        if (static_cast<double>(read_f32(d + 4 * i)) < lower_test[i]) write_f32(d + 4 * i, static_cast<float>(lower_value[i]));
    const double k = static_cast<double>(read_f32(STEER_BLEND));
    for (int i = 0; i < 3; ++i) {
        const double v = static_cast<double>(read_f32(slot + VELOCITY[i]));
        write_f32(slot + VELOCITY[i], static_cast<float>((static_cast<double>(read_f32(d + 4 * i)) - v) * k + v));
    }
}

}  // namespace

// 0x442E0D update_effect: eax = slot. Steers, moves, rides the anchor,
// ends an anchored 0x100001/0x100002 effect when Escape goes down, then
// places the slot's lights and 3D object (which turns with the root camera
// node). Keeps every register but eax.
void sub_00442E0D() {
    LiftedFrame f = lifted_enter(0x442E0D);
    GuestContext& g = guest();
    if (stack_check(f, UPDATE_FRAME)) return;
    guest_push_registers(UPDATE_SAVES);
    g.esi = g.eax;
    g.esp -= UPDATE_FRAME;
    g.edi = steering_target(g.esi);
    if (g.edi != 0) {
        g.eax = read_u32(g.esi + EFFECT_OWNER);
        if (call_direct(f, 0x442E6B, accessory_b_is_active)) return;
        steer(g.esi, g.edi, g.esp + LOCAL_DISPLACEMENT, g.eax != 0);
    }
    const uint32_t type = read_u32(g.esi + EFFECT_TYPE);
    if (type == EFFECT_STANDING)
        for (uint32_t v : VELOCITY) write_u32(g.esi + v, 0);
    if (type != EFFECT_CLOSE_RANGE)
        for (int i = 0; i < 3; ++i)
            write_f64(g.esi + POSITION[i],
                      read_f64(g.esi + POSITION[i]) + static_cast<double>(read_f32(g.esi + VELOCITY[i])));
    if (const uint32_t anchor = read_u32(g.esi + EFFECT_ANCHOR)) {
        for (uint32_t p : POSITION) write_f64(g.esi + p, read_f64(anchor + p));
        if ((type == EFFECT_ANCHORED_1 || type == EFFECT_ANCHORED_2) &&
            (escape_control_word.get() & ESCAPE_WENT_DOWN) == ESCAPE_WENT_DOWN)
            write_u32(g.esi + EFFECT_LIFE, 0);
    }
    g.eax = g.esi;
    if (call_direct(f, 0x4431B9, move_effect_lights)) return;
    for (int i = 0; i < 3; ++i) {
        fpu_load(read_f64(g.esi + POSITION[i]));
        if (call_direct(f, CHOP_SITES[i], float_to_int_chop)) return;
        write_i32(g.esp + LOCAL_POSITION + 4 * i, fistp32(unit, CHOP_SITES[i].va));
    }
    g.eax = read_u32(g.esi + OBJ_MODEL_NODE);
    g.edx = g.esp + LOCAL_POSITION;
    if (call_direct(f, 0x443200, node_set_position)) return;
    g.eax = 0;
    g.edx = g.esp + LOCAL_ORIENTATION;
    if (call_direct(f, 0x44320F, node_get_orientation)) return;
    g.eax = read_u32(g.esi + OBJ_MODEL_NODE);
    g.edx = g.esp + LOCAL_ORIENTATION;
    if (call_direct(f, 0x44321E, node_set_orientation)) return;
    g.esp += UPDATE_FRAME;
    guest_pop_registers(UPDATE_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x442E0D, sub_00442E0D);
