// Release routines of the handle kinds whose objects the file bridges own.
// The file bridges replace these with the real ones.
#include <SDL3/SDL.h>

#include "runtime/handles.h"
#include "runtime/sync.h"

// PLACEHOLDER: no file or find list exists yet; dropping the reference (the
// object's first field) is all a caller needs.
void release_handle_object(uint32_t, void* object) { atomic_add(static_cast<SDL_AtomicInt*>(object), -1); }

// PLACEHOLDER: no named mapping exists yet, so there is nothing to drop.
void named_mapping_release(void*) {}
