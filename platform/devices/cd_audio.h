// CD audio for the winmm MCI "cdaudio" device: the tracks of the active game
// disc (its AUDIO tracks) or, without disc images, "(Track NN)" files in a
// folder, played as raw 44,100 Hz 16-bit stereo through the mixer's two CD
// streams (the new track fades in while the previous one fades out).
//
// Thread-safety: the bridges and the disc-change callback run on guest
// threads; the module state is a handful of atomics without a lock of its
// own, and the CD streams are replaced under the mixer lock.
#pragma once

#include <cstdint>

#include "platform/files/guest_files.h"

inline constexpr int32_t CD_MAX_TRACK = 99;
inline constexpr uint32_t CD_TRACK_PATH_SIZE = 1024;

inline constexpr uint32_t MCI_MODE_STOP = 525;
inline constexpr uint32_t MCI_MODE_PLAY = 526;
inline constexpr uint32_t MCI_MODE_PAUSE = 529;

inline constexpr uint32_t MCIERR_INVALID_DEVICE_ID = 257;
inline constexpr uint32_t MCIERR_UNRECOGNIZED_KEYWORD = 259;
inline constexpr uint32_t MCIERR_MISSING_PARAMETER = 273;
inline constexpr uint32_t MCIERR_OUTOFRANGE = 282;

// Finds the tracks: the active disc's (registering the disc-change
// callback), else the track files of the folder.
void discover_cd_tracks();
int32_t cd_track_count();
int32_t cd_current_track();
int32_t cd_disc_number();
// 525, 526 or 529 (see the mode rule in cd_audio.cpp).
uint32_t cd_mode();

// 1 when the track started (also when its file did not open), else 0.
int cd_play_from_track(int32_t track);
// 1 when any of tracks 1..min(count, 99) can play.
int cd_has_audio_tracks();
// Opens `path` (null: stop) at the byte offset for `length` bytes (0: to the
// end) and makes it the current CD stream; the old one fades out.
void cd_play_track(const char* path, uint64_t offset, uint64_t length, int32_t track, int32_t disc);
// The active-disc change callback: stop, and find the tracks again at the
// next command.
void cd_reset_on_disc_change();

// The MCI commands that change the playing state.
void cd_stop();
void cd_pause();
void cd_resume();
// Counts a PLAY that found no audio track; 1 the first time.
int cd_take_no_track_notice();

// Pointer to the later of the last '/' and the last '\', or null.
char* path_basename_ptr(char* path);
// An empty hook called after every MCI command.
void cd_notify_stub(int32_t track, int32_t disc, uint32_t mode);

// Tests: no tracks found, no track current, no track paths, one notice left.
void cd_reset_for_tests();
