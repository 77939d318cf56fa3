// The speech track: opening and its refusals, loading an entry (sound,
// captions, picture block) and the refusals of damaged entries, durations,
// and the playback accessors' caption timing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/crt/tests/crt_fixture.h"
#include "game/frontend/frontend.h"
#include "game/system/system_globals.h"
#include "tests/stand_ins.h"

namespace {

// Builds speech tracks byte by byte in memory, hands them to the guest routines as fake files and
// checks the eax answers and the speech globals. Track bytes come from entry_bytes wrapped by
// track_bytes, and small edits to a good entry or header give the damaged inputs. SpeechTrackTest
// opens a track before it loads an entry, because the load depends on the entry total, table and
// buffer the open left. CaptionTimingTest uses no file: it writes caption rows and the entry
// duration straight into guest memory and replaces the clock, so each moment is exact.
inline constexpr uint32_t OPEN = 0x41072C, LOAD = 0x410928, SELECT = 0x410CD6, DURATION = 0x410BF3,
                          CURRENT = 0x410D7D, TIME = 0x410C6A, TEXT = 0x410CA0, EXTRA = 0x410B8C;
inline constexpr uint32_t NAME = 0x4C3DC1;
inline constexpr float SCALE = 15.3f;
const std::string TRACK = "C:\\GAME\\SPEECH.TRK";

// Each append returns the builder, so a block reads as one chain in file order.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& u8(uint8_t v) { b.push_back(v); return *this; }
    // Low byte first, as the guest reads it: 0x01020304 is appended as 04 03 02 01.
    Bytes& u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Bytes& text(const std::string& s) { b.insert(b.end(), s.begin(), s.end()); return *this; }
    Bytes& add(const std::vector<uint8_t>& o) { b.insert(b.end(), o.begin(), o.end()); return *this; }
};

// A 44-byte WAVE header and n samples.
std::vector<uint8_t> wave(int16_t align, int32_t per_second, int32_t data_bytes, uint32_t samples = 3) {
    // Header bytes that no copy below sets stay 0x80, so only the fields filled in here have
    // meaningful values.
    std::vector<uint8_t> w(44 + samples, 0x80);
    std::memcpy(w.data(), "RIFF", 4);
    // RIFF sizes leave out the first 8 bytes: 44 + samples - 8.
    const uint32_t riff = 36 + samples;
    std::memcpy(w.data() + 4, &riff, 4);
    std::memcpy(w.data() + 28, &per_second, 4);
    std::memcpy(w.data() + 32, &align, 2);
    // The declared data size is independent of the samples present. The default entry claims 22050
    // bytes but carries 3, so durations can be varied while entries stay small.
    std::memcpy(w.data() + 40, &data_bytes, 4);
    return w;
}

struct Caption {
    uint32_t t;
    std::string text;
};
struct Entry {
    std::vector<uint8_t> sound = wave(1, 11025, 22050);
    std::vector<Caption> captions;
    std::vector<uint8_t> picture;  // the type-4 body, when not empty
    std::vector<uint8_t> tail;     // raw bytes after the captions (instead of a picture)
    // Wider than the 32-bit field, so -1 can mean "use the list's size" and every real count can
    // still be forced.
    int64_t count = -1;            // the header's caption count, when not the list's
};

// An entry is a 9-byte header (type 1, length, caption count), a sound block, a caption block and
// perhaps a picture block. For two_captions the body is 52 + 5 + 16 = 73 bytes, so the header's
// length is 82.
std::vector<uint8_t> entry_bytes(const Entry& e) {
    Bytes body;
    // Block lengths include their own type byte and length field, hence + 5: the default 47-byte
    // sound gives 52.
    body.u8(2).u32(static_cast<uint32_t>(e.sound.size() + 5)).add(e.sound);
    body.u8(3).u32(0xDEADBEEF);  // the caption block's length: never read
    // The text has a length byte in front and no terminator after it. The length is cut to 8 bits,
    // so a text here must stay within 255 characters.
    for (const Caption& c : e.captions) body.u32(c.t).u8(static_cast<uint8_t>(c.text.size())).text(c.text);
    if (!e.picture.empty()) body.u8(4).u32(static_cast<uint32_t>(e.picture.size() + 5)).add(e.picture);
    body.add(e.tail);
    Bytes out;
    out.u8(1).u32(static_cast<uint32_t>(body.b.size() + 9))
        .u32(e.count >= 0 ? static_cast<uint32_t>(e.count) : static_cast<uint32_t>(e.captions.size()));
    return out.add(body.b).b;
}

struct Track {
    std::string magic = "SPCH";
    uint8_t table_type = 0;
    uint32_t table_extra = 0;  // bytes added to the table block's length
    uint32_t buffer_size = 4096;
};

// Lays out a 16-byte file header, the offset table as a block of its own, then the entries back to
// back.
std::vector<uint8_t> track_bytes(const std::vector<Entry>& entries, const Track& t = {}) {
    std::vector<std::vector<uint8_t>> bodies;
    for (const Entry& e : entries) bodies.push_back(entry_bytes(e));
    Bytes out;
    out.text(t.magic).u32(0x77777777).u32(static_cast<uint32_t>(entries.size())).u32(t.buffer_size);
    const uint32_t n = static_cast<uint32_t>(entries.size());
    out.u8(t.table_type).u32(5 + 4 * n + t.table_extra);
    // Offsets count from the start of the file. With two entries the first lies at 16 + 5 + 8 =
    // 29; if that one is two_captions, the second lies at 29 + 82 = 111.
    uint32_t offset = 16 + 5 + 4 * n;
    for (const auto& b : bodies) out.u32(offset), offset += static_cast<uint32_t>(b.size());
    for (const auto& b : bodies) out.add(b);
    return out.b;
}

// 6 is the largest t that still becomes start 0 (90 / 100), while 7 in with_picture is the
// smallest that becomes 1 (105 / 100).
Entry two_captions() {
    Entry e;
    e.captions = {{6, "ONE"}, {1000, "TWO"}};
    return e;
}
Entry with_picture() {
    Entry e;
    e.captions = {{7, "A"}, {100, "BB"}, {300000000, "CCC"}};
    e.picture = {9, 8, 7, 6};
    return e;
}

// A caption row is 8 bytes: the text's address first, then the start time.
uint32_t row_start(uint32_t i) { return read_u32(SPEECH_CAPTION_TABLE + 8 * i + 4); }
uint32_t row_text(uint32_t i) { return read_u32(SPEECH_CAPTION_TABLE + 8 * i); }

class SpeechTrackTest : public CrtTest {
  protected:
    void SetUp() override {
        CrtTest::SetUp();
        // The strings and the scale below lie in the 0x4A0000 and 0x4C3000 pages, so the pages are
        // committed before anything is written.
        commit(0x49D000, 0x1000);
        commit(0x4A0000, 0x1000);
        commit(0x4C3000, 0x1000);
        commit(0x5DB000, 0x1000);
        put_guest_string(0x4A0030, "C:\\GAME\\");
        // These strings sit end to end, terminators included: "%s%s" takes 5 bytes and "rb" starts
        // at 0x4C3A45. A longer one would run into its neighbour.
        put_guest_string(0x4C3A40, "%s%s");
        put_guest_string(0x4C3A45, "rb");
        put_guest_string(0x4C3A48, "SPCH");
        write_f32(0x4C3A50, SCALE);
        put_guest_string(NAME, "SPEECH.TRK");
    }
    // Puts the bytes at the path the install folder and NAME form together, then answers eax: 1
    // for opened, 0 for refused. A test that changes NAME must place its file itself.
    uint32_t open(const std::vector<uint8_t>& bytes) {
        fake.files[TRACK] = bytes;
        return call_keeping(OPEN, {.eax = NAME, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 0x5, .edi = 0x6}, 0).eax;
    }
    uint32_t load(uint32_t i) {
        return call_keeping(LOAD, {.eax = i, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 0x5, .edi = 0x6}, 0).eax;
    }
};

TEST_F(SpeechTrackTest, OpensAndLoadsEntriesWithCaptionsAndPicture) {
    ASSERT_EQ(open(track_bytes({two_captions(), with_picture()})), 1u);
    EXPECT_EQ(speech_entry_total.get(), 2u);
    EXPECT_EQ(speech_loaded_index.get(), 0xFFFFFFFFu);
    EXPECT_NE(speech_entry_buffer.get(), 0u);

    // The entry with more captions and a picture goes first, so that loading entry 0 afterwards
    // shows which values are replaced and which stay.
    ASSERT_EQ(load(1), 1u);
    const uint32_t buffer = speech_entry_buffer.get();
    EXPECT_EQ(speech_loaded_index.get(), 1u);
    // The buffer begins at the sound block, without the entry's 9-byte header, so the sound image
    // follows 5 bytes of block header.
    EXPECT_EQ(speech_sound_image.get(), buffer + 5);
    EXPECT_EQ(speech_caption_total.get(), 3u);
    // t = 7, 100, 300,000,000: (t x 15 mod 2^32) / 100.
    EXPECT_EQ(row_start(0), 1u);
    EXPECT_EQ(row_start(1), 15u);
    // 300,000,000 x 15 is 4,500,000,000; less 2^32 that leaves 205,032,704, and the division gives
    // 2050327.
    EXPECT_EQ(row_start(2), 2050327u);
    EXPECT_EQ(guest_string(row_text(1)).substr(0, 2), "BB");
    // The picture starts after the summed captions, whatever the caption
    // block's length field says.
    const uint32_t captions = buffer + 5 + 47 + 5;
    // A row's text address skips the 4-byte time and the length byte.
    EXPECT_EQ(row_text(0), captions + 5);
    // The three captions take 6, 7 and 8 bytes (5 plus the text), and the last 5 is the picture
    // block's own header.
    EXPECT_EQ(speech_extra_block.get(), captions + 6 + 7 + 8 + 5);
    EXPECT_EQ(speech_extra_size.get(), 4u);
    EXPECT_EQ(read_u8(speech_extra_block.get()), 9u);

    ASSERT_EQ(load(0), 1u);
    EXPECT_EQ(row_start(0), 0u);    // t = 6
    EXPECT_EQ(row_start(1), 150u);  // t = 1000
    EXPECT_EQ(row_start(2), 2050327u);  // rows past the count keep the earlier entry's
    // An entry without a picture clears both values; otherwise they would still describe the
    // picture of entry 1.
    EXPECT_EQ(speech_extra_block.get(), 0u);
    EXPECT_EQ(speech_extra_size.get(), 0u);
    // 22050 / (1 x 11025) x scale.
    EXPECT_EQ(speech_entry_duration.get(), static_cast<uint32_t>(std::trunc(2.0 * static_cast<double>(SCALE))));

    // The loaded entry answers without reading the file; select passes it on.
    const uint32_t reads = fake.read_calls;
    EXPECT_EQ(call_lifted(SELECT, {.eax = 0}).eax, 1u);
    EXPECT_EQ(fake.read_calls, reads);
    scratch();
    // Non-zero fill makes the zeros read back below proof that the call wrote both outputs.
    write_u32(TEST_SCRATCH, 0x55);
    write_u32(TEST_SCRATCH + 4, 0x55);
    const GuestCall r = call_lifted(EXTRA, {.eax = TEST_SCRATCH, .edx = TEST_SCRATCH + 4});
    EXPECT_EQ(read_u32(TEST_SCRATCH), 0u);
    EXPECT_EQ(read_u32(TEST_SCRATCH + 4), 0u);
    EXPECT_EQ(r.eax, TEST_SCRATCH + 4);
    EXPECT_EQ(r.edx, 0u);
}

TEST_F(SpeechTrackTest, RefusesBadTracks) {
    struct Case {
        const char* what;
        Track track;
    };
    // Every case changes one field of a good track, so a refusal can only come from that field. In
    // the last, the length is 13 where one entry needs 9.
    const Case cases[] = {{"magic", {.magic = "SPCX"}},
                          {"table type 1", {.table_type = 1}},
                          {"table 4 bytes long", {.table_extra = 4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(open(track_bytes({two_captions()}, c.track)), 0u);
    }
    fake.files.clear();
    EXPECT_EQ(call_lifted(OPEN, {.eax = NAME}).eax, 0u);  // no file
    put_guest_string(NAME, std::string(260 - 8, 'N'));   // with the install path: 260 characters
    EXPECT_EQ(open(track_bytes({two_captions()})), 0u);
    // 259 characters and the terminator fill 260 bytes exactly, so this is the longest path that
    // opens. The file is stored under that full name.
    put_guest_string(NAME, std::string(259 - 8, 'N'));
    fake.files[TRACK.substr(0, 8) + std::string(251, 'N')] = track_bytes({});
    EXPECT_EQ(call_lifted(OPEN, {.eax = NAME}).eax, 1u);
}

// Headers whose table size equals 4 x N only modulo 2^32; the first two once
// opened, and a load below N then read its offset far outside the table.
TEST_F(SpeechTrackTest, RefusesCountsThatOnlyMatchTheTableIn32Bits) {
    struct Case {
        const char* what;
        uint32_t count;
        uint32_t table_length;  // the block's length field
        uint32_t table_bytes;   // offsets present after the block header
    };
    // The 32-bit sums agree in every row: 4 x 0x40000001 wraps to 4, 4 x 0x40000000 wraps to 0,
    // and 1 - 5 wraps to 0xFFFFFFFC.
    const Case cases[] = {{"N = 0x40000001 with a 4-byte table", 0x40000001u, 5 + 4, 4},
                          {"N = 0x40000000 with no table", 0x40000000u, 5, 0},
                          {"a length below the header: T wraps to 4 x 0x3FFFFFFF", 0x3FFFFFFFu, 1, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b;
        b.text("SPCH").u32(0).u32(c.count).u32(64).u8(0).u32(c.table_length);
        // Each offset present points at the well-formed entry after the table, which leaves the
        // count as the reason for refusal.
        for (uint32_t i = 0; i < c.table_bytes / 4; ++i) b.u32(16 + 5 + c.table_bytes);
        b.add(entry_bytes(two_captions()));
        EXPECT_EQ(open(b.b), 0u);  // a failed open ends the game: nothing loads after it
    }
}

// The "nothing loaded" marker is -1, an index like any other: asking for
// it must fail, right after the open and after a failed load alike.
TEST_F(SpeechTrackTest, TheNothingLoadedMarkerIsNoEntry) {
    Entry broken = two_captions();
    broken.tail = {5};
    ASSERT_EQ(open(track_bytes({two_captions(), broken})), 1u);
    // The index equals speech_loaded_index here, so a shortcut that compared only those two would
    // answer 1 with nothing in the buffer.
    EXPECT_EQ(load(0xFFFFFFFFu), 0u);
    EXPECT_EQ(speech_loaded_index.get(), 0xFFFFFFFFu);
    ASSERT_EQ(load(0), 1u);
    const uint32_t reads = fake.read_calls;
    EXPECT_EQ(load(0), 1u);  // the loaded entry still answers without the file
    EXPECT_EQ(fake.read_calls, reads);
    EXPECT_EQ(load(1), 0u);
    EXPECT_EQ(load(0xFFFFFFFFu), 0u);
    EXPECT_EQ(speech_loaded_index.get(), 0xFFFFFFFFu);
}

TEST_F(SpeechTrackTest, AnEmptyTrackOpens) {
    EXPECT_EQ(open(track_bytes({})), 1u);
    EXPECT_EQ(speech_entry_total.get(), 0u);
    EXPECT_EQ(load(0), 0u);
}

TEST_F(SpeechTrackTest, EntryWithoutCaptionsWritesNoRow) {
    Entry none;
    ASSERT_EQ(open(track_bytes({none})), 1u);
    // Marker values in row 0 show that a count of zero leaves the table untouched.
    write_u32(SPEECH_CAPTION_TABLE, 0x1234);
    write_u32(SPEECH_CAPTION_TABLE + 4, 0x5678);
    EXPECT_EQ(load(0), 1u);
    EXPECT_EQ(speech_caption_total.get(), 0u);
    EXPECT_EQ(row_text(0), 0x1234u);
    EXPECT_EQ(row_start(0), 0x5678u);
}

TEST_F(SpeechTrackTest, DamagedEntriesFailAndLeaveNoEntryLoaded) {
    Entry spare = two_captions();
    spare.tail = {5};
    Entry many;
    // One more than the 64 rows of the caption table.
    for (int i = 0; i < 65; ++i) many.captions.push_back({uint32_t(i), "x"});
    Entry big = two_captions();
    // The 5044-byte sound alone exceeds the track's 4096-byte buffer.
    big.sound = wave(1, 11025, 22050, 5000);
    Entry past = two_captions();
    past.count = 3;  // a third caption past the body
    Entry short_picture = with_picture();
    short_picture.picture.clear();
    // The block claims 50 bytes, but only 6 remain in the body, its header included.
    short_picture.tail = {4, 50, 0, 0, 0, 1};  // a picture block longer than the body
    const std::vector<Entry> entries = {two_captions(), spare, many, big, past, short_picture};
    ASSERT_EQ(open(track_bytes(entries)), 1u);
    struct Case {
        const char* what;
        uint32_t index;
    };
    // The last index times 4 wraps to 0 in 32 bits and is negative when signed, so an unchecked
    // lookup could land on entry 0's offset.
    const Case cases[] = {{"a spare byte other than 4", 1}, {"65 captions", 2},   {"a body above the buffer", 3},
                          {"a caption past the body", 4},   {"a block past the body", 5}, {"index N", 6},
                          {"index far off", 0x80000000u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A good load before each case makes the marker check meaningful: the failing load itself
        // must reset the index, not an earlier failure.
        ASSERT_EQ(load(0), 1u);
        EXPECT_EQ(load(c.index), 0u);
        EXPECT_EQ(speech_loaded_index.get(), 0xFFFFFFFFu);
    }
}

TEST_F(SpeechTrackTest, DurationsFromTheWaveHeader) {
    struct Case {
        int16_t align;
        int32_t per_second, data;
        float scale;
        uint32_t expected;
    };
    // The first two rows come to 30.6 and 7.65 and are chopped to 30 and 7. In the last, the
    // divisor wraps to 0, so it ends like the 1 / 0 row: the 64-bit indefinite integer has a zero
    // low half.
    const Case cases[] = {
        {1, 11025, 22050, SCALE, static_cast<uint32_t>(std::trunc(2.0 * double{SCALE}))},
        {2, 22050, 22050, SCALE, static_cast<uint32_t>(std::trunc(0.5 * double{SCALE}))},
        {0, 22050, 22050, SCALE, 0},                   // 1 / 0: indefinite
        {-1, 11025, 22050, SCALE, 0xFFFFFFE2u},         // -2 x 15.3 chops to -30
        {1, 1, 1431655767, 3.0f, 5},                   // 2^32 + 5: the low half
        {0x4000, 0x40000, 7, SCALE, 0},                // a product of 2^32 wraps to 0
    };
    std::vector<Entry> entries;
    for (const Case& c : cases) {
        Entry e;
        e.sound = wave(c.align, c.per_second, c.data);
        entries.push_back(e);
    }
    ASSERT_EQ(open(track_bytes(entries)), 1u);
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // The scale must be in place before the load, which works the duration out.
        write_f32(0x4C3A50, cases[i].scale);
        ASSERT_EQ(load(i), 1u);
        EXPECT_EQ(speech_entry_duration.get(), cases[i].expected);
    }
}

// --- caption timing -----------------------------------------------------------------

uint32_t clock_now;
// Takes the place of system_request and answers clock_now in eax, whatever the request was.
void fake_clock() {
    guest().eax = clock_now;
    stand_in_return();
}

class CaptionTimingTest : public CrtTest {
  protected:
    void SetUp() override {
        CrtTest::SetUp();
        commit(0x5DB000, 0x1000);
    }
    // Starts are given in the table's converted units, not as an entry's t. Text addresses and
    // rows past the new count are left alone.
    void captions(std::vector<uint32_t> starts, uint32_t duration) {
        speech_caption_total.set(static_cast<uint32_t>(starts.size()));
        for (uint32_t i = 0; i < starts.size(); ++i) write_u32(SPEECH_CAPTION_TABLE + 8 * i + 4, starts[i]);
        speech_entry_duration.set(duration);
    }
    int32_t current(uint32_t start, uint32_t now) {
        const StandIn s(system_request, fake_clock);
        speech_start_time.set(start);
        clock_now = now;
        // Different values in the registers let the check below notice one that was changed or
        // swapped; only eax may differ.
        const GuestCall c{.eax = 0x11, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 5, .edi = 6};
        const GuestCall r = call_lifted(CURRENT, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        return static_cast<int32_t>(r.eax);
    }
    int32_t duration(uint32_t i) { return static_cast<int32_t>(call_keeping(DURATION, {.eax = i}, 0).eax); }
};

TEST_F(CaptionTimingTest, CurrentCaptionAndDurations) {
    // A caption lasts until the next one starts, and the last until the entry's duration: 30 - 0,
    // 30 - 30, 75 - 30, 120 - 75. Caption 1 has no length, so at 30 the answer is already 2. Index
    // 4 is past the count and gives 0.
    captions({0, 30, 30, 75}, 120);
    const std::pair<uint32_t, int32_t> at[] = {{29, 0}, {30, 2}, {75, 3}, {119, 3}, {120, -1}};
    for (auto [e, expected] : at) EXPECT_EQ(current(0, e), expected) << e;
    // Elapsed time is the distance between the two clocks, 40, which falls in caption 2's span of
    // 30 to 75.
    EXPECT_EQ(current(50, 10), 2);  // a restarted clock: e = 40
    const int32_t durations[] = {30, 0, 45, 45, 0};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(duration(i), durations[i]) << i;

    // The last caption starts after the entry ends, so its length is 100 - 120. Caption 0 still
    // shows at 119, beyond the duration of 100, because its end is caption 1's start.
    captions({0, 120}, 100);
    EXPECT_EQ(duration(1), -20);  // and caption 1 is never current
    const std::pair<uint32_t, int32_t> late[] = {{100, 0}, {119, 0}, {120, -1}, {150, -1}};
    for (auto [e, expected] : late) EXPECT_EQ(current(0, e), expected) << e;

    captions({}, 100);
    EXPECT_EQ(current(0, 5), -1);
    EXPECT_EQ(duration(0), 0);
}

TEST_F(CaptionTimingTest, TimeAndTextPastTheTableAnswerZero) {
    // Row 63 is the table's last. Different values in its two halves tell the text accessor from
    // the time accessor, and index 64 must give 0 rather than the memory behind the table.
    write_u32(SPEECH_CAPTION_TABLE + 8 * 63, 0xAAAA);
    write_u32(SPEECH_CAPTION_TABLE + 8 * 63 + 4, 0xBBBB);
    EXPECT_EQ(call_keeping(TEXT, {.eax = 63}, 0).eax, 0xAAAAu);
    EXPECT_EQ(call_keeping(TIME, {.eax = 63}, 0).eax, 0xBBBBu);
    EXPECT_EQ(call_keeping(TEXT, {.eax = 64}, 0).eax, 0u);
    EXPECT_EQ(call_keeping(TIME, {.eax = 64}, 0).eax, 0u);
}

}  // namespace
