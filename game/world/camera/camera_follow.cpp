// The follow camera: its start and step, the per-frame choice of distances
// and placement, and the adjustment for a followed object that comes near.
#include "game/engine3d/engine3d.h"
#include "game/world/world.h"

using namespace camera_x87;

namespace {

UnitState unit;

// Guest image constants of the near adjustment (f64).
inline constexpr uint32_t NEAR_BAND_FACTOR = 0x4C36B4;
inline constexpr uint32_t NEAR_BAND_DISTANCE = 0x4C36BC;
inline constexpr uint32_t NEAR_HEIGHT_FACTOR = 0x4C36C4;

inline constexpr uint8_t OBJECT_FLAG_20 = 0x20;  // +0xAC: the eye lowered, placement case B2
inline constexpr uint8_t AIM_FLAG_279 = 0x04;

// A range's middle: a signed halving toward zero.
uint32_t middle(uint32_t low, uint32_t high) {
    const uint32_t s = low + high;
    return static_cast<uint32_t>(static_cast<int32_t>(s + (s >> 31)) >> 1);
}

bool aiming_action(uint32_t action) { return action == 25 || action == 42 || action == 41; }

}  // namespace

// 0x409D27 start_follow_camera: eax = the object to follow; selects mode 0
// and runs a snapped step. eax = the step's result; the rest kept.
void sub_00409D27() {
    LiftedFrame f = lifted_enter(0x409D27);
    GuestContext& g = guest();
    if (stack_check(f, 4)) return;
    camera_mode.set(0);
    write_u32(FOLLOW_RECORD + CAM_OBJECT, g.eax);
    g.eax = (g.eax & 0xFFFFFF00u) | 1;
    if (call_direct(f, 0x409D41, step_follow_camera)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(0x409D27, sub_00409D27);

// 0x409D6C step_follow_camera: al = snap. Places the eye and the aim point,
// moves the camera node to the eye and turns it. eax = aim_camera's.
void sub_00409D6C() {
    LiftedFrame f = lifted_enter(0x409D6C);
    GuestContext& g = guest();
    if (stack_check(f, 8)) return;
    guest_push_registers(SAVE_EDX);
    g.esp -= 4;
    write_u8(g.esp, static_cast<uint8_t>(g.eax));
    if (read_u32(current_project.get() + PROJECT_CAMERA_MODE) == 0) {
        if (call_direct(f, 0x409D91, enable_camera_collision)) return;
    }
    g.eax = FOLLOW_RECORD;
    g.edx = read_u8(g.esp);
    if (call_direct(f, 0x409DA0, update_follow_camera)) return;
    g.eax = FOLLOW_RECORD;
    if (call_direct(f, 0x409DAA, adjust_follow_camera_for_distance)) return;
    g.eax = 0;
    g.edx = FOLLOW_RECORD + CAM_EYE;
    if (call_direct(f, 0x409DB6, node_set_position)) return;
    g.eax = FOLLOW_RECORD;
    if (call_direct(f, 0x409DC0, aim_camera)) return;
    g.esp += 4;
    guest_pop_registers(SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x409D6C, sub_00409D6C);

// 0x409BA0 adjust_follow_camera_for_distance: eax = the follow record.
// Applies the preset again; an object in motion mode 1 nearer (in the
// horizontal plane) than eye_distance_low shortens the aim range and sets
// the eye's height. Preserves all but eax.
void sub_00409BA0() {
    LiftedFrame f = lifted_enter(0x409BA0);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EDX | SAVE_ESI | SAVE_EDI);
    g.esp -= 16;  // [esp] the distance (f64), [esp+8] the sum of squares
    g.esi = g.eax;
    const uint32_t o = read_u32(g.esi + CAM_OBJECT);
    double dx = as_signed(read_u32(g.esi + CAM_EYE)) - read_f64(o + OBJ_POSITION_X);
    dx = dx * dx;
    double dz = as_signed(read_u32(g.esi + CAM_EYE + 8)) - read_f64(o + OBJ_POSITION_Z);
    dz = dz * dz;
    uint32_t s;
    if (chop32(f, 0x409BD4, unit, dx + dz, &s)) return;
    write_u32(g.esp + 8, s);
    if (call_math(f, g, 0x409BE5, crt_sqrt, as_signed(read_u32(g.esp + 8)))) return;
    write_f64(g.esp, fpu_unload());
    if (call_direct(f, 0x409BF0, apply_camera_preset)) return;
    follow_camera_near.set(0);
    double d = read_f64(g.esp);
    g.edi = read_u32(g.esi + CAM_OBJECT);
    if (as_signed(eye_distance_low.get()) > d && read_u32(g.edi + OBJ_MOTION_MODE) == 1) {
        follow_camera_near.set(1);
        uint32_t v;
        if (chop32(f, 0x409C38, unit, as_signed(aim_distance_low.get()) * d / as_signed(eye_distance_low.get()), &v))
            return;
        aim_distance_low.set(v);
        d = read_f64(g.esp);
        if (chop32(f, 0x409C58, unit, as_signed(aim_distance_low.get()) * d / as_signed(eye_distance_low.get()), &v))
            return;
        aim_distance_high.set(v);
        d = read_f64(g.esp);
        const double low = as_signed(eye_distance_low.get());
        if (low * read_f64(NEAR_BAND_FACTOR) > d) d = low * read_f64(NEAR_BAND_DISTANCE);
        const double base = as_signed(eye_height_fast.get()) + read_f64(g.edi + OBJ_POSITION_Y);
        if (chop32(f, 0x409CA6, unit, base - (low - d) * read_f64(NEAR_HEIGHT_FACTOR), &v)) return;
        write_u32(g.esi + CAM_EYE + 4, v);
        if (read_u8(g.edi + OBJ_FLAGS_AC) & OBJECT_FLAG_20) write_u32(g.esi + CAM_EYE + 4, v - 80);
    }
    g.esp += 16;
    guest_pop_registers(SAVE_EDX | SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x409BA0, sub_00409BA0);

// 0x40A866 update_follow_camera: eax = the follow record, dl = snap. Sets
// the distances and the object's speed, switches collision on where the
// location asks, and runs the placement that the object's motion mode,
// action and flags choose. Preserves ebx, ecx, esi, edi, ebp.
void sub_0040A866() {
    LiftedFrame f = lifted_enter(0x40A866);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_ESI | SAVE_EDI);
    g.esp -= 16;  // [esp] snap, [esp+4] aim_at_object, [esp+8] the speed (64 bits)
    g.esi = g.eax;
    write_u32(g.esp, g.edx & 0xFF);
    write_u32(g.esi + CAM_EYE_DISTANCE, middle(eye_distance_low.get(), eye_distance_high.get()));
    write_u32(g.esi + CAM_AIM_DISTANCE, middle(aim_distance_low.get(), aim_distance_high.get()));
    g.edi = read_u32(g.esi + CAM_OBJECT);
    const bool aims = (read_u8(g.edi + OBJ_FLAGS_278) & VERTICAL_HOLD) &&
                      aiming_action(read_u32(g.edi + OBJ_CURRENT_ACTION)) &&
                      (read_u8(g.edi + OBJ_FLAGS_279) & AIM_FLAG_279);
    write_u32(g.esp + 4, aims ? 1 : 0);
    if (aims) write_u32(g.esi + CAM_AIM_DISTANCE, 0);
    const uint32_t x = read_u32(g.edi + OBJ_STEP_DISPLACEMENT), y = read_u32(g.edi + OBJ_STEP_DISPLACEMENT + 4),
                   z = read_u32(g.edi + OBJ_STEP_DISPLACEMENT + 8);
    const uint32_t sum = x * x + y * y + z * z;
    if (call_math(f, g, 0x40A935, crt_sqrt, as_signed(sum))) return;
    if (call_direct(f, 0x40A93A, float_to_int_chop)) return;
    const int64_t speed = fistp64(unit, 0x40A93A);
    write_u32(g.esp + 8, static_cast<uint32_t>(speed));
    write_u32(g.esp + 12, static_cast<uint32_t>(static_cast<uint64_t>(speed) >> 32));
    write_u32(g.esi + CAM_OBJECT_SPEED, read_u32(g.esp + 8));
    if (camera_mode.get() == 0 && read_u32(current_project.get() + PROJECT_CAMERA_MODE) == 0) {
        if (call_direct(f, 0x40A96C, enable_camera_collision)) return;
    }

    enum Case { NONE, M23, B2, B3, A } c = NONE;
    const uint32_t m = read_u32(g.edi + OBJ_MOTION_MODE);
    const uint32_t action = read_u32(g.edi + OBJ_CURRENT_ACTION);
    if (m == 2 || m == 3) {
        c = M23;
    } else if (m == 1) {
        if (read_u8(g.edi + OBJ_FLAGS_AC) & OBJECT_FLAG_20) c = B2;
        else if (action == 46) c = B3;
        else if (aiming_action(action) && (read_u8(g.edi + OBJ_FLAGS_278) & VERTICAL_HOLD)) c = B3;
        else c = A;
    }
    const auto add = [&](uint32_t n) {
        if (read_u32(g.esp + 4) == 1) return;
        write_u32(g.esi + CAM_EYE_DISTANCE, read_u32(g.esi + CAM_EYE_DISTANCE) + n);
        write_u32(g.esi + CAM_AIM_DISTANCE, read_u32(g.esi + CAM_AIM_DISTANCE) + n);
    };
    const auto smoothing = [](uint32_t v) {
        if (follow_camera_near.get() == 0) eye_smoothing.set(v);
    };
    const auto lower_eye = [&](uint32_t n) { write_u32(g.esi + CAM_EYE + 4, read_u32(g.esi + CAM_EYE + 4) - n); };
    switch (c) {
    case M23:
        add(100);
        g.eax = g.esi;
        g.edx = read_u32(g.esp);
        if (call_direct(f, 0x40AA0B, place_camera_mode_b)) return;
        lower_eye(30);
        break;
    case B2:
        add(150);
        smoothing(preset_eye_smoothing.get());
        write_u32(g.edi + OBJ_PITCH, (read_u32(g.edi + OBJ_PITCH) + 128) & 4095);
        g.eax = g.esi;
        g.edx = read_u32(g.esp);
        if (call_direct(f, 0x40AA6A, place_camera_mode_b)) return;
        lower_eye(40);
        write_u32(g.edi + OBJ_PITCH, (read_u32(g.edi + OBJ_PITCH) - 128) & 4095);
        follow_snap_pending.set(1);
        break;
    case B3:
        add(300);
        smoothing(4);
        g.eax = g.esi;
        g.edx = read_u32(g.esp);
        if (call_direct(f, 0x40AAC4, place_camera_mode_b)) return;
        lower_eye(50);
        break;
    case A:
        smoothing(preset_eye_smoothing.get());
        if (follow_snap_pending.get() == 1) {
            follow_snap_pending.set(0);
            write_u32(g.esp, 1);
        }
        g.eax = g.esi;
        g.edx = read_u32(g.esp);
        if (call_direct(f, 0x40AB17, place_camera_mode_a)) return;
        break;
    case NONE: break;
    }
    g.esp += 16;
    guest_pop_registers(SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40A866, sub_0040A866);
