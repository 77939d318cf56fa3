// What the program says about a setting (an environment variable) whose
// value it cannot read: one line naming the setting, the value and the form
// it accepts. Most settings then take their default; a malformed script or
// renderer choice ends the program with exit code 1 instead of an abort.
#pragma once

#include <cstdint>

// "[settings] NAME="VALUE" not understood (expected FORM); OUTCOME"
void note_unreadable_setting(const char* name, const char* value, const char* accepted,
                             const char* outcome = "the default applies");

// "FATAL: NAME="VALUE" not understood: expected FORM", then the process
// ends at once with exit code 1 (no exit handlers run: guest threads may
// be live).
[[noreturn]] void stop_on_malformed_setting(const char* name, const char* value, const char* expected);

// The whole text as a signed decimal number (clamped to 32 bits); any
// other text is named with `accepted` and gives `fallback`.
int32_t signed_setting(const char* name, const char* value, const char* accepted, int32_t fallback);

// True when the whole text is a decimal number of at most 32 bits.
bool is_plain_u32(const char* text);

// At start-up: a switch that any non-empty value turns on, given a value
// that reads as off ("0", "off", "false", "no"), says that it is on; a
// developer switch given neither 1 nor 0 says how it is taken.
void note_switch_settings();
