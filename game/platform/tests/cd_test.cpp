// The CD-audio wrappers and the CD-music list, against a model of the MCI
// CD device (and once against the host's own MCI bridges).
#include "game/platform/tests/platform_fixture.h"
#include "game/sound/cd_mci.h"

namespace {

constexpr uint32_t CAPTION = 0x4C32B0, UNKNOWN_TEXT = 0x4C32BA, DEVICE_TYPE = 0x4C32C8;
constexpr uint32_t MODE_TABLE = 0x404710;
constexpr uint32_t MODE_CODES[7] = {0x404749, 0x404764, 0x40475B, 0x404752, 0x404749, 0x40476D, 0x404749};

struct Sent {
    uint32_t command, flags, from, to;
    bool operator==(const Sent&) const = default;
};

class Cd : public PlatformTest {
  protected:
    uint32_t playing = 0;        // the drive's track, 0 when stopped
    uint32_t fail_command = 0;   // answered with 282
    std::vector<Sent> sent;

    void SetUp() override {
        PlatformTest::SetUp();
        for (uint32_t i = 0; i < 7; ++i) write_u32(MODE_TABLE + 4 * i, MODE_CODES[i]);
        put_guest_string(CAPTION, "CD Audio");
        put_guest_string(UNKNOWN_TEXT, "CD error");
        put_guest_string(DEVICE_TYPE, "cdaudio");
        win.respond["mciSendCommandA"] = [this](const std::vector<uint32_t>& a) -> uint32_t {
            const uint32_t command = a[1], flags = a[2], parms = a[3];
            sent.push_back({command, flags, command == MCI_PLAY ? read_u32(parms + 4) : 0,
                            command == MCI_PLAY ? read_u32(parms + 8) : 0});
            if (command == fail_command) return 282;
            if (command == MCI_OPEN) write_u32(parms + OPEN_DEVICE_ID, 1);
            if (command == MCI_PLAY && (flags & MCI_FROM)) playing = read_u32(parms + 4) & 0xFF;
            if (command == MCI_STOP || command == MCI_CLOSE) playing = 0;
            if (command == MCI_STATUS) {
                const uint32_t item = read_u32(parms + STATUS_ITEM);
                write_u32(parms + STATUS_RETURN, item == MCI_STATUS_MODE ? (playing ? 526 : 525) : 12);
            }
            return 0;
        };
        win.defaults["mciGetErrorStringA"] = 1;
        cd_device_id.set(1);
        cd_track_count.set(12);
    }
    uint32_t call(uint32_t va, uint32_t eax = 0) {
        const GuestCall c{.eax = eax, .edx = 0xED, .ebx = 0xB0B, .ecx = 0xC0C, .esi = 0x51, .edi = 0xD1, .ebp = 0xEB};
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        return r.eax;
    }
    // Calls of cd_music_loop until one sends a play; the calls it took.
    uint32_t loop_until_play() {
        for (uint32_t n = 1; n <= 40; ++n) {
            const size_t before = sent.size();
            call(0x43AA97);
            for (size_t i = before; i < sent.size(); ++i)
                if (sent[i].command == MCI_PLAY) return n;
        }
        return 0;
    }
};

TEST_F(Cd, PlayFlagsAndRange) {
    struct Case {
        uint32_t track, count;
        std::vector<Sent> sent;
    };
    const Case cases[] = {
        {5, 12, {{MCI_PLAY, MCI_FROM | MCI_TO, 5, 6}}},
        {12, 12, {{MCI_PLAY, MCI_FROM, 12, 13}}},  // the last track plays to the end of the disc
        {13, 12, {}},
        {0, 12, {}},
        {0x1FF, 0x200, {{MCI_PLAY, MCI_FROM | MCI_TO, 0xFF, 0}}},  // the low byte; the next one wraps in 8 bits
    };
    for (const Case& c : cases) {
        sent.clear();
        cd_track_count.set(c.count);
        call(0x4044FA, c.track);
        EXPECT_EQ(sent, c.sent) << c.track;
    }
    EXPECT_TRUE(fake.boxes.empty());
    // A refused track: a beep and the MCI text in a box without owner.
    fail_command = MCI_PLAY;
    cd_track_count.set(12);
    call(0x4044FA, 3);
    EXPECT_EQ(calls_of("MessageBeep").at(0).args, (std::vector<uint32_t>{0x30}));
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].hwnd, 0u);
    EXPECT_EQ(fake.boxes[0].text, "MCI error 282");
    EXPECT_EQ(fake.boxes[0].caption, "CD Audio");
    EXPECT_EQ(fake.boxes[0].type, 0x30u);
}

TEST_F(Cd, StatusThroughTheModeTable) {
    struct Case {
        uint32_t mode, status;
    };
    // The codes the planted table selects, and 1 outside 524..530.
    const Case cases[] = {{524, 1}, {525, 4}, {526, 2}, {527, 3}, {528, 1}, {529, 1}, {530, 1}, {523, 1}, {531, 1}};
    for (const Case& c : cases) {
        win.respond["mciSendCommandA"] = [&](const std::vector<uint32_t>& a) -> uint32_t {
            EXPECT_EQ(a[1], MCI_STATUS);
            EXPECT_EQ(a[2], MCI_STATUS_ITEM);
            EXPECT_EQ(read_u32(a[3] + STATUS_ITEM), MCI_STATUS_MODE);
            write_u32(a[3] + STATUS_RETURN, c.mode);
            return 0;
        };
        EXPECT_EQ(call(0x4046A4), c.status) << c.mode;
    }
    EXPECT_TRUE(fake.boxes.empty());
    win.respond["mciSendCommandA"] = [](const std::vector<uint32_t>&) -> uint32_t { return 257; };
    EXPECT_EQ(call(0x4046A4), 0u);
    EXPECT_EQ(fake.boxes.size(), 1u);
    win.calls.clear();
    cd_device_id.set(0);
    EXPECT_EQ(call(0x4046A4), 1u);
    EXPECT_TRUE(win.calls.empty());
}

TEST_F(Cd, NoDeviceSendsNothing) {
    cd_device_id.set(0);
    for (uint32_t va : {0x4044FAu, 0x4045A5u, 0x4045FAu, 0x40464Fu, 0x4043C2u, 0x40441Au, 0x404368u}) call(va, 3);
    EXPECT_EQ(call(0x404472), 1u);  // cd_prepare
    EXPECT_EQ(call(0x404786), 0u);  // cd_get_track_count
    EXPECT_TRUE(win.calls.empty());
    EXPECT_TRUE(fake.boxes.empty());
}

TEST_F(Cd, CommandsOfOpenCloseAndTheOthers) {
    cd_device_id.set(0);
    cd_track_count.set(0);
    EXPECT_EQ(call(0x4042F1), 1u);  // cd_open
    EXPECT_EQ(cd_device_id.get(), 1u);
    EXPECT_EQ(cd_track_count.get(), 12u);
    call(0x4045FA);  // pause
    call(0x40464F);  // resume
    call(0x4043C2);  // door open
    call(0x40441A);  // door close
    call(0x404368);  // close
    EXPECT_EQ(cd_device_id.get(), 1u);
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {MCI_OPEN, 0x2002}, {MCI_STOP, 0}, {MCI_SET, 0x402},  {MCI_STATUS, 0x100}, {MCI_PAUSE, 0},
        {MCI_PLAY, 0},      {MCI_SET, 0x102}, {MCI_SET, 0x202}, {MCI_STOP, 0},     {MCI_SET, 0x402},
        {MCI_STATUS, 0x100}, {MCI_CLOSE, 0x2},
    };
    ASSERT_EQ(sent.size(), expected.size());
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(std::make_pair(sent[i].command, sent[i].flags), expected[i]) << i;
    EXPECT_EQ(calls_of("mciSendCommandA")[0].args[0], 0u);  // the open goes to device 0

    // A failing time format keeps the count; a failing count query gives 0.
    sent.clear();
    fail_command = MCI_SET;
    cd_track_count.set(7);
    EXPECT_EQ(call(0x404472), 1u);
    EXPECT_EQ(cd_track_count.get(), 7u);
    fail_command = MCI_STATUS;
    EXPECT_EQ(call(0x404472), 4u);
    EXPECT_EQ(cd_track_count.get(), 0u);
    EXPECT_EQ(fake.boxes.size(), 2u);
    // A code MCI has no text for shows the image's own.
    win.defaults["mciGetErrorStringA"] = 0;
    call(0x404278, 999);
    EXPECT_EQ(fake.boxes.back().text, "CD error");
}

TEST_F(Cd, MusicCyclesTheListWhenTheDriveStops) {
    struct Case {
        uint32_t word;
        std::vector<uint32_t> tracks;
    };
    const Case cases[] = {
        {0x00000305, {5, 3, 5, 3}},
        {0x00000007, {7, 7, 7}},
        {0x000C0B0A, {10, 11, 12, 10, 11}},
        {0xFF000004, {4, 4}},  // byte 3 is not read
        {0x00050000, {5, 5}},  // non-zero bytes fill the slots from 0
        {0x00090008, {8, 9, 8}},
    };
    for (const Case& c : cases) {
        sent.clear();
        playing = 6;
        call(0x43A9EF, c.word);  // cd_music_play
        EXPECT_EQ(sent.at(0).command, MCI_STOP);
        EXPECT_EQ(playing, 0u);
        std::vector<uint32_t> played;
        for (size_t i = 0; i < c.tracks.size(); ++i) {
            const uint32_t calls = loop_until_play();
            ASSERT_NE(calls, 0u) << std::hex << c.word;
            if (i > 0) { EXPECT_EQ(calls, 15u); }  // one query every 15th call
            played.push_back(playing);
            // While the track lasts, the queries change nothing.
            for (uint32_t n = 0; n < 30; ++n) call(0x43AA97);
            EXPECT_EQ(played.back(), playing);
            playing = 0;  // the track ends
        }
        EXPECT_EQ(played, c.tracks) << std::hex << c.word;
    }
}

TEST_F(Cd, MusicRestartsAtTheFirstSlotAndAnEmptyListPlaysNothing) {
    call(0x43A9EF, 0x000C0B0A);
    ASSERT_NE(loop_until_play(), 0u);
    playing = 0;
    ASSERT_NE(loop_until_play(), 0u);
    EXPECT_EQ(playing, 11u);
    call(0x43AA71);  // cd_music_stop
    EXPECT_EQ(playing, 0u);
    call(0x43A9EF, 0x000C0B0A);
    ASSERT_NE(loop_until_play(), 0u);
    EXPECT_EQ(playing, 10u);

    // A word without a track in bytes 0..2 leaves an empty list.
    call(0x43A9EF, 0x05000000);
    playing = 0;
    EXPECT_EQ(loop_until_play(), 0u);
    // No device: the loop queries nothing and plays nothing.
    cd_device_id.set(0);
    call(0x43A9EF, 0x0305);
    win.calls.clear();
    EXPECT_EQ(loop_until_play(), 0u);
    EXPECT_TRUE(win.calls.empty());
}

TEST_F(Cd, TheHostsBridgesOpenOnlyCdAudio) {
    write_u32(SLOT_mciSendCommandA, SLOT_mciSendCommandA);
    write_u32(SLOT_mciGetErrorStringA, SLOT_mciGetErrorStringA);
    cd_device_id.set(0);
    put_guest_string(DEVICE_TYPE, "waveaudio");
    EXPECT_EQ(call(0x4042F1), 0u);
    EXPECT_EQ(cd_device_id.get(), 0u);
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].text, "The driver cannot recognize the specified command parameter.");
    EXPECT_EQ(fake.boxes[0].caption, "CD Audio");
    EXPECT_EQ(call(0x4046A4), 1u);  // nothing open: no query

    put_guest_string(DEVICE_TYPE, "CDAudio");
    EXPECT_EQ(call(0x4042F1), 1u);
    EXPECT_EQ(cd_device_id.get(), 1u);
    EXPECT_EQ(call(0x4046A4), 4u);  // MCI_MODE_STOP through the table
    EXPECT_EQ(fake.boxes.size(), 1u);
}

}  // namespace
