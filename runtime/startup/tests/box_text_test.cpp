#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "runtime/startup/box_text.h"
#include "runtime/startup/tests/box_lines.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

TEST(BoxText, LinesBreakAtSpacesWithinTheLimit) {
    const struct {
        const char* what;
        std::string text;
        size_t limit;
        std::string wrapped;
    } cases[] = {
        {"short", "FATAL: short", 20, "FATAL: short"},
        {"exactly the limit", "aaaa bbbb cc", 12, "aaaa bbbb cc"},
        {"one past it", "aaaa bbbb ccc", 12, "aaaa bbbb\nccc"},
        {"a word fills a line", "aaaa bbbbbbb c", 12, "aaaa bbbbbbb\nc"},
        {"kept line breaks", "aaaa bbbb ccc\n\nx\nThe log is y", 12, "aaaa bbbb\nccc\n\nx\nThe log is y"},
        {"spaces run together", "aaaa   bbbb  ccccc", 12, "aaaa bbbb\nccccc"},
        // UTF-8 sequences are one character each: "é" is two bytes.
        {"UTF-8", "\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 x", 9,
         "\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\nx"},
    };
    for (const auto& c : cases) EXPECT_EQ(wrap_box_text(c.text, c.limit), c.wrapped) << c.what;
}

// A word longer than a line (a disc's path) would widen the box past a small
// screen: it starts its own line and breaks after a "/" within the bound,
// at the bound where it has none.
TEST(BoxText, AWordLongerThanALineBreaksAfterASlash) {
    const std::string parts[] = {
        "/home/player/Downloads/morvane-discs/backup-from-the-old-laptop/",
        "2019-11-03-before-the-move/",
        "Morvane-Europe-Disc-1-as-ripped-with-the-old-drive-that-skipped-on-track-2/",
        "Morvane-Europe-Disc-1-final.cue",
    };
    const std::string path = parts[0] + parts[1] + parts[2] + parts[3];
    ASSERT_EQ(path.size(), 197u);
    const std::string broken = parts[0] + "\n" + parts[1] + "\n" + parts[2] + "\n" + parts[3];
    const std::string short_path = "/home/player/games/" + std::string(70, 'p') + "/disc1.iso";  // 89 characters
    const struct {
        const char* what;
        std::string text;
        size_t limit;
        std::string wrapped;
    } cases[] = {
        {"a 197-character path", "cannot open " + path + ": no such file", 80,
         "cannot open\n" + broken + ": no such file"},
        {"the path after \"Disc 1: \"", "FATAL: stop\n\nDisc 1: " + path, 80, "FATAL: stop\n\nDisc 1:\n" + broken},
        // Its second part (71 characters and ":") is past the bound: it
        // breaks again, at its own last "/".
        {"a path just over a line", "cannot open " + short_path + ": no such file", 80,
         "cannot open\n/home/player/games/\n" + std::string(70, 'p') + "/\ndisc1.iso: no such file"},
        {"no slash: at the bound", "see " + std::string(28, 'x') + " now", 10,
         "see\n" + std::string(10, 'x') + "\n" + std::string(10, 'x') + "\n" + std::string(8, 'x') + "\nnow"},
        {"a slash exactly at the bound", "abcdefghi/jklmnop", 10, "abcdefghi/\njklmnop"},
        {"a slash one past the bound", "abc/efghij/xyz", 10, "abc/\nefghij/xyz"},
        {"only a leading slash", "/abcdefghijklmn", 10, "/abcdefghi\njklmn"},
        {"several long words", "to /aaaa/bbbb/cccc from /dddd/eeee/f now", 10,
         "to\n/aaaa/\nbbbb/cccc\nfrom\n/dddd/\neeee/f now"},
        // A guest's path.
        {"backslashes", "C:\\GAMES\\MORVANE\\DATA\\FILE.BIN", 12, "C:\\GAMES\\\nMORVANE\\\nDATA\\\nFILE.BIN"},
        // At a character's start, never inside its UTF-8 sequence.
        {"UTF-8", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 3,
         "\xC3\xA9\xC3\xA9\xC3\xA9\n\xC3\xA9\xC3\xA9\xC3\xA9\n\xC3\xA9"},
    };
    for (const auto& c : cases) {
        const std::string wrapped = wrap_box_text(c.text, c.limit);
        EXPECT_EQ(wrapped, c.wrapped) << c.what;
        EXPECT_EQ(box_lines::fault(wrapped, c.text, c.limit), "") << c.what;
    }
}

// The helper the box tests lean on finds each fault it is there for.
TEST(BoxText, TheBoxCheckFindsEachFault) {
    const struct {
        const char* box;
        const char* fault;
    } cases[] = {
        {"aaaa bbbb\nccc", ""},
        {"aaaa bbbb ccc", "a line wider than 10: \"aaaa bbbb ccc\""},
        {"aaaa bb\nbb ccc", "a break inside \"bbbb\", a word that fits a line"},
        {"aaaa bbbb\ncc", "the box lacks \"c\""},
        {"aaaa bbbb\ncccd", "the box differs from the text at \"d\""},
        {"aaaa bxbb\nccc", "the box differs from the text at \"xbb\nccc\""},
    };
    for (const auto& c : cases) EXPECT_EQ(box_lines::fault(c.box, "aaaa bbbb ccc", 10), c.fault) << c.box;
    EXPECT_EQ(box_lines::fault("/aaaaaaaa/\nbbb", "/aaaaaaaa/bbb", 10), "");
    // At the bound exactly: a line one wider is a fault; a word as long as
    // the bound fits a line, so a break inside it is one.
    EXPECT_EQ(box_lines::fault("aaaa bbbb c", "aaaa bbbb c", 10), "a line wider than 10: \"aaaa bbbb c\"");
    EXPECT_EQ(box_lines::fault("aaaa\nbbbbb/\nbbbb", "aaaa bbbbb/bbbb", 10),
              "a break inside \"bbbbb/bbbb\", a word that fits a line");
}

// The longest text a box gets: every line within the bound, the same words.
TEST(BoxText, ALongMessageFitsTheBoundWithTheSameWords) {
    const std::string text =
        "launcher: disc 1: not a Morvane disc image: not an ISO 9660 image: no CD001 volume descriptor at sector "
        "16 of the image; choose a .cue, .iso or folder made from a Morvane disc (see \"Turning the discs into "
        "files\" in the README) (/home/player/Downloads/morvane-discs/disc one/Morvane (Europe) (Disc 1).iso)";
    const std::string wrapped = wrap_box_text(text);
    std::string joined;
    for (const std::string& line : lines_of(wrapped)) {
        EXPECT_LE(line.size(), BOX_LINE_CHARS) << line;
        joined += (joined.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(joined, text);
    EXPECT_GT(lines_of(wrapped).size(), 3u);
}

}  // namespace
