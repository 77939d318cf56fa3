// The game's sound driver over DirectSound and its CD-audio wrappers
// (register calls: eax, edx, ebx, ecx; result in eax).
//
// The driver owns one device, a primary buffer, up to five effect channels,
// the movie-audio ring and the speech stream, all guest COM objects that the
// DirectSound bridge builds. Each play on a channel gets a sound id: the
// sound's number in bits 0..15, its kind in 16..18, the channel in 19..22
// and a counter in 23..30. The routines run on the guest main thread and
// take no lock.
#pragma once

#include <cstdint>

#include "runtime/cpu/lifted.h"
#include "runtime/kernel/guest_com.h"

// --- the driver's globals ----------------------------------------------------
inline constexpr uint32_t MOVIE_AUDIO_STREAM = 0x633B28;  // SoundChannel
inline constexpr uint32_t SOUND_CHANNELS = 0x633B40;      // 5 SoundChannels
inline constexpr uint32_t SPEECH_STREAM = 0x633BB8;       // SoundChannel
inline constexpr uint32_t SOUND_CHANNEL_MAX = 5;
inline constexpr GuestGlobal<uint32_t> master_volume{0x633BD0};
inline constexpr GuestGlobal<uint32_t> movie_audio_write_block{0x633BD4};
inline constexpr GuestGlobal<uint32_t> sound_channel_count{0x633BD8};
inline constexpr GuestGlobal<uint32_t> sound_max_distance{0x633BDC};
inline constexpr GuestGlobal<uint32_t> sound_device{0x633BE0};
inline constexpr GuestGlobal<uint32_t> movie_audio_start_block{0x633BE4};
inline constexpr GuestGlobal<uint32_t> primary_sound_buffer{0x633BE8};
inline constexpr GuestGlobal<uint32_t> movie_next_frame_time{0x633BEC};
inline constexpr GuestGlobal<uint8_t> sound_enabled{0x633BF0};
inline constexpr GuestGlobal<uint32_t> sound_id_counter{0x4A4620};

// --- SoundChannel (24 bytes) ---------------------------------------------------
inline constexpr uint32_t CHANNEL_BUFFER = 0x00;      // IDirectSoundBuffer object
inline constexpr uint32_t CHANNEL_SOUND_ID = 0x04;
inline constexpr uint32_t CHANNEL_FLAGS = 0x08;       // byte: the descriptor's flags
inline constexpr uint32_t CHANNEL_PAUSED = 0x0C;
inline constexpr uint32_t CHANNEL_END_OFFSET = 0x10;  // bytes the last fill wrote
inline constexpr uint32_t CHANNEL_SOURCE = 0x14;
inline constexpr uint32_t CHANNEL_SIZE = 24;

// The channel a sound id names (it names it only while the record's id is
// the whole id).
inline constexpr uint32_t SOUND_ID_CHANNEL_SHIFT = 19;
inline constexpr uint32_t SOUND_ID_CHANNEL_MASK = 0xF;

// --- SoundDescriptor (20 bytes, on the caller's stack) -----------------------
inline constexpr uint32_t SOUND_KIND = 0x00;    // byte, signed; 1 = from the bank
inline constexpr uint32_t SOUND_NUMBER = 0x04;
inline constexpr uint32_t SOUND_FLAGS = 0x08;   // byte
inline constexpr uint32_t SOUND_SOURCE = 0x0C;  // GameObject
inline constexpr uint32_t SOUND_VOLUME = 0x10;  // i32, 0..127
inline constexpr uint8_t SOUND_KIND_BANK = 1;

inline constexpr uint8_t SOUND_POSITIONAL = 0x01;
inline constexpr uint8_t SOUND_LOOPING = 0x02;
inline constexpr uint8_t SOUND_PRIORITY = 0x04;
inline constexpr uint8_t SOUND_FIXED_VOLUME = 0x08;
inline constexpr uint8_t SOUND_ATTACHED = 0x10;
inline constexpr uint8_t SOUND_LAST_CHANNEL = 0x20;

// The NodeHandle of a GameObject's scene node.
inline constexpr uint32_t OBJECT_NODE = 0x74;

// The WAVE image: the RIFF size, and the samples behind the 44-byte header.
inline constexpr uint32_t WAVE_RIFF_SIZE = 4;
inline constexpr uint32_t WAVE_HEADER_SIZE = 44;

// --- DirectSound as the driver calls it ---------------------------------------
inline constexpr uint32_t DS_CREATE_SOUND_BUFFER = 3;
inline constexpr uint32_t DS_SET_COOPERATIVE_LEVEL = 6;
inline constexpr uint32_t DSB_GET_CURRENT_POSITION = 4;
inline constexpr uint32_t DSB_GET_STATUS = 9;
inline constexpr uint32_t DSB_LOCK = 11;
inline constexpr uint32_t DSB_PLAY = 12;
inline constexpr uint32_t DSB_SET_CURRENT_POSITION = 13;
inline constexpr uint32_t DSB_SET_FORMAT = 14;
inline constexpr uint32_t DSB_SET_VOLUME = 15;
inline constexpr uint32_t DSB_STOP = 18;
inline constexpr uint32_t DSB_UNLOCK = 19;
inline constexpr uint32_t DSB_RESTORE = 20;

inline constexpr uint32_t PLAY_LOOPING = 0x1;
inline constexpr uint32_t STATUS_PLAYING = 0x1;
inline constexpr uint32_t STATUS_LOOPING = 0x4;
inline constexpr uint32_t BUFFER_LOST = 0x88780096;
inline constexpr uint32_t DIRECT_SOUND_CREATE_THUNK = 0x49B2EE;

// A method of a guest COM object, its stdcall arguments already pushed:
// pushes the object and calls through its method table. The method removes
// its arguments; its HRESULT is in eax.
[[nodiscard]] inline bool com_call(LiftedFrame& f, ReturnVa return_va, uint32_t object, uint32_t slot) {
    guest_push32(object);
    return call_indirect(f, return_va, com_method(object, slot));
}

// --- the routines ----------------------------------------------------------------
// The MCI CD-audio wrappers. Each does nothing (cd_status answers 1) while
// no device has been opened; each shows a failing MCI command in a box.
GUEST_FUNCTION(sub_00404278, cd_error_box);  // eax MCI error -> eax the box's answer
GUEST_FUNCTION(sub_004042F1, cd_open);  // -> eax 1 opened, 0 not
GUEST_FUNCTION(sub_00404472, cd_prepare);  // -> eax 4 prepared, 1 not
GUEST_FUNCTION(sub_00404368, cd_close);
GUEST_FUNCTION(sub_00404786, cd_get_track_count);  // -> eax
GUEST_FUNCTION(sub_004043C2, cd_door_open);
GUEST_FUNCTION(sub_0040441A, cd_door_close);
GUEST_FUNCTION(sub_004044FA, cd_play);  // eax track
GUEST_FUNCTION(sub_004045A5, cd_stop);
GUEST_FUNCTION(sub_004045FA, cd_pause);
GUEST_FUNCTION(sub_0040464F, cd_resume);

// Start-up and shutdown.
GUEST_FUNCTION(sub_004463E9, sound_init);              // eax channels -> al
GUEST_FUNCTION(sub_00446EBB, create_primary_buffer);   // -> eax 1 / 0
GUEST_FUNCTION(sub_00446F98, create_channel_buffers);  // eax channels -> eax 1 / 0
GUEST_FUNCTION(sub_00446C87, set_sound_max_distance);  // eax distance
GUEST_FUNCTION(sub_004046A4, cd_status);  // -> eax 0 failed, 1..4 (4: stopped)
GUEST_FUNCTION(sub_0040472C, cd_status_mode);  // cd_status's continuation, a fragment
GUEST_FUNCTION(sub_004464D4, sound_shutdown);
GUEST_FUNCTION(sub_00446492, sound_empty_a);
GUEST_FUNCTION(sub_004464B3, sound_empty_b);
GUEST_FUNCTION(sub_004465C0, sound_shutdown_hook);

// Playing.
GUEST_FUNCTION(sub_00446654, play_sound);         // eax descriptor -> eax id or 0
GUEST_FUNCTION(sub_00446860, play_sound_at);      // eax id, edx descriptor -> eax
GUEST_FUNCTION(sub_004471D8, find_free_channel);  // al flags, edx source, ebx number -> eax
GUEST_FUNCTION(sub_00447413, restart_channel);    // eax channel
GUEST_FUNCTION(sub_00447636, next_sound_id);      // al kind, edx number, ebx channel -> eax

// Channel control.
GUEST_FUNCTION(sub_004467E9, stop_sound);      // eax id
GUEST_FUNCTION(sub_004468F9, stop_channel);    // eax id
GUEST_FUNCTION(sub_00446968, start_channel);   // eax id
GUEST_FUNCTION(sub_00446A09, channel_status);  // eax id -> al 1, 2 or 4
GUEST_FUNCTION(sub_00446AAD, stop_all_sounds);
GUEST_FUNCTION(sub_00446B5D, pause_all_sounds);
GUEST_FUNCTION(sub_00446BB2, resume_all_sounds);
GUEST_FUNCTION(sub_00446C07, sound_update);
GUEST_FUNCTION(sub_0044659B, sound_empty_c);  // eax, edx

// Volume.
GUEST_FUNCTION(sub_004465E1, set_master_volume);      // eax volume
GUEST_FUNCTION(sub_00447390, sound_position_update);  // eax channel, edx descriptor -> eax
GUEST_FUNCTION(sub_004477D9, sound_attenuation);      // eax channel, edx source -> eax
GUEST_FUNCTION(sub_004476F4, apply_channel_volume);   // eax channel, edx volume
GUEST_FUNCTION(sub_0044768F, volume_to_db);           // eax volume -> eax
GUEST_FUNCTION(sub_0044776B, set_channel_volume);     // eax channel, edx pan

// Streams.
GUEST_FUNCTION(sub_00446CB3, movie_audio_start);
GUEST_FUNCTION(sub_00446D0D, movie_audio_queue);  // eax samples, ebx bytes
GUEST_FUNCTION(sub_00446D79, movie_audio_play);
GUEST_FUNCTION(sub_00446DC5, movie_audio_stop);
GUEST_FUNCTION(sub_00446E01, speech_play);  // eax WAVE image
GUEST_FUNCTION(sub_00446E79, speech_stop);
GUEST_FUNCTION(sub_00447457, copy_wave_to_buffer);  // eax channel, edx image -> eax
GUEST_FUNCTION(sub_004474AD, stream_fill);  // eax channel, edx source, ebx bytes, ecx offset -> eax
