// The movie player over small movies in a read root: opens, pacing, the
// frame players' walks, the guards for short or damaged files, DPCM sound,
// subtitles and the MVX6 frame entry.
#include <cstring>
#include <string>
#include <vector>

#include "game/app/tests/app_fixture.h"
#include "game/draw2d/banks/sprite_banks.h"
#include "game/draw2d/draw2d.h"
#include "game/movie/movie.h"
#include "game/movie/mvx6/mvx6.h"
#include "game/movie/mvx6_blocks/mvx6_blocks.h"
#include "game/movie/decoders.h"
#include "game/movie/player/payload.h"
#include "game/platform/platform.h"
#include "game/sound/sound.h"
#include "game/system/system_globals.h"
#include "tests/stand_ins.h"

namespace {

// The replacement functions below capture nothing, so they report through this file-scope list.
// SetUp empties it before a test, and a test with several phases clears it again between them.
std::vector<std::string> calls;
void record(const char* name) { calls.emplace_back(name); }

// Guest files are built from these chained calls. Being a byte vector itself, a finished Bytes
// goes straight to open(), even as a temporary such as header(...).u32(0), which lives until the
// full expression ends.
struct Bytes : std::vector<uint8_t> {
    Bytes& u8(uint8_t v) { push_back(v); return *this; }
    // Low byte first: 0x5A49 becomes 0x49, 0x5A, the letters "IZ". One test below builds a tag
    // this way. u32 rests on the same order, low half first.
    Bytes& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& text(const std::string& s) { insert(end(), s.begin(), s.end()); return *this; }
    // The size word counts its own 8-byte header, so a 3-byte body gives 11. size_bits is ORed
    // into that word to set high flag bits without changing the length, and the tag's two letters
    // are followed by two zero bytes.
    Bytes& chunk(const char tag[3], const std::vector<uint8_t>& body, uint32_t size_bits = 0) {
        u32((static_cast<uint32_t>(body.size()) + 8) | size_bits).u8(tag[0]).u8(tag[1]).u8(0).u8(0);
        insert(end(), body.begin(), body.end());
        return *this;
    }
};

// The fields land at fixed offsets: magic at 0, width at 8, height at 10, frame count at 16. Zero
// padding up to 64 means the next u32 appended is the first block header, at offset 64.
Bytes header(const char* magic, uint32_t frames, uint16_t width = 64, uint16_t height = 32) {
    Bytes b;
    b.text(magic).u32(0).u16(width).u16(height).u32(0).u32(frames);
    b.resize(64, 0);
    return b;
}

class MoviePlayer : public AppTest {
  protected:
    // Leaves a test with no movie open, sound off and no MVX6 tables to build; a test that needs
    // another state sets it after this. A failed ASSERT here keeps googletest from running the
    // test body.
    void SetUp() override {
        AppTest::SetUp();
        calls.clear();
        const uint32_t pool = call_lifted(0x43B026, {.eax = APPLICATION_POOL_SIZE}).eax;
        ASSERT_NE(pool, 0u);
        application_pool.set(pool);
        const uint32_t stream = call_lifted(0x415201, {.eax = 0x57800, .edx = 0x57800, .ebx = 0x8000}).eax;
        ASSERT_NE(stream, 0u);
        movie_stream.set(stream);
        make_play_queue();
        // END events go to this queue, which is where event_codes() looks for them.
        movie_notify_queue.set(QUEUE);
        sound_enabled.set(0);
        movie_type.set(0);
        mvx6_tables_pending.set(0);
    }
    // Opens through the lifted entry and returns its eax: 0 for a refused file, 1 for an opened
    // one, 2 for one opened with sound. Each other register gets its own small value, so a
    // register that is overwritten or swapped shows up in the check.
    uint32_t open(const std::string& name, const Bytes& file) {
        write_file(name, file);
        put_guest_string(NAMES, name);
        const GuestCall c{.eax = NAMES, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 0x5, .edi = 0x7, .ebp = 0x9};
        const GuestCall r = call_lifted(0x4085DC, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        return r.eax;
    }
    // One call of the player's step, with the same marked registers as open(); eax is the one
    // register it may change.
    void step() {
        const GuestCall c{.edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 0x5, .edi = 0x7, .ebp = 0x9};
        const GuestCall r = call_lifted(0x408816, c);
        expect_registers_kept(c, r, CHANGES_EAX);
    }
    // Steps until the movie closes (at most n steps); the number taken.
    int play(int n = 64) {
        // A zero movie type is the sign that the movie has closed. The bound turns a movie that
        // would never end into the result -1 instead of a hanging test.
        for (int i = 1; i <= n; ++i) {
            step();
            if (movie_type.get() == 0) return i;
        }
        return -1;
    }
    // Events lie 12 bytes apart with the code in the first byte. The walk starts at the first
    // slot, so it suits a queue from which nothing has been taken; tests start over by writing 0
    // to the queue's count.
    std::vector<uint8_t> event_codes() const {
        std::vector<uint8_t> codes;
        const uint32_t base = read_u32(QUEUE + QUEUE_BASE);
        for (uint32_t i = 0; i < queued(); ++i) codes.push_back(read_u8(base + 12 * i));
        return codes;
    }
};

// Reports success: the 1 has to be in eax before the return, since that is where the caller finds
// the result.
void ok_decoder() {
    guest().eax = 1;
    stand_in_return();
}

void no_sound_device() { stand_in_return(); }

TEST_F(MoviePlayer, OpensByExactMagicAndSoundReadiness) {
    const StandIn s5(mvx5_decoder_init, ok_decoder), s6(mvx6_decoder_init, ok_decoder);
    // Each open in the loop closes the movie of the case before, and closing a movie with sound
    // calls the audio stop.
    const StandIn stop(movie_audio_stop, no_sound_device);
    struct Case {
        const char* magic;
        uint8_t sound;
        uint32_t result, type;
    };
    // The low bits of the type follow the format: 1 for MVX4, 2 for UBB2, 4 for MVX6. The S magics
    // add 8 and return 2 when sound is on, so MVS6 gives 4 + 8 = 12; with sound off they open as
    // their silent forms. Letter case counts, so "mvx4" is refused.
    const Case cases[] = {
        {"MVX4", 0, 1, 1}, {"MVX4", 1, 1, 1}, {"UBB2", 0, 1, 2}, {"UBB2", 1, 1, 2},  {"MVX6", 0, 1, 4},
        {"MVX6", 1, 1, 4}, {"MVS4", 0, 1, 1}, {"MVS4", 1, 2, 9}, {"UBS2", 0, 1, 2},  {"UBS2", 1, 2, 10},
        {"MVS6", 0, 1, 4}, {"MVS6", 1, 2, 12}, {"MVX5", 1, 0, 0}, {"mvx4", 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.magic) + " sound " + std::to_string(c.sound));
        sound_enabled.set(c.sound);
        // A leftover value, so that the 0 expected below proves that open resets the slot. That
        // check and the one on the block header also hold for the refused magics.
        movie_sound_slot.set(7);
        Bytes file = header(c.magic, 3);
        file.u32(0x12345678).chunk("IZ", {1, 2, 3});
        EXPECT_EQ(open("M.MVX", file), c.result);
        EXPECT_EQ(movie_type.get(), c.type);
        EXPECT_EQ(movie_sound_slot.get(), 0u);
        EXPECT_EQ(movie_block_header.get(), 0x12345678u);
        if (c.type != 0) EXPECT_EQ(movie_frames_left.get(), 3u);
    }
    Bytes short_file = header("MVX4", 1);
    // The header's 64 bytes and the first block word's 4 make 68; one byte less must refuse the
    // file.
    short_file.resize(67);
    EXPECT_EQ(open("S.MVX", short_file), 0u);
    EXPECT_EQ(movie_type.get(), 0u);
}

TEST_F(MoviePlayer, MvxFourHeadersTheBuffersCannotHoldDoNotOpen) {
    // 257x256 is 65,792 pixels, just over the 65,536 of the 256x256 picture that opens below.
    // 65535x1 has fewer pixels than that and is still refused, so an upper limit on the area alone
    // would not satisfy this table.
    const std::pair<uint16_t, uint16_t> bad[] = {{257, 256}, {65535, 1}, {1, 3}, {0, 0}};
    for (auto [w, h] : bad) EXPECT_EQ(open("M.MVX", header("MVX4", 1, w, h).u32(0)), 0u) << w << "x" << h;
    EXPECT_EQ(open("M.MVX", header("MVX4", 1, 256, 256).u32(0)), 1u);
    EXPECT_EQ(open("M.MVX", header("MVX4", 1, 2, 2).u32(0)), 1u);
}

TEST_F(MoviePlayer, SecondOpenClosesTheFirstAndTablesBuildOnce) {
    const StandIn s6(mvx6_decoder_init, ok_decoder);
    const StandIn tables(mvx6_init_rgb565, [] { record("tables"); stand_in_return(); });
    const StandIn close6(mvx6_decoder_close, [] { record("close6"); stand_in_return(); });
    // Any nonzero value means the tables are still to be built. The first open builds them and
    // clears the word, so the second open adds just the close of the first movie.
    mvx6_tables_pending.set(5);
    EXPECT_EQ(open("A.MVX", header("MVX6", 2).u32(0)), 1u);
    EXPECT_EQ(open("B.MVX", header("MVX6", 2).u32(0)), 1u);
    EXPECT_EQ(calls, (std::vector<std::string>{"tables", "close6"}));
    EXPECT_EQ(mvx6_tables_pending.get(), 0u);
}

TEST_F(MoviePlayer, CloseRunsDecoderSoundStreamThenTypeWord) {
    const StandIn a(mvx5_decoder_close, [] { record("decoder"); stand_in_return(); });
    const StandIn b(movie_audio_stop, [] { record("sound"); stand_in_return(); });
    const StandIn c(movie_stream_close, [] { record("stream"); stand_in_return(); });
    // Type 10 is 2 + 8, a UBS2 movie with sound, so the close has a decoder, the audio and the
    // stream to shut down.
    movie_type.set(10);
    call_lifted(0x40887B, {});
    EXPECT_EQ(calls, (std::vector<std::string>{"decoder", "sound", "stream"}));
    EXPECT_EQ(movie_type.get(), 0u);
    calls.clear();
    // The type word is 0 by now, which makes a second close do nothing.
    call_lifted(0x40887B, {});
    EXPECT_TRUE(calls.empty());
}

TEST_F(MoviePlayer, PacingCountsTheDistanceBothWays) {
    movie_frame_count.set(10);
    // Anything but the frame count, so that these cases are not taken for the first frame, which
    // has its own rule further down.
    movie_frames_left.set(9);
    struct Case {
        uint32_t clock, next;
        uint8_t due;
        uint32_t next_after;
    };
    // A frame is due once clock and target are more than 13 apart in either direction, and the
    // target then moves on by 13: 1014 - 1000 = 14 is due, 1013 is not, and 986 is due from the
    // other side. In the last case the clock is 1 behind across the sign boundary; comparing the
    // two as signed values would put them far apart.
    const Case cases[] = {
        {1014, 1000, 1, 1013}, {1013, 1000, 0, 1000}, {1000, 1000, 0, 1000},
        {986, 1000, 1, 1013},  {987, 1000, 0, 1000}, {0x7FFFFFFF, 0x80000000u, 0, 0x80000000u},
    };
    for (const Case& c : cases) {
        game_clock.set(c.clock);
        movie_next_frame_time.set(c.next);
        // The answer is in the low byte of eax, so the upper bits are masked off.
        EXPECT_EQ(call_lifted(0x40910A, {}).eax & 0xFF, c.due) << c.clock;
        EXPECT_EQ(movie_next_frame_time.get(), c.next_after) << c.clock;
    }
    // Being 40 behind is made up one frame per call: the target goes 500, 513, 526, 539, leaving
    // distances of 40, 27, 14 and then 1, which is no longer due.
    game_clock.set(540);
    movie_next_frame_time.set(500);
    std::vector<uint32_t> due;
    for (int i = 0; i < 4; ++i) due.push_back(call_lifted(0x40910A, {}).eax & 0xFF);
    EXPECT_EQ(due, (std::vector<uint32_t>{1, 1, 1, 0}));
    // With the frames left equal to the count, the first frame is due even at distance 0, and the
    // target stays at 540.
    movie_frames_left.set(10);
    movie_next_frame_time.set(540);
    EXPECT_EQ(call_lifted(0x40910A, {}).eax & 0xFF, 1u);
    EXPECT_EQ(movie_next_frame_time.get(), 540u);
}

// What the image decoder received in ebx and ecx, kept here because the replacement cannot capture
// locals.
uint32_t decoded_letter = 0, decoded_ecx = 0;
std::vector<uint32_t> posted;
TEST_F(MoviePlayer, MvxFourPlaysChunksInOrderAndEndsAfterTheLastImage) {
    sound_enabled.set(1);
    const StandIn pal(apply_movie_palette_chunk, [] { record("PL"); stand_in_return(); });
    const StandIn snd(movie_sound_chunk, [] { record("SD"); stand_in_return(); });
    const StandIn img(mvx4_decode_frame, [] {
        record("I");
        decoded_letter = guest().ebx;
        decoded_ecx = guest().ecx;
        stand_in_return();
    });
    // Replaces the whole close, so it has to clear the movie type itself; the reopening at the end
    // of the test then finds no movie to close.
    const StandIn end(movie_close, [] {
        record("close");
        movie_type.set(0);
        stand_in_return();
    });
    Bytes file = header("MVS4", 2);
    std::vector<uint8_t> palette = {0, 1, 10, 20, 30, 0xFF, 0};
    // 3,452 is the least a first sound chunk may hold: 512 bytes of delta table and 2,940 codes.
    file.u32(0).chunk("PL", palette).chunk("SD", std::vector<uint8_t>(3452)).chunk("ST", {'h', 0}).chunk("IZ", {9});
    // The IZ chunk is the last 9 bytes of the file so far, 8 of header and 1 of body, so this sets
    // the last byte of its header. The decoder must receive it in ecx.
    file[file.size() - 9 + 7] = 0x77;
    file.u32(0).chunk("IV", {});
    EXPECT_EQ(open("M.MVX", file), 2u);
    step();
    EXPECT_EQ(calls, (std::vector<std::string>{"PL", "SD", "I"}));
    EXPECT_EQ(decoded_letter, static_cast<uint32_t>('Z'));
    EXPECT_EQ(decoded_ecx, 0x77u);
    EXPECT_EQ(movie_frames_left.get(), 1u);
    EXPECT_TRUE(event_codes().empty());
    // Installed after the first step, so that step posted through the real function and the empty
    // queue checked above means something.
    const StandIn post(post_event, [] {
        const GuestContext& g = guest();
        posted = {g.eax, g.edx & 0xFF, g.ebx, g.ecx};
        record("post");
        stand_in_return();
    });
    step();
    // The close comes before the END event, so whoever receives the event finds the movie already
    // closed.
    EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()), (std::vector<std::string>{"close", "post"}));
    EXPECT_EQ(posted, (std::vector<uint32_t>{QUEUE, MOVIE_EVENT_END, 0, 0}));

    // without the sound device the SD chunk is skipped
    calls.clear();
    sound_enabled.set(0);
    EXPECT_EQ(open("M.MVX", file), 1u);
    step();
    EXPECT_EQ(calls, (std::vector<std::string>{"PL", "I"}));
}

// Damaged MVX4 and MVX5/MVX6 files: every step returns and END comes once.
TEST_F(MoviePlayer, DamagedFilesEndTheMovieOnce) {
    const StandIn s5(mvx5_decoder_init, ok_decoder), s6(mvx6_decoder_init, ok_decoder);
    // The player's own ends are under test: the MVX4 decoder, the MVX6
    // picture and the front ends' closes do nothing here.
    const auto nothing = [] { stand_in_return(); };
    const StandIn s4(mvx4_decoder_init, nothing), c4(mvx4_decoder_close, nothing), d4(mvx4_decode_frame, nothing);
    const StandIn c5(mvx5_decoder_close, nothing), d6(mvx6_decode_frame_and_present, nothing);
    struct Case {
        const char* name;
        Bytes file;
    };
    std::vector<Case> cases;
    {
        // The chunk claims 48 bytes and 28 of them are left in the file.
        Bytes b = header("MVX4", 3);
        b.u32(0).chunk("IZ", std::vector<uint8_t>(40));
        b.resize(b.size() - 20);
        cases.push_back({"cut inside a chunk", b});
    }
    {
        Bytes b = header("MVX4", 3);
        // A size of 7 cannot cover the chunk's own 8-byte header, so a walk that advanced by it
        // would land inside that header.
        b.u32(0).u32(7).u16(0x5A49).u16(0);
        cases.push_back({"size 7", b});
    }
    {
        Bytes b = header("MVX4", 0);
        // Two images follow a count of 0, so the end cannot depend on counting down from a
        // positive number.
        b.u32(0).chunk("IZ", {1}).u32(0).chunk("IZ", {2});
        cases.push_back({"frame count 0", b});
    }
    {
        Bytes b = header("UBB2", 3);
        // A block's size includes its own 4-byte word, so 12 leaves room for 8 bytes of chunks,
        // while the chunk says 16.
        b.u32(12).chunk("IV", {1, 2, 3, 4, 5, 6, 7, 8});
        cases.push_back({"chunk larger than its block", b});
    }
    {
        Bytes b = header("MVX6", 3);
        // Less than the 4 bytes of the size word itself.
        b.u32(2);
        cases.push_back({"block size 2", b});
    }
    {
        Bytes b = header("MVX6", 3);
        // The file stops after one block although the count promises three, without the zero word
        // that closes an MVX6 file.
        b.u32(4 + 9).chunk("IX", {0});
        cases.push_back({"no zero header", b});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the END of the case before, so that each case is checked for exactly one of its
        // own.
        write_u32(QUEUE + QUEUE_COUNT, 0);
        ASSERT_NE(open("D.MVX", c.file), 0u);
        EXPECT_GT(play(), 0);
        EXPECT_EQ(event_codes(), (std::vector<uint8_t>{MOVIE_EVENT_END}));
    }
}

// Bodies the handlers would read past: an MVX4 palette without its end
// header and sound bodies shorter than a step reads are consumed unhanded,
// and the chunks after them still play.
TEST_F(MoviePlayer, ShortBodiesAreConsumedUnhanded) {
    sound_enabled.set(1);
    const StandIn pal(apply_movie_palette_chunk, [] { record("PL"); stand_in_return(); });
    const StandIn snd(movie_sound_chunk, [] { record("SD"); stand_in_return(); });
    const StandIn img(mvx4_decode_frame, [] { record("I"); stand_in_return(); });
    // The second image ends the movie through the real close, which stops the audio because the
    // movie was opened with sound.
    const StandIn stop(movie_audio_stop, no_sound_device);
    const std::vector<uint8_t> unterminated = {0, 2, 1, 2, 3, 4, 5, 6};  // one run, no end header
    const std::vector<uint8_t> cut_run = {0, 3, 1, 2, 3, 0xFF, 0};        // the end header inside the run
    Bytes file = header("MVS4", 2);
    file.u32(0).chunk("PL", unterminated).chunk("PL", cut_run).chunk("SD", std::vector<uint8_t>(2000));
    // In the first frame, with the slot still 0, a sound body needs the table as well: 3,451 is
    // one byte short of 512 + 2,940. The palette after it is complete and must still be applied.
    file.chunk("SD", std::vector<uint8_t>(3451)).chunk("PL", {0, 1, 1, 2, 3, 0xFF, 0}).chunk("IZ", {9});
    // The same limit without the table: 2,939 is skipped and 2,940 is played.
    file.u32(0).chunk("SD", std::vector<uint8_t>(2939)).chunk("SD", std::vector<uint8_t>(2940)).chunk("IZ", {9});
    EXPECT_EQ(open("M.MVX", file), 2u);
    step();
    EXPECT_EQ(calls, (std::vector<std::string>{"PL", "I"}));
    EXPECT_EQ(movie_sound_slot.get(), 0u);
    step();  // a later frame needs no table: 2,940 bytes suffice
    EXPECT_EQ(calls, (std::vector<std::string>{"PL", "I", "SD", "I"}));
    EXPECT_EQ(movie_type.get(), 0u);
}

// The first frame's sound chunks through the real sound chunk: the 15th
// starts play, 30 are queued, and a 31st of 2,940 bytes (it would be taken
// as a table chunk) is skipped with the slot back at 0.
TEST_F(MoviePlayer, ThirtyFirstFirstFrameSoundChunkIsSkipped) {
    sound_enabled.set(1);
    // These three replace what the real sound chunk calls, so the slot counting and the decoding
    // in it do run here.
    const StandIn start(movie_audio_start, [] { record("start"); stand_in_return(); });
    const StandIn queue(movie_audio_queue, [] { record("queue"); stand_in_return(); });
    const StandIn play_(movie_audio_play, [] { record("play"); stand_in_return(); });
    const StandIn img(mvx4_decode_frame, [] { record("I"); stand_in_return(); });
    Bytes file = header("MVS4", 2);
    file.u32(0);
    file.chunk("SD", std::vector<uint8_t>(3452));
    // With the table chunk before them these make 31. The slot counts up to 29 and the 30th chunk
    // wraps it to 0, so the 31st would look like a first chunk, and its 2,940 bytes are too few
    // for that.
    for (int i = 1; i < 31; ++i) file.chunk("SD", std::vector<uint8_t>(2940));
    file.chunk("IZ", {9});
    // A second frame keeps the movie open after the single step below, so no close adds to the
    // recorded calls.
    file.u32(0).chunk("IZ", {9});
    EXPECT_EQ(open("M.MVX", file), 2u);
    step();
    std::vector<std::string> want = {"start"};
    for (int i = 0; i < 30; ++i) {
        want.push_back("queue");
        // Index 14 is the 15th chunk; it is queued first, and play starts after that.
        if (i == 14) want.push_back("play");
    }
    want.push_back("I");
    EXPECT_EQ(calls, want);
    EXPECT_EQ(movie_sound_slot.get(), 0u);
}

// An MVX6 "IX" whose header and offsets lie outside its body, through the
// real front end and frame entry: the streams read as the header's own
// address, the frame is drawn, and the movie still ends once.
std::vector<uint32_t> streams;
TEST_F(MoviePlayer, MvxSixBodyWithOutsideOffsetsPlays) {
    constexpr uint32_t TARGET = 0x3000000;
    commit(TARGET, 640 * 400 * 2);
    // A fill that is not black, so that the zero read from the top band below proves it was
    // cleared.
    for (uint32_t i = 0; i < 640 * 400 * 2; i += 4) write_u32(TARGET + i, 0xEEEEEEEEu);
    current_draw_target.set(TARGET);
    screen_width.set(640), screen_height.set(400);
    video_use_gdi.set(1);
    palette_format_flag.set(0);
    const StandIn inter(mvx6_decode_inter_frame, [] {
        streams = {mvx6_bit_stream.get(),     mvx6_code_stream.get(), mvx6_motion_stream.get(),
                   mvx6_nibble_stream.get(), mvx6_nibble_stream_end.get()};
        stand_in_return();
    });
    // mode 0, the bit stream's offset far out, the rest of the header cut off
    Bytes file = header("MVX6", 3);
    // Eight bytes of body: mode 0, then the bit stream's offset, 0x40000000 with its low byte
    // first. The other four offsets would lie past the body, so they read as 0 and leave those
    // streams at the body's start.
    file.u32(4 + 8 + 8).chunk("IX", {0, 0, 0, 0, 0, 0, 0, 0x40});
    file.u32(0);
    ASSERT_EQ(open("X.MVX", file), 1u);
    // Taken before playing, because showing the frame swaps the current buffer.
    const uint32_t frames = movie_frame_current.get();
    // The zero header is met in the same step that shows the picture, so one step ends the movie.
    EXPECT_EQ(play(), 1);
    // The code stream's offset reads as 0, which makes its address that of the body. The test for
    // empty keeps a decoder that was not called from causing a read outside the vector.
    const uint32_t body = streams.empty() ? 0 : streams[1];
    EXPECT_EQ(streams, (std::vector<uint32_t>{body + 0x40000000u, body, body, body, body}));
    EXPECT_EQ(read_u32(TARGET), 0u);  // the top band
    // 0x5F000 is 304 rows of 1,280 bytes. On a 400-row screen that leaves 48 rows above and below,
    // so the picture's first pixel lands at row 48.
    EXPECT_EQ(read_u16(TARGET + 1280 * 48), read_u16(frames + 0x5F000));
    EXPECT_EQ(movie_frame_current.get(), frames + 0x5F000);  // swapped once
    EXPECT_EQ(event_codes(), (std::vector<uint8_t>{MOVIE_EVENT_END}));
}

TEST_F(MoviePlayer, FrameBlockWalks) {
    const StandIn s5(mvx5_decoder_init, ok_decoder), s6(mvx6_decoder_init, ok_decoder);
    const StandIn d5(mvx5_decode_frame, [] { record("IV"); stand_in_return(); });
    const StandIn p5(mvx5_present_frame, [] { record("show"); stand_in_return(); });
    const StandIn pl(mvx5_palette_chunk, [] { record("PL"); stand_in_return(); });
    const StandIn d6(mvx6_decode_frame_and_present, [] { record("IX"); stand_in_return(); });
    const StandIn text(print_text_centred, [] { record("text"); stand_in_return(); });
    // MVX5: a PL-only block is shown; IV reaching 0 leaves the rest unread.
    {
        Bytes b = header("UBB2", 1);
        b.u32(4 + 10).chunk("PL", {0, 1}, 0xF8000000u);  // flag bits of byte 3 ignored
        b.u32(4);                                            // an empty block
        b.u32(4 + 8 + 8 + 10).chunk("IV", {}).chunk("ST", {'a', 0});
        ASSERT_EQ(open("A.MVX", b), 1u);
        // One step per block. The palette-only and the empty block show the picture without using
        // up the count of 1; the IV does, and ends the movie.
        EXPECT_EQ(play(), 3);
        EXPECT_EQ(calls, (std::vector<std::string>{"PL", "show", "show", "IV", "show"}));
    }
    calls.clear();
    // The first movie left its END in the queue.
    write_u32(QUEUE + QUEUE_COUNT, 0);
    // MVX6: the subtitle before IX is drawn, the one after it is not; a
    // count of 1 cuts the walk; the zero header ends the movie.
    {
        Bytes b = header("MVX6", 3);
        b.u32(4 + 10 + 8 + 10).chunk("ST", {'a', 0}).chunk("IX", {}).chunk("ST", {'b', 0});
        b.u32(4 + 8).chunk("IX", {});
        b.u32(0);
        ASSERT_EQ(open("B.MVX", b), 1u);
        EXPECT_EQ(play(), 2);
        // The text is recorded after the picture although its chunk comes first: the subtitle is
        // stored during the walk and drawn over the finished frame.
        EXPECT_EQ(calls, (std::vector<std::string>{"IX", "text", "IX"}));
        EXPECT_EQ(event_codes(), (std::vector<uint8_t>{MOVIE_EVENT_END}));
    }
}

TEST_F(MoviePlayer, DpcmSumsWrapPerChannel) {
    constexpr uint32_t TABLE = BUFFER, CODES = BUFFER + 0x400, OUT = BUFFER + 0x800, SUMS = BUFFER + 0xC00;
    for (uint32_t i = 0; i < 256; ++i) write_u16(TABLE + 2 * i, 0);
    write_u16(TABLE + 2, 100);
    write_u16(TABLE + 4, static_cast<uint16_t>(-50));
    // Codes alternate left and right. With deltas of 100 for code 1 and -50 for code 2, left goes
    // 100, 200 and right goes -50, 50.
    const uint8_t codes[] = {1, 2, 1, 1};
    for (uint32_t i = 0; i < 4; ++i) write_u8(CODES + i, codes[i]);
    write_u32(SUMS, 0);
    const GuestCall r = call_lifted(0x40103A, {.eax = SUMS, .edx = TABLE, .ebx = 0xB, .ecx = 4, .esi = CODES, .edi = OUT, .ebp = 9});
    EXPECT_EQ(static_cast<int16_t>(read_u16(OUT)), 100);
    EXPECT_EQ(static_cast<int16_t>(read_u16(OUT + 2)), -50);
    EXPECT_EQ(static_cast<int16_t>(read_u16(OUT + 4)), 200);
    EXPECT_EQ(static_cast<int16_t>(read_u16(OUT + 6)), 50);
    EXPECT_EQ(read_u32(SUMS), 200u | 50u << 16);
    EXPECT_EQ(r.eax, 200u | 50u << 16);
    EXPECT_EQ(r.ecx, SUMS);
    EXPECT_EQ(r.esi, CODES + 4);
    EXPECT_EQ(r.edi, OUT + 8);
    EXPECT_EQ(r.ebx, 0xBu);
    // 32767 + 1 has to wrap to -32768, and the next call wraps the other way; a clamping decoder
    // would fail both.
    write_u32(SUMS, 32767);
    write_u8(CODES, 0);
    write_u16(TABLE, 1);
    call_lifted(0x40103A, {.eax = SUMS, .edx = TABLE, .ecx = 2, .esi = CODES, .edi = OUT});
    EXPECT_EQ(static_cast<int16_t>(read_u16(OUT)), -32768);
    write_u32(SUMS, 0x8000);
    write_u16(TABLE, static_cast<uint16_t>(-1));
    call_lifted(0x40103A, {.eax = SUMS, .edx = TABLE, .ecx = 2, .esi = CODES, .edi = OUT});
    EXPECT_EQ(static_cast<int16_t>(read_u16(OUT)), 32767);
    // an odd count leaves its last code unread
    constexpr uint32_t MANY = BUFFER + 0x10000, MANY_OUT = BUFFER + 0x12000;
    for (uint32_t i = 0; i < 2941; ++i) write_u8(MANY + i, 1);
    write_u32(SUMS, 0);
    // 2,941 codes make 1,470 pairs. Each channel then sums to 147,000, which is 15,928 in 16 bits,
    // and multiplying by 0x10001 puts that value in both halves of the expected word.
    const GuestCall odd = call_lifted(0x40103A, {.eax = SUMS, .edx = TABLE, .ecx = 2941, .esi = MANY, .edi = MANY_OUT});
    EXPECT_EQ(odd.esi, MANY + 2940);
    EXPECT_EQ(odd.edi, MANY_OUT + 4 * 1470);
    EXPECT_EQ(read_u32(SUMS), (1470u * 100 & 0xFFFF) * 0x10001u);
    // Neither count makes a pair, so the decoder returns early: ecx keeps the count instead of
    // receiving the address of the sums.
    for (uint32_t n : {0u, 1u}) {
        write_u32(SUMS, 0x11112222);
        const GuestCall z = call_lifted(0x40103A, {.eax = SUMS, .edx = TABLE, .ecx = n, .esi = CODES, .edi = OUT});
        EXPECT_EQ(z.ecx, n);
        EXPECT_EQ(z.esi, CODES);
        EXPECT_EQ(read_u32(SUMS), 0x11112222u);
    }
}

TEST_F(MoviePlayer, DpcmMonoSumsOneChannel) {
    constexpr uint32_t TABLE = BUFFER, CODES = BUFFER + 0x400, OUT = BUFFER + 0x800, SUM = BUFFER + 0xC00;
    // Deltas run from -4000 for code 0 to 5435 for code 255, so the sum moves both ways.
    for (uint32_t i = 0; i < 256; ++i) write_u16(TABLE + 2 * i, static_cast<uint16_t>(i * 37 - 4000));
    const uint8_t codes[] = {1, 200, 255, 0, 7};
    for (uint32_t i = 0; i < 5; ++i) write_u8(CODES + i, codes[i]);
    // The upper half is a marker that a 32-bit store would destroy. The sum starts at 32,752, and
    // the third code takes it from 32,189 to 37,624, past the signed 16-bit limit.
    write_u32(SUM, 0xABCD7FF0u);
    const GuestCall c{.eax = SUM, .edx = TABLE, .ebx = 0xB, .ecx = 5, .esi = CODES, .edi = OUT, .ebp = 9};
    const GuestCall r = call_lifted(0x401010, c);
    uint16_t sum = 0x7FF0;
    for (uint32_t i = 0; i < 5; ++i) {
        sum = static_cast<uint16_t>(sum + codes[i] * 37 - 4000);
        EXPECT_EQ(read_u16(OUT + 2 * i), sum) << i;
    }
    EXPECT_EQ(read_u32(SUM), 0xABCD0000u | sum);  // a 16-bit store
    EXPECT_EQ(r.eax, sum);
    EXPECT_EQ(r.ecx, 0u);
    EXPECT_EQ(r.esi, CODES + 5);
    EXPECT_EQ(r.edi, OUT + 10);
    expect_registers_kept(c, r, CHANGES_EAX | CHANGES_ECX | CHANGES_ESI | CHANGES_EDI);
    // no codes: nothing changes
    write_u16(OUT, 0x5A5A);
    const GuestCall z{.eax = SUM, .edx = TABLE, .ebx = 0xB, .ecx = 0, .esi = CODES, .edi = OUT, .ebp = 9};
    const GuestCall rz = call_lifted(0x401010, z);
    // With no codes even eax keeps the address of the sum, since the early return comes before it
    // is loaded.
    expect_registers_kept(z, rz, 0);
    EXPECT_EQ(read_u16(OUT), 0x5A5Au);
    EXPECT_EQ(read_u32(SUM), 0xABCD0000u | sum);
}

TEST_F(MoviePlayer, FifteenthFirstFrameSoundChunkStartsPlay) {
    const StandIn start(movie_audio_start, [] { record("start"); stand_in_return(); });
    const StandIn queue(movie_audio_queue, [] { stand_in_return(); });
    const StandIn play_(movie_audio_play, [] { record("play"); stand_in_return(); });
    movie_frame_count.set(5);
    movie_frames_left.set(5);
    movie_sound_slot.set(0);
    // What BUFFER holds is of no matter here, because only the start and play calls are recorded.
    // The first chunk takes 512 bytes of it as the table.
    for (int i = 0; i < 14; ++i) call_lifted(0x40901A, {.eax = BUFFER});
    EXPECT_EQ(calls, (std::vector<std::string>{"start"}));
    call_lifted(0x40901A, {.eax = BUFFER});
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "play"}));
    // Past the first frame a chunk is still decoded and queued, but it neither moves the slot nor
    // starts anything.
    movie_frames_left.set(4);
    const uint32_t slot = movie_sound_slot.get();
    call_lifted(0x40901A, {.eax = BUFFER});
    EXPECT_EQ(movie_sound_slot.get(), slot);
    EXPECT_EQ(calls.size(), 2u);
}

std::vector<uint32_t> printed;
TEST_F(MoviePlayer, SubtitlesAreCentredAndDrawnLiterallyOnce) {
    const StandIn text(print_text_centred, [] {
        const uint32_t sp = guest().esp;
        // The word at esp is the return address, so the arguments begin at esp + 4: x, y, font,
        // format, text.
        printed = {read_u32(sp + 4), read_u32(sp + 8), read_u32(sp + 12), read_u32(sp + 16), read_u32(sp + 20)};
        record("text");
        stand_in_return();
    });
    struct Case {
        uint32_t w, h, x, y, font;
    };
    // x is half the width and y is height * 374 / 400 rounded down: 480 gives 448 and 399 gives
    // 373. Heights below 400 select font 1.
    const Case cases[] = {{640, 480, 320, 448, 0}, {640, 400, 320, 374, 0}, {320, 200, 160, 187, 1}, {640, 399, 320, 373, 1}};
    // The percent signs would be taken as conversions if the text itself were used as the format.
    put_guest_string(TEXTS, "100%d%%s");
    // Eight characters and the zero; with the zero inside the extent, the text takes the plain
    // string-copy path.
    payload_set_extent(TEXTS, TEXTS + 9);
    for (const Case& c : cases) {
        screen_width.set(c.w);
        screen_height.set(c.h);
        calls.clear();
        call_lifted(0x4091B8, {.eax = TEXTS});
        call_lifted(0x4091F3, {});
        // The first draw cleared the ready flag, so this second one must print nothing.
        call_lifted(0x4091F3, {});
        EXPECT_EQ(calls.size(), 1u);
        EXPECT_EQ(printed[0], c.x);
        EXPECT_EQ(printed[1], c.y);
        EXPECT_EQ(printed[2], c.font);
        EXPECT_EQ(guest_string(printed[3]), "%s");
        EXPECT_EQ(guest_string(printed[4]), "100%d%%s");
    }
    // A 300-character text with no zero in its body, at the end of the
    // committed scratch, keeps 255 characters.
    const uint32_t body = TEST_SCRATCH + TEST_SCRATCH_SIZE - 300;
    for (uint32_t i = 0; i < 300; ++i) write_u8(body + i, 'x');
    payload_set_extent(body, body + 300);
    // A marker just past the 255 characters and their zero, which fill offsets 0 to 255.
    write_u8(MOVIE_SUBTITLE_TEXT + 256, 0x5A);
    call_lifted(0x4091B8, {.eax = body});
    EXPECT_EQ(guest_string(MOVIE_SUBTITLE_TEXT), std::string(255, 'x'));
    EXPECT_EQ(read_u8(MOVIE_SUBTITLE_TEXT + 256), 0x5A);
}

uint32_t quality_seen = 0;
TEST_F(MoviePlayer, MvxSixEntryFillsTheStateAndPicksTheLoop) {
    const StandIn q(mvx6_set_quality, [] { quality_seen = guest().eax; stand_in_return(); });
    const StandIn inter(mvx6_decode_inter_frame, [] { record("inter"); stand_in_return(); });
    const StandIn intra(mvx6_decode_intra_frame, [] { record("intra"); stand_in_return(); });
    constexpr uint32_t H = BUFFER;
    struct Case {
        uint32_t mode, quality;
        const char* loop;
    };
    // The sign of the mode picks the loop and its magnitude is the quality, so -250 gives intra at
    // 250. 0x80000000 has no positive counterpart in 32 bits and stays as it is when negated.
    const Case cases[] = {{0, 0, "inter"}, {0xFFFFFFFF, 1, "intra"}, {250, 250, "inter"},
                          {static_cast<uint32_t>(-250), 250, "intra"}, {0x80000000u, 0x80000000u, "intra"}};
    for (const Case& c : cases) {
        calls.clear();
        write_u32(H, c.mode);
        // Five stream offsets follow the mode word: 34, 44, 54, 64 and 74. They are counted from
        // the header's own address and lie inside the 100-byte extent set next.
        for (uint32_t i = 1; i < 6; ++i) write_u32(H + 4 * i, 24 + 10 * i);
        payload_set_extent(H, H + 100);
        // Must come through the entry unchanged, as the check after the loop shows.
        mvx6_motion_next.set(0xABCD);
        const GuestCall in{.edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 5, .edi = 7, .ebp = 9,
                           .stack = {H, 0x1000, 0x3000, 0x2000}};
        const GuestCall r = call_lifted(0x45C2C0, in);
        EXPECT_EQ(calls, (std::vector<std::string>{c.loop}));
        EXPECT_EQ(quality_seen, c.quality);
        expect_registers_kept(in, r, CHANGES_EAX);
        EXPECT_EQ(r.esp, r.call_esp);  // the caller removes the arguments
    }
    EXPECT_EQ(mvx6_bit_stream.get(), H + 34);
    EXPECT_EQ(mvx6_nibble_stream_end.get(), H + 74);
    EXPECT_EQ(mvx6_ref_frame.get(), 0x1000u);
    EXPECT_EQ(mvx6_destination_block.get(), 0x3000u);
    EXPECT_EQ(mvx6_extra_frame.get(), 0x2000u);
    // The extra frame lies below the destination here, so the unsigned difference wraps to
    // 0xFFFFF000.
    EXPECT_EQ(mvx6_extra_frame_delta.get(), 0x2000u - 0x3000u);
    EXPECT_EQ(mvx6_motion_next.get(), 0xABCDu);
    // Offsets outside the body read as 0.
    payload_set_extent(H, H + 8);
    call_lifted(0x45C2C0, {.stack = {H, 0x1000, 0x3000, 0}});
    EXPECT_EQ(mvx6_code_stream.get(), H);
}

}  // namespace
