// The player's side of the world: scene memory, the controls and their
// recording, and the world frame with its timed message (register calls).
#pragma once

#include <cstdint>

#include "game/app/app_globals.h"
#include "game/world/camera/camera.h"
#include "game/world/effects/effects.h"
#include "runtime/cpu/lifted.h"

// Non-zero while the player's action 24 is to open the in-game menu; the node
// network is shown while it is 1.
inline constexpr GuestGlobal<uint32_t> menu_open_pending{0x4A0138};

GUEST_FUNCTION(sub_00421345, init_scene_memory);  // -> eax 1

// =====================================================================
// The world frame and the player's modes: the frame's dispatch between a
// location entry, a fade step and the normal frame, the player frame with
// its proximity flags and look mode, flight and underwater control, the
// common player step, the surface crossing of every object, the meter
// bars and row wave reached through guest data, and the 3D view pass with
// the timed message.
// =====================================================================
// --- GameObject fields (byte-wise flags: the bit within its byte) ------------------
inline constexpr uint32_t GOBJ_X = 0x00, GOBJ_Y = 0x08, GOBJ_Z = 0x10;  // f64
inline constexpr uint32_t GOBJ_INVENTORY = 0x30;
inline constexpr uint32_t GOBJ_MOTION_MODE = 0x34;
inline constexpr uint32_t GOBJ_HEALTH = 0x38, GOBJ_ENERGY = 0x3C, GOBJ_GAUGE = 0x40;  // f32
inline constexpr uint32_t GOBJ_NODE = 0x74;
inline constexpr uint32_t GOBJ_NAME = 0x8C;
inline constexpr uint32_t GOBJ_TARGET = 0xD0, GOBJ_TARGET_COUNTDOWN = 0xD4;  // the player's
inline constexpr uint32_t GOBJ_NEIGHBOUR_DISTANCE = 0xC0;                   // f32
inline constexpr uint32_t GOBJ_MOVE_SCALE = 0x104;                          // f32
inline constexpr uint32_t GOBJ_MOUNT_YAW = 0x148, GOBJ_MOUNT_PITCH = 0x14C;
inline constexpr uint32_t GOBJ_ACTION = 0x15C;
inline constexpr uint32_t GOBJ_FRAME_COUNT = 0x168;
inline constexpr uint32_t GOBJ_FRAME_POSITION = 0x170;  // f32
inline constexpr uint32_t GOBJ_STRENGTH_FACTOR = 0x188;
inline constexpr uint32_t GOBJ_OPPONENT = 0x1D0, GOBJ_OPPONENTS = 0x1DC, GOBJ_OPPONENT_COUNT = 0x204;
inline constexpr uint32_t GOBJ_VELOCITY_Y = 0x240;  // f64
inline constexpr uint32_t GOBJ_MOTION_FLAGS = 0x278;
inline constexpr uint32_t GOBJ_IMPACT = 0x288;
inline constexpr uint32_t GOBJ_BYTE_A8 = 0xA8, GOBJ_BYTE_A9 = 0xA9, GOBJ_BYTE_AA = 0xAA, GOBJ_BYTE_AB = 0xAB,
                          GOBJ_BYTE_AC = 0xAC, GOBJ_BYTE_AD = 0xAD, GOBJ_BYTE_AF = 0xAF, GOBJ_BYTE_B0 = 0xB0;
inline constexpr uint8_t GOBJ_A8_PLAYER = 0x04, GOBJ_A8_LIVE = 0x01;
inline constexpr uint8_t GOBJ_A9_NOT_REPLACED = 0x40;
inline constexpr uint8_t GOBJ_AA_ACTION_LOCK = 0x02, GOBJ_AA_STEP_BOOST = 0x04, GOBJ_AA_MOVE_SCALE = 0x08;
inline constexpr uint8_t GOBJ_AB_REMOVED = 0x04;
inline constexpr uint8_t GOBJ_AC_ALT_CHOICE = 0x01, GOBJ_AC_GATHER_ALL_AROUND = 0x04, GOBJ_AC_READY_STANCE = 0x20,
                         GOBJ_AC_OPPONENT_NEAR = 0x40;
inline constexpr uint8_t GOBJ_AD_DEEP_ACTOR = 0x20, GOBJ_AD_STANCE_LATCH = 0x40;
inline constexpr uint8_t GOBJ_AF_PINNED = 0x20, GOBJ_AF_TAKEOFF_CLIP = 0x10;
inline constexpr uint8_t GOBJ_AF_MODIFIERS = 0x02 | 0x04 | 0x40 | 0x80;
inline constexpr uint8_t GOBJ_AF_SCALED_STEP = 0x04, GOBJ_AF_NO_HORIZONTAL_STEP = 0x40;
inline constexpr uint8_t GOBJ_B0_FLIGHT_TRAIL = 0x40;
inline constexpr uint8_t GOBJ_278_AIRBORNE = 0x01, GOBJ_278_ENTERED_MODE2 = 0x08;
inline constexpr uint32_t GOBJ_AC_LIST_A_BIT = 0x100000, GOBJ_AC_LIST_B_BIT = 0x800000;  // of the u32 at +0xac
inline constexpr uint32_t MOTION_GROUND = 1, MOTION_BENEATH = 2, MOTION_FLIGHT = 3;

// --- Project fields ----------------------------------------------------------------
inline constexpr uint32_t PROJ_SURFACE_LEVEL = 0xD4;
inline constexpr uint32_t PROJ_MODE2_MOVE_SCALE = 0xD8, PROJ_MODE3_MOVE_SCALE = 0xDC;
inline constexpr uint32_t PROJ_GAUGE_DRAIN = 0x114, PROJ_ENERGY_REGEN = 0x118;
inline constexpr uint32_t PROJ_TINT_MODE = 0x138;
inline constexpr uint32_t PROJ_DAMAGE_DEPTH = 0x1F0;
inline constexpr uint32_t PROJ_FIRST_ACTOR_MODEL = 0x60C;
inline constexpr uint32_t CURRENT_PROJECT_BUFFER = 0x65FB04;
inline constexpr uint32_t PROJECT_BYTES = 0x2200;

// --- globals -----------------------------------------------------------------------
// 1 asks for the fixed movie before the restart location is entered.
inline constexpr GuestGlobal<uint32_t> special_movie_pending{0x49DA28};
// The player's node-list bits at the end of a fade, for the next entry's loaders.
inline constexpr GuestGlobal<uint32_t> kept_list_b_bit{0x4A4520};
inline constexpr GuestGlobal<uint32_t> kept_list_a_bit{0x4A4524};
inline constexpr GuestGlobal<float> proximity_hold_time{0x49DA10};
inline constexpr GuestGlobal<uint32_t> proximity_stance_off{0x49D9F4};
inline constexpr GuestGlobal<uint32_t> turn_boost{0x5E5474};
inline constexpr GuestGlobal<int32_t> flight_up_lock{0x49DA78};
inline constexpr GuestGlobal<float> last_vertical_speed{0x49DA90};
inline constexpr GuestGlobal<uint32_t> player_step_parity{0x5E5488};
// {x, y, z, object, duration}, read by camera command 45 when it runs.
inline constexpr uint32_t SURFACE_CAMERA_REQUEST = 0x5E5410;
inline constexpr uint32_t TIMED_MESSAGE_TEXT = 0x5E23F8;  // 80 bytes
inline constexpr uint32_t TIMED_MESSAGE_CAPACITY = 80;
inline constexpr GuestGlobal<float> timed_message_time{0x49DAA0};
// The row wave; its steps are ROW_WARP_TABLE (engine3d.h), 600 x i16.
inline constexpr uint32_t WAVE_AMPLITUDE_A = 0x5E2448, WAVE_PERIOD_A = 0x5E2498;  // 20 x i32
inline constexpr uint32_t WAVE_AMPLITUDE_B = 0x5E5398, WAVE_PERIOD_B = 0x5E53D4;  // 15 x i32
inline constexpr GuestGlobal<int32_t> wave_phase_a{0x5E5394};
inline constexpr GuestGlobal<int32_t> wave_phase_b{0x5E5390};
inline constexpr uint32_t WAVE_PHASES_A = 20, WAVE_PHASES_B = 15, WAVE_ROWS = 600;

// --- the image's literals ----------------------------------------------------------
inline constexpr uint32_t RESTART_PROJECT_NAME = 0x4C4794;
inline constexpr uint32_t RESTART_MOVIE_FILE = 0x4C4940;
inline constexpr GuestGlobal<double> fade_rate_white{0x4C495C};
inline constexpr GuestGlobal<double> fade_rate_black{0x4C4964};
inline constexpr uint32_t END_OF_GAME_MODEL = 0x4C496C;
inline constexpr uint32_t PAUSE_NOTICE = 0x4C4974;
inline constexpr GuestGlobal<double> turn_boost_distance{0x4C48D4};
inline constexpr GuestGlobal<double> turn_boost_bearing_high{0x4C48DC};
inline constexpr GuestGlobal<double> turn_boost_bearing_low{0x4C48E4};
inline constexpr uint32_t NAMED_OPPONENT_PREFIX = 0x4C48EC;
inline constexpr GuestGlobal<double> named_opponent_distance{0x4C48F4};
inline constexpr GuestGlobal<float> proximity_vertical_weight{0x4C48FC};
inline constexpr GuestGlobal<double> flight_end_speed_other{0x4C4864};
inline constexpr GuestGlobal<double> flight_end_fraction{0x4C486C};
inline constexpr GuestGlobal<double> flight_end_speed_player{0x4C4874};
inline constexpr GuestGlobal<double> takeoff_clip_fraction{0x4C487C};
inline constexpr GuestGlobal<double> flight_energy_drain{0x4C4884};
inline constexpr GuestGlobal<float> impact_gauge_change{0x4C485C};
inline constexpr uint32_t RESTORING_PREFIX = 0x4C480C;
inline constexpr GuestGlobal<double> gauge_drain_factor{0x4C4894};
inline constexpr uint32_t STANCE_OFF_NOTICE = 0x4C489C, STANCE_ON_NOTICE = 0x4C48A9;
inline constexpr GuestGlobal<double> energy_regen_factor{0x4C48BC};
inline constexpr GuestGlobal<double> energy_limit{0x4C48C4};
inline constexpr GuestGlobal<double> gauge_limit{0x4C48CC};
inline constexpr GuestGlobal<double> surface_camera_offset{0x4C488C};
inline constexpr GuestGlobal<double> wave_angle_a{0x4C4904}, wave_divisor_a{0x4C490C}, wave_scale_a{0x4C4914};
inline constexpr GuestGlobal<double> wave_angle_b{0x4C491C}, wave_divisor_b{0x4C4924}, wave_scale_b{0x4C492C};
inline constexpr GuestGlobal<double> wave_row_angle{0x4C4934};

// --- the routines --------------------------------------------------------------------
GUEST_FUNCTION(sub_004240BA, world_frame);       // eax stored, never read
GUEST_FUNCTION(sub_00423C86, empty_frame_step);
GUEST_FUNCTION(sub_00423767, player_frame);      // eax object
GUEST_FUNCTION(sub_00423743, empty_player_hook); // eax object
GUEST_FUNCTION(sub_00422CD7, player_control_mode3);  // eax object, edx proximity flag
GUEST_FUNCTION(sub_00422AF2, player_control_mode2);  // eax object, edx proximity flag
GUEST_FUNCTION(sub_0042364A, update_control_word_twin);         // eax word, edx input
GUEST_FUNCTION(sub_004236C1, update_control_word_tick_repeat);  // eax word, edx input
GUEST_FUNCTION(sub_00423399, player_step_common);    // eax object
GUEST_FUNCTION(sub_004231F0, update_surface_state);  // eax object
GUEST_FUNCTION(sub_0042315A, show_surface_crossing); // eax object
GUEST_FUNCTION(sub_00423BE1, draw_object_meters);    // eax object
GUEST_FUNCTION(sub_00423CA7, start_wave_view);
GUEST_FUNCTION(sub_00423DC8, render_wave_frame);
GUEST_FUNCTION(sub_00423F60, render_world_view);
GUEST_FUNCTION(sub_00423FF5, draw_timed_message);
GUEST_FUNCTION(sub_0042407F, show_timed_message);  // eax text, [esp+4] f32 time; ret 4

// =====================================================================
// The controls: the eleven control words and the control mode, reading
// them from the keys, the pointer, the devices or the last key event, the
// modal screens' input handler that keeps the frame clock, and the
// recording of control frames with its file and playback.
// ============================================================================
// --- control words (low byte: held, released, changed) ---------------------------
inline constexpr GuestGlobal<uint8_t> control_mode{0x49D2F8};
inline constexpr GuestGlobal<uint8_t> saved_control_mode{0x49D2F9};
inline constexpr GuestGlobal<uint32_t> last_press_clock{0x49D2FA};  // unaligned
// control_up .. control_right are CONTROL_UP .. CONTROL_RIGHT (the camera's).
inline constexpr uint32_t CONTROL_SPACE = 0x49D30E;
inline constexpr uint32_t CONTROL_ESCAPE = escape_control_word.va;
inline constexpr uint32_t CONTROL_ALT = 0x49D316;
inline constexpr uint32_t CONTROL_CTRL = 0x49D31A;
inline constexpr uint32_t CONTROL_KEY1 = 0x49D31E;
inline constexpr uint32_t CONTROL_KEY2 = 0x49D322;
inline constexpr uint32_t CONTROL_KEY3 = 0x49D326;
inline constexpr uint32_t CONTROL_WORD_COUNT = 11;  // CONTROL_UP + 4k, as a record stores them
inline constexpr GuestGlobal<uint32_t> button_3{0x49D32A};
inline constexpr GuestGlobal<uint32_t> button_4{0x49D32E};
inline constexpr GuestGlobal<uint32_t> button_5{0x49D332};
inline constexpr uint8_t CONTROL_HELD = 0x01;
inline constexpr uint8_t CONTROL_RELEASED = 0x02;
inline constexpr uint8_t CONTROL_CHANGED = 0x04;
inline constexpr uint8_t CONTROL_MODE_PLAYBACK = 4;
// Ticks a direction stays held before it repeats.
inline constexpr int32_t CONTROL_REPEAT_TICKS = 40;

// --- what read_controls reads beyond the key table --------------------------------
// The pointer and device state is the play events' (app_globals.h):
// axis_x, axis_y are mouse_dx, mouse_dy; mouse_button_bits is
// mouse_buttons; button_left, button_right are mouse_left_held,
// mouse_right_held.
inline constexpr uint32_t CONTROL_READING_TABLE = 0x40DCCC;  // 6 x u32, by control_mode

// --- the front-end input handler --------------------------------------------------
inline constexpr uint32_t FRONT_END_INPUT_HANDLER = 0x40E75C;
inline constexpr GuestGlobal<uint32_t> front_end_input_queue{0x5DABE8};
inline constexpr GuestGlobal<uint32_t> saved_event_queue{0x5DABEC};
inline constexpr GuestGlobal<uint32_t> saved_state_handler{0x49D2F4};
inline constexpr GuestGlobal<uint32_t> saved_event_enable{0x5DABF0};
inline constexpr GuestGlobal<uint32_t> front_end_tick{0x5DABF4};
inline constexpr GuestGlobal<uint32_t> movie_step_due{0x4A2F31};
inline constexpr uint32_t FRONT_END_EVENT_TABLE = 0x40E798;  // 13 x u32, code 0x33 + i
inline constexpr uint32_t FRONT_END_MOVIE_NAME = 0x4C3934;   // then 0x4C393E appended
inline constexpr uint32_t FRONT_END_MOVIE_SUFFIX = 0x4C393E;
inline constexpr uint32_t FRONT_END_BAD_EVENT_TEXT = 0x4C394A;
inline constexpr GuestGlobal<double> front_end_rate_numerator{0x4C398C};   // K1
inline constexpr GuestGlobal<double> front_end_delta_numerator{0x4C3994};  // K2
inline constexpr uint32_t FRONT_END_QUEUE_CAPACITY = 50;

// --- control recording ------------------------------------------------------------
inline constexpr GuestGlobal<uint32_t> playback_applied_index{0x49D336};
inline constexpr GuestGlobal<uint32_t> playback_record_count{0x49D33A};
inline constexpr GuestGlobal<uint32_t> recording_repeat_count{0x49D342};
inline constexpr GuestGlobal<uint32_t> recording_frame_index{0x49D346};
inline constexpr GuestGlobal<uint32_t> control_recording_mode{0x49D34A};  // 0 recording, 1 playing, 2 off
inline constexpr GuestGlobal<uint32_t> control_display_on{0x4A2F05};      // unaligned
inline constexpr GuestGlobal<uint32_t> recording_indicator{0x49D5DC};
inline constexpr uint32_t RECORDING_MODE_RECORDING = 0, RECORDING_MODE_PLAYING = 1, RECORDING_MODE_OFF = 2;
inline constexpr uint32_t CONTROL_RECORDING = 0x52EB98;  // ControlFrame[6144]
inline constexpr uint32_t CONTROL_RECORDING_RECORDS = 6144;
inline constexpr uint32_t CONTROL_FRAME_SIZE = 112;
inline constexpr uint32_t CONTROL_FRAME_COMPARED = 108;
inline constexpr uint32_t CONTROL_RECORDING_FILE_NAME = 0x4C399C;  // after the install path
inline constexpr float RECORDING_FADE = 15.0f;
// ControlFrame fields.
inline constexpr uint32_t CONTROL_FRAME_WORDS = 0;  // 11 x i32
inline constexpr uint32_t CONTROL_FRAME_YAW = 44;      // then yaw rate, roll, roll rate, pitch, pitch rate
inline constexpr uint32_t CONTROL_FRAME_MOTION_MODE = 68;
inline constexpr uint32_t CONTROL_FRAME_ACTION = 72;
inline constexpr uint32_t CONTROL_FRAME_POSITION = 80;  // 3 x f64
inline constexpr uint32_t CONTROL_FRAME_REPEAT = 104;
inline constexpr uint32_t control_frame(uint32_t i) { return CONTROL_RECORDING + CONTROL_FRAME_SIZE * i; }
// The playback's position blend factors: motion mode 1, the others.
inline constexpr GuestGlobal<double> playback_blend_mode1{0x4C3924};
inline constexpr GuestGlobal<double> playback_blend{0x4C392C};

// --- the routines ------------------------------------------------------------------
GUEST_FUNCTION(sub_0040D7A4, clear_control_words);
GUEST_FUNCTION(sub_0040EC72, update_control_word);         // eax word, edx input
// The held, released and changed bits of one update_control_word step.
void step_control_word(uint32_t word, bool down);
GUEST_FUNCTION(sub_0040ECE9, update_control_word_repeat);  // eax word, edx input
GUEST_FUNCTION(sub_0040E296, save_control_mode);           // -> al mode
GUEST_FUNCTION(sub_0040EC46, set_control_mode);            // al mode
GUEST_FUNCTION(sub_0040E2C1, restore_control_mode);        // -> al mode
GUEST_FUNCTION(sub_0040DCE4, read_controls);
GUEST_FUNCTION(sub_0040E75C, front_end_input_handler);  // -> eax 1
GUEST_FUNCTION(sub_0040E787, front_end_queue_test);     // fragment
GUEST_FUNCTION(sub_0040E7CC, handle_front_end_event);   // fragment
GUEST_FUNCTION(sub_0040EA84, front_end_finish);         // fragment
GUEST_FUNCTION(sub_0040EB4F, enter_front_end_input);
GUEST_FUNCTION(sub_0040EBEE, leave_front_end_input);
GUEST_FUNCTION(sub_0040D833, record_control_frame);
GUEST_FUNCTION(sub_0040DB80, start_control_recording);
GUEST_FUNCTION(sub_0040DAC2, start_control_playback);
GUEST_FUNCTION(sub_0040DBF1, stop_control_playback);
GUEST_FUNCTION(sub_0040EDAF, save_control_recording);
GUEST_FUNCTION(sub_0040EE88, load_control_recording);
GUEST_FUNCTION(sub_0040E4ED, update_control_playback);
GUEST_FUNCTION(sub_0040E363, play_control_frame);  // eax n
GUEST_FUNCTION(sub_0040E2EC, round_half_up);       // f64 on the stack, ret 8 -> eax

// =====================================================================
// The scene memory, the neighbour aim and the empty routine beside them.
// ============================================================================
// The block itself is scene_memory_block (system_globals.h).
inline constexpr GuestGlobal<uint32_t> scene_memory_size{0x5E5478};
inline constexpr uint32_t SCENE_MEMORY_SIZE = 0x77C810;  // 7,850,000 bytes
// {object, neighbour, 0}, filled before each aim command.
inline constexpr uint32_t NEIGHBOUR_CAMERA_BLOCK = 0x5E5424;
inline constexpr GuestGlobal<uint32_t> neighbour_camera_active{0x49DA9C};
// The bearing window, exclusive at both ends.
inline constexpr GuestGlobal<double> neighbour_bearing_low{0x4C47B4};
inline constexpr GuestGlobal<double> neighbour_bearing_high{0x4C47AC};
GUEST_FUNCTION(sub_004213D2, location_noop_with_argument);  // eax stored, never read
GUEST_FUNCTION(sub_004213F6, aim_camera_at_neighbour);      // eax object

// =====================================================================
// The current location's region entries: camera and health zones.
// ============================================================================
// Box, points, last index, in use and type: group_behaviour.h, draw2d.h and
// location.h; REGION_PARAM (location.h) is a health zone's rate.
inline constexpr uint32_t REGION_CAMERA_ZONE = 8, REGION_HEALTH_ZONE = 9;
// {x, y, z, object, hold time}: one block for every camera zone.
inline constexpr uint32_t REGION_CAMERA_BLOCK = 0x5E5430;
GUEST_FUNCTION(sub_004206F9, apply_region_entries);        // eax object
GUEST_FUNCTION(sub_004205E1, post_region_camera_command);  // eax entry, edx object

// =====================================================================
// The transition conditions (eax object; -> eax 1 or 0).
// ============================================================================
GUEST_FUNCTION(sub_0042098E, opponents_defeated);
GUEST_FUNCTION(sub_00420A44, last_attacker_flagged);
GUEST_FUNCTION(sub_00420A99, item_condition_met);  // edx name, ebx mode (0 present)
GUEST_FUNCTION(sub_00420B1A, ctrl_pressed_this_frame);
GUEST_FUNCTION(sub_00420B60, change_location);  // eax object

// =====================================================================
// Player control on foot (motion mode 1) and the object within reach.
// =====================================================================
// turn_boost, last_vertical_speed and flight_up_lock are the player modes' (above).
// Constants of the image (f64) the routine reads at each use.
inline constexpr uint32_t LANDING_THRESHOLDS = 0x4C47D4;  // 6 x f64, fall speeds
inline constexpr GuestGlobal<double> nearby_distance_floor{0x4C47BC};
inline constexpr GuestGlobal<double> nearby_offset_base{0x4C47C4};
inline constexpr GuestGlobal<double> nearby_offset_factor{0x4C47CC};
inline constexpr GuestGlobal<double> take_point_fraction{0x4C4804};
inline constexpr uint32_t HEALTH_ITEM_PREFIX = 0x4C480C;  // its first 3 characters
inline constexpr GuestGlobal<double> jump_landing_fraction_a{0x4C4814};
inline constexpr GuestGlobal<double> jump_landing_fraction_b{0x4C481C};
inline constexpr GuestGlobal<double> list_c_drain_on_foot{0x4C4824};
inline constexpr GuestGlobal<double> take_off_energy{0x4C482C};
inline constexpr GuestGlobal<double> stance_take_off_energy{0x4C4834};
inline constexpr GuestGlobal<double> list_c_drain_in_stance{0x4C483C};
inline constexpr GuestGlobal<double> list_a_chain_fraction{0x4C4844};
inline constexpr GuestGlobal<double> bare_chain_fraction{0x4C484C};
inline constexpr GuestGlobal<double> ctrl_chain_fraction{0x4C4854};
GUEST_FUNCTION(sub_0042153A, offset_nearby_object_nodes);  // eax object -> eax object within reach or 0
// eax object, edx proximity flag, ebx named-opponent flag; keeps ecx, esi, edi, ebp.
GUEST_FUNCTION(sub_00421717, player_control_mode1);


// =====================================================================
// The choice ring: the one record that a character opens to its target,
// the menu loaded from the character's data file, the entries' models
// flown along cubic paths and then kept on loops beside the target, the
// choice step and the drawing of the ring's lines.
// =====================================================================
inline constexpr uint32_t CHOICE_RING = 0x62C1EC;  // choice_rings
inline constexpr uint32_t CHOICE_RING_SIZE = 0x7D8;
inline constexpr uint32_t CHOICE_RING_COUNT = 1;
inline constexpr uint32_t RING_OBJECT_A = 0x000;  // 0: record free
inline constexpr uint32_t RING_OBJECT_B = 0x004;
inline constexpr uint32_t RING_PHASE = 0x008;  // 0 approach, 1 ring
inline constexpr uint32_t RING_MENU_RECORD = 0x00C;
inline constexpr uint32_t RING_MENU_STACK = 0x014;  // 16 x u32
inline constexpr uint32_t RING_MENU_DEPTH = 0x054;
inline constexpr uint32_t RING_CURVE_POINT = 0x058;  // 3 x f64
inline constexpr uint32_t RING_ENTRY_PATHS = 0x070;  // 16 x {P0, P1, P2, P3} of 3 x f64
inline constexpr uint32_t RING_CURVE_T = 0x670;      // f32
inline constexpr uint32_t RING_CURVE_SPEED = 0x674;  // f32, per unit of frame_delta
inline constexpr uint32_t RING_TITLE = 0x678;        // char[256]
inline constexpr uint32_t RING_TITLE_X = 0x778;
inline constexpr uint32_t RING_TEXT_Y = 0x77C;
inline constexpr uint32_t RING_ENTRY_NODES = 0x780;  // 16 x NodeHandle
inline constexpr uint32_t RING_CURRENT_ENTRY = 0x7C0;
inline constexpr uint32_t RING_ENTRY_CODES = 0x7C4;  // 16 bytes, 255 after the last
inline constexpr uint32_t RING_ENTRY_COUNT = 0x7D4;  // byte
inline constexpr uint32_t RING_PATH_SIZE = 96;
inline constexpr uint32_t RING_MENU_DEPTH_LIMIT = 16;
inline constexpr uint32_t RING_ENTRY_LIMIT = 15;  // the 255 needs the sixteenth code byte
inline constexpr uint32_t RING_CODES_END = 255;
inline constexpr uint32_t RING_ENTRY_MODELS = 0x62C1AC;  // ring_entry_models, 16 x NodeHandle
inline constexpr uint32_t RING_ENTRY_NAMES = 0x4A3198;   // 100-byte records by code, the name at +4
inline constexpr uint32_t RING_ENTRY_NAME_SIZE = 100;
inline constexpr uint32_t RING_BACK_LABEL = 0x4C5750;
inline constexpr uint32_t RING_LEAVE_LABEL = 0x4C5755;
// GameObject fields of the ring beside groups.h's ring_index and flag.
inline constexpr uint32_t OBJ_OBJECT_DATA = 0xF8;  // the loaded data file
// The per-object data area behind the ring table, up to its top (the data
// file loader's).
inline constexpr uint32_t OBJECT_DATA_AREA = 0x62C9C4;
inline constexpr GuestGlobal<uint32_t> object_data_top{0x630844};
// RingMenu, one record of a data file.
inline constexpr uint32_t MENU_SIZE = 0, MENU_LINK_FLAG = 1, MENU_CODE_COUNT = 2, MENU_CODES = 3;

GUEST_FUNCTION(sub_0043F0A4, object_in_ring);       // eax object -> eax 1 when +0xfc is not -1
GUEST_FUNCTION(sub_0043F0E7, object_ring_enabled);  // eax object -> eax 1 when +0xa9 bit 0x10
GUEST_FUNCTION(sub_0043F12A, disable_object_ring);  // eax object; eax kept
GUEST_FUNCTION(sub_0043F158, open_ring);            // eax object_a, edx object_b -> eax 1 or 0; edx changed
GUEST_FUNCTION(sub_0043F254, close_ring);           // eax object in a ring; eax changed
GUEST_FUNCTION(sub_0043F33F, place_ring_entries);   // eax record; eax changed
GUEST_FUNCTION(sub_0043F56E, set_approach_paths);   // eax object_a, edx object_b, ebx record
GUEST_FUNCTION(sub_0043F78E, load_ring_entries);    // eax object, edx list length byte -> eax title length byte
GUEST_FUNCTION(sub_0043F8C0, load_ring_menu);       // eax object_a
GUEST_FUNCTION(sub_0043F9AA, step_ring_approach);   // eax object_a
GUEST_FUNCTION(sub_0043FABB, draw_ring_approach);   // eax object_a
GUEST_FUNCTION(sub_0043FB15, set_ring_paths);       // eax object, edx record -> eax entry_count
GUEST_FUNCTION(sub_0043FD80, refresh_ring_paths);   // eax object in the ring
GUEST_FUNCTION(sub_0043FDD5, draw_ring_entries);    // eax object_b
GUEST_FUNCTION(sub_00440175, draw_ring_choosing);   // eax object_b
GUEST_FUNCTION(sub_004401CF, draw_ring);            // -> eax 1
GUEST_FUNCTION(sub_00440263, follow_ring_entry);    // eax record -> eax 1 page changed, 0
GUEST_FUNCTION(sub_004403BB, step_ring_choice);     // eax object -> eax 1 in a ring, 0
