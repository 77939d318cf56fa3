// Sound ids, the channel choice and play_sound, on a started driver.
#include "game/sound/tests/sound_fixture.h"

namespace {

// Starts the driver for each test, so a case begins with channels 0 to 4 idle and ends at once if
// the start fails.
class Play : public SoundDriverTest {
  protected:
    void SetUp() override {
        SoundDriverTest::SetUp();
        ASSERT_EQ(start(), 1u);
    }
    uint32_t play_sound(uint32_t descriptor = DESCRIPTOR) { return call_lifted(0x446654, {.eax = descriptor}).eax; }
};

// The id is a 32-bit sum, not a set of masked fields: counter << 23, plus channel << 19, plus the
// sign-extended kind << 16, plus the number. The first row gives 0x03800000 + 0x00100000 +
// 0x00010000 + 5 = 0x03910005. As nothing is masked, a wide number or a negative kind spills into
// the fields above it.
TEST_F(Play, IdsCarryNumberKindChannelAndCounter) {
    struct Case {
        uint8_t kind;
        uint32_t number, channel, counter, id, next;
    };
    const Case cases[] = {
        {1, 5, 2, 7, 0x03910005, 8},
        {1, 0xFFFF, 4, 255, 0x7FA1FFFF, 0},           // the counter wraps to 0
        {0xFF, 0, 0, 0, 0xFFFF0000, 1},               // the kind is sign-extended
        {1, 0x10000, 1, 0, 0x000A0000, 1},  // a number past 16 bits carries into the kind
    };
    for (const Case& k : cases) {
        sound_id_counter.set(k.counter);
        // The upper bytes of eax hold junk, so the expected ids come out only if the kind is taken
        // from the low byte.
        const GuestCall c{.eax = 0xABCD00u | k.kind, .edx = k.number, .ebx = k.channel, .ecx = 0xC, .esi = 0x51,
                          .edi = 0xD1, .ebp = 0xB9};
        const GuestCall r = call_lifted(0x447636, c);
        EXPECT_EQ(r.eax, k.id) << std::hex << k.id;
        EXPECT_EQ(sound_id_counter.get(), k.next);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
        // Kind 0xFF sign-extends to ones through bits 19 to 22, so its channel field reads 15
        // though the channel is 0; the field is checked only where kind and number fit.
        if (k.kind == 1 && k.number < 0x10000) {
            EXPECT_EQ((r.eax >> 19) & 0xF, k.channel);
        }
    }
}

TEST_F(Play, PlaysABankSoundAndCountsEveryClaim) {
    make_wave(IMAGES, 44 + 1000, 0x31);
    bank_entry(3, IMAGES);
    make_descriptor(1, 3, 0x00);
    sound_id_counter.set(250);
    const GuestCall c{.eax = DESCRIPTOR, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9};
    const GuestCall r = call_lifted(0x446654, c);
    expect_registers_kept(c, r, CHANGES_EAX);
    EXPECT_EQ(r.eax, (250u << 23) + (1u << 16) + 3);  // channel 0
    const uint32_t ch0 = channel(0);
    EXPECT_EQ(read_u32(ch0 + CHANNEL_SOUND_ID), r.eax);
    // The 44 header bytes are not counted: an image size of 1044 ends the sound at offset 1000,
    // with its last byte at 999.
    EXPECT_EQ(read_u32(ch0 + CHANNEL_END_OFFSET), 1000u);
    EXPECT_EQ(read_u8(samples(buffer_of(ch0)) + 999), 0x31);
    EXPECT_TRUE(playing(buffer_of(ch0)));
    EXPECT_FALSE(looping(buffer_of(ch0)));

    // A looping attached sound takes the highest free channel.
    make_descriptor(1, 3, SOUND_ATTACHED | SOUND_LOOPING, SOURCE_OBJECT);
    // Channel 0 is still playing, which leaves 1 to 4 free; a sound with a source is placed from
    // the top.
    const uint32_t id = play_sound();
    EXPECT_EQ((id >> 19) & 0xF, 4u);
    EXPECT_TRUE(looping(buffer_of(channel(4))));
    EXPECT_EQ(read_u32(channel(4) + CHANNEL_SOURCE), SOURCE_OBJECT);
    EXPECT_EQ(read_u8(channel(4) + CHANNEL_FLAGS), SOUND_ATTACHED | SOUND_LOOPING);
    // The same number from the same source while it plays: refused.
    const uint32_t counter = sound_id_counter.get();
    EXPECT_EQ(play_sound(), 0u);
    EXPECT_EQ(sound_id_counter.get(), counter);

    // 256 claims bring the counter round; the same number on the same
    // channel then has the same id again.
    sound_id_counter.set(9);
    call_lifted(0x4467E9, {.eax = read_u32(ch0 + CHANNEL_SOUND_ID)});
    make_descriptor(1, 3, 0x20);  // last channel: always channel 4
    const uint32_t first = play_sound();
    // The first play and these 255 make 256 claims, taking the counter from 9 round to 9. Channel
    // 4 is reused each time even while busy, so none is refused for want of a free channel.
    for (int i = 0; i < 255; ++i) play_sound();
    EXPECT_EQ(sound_id_counter.get(), 9u);
    EXPECT_EQ(play_sound(), first);
}

// A failed play still leaves its marks: the id is stored, the pause mark cleared, the buffer
// rewound and the counter moved on, although play_sound returns 0. A result of 0 therefore does
// not mean that the channel's record is unchanged.
TEST_F(Play, WhatIsNotPlayedStillClaimsTheChannel) {
    make_wave(IMAGES, 44 + 100, 0x31);
    bank_entry(0, IMAGES);
    for (uint32_t i = 0; i < 5; ++i) write_u32(channel(i) + CHANNEL_PAUSED, 1);
    set_position_bytes(buffer_of(channel(0)), 800);
    struct Case {
        int8_t kind;
        uint32_t number;
        uint8_t flags;
        int32_t volume;
    };
    const Case cases[] = {
        {2, 0, 0x00, 0},                  // not from the bank
        {1, 0, SOUND_FIXED_VOLUME, -1},   // a negative fixed volume
        {1, 0x80, 0x00, 0},               // entry -128: outside the table
        {1, 7, 0x00, 0},                  // past the bank's entries
    };
    for (const Case& k : cases) {
        sound_id_counter.set(20);
        make_descriptor(k.kind, k.number, k.flags, 0, k.volume);
        EXPECT_EQ(play_sound(), 0u) << int(k.kind) << " " << k.number;
        EXPECT_EQ(sound_id_counter.get(), 21u);
        // The channel term is 0 because a sound without a source takes the lowest free channel and
        // no case leaves one playing. The double cast sign-extends the kind as the id routine
        // does.
        EXPECT_EQ(read_u32(channel(0) + CHANNEL_SOUND_ID), (20u << 23) + (uint32_t(int32_t(k.kind)) << 16) + k.number);
        EXPECT_EQ(read_u32(channel(0) + CHANNEL_PAUSED), 0u);
        EXPECT_EQ(position_bytes(buffer_of(channel(0))), 0u);  // rewound
        EXPECT_FALSE(playing(buffer_of(channel(0))));
    }
    // With the driver off nothing is read or changed.
    sound_enabled.set(0);
    EXPECT_EQ(play_sound(0x10), 0u);
    EXPECT_EQ(sound_id_counter.get(), 21u);
}

TEST_F(Play, LevelsOfFixedAndPlainSounds) {
    make_wave(IMAGES, 44 + 100, 0x31);
    bank_entry(0, IMAGES);
    master_volume.set(127);
    // 300 is clamped to 127, and 0 is still a valid level, as only negative volumes are refused.
    // The pair with 64 has to stay last: the plain sound below is checked against the level it
    // leaves behind.
    for (const auto& [volume, applied] : {std::pair{300, 127}, {0, 0}, {64, 64}}) {
        make_descriptor(1, 0, SOUND_FIXED_VOLUME, 0, volume);
        ASSERT_NE(play_sound(), 0u);
        EXPECT_EQ(level(buffer_of(channel(0))), expected_level(127, applied)) << volume;
        // Frees channel 0 so that the next play lands there again; otherwise it would go to
        // channel 1 and the check would see the old level.
        call_lifted(0x4467E9, {.eax = read_u32(channel(0) + CHANNEL_SOUND_ID)});
    }
    // Neither flag: the channel keeps the level it had.
    make_descriptor(1, 0, 0x00);
    ASSERT_NE(play_sound(), 0u);
    EXPECT_EQ(level(buffer_of(channel(0))), expected_level(127, 64));
}

// --- the channel choice ---------------------------------------------------------

struct Choice {
    const char* what;
    // Bit i stands for channel i: 0x15 means that 0, 2 and 4 are playing, which leaves 1 as the
    // lowest free channel and 3 as the highest.
    uint8_t playing, priority, failing;  // channel bit masks
    uint32_t sources[5], numbers[5];
    uint8_t flags;
    uint32_t source, number;
    uint32_t chosen;
    uint8_t stopped;  // channels stopped by a take-over
};
constexpr uint32_t S = SOURCE_OBJECT, T = SOURCE_OBJECT + 0x100;
constexpr uint32_t NONE = 0xFFFFFFFF;
// A chosen channel may still be sounding: the last-channel row and the replaced-source row return
// a busy channel with nothing stopped. In these rows only a priority take-over stops a sound
// during the choice itself.
const Choice choices[] = {
    {"last channel cuts a priority sound", 0x1F, 0x10, 0, {}, {}, SOUND_LAST_CHANNEL, 0, 0, 4, 0},
    {"the source already plays this number", 0x04, 0, 0, {0, 0, S}, {0, 0, 9}, SOUND_ATTACHED, S, 9, NONE, 0},
    {"the source's other sound is replaced", 0x08, 0, 0, {0, 0, 0, S}, {0, 0, 0, 9}, SOUND_ATTACHED, S, 8, 3, 0},
    {"a stale source on a free channel plays no part", 0x00, 0, 0, {S}, {9}, SOUND_ATTACHED, S, 9, 4, 0},
    {"without a source: the lowest free", 0x15, 0, 0, {}, {}, 0x00, 0, 1, 1, 0},
    {"with a source: the highest free", 0x15, 0, 0, {T, 0, T, 0, T}, {}, SOUND_ATTACHED, S, 1, 3, 0},
    {"all busy, no priority asked", 0x1F, 0, 0, {}, {}, 0x00, 0, 1, NONE, 0},
    {"all busy, priority takes the highest", 0x1F, 0, 0, {}, {}, SOUND_PRIORITY, 0, 1, 4, 0x10},
    {"all busy, the priority one is kept", 0x1F, 0x10, 0, {}, {}, SOUND_PRIORITY, 0, 1, 3, 0x08},
    {"all busy and all priority", 0x1F, 0x1F, 0, {}, {}, SOUND_PRIORITY, 0, 1, NONE, 0},
    {"a failing status is free with a source", 0x1B, 0, 0x04, {}, {}, SOUND_ATTACHED, S, 1, 2, 0},
    {"a failing status is busy without one", 0x1B, 0, 0x04, {}, {}, 0x00, 0, 1, NONE, 0},
    {"a failing status can be taken over", 0x1B, 0x08 | 0x10, 0x04, {}, {}, SOUND_PRIORITY, 0, 1, 2, 0x04},
};

class ChannelChoice : public Play, public ::testing::WithParamInterface<Choice> {};

TEST_P(ChannelChoice, Chooses) {
    const Choice& k = GetParam();
    for (uint32_t i = 0; i < 5; ++i) {
        const uint32_t ch = channel(i), object = buffer_of(ch);
        if (k.playing & (1u << i)) play(object);
        if (k.failing & (1u << i)) own_methods(object, true);
        write_u8(ch + CHANNEL_FLAGS, (k.priority & (1u << i)) ? SOUND_PRIORITY : 0);
        write_u32(ch + CHANNEL_SOURCE, k.sources[i]);
        // A well-formed id with counter 1 and kind 1, for example 0x00990009 for number 9 on
        // channel 3, so that a take-over can stop the channel by its id.
        write_u32(ch + CHANNEL_SOUND_ID, 0x00810000u + (i << 19) + k.numbers[i]);
        write_u32(ch + CHANNEL_PAUSED, 1);
    }
    const GuestCall c{.eax = 0xABCD00u | k.flags, .edx = k.source, .ebx = k.number, .ecx = 0xC, .esi = 0x51,
                      .edi = 0xD1, .ebp = 0xB9};
    const GuestCall r = call_lifted(0x4471D8, c);
    EXPECT_EQ(r.eax, k.chosen);
    expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
    for (uint32_t i = 0; i < 5; ++i) {
        const bool was = k.playing & (1u << i), cut = k.stopped & (1u << i);
        EXPECT_EQ(playing(buffer_of(channel(i))), was && !cut) << i;
        // In the last row channel 2 is not playing to begin with, so the cleared pause mark is
        // what shows that it was stopped.
        EXPECT_EQ(read_u32(channel(i) + CHANNEL_PAUSED), cut ? 0u : 1u) << i;  // stop_sound clears it
    }
}

// The index names the case because the descriptions hold spaces and punctuation, which test names
// may not; case7 is the row where priority takes the highest channel.
INSTANTIATE_TEST_SUITE_P(Table, ChannelChoice, ::testing::ValuesIn(choices),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(Play, LastChannelWithoutChannelsIsNone) {
    sound_channel_count.set(0);
    EXPECT_EQ(call_lifted(0x4471D8, {.eax = SOUND_LAST_CHANNEL}).eax, NONE);
    // play_sound has to turn NONE into a refusal and not use it as a channel index.
    make_descriptor(1, 0, SOUND_LAST_CHANNEL);
    EXPECT_EQ(play_sound(), 0u);
}

// --- play_sound_at -------------------------------------------------------------------

TEST_F(Play, PlaySoundAtUpdatesOnlyItsOwnPlay) {
    make_wave(IMAGES, 44 + 100, 0x31);
    bank_entry(0, IMAGES);
    make_descriptor(1, 0, 0x00);
    // Id 0: a new play.
    const uint32_t id = call_lifted(0x446860, {.eax = 0, .edx = DESCRIPTOR}).eax;
    ASSERT_NE(id, 0u);
    // Its level changes; an ended sound's id still does until the channel
    // is taken.
    call_lifted(0x4467E9, {.eax = id});
    make_descriptor(1, 0, SOUND_FIXED_VOLUME, 0, 50);
    const GuestCall c{.eax = id, .edx = DESCRIPTOR, .ebx = 0xB, .ecx = 0xC, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9};
    const GuestCall r = call_lifted(0x446860, c);
    EXPECT_EQ(r.eax, id);
    expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
    EXPECT_EQ(level(buffer_of(channel(0))), expected_level(127, 50));
    // Refused: another id on the channel, channel bits 7 and 5, a refused level.
    for (uint32_t other : {id + 1, (id & ~0x780000u) | (7u << 19), (id & ~0x780000u) | (5u << 19)}) {
        // Index 5 reaches the speech stream's record, so the id is stored there too: a comparison
        // of ids would then succeed, and the range check on the index has to refuse it. The mask
        // 0x780000 clears bits 19 to 22 before the new index goes in.
        write_u32(SPEECH_STREAM + CHANNEL_SOUND_ID, other);
        EXPECT_EQ(call_lifted(0x446860, {.eax = other, .edx = DESCRIPTOR}).eax, 0u) << std::hex << other;
    }
    make_descriptor(1, 0, SOUND_FIXED_VOLUME, 0, -5);
    EXPECT_EQ(call_lifted(0x446860, {.eax = id, .edx = DESCRIPTOR}).eax, 0u);
    // The volume of -5 is refused before SetVolume is reached, so the level for 50 stays.
    EXPECT_EQ(level(buffer_of(channel(0))), expected_level(127, 50));
}

}  // namespace
