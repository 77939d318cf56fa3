// The game's top level: WinMain, the application's set-up and shutdown, the
// play set-up and the play handler with its event dispatch and hot keys,
// the page flip and display modes, and the movie stream. The guest globals
// they share and the declarations of their routines.
//
// Everything here runs on the guest main thread; nothing is locked.
#pragma once

#include <cstdint>

#include "game/crt/x87.h"
#include "game/platform/platform.h"
#include "game/system/system_globals.h"

// --- the top-level requests ----------------------------------------------------
inline constexpr GuestGlobal<uint32_t> quit_request{0x49D5E8};
inline constexpr GuestGlobal<uint32_t> leave_play_request{0x4A4780};
inline constexpr GuestGlobal<uint32_t> back_to_title{0x49D5D8};

// --- play --------------------------------------------------------------------------
inline constexpr GuestGlobal<uint32_t> play_event_queue{0x5DF48C};
inline constexpr GuestGlobal<uint16_t> last_key_code{0x626FD8};
inline constexpr GuestGlobal<uint32_t> movie_wait{0x49D5B4};
inline constexpr GuestGlobal<uint32_t> movie_wait_deferred{0x49D5B8};
inline constexpr GuestGlobal<uint32_t> current_project{0x661E04};
inline constexpr GuestGlobal<uint32_t> location_load_pending{0x661E08};  // the world frame enters next_project
// The mouse state that the play events keep: the pointer, the motion of the
// last motion event (i32 each) and the buttons held (bit 0 left, bit 1
// right; the camera compares the whole word).
inline constexpr GuestGlobal<uint32_t> mouse_x{0x4A314C};
inline constexpr GuestGlobal<uint32_t> mouse_y{0x4A3150};
inline constexpr GuestGlobal<uint32_t> mouse_dx{0x4A3154};
inline constexpr GuestGlobal<uint32_t> mouse_dy{0x4A3158};
inline constexpr GuestGlobal<uint8_t> mouse_buttons{0x4A315C};
inline constexpr GuestGlobal<uint32_t> mouse_left_held{0x4A3160};
inline constexpr GuestGlobal<uint32_t> mouse_right_held{0x4A3164};
// The hot keys' and the in-game menu's option: non-zero gives the player's
// object the second kind of ground record.
inline constexpr GuestGlobal<uint32_t> shadows_option{0x4A3168};
inline constexpr uint32_t PROJECT_MOVIE_NAME = 0x3C;      // the location's movie, "" for none
inline constexpr uint32_t PROJECT_FOLLOW_UP_MOVIE = 0x5C;  // the movie after it
inline constexpr uint32_t PLAY_STATE_HANDLER = 0x416D45;

// The player, object 1 of GameObjects.
inline constexpr uint32_t PLAYER_OBJECT = 0x4FBA78;
inline constexpr uint32_t OBJECT_INVENTORY = 0x30;
inline constexpr uint32_t OBJECT_HEALTH = 0x38;
// An object is alive while 0.0 < health passes as an x87 compare: less or
// unordered, so a NaN health counts as alive.
inline bool object_alive(uint32_t object) {
    return below_or_unordered(0.0, static_cast<double>(read_f32(object + OBJECT_HEALTH)));
}
inline constexpr uint32_t OBJECT_ENERGY = 0x3C;
inline constexpr uint32_t OBJECT_YAW = 0x5C;

// --- the frame clock -------------------------------------------------------------------
inline constexpr GuestGlobal<uint32_t> last_frame_clock{0x5DF488};  // f32 bits in the play handler
inline constexpr GuestGlobal<double> frame_delta{0x5E5388};
inline constexpr GuestGlobal<uint32_t> frames_per_second{0x5DF480};
inline constexpr GuestGlobal<float> accumulated_game_time{0x49D5C4};
inline constexpr GuestGlobal<uint32_t> slow_tick{0x49D5B0};
inline constexpr GuestGlobal<uint32_t> last_slow_tick_clock{0x49D5AC};

// --- debug switches (the host's keypad toggles three of them) ----------------------------
inline constexpr GuestGlobal<uint32_t> stats_overlay{0x49D5C0};
inline constexpr GuestGlobal<uint32_t> debug_panel{0x49D5D0};
// 1 asks for the key help page: the hot keys set it while F10 is held, the
// page clears it.
inline constexpr GuestGlobal<uint32_t> help_overlay{0x49D5CC};
inline constexpr GuestGlobal<uint32_t> fixed_step_debug{0x4A4758};
inline constexpr GuestGlobal<uint32_t> editor_active{0x4A477C};
// Non-zero while the player shows the alternate model; no location movie then.
inline constexpr GuestGlobal<uint32_t> alternate_player_model{0x49DA14};

// --- the screen --------------------------------------------------------------------------
// screen_width, screen_height, current_draw_target and last_finished_target
// belong to the platform layer (game/platform/platform.h).
inline constexpr GuestGlobal<uint32_t> display_mode{0x49DA04};  // i32, 0..5
inline constexpr uint32_t DISPLAY_MODE_TABLE = 0x49DA2C;        // 6 x {u32 width, u32 height}
inline constexpr uint32_t DISPLAY_MODES = 6;
inline constexpr GuestGlobal<uint32_t> letterbox_view{0x49D9F8};
// The game's 3D view: angle and near distance; the far distance is the
// location's.
inline constexpr uint32_t GAME_VIEW_ANGLE = 0x4298B852;  // f32 76.36
inline constexpr uint32_t GAME_VIEW_NEAR = 140;
inline constexpr GuestGlobal<uint32_t> location_far_distance{0x6262E4};
inline constexpr GuestGlobal<float> fade_level{0x5E5480};

// --- application objects --------------------------------------------------------------------
inline constexpr GuestGlobal<uint32_t> movie_stream{0x5DF47C};
inline constexpr uint32_t STREAM_ARCHIVE_STATE = 0x5DF490;  // 0x6FC bytes; its first word is the stream
inline constexpr uint32_t STREAM_ARCHIVE_SIZE = 0x6FC;
inline constexpr uint32_t APPLICATION_POOL_SIZE = 0x172000;

// MovieStream: the 44-byte ring-buffer file reader.
inline constexpr uint32_t STREAM_BUFFER = 0x00;
inline constexpr uint32_t STREAM_READ_OFFSET = 0x04;
inline constexpr uint32_t STREAM_WRITE_OFFSET = 0x08;
inline constexpr uint32_t STREAM_FILLED = 0x0C;
inline constexpr uint32_t STREAM_FREE = 0x10;
inline constexpr uint32_t STREAM_SIZE = 0x14;
inline constexpr uint32_t STREAM_BLOCK_LIMIT = 0x18;
inline constexpr uint32_t STREAM_FILE = 0x1C;
inline constexpr uint32_t STREAM_GRANULE = 0x20;
inline constexpr uint32_t STREAM_FLAGS = 0x24;  // byte
inline constexpr uint32_t STREAM_PEEK_SIZE = 0x28;
inline constexpr uint32_t STREAM_RECORD_SIZE = 44;
inline constexpr uint8_t MOVIE_STREAM_OPEN = 0x01;
inline constexpr uint8_t MOVIE_STREAM_FULL = 0x02;

// f32 immediates the game passes.
inline constexpr uint32_t F32_60 = 0x42700000;
inline constexpr uint32_t F32_90 = 0x42B40000;

// --- the routines of this group ----------------------------------------------------------------
GUEST_FUNCTION(sub_00415201, movie_stream_create);   // eax size, edx block limit, ebx granule -> eax
GUEST_FUNCTION(sub_004152BE, movie_stream_destroy);  // eax stream
GUEST_FUNCTION(sub_004152F2, movie_stream_open);     // eax stream, edx name -> al
GUEST_FUNCTION(sub_004153BF, movie_stream_close);    // eax stream
GUEST_FUNCTION(sub_004153FE, movie_stream_fill);     // eax stream
GUEST_FUNCTION(sub_004154DB, movie_stream_peek);     // eax stream, edx n -> eax block or 0
GUEST_FUNCTION(sub_004155A2, movie_stream_advance);  // eax stream
GUEST_FUNCTION(sub_0041566F, print_startup_message);
GUEST_FUNCTION(sub_0041569E, empty_shutdown_hook_a);
GUEST_FUNCTION(sub_004156BF, application_start);
GUEST_FUNCTION(sub_00415839, application_shutdown);
GUEST_FUNCTION(sub_004158B7, flip_page_twice);
GUEST_FUNCTION(sub_004158E2, flip_page);
GUEST_FUNCTION(sub_0041592C, set_display_mode);  // eax mode 0..5, or -1 for the current one
GUEST_FUNCTION(sub_00415AA7, frame_options);
GUEST_FUNCTION(sub_00415F00, play_setup);
GUEST_FUNCTION(sub_00416066, play_teardown);
GUEST_FUNCTION(sub_00416D45, play_state_handler);  // -> al 1 go on, 0 leave play
GUEST_FUNCTION(sub_00416D66, play_drain_test);     // fragment: the event loop's head
GUEST_FUNCTION(sub_00416DAB, play_event_step);     // fragment: one event
GUEST_FUNCTION(sub_0041745E, game_main);           // stdcall WinMain -> eax 0
GUEST_FUNCTION(sub_004174E7, clear_animation_player);  // -> eax 1
GUEST_FUNCTION(sub_0041752D, empty_shutdown_hook_b);

// The play handler's frame part, shared by its entry and its loop head.
// The frame pointer is the handler's; answers true when unwound.
bool play_frame_part(LiftedFrame& f);
