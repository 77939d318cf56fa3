// The location: the stream archive's flag, the inventory, the path-model
// code's fatal error, and the placeholders of the later groups that the
// world's units call.
#pragma once

#include "runtime/lifted.h"

// --- stream archives ------------------------------------------------------------------
inline constexpr GuestGlobal<uint32_t> stream_archive_open_flag{0x5DF49C};  // 1 while an archive is open
GUEST_FUNCTION(sub_00417590, stream_archive_is_open);  // -> eax the open flag

GUEST_FUNCTION(sub_0042A182, inventory_add_item);  // eax owner, edx name -> eax 1 or 0
GUEST_FUNCTION(sub_0041C62A, fatal_error_999);    // eax message; does not return

#include "game/world/location/pending_effects.h"
#include "game/world/location/pending_think.h"
