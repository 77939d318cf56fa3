// The camera: the command queue, the follow camera and the scripted motions.
// All of its state lives in guest globals at fixed addresses.
#pragma once

#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "runtime/cpu/lifted.h"

// --- the camera block ---------------------------------------------------------------
inline constexpr uint32_t CAMERA_MOTIONS = 0x52C61C;  // CameraMotionRecord[8]
inline constexpr uint32_t CAMERA_RECORD_SIZE = 68;
inline constexpr uint32_t camera_record(uint32_t k) { return CAMERA_MOTIONS + CAMERA_RECORD_SIZE * k; }
inline constexpr uint32_t FOLLOW_RECORD = 0x52C61C;
inline constexpr uint32_t FIXED_SHOT_RECORD = 0x52C6A4;
inline constexpr uint32_t TRACKING_SHOT_RECORD = 0x52C6E8;
inline constexpr uint32_t TWO_OBJECT_SHOT_RECORD = 0x52C72C;
inline constexpr uint32_t OBJECT_POINT_SHOT_RECORD = 0x52C770;
inline constexpr uint32_t VERTICAL_VIEW_RECORD = 0x52C7B4;
inline constexpr uint32_t FREE_CAMERA_RECORD = 0x52C7F8;

// CameraMotionRecord fields.
inline constexpr uint32_t CAM_EYE = 0x00;         // 3 x i32
inline constexpr uint32_t CAM_AIM = 0x0C;         // 3 x i32
inline constexpr uint32_t CAM_EYE_OBJECT = 0x18;
inline constexpr uint32_t CAM_OBJECT = 0x1C;
inline constexpr uint32_t CAM_EYE_DISTANCE = 0x28;  // u32
inline constexpr uint32_t CAM_AIM_DISTANCE = 0x2C;  // u32
inline constexpr uint32_t CAM_TIME_LEFT = 0x30;     // f32
inline constexpr uint32_t CAM_OBJECT_SPEED = 0x34;  // u32
inline constexpr uint32_t CAM_PITCH = 0x38;
inline constexpr uint32_t CAM_YAW = 0x3C;
inline constexpr uint32_t CAM_ROLL = 0x40;

inline constexpr GuestGlobal<uint32_t> camera_roll{0x52C83C};
inline constexpr GuestGlobal<uint32_t> preset_eye_smoothing{0x52C840};
inline constexpr GuestGlobal<uint32_t> camera_steer_request{0x52C844};
inline constexpr GuestGlobal<uint32_t> camera_fixed_heading{0x52C848};
inline constexpr GuestGlobal<uint32_t> camera_collision_enabled{0x52C84C};
inline constexpr GuestGlobal<uint32_t> camera_command_queue{0x52C850};  // CameraCommandQueue
inline constexpr GuestGlobal<uint8_t> camera_mode{0x52C874};
inline constexpr GuestGlobal<float> camera_steer_yaw{0x52C875};    // not aligned
inline constexpr GuestGlobal<float> camera_steer_pitch{0x52C879};  // not aligned
inline constexpr uint8_t CAMERA_NO_MODE = 8;
inline constexpr uint32_t CAMERA_QUEUE_CAPACITY = 10;

// Camera command codes.
inline constexpr uint8_t CAMERA_FOLLOW = 0x2B;
inline constexpr uint8_t CAMERA_FIXED_SHOT = 0x2C;
inline constexpr uint8_t CAMERA_TRACKING_SHOT = 0x2D;
inline constexpr uint8_t CAMERA_TWO_OBJECT_SHOT = 0x2E;
inline constexpr uint8_t CAMERA_OBJECT_POINT_SHOT = 0x2F;
inline constexpr uint8_t CAMERA_VERTICAL_VIEW = 0x30;
inline constexpr uint8_t CAMERA_FREE = 0x31;

// The interpreter's two jump tables and its message, in the image.
inline constexpr uint32_t CAMERA_OPCODE_TABLE = 0x409A02;  // 7 x u32
inline constexpr uint32_t CAMERA_MODE_TABLE = 0x409B2A;    // 8 x u32
inline constexpr uint32_t CAMERA_BAD_COMMAND_TEXT = 0x4C3664;

// --- the tuning area ------------------------------------------------------------------
inline constexpr GuestGlobal<uint32_t> aim_distance_low{0x49D1CC};
inline constexpr GuestGlobal<uint32_t> aim_distance_high{0x49D1D0};
inline constexpr GuestGlobal<uint32_t> eye_distance_low{0x49D1D8};
inline constexpr GuestGlobal<uint32_t> eye_distance_high{0x49D1DC};
inline constexpr GuestGlobal<uint32_t> camera_speed_scale{0x49D1E0};
inline constexpr GuestGlobal<uint32_t> eye_height_fast{0x49D1E4};
inline constexpr GuestGlobal<uint32_t> eye_height_rest{0x49D1E8};
inline constexpr GuestGlobal<uint32_t> camera_dead_zone{0x49D1EC};
inline constexpr GuestGlobal<uint32_t> eye_smoothing{0x49D1F0};
inline constexpr GuestGlobal<uint32_t> aim_smoothing{0x49D1F4};
inline constexpr uint32_t CAMERA_PRESETS = 0x49D1F8;  // CameraPreset[6], 32 bytes each
inline constexpr uint32_t CAMERA_PRESET_COUNT = 6;
inline constexpr GuestGlobal<uint32_t> follow_camera_near{0x49D2B8};
inline constexpr GuestGlobal<uint32_t> camera_preset_index{0x49D2BC};
inline constexpr GuestGlobal<uint32_t> camera_tilt_lift{0x49D2C0};
inline constexpr GuestGlobal<uint32_t> follow_snap_pending{0x49D2C4};
inline constexpr GuestGlobal<uint32_t> camera_roll_enabled{0x49D2C8};
inline constexpr GuestGlobal<float> sway_phase_a{0x49D2CC};
inline constexpr GuestGlobal<float> sway_phase_b{0x49D2D0};

// CameraPreset fields (i32 each).
inline constexpr uint32_t PRESET_FIXED_HEADING = 0x1C;
inline constexpr uint32_t PRESET_SIZE = 32;

// Project.camera_overrides and the location's camera mode.
inline constexpr uint32_t PROJECT_AIM_DISTANCE_LOW = 0x120;
inline constexpr uint32_t PROJECT_AIM_DISTANCE_HIGH = 0x124;
inline constexpr uint32_t PROJECT_EYE_DISTANCE_LOW = 0x128;
inline constexpr uint32_t PROJECT_EYE_DISTANCE_HIGH = 0x12C;
inline constexpr uint32_t PROJECT_EYE_HEIGHT_FAST = 0x130;
inline constexpr uint32_t PROJECT_EYE_HEIGHT_REST = 0x134;
inline constexpr uint32_t PROJECT_CAMERA_MODE = 0x144;
inline constexpr uint32_t PROJECT_EYE_SMOOTHING = 0x1D8;

// --- neighbours' globals that the camera reads -------------------------------------------
inline constexpr GuestGlobal<uint32_t> game_paused{0x49DA20};
inline constexpr GuestGlobal<uint32_t> pause_orbit_angle{0x49DA24};
inline constexpr uint32_t CONTROL_UP = 0x49D2FE;
inline constexpr uint32_t CONTROL_DOWN = 0x49D302;
inline constexpr uint32_t CONTROL_LEFT = 0x49D306;
inline constexpr uint32_t CONTROL_RIGHT = 0x49D30A;

// GameObject fields the camera reads beyond the animation code's.
inline constexpr uint32_t OBJ_POSITION_X = 0x00;  // f64
inline constexpr uint32_t OBJ_POSITION_Y = 0x08;  // f64
inline constexpr uint32_t OBJ_POSITION_Z = 0x10;  // f64
inline constexpr uint32_t OBJ_HEADING = 0x5C;
inline constexpr uint32_t OBJ_CAMERA_FLOOR = 0x88;  // compared with the eye's height
inline constexpr uint32_t OBJ_FLAGS_279 = 0x279;
inline constexpr uint32_t OBJ_STEP_DISPLACEMENT = 0x2A0;  // 3 x i32

// --- the camera's routines ------------------------------------------------------------
GUEST_FUNCTION(sub_00409906, create_camera_command_queue);  // -> eax 1 or 0
GUEST_FUNCTION(sub_0040996D, destroy_camera_command_queue);
GUEST_FUNCTION(sub_0040B729, apply_camera_preset);
GUEST_FUNCTION(sub_00409998, post_camera_command);  // al code, edx, ebx arguments
GUEST_FUNCTION(sub_004099D2, run_camera_commands);  // eax object
GUEST_FUNCTION(sub_004099F1, camera_commands_loop);      // fragments of run_camera_commands
GUEST_FUNCTION(sub_00409A1E, camera_commands_take);
GUEST_FUNCTION(sub_00409B0A, camera_commands_after);
GUEST_FUNCTION(sub_00409B4A, camera_commands_step);
GUEST_FUNCTION(sub_00409B15, camera_commands_table_bytes);
GUEST_FUNCTION(sub_0040B6D3, enable_camera_collision);
GUEST_FUNCTION(sub_0040B6FE, disable_camera_collision);
GUEST_FUNCTION(sub_0040B6A8, set_camera_flag);
GUEST_FUNCTION(sub_0040B8D3, camera_noop_with_argument);  // eax object
GUEST_FUNCTION(sub_00409D27, start_follow_camera);        // eax object
GUEST_FUNCTION(sub_00409D6C, step_follow_camera);         // al snap
GUEST_FUNCTION(sub_00409BA0, adjust_follow_camera_for_distance);  // eax record
GUEST_FUNCTION(sub_0040A866, update_follow_camera);       // eax record, dl snap
GUEST_FUNCTION(sub_0040AB4B, aim_camera);                 // eax record -> eax
GUEST_FUNCTION(sub_00409DE2, place_camera_mode_a);        // eax record, dl snap
GUEST_FUNCTION(sub_0040A4A5, place_camera_mode_b);        // eax record, dl snap
GUEST_FUNCTION(sub_0040AF10, start_fixed_shot);           // eax FixedShotBlock
GUEST_FUNCTION(sub_0040AF8E, step_fixed_shot);
GUEST_FUNCTION(sub_0040AFC0, start_tracking_shot);        // eax TrackingShotBlock
GUEST_FUNCTION(sub_0040B045, step_tracking_shot);
GUEST_FUNCTION(sub_0040B0EF, start_two_object_shot);      // eax TwoObjectShotBlock
GUEST_FUNCTION(sub_0040B156, step_two_object_shot);
GUEST_FUNCTION(sub_0040AEA2, count_down_camera_motion);   // eax record -> eax count
GUEST_FUNCTION(sub_0040B1B9, start_object_point_shot);    // eax ObjectPointShotBlock
GUEST_FUNCTION(sub_0040B225, step_object_point_shot);
GUEST_FUNCTION(sub_0040B274, start_vertical_view);        // eax object
GUEST_FUNCTION(sub_0040B2C7, step_vertical_view);
GUEST_FUNCTION(sub_0040B386, start_free_camera);          // eax object
GUEST_FUNCTION(sub_0040B429, step_free_camera);

// --- the x87 helpers of the camera's units -------------------------------------------------
namespace camera_x87 {

inline double narrow(double v) { return static_cast<double>(static_cast<float>(v)); }
inline double as_signed(uint32_t v) { return static_cast<double>(static_cast<int32_t>(v)); }
inline double as_unsigned(uint32_t v) { return static_cast<double>(v); }

// Loads v, rounds it toward zero with float_to_int_chop (returning to the
// fistp at `site`) and answers the int32 store in *out. True: unwound.
[[nodiscard]] inline bool chop32(LiftedFrame& f, ReturnVa site, UnitState& unit, double v, uint32_t* out) {
    fpu_load(v);
    if (call_direct(f, site, float_to_int_chop)) return true;
    *out = static_cast<uint32_t>(fistp32(unit, site.va));
    return false;
}

// sub esp, 8; fstp qword [esp]; call fn (which removes the argument): the
// result stays on the x87 top. True: unwound.
[[nodiscard]] inline bool call_math(LiftedFrame& f, GuestContext& g, ReturnVa site, LiftedFn fn, double x) {
    g.esp -= 8;
    write_f64(g.esp, x);
    return call_direct(f, site, fn);
}

// The easing step: a signed 32-bit idiv that gives 0 for a divisor of 0 and
// INT_MIN for INT_MIN / -1.
inline uint32_t ease(uint32_t delta, uint32_t divisor) {
    const uint32_t high = static_cast<int32_t>(delta) < 0 ? 0xFFFFFFFFu : 0u;
    return divide_i64_by_i32(high, delta, divisor).quotient;
}

}  // namespace camera_x87
