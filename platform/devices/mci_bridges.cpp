// The winmm MCI bridges for the one "cdaudio" device (device id 1).
#include <SDL3/SDL.h>

#include <cstdio>

#include "platform/devices/cd_audio.h"
#include "runtime/cpu/bridges.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"

namespace {

constexpr uint32_t MCI_OPEN = 0x803;
constexpr uint32_t MCI_CLOSE = 0x804;
constexpr uint32_t MCI_PLAY = 0x806;
constexpr uint32_t MCI_SEEK = 0x807;
constexpr uint32_t MCI_STOP = 0x808;
constexpr uint32_t MCI_PAUSE = 0x809;
constexpr uint32_t MCI_SET = 0x80D;
constexpr uint32_t MCI_STATUS = 0x814;
constexpr uint32_t MCI_RESUME = 0x855;

constexpr uint32_t MCI_FROM = 0x4;
constexpr uint32_t MCI_STATUS_ITEM = 0x100;
constexpr uint32_t MCI_SET_DOOR_OPEN = 0x100;
constexpr uint32_t MCI_OPEN_TYPE = 0x2000;

constexpr uint32_t MCI_STATUS_LENGTH = 1;
constexpr uint32_t MCI_STATUS_POSITION = 2;
constexpr uint32_t MCI_STATUS_NUMBER_OF_TRACKS = 3;
constexpr uint32_t MCI_STATUS_MODE = 4;
constexpr uint32_t MCI_STATUS_MEDIA_PRESENT = 5;
constexpr uint32_t MCI_STATUS_TIME_FORMAT = 6;
constexpr uint32_t MCI_STATUS_READY = 7;
constexpr uint32_t MCI_STATUS_CURRENT_TRACK = 8;

// MCI_OPEN_PARMS, MCI_PLAY_PARMS, MCI_STATUS_PARMS
constexpr uint32_t OPEN_DEVICE_ID = 4;
constexpr uint32_t OPEN_DEVICE_TYPE = 8;
constexpr uint32_t PLAY_FROM = 4;
constexpr uint32_t STATUS_RETURN = 4;
constexpr uint32_t STATUS_ITEM = 8;

constexpr uint32_t CD_DEVICE_ID = 1;

// Pairs an error code with the text that mciGetErrorStringA hands out; a code without a row gets
// the generic message and a zero result.
struct MciErrorText {
    uint32_t code;
    const char* text;
};
constexpr MciErrorText MCI_ERROR_TEXTS[] = {
    {MCIERR_INVALID_DEVICE_ID, "Invalid device ID."},
    {MCIERR_UNRECOGNIZED_KEYWORD, "The driver cannot recognize the specified command parameter."},
    {MCIERR_OUTOFRANGE, "The specified parameter is out of range for the specified command."},
    {MCIERR_MISSING_PARAMETER, "The specified command requires a parameter."},
};

// Accepts an open by device type name, compared without regard to case, and writes the device id
// into the caller's block. On failure the block is left untouched.
uint32_t mci_open(uint32_t flags, uint32_t params) {
    if (!(flags & MCI_OPEN_TYPE)) return MCIERR_UNRECOGNIZED_KEYWORD;
    char type[32];
    // The type field holds a guest address, so the name is copied into host memory before it is
    // compared.
    read_guest_string(read_u32(params + OPEN_DEVICE_TYPE), type, sizeof type);
    if (SDL_strcasecmp(type, "cdaudio") != 0) return MCIERR_UNRECOGNIZED_KEYWORD;
    write_u32(params + OPEN_DEVICE_ID, CD_DEVICE_ID);
    return 0;
}

// Without MCI_FROM the current track is played again, and track 0 then succeeds without playing
// anything. A track that can't be played is an error when the disc has audio tracks; with none at
// all the call still succeeds, so the game carries on in silence.
uint32_t mci_play(uint32_t flags, uint32_t params) {
    int32_t track = cd_current_track();
    // The track is the low byte of the position: 0x00020105 selects track 5, and the minute,
    // second and frame bytes are dropped.
    if (flags & MCI_FROM) track = static_cast<int32_t>(read_u32(params + PLAY_FROM) & 0xFF);  // TMSF track byte
    else if (track == 0) return 0;
    if (cd_play_from_track(track)) return 0;
    if (cd_has_audio_tracks()) return MCIERR_OUTOFRANGE;
    // Asked after the play has failed and the disc has proved to have no audio tracks, so the
    // notice isn't taken by a call that succeeds.
    if (cd_take_no_track_notice())
        std::fprintf(stderr, "[cd] no audio tracks: play track %d and later ones play nothing\n", track);
    return 0;
}

// Lengths and positions are reported as 0, as is an unknown item; the caller gets no error for
// either.
uint32_t status_item(uint32_t item) {
    switch (item) {
    case MCI_STATUS_LENGTH:
    case MCI_STATUS_POSITION:
    case MCI_STATUS_TIME_FORMAT: return 0;
    case MCI_STATUS_NUMBER_OF_TRACKS: return static_cast<uint32_t>(cd_track_count());
    case MCI_STATUS_MODE: return cd_mode();
    case MCI_STATUS_MEDIA_PRESENT:
    case MCI_STATUS_READY: return 1;
    case MCI_STATUS_CURRENT_TRACK: return static_cast<uint32_t>(cd_current_track());
    default: return 0;
    }
}

// Runs one command and returns its MCI error code, 0 for success. Commands with nothing to do here
// also return 0.
uint32_t mci_command(uint32_t message, uint32_t flags, uint32_t params) {
    switch (message) {
    case MCI_OPEN: return mci_open(flags, params);
    case MCI_CLOSE:
    // Closing stops playback just as MCI_STOP does; no open state is kept, so a later play works
    // without a new open.
    case MCI_STOP: cd_stop(); return 0;
    case MCI_PLAY: return mci_play(flags, params);
    // Accepted without moving anything; a start position takes effect through MCI_PLAY with
    // MCI_FROM.
    case MCI_SEEK: return 0;
    case MCI_PAUSE: cd_pause(); return 0;
    case MCI_RESUME: cd_resume(); return 0;
    case MCI_SET:
        if (flags & MCI_SET_DOOR_OPEN) cd_stop();
        return 0;
    case MCI_STATUS:
        // Without this flag the item field isn't meaningful, so the block is neither read nor
        // written.
        if (!(flags & MCI_STATUS_ITEM)) return MCIERR_MISSING_PARAMETER;
        write_u32(params + STATUS_RETURN, status_item(read_u32(params + STATUS_ITEM)));
        return 0;
    default:
        std::fprintf(stderr, "[cd] unhandled MCI command 0x%X flags 0x%X\n", message, flags);
        return 0;
    }
}

}  // namespace

void imp_mciSendCommandA() {
    const uint32_t device = bridge_arg(0), message = bridge_arg(1), flags = bridge_arg(2), params = bridge_arg(3);
    // A count of -1 means the tracks haven't been looked for yet. Discovery has to come before the
    // command, which may ask for the count or play a track.
    if (cd_track_count() == -1) discover_cd_tracks();
    // An error from the command itself is kept; the device check below replaces only a success.
    // MCI_OPEN is exempt because its caller has no device id yet.
    uint32_t result = mci_command(message, flags, params);
    // Carried out all the same: the game only ever opens device 1.
    if (device != CD_DEVICE_ID && message != MCI_OPEN && result == 0) result = MCIERR_INVALID_DEVICE_ID;
    // Sent after the command, so it carries the track and mode that the command left behind.
    cd_notify_stub(cd_current_track(), cd_disc_number(), cd_mode());
    bridge_return(result, 4);
}

// Writes a text for unknown codes too; the return value of 1 or 0 tells the caller whether the
// code was found.
void imp_mciGetErrorStringA() {
    const uint32_t code = bridge_arg(0), text = bridge_arg(1), size = bridge_arg(2);
    const char* message = "Unknown MCI error.";
    uint32_t known = 0;
    for (const MciErrorText& e : MCI_ERROR_TEXTS)
        if (e.code == code) message = e.text, known = 1;
    write_guest_string(text, size, message);
    bridge_return(known, 3);
}
