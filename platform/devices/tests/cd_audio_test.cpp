// MCI CD audio over generated track files and a generated cue/bin disc,
// with the mixer's fades checked sample by sample.
#include <SDL3/SDL.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "platform/devices/cd_audio.h"
#include "platform/devices/cd_stream.h"
#include "platform/devices/sound_mixer.h"
#include "platform/devices/tests/sound_fixture.h"
#include "platform/files/file_model_internal.h"
#include "platform/files/guest_files.h"
#include "platform/files/tests/disc_fixtures.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/startup/startup.h"

namespace {

using disc_test::TempDir;
using disc_test::write_file;

constexpr uint32_t MCI_OPEN = 0x803, MCI_CLOSE = 0x804, MCI_PLAY = 0x806, MCI_SEEK = 0x807, MCI_STOP = 0x808,
                   MCI_PAUSE = 0x809, MCI_SET = 0x80D, MCI_STATUS = 0x814, MCI_RESUME = 0x855;
// Flag values belong to their command: 0x100 asks for an item in MCI_STATUS but opens the door in
// MCI_SET.
constexpr uint32_t MCI_FROM = 4, MCI_STATUS_ITEM = 0x100, MCI_SET_DOOR_OPEN = 0x100, MCI_OPEN_TYPE = 0x2000;
constexpr uint32_t ITEM_TRACKS = 3, ITEM_MODE = 4, ITEM_CURRENT_TRACK = 8;
// One parameter block serves all commands. The word at +4 carries the track to play from and
// receives the answers of open and status; the word at +8 holds the device type's address or the
// status item.
constexpr uint32_t PARAMS = TEST_SCRATCH + 0x400;
constexpr uint32_t TEXT = TEST_SCRATCH + 0x500;

// A ramp in which each sample tells its own frame number, so a skipped or repeated frame shows at
// once. The modulo keeps it within 16 bits: frame 30001 gives 1.
int16_t frame_index(uint32_t i) { return static_cast<int16_t>(i % 30000); }
// The mirrored ramp for the right channel, so that swapped channels cannot pass for correct ones.
int16_t minus_index(uint32_t i) { return static_cast<int16_t>(-static_cast<int32_t>(i % 30000)); }

class ThreadedCdAudio : public SoundTest {
  protected:
    TempDir dir;
    void SetUp() override {
        SoundTest::SetUp();
        mixer_start();  // its start line would land in the logs the tests read
        SDL_setenv_unsafe("TS_CD_DIR", dir.path().c_str(), 1);
    }
    void TearDown() override {
        SDL_unsetenv_unsafe("TS_CD_DIR");
        SoundTest::TearDown();
    }
    // Sends one command with whatever the caller has put into PARAMS, and checks that the import
    // took its four arguments off the guest stack.
    uint32_t mci(uint32_t message, uint32_t flags, uint32_t device = 1) {
        const ImportResult r = call_import("mciSendCommandA", {device, message, flags, PARAMS});
        EXPECT_TRUE(r.frame_removed);
        return r.eax;
    }
    uint32_t play(uint32_t track, uint32_t device = 1) {
        write_u32(PARAMS + 4, track);
        return mci(MCI_PLAY, MCI_FROM, device);
    }
    uint32_t status_of(uint32_t item) {
        write_u32(PARAMS + 8, item);
        // The marker is overwritten by a real answer; a status call that reports success without
        // writing one would hand 0xDEADBEEF to the test.
        write_u32(PARAMS + 4, 0xDEADBEEF);
        EXPECT_EQ(mci(MCI_STATUS, MCI_STATUS_ITEM), 0u);
        return read_u32(PARAMS + 4);
    }
    void track_file(const std::string& name, const std::string& pcm) { write_file(dir / name, pcm); }
};

TEST_F(ThreadedCdAudio, OpenAcceptsOnlyTheCdAudioType) {
    put_guest_string(TEXT, "CDAudio");
    write_u32(PARAMS + 8, TEXT);
    EXPECT_EQ(mci(MCI_OPEN, MCI_OPEN_TYPE, 0), 0u);
    EXPECT_EQ(read_u32(PARAMS + 4), 1u);
    put_guest_string(TEXT, "waveaudio");
    EXPECT_EQ(mci(MCI_OPEN, MCI_OPEN_TYPE, 0), 259u);
    put_guest_string(TEXT, "cdaudio");
    // The type name is valid here, but without MCI_OPEN_TYPE it does not count, so the open is
    // refused like the wrong type above.
    EXPECT_EQ(mci(MCI_OPEN, 0, 0), 259u);
    EXPECT_EQ(mci(MCI_SEEK, 0), 0u);
    // Open handed out device 1, so device 2 is an invalid ID; the status call below fails for
    // another reason, the missing MCI_STATUS_ITEM flag.
    EXPECT_EQ(mci(MCI_SEEK, 0, 2), 257u);
    EXPECT_EQ(mci(MCI_STATUS, 0), 273u);
    capture_stderr_begin();
    // An unknown command still answers success and leaves only a line in the log.
    EXPECT_EQ(mci(0x841, 0x10), 0u);
    EXPECT_EQ(capture_stderr_end(), "[cd] unhandled MCI command 0x841 flags 0x10\n");
}

TEST_F(ThreadedCdAudio, FolderTracksAreFoundByTheirExactTrackWord) {
    track_file("Music (Track 2).bin", constant_pcm(100, 1, 1));
    track_file("Music (Track 05).bin", constant_pcm(100, 1, 1));
    track_file("music (track 4).bin", constant_pcm(100, 1, 1));
    track_file("Music (Track 100).bin", constant_pcm(100, 1, 1));
    capture_stderr_begin();
    // The count is the highest track number, not the number of files: tracks 2 and 05 are
    // accepted, which gives 5. The lower-case name and the three-digit 100 are passed over.
    EXPECT_EQ(status_of(ITEM_TRACKS), 5u);
    const std::string log = capture_stderr_end();
    EXPECT_EQ(log, "[cd] 5 tracks in " + dir.path() + "\n");
    EXPECT_EQ(play(2), 0u);
    EXPECT_EQ(status_of(ITEM_CURRENT_TRACK), 2u);
    EXPECT_EQ(play(5), 0u);
    // Track 3 is a gap in the numbering and track 4 has only the lower-case file. Both are
    // refused, and the refusal leaves track 5 current.
    EXPECT_EQ(play(3), 282u);
    EXPECT_EQ(play(4), 282u);
    EXPECT_EQ(status_of(ITEM_CURRENT_TRACK), 5u);
}

TEST_F(ThreadedCdAudio, WithoutTS_CD_DIRTheFolderIsTwoAboveTheProgram) {
    SDL_unsetenv_unsafe("TS_CD_DIR");
    disc_test::make_dirs(dir / "install/bin");
    // This track lies beside install, one level above the folder that is searched, so finding it
    // would mean that the search climbed too far.
    track_file("Game (Track 3).bin", constant_pcm(10, 1, 1));
    const std::string program = dir / "install/bin/GAME.EXE";
    const char* saved = guest_program_path;
    // The global only borrows the characters of program, so it is put back before that string goes
    // out of scope.
    guest_program_path = program.c_str();
    capture_stderr_begin();
    const uint32_t tracks = status_of(ITEM_TRACKS);
    const std::string log = capture_stderr_end();
    guest_program_path = saved;
    EXPECT_EQ(tracks, 0u) << "the folder holding install/, not install/ itself";
    EXPECT_EQ(log, "[cd] 0 tracks in " + dir.path() + "/install\n");
}

TEST_F(ThreadedCdAudio, ARelativeProgramPathIsReadFromTheStartFolder) {
    // Start-up moves into TS_DATA_DIR after it has remembered where it began.
    SDL_unsetenv_unsafe("TS_CD_DIR");
    disc_test::make_dirs(dir / "install/bin");
    disc_test::make_dirs(dir / "data");
    char* was = SDL_GetCurrentDirectory();
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // The start folder is recorded between the two directory changes. Resolving the program path
    // against the current folder instead would give data/install, and the log line would differ.
    remember_start_folder();
    ASSERT_EQ(chdir((dir / "data").c_str()), 0);
    const char* saved = guest_program_path;
    guest_program_path = "install/bin/GAME.EXE";
    capture_stderr_begin();
    status_of(ITEM_TRACKS);
    const std::string log = capture_stderr_end();
    guest_program_path = saved;
    EXPECT_EQ(chdir(was), 0);
    remember_start_folder();  // the same folder the process has, for the tests after
    SDL_free(was);
    EXPECT_EQ(log, "[cd] 0 tracks in " + dir.path() + "/install\n");
}

TEST_F(ThreadedCdAudio, ATrackThatIsAPipeIsSkippedAndNeverBlocks) {
    track_file("A (Track 1).bin", constant_pcm(10, 1, 1));
    const std::string pipe = dir / "A (Track 2).bin";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);

    // Opened as a player would; should the open wait for a writer, one
    // comes so that the test fails instead of hanging.
    capture_stderr_begin();
    // The open runs on a thread of its own because opening a FIFO for reading normally waits for a
    // writer; the future lets the test give up after five seconds.
    std::packaged_task<void()> task([&] { cd_play_track(pipe.c_str(), 0, 0, 2, 0); });
    std::future<void> done = task.get_future();
    std::thread player(std::move(task));
    const bool returned = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!returned) {
        // Opening the write end releases a reader stuck in its open, so that the join below
        // returns. With O_NONBLOCK this open fails rather than waits when nobody is reading.
        const int writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) close(writer);
    }
    player.join();
    cd_stop();
    const std::string log = capture_stderr_end();
    ASSERT_TRUE(returned) << "opening a named pipe as a track waited for a writer";
    EXPECT_EQ(log, "[cd] play track 2 (cannot open)\n");

    capture_stderr_begin();
    // The call above named the pipe directly; this query scans the folder, where the pipe is left
    // out of the count and play(2) is therefore refused.
    const uint32_t tracks = status_of(ITEM_TRACKS);
    EXPECT_EQ(capture_stderr_end(), "[cd] " + pipe + " is not a regular file; skipped\n[cd] 1 tracks in " +
                                        dir.path() + "\n");
    ASSERT_EQ(tracks, 1u);
    EXPECT_EQ(play(2), 282u);
}

TEST_F(ThreadedCdAudio, ModeFollowsPlayPauseResumeStopAndTheTrackEnd) {
    track_file("A (Track 1).bin", constant_pcm(3000, 100, 100));
    // In the mode answers 525 is stopped, 526 playing and 529 paused.
    EXPECT_EQ(status_of(ITEM_MODE), 525u);
    capture_stderr_begin();
    EXPECT_EQ(play(1, 2), 257u);  // carried out all the same
    EXPECT_EQ(capture_stderr_end(), "[cd] play track 1\n");
    EXPECT_EQ(status_of(ITEM_MODE), 526u);
    EXPECT_EQ(mci(MCI_PAUSE, 0), 0u);
    EXPECT_EQ(status_of(ITEM_MODE), 529u);
    EXPECT_EQ(mci(MCI_RESUME, 0), 0u);
    EXPECT_EQ(status_of(ITEM_MODE), 526u);
    EXPECT_EQ(mci(MCI_STOP, 0), 0u);
    EXPECT_EQ(status_of(ITEM_MODE), 525u);
    // A stop by command forgets the current track, unlike a track that runs to its end, which
    // stays current below and can be replayed.
    EXPECT_EQ(status_of(ITEM_CURRENT_TRACK), 0u);
    // PLAY without MCI_FROM and no current track does nothing.
    EXPECT_EQ(mci(MCI_PLAY, 0), 0u);
    EXPECT_EQ(status_of(ITEM_MODE), 525u);

    // Played to its end, the track's stream closes: stopped, track kept.
    EXPECT_EQ(play(1), 0u);
    // 4000 frames run past the track's 3000, so the mixer reaches the end and closes the stream.
    mix(4000);
    EXPECT_EQ(status_of(ITEM_MODE), 525u);
    EXPECT_EQ(status_of(ITEM_CURRENT_TRACK), 1u);
    // PLAY without MCI_FROM replays the current track.
    EXPECT_EQ(mci(MCI_PLAY, 0), 0u);
    EXPECT_EQ(status_of(ITEM_MODE), 526u);
    // Closing and opening the door stop it.
    EXPECT_EQ(mci(MCI_CLOSE, 0), 0u);
    EXPECT_EQ(status_of(ITEM_MODE), 525u);
    EXPECT_EQ(play(1), 0u);
    EXPECT_EQ(mci(MCI_SET, MCI_SET_DOOR_OPEN), 0u);
    EXPECT_EQ(status_of(ITEM_CURRENT_TRACK), 0u);
}

TEST_F(ThreadedCdAudio, ANewTrackFadesInWhileTheOldOneFadesOut) {
    track_file("A (Track 1).bin", constant_pcm(3000, 10000, -10000));
    track_file("A (Track 2).bin", constant_pcm(3000, 20000, 4000));
    ASSERT_EQ(play(1), 0u);
    std::vector<int16_t> out = mix(600);
    for (int32_t j = 0; j < 600; ++j) {
        // The level is raised before the frame is scaled: frame 0 plays at 1/441, frame 440 at
        // full level. For j = 0 the left sample is 10000 * 1 / 441 = 22, and the right one is -22,
        // as integer division cuts toward zero.
        const int32_t level = j + 1 < 441 ? j + 1 : 441;
        ASSERT_EQ(out[2 * j], 10000 * level / 441) << j;
        ASSERT_EQ(out[2 * j + 1], -10000 * level / 441) << j;
    }
    ASSERT_EQ(play(2), 0u);
    out = mix(600, 100);
    for (int32_t j = 0; j < 600; ++j) {
        const int32_t in = j + 1 < 441 ? j + 1 : 441;
        const int32_t old = j + 1 < 441 ? 441 - (j + 1) : 0;
        // Each stream is scaled and cut on its own before the sum. For j = 1 that is 10000 * 439 /
        // 441 = 9954 plus 20000 * 2 / 441 = 90, so 10044; one division of the whole sum would give
        // 10045.
        ASSERT_EQ(out[2 * j], 10000 * old / 441 + 20000 * in / 441) << j;
        ASSERT_EQ(out[2 * j + 1], -10000 * old / 441 + 4000 * in / 441) << j;
    }
    // A stop fades the track out over 441 frames, then silence.
    EXPECT_EQ(mci(MCI_STOP, 0), 0u);
    out = mix(500);
    for (int32_t j = 0; j < 500; ++j) {
        // Track 2 had reached full level in the 600 frames before, so the fall starts at 440: the
        // first sample is 20000 * 440 / 441 = 19954.
        const int32_t level = j + 1 < 441 ? 441 - (j + 1) : 0;
        ASSERT_EQ(out[2 * j], 20000 * level / 441) << j;
    }
}

TEST_F(ThreadedCdAudio, PauseFadesOutAndKeepsThePlace) {
    track_file("Ramp (Track 1).bin", pcm_frames(5000, frame_index, minus_index));
    ASSERT_EQ(play(1), 0u);
    std::vector<int16_t> out = mix(1000);
    // Past the fade-in the ramp comes out unscaled, so frame 999 reads 999 and the next one taken
    // from the track is 1000.
    EXPECT_EQ(out[2 * 999], 999);
    EXPECT_EQ(mci(MCI_PAUSE, 0), 0u);
    out = mix(1000);
    // 441 frames fade out from frame 1000 on; 440 of them still sound.
    for (int32_t j = 0; j < 441; ++j) ASSERT_EQ(out[2 * j], (1000 + j) * (440 - j) / 441) << j;
    for (int32_t j = 441; j < 1000; ++j) ASSERT_EQ(out[2 * j], 0) << j;
    EXPECT_EQ(mci(MCI_RESUME, 0), 0u);
    out = mix(500);
    // The track goes on where the fade left it.
    for (int32_t j = 0; j < 500; ++j) {
        const int32_t level = j + 1 < 441 ? j + 1 : 441;
        // The pause used up 441 frames, 1000 to 1440, its last one at level 0, so the track
        // resumes at 1441. The level climbs from 1 again: the first sample is 1441 * 1 / 441 = 3.
        ASSERT_EQ(out[2 * j], (1441 + j) * level / 441) << j;
        ASSERT_EQ(out[2 * j + 1], -(1441 + j) * level / 441) << j;
    }
}

// Longer than the read-ahead ring: the rest comes from the reader thread.
TEST_F(ThreadedCdAudio, ALongTrackStreamsThroughTheRing) {
    // Three full rings and a remainder, so the ring has to be refilled several times and the track
    // does not end on a ring boundary.
    const uint32_t frames = CD_RING_FRAMES * 3 + 123;
    track_file("Long (Track 1).bin", pcm_frames(frames, frame_index, minus_index));
    ASSERT_EQ(play(1), 0u);
    uint32_t done = 0;
    while (done < frames) {
        // Each block gets a fresh five seconds. If the reader stalls, the wait ends and the sample
        // comparison fails, so the test cannot hang.
        const uint64_t deadline = SDL_GetTicks() + 5000;
        // The mixer takes only what is already in the ring, so the test waits for a whole block;
        // mixing early would put gaps into the output.
        const uint32_t want = frames - done < 1024 ? frames - done : 1024;
        while (cd_current_buffered_frames() < want && SDL_GetTicks() < deadline) SDL_Delay(1);
        const std::vector<int16_t> out = mix(want);
        for (uint32_t j = 0; j < want; ++j) {
            const int32_t i = static_cast<int32_t>(done + j);
            const int32_t level = i + 1 < 441 ? i + 1 : 441;
            ASSERT_EQ(out[2 * j], frame_index(done + j) * level / 441) << done + j;
        }
        done += want;
    }
    // One more frame after the last lets the mixer find the track finished and close its stream,
    // which the mode then shows.
    mix(1);
    EXPECT_EQ(status_of(ITEM_MODE), 525u);
}

TEST_F(ThreadedCdAudio, WithoutAudioTracksPlayIsSilentAfterOneNotice) {
    capture_stderr_begin();
    EXPECT_EQ(play(2), 0u);
    // Still accepted, but without a line of its own: the notice for track 2 already speaks for the
    // later ones.
    EXPECT_EQ(play(3), 0u);
    const std::string log = capture_stderr_end();
    EXPECT_NE(log.find("[cd] no audio tracks: play track 2 and later ones play nothing\n"), std::string::npos);
    EXPECT_EQ(log.find("play track 3"), std::string::npos);
    EXPECT_EQ(status_of(ITEM_MODE), 525u);
}

TEST_F(ThreadedCdAudio, ATrackThatCannotOpenStillCountsAsStarted) {
    track_file("Gone (Track 1).bin", constant_pcm(10, 1, 1));
    EXPECT_EQ(status_of(ITEM_TRACKS), 1u);
    // The file goes after the scan has counted it, so the failure comes at the open. Play still
    // answers 0 and the track becomes current, but with no stream the mode stays stopped.
    SDL_RemovePath((dir / "Gone (Track 1).bin").c_str());
    capture_stderr_begin();
    EXPECT_EQ(play(1), 0u);
    EXPECT_EQ(capture_stderr_end(), "[cd] play track 1 (cannot open)\n");
    EXPECT_EQ(status_of(ITEM_CURRENT_TRACK), 1u);
    EXPECT_EQ(status_of(ITEM_MODE), 525u);
}

TEST_F(ThreadedCdAudio, ErrorStringsAreCutToTheBuffer) {
    // Filling the buffer first makes a missing terminator visible, since the string would run on
    // into the x's.
    std::memset(guest_ptr(TEXT), 'x', 64);
    // A length of 10 leaves room for nine characters and the terminator, hence "The speci".
    ImportResult r = call_import("mciGetErrorStringA", {273, TEXT, 10});
    EXPECT_EQ(r.eax, 1u);
    EXPECT_TRUE(r.frame_removed);
    EXPECT_EQ(guest_string(TEXT), "The speci");
    // An unknown code answers 0 yet still fills the buffer with a general text.
    r = call_import("mciGetErrorStringA", {300, TEXT, 64});
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(guest_string(TEXT), "Unknown MCI error.");
    EXPECT_EQ(call_import("mciGetErrorStringA", {257, TEXT, 64}).eax, 1u);
    EXPECT_EQ(guest_string(TEXT), "Invalid device ID.");
    std::memset(guest_ptr(TEXT), 'x', 64);
    // With a length of zero not even a terminator may be written, so the first byte keeps its x.
    EXPECT_EQ(call_import("mciGetErrorStringA", {259, TEXT, 0}).eax, 1u);
    EXPECT_EQ(read_u8(TEXT), 'x');
}

// Two cue/bin discs through the file roots. Disc 1: track 1 data, tracks 2
// and 3 audio in one file with a pregap of two sectors before track 3.
// Disc 2: its data track only.
class ThreadedCdDisc : public ThreadedCdAudio {
  protected:
    // A raw CD sector holds 2352 bytes and a 16-bit stereo frame takes 4, which makes 588 frames.
    static constexpr uint32_t SECTOR_FRAMES = 2352 / 4;

    std::string make_disc(const std::string& name, const char* marker, bool audio) {
        const disc_test::IsoImage iso = disc_test::build_iso(
            disc_test::iso_dir("", {disc_test::iso_dir("DATA", {disc_test::iso_file(marker, "1")})}));
        write_file(dir / (name + ".iso.bin"), iso.bytes);
        std::string cue = "FILE \"" + name + ".iso.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n";
        if (audio) {
            // The audio file is 10 sectors of track 2, 2 of pregap and 10 of track 3. Cue times
            // end in sectors, so INDEX 00 at 00:00:10 and INDEX 01 at 00:00:12 match these
            // lengths. The value 7777 occurs only in the pregap, where it gives away a wrong
            // boundary.
            write_file(dir / (name + ".audio.bin"), constant_pcm(10 * SECTOR_FRAMES, 1000, 2000) +
                                                        constant_pcm(2 * SECTOR_FRAMES, 7777, 7777) +
                                                        constant_pcm(10 * SECTOR_FRAMES, 3000, -3000));
            cue += "FILE \"" + name + ".audio.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
                   "  TRACK 03 AUDIO\n    INDEX 00 00:00:10\n    INDEX 01 00:00:12\n";
        }
        write_file(dir / (name + ".cue"), cue);
        return dir / (name + ".cue");
    }
    void SetUp() override {
        ThreadedCdAudio::SetUp();
        SDL_setenv_unsafe("TS_DISC1", make_disc("one", "1CD.ID;1", true).c_str(), 1);
        SDL_setenv_unsafe("TS_DISC2", make_disc("two", "2CD.ID;1", false).c_str(), 1);
        // The paths must be set before the discs are opened, and the reset drops any discs an
        // earlier test left open.
        reset_game_discs_for_tests();
        ASSERT_EQ(open_game_discs(), 1);
    }
    void TearDown() override {
        reset_game_discs_for_tests();
        for (const char* v : {"TS_DISC1", "TS_DISC2"}) SDL_unsetenv_unsafe(v);
        ThreadedCdAudio::TearDown();
    }
};

TEST_F(ThreadedCdDisc, PlaysTheAudioTracksOfTheActiveDisc) {
    capture_stderr_begin();
    // The data track counts as track 1, so two audio tracks make three.
    EXPECT_EQ(status_of(ITEM_TRACKS), 3u);
    EXPECT_EQ(capture_stderr_end(), "[cd] 3 tracks on disc 1\n");
    EXPECT_EQ(play(1), 282u);  // the data track, while others are audio
    EXPECT_EQ(play(4), 282u);
    capture_stderr_begin();
    EXPECT_EQ(play(3), 0u);
    EXPECT_EQ(capture_stderr_end(), "[cd] play track 3 (disc 1)\n");
    // Track 3 starts after its pregap and runs to the end of the file.
    std::vector<int16_t> out = mix(10 * SECTOR_FRAMES + 10);
    // Frame 500 lies beyond the 441-frame fade-in, so the sample has its full value; 7777 would
    // mean that the pregap was played.
    EXPECT_EQ(out[2 * 500], 3000);
    EXPECT_EQ(out[2 * 500 + 1], -3000);
    EXPECT_EQ(out[2 * (10 * SECTOR_FRAMES + 5)], 0);
    // Track 2 ends where the pregap begins.
    EXPECT_EQ(play(2), 0u);
    out = mix(10 * SECTOR_FRAMES + 10);
    // Track 2 has 5880 frames. Frame 5879 is its last, and frame 5881 is silent where running on
    // into the pregap would give 7777.
    EXPECT_EQ(out[2 * (10 * SECTOR_FRAMES - 1)], 1000);
    EXPECT_EQ(out[2 * (10 * SECTOR_FRAMES + 1)], 0);
    EXPECT_EQ(status_of(ITEM_MODE), 525u);
}

TEST_F(ThreadedCdDisc, ADiscChangeStopsTheTrackAndFindsTheNewTracks) {
    EXPECT_EQ(play(2), 0u);
    mix(1000);
    // The game asks twice in a row for the other disc's marker.
    capture_stderr_begin();
    request_disc(2);
    // The second request names the disc that is already active, so it adds no line to the log.
    request_disc(2);
    EXPECT_EQ(capture_stderr_end(), "[disc] active disc 1 -> 2\n");
    EXPECT_EQ(cd_current_track(), 0);
    // The stopped track fades out.
    const std::vector<int16_t> out = mix(500);
    // The 1000 frames mixed before brought the track to full level, so its fade starts at 1000 *
    // 440 / 441 = 997.
    EXPECT_EQ(out[0], 1000 * 440 / 441);
    EXPECT_EQ(out[2 * 450], 0);
    capture_stderr_begin();
    EXPECT_EQ(status_of(ITEM_TRACKS), 1u);
    EXPECT_EQ(capture_stderr_end(), "[cd] 1 tracks on disc 2\n");
    capture_stderr_begin();
    // Disc 2 has no audio at all, so play answers 0 with the notice; on disc 1, where other tracks
    // are audio, a data track is refused with 282.
    EXPECT_EQ(play(2), 0u);
    EXPECT_NE(capture_stderr_end().find("[cd] no audio tracks"), std::string::npos);
}

}  // namespace
