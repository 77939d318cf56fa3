// The guest surface registry: guest-memory ranges that hold pixels, with
// their layout and whether CPU accesses to them are watched.
//
// The GDI emulation registers every 16-bit DIB section, the guest memory
// manager drops entries under freed ranges, and the GPU path watches its
// surfaces. An access that touches a watched surface goes to the installed
// classifier; with none it ends the program.
// Thread-safety: every function may be called from any thread; one mutex
// guards the registry, and it is never held while the classifier or the
// fatal path runs.
#pragma once

#include <cstdint>

struct SurfaceDesc {
    uint32_t base = 0;  // guest address of the first pixel byte
    uint32_t size = 0;  // bytes covered
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pitch = 0;
    int32_t format = 0;      // 0 RGB565, 1 RGB555 (two bytes a pixel), 2 one byte a pixel
    uint64_t owner_tag = 0;  // chosen by the registering client; part of the identity

    bool operator==(const SurfaceDesc&) const = default;
};

struct SurfaceEntry {
    uint64_t id;
    SurfaceDesc desc;
    uint32_t watch;  // 0 registered only, 1 watched
};

struct SurfaceAccess {
    uint32_t site;     // guest address of the accessing code
    uint32_t address;
    uint32_t length;
    uint32_t is_write;
    uint64_t surface_id;
    uint32_t watch;
};

using SurfaceAccessCallback = void (*)(const SurfaceAccess* access, void* user);

// The new entry's id (never reused), the existing id for an identical
// description, 0 for an invalid description or an overlap.
uint64_t surface_register(const SurfaceDesc& desc);
bool surface_unregister(uint64_t id);
// Removes every entry overlapping [address, address + size); how many.
uint64_t surfaces_drop_range(uint32_t address, uint32_t size);
// Has the guest memory manager drop the entries under every freed range.
void surface_registry_install();
// The first entry containing the whole range, else 0.
uint64_t surface_find_range(uint32_t address, uint32_t size);
bool surface_get_desc(uint64_t id, SurfaceDesc* out);
bool surface_set_watch(uint64_t id, uint32_t watch);

// True when the access touches no watched surface; false after the
// classifier ran; ends the program when there is no classifier.
bool surface_check_cpu_access(uint32_t site, uint32_t address, uint32_t length, bool is_write);
void set_cpu_access_callback(SurfaceAccessCallback callback, void* user);
void clear_surface_registry();

// Checks a repeated string instruction (count elements of width bytes)
// before it runs; direction < 0 runs towards lower addresses.
void check_string_operation(uint32_t site, uint32_t source, uint32_t destination, uint32_t count, uint32_t width,
                            int32_t direction, bool reads_source, bool writes_destination);
