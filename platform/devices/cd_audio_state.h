// The CD-audio module state shared by the track finder and the player.
// Guest threads only (the bridges and the disc-change callback).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/devices/cd_audio.h"

struct CdAudioState {
    std::atomic<int32_t> track_count{-1};
    std::atomic<int32_t> disc_number{0};
    std::atomic<const DiscImage*> disc{nullptr};  // disc mode: the image the tracks came from
    std::atomic<int32_t> current_track{0};
    std::atomic<uint32_t> paused{0};
    std::atomic<int32_t> no_track_notices{0};
};
extern CdAudioState cd_audio;
