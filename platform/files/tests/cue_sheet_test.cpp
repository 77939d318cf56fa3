// Cue-sheet tokens, positions and parsing into tracks.
#include "platform/files/cue_sheet.h"
#include "platform/files/disc_text.h"
#include "platform/files/tests/disc_fixtures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

using namespace disc_test;

namespace {

// Takes the line by value, since the tokeniser moves a writable cursor through it; each token is
// copied into a std::string before the next call. The extra call after the loop checks that a
// cursor at the end keeps answering null.
std::vector<std::string> tokens_of(std::string line)
{
    std::vector<std::string> tokens;
    char* cursor = line.data();
    while (char* token = cue_next_token(&cursor)) {
        tokens.push_back(token);
    }
    EXPECT_EQ(cue_next_token(&cursor), nullptr) << "the cursor stays at the end";
    return tokens;
}

// A copy of one parsed track that owns its file name, so it outlives the list it came from. The
// defaulted comparison covers all six fields, which lets a test compare whole vectors.
struct Track {
    int number;
    int is_audio;
    std::string file;
    uint64_t offset;
    uint64_t length;
    uint32_t sector_size;
    bool operator==(const Track&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Track& t)
{
    return out << "{" << t.number << ", " << t.is_audio << ", " << t.file << ", " << t.offset << ", " << t.length
               << ", " << t.sector_size << "}";
}

class CueSheetTest : public ::testing::Test {
protected:
    // Parses `text` saved as disc.cue; fills `tracks` or returns the message.
    std::string parse(const std::string& text, std::vector<Track>* tracks = nullptr)
    {
        write_file(dir / "disc.cue", text);
        CueTrackList list{};
        char error[DISC_ERROR_SIZE] = {};
        int result = cue_sheet_parse((dir / "disc.cue").c_str(), &list, error);
        // A refused sheet must leave the list empty: this path returns without freeing anything.
        if (result != 0) {
            EXPECT_EQ(list.tracks, nullptr);
            EXPECT_EQ(list.count, 0);
            return error;
        }
        // Tracks are appended, not replaced, so a vector used for a second parse has to be cleared
        // first. Without a vector the loop ends at once and only the result counts.
        for (int i = 0; i < list.count && tracks != nullptr; ++i) {
            const CueTrack& t = list.tracks[i];
            tracks->push_back(Track{t.number, t.is_audio, t.file, t.byte_offset, t.byte_length, t.sector_size});
        }
        cue_track_list_free(&list);
        EXPECT_EQ(list.tracks, nullptr);
        return "";
    }
    TempDir dir;
};

}  // namespace

TEST(CueTokens, SplitsAtBlanksAndQuotes)
{
    // An unclosed quote runs to the end of the line, a quote inside a word is an ordinary
    // character, and empty quotes give an empty token, which differs from the null at the end. A
    // carriage return separates like a blank, so it does not stick to the last word.
    struct Case {
        const char* line;
        std::vector<std::string> tokens;
    } cases[] = {
        {"FILE \"my disc.bin\" BINARY", {"FILE", "my disc.bin", "BINARY"}},
        {"  TRACK\t01   AUDIO\r", {"TRACK", "01", "AUDIO"}},
        {"FILE \"unclosed name BINARY", {"FILE", "unclosed name BINARY"}},
        {"a\"b c", {"a\"b", "c"}},
        {"\"\" x", {"", "x"}},
        {"", {}},
        {" \t\r", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tokens_of(c.line), c.tokens) << c.line;
    }
}

TEST(CueTokens, Positions)
{
    // 75 frames make a second: 10:02:00 is 602 seconds, or 45150 frames. The largest accepted
    // position, 999:59:74, is 59999 x 75 + 74 = 4499999. One step beyond in any field is refused,
    // as are missing fields and text after the last one.
    struct Case {
        const char* text;
        int result;
        uint64_t frames;
    } cases[] = {
        {"00:00:00", 0, 0}, {"00:02:00", 0, 150}, {"10:02:00", 0, 45150}, {"999:59:74", 0, 4499999},
        {"00:60:00", -1, 0}, {"00:00:75", -1, 0}, {"1000:00:00", -1, 0}, {"00:02:00x", -1, 0},
        {"00:02", -1, 0}, {"", -1, 0}, {"aa:bb:cc", -1, 0}, {"99999999999:00:00", -1, 0},
    };
    for (const Case& c : cases) {
        uint64_t frames = 0;
        EXPECT_EQ(parse_msf(c.text, &frames), c.result) << c.text;
        if (c.result == 0) {
            EXPECT_EQ(frames, c.frames) << c.text;
        }
    }
    EXPECT_EQ(is_cue_blank('\r'), 1);
    EXPECT_EQ(is_cue_blank('\n'), 0);
}

TEST_F(CueSheetTest, TracksInTheirOwnFilesRunToTheFileEnd)
{
    make_sparse_file(dir / "data.bin", 2352 * 10);
    // The first 352800 bytes are 150 sectors of 2352, the two seconds between INDEX 00 and INDEX
    // 01. Track 2 starts after them and gets the other 100 sectors; track 1 has no later track in
    // its file and runs to that file's end.
    make_sparse_file(dir / "audio.bin", 352800 + 2352 * 100);
    std::vector<Track> tracks;
    ASSERT_EQ(parse("FILE \"data.bin\" BINARY\n"
                    "  TRACK 01 MODE1/2352\n"
                    "    INDEX 01 00:00:00\n"
                    "FILE \"audio.bin\" BINARY\n"
                    "  TRACK 02 AUDIO\n"
                    "    INDEX 00 00:00:00\n"
                    "    INDEX 01 00:02:00\n",
                  &tracks),
        "");
    std::vector<Track> expected = {
        {1, 0, dir / "data.bin", 0, 23520, 2352},
        {2, 1, dir / "audio.bin", 352800, 2352 * 100, 2352},
    };
    EXPECT_EQ(tracks, expected);
}

TEST_F(CueSheetTest, IndexZeroOfTheNextTrackEndsATrackInTheSameFile)
{
    // Track 1 stops at 10:00:00, frame 45000, byte 105840000, and track 2 starts 150 frames later
    // at 106192800; the bytes between belong to neither. What follows is no multiple of 2352, so
    // the last track is also shown to run to the file's end without rounding.
    make_sparse_file(dir / "disc.bin", 110000000);
    std::vector<Track> tracks;
    ASSERT_EQ(parse("FILE disc.bin BINARY\n"
                    "TRACK 01 MODE1/2352\n"
                    "INDEX 01 00:00:00\n"
                    "TRACK 02 AUDIO\n"
                    "INDEX 00 10:00:00\n"
                    "INDEX 01 10:02:00\n",
                  &tracks),
        "");
    std::vector<Track> expected = {
        {1, 0, dir / "disc.bin", 0, 105840000, 2352},
        {2, 1, dir / "disc.bin", 106192800, 110000000 - 106192800, 2352},
    };
    EXPECT_EQ(tracks, expected);
}

TEST_F(CueSheetTest, OtherAcceptedForms)
{
    // The file has 9408 bytes. In the first case track 2 starts one 2048-byte sector in and gets
    // the remaining 7360. The last case shows that numbering need not start at 1, nor use two
    // digits.
    make_sparse_file(dir / "a.bin", 2352 * 4);
    struct Case {
        const char* text;
        std::vector<Track> tracks;
    } cases[] = {
        // Without an INDEX 00 the next track's INDEX 01 ends the track; INDEX 02 is passed over.
        {"FILE a.bin BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\nTRACK 02 MODE1/2048\nINDEX 02 00:00:03\n"
         "INDEX 01 00:00:01\n",
            {{1, 0, dir / "a.bin", 0, 2048, 2048}, {2, 0, dir / "a.bin", 2048, 2352 * 4 - 2048, 2048}}},
        // A track may be empty, and may start exactly at the end of its file.
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:00:04\n",
            {{1, 1, dir / "a.bin", 0, 2352 * 4, 2352}, {2, 1, dir / "a.bin", 2352 * 4, 0, 2352}}},
        // Keywords in any case; unknown lines and REM are passed over.
        {"rem comment\ncatalog 0000\nfile a.bin binary\n track 7 audio\n  index 1 00:00:00\n",
            {{7, 1, dir / "a.bin", 0, 2352 * 4, 2352}}},
    };
    for (const Case& c : cases) {
        std::vector<Track> tracks;
        EXPECT_EQ(parse(c.text, &tracks), "") << c.text;
        EXPECT_EQ(tracks, c.tracks) << c.text;
    }
}

TEST_F(CueSheetTest, ByteOrderMarkAndCrlfChangeNothing)
{
    make_sparse_file(dir / "a b.bin", 2352 * 300);
    std::string sheet = "FILE \"a b.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                        "  TRACK 02 AUDIO\n    INDEX 00 00:01:00\n    INDEX 01 00:03:00\n";
    std::string crlf;
    for (char c : sheet) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    std::vector<Track> plain, marked;
    ASSERT_EQ(parse(sheet, &plain), "");
    ASSERT_EQ(parse("\xEF\xBB\xBF" + crlf, &marked), "");
    ASSERT_EQ(plain.size(), 2u);
    // INDEX 00 at one second ends track 1 after 75 frames, and track 2 starts at three seconds,
    // frame 225. The values are checked on the plain sheet, since equality with the marked one
    // would not reveal a mistake common to both.
    EXPECT_EQ(plain[0].length, 75u * 2352);
    EXPECT_EQ(plain[1].offset, 225u * 2352);
    EXPECT_EQ(marked, plain);
}

TEST_F(CueSheetTest, RefusalsNameTheLineAndTheCause)
{
    make_sparse_file(dir / "a.bin", 2352 * 4);
    make_dirs(dir / "folder.bin");
    // A plain open for reading waits on a pipe that has no writer, so the parser has to refuse
    // this name before such an open, or the test would hang.
    ASSERT_EQ(mkfifo((dir / "pipe.bin").c_str(), 0600), 0);
    const std::string head = "FILE a.bin BINARY\nTRACK 01 AUDIO\n";
    const std::string a_bin = dir / "a.bin";
    // Mistakes in a line's wording or order carry the line number; those that need the whole
    // sheet, such as a missing INDEX 01 or a track outside its file, name the track instead. a.bin
    // holds 4 sectors: a start at frame 5 lies past its end, and a start at 3 with the next track
    // at 1 would give a negative length. Track numbers are compared as numbers, so 1 after 01 does
    // not increase.
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"FILE a.bin\n", "cue line 1: FILE needs a name and a type"},
        {"FILE\n", "cue line 1: FILE needs a name and a type"},
        {"FILE a.bin WAVE\n",
            "cue line 1: unsupported FILE type WAVE (only BINARY images can be read; convert audio files to raw)"},
        {"REM\nFILE \"song.mp3\" MP3\n",
            "cue line 2: unsupported FILE type MP3 (only BINARY images can be read; convert audio files to raw)"},
        {"FILE missing.bin BINARY\n", "cue names a missing file: " + (dir / "missing.bin")},
        {"FILE folder.bin BINARY\n", "cue names a folder, not a file: " + (dir / "folder.bin")},
        {"FILE pipe.bin BINARY\n", "cue names something that is not a regular file (a pipe, a device or a broken "
                                   "link): " + (dir / "pipe.bin")},
        {"TRACK 01 AUDIO\n", "cue line 1: TRACK before any FILE"},
        {"FILE a.bin BINARY\nTRACK 100 AUDIO\n", "cue line 2: bad TRACK"},
        {"FILE a.bin BINARY\nTRACK 0 AUDIO\n", "cue line 2: bad TRACK"},
        {"FILE a.bin BINARY\nTRACK 01\n", "cue line 2: bad TRACK"},
        // atoi would wrap this into track 1.
        {"FILE a.bin BINARY\nTRACK 4294967297 AUDIO\n", "cue line 2: bad TRACK"},
        {head + "INDEX 01 00:00:00\nTRACK 1 AUDIO\n", "cue line 4: track numbers must increase"},
        {head + "INDEX 01 00:00:00\nTRACK 00 AUDIO\n", "cue line 4: bad TRACK"},
        {"FILE a.bin BINARY\nTRACK 01 MODE2/2352\n",
            "cue line 2: unsupported track mode MODE2/2352 (MODE1/2352, MODE1/2048 and AUDIO are read)"},
        {"FILE a.bin BINARY\nINDEX 01 00:00:00\n", "cue line 2: INDEX before any TRACK"},
        {head + "INDEX 01\n", "cue line 3: bad INDEX"},
        {head + "INDEX\n", "cue line 3: bad INDEX"},
        {head + "INDEX 01 00:60:00\n", "cue line 3: bad INDEX"},
        {head + "INDEX 01 00:00:75\n", "cue line 3: bad INDEX"},
        {head + "INDEX 01 00:02:00x\n", "cue line 3: bad INDEX"},
        {head + "INDEX 01 00:00:00\nINDEX 01 00:00:00\n", "cue line 4: INDEX 01 given twice"},
        {head + "INDEX 00 00:00:00\nINDEX 00 00:00:00\n", "cue line 4: INDEX 00 given twice"},
        {"REM nothing here\n", "bad cue sheet: no TRACK found"},
        {"", "bad cue sheet: no TRACK found"},
        {head + "INDEX 00 00:00:00\n", "cue: track 01 has no INDEX 01"},
        {head + "INDEX 01 00:00:05\n", "cue: track 01 starts past the end of " + a_bin + " (file truncated?)"},
        {head + "INDEX 01 00:00:03\nTRACK 02 AUDIO\nINDEX 01 00:00:01\n",
            "cue: track 01 ends outside " + a_bin + " (indexes out of order or file truncated)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse(c.text), c.message) << c.text;
    }
}

TEST_F(CueSheetTest, AtMost99Files)
{
    std::string sheet;
    for (int i = 0; i < 100; ++i) {
        make_sparse_file(dir / ("f" + std::to_string(i) + ".bin"), 2352);
        sheet += "FILE f" + std::to_string(i) + ".bin BINARY\n";
        // The 100th file comes without a TRACK, because TRACK 100 would be refused as a bad TRACK.
        // The refusal can then only be about the number of files.
        if (i < 99) {
            sheet += "TRACK " + std::to_string(i + 1) + " AUDIO\nINDEX 01 00:00:00\n";
        }
    }
    EXPECT_EQ(parse(sheet), "cue sheet names too many files");
}

TEST_F(CueSheetTest, SheetSizeAndPresence)
{
    make_sparse_file(dir / "a.bin", 2352);
    std::string valid = "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
    // The 5 bytes are "REM " and the line feed, which makes the sheet exactly as long as the
    // limit. That size is accepted; one byte more, 1048577, is refused.
    std::string padding = "REM " + std::string(CUE_SHEET_MAX_BYTES - valid.size() - 5, 'x') + "\n";
    std::string exact = valid + padding;
    ASSERT_EQ(exact.size(), CUE_SHEET_MAX_BYTES);
    std::vector<Track> tracks;
    EXPECT_EQ(parse(exact, &tracks), "");
    EXPECT_EQ(tracks.size(), 1u);
    EXPECT_EQ(parse(exact + "x"), "cue sheet is too large (1048577 bytes): " + (dir / "disc.cue"));

    char error[DISC_ERROR_SIZE] = {};
    CueTrackList list{};
    EXPECT_EQ(cue_sheet_parse((dir / "none.cue").c_str(), &list, error), -1);
    EXPECT_EQ(std::string(error), "cue sheet not found: " + (dir / "none.cue"));
    make_dirs(dir / "folder.cue");
    // A folder is reported in the same words as an absent sheet. error still holds the message for
    // none.cue, so the check below also shows that the reader writes its own.
    EXPECT_EQ(cue_sheet_read((dir / "folder.cue").c_str(), error), nullptr);
    EXPECT_EQ(std::string(error), "cue sheet not found: " + (dir / "folder.cue"));
}

namespace {

// The helper returns a value, so a fatal assertion cannot be used here; a file that does not open
// gives an empty string after the recorded failure.
std::string bytes_of(const std::string& path, uint64_t offset, uint64_t length)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr) << path;
    if (f == nullptr) {
        return "";
    }
    std::string bytes(length, '\0');
    std::fseek(f, static_cast<long>(offset), SEEK_SET);
    // Cut to what was read, so a range past the file's end is not filled up with zero bytes.
    bytes.resize(std::fread(bytes.data(), 1, length, f));
    std::fclose(f);
    return bytes;
}

std::vector<std::string> played(const std::vector<Track>& tracks)
{
    std::vector<std::string> out;
    for (const Track& t : tracks) {
        out.push_back(bytes_of(t.file, t.offset, t.length));
    }
    return out;
}

}  // namespace

// One disc split three ways: gaps at the start of each track's file (the
// usual split), gaps appended to the previous track's file (the next
// track's INDEX 00 ends a file, its INDEX 01 starts the next one), and one
// file. Every layout plays the same bytes; the pregaps are never played.
TEST_F(CueSheetTest, GapsAppendedToThePreviousFilePlayLikeAnyOtherLayout)
{
    const size_t s = 2352;
    // The pieces are 4, 2, 3, 2 and 5 sectors long. In one.bin they therefore start at frames 0,
    // 4, 6, 9 and 11, the positions in the third sheet; in the split files each position counts
    // from the start of its own file.
    const std::string t1 = pattern_bytes(4 * s, 1), gap2 = pattern_bytes(2 * s, 2), t2 = pattern_bytes(3 * s, 3),
                      gap3 = pattern_bytes(2 * s, 4), t3 = pattern_bytes(5 * s, 5);
    write_file(dir / "p1.bin", t1);
    write_file(dir / "p2.bin", gap2 + t2);
    write_file(dir / "p3.bin", gap3 + t3);
    write_file(dir / "a1.bin", t1 + gap2);
    write_file(dir / "a2.bin", t2 + gap3);
    write_file(dir / "a3.bin", t3);
    write_file(dir / "one.bin", t1 + gap2 + t2 + gap3 + t3);
    // In the second sheet a track's lines stand under two files: INDEX 00 of track 2 is frame 4 of
    // a1.bin and ends track 1 there, while INDEX 01 is frame 0 of a2.bin, so track 2 is read from
    // a2.bin.
    const char* sheets[] = {
        "FILE p1.bin BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n"
        "FILE p2.bin BINARY\n TRACK 02 AUDIO\n  INDEX 00 00:00:00\n  INDEX 01 00:00:02\n"
        "FILE p3.bin BINARY\n TRACK 03 AUDIO\n  INDEX 00 00:00:00\n  INDEX 01 00:00:02\n",
        "FILE a1.bin BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n TRACK 02 AUDIO\n  INDEX 00 00:00:04\n"
        "FILE a2.bin BINARY\n  INDEX 01 00:00:00\n TRACK 03 AUDIO\n  INDEX 00 00:00:03\n"
        "FILE a3.bin BINARY\n  INDEX 01 00:00:00\n",
        "FILE one.bin BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n"
        " TRACK 02 AUDIO\n  INDEX 00 00:00:04\n  INDEX 01 00:00:06\n"
        " TRACK 03 AUDIO\n  INDEX 00 00:00:09\n  INDEX 01 00:00:11\n",
    };
    const std::vector<std::string> expected = {t1, t2, t3};
    for (const char* sheet : sheets) {
        std::vector<Track> tracks;
        ASSERT_EQ(parse(sheet, &tracks), "") << sheet;
        EXPECT_EQ(played(tracks), expected) << sheet;
    }
    // Parses the appended layout again for its fields: equal bytes alone would not show which file
    // and offset a track was given.
    std::vector<Track> appended;
    ASSERT_EQ(parse(sheets[1], &appended), "");
    const std::vector<Track> fields = {
        {1, 0, dir / "a1.bin", 0, 4 * s, 2352},
        {2, 1, dir / "a2.bin", 0, 3 * s, 2352},
        {3, 1, dir / "a3.bin", 0, 5 * s, 2352},
    };
    EXPECT_EQ(appended, fields);
}

// Inside one file each track's frames count in its own sector size.
TEST_F(CueSheetTest, MixedSectorSizesInOneFile)
{
    // The offsets add up piece by piece: five data sectors are 10240 bytes and two gap frames add
    // 4704, so track 2 starts at 14944; three music frames later track 3 starts at 22000. Taking
    // frame 7 times 2352 would give 16464 instead, inside the music.
    const std::string data = pattern_bytes(5 * 2048, 1), gap = pattern_bytes(2 * 2352, 2),
                      music = pattern_bytes(3 * 2352, 3), more = pattern_bytes(2 * 2352, 4);
    write_file(dir / "mixed.bin", data + gap + music + more);
    std::vector<Track> tracks;
    ASSERT_EQ(parse("FILE mixed.bin BINARY\n"
                    "TRACK 01 MODE1/2048\nINDEX 01 00:00:00\n"
                    "TRACK 02 AUDIO\nINDEX 00 00:00:05\nINDEX 01 00:00:07\n"
                    "TRACK 03 AUDIO\nINDEX 01 00:00:10\n",
                  &tracks),
        "");
    const std::string f = dir / "mixed.bin";
    const std::vector<Track> expected = {
        {1, 0, f, 0, 10240, 2048},
        {2, 1, f, 10240 + 4704, 7056, 2352},
        {3, 1, f, 10240 + 4704 + 7056, 4704, 2352},
    };
    EXPECT_EQ(tracks, expected);
    EXPECT_EQ(played(tracks), (std::vector<std::string>{data, music, more}));

    // Music first, then 2048-byte data: the data starts after 3 x 2352 bytes.
    write_file(dir / "mixed.bin", music + data);
    tracks.clear();
    ASSERT_EQ(parse("FILE mixed.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                    "TRACK 02 MODE1/2048\nINDEX 01 00:00:03\n",
                  &tracks),
        "");
    EXPECT_EQ(played(tracks), (std::vector<std::string>{music, data}));
}

// Needs a file system that tells letter case apart: on another one twin.bin and TWIN.bin would be
// one file, and the count of 2 in the refusal would not come out.
TEST_F(CueSheetTest, NamesDifferingOnlyInLetterCase)
{
    make_sparse_file(dir / "game.bin", 2352);
    make_dirs(dir / "sub");
    make_sparse_file(dir / "sub/track.bin", 2352);
    make_sparse_file(dir / "twin.bin", 2352);
    make_sparse_file(dir / "TWIN.bin", 2352);
    // A name without an exact match is looked up regardless of letter case, and a backslash
    // separates folders. One such match is taken, two are refused and listed, and none gives the
    // plain message.
    struct Case {
        std::string name;
        std::string file;     // the track's file, when the sheet parses
        std::string message;  // else the refusal
    } cases[] = {
        {"GAME.BIN", dir / "game.bin", ""},
        {"sub\\Track.BIN", dir / "sub/track.bin", ""},
        {"twin.bin", dir / "twin.bin", ""},  // the exact name wins over its twin
        {"Twin.BIN", "",
            "cue names a missing file: " + (dir / "Twin.BIN") +
                " (2 files differ from it only in letter case: TWIN.bin, twin.bin)"},
        {"GAME.BIN.x", "", "cue names a missing file: " + (dir / "GAME.BIN.x")},
    };
    for (const Case& c : cases) {
        std::vector<Track> tracks;
        EXPECT_EQ(parse("FILE \"" + c.name + "\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n", &tracks),
            c.message)
            << c.name;
        // The size is tested because a failed expectation does not stop the loop, and an empty
        // vector must not be indexed.
        if (c.message.empty() && tracks.size() == 1) {
            EXPECT_EQ(tracks[0].file, c.file);
        }
    }
}

namespace {

// Writes a byte order mark and then each 16-bit unit in the chosen byte order. Characters beyond
// the BMP are already surrogate pairs in the literal, and a lone surrogate passes through
// unchanged, which a case below depends on.
std::string utf16(const std::u16string& text, bool little)
{
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t unit : text) {
        const char lo = static_cast<char>(unit & 0xFF), hi = static_cast<char>(unit >> 8);
        out += little ? std::string{lo, hi} : std::string{hi, lo};
    }
    return out;
}

}  // namespace

TEST_F(CueSheetTest, LineEndsAndUtf16Sheets)
{
    // "música 🎵.bin": a name outside ASCII, one character beyond the BMP.
    const std::string name = "m\xC3\xBAsica \xF0\x9F\x8E\xB5.bin";
    make_sparse_file(dir / name, 2352 * 6);
    const std::string lf = "REM x\nFILE \"" + name + "\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"
                           "TRACK 02 AUDIO\nINDEX 00 00:00:02\nINDEX 01 00:00:04\n";
    // Ends its lines with CRLF, once with a lone CR, and leaves the last line open, yet has to
    // give the same tracks as the LF sheet.
    const std::u16string wide = u"REM x\r\nFILE \"m\u00FAsica \U0001F3B5.bin\" BINARY\r\nTRACK 01 MODE1/2352\r\n"
                                u"INDEX 01 00:00:00\r\nTRACK 02 AUDIO\r\nINDEX 00 00:00:02\rINDEX 01 00:00:04";
    auto replace_lf = [&](const std::string& with) {
        std::string out;
        for (char c : lf) {
            out += c == '\n' ? with : std::string(1, c);
        }
        return out;
    };
    std::vector<Track> reference;
    ASSERT_EQ(parse(lf, &reference), "");
    ASSERT_EQ(reference.size(), 2u);
    EXPECT_EQ(reference[1].offset, 4u * 2352);
    struct Case {
        const char* what;
        std::string sheet;
    } cases[] = {
        {"CR", replace_lf("\r")},
        {"CRLF", replace_lf("\r\n")},
        {"UTF-16 LE", utf16(wide, true)},
        {"UTF-16 BE", utf16(wide, false)},
        {"UTF-16 LE, odd last byte", utf16(wide, true) + "\n"},
    };
    // The sheet with the odd last byte ends in half a unit, which must neither fail the parse nor
    // change a track.
    for (const Case& c : cases) {
        std::vector<Track> tracks;
        EXPECT_EQ(parse(c.sheet, &tracks), "") << c.what;
        EXPECT_EQ(tracks, reference) << c.what;
    }
    // Line numbers count each line end once.
    EXPECT_EQ(parse("REM\r\rFILE x\r\nTRACK"), "cue line 3: FILE needs a name and a type");
    EXPECT_EQ(parse(utf16(u"REM\rREM\r\n\nFILE x", false)), "cue line 4: FILE needs a name and a type");
    // A lone surrogate reads as U+FFFD, which names no file here.
    EXPECT_EQ(parse(utf16(u"FILE \"\xD800.bin\" BINARY\n", true)),
        "cue names a missing file: " + (dir / "\xEF\xBF\xBD.bin"));
}
