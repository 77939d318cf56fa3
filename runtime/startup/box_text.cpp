#include "runtime/startup/box_text.h"

namespace {

size_t shown_chars(std::string_view text) {
    size_t n = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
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
        const std::string_view word = line.substr(0, space);
        line = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
        if (word.empty()) continue;  // where spaces ran together
        const size_t n = shown_chars(word);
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
