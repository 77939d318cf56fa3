// Levels: the master volume on every buffer, a descriptor's fixed volume,
// and for positional sounds a volume that falls with the source's distance
// from the camera plus a pan value from its sideways offset.
//
// A volume is 0..127; SetVolume takes -volume_to_db(volume) hundredths of a
// decibel. The curve's slope, the master divisor, the full positional
// volume and the pan centre are constants of the image, read each time.
#include "game/crt/crt.h"
#include "game/engine3d/engine3d.h"
#include "game/sound/sound.h"

namespace {
static UnitState unit;

inline constexpr uint32_t DB_SLOPE = 0x4C5AA4;         // f64
inline constexpr uint32_t MASTER_DIVISOR = 0x4C5AAC;   // f64
inline constexpr uint32_t FULL_VOLUME = 0x4C5AB4;      // f64, at distance 0
inline constexpr uint32_t PAN_CENTRE = 0x4C5ABC;       // f32
inline constexpr uint32_t VOLUME_MAX = 127;

// fdivp: ST1 / ST0, popped.
void fdivp() {
    const double divisor = fpu_unload();
    fpu_st() = fpu_st() / divisor;
}
// fistp qword of ST0 (already chopped), low 32 bits kept.
uint32_t fistp_low32(uint32_t site) {
    return static_cast<uint32_t>(fistp64(unit, site));
}

// sound_attenuation's frame below ebp: the node's position, its f32 copy,
// the distance, the volume and the pan value (qwords of fistp).
inline constexpr uint32_t LOCAL_POSITION = 0x0C;  // x, y, z
inline constexpr uint32_t LOCAL_FLOATS = 0x18;    // x, y, z as f32
inline constexpr uint32_t LOCAL_DISTANCE = 0x20;
inline constexpr uint32_t LOCAL_VOLUME = 0x28;
inline constexpr uint32_t LOCAL_PAN = 0x30;
inline constexpr uint32_t ATTENUATION_LOCALS = 0x30;
}  // namespace

// 0x44768F volume_to_db: eax = volume (i32); eax = trunc(10 ^ ((127 - v) *
// K + 1)). Preserves all but eax.
void sub_0044768F() {
    LiftedFrame f = lifted_enter(0x44768F);
    GuestContext& g = guest();
    if (stack_check(f, 0x40)) return;
    g.esp -= 8;
    write_u32(g.esp, VOLUME_MAX - g.eax);
    fpu_load(static_cast<double>(read_i32(g.esp)));
    fpu_st() = fpu_st() * read_f64(DB_SLOPE);
    fpu_st() = fpu_st() + 1.0;
    g.esp -= 16;  // pow(10.0, y): x below y
    write_f64(g.esp + 8, fpu_unload());
    write_f64(g.esp, 10.0);
    if (call_direct(f, 0x4476CA, crt_pow)) return;
    if (call_direct(f, 0x4476CF, float_to_int_chop)) return;
    write_i32(g.esp, fpu_to_int32(unit, fpu_unload(), g.fpu_control, 0x4476CF));
    g.eax = read_u32(g.esp);
    g.esp += 8;
    lifted_return(f);
}
LIFTED_FUNCTION(0x44768F, sub_0044768F);

// 0x4476F4 apply_channel_volume: eax = SoundChannel or stream record, edx =
// volume (u32). Sets the buffer's level from e = trunc(master / M * v);
// eax = SetVolume's HRESULT. Preserves ebx, ecx, esi, edi, ebp.
void sub_004476F4() {
    LiftedFrame f = lifted_enter(0x4476F4);
    GuestContext& g = guest();
    if (stack_check(f, 40)) return;
    guest_push32(g.ebx);
    g.ebx = g.eax;
    g.esp -= 8;
    fpu_load(static_cast<double>(master_volume.get()));
    fpu_st() = fpu_st() / read_f64(MASTER_DIVISOR);
    fpu_load(static_cast<double>(g.edx));
    const double v = fpu_unload();
    fpu_st() = fpu_st() * v;
    if (call_direct(f, 0x44772D, float_to_int_chop)) return;
    write_u32(g.esp, fistp_low32(0x44772D));
    g.eax = read_u32(g.esp);
    if (call_direct(f, 0x447735, volume_to_db)) return;
    guest_push32(0u - g.eax);
    if (com_call(f, 0x447746, read_u32(g.ebx + CHANNEL_BUFFER), DSB_SET_VOLUME)) return;
    g.esp += 8;
    g.ebx = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4476F4, sub_004476F4);

// 0x4465E1 set_master_volume: eax = master volume, stored unchecked; while
// the driver is up, every effect channel and both streams get it as their
// volume (so it enters their level squared). Preserves all but eax.
void sub_004465E1() {
    LiftedFrame f = lifted_enter(0x4465E1);
    GuestContext& g = guest();
    if (stack_check(f, 32)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    master_volume.set(g.eax);
    f.test(sound_enabled.get(), sound_enabled.get());
    if (f.cond(COND_E)) goto done;
    g.ebx = g.eax;
    g.ecx = 0;
    g.esi = SOUND_CHANNELS;
    for (;;) {
        f.cmp(g.ecx, sound_channel_count.get());
        if (f.cond(COND_AE)) break;
        g.eax = g.esi;
        g.edx = g.ebx;
        if (call_direct(f, 0x44661D, apply_channel_volume)) return;
        g.esi += CHANNEL_SIZE;
        g.ecx = f.inc(g.ecx);
    }
    g.eax = MOVIE_AUDIO_STREAM;
    g.edx = g.ebx;
    if (call_direct(f, 0x44663A, apply_channel_volume)) return;
    g.eax = SPEECH_STREAM;
    g.edx = g.ebx;
    if (call_direct(f, 0x446646, apply_channel_volume)) return;
done:
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4465E1, sub_004465E1);

// 0x447390 sound_position_update: eax = SoundChannel, edx = SoundDescriptor.
// Positional: the source's distance decides (eax = 0 beyond the limit);
// fixed volume: the descriptor's, at most 127 (eax = 0 when negative);
// neither: the level stays. eax = 1 otherwise. Preserves ebx, ecx, esi,
// edi, ebp.
void sub_00447390() {
    LiftedFrame f = lifted_enter(0x447390);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push32(g.ebx);
    if (read_u8(g.edx + SOUND_FLAGS) & SOUND_POSITIONAL) {
        g.edx = read_u32(g.edx + SOUND_SOURCE);
        if (call_direct(f, 0x4473B6, sound_attenuation)) return;
        goto done;
    }
    if (read_u8(g.edx + SOUND_FLAGS) & SOUND_FIXED_VOLUME) {
        g.ebx = read_u32(g.edx + SOUND_VOLUME);
        f.cmp(g.ebx, VOLUME_MAX);
        if (f.cond(COND_G)) {
            g.ebx = VOLUME_MAX;
        } else {
            f.test(g.ebx, g.ebx);
            if (f.cond(COND_L)) {
                g.eax = 0;
                goto done;
            }
        }
        g.edx = g.ebx;
        if (call_direct(f, 0x4473F2, apply_channel_volume)) return;
    }
    g.eax = 1;
done:
    g.ebx = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x447390, sub_00447390);

// 0x4477D9 sound_attenuation: eax = SoundChannel, edx = the source object.
// From the position of the source's scene node relative to the camera:
// distance d (3D, truncated), volume V - d * V / D and pan P + x * P / D,
// D the distance limit. eax = 0 with nothing applied when d exceeds D, or
// when the source has no scene node (no position to measure); else 1.
// Preserves ebx, ecx, esi, edi, ebp.
void sub_004477D9() {
    LiftedFrame f = lifted_enter(0x4477D9);
    GuestContext& g = guest();
    if (stack_check(f, 64)) return;
    guest_push_registers(SAVE_EBX | SAVE_ESI | SAVE_EBP);
    g.ebp = g.esp;
    g.esp -= ATTENUATION_LOCALS;
    g.esi = g.eax;  // channel
    g.ebx = g.edx;  // source
    g.eax = read_u32(g.ebx + OBJECT_NODE);
    g.edx = g.ebp - LOCAL_POSITION;
    if (call_direct(f, 0x447801, node_get_world_position)) return;
    f.cmp(g.eax, NO_NODE);
    if (f.cond(COND_E)) goto nothing;
    {
        const uint32_t pos = g.ebp - LOCAL_POSITION, flt = g.ebp - LOCAL_FLOATS;
        for (uint32_t i = 0; i < 12; i += 4) {
            fpu_load(static_cast<double>(read_i32(pos + i)));
            write_f32(flt + i, static_cast<float>(fpu_unload()));
        }
        fpu_load(static_cast<double>(read_f32(flt)));
        fpu_st() = fpu_st() * static_cast<double>(read_f32(flt));
        fpu_load(static_cast<double>(read_f32(flt + 4)));
        fpu_st() = fpu_st() * static_cast<double>(read_f32(flt + 4));
        double term = fpu_unload();
        fpu_st() = fpu_st() + term;
        fpu_load(static_cast<double>(read_f32(flt + 8)));
        fpu_st() = fpu_st() * static_cast<double>(read_f32(flt + 8));
        term = fpu_unload();
        fpu_st() = fpu_st() + term;
        g.esp -= 8;
        write_f64(g.esp, fpu_unload());
    }
    if (call_direct(f, 0x44784F, crt_sqrt)) return;
    if (call_direct(f, 0x447854, float_to_int_chop)) return;
    write_u32(g.ebp - LOCAL_DISTANCE, fistp_low32(0x447854));
    write_u32(g.ebp - LOCAL_DISTANCE + 4, 0);
    f.cmp(read_u32(g.ebp - LOCAL_DISTANCE), sound_max_distance.get());
    if (f.cond(COND_A)) goto nothing;

    fpu_load(static_cast<double>(read_u32(g.ebp - LOCAL_DISTANCE)));
    fpu_st() = fpu_st() * read_f64(FULL_VOLUME);
    fpu_load(static_cast<double>(sound_max_distance.get()));
    fdivp();
    fpu_st() = read_f64(FULL_VOLUME) - fpu_st();
    if (call_direct(f, 0x447885, float_to_int_chop)) return;
    write_u32(g.ebp - LOCAL_VOLUME, fistp_low32(0x447885));

    fpu_load(static_cast<double>(read_i32(g.ebp - LOCAL_POSITION)));
    fpu_st() = fpu_st() * static_cast<double>(read_f32(PAN_CENTRE));
    fpu_load(static_cast<double>(sound_max_distance.get()));
    fdivp();
    fpu_st() = fpu_st() + static_cast<double>(read_f32(PAN_CENTRE));
    if (call_direct(f, 0x4478B0, float_to_int_chop)) return;
    write_u32(g.ebp - LOCAL_PAN, fistp_low32(0x4478B0));

    g.eax = g.esi;
    g.edx = read_u32(g.ebp - LOCAL_VOLUME);
    if (call_direct(f, 0x4478C8, apply_channel_volume)) return;
    g.eax = g.esi;
    g.edx = read_u32(g.ebp - LOCAL_PAN);
    if (call_direct(f, 0x4478D4, set_channel_volume)) return;
    g.eax = 1;
    goto done;
nothing:
    g.eax = 0;
done:
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX | SAVE_ESI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4477D9, sub_004477D9);

// 0x44776B set_channel_volume: eax = SoundChannel, edx = pan value (its low
// seven bits). a = 2 * p - 128; the level r = volume_to_db(a) for a >= 0,
// -volume_to_db(a) below, goes to SetVolume (entry 15), where the host
// refuses it outside -10000..0 and the buffer keeps its level. eax = the
// method's HRESULT. Preserves ebx, ecx, esi, edi, ebp.
void sub_0044776B() {
    LiftedFrame f = lifted_enter(0x44776B);
    GuestContext& g = guest();
    if (stack_check(f, 0x38)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX);
    g.ebx = read_u32(g.eax + CHANNEL_BUFFER);
    g.ecx = g.edx & 0x7F;
    g.ecx = g.ecx + g.ecx;
    g.ecx = f.sub(g.ecx, 0x80);
    g.eax = g.ecx;
    if (call_direct(f, 0x4477A0, volume_to_db)) return;
    f.test(g.ecx, g.ecx);
    if (f.cond(COND_L)) g.eax = 0u - g.eax;
    guest_push32(g.eax);
    if (com_call(f, 0x4477BC, g.ebx, DSB_SET_VOLUME)) return;
    guest_pop_registers(SAVE_EBX | SAVE_ECX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44776B, sub_0044776B);
