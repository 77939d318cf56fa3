// What the tests of the error boxes hold a box's text to: every line within
// the bound, and the text it shows with nothing lost or added, a line break
// standing only in place of a space or inside a word longer than the bound
// (a long path).
#pragma once

#include <algorithm>
#include <string>

#include "runtime/startup/box_text.h"

namespace box_lines {

inline size_t chars_of(const std::string& s) {
    size_t n = 0;
    for (const char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// "" when `box` shows `text` so; else the first fault found.
inline std::string fault(const std::string& box, const std::string& text, size_t limit = BOX_LINE_CHARS) {
    for (size_t from = 0; from <= box.size();) {
        const size_t end = std::min(box.find('\n', from), box.size());
        const std::string line = box.substr(from, end - from);
        if (chars_of(line) > limit) return "a line wider than " + std::to_string(limit) + ": \"" + line + "\"";
        from = end + 1;
    }
    size_t i = 0, j = 0;
    for (; i < box.size(); ++i) {
        const bool at_space = j < text.size() && (text[j] == ' ' || text[j] == '\n');
        if (box[i] == '\n' && at_space) {
            ++j;
        } else if (box[i] == '\n') {
            const size_t start = text.find_last_of(" \n", j == 0 ? 0 : j - 1);
            const size_t word_start = start == std::string::npos || j == 0 ? 0 : start + 1;
            const size_t word_end = std::min(text.find_first_of(" \n", j), text.size());
            const std::string word = text.substr(word_start, word_end - word_start);
            if (chars_of(word) <= limit) return "a break inside \"" + word + "\", a word that fits a line";
        } else if (j >= text.size() || box[i] != text[j]) {
            return "the box differs from the text at \"" + box.substr(i, 40) + "\"";
        } else {
            ++j;
        }
    }
    if (j != text.size()) return "the box lacks \"" + text.substr(j) + "\"";
    return "";
}

// The message a stand-in zenity noted, one argument a line: what follows
// "--text" up to the button.
inline std::string zenity_text(const std::string& noted) {
    const size_t from = noted.rfind("\n--text\n");
    if (from == std::string::npos) return "(no --text in \"" + noted + "\")";
    const size_t begin = from + 8;
    const size_t end = noted.find("\n--extra-button", begin);
    return noted.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

}  // namespace box_lines
