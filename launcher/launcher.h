// The launcher: a window that checks the discs and edits the settings
// before the game starts, and hands its choices over as environment pairs.
// Thread-safety: main thread only.
#pragma once

#include <cstdint>

struct LaunchPair {
    char* name;
    char* value;
};

struct LaunchResult {
    int32_t count;
    LaunchPair* pairs;  // in the launcher's order
    int32_t status;
    char error[512];  // empty when there is none
};

// 1 play, 0 closed without playing, negative on error.
int run_launcher(int argc, char** argv, LaunchResult* result);
void launch_result_free(LaunchResult* result);
