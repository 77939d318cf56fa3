// What the menu uses of the title's options page and layout variant, not
// built yet. Their placeholders are in pending_options.cpp.
#pragma once

#include "runtime/lifted.h"

inline constexpr GuestGlobal<uint32_t> layout_variant{0x4A2F01};   // 0..5
inline constexpr GuestGlobal<uint32_t> return_key_word{0x4A2F5D};  // control word from Return key events

GUEST_FUNCTION(sub_00430CD3, options_page_input);  // eax address of the caller's sub-screen flag
GUEST_FUNCTION(sub_004314EC, select_layout_variant);
