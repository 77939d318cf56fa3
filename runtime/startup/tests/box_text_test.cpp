#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "runtime/startup/box_text.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

TEST(BoxText, LinesBreakAtSpacesWithinTheLimit) {
    const std::string path = "/home/player/games/" + std::string(70, 'p') + "/disc1.iso";  // 89 characters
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
        {"a long path stays whole on its own line", "cannot open " + path + ": no such file", 80,
         "cannot open\n" + path + ":\nno such file"},
    };
    for (const auto& c : cases) EXPECT_EQ(wrap_box_text(c.text, c.limit), c.wrapped) << c.what;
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
