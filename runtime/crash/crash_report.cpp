#include "runtime/crash/crash_report.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "runtime/cpu/dispatch.h"
#include "runtime/cpu/guest_context.h"
#include "runtime/crash/crash_format.h"
#include "runtime/crash/fault_handler.h"
#include "runtime/crash/symbols.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/writes/host_writes.h"

namespace {

constexpr uint32_t FIRST_CODE_ADDRESS = 0x401000;
constexpr uint32_t MAIN_STACK_TOP_LAST = 0x2FFFFF;
constexpr uint32_t STACK_SCAN_BYTES = 0x4000;
constexpr int STACK_LINES = 24;
constexpr int RING_LINES = 24;
constexpr int HOST_FRAMES_WALKED = 400;
constexpr int HOST_LINES = 40;
constexpr uint32_t GUEST_FAULT_ADDRESS = 0x25;
constexpr uint32_t RING_SLOTS = 128;

bool handler_installed;
AddressDescriber address_describer;
ExtraDumpCallback extra_dump_callback;

std::atomic<int> crash_terminal{-1};
char crash_log_path[1100];
char crash_kept_as[1200];
const char* version_line = "Morvane port " MORVANE_VERSION;

// The thread writing the report (0: none yet), and whether it is done.
std::atomic<uint32_t> reporting_thread{0};
std::atomic<bool> report_done{false};
// A fault of another thread waits this long for the report at most: a
// report that hangs must not hold the process for ever.
constexpr int REPORT_WAIT_MS = 120000;

// The report kept for good beside its dump: the log it also ends goes to
// the previous log at the next start and is replaced at the one after.
// Static: the handler's stack is small.
HostReplacement report_copy;

void write_text(int fd, const char* text) {
    size_t size = std::strlen(text);
    while (size > 0) {
        const ssize_t n = write(fd, text, size);
        if (n <= 0) return;
        text += n;
        size -= static_cast<size_t>(n);
    }
}

// What stopped a file's writes, after "at ": above all the file size
// limit, which a player may not know was set.
const char* write_stop(int error) {
    static char limit[96];
    unsigned long long bytes = 0;
    if (error != EFBIG || !host_file_size_limit(&bytes)) return "a failed write";
    crash_format(limit, sizeof limit, "the file size limit (ulimit -f) of %llu bytes", bytes);
    return limit;
}

// Without it a player whose log is a file sees the game vanish with nothing
// said. Plain writes of fixed text: the handler may not allocate. `report`
// and `dump` are the files kept in the working folder, or null;
// `log_error` and `dump_error` the errno that stopped the log's lines or
// the dump's writes, or 0.
void tell_terminal_of_crash(const char* kind, const char* report, const char* dump, int log_error, int dump_error) {
    const int terminal = crash_terminal.load();
    if (terminal < 0) return;
    static char folder[1100];
    const ssize_t n = readlink("/proc/self/cwd", folder, sizeof folder - 2);
    if (n > 0 && folder[0] == '/') {
        folder[n] = folder[n - 1] == '/' ? '\0' : '/';
        folder[n + 1] = '\0';
    } else {
        folder[0] = '\0';
    }
    write_text(terminal, "[*] the program crashed (");
    write_text(terminal, kind);
    const char* const log = crash_log_path;
    if (report && log_error)
        for (const char* part : {"); the report is kept as ", static_cast<const char*>(folder), report,
                                 ", and the log ", log, " lost its end at ", write_stop(log_error)})
            write_text(terminal, part);
    else if (report)
        for (const char* part : {"); the report is kept as ", static_cast<const char*>(folder), report,
                                 " and is at the end of the log ", log})
            write_text(terminal, part);
    else if (log_error)
        for (const char* part : {"); the report is not kept whole: the log ", log, " lost its end at ",
                                 write_stop(log_error), static_cast<const char*>(crash_kept_as)})
            write_text(terminal, part);
    else
        for (const char* part : {"); the report is at the end of the log ", log, static_cast<const char*>(crash_kept_as)})
            write_text(terminal, part);
    if (dump_error) {
        for (const char* part : {"; the dump was given up at ", write_stop(dump_error)}) write_text(terminal, part);
        if (!dump_is_mini()) write_text(terminal, "; TS_DUMP=mini writes a smaller one");
    }
    if (report) {
        for (const char* part : {"; to report the crash, attach ", static_cast<const char*>(folder), report})
            write_text(terminal, part);
        if (dump)
            for (const char* part : {", the dump ", static_cast<const char*>(folder), dump}) write_text(terminal, part);
        write_text(terminal, " and the log");
    } else {
        write_text(terminal, "; to report the crash, attach that log");
        if (dump)
            for (const char* part : {" and the dump ", static_cast<const char*>(folder), dump}) write_text(terminal, part);
    }
    write_text(terminal, " (see \"What to attach to a report\" in the README)\n");
}

// Waits, on the thread of a later fault, for the report to be kept.
void await_report() {
    const timespec step{0, 10 * 1000 * 1000};
    for (int waited = 0; !report_done.load() && waited < REPORT_WAIT_MS; waited += 10) nanosleep(&step, nullptr);
}

// Whether nothing at all has the name: a link or anything else planted
// there keeps the number from being used.
bool name_free(const char* name) {
    struct stat st;
    return lstat(name, &st) != 0 && errno == ENOENT;
}

const char* fault_kind_name(uint32_t code) {
    switch (code) {
        case FAULT_ACCESS_VIOLATION: return "access violation";
        case FAULT_IN_PAGE_ERROR: return "in-page error";
        case FAULT_ILLEGAL_INSTRUCTION: return "illegal instruction";
        case FAULT_INTEGER_DIVIDE_BY_ZERO: return "integer divide by zero";
        case FAULT_STACK_OVERFLOW: return "stack overflow";
        default: return nullptr;
    }
}

void print_crash_header(const HostFault& fault, const char* kind) {
    crash_print("\n=== recomp: CRASH (%s) ===\n", kind);
    crash_print("  host address: %p (exe+0x%llx)\n", reinterpret_cast<void*>(fault.host_pc),
                static_cast<unsigned long long>(fault.host_pc - host_module_base()));
    if (fault.code != FAULT_ACCESS_VIOLATION || !fault.has_access) return;
    const uint64_t diff = static_cast<uint64_t>(fault.access_address - ARENA_HOST_ADDRESS);
    const uint32_t va = static_cast<uint32_t>(diff);
    crash_print("  bad %s of %p (guest VA %08X) %s\n", fault.is_write ? "write" : "read",
                reinterpret_cast<void*>(fault.access_address), va,
                diff <= 0xFFFFFFFFu ? describe_address_via_callback(va) : "outside arena");
}

bool starts_with(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

uint32_t hex_after(const char* text) {
    uint32_t v = 0;
    for (; *text; ++text) {
        const char c = *text;
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) break;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    return v;
}

void dump_host_stack(const HostFault& fault) {
    uintptr_t frames[HOST_FRAMES_WALKED];
    const int n = host_stack_walk(fault, frames, HOST_FRAMES_WALKED);
    if (n == 0) {
        crash_print("  (dbghelp unavailable: no host stack)\n");
        return;
    }
    crash_print("  host stack (lifted functions; innermost first):\n");
    char last[256] = "";
    int printed = 0, same = 0;
    for (int i = 0; i < n && printed < HOST_LINES; ++i) {
        if (frames[i] == 0) break;  // the outermost frame has no caller
        // A return address points behind its call.
        const uintptr_t pc = frames[i] - (i > 0 ? 1 : 0);
        char name[256];
        uint64_t displacement = 0;
        host_symbol_name(pc, name, sizeof name, &displacement);
        char line[512];
        const uint32_t guest_va = starts_with(name, "sub_") ? hex_after(name + 4) : 0;
        if (guest_va) crash_format(line, sizeof line, "%s %s  at %s", name, describe_code_address(guest_va), "");
        else crash_format(line, sizeof line, "%s+0x%llx", name, static_cast<unsigned long long>(displacement));
        if (std::strncmp(line, last, sizeof last - 1) == 0) {
            ++same;
            continue;
        }
        if (same) crash_print("      (same frame x%d more)\n", same);
        same = 0;
        crash_print("    %s\n", line);
        ++printed;
        crash_format(last, sizeof last, "%s", line);
        if (std::strcmp(name, "main") == 0) break;
    }
    if (same) crash_print("      (same frame x%d more)\n", same);
}

void print_register(const char* name, uint32_t v) {
    char line[256];
    size_t k = crash_format(line, sizeof line, "  %s=%08X", name, v);
    const char* code = in_guest_image(v) ? describe_code_address(v) : "";
    const char* text = *code ? code : describe_address_via_callback(v);
    if (*text) k += crash_format(line + k, sizeof line - k, "  %s", text);
    if (v > 0xFFFF && guest_range_committed(v, 16))
        k += crash_format(line + k, sizeof line - k, "  -> %08X %08X %08X %08X", read_u32(v), read_u32(v + 4),
                          read_u32(v + 8), read_u32(v + 12));
    crash_print("%s\n", line);
}

void print_guest_stack(uint32_t esp) {
    crash_print("  guest stack return addresses (from esp=%08X):\n", esp);
    int lines = 0;
    for (uint32_t a = esp & ~3u;
         lines < STACK_LINES && a <= MAIN_STACK_TOP_LAST && uint64_t{a} < uint64_t{esp} + STACK_SCAN_BYTES &&
         guest_range_committed(a, 4);
         a += 4) {
        const uint32_t v = read_u32(a);
        uint32_t target = 0;
        if (!is_return_address(v, &target)) continue;
        char line[256];
        size_t k = crash_format(line, sizeof line, "    [esp+%04X] %08X %-36s", a - esp, v, describe_code_address(v));
        if (target) k += crash_format(line + k, sizeof line - k, " call %08X %s", target, describe_code_address(target));
        crash_print("%s\n", line);
        ++lines;
    }
    if (lines == 0) crash_print("    (none)\n");
}

struct RingEntry {
    uint32_t target, source, repeats;
};

bool same_call(const RingEntry& a, const RingEntry& b) { return a.target == b.target && a.source == b.source; }

void print_indirect_calls() {
    crash_print("  recent indirect calls (oldest first):\n");
    RingEntry list[RING_SLOTS];
    uint32_t n = 0;
    const uint32_t index = indirect_call_ring.index.load(std::memory_order_relaxed);
    for (uint32_t j = 0; j < RING_SLOTS; ++j) {
        const uint32_t slot = (index + j) % RING_SLOTS;
        const uint32_t t = indirect_call_ring.targets[slot].load(std::memory_order_relaxed);
        if (t == 0) continue;
        const RingEntry e{t, indirect_call_ring.sources[slot].load(std::memory_order_relaxed), 0};
        if (n && same_call(list[n - 1], e)) ++list[n - 1].repeats;
        else list[n++] = e;
    }
    // A B A B ... folds into one A and one B.
    uint32_t w = 0;
    for (uint32_t r = 0; r < n;) {
        if (w >= 2 && r + 1 < n && same_call(list[r], list[w - 2]) && same_call(list[r + 1], list[w - 1])) {
            list[w - 2].repeats += list[r].repeats + 1;
            list[w - 1].repeats += list[r + 1].repeats + 1;
            r += 2;
        } else {
            list[w++] = list[r++];
        }
    }
    n = w;
    for (uint32_t i = n > RING_LINES ? n - RING_LINES : 0; i < n; ++i) {
        char line[256];
        size_t k = crash_format(line, sizeof line, "    %08X %-32s <- %08X %s", list[i].target,
                                describe_code_address(list[i].target), list[i].source,
                                describe_code_address(list[i].source));
        if (list[i].repeats) k += crash_format(line + k, sizeof line - k, "  (x%u)", list[i].repeats + 1);
        crash_print("%s\n", line);
    }
    if (n == 0) crash_print("    (none)\n");
    crash_print("  total indirect calls: %u\n", indirect_call_ring.total.load(std::memory_order_relaxed));
}

}  // namespace

void install_crash_handler() {
    set_address_describer(describe_guest_address);
    if (handler_installed) return;
    handler_installed = true;
    fault_platform_install(report_fault);
}

void crash_handler_thread_init() { fault_platform_thread_init(); }

void crash_report_prepare() {
    note_dump_setting();
    load_symbol_file();
    uint32_t start, end;
    guest_code_section(&start, &end);
}

void set_address_describer(AddressDescriber describer) { address_describer = describer; }
void set_extra_dump_callback(ExtraDumpCallback callback) { extra_dump_callback = callback; }

const char* describe_address_via_callback(uint32_t va) {
    const char* text = address_describer ? address_describer(va) : nullptr;
    return text ? text : "";
}

bool is_return_address(uint32_t v, uint32_t* target) {
    *target = 0;
    if (!in_guest_image(v) || v < FIRST_CODE_ADDRESS) return false;
    if (read_u8(v - 5) == 0xE8) {
        *target = v + static_cast<uint32_t>(read_i32(v - 4));
        return in_guest_image(*target);
    }
    for (uint32_t i = 2; i <= 7; ++i)
        if (read_u8(v - i) == 0xFF && ((read_u8(v - i + 1) >> 3) & 7) == 2) return true;
    return false;
}

void dump_guest_state(const char* title) {
    const GuestContext& g = guest();
    crash_print("\n=== recomp: %s ===\n", title ? title : "state");
    crash_print("  current lifted function: sub_%08X %s\n", g.current_va, describe_code_address(g.current_va));
    const struct {
        const char* name;
        uint32_t value;
    } registers[] = {{"eax", g.eax}, {"ecx", g.ecx}, {"edx", g.edx}, {"ebx", g.ebx},
                     {"esp", g.esp}, {"ebp", g.ebp}, {"esi", g.esi}, {"edi", g.edi}};
    for (const auto& r : registers) print_register(r.name, r.value);
    print_guest_stack(g.esp);
    print_indirect_calls();
    if (extra_dump_callback) extra_dump_callback(title);
}

// Lines still held in stderr's buffer (start-up holds its lines until the
// ready line) go out ahead of the report, without taking the stream's lock.
static void write_held_stderr_lines() {
#if defined(__GLIBC__)
    FILE* stream = stderr;
    if (stream->_IO_write_ptr > stream->_IO_write_base) {
        crash_write_all(2, stream->_IO_write_base, static_cast<size_t>(stream->_IO_write_ptr - stream->_IO_write_base));
        stream->_IO_write_ptr = stream->_IO_write_base;
    }
#endif
}

void set_crash_terminal(int terminal, const char* log_path, const char* previous_path) {
    std::snprintf(crash_log_path, sizeof crash_log_path, "%s", log_path);
    if (previous_path && *previous_path)
        std::snprintf(crash_kept_as, sizeof crash_kept_as, " (the next start keeps that log as %s)", previous_path);
    else
        crash_kept_as[0] = '\0';
    crash_terminal.store(terminal);
}

void set_crash_version_line(const char* line) { version_line = line; }

void crash_file_name(char* out, size_t size, unsigned number, const char* extension) {
    if (number <= 1) crash_format(out, size, "crash-%lu.%s", host_process_id(), extension);
    else crash_format(out, size, "crash-%lu-%u.%s", host_process_id(), number, extension);
}

unsigned crash_free_number() {
    char report[64], dump[64];
    for (unsigned n = 1; n <= CRASH_NAMES; ++n) {
        crash_file_name(report, sizeof report, n, "txt");
        crash_file_name(dump, sizeof dump, n, "dmp");
        if (name_free(report) && name_free(dump)) return n;
    }
    return 0;
}

unsigned crash_keep_new(HostReplacement* r, unsigned number, const char* extension, char* name, size_t size) {
    for (unsigned n = number; n >= 1 && n <= CRASH_NAMES; ++n) {
        crash_file_name(name, size, n, extension);
        const int failure = host_replace_commit_new(r, name);
        if (failure == 0) return n;
        if (failure != EEXIST) break;
    }
    host_replace_abandon(r);
    name[0] = '\0';
    return 0;
}

void report_fault(const HostFault& fault) {
    const char* kind = fault_kind_name(fault.code);
    if (!kind) return;
    const uint32_t self = host_thread_id();
    uint32_t first = 0;
    if (!reporting_thread.compare_exchange_strong(first, self)) {
        // Passed on at once, a fault of another thread would end the process
        // before the report is kept. One inside the report cannot wait for it.
        if (first != self) await_report();
        return;
    }
    // A closed terminal (SIGHUP) would end the process with the report half
    // written and hidden.
    fault_hold_ending_signals();
    // So would a file size limit the dump or the log meets (SIGXFSZ).
    fault_hold_file_size_signal();
    write_held_stderr_lines();
    crash_log_watch();
    // Nothing is loaded from here on: the handler may not allocate.
    symbols_forbid_loading(true);
    // An earlier crash under the same process id (always so where the game
    // has a process namespace of its own) keeps its files: this one takes
    // the next number both of whose names are free.
    const unsigned number = crash_free_number();
    // Every line goes to the report's own file as well, put in place whole
    // once the dump's line is in it.
    char name[64];
    crash_file_name(name, sizeof name, number, "txt");
    const bool copying = number && host_replace_begin(&report_copy, name, 0644) == 0;
    crash_print("\n");
    if (copying) crash_print_also_to(report_copy.fd);
    // The build, which the log that also names it loses two starts later.
    crash_print("%s\n", version_line);
    print_crash_header(fault, kind);
    if (fault.code != FAULT_STACK_OVERFLOW) dump_host_stack(fault);
    dump_guest_state("state at fault");
    char dump[64] = "";
    int dump_error = 0;
    const unsigned dump_number = number ? write_minidump(fault, number, dump, sizeof dump, &dump_error) : 0;
    bool kept = false;
    if (copying) {
        crash_print_also_to(-1);
        if (crash_copy_failed())
            host_replace_abandon(&report_copy);
        else
            kept = crash_keep_new(&report_copy, dump_number ? dump_number : number, "txt", name, sizeof name) != 0;
    }
    tell_terminal_of_crash(kind, kept ? name : nullptr, dump[0] ? dump : nullptr, crash_log_error(), dump_error);
    fault_release_file_size_signal();
    report_done.store(true);
    fault_release_ending_signals();
}

void crash_fault_on_purpose() {
    auto* p = reinterpret_cast<volatile uint8_t*>(ARENA_HOST_ADDRESS + GUEST_FAULT_ADDRESS);
    *p = 0;
    std::abort();  // unreachable: the arena never commits that page
}
