// Playing a sound: the channel choice, the fresh id, the level, the copy of
// the bank's WAVE samples and the start of the channel's buffer.
#include "game/banks/sound_bank.h"
#include "game/sound/sound.h"

namespace {
// find_free_channel's frame (below ebp): the status word, the flags byte and
// the source.
inline constexpr uint32_t LOCAL_STATUS = 4;
inline constexpr uint32_t LOCAL_FLAGS = 8;
inline constexpr uint32_t LOCAL_SOURCE = 12;
inline constexpr uint32_t FIND_LOCALS = 12;
inline constexpr uint32_t NO_CHANNEL = 0xFFFFFFFF;

uint32_t channel_record(uint32_t index) { return SOUND_CHANNELS + CHANNEL_SIZE * index; }
}  // namespace

// 0x446654 play_sound: eax = SoundDescriptor; eax = the new sound id, or 0
// when nothing was started. Preserves all but eax.
void sub_00446654() {
    LiftedFrame f = lifted_enter(0x446654);
    GuestContext& g = guest();
    if (stack_check(f, 40)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI);
    g.esi = g.eax;  // descriptor
    f.test(sound_enabled.get(), sound_enabled.get());
    if (f.cond(COND_E)) goto nothing;
    g.edx = (read_u8(g.esi + SOUND_FLAGS) & SOUND_ATTACHED) ? read_u32(g.esi + SOUND_SOURCE) : 0;
    g.eax = (g.eax & 0xFFFFFF00u) | read_u8(g.esi + SOUND_FLAGS);
    g.ebx = read_u32(g.esi + SOUND_NUMBER);
    if (call_direct(f, 0x446692, find_free_channel)) return;
    f.cmp(g.eax, NO_CHANNEL);
    if (f.cond(COND_E)) goto nothing;
    g.ecx = g.eax;
    g.edi = channel_record(g.ecx);
    g.eax = g.edi;
    if (call_direct(f, 0x4466B0, restart_channel)) return;
    g.eax = (g.eax & 0xFFFFFF00u) | read_u8(g.esi + SOUND_KIND);
    g.edx = read_u32(g.esi + SOUND_NUMBER);
    g.ebx = g.ecx;
    if (call_direct(f, 0x4466C0, next_sound_id)) return;
    write_u32(g.edi + CHANNEL_SOUND_ID, g.eax);
    write_u8(g.edi + CHANNEL_FLAGS, read_u8(g.esi + SOUND_FLAGS));
    write_u32(g.edi + CHANNEL_SOURCE,
              (read_u8(g.esi + SOUND_FLAGS) & SOUND_ATTACHED) ? read_u32(g.esi + SOUND_SOURCE) : 0);
    write_u32(g.edi + CHANNEL_PAUSED, 0);
    g.eax = g.edi;
    g.edx = g.esi;
    if (call_direct(f, 0x446709, sound_position_update)) return;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) goto nothing;
    f.cmp8(read_u8(g.esi + SOUND_KIND), SOUND_KIND_BANK);
    if (!f.cond(COND_E)) goto nothing;
    {
        // Only entries of the bank's table have an image: any other byte
        // would read past the table.
        const int32_t entry = static_cast<int8_t>(read_u8(g.esi + SOUND_NUMBER));
        if (entry < 0 || static_cast<uint32_t>(entry) >= sound_bank_count.get()) goto nothing;
    }
    g.eax = (g.eax & 0xFFFFFF00u) | read_u8(g.esi + SOUND_NUMBER);
    if (call_direct(f, 0x446721, sound_bank_entry)) return;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) goto nothing;  // no image: nothing to copy
    g.edx = g.eax;
    g.eax = g.edi;
    if (call_direct(f, 0x44672D, copy_wave_to_buffer)) return;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) goto nothing;
    guest_push32((read_u8(g.edi + CHANNEL_FLAGS) & SOUND_LOOPING) ? PLAY_LOOPING : 0);
    guest_push32(0);
    guest_push32(0);
    if (com_call(f, 0x44677A, read_u32(g.edi + CHANNEL_BUFFER), DSB_PLAY)) return;
    f.test(g.eax, g.eax);
    if (!f.cond(COND_E)) goto nothing;
    g.eax = read_u32(g.edi + CHANNEL_SOUND_ID);
    goto done;
nothing:
    g.eax = 0;
done:
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x446654, sub_00446654);

// 0x446860 play_sound_at: eax = sound id or 0, edx = SoundDescriptor. With
// id 0 plays the descriptor (eax = play_sound's result); else sets the level
// of that id's channel from the descriptor and answers the id, or 0 when
// the id names no current play or the level was refused. Preserves ebx,
// ecx, esi, edi, ebp.
void sub_00446860() {
    LiftedFrame f = lifted_enter(0x446860);
    GuestContext& g = guest();
    if (stack_check(f, 32)) return;
    guest_push_registers(SAVE_EBX | SAVE_ESI);
    f.test(sound_enabled.get(), sound_enabled.get());
    if (f.cond(COND_E)) goto nothing;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) {
        g.eax = g.edx;
        if (call_direct(f, 0x446882, play_sound)) return;
        goto done;
    }
    g.esi = g.eax;  // id
    g.ebx = (g.eax >> SOUND_ID_CHANNEL_SHIFT) & SOUND_ID_CHANNEL_MASK;
    f.cmp(g.ebx, sound_channel_count.get());
    if (f.cond(COND_AE)) goto nothing;
    g.ebx = channel_record(g.ebx);
    f.cmp(read_u32(g.ebx + CHANNEL_SOUND_ID), g.esi);
    if (!f.cond(COND_E)) goto nothing;
    g.eax = g.ebx;
    if (call_direct(f, 0x4468DA, sound_position_update)) return;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) goto nothing;
    g.eax = g.esi;
    goto done;
nothing:
    g.eax = 0;
done:
    guest_pop_registers(SAVE_EBX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x446860, sub_00446860);

// 0x4471D8 find_free_channel: al = the request's flags, edx = its source or
// 0, ebx = its number; eax = the channel to use, or -1.
//   last channel: the last one, whatever plays there;
//   with a source: the source's own playing sound (-1 when it is this very
//     number), else the free channel with the highest index;
//   without: the free channel with the lowest index;
//   then, for PRIORITY only, the busy channel with the highest index whose
//   own flags lack PRIORITY, stopped first.
// A failing GetStatus counts as free with a source, as busy without.
// Preserves ebx, ecx, esi, edi, ebp.
void sub_004471D8() {
    LiftedFrame f = lifted_enter(0x4471D8);
    GuestContext& g = guest();
    if (stack_check(f, 56)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.ebp = g.esp;
    g.esp -= FIND_LOCALS;
    write_u8(g.ebp - LOCAL_FLAGS, static_cast<uint8_t>(g.eax));
    write_u32(g.ebp - LOCAL_SOURCE, g.edx);
    g.esi = NO_CHANNEL;  // spare
    g.edi = NO_CHANNEL;  // candidate
    if (read_u8(g.ebp - LOCAL_FLAGS) & SOUND_LAST_CHANNEL) {
        g.eax = sound_channel_count.get() - 1;
        goto done;
    }
    g.ecx = 0;
    g.edx = SOUND_CHANNELS;
    f.test(read_u32(g.ebp - LOCAL_SOURCE), read_u32(g.ebp - LOCAL_SOURCE));
    if (!f.cond(COND_E)) {
        for (;;) {
            f.cmp(g.ecx, sound_channel_count.get());
            if (f.cond(COND_AE)) break;
            guest_push32(g.edx);
            guest_push32(g.ebp - LOCAL_STATUS);
            if (com_call(f, 0x447255, read_u32(g.edx + CHANNEL_BUFFER), DSB_GET_STATUS)) return;
            g.edx = guest_pop32(&g.esp);
            f.test(g.eax, g.eax);
            if (!f.cond(COND_E) || !(read_u32(g.ebp - LOCAL_STATUS) & STATUS_PLAYING)) {
                g.esi = g.ecx;
            } else if (read_u32(g.edx + CHANNEL_SOURCE) == read_u32(g.ebp - LOCAL_SOURCE)) {
                g.eax = read_u16(g.edx + CHANNEL_SOUND_ID);
                f.cmp(g.eax, g.ebx);
                g.eax = f.cond(COND_E) ? NO_CHANNEL : g.ecx;
                goto done;
            } else if (!(read_u8(g.edx + CHANNEL_FLAGS) & SOUND_PRIORITY)) {
                g.edi = g.ecx;
            }
            g.edx += CHANNEL_SIZE;
            g.ecx = f.inc(g.ecx);
        }
        f.cmp(g.esi, NO_CHANNEL);
        if (!f.cond(COND_E)) {
            g.eax = g.esi;
            goto done;
        }
    } else {
        for (;;) {
            f.cmp(g.ecx, sound_channel_count.get());
            if (f.cond(COND_AE)) break;
            guest_push32(g.edx);
            guest_push32(g.ebp - LOCAL_STATUS);
            if (com_call(f, 0x4472F0, read_u32(g.edx + CHANNEL_BUFFER), DSB_GET_STATUS)) return;
            g.edx = guest_pop32(&g.esp);
            f.test(g.eax, g.eax);
            if (f.cond(COND_E) && !(read_u32(g.ebp - LOCAL_STATUS) & STATUS_PLAYING)) {
                g.eax = g.ecx;
                goto done;
            }
            if (!(read_u8(g.edx + CHANNEL_FLAGS) & SOUND_PRIORITY)) g.edi = g.ecx;
            g.edx += CHANNEL_SIZE;
            g.ecx = f.inc(g.ecx);
        }
    }
    // Take-over.
    if ((read_u8(g.ebp - LOCAL_FLAGS) & SOUND_PRIORITY) && g.edi != NO_CHANNEL) {
        g.eax = read_u32(channel_record(g.edi) + CHANNEL_SOUND_ID);
        if (call_direct(f, 0x447377, stop_sound)) return;
        g.eax = g.edi;
        goto done;
    }
    g.eax = NO_CHANNEL;
done:
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4471D8, sub_004471D8);

// 0x447413 restart_channel: eax = SoundChannel; stops its buffer and rewinds
// it to 0 (results ignored). Preserves all but eax.
void sub_00447413() {
    LiftedFrame f = lifted_enter(0x447413);
    GuestContext& g = guest();
    if (stack_check(f, 20)) return;
    guest_push32(g.ebx);
    g.ebx = g.eax;
    if (com_call(f, 0x44742C, read_u32(g.ebx + CHANNEL_BUFFER), DSB_STOP)) return;
    guest_push32(0);
    if (com_call(f, 0x44744F, read_u32(g.ebx + CHANNEL_BUFFER), DSB_SET_CURRENT_POSITION)) return;
    g.ebx = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x447413, sub_00447413);

// 0x447636 next_sound_id: al = kind, edx = number, ebx = channel; eax =
// number + (kind << 16) + (channel << 19) + (counter << 23), wrapping; the
// counter steps on modulo 256. Preserves ebx, ecx, esi, edi, ebp.
void sub_00447636() {
    LiftedFrame f = lifted_enter(0x447636);
    GuestContext& g = guest();
    if (stack_check(f, 16)) return;
    guest_push32(g.ecx);
    g.eax = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(g.eax & 0xFF))) << 16;
    g.eax += g.edx;
    g.ecx = g.ebx << SOUND_ID_CHANNEL_SHIFT;
    g.eax += g.ecx;
    g.ecx = sound_id_counter.get() << 23;
    g.eax = f.add(g.eax, g.ecx);
    g.ecx = f.logic((sound_id_counter.get() + 1) & 0xFF);
    sound_id_counter.set(g.ecx);
    g.ecx = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x447636, sub_00447636);
