// Streamed sound: the movie-audio ring of 30 blocks of 5880 bytes (two
// seconds of 16-bit stereo at 22,050 Hz), the speech buffer that holds one
// spoken line, and stream_fill, the one routine that writes samples into a
// buffer: lock, clear what a shorter fill leaves of a longer one, copy,
// unlock.
//
// The host's Unlock knows stream_fill by its return address and reads the
// byte count from the frame slot [ebp-0x28], to turn the cleared tail of
// the 8-bit speech buffer into silence (0x80): the frame below is part of
// that contract.
#include "game/crt/crt.h"
#include "game/sound/sound.h"
#include "game/system/system_globals.h"

namespace {
inline constexpr uint32_t MOVIE_RING_BLOCKS = 30;

// stream_fill's frame below ebp.
inline constexpr uint32_t LOCAL_COUNT = 0x28;  // read by the host's Unlock
inline constexpr uint32_t LOCAL_REGION1 = 0x24;
inline constexpr uint32_t LOCAL_LENGTH1 = 0x20;
inline constexpr uint32_t LOCAL_REGION2 = 0x1C;
inline constexpr uint32_t LOCAL_LENGTH2 = 0x18;
inline constexpr uint32_t LOCAL_LOCK_LENGTH = 0x14;
inline constexpr uint32_t LOCAL_OFFSET = 0x10;
inline constexpr uint32_t LOCAL_SOURCE = 0x0C;
inline constexpr uint32_t FILL_LOCALS = 0x28;

// Lock(buffer, offset, lock length, the four region slots, flags 0).
[[nodiscard]] bool lock_range(LiftedFrame& f, ReturnVa return_va) {
    GuestContext& g = guest();
    guest_push32(0);
    guest_push32(g.ebp - LOCAL_LENGTH2);
    guest_push32(g.ebp - LOCAL_REGION2);
    guest_push32(g.ebp - LOCAL_LENGTH1);
    guest_push32(g.ebp - LOCAL_REGION1);
    guest_push32(read_u32(g.ebp - LOCAL_LOCK_LENGTH));
    guest_push32(read_u32(g.ebp - LOCAL_OFFSET));
    return com_call(f, return_va, read_u32(g.esi + CHANNEL_BUFFER), DSB_LOCK);
}

// A register call of memset or memcpy: eax, edx, ebx.
[[nodiscard]] bool block_call(LiftedFrame& f, ReturnVa return_va, LiftedFn fn, uint32_t dest, uint32_t edx,
                              uint32_t count) {
    GuestContext& g = guest();
    g.eax = dest;
    g.edx = edx;
    g.ebx = count;
    return call_direct(f, return_va, fn);
}
}  // namespace

// 0x4474AD stream_fill: eax = SoundChannel or stream record, edx = source,
// ebx = byte count, ecx = byte offset in the buffer. eax = 1 when the data
// was written and unlocked, 0 when the lock failed (end_offset 0) or the
// unlock did. A rest that does not fit the second region is dropped;
// end_offset takes the whole count. Preserves esi, edi, ebp.
void sub_004474AD() {
    LiftedFrame f = lifted_enter(0x4474AD);
    GuestContext& g = guest();
    if (stack_check(f, 64)) return;
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.ebp = g.esp;
    g.esp -= FILL_LOCALS;
    g.esi = g.eax;
    write_u32(g.ebp - LOCAL_COUNT, g.ebx);
    write_u32(g.ebp - LOCAL_OFFSET, g.ecx);
    write_u32(g.ebp - LOCAL_SOURCE, g.edx);
    f.cmp(g.ebx, read_u32(g.esi + CHANNEL_END_OFFSET));
    write_u32(g.ebp - LOCAL_LOCK_LENGTH, f.cond(COND_A) ? g.ebx : read_u32(g.esi + CHANNEL_END_OFFSET));
    write_u32(g.esi + CHANNEL_END_OFFSET, 0);

    if (lock_range(f, 0x447519)) return;
    f.cmp(g.eax, BUFFER_LOST);
    if (f.cond(COND_E)) {
        if (com_call(f, 0x44752E, read_u32(g.esi + CHANNEL_BUFFER), DSB_RESTORE)) return;
        if (lock_range(f, 0x447560)) return;
    }
    f.test(g.eax, g.eax);
    if (!f.cond(COND_E)) {
        g.eax = 0;
        goto done;
    }

    // A shorter fill than the last one: the whole locked range is cleared.
    f.cmp(read_u32(g.ebp - LOCAL_COUNT), read_u32(g.ebp - LOCAL_LOCK_LENGTH));
    if (f.cond(COND_B)) {
        if (block_call(f, 0x447586, crt_memset, read_u32(g.ebp - LOCAL_REGION1), 0, read_u32(g.ebp - LOCAL_LENGTH1)))
            return;
        if (read_u32(g.ebp - LOCAL_REGION2) != 0)
            if (block_call(f, 0x44759D, crt_memset, read_u32(g.ebp - LOCAL_REGION2), 0,
                           read_u32(g.ebp - LOCAL_LENGTH2)))
                return;
    }

    f.cmp(read_u32(g.ebp - LOCAL_COUNT), read_u32(g.ebp - LOCAL_LENGTH1));
    if (f.cond(COND_BE)) {
        if (block_call(f, 0x4475B5, crt_memcpy, read_u32(g.ebp - LOCAL_REGION1), read_u32(g.ebp - LOCAL_SOURCE),
                       read_u32(g.ebp - LOCAL_COUNT)))
            return;
    } else {
        if (block_call(f, 0x4475C8, crt_memcpy, read_u32(g.ebp - LOCAL_REGION1), read_u32(g.ebp - LOCAL_SOURCE),
                       read_u32(g.ebp - LOCAL_LENGTH1)))
            return;
        g.edi = read_u32(g.ebp - LOCAL_COUNT) - read_u32(g.ebp - LOCAL_LENGTH1);  // the rest
        if (read_u32(g.ebp - LOCAL_REGION2) != 0) {
            f.cmp(g.edi, read_u32(g.ebp - LOCAL_LENGTH2));
            if (f.cond(COND_BE))
                if (block_call(f, 0x4475EE, crt_memcpy, read_u32(g.ebp - LOCAL_REGION2),
                               read_u32(g.ebp - LOCAL_SOURCE) + read_u32(g.ebp - LOCAL_LENGTH1), g.edi))
                    return;
        }
    }
    write_u32(g.esi + CHANNEL_END_OFFSET, read_u32(g.ebp - LOCAL_COUNT));

    guest_push32(read_u32(g.ebp - LOCAL_LENGTH2));
    guest_push32(read_u32(g.ebp - LOCAL_REGION2));
    guest_push32(read_u32(g.ebp - LOCAL_LENGTH1));
    guest_push32(read_u32(g.ebp - LOCAL_REGION1));
    if (com_call(f, 0x447619, read_u32(g.esi + CHANNEL_BUFFER), DSB_UNLOCK)) return;
    f.test(g.eax, g.eax);
    g.eax = f.cond(COND_E) ? 1 : 0;
done:
    g.esp = g.ebp;
    guest_pop_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4474AD, sub_004474AD);

// 0x447457 copy_wave_to_buffer: eax = SoundChannel or stream record, edx =
// WAVE image. Copies RIFF size - 44 sample bytes from byte 44 to the
// buffer's start; eax = stream_fill's result. A RIFF size below 44 counts
// as 44 (no samples): it would wrap to a count of about 4 GiB. Preserves
// ebx, ecx, esi, edi, ebp.
void sub_00447457() {
    LiftedFrame f = lifted_enter(0x447457);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX);
    g.ebx = read_u32(g.edx + WAVE_RIFF_SIZE);
    f.cmp(g.ebx, WAVE_HEADER_SIZE);
    if (f.cond(COND_B)) g.ebx = WAVE_HEADER_SIZE;
    g.ebx -= WAVE_HEADER_SIZE;
    g.edx += WAVE_HEADER_SIZE;
    g.ecx = 0;
    if (call_direct(f, 0x4474A4, stream_fill)) return;
    guest_pop_registers(SAVE_EBX | SAVE_ECX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x447457, sub_00447457);

// 0x446CB3 movie_audio_start: stops every sound (effects and speech too),
// rewinds the ring and starts writing at block 0. The ring's old samples
// stay. Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_00446CB3() {
    LiftedFrame f = lifted_enter(0x446CB3);
    if (stack_check(f, 16)) return;
    f.test(sound_enabled.get(), sound_enabled.get());
    if (!f.cond(COND_E)) {
        if (call_direct(f, 0x446CD0, stop_all_sounds)) return;
        guest_push32(0);
        if (com_call(f, 0x446CEA, read_u32(MOVIE_AUDIO_STREAM + CHANNEL_BUFFER), DSB_SET_CURRENT_POSITION)) return;
        movie_audio_write_block.set(0);
        movie_audio_start_block.set(movie_audio_write_block.get());
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x446CB3, sub_00446CB3);

// 0x446D0D movie_audio_queue: eax = one block's samples, ebx = its bytes
// (edx, the player's own count, is not read). Fills the next ring block
// and steps on, wrapping after block 29; a failed fill still steps on.
// Preserves ecx, esi, edi, ebp.
void sub_00446D0D() {
    LiftedFrame f = lifted_enter(0x446D0D);
    GuestContext& g = guest();
    if (stack_check(f, 20)) return;
    guest_push32(g.ecx);
    f.test(sound_enabled.get(), sound_enabled.get());
    if (f.cond(COND_E)) goto done;
    // The block alone is locked: nothing is cleared.
    write_u32(MOVIE_AUDIO_STREAM + CHANNEL_END_OFFSET, g.ebx);
    g.edx = g.eax;
    g.ecx = movie_audio_write_block.get() * g.ebx;
    g.eax = MOVIE_AUDIO_STREAM;
    if (call_direct(f, 0x446D53, stream_fill)) return;
    g.eax = f.inc(movie_audio_write_block.get());
    movie_audio_write_block.set(g.eax);
    f.cmp(g.eax, MOVIE_RING_BLOCKS);
    if (f.cond(COND_AE)) movie_audio_write_block.set(0);
done:
    g.ecx = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x446D0D, sub_00446D0D);

// 0x446D79 movie_audio_play: the ring plays looping from where it stands,
// and the movie's frames are timed from now. Preserves ebx, ecx, edx, esi,
// edi, ebp.
void sub_00446D79() {
    LiftedFrame f = lifted_enter(0x446D79);
    if (stack_check(f, 16)) return;
    f.test(sound_enabled.get(), sound_enabled.get());
    if (!f.cond(COND_E)) {
        guest_push32(PLAY_LOOPING);
        guest_push32(0);
        guest_push32(0);
        if (com_call(f, 0x446DAA, read_u32(MOVIE_AUDIO_STREAM + CHANNEL_BUFFER), DSB_PLAY)) return;
        movie_next_frame_time.set(game_clock.get());
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x446D79, sub_00446D79);

// 0x446DC5 movie_audio_stop: stops the ring where it stands. Preserves
// ebx, ecx, edx, esi, edi, ebp.
void sub_00446DC5() {
    LiftedFrame f = lifted_enter(0x446DC5);
    if (stack_check(f, 16)) return;
    f.test(sound_enabled.get(), sound_enabled.get());
    if (!f.cond(COND_E))
        if (com_call(f, 0x446DF5, read_u32(MOVIE_AUDIO_STREAM + CHANNEL_BUFFER), DSB_STOP)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(0x446DC5, sub_00446DC5);

// 0x446E01 speech_play: eax = WAVE image of one line; stops and rewinds the
// speech buffer, writes the line from offset 0 and plays it once, even when
// the copy failed. Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_00446E01() {
    LiftedFrame f = lifted_enter(0x446E01);
    GuestContext& g = guest();
    if (stack_check(f, 28)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX);
    f.test(sound_enabled.get(), sound_enabled.get());
    if (f.cond(COND_E)) goto done;
    g.ebx = g.eax;
    if (com_call(f, 0x446E2A, read_u32(SPEECH_STREAM + CHANNEL_BUFFER), DSB_STOP)) return;
    guest_push32(0);
    if (com_call(f, 0x446E3E, read_u32(SPEECH_STREAM + CHANNEL_BUFFER), DSB_SET_CURRENT_POSITION)) return;
    g.eax = SPEECH_STREAM;
    g.edx = g.ebx;
    if (call_direct(f, 0x446E4A, copy_wave_to_buffer)) return;
    guest_push32(0);
    guest_push32(0);
    guest_push32(0);
    if (com_call(f, 0x446E63, read_u32(SPEECH_STREAM + CHANNEL_BUFFER), DSB_PLAY)) return;
done:
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x446E01, sub_00446E01);

// 0x446E79 speech_stop: stops the speech buffer. Preserves ebx, ecx, edx,
// esi, edi, ebp.
void sub_00446E79() {
    LiftedFrame f = lifted_enter(0x446E79);
    if (stack_check(f, 16)) return;
    f.test(sound_enabled.get(), sound_enabled.get());
    if (!f.cond(COND_E))
        if (com_call(f, 0x446EA9, read_u32(SPEECH_STREAM + CHANNEL_BUFFER), DSB_STOP)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(0x446E79, sub_00446E79);
