// The guest's import slots by Windows name: SLOT_<Api> is the guest address
// of that import's slot, for lifted code that calls an import as the guest
// does (`call_indirect(f, RETURN_VA, read_u32(SLOT_GetFocus))`).
#pragma once

#include <cstdint>

#define BRIDGE(slot, name, args) inline constexpr uint32_t SLOT_##name = slot;
#include "runtime/cpu/bridge_list.h"
#undef BRIDGE
