/*
 * Keeps one process-wide list of guest pixel ranges and tests CPU accesses against the watched
 * ones. Registration admits only valid ranges that overlap no other entry, and look-ups scan the
 * list linearly under the mutex. An access check copies what it needs under the lock and reports
 * after releasing it. String instructions are first turned into one plain range for each side, and
 * then take the same check.
 */
#include "gpu/surface_registry.h"

#include <mutex>
#include <vector>

#include "gpu/renderer_mode.h"
#include "runtime/memory/guest_vm.h"

namespace {

// One past the last guest address, held in 64 bits so that a range may end exactly here:
// 0xFFFF0000 + 0x10000 is allowed.
constexpr uint64_t ADDRESS_SPACE_END = uint64_t{1} << 32;

struct Registry {
    std::mutex lock;
    std::vector<SurfaceEntry> entries;  // insertion order; no two overlap
    // Ids start at 1 because 0 is the failure result.
    uint64_t next_id = 1;
    SurfaceAccessCallback callback = nullptr;
    void* user = nullptr;
};

// The local static is built on first use, so static initialisers elsewhere can already use it.
Registry& registry() {
    static Registry r;
    return r;
}

// Ranges are half-open: 0x100 bytes at 0x1000 do not overlap a range starting at 0x1100. The
// 64-bit parameters keep the sums from wrapping.
bool overlaps(uint64_t a, uint64_t alen, uint64_t b, uint64_t blen) { return a < b + blen && b < a + alen; }

bool valid(const SurfaceDesc& d) {
    if (d.base == 0 || d.owner_tag == 0 || d.width == 0 || d.height == 0) return false;
    if (d.format < 0 || d.format > 2) return false;
    const uint64_t row_bytes = uint64_t{d.width} * (d.format == 2 ? 1 : 2);
    if (d.pitch < row_bytes) return false;
    // The last row needs only its pixels, not the full pitch. Width 3 in format 0 with pitch 8 and
    // height 2 needs 8 + 6 = 14 bytes.
    if (d.size < uint64_t{d.pitch} * (d.height - 1) + row_bytes) return false;
    return uint64_t{d.base} + d.size <= ADDRESS_SPACE_END;
}

bool range_in_space(uint32_t address, uint32_t size) {
    return size != 0 && uint64_t{address} + size <= ADDRESS_SPACE_END;
}

}  // namespace

uint64_t surface_register(const SurfaceDesc& desc) {
    if (!valid(desc)) return 0;
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    for (const SurfaceEntry& e : r.entries) {
        // Every field must match, so the same range under another owner_tag is refused as an
        // overlap. A repeat leaves the entry's watch state as it was.
        if (e.desc == desc) return e.id;  // the same owner registering again is harmless
        if (overlaps(e.desc.base, e.desc.size, desc.base, desc.size)) return 0;
    }
    if (r.next_id == 0) return 0;  // wrapped: ids are never reused
    const uint64_t id = r.next_id++;
    r.entries.push_back({id, desc, 0});
    return id;
}

bool surface_unregister(uint64_t id) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    for (auto it = r.entries.begin(); it != r.entries.end(); ++it) {
        if (it->id != id) continue;
        r.entries.erase(it);
        return true;
    }
    return false;
}

uint64_t surfaces_drop_range(uint32_t address, uint32_t size) {
    if (!range_in_space(address, size)) return 0;
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    const size_t before = r.entries.size();
    // An entry goes even when only part of it lies in the range.
    std::erase_if(r.entries,
                  [&](const SurfaceEntry& e) { return overlaps(e.desc.base, e.desc.size, address, size); });
    return before - r.entries.size();
}

uint64_t surface_find_range(uint32_t address, uint32_t size) {
    if (!range_in_space(address, size)) return 0;
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    // Entries never overlap, so at most one can contain the range. A range spanning two adjacent
    // entries finds neither.
    for (const SurfaceEntry& e : r.entries)
        if (address >= e.desc.base && uint64_t{address} + size <= uint64_t{e.desc.base} + e.desc.size) return e.id;
    return 0;
}

bool surface_get_desc(uint64_t id, SurfaceDesc* out) {
    if (!out) return false;
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    for (const SurfaceEntry& e : r.entries) {
        if (e.id != id) continue;
        *out = e.desc;
        return true;
    }
    return false;
}

bool surface_set_watch(uint64_t id, uint32_t watch) {
    if (watch > 1) return false;
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    for (SurfaceEntry& e : r.entries) {
        if (e.id != id) continue;
        e.watch = watch;
        return true;
    }
    return false;
}

bool surface_check_cpu_access(uint32_t site, uint32_t address, uint32_t length, bool is_write) {
    if (length == 0) return true;
    SurfaceAccess access{};
    SurfaceAccessCallback callback = nullptr;
    void* user = nullptr;
    bool hit = false;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> hold(r.lock);
        for (const SurfaceEntry& e : r.entries) {
            // Only the first watched entry in registration order is reported, even if the access
            // touches several.
            if (e.watch != 1 || !overlaps(e.desc.base, e.desc.size, address, length)) continue;
            access = {site, address, length, is_write ? 1u : 0u, e.id, e.watch};
            callback = r.callback;
            user = r.user;
            hit = true;
            break;
        }
    }
    // Callouts run without the lock: the classifier may use the registry.
    if (!hit) return true;
    if (callback) {
        callback(&access, user);
        return false;
    }
    // Nothing is returned after this call, so it must not come back.
    fatal_format("[render] unclassified CPU %s at %08x: %08x + %u, surface %llu", is_write ? "write" : "read", site,
                 address, length, static_cast<unsigned long long>(access.surface_id));
}

// Both values change under one lock, so a check cannot pair a new callback with an old user
// pointer. A check that has already copied the old pair may still call it afterwards.
void set_cpu_access_callback(SurfaceAccessCallback callback, void* user) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    r.callback = callback;
    r.user = user;
}

// next_id is kept, so ids handed out before the clear cannot match later entries.
void clear_surface_registry() {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    r.entries.clear();
    r.callback = nullptr;
    r.user = nullptr;
}

namespace {

void check_string_range(uint32_t site, uint32_t address, uint64_t total, uint32_t width, int32_t direction,
                        bool is_write) {
    uint64_t start = address;
    // Running downwards, the address names the highest element. Four elements of 4 bytes from
    // 0x1000 cover 0xFF4 to 0x1003: below is 12, and start is 0x1000 - 12.
    if (direction < 0) {
        const uint64_t below = total - width;
        if (address < below) fatal_format("string operation at %08x runs below address 0", site);
        start = address - below;
    }
    if (start + total > ADDRESS_SPACE_END) fatal_format("string operation at %08x runs past the address space", site);
    surface_check_cpu_access(site, static_cast<uint32_t>(start), static_cast<uint32_t>(total), is_write);
}

}  // namespace

void check_string_operation(uint32_t site, uint32_t source, uint32_t destination, uint32_t count, uint32_t width,
                            int32_t direction, bool reads_source, bool writes_destination) {
    if (count == 0) return;
    const uint64_t total = uint64_t{count} * width;
    // Bounding the total to 32 bits is what makes the length cast in check_string_range lossless.
    if (width == 0 || total > 0xFFFFFFFFu) fatal_format("string operation at %08x: invalid width or count", site);
    // The source is checked first, so a copy between watched surfaces calls the classifier twice,
    // read before write.
    if (reads_source) check_string_range(site, source, total, width, direction, false);
    if (writes_destination) check_string_range(site, destination, total, width, direction, true);
}

// Dropping an entry here is also how retire_decommitted_surfaces learns that a surface's memory is
// gone.
void surface_registry_install() {
    vm_set_freed_range_observer([](uint32_t base, uint32_t size) { surfaces_drop_range(base, size); });
}
