#include "runtime/startup/box_text.h"

namespace {

size_t shown_chars(std::string_view text) {
    size_t n = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// Where a word longer than `limit` is cut: after the last path separator
// among its first `limit` characters (not a leading one, which would stand
// alone), else after those characters. A guest path may use "\\".
size_t long_word_cut(std::string_view word, size_t limit) {
    size_t chars = 0, at = 0, cut = 0;
    for (; at < word.size(); ++at) {
        if ((static_cast<unsigned char>(word[at]) & 0xC0) != 0x80) {
            if (chars == limit) break;
            ++chars;
        }
        if (at > 0 && (word[at] == '/' || word[at] == '\\')) cut = at + 1;
    }
    return cut ? cut : at;
}

void wrap_line(std::string_view line, size_t limit, std::string& out) {
    if (shown_chars(line) <= limit) {
        out += line;
        return;
    }
    size_t width = 0;  // of the line being filled
    bool first = true;
    while (!line.empty()) {
        const size_t space = line.find(' ');
        std::string_view word = line.substr(0, space);
        line = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
        if (word.empty()) continue;  // where spaces ran together
        size_t n = shown_chars(word);
        if (n > limit) {
            // A path longer than a line: on lines of its own, so that the
            // box stays as wide as the bound (a wider one puts its OK button
            // off a small screen).
            if (!first) out += '\n';
            for (; n > limit; n = shown_chars(word)) {
                const size_t cut = long_word_cut(word, limit);
                out += word.substr(0, cut);
                out += '\n';
                word.remove_prefix(cut);
            }
            out += word;
            width = n;
            first = false;
            continue;
        }
        if (!first && width + 1 + n <= limit) {
            out += ' ';
            width += 1 + n;
        } else {
            if (!first) out += '\n';
            width = n;
        }
        out += word;
        first = false;
    }
}

}  // namespace

std::string wrap_box_text(std::string_view text, size_t limit) {
    std::string out;
    out.reserve(text.size() + text.size() / limit + 1);
    for (;;) {
        const size_t end = text.find('\n');
        wrap_line(text.substr(0, end), limit, out);
        if (end == std::string_view::npos) break;
        out += '\n';
        text.remove_prefix(end + 1);
    }
    return out;
}
