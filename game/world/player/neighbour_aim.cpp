// The camera's aim at the object's first neighbour while it stands in front,
// and an empty routine. No code of the game reaches either; an indirect
// guest call would.
#include "game/world/world.h"

namespace {
inline constexpr uint32_t AIM_COMMAND = CAMERA_TRACKING_SHOT;
inline constexpr uint32_t BEARING_ARGUMENTS = 20;  // x, z, result; the callee removes them
inline constexpr uint32_t LOCAL_BEARING = 0;       // f64 at esp after the saves
}  // namespace

// 0x4213D2 location_noop_with_argument: eax is stored in the frame and never
// read; every register kept.
void sub_004213D2() {
    LiftedFrame f = lifted_enter(0x4213D2);
    GuestContext& g = guest();
    if (stack_check(f, 0x24)) return;
    guest_push32(g.eax);
    g.esp += 4;
    lifted_return(f);
}
LIFTED_FUNCTION(0x4213D2, sub_004213D2);

// 0x4213F6 aim_camera_at_neighbour: eax = object. While its first neighbour
// (the first list's, else the second's) lies strictly inside the bearing
// window, posts the aim command on {object, neighbour, 0} on every call; once
// it leaves, posts one follow command. Preserves every register.
void sub_004213F6() {
    LiftedFrame f = lifted_enter(0x4213F6);
    GuestContext& g = guest();
    if (stack_check(f, 0x7C)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esi = g.eax;
    g.edi = 0;
    if (read_u32(g.esi + OBJ_SAME_SIDE_COUNT) != 0) g.edi = read_u32(g.esi + OBJ_SAME_SIDE_LIST);
    if (read_u32(g.esi + OBJ_OTHER_SIDE_COUNT) != 0) g.edi = read_u32(g.esi + OBJ_OTHER_SIDE_LIST);
    if (g.edi != 0) {
        g.esp -= 8;
        const uint32_t result = g.esp + LOCAL_BEARING;
        g.esp -= BEARING_ARGUMENTS;
        write_f64(g.esp, read_f64(g.edi + OBJ_POSITION_X));
        write_f64(g.esp + 8, read_f64(g.edi + OBJ_POSITION_Z));
        write_u32(g.esp + 16, result);
        g.eax = g.esi;
        if (call_direct(f, 0x4214BB, object_bearing_to_point)) return;
        const double b = read_f64(g.esp + LOCAL_BEARING);
        if (neighbour_bearing_low.get() < b && b < neighbour_bearing_high.get()) {
            write_u32(NEIGHBOUR_CAMERA_BLOCK, g.esi);
            write_u32(NEIGHBOUR_CAMERA_BLOCK + 4, g.edi);
            write_u32(NEIGHBOUR_CAMERA_BLOCK + 8, 0);
            g.eax = AIM_COMMAND;
            g.edx = NEIGHBOUR_CAMERA_BLOCK;
            g.ebx = 0;
            if (call_direct(f, 0x421504, post_camera_command)) return;
            neighbour_camera_active.set(1);
        } else if (neighbour_camera_active.get() != 0) {
            g.eax = CAMERA_FOLLOW;
            g.edx = 0;
            g.ebx = 0;
            if (call_direct(f, 0x421527, post_camera_command)) return;
            neighbour_camera_active.set(0);
        }
        g.esp += 8;
    }
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4213F6, sub_004213F6);
