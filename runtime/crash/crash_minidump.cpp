// The dump file: a minidump of the guest as the faulting thread saw it. The
// system information says x86 (the guest's processor and Windows version),
// the thread and exception streams carry the guest registers in an x86
// CONTEXT, and memory is listed at guest addresses, so standard minidump
// tools show guest code and data. Written with plain write calls from fixed
// buffers: this runs inside the fault handler.
#include <cpuid.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "runtime/cpu/guest_context.h"
#include "runtime/crash/crash_format.h"
#include "runtime/crash/crash_report.h"
#include "runtime/crash/fault_handler.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/startup/setting_notes.h"
#include "runtime/writes/host_writes.h"

namespace {

constexpr uint32_t MINIDUMP_SIGNATURE = 0x504D444D;  // "MDMP"
constexpr uint32_t MINIDUMP_VERSION = 0xA793;
constexpr uint32_t THREAD_LIST_STREAM = 3;
constexpr uint32_t MEMORY_LIST_STREAM = 5;
constexpr uint32_t EXCEPTION_STREAM = 6;
constexpr uint32_t SYSTEM_INFO_STREAM = 7;
constexpr uint32_t MEMORY64_LIST_STREAM = 9;
constexpr uint64_t DUMP_TYPE_FULL = 0x1006;
constexpr uint64_t DUMP_TYPE_MINI = 0x1061;

constexpr uint32_t STREAM_COUNT = 4;
constexpr uint32_t HEADER_SIZE = 32;
constexpr uint32_t DIRECTORY_ENTRY_SIZE = 12;
constexpr uint32_t SYSTEM_INFO_SIZE = 56;
constexpr uint32_t EMPTY_STRING_SIZE = 6;  // length 0, then a UTF-16 NUL
constexpr uint32_t THREAD_LIST_SIZE = 4 + 48;
constexpr uint32_t EXCEPTION_STREAM_SIZE = 168;
constexpr uint32_t X86_CONTEXT_SIZE = 716;
constexpr uint32_t MEMORY_DESCRIPTOR_SIZE = 16;

constexpr uint32_t CONTEXT_X86_FULL = 0x1000F;  // control, integer, segments, x87
constexpr uint32_t STACK_BYTES = 0x10000;
constexpr uint32_t MAX_RANGES = 16;
constexpr uint32_t MAX_FULL_RUNS = 16384;
constexpr uint32_t REGISTER_WINDOW = 0x800;

struct Range {
    uint32_t start, size;
};

// The list the small dump covers, as committed pieces of guest memory.
struct DumpRanges {
    uint32_t starts[MAX_RANGES];
    uint32_t ends[MAX_RANGES];
    int32_t count;
    int32_t cursor;
};

Range full_runs[MAX_FULL_RUNS];

class DumpWriter {
  public:
    explicit DumpWriter(int fd) : fd_(fd) {}
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        while (n) {
            if (used_ == sizeof buffer_) flush();
            const size_t k = n < sizeof buffer_ - used_ ? n : sizeof buffer_ - used_;
            std::memcpy(buffer_ + used_, b, k);
            used_ += k, b += k, n -= k, pos_ += k;
        }
    }
    void u8(uint8_t v) { bytes(&v, 1); }
    void u16(uint16_t v) { bytes(&v, 2); }
    void u32(uint32_t v) { bytes(&v, 4); }
    void u64(uint64_t v) { bytes(&v, 8); }
    void zeros(size_t n) {
        static const uint8_t none[256] = {};
        while (n) {
            const size_t k = n < sizeof none ? n : sizeof none;
            bytes(none, k);
            n -= k;
        }
    }
    void pad_to(uint64_t at) {
        if (at > pos_) zeros(at - pos_);
    }
    // Guest memory straight from the arena. A page that disappears while we
    // write (another thread decommits it) reads as zeros, so the layout holds.
    void guest(uint32_t va, uint32_t n) {
        flush();
        const uint8_t* p = guest_ptr(va);
        while (n && !error_) {
            const ssize_t w = ::write(fd_, p, n);
            if (w > 0) {
                p += w, n -= static_cast<uint32_t>(w), pos_ += static_cast<uint64_t>(w);
            } else if (w < 0 && errno == EINTR) {
                continue;
            } else if (w < 0 && errno == EFAULT) {
                const uint32_t rest = GUEST_PAGE - static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) % GUEST_PAGE);
                const uint32_t k = rest < n ? rest : n;
                zeros(k);
                flush();
                p += k, n -= k;
            } else {
                error_ = w < 0 ? errno : ENOSPC;
            }
        }
    }
    void flush() {
        if (used_ && !crash_write_all(fd_, buffer_, used_)) error_ = errno;
        used_ = 0;
    }
    uint64_t pos() const { return pos_; }
    // The errno of a write that failed, 0 while none did.
    int error() const { return error_; }

  private:
    int fd_;
    uint64_t pos_ = 0;
    int error_ = 0;
    size_t used_ = 0;
    uint8_t buffer_[4096];
};

uint64_t align8(uint64_t v) { return (v + 7) & ~uint64_t{7}; }
uint64_t align16(uint64_t v) { return (v + 15) & ~uint64_t{15}; }

void add_range(DumpRanges& r, uint32_t start, uint32_t end) {
    if (r.count < static_cast<int32_t>(MAX_RANGES) && start < end) {
        r.starts[r.count] = start;
        r.ends[r.count] = end;
        ++r.count;
    }
}

// The next listed range whose first page is committed, cut to the committed
// run that holds that page; false when the list is exhausted.
bool next_committed_range(DumpRanges& r, Range* out) {
    while (r.cursor < r.count) {
        const int32_t i = r.cursor++;
        uint32_t page = 0, run = 0;
        if (arena_page_state(r.starts[i], &page, &run) != MEM_COMMIT) continue;
        const uint64_t end = uint64_t{r.ends[i]} < uint64_t{page} + run ? r.ends[i] : uint64_t{page} + run;
        *out = {page, static_cast<uint32_t>(end - page)};
        return true;
    }
    return false;
}

// Sorts the pieces and merges overlapping ones, so every guest byte is listed
// once.
uint32_t merge_ranges(Range* ranges, uint32_t n) {
    for (uint32_t i = 1; i < n; ++i)
        for (uint32_t j = i; j > 0 && ranges[j - 1].start > ranges[j].start; --j) {
            const Range t = ranges[j];
            ranges[j] = ranges[j - 1];
            ranges[j - 1] = t;
        }
    uint32_t w = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (w && uint64_t{ranges[w - 1].start} + ranges[w - 1].size >= ranges[i].start) {
            const uint64_t end = uint64_t{ranges[i].start} + ranges[i].size;
            if (end > uint64_t{ranges[w - 1].start} + ranges[w - 1].size)
                ranges[w - 1].size = static_cast<uint32_t>(end - ranges[w - 1].start);
        } else {
            ranges[w++] = ranges[i];
        }
    }
    return w;
}

uint32_t small_dump_ranges(const GuestContext& g, Range* out) {
    DumpRanges r{};
    add_range(r, g.esp - 0x1000, g.esp + STACK_BYTES);
    add_range(r, IMAGE_BASE, IMAGE_BASE + guest_image_span());
    for (uint32_t v : {g.eax, g.ecx, g.edx, g.ebx, g.ebp, g.esi, g.edi})
        if (v >= 0x10000) add_range(r, v - REGISTER_WINDOW, v + REGISTER_WINDOW);
    uint32_t n = 0;
    Range piece;
    while (next_committed_range(r, &piece)) out[n++] = piece;
    return merge_ranges(out, n);
}

uint32_t committed_runs(Range* out, uint32_t max) {
    uint32_t n = 0;
    uint64_t va = 0;
    while (va < ARENA_SIZE && n < max) {
        uint32_t page = 0, run = 0;
        const uint32_t state = arena_page_state(static_cast<uint32_t>(va), &page, &run);
        if (run == 0) break;
        if (state == MEM_COMMIT) out[n++] = {page, run};
        va = uint64_t{page} + run;
    }
    return n;
}

// 80-bit extended from a double, for the x87 register area.
void to_extended(double d, uint8_t out[10]) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    const uint16_t sign = static_cast<uint16_t>((bits >> 63) << 15);
    const uint32_t exponent = static_cast<uint32_t>((bits >> 52) & 0x7FF);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    uint64_t mantissa = 0;
    uint16_t e = 0;
    if (exponent == 0x7FF) {
        e = 0x7FFF;
        mantissa = (uint64_t{1} << 63) | (fraction << 11);
    } else if (exponent != 0) {
        e = static_cast<uint16_t>(exponent - 1023 + 16383);
        mantissa = (uint64_t{1} << 63) | (fraction << 11);
    } else if (fraction != 0) {
        int shift = 0;
        uint64_t f = fraction;
        while (!(f & (uint64_t{1} << 52))) f <<= 1, ++shift;
        e = static_cast<uint16_t>(1 - 1023 + 16383 - shift);
        mantissa = f << 11;
    }
    e |= sign;
    std::memcpy(out, &mantissa, 8);
    std::memcpy(out + 8, &e, 2);
}

void write_x86_context(DumpWriter& w, const GuestContext& g) {
    w.u32(CONTEXT_X86_FULL);
    w.zeros(6 * 4);  // debug registers
    // x87 save area: control, status (TOP), tag, error and data pointers.
    const int32_t depth = g.fpu_depth < 0 ? 0 : g.fpu_depth > 8 ? 8 : g.fpu_depth;
    const uint32_t top = static_cast<uint32_t>(8 - depth) & 7;
    uint32_t tags = 0xFFFF;
    for (int32_t i = 0; i < depth; ++i) tags &= ~(3u << (2 * ((top + i) & 7)));
    w.u32(g.fpu_control);
    w.u32(top << 11);
    w.u32(tags);
    w.zeros(4 * 4);
    for (int i = 0; i < 8; ++i) {
        uint8_t ext[10];
        to_extended(g.fpu_stack[i], ext);
        w.bytes(ext, 10);
    }
    w.u32(0);  // Cr0NpxState
    w.u32(g.segments[3]);
    w.u32(g.segments[2]);
    w.u32(g.segments[1]);
    w.u32(g.segments[0]);
    for (uint32_t v : {g.edi, g.esi, g.ebx, g.edx, g.ecx, g.eax, g.ebp}) w.u32(v);
    w.u32(g.current_va);  // eip: the guest function that was running
    w.u32(0);             // cs
    w.u32(0);             // eflags: the flags are lazy, not kept as a word
    w.u32(g.esp);
    w.u32(0);             // ss
    w.zeros(512);         // extended registers
}

void write_system_info(DumpWriter& w, uint64_t csd_rva) {
    w.u16(0);  // PROCESSOR_ARCHITECTURE_INTEL
    w.u16(6);  // processor level
    w.u16(0);
    const uint32_t cpus = host_processor_count();
    w.u8(static_cast<uint8_t>(cpus > 255 ? 255 : cpus));
    w.u8(1);  // workstation
    w.u32(4), w.u32(0), w.u32(1381), w.u32(2);  // NT 4.0 build 1381, as the guest is told
    w.u32(static_cast<uint32_t>(csd_rva));
    w.u16(0), w.u16(0);
    unsigned a = 0, b = 0, c = 0, d = 0;
    __get_cpuid(0, &a, &b, &c, &d);
    w.u32(b), w.u32(d), w.u32(c);  // vendor id
    a = b = c = d = 0;
    __get_cpuid(1, &a, &b, &c, &d);
    w.u32(a), w.u32(d);
    w.u32(0);
}

}  // namespace

void note_dump_setting() {
    const char* setting = std::getenv("TS_DUMP");
    if (setting && *setting && std::strcmp(setting, "0") != 0 && std::strcmp(setting, "mini") != 0 &&
        std::strcmp(setting, "full") != 0)
        note_unreadable_setting("TS_DUMP", setting, "0, mini or full", "a crash writes a full-memory dump");
}

bool dump_is_mini() {
    const char* setting = std::getenv("TS_DUMP");  // plain environment read: no lock
    return setting && std::strcmp(setting, "mini") == 0;
}

unsigned write_minidump(const HostFault& fault, unsigned number, char* kept, size_t kept_size, int* write_error) {
    if (kept_size) kept[0] = '\0';
    *write_error = 0;
    const char* setting = std::getenv("TS_DUMP");
    if (setting && std::strcmp(setting, "0") == 0) return 0;
    const bool mini = dump_is_mini();
    char name[64];
    crash_file_name(name, sizeof name, number, "dmp");
    // Written beside and put in place under a name nothing has: neither a
    // planted link nor an older crash's dump under the same id is written
    // through or replaced. Static: the crash handler's stack is small.
    static HostReplacement dump;
    if (host_replace_begin(&dump, name, 0644) != 0) return 0;
    const int fd = dump.fd;

    const GuestContext& g = guest();
    Range small[MAX_RANGES];
    const Range* ranges = small;
    uint32_t count = 0;
    if (mini) {
        count = small_dump_ranges(g, small);
    } else {
        count = committed_runs(full_runs, MAX_FULL_RUNS);
        ranges = full_runs;
    }

    // Layout first, then one pass of writing.
    const uint64_t directory = HEADER_SIZE;
    const uint64_t system_info = align8(directory + STREAM_COUNT * DIRECTORY_ENTRY_SIZE);
    const uint64_t csd = system_info + SYSTEM_INFO_SIZE;
    const uint64_t threads = align8(csd + EMPTY_STRING_SIZE);
    const uint64_t exception = align8(threads + THREAD_LIST_SIZE);
    const uint64_t context = align8(exception + EXCEPTION_STREAM_SIZE);
    const uint64_t memory = align16(context + X86_CONTEXT_SIZE);
    const uint64_t memory_size = mini ? 4 + uint64_t{MEMORY_DESCRIPTOR_SIZE} * count
                                      : 16 + uint64_t{MEMORY_DESCRIPTOR_SIZE} * count;
    const uint64_t data = align16(memory + memory_size);

    // The thread's stack: the listed bytes from esp on.
    uint64_t stack_rva = 0, offset = 0;
    uint32_t stack_size = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t end = uint64_t{ranges[i].start} + ranges[i].size;
        if (g.esp >= ranges[i].start && g.esp < end) {
            stack_rva = data + offset + (g.esp - ranges[i].start);
            const uint64_t limit = uint64_t{g.esp} + STACK_BYTES < end ? uint64_t{g.esp} + STACK_BYTES : end;
            stack_size = static_cast<uint32_t>(limit - g.esp);
            break;
        }
        offset += ranges[i].size;
    }
    const uint32_t thread_id = host_thread_id();

    DumpWriter w(fd);
    w.u32(MINIDUMP_SIGNATURE);
    w.u32(MINIDUMP_VERSION);
    w.u32(STREAM_COUNT);
    w.u32(static_cast<uint32_t>(directory));
    w.u32(0);
    w.u32(static_cast<uint32_t>(std::time(nullptr)));
    w.u64(mini ? DUMP_TYPE_MINI : DUMP_TYPE_FULL);

    const struct {
        uint32_t type;
        uint64_t size, rva;
    } streams[STREAM_COUNT] = {
        {SYSTEM_INFO_STREAM, SYSTEM_INFO_SIZE, system_info},
        {THREAD_LIST_STREAM, THREAD_LIST_SIZE, threads},
        {EXCEPTION_STREAM, EXCEPTION_STREAM_SIZE, exception},
        {mini ? MEMORY_LIST_STREAM : MEMORY64_LIST_STREAM, memory_size, memory},
    };
    for (const auto& s : streams) w.u32(s.type), w.u32(static_cast<uint32_t>(s.size)), w.u32(static_cast<uint32_t>(s.rva));

    w.pad_to(system_info);
    write_system_info(w, csd);
    w.u32(0), w.u16(0);  // the service-pack text: empty

    w.pad_to(threads);
    w.u32(1);
    w.u32(thread_id), w.u32(0), w.u32(0x20), w.u32(0);  // id, suspend count, normal priority class, priority
    w.u64(g.fs_base);                                   // the guest TEB
    w.u64(g.esp), w.u32(stack_size), w.u32(static_cast<uint32_t>(stack_rva));
    w.u32(X86_CONTEXT_SIZE), w.u32(static_cast<uint32_t>(context));

    w.pad_to(exception);
    w.u32(thread_id), w.u32(0);
    w.u32(fault.code), w.u32(0), w.u64(0), w.u64(g.current_va);
    const bool access = fault.has_access && (fault.code == FAULT_ACCESS_VIOLATION || fault.code == FAULT_IN_PAGE_ERROR);
    w.u32(access ? 2 : 0), w.u32(0);
    // Parameters: read (0) or write (1), then the address: a guest address
    // when it lies in the arena.
    const uint64_t diff = static_cast<uint64_t>(fault.access_address - ARENA_HOST_ADDRESS);
    w.u64(access ? static_cast<uint64_t>(fault.is_write) : 0);
    w.u64(access ? (diff <= 0xFFFFFFFFu ? diff : fault.access_address) : 0);
    w.zeros(13 * 8);
    w.u32(X86_CONTEXT_SIZE), w.u32(static_cast<uint32_t>(context));

    w.pad_to(context);
    write_x86_context(w, g);

    w.pad_to(memory);
    if (mini) {
        w.u32(count);
        uint64_t rva = data;
        for (uint32_t i = 0; i < count; ++i) {
            w.u64(ranges[i].start), w.u32(ranges[i].size), w.u32(static_cast<uint32_t>(rva));
            rva += ranges[i].size;
        }
    } else {
        w.u64(count);
        w.u64(data);
        for (uint32_t i = 0; i < count; ++i) w.u64(ranges[i].start), w.u64(ranges[i].size);
    }
    w.pad_to(data);
    for (uint32_t i = 0; i < count; ++i) w.guest(ranges[i].start, ranges[i].size);
    w.flush();
    unsigned kept_number = 0;
    // A dump cut short (the file size limit, a full device) is no dump: its
    // lists would point past its end.
    *write_error = w.error();
    if (*write_error)
        host_replace_abandon(&dump);
    else
        kept_number = crash_keep_new(&dump, number, "dmp", name, sizeof name);
    if (!kept_number) crash_file_name(name, sizeof name, number, "dmp");
    else crash_format(kept, kept_size, "%s", name);
    crash_print("  minidump: %s (%s)%s\n", name, mini ? "mini" : "full memory", kept_number ? "" : " FAILED");
    return kept_number;
}
