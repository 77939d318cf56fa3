// The user's key map (TS_KEYMAP: PHYSICAL=GAME entries), key names, and the
// list parsing it shares with the pad map.
// Thread-safety: filled once by user_init on the main thread, then read
// there only.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int KEYMAP_CAPACITY = 64;

struct KeyMap {
    uint8_t physical[KEYMAP_CAPACITY];
    uint8_t game[KEYMAP_CAPACITY];
    int32_t count;
};

KeyMap& key_map();

// A virtual-key pair through the map; unchanged when nothing maps it.
uint16_t apply_keymap(uint16_t pair);
// Reads TS_KEYMAP into the map and prints the map.
void load_keymap_env();
// Appends the entries of a PHYSICAL=GAME list; label names it in the lines.
void parse_keymap_entries(const char* text, const char* label);

// The virtual key of a key name (case-insensitive), 0 when unknown.
uint8_t parse_key_name(const char* text, size_t length);

// The next ','-separated entry after *cursor, trimmed; empty entries are
// skipped. False at the end.
bool next_list_entry(const char** cursor, const char** entry, size_t* length);
// KEY=VALUE with exactly one '=' and both sides non-empty, trimmed.
bool split_key_value(const char* entry, size_t length, const char** key, size_t* key_length, const char** value,
                     size_t* value_length);
bool equals_nocase_len(const char* text, size_t length, const char* name);

// Tests: the map emptied.
void key_map_reset_for_tests();
