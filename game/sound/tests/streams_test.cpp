// stream_fill against the real Lock and Unlock, the speech line, the WAVE
// copy and the movie-audio ring.
#include <vector>

#include "game/sound/tests/sound_fixture.h"
#include "platform/devices/dsound.h"

namespace {

// Copies sample data into the speech buffer, the 16-bit channels and the movie ring, then reads
// the sample memory back byte by byte. The WAVE copy and the speech line take their byte count
// from the image's RIFF size, and the stream record's end offset remembers how much was written. A
// shorter copy uses that old end to clear what is left of the longer sound, so many tests write
// twice. The movie ring is filled a block at a time at movie_audio_write_block, which wraps at 30.
constexpr uint32_t COPY_WAVE = 0x447457, STREAM_FILL = 0x4474AD, SPEECH_PLAY = 0x446E01, SPEECH_STOP = 0x446E79,
                   MOVIE_START = 0x446CB3, MOVIE_QUEUE = 0x446D0D, MOVIE_PLAY = 0x446D79, MOVIE_STOP = 0x446DC5;
constexpr uint32_t BLOCK = 5880;

class Streams : public SoundDriverTest {
  protected:
    void SetUp() override {
        SoundDriverTest::SetUp();
        ASSERT_EQ(start(), 1u);
    }
    static std::vector<uint8_t> bytes(uint32_t va, uint32_t n) {
        std::vector<uint8_t> v(n);
        for (uint32_t i = 0; i < n; ++i) v[i] = read_u8(va + i);
        return v;
    }
    // Whether bytes [from, to) of the buffer all hold b.
    static bool all(uint32_t object, uint32_t from, uint32_t to, uint8_t b) {
        const uint32_t s = samples(object);
        for (uint32_t i = from; i < to; ++i)
            if (read_u8(s + i) != b) return false;
        return true;
    }
    // Plays an image through the speech entry and checks on the way that the registers other than
    // eax come back unchanged.
    uint32_t speech_line(uint32_t image) {
        const GuestCall c{.eax = image, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9};
        const GuestCall r = call_lifted(SPEECH_PLAY, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        return r.eax;
    }
};

TEST_F(Streams, AShortLineAfterALongOneEndsInEightBitSilence) {
    const uint32_t speech = buffer_of(SPEECH_STREAM);
    make_wave(LONG_IMAGE, 44 + 100000, 0x11);
    speech_line(LONG_IMAGE);
    EXPECT_EQ(read_u32(SPEECH_STREAM + CHANNEL_END_OFFSET), 100000u);
    EXPECT_TRUE(playing(speech));
    EXPECT_FALSE(looping(speech));

    // Moves the cursor off the start, which the held mixer would not do by itself, so that the
    // rewind can be seen.
    set_position_bytes(speech, 7000);
    make_wave(IMAGES, 44 + 50000, 0x22);
    speech_line(IMAGES);
    EXPECT_EQ(position_bytes(speech), 0u);  // rewound before the copy
    EXPECT_TRUE(all(speech, 0, 50000, 0x22));
    // Cleared by the fill, made silence by the host's Unlock, which read
    // the count from the fill's frame.
    EXPECT_TRUE(all(speech, 50000, 100000, 0x80));
    // Neither line reached these bytes; they still hold the silence from start-up.
    EXPECT_TRUE(all(speech, 100000, 307200, 0x80));
    EXPECT_EQ(read_u32(SPEECH_STREAM + CHANNEL_END_OFFSET), 50000u);
    EXPECT_TRUE(playing(speech));

    call_lifted(SPEECH_STOP, {});
    EXPECT_FALSE(playing(speech));
}

TEST_F(Streams, TheUnlockSeesTheFillsFrame) {
    // The fill's own registers at its Unlock: ebp frames it, the count is
    // at [ebp-0x28], and the call returns to 0x447619.
    const uint32_t speech = buffer_of(SPEECH_STREAM);
    // Pretends that 3000 bytes were written before, so a fill of 1000 has a tail of 2000 to clear.
    write_u32(SPEECH_STREAM + CHANNEL_END_OFFSET, 3000);
    std::memset(guest_ptr(IMAGES), 0x44, 1000);
    uint32_t seen_count = 0, seen_return = 0;
    // Static because the lambda below has no captures and so cannot reach the test's locals.
    static uint32_t* count_out;
    static uint32_t* return_out;
    count_out = &seen_count;
    return_out = &seen_return;
    // The object gets its own table first, so that the replaced Unlock is reached through this
    // buffer alone.
    own_methods(speech, false);
    const uint32_t table = read_u32(speech);
    fake_import_at(table + 4 * DSB_UNLOCK, [] {
        const GuestContext& g = guest();
        *count_out = read_u32(g.ebp - STREAM_FILL_FILLED_LOCAL);
        *return_out = read_u32(g.esp);
        dsb_unlock();
    });
    const GuestCall c{.eax = SPEECH_STREAM, .edx = IMAGES, .ebx = 1000, .ecx = 0, .esi = 0x51, .edi = 0xD1,
                      .ebp = 0xB9};
    const GuestCall r = call_lifted(STREAM_FILL, c);
    EXPECT_EQ(r.eax, 1u);
    expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX | CHANGES_EBX | CHANGES_ECX);
    EXPECT_EQ(seen_count, 1000u);
    EXPECT_EQ(seen_return, STREAM_FILL_UNLOCK_RETURN);
    EXPECT_TRUE(all(speech, 0, 1000, 0x44));
    // Without the conversion in Unlock the cleared tail would read 0x00.
    EXPECT_TRUE(all(speech, 1000, 3000, 0x80));
}

TEST_F(Streams, SixteenBitChannelsKeepTheClearedTailAtZero) {
    const uint32_t ch = channel(2), object = buffer_of(ch);
    make_wave(IMAGES, 44 + 4000, 0x31);
    EXPECT_EQ(call_lifted(COPY_WAVE, {.eax = ch, .edx = IMAGES}).eax, 1u);
    // The shorter image leaves bytes 1000 to 3999 for the fill to clear. Zero is already silence
    // for 16-bit samples, so Unlock must not turn them into 0x80.
    make_wave(IMAGES, 44 + 1000, 0x32);
    const GuestCall c{.eax = ch, .edx = IMAGES, .ebx = 0xB, .ecx = 0xC, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9};
    const GuestCall r = call_lifted(COPY_WAVE, c);
    EXPECT_EQ(r.eax, 1u);
    expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
    EXPECT_TRUE(all(object, 0, 1000, 0x32));
    EXPECT_TRUE(all(object, 1000, 4000, 0x00));
    EXPECT_EQ(read_u32(ch + CHANNEL_END_OFFSET), 1000u);
}

TEST_F(Streams, ALineAsLongAsTheBufferOrLongerFillsItAndStops) {
    const uint32_t speech = buffer_of(SPEECH_STREAM);
    // 307200 gives the fill byte 0x00 and 312200 gives 0x88. Both differ from the initial 0x80, so
    // copied bytes can be told from untouched ones.
    for (uint32_t n : {307200u, 307200u + 5000u}) {
        make_wave(LONG_IMAGE, 44 + n, static_cast<uint8_t>(n & 0xFF));
        write_u8(LONG_IMAGE + 44 + 307200 - 1, 0x77);  // the buffer's last byte
        speech_line(LONG_IMAGE);
        EXPECT_TRUE(all(speech, 0, 307199, static_cast<uint8_t>(n & 0xFF))) << n;
        EXPECT_EQ(read_u8(samples(speech) + 307199), 0x77) << n;
        // The recorded end is the line's full length, 312200 in the second round, and is not cut
        // to the buffer size.
        EXPECT_EQ(read_u32(SPEECH_STREAM + CHANNEL_END_OFFSET), n);
    }
}

TEST_F(Streams, RiffSizesOfFortyFourAndBelowCopyNothing) {
    const uint32_t ch = channel(1), object = buffer_of(ch);
    // A size of 20 gives 20 - 44 = -24 sample bytes. The copy has to take that as none; read as
    // unsigned it would be close to 2^32.
    for (uint32_t riff : {44u, 20u, 0u}) {
        make_wave(IMAGES, 44 + 3000, 0x31);
        ASSERT_EQ(call_lifted(COPY_WAVE, {.eax = ch, .edx = IMAGES}).eax, 1u);
        make_wave(IMAGES + 0x8000, riff, 0);
        EXPECT_EQ(call_lifted(COPY_WAVE, {.eax = ch, .edx = IMAGES + 0x8000}).eax, 1u) << riff;
        EXPECT_TRUE(all(object, 0, 3000, 0x00)) << riff;  // the older sound cleared
        EXPECT_EQ(read_u32(ch + CHANNEL_END_OFFSET), 0u) << riff;
    }
    // On speech the cleared bytes are silence.
    make_wave(IMAGES, 44 + 3000, 0x31);
    speech_line(IMAGES);
    make_wave(IMAGES + 0x8000, 10, 0);
    speech_line(IMAGES + 0x8000);
    EXPECT_TRUE(all(buffer_of(SPEECH_STREAM), 0, 3000, 0x80));
}

TEST_F(Streams, AFailingLockWritesNothing) {
    const uint32_t ch = channel(3), object = buffer_of(ch);
    make_wave(IMAGES, 44 + 3000, 0x31);
    ASSERT_EQ(call_lifted(COPY_WAVE, {.eax = ch, .edx = IMAGES}).eax, 1u);
    // An object the mixer no longer knows: the host refuses its Lock.
    const uint32_t memory = samples(object);
    mixer_lock();
    // Breaks the link from object to slot, while the sample memory stays readable at the address
    // saved above.
    slot(object).guest_object = 0;
    mixer_unlock();
    make_wave(IMAGES, 44 + 1000, 0x32);
    EXPECT_EQ(call_lifted(COPY_WAVE, {.eax = ch, .edx = IMAGES}).eax, 0u);
    // The old length is dropped although the old 3000 bytes are still in the buffer.
    EXPECT_EQ(read_u32(ch + CHANNEL_END_OFFSET), 0u);
    for (uint32_t i = 0; i < 3000; ++i) ASSERT_EQ(read_u8(memory + i), 0x31) << i;
}

TEST_F(Streams, TheMovieRingFillsThirtyBlocksThenWraps) {
    play(buffer_of(channel(0)));
    play(buffer_of(SPEECH_STREAM));
    write_u32(channel(0) + CHANNEL_PAUSED, 1);
    const uint32_t ring = buffer_of(MOVIE_AUDIO_STREAM);
    set_position_bytes(ring, 4 * 1000);
    movie_audio_write_block.set(17);
    movie_audio_start_block.set(17);
    call_lifted(MOVIE_START, {});
    EXPECT_FALSE(playing(buffer_of(channel(0))));  // every sound stops
    EXPECT_FALSE(playing(buffer_of(SPEECH_STREAM)));
    EXPECT_EQ(read_u32(channel(0) + CHANNEL_PAUSED), 0u);
    EXPECT_EQ(position_bytes(ring), 0u);
    EXPECT_EQ(movie_audio_write_block.get(), 0u);
    EXPECT_EQ(movie_audio_start_block.get(), 0u);

    game_clock.set(4321);
    // One block more than the ring holds (30 * 5880 = 176400), so the last one has to wrap. Block
    // k is filled with k + 1, which shows where it landed.
    for (uint32_t k = 0; k < 31; ++k) {
        std::memset(guest_ptr(IMAGES), static_cast<int>(k + 1), BLOCK);
        // The 99 in edx does not choose the place in the ring; movie_audio_write_block does.
        const GuestCall c{.eax = IMAGES, .edx = 99, .ebx = BLOCK, .ecx = 0xC, .esi = 0x51, .edi = 0xD1,
                          .ebp = 0xB9};
        const GuestCall r = call_lifted(MOVIE_QUEUE, c);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX | CHANGES_EBX);
        EXPECT_EQ(movie_audio_write_block.get(), (k + 1) % 30);
        EXPECT_EQ(read_u32(MOVIE_AUDIO_STREAM + CHANNEL_END_OFFSET), BLOCK);
        // Playback begins with 15 blocks queued, half the ring, and later blocks go in while it
        // runs. Queueing alone must leave the frame time at 0; the play call sets it from
        // game_clock.
        if (k == 14) {
            EXPECT_EQ(movie_next_frame_time.get(), 0u);
            call_lifted(MOVIE_PLAY, {});
            EXPECT_TRUE(playing(ring));
            EXPECT_TRUE(looping(ring));
            EXPECT_EQ(movie_next_frame_time.get(), 4321u);
        }
    }
    EXPECT_TRUE(all(ring, 0, BLOCK, 31));  // the 31st block went to offset 0
    for (uint32_t k = 1; k < 30; ++k) EXPECT_TRUE(all(ring, k * BLOCK, (k + 1) * BLOCK, k + 1)) << k;
    call_lifted(MOVIE_STOP, {});
    EXPECT_FALSE(playing(ring));
}

TEST_F(Streams, NothingWhileTheDriverIsOff) {
    sound_enabled.set(0);
    movie_audio_write_block.set(5);
    movie_next_frame_time.set(6);
    // Started through the buffer's own Play, which works with the driver off, so that a stop that
    // took effect would be seen.
    play(buffer_of(SPEECH_STREAM));
    make_wave(IMAGES, 44 + 100, 0x31);
    for (uint32_t va : {MOVIE_START, MOVIE_QUEUE, MOVIE_PLAY, MOVIE_STOP, SPEECH_PLAY, SPEECH_STOP})
        call_lifted(va, {.eax = IMAGES, .ebx = BLOCK});
    EXPECT_EQ(movie_audio_write_block.get(), 5u);
    EXPECT_EQ(movie_next_frame_time.get(), 6u);
    EXPECT_EQ(read_u32(MOVIE_AUDIO_STREAM + CHANNEL_END_OFFSET), 0u);
    EXPECT_TRUE(playing(buffer_of(SPEECH_STREAM)));
    EXPECT_TRUE(all(buffer_of(SPEECH_STREAM), 0, 100, 0x80));
}

}  // namespace
