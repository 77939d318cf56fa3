/*
 * Checks the text of settings and reports values that do not fit. The two number readers judge the
 * whole text: signed_setting reports a bad one and falls back, while is_plain_u32 answers false
 * and prints nothing. note_switch_settings changes no setting; it tells how each odd value is
 * taken.
 */
#include "runtime/startup/setting_notes.h"

#include <SDL3/SDL.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "runtime/startup/fatal.h"

void note_unreadable_setting(const char* name, const char* value, const char* accepted, const char* outcome) {
    std::fprintf(stderr, "[settings] %s=\"%s\" not understood (expected %s); %s\n", name, value, accepted, outcome);
}

void stop_on_malformed_setting(const char* name, const char* value, const char* expected) {
    report_fatal("FATAL: %s=\"%s\" not understood: expected %s\n", name, value, expected);
    // _exit does not flush stdio buffers, so both streams are flushed by hand or their held lines
    // would be lost.
    std::fflush(stderr);
    std::fflush(stdout);
    _exit(1);
}

int32_t signed_setting(const char* name, const char* value, const char* accepted, int32_t fallback) {
    const char* p = value && (*value == '-' || *value == '+') ? value + 1 : value;
    if (!p || !*p) {
        note_unreadable_setting(name, value ? value : "", accepted);
        return fallback;
    }
    int64_t v = 0;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9') {
            note_unreadable_setting(name, value, accepted);
            return fallback;
        }
        // Once v passes INT32_MAX it stops growing, so it cannot overflow 64 bits, but the loop
        // goes on checking digits: "99999999999" clamps, "99999999999x" gives the fallback.
        if (v <= INT32_MAX) v = v * 10 + (*p - '0');
    }
    // Clamped before the sign is applied, so results run from -2147483647 to 2147483647.
    if (v > INT32_MAX) v = INT32_MAX;
    return static_cast<int32_t>(*value == '-' ? -v : v);
}

bool is_plain_u32(const char* text) {
    if (!text || !*text) return false;
    uint64_t v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + static_cast<uint64_t>(*p - '0');
        // Tested after each digit, so v never wraps however long the text is. "4294967295" passes
        // and "4294967296" does not; leading zeros are accepted.
        if (v > 0xFFFFFFFFu) return false;
    }
    return true;
}

namespace {

// On for any non-empty value, as their readers take them.
constexpr const char* value_switches[] = {"TS_FULLSCREEN", "TS_HEADLESS", "TS_QUIET",     "TS_FOCUS",
                                          "TS_CTL",        "TS_MUTE",     "TS_NOSOUND",   "TS_SNAP_SHOWN"};

bool reads_as_off(const char* value) {
    for (const char* word : {"0", "off", "false", "no"})
        if (SDL_strcasecmp(value, word) == 0) return true;
    return false;
}

}  // namespace

void note_switch_settings() {
    for (const char* name : value_switches) {
        const char* v = SDL_getenv(name);
        if (v && *v && reads_as_off(v)) {
            // The launcher's log has the streams by now; the player is at the terminal.
            const std::string line =
                std::string("[settings] ") + name + "=" + v + " turns it on (any value does); unset it to turn it off\n";
            report_to_terminal_too(line.c_str());
        }
    }
    // Developer switches, read as their own code reads them: the case walk
    // is on unless its value begins with 0, the render profile only for 1.
    // (The physics switches speak where they are read.)
    const char* walk = SDL_getenv("TS_FILES_CASE_WALK");
    // Only the first character decides: "01" is reported as off, "yes" as on.
    if (walk && *walk && std::strcmp(walk, "0") != 0 && std::strcmp(walk, "1") != 0)
        note_unreadable_setting("TS_FILES_CASE_WALK", walk, "1 (on) or 0 (off)", walk[0] == '0' ? "off" : "on");
    const char* profile = SDL_getenv("TS_RENDER_PROFILE");
    if (profile && *profile && std::strcmp(profile, "0") != 0 && std::strcmp(profile, "1") != 0)
        note_unreadable_setting("TS_RENDER_PROFILE", profile, "1 (on) or 0 (off)", "off");
}
