// The text of an error box, broken into lines a screen holds: the desktop's
// box helpers do not wrap, so a one-line message runs off a narrow screen
// and takes the box's OK button with it.
// Thread-safety: any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Characters per line: at the box's font, about 700 pixels.
inline constexpr size_t BOX_LINE_CHARS = 80;

// Each line of `text` longer than `limit` characters (UTF-8 sequences count
// as one) is broken at spaces. A word longer than the limit (a long path)
// starts a line of its own and is broken after a "/" or "\\" within the
// limit, or at the limit where it has none; its last part may share its
// line with the words after it. Line breaks of the text stay where they
// are. For boxes only: the terminal and the log keep a path whole.
std::string wrap_box_text(std::string_view text, size_t limit = BOX_LINE_CHARS);
