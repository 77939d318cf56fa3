// Movie open with its family set-ups, stepping, frame pacing, stream
// read-ahead and close.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/movie/movie.h"
#include "game/movie/mvx6/mvx6.h"
#include "game/movie/decoders.h"
#include "game/movie/player/player.h"
#include "game/sound/sound.h"
#include "game/system/system_globals.h"

namespace {
inline constexpr uint32_t KEPT = SAVE_EBX_TO_EBP;
inline constexpr uint32_t KEPT_FRAME = 24;
inline constexpr uint32_t PREFILLS = 24;
inline constexpr uint32_t OPEN_PEEK = MOVIE_HEADER_SIZE + 4;
// The MVX4 decoder holds a frame in one 64 KB buffer and its write-out
// needs two rows and four pixels.
inline constexpr uint64_t MVX4_FRAME_ROOM = 65536;

uint32_t magic_of(const char (&code)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) | static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24;
}

struct Family {
    char magic[5];
    LiftedFn init;
    uint32_t plain, with_sound;
    ReturnVa init_return;
};
// In the order the open compares them.
const Family FAMILIES[] = {
    {"MVX4", movie_init_mvx4, MOVIE_TYPE_MVX4, MOVIE_TYPE_MVX4, 0x408694},
    {"UBB2", movie_init_mvx5, MOVIE_TYPE_MVX5, MOVIE_TYPE_MVX5, 0x4086B1},
    {"MVX6", movie_init_mvx6, MOVIE_TYPE_MVX6, MOVIE_TYPE_MVX6, 0x4086CE},
    {"MVS4", movie_init_mvx4, MOVIE_TYPE_MVX4, MOVIE_TYPE_MVX4 | MOVIE_TYPE_SOUND, 0x4086EB},
    {"UBS2", movie_init_mvx5, MOVIE_TYPE_MVX5, MOVIE_TYPE_MVX5 | MOVIE_TYPE_SOUND, 0x408725},
    {"MVS6", movie_init_mvx6, MOVIE_TYPE_MVX6, MOVIE_TYPE_MVX6 | MOVIE_TYPE_SOUND, 0x40875F},
};
}  // namespace

// 0x4085DC movie_open: eax = file name; returns eax = 2 (its sound plays),
// 1 (without sound) or 0 (not opened). A movie still open is closed first;
// the header's exact magic picks the family. Preserves all but eax.
void sub_004085DC() {
    LiftedFrame f = lifted_enter(0x4085DC);
    GuestContext& g = guest();
    if (stack_check(f, KEPT_FRAME)) return;
    guest_push_registers(KEPT);
    g.esi = g.eax;  // name
    if (movie_type.get() != 0) {
        if (call_direct(f, 0x4085F4, movie_close)) return;
    }
    movie_type.set(0);
    g.eax = application_pool.get();
    if (call_direct(f, 0x408604, pool_reset)) return;
    player_stream.set(movie_stream.get());
    g.eax = player_stream.get();
    g.edx = g.esi;
    if (call_direct(f, 0x408617, movie_stream_open)) return;
    if ((g.eax & 0xFF) == 0) {
        g.eax = 0;
        goto done;
    }
    for (g.edi = 0; g.edi < PREFILLS; ++g.edi) {
        g.eax = player_stream.get();
        if (call_direct(f, 0x40862C, movie_stream_fill)) return;
    }
    g.eax = player_stream.get();
    g.edx = OPEN_PEEK;
    if (call_direct(f, 0x408642, movie_stream_peek)) return;
    if (g.eax == 0) goto done;
    g.edi = g.eax;
    g.eax = MOVIE_HEADER;
    g.edx = g.edi;
    g.ebx = MOVIE_HEADER_SIZE;
    if (call_direct(f, 0x40865A, crt_memcpy)) return;
    g.eax = movie_block_header.va;
    g.edx = g.edi + MOVIE_HEADER_SIZE;
    g.ebx = 4;
    if (call_direct(f, 0x40866C, crt_memcpy)) return;
    g.eax = player_stream.get();
    if (call_direct(f, 0x408677, movie_stream_advance)) return;
    for (const Family& family : FAMILIES) {
        if (read_u32(MOVIE_HEADER + MH_MAGIC) != magic_of(family.magic)) continue;
        if (call_direct(f, family.init_return, family.init)) return;
        if ((g.eax & 0xFF) != 0) movie_type.set(sound_enabled.get() != 0 ? family.with_sound : family.plain);
        break;
    }
    movie_sound_slot.set(0);
    if (movie_type.get() & MOVIE_TYPE_SOUND) {
        g.eax = 2;
    } else {
        g.eax = (movie_type.get() & 7) != 0 ? 1 : 0;
    }
done:
    guest_pop_registers(KEPT);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4085DC, sub_004085DC);

// 0x4088FD movie_init_mvx4: returns al = 1 with the decoder set up and the
// frame count taken. A frame the decoder's 64 KB buffers cannot hold (or
// one too small for its write-out) answers al = 0 instead of overrunning
// them. Preserves all but eax.
void sub_004088FD() {
    LiftedFrame f = lifted_enter(0x4088FD);
    GuestContext& g = guest();
    if (stack_check(f, 0)) return;
    const uint64_t width = read_u16(MOVIE_HEADER + MH_WIDTH);
    const uint64_t height = read_u16(MOVIE_HEADER + MH_HEIGHT);
    if (width * height > MVX4_FRAME_ROOM || height < 2 || width * height < 4) {
        g.eax = 0;
        lifted_return(f);
        return;
    }
    g.eax = MOVIE_HEADER;
    if (call_direct(f, 0x408907, mvx4_decoder_init)) return;
    movie_frames_left.set(movie_frame_count.get());
    g.eax = 1;
    lifted_return(f);
}
LIFTED_FUNCTION(0x4088FD, sub_004088FD);

// 0x408B0D movie_init_mvx5: al = 1 once the decoder has its buffers, else 0.
void sub_00408B0D() {
    LiftedFrame f = lifted_enter(0x408B0D);
    GuestContext& g = guest();
    if (stack_check(f, 0)) return;
    if (call_direct(f, 0x408B19, mvx5_decoder_init)) return;
    if (g.eax != 0) {
        movie_frames_left.set(movie_frame_count.get());
        g.eax = 1;
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x408B0D, sub_00408B0D);

// 0x408D99 movie_init_mvx6: builds the codec's tables on the first MVX6
// open of the run, then sets the decoder up; al = 1 once it has its frames.
void sub_00408D99() {
    LiftedFrame f = lifted_enter(0x408D99);
    GuestContext& g = guest();
    if (stack_check(f, 0)) return;
    if (mvx6_tables_pending.get() != 0) {
        if (call_direct(f, 0x408DA7, mvx6_init_rgb565)) return;
        mvx6_tables_pending.set(0);
    }
    if (call_direct(f, 0x408DB6, mvx6_decoder_init)) return;
    if (g.eax != 0) {
        movie_frames_left.set(movie_frame_count.get());
        g.eax = 1;
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x408D99, sub_00408D99);

// 0x408816 movie_step: plays one frame of the open movie with its family's
// player. Preserves all but eax.
void sub_00408816() {
    LiftedFrame f = lifted_enter(0x408816);
    GuestContext& g = guest();
    if (stack_check(f, 0)) return;
    movie_subtitle_ready.set(0);
    g.eax = movie_type.get() & 7;
    switch (g.eax) {
        case MOVIE_TYPE_MVX4:
            if (call_direct(f, 0x408835, movie_step_mvx4)) return;
            break;
        case MOVIE_TYPE_MVX5:
            if (call_direct(f, 0x408844, movie_step_mvx5)) return;
            break;
        case MOVIE_TYPE_MVX6:
            if (call_direct(f, 0x408853, movie_step_mvx6)) return;
            break;
        default:
            break;
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x408816, sub_00408816);

// 0x40887B movie_close: family decoder, movie sound, stream, then the type
// word; with no family open only the type word. Preserves all but eax.
void sub_0040887B() {
    LiftedFrame f = lifted_enter(0x40887B);
    GuestContext& g = guest();
    if (stack_check(f, KEPT_FRAME)) return;
    guest_push_registers(KEPT);
    switch (movie_type.get() & 7) {
        case MOVIE_TYPE_MVX4:
            if (call_direct(f, 0x408898, movie_close_mvx4)) return;
            break;
        case MOVIE_TYPE_MVX5:
            if (call_direct(f, 0x4088A2, movie_close_mvx5)) return;
            break;
        case MOVIE_TYPE_MVX6:
            if (call_direct(f, 0x4088AC, movie_close_mvx6)) return;
            break;
        default:
            goto clear;
    }
    if (call_direct(f, 0x4088B1, movie_audio_stop)) return;
    g.eax = player_stream.get();
    if (call_direct(f, 0x4088BB, movie_stream_close)) return;
clear:
    movie_type.set(0);
    guest_pop_registers(KEPT);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40887B, sub_0040887B);

namespace {
void close_family(uint32_t va, uint32_t frame, LiftedFn decoder_close) {
    LiftedFrame f = lifted_enter(va);
    if (stack_check_frame(f, frame)) return;
    guest_push_registers(KEPT);
    if (call_direct(f, ReturnVa::at(va + 0x0C), decoder_close)) return;
    guest_pop_registers(KEPT);
    lifted_return(f);
}
}  // namespace

// 0x408AE7, 0x408D73, 0x408FF4: each family's decoder close.
void sub_00408AE7() { close_family(0x408AE7, LIFTED_FRAME(KEPT_FRAME), mvx4_decoder_close); }
LIFTED_FUNCTION(0x408AE7, sub_00408AE7);
void sub_00408D73() { close_family(0x408D73, LIFTED_FRAME(KEPT_FRAME), mvx5_decoder_close); }
LIFTED_FUNCTION(0x408D73, sub_00408D73);
void sub_00408FF4() { close_family(0x408FF4, LIFTED_FRAME(KEPT_FRAME), mvx6_decoder_close); }
LIFTED_FUNCTION(0x408FF4, sub_00408FF4);

// 0x40910A movie_frame_due: al = 1 when the clock is more than 13 ticks
// from the reference on either side (the reference then moves 13 on), and
// at once before the first image.
void sub_0040910A() {
    LiftedFrame f = lifted_enter(0x40910A);
    GuestContext& g = guest();
    if (stack_check(f, 0)) return;
    g.eax = movie_frames_left.get();
    if (g.eax == movie_frame_count.get()) {
        g.eax = (g.eax & 0xFFFFFF00u) | 1;
        lifted_return(f);
        return;
    }
    const uint32_t c = game_clock.get(), n = movie_next_frame_time.get();
    const uint32_t d = static_cast<int32_t>(c) >= static_cast<int32_t>(n) ? c - n : n - c;
    g.eax = d & 0xFFFFFF00u;
    if (static_cast<int32_t>(d) > static_cast<int32_t>(MOVIE_FRAME_TICKS)) {
        movie_next_frame_time.set(n + MOVIE_FRAME_TICKS);
        g.eax |= 1;
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x40910A, sub_0040910A);

// 0x409184 movie_pump_stream: lets the open movie's stream read ahead.
void sub_00409184() {
    LiftedFrame f = lifted_enter(0x409184);
    GuestContext& g = guest();
    if (stack_check(f, KEPT_FRAME)) return;
    if ((movie_type.get() & 7) == 0) {
        lifted_return(f);
        return;
    }
    guest_push_registers(KEPT);
    g.eax = player_stream.get();
    if (call_direct(f, 0x4091A0, movie_stream_fill)) return;
    guest_pop_registers(KEPT);
    lifted_return(f);
}
LIFTED_FUNCTION(0x409184, sub_00409184);

// 0x45C2A0 / 0x45C2B0: every fixed table of the MVX6 codec, with RGB565 or
// RGB555 colour tables. Preserve all but eax.
void sub_0045C2A0() {
    LiftedFrame f = lifted_enter(0x45C2A0);
    if (call_direct(f, 0x45C2A5, mvx6_build_tables)) return;
    if (call_direct(f, 0x45C2AA, mvx6_build_rgb565_tables)) return;
    if (call_direct(f, 0x45C2AF, mvx6_build_motion_tables)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(0x45C2A0, sub_0045C2A0);
void sub_0045C2B0() {
    LiftedFrame f = lifted_enter(0x45C2B0);
    if (call_direct(f, 0x45C2B5, mvx6_build_tables)) return;
    if (call_direct(f, 0x45C2BA, mvx6_build_rgb555_tables)) return;
    if (call_direct(f, 0x45C2BF, mvx6_build_motion_tables)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(0x45C2B0, sub_0045C2B0);
