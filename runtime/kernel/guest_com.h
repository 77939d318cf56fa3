// Guest COM objects (DirectSound, DirectDraw): an object's first dword is
// the guest address of its method table; the IUnknown methods come first.
#pragma once

#include <cstdint>

#include "runtime/memory/guest_memory.h"

inline constexpr uint32_t COM_QUERY_INTERFACE = 0;
inline constexpr uint32_t COM_ADD_REF = 1;
inline constexpr uint32_t COM_RELEASE = 2;

// The guest address of the object's method at `position` in its table.
inline uint32_t com_method(uint32_t object, uint32_t position) { return read_u32(read_u32(object) + 4 * position); }
