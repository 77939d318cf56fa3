/*
 * Serves the guest's VirtualAlloc, VirtualFree and VirtualQuery from a table of address regions,
 * with the arena doing the page work. A call enters through an imp_ bridge, passes a _logged
 * wrapper and reaches the plain function, which takes the [vm] lock itself. The table knows only
 * which ranges were handed out; whether a page is committed is known only to the arena's bitmap,
 * so queries and dumps combine the two. The log is opened on first use and ends with one dump of
 * the state, after which further lines are dropped.
 */
#include "runtime/memory/guest_vm.h"

#include <SDL3/SDL.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "runtime/cpu/bridges.h"
#include "runtime/cpu/guest_context.h"
#include "runtime/crash/crash_format.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/writes/host_writes.h"

namespace {

constexpr uint32_t REGION_STEP = 0x10000;
constexpr uint32_t MAIN_STACK_END = MAIN_STACK_BASE + MAIN_STACK_SIZE;
constexpr uint32_t PAGE_READWRITE = 4;
constexpr uint32_t PAGE_NOACCESS = 1;
constexpr uint32_t MEM_PRIVATE = 0x20000;
constexpr uint32_t MEM_IMAGE = 0x1000000;
constexpr uint32_t QUERY_SIZE = 28;

// The region table; guarded by the [vm] lock.
VmRegion regions[VM_REGION_CAPACITY];
// Rows below this index have been handed out, live or released. They are appended in address order
// and never overlap.
uint32_t region_count;
// Start of the next region. It only moves up, so a released range is not handed out again until
// the test reset.
uint32_t next_address = VM_WINDOW_BASE;

FILE* vm_log;
// Set before the first attempt, so a missing variable or a failed open is not tried again on every
// commit.
bool vm_log_tried;
// Set once the state at exit is written: nothing may follow it.
std::atomic<bool> vm_log_done{false};

// The step must be a power of two. The 64-bit sum keeps a 32-bit size near the top from wrapping:
// 0xFFFFFFFF in 64 KB steps gives 0x100000000, not 0.
constexpr uint64_t round_up(uint64_t v, uint64_t step) { return (v + step - 1) & ~(step - 1); }

// One log line, flushed at once; nothing once the log is closed.
[[gnu::format(printf, 1, 2)]] void vm_log_line(const char* format, ...) {
    if (!vm_log || vm_log_done.load(std::memory_order_acquire)) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(vm_log, format, args);
    va_end(args);
    std::fflush(vm_log);
}

// The state has to be written while the stream is still open. Clearing the pointer afterwards
// turns later log calls into no-ops.
void vm_log_at_exit() {
    vm_log_finish();
    if (vm_log) std::fclose(vm_log);
    vm_log = nullptr;
}

}  // namespace

// Scans the rows in order and skips released ones, so an address inside a released region answers
// -1. The end is computed in 64 bits.
int32_t vm_find_region(uint32_t address) {
    for (uint32_t i = 0; i < region_count; ++i) {
        const VmRegion& r = regions[i];
        if (r.size != 0 && r.base <= address && uint64_t{address} < uint64_t{r.base} + r.size)
            return static_cast<int32_t>(i);
    }
    return -1;
}

uint32_t vm_alloc(uint32_t address, uint32_t size, uint32_t type, uint32_t protect) {
    if (size == 0) return 0;
    vm_lock();
    if (address != 0) {
        // A fixed request only commits inside an existing region.
        const int32_t r = vm_find_region(address);
        if (r < 0) {
            vm_unlock();
            std::fprintf(stderr, "[vm] VirtualAlloc at fixed 0x%08X size 0x%X type 0x%X: not supported\n", address,
                         size, type);
            return 0;
        }
        // A request that runs past its region is cut at the region's end. In a region
        // 0x1000000+0x10000, address 0x100F800 with size 0x2000 wants to end at 0x1012000, is cut
        // to 0x1010000, and commits the single page 0x100F000. The answer is the page-aligned
        // start, not the address asked for, and the region keeps the protection recorded when it
        // was created.
        const uint64_t region_end = uint64_t{regions[r].base} + regions[r].size;
        const uint64_t wanted_end = round_up(uint64_t{address} + size, GUEST_PAGE);
        const uint64_t end = wanted_end < region_end ? wanted_end : region_end;
        const uint32_t start = address & ~(GUEST_PAGE - 1);
        if (type & MEM_COMMIT) vm_commit(start, end);
        vm_unlock();
        return start;
    }
    // Even a one-byte request takes a full 64 KB of guest addresses. The window test below adds in
    // 64 bits, so a huge size fails there instead of wrapping, and the casts to 32 bits after it
    // lose nothing.
    const uint64_t rounded = round_up(size, REGION_STEP);
    if (region_count >= VM_REGION_CAPACITY || next_address + rounded > VM_WINDOW_END) {
        vm_unlock();
        std::fprintf(stderr, "[vm] out of guest address space (0x%" PRIX64 " requested)\n", rounded);
        return 0;
    }
    const uint32_t base = next_address;
    regions[region_count++] = {base, static_cast<uint32_t>(rounded), protect, 0};
    next_address += static_cast<uint32_t>(rounded);
    // A refused commit has printed its line; the region is still handed out.
    if (type & MEM_COMMIT) vm_commit(base, base + rounded);
    vm_unlock();
    return base;
}

namespace {
// Atomic because vm_free loads it without holding the [vm] lock.
std::atomic<VmFreedRangeObserver> freed_range_observer{nullptr};
}  // namespace

void vm_set_freed_range_observer(VmFreedRangeObserver observer) { freed_range_observer.store(observer); }

uint32_t vm_free(uint32_t address, uint32_t size, uint32_t type) {
    uint32_t freed_base = 0, freed_size = 0;
    bool ok = false;
    vm_lock();
    // An address in a region already released finds no row, so a second release fails with
    // ERROR_INVALID_ADDRESS.
    const int32_t r = vm_find_region(address);
    if (r >= 0) {
        VmRegion& region = regions[r];
        const uint64_t region_end = uint64_t{region.base} + region.size;
        if (type & MEM_RELEASE) {
            // Release wins over decommit and always takes the whole region.
            if (arena_decommit(region.base, region_end)) {
                freed_base = region.base, freed_size = region.size;
                // The size has to be saved before it is zeroed: the zero marks the row as
                // released, and the saved value lets the dump and the crash text still show its
                // extent.
                region.size_before_release = region.size;
                region.size = 0;
                ok = true;
            }
        } else if (type & MEM_DECOMMIT) {
            // The range is widened to whole pages: address 0x1000800 with size 0x1000 decommits
            // 0x1000000 to 0x1002000. A size of 0 means the whole region and is accepted only at
            // its base. A range past the region's end is refused here, not cut as in vm_alloc. The
            // row stays live, so its pages can be committed again.
            uint64_t end = round_up(uint64_t{address} + size, GUEST_PAGE);
            bool valid = true;
            if (size == 0) {
                valid = address == region.base;
                end = region_end;
            }
            const uint64_t start = address & ~(GUEST_PAGE - 1);
            if (valid && start < end && end <= region_end && arena_decommit(start, end)) {
                freed_base = static_cast<uint32_t>(start), freed_size = static_cast<uint32_t>(end - start);
                ok = true;
            }
        }
    }
    vm_unlock();
    // freed_size is nonzero only after a successful decommit or release. The observer runs after
    // the unlock, so it can take the [vm] lock itself, and it is loaded once so that the null test
    // and the call see the same pointer.
    if (freed_size != 0)
        if (VmFreedRangeObserver observer = freed_range_observer.load()) observer(freed_base, freed_size);
    if (!ok) {
        guest().last_error = ERROR_INVALID_ADDRESS;
        return 0;
    }
    return 1;
}

// Fills seven words in the order base, allocation base, allocation protection, run length, state,
// protection, type. The run comes from the bitmap and ignores region borders: two adjacent 64 KB
// regions at 0x1000000 and 0x1010000, both fully committed and followed by a reserved page, give a
// run of 0x20000 when the first is queried. The guest buffer must be committed, since the writes
// are unchecked.
uint32_t vm_query(uint32_t address, uint32_t buffer) {
    uint32_t info[7];
    if (address < ARENA_SIZE) {
        uint32_t page_base = 0, run = 0;
        const uint32_t state = arena_page_state(address, &page_base, &run);
        // Falls back to the page itself when no region, image or stack holds the address; the
        // later tests override the earlier ones.
        uint32_t allocation_base = page_base;
        vm_lock();
        const int32_t r = vm_find_region(address);
        if (r >= 0) allocation_base = regions[r].base;
        vm_unlock();
        if (address >= IMAGE_BASE && address - IMAGE_BASE < guest_image_span()) allocation_base = IMAGE_BASE;
        if (address >= MAIN_STACK_BASE && address < MAIN_STACK_END) allocation_base = MAIN_STACK_BASE;
        const bool committed = state == MEM_COMMIT;
        info[0] = page_base;
        info[1] = allocation_base;
        info[2] = PAGE_READWRITE;
        info[3] = run;
        info[4] = state;
        info[5] = committed ? PAGE_READWRITE : 0;
        info[6] = allocation_base == IMAGE_BASE ? MEM_IMAGE : MEM_PRIVATE;
    } else {
        const uint32_t page_base = address & ~(GUEST_PAGE - 1);
        info[0] = page_base;
        info[1] = 0;
        info[2] = 0;
        info[3] = static_cast<uint32_t>((uint64_t{1} << 32) - page_base);
        info[4] = MEM_FREE;
        info[5] = PAGE_NOACCESS;
        info[6] = 0;
    }
    for (uint32_t i = 0; i < 7; ++i) write_u32(buffer + 4 * i, info[i]);
    return QUERY_SIZE;
}

uint32_t vm_alloc_logged(uint32_t address, uint32_t size, uint32_t type, uint32_t protect) {
    const uint32_t result = vm_alloc(address, size, type, protect);
    vm_log_line("alloc %08X 0x%X type=0x%X prot=0x%X -> %08X\n", address, size, type, protect, result);
    return result;
}

uint32_t vm_free_logged(uint32_t address, uint32_t size, uint32_t type) {
    const uint32_t result = vm_free(address, size, type);
    // last_error is read only for a failed call, because vm_free leaves it untouched on success
    // and an old value would be logged.
    vm_log_line("free %08X 0x%X type=0x%X -> %d err=%u\n", address, size, type, static_cast<int>(result),
                result ? 0u : guest().last_error);
    return result;
}

uint32_t vm_query_logged(uint32_t address, uint32_t buffer) {
    const uint32_t result = vm_query(address, buffer);
    // Tested here as well, so that the record is not read back from guest memory when there is no
    // log.
    if (vm_log)
        vm_log_line("query %08X -> %u base=%08X alloc=%08X aprot=0x%X size=0x%X state=0x%X prot=0x%X type=0x%X\n",
                    address, result, read_u32(buffer), read_u32(buffer + 4), read_u32(buffer + 8),
                    read_u32(buffer + 12), read_u32(buffer + 16), read_u32(buffer + 20), read_u32(buffer + 24));
    return result;
}

void open_vm_log() {
    if (vm_log_tried) return;
    vm_log_tried = true;
    const char* path = SDL_getenv("TS_VM_LOG");
    if (!path || !*path) return;
    char why[160] = "";
    const int fd = host_open_log(path, why, sizeof why);
    vm_log = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (!vm_log) {
        // A valid descriptor here means fdopen failed: its errno is turned into text before close
        // can change it, and the descriptor is closed because no stream owns it.
        if (fd >= 0) {
            std::snprintf(why, sizeof why, "%s", std::strerror(errno));
            close(fd);
        }
        std::fprintf(stderr, "[vm] cannot write TS_VM_LOG %s: %s\n", path, why);
        return;
    }
    std::atexit(vm_log_at_exit);
}

// The log is opened before the reservation, so that the reserve line can be written.
uint8_t* vm_log_reserve(size_t size) {
    open_vm_log();
    uint8_t* base = arena_reserve(size);
    vm_log_line("reserve 0x%zX -> %s\n", size, base ? "ok" : "FAILED");
    return base;
}

void vm_log_commit(uint32_t va, uint32_t n) {
    open_vm_log();
    vm_log_line("commit %08X 0x%X\n", va, n);
}

void vm_log_finish() {
    // The exchange lets only the first caller write the state; a later call, such as the exit
    // handler after an explicit finish, returns at once. With the flag now set vm_log_line would
    // drop everything, so the lines below go to the stream directly.
    if (!vm_log || vm_log_done.exchange(true, std::memory_order_acq_rel)) return;
    std::fputs("--- state at exit\n", vm_log);
    vm_dump_regions(vm_log);
    std::fflush(vm_log);
}

// Takes the [vm] lock for the table only, so the caller must not hold it. The page walk runs after
// the unlock and steps from run to run until one ends at ARENA_SIZE.
void vm_dump_regions(FILE* stream) {
    vm_lock();
    std::fprintf(stream, "regions %d next %08X\n", static_cast<int>(region_count), next_address);
    for (uint32_t i = 0; i < region_count; ++i) {
        const VmRegion& r = regions[i];
        const bool live = r.size != 0;
        std::fprintf(stream, "  #%d %08X+%X prot=%X %s\n", static_cast<int>(i), r.base,
                     live ? r.size : r.size_before_release, r.protect, live ? "live" : "released");
    }
    vm_unlock();
    uint32_t va = 0;
    while (va < ARENA_SIZE) {
        uint32_t base = 0, run = 0;
        const uint32_t state = arena_page_state(va, &base, &run);
        if (run == 0) break;
        std::fprintf(stream, "  %08X+%X %s\n", base, run,
                     state == MEM_COMMIT ? "committed" : state == MEM_RESERVE ? "reserved" : "free");
        va = base + run;
    }
}

const char* describe_heap_address(uint32_t va) {
    static char text[128];
    for (uint32_t i = 0; i < region_count; ++i) {
        const VmRegion& r = regions[i];
        const bool live = r.size != 0;
        const uint32_t size = live ? r.size : r.size_before_release;
        // Released rows are matched too, by their former size, unlike in vm_find_region: a stale
        // guest pointer is thus named with the region it once belonged to. No lock is taken, as a
        // crash while it was held would hang here.
        if (r.base <= va && uint64_t{va} < uint64_t{r.base} + size) {
            const bool committed = va < ARENA_SIZE && arena_page_state(va, nullptr, nullptr) == MEM_COMMIT;
            // The crash handler calls this: no stdio.
            crash_format(text, sizeof text, "(heap: region #%d 0x%08X+0x%X, %s, page %s)", static_cast<int>(i),
                         r.base, size, live ? "live" : "RELEASED", committed ? "committed" : "not committed");
            return text;
        }
    }
    return "(heap: no region)";
}

// The file is "TSM2", the 4-byte tag, then for each committed run its base, its length and its
// bytes, with no count in front. One committed page makes 8 + 8 + 4096 = 4112 bytes. The walk
// starts at 0x10000, so lower pages are left out.
int write_memory_dump(const char* path, uint32_t tag, uint32_t* run_count, uint64_t* byte_count) {
    // Written beside and renamed into place, never through a link at the name.
    HostReplacement dump;
    if (host_replace_begin(&dump, path, 0666) != 0) return 0;
    uint32_t runs = 0;
    uint64_t bytes = 0;
    bool ok = host_write_all(dump.fd, "TSM2", 4) == 0 && host_write_all(dump.fd, &tag, 4) == 0;
    uint32_t va = 0x10000;
    while (ok && va < ARENA_SIZE) {
        uint32_t base = 0, run = 0;
        const uint32_t state = arena_page_state(va, &base, &run);
        if (run == 0) break;
        if (state == MEM_COMMIT) {
            const uint32_t record[2] = {base, run};
            ok = host_write_all(dump.fd, record, sizeof record) == 0 &&
                 host_write_all(dump.fd, guest_ptr(base), run) == 0;
            // Counts finished runs and their contents, without the 8-byte run headers. After a
            // failed write the totals cover the runs completed before it.
            if (ok) ++runs, bytes += run;
        }
        if (uint64_t{base} + run <= va) break;
        va = base + run;
    }
    // Once begun, the replacement is ended exactly once: committed if every write succeeded,
    // otherwise abandoned.
    if (ok)
        ok = host_replace_commit(&dump) == 0;
    else
        host_replace_abandon(&dump);
    if (run_count) *run_count = runs;
    if (byte_count) *byte_count = bytes;
    return ok ? 1 : 0;
}

// Clears only the table; committed pages and their bits stay until arena_reset_for_tests drops
// them.
void vm_reset_for_tests() {
    vm_lock();
    std::memset(regions, 0, sizeof regions);
    region_count = 0;
    next_address = VM_WINDOW_BASE;
    vm_unlock();
}

// The second argument of bridge_return matches the Win32 argument count in these three bridges,
// which is why VirtualQuery passes 3 although it reads two.
void imp_VirtualAlloc() {
    bridge_return(vm_alloc_logged(bridge_arg(0), bridge_arg(1), bridge_arg(2), bridge_arg(3)), 4);
}

void imp_VirtualFree() { bridge_return(vm_free_logged(bridge_arg(0), bridge_arg(1), bridge_arg(2)), 3); }

// dwLength is not consulted: the whole record is always written.
void imp_VirtualQuery() { bridge_return(vm_query_logged(bridge_arg(0), bridge_arg(1)), 3); }

void vm_log_use_for_tests(FILE* stream) {
    // Keeps open_vm_log from replacing the test's stream with the one named by TS_VM_LOG.
    vm_log_tried = true;
    vm_log = stream;
    vm_log_done.store(false, std::memory_order_release);
}
