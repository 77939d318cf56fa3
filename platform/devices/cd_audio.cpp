// Playing CD tracks: starting and stopping the mixer's CD streams, pause and
// resume, the mode the game polls, and the reset on a disc change.
#include <cstdio>

#include "platform/devices/cd_audio_state.h"
#include "platform/devices/cd_stream.h"
#include "platform/devices/sound_mixer.h"
#include "platform/files/host_beneath.h"
#include "platform/files/host_files.h"

void cd_play_track(const char* path, uint64_t offset, uint64_t length, int32_t track, int32_t disc) {
    mixer_start();
    int32_t channel = -1;
    if (path) {
        // Opened without waiting on a named pipe; only a regular file plays.
        SDL_IOStream* io = stream_from_descriptor(open_file_fd_utf8(path));
        if (io && SDL_SeekIO(io, static_cast<Sint64>(offset), SDL_IO_SEEK_SET) < 0) {
            SDL_CloseIO(io);
            io = nullptr;
        }
        // The file is read ahead here and on the reader thread, never by
        // the mixer.
        if (io) channel = cd_channel_open(io, length ? length : CD_BYTES_TO_END);
        char disc_text[24] = "";
        if (disc != 0) SDL_snprintf(disc_text, sizeof disc_text, " (disc %d)", disc);
        std::fprintf(stderr, "[cd] play track %d%s%s\n", track, disc_text, channel < 0 ? " (cannot open)" : "");
    }
    mixer_lock();
    CdStream& current = mixer.cd_current;
    CdStream& previous = mixer.cd_previous;
    const int32_t playing = current.channel.load(std::memory_order_relaxed);
    if (playing >= 0) {
        // The playing track fades out from where it is; one still fading
        // out is cut.
        const int32_t fading = previous.channel.load(std::memory_order_relaxed);
        if (fading >= 0) cd_channel_retire(fading);
        previous.channel.store(playing, std::memory_order_relaxed);
        previous.level = current.level;
    }
    current.channel.store(channel, std::memory_order_relaxed);
    current.level = 0;
    mixer.cd_paused.store(0, std::memory_order_relaxed);
    mixer_unlock();
}

uint32_t cd_mode() {
    if (cd_audio.current_track.load() == 0) return MCI_MODE_STOP;
    if (cd_audio.paused.load()) return MCI_MODE_PAUSE;
    return cd_stream_active() ? MCI_MODE_PLAY : MCI_MODE_STOP;
}

void cd_stop() {
    cd_play_track(nullptr, 0, 0, 0, 0);
    cd_audio.current_track.store(0);
    cd_audio.paused.store(0);
}

void cd_pause() {
    if (cd_audio.current_track.load() == 0) return;
    cd_set_paused(1);
    cd_audio.paused.store(1);
}

void cd_resume() {
    if (cd_audio.current_track.load() == 0) return;
    cd_set_paused(0);
    cd_audio.paused.store(0);
}

void cd_reset_on_disc_change() {
    cd_stop();
    cd_audio.track_count.store(-1);
}

int cd_take_no_track_notice() { return cd_audio.no_track_notices.fetch_add(1) == 0; }

void cd_notify_stub(int32_t, int32_t, uint32_t) {}
