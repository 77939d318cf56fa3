// The CD-music list and the video-mode request of the system layer. The
// music is a list of up to three CD tracks; every 15th pump pass while it
// plays asks the drive, and a stopped drive gets the next track.
#include "game/platform/platform.h"
#include "game/sound/sound.h"
#include "game/system/system_globals.h"

namespace {
inline constexpr uint32_t CD_MUSIC_TRACKS = 0x626F58;  // three u32 slots
inline constexpr uint32_t CD_MUSIC_SLOTS = 3;
inline constexpr GuestGlobal<uint32_t> cd_music_index{0x626F6C};  // -1 before the first track
inline constexpr GuestGlobal<uint32_t> cd_music_count{0x626F78};
inline constexpr GuestGlobal<uint32_t> cd_poll_counter{0x4A2F8D};  // unaligned
inline constexpr uint32_t CD_POLL_PERIOD = 15;
inline constexpr uint32_t CD_STATUS_STOPPED = 4;

// cd_music_play's frame, below ebp: the track word.
inline constexpr uint32_t PLAY_WORD = 4;
inline constexpr uint32_t PLAY_LOCALS = 4;
}  // namespace

// 0x43A9B9 video_mode_request: eax = width, edx = height; eax = 1 when the
// mode was set, else 0. Preserves ebx, ecx, esi, edi, ebp.
void sub_0043A9B9() {
    LiftedFrame f = lifted_enter(0x43A9B9);
    GuestContext& g = guest();
    if (stack_check(f, 28)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.ebp = g.esp;
    if (call_direct(f, 0x43A9D9, set_video_mode)) return;
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43A9B9, sub_0043A9B9);

// 0x43A9EF cd_music_play: eax = track word, one track a byte in bytes 0..2
// (byte 3 is not read). Stops the drive and replaces the list; the first
// track starts at the next query that finds the drive stopped. The tracks
// of the non-zero bytes fill the slots from 0 in order, so the count always
// covers the slots written. Preserves all but eax.
void sub_0043A9EF() {
    LiftedFrame f = lifted_enter(0x43A9EF);
    GuestContext& g = guest();
    if (stack_check(f, 28)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= PLAY_LOCALS;
    write_u32(g.ebp - PLAY_WORD, g.eax);
    if (call_direct(f, 0x43AA0B, cd_stop)) return;
    cd_music_count.set(0);
    for (uint32_t k = 0; k < CD_MUSIC_SLOTS; ++k) {
        const uint32_t track = (read_u32(g.ebp - PLAY_WORD) >> (8 * k)) & 0xFF;
        if (track == 0) continue;
        write_u32(CD_MUSIC_TRACKS + 4 * cd_music_count.get(), track);
        cd_music_count.set(cd_music_count.get() + 1);
    }
    cd_music_index.set(0xFFFFFFFF);
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43A9EF, sub_0043A9EF);

// 0x43AA71 cd_music_stop: stops the drive; list, count and index stay for
// the next cd_music_play. Preserves all but eax.
void sub_0043AA71() {
    LiftedFrame f = lifted_enter(0x43AA71);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    if (call_direct(f, 0x43AA8A, cd_stop)) return;
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43AA71, sub_0043AA71);

// 0x43AA97 cd_music_loop: the pump's music step. Every 15th call asks the
// drive; a stopped drive gets the next slot, after the last slot the first
// again. An empty list starts nothing. Preserves all but eax.
void sub_0043AA97() {
    LiftedFrame f = lifted_enter(0x43AA97);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    cd_poll_counter.set(cd_poll_counter.get() + 1);
    f.cmp(cd_poll_counter.get(), CD_POLL_PERIOD);
    if (f.cond(COND_B)) goto done;
    cd_poll_counter.set(0);
    if (call_direct(f, 0x43AAC8, cd_status)) return;
    if (g.eax != CD_STATUS_STOPPED) goto done;
    if (cd_music_count.get() == 0) goto done;
    cd_music_index.set(cd_music_index.get() + 1);
    f.cmp(cd_music_index.get(), cd_music_count.get());
    if (f.cond(COND_AE)) cd_music_index.set(0);
    g.eax = read_u32(CD_MUSIC_TRACKS + 4 * cd_music_index.get());
    if (call_direct(f, 0x43AB01, cd_play)) return;
done:
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43AA97, sub_0043AA97);
