// What the row walk's change brings and the span library's support routines
// read already: the current depth image. Its own header replaces this file.
#pragma once

#include "runtime/guest_memory.h"

inline constexpr GuestGlobal<uint32_t> current_depth_image{0x6808F4};
