// The menu engine's state that the pages read and write, until its group's
// header brings it; the merge that brings the engine drops this file.
#pragma once

#include "runtime/guest_memory.h"

inline constexpr GuestGlobal<uint32_t> menu_tab{0x4A1537};
inline constexpr GuestGlobal<uint32_t> menu_page_entered{0x4A153B};
inline constexpr GuestGlobal<uint32_t> menu_fade_divisor{0x4A1543};
