// Channel control by sound id, over all channels, and the per-pass stop of
// effects that have played past their data.
//
// An id names the channel in its bits 19..22 only while that channel's
// record still holds the whole id. Ids whose channel bits lie at or beyond
// the channels made are refused before any record is read: index 5 would
// be the speech stream's record, higher ones the globals behind it.
#include "game/sound/sound.h"

namespace {
inline constexpr uint32_t STATUS_NONE = 1;
inline constexpr uint32_t STATUS_PLAYS = 2;
inline constexpr uint32_t STATUS_PAUSED = 4;

// The record of an id's channel in ebx, or false when the id names none.
bool channel_of(LiftedFrame& f, uint32_t id) {
    GuestContext& g = guest();
    g.ebx = (id >> SOUND_ID_CHANNEL_SHIFT) & SOUND_ID_CHANNEL_MASK;
    f.cmp(g.ebx, sound_channel_count.get());
    if (f.cond(COND_AE)) return false;
    g.ebx = SOUND_CHANNELS + CHANNEL_SIZE * g.ebx;
    f.cmp(read_u32(g.ebx + CHANNEL_SOUND_ID), id);
    return f.cond(COND_E);
}
}  // namespace

// 0x4467E9 stop_sound: eax = sound id (0 names nothing); stops its buffer
// for good (paused = 0). Preserves all but eax.
void sub_004467E9() {
    LiftedFrame f = lifted_enter(0x4467E9);
    GuestContext& g = guest();
    if (stack_check(f, 20)) return;
    guest_push32(g.ebx);
    f.test(sound_enabled.get(), sound_enabled.get());
    if (f.cond(COND_E)) goto done;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) goto done;
    if (!channel_of(f, g.eax)) goto done;
    if (com_call(f, 0x446851, read_u32(g.ebx + CHANNEL_BUFFER), DSB_STOP)) return;
    write_u32(g.ebx + CHANNEL_PAUSED, 0);
done:
    g.ebx = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4467E9, sub_004467E9);

// 0x4468F9 stop_channel: eax = sound id; pauses it (stopped where it stands,
// paused = 1). Preserves all but eax.
void sub_004468F9() {
    LiftedFrame f = lifted_enter(0x4468F9);
    GuestContext& g = guest();
    if (stack_check(f, 20)) return;
    guest_push32(g.ebx);
    f.test(sound_enabled.get(), sound_enabled.get());
    if (f.cond(COND_E)) goto done;
    if (!channel_of(f, g.eax)) goto done;
    if (com_call(f, 0x446959, read_u32(g.ebx + CHANNEL_BUFFER), DSB_STOP)) return;
    write_u32(g.ebx + CHANNEL_PAUSED, 1);
done:
    g.ebx = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4468F9, sub_004468F9);

// 0x446968 start_channel: eax = sound id; a paused channel plays on from
// where it stopped, looping when its flags say so; paused = 0 either way.
// Preserves all but eax.
void sub_00446968() {
    LiftedFrame f = lifted_enter(0x446968);
    GuestContext& g = guest();
    if (stack_check(f, 20)) return;
    guest_push32(g.ebx);
    f.test(sound_enabled.get(), sound_enabled.get());
    if (f.cond(COND_E)) goto done;
    if (!channel_of(f, g.eax)) goto done;
    f.test(read_u32(g.ebx + CHANNEL_PAUSED), read_u32(g.ebx + CHANNEL_PAUSED));
    if (!f.cond(COND_E)) {
        guest_push32((read_u8(g.ebx + CHANNEL_FLAGS) & SOUND_LOOPING) ? PLAY_LOOPING : 0);
        guest_push32(0);
        guest_push32(0);
        if (com_call(f, 0x4469F7, read_u32(g.ebx + CHANNEL_BUFFER), DSB_PLAY)) return;
    }
    write_u32(g.ebx + CHANNEL_PAUSED, 0);
done:
    g.ebx = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x446968, sub_00446968);

// 0x446A09 channel_status: eax = sound id; al = 2 while its buffer plays,
// 4 while it is paused, 1 otherwise (driver off, id stale or refused).
// Preserves all but eax.
void sub_00446A09() {
    LiftedFrame f = lifted_enter(0x446A09);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push32(g.ebx);
    g.esp -= 4;  // the status word
    uint32_t result = STATUS_NONE;
    f.test(sound_enabled.get(), sound_enabled.get());
    if (f.cond(COND_E)) goto done;
    if (!channel_of(f, g.eax)) goto done;
    guest_push32(g.esp);
    if (com_call(f, 0x446A6A, read_u32(g.ebx + CHANNEL_BUFFER), DSB_GET_STATUS)) return;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E) && (read_u32(g.esp) & (STATUS_PLAYING | STATUS_LOOPING))) {
        result = STATUS_PLAYS;
    } else {
        f.test(read_u32(g.ebx + CHANNEL_PAUSED), read_u32(g.ebx + CHANNEL_PAUSED));
        result = f.cond(COND_E) ? STATUS_NONE : STATUS_PAUSED;
    }
done:
    g.eax = (g.eax & 0xFFFFFF00u) | result;
    g.esp += 4;
    g.ebx = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x446A09, sub_00446A09);

// 0x446AAD stop_all_sounds: every effect channel, then the movie ring and
// the speech stream: paused = 0, then Stop. Nothing is rewound. Preserves
// all but eax.
void sub_00446AAD() {
    LiftedFrame f = lifted_enter(0x446AAD);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX | SAVE_ESI);
    f.test(sound_enabled.get(), sound_enabled.get());
    if (f.cond(COND_E)) goto done;
    g.ebx = 0;
    g.esi = SOUND_CHANNELS;
    for (;;) {
        f.cmp(g.ebx, sound_channel_count.get());
        if (f.cond(COND_AE)) break;
        write_u32(g.esi + CHANNEL_PAUSED, 0);
        if (com_call(f, 0x446AF1, read_u32(g.esi + CHANNEL_BUFFER), DSB_STOP)) return;
        g.esi += CHANNEL_SIZE;
        g.ebx = f.inc(g.ebx);
    }
    write_u32(MOVIE_AUDIO_STREAM + CHANNEL_PAUSED, 0);
    if (com_call(f, 0x446B1C, read_u32(MOVIE_AUDIO_STREAM + CHANNEL_BUFFER), DSB_STOP)) return;
    write_u32(SPEECH_STREAM + CHANNEL_PAUSED, 0);
    if (com_call(f, 0x446B39, read_u32(SPEECH_STREAM + CHANNEL_BUFFER), DSB_STOP)) return;
done:
    guest_pop_registers(SAVE_EBX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x446AAD, sub_00446AAD);

namespace {
// pause_all_sounds and resume_all_sounds: each channel's own id to the
// single-channel routine, whatever the channel holds.
void each_channel_id(uint32_t va, uint32_t frame, ReturnVa call_return, LiftedFn routine) {
    LiftedFrame f = lifted_enter(va);
    GuestContext& g = guest();
    if (stack_check_frame(f, frame)) return;
    guest_push32(g.ebx);
    f.test(sound_enabled.get(), sound_enabled.get());
    if (!f.cond(COND_E)) {
        g.ebx = 0;
        for (;;) {
            f.cmp(g.ebx, sound_channel_count.get());
            if (f.cond(COND_AE)) break;
            g.eax = read_u32(SOUND_CHANNELS + CHANNEL_SOUND_ID + CHANNEL_SIZE * g.ebx);
            if (call_direct(f, call_return, routine)) return;
            g.ebx = f.inc(g.ebx);
        }
    }
    g.ebx = guest_pop32(&g.esp);
    lifted_return(f);
}
}  // namespace

// 0x446B5D pause_all_sounds, 0x446BB2 resume_all_sounds: eax is not read.
// Preserve all but eax.
void sub_00446B5D() { each_channel_id(0x446B5D, LIFTED_FRAME(20), 0x446B8F, stop_channel); }
LIFTED_FUNCTION(0x446B5D, sub_00446B5D);
void sub_00446BB2() { each_channel_id(0x446BB2, LIFTED_FRAME(20), 0x446BE4, start_channel); }
LIFTED_FUNCTION(0x446BB2, sub_00446BB2);

// 0x446C07 sound_update: once per pump pass, stops each effect channel whose
// play cursor lies beyond the end of its data. It does not test whether the
// driver is on: after shutdown the released buffers refuse every call.
// Preserves all but eax.
void sub_00446C07() {
    LiftedFrame f = lifted_enter(0x446C07);
    GuestContext& g = guest();
    if (stack_check(f, 32)) return;
    guest_push_registers(SAVE_EBX | SAVE_ESI);
    g.esp -= 8;  // play cursor, write cursor
    g.ebx = 0;
    g.esi = SOUND_CHANNELS;
    for (;;) {
        f.cmp(g.ebx, sound_channel_count.get());
        if (f.cond(COND_AE)) break;
        guest_push32(g.esp + 4);
        guest_push32(g.esp + 4);
        if (com_call(f, 0x446C49, read_u32(g.esi + CHANNEL_BUFFER), DSB_GET_CURRENT_POSITION)) return;
        f.test(g.eax, g.eax);
        if (f.cond(COND_E)) {
            f.cmp(read_u32(g.esi + CHANNEL_END_OFFSET), read_u32(g.esp));
            if (f.cond(COND_B))
                if (com_call(f, 0x446C6A, read_u32(g.esi + CHANNEL_BUFFER), DSB_STOP)) return;
        }
        g.esi += CHANNEL_SIZE;
        g.ebx = f.inc(g.ebx);
    }
    g.esp += 8;
    guest_pop_registers(SAVE_EBX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x446C07, sub_00446C07);

// 0x44659B: takes eax and edx and does nothing with them; reached only by
// an indirect call.
void sub_0044659B() {
    LiftedFrame f = lifted_enter(0x44659B);
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44659B, sub_0044659B);
