// Control recording, its file in the test's own write root, and playback.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "game/world/player/tests/controls_fixture.h"
#include "runtime/cpu/bridges.h"

namespace {

namespace fs = std::filesystem;
constexpr uint32_t INSTALL_PATH = 0x4A0030;
constexpr uint32_t POSITION = PLAYER_OBJECT;  // x, y, z f64
constexpr double F1 = 0.3, F2 = 0.55;

class Recording : public ControlsTest {
  protected:
    void SetUp() override {
        ControlsTest::SetUp();
        use_read_root();
        put_guest_string(INSTALL_PATH, "C:\\");
        put_guest_string(CONTROL_RECORDING_FILE_NAME, "CONTROLS.REC");
        write_f64(playback_blend_mode1.va, F1);
        write_f64(playback_blend.va, F2);
        write_u32(current_project.va, 0x661000);
        std::memset(guest_ptr(CONTROL_RECORDING), 0, CONTROL_RECORDING_RECORDS * CONTROL_FRAME_SIZE);
    }
    fs::path file() { return root / "sandbox" / "CONTROLS.REC"; }
    std::vector<uint8_t> file_bytes() {
        std::ifstream in(file(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void write_recording(const std::vector<uint8_t>& bytes) {
        std::ofstream(file(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    void place(double x, double y, double z) {
        write_f64(POSITION, x);
        write_f64(POSITION + 8, y);
        write_f64(POSITION + 16, z);
    }
    void record() {
        const GuestCall c{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        expect_registers_kept(c, call_lifted(0x40D833, c), KEEP_ALL_BUT_EAX);
    }
    void step() {
        const GuestCall c{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x40E4ED, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
    }
    // A record with its eleven words from `word0` up, the player's motion
    // mode and action, a position and a repeat count.
    void put_record(uint32_t i, uint32_t word0, uint32_t mode, uint32_t action, double x, uint32_t repeat) {
        const uint32_t r = control_frame(i);
        for (uint32_t k = 0; k < 11; ++k) write_u32(r + 4 * k, word0 + k);
        for (uint32_t k = 0; k < 6; ++k) write_u32(r + CONTROL_FRAME_YAW + 4 * k, 0x100 * i + k);
        write_u32(r + CONTROL_FRAME_MOTION_MODE, mode);
        write_u32(r + CONTROL_FRAME_ACTION, action);
        for (uint32_t k = 0; k < 3; ++k) write_f64(r + CONTROL_FRAME_POSITION + 8 * k, x + k);
        write_u32(r + CONTROL_FRAME_REPEAT, repeat);
    }
    void play(uint32_t count) {
        playback_record_count.set(count);
        control_recording_mode.set(RECORDING_MODE_PLAYING);
        recording_frame_index.set(0);
        playback_applied_index.set(0xFFFFFFFFu);
        recording_repeat_count.set(read_u32(control_frame(0) + CONTROL_FRAME_REPEAT));
    }
};

TEST_F(Recording, FramesFoldOnlyWhenAllComparedBytesMatch) {
    call_lifted(0x40DB80, {});
    EXPECT_EQ(control_recording_mode.get(), RECORDING_MODE_RECORDING);
    EXPECT_EQ(control_display_on.get(), 1u);
    EXPECT_EQ(read_u32(fade_level.va), 0x41700000u);
    EXPECT_EQ(next_project.get(), 0x661000u);
    for (uint32_t k = 0; k < 11; ++k) write_u32(WORDS[k], 0x02 + k);
    write_u32(PLAYER_OBJECT + OBJ_MOTION_MODE, 2);
    write_u32(PLAYER_OBJECT + OBJ_CURRENT_ACTION, 7);
    write_u32(PLAYER_OBJECT + OBJECT_YAW, 0x123);
    write_u32(PLAYER_OBJECT + OBJ_PITCH_RATE, 0xFFFFFFFB);
    place(0.1, -2.3, 0.7);
    record();
    EXPECT_EQ(recording_frame_index.get(), 1u);
    EXPECT_EQ(recording_repeat_count.get(), 0u);
    const uint32_t r0 = control_frame(0);
    for (uint32_t k = 0; k < 11; ++k) EXPECT_EQ(read_u32(r0 + 4 * k), 0x02 + k);
    EXPECT_EQ(read_u32(r0 + CONTROL_FRAME_YAW), 0x123u);
    EXPECT_EQ(read_u32(r0 + CONTROL_FRAME_YAW + 20), 0xFFFFFFFBu);
    EXPECT_EQ(read_u32(r0 + CONTROL_FRAME_MOTION_MODE), 2u);
    EXPECT_EQ(read_u32(r0 + CONTROL_FRAME_ACTION), 7u);
    EXPECT_EQ(read_f64(r0 + CONTROL_FRAME_POSITION + 8), -2.3);
    // The same frame again: slot 1 still holds zeros where record 0 holds
    // its position, so it takes a record of its own.
    record();
    EXPECT_EQ(recording_frame_index.get(), 2u);
    EXPECT_EQ(read_u32(r0 + CONTROL_FRAME_REPEAT), 0u);
    // At position +0.0 a zeroed slot matches: the frames fold.
    place(0.0, 0.0, 0.0);
    write_u32(CONTROL_UP, 0x05);
    record();  // record 2 at +0.0
    EXPECT_EQ(recording_frame_index.get(), 3u);
    record();
    record();
    EXPECT_EQ(recording_frame_index.get(), 3u);
    EXPECT_EQ(recording_repeat_count.get(), 2u);
    write_u32(CONTROL_UP, 0x06);
    record();  // closes record 2 with its count
    EXPECT_EQ(read_u32(control_frame(2) + CONTROL_FRAME_REPEAT), 2u);
    EXPECT_EQ(recording_frame_index.get(), 4u);
    EXPECT_EQ(recording_repeat_count.get(), 0u);
    // -0.0 is not +0.0 byte for byte.
    place(-0.0, 0.0, 0.0);
    write_u32(CONTROL_UP, 0x07);
    record();
    record();
    EXPECT_EQ(recording_frame_index.get(), 6u);
    // Other modes record nothing.
    control_recording_mode.set(RECORDING_MODE_OFF);
    record();
    EXPECT_EQ(recording_frame_index.get(), 6u);
}

TEST_F(Recording, AFullBufferIsSavedAndPlayGoesBackToTheTitle) {
    call_lifted(0x40DB80, {});
    recording_frame_index.set(6143);
    write_u32(CONTROL_UP, 0x05);  // unlike record 6142's zeros
    place(1.5, 0, 0);
    record();
    EXPECT_EQ(recording_frame_index.get(), 6144u);
    write_u32(control_frame(6143) + 108, 0xA1B2C3D4);  // the tail goes out as it lies
    write_u32(control_frame(17) + 76, 0x01020304);      // and the gap
    recording_indicator.set(0x10);
    // A failed open and a short write change nothing; the indicator flips
    // each time.
    fake_import("CreateFileA", [] { bridge_return(0xFFFFFFFFu, 7); });
    record();
    fake_import("CreateFileA", imp_CreateFileA);
    EXPECT_EQ(control_recording_mode.get(), RECORDING_MODE_RECORDING);
    EXPECT_EQ(recording_frame_index.get(), 6144u);
    EXPECT_EQ(recording_indicator.get(), 0x11u);
    {
        fake_import("WriteFile", [] {
            // Half of what is asked goes out.
            write_u32(guest().esp + 12, bridge_arg(2) / 2);
            imp_WriteFile();
        });
        record();
        fake_import("WriteFile", imp_WriteFile);
    }
    EXPECT_EQ(control_recording_mode.get(), RECORDING_MODE_RECORDING);
    EXPECT_EQ(recording_indicator.get(), 0x10u);
    // A name that does not fit the 260 bytes opens nothing.
    put_guest_string(INSTALL_PATH, "C:\\" + std::string(250, 'D'));
    record();
    EXPECT_EQ(control_recording_mode.get(), RECORDING_MODE_RECORDING);
    put_guest_string(INSTALL_PATH, "C:\\");
    record();
    EXPECT_EQ(control_recording_mode.get(), RECORDING_MODE_OFF);
    EXPECT_EQ(recording_frame_index.get(), 0u);
    EXPECT_EQ(control_display_on.get(), 0u);
    EXPECT_EQ(leave_play_request.get(), 1u);
    EXPECT_EQ(back_to_title.get(), 1u);
    const std::vector<uint8_t> bytes = file_bytes();
    ASSERT_EQ(bytes.size(), 688132u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{0x00, 0x18, 0x00, 0x00}));
    EXPECT_EQ(std::memcmp(bytes.data() + 4, guest_ptr(CONTROL_RECORDING), 688128), 0);
    uint32_t tail;
    std::memcpy(&tail, bytes.data() + 4 + 112 * 6143 + 108, 4);
    EXPECT_EQ(tail, 0xA1B2C3D4u);
}

TEST_F(Recording, LoadingGuardsItsCount) {
    // count, records in the file, then the records expected, whether it plays.
    struct Case {
        int32_t count;
        uint32_t records;
        uint32_t loaded;
        bool plays;
    };
    const Case cases[] = {{0, 0, 0, true}, {3, 3, 3, true}, {-1, 2, 0, false}, {7000, 7000, 6144, true},
                          {5, 2, 2, true}};
    for (const Case& c : cases) {
        for (uint32_t i = 0; i < 8; ++i) put_record(i, 0xEE00, 9, 9, 99.0, 9);
        std::vector<uint8_t> bytes(4 + 112 * c.records);
        std::memcpy(bytes.data(), &c.count, 4);
        for (uint32_t i = 0; i < c.records; ++i) bytes[4 + 112 * i] = static_cast<uint8_t>(0x40 + i);
        write_recording(bytes);
        control_recording_mode.set(RECORDING_MODE_OFF);
        playback_record_count.set(77);
        control_mode.set(0);
        call_lifted(0x40EE88, {});
        EXPECT_EQ(control_recording_mode.get(), c.plays ? RECORDING_MODE_PLAYING : RECORDING_MODE_OFF) << c.count;
        EXPECT_EQ(playback_record_count.get(), c.plays ? c.loaded : 77u) << c.count;
        for (uint32_t i = 0; i < 8; ++i)
            EXPECT_EQ(read_u32(control_frame(i)), i < c.loaded ? 0x40 + i : 0xEE00u) << c.count << " " << i;
        if (c.plays) {
            EXPECT_EQ(control_mode.get(), CONTROL_MODE_PLAYBACK);
            EXPECT_EQ(saved_control_mode.get(), 0);
            EXPECT_EQ(recording_frame_index.get(), 0u);
            EXPECT_EQ(playback_applied_index.get(), 0xFFFFFFFFu);
            EXPECT_EQ(read_f64(POSITION + 16), read_f64(control_frame(0) + CONTROL_FRAME_POSITION + 16));
            EXPECT_EQ(recording_repeat_count.get(), read_u32(control_frame(0) + CONTROL_FRAME_REPEAT));
        }
    }
    // A file under 4 bytes, or none at all, starts nothing.
    write_recording({1, 2});
    control_recording_mode.set(RECORDING_MODE_OFF);
    call_lifted(0x40EE88, {});
    EXPECT_EQ(control_recording_mode.get(), RECORDING_MODE_OFF);
    EXPECT_EQ(playback_record_count.get(), 2u);
    fs::remove(file());
    call_lifted(0x40EE88, {});
    EXPECT_EQ(control_recording_mode.get(), RECORDING_MODE_OFF);
}

TEST_F(Recording, RoundHalfUp) {
    const std::pair<double, uint32_t> cases[] = {
        {1.5, 2}, {1.49, 1}, {2.5, 3}, {-2.5, 0xFFFFFFFEu}, {0.49, 0}, {-0.3, 0}, {-1.7, 0xFFFFFFFEu},
        {3.0, 3}, {0.1 + 0.2, 0}, {1e10, 0x80000000u}, {NAN, 0x80000000u},
    };
    capture_stderr_begin();
    for (const auto& [x, want] : cases) {
        uint64_t bits;
        std::memcpy(&bits, &x, 8);
        const GuestCall c{.ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7,
                          .stack = {static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32)}};
        const GuestCall r = call_lifted(0x40E2EC, c);
        EXPECT_EQ(r.eax, want) << x;
        EXPECT_EQ(r.esp, r.call_esp + 8);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_TRUE(r.fpu.empty());
    }
    capture_stderr_end();
}

TEST_F(Recording, PlaybackAssignsAppliesAndAdvances) {
    write_u32(PLAYER_OBJECT + OBJ_MOTION_MODE, 2);
    write_u32(PLAYER_OBJECT + OBJ_CURRENT_ACTION, 4);
    put_record(0, 0x100, 2, 4, 0.1, 1);   // stays two steps
    put_record(1, 0x2000, 2, 4, -0.7, 0);
    put_record(2, 0x40000, 2, 5, 2.3, 0);  // another action: merges nothing
    put_record(3, 0x800000, 2, 4, 0.0, 0);
    play(4);
    place(1.0, 2.0, 3.0);
    frame_delta.set(1.0);
    step();  // record 0: words, player state; then one of its two steps
    EXPECT_EQ(read_u32(CONTROL_UP), 0x100u);
    EXPECT_EQ(read_u32(CONTROL_KEY3), 0x10Au);
    EXPECT_EQ(read_u32(PLAYER_OBJECT + OBJECT_YAW), 0x0u);
    EXPECT_EQ(read_u32(PLAYER_OBJECT + OBJ_PITCH_RATE), 0x5u);
    EXPECT_EQ(read_f64(POSITION), (1.0 + 0.1) * F2);
    EXPECT_EQ(read_f64(POSITION + 8), (2.0 + 1.1) * F2);
    EXPECT_EQ(read_f64(POSITION + 16), (3.0 + 2.1) * F2);
    EXPECT_EQ(playback_applied_index.get(), 0u);
    EXPECT_EQ(recording_frame_index.get(), 0u);
    EXPECT_EQ(recording_repeat_count.get(), 0u);
    place(1.0, 2.0, 3.0);
    step();  // still record 0, not applied again; enters record 1 and ORs it
    EXPECT_EQ(read_f64(POSITION), 1.0);
    EXPECT_EQ(read_u32(CONTROL_UP), 0x100u | 0x2000u);
    EXPECT_EQ(recording_frame_index.get(), 1u);
    // frame_delta 1.5 gives two steps: record 2 is entered, its action
    // differs, so nothing is merged and the rest is dropped.
    frame_delta.set(1.5);
    step();
    EXPECT_EQ(read_u32(CONTROL_UP), 0x2000u);
    EXPECT_EQ(recording_frame_index.get(), 2u);
    // frame_delta 0.49: nothing advances.
    frame_delta.set(0.49);
    step();
    EXPECT_EQ(read_u32(CONTROL_UP), 0x40000u);
    EXPECT_EQ(recording_frame_index.get(), 2u);
    EXPECT_EQ(playback_applied_index.get(), 2u);
    // Motion mode 1 keeps y and blends with F1.
    write_u32(PLAYER_OBJECT + OBJ_MOTION_MODE, 1);
    put_record(3, 0x800000, 1, 4, 0.3, 0);
    frame_delta.set(1.0);
    step();  // enters record 3
    place(1.0, 2.0, 3.0);
    step();
    EXPECT_EQ(read_f64(POSITION), (1.0 + 0.3) * F1);
    EXPECT_EQ(read_f64(POSITION + 8), 2.0);
    EXPECT_EQ(read_f64(POSITION + 16), (3.0 + 2.3) * F1);
    // The index at the count: the next step only stops.
    EXPECT_EQ(recording_frame_index.get(), 4u);
    write_u32(CONTROL_UP, 0x77);
    control_mode.set(CONTROL_MODE_PLAYBACK);
    saved_control_mode.set(3);
    step();
    EXPECT_EQ(control_recording_mode.get(), RECORDING_MODE_OFF);
    EXPECT_EQ(control_mode.get(), 3);
    for (uint32_t w : WORDS) EXPECT_EQ(read_u32(w), 0u);
    EXPECT_EQ(leave_play_request.get(), 1u);
    EXPECT_EQ(back_to_title.get(), 1u);
}

TEST_F(Recording, PlaybackEndsAndWaits) {
    // A negative index counts up in any mode; modes 0 and 2 do nothing.
    for (uint32_t mode : {0u, 2u}) {
        control_recording_mode.set(mode);
        recording_frame_index.set(0xFFFFFFFEu);
        recording_repeat_count.set(9);
        step();
        EXPECT_EQ(recording_frame_index.get(), 0xFFFFFFFFu);
        EXPECT_EQ(recording_repeat_count.get(), 0u);
        recording_repeat_count.set(9);
        recording_frame_index.set(0);
        write_u32(CONTROL_UP, 0x33);
        step();
        EXPECT_EQ(recording_repeat_count.get(), 9u);
        EXPECT_EQ(read_u32(CONTROL_UP), 0x33u);
    }
    // Space held, or a negative repeat count, ends with records left.
    put_record(0, 0x100, 0, 0, 0.0, 0);
    for (int end = 0; end < 2; ++end) {
        play(5);
        if (end == 0) write_u8(KEY_STATES + 0x20, KEY_DOWN);
        if (end == 1) recording_repeat_count.set(0xFFFFFFFFu);
        write_u32(CONTROL_UP, 0x33);
        step();
        EXPECT_EQ(control_recording_mode.get(), RECORDING_MODE_OFF) << end;
        EXPECT_EQ(read_u32(CONTROL_UP), 0u) << end;
        write_u8(KEY_STATES + 0x20, 0);
    }
    // A NaN frame_delta rounds to the integer indefinite: the counter goes
    // negative and the next step ends.
    play(5);
    frame_delta.set(NAN);
    capture_stderr_begin();
    step();
    capture_stderr_end();
    EXPECT_EQ(control_recording_mode.get(), RECORDING_MODE_PLAYING);
    step();
    EXPECT_EQ(control_recording_mode.get(), RECORDING_MODE_OFF);
}

TEST_F(Recording, OneCallCrossesTheWholeRecording) {
    // Repeat-0 records, all matching: n = 6144 recurses once per record until
    // the index reaches 6144, OR-ing every record's words.
    for (uint32_t i = 0; i < CONTROL_RECORDING_RECORDS; ++i) {
        const uint32_t r = control_frame(i);
        write_u32(r, 1u << (i % 32));
        write_u32(r + CONTROL_FRAME_REPEAT, 0);
    }
    play(CONTROL_RECORDING_RECORDS);
    frame_delta.set(6144.0);
    step();
    EXPECT_EQ(recording_frame_index.get(), 6144u);
    EXPECT_EQ(read_u32(CONTROL_UP), 0xFFFFFFFFu);
    EXPECT_EQ(control_recording_mode.get(), RECORDING_MODE_PLAYING);
    step();
    EXPECT_EQ(control_recording_mode.get(), RECORDING_MODE_OFF);
}

}  // namespace
