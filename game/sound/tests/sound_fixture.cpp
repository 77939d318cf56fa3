/*
 * Gives the sound tests a guest system with a silent mixer, known volume constants and small
 * replacements for the bank look-up and the scene node's position. SetUp has to run before start,
 * because the driver reads those constants and calls those routines. Tests then place wave images
 * and a descriptor in guest memory, call lifted routines, and inspect the mixer slot behind a
 * buffer object. The expected levels are computed here separately, with the same truncations as
 * the volume code.
 */
#include "game/sound/tests/sound_fixture.h"

#include <SDL3/SDL.h>

#include <cmath>
#include <cstring>

#include "game/banks/sound_bank.h"
#include "game/engine3d/engine3d.h"
#include "platform/devices/dsound.h"
#include "runtime/cpu/bridges.h"

std::vector<VolumeCall> SoundDriverTest::volume_calls;
std::vector<uint32_t> SoundDriverTest::releases;
int32_t SoundDriverTest::node_position[3];
bool SoundDriverTest::node_found;

namespace {
constexpr uint32_t DB_SLOPE = 0x4C5AA4, MASTER_DIVISOR = 0x4C5AAC, FULL_VOLUME = 0x4C5AB4, PAN_CENTRE = 0x4C5ABC;
constexpr uint32_t SOUND_BANK_ENTRIES = 0x49DAC4;
constexpr uint32_t BUFFER_METHODS = 21;

void failing_get_status() { bridge_return(DSERR_INVALIDCALL, 2); }
// Records the call and then runs the real method, so the slot's level still changes.
void recording_set_volume() {
    SoundDriverTest::volume_calls.push_back({bridge_arg(0), static_cast<int32_t>(bridge_arg(1))});
    dsb_set_volume();
}
void recording_release() {
    SoundDriverTest::releases.push_back(bridge_arg(0));
    com_release();
}
uint32_t first_handle;  // of the three methods above, registered once per process

// The bank's look-up as the loaded bank would answer it.
void bank_entry_stand_in() {
    GuestContext& g = guest();
    const int32_t n = static_cast<int8_t>(g.eax & 0xFF);
    // The sign-extended index wraps in 32 bits: 0x80 becomes -128 and addresses 1024 bytes before
    // the table. The count is not checked here.
    g.eax = read_u32(read_u32(SOUND_BANK_ENTRIES) + 8 * static_cast<uint32_t>(n));
    stand_in_return();
}

void node_position_stand_in() {
    GuestContext& g = guest();
    if (!SoundDriverTest::node_found) {
        // Matches the no-node result that sound_attenuation tests for; the position at edx stays
        // unwritten.
        g.eax = 0xFFFFFFFF;
    } else {
        for (uint32_t i = 0; i < 3; ++i) write_i32(g.edx + 4 * i, SoundDriverTest::node_position[i]);
        g.eax = 0;
    }
    stand_in_return();
}
}  // namespace

void SoundDriverTest::SetUp() {
    // ctest sets the dummy driver; a test program run by hand asks for it too.
    if (!SDL_getenv("SDL_AUDIO_DRIVER")) SDL_setenv_unsafe("SDL_AUDIO_DRIVER", "dummy", 1);
    SDL_setenv_unsafe("TS_MUTE", "1", 1);
    mixer_hold_background_for_tests(true);
    if (mixer_started()) mixer_reset_for_tests();
    SystemTest::SetUp();
    dsound_reset_for_tests();
    if (!first_handle) {
        const LiftedFn fns[3] = {failing_get_status, recording_set_volume, recording_release};
        // The count before registration is the index of the first new callback. own_methods adds 1
        // and 2 to this handle, so the order in fns must not change.
        first_handle = HOST_CALLBACK_BASE + host_callback_count();
        ASSERT_NE(register_host_callbacks(fns, 3), 0u);
    }
    write_f64(DB_SLOPE, TEST_DB_SLOPE);
    write_f64(MASTER_DIVISOR, TEST_MASTER_DIVISOR);
    write_f64(FULL_VOLUME, TEST_FULL_VOLUME);
    write_f32(PAN_CENTRE, TEST_PAN_CENTRE);
    write_u32(SOUND_BANK_ENTRIES, BANK_TABLE);
    volume_calls.clear();
    releases.clear();
    node_found = false;
    bank_.emplace(sound_bank_entry, bank_entry_stand_in);
    node_.emplace(node_get_world_position, node_position_stand_in);
}

void SoundDriverTest::TearDown() {
    bank_.reset();
    node_.reset();
    if (mixer_started()) mixer_reset_for_tests();
    SystemTest::TearDown();
}

uint32_t SoundDriverTest::start(uint32_t channels) {
    return call_lifted(0x4463E9, {.eax = channels}).eax & 0xFF;
}

// The object's second word selects the slot; the modulo keeps a stale value inside the array.
MixerBuffer& SoundDriverTest::slot(uint32_t object) { return mixer.slots[read_u32(object + 4) % MIXER_SLOTS]; }
bool SoundDriverTest::playing(uint32_t object) { return slot(object).playing != 0; }
bool SoundDriverTest::looping(uint32_t object) { return slot(object).looping != 0; }
uint32_t SoundDriverTest::position_bytes(uint32_t object) {
    const MixerBuffer& b = slot(object);
    return static_cast<uint32_t>(b.position) * b.block_align;
}
void SoundDriverTest::set_position_bytes(uint32_t object, uint32_t bytes) {
    mixer_lock();
    // Positions are kept in blocks, so bytes short of a whole block are dropped: with a
    // block_align of 2, 600 bytes is position 300.
    slot(object).position = bytes / slot(object).block_align;
    mixer_unlock();
}
int32_t SoundDriverTest::level(uint32_t object) { return slot(object).volume.load(); }
uint32_t SoundDriverTest::samples(uint32_t object) { return slot(object).samples; }

// Sets the slot directly, so the channel's id, pause mark and end offset stay as they were.
void SoundDriverTest::play(uint32_t object, bool loop) {
    mixer_lock();
    slot(object).playing = 1;
    slot(object).looping = loop;
    mixer_unlock();
}

void SoundDriverTest::make_wave(uint32_t va, uint32_t riff_size, uint8_t fill) {
    std::memset(guest_ptr(va), 0x5A, WAVE_HEADER_SIZE);
    write_u32(va + WAVE_RIFF_SIZE, riff_size);
    // riff_size includes the header; the test keeps the unsigned subtraction from wrapping when
    // there is no data.
    if (riff_size > WAVE_HEADER_SIZE) std::memset(guest_ptr(va + WAVE_HEADER_SIZE), fill, riff_size - WAVE_HEADER_SIZE);
}

void SoundDriverTest::bank_entry(uint32_t n, uint32_t image) {
    write_u32(BANK_TABLE + 8 * n, image);
    if (sound_bank_count.get() <= n) sound_bank_count.set(n + 1);
}

void SoundDriverTest::make_descriptor(int8_t kind, uint32_t number, uint8_t flags, uint32_t source,
                                      int32_t volume) {
    // Filler makes a field that was never set show up as a large value instead of a plausible 0.
    std::memset(guest_ptr(DESCRIPTOR), 0xEE, 20);
    write_u8(DESCRIPTOR + SOUND_KIND, static_cast<uint8_t>(kind));
    write_u32(DESCRIPTOR + SOUND_NUMBER, number);
    write_u8(DESCRIPTOR + SOUND_FLAGS, flags);
    write_u32(DESCRIPTOR + SOUND_SOURCE, source);
    write_i32(DESCRIPTOR + SOUND_VOLUME, volume);
}

void SoundDriverTest::own_methods(uint32_t object, bool fail_status, uint32_t entries) {
    // Each call takes a fresh table, so changing one buffer's methods leaves the other buffers
    // alone.
    const uint32_t table = METHOD_TABLES + 4 * BUFFER_METHODS * tables_made_++;
    for (uint32_t i = 0; i < entries; ++i) write_u32(table + 4 * i, read_u32(read_u32(object) + 4 * i));
    write_u32(table + 4 * COM_RELEASE, first_handle + 2);
    if (entries > DSB_SET_VOLUME) {
        if (fail_status) write_u32(table + 4 * DSB_GET_STATUS, first_handle);
        write_u32(table + 4 * DSB_SET_VOLUME, first_handle + 1);
    }
    write_u32(object, table);
}

int32_t SoundDriverTest::expected_db(int32_t v) {
    // At v = 127 the slope drops out: y is 1 and the result 10, so full volume is a level of -10,
    // not 0.
    const double y = static_cast<double>(127 - v) * TEST_DB_SLOPE + 1.0;
    return static_cast<int32_t>(std::trunc(std::pow(10.0, y)));
}

int32_t SoundDriverTest::expected_level(uint32_t master, uint32_t v) {
    const double e = static_cast<double>(master) / TEST_MASTER_DIVISOR * static_cast<double>(v);
    // The casts keep the low 32 bits of the truncated product, as fistp_low32 does in
    // apply_channel_volume.
    return -expected_db(static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(std::trunc(e)))));
}
