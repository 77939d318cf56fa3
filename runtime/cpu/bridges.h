// The bridges: host implementations of the guest's Windows imports. A bridge
// reads its stdcall arguments at [esp+4], [esp+8], ..., leaves its result in
// eax, sets the guest last error on failure and removes its own frame
// (esp += 4 + 4 x argument dwords). Bridges never throw and never touch
// current_va, the lazy flags or the x87 stack.
#pragma once

#include <cstdint>

#define BRIDGE(slot, name, args) void imp_##name();
#include "runtime/cpu/bridge_list.h"
#undef BRIDGE

// The stdcall argument i (0 first) of the bridge now running.
uint32_t bridge_arg(uint32_t i);
// Sets eax and removes the frame of a bridge with n argument dwords.
void bridge_return(uint32_t eax, uint32_t n);
// Removes the frame only, leaving eax alone.
void bridge_pop(uint32_t n);
