// The effect slots' set-up per scene and the motion kind: a copy of the
// effect model placed at an object, turned with the camera, carried by the
// object-motion step and faded out.
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/world/world.h"

namespace {

static UnitState unit;

inline constexpr uint32_t EFFECT_MODEL_NAME = 0x4C5821;
inline constexpr uint32_t EFFECT_MODEL_MISSING = 0x4C576E;
inline constexpr uint32_t MOTION_Y_OFFSET = 0x4C5834;  // f64
inline constexpr uint32_t MOTION_LIFE_STEP = 0x4C583C;  // f32
inline constexpr uint32_t MOTION_FLAGS = EFFECT_MOTION_KIND | EFFECT_IN_USE;
inline constexpr uint32_t F32_HUNDRED = 0x42C80000;
inline constexpr uint32_t NO_HANDLE = 0xFFFFFFFF;

// The orientation buffer (a 3x3 Q15 matrix) and the three integers of the
// position, at esp.
inline constexpr uint32_t LOCAL_ORIENTATION = 0;
inline constexpr uint32_t LOCAL_POSITION = 36;
inline constexpr uint32_t MOTION_FRAME = 48;

[[nodiscard]] bool chop_to(LiftedFrame& f, ReturnVa site, double v, uint32_t dest) {
    fpu_load(v);
    if (call_direct(f, site, float_to_int_chop)) return true;
    write_i32(dest, fistp32(unit, site.va));
    return false;
}

}  // namespace

// 0x441E7D init_effect_slots: loads the effect model (fatal error 999 when
// it is missing) and gives every slot a hidden copy of it, attached under
// the root camera node; every slot is then free. Keeps every register but
// eax.
void sub_00441E7D() {
    LiftedFrame f = lifted_enter(0x441E7D);
    GuestContext& g = guest();
    if (stack_check(f, 8)) return;
    guest_push_registers(SAVE_EBX | SAVE_EDX);
    g.eax = EFFECT_MODEL_NAME;
    if (call_direct(f, 0x441E93, load_file_by_name)) return;
    effect_model_handle.set(g.eax);
    if (g.eax == NO_HANDLE) {
        g.eax = EFFECT_MODEL_MISSING;
        if (call_direct(f, 0x441EA6, fatal_error_999)) return;
    } else {
        for (g.ebx = EFFECT_SLOTS; g.ebx < EFFECT_SLOTS_END; g.ebx += GAME_OBJECT_SIZE) {
            write_u32(g.ebx + OBJ_FLAGS_A8, 0);
            g.eax = effect_model_handle.get();
            if (call_direct(f, 0x441EC6, clone_model)) return;
            write_u32(g.ebx + OBJ_MODEL_NODE, g.eax);
            g.edx = 0;
            if (call_direct(f, 0x441ED6, node_attach)) return;
            g.eax = read_u32(g.ebx + OBJ_MODEL_NODE);
            if (call_direct(f, 0x441EE1, node_hide)) return;
            write_u32(g.ebx + OBJ_FLAGS_AC, read_u32(g.ebx + OBJ_FLAGS_AC) | EFFECT_NODE_HIDDEN);
        }
    }
    guest_pop_registers(SAVE_EBX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x441E7D, sub_00441E7D);

// 0x441F31 spawn_motion_effect: eax = source object. Takes the lowest free
// slot for a motion-kind effect at the source (raised on y), shown, at
// rest, with life 100.0; nothing when every slot is in use. Keeps every
// register but eax.
void sub_00441F31() {
    LiftedFrame f = lifted_enter(0x441F31);
    GuestContext& g = guest();
    if (stack_check(f, 8)) return;
    guest_push_registers(SAVE_EBX | SAVE_ESI);
    g.esi = g.eax;
    for (g.ebx = EFFECT_SLOTS; g.ebx < EFFECT_SLOTS_END; g.ebx += GAME_OBJECT_SIZE)
        if (!(read_u32(g.ebx + OBJ_FLAGS_A8) & EFFECT_IN_USE)) break;
    if (g.ebx < EFFECT_SLOTS_END) {
        if (read_u32(g.ebx + OBJ_FLAGS_AC) & EFFECT_NODE_HIDDEN) {
            g.eax = read_u32(g.ebx + OBJ_MODEL_NODE);
            if (call_direct(f, 0x441F7A, node_show)) return;
            write_u32(g.ebx + OBJ_FLAGS_AC, read_u32(g.ebx + OBJ_FLAGS_AC) & ~EFFECT_NODE_HIDDEN);
        }
        write_f64(g.ebx + GO_X, read_f64(g.esi + GO_X));
        write_f64(g.ebx + GO_Y, read_f64(g.esi + GO_Y) + read_f64(MOTION_Y_OFFSET));
        write_f64(g.ebx + GO_Z, read_f64(g.esi + GO_Z));
        write_u32(g.ebx + OBJ_FLAGS_A8, MOTION_FLAGS);
        write_u32(g.ebx + OBJ_VELOCITY_X, 0);
        write_u32(g.ebx + OBJ_VELOCITY_Y, 0);
        write_u32(g.ebx + OBJ_VELOCITY_Z, 0);
        write_u32(g.ebx + EFFECT_LIFE, F32_HUNDRED);
        g.eax = g.ebx;
        if (call_direct(f, 0x44201D, init_object_motion)) return;
    }
    guest_pop_registers(SAVE_EBX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x441F31, sub_00441F31);

// 0x442028 effect_motion: eax = slot. Its 3D object takes the root camera
// node's orientation, the motion step moves the slot and the 3D object
// stands at the position rounded toward zero. Keeps every register but eax.
void sub_00442028() {
    LiftedFrame f = lifted_enter(0x442028);
    GuestContext& g = guest();
    if (stack_check(f, MOTION_FRAME)) return;
    guest_push_registers(SAVE_EBX | SAVE_EDX);
    g.ebx = g.eax;
    g.esp -= MOTION_FRAME;
    g.eax = 0;
    g.edx = g.esp + LOCAL_ORIENTATION;
    if (call_direct(f, 0x442047, node_get_orientation)) return;
    g.eax = read_u32(g.ebx + OBJ_MODEL_NODE);
    g.edx = g.esp + LOCAL_ORIENTATION;
    if (call_direct(f, 0x442053, node_set_orientation)) return;
    g.eax = g.ebx;
    if (call_direct(f, 0x44205A, object_motion_step)) return;
    if (chop_to(f, 0x442062, read_f64(g.ebx + GO_X), g.esp + LOCAL_POSITION)) return;
    if (chop_to(f, 0x44206F, read_f64(g.ebx + GO_Y), g.esp + LOCAL_POSITION + 4)) return;
    if (chop_to(f, 0x44207C, read_f64(g.ebx + GO_Z), g.esp + LOCAL_POSITION + 8)) return;
    g.eax = read_u32(g.ebx + OBJ_MODEL_NODE);
    g.edx = g.esp + LOCAL_POSITION;
    if (call_direct(f, 0x44208E, node_set_position)) return;
    g.esp += MOTION_FRAME;
    guest_pop_registers(SAVE_EBX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x442028, sub_00442028);

// 0x4420A3 effect_fade: eax = slot. One life step; a life below 0.0 frees
// the slot and hides its 3D object, unless that object is hidden already.
// Exactly 0.0 lives one more frame and NaN never ends. Keeps every
// register but eax.
void sub_004420A3() {
    LiftedFrame f = lifted_enter(0x4420A3);
    GuestContext& g = guest();
    if (stack_check(f, 8)) return;
    guest_push_registers(SAVE_EBX);
    g.ebx = g.eax;
    const double sum =
        static_cast<double>(read_f32(g.ebx + EFFECT_LIFE)) + static_cast<double>(read_f32(MOTION_LIFE_STEP));
    write_f32(g.ebx + EFFECT_LIFE, static_cast<float>(sum));
    if (read_f32(g.ebx + EFFECT_LIFE) < 0.0f && !(read_u32(g.ebx + OBJ_FLAGS_AC) & EFFECT_NODE_HIDDEN)) {
        write_u32(g.ebx + OBJ_FLAGS_A8, 0);
        g.eax = read_u32(g.ebx + OBJ_MODEL_NODE);
        if (call_direct(f, 0x4420F4, node_hide)) return;
        write_u32(g.ebx + OBJ_FLAGS_AC, read_u32(g.ebx + OBJ_FLAGS_AC) | EFFECT_NODE_HIDDEN);
    }
    guest_pop_registers(SAVE_EBX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4420A3, sub_004420A3);
