// The game's system layer: the guest globals, records and event codes that
// the pump, the system requests, the input ring, the queues and the pools
// share, and the guest addresses of the routines they call in other units.
//
// Everything here runs on the guest main thread; nothing is locked.
#pragma once

#include <cstdint>
#include <cstdio>

#include "game/crt/crt.h"
#include "runtime/cpu/import_slots.h"
#include "runtime/cpu/lifted.h"

// --- EventQueue (24 bytes from malloc) and its 12-byte EventEntry ---------
inline constexpr uint32_t QUEUE_BASE = 0x00;      // first entry
inline constexpr uint32_t QUEUE_WRITE = 0x04;     // entry the next post fills
inline constexpr uint32_t QUEUE_READ = 0x08;      // oldest unread entry
inline constexpr uint32_t QUEUE_END = 0x0C;       // base + 12 x capacity
inline constexpr uint32_t QUEUE_COUNT = 0x10;     // unread entries
inline constexpr uint32_t QUEUE_CAPACITY = 0x14;  // entries in the block
inline constexpr uint32_t QUEUE_HEADER_SIZE = 24;

inline constexpr uint32_t ENTRY_CODE = 0;  // one byte; +1..+3 are never written
inline constexpr uint32_t ENTRY_A = 4;
inline constexpr uint32_t ENTRY_B = 8;
inline constexpr uint32_t ENTRY_SIZE = 12;

// The reader's step past the entry at read: wrap at end, one fewer queued.
inline void queue_take_entry(uint32_t queue) {
    uint32_t read = read_u32(queue + QUEUE_READ) + ENTRY_SIZE;
    if (read == read_u32(queue + QUEUE_END)) read = read_u32(queue + QUEUE_BASE);
    write_u32(queue + QUEUE_READ, read);
    write_u32(queue + QUEUE_COUNT, read_u32(queue + QUEUE_COUNT) - 1);
}

// --- MemoryPool (12 bytes from malloc) -------------------------------------
inline constexpr uint32_t POOL_BASE = 0;
inline constexpr uint32_t POOL_TOP = 4;
inline constexpr uint32_t POOL_SIZE = 8;
inline constexpr uint32_t POOL_HEADER_SIZE = 12;
// The one pool the game takes its large working buffers from (0x172000 bytes).
inline constexpr GuestGlobal<uint32_t> application_pool{0x5DF484};

// --- system event codes ------------------------------------------------------
inline constexpr uint8_t MOVIE_EVENT_STOP = 0x32;
inline constexpr uint8_t EVENT_KEY_PRESSED = 0x33;
inline constexpr uint8_t EVENT_JOYSTICK_1 = 0x39;
inline constexpr uint8_t EVENT_JOYSTICK_2 = 0x3A;
inline constexpr uint8_t EVENT_TICK = 0x3B;
inline constexpr uint8_t EVENT_COUNTDOWN_DONE = 0x3C;
inline constexpr uint8_t EVENT_TIME = 0x3D;
inline constexpr uint8_t EVENT_MOVIE_STEP = 0x3E;
inline constexpr uint8_t MOVIE_EVENT_END = 0x3F;

// --- routing ---------------------------------------------------------------
inline constexpr GuestGlobal<uint32_t> request_result{0x4A2F88};
inline constexpr GuestGlobal<uint8_t> pump_running{0x4A2F8C};
inline constexpr GuestGlobal<uint32_t> input_ring{0x5E54B4};
// The scene library's one block: init_scene_memory allocates it, free_and_report
// frees it at shutdown.
inline constexpr GuestGlobal<uint32_t> scene_memory_block{0x5E546C};
inline constexpr GuestGlobal<uint32_t> movie_handle{0x626F68};
inline constexpr GuestGlobal<uint32_t> current_event_queue{0x626F70};
inline constexpr GuestGlobal<uint32_t> current_state_handler{0x626F74};
inline constexpr GuestGlobal<uint32_t> countdown_ticks{0x626F7C};
inline constexpr GuestGlobal<uint32_t> event_enable{0x626F80};  // byte 0 the EVENTS_ bits, byte 1 device_bits
inline constexpr GuestGlobal<uint8_t> device_bits{0x626F81};    // byte 1
inline constexpr GuestGlobal<uint32_t> movie_notify_queue{0x626F84};
inline constexpr GuestGlobal<uint32_t> main_window{0x633B24};
inline constexpr uint32_t FATAL_EXIT_CODE = 999;
inline constexpr uint32_t BAD_EVENT_TEXT = 0x4C54B7;  // unknown code in a system queue

// event_enable byte 0
inline constexpr uint8_t EVENTS_KEY = 0x01;
inline constexpr uint8_t EVENTS_TICK = 0x04;
inline constexpr uint8_t EVENTS_COUNTDOWN = 0x08;
inline constexpr uint8_t EVENTS_TIME = 0x10;
inline constexpr uint8_t EVENTS_MOVIE_TICKS = 0x20;
inline constexpr uint8_t EVENTS_MOVIE_FRAMES = 0x40;
inline constexpr uint8_t EVENTS_MOVIE = EVENTS_MOVIE_TICKS | EVENTS_MOVIE_FRAMES;
// event_enable byte 1
inline constexpr uint8_t DEVICE_SOUND = 0x01;
inline constexpr uint8_t DEVICE_CD_OPEN = 0x02;
inline constexpr uint8_t DEVICE_CD_MUSIC = 0x04;
inline constexpr uint8_t DEVICE_JOYSTICK_1 = 0x08;
inline constexpr uint8_t DEVICE_JOYSTICK_2 = 0x10;

// --- keyboard and clock ------------------------------------------------------
inline constexpr uint32_t KEY_STATES = 0x6308D8;  // 256 bytes by virtual-key code
inline constexpr uint8_t KEY_DOWN = 0x01;
inline constexpr uint8_t KEY_PRESSED = 0x02;
inline constexpr uint8_t KEY_RELEASED = 0x04;
inline constexpr GuestGlobal<uint32_t> last_tick_time{0x6309D8};
inline constexpr GuestGlobal<uint32_t> clock_timer_flag{0x6309DC};
inline constexpr GuestGlobal<uint32_t> game_clock{0x6309E0};
inline constexpr GuestGlobal<uint32_t> last_timer_time{0x6309E4};
inline constexpr GuestGlobal<uint32_t> tick_period_ms{0x6309E8};
inline constexpr GuestGlobal<uint32_t> timer_period_ms{0x6309F0};
inline constexpr GuestGlobal<uint32_t> joystick_count{0x6309F4};
inline constexpr GuestGlobal<uint32_t> joystick_count_2{0x6309EC};  // the second variant's count


// --- the routines of this group, for the direct calls between its units -------
// Register calls: arguments eax, edx, ebx, ecx; result eax.
GUEST_FUNCTION(sub_00424848, free_and_report);
GUEST_FUNCTION(sub_00424881, input_noop);
GUEST_FUNCTION(sub_004248A2, create_input_ring);  // eax capacity -> al
GUEST_FUNCTION(sub_0042490B, destroy_input_ring);
GUEST_FUNCTION(sub_0042493B, poll_input);
GUEST_FUNCTION(sub_00424B4F, start_tick_timer);  // eax ticks/s, edx timer events/s
GUEST_FUNCTION(sub_00424BA2, stop_tick_timer);
GUEST_FUNCTION(sub_00424BE4, pause_tick_timer);
GUEST_FUNCTION(sub_00424C1C, resume_tick_timer);
GUEST_FUNCTION(sub_00424C5F, enable_joystick1_events);
GUEST_FUNCTION(sub_00424C87, disable_joystick1_events);
GUEST_FUNCTION(sub_00424CAF, enable_joystick2_events);
GUEST_FUNCTION(sub_00424CD7, disable_joystick2_events);
GUEST_FUNCTION(sub_00424CFF, checked_malloc);  // eax size -> eax
GUEST_FUNCTION(sub_00424D37, checked_free);  // eax address of a pointer variable
GUEST_FUNCTION(sub_00424D7B, heap_used_total);  // -> eax
GUEST_FUNCTION(sub_00424DDA, report_file_error);  // stack 1, text, ...; does not return
GUEST_FUNCTION(sub_00424E0D, checked_open);  // eax name, edx access -> eax
GUEST_FUNCTION(sub_00424E68, checked_read);  // eax handle, edx buffer, ebx count -> eax
GUEST_FUNCTION(sub_00424ECA, checked_seek);  // eax handle, edx offset, ebx origin -> eax
GUEST_FUNCTION(sub_00424F2C, checked_close);  // eax handle -> eax 0
GUEST_FUNCTION(sub_0043A13A, movie_playing_bits);  // -> eax
GUEST_FUNCTION(sub_0043A169, system_start);  // eax notifications, edx ring -> al
GUEST_FUNCTION(sub_0043A1CD, system_stop);
GUEST_FUNCTION(sub_0043A210, clear_event_routing);
GUEST_FUNCTION(sub_0043A306, system_request);  // al selector, edx a, ebx b -> eax
GUEST_FUNCTION(sub_0043A64C, pump_messages);  // -> al
GUEST_FUNCTION(sub_0043AB0F, fatal_error_box);  // stack text, code, flag; does not return
GUEST_FUNCTION(sub_0043AB5A, resize_block);  // eax block, edx size -> eax
GUEST_FUNCTION(sub_0043AB96, locate_catalog_entry);  // eax name -> eax index or -1
GUEST_FUNCTION(sub_0043AC08, merge_catalog_entries);  // eax batch, edx count
GUEST_FUNCTION(sub_0043AD40, load_file_catalog);  // eax name
GUEST_FUNCTION(sub_0043AEFC, free_file_catalog);
GUEST_FUNCTION(sub_0043AF27, find_catalog_entry);  // eax name -> eax index or -1
GUEST_FUNCTION(sub_0043AFCD, print_file_catalog);
GUEST_FUNCTION(sub_0043B026, pool_create);  // eax size -> eax
GUEST_FUNCTION(sub_0043B0AC, pool_destroy);  // eax pool
GUEST_FUNCTION(sub_0043B0E2, pool_reset);  // eax pool
GUEST_FUNCTION(sub_0043B111, pool_alloc);  // eax pool, edx n -> eax
GUEST_FUNCTION(sub_0043B192, pool_release);  // eax pool, edx block -> eax
GUEST_FUNCTION(sub_0043B1FD, pool_free_bytes);  // eax pool -> eax
GUEST_FUNCTION(sub_0043B23E, create_event_queue);  // eax capacity -> eax
GUEST_FUNCTION(sub_0043B2E4, destroy_event_queue);  // eax queue
GUEST_FUNCTION(sub_0043B31A, post_event);  // eax queue, dl code, ebx a, ecx b
GUEST_FUNCTION(sub_004406F0, input_reset);
GUEST_FUNCTION(sub_00440720, keyboard_reset);
GUEST_FUNCTION(sub_00440757, poll_keyboard);
GUEST_FUNCTION(sub_00440802, start_clock);  // eax ticks/s, edx timer events/s
GUEST_FUNCTION(sub_0044086F, stop_clock);
GUEST_FUNCTION(sub_00440890, update_clock);
// Joystick records and the CD-music requests.
GUEST_FUNCTION(sub_0044091D, joystick_open);
GUEST_FUNCTION(sub_00440BC2, joystick_open_2);
GUEST_FUNCTION(sub_00440AD3, joystick_poll_1);  // eax index, edx X, ebx Y, ecx POV, [esp+4] buttons; ret 4
GUEST_FUNCTION(sub_00440D3D, joystick_poll_2);  // eax index, edx X, ebx Y, ecx buttons
GUEST_FUNCTION(sub_00440E39, joystick_info);  // eax index, edx u32 out -> eax
GUEST_FUNCTION(sub_00440E97, joystick_info_2);
GUEST_FUNCTION(sub_0043A9B9, video_mode_request);  // eax width, edx height -> eax
GUEST_FUNCTION(sub_0043A9EF, cd_music_play);  // eax tracks
GUEST_FUNCTION(sub_0043AA71, cd_music_stop);
GUEST_FUNCTION(sub_0043AA97, cd_music_loop);
