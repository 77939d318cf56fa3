// The location: the stream archive's flag, the inventory, the path-model
// code's fatal error, and the placeholders of the later groups that the
// world's units call.
#pragma once

#include "runtime/lifted.h"

// --- stream archives ------------------------------------------------------------------
inline constexpr GuestGlobal<uint32_t> stream_archive_open_flag{0x5DF49C};  // 1 while an archive is open
GUEST_FUNCTION(sub_00417590, stream_archive_is_open);  // -> eax the open flag

GUEST_FUNCTION(sub_0042A182, inventory_add_item);  // eax owner, edx name -> eax 1 or 0
GUEST_FUNCTION(sub_0042A448, inventory_reset);
GUEST_FUNCTION(sub_0042A3A3, inventory_has_item);  // eax object, edx name -> eax 1 or 0
inline constexpr GuestGlobal<uint32_t> rule_state{0x6155E4};  // 1 once a rule with action bit 14 fired
GUEST_FUNCTION(sub_00428A24, get_rule_state);     // -> eax rule_state
GUEST_FUNCTION(sub_0041C62A, fatal_error_999);    // eax message; does not return

#include "game/world/location/pending_effects.h"
#include "game/world/location/pending_think.h"
