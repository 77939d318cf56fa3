// The rest of kernel32 as the guest sees it: Windows NT 4.0, ANSI code page
// 1252, OEM code page 437, the executable "C:\TESSALY.EXE" without
// arguments, an environment of "TS=1" and the host's T_ variables, no
// loadable DLLs, and console calls that go to the host's stderr.
// Thread-safety: the bridges run on any guest thread. The values built on
// first use (command lines, environment block, standard handles) are not
// serialised: two first callers may both build one, and each gets a valid
// result.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t GUEST_VERSION = 0x05650004;  // 4.0, build 1381, NT
inline constexpr const char* GUEST_MODULE_PATH = "C:\\TESSALY.EXE";
inline constexpr uint32_t GUEST_ENVIRONMENT_CAPACITY = 4096;

// Builds the guest environment block from host "name=value" strings (the
// list is sorted in place) in the arena; answers its guest address.
uint32_t build_guest_environment(char** strings, size_t count);

// Tests: forget the values built on first use.
void kernel_misc_reset_for_tests();
