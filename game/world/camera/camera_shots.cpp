// The timed camera shots (fixed, tracking, two-object, object-to-point) and
// the countdown that hands the camera back to the follow camera.
#include "game/engine3d/engine3d.h"
#include "game/world/world.h"

using namespace camera_x87;

namespace {

UnitState unit;

// A block's duration, an unsigned count, as the record's f32.
void set_duration(uint32_t record, uint32_t duration) {
    write_f32(record + CAM_TIME_LEFT, static_cast<float>(as_unsigned(duration)));
}

// eax = the node position of `object` into `out`, or -1 for an object
// address of 0, which names no object. True: unwound.
[[nodiscard]] bool object_position(LiftedFrame& f, GuestContext& g, ReturnVa site, uint32_t object, uint32_t out) {
    if (object == 0) {
        g.eax = 0xFFFFFFFF;
        return false;
    }
    g.eax = read_u32(object + OBJ_MODEL_NODE);
    g.edx = out;
    return call_direct(f, site, node_get_position);
}

}  // namespace

// 0x40AEA2 count_down_camera_motion: eax = a record. time_left -= frame_delta;
// below zero posts the follow command. eax = time_left truncated; the rest
// kept.
void sub_0040AEA2() {
    LiftedFrame f = lifted_enter(0x40AEA2);
    GuestContext& g = guest();
    if (stack_check(f, 8)) return;
    guest_push_registers(SAVE_EBX | SAVE_EDX | SAVE_ESI);
    g.esi = g.eax;
    write_f32(g.esi + CAM_TIME_LEFT,
              static_cast<float>(static_cast<double>(read_f32(g.esi + CAM_TIME_LEFT)) - frame_delta.get()));
    if (0.0 > static_cast<double>(read_f32(g.esi + CAM_TIME_LEFT))) {
        g.eax = (g.eax & 0xFFFFFF00u) | CAMERA_FOLLOW;
        g.edx = 0;
        g.ebx = 0;
        if (call_direct(f, 0x40AEDB, post_camera_command)) return;
    }
    uint32_t count;
    if (chop32(f, 0x40AEE6, unit, read_f32(g.esi + CAM_TIME_LEFT), &count)) return;
    g.eax = count;
    guest_pop_registers(SAVE_EBX | SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40AEA2, sub_0040AEA2);

// 0x40AF10 start_fixed_shot: eax = a FixedShotBlock. Places and turns the
// camera once. Preserves all but eax.
void sub_0040AF10() {
    LiftedFrame f = lifted_enter(0x40AF10);
    GuestContext& g = guest();
    if (stack_check(f, 8)) return;
    guest_push_registers(SAVE_EDX | SAVE_ESI);
    g.esi = g.eax;
    camera_mode.set(2);
    g.eax = FIXED_SHOT_RECORD + CAM_EYE;
    g.edx = g.esi;
    if (call_direct(f, 0x40AF2F, vector_copy)) return;
    g.eax = 0;
    g.edx = FIXED_SHOT_RECORD + CAM_EYE;
    if (call_direct(f, 0x40AF3B, node_set_position)) return;
    g.eax = FIXED_SHOT_RECORD + CAM_AIM;
    g.edx = g.esi + 12;
    if (call_direct(f, 0x40AF48, vector_copy)) return;
    set_duration(FIXED_SHOT_RECORD, read_u32(g.esi + 24));
    g.eax = FIXED_SHOT_RECORD;
    if (call_direct(f, 0x40AF6C, aim_camera)) return;
    if (call_direct(f, 0x40AF71, step_fixed_shot)) return;
    guest_pop_registers(SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40AF10, sub_0040AF10);

// 0x40AF8E step_fixed_shot: counts the shot down.
void sub_0040AF8E() {
    LiftedFrame f = lifted_enter(0x40AF8E);
    GuestContext& g = guest();
    if (stack_check(f, 4)) return;
    g.eax = FIXED_SHOT_RECORD;
    if (call_direct(f, 0x40AF9F, count_down_camera_motion)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(0x40AF8E, sub_0040AF8E);

// 0x40AFC0 start_tracking_shot: eax = a TrackingShotBlock. Places the camera
// at the block's eye; the steps turn it toward the object. Preserves all
// but eax.
void sub_0040AFC0() {
    LiftedFrame f = lifted_enter(0x40AFC0);
    GuestContext& g = guest();
    if (stack_check(f, 8)) return;
    guest_push_registers(SAVE_EDX | SAVE_ESI);
    g.esi = g.eax;
    camera_mode.set(3);
    g.eax = TRACKING_SHOT_RECORD + CAM_EYE;
    g.edx = g.esi;
    if (call_direct(f, 0x40AFDF, vector_copy)) return;
    g.eax = 0;
    g.edx = g.esi;
    if (call_direct(f, 0x40AFE8, node_set_position)) return;
    write_u32(TRACKING_SHOT_RECORD + CAM_OBJECT, read_u32(g.esi + 12));
    if (object_position(f, g, 0x40B000, read_u32(TRACKING_SHOT_RECORD + CAM_OBJECT), TRACKING_SHOT_RECORD + CAM_AIM))
        return;
    set_duration(TRACKING_SHOT_RECORD, read_u32(g.esi + 16));
    if (call_direct(f, 0x40B023, step_tracking_shot)) return;
    guest_pop_registers(SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40AFC0, sub_0040AFC0);

// 0x40B045 step_tracking_shot: the aim point closes on the object by
// 1/aim_smoothing; the camera turns while time is left.
void sub_0040B045() {
    LiftedFrame f = lifted_enter(0x40B045);
    GuestContext& g = guest();
    if (stack_check(f, 16)) return;
    guest_push_registers(SAVE_EBX | SAVE_EDX);
    g.esp -= 12;
    if (object_position(f, g, 0x40B063, read_u32(TRACKING_SHOT_RECORD + CAM_OBJECT), g.esp)) return;
    if (g.eax == 0) {  // an object without a node gives no point to close on
        g.eax = g.esp;
        g.edx = TRACKING_SHOT_RECORD + CAM_AIM;
        g.ebx = g.esp;
        if (call_direct(f, 0x40B073, vector_sub)) return;
        for (uint32_t i = 0; i < 12; i += 4) write_u32(g.esp + i, ease(read_u32(g.esp + i), aim_smoothing.get()));
        g.eax = TRACKING_SHOT_RECORD + CAM_AIM;
        g.edx = g.esp;
        g.ebx = TRACKING_SHOT_RECORD + CAM_AIM;
        if (call_direct(f, 0x40B0C3, vector_add)) return;
    }
    g.eax = TRACKING_SHOT_RECORD;
    if (call_direct(f, 0x40B0CD, count_down_camera_motion)) return;
    if (static_cast<int32_t>(g.eax) > 0) {
        g.eax = TRACKING_SHOT_RECORD;
        if (call_direct(f, 0x40B0DB, aim_camera)) return;
    }
    g.esp += 12;
    guest_pop_registers(SAVE_EBX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40B045, sub_0040B045);

// 0x40B0EF start_two_object_shot: eax = a TwoObjectShotBlock.
void sub_0040B0EF() {
    LiftedFrame f = lifted_enter(0x40B0EF);
    GuestContext& g = guest();
    if (stack_check(f, 4)) return;
    camera_mode.set(4);
    write_u32(TWO_OBJECT_SHOT_RECORD + CAM_EYE_OBJECT, read_u32(g.eax));
    write_u32(TWO_OBJECT_SHOT_RECORD + CAM_OBJECT, read_u32(g.eax + 4));
    set_duration(TWO_OBJECT_SHOT_RECORD, read_u32(g.eax + 8));
    if (call_direct(f, 0x40B13B, step_two_object_shot)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(0x40B0EF, sub_0040B0EF);

// 0x40B156 step_two_object_shot: looks from the first object to the second.
void sub_0040B156() {
    LiftedFrame f = lifted_enter(0x40B156);
    GuestContext& g = guest();
    if (stack_check(f, 4)) return;
    guest_push_registers(SAVE_EDX);
    if (object_position(f, g, 0x40B172, read_u32(TWO_OBJECT_SHOT_RECORD + CAM_EYE_OBJECT),
                        TWO_OBJECT_SHOT_RECORD + CAM_EYE))
        return;
    if (object_position(f, g, 0x40B188, read_u32(TWO_OBJECT_SHOT_RECORD + CAM_OBJECT), TWO_OBJECT_SHOT_RECORD + CAM_AIM))
        return;
    g.eax = TWO_OBJECT_SHOT_RECORD;
    if (call_direct(f, 0x40B192, count_down_camera_motion)) return;
    if (static_cast<int32_t>(g.eax) >= 0) {
        g.eax = TWO_OBJECT_SHOT_RECORD;
        if (call_direct(f, 0x40B1A0, aim_camera)) return;
    }
    guest_pop_registers(SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40B156, sub_0040B156);

// 0x40B1B9 start_object_point_shot: eax = an ObjectPointShotBlock.
void sub_0040B1B9() {
    LiftedFrame f = lifted_enter(0x40B1B9);
    GuestContext& g = guest();
    if (stack_check(f, 8)) return;
    guest_push_registers(SAVE_EDX | SAVE_ESI);
    g.esi = g.eax;
    camera_mode.set(5);
    write_u32(OBJECT_POINT_SHOT_RECORD + CAM_EYE_OBJECT, read_u32(g.esi));
    g.eax = OBJECT_POINT_SHOT_RECORD + CAM_AIM;
    g.edx = g.esi + 4;
    if (call_direct(f, 0x40B1E1, vector_copy)) return;
    set_duration(OBJECT_POINT_SHOT_RECORD, read_u32(g.esi + 16));
    if (call_direct(f, 0x40B204, step_object_point_shot)) return;
    guest_pop_registers(SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40B1B9, sub_0040B1B9);

// 0x40B225 step_object_point_shot: looks from the object toward the point.
void sub_0040B225() {
    LiftedFrame f = lifted_enter(0x40B225);
    GuestContext& g = guest();
    if (stack_check(f, 4)) return;
    guest_push_registers(SAVE_EDX);
    if (object_position(f, g, 0x40B241, read_u32(OBJECT_POINT_SHOT_RECORD + CAM_EYE_OBJECT),
                        OBJECT_POINT_SHOT_RECORD + CAM_EYE))
        return;
    g.eax = OBJECT_POINT_SHOT_RECORD;
    if (call_direct(f, 0x40B24B, count_down_camera_motion)) return;
    if (static_cast<int32_t>(g.eax) >= 0) {
        g.eax = OBJECT_POINT_SHOT_RECORD;
        if (call_direct(f, 0x40B259, aim_camera)) return;
    }
    guest_pop_registers(SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40B225, sub_0040B225);
