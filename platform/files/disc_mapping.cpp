// Read-only mappings of disc image files, and their mending when a page of
// one cannot be read.
//
// A page of a file mapping that the file no longer holds (the image was cut
// short while open) or that the drive fails to read raises SIGBUS where
// pread would have returned an error. The live mappings sit in a fixed
// table that the fault handler reads without locks: a fault inside one maps
// a zero page over the faulting page, counts it in the mapping's damage and
// lets the copy run on. The reader checks the count after its copy and, if
// it is not 0, reads the file with pread from then on, so that the zero
// page's bytes are never handed out as data. One case raises no fault: an
// image cut inside a page reads zeros from the cut to the end of that page,
// as the kernel fills the page's tail. So after each copy the page after the
// copy's last one is touched: when the file now ends before it, that page
// faults and is counted like any other. At the mapping's last page, where
// there is no page after it, the file's size is looked at instead.
#include "platform/files/disc_image_internal.h"

#include "runtime/crash/fault_handler.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace {

struct MapSlot {
    std::atomic<uint32_t> users;    // the image and its open files; 0 = free
    std::atomic<uintptr_t> base;    // page-aligned; 0 while the slot is not live
    std::atomic<uint64_t> length;
    std::atomic<uint32_t> damage;   // pages mended since the mapping was made
    uint64_t file_offset;           // of the first mapped byte
    int fd;                         // the mapped file's own descriptor, for its size
};
MapSlot slots[DISC_MAX_MAPPINGS];

uintptr_t page_size()
{
    static const uintptr_t size = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    return size;
}

// Runs in the fault handler: no locks, no allocation, and the raw system
// call, so that no interposed mmap runs inside a signal.
bool mend_disc_page(uintptr_t address)
{
    for (MapSlot& slot : slots) {
        const uintptr_t base = slot.base.load(std::memory_order_acquire);
        if (base == 0 || address < base || address - base >= slot.length.load(std::memory_order_acquire)) {
            continue;
        }
        // Counted before the zero page goes in: whoever can read the zero
        // page's bytes then sees the count.
        slot.damage.fetch_add(1, std::memory_order_seq_cst);
        const uintptr_t page = address & ~(page_size() - 1);
        const long mapped = syscall(SYS_mmap, page, page_size(), PROT_READ,
            MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        return mapped == static_cast<long>(page);
    }
    return false;
}

}  // namespace

int disc_map_open(int fd, uint64_t offset, uint64_t length, const uint8_t** bytes)
{
    // The hook goes in at the first mapping, whether or not the crash
    // reporter is there yet.
    static const bool hooked = (fault_set_page_recovery(mend_disc_page), true);
    (void)hooked;
    const uint64_t first = offset & ~static_cast<uint64_t>(page_size() - 1);
    const uint64_t span = length + (offset - first);
    if (length == 0 || offset > UINT64_MAX - length || span > SIZE_MAX) {
        return -1;
    }
    int index = -1;
    for (int i = 0; i < DISC_MAX_MAPPINGS && index < 0; ++i) {
        uint32_t free_slot = 0;
        if (slots[i].users.compare_exchange_strong(free_slot, 1, std::memory_order_acq_rel)) {
            index = i;
        }
    }
    if (index < 0) {
        return -1;
    }
    const int own_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    void* map = own_fd < 0
        ? MAP_FAILED
        : mmap(nullptr, static_cast<size_t>(span), PROT_READ, MAP_SHARED, fd, static_cast<off_t>(first));
    if (map == MAP_FAILED) {
        if (own_fd >= 0) {
            close(own_fd);
        }
        slots[index].users.store(0, std::memory_order_release);
        return -1;
    }
    // No madvise: MADV_SEQUENTIAL measured the same as the normal advice on
    // whole passes over a 200 MB file, in 2048-byte and 64 KiB reads, and
    // it has the kernel treat the pages as used once, where a game reads
    // its disc's files again and again.
    MapSlot& slot = slots[index];
    slot.damage.store(0, std::memory_order_relaxed);
    slot.length.store(span, std::memory_order_relaxed);
    slot.file_offset = first;
    slot.fd = own_fd;
    slot.base.store(reinterpret_cast<uintptr_t>(map), std::memory_order_release);
    *bytes = static_cast<const uint8_t*>(map) + (offset - first);
    return index;
}

bool disc_map_holds(int slot, const uint8_t* end)
{
    const MapSlot& s = slots[slot];
    const uintptr_t base = s.base.load(std::memory_order_relaxed);
    const uintptr_t copied = reinterpret_cast<uintptr_t>(end) - base;
    const uintptr_t next_page = ((copied - 1) & ~(page_size() - 1)) + page_size();
    if (next_page < s.length.load(std::memory_order_relaxed)) {
        // A fault here is mended and counted like one inside the copy.
        (void)*reinterpret_cast<const volatile uint8_t*>(base + next_page);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        return true;
    }
    struct stat st;
    return fstat(s.fd, &st) == 0 && static_cast<uint64_t>(st.st_size) >= s.file_offset + copied;
}

uint32_t disc_map_damage(int slot)
{
    return slots[slot].damage.load(std::memory_order_acquire);
}

void disc_map_retain(int slot)
{
    slots[slot].users.fetch_add(1, std::memory_order_relaxed);
}

void disc_map_release(int slot)
{
    MapSlot& s = slots[slot];
    // The last user keeps the slot taken until the range is gone.
    uint32_t users = s.users.load(std::memory_order_acquire);
    while (users > 1 && !s.users.compare_exchange_weak(users, users - 1, std::memory_order_acq_rel)) {
    }
    if (users > 1) {
        return;
    }
    const uintptr_t base = s.base.load(std::memory_order_relaxed);
    const uint64_t length = s.length.load(std::memory_order_relaxed);
    // Out of the table before the range goes, so that a later mapping in the
    // same addresses is never taken for this one.
    s.base.store(0, std::memory_order_release);
    munmap(reinterpret_cast<void*>(base), static_cast<size_t>(length));
    close(s.fd);
    s.users.store(0, std::memory_order_release);
}
