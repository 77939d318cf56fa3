// The force integration of a motion step: the obstacle forces and the
// object's own force accelerate its motion velocity, damped by its motion
// mode, and the drift records add a displacement for this step only; the
// motion position moves by whole units.
#include <cstring>

#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/world/world.h"

namespace {

static UnitState unit;

inline constexpr GuestGlobal<double> time_step_scale_a{0x4C55A8};
inline constexpr GuestGlobal<double> time_step_scale_b{0x4C55B0};
inline constexpr uint32_t DAMPING_FREE = 0x3F7D70A4;     // 0.99f
inline constexpr uint32_t DAMPING_WALKING = 0x3F666666;  // 0.9f
inline constexpr uint32_t DAMPING_MODE2 = 0x3F333333;    // 0.7f

// The frame above the saves: the time step t (f32).
inline constexpr uint32_t LOCAL_TIME_STEP = 0, LOCALS = 4;
inline constexpr uint32_t SAVES = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI;

float bits_f32(uint32_t bits) {
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

// Pushes the mass and the field factor as the two stack doubles of a sum
// (the dwords +0x25C, +0x258, +0x254, +0x250), and eax = the motion position.
void push_sum_arguments(GuestContext& g, uint32_t object) {
    for (uint32_t off : {0x25Cu, 0x258u, 0x254u, 0x250u}) guest_push32(read_u32(object + off));
    g.eax = object + OBJ_MOTION_POSITION;
}

}  // namespace

// 0x43D360 object_collide_obstacles: eax = object. The whole-unit step of
// (velocity + motion velocity) + drift, stored at +0x2A0 and added to the
// motion position. Keeps every register.
void sub_0043D360() {
    LiftedFrame f = lifted_enter(0x43D360);
    GuestContext& g = guest();
    if (stack_check(f, 40)) return;
    guest_push32(g.eax);
    guest_push_registers(SAVES);
    g.esp -= LOCALS;
    g.esi = g.eax;
    write_f32(g.esp + LOCAL_TIME_STEP,
              static_cast<float>((frame_delta.get() * time_step_scale_a.get()) * time_step_scale_b.get()));

    push_sum_arguments(g, g.esi);
    if (call_direct(f, 0x43D3A6, sum_obstacle_forces)) return;
    const uint32_t force = g.eax;
    for (uint32_t k = 0; k < 3; ++k)
        write_f64(force + 8 * k, read_f64(g.esi + OBJ_OWN_FORCE + 8 * k) + read_f64(force + 8 * k));
    // A mass of 0 gives no acceleration (and no drift) rather than infinities.
    const double mass = read_f64(g.esi + OBJ_MASS);
    double a[3] = {0.0, 0.0, 0.0};
    if (mass != 0.0)
        for (uint32_t k = 0; k < 3; ++k) a[k] = read_f64(force + 8 * k) / mass;

    // Modes outside 1-3 with bit 0 clear take the free factor too.
    const uint32_t mode = read_u32(g.esi + OBJ_MOTION_MODE);
    uint32_t damping = DAMPING_FREE;
    if (mode == 3 || (read_u8(g.esi + OBJ_FLAGS_278) & MOTION_OFF_GROUND) != 0)
        damping = DAMPING_FREE;
    else if (mode == 1)
        damping = DAMPING_WALKING;
    else if (mode == 2)
        damping = DAMPING_MODE2;
    float c = 0.0f;
    if (editor_active.get() == 0)
        c = static_cast<float>(static_cast<double>(bits_f32(damping)) * static_cast<double>(read_f32(g.esi + OBJ_FRICTION)));
    const double t = static_cast<double>(read_f32(g.esp + LOCAL_TIME_STEP));
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t v = g.esi + OBJ_MOTION_VELOCITY + 8 * k;
        write_f64(v, t * a[k] + read_f64(v));
    }
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t v = g.esi + OBJ_MOTION_VELOCITY + 8 * k;
        write_f64(v, static_cast<double>(c) * read_f64(v));
    }

    push_sum_arguments(g, g.esi);
    if (call_direct(f, 0x43D4F2, sum_drift_forces)) return;
    g.ebx = g.eax;
    static constexpr ReturnVa chops[3] = {0x43D53A, 0x43D575, 0x43D5B0};
    for (uint32_t k = 0; k < 3; ++k) {
        const double m = read_f64(g.esi + OBJ_MASS);
        const double d = m != 0.0 ? (read_f64(g.ebx + 8 * k) / m) * static_cast<double>(read_f32(g.esp + LOCAL_TIME_STEP))
                                  : 0.0;
        const double u = static_cast<double>(read_f32(g.esi + OBJ_VELOCITY + 4 * k));
        fpu_load((u + read_f64(g.esi + OBJ_MOTION_VELOCITY + 8 * k)) + d);
        if (call_direct(f, chops[k], float_to_int_chop)) return;
        write_i32(g.esi + OBJ_WHOLE_STEP + 4 * k, fistp32(unit, chops[k].va));
    }
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t p = g.esi + OBJ_MOTION_POSITION + 8 * k;
        write_f64(p, static_cast<double>(read_i32(g.esi + OBJ_WHOLE_STEP + 4 * k)) + read_f64(p));
    }
    g.esp += LOCALS;
    guest_pop_registers(SAVES);
    g.eax = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43D360, sub_0043D360);
