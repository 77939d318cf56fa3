/*
 * Reads settings text into a document of sections and entries, edits it by name and writes it back
 * as text. Parsing goes line by line, with ini_parse_value turning the text after '=' into a
 * value; ini_serialize does the reverse through ini_format_value, and the two must agree on
 * quoting for a value to survive a round trip. The lookup and edit functions scan the vectors
 * linearly and take the first match, relying on the parser and ini_set to keep names unique.
 * Pointers they return lead into the document and last only until its vectors change.
 */
#include "launcher/settings/ini.h"

#include <cctype>
#include <unordered_map>

namespace launcher {

namespace {

// The cast matters: the <cctype> functions are undefined for negative values, which bytes above
// 127 become where char is signed.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::pair<std::string, std::string>* find_entry(IniSection& section, std::string_view key) {
    for (auto& entry : section.entries)
        if (string_equals_nocase(entry.first, key)) return &entry;
    return nullptr;
}

// The name that string_equals_nocase compares: equal folds, equal names.
std::string fold_name(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

}  // namespace

std::string_view trim_view(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

bool string_equals_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A quoted value keeps its outer blanks and semicolons, and a doubled quote stands for one: "a
// ""b"" ; c" reads as a "b" ; c. An unquoted value is trimmed and ends at a comment.
std::string ini_parse_value(std::string_view text) {
    text = trim_view(text);
    std::string value;
    if (!text.empty() && text.front() == '"') {
        for (size_t i = 1; i < text.size(); ++i) {
            if (text[i] != '"') {
                value += text[i];
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                value += '"';
                // Steps over the second quote of the pair, which would otherwise be taken as the
                // closing one.
                ++i;
            } else {
                break;  // the closing quote; the rest of the line is ignored
            }
        }
        return value;
    }
    size_t end = text.size();
    // A semicolon opens a comment only at the start or after a blank, so a;b ; note yields a;b.
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == ';' && (i == 0 || is_space(text[i - 1]))) {
            end = i;
            break;
        }
    return std::string(trim_view(text.substr(0, end)));
}

// Sections and keys are found through folded names, so that a file of
// many keys reads in linear time; the document keeps the order and the
// first-written forms.
IniDocument ini_parse(std::string_view text) {
    IniDocument document;
    std::unordered_map<std::string, size_t> section_index;
    // Runs parallel to document.sections: key_index[i] maps the folded keys of section i to
    // positions in its entries, so both vectors must grow together.
    std::vector<std::unordered_map<std::string, size_t>> key_index;
    // Drops a UTF-8 byte order mark; left in place, it would hide a '[' at the start of the first
    // line.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    size_t current_index = 0;
    bool have_current = false;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        // Trimming also removes the '\r' of a CRLF line end, since the split is at '\n' alone.
        std::string_view line = trim_view(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
        if (!line.empty() && line.front() != ';' && line.front() != '#') {
            if (line.front() == '[') {
                const size_t close = line.find(']');
                // A header without ']' is skipped and the section before it stays current. Entries
                // ahead of the first valid header are dropped.
                if (close != std::string_view::npos) {
                    const std::string_view name = trim_view(line.substr(1, close - 1));
                    // A section that appears again, in whatever case, reopens the first one, so
                    // its entries are merged there.
                    const auto [it, added] = section_index.try_emplace(fold_name(name), document.sections.size());
                    if (added) {
                        document.sections.push_back({std::string(name), {}});
                        key_index.emplace_back();
                    }
                    current_index = it->second;
                    have_current = true;
                }
            } else if (have_current) {
                const size_t equals = line.find('=');
                if (equals != std::string_view::npos) {
                    const std::string_view key = trim_view(line.substr(0, equals));
                    if (!key.empty()) {
                        IniSection& current = document.sections[current_index];
                        std::string value = ini_parse_value(line.substr(equals + 1));
                        // For a repeated key the last value wins, while the position and spelling
                        // of the first are kept.
                        const auto [it, added] = key_index[current_index].try_emplace(fold_name(key),
                                                                                     current.entries.size());
                        if (added)
                            current.entries.emplace_back(std::string(key), std::move(value));
                        else
                            current.entries[it->second].second = std::move(value);
                    }
                }
            }
        }
        // Text that ends in a newline still gets one more pass over an empty line, which adds
        // nothing.
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return document;
}

// True for text that ini_parse_value would change if it stood bare: outer blanks would be trimmed,
// a leading quote would start quoting, and a semicolon at the start or after a blank would cut it
// off.
bool value_needs_quotes(std::string_view text) {
    if (text.empty()) return false;
    if (is_space(text.front()) || is_space(text.back()) || text.front() == '"' || text.front() == ';') return true;
    for (size_t i = 1; i < text.size(); ++i)
        if (text[i] == ';' && is_space(text[i - 1])) return true;
    return false;
}

std::string ini_format_value(std::string_view value) {
    std::string flat(value);
    // An entry has to fit on one line. This comes before the quoting test because a line break at
    // either end becomes a blank that needs quotes.
    for (char& c : flat)
        if (c == '\n' || c == '\r') c = ' ';
    if (!value_needs_quotes(flat)) return flat;
    std::string quoted = "\"";
    for (char c : flat) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + '"';
}

std::string ini_serialize(const IniDocument& document) {
    std::string text;
    for (size_t s = 0; s < document.sections.size(); ++s) {
        const IniSection& section = document.sections[s];
        if (s > 0) text += '\n';
        text += '[';
        text += section.name;
        text += "]\n";
        for (const auto& [key, value] : section.entries) {
            text += key;
            text += " =";
            const std::string formatted = ini_format_value(value);
            // An empty value is written as "key =" without a trailing blank and reads back as
            // empty.
            if (!formatted.empty()) {
                text += ' ';
                text += formatted;
            }
            text += '\n';
        }
    }
    return text;
}

IniSection* ini_find_section(IniDocument& document, std::string_view section) {
    for (IniSection& s : document.sections)
        if (string_equals_nocase(s.name, section)) return &s;
    return nullptr;
}

const IniSection* ini_find_section_const(const IniDocument& document, std::string_view section) {
    for (const IniSection& s : document.sections)
        if (string_equals_nocase(s.name, section)) return &s;
    return nullptr;
}

// Null means that the section or key is absent; a key with an empty value gives a pointer to an
// empty string. So ini_get uses its fallback for absent keys only.
const std::string* ini_find_value(const IniDocument& document, std::string_view section, std::string_view key) {
    const IniSection* s = ini_find_section_const(document, section);
    if (!s) return nullptr;
    for (const auto& entry : s->entries)
        if (string_equals_nocase(entry.first, key)) return &entry.second;
    return nullptr;
}

std::string ini_get(const IniDocument& document, std::string_view section, std::string_view key,
                    std::string_view fallback) {
    const std::string* value = ini_find_value(document, section, key);
    return value ? *value : std::string(fallback);
}

void ini_set(IniDocument& document, std::string_view section, std::string_view key, std::string_view value) {
    IniSection* s = ini_find_section(document, section);
    if (!s) {
        document.sections.push_back({std::string(section), {}});
        // Taken after the push, which may move the sections.
        s = &document.sections.back();
    }
    if (auto* entry = find_entry(*s, key))
        entry->second = std::string(value);
    else
        s->entries.emplace_back(std::string(key), std::string(value));
}

void ini_remove_key(IniDocument& document, std::string_view section, std::string_view key) {
    IniSection* s = ini_find_section(document, section);
    if (!s) return;
    for (auto it = s->entries.begin(); it != s->entries.end(); ++it)
        if (string_equals_nocase(it->first, key)) {
            // The erase invalidates the iterator, so the loop must end here. The section stays
            // even when this was its last entry.
            s->entries.erase(it);
            return;
        }
}

void ini_clear_section(IniDocument& document, std::string_view section) {
    if (IniSection* s = ini_find_section(document, section)) s->entries.clear();
}

}  // namespace launcher
