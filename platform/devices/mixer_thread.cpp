// Starting the mixer: SDL's audio stream on the default playback device, or
// the silent "mixer" thread that mixes on a timer and drops its output.
#include <cstdio>

#include "platform/devices/sound_mixer.h"
#include "runtime/kernel/sync.h"

namespace {

void SDLCALL audio_stream_callback(void*, SDL_AudioStream* stream, int additional_amount, int) {
    while (additional_amount > 0) {
        uint32_t frames = static_cast<uint32_t>(additional_amount + 3) / 4;
        if (frames > MIXER_BLOCK_FRAMES) frames = MIXER_BLOCK_FRAMES;
        mix_frames(mixer.callback_output, frames, true);
        SDL_PutAudioStreamData(stream, mixer.callback_output, static_cast<int>(frames * 4));
        additional_amount -= static_cast<int>(frames * 4);
    }
}

// Sleeps to absolute deadlines one period apart, so a late wake shortens
// the next wait and the long-run rate stays exact; a plain sleep, as the
// game only needs block accuracy. After a stall of more than a second
// (a suspended process) the pace starts again from now instead of bursting.
int silent_mixer_thread(void*) {
    constexpr uint64_t STALL_NS = 1000000000;
    uint64_t deadline = SDL_GetTicksNS();
    for (;;) {
        deadline += SILENT_MIXER_PERIOD_NS;
        const uint64_t now = SDL_GetTicksNS();
        if (now < deadline) SDL_DelayNS(deadline - now);
        else if (now - deadline > STALL_NS) deadline = now;
        mix_frames(mixer.silent_output, MIXER_BLOCK_FRAMES, true);
    }
    return 0;
}

void start_silent_thread() {
    SDL_Thread* thread = SDL_CreateThread(silent_mixer_thread, "mixer", nullptr);
    if (thread) SDL_DetachThread(thread);
    else std::fprintf(stderr, "[dsound] no mixer thread (%s)\n", SDL_GetError());
}

bool env_nonempty(const char* name) {
    const char* v = SDL_getenv(name);
    return v && *v;
}

bool open_audio_device() {
    if (!SDL_InitSubSystem(SDL_INIT_AUDIO)) return false;
    const SDL_AudioSpec spec{SDL_AUDIO_S16LE, 2, static_cast<int>(MIXER_RATE)};
    SDL_AudioStream* stream =
        SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, audio_stream_callback, nullptr);
    if (!stream) return false;
    if (!SDL_ResumeAudioStreamDevice(stream)) {
        SDL_DestroyAudioStream(stream);
        return false;
    }
    return true;
}

}  // namespace

void mixer_start() {
    if (!SDL_ShouldInit(&mixer.start_state)) {
        sync_acquired(&mixer.start_state);
        return;
    }
    mixer.lock.store(SDL_CreateMutex(), std::memory_order_release);
    if (env_nonempty("TS_MUTE") || env_nonempty("TS_HEADLESS")) {
        std::fprintf(stderr, "[dsound] TS_MUTE: mixing silently on a timer (no audio device)\n");
        start_silent_thread();
    } else if (open_audio_device()) {
        std::fprintf(stderr, "[dsound] mixer: SDL audio (%s) %d Hz stereo\n", SDL_GetCurrentAudioDriver(),
                     static_cast<int>(MIXER_RATE));
    } else {
        std::fprintf(stderr, "[dsound] no audio device (%s): mixing silently on a timer\n", SDL_GetError());
        start_silent_thread();
    }
    sync_releasing(&mixer.start_state);
    SDL_SetInitialized(&mixer.start_state, true);
}

bool mixer_started() {
    if (SDL_GetAtomicInt(&mixer.start_state.status) != SDL_INIT_STATUS_INITIALIZED) return false;
    sync_acquired(&mixer.start_state);
    return true;
}
