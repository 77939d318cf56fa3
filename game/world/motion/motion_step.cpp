// One motion step of an object: its motion mode, the force integration, the
// ride on an attached zone, and the committed position with its 3D object,
// collider, step length and ground record. Also the velocity ramps of modes
// 2 and 3 and the copies between the position and the motion position.
#include "game/app/app_globals.h"
#include "game/collision/collision.h"
#include "game/crt/crt.h"
#include "game/crt/x87.h"
#include "game/engine3d/engine3d.h"
#include "game/system/system_globals.h"
#include "game/world/world.h"

namespace {

static UnitState unit;
using x87::store_chopped;

inline constexpr GuestGlobal<double> hold_factor{0x4C55B8};
inline constexpr uint32_t BAD_MODE_TEXT = 0x4C55C0;

void copy_f64_bits(uint32_t to, uint32_t from) {
    write_u32(to, read_u32(from));
    write_u32(to + 4, read_u32(from + 4));
}

struct Ramp {
    uint32_t entry;
    uint8_t request;
    uint32_t force_factor, timer_limit, span;  // f64, f64, f32
};
inline constexpr Ramp MODE2_RAMP{0x43DD3A, MOTION_MODE2_REQUEST, 0x4C5608, 0x4C5610, 0x4C5618};
inline constexpr Ramp MODE3_RAMP{0x43DC4F, MOTION_MODE3_REQUEST, 0x4C55F0, 0x4C55F8, 0x4C5600};

// Takes up the mode's start request, then, while the timer is below the
// limit, sets the y motion velocity on the straight ramp from its start value.
void velocity_ramp(const Ramp& r, uint32_t frame) {
    LiftedFrame f = lifted_enter(r.entry);
    GuestContext& g = guest();
    if (stack_check_frame(f, frame)) return;
    const uint32_t o = g.eax;
    const uint32_t flags = o + OBJ_FLAGS_278;
    if ((read_u8(flags) & r.request) != 0) {
        write_u8(flags, read_u8(flags) & ~MOTION_OFF_GROUND);
        write_f32(o + OBJ_RAMP_TIMER, 0.0f);
        write_f32(o + OBJ_RAMP_START, static_cast<float>(read_f64(o + OBJ_MOTION_SPEED)));
        write_u8(flags, read_u8(flags) & static_cast<uint8_t>(~r.request));
        write_f64(o + OBJ_OWN_FORCE + 8, -read_f64(o + OBJ_MASS) * read_f64(r.force_factor));
    }
    const double t = static_cast<double>(read_f32(o + OBJ_RAMP_TIMER));
    if (below_or_unordered(t, read_f64(r.timer_limit))) {
        const double a = static_cast<double>(read_f32(o + OBJ_RAMP_START));
        const double w = a - ((a * t) / static_cast<double>(read_f32(r.span)));
        write_f64(o + OBJ_MOTION_SPEED, static_cast<double>(static_cast<float>(w)));
        write_f32(o + OBJ_RAMP_TIMER, static_cast<float>(t + frame_delta.get()));
    }
    lifted_return(f);
}

// The frame of object_motion_step above its saves.
inline constexpr uint32_t LOCAL_W = 0, LOCAL_M = 12, LOCAL_Q = 24, LOCAL_STEP = 36, STEP_LOCALS = 48;
inline constexpr uint32_t STEP_SAVES = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI;

// Steps 11 and 12: the 3D object and the collider at the position in whole
// units, and the length of the whole-unit step.
[[nodiscard]] bool place_and_measure(LiftedFrame& f, GuestContext& g) {
    static constexpr ReturnVa chops[3] = {0x43DB2F, 0x43DB46, 0x43DB5D};
    for (uint32_t k = 0; k < 3; ++k)
        if (store_chopped(f, chops[k], unit, read_f64(g.esi + OBJ_POSITION + 8 * k), g.esp + LOCAL_W + 4 * k))
            return true;
    g.eax = read_u32(g.esi + OBJ_MODEL_NODE);
    g.edx = g.esp + LOCAL_W;
    if (call_direct(f, 0x43DB72, node_set_position)) return true;
    // An object whose collider could not be made holds 0 there: nothing to
    // place, rather than a write at address 0.
    g.eax = read_u32(g.esi + OBJ_COLLIDER);
    g.edx = g.esp + LOCAL_W;
    if (g.eax != 0 && call_direct(f, 0x43DB84, collider_set_position)) return true;
    for (uint32_t k = 0; k < 3; ++k)
        write_f32(g.esp + LOCAL_STEP + 4 * k, static_cast<float>(read_i32(g.esi + OBJ_WHOLE_STEP + 4 * k)));
    const double x = read_f32(g.esp + LOCAL_STEP), y = read_f32(g.esp + LOCAL_STEP + 4),
                 z = read_f32(g.esp + LOCAL_STEP + 8);
    g.esp -= 8;
    write_f64(g.esp, (x * x + y * y) + z * z);
    if (call_direct(f, 0x43DBC6, crt_sqrt)) return true;
    write_f64(g.esi + OBJ_STEP_LENGTH, fpu_unload());
    return false;
}

}  // namespace

// 0x43DE75 object_save_previous_position: eax = object; motion position :=
// position, bit for bit. Keeps every register.
void sub_0043DE75() {
    LiftedFrame f = lifted_enter(0x43DE75);
    GuestContext& g = guest();
    if (stack_check(f, 4)) return;
    for (uint32_t k = 0; k < 3; ++k) copy_f64_bits(g.eax + OBJ_MOTION_POSITION + 8 * k, g.eax + OBJ_POSITION + 8 * k);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43DE75, sub_0043DE75);

// 0x43DE25 object_restore_previous_position: eax = object; position :=
// motion position, bit for bit. Keeps every register.
void sub_0043DE25() {
    LiftedFrame f = lifted_enter(0x43DE25);
    GuestContext& g = guest();
    if (stack_check(f, 4)) return;
    for (uint32_t k = 0; k < 3; ++k) copy_f64_bits(g.eax + OBJ_POSITION + 8 * k, g.eax + OBJ_MOTION_POSITION + 8 * k);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43DE25, sub_0043DE25);

// 0x43DC4F object_mode3_velocity_ramp: eax = object (not kept).
void sub_0043DC4F() { velocity_ramp(MODE3_RAMP, LIFTED_FRAME(8)); }
LIFTED_FUNCTION(0x43DC4F, sub_0043DC4F);

// 0x43DD3A object_mode2_velocity_ramp: eax = object (not kept).
void sub_0043DD3A() { velocity_ramp(MODE2_RAMP, LIFTED_FRAME(8)); }
LIFTED_FUNCTION(0x43DD3A, sub_0043DD3A);

// 0x43D83E object_motion_step: eax = object. Keeps ebx, ecx, edx, esi, edi,
// ebp; eax is not meaningful on return.
void sub_0043D83E() {
    LiftedFrame f = lifted_enter(0x43D83E);
    GuestContext& g = guest();
    if (stack_check(f, 112)) return;
    guest_push_registers(STEP_SAVES);
    g.esp -= STEP_LOCALS;
    g.esi = g.eax;
    const auto leave = [&] {
        g.esp += STEP_LOCALS;
        guest_pop_registers(STEP_SAVES);
        lifted_return(f);
    };
    if (read_u32(g.esi + OBJ_FLAGS_A8) == 0 || (read_u8(g.esi + OBJ_FLAGS_AB) & NO_MOTION_STEP) != 0) return leave();

    static constexpr ReturnVa chops[3] = {0x43D87F, 0x43D896, 0x43D8AD};
    for (uint32_t k = 0; k < 3; ++k)
        if (store_chopped(f, chops[k], unit, read_f64(g.esi + OBJ_POSITION + 8 * k),
                          g.esi + OBJ_WHOLE_POSITION + 4 * k))
            return;
    g.eax = g.esi;
    if (call_direct(f, 0x43D8BD, object_save_previous_position)) return;

    const uint8_t equipment = read_u8(g.esi + OBJ_FLAGS_A9);
    if ((equipment & DYNAMIC_ACTOR) == 0) {
        if ((equipment & MOVED_BY_FORCES) == 0) return leave();
        g.eax = g.esi;
        if (call_direct(f, 0x43DBF5, object_collide_obstacles)) return;
        g.eax = g.esi;
        if (call_direct(f, 0x43DBFF, object_restore_previous_position)) return;
        if (place_and_measure(f, g)) return;
        return leave();
    }

    const uint32_t flags = g.esi + OBJ_FLAGS_278;
    f.cmp(obstacle_count.get(), 1);
    if (f.cond(COND_AE) && read_u8(obstacle_record(0) + OBSTACLE_KIND) == 0) {
        const uint8_t high = read_u8(flags + 1);
        constexpr uint8_t COPY = MOTION_OFF_GROUND_COPY >> 8;
        write_u8(flags + 1, (read_u8(flags) & MOTION_OFF_GROUND) != 0 ? (high | COPY) : (high & ~COPY));
        const uint32_t mode = read_u32(g.esi + OBJ_MOTION_MODE);
        if (mode == 1) {
            if ((read_u8(flags) & MOTION_OFF_GROUND) == 0) {
                write_f64(g.esi + OBJ_OWN_FORCE + 8, -read_f64(g.esi + OBJ_MASS) * hold_factor.get());
                write_u32(g.esi + OBJ_MOTION_SPEED, 0);
                write_u32(g.esi + OBJ_MOTION_SPEED + 4, 0);
            } else {
                write_u32(g.esi + OBJ_OWN_FORCE + 8, 0);
                write_u32(g.esi + OBJ_OWN_FORCE + 12, 0);
            }
            const int32_t action = read_i32(g.esi + OBJ_CURRENT_ACTION);
            if (action == 9 || action == 10 || action == 11) {
                if ((read_u16(flags) & MOTION_ACTION_LATCH) == 0)
                    write_u16(flags, read_u16(flags) | MOTION_ACTION_LATCH | MOTION_ACTION_START);
                else
                    write_u8(flags + 1, read_u8(flags + 1) & 0xFE);
            } else {
                write_u16(flags, read_u16(flags) & 0xFE7F);
            }
        } else if (mode == 2) {
            g.eax = g.esi;
            if (call_direct(f, 0x43D9A4, object_mode2_velocity_ramp)) return;
        } else if (mode == 3) {
            g.eax = g.esi;
            if (call_direct(f, 0x43D9B0, object_mode3_velocity_ramp)) return;
        } else {
            guest_push32(1);
            guest_push32(999);
            guest_push32(BAD_MODE_TEXT);
            if (call_direct(f, 0x43D9C6, fatal_error_box)) return;
            g.esp += 12;
            return leave();
        }
    }

    g.eax = g.esi;
    if (call_direct(f, 0x43D9D3, object_collide_obstacles)) return;
    if ((read_u8(g.esi + OBJ_FLAGS_278) & MOTION_IN_ZONE) != 0) {
        g.eax = read_u32(g.esi + OBJ_ZONE_INDEX);
        g.edx = g.esp + LOCAL_M;
        if (call_direct(f, 0x43D9F2, attached_zone_movement)) return;
        const uint32_t p = g.esi + OBJ_MOTION_POSITION;
        write_f64(p, static_cast<double>(read_i32(g.esp + LOCAL_M)) + read_f64(p));
        write_f64(p + 16, static_cast<double>(read_i32(g.esp + LOCAL_M + 8)) + read_f64(p + 16));
        // A part that names no node leaves q unwritten: it stands at its 3D object.
        for (uint32_t k = 0; k < 3; ++k) write_u32(g.esp + LOCAL_Q + 4 * k, 0);
        g.eax = read_u32(g.esi + OBJ_NAMED_PART);
        g.edx = g.esp + LOCAL_Q;
        if (call_direct(f, 0x43DA37, node_get_position)) return;
        g.eax = read_u32(g.esi + OBJ_ZONE_INDEX);
        if (call_direct(f, 0x43DA44, attached_zone_carry_height)) return;
        const uint32_t height = g.eax;
        write_f64(g.esi + OBJ_MOTION_POSITION + 8,
                  static_cast<double>(static_cast<int32_t>(height - read_u32(g.esp + LOCAL_Q + 4))));
        write_u8(g.esi + OBJ_FLAGS_278, read_u8(g.esi + OBJ_FLAGS_278) & ~MOTION_OFF_GROUND);
        write_u32(g.esi + OBJ_GROUND_TRIANGLE, 0);
        write_u32(g.esi + OBJ_GROUND_HEIGHT, height);
    }
    g.eax = g.esi;
    if (call_direct(f, 0x43DA7B, object_restore_previous_position)) return;
    if (place_and_measure(f, g)) return;
    g.eax = g.esi;
    if (call_direct(f, 0x43DBDE, update_ground_record)) return;
    leave();
}
LIFTED_FUNCTION(0x43D83E, sub_0043D83E);
