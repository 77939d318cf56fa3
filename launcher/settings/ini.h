// The settings file's text form: ordered sections of ordered key/value
// entries, names compared without regard to ASCII case, written back in one
// fixed layout (comments and blank lines are not kept).
// Thread-safety: plain values; no shared state.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace launcher {

struct IniSection {
    std::string name;  // as first written
    std::vector<std::pair<std::string, std::string>> entries;  // key as first written, value
};

struct IniDocument {
    std::vector<IniSection> sections;
};

IniDocument ini_parse(std::string_view text);
std::string ini_serialize(const IniDocument& document);

std::string ini_get(const IniDocument& document, std::string_view section, std::string_view key,
                    std::string_view fallback);
void ini_set(IniDocument& document, std::string_view section, std::string_view key, std::string_view value);
void ini_remove_key(IniDocument& document, std::string_view section, std::string_view key);
void ini_clear_section(IniDocument& document, std::string_view section);

IniSection* ini_find_section(IniDocument& document, std::string_view section);
const IniSection* ini_find_section_const(const IniDocument& document, std::string_view section);
const std::string* ini_find_value(const IniDocument& document, std::string_view section, std::string_view key);

// The text after '=' into its value, and a value into the text written there.
std::string ini_parse_value(std::string_view text);
std::string ini_format_value(std::string_view value);
bool value_needs_quotes(std::string_view text);

std::string_view trim_view(std::string_view text);
bool string_equals_nocase(std::string_view a, std::string_view b);

}  // namespace launcher
