#include "runtime/startup/setting_notes.h"

#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>

#include "runtime/startup/fatal.h"

void note_unreadable_setting(const char* name, const char* value, const char* accepted, const char* outcome) {
    std::fprintf(stderr, "[settings] %s=\"%s\" not understood (expected %s); %s\n", name, value, accepted, outcome);
}

void stop_on_malformed_setting(const char* name, const char* value, const char* expected) {
    report_fatal("FATAL: %s=\"%s\" not understood: expected %s\n", name, value, expected);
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
        if (v <= INT32_MAX) v = v * 10 + (*p - '0');
    }
    if (v > INT32_MAX) v = INT32_MAX;
    return static_cast<int32_t>(*value == '-' ? -v : v);
}

bool is_plain_u32(const char* text) {
    if (!text || !*text) return false;
    uint64_t v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + static_cast<uint64_t>(*p - '0');
        if (v > 0xFFFFFFFFu) return false;
    }
    return true;
}
