// An object's aim as a launch velocity of its size's length, and the start
// point one velocity ahead of it, raised by a fixed offset.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/world/world.h"

namespace {

inline constexpr uint32_t HEADING_OFFSET = 0x4C5844;  // f64, angle steps
inline constexpr uint32_t STEP_FACTOR_1 = 0x4C584C;   // f64
inline constexpr uint32_t STEP_FACTOR_2 = 0x4C5854;   // f64
inline constexpr uint32_t LAUNCH_RAISE = 0x4C585C;    // f32

// The two angles and cos p, f64 each, at esp.
inline constexpr uint32_t LOCAL_HEADING = 0;
inline constexpr uint32_t LOCAL_PITCH = 8;
inline constexpr uint32_t LOCAL_COS_PITCH = 16;
inline constexpr uint32_t LAUNCH_FRAME = 24;

// cos or sin of the f64 at va, left in ST0; the routine removes its argument.
[[nodiscard]] bool call_of(LiftedFrame& f, ReturnVa site, LiftedFn routine, uint32_t va) {
    GuestContext& g = guest();
    const double x = read_f64(va);
    g.esp -= 8;
    write_f64(g.esp, x);
    return call_direct(f, site, routine);
}

}  // namespace

// 0x442786 set_launch_direction: eax = source object, edx = target record.
// Velocity (+0x18, +0x1C, +0x20, f32) of the source's size along its
// heading and pitch; the target's position is the source's plus that
// velocity, plus the raise on y. Keeps every register but eax.
void sub_00442786() {
    LiftedFrame f = lifted_enter(0x442786);
    GuestContext& g = guest();
    if (stack_check(f, LAUNCH_FRAME)) return;
    guest_push_registers(SAVE_EBX | SAVE_ESI);
    g.esi = g.eax;
    g.ebx = g.edx;
    g.esp -= LAUNCH_FRAME;
    const double k1 = read_f64(STEP_FACTOR_1), k2 = read_f64(STEP_FACTOR_2);
    write_f64(g.esp + LOCAL_HEADING,
              ((read_f64(HEADING_OFFSET) - static_cast<double>(read_i32(g.esi + OBJECT_YAW))) * k1) * k2);
    write_f64(g.esp + LOCAL_PITCH, (static_cast<double>(read_i32(g.esi + OBJ_PITCH)) * k1) * k2);

    if (call_of(f, 0x4427D2, crt_cos, g.esp + LOCAL_PITCH)) return;
    write_f64(g.esp + LOCAL_COS_PITCH, fpu_unload());
    if (call_of(f, 0x4427E4, crt_cos, g.esp + LOCAL_HEADING)) return;
    const double size_x = static_cast<double>(read_i32(g.esi + GO_SIZE));
    write_f32(g.ebx + OBJ_VELOCITY_X, static_cast<float>((read_f64(g.esp + LOCAL_COS_PITCH) * fpu_unload()) * size_x));
    if (call_of(f, 0x442804, crt_sin, g.esp + LOCAL_HEADING)) return;
    const double size_z = static_cast<double>(read_i32(g.esi + GO_SIZE));
    write_f32(g.ebx + OBJ_VELOCITY_Z, static_cast<float>((read_f64(g.esp + LOCAL_COS_PITCH) * fpu_unload()) * size_z));
    if (call_of(f, 0x442824, crt_sin, g.esp + LOCAL_PITCH)) return;
    const double size_y = static_cast<double>(read_i32(g.esi + GO_SIZE));
    write_f32(g.ebx + OBJ_VELOCITY_Y, static_cast<float>(fpu_unload() * size_y));

    write_f64(g.ebx + GO_X, read_f64(g.esi + GO_X));
    write_f64(g.ebx + GO_Y, read_f64(g.esi + GO_Y));
    write_f64(g.ebx + GO_Z, read_f64(g.esi + GO_Z));
    write_f64(g.ebx + GO_X, read_f64(g.ebx + GO_X) + static_cast<double>(read_f32(g.ebx + OBJ_VELOCITY_X)));
    const double raise = static_cast<double>(read_f32(g.ebx + OBJ_VELOCITY_Y)) + static_cast<double>(read_f32(LAUNCH_RAISE));
    write_f64(g.ebx + GO_Y, read_f64(g.ebx + GO_Y) + raise);
    write_f64(g.ebx + GO_Z, read_f64(g.ebx + GO_Z) + static_cast<double>(read_f32(g.ebx + OBJ_VELOCITY_Z)));

    g.esp += LAUNCH_FRAME;
    guest_pop_registers(SAVE_EBX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x442786, sub_00442786);
