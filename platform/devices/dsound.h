// DirectSound emulation: the guest's IDirectSound and IDirectSoundBuffer
// objects, built in guest memory with method tables of host-callback handles,
// over the 32 buffer slots of the mixer.
//
// Every method is a host callback with the bridge convention: stdcall
// arguments on the guest stack (`this` first), result in eax, frame removed.
// Thread-safety: any guest thread; the slots are touched under the mixer lock
// (volume, pan, frequency override and AddRef are atomic stores), and guest
// memory is allocated and released outside it.
#pragma once

#include <cstdint>

inline constexpr uint32_t DS_OK = 0;
inline constexpr uint32_t DSERR_INVALIDCALL = 0x88780032;
inline constexpr uint32_t DSERR_NODRIVER = 0x88780078;
inline constexpr uint32_t DSERR_ALREADYINITIALIZED = 0x88780082;
inline constexpr uint32_t DSERR_OUTOFMEMORY = 0x8007000E;
inline constexpr uint32_t DSERR_INVALIDPARAM = 0x80070057;  // the same code as E_INVALIDARG
// The sample rates a buffer may have, from its format or SetFrequency.
inline constexpr uint32_t DSBFREQUENCY_MIN = 100;
inline constexpr uint32_t DSBFREQUENCY_MAX = 100000;
inline constexpr uint32_t E_NOINTERFACE = 0x80004002;
inline constexpr uint32_t E_INVALIDARG = 0x80070057;

inline constexpr uint32_t DSBCAPS_PRIMARYBUFFER = 0x1;
inline constexpr uint32_t DSBPLAY_LOOPING = 0x1;
inline constexpr uint32_t DSBLOCK_FROMWRITECURSOR = 0x1;
inline constexpr uint32_t DSBLOCK_ENTIREBUFFER = 0x2;
inline constexpr uint32_t DSBSTATUS_PLAYING = 0x1;
inline constexpr uint32_t DSBSTATUS_LOOPING = 0x4;
inline constexpr uint32_t DSSPEAKER_STEREO = 4;

inline constexpr uint32_t IDIRECTSOUND_METHODS = 11;
inline constexpr uint32_t IDIRECTSOUNDBUFFER_METHODS = 21;

// The game's streaming routine: its Unlock return point and the local that
// holds how much of the locked 8-bit region it filled.
inline constexpr uint32_t STREAM_FILL_UNLOCK_RETURN = 0x447619;
inline constexpr uint32_t STREAM_FILL_FILLED_LOCAL = 40;  // [ebp - 40]

// Guest object layout (8 bytes).
inline constexpr uint32_t DSOBJ_METHODS = 0;
inline constexpr uint32_t DSOBJ_SLOT = 4;

// Guest address of the method tables, 0 until the first DirectSoundCreate.
uint32_t dsound_method_table();
uint32_t dsound_buffer_method_table();

// Slot of a buffer object, or -1 when it names no live slot. Caller holds
// the mixer lock.
int32_t sound_buffer_from_guest(uint32_t object);
// Reads a guest WAVEFORMATEX into the slot (nothing for address 0). Caller
// holds the mixer lock.
bool set_buffer_format(uint32_t slot, uint32_t wave_format);

// The IDirectSound methods (dsound_objects.cpp) and the buffer methods
// (dsound_buffer.cpp), in table order.
void com_query_interface();
void com_add_ref();
void com_release();
void ds_create_sound_buffer();
void ds_get_caps();
void ds_duplicate_sound_buffer();
void ds_set_cooperative_level();
void ds_compact();
void ds_get_speaker_config();
void ds_set_speaker_config();
void ds_initialize();
void dsb_get_caps();
void dsb_get_current_position();
void dsb_get_format();
void dsb_get_volume();
void dsb_get_pan();
void dsb_get_frequency();
void dsb_get_status();
void dsb_initialize();
void dsb_lock();
void dsb_play();
void dsb_set_current_position();
void dsb_set_format();
void dsb_set_volume();
void dsb_set_pan();
void dsb_set_frequency();
void dsb_stop();
void dsb_unlock();
void dsb_restore();

// Tests: forget the method tables' guest memory (the arena is reset under
// them); the same handles are written again at the next DirectSoundCreate.
void dsound_reset_for_tests();
