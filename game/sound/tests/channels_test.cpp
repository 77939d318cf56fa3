// Channel control by id, over all channels, and the per-pass update.
#include "game/sound/tests/sound_fixture.h"

namespace {

constexpr uint32_t STOP_SOUND = 0x4467E9, STOP_CHANNEL = 0x4468F9, START_CHANNEL = 0x446968,
                   CHANNEL_STATUS = 0x446A09, STOP_ALL = 0x446AAD, PAUSE_ALL = 0x446B5D, RESUME_ALL = 0x446BB2,
                   SOUND_UPDATE = 0x446C07;

class Channels : public SoundDriverTest {
  protected:
    void SetUp() override {
        SoundDriverTest::SetUp();
        ASSERT_EQ(start(), 1u);
        make_wave(IMAGES, 44 + 2000, 0x31);
        bank_entry(0, IMAGES);
    }
    uint32_t play_sound(uint8_t flags = 0) {
        make_descriptor(1, 0, flags);
        return call_lifted(0x446654, {.eax = DESCRIPTOR}).eax;
    }
    // Calls a routine that takes an id and keeps every register but eax.
    uint32_t by_id(uint32_t va, uint32_t id) {
        const GuestCall c{.eax = id, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9};
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        return r.eax;
    }
    uint32_t status(uint32_t id) { return by_id(CHANNEL_STATUS, id) & 0xFF; }
};

TEST_F(Channels, PauseResumeAndStopByIdKeepThePosition) {
    const uint32_t id = play_sound(SOUND_LOOPING);
    const uint32_t object = buffer_of(channel(0));
    EXPECT_EQ(status(id), 2u);
    set_position_bytes(object, 600);

    by_id(STOP_CHANNEL, id);
    EXPECT_FALSE(playing(object));
    EXPECT_EQ(read_u32(channel(0) + CHANNEL_PAUSED), 1u);
    EXPECT_EQ(status(id), 4u);
    by_id(START_CHANNEL, id);
    EXPECT_TRUE(playing(object));
    EXPECT_TRUE(looping(object));
    EXPECT_EQ(position_bytes(object), 600u);
    EXPECT_EQ(read_u32(channel(0) + CHANNEL_PAUSED), 0u);

    // A second resume plays nothing more; after stop_sound nothing resumes.
    by_id(STOP_SOUND, id);
    EXPECT_EQ(status(id), 1u);
    by_id(START_CHANNEL, id);
    EXPECT_FALSE(playing(object));
    EXPECT_EQ(position_bytes(object), 600u);

    // A new play on the channel: the old id names nothing.
    const uint32_t next = play_sound();
    ASSERT_EQ((next >> 19) & 0xF, 0u);
    by_id(STOP_CHANNEL, id);
    by_id(STOP_SOUND, id);
    EXPECT_TRUE(playing(object));
    EXPECT_EQ(status(id), 1u);
    EXPECT_EQ(status(next), 2u);
}

TEST_F(Channels, IdsBeyondTheChannelsAreRefusedBeforeAnyRecord) {
    // The speech stream's record sits where channel 5 would, and holds the
    // id that names it; the id must not reach the speech buffer.
    const uint32_t speech = buffer_of(SPEECH_STREAM);
    sound_channel_count.set(3);  // channels 3 and 4 exist but are not counted
    for (uint32_t i = 0; i < 5; ++i) play(buffer_of(channel(i)));
    for (uint32_t index : {5u, 3u, 4u, 7u, 15u}) {
        const uint32_t id = 0x00810000u | (index << 19);
        write_u32(SPEECH_STREAM + CHANNEL_SOUND_ID, id);
        if (index < 5) write_u32(channel(index) + CHANNEL_SOUND_ID, id);
        write_u32(SPEECH_STREAM + CHANNEL_PAUSED, 1);
        play(speech);
        by_id(STOP_SOUND, id);
        by_id(STOP_CHANNEL, id);
        EXPECT_TRUE(playing(speech)) << index;
        for (uint32_t i = 0; i < 5; ++i) EXPECT_TRUE(playing(buffer_of(channel(i)))) << index << " " << i;
        EXPECT_EQ(status(id), 1u) << index;
        mixer_lock();
        slot(speech).playing = 0;
        mixer_unlock();
        by_id(START_CHANNEL, id);
        EXPECT_FALSE(playing(speech)) << index;
        EXPECT_EQ(read_u32(SPEECH_STREAM + CHANNEL_PAUSED), 1u) << index;
    }
}

TEST_F(Channels, IdZeroAndTheDriverOff) {
    // Channel 0 has never played: id 0 names it, except for stop_sound.
    play(buffer_of(channel(0)));
    by_id(STOP_SOUND, 0);
    EXPECT_TRUE(playing(buffer_of(channel(0))));
    EXPECT_EQ(status(0), 2u);
    by_id(STOP_CHANNEL, 0);
    EXPECT_EQ(status(0), 4u);

    const uint32_t id = play_sound();
    sound_enabled.set(0);
    for (uint32_t va : {STOP_SOUND, STOP_CHANNEL, STOP_ALL, PAUSE_ALL}) by_id(va, id);
    EXPECT_TRUE(playing(buffer_of(channel(0))));
    EXPECT_EQ(status(id), 1u);
}

TEST_F(Channels, AllChannelsTogether) {
    const uint32_t a = play_sound(), b = play_sound(SOUND_LOOPING);
    play(buffer_of(MOVIE_AUDIO_STREAM), true);
    play(buffer_of(SPEECH_STREAM));
    // Never played: channels 2..4 pass id 0, which names channel 0's play no
    // more, so only the two real plays pause.
    by_id(PAUSE_ALL, 0x12345);
    EXPECT_EQ(status(a), 4u);
    EXPECT_EQ(status(b), 4u);
    EXPECT_TRUE(playing(buffer_of(MOVIE_AUDIO_STREAM)));
    by_id(RESUME_ALL, 0);
    EXPECT_EQ(status(a), 2u);
    EXPECT_TRUE(looping(buffer_of(channel(1))));

    by_id(STOP_CHANNEL, a);
    by_id(STOP_ALL, 0);
    for (uint32_t r : {channel(0), channel(1), MOVIE_AUDIO_STREAM, SPEECH_STREAM}) {
        EXPECT_FALSE(playing(buffer_of(r)));
        EXPECT_EQ(read_u32(r + CHANNEL_PAUSED), 0u);
    }
    by_id(RESUME_ALL, 0);
    EXPECT_FALSE(playing(buffer_of(channel(0))));
    EXPECT_EQ(read_u32(channel(0) + CHANNEL_SOUND_ID), a);  // ids stay
}

TEST_F(Channels, UpdateStopsWhatHasPlayedPastItsData) {
    const uint32_t id = play_sound(SOUND_LOOPING);  // 2000 bytes of data
    const uint32_t object = buffer_of(channel(0));
    play(buffer_of(channel(1)));  // never filled: end_offset 0
    play(buffer_of(channel(2)));
    own_methods(buffer_of(channel(2)), false);
    set_position_bytes(object, 2000);
    set_position_bytes(buffer_of(channel(2)), 0);
    const GuestCall c{.eax = 1, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9};
    expect_registers_kept(c, call_lifted(SOUND_UPDATE, c), CHANGES_EAX);
    EXPECT_TRUE(playing(object));                     // at its end, not past it
    EXPECT_TRUE(playing(buffer_of(channel(1))));      // at 0
    set_position_bytes(object, 2002);
    set_position_bytes(buffer_of(channel(1)), 2);
    call_lifted(SOUND_UPDATE, {});
    EXPECT_FALSE(playing(object));
    EXPECT_FALSE(playing(buffer_of(channel(1))));
    EXPECT_TRUE(playing(buffer_of(channel(2))));
    EXPECT_EQ(position_bytes(object), 2002u);
    EXPECT_EQ(status(id), 1u);
    EXPECT_EQ(read_u32(channel(0) + CHANNEL_PAUSED), 0u);

    // After shutdown the released buffers refuse the position: nothing stops.
    call_lifted(0x4464D4, {});
    call_lifted(SOUND_UPDATE, {});
    sound_channel_count.set(0);
    call_lifted(SOUND_UPDATE, {});
}

}  // namespace
