// The sound driver's tests run it against the real DirectSound bridges and
// mixer, muted (TS_MUTE) and with the mixer thread held, so positions move
// only when a test sets them or mixes. The image's constants are planted;
// the bank's entry look-up and the scene's node position are stand-ins, so
// no bank or scene is planted; a buffer's GetStatus can be made to fail and its
// SetVolume calls recorded by giving its object a method table of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "game/sound/sound.h"
#include "game/system/tests/system_fixture.h"
#include "platform/devices/sound_mixer.h"
#include "tests/stand_ins.h"

// The image's constants as the tests plant them.
inline constexpr double TEST_DB_SLOPE = 3.0 / 127.0;  // volume 0: 10^4
inline constexpr double TEST_MASTER_DIVISOR = 127.0;
inline constexpr double TEST_FULL_VOLUME = 127.0;
inline constexpr float TEST_PAN_CENTRE = 64.0f;

inline constexpr uint32_t DESCRIPTOR = TEST_SCRATCH + 0x100;
inline constexpr uint32_t SOURCE_OBJECT = TEST_SCRATCH + 0x200;
inline constexpr uint32_t BANK_TABLE = TEST_SCRATCH + 0x400;  // {image, size} per entry
inline constexpr uint32_t METHOD_TABLES = TEST_SCRATCH + 0x1000;
inline constexpr uint32_t IMAGES = TEST_SCRATCH + 0x10000;
inline constexpr uint32_t LONG_IMAGE = TEST_SCRATCH + 0x40000;  // room for 0x60000 bytes

struct VolumeCall {
    uint32_t object;
    int32_t level;
    bool operator==(const VolumeCall&) const = default;
};

class SoundDriverTest : public SystemTest {
  public:
    // What the host fakes saw and answer.
    static std::vector<VolumeCall> volume_calls;
    static std::vector<uint32_t> releases;
    // The node position the stand-in answers; without a node, -1.
    static int32_t node_position[3];
    static bool node_found;

  protected:
    void SetUp() override;
    void TearDown() override;

    // sound_init with n channels; answers al.
    uint32_t start(uint32_t channels = 8);
    static uint32_t channel(uint32_t i) { return SOUND_CHANNELS + CHANNEL_SIZE * i; }
    static uint32_t buffer_of(uint32_t record) { return read_u32(record + CHANNEL_BUFFER); }
    // The mixer slot behind a buffer object.
    static MixerBuffer& slot(uint32_t object);
    static bool playing(uint32_t object);
    static bool looping(uint32_t object);
    static uint32_t position_bytes(uint32_t object);
    static void set_position_bytes(uint32_t object, uint32_t bytes);
    static int32_t level(uint32_t object);
    static uint32_t samples(uint32_t object);
    // Plays a buffer through its own Play, looping or not.
    void play(uint32_t object, bool loop = false);
    // A WAVE image at va: the RIFF size, then riff - 44 sample bytes of
    // `fill` behind the 44-byte header.
    static void make_wave(uint32_t va, uint32_t riff_size, uint8_t fill);
    // A bank entry n with its image (stand-in of sound_bank_entry).
    static void bank_entry(uint32_t n, uint32_t image);
    static void make_descriptor(int8_t kind, uint32_t number, uint8_t flags, uint32_t source = 0,
                                int32_t volume = 0);
    // The object's own method table: GetStatus fails when `fail_status`,
    // SetVolume calls are recorded in `volume_calls`, Release calls in
    // `releases`. The device's table has 11 entries.
    void own_methods(uint32_t object, bool fail_status, uint32_t entries = 21);

    // volume_to_db and the levels, computed here with the planted constants.
    static int32_t expected_db(int32_t v);
    static int32_t expected_level(uint32_t master, uint32_t v);

  private:
    uint32_t tables_made_ = 0;
    std::optional<StandIn> bank_, node_;
};
