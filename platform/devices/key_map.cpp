/*
 * Parses comma-separated key lists and keeps a table that remaps physical keys to game keys. Text
 * is cut into entries, each entry into two names and each name into a virtual-key code, before a
 * row is appended; a bad entry is reported and the rest still count. The pieces are pointer and
 * length into the caller's text, without a terminating zero of their own. Rows gather in one
 * static table until it is reset.
 */
#include "platform/devices/key_map.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/devices/device_state.h"
#include "platform/devices/key_tables.h"

namespace {

KeyMap map;

// The cast matters: isspace is undefined for a negative char, which bytes above 127 can be.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Narrows the slice in place without touching the text; an all-blank slice ends with length 0.
void trim(const char** text, size_t* length) {
    while (*length > 0 && is_space(**text)) ++*text, --*length;
    while (*length > 0 && is_space((*text)[*length - 1])) --*length;
}

bool mapped(uint8_t physical) {
    for (int32_t i = 0; i < map.count; ++i)
        if (map.physical[i] == physical) return true;
    return false;
}

// Returns null on success, otherwise the reason. The row is written only after all checks pass, so
// a refused entry leaves the table unchanged. The first mapping of a physical key wins, while
// several physical keys may share one game key.
const char* keymap_entry_error(const char* entry, size_t length) {
    const char *key, *value;
    size_t key_length, value_length;
    if (!split_key_value(entry, length, &key, &key_length, &value, &value_length)) return "want PHYSICAL=GAME";
    const uint8_t physical = parse_key_name(key, key_length);
    if (!physical) return "unknown physical key name";
    const uint8_t game = parse_key_name(value, value_length);
    if (!game) return "unknown game key name";
    if (map.count >= KEYMAP_CAPACITY) return "too many entries";
    if (mapped(physical)) return "physical key already mapped";
    map.physical[map.count] = physical;
    map.game[map.count] = game;
    ++map.count;
    return nullptr;
}

}  // namespace

KeyMap& key_map() { return map; }

// A match replaces the whole pair. The low byte is tried against the full table before the high
// byte, whatever the order of the entries. The result is not looked up again, so A=B together with
// B=A swaps the two keys.
uint16_t apply_keymap(uint16_t pair) {
    if (map.count == 0 || pair == 0) return pair;
    const uint8_t low = pair & 0xFF, high = pair >> 8;
    for (int32_t i = 0; i < map.count; ++i)
        if (map.physical[i] == low) return vk_with_sided_variant(map.game[i]);
    // A generic entry (SHIFT) remaps both sided keys.
    if (high)
        for (int32_t i = 0; i < map.count; ++i)
            if (map.physical[i] == high) return vk_with_sided_variant(map.game[i]);
    return pair;
}

void parse_keymap_entries(const char* text, const char* label) {
    const char* cursor = text;
    const char* entry;
    size_t length;
    while (next_list_entry(&cursor, &entry, &length))
        if (const char* error = keymap_entry_error(entry, length))
            std::fprintf(stderr, "[keys] %s entry \"%.*s\" ignored: %s\n", label, static_cast<int>(length), entry,
                         error);
}

void load_keymap_env() {
    const char* text = getenv_nonempty("TS_KEYMAP");
    if (!text) return;
    parse_keymap_entries(text, "TS_KEYMAP");
    for (int32_t i = 0; i < map.count; ++i)
        std::fprintf(stderr, "[keys] TS_KEYMAP: physical vk 0x%02X -> game vk 0x%02X\n", map.physical[i],
                     map.game[i]);
}

uint8_t parse_key_name(const char* text, size_t length) {
    if (length == 0) return 0;
    // Virtual-key codes of letters and digits equal their upper-case ASCII codes.
    if (length == 1) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<uint8_t>(c);
        return 0;
    }
    auto digit = [&](size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    if ((text[0] == 'F' || text[0] == 'f') && (length == 2 || length == 3)) {
        if (digit(1) && (length == 2 || digit(2))) {
            // F12 gives 12 and so 0x70 + 11 = 0x7B. Numbers outside 1 to 24 fall through to the
            // name table.
            const int value = length == 2 ? text[1] - '0' : (text[1] - '0') * 10 + (text[2] - '0');
            if (value >= 1 && value <= 24) return static_cast<uint8_t>(0x70 + value - 1);
        }
    }
    // KP7 becomes 0x67.
    if (length == 3 && (text[0] == 'K' || text[0] == 'k') && (text[1] == 'P' || text[1] == 'p') && digit(2))
        return static_cast<uint8_t>(0x60 + text[2] - '0');
    for (const KeyName& k : KEY_NAMES)
        if (equals_nocase_len(text, length, k.name)) return k.vk;
    return 0;
}

// Steps past each comma before trimming, so "a, ,b" yields a and then b. At the end the cursor
// rests on the terminating zero, and further calls keep returning false.
bool next_list_entry(const char** cursor, const char** entry, size_t* length) {
    const char* p = *cursor;
    while (*p) {
        const char* end = std::strchr(p, ',');
        if (!end) end = p + std::strlen(p);
        const char* e = p;
        size_t n = static_cast<size_t>(end - p);
        p = *end ? end + 1 : end;
        trim(&e, &n);
        if (n == 0) continue;
        *cursor = p;
        *entry = e;
        *length = n;
        return true;
    }
    *cursor = p;
    return false;
}

bool split_key_value(const char* entry, size_t length, const char** key, size_t* key_length, const char** value,
                     size_t* value_length) {
    const char* equals = nullptr;
    for (size_t i = 0; i < length; ++i) {
        if (entry[i] != '=') continue;
        // A second '=' makes the entry invalid instead of becoming part of the value.
        if (equals) return false;
        equals = entry + i;
    }
    if (!equals) return false;
    *key = entry;
    *key_length = static_cast<size_t>(equals - entry);
    *value = equals + 1;
    *value_length = length - *key_length - 1;
    // The outputs are already set when a blank side makes this fail, so callers may use them only
    // after true.
    trim(key, key_length);
    trim(value, value_length);
    return *key_length > 0 && *value_length > 0;
}

bool equals_nocase_len(const char* text, size_t length, const char* name) {
    const size_t n = std::strlen(name);
    // Equal lengths make it valid to index both texts with one counter below.
    if (n != length) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != std::toupper(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

void key_map_reset_for_tests() { map = {}; }
