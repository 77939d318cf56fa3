// The host side of the guest arena: reserve address space once, then commit
// and decommit page ranges. Newly committed pages read as zero, also after a
// decommit. This is the one seam where the platform's virtual memory calls
// live.
// Thread-safety: the calls themselves are safe on any thread; the arena keeps
// its own bookkeeping under the [vm] lock.
#pragma once

#include <cstddef>

// Reserves `size` bytes of inaccessible address space at `address` exactly;
// null when that range is not free.
void* host_reserve_at(void* address, size_t size);
// Makes [p, p + size) readable and writable.
bool host_commit(void* p, size_t size);
// Drops the pages of [p, p + size) and makes them inaccessible again.
bool host_decommit(void* p, size_t size);
