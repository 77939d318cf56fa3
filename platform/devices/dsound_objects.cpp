// DirectSoundCreate, the IDirectSound methods, the three methods both
// interfaces share, and the method tables.
#include <cstdio>
#include <cstring>

#include "platform/devices/dsound.h"
#include "platform/devices/sound_mixer.h"
#include "runtime/cpu/bridges.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/kernel/sync.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/memory/guest_vm.h"

namespace {

constexpr uint32_t PAGE_READWRITE = 4;
constexpr uint32_t DSCAPS_SIZE = 96;

// DSBUFFERDESC
constexpr uint32_t DSBD_FLAGS = 4;
constexpr uint32_t DSBD_BUFFER_BYTES = 8;
constexpr uint32_t DSBD_FORMAT = 16;
// WAVEFORMATEX
constexpr uint32_t WFX_CHANNELS = 2;
constexpr uint32_t WFX_SAMPLES_PER_SEC = 4;
constexpr uint32_t WFX_BITS_PER_SAMPLE = 14;

// The position in the array is the method's place in the guest's table: entry 3,
// ds_create_sound_buffer, is read at byte offset 12. Reordering entries would send guest calls to
// the wrong method.
constexpr LiftedFn DIRECTSOUND_METHODS[IDIRECTSOUND_METHODS] = {
    com_query_interface,       com_add_ref,          com_release,           ds_create_sound_buffer,
    ds_get_caps,               ds_duplicate_sound_buffer, ds_set_cooperative_level, ds_compact,
    ds_get_speaker_config,     ds_set_speaker_config, ds_initialize,
};
// Shares its first three entries with the table above, so those three methods must tell the two
// kinds of object apart by their slot field.
constexpr LiftedFn DIRECTSOUNDBUFFER_METHODS[IDIRECTSOUNDBUFFER_METHODS] = {
    com_query_interface, com_add_ref,       com_release,    dsb_get_caps,      dsb_get_current_position,
    dsb_get_format,      dsb_get_volume,    dsb_get_pan,    dsb_get_frequency, dsb_get_status,
    dsb_initialize,      dsb_lock,          dsb_play,       dsb_set_current_position, dsb_set_format,
    dsb_set_volume,      dsb_set_pan,       dsb_set_frequency, dsb_stop,       dsb_unlock,
    dsb_restore,
};

// Guards the one registration of the host callbacks.
SDL_InitState tables_state;
std::atomic<uint32_t> ds_table{0};
std::atomic<uint32_t> dsb_table{0};
// Kept after registration so that a table can be written again without registering the methods
// twice; 0 means that registration failed.
uint32_t ds_first_handle;
uint32_t dsb_first_handle;

// Relies on the handles of one registration being consecutive, so the first handle is enough to
// rebuild the whole table. For 11 methods it takes 44 bytes, and the last handle, first_handle +
// 10, lands at offset 40.
uint32_t write_method_table(uint32_t first_handle, uint32_t n) {
    const uint32_t table = arena_alloc_top(4 * n, 16);
    for (uint32_t i = 0; i < n; ++i) write_u32(table + 4 * i, first_handle + i);
    return table;
}

// 1 when both tables exist.
int make_method_tables() {
    // SDL_ShouldInit answers true to one thread and makes others wait until SDL_SetInitialized. A
    // failed registration is marked as initialized too, so it is not tried again and later calls
    // return 0 from the handle check below.
    if (SDL_ShouldInit(&tables_state)) {
        const uint32_t a = register_host_callbacks(DIRECTSOUND_METHODS, IDIRECTSOUND_METHODS);
        const uint32_t b = register_host_callbacks(DIRECTSOUNDBUFFER_METHODS, IDIRECTSOUNDBUFFER_METHODS);
        ds_first_handle = a ? read_u32(a) : 0;
        dsb_first_handle = b ? read_u32(b) : 0;
        ds_table.store(a);
        dsb_table.store(b);
        // Comes before the state is published, to pair with sync_acquired in a thread that finds
        // the work already done.
        sync_releasing(&tables_state);
        SDL_SetInitialized(&tables_state, true);
    } else {
        sync_acquired(&tables_state);
    }
    if (!ds_first_handle || !dsb_first_handle) return 0;
    // Only after a test reset of the arena: the same handles in new memory.
    if (ds_table.load() == 0) ds_table.store(write_method_table(ds_first_handle, IDIRECTSOUND_METHODS));
    if (dsb_table.load() == 0) dsb_table.store(write_method_table(dsb_first_handle, IDIRECTSOUNDBUFFER_METHODS));
    return 1;
}

// The guest sees eight bytes: the method table's address and a mixer slot, or -1 for the
// DirectSound object. com_release does not free this record, so a released buffer still holds its
// old slot number.
uint32_t new_guest_object(uint32_t table, int32_t slot) {
    const uint32_t object = arena_alloc_top(8, 16);
    write_u32(object + DSOBJ_METHODS, table);
    write_i32(object + DSOBJ_SLOT, slot);
    return object;
}

// A variable that is set to an empty text counts as not set.
bool env_nonempty(const char* name) {
    const char* v = SDL_getenv(name);
    return v && *v;
}

}  // namespace

uint32_t dsound_method_table() { return ds_table.load(); }
uint32_t dsound_buffer_method_table() { return dsb_table.load(); }

// Returns the mixer slot of a live buffer, or -1. The slot is read unsigned, so the -1 of a
// DirectSound object becomes 0xFFFFFFFF and fails the range check. Comparing guest_object catches
// a released buffer whose slot has since gone to a newer one. com_add_ref and com_release call
// this under the mixer lock.
int32_t sound_buffer_from_guest(uint32_t object) {
    const uint32_t slot = read_u32(object + DSOBJ_SLOT);
    if (slot >= MIXER_SLOTS) return -1;
    const MixerBuffer& b = mixer.slots[slot];
    if (!b.in_use || b.guest_object != object) return -1;
    return static_cast<int32_t>(slot);
}

// Checks everything before writing anything, so a refused format leaves the buffer as it was. A
// null format is accepted and keeps the current values.
bool set_buffer_format(uint32_t slot, uint32_t wave_format) {
    if (wave_format == 0) return true;
    MixerBuffer& b = mixer.slots[slot];
    const uint32_t channels = read_u16(wave_format + WFX_CHANNELS);
    const uint32_t bits = read_u16(wave_format + WFX_BITS_PER_SAMPLE);
    const uint32_t frequency = read_u32(wave_format + WFX_SAMPLES_PER_SEC);
    // Zero channels mean mono and zero bits mean 16; the rate has no such default and must be in
    // range.
    const uint32_t kept_channels = channels ? channels : 1;
    const uint32_t kept_bits = bits ? bits : 16;
    // Only what the mixer plays: 8- or 16-bit mono or stereo at a rate
    // SetFrequency would take. A 0 Hz buffer would never advance, so a
    // one-shot would report "playing" for ever.
    if (kept_channels > 2 || (kept_bits != 8 && kept_bits != 16) || frequency < DSBFREQUENCY_MIN ||
        frequency > DSBFREQUENCY_MAX)
        return false;
    b.channels = kept_channels;
    b.frequency = frequency;
    b.bits = kept_bits;
    // Bytes per frame: 16-bit stereo gives 2 * 16 / 8 = 4, 8-bit mono gives 1.
    b.block_align = b.channels * b.bits / 8;
    return true;
}

void imp_DirectSoundCreate() {
    const uint32_t pp_ds = bridge_arg(1);
    if (env_nonempty("TS_NOSOUND")) {
        std::fprintf(stderr, "[dsound] TS_NOSOUND: DirectSoundCreate -> DSERR_NODRIVER\n");
        if (pp_ds) write_u32(pp_ds, 0);
        bridge_return(DSERR_NODRIVER, 3);
        return;
    }
    mixer_start();
    if (!make_method_tables()) {
        // The host-callback table is full; the game runs without sound.
        if (pp_ds) write_u32(pp_ds, 0);
        bridge_return(DSERR_NODRIVER, 3);
        return;
    }
    // Slot -1 marks the DirectSound object itself, which owns no mixer buffer.
    const uint32_t object = new_guest_object(ds_table.load(), -1);
    write_u32(pp_ds, object);
    std::fprintf(stderr, "[dsound] DirectSoundCreate -> 0x%08X\n", object);
    bridge_return(DS_OK, 3);
}

// Refuses whatever interface is asked for, clearing the out pointer first so the guest is not left
// with a stale one.
void com_query_interface() {
    const uint32_t ppv = bridge_arg(2);
    if (ppv) write_u32(ppv, 0);
    bridge_return(E_NOINTERFACE, 3);
}

void com_add_ref() {
    const uint32_t object = bridge_arg(0);
    uint32_t count = 0;
    // The DirectSound object is not counted: AddRef answers 1 and Release answers 0, however often
    // they are called.
    if (read_i32(object + DSOBJ_SLOT) == -1) {
        count = 1;
    } else {
        mixer_lock();
        const int32_t slot = sound_buffer_from_guest(object);
        mixer_unlock();
        // A stale object answers 0 and changes nothing.
        if (slot >= 0) count = static_cast<uint32_t>(mixer.slots[slot].refcount.fetch_add(1) + 1);
    }
    bridge_return(count, 1);
}

void com_release() {
    const uint32_t object = bridge_arg(0);
    if (read_i32(object + DSOBJ_SLOT) == -1) {
        bridge_return(0, 1);
        return;
    }
    uint32_t count = 0;
    uint32_t samples = 0;
    mixer_lock();
    const int32_t slot = sound_buffer_from_guest(object);
    if (slot >= 0) {
        MixerBuffer& b = mixer.slots[slot];
        // fetch_sub returns the value before the subtraction. With two references the first
        // Release sees 2 and answers 1; the second sees 1, answers 0 and gives up the slot.
        const int32_t before = b.refcount.fetch_sub(1);
        count = static_cast<uint32_t>(before - 1);
        if (before == 1) {
            // The address is carried out of the locked section so that the memory can be freed
            // after the unlock.
            samples = b.samples;
            b.in_use = 0;
            b.playing = 0;
            b.samples = 0;
            b.size = 0;
        }
    }
    mixer_unlock();
    // The slot no longer points at the memory, and the mixer reads samples
    // only under the lock: nothing reads it any more.
    if (samples) vm_free_logged(samples, 0, MEM_RELEASE);
    bridge_return(count, 1);
}

// Works in two locked steps: the first reserves a slot and settles the format, the second attaches
// the memory and the guest object. Each failure after the reservation clears in_use, or the slot
// would be lost.
void ds_create_sound_buffer() {
    const uint32_t desc = bridge_arg(1);
    const uint32_t pp_buffer = bridge_arg(2);
    const uint32_t flags = read_u32(desc + DSBD_FLAGS);
    const uint32_t bytes = read_u32(desc + DSBD_BUFFER_BYTES);
    const uint32_t format = read_u32(desc + DSBD_FORMAT);

    mixer_lock();
    int32_t slot = -1;
    for (uint32_t i = 0; i < MIXER_SLOTS && slot < 0; ++i)
        if (!mixer.slots[i].in_use) slot = static_cast<int32_t>(i);
    if (slot < 0) {
        mixer_unlock();
        bridge_return(DSERR_INVALIDCALL, 4);
        return;
    }
    MixerBuffer& b = mixer.slots[slot];
    // Taken, but with no memory and no object yet, so neither the mixer nor
    // a method call can reach it until it is complete.
    b.in_use = 1;
    b.primary = flags & DSBCAPS_PRIMARYBUFFER;
    b.refcount.store(1);
    b.guest_object = 0;
    b.samples = 0;
    b.size = 0;
    b.flags = flags;
    // Defaults for a descriptor without a format: 16-bit stereo, hence 4 bytes per frame.
    b.frequency = 22050;
    b.channels = 2;
    b.bits = 16;
    b.block_align = 4;
    b.playing = 0;
    b.looping = 0;
    b.position = 0;
    b.volume.store(0);
    b.pan.store(0);
    b.frequency_override.store(0);
    if (!set_buffer_format(static_cast<uint32_t>(slot), format)) {
        b.in_use = 0;
        mixer_unlock();
        bridge_return(DSERR_INVALIDPARAM, 4);
        return;
    }
    // Copied while the lock is held, because the allocation and the log line below run without it.
    const bool primary = b.primary != 0;
    const uint32_t frequency = b.frequency, bits = b.bits, channels = b.channels;
    mixer_unlock();

    // Guest memory is taken outside the mixer lock.
    uint32_t samples = 0;
    // A primary buffer gets no memory and a size of 0, whatever byte count the guest gave.
    if (!primary && bytes != 0) {
        samples = vm_alloc_logged(0, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        if (samples == 0) {
            mixer_lock();
            b.in_use = 0;
            mixer_unlock();
            bridge_return(DSERR_OUTOFMEMORY, 4);
            return;
        }
        // 8-bit PCM is unsigned and silent at 128, not at 0.
        if (bits == 8) std::memset(guest_ptr(samples), 128, bytes);
    }
    const uint32_t object = new_guest_object(dsb_table.load(), slot);
    // Address, size and object appear together under the lock, so the mixer cannot see new memory
    // with an old size. From here sound_buffer_from_guest accepts the object.
    mixer_lock();
    b.samples = samples;
    b.size = primary ? 0 : bytes;
    b.guest_object = object;
    mixer_unlock();

    write_u32(pp_buffer, object);
    std::fprintf(stderr, "[dsound] CreateSoundBuffer #%d %s %u bytes, %d Hz %d-bit %s\n", slot,
                 primary ? "primary" : "secondary", bytes, static_cast<int>(frequency), static_cast<int>(bits),
                 channels > 1 ? "stereo" : "mono");
    bridge_return(DS_OK, 4);
}

void ds_get_caps() {
    const uint32_t caps = bridge_arg(1);
    if (caps) {
        uint32_t size = read_u32(caps);
        // The guest's dwSize is trusted no further than the record it names.
        if (size > DSCAPS_SIZE) size = DSCAPS_SIZE;
        // Leaves the guest's size field alone and clears the rest: a size of 200 is cut to 96, so
        // 92 bytes are zeroed. The test also keeps size - 4 from wrapping for sizes below 4.
        if (size > 4) std::memset(guest_ptr(caps + 4), 0, size - 4);
    }
    bridge_return(DS_OK, 2);
}

// The second argument of bridge_return counts the guest's arguments, the object pointer included:
// here the object, the source buffer and the out pointer.
void ds_duplicate_sound_buffer() { bridge_return(DSERR_INVALIDCALL, 3); }
void ds_set_cooperative_level() { bridge_return(DS_OK, 3); }
void ds_compact() { bridge_return(DS_OK, 1); }

void ds_get_speaker_config() {
    const uint32_t out = bridge_arg(1);
    if (out) write_u32(out, DSSPEAKER_STEREO);
    bridge_return(DS_OK, 2);
}

void ds_set_speaker_config() { bridge_return(DS_OK, 2); }
void ds_initialize() { bridge_return(DSERR_ALREADYINITIALIZED, 2); }

// Forgets only the table addresses. The handles and tables_state stay, so the next
// make_method_tables writes the same handles into new memory.
void dsound_reset_for_tests() {
    ds_table.store(0);
    dsb_table.store(0);
}
