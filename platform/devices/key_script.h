// Scripted input for unattended runs: timed keys (TS_KEYS), window resizes
// (TS_RESIZE) and mouse steps (TS_MOUSE). Times are milliseconds since
// user_init. A malformed window script ends the program.
// Thread-safety: parsed once by user_init and run by the event pump, both on
// the main thread.
#pragma once

#include <cstdint>

inline constexpr int SCRIPTED_KEY_CAPACITY = 64;
inline constexpr int SCRIPT_STEP_CAPACITY = 128;
inline constexpr uint32_t SCRIPTED_KEY_HOLD_MS = 150;

struct ScriptedKey {
    uint32_t ms;
    uint8_t vk;
};

struct ResizeStep {
    uint32_t ms;
    int32_t width, height;
    uint32_t fired;
};

struct MouseStep {
    uint32_t ms;
    float x, y;    // window coordinates
    int32_t kind;  // 0 move, 1 left-down, 2 left-up, 3 right-down, 4 right-up
    uint32_t fired;
};

// A press delivered later than this after its time says so in a line.
inline constexpr uint32_t SCRIPTED_KEY_LATE_MS = 100;

// TS_KEYS: MS:KEY entries; stops silently at the first malformed one.
// Registers the end-of-run line of presses the game never read.
void parse_scripted_keys(const char* text);
// Whether a script holds the key now (or at the given time); each call is a
// poll. A press is down from its first poll at or after its time until the
// game has read it down and SCRIPTED_KEY_HOLD_MS have passed since its time;
// the key's next press waits for one poll that reads it up. So a slow run
// loses no press and merges none, and a press comes late, never early.
bool scripted_key_down(uint8_t vk);
bool scripted_key_down_at(uint8_t vk, uint32_t now);

// Whether the game's own key table holds the key down now. A game that
// copies its polls into such a table registers it: a press then counts as
// read once a later poll finds it kept there, since a poll whose result the
// game wipes at once (a reset of its table) has shown the game nothing; and
// a press goes down only after two polls at or after its time have read the
// key up, so that a screen that cleared its controls sees the key up first.
// Without one, a poll that reads the key down is the game's read. Answers
// the reader it replaces; the script's reset for tests keeps it.
using KeyTableReader = bool (*)(uint8_t vk);
KeyTableReader set_key_table_reader(KeyTableReader reader);

// The end of the run: every press is released; those whose time had come
// but that never went down (the game did not poll the key) say so in a
// "[keys] ... never read" line.
void finish_scripted_keys();
void finish_scripted_keys_at(uint32_t now);

// TS_RESIZE and TS_MOUSE; a malformed one ends the program with exit code 1
// after a line with the expected form.
void parse_window_scripts();
// One script's text for "TS_RESIZE" or "TS_MOUSE" (any other name is the
// mouse); false when it is malformed.
bool parse_window_script(const char* name, const char* text);
// Fires the due steps; called at the start of every event pump.
void run_window_scripts();

// Number parsers of the scripts; each advances *cursor past what it read.
bool parse_uint_max(const char** cursor, uint64_t max, uint64_t* out);
// A window dimension: first digit 1..9, 64..16384.
bool parse_dimension(const char** cursor, int32_t* out);
bool parse_signed_coord(const char** cursor, int32_t* out);

[[noreturn]] void fatal_invalid_script(const char* label);

int32_t scripted_key_count();
int32_t resize_step_count();
int32_t mouse_step_count();
const ResizeStep& resize_step(int32_t i);
const MouseStep& mouse_step(int32_t i);

// Tests: every script emptied.
void key_script_reset_for_tests();
