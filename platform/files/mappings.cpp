// CreateFileMappingA: named objects only. The guest maps no views, so a
// mapping is a name that a second creation finds while a handle holds it.
#include <SDL3/SDL.h>

#include <cstring>

#include "platform/files/file_bridges.h"
#include "runtime/cpu/bridges.h"
#include "runtime/cpu/guest_context.h"
#include "runtime/kernel/handles.h"
#include "runtime/kernel/sync.h"
#include "runtime/memory/arena.h"

namespace {

// Entries are linked while their refcount is above zero; the list itself holds no reference.
// Unnamed mappings are linked too, but the search never runs for an empty name.
NamedMapping* named_mappings;
SDL_SpinLock named_mappings_lock;

}  // namespace

void named_mapping_release(void* object) {
    NamedMapping* mapping = static_cast<NamedMapping*>(object);
    bool last = false;
    // The count drops and the entry leaves the list under one lock, so a creation can't find a
    // mapping that is about to be freed.
    spin_lock(&named_mappings_lock);
    if (--mapping->refcount == 0) {
        last = true;
        for (NamedMapping** p = &named_mappings; *p; p = &(*p)->next) {
            if (*p == mapping) {
                *p = mapping->next;
                break;
            }
        }
    }
    spin_unlock(&named_mappings_lock);
    if (last) SDL_free(mapping);
}

void imp_CreateFileMappingA() {
    char name[GUEST_PATH_SIZE];
    read_guest_string(bridge_arg(5), name, sizeof name);
    // Allocated before the lock is taken, to keep the spin lock's hold short; it is dropped again
    // if the name turns out to exist.
    NamedMapping* fresh = static_cast<NamedMapping*>(SDL_calloc(1, sizeof(NamedMapping)));
    NamedMapping* chosen = nullptr;
    uint32_t code = 0;
    spin_lock(&named_mappings_lock);
    if (name[0] != '\0') {
        for (NamedMapping* m = named_mappings; m && !chosen; m = m->next)
            if (std::strcmp(m->name, name) == 0) chosen = m;
    }
    if (chosen) {
        code = ERROR_ALREADY_EXISTS;
    } else if (fresh) {
        chosen = fresh;
        SDL_strlcpy(chosen->name, name, sizeof chosen->name);
        chosen->next = named_mappings;
        named_mappings = chosen;
    }
    // The reference is taken before unlocking, or another holder's release could free the mapping
    // before handle_alloc. A second creation of a held name raises 1 to 2.
    if (chosen) ++chosen->refcount;
    spin_unlock(&named_mappings_lock);
    if (chosen != fresh) SDL_free(fresh);

    uint32_t handle = chosen ? handle_alloc(chosen, HANDLE_NAMED_MAPPING) : 0;
    if (handle == 0) {
        // Gives back the reference just taken: a new mapping is freed, a shared one stays for its
        // other holders.
        if (chosen) named_mapping_release(chosen);
        code = ERROR_NOT_ENOUGH_MEMORY;
    }
    guest().last_error = code;
    bridge_return(handle, 6);
}
