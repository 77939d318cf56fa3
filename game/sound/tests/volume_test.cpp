// Positional volume and pan, the fixed volume and the channel's second
// level, as SetVolume receives them.
#include <cmath>

#include "game/sound/tests/sound_fixture.h"

namespace {

// Feeds node positions, descriptors and pan values to the volume routines and compares the exact
// list of SetVolume calls that channel 1's buffer receives. A position becomes a distance and a
// sideways share; the distance sets the volume and the share sets the pan. Both end as SetVolume
// levels, so their order in volume_calls matters. The list grows across calls, so it is cleared
// before each case that compares it.
constexpr uint32_t POSITION_UPDATE = 0x447390, ATTENUATION = 0x4477D9, SET_CHANNEL_VOLUME = 0x44776B;
constexpr uint32_t NODE_HANDLE = 0x00030007;

class Volume : public SoundDriverTest {
  protected:
    // The recorder goes on after start, so the volume calls of start-up itself are not in the
    // list.
    void SetUp() override {
        SoundDriverTest::SetUp();
        ASSERT_EQ(start(), 1u);
        object = buffer_of(channel(1));
        own_methods(object, false);
        write_u32(SOURCE_OBJECT + OBJECT_NODE, NODE_HANDLE);
    }
    void place(int32_t x, int32_t y, int32_t z) {
        node_found = true;
        node_position[0] = x, node_position[1] = y, node_position[2] = z;
    }
    // The level set_channel_volume hands on for a pan value.
    static int32_t pan_level(uint32_t pan) {
        // Seven bits of pan become an even number from -128 to 126 with the centre at 0: 64 gives
        // 0, 63 gives -2 and 127 gives 126.
        const int32_t a = static_cast<int32_t>(pan & 0x7F) * 2 - 128;
        const int32_t db = expected_db(a);
        return a >= 0 ? db : static_cast<int32_t>(0u - static_cast<uint32_t>(db));
    }
    uint32_t object = 0;
};

struct Where {
    int32_t x, y, z;
};

TEST_F(Volume, FallsWithDistanceAndPansWithTheSideways) {
    master_volume.set(127);
    // {300, 400, 0} has distance 500, volume trunc(127 - 42.33) = 84 and pan trunc(12.8 + 64) =
    // 76. {1500, 0, 1} lies a hair beyond 1500 but truncates to it, so it is still in range, with
    // volume 0.
    for (const Where w : {Where{0, 0, 0}, {300, 400, 0}, {1500, 0, 1}, {-1500, 0, 0}, {1500, 0, 0}, {-7, 3, -1200}}) {
        place(w.x, w.y, w.z);
        volume_calls.clear();
        const GuestCall c{.eax = channel(1), .edx = SOURCE_OBJECT, .ebx = 0xB, .ecx = 0xC, .esi = 0x51,
                          .edi = 0xD1, .ebp = 0xB9};
        const GuestCall r = call_lifted(ATTENUATION, c);
        EXPECT_EQ(r.eax, 1u) << w.x;
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
        // A value left on the x87 stack would take one of its eight places away from later code.
        EXPECT_TRUE(r.fpu.empty());

        const float fx = static_cast<float>(w.x), fy = static_cast<float>(w.y), fz = static_cast<float>(w.z);
        double s = static_cast<double>(fx) * fx;
        s = s + static_cast<double>(fy) * fy;
        s = s + static_cast<double>(fz) * fz;
        const uint32_t d = static_cast<uint32_t>(std::trunc(std::sqrt(s)));
        const uint32_t vol = static_cast<uint32_t>(std::trunc(TEST_FULL_VOLUME - d * TEST_FULL_VOLUME / 1500.0));
        const double p = static_cast<double>(TEST_PAN_CENTRE);
        const uint32_t pan = static_cast<uint32_t>(static_cast<int64_t>(std::trunc(w.x * p / 1500.0 + p)));
        // Both levels go to the same buffer through SetVolume, the volume first and then the pan.
        const std::vector<VolumeCall> want = {{object, expected_level(127, vol)}, {object, pan_level(pan)}};
        EXPECT_EQ(volume_calls, want) << w.x << "," << w.y << "," << w.z;
    }
    // At the camera: full volume and the centre; at the limit: volume 0.
    place(0, 0, 0);
    volume_calls.clear();
    call_lifted(ATTENUATION, {.eax = channel(1), .edx = SOURCE_OBJECT});
    EXPECT_EQ(volume_calls[0].level, expected_level(127, 127));
    EXPECT_EQ(volume_calls[1].level, pan_level(64));
}

TEST_F(Volume, BeyondTheLimitOrWithoutANodeNothingIsApplied) {
    // No axis of {0, -1200, 1000} passes the limit, but the distance, about 1562, does.
    for (const Where w : {Where{1501, 0, 0}, {0, -1200, 1000}}) {
        place(w.x, w.y, w.z);
        volume_calls.clear();
        EXPECT_EQ(call_lifted(ATTENUATION, {.eax = channel(1), .edx = SOURCE_OBJECT}).eax, 0u);
        EXPECT_TRUE(volume_calls.empty());
    }
    node_found = false;
    EXPECT_EQ(call_lifted(ATTENUATION, {.eax = channel(1), .edx = SOURCE_OBJECT}).eax, 0u);
    EXPECT_TRUE(volume_calls.empty());

    // A positional play beyond the limit claims its channel but does not play.
    make_wave(IMAGES, 44 + 100, 0x31);
    bank_entry(0, IMAGES);
    place(5000, 0, 0);
    // Keeps channel 0 busy so that the positional play has to take channel 1.
    play(buffer_of(channel(0)));
    make_descriptor(1, 0, SOUND_POSITIONAL, SOURCE_OBJECT);
    EXPECT_EQ(call_lifted(0x446654, {.eax = DESCRIPTOR}).eax, 0u);
    EXPECT_FALSE(playing(buffer_of(channel(1))));
    EXPECT_EQ(read_u32(channel(1) + CHANNEL_SOURCE), 0u);  // not attached
}

TEST_F(Volume, TheDescriptorChoosesThePath) {
    master_volume.set(100);
    place(0, 0, 0);
    struct Case {
        uint8_t flags;
        int32_t volume;
        uint32_t result;
        std::vector<VolumeCall> calls;
    };
    // Positional wins when both flags are set, and the volume 5 is ignored. A fixed 300 is capped
    // at 127, while -1 is refused with 0 and sets nothing. With neither flag no level is set and
    // the answer is still 1.
    const Case cases[] = {
        {SOUND_POSITIONAL | SOUND_FIXED_VOLUME, 5, 1,
         {{object, expected_level(100, 127)}, {object, pan_level(64)}}},
        {SOUND_FIXED_VOLUME, 300, 1, {{object, expected_level(100, 127)}}},
        {SOUND_FIXED_VOLUME, 0, 1, {{object, expected_level(100, 0)}}},
        {SOUND_FIXED_VOLUME, -1, 0, {}},
        {0x00, 50, 1, {}},
    };
    for (const Case& k : cases) {
        volume_calls.clear();
        make_descriptor(1, 0, k.flags, SOURCE_OBJECT, k.volume);
        const GuestCall c{.eax = channel(1), .edx = DESCRIPTOR, .ebx = 0xB, .ecx = 0xC, .esi = 0x51,
                          .edi = 0xD1, .ebp = 0xB9};
        const GuestCall r = call_lifted(POSITION_UPDATE, c);
        EXPECT_EQ(r.eax, k.result) << int(k.flags) << " " << k.volume;
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
        EXPECT_EQ(volume_calls, k.calls) << int(k.flags) << " " << k.volume;
    }
}

TEST_F(Volume, TheChannelsSecondLevelUsesSevenBitsOfThePan) {
    struct Case {
        uint32_t edx;
        int32_t level;
    };
    // 128 and 191 lose their top bit and act as 0 and 63; 0xFFFFFFFF acts as 127.
    const Case cases[] = {
        {64, expected_db(0)},     {63, -expected_db(-2)},  {0, -expected_db(-128)}, {127, expected_db(126)},
        {128, -expected_db(-128)}, {191, -expected_db(-2)}, {0xFFFFFFFF, expected_db(126)},
    };
    for (const Case& k : cases) {
        volume_calls.clear();
        const GuestCall c{.eax = channel(1), .edx = k.edx, .ebx = 0xB, .ecx = 0xC, .esi = 0x51, .edi = 0xD1,
                          .ebp = 0xB9};
        // The answer is SetVolume's own result. For the centre, 64, the level is 10^4, which is
        // above 0, so the call is made and recorded but returns 0x80070057.
        const GuestCall r = call_lifted(SET_CHANNEL_VOLUME, c);
        EXPECT_EQ(volume_calls, std::vector<VolumeCall>({{object, k.level}})) << k.edx;
        expect_registers_kept(c, r, CHANGES_EAX);
        // A positive level is outside what SetVolume takes.
        EXPECT_EQ(r.eax, k.level > 0 || k.level < -10000 ? 0x80070057u : 0u) << k.edx;
    }
}

}  // namespace
