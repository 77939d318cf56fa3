// Mixing cost: 32 playing buffers of mixed formats plus a CD track, for 60
// seconds of output, mixed as fast as the CD reader keeps up. Prints the
// CPU time of the mixing calls (and of the whole process, the CD reader
// included) as a fraction of the 60 seconds of audio.
#include <SDL3/SDL.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "platform/devices/cd_audio.h"
#include "platform/devices/cd_stream.h"
#include "platform/devices/dsound.h"
#include "platform/devices/sound_mixer.h"
#include "runtime/arena.h"
#include "runtime/bridges.h"
#include "runtime/dispatch.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "runtime/image_loader.h"
#include "runtime/lifted.h"

namespace {

constexpr uint32_t SCRATCH = 0x600000;
constexpr uint32_t SECONDS = 60;

double cpu_seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Calls a bridge or method as the guest would: arguments, then the return address.
uint32_t guest_call(LiftedFn fn, std::vector<uint32_t> args) {
    GuestContext& g = guest();
    for (size_t i = args.size(); i > 0; --i) guest_push32(args[i - 1]);
    guest_push32(DUMMY_RETURN_ADDRESS);
    fn();
    return g.eax;
}

LiftedFn method(uint32_t object, uint32_t index) {
    return lookup_host_callback(read_u32(read_u32(object) + 4 * index));
}

uint32_t make_buffer(uint32_t ds, uint32_t channels, uint32_t rate, uint32_t bits, uint32_t bytes) {
    const uint32_t desc = SCRATCH + 0x100, wfx = SCRATCH + 0x140, out = SCRATCH;
    write_u32(desc + 4, 0);
    write_u32(desc + 8, bytes);
    write_u32(desc + 16, wfx);
    write_u16(wfx + 2, static_cast<uint16_t>(channels));
    write_u32(wfx + 4, rate);
    write_u16(wfx + 14, static_cast<uint16_t>(bits));
    guest_call(method(ds, 3), {ds, desc, out, 0});
    const uint32_t buffer = read_u32(out);
    guest_call(method(buffer, 11), {buffer, 0, 0, out, out + 4, 0, 0, DSBLOCK_ENTIREBUFFER});
    uint8_t* p = guest_ptr(read_u32(out));
    for (uint32_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(i * 37 + (i >> 8));
    return buffer;
}

}  // namespace

int main() {
    SDL_setenv_unsafe("TS_MUTE", "1", 1);
    if (!arena_reserve(ARENA_SIZE)) return 1;
    init_main_thread();
    lifted_table_finalize();
    arena_commit(SCRATCH, 0x10000);
    mixer_hold_background_for_tests(true);

    guest_call(imp_DirectSoundCreate, {0, SCRATCH, 0});
    const uint32_t ds = read_u32(SCRATCH);
    struct Format {
        uint32_t channels, rate, bits;
    } formats[] = {{2, 22050, 16}, {1, 11025, 8}, {2, 44100, 16}, {1, 48000, 16}};
    for (uint32_t i = 0; i < MIXER_SLOTS; ++i) {
        const Format& f = formats[i % 4];
        const uint32_t buffer = make_buffer(ds, f.channels, f.rate, f.bits, 65536);
        guest_call(method(buffer, 15), {buffer, static_cast<uint32_t>(-static_cast<int32_t>(i * 50))});
        guest_call(method(buffer, 16), {buffer, static_cast<uint32_t>(static_cast<int32_t>(i * 300) - 4800)});
        guest_call(method(buffer, 12), {buffer, 0, 0, DSBPLAY_LOOPING});
    }

    // The CD track: 60 seconds of raw stereo.
    const char* tmp = SDL_getenv("TMPDIR");
    const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/sound_mix_bench_track.bin";
    {
        std::vector<int16_t> pcm(size_t{MIXER_RATE} * SECONDS * 2);
        for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(i * 13);
        SDL_SaveFile(path.c_str(), pcm.data(), pcm.size() * 2);
    }
    cd_play_track(path.c_str(), 0, 0, 1, 0);

    const uint32_t blocks = MIXER_RATE * SECONDS / MIXER_BLOCK_FRAMES;
    int16_t out[MIXER_BLOCK_FRAMES * 2];
    double mixing = 0;
    uint32_t underruns = 0;
    const double process_start = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
    const uint64_t wall_start = SDL_GetTicksNS();
    for (uint32_t i = 0; i < blocks; ++i) {
        // Wait for the reader as the audio callback would (by time passing).
        for (int spin = 0; cd_current_buffered_frames() < MIXER_BLOCK_FRAMES && cd_stream_active() && spin < 5000;
             ++spin) {
            if (spin == 0) ++underruns;
            SDL_Delay(1);
        }
        const double t0 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
        mix_frames(out, MIXER_BLOCK_FRAMES, false);
        mixing += cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - t0;
    }
    const double process = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - process_start;
    const double wall = (SDL_GetTicksNS() - wall_start) / 1e9;
    SDL_RemovePath(path.c_str());

    const double audio = static_cast<double>(blocks) * MIXER_BLOCK_FRAMES / MIXER_RATE;
    std::printf("mixed %.1f s of audio (32 buffers + CD) in %.3f s wall\n", audio, wall);
    std::printf("mixing CPU: %.4f s = %.5f of real time\n", mixing, mixing / audio);
    std::printf("process CPU (CD reader included): %.4f s = %.5f of real time\n", process, process / audio);
    std::printf("waits for the CD reader: %u\n", underruns);
    return 0;
}
