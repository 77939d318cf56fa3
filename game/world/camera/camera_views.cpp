// The vertical view over the followed object and the free camera flown with
// the mouse. The same command switches either on and off.
#include "game/engine3d/engine3d.h"
#include "game/system/system_globals.h"
#include "game/world/world.h"

using namespace camera_x87;

namespace {

UnitState unit;

inline constexpr uint32_t VIEW_LOCALS = 60;  // d, n, then the matrix
inline constexpr uint32_t FREE_LOCALS = 40;  // the matrix, then the speed (f32)

// The free camera's keys, in the order they are tested, and their rates.
struct FlightRate {
    uint8_t key;
    int32_t scale;  // > 0 multiplies the mouse motion, < 0 divides it
    uint32_t factor;
};
inline constexpr FlightRate FLIGHT_RATES[] = {
    {0x21, -2, 0x4C381C},  // Page Up
    {0x22, -4, 0x4C3824},  // Page Down
    {0x24, 2, 0x4C382C},   // Home
    {0x23, 4, 0x4C3834},   // End
};

uint32_t rated(uint32_t motion, int32_t scale) {
    if (scale > 0) return motion * static_cast<uint32_t>(scale);
    return divide_i64_by_i32(static_cast<int32_t>(motion) < 0 ? 0xFFFFFFFFu : 0u, motion,
                             static_cast<uint32_t>(-scale))
        .quotient;
}

}  // namespace

// 0x40B274 start_vertical_view: eax = the followed object; hands back to the
// follow camera when the view is already on.
void sub_0040B274() {
    LiftedFrame f = lifted_enter(0x40B274);
    GuestContext& g = guest();
    if (stack_check(f, 4)) return;
    if (camera_mode.get() == 6) {
        if (call_direct(f, 0x40B28A, start_follow_camera)) return;
        lifted_return(f);
        return;
    }
    camera_mode.set(6);
    write_u32(VERTICAL_VIEW_RECORD + CAM_OBJECT, g.eax);
    if (call_direct(f, 0x40B2A6, step_vertical_view)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(0x40B274, sub_0040B274);

// 0x40B2C7 step_vertical_view: the camera 1500 below the object's node (10
// off in x and z), looking back at it, rolled with the object's heading.
void sub_0040B2C7() {
    LiftedFrame f = lifted_enter(0x40B2C7);
    GuestContext& g = guest();
    if (stack_check(f, VIEW_LOCALS)) return;
    guest_push_registers(SAVE_EBX | SAVE_EDX | SAVE_ESI);
    g.esp -= VIEW_LOCALS;
    g.esi = read_u32(VERTICAL_VIEW_RECORD + CAM_OBJECT);
    if (g.esi != 0) {  // an address of 0 names no object: aim stays
        g.eax = read_u32(g.esi + OBJ_MODEL_NODE);
        g.edx = VERTICAL_VIEW_RECORD + CAM_AIM;
        if (call_direct(f, 0x40B2E8, node_get_position)) return;
    }
    const uint32_t aim = VERTICAL_VIEW_RECORD + CAM_AIM, eye = VERTICAL_VIEW_RECORD + CAM_EYE;
    write_u32(eye, read_u32(aim) + 10);
    write_u32(eye + 4, read_u32(aim + 4) - 1500);
    write_u32(eye + 8, read_u32(aim + 8) + 10);
    g.eax = 0;
    g.edx = eye;
    if (call_direct(f, 0x40B317, node_set_position)) return;
    g.eax = aim;
    g.edx = eye;
    g.ebx = g.esp;
    if (call_direct(f, 0x40B326, vector_sub)) return;
    g.eax = g.esp;
    g.edx = g.esp + 12;
    if (call_direct(f, 0x40B332, vector_normalize)) return;
    const uint32_t heading = g.esi != 0 ? read_u32(g.esi + OBJ_HEADING) : 0;
    g.eax = g.esp + 12;
    g.edx = (0x1000 - heading + 0x400) & 0xFFF;
    g.ebx = g.esp + 24;
    if (call_direct(f, 0x40B353, matrix_from_direction)) return;
    g.eax = 0;
    g.edx = g.esp + 24;
    if (call_direct(f, 0x40B35F, node_set_orientation)) return;
    g.esp += VIEW_LOCALS;
    guest_pop_registers(SAVE_EBX | SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40B2C7, sub_0040B2C7);

// 0x40B386 start_free_camera: eax = the followed object; the camera 300
// toward minus x of the object's node, looking along plus x. Hands back to
// the follow camera when the free camera is already on.
void sub_0040B386() {
    LiftedFrame f = lifted_enter(0x40B386);
    GuestContext& g = guest();
    if (stack_check(f, 12)) return;
    if (camera_mode.get() == 7) {
        if (call_direct(f, 0x40B39C, start_follow_camera)) return;
        lifted_return(f);
        return;
    }
    guest_push_registers(SAVE_EBX | SAVE_EDX);
    g.esp -= 12;
    camera_mode.set(7);
    write_u32(FREE_CAMERA_RECORD + CAM_OBJECT, g.eax);
    if (g.eax != 0) {  // an address of 0 names no object: eye stays
        g.eax = read_u32(g.eax + OBJ_MODEL_NODE);
        g.edx = FREE_CAMERA_RECORD + CAM_EYE;
        if (call_direct(f, 0x40B3CB, node_get_position)) return;
    }
    write_u32(g.esp, static_cast<uint32_t>(-300));
    write_u32(g.esp + 4, 0);
    write_u32(g.esp + 8, 0);
    g.eax = FREE_CAMERA_RECORD + CAM_EYE;
    g.edx = g.esp;
    g.ebx = FREE_CAMERA_RECORD + CAM_EYE;
    if (call_direct(f, 0x40B3F5, vector_add)) return;
    write_u32(FREE_CAMERA_RECORD + CAM_ROLL, 0);
    write_u32(FREE_CAMERA_RECORD + CAM_PITCH, 0);
    write_u32(FREE_CAMERA_RECORD + CAM_YAW, 1024);
    g.eax = FREE_CAMERA_RECORD;
    g.edx = 0;
    if (call_direct(f, 0x40B41C, step_free_camera)) return;
    g.esp += 12;
    guest_pop_registers(SAVE_EBX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40B386, sub_0040B386);

// 0x40B429 step_free_camera: mouse motion turns the camera, the left button
// flies it forward along its z axis and the right one back; Page Up, Page
// Down, Home and End pick the rates. Nothing while the editor is on.
void sub_0040B429() {
    LiftedFrame f = lifted_enter(0x40B429);
    GuestContext& g = guest();
    if (stack_check(f, FREE_LOCALS)) return;
    if (editor_active.get() != 0) {
        lifted_return(f);
        return;
    }
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    g.esp -= FREE_LOCALS;
    const uint32_t r = FREE_CAMERA_RECORD;
    uint32_t dh = mouse_dx.get(), dv = mouse_dy.get();
    float speed = static_cast<float>(frame_delta.get());
    for (const FlightRate& rate : FLIGHT_RATES) {
        if (read_u8(KEY_STATES + rate.key) & 1) {
            dh = rated(dh, rate.scale);
            dv = rated(dv, rate.scale);
            speed = static_cast<float>(frame_delta.get() * read_f64(rate.factor));
            break;
        }
    }
    write_f32(g.esp + 36, speed);
    write_u32(r + CAM_PITCH, (read_u32(r + CAM_PITCH) + dv) & 4095);
    write_u32(r + CAM_YAW, (read_u32(r + CAM_YAW) + dh) & 4095);
    g.eax = read_u32(r + CAM_PITCH);
    g.edx = read_u32(r + CAM_YAW);
    g.ebx = read_u32(r + CAM_ROLL);
    g.ecx = g.esp;
    if (call_direct(f, 0x40B4F0, euler_to_matrix)) return;
    g.eax = 0;
    g.edx = g.esp;
    if (call_direct(f, 0x40B4FC, node_set_orientation)) return;
    const uint32_t buttons = mouse_buttons.as<uint32_t>().get();
    if (buttons == 1 || buttons == 2) {
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t d = static_cast<uint32_t>(static_cast<int32_t>(read_u32(g.esp + 12 * i + 8) * 60u) >> 15);
            uint32_t s;
            if (chop32(f, ReturnVa::at(0x40B520 + 0x20 * i), unit, as_signed(d) * static_cast<double>(read_f32(g.esp + 36)),
                       &s))
                return;
            const uint32_t at = r + CAM_EYE + 4 * i;
            write_u32(at, buttons == 1 ? read_u32(at) + s : read_u32(at) - s);
        }
    }
    g.eax = 0;
    g.edx = r + CAM_EYE;
    if (call_direct(f, 0x40B5C0, node_set_position)) return;
    g.esp += FREE_LOCALS;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40B429, sub_0040B429);
