// Start-up and shutdown of the sound driver: the device on the game window,
// the primary buffer in 22,050 Hz 16-bit stereo, the effect channels, the
// movie-audio ring and the speech buffer. A failed start-up releases
// nothing; shutdown releases only while the driver is up.
#include "game/crt/crt.h"
#include "game/sound/sound.h"
#include "game/system/system_globals.h"

namespace {
inline constexpr uint32_t DSSCL_PRIORITY = 2;
inline constexpr uint32_t MASTER_VOLUME_START = 127;
inline constexpr uint32_t MAX_DISTANCE_START = 1500;

// DSBUFFERDESC (the 20-byte form) and WAVEFORMATEX (18 bytes).
inline constexpr uint32_t DESC_SIZE = 0;
inline constexpr uint32_t DESC_FLAGS = 4;
inline constexpr uint32_t DESC_BUFFER_BYTES = 8;
inline constexpr uint32_t DESC_FORMAT = 16;
inline constexpr uint32_t DESC_BYTES = 20;
inline constexpr uint32_t WFX_FORMAT_TAG = 0;
inline constexpr uint32_t WFX_CHANNELS = 2;
inline constexpr uint32_t WFX_SAMPLES_PER_SEC = 4;
inline constexpr uint32_t WFX_AVG_BYTES_PER_SEC = 8;
inline constexpr uint32_t WFX_BLOCK_ALIGN = 12;
inline constexpr uint32_t WFX_BITS_PER_SAMPLE = 14;
inline constexpr uint32_t WFX_BYTES = 18;
inline constexpr uint16_t WAVE_FORMAT_PCM = 1;

inline constexpr uint32_t DSBCAPS_PRIMARYBUFFER = 0x01;
inline constexpr uint32_t DSBCAPS_CONTROLS = 0xE0;  // frequency, pan, volume
inline constexpr uint32_t CHANNEL_BYTES = 102400;
inline constexpr uint32_t MOVIE_RING_BYTES = 176400;
inline constexpr uint32_t SPEECH_BYTES = 307200;

// The frame of both buffer routines: the description, then the format.
inline constexpr uint32_t LOCAL_DESC = 0;
inline constexpr uint32_t LOCAL_WFX = 20;
inline constexpr uint32_t BUFFER_LOCALS = 40;

// memset(record, 0, size), as the guest clears each record before it sets
// its fields. ebx and edx carry the arguments.
[[nodiscard]] bool zero_record(LiftedFrame& f, ReturnVa return_va, uint32_t record, uint32_t size) {
    GuestContext& g = guest();
    g.eax = record;
    g.edx = 0;
    g.ebx = size;
    return call_direct(f, return_va, crt_memset);
}

void set_pcm_format(uint32_t wfx, uint16_t channels, uint32_t rate, uint16_t block_align, uint16_t bits) {
    write_u16(wfx + WFX_FORMAT_TAG, WAVE_FORMAT_PCM);
    write_u16(wfx + WFX_CHANNELS, channels);
    write_u32(wfx + WFX_SAMPLES_PER_SEC, rate);
    write_u16(wfx + WFX_BLOCK_ALIGN, block_align);
    write_u32(wfx + WFX_AVG_BYTES_PER_SEC, read_u32(wfx + WFX_SAMPLES_PER_SEC) * read_u16(wfx + WFX_BLOCK_ALIGN));
    write_u16(wfx + WFX_BITS_PER_SAMPLE, bits);
}

void set_description(uint32_t desc, uint32_t flags, uint32_t bytes, uint32_t wfx) {
    write_u32(desc + DESC_SIZE, DESC_BYTES);
    write_u32(desc + DESC_FLAGS, flags);
    write_u32(desc + DESC_BUFFER_BYTES, bytes);
    write_u32(desc + DESC_FORMAT, wfx);
}

// sound_device->CreateSoundBuffer(desc, out, 0).
[[nodiscard]] bool create_buffer(LiftedFrame& f, ReturnVa return_va, uint32_t desc, uint32_t out) {
    guest_push32(0);
    guest_push32(out);
    guest_push32(desc);
    return com_call(f, return_va, sound_device.get(), DS_CREATE_SOUND_BUFFER);
}
}  // namespace

// 0x4463E9 sound_init: eax = effect channels wanted; al = 1 with the driver
// up, al = 0 at the first failure (nothing created so far is released).
// Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_004463E9() {
    LiftedFrame f = lifted_enter(0x4463E9);
    GuestContext& g = guest();
    if (stack_check(f, 36)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX);
    g.ebx = g.eax;
    sound_enabled.set(0);
    guest_push32(0);
    guest_push32(sound_device.va);
    guest_push32(0);
    // The import thunk is the runtime's row; it jumps through the slot.
    if (call_indirect(f, 0x44640A, DIRECT_SOUND_CREATE_THUNK)) return;
    f.test(g.eax, g.eax);
    if (!f.cond(COND_E)) goto failed;
    guest_push32(DSSCL_PRIORITY);
    guest_push32(main_window.get());
    if (com_call(f, 0x446421, sound_device.get(), DS_SET_COOPERATIVE_LEVEL)) return;
    f.test(g.eax, g.eax);
    if (!f.cond(COND_E)) goto failed;
    if (call_direct(f, 0x44642A, create_primary_buffer)) return;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) goto failed;
    g.eax = g.ebx;
    if (call_direct(f, 0x446435, create_channel_buffers)) return;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) goto failed;
    sound_enabled.set(1);
    g.eax = MASTER_VOLUME_START;
    if (call_direct(f, 0x44644A, set_master_volume)) return;
    g.eax = MAX_DISTANCE_START;
    if (call_direct(f, 0x446454, set_sound_max_distance)) return;
    g.eax = (g.eax & 0xFFFFFF00u) | 1;
    goto done;
failed:
    g.eax &= 0xFFFFFF00u;
done:
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4463E9, sub_004463E9);

// 0x446EBB create_primary_buffer: the primary buffer, then its format
// (22,050 Hz, 16-bit stereo); eax = 1, or 0 at the first failure.
// Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_00446EBB() {
    LiftedFrame f = lifted_enter(0x446EBB);
    GuestContext& g = guest();
    if (stack_check(f, 72)) return;
    guest_push_registers(SAVE_EBX | SAVE_EDX);
    g.esp -= BUFFER_LOCALS;
    if (zero_record(f, 0x446ED8, g.esp + LOCAL_DESC, DESC_BYTES)) return;
    set_description(g.esp + LOCAL_DESC, DSBCAPS_PRIMARYBUFFER, 0, 0);
    if (create_buffer(f, 0x446F0B, g.esp + LOCAL_DESC, primary_sound_buffer.va)) return;
    f.test(g.eax, g.eax);
    if (!f.cond(COND_E)) goto failed;
    if (zero_record(f, 0x446F1E, g.esp + LOCAL_WFX, WFX_BYTES)) return;
    set_pcm_format(g.esp + LOCAL_WFX, 2, 22050, 4, 16);
    guest_push32(g.esp + LOCAL_WFX);
    if (com_call(f, 0x446F6D, primary_sound_buffer.get(), DSB_SET_FORMAT)) return;
    f.test(g.eax, g.eax);
    if (!f.cond(COND_E)) goto failed;
    g.eax = 1;
    goto done;
failed:
    g.eax = 0;
done:
    g.esp += BUFFER_LOCALS;
    guest_pop_registers(SAVE_EBX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x446EBB, sub_00446EBB);

// 0x446F98 create_channel_buffers: eax = channels wanted. Makes the smaller
// of that and 5 effect channels (16-bit mono 11,025 Hz), then the movie ring
// (16-bit stereo 22,050 Hz) and the speech buffer (8-bit mono 11,025 Hz);
// eax = 1, or 0 at the first failure, with the channel count unwritten when
// a channel failed. Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_00446F98() {
    LiftedFrame f = lifted_enter(0x446F98);
    GuestContext& g = guest();
    if (stack_check(f, 84)) return;
    guest_push_registers(SAVE_EBX | SAVE_EDX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= BUFFER_LOCALS;
    g.ebp = g.eax;  // wanted
    g.edi = 0;      // made
    g.esi = SOUND_CHANNELS;
    for (;;) {
        f.cmp(g.edi, g.ebp);
        if (f.cond(COND_AE)) break;
        f.cmp(g.edi, SOUND_CHANNEL_MAX);
        if (f.cond(COND_AE)) break;
        if (zero_record(f, 0x446FCB, g.esp + LOCAL_WFX, WFX_BYTES)) return;
        set_pcm_format(g.esp + LOCAL_WFX, 1, 11025, 2, 16);
        if (zero_record(f, 0x446FDD, g.esp + LOCAL_DESC, DESC_BYTES)) return;
        set_description(g.esp + LOCAL_DESC, DSBCAPS_CONTROLS, CHANNEL_BYTES, g.esp + LOCAL_WFX);
        if (create_buffer(f, 0x447046, g.esp + LOCAL_DESC, g.esi + CHANNEL_BUFFER)) return;
        f.test(g.eax, g.eax);
        if (!f.cond(COND_E)) goto failed;
        write_u32(g.esi + CHANNEL_END_OFFSET, 0);
        g.esi += CHANNEL_SIZE;
        g.edi = f.inc(g.edi);
    }
    sound_channel_count.set(g.edi);

    if (zero_record(f, 0x447086, g.esp + LOCAL_WFX, WFX_BYTES)) return;
    set_pcm_format(g.esp + LOCAL_WFX, 2, 22050, 4, 16);
    if (zero_record(f, 0x447098, g.esp + LOCAL_DESC, DESC_BYTES)) return;
    set_description(g.esp + LOCAL_DESC, DSBCAPS_CONTROLS, MOVIE_RING_BYTES, g.esp + LOCAL_WFX);
    if (create_buffer(f, 0x4470FF, g.esp + LOCAL_DESC, MOVIE_AUDIO_STREAM + CHANNEL_BUFFER)) return;
    f.test(g.eax, g.eax);
    if (!f.cond(COND_E)) goto failed;

    if (zero_record(f, 0x44713C, g.esp + LOCAL_WFX, WFX_BYTES)) return;
    set_pcm_format(g.esp + LOCAL_WFX, 1, 11025, 1, 8);
    if (zero_record(f, 0x44714E, g.esp + LOCAL_DESC, DESC_BYTES)) return;
    set_description(g.esp + LOCAL_DESC, DSBCAPS_CONTROLS, SPEECH_BYTES, g.esp + LOCAL_WFX);
    if (create_buffer(f, 0x4471B5, g.esp + LOCAL_DESC, SPEECH_STREAM + CHANNEL_BUFFER)) return;
    f.test(g.eax, g.eax);
    if (!f.cond(COND_E)) goto failed;
    g.eax = 1;
    goto done;
failed:
    g.eax = 0;
done:
    g.esp += BUFFER_LOCALS;
    guest_pop_registers(SAVE_EBX | SAVE_EDX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x446F98, sub_00446F98);

// 0x446C87 set_sound_max_distance: eax = the limit of positional sounds;
// only stores it. Preserves every register.
void sub_00446C87() {
    LiftedFrame f = lifted_enter(0x446C87);
    if (stack_check(f, 4)) return;
    sound_max_distance.set(guest().eax);
    lifted_return(f);
}
LIFTED_FUNCTION(0x446C87, sub_00446C87);

// 0x4464D4 sound_shutdown: while the driver is up, releases the primary
// buffer, the effect channels, both streams and the device, and switches
// the driver off. No buffer is stopped first. Preserves every register.
void sub_004464D4() {
    LiftedFrame f = lifted_enter(0x4464D4);
    GuestContext& g = guest();
    if (stack_check(f, 28)) return;
    guest_push_registers(SAVE_EBX | SAVE_ESI);
    f.test(sound_enabled.get(), sound_enabled.get());
    if (f.cond(COND_E)) goto done;
    if (call_direct(f, 0x4464EF, sound_shutdown_hook)) return;
    if (primary_sound_buffer.get() != 0) {
        if (com_call(f, 0x446504, primary_sound_buffer.get(), COM_RELEASE)) return;
        primary_sound_buffer.set(0);
    }
    g.ebx = 0;
    g.esi = SOUND_CHANNELS;
    for (;;) {
        f.cmp(g.ebx, sound_channel_count.get());
        if (f.cond(COND_AE)) break;
        if (com_call(f, 0x446530, read_u32(g.esi + CHANNEL_BUFFER), COM_RELEASE)) return;
        g.esi += CHANNEL_SIZE;
        g.ebx = f.inc(g.ebx);
    }
    if (com_call(f, 0x44654A, read_u32(MOVIE_AUDIO_STREAM + CHANNEL_BUFFER), COM_RELEASE)) return;
    if (com_call(f, 0x44655A, read_u32(SPEECH_STREAM + CHANNEL_BUFFER), COM_RELEASE)) return;
    if (sound_device.get() != 0) {
        if (com_call(f, 0x446572, sound_device.get(), COM_RELEASE)) return;
        sound_device.set(0);
    }
    sound_enabled.set(0);
done:
    guest_pop_registers(SAVE_EBX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4464D4, sub_004464D4);

namespace {
// The empty routines beside shutdown: the check, the saves and the return.
void empty_routine(uint32_t va, uint32_t frame) {
    LiftedFrame f = lifted_enter(va);
    if (stack_check_frame(f, frame)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
}  // namespace

// 0x446492, 0x4464B3: nothing calls them. 0x4465C0: shutdown's first call.
void sub_00446492() { empty_routine(0x446492, LIFTED_FRAME(24)); }
LIFTED_FUNCTION(0x446492, sub_00446492);
void sub_004464B3() { empty_routine(0x4464B3, LIFTED_FRAME(24)); }
LIFTED_FUNCTION(0x4464B3, sub_004464B3);
void sub_004465C0() { empty_routine(0x4465C0, LIFTED_FRAME(24)); }
LIFTED_FUNCTION(0x4465C0, sub_004465C0);
