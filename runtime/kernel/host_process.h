// The host process as the guest may ask about it.
// Thread-safety: safe on any thread.
#pragma once

#include <cstdint>

// The host's process id (what the guest's GetCurrentProcessId answers).
uint32_t host_process_id();
