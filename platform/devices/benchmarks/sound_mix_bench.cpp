// Mixing cost: a realistic mix of 32 looping buffers of mixed formats (sine
// tones at levels that leave headroom, so that nothing clips) plus a CD
// track, played in real time by the mixer's own thread as the game hears it.
// Before timing, the mixed samples are checked (audible, never clipped);
// the benchmark then reports the whole process's share of one core while
// the mix plays, beside the same process with the mixer putting out
// silence, and the cost of one mixing pass.
#include <benchmark/benchmark.h>

#include <SDL3/SDL.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "platform/devices/cd_audio.h"
#include "platform/devices/cd_stream.h"
#include "platform/devices/dsound.h"
#include "platform/devices/sound_mixer.h"
#include "runtime/cpu/bridges.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/cpu/guest_context.h"
#include "runtime/cpu/lifted.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/startup/image_loader.h"
#include "runtime/writes/host_writes.h"
#include "tests/bench_times.h"

namespace {

constexpr uint32_t SCRATCH = 0x600000;
constexpr uint32_t TRACK_SECONDS = 60;
constexpr double PLAY_SECONDS = 5;
constexpr double BUFFER_PEAK = 1500;  // 32 buffers at their volumes stay below 23,000
constexpr double CD_PEAK = 6000;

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

// A looping buffer holding a sine tone of `hz`.
uint32_t make_buffer(uint32_t ds, uint32_t channels, uint32_t rate, uint32_t bits, uint32_t bytes, double hz) {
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
    const uint32_t frame_bytes = channels * bits / 8;
    for (uint32_t f = 0; f < bytes / frame_bytes; ++f) {
        const double v = BUFFER_PEAK * std::sin(2 * M_PI * hz * f / rate);
        for (uint32_t c = 0; c < channels; ++c) {
            uint8_t* at = p + f * frame_bytes + c * bits / 8;
            if (bits == 8) {
                *at = static_cast<uint8_t>(128 + std::lround(v / 256));
            } else {
                const int16_t s = static_cast<int16_t>(std::lround(v));
                at[0] = static_cast<uint8_t>(s), at[1] = static_cast<uint8_t>(s >> 8);
            }
        }
    }
    return buffer;
}

std::string track_path;

bool start_mix() {
    SDL_setenv_unsafe("TS_MUTE", "1", 1);
    if (!arena_reserve(ARENA_SIZE)) return false;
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
        const uint32_t buffer = make_buffer(ds, f.channels, f.rate, f.bits, 65536, 110.0 + 37.0 * i);
        guest_call(method(buffer, 15), {buffer, static_cast<uint32_t>(-static_cast<int32_t>(i * 50))});
        guest_call(method(buffer, 16), {buffer, static_cast<uint32_t>(static_cast<int32_t>(i * 300) - 4800)});
        guest_call(method(buffer, 12), {buffer, 0, 0, DSBPLAY_LOOPING});
    }

    // The CD track: raw stereo, a slow sweep.
    const char* tmp = SDL_getenv("TMPDIR");
    // A name of this process's own: the suite runs several of these at once.
    track_path = std::string(tmp && *tmp ? tmp : "/tmp") + "/sound_mix_bench_track-" + std::to_string(getpid()) +
                 ".bin";
    std::vector<int16_t> pcm(size_t{MIXER_RATE} * TRACK_SECONDS * 2);
    for (size_t f = 0; f < pcm.size() / 2; ++f) {
        const double t = static_cast<double>(f) / MIXER_RATE;
        pcm[2 * f] = pcm[2 * f + 1] = static_cast<int16_t>(std::lround(CD_PEAK * std::sin(2 * M_PI * (220 + 5 * t) * t)));
    }
    if (host_replace_file(track_path.c_str(), pcm.data(), pcm.size() * 2, 0600) != 0) return false;
    cd_play_track(track_path.c_str(), 0, 0, 1, 0);
    return true;
}

// The mix as the game would hear it: audible, never at full scale, and
// changing from block to block.
bool mix_is_sound() {
    int16_t out[MIXER_BLOCK_FRAMES * 2];
    int peak = 0;
    long long changes = 0;
    int16_t last = 0;
    for (int block = 0; block < 200; ++block) {
        for (int spin = 0; cd_current_buffered_frames() < MIXER_BLOCK_FRAMES && spin < 5000; ++spin) SDL_Delay(1);
        mix_frames(out, MIXER_BLOCK_FRAMES, false);
        for (int16_t s : out) {
            peak = std::max(peak, std::abs(static_cast<int>(s)));
            changes += s != last;
            last = s;
        }
    }
    std::printf("check: peak sample %d of 32767 over 200 blocks\n", peak);
    return peak > 4000 && peak < 32767 && changes > 100000;
}

// CD frames the mixer has taken from the current track.
uint32_t cd_frames_mixed() {
    const int32_t ch = mixer.cd_current.channel.load(std::memory_order_relaxed);
    return ch >= 0 ? cd_channels[ch].read_pos.load(std::memory_order_acquire) : 0;
}

// Plays for PLAY_SECONDS of wall time on the mixer's own thread; the
// process's CPU time over the wall time is its share of one core. While
// audible, the CD frames mixed over the wall time are the mixer's rate,
// which must be the output rate.
void play(benchmark::State& state, bool audible) {
    for (auto _ : state) {
        const uint32_t frames0 = cd_frames_mixed();
        mixer_hold_background_for_tests(!audible);
        const double cpu0 = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
        const uint64_t wall0 = SDL_GetTicksNS();
        SDL_Delay(static_cast<uint32_t>(PLAY_SECONDS * 1000));
        const double wall = (SDL_GetTicksNS() - wall0) / 1e9;
        const double cpu = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
        mixer_hold_background_for_tests(true);
        state.SetIterationTime(wall);
        state.counters["core_share"] = cpu / wall;
        if (!audible) continue;
        const double rate = (cd_frames_mixed() - frames0) / wall;
        state.counters["frames_per_s"] = rate;
        // Within two blocks over the run.
        if (std::fabs(rate - MIXER_RATE) > 2.0 * MIXER_BLOCK_FRAMES / wall)
            state.SkipWithError("the mixer's rate is not the output rate");
    }
}

void mix_one_block(benchmark::State& state) {
    int16_t out[MIXER_BLOCK_FRAMES * 2];
    mixer_hold_background_for_tests(true);
    for (auto _ : state) {
        mix_frames(out, MIXER_BLOCK_FRAMES, false);
        benchmark::DoNotOptimize(out);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("play/32_buffers_and_cd", play, true)
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("play/silence", play, false)
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("mix_frames/1024", mix_one_block)->Unit(benchmark::kMicrosecond);
    // The mix starts, and its check runs, only for a run of some benchmark:
    // never for a listing or a filter that matches none.
    if (plan_benchmarks().runs() && (!start_mix() || !mix_is_sound())) {
        std::fprintf(stderr, "the mix is not sound\n");
        SDL_RemovePath(track_path.c_str());
        return 1;
    }
    TimeKeepingReporter reporter;
    const int status = run_checked(reporter);
    if (!reporter.listed()) {
        const double block = 1e6 * MIXER_BLOCK_FRAMES / MIXER_RATE, block_us = reporter.time("mix_frames/1024");
        if (block_us > 0)
            std::printf("one mixing pass: %.1f us of the block's %.0f us (%.2f%%)\n", block_us, block,
                        100 * block_us / block);
        else
            std::printf("one mixing pass: %s\n", reporter.missing("mix_frames/1024").c_str());
        const double mix = reporter.counter("play/32_buffers_and_cd", "core_share");
        const double quiet = reporter.counter("play/silence", "core_share");
        if (!print_missing_side(reporter, "process share of one core", "play/32_buffers_and_cd", "play/silence"))
            std::printf("process share of one core: mix %.4f (%.2f%%), silence %.4f, ratio %.2f\n", mix, 100 * mix,
                        quiet, quiet > 0 ? mix / quiet : 0.0);
    }
    benchmark::Shutdown();
    if (!track_path.empty()) SDL_RemovePath(track_path.c_str());
    return status;
}
