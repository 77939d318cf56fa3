// Start-up, shutdown and the master volume, against the real DirectSound
// bridges.
#include <SDL3/SDL.h>

#include "game/sound/tests/sound_fixture.h"

namespace {

// Calls the driver's start-up, shutdown, master-volume and decibel routines and checks what they
// leave in guest memory and in the mixer. A record's buffer field leads to a guest object, whose
// word at offset 4 is its mixer slot index, so the order of creation can be read back. Recorders
// are attached after start, because the buffer objects exist only from then on. A repeated start
// takes further slots, so tests that count or block slots reset the mixer first.
class Startup : public SoundDriverTest {};

struct MadeBuffer {
    uint32_t size, channels, rate, bits;
};

TEST_F(Startup, MakesEightBuffersInOrderAndSetsTheMasterVolume) {
    main_window.set(MAIN_WINDOW);
    // The registers hold different values, so a swapped or overwritten one shows up in
    // expect_registers_kept.
    const GuestCall c{.eax = 8, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9};
    const GuestCall r = call_lifted(0x4463E9, c);
    EXPECT_EQ(r.eax & 0xFF, 1u);
    expect_registers_kept(c, r, CHANGES_EAX);
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(sound_enabled.get(), 1);
    EXPECT_EQ(sound_channel_count.get(), 5u);
    EXPECT_EQ(master_volume.get(), 127u);
    EXPECT_EQ(sound_max_distance.get(), 1500u);

    // Mixer slots in creation order: primary, five channels, ring, speech.
    EXPECT_EQ(read_u32(primary_sound_buffer.get() + 4), 0u);
    const MixerBuffer& primary = slot(primary_sound_buffer.get());
    EXPECT_EQ(primary.primary, 1u);
    EXPECT_EQ(primary.channels, 2u);  // its SetFormat
    EXPECT_EQ(primary.frequency, 22050u);
    EXPECT_EQ(primary.bits, 16u);
    std::vector<uint32_t> records;
    for (uint32_t i = 0; i < 5; ++i) records.push_back(channel(i));
    records.push_back(MOVIE_AUDIO_STREAM);
    records.push_back(SPEECH_STREAM);
    // Rows follow creation order, slots 1 to 7. The ring's 176400 bytes are two seconds of 16-bit
    // stereo (22050 * 4 * 2); the speech buffer's 307200 bytes are just under 28 seconds of 8-bit
    // mono.
    const MadeBuffer made[7] = {{102400, 1, 11025, 16}, {102400, 1, 11025, 16}, {102400, 1, 11025, 16},
                                {102400, 1, 11025, 16}, {102400, 1, 11025, 16}, {176400, 2, 22050, 16},
                                {307200, 1, 11025, 8}};
    const int32_t master_level = expected_level(127, 127);
    for (uint32_t i = 0; i < 7; ++i) {
        const uint32_t object = buffer_of(records[i]);
        EXPECT_EQ(read_u32(object + 4), i + 1) << i;
        const MixerBuffer& b = slot(object);
        EXPECT_EQ(b.size, made[i].size) << i;
        EXPECT_EQ(b.channels, made[i].channels) << i;
        EXPECT_EQ(b.frequency, made[i].rate) << i;
        EXPECT_EQ(b.bits, made[i].bits) << i;
        EXPECT_EQ(b.flags, 0xE0u) << i;
        EXPECT_EQ(level(object), master_level) << i;  // the master volume enters squared
    }
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(read_u32(channel(i) + CHANNEL_END_OFFSET), 0u);
    // The speech buffer starts as 8-bit silence.
    EXPECT_EQ(read_u8(samples(buffer_of(SPEECH_STREAM)) + 1000), 0x80);
}

TEST_F(Startup, ChannelCountIsTheSmallerOfTheRequestAndFive) {
    // The comparison has to be unsigned: 0xFFFFFFFF is a huge request capped at five, where a
    // signed comparison would keep it as -1, the smaller value.
    for (const auto& [wanted, made] : {std::pair{3u, 3u}, {0u, 0u}, {0xFFFFFFFFu, 5u}, {5u, 5u}}) {
        // The rounds do not shut the driver down, so without the reset the slots of the round
        // before would still be in use and spoil the count.
        mixer_reset_for_tests();
        ASSERT_EQ(start(wanted), 1u) << wanted;
        EXPECT_EQ(sound_channel_count.get(), made) << wanted;
        uint32_t in_use = 0;
        for (const MixerBuffer& b : mixer.slots) in_use += b.in_use;
        EXPECT_EQ(in_use, made + 3) << wanted;  // primary and both streams always
        EXPECT_EQ(slot(buffer_of(SPEECH_STREAM)).size, 307200u) << wanted;
    }
}

TEST_F(Startup, WithoutHostSoundNothingIsMadeOrWritten) {
    // Marker values that differ from the 127 and 1500 of a successful start, so a write before the
    // failure is noticed. The enabled flag is set to 1 because a failed start has to clear it.
    master_volume.set(40);
    sound_max_distance.set(99);
    sound_enabled.set(1);
    SDL_setenv_unsafe("TS_NOSOUND", "1", 1);
    capture_stderr_begin();
    const uint32_t al = start();
    capture_stderr_end();
    // Cleared before the checks so that later tests in the process find host sound again.
    SDL_unsetenv_unsafe("TS_NOSOUND");
    EXPECT_EQ(al, 0u);
    EXPECT_EQ(sound_enabled.get(), 0);
    EXPECT_EQ(sound_device.get(), 0u);
    EXPECT_EQ(master_volume.get(), 40u);
    EXPECT_EQ(sound_max_distance.get(), 99u);
}

TEST_F(Startup, AFailedChannelLeavesTheCountAndStopsThere) {
    // Only three mixer slots are free: primary, channels 0 and 1.
    start();  // starts the mixer
    mixer_reset_for_tests();
    mixer_lock();
    // Slots 0 to 2 stay free, so the primary and two channels succeed and channel 2 finds no slot.
    for (uint32_t i = 3; i < MIXER_SLOTS; ++i) mixer.slots[i].in_use = 1;
    mixer_unlock();
    // Markers again: a start that fails part-way must write neither the count nor the failed
    // channel's buffer field.
    sound_channel_count.set(7);
    write_u32(channel(2) + CHANNEL_BUFFER, 0x2222);
    EXPECT_EQ(start(), 0u);
    EXPECT_EQ(sound_channel_count.get(), 7u);
    EXPECT_EQ(sound_enabled.get(), 0);
    EXPECT_EQ(read_u32(buffer_of(channel(1)) + 4), 2u);
    EXPECT_EQ(read_u32(channel(2) + CHANNEL_BUFFER), 0x2222u);
}

TEST_F(Startup, ShutdownReleasesEverythingOnceAndOnlyWhileUp) {
    ASSERT_EQ(start(), 1u);
    const uint32_t ch0 = buffer_of(channel(0));
    // The expected release order: the buffers in the order they were made, then the device.
    std::vector<uint32_t> order = {primary_sound_buffer.get()};
    for (uint32_t i = 0; i < 5; ++i) order.push_back(buffer_of(channel(i)));
    order.push_back(buffer_of(MOVIE_AUDIO_STREAM));
    order.push_back(buffer_of(SPEECH_STREAM));
    order.push_back(sound_device.get());
    for (uint32_t i = 0; i < 8; ++i) own_methods(order[i], false);
    own_methods(sound_device.get(), false, 11);
    const GuestCall c{.eax = 0xA, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9};
    const GuestCall r = call_lifted(0x4464D4, c);
    expect_registers_kept(c, r, CHANGES_EAX);
    for (const MixerBuffer& b : mixer.slots) EXPECT_EQ(b.in_use, 0u);
    EXPECT_EQ(sound_enabled.get(), 0);
    EXPECT_EQ(primary_sound_buffer.get(), 0u);
    EXPECT_EQ(sound_device.get(), 0u);
    EXPECT_EQ(sound_channel_count.get(), 5u);
    EXPECT_EQ(buffer_of(channel(0)), ch0);  // the released address stays
    EXPECT_EQ(releases, order);

    // Down: a second shutdown touches nothing, not even a new buffer in
    // the freed slot.
    ASSERT_EQ(start(1), 1u);
    // Only the flag is cleared and the objects stay alive, so a shutdown that ignored the flag
    // would free the slot and zero the primary pointer.
    sound_enabled.set(0);
    call_lifted(0x4464D4, {});
    EXPECT_EQ(slot(buffer_of(channel(0))).in_use, 1u);
    EXPECT_NE(primary_sound_buffer.get(), 0u);
}

TEST_F(Startup, TheSystemRequestsStartAndStopTheDriver) {
    write_request_table();
    install_play_routing();
    main_window.set(MAIN_WINDOW);
    EXPECT_EQ(call_lifted(0x43A306, {.eax = 0x12, .edx = 8}).eax, 1u);
    EXPECT_EQ(device_bits.get() & DEVICE_SOUND, DEVICE_SOUND);
    EXPECT_EQ(sound_channel_count.get(), 5u);
    call_lifted(0x43A306, {.eax = 0x13});
    EXPECT_EQ(sound_enabled.get(), 0);
    for (const MixerBuffer& b : mixer.slots) EXPECT_EQ(b.in_use, 0u);
}

TEST_F(Startup, MasterVolumeReachesEveryBufferOnlyWhileUp) {
    ASSERT_EQ(start(3), 1u);
    // With three channels made, the update has to stop after channel 2 and go on to the two
    // streams, in this order.
    std::vector<uint32_t> objects = {buffer_of(channel(0)), buffer_of(channel(1)), buffer_of(channel(2)),
                                     buffer_of(MOVIE_AUDIO_STREAM), buffer_of(SPEECH_STREAM)};
    for (uint32_t o : objects) own_methods(o, false);
    const GuestCall c{.eax = 100, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9};
    const GuestCall r = call_lifted(0x4465E1, c);
    expect_registers_kept(c, r, CHANGES_EAX);
    std::vector<VolumeCall> want;
    // The new master counts both as the master and as the buffer's own volume, hence 100 twice.
    for (uint32_t o : objects) want.push_back({o, expected_level(100, 100)});
    EXPECT_EQ(volume_calls, want);
    EXPECT_EQ(master_volume.get(), 100u);

    volume_calls.clear();
    sound_enabled.set(0);
    call_lifted(0x4465E1, {.eax = 40});
    EXPECT_EQ(master_volume.get(), 40u);
    EXPECT_TRUE(volume_calls.empty());
}

TEST_F(Startup, VolumeToDecibelsFollowsTheCurve) {
    // Values outside 0 to 127 belong here because the pan path feeds the curve negative numbers
    // down to -128.
    for (int32_t v : {127, 126, 100, 64, 1, 0, -2, -128, 200}) {
        const GuestCall c{.eax = static_cast<uint32_t>(v), .edx = 0xD, .ebx = 0xB, .ecx = 0xC};
        const GuestCall r = call_lifted(0x44768F, c);
        EXPECT_EQ(static_cast<int32_t>(r.eax), expected_db(v)) << v;
        expect_registers_kept(c, r, CHANGES_EAX);
    }
    EXPECT_EQ(call_lifted(0x44768F, {.eax = 127}).eax, 10u);  // 10^1 whatever the slope

    // Created before the call so that the routine's first stack check is recorded: a 0x40-byte
    // frame and a return address 7 bytes past the entry, 0x447696.
    const StackChecks checks;
    call_lifted(0x44768F, {.eax = 64});
    ASSERT_FALSE(checks.seen().empty());
    EXPECT_EQ(checks.seen()[0].frame, 0x40u);
    EXPECT_EQ(checks.seen()[0].return_va, 0x44768Fu + 7);
}

}  // namespace
