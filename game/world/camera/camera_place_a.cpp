// The steerable chase placement: the aim point on the object's heading
// tilted by the player's steering, the eye level with the object, the eye's
// height following the object's speed, and a dead zone.
#include <cmath>
#include <cstring>

#include "game/crt/x87.h"
#include "game/engine3d/engine3d.h"
#include "game/system/system_globals.h"
#include "game/world/world.h"

using namespace camera_x87;

namespace {

// Recomputes a follow record's aim point and eye from the object's position and heading, using
// guest registers and one stack frame. Headings come first, then steering, which turns both
// headings and shifts the pivot's height; the aim point precedes the eye because the eye's height
// is limited relative to it. With snap clear, both points ease toward their targets; with snap
// set, they are written outright. The entry positions are kept for the dead zone at the end, while
// the steering angles and pause orbit live in globals and carry over between calls.
UnitState unit;

// Guest image constants (f64 unless marked).
inline constexpr uint32_t HEADING_SCALE = 0x4C36CC;
inline constexpr uint32_t ORBIT_RATE = 0x4C36D4;
inline constexpr uint32_t ORBIT_SCALE = 0x4C36DC;
inline constexpr uint32_t EYE_HEADING_ADD = 0x4C36E4;
inline constexpr uint32_t STEER_FACTOR_A = 0x4C36EC;
inline constexpr uint32_t STEER_FACTOR_B = 0x4C36F4;
inline constexpr uint32_t LEFT_LIMIT = 0x4C36FC;
inline constexpr uint32_t RIGHT_LIMIT = 0x4C3704;
inline constexpr uint32_t PITCH_FLOOR_TEST = 0x4C370C;
inline constexpr uint32_t DOWN_LIFT_DIVISOR = 0x4C3714;
inline constexpr uint32_t PITCH_CEILING_TEST = 0x4C371C;
inline constexpr uint32_t UP_LIFT_FACTOR = 0x4C3724;  // f32
inline constexpr uint32_t UP_LIFT_DIVISOR = 0x4C372C;
inline constexpr uint32_t HEIGHT_SPAN_DIVISOR = 0x4C3734;  // f32
inline constexpr uint32_t PITCH_FLOOR = 0xBFC5B5FD;    // f32 bits
inline constexpr uint32_t PITCH_CEILING = 0x3F490FDB;  // f32 bits
inline constexpr uint8_t HOLD_HEIGHTS = 0x80;          // GameObject +0x278

// Byte offsets from esp: five points of 12 bytes fill 0 to 59, then 4-byte scalars follow. They
// are valid only while esp stays where the entry code leaves it, and a new slot must end within
// A_LOCALS.
inline constexpr uint32_t L_PIVOT = 0, L_OFFSET = 12, L_WANTED = 24, L_OLD_AIM = 36, L_OLD_EYE = 48;
inline constexpr uint32_t L_LOOK = 60, L_EYE_HEADING = 64, L_DIST_AIM = 68, L_DIST_EYE = 72, L_HORIZ = 76;
inline constexpr uint32_t L_SAVED_AIM_Y = 80, L_SAVED_EYE_Y = 84, L_ABOVE = 88, L_SNAP = 92, L_TERM = 96;
inline constexpr uint32_t A_LOCALS = 104;
inline constexpr uint32_t A_SAVES = SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI;

float f32_bits(uint32_t bits) {
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

bool held(uint32_t control) { return read_u8(control) & 1; }
// Tested twice per placement, for the angles and again for the eye's height limits, so the request
// must stay set until the exit clears it.
bool steering() { return camera_steer_request.get() != 0 && editor_active.get() == 0; }

// sin or cos of a f32 slot, times a f32 slot, truncated into *out.
[[nodiscard]] bool trig_times(LiftedFrame& f, GuestContext& g, uint32_t site, LiftedFn fn, double angle,
                              uint32_t factor_slot, uint32_t* out) {
    // True means the call unwound: the caller must return at once, and *out has not been written.
    // Otherwise a cosine of 0.6 and a slot holding 800 give 480.
    if (call_math(f, g, ReturnVa::at(site), fn, angle)) return true;
    fpu_st() = fpu_st() * static_cast<double>(read_f32(g.esp + factor_slot));
    if (call_direct(f, ReturnVa::at(site + 5), float_to_int_chop)) return true;
    *out = static_cast<uint32_t>(fistp32(unit, site + 5));
    return false;
}

// The squared movement of a point since entry, in single precision.
double moved(uint32_t point, uint32_t old) {
    double q = 0.0;
    for (uint32_t i = 0; i < 12; i += 4) {
        // The difference wraps as unsigned and is then read as signed, so moving from 10 to 7
        // gives -3. A move of (3, 4, 0) returns 25; no root is taken, so the dead zone is compared
        // as a squared distance.
        const double d = narrow(as_signed(read_u32(point + i) - read_u32(old + i)));
        q = q + d * d;
    }
    return narrow(q);
}

void copy3(uint32_t to, uint32_t from) {
    for (uint32_t i = 0; i < 12; i += 4) write_u32(to + i, read_u32(from + i));
}

}  // namespace

// 0x409DE2 place_camera_mode_a: eax = the follow record, dl = snap. Clears
// camera_steer_request. Preserves ebx, ecx, esi, edi, ebp.
void sub_00409DE2() {
    LiftedFrame f = lifted_enter(0x409DE2);
    GuestContext& g = guest();
    if (stack_check(f, 180)) return;
    guest_push_registers(A_SAVES);
    g.esp -= A_LOCALS;
    g.esi = g.eax;
    // The flag is stored in the frame because edx is reloaded as a call argument below; the mask
    // drops whatever the caller left above dl.
    write_u32(g.esp + L_SNAP, g.edx & 0xFF);
    g.edi = read_u32(g.esi + CAM_OBJECT);
    write_f32(g.esp + L_DIST_AIM, static_cast<float>(as_unsigned(read_u32(g.esi + CAM_AIM_DISTANCE))));
    write_f32(g.esp + L_DIST_EYE, static_cast<float>(as_unsigned(read_u32(g.esi + CAM_EYE_DISTANCE))));
    write_u32(g.esp + L_ABOVE, 0);
    // Both points are copied before anything can move them, since the dead zone needs the entry
    // values to measure against and to put back.
    g.eax = g.esp + L_OLD_AIM;
    g.edx = g.esi + CAM_AIM;
    if (call_direct(f, 0x409E2A, vector_copy)) return;
    g.eax = g.esp + L_OLD_EYE;
    g.edx = g.esi + CAM_EYE;
    if (call_direct(f, 0x409E38, vector_copy)) return;
    g.eax = read_u32(g.edi + OBJ_MODEL_NODE);
    g.edx = g.esp + L_PIVOT;
    if (call_direct(f, 0x409E46, node_get_position)) return;
    // The jump still passes through the exit code, so the steering request is consumed and the
    // stack restored even when nothing is placed.
    if (g.eax != 0) goto done;  // no pivot: the points stay for this call

    // Headings.
    write_f32(g.esp + L_LOOK, static_cast<float>(as_signed(4096 - read_u32(g.edi + OBJ_HEADING)) *
                                                 read_f64(HEADING_SCALE)));
    // Order matters here: the pause orbit below overwrites this zero, and the eye heading is
    // derived only after both overrides, so it follows whichever heading won.
    if (camera_fixed_heading.get() == 1) write_f32(g.esp + L_LOOK, 0.0f);
    if (game_paused.get() == 1) {
        uint32_t orbit;
        if (chop32(f, 0x409E9A, unit, frame_delta.get() * read_f64(ORBIT_RATE) + as_signed(pause_orbit_angle.get()),
                   &orbit))
            return;
        // The mask keeps the angle within one turn of 4096 units: 4100 becomes 4, and -1 becomes
        // 4095. The fraction was already dropped, so only whole units carry over to the next
        // frame.
        pause_orbit_angle.set(orbit & 4095);
        write_f32(g.esp + L_LOOK, static_cast<float>(as_signed(4096 - pause_orbit_angle.get()) * read_f64(ORBIT_SCALE)));
    }
    write_f32(g.esp + L_EYE_HEADING, static_cast<float>(static_cast<double>(read_f32(g.esp + L_LOOK)) +
                                                        read_f64(EYE_HEADING_ADD)));

    // Steering.
    if (!steering()) {
        // Since each completed call clears the request, it must be set again before the next one;
        // a single call without it discards the accumulated tilt and turn.
        camera_steer_pitch.set(0.0f);
        camera_steer_yaw.set(0.0f);
    } else {
        const double step = narrow(frame_delta.get() * read_f64(STEER_FACTOR_A) * read_f64(STEER_FACTOR_B));
        // The limit is tested before the step, so yaw can overshoot it by up to one step. If the
        // limit were -1.0 and the step 0.1, -0.95 would go to -1.05 and then stop.
        if (held(CONTROL_LEFT) && static_cast<double>(camera_steer_yaw.get()) > read_f64(LEFT_LIMIT)) {
            camera_steer_yaw.set(static_cast<float>(static_cast<double>(camera_steer_yaw.get()) - step));
        } else if (held(CONTROL_RIGHT) && static_cast<double>(camera_steer_yaw.get()) < read_f64(RIGHT_LIMIT)) {
            camera_steer_yaw.set(static_cast<float>(static_cast<double>(camera_steer_yaw.get()) + step));
        }
        if (held(CONTROL_DOWN)) {
            // Unlike yaw, pitch is stepped first and then clamped. The tested limit is read from
            // guest memory while the stored one is a bit pattern in this code, so a change to the
            // range must cover both.
            camera_steer_pitch.set(static_cast<float>(static_cast<double>(camera_steer_pitch.get()) - step));
            if (below_or_unordered(camera_steer_pitch.get(), read_f64(PITCH_FLOOR_TEST)))
                camera_steer_pitch.set(f32_bits(PITCH_FLOOR));
            if (camera_steer_pitch.get() < 0.0f) {
                uint32_t lift;
                if (chop32(f, 0x409F7A, unit,
                           as_unsigned(camera_tilt_lift.get()) * static_cast<double>(camera_steer_pitch.get()) /
                               read_f64(DOWN_LIFT_DIVISOR),
                           &lift))
                    return;
                // A negative lift works through unsigned wraparound: adding 0xFFFFFFFB lowers the
                // height by 5. The pivot is shared, so the shift reaches the aim point and the eye
                // alike.
                write_u32(g.esp + L_PIVOT + 4, read_u32(g.esp + L_PIVOT + 4) + lift);
            }
        } else if (held(CONTROL_UP)) {
            camera_steer_pitch.set(static_cast<float>(static_cast<double>(camera_steer_pitch.get()) + step));
            if (above_or_unordered(camera_steer_pitch.get(), read_f64(PITCH_CEILING_TEST)))
                camera_steer_pitch.set(f32_bits(PITCH_CEILING));
            if (camera_steer_pitch.get() > 0.0f) {
                uint32_t lift;
                if (chop32(f, 0x409FEA, unit,
                           as_unsigned(camera_tilt_lift.get()) * static_cast<double>(read_f32(UP_LIFT_FACTOR)) *
                               static_cast<double>(camera_steer_pitch.get()) / read_f64(UP_LIFT_DIVISOR),
                           &lift))
                    return;
                write_u32(g.esp + L_PIVOT + 4, read_u32(g.esp + L_PIVOT + 4) - lift);
            }
        }
        const double yaw = camera_steer_yaw.get();
        // Yaw is taken from both headings, so the aim point and the eye swing around the pivot
        // together and keep their angular offset.
        write_f32(g.esp + L_LOOK, static_cast<float>(static_cast<double>(read_f32(g.esp + L_LOOK)) - yaw));
        write_f32(g.esp + L_EYE_HEADING, static_cast<float>(static_cast<double>(read_f32(g.esp + L_EYE_HEADING)) - yaw));
        // The eye gets this height back further down, but the aim point does not. With pivot 1000
        // and rest height 200, both start from 800 and a snapped eye returns to 1000, level with
        // the object before the speed term.
        write_u32(g.esp + L_PIVOT + 4, read_u32(g.esp + L_PIVOT + 4) - eye_height_rest.get());
    }

    // The aim point.
    if (read_u8(g.edi + OBJ_FLAGS_278) & HOLD_HEIGHTS) write_u32(g.esp + L_SAVED_AIM_Y, read_u32(g.esi + CAM_AIM + 4));
    if (call_math(f, g, 0x40A06A, crt_cos, camera_steer_pitch.get())) return;
    // The absolute value keeps a steep pitch from reversing the heading. For distance 1000 with
    // cosine 0.8 and sine 0.6, the horizontal reach is 800 and the vertical offset 600, so the
    // total length stays 1000.
    write_f32(g.esp + L_HORIZ, static_cast<float>(std::fabs(fpu_unload()) * static_cast<double>(read_f32(g.esp + L_DIST_AIM))));
    {
        uint32_t v;
        if (trig_times(f, g, 0x40A090, crt_cos, read_f32(g.esp + L_LOOK), L_HORIZ, &v)) return;
        write_u32(g.esp + L_OFFSET, v);
        if (trig_times(f, g, 0x40A0B0, crt_sin, camera_steer_pitch.get(), L_DIST_AIM, &v)) return;
        write_u32(g.esp + L_OFFSET + 4, v);
        if (trig_times(f, g, 0x40A0D0, crt_sin, read_f32(g.esp + L_LOOK), L_HORIZ, &v)) return;
        write_u32(g.esp + L_OFFSET + 8, v);
    }
    g.eax = g.esp + L_PIVOT;
    g.edx = g.esp + L_OFFSET;
    if (read_u32(g.esp + L_SNAP) == 0) {
        // The target minus the current aim is eased and added back, so only part of the gap closes
        // per call. A gap of 80 with a smoothing of 8 moves the point by about 10.
        g.ebx = g.esp + L_WANTED;
        if (call_direct(f, 0x40A100, vector_add)) return;
        g.eax = g.esp + L_WANTED;
        g.edx = g.esi + CAM_AIM;
        g.ebx = g.esp + L_WANTED;
        if (call_direct(f, 0x40A110, vector_sub)) return;
        for (uint32_t i = 0; i < 12; i += 4)
            write_u32(g.esp + L_WANTED + i, ease(read_u32(g.esp + L_WANTED + i), aim_smoothing.get()));
        g.eax = g.esi + CAM_AIM;
        g.edx = g.esp + L_WANTED;
        g.ebx = g.esi + CAM_AIM;
        if (call_direct(f, 0x40A130, vector_add)) return;
    } else {
        g.ebx = g.esi + CAM_AIM;
        if (call_direct(f, 0x40A140, vector_add)) return;
    }
    // The aim's height is restored before the eye is placed, because the eye's limits read it. The
    // eye's own height is saved now, while it still includes the rest height that the easing
    // branch subtracts.
    if (read_u8(g.edi + OBJ_FLAGS_278) & HOLD_HEIGHTS) {
        write_u32(g.esi + CAM_AIM + 4, read_u32(g.esp + L_SAVED_AIM_Y));
        write_u32(g.esp + L_SAVED_EYE_Y, read_u32(g.esi + CAM_EYE + 4));
    }

    // The eye.
    {
        uint32_t v;
        if (trig_times(f, g, 0x40A170, crt_cos, read_f32(g.esp + L_EYE_HEADING), L_DIST_EYE, &v)) return;
        write_u32(g.esp + L_OFFSET, v);
        write_u32(g.esp + L_OFFSET + 4, 0);
        if (trig_times(f, g, 0x40A190, crt_sin, read_f32(g.esp + L_EYE_HEADING), L_DIST_EYE, &v)) return;
        write_u32(g.esp + L_OFFSET + 8, v);
    }
    g.eax = g.esp + L_PIVOT;
    g.edx = g.esp + L_OFFSET;
    if (read_u32(g.esp + L_SNAP) == 0) {
        // The stored height includes the rest height added by an earlier call, while the target
        // does not. Removing it makes the two comparable: 1200 with a rest height of 200 is eased
        // from 1000. Snap overwrites the eye, so it needs no such step.
        write_u32(g.esi + CAM_EYE + 4, read_u32(g.esi + CAM_EYE + 4) - eye_height_rest.get());
        g.ebx = g.esp + L_WANTED;
        if (call_direct(f, 0x40A1C0, vector_add)) return;
        if (camera_collision_enabled.get() != 0) {
            // Collision works on the target before the gap is measured, so the eye eases toward
            // whatever point it leaves there. The snap branch does not run it.
            g.eax = g.esp + L_WANTED;
            if (call_direct(f, 0x40A1D0, resolve_camera_collision)) return;
        }
        g.eax = g.esp + L_WANTED;
        g.edx = g.esi + CAM_EYE;
        g.ebx = g.esp + L_WANTED;
        if (call_direct(f, 0x40A1E0, vector_sub)) return;
        const uint32_t es = eye_smoothing.get();
        write_u32(g.esp + L_WANTED, ease(read_u32(g.esp + L_WANTED), es));
        // Doubling the smoothing makes height follow more slowly than the horizontal axes: with 8,
        // a gap of 80 closes by about 10 sideways but 5 vertically.
        write_u32(g.esp + L_WANTED + 4, ease(read_u32(g.esp + L_WANTED + 4), es + es));
        write_u32(g.esp + L_WANTED + 8, ease(read_u32(g.esp + L_WANTED + 8), es));
        g.eax = g.esi + CAM_EYE;
        g.edx = g.esp + L_WANTED;
        g.ebx = g.esi + CAM_EYE;
        if (call_direct(f, 0x40A220, vector_add)) return;
    } else {
        g.ebx = g.esi + CAM_EYE;
        if (call_direct(f, 0x40A230, vector_add)) return;
    }

    // The eye's height.
    write_u32(g.esp + L_ABOVE, static_cast<int32_t>(read_u32(g.esi + CAM_EYE + 4) - 300) >
                                       static_cast<int32_t>(read_u32(g.edi + OBJ_CAMERA_FLOOR))
                                   ? 1
                                   : 0);
    // Held heights apply only while the eye is at most 300 above the floor value: with floor 1000,
    // 1300 is held and 1301 is not. The saved height already contains the rest height, so this
    // branch must not add it again.
    if ((read_u8(g.edi + OBJ_FLAGS_278) & HOLD_HEIGHTS) && read_u32(g.esp + L_ABOVE) == 0) {
        write_u32(g.esi + CAM_EYE + 4, read_u32(g.esp + L_SAVED_EYE_Y));
    } else {
        write_u32(g.esi + CAM_EYE + 4, read_u32(g.esi + CAM_EYE + 4) + eye_height_rest.get());
        // The term grows in proportion to speed and is 0 at standstill, which leaves the eye at
        // its rest height.
        const double s = as_signed(eye_height_fast.get() - eye_height_rest.get()) /
                         static_cast<double>(read_f32(HEIGHT_SPAN_DIVISOR)) *
                         as_unsigned(read_u32(g.esi + CAM_OBJECT_SPEED)) / as_signed(camera_speed_scale.get());
        const double eye_y = narrow(as_signed(read_u32(g.esi + CAM_EYE + 4)));
        uint32_t y;
        if (chop32(f, 0x40A2C0, unit, narrow(s + eye_y), &y)) return;
        write_u32(g.esi + CAM_EYE + 4, y);
        if (!steering()) {
            const uint32_t aim_y = read_u32(g.esi + CAM_AIM + 4);
            // The eye is kept between the rest and fast heights above the aim. With aim 1000, rest
            // 200 and fast 400, 1450 becomes 1400 and 1150 becomes 1200. Steering skips this
            // because pitch moves the aim's height.
            if (static_cast<int32_t>(aim_y + eye_height_fast.get()) < static_cast<int32_t>(read_u32(g.esi + CAM_EYE + 4)))
                write_u32(g.esi + CAM_EYE + 4, aim_y + eye_height_fast.get());
            if (static_cast<int32_t>(aim_y + eye_height_rest.get()) > static_cast<int32_t>(read_u32(g.esi + CAM_EYE + 4)))
                write_u32(g.esi + CAM_EYE + 4, aim_y + eye_height_rest.get());
        }
    }

    // The dead zone.
    if (as_signed(camera_dead_zone.get()) > moved(g.esi + CAM_EYE, g.esp + L_OLD_EYE)) copy3(g.esi + CAM_EYE, g.esp + L_OLD_EYE);
    // Each point is tested alone, so one can stay put while the other moves. The comparison is
    // strict: with a dead zone of 25, a move of 4 is undone and a move of 5 is kept.
    if (as_signed(camera_dead_zone.get()) > moved(g.esi + CAM_AIM, g.esp + L_OLD_AIM)) copy3(g.esi + CAM_AIM, g.esp + L_OLD_AIM);

done:
    camera_steer_request.set(0);
    g.esp += A_LOCALS;
    guest_pop_registers(A_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x409DE2, sub_00409DE2);
