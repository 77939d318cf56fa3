// POSIX fault handling: signal handlers on a per-thread alternate stack, the
// stack walk through the compiler's unwinder, and host function names from
// the program's own ELF symbol table, read once at install and decoded only
// for the frames a report names.
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/crash/crash_format.h"
#include "runtime/crash/fault_handler.h"

namespace {

constexpr size_t ALT_STACK_SIZE = 256 * 1024;
// A fault this close below the lowest usable stack address is an overflow:
// the guard gap below the main stack is 1 MiB, a thread's guard a few pages.
constexpr uintptr_t OVERFLOW_REACH = 1024 * 1024 + 64 * 1024;
constexpr uintptr_t OVERFLOW_SLACK = 4096;
constexpr int HANDLED_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr int ENDING_SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE};
constexpr int MAX_SIGNAL = 32;
constexpr int MAX_MODULES = 64;
constexpr int UNWIND_FRAMES = 512;
constexpr unsigned MAX_SECTIONS = 256;
constexpr uint64_t MAX_SYMBOL_BYTES = 256ull << 20;

HostFaultHandler fault_handler;
struct sigaction previous[MAX_SIGNAL];
uintptr_t exe_base;

// The calling thread's stack bounds and alternate stack. Trivially
// destructible, so that the handler's first touch on any thread allocates
// nothing.
struct ThreadStack {
    uintptr_t lowest;  // lowest usable address of the thread's own stack; 0 = unknown
    void* alt;
};
constinit thread_local ThreadStack thread_stack{};

// Releases the alternate stack when the thread ends.
struct AltStackOwner {
    ~AltStackOwner() {
        if (!thread_stack.alt) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(thread_stack.alt, ALT_STACK_SIZE);
        thread_stack.alt = nullptr;
    }
};
thread_local AltStackOwner alt_stack_owner;
alignas(64) uint8_t main_alt_stack[ALT_STACK_SIZE];

// The program's symbol table and its names, still mangled, mapped once at
// install. A fault searches it for the pc and decodes only the one name it
// finds. The mapping is not populated: its pages come in from the page
// cache only when a fault reads them, which start-up need not wait for.
const Elf64_Sym* host_symbols;
size_t host_symbol_count;
const char* host_names;
size_t host_names_size;
uintptr_t host_symbol_bias;

struct Module {
    uintptr_t start, end;
    char name[64];
};
Module modules[MAX_MODULES];
int module_count;

bool read_exactly(int fd, void* out, size_t n, uint64_t offset) {
    auto* at = static_cast<uint8_t*>(out);
    while (n > 0) {
        const ssize_t got = pread(fd, at, n, static_cast<off_t>(offset));
        if (got <= 0) {
            if (got < 0 && errno == EINTR) continue;
            return false;
        }
        at += got, n -= static_cast<size_t>(got), offset += static_cast<uint64_t>(got);
    }
    return true;
}

// True when the loaded program's first n bytes hold its build ID note.
bool loaded_build_id_within(size_t n) {
    const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(exe_base);
    if (eh->e_phoff + eh->e_phnum * sizeof(Elf64_Phdr) > n) return false;
    const auto* ph = reinterpret_cast<const Elf64_Phdr*>(exe_base + eh->e_phoff);
    bool loaded = false;  // the first n bytes of the file are mapped
    for (unsigned i = 0; i < eh->e_phnum; ++i)
        if (ph[i].p_type == PT_LOAD && ph[i].p_offset == 0 && ph[i].p_vaddr == 0 && ph[i].p_filesz >= n) loaded = true;
    if (!loaded) return false;
    for (unsigned i = 0; i < eh->e_phnum; ++i) {
        if (ph[i].p_type != PT_NOTE || ph[i].p_offset + ph[i].p_filesz > n) continue;
        const uint64_t align = ph[i].p_align >= 8 ? 8 : 4;
        uint64_t at = ph[i].p_offset;
        const uint64_t end = at + ph[i].p_filesz;
        while (at + sizeof(Elf64_Nhdr) <= end) {
            const auto* note = reinterpret_cast<const Elf64_Nhdr*>(exe_base + at);
            if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && note->n_descsz > 0 &&
                std::memcmp(note + 1, "GNU", 4) == 0)
                return true;
            at += sizeof(Elf64_Nhdr) + (note->n_namesz + align - 1) / align * align +
                  (note->n_descsz + align - 1) / align * align;
        }
    }
    return false;
}

// The program's own file, its first bytes in `head`: the path it was started
// by when that file is still the one running (its first page, build ID note
// included, equals the loaded one), else the kernel's link to it, which is
// several times slower to open.
int open_own_file(uint8_t* head, size_t head_size, size_t* head_read) {
    *head_read = 0;
    const auto* path = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(exe_base);
    if (path && exe_base && std::memcmp(eh->e_ident, ELFMAG, SELFMAG) == 0 && loaded_build_id_within(head_size)) {
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd >= 0 && read_exactly(fd, head, head_size, 0) &&
            std::memcmp(head, reinterpret_cast<const void*>(exe_base), head_size) == 0) {
            *head_read = head_size;
            return fd;
        }
        if (fd >= 0) close(fd);
    }
    return open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
}

void load_host_symbols() {
    uint8_t head[4096];
    size_t head_read = 0;
    const int fd = open_own_file(head, sizeof head, &head_read);
    if (fd < 0) return;
    Elf64_Ehdr eh{};
    if (head_read >= sizeof eh) std::memcpy(&eh, head, sizeof eh);
    Elf64_Shdr sections[MAX_SECTIONS];
    const bool elf64 = (head_read >= sizeof eh || read_exactly(fd, &eh, sizeof eh, 0)) &&
                       std::memcmp(eh.e_ident, ELFMAG, SELFMAG) == 0 &&
                       eh.e_ident[EI_CLASS] == ELFCLASS64 && eh.e_shentsize == sizeof(Elf64_Shdr) &&
                       eh.e_shnum <= MAX_SECTIONS &&
                       read_exactly(fd, sections, eh.e_shnum * sizeof(Elf64_Shdr), eh.e_shoff);
    const Elf64_Shdr* table = nullptr;
    for (int pass = 0; elf64 && pass < 2 && !table; ++pass)
        for (unsigned i = 0; i < eh.e_shnum; ++i)
            if (sections[i].sh_type == (pass == 0 ? SHT_SYMTAB : SHT_DYNSYM)) table = &sections[i];
    if (!table || table->sh_link >= eh.e_shnum || table->sh_size > MAX_SYMBOL_BYTES ||
        sections[table->sh_link].sh_size > MAX_SYMBOL_BYTES) {
        close(fd);
        return;
    }
    // One read-only mapping over both tables, its pages mapped now, so that
    // neither the start nor a fault copies or allocates anything for them.
    const Elf64_Shdr& strings = sections[table->sh_link];
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    const uint64_t first = std::min(table->sh_offset, strings.sh_offset) / page * page;
    const uint64_t end = std::max(table->sh_offset + table->sh_size, strings.sh_offset + strings.sh_size);
    // The section table was read whole, so a file reaching past it is long
    // enough for tables before it; only otherwise is its size asked.
    const uint64_t read_up_to = eh.e_shoff + eh.e_shnum * sizeof(Elf64_Shdr);
    struct stat st;
    if (strings.sh_size == 0 ||
        (end > read_up_to && (fstat(fd, &st) != 0 || end > static_cast<uint64_t>(st.st_size)))) {
        close(fd);
        return;
    }
    void* map = mmap(nullptr, end - first, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(first));
    if (map != MAP_FAILED) {
        const auto* base = static_cast<const uint8_t*>(map) - first;
        const char* names = reinterpret_cast<const char*>(base + strings.sh_offset);
        if (names[strings.sh_size - 1] == '\0') {
            host_symbols = reinterpret_cast<const Elf64_Sym*>(base + table->sh_offset);
            host_symbol_count = table->sh_size / sizeof(Elf64_Sym);
            host_names = names;
            host_names_size = strings.sh_size;
            // Symbol values are link-time addresses; a position-independent
            // program is loaded at a bias.
            host_symbol_bias = _r_debug.r_map ? _r_debug.r_map->l_addr : 0;
        } else {
            munmap(map, end - first);
        }
    }
    close(fd);
}

// Appends text to a bounded buffer, always terminated.
struct NameOut {
    char* text;
    size_t size, used;
    void put(const char* s, size_t n) {
        for (size_t i = 0; i < n && used + 1 < size; ++i) text[used++] = s[i];
        text[used] = '\0';
    }
};

// One <source-name>: its length in digits, then the identifier.
bool source_name(const char*& p, const char* end, const char** name, size_t* length) {
    size_t n = 0;
    if (p == end || *p < '0' || *p > '9') return false;
    while (p < end && *p >= '0' && *p <= '9') n = n * 10 + static_cast<size_t>(*p++ - '0');
    if (n == 0 || n > static_cast<size_t>(end - p)) return false;
    *name = p, *length = n;
    p += n;
    return true;
}

// The qualified function name of a mangled symbol, without parameters:
// "_Z12sub_0043B31Av" -> "sub_0043B31A" (every lifted function's form),
// "_ZN2ns3fooEi" -> "ns::foo", constructors and destructors, "std::". False
// for what it does not decode (templates, operators, local names).
bool decode_name(const char* p, const char* end, NameOut* out) {
    if (end - p < 3 || p[0] != '_' || p[1] != 'Z') return false;
    p += 2;
    if (*p == 'L') ++p;  // internal linkage
    const char* name = nullptr;
    size_t length = 0;
    auto put_component = [&](const char* text, size_t n) {
        if (out->used) out->put("::", 2);
        if (n >= 10 && std::strncmp(text, "_GLOBAL__N", 10) == 0) out->put("(anonymous namespace)", 21);
        else out->put(text, n);
    };
    if (*p != 'N') {
        if (p + 1 < end && p[0] == 'S' && p[1] == 't') {
            out->put("std", 3);
            p += 2;
        }
        if (!source_name(p, end, &name, &length)) return false;
        put_component(name, length);
        return p == end || *p != 'I';
    }
    ++p;
    while (p < end && (*p == 'r' || *p == 'V' || *p == 'K' || *p == 'R' || *p == 'O')) ++p;
    if (p + 1 < end && p[0] == 'S' && p[1] == 't') {
        out->put("std", 3);
        p += 2;
    }
    while (p < end && *p != 'E') {
        if ((*p == 'C' || *p == 'D') && p + 1 < end && p[1] >= '0' && p[1] <= '3' && name) {
            if (out->used) out->put("::", 2);
            if (*p == 'D') out->put("~", 1);
            out->put(name, length);
            p += 2;
            continue;
        }
        if (!source_name(p, end, &name, &length)) return false;
        put_component(name, length);
    }
    return p < end;
}

int note_module(dl_phdr_info* info, size_t, void*) {
    if (module_count >= MAX_MODULES) return 1;
    uintptr_t lo = UINTPTR_MAX, hi = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& p = info->dlpi_phdr[i];
        if (p.p_type != PT_LOAD) continue;
        lo = std::min<uintptr_t>(lo, info->dlpi_addr + p.p_vaddr);
        hi = std::max<uintptr_t>(hi, info->dlpi_addr + p.p_vaddr + p.p_memsz);
    }
    if (lo >= hi) return 0;
    // The program itself comes first, without a name.
    if (module_count == 0 && !(info->dlpi_name && *info->dlpi_name)) exe_base = lo;
    Module& m = modules[module_count++];
    m.start = lo, m.end = hi;
    const char* name = info->dlpi_name && *info->dlpi_name ? info->dlpi_name : "exe";
    const char* leaf = std::strrchr(name, '/');
    crash_format(m.name, sizeof m.name, "%s", leaf ? leaf + 1 : name);
    return 0;
}

// The main thread's stack, without the read of /proc/self/maps that
// pthread_getattr_np makes for it: the kernel puts the program's file name
// at the very top of that stack, which may grow down by its size limit.
uintptr_t main_stack_lowest() {
    const uintptr_t name = getauxval(AT_EXECFN);
    struct rlimit limit;
    if (!name || getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t top = (name + std::strlen(reinterpret_cast<const char*>(name)) + 1 + sizeof(void*) + page - 1) / page * page;
    const uintptr_t size = static_cast<uintptr_t>(limit.rlim_cur) / page * page;
    return size < top ? top - size : 0;
}

bool software_sent(const siginfo_t* info) { return info->si_code <= 0; }

// Lets the signal take the course it would have had without us.
void pass_on(int sig, siginfo_t* info, void* uc) {
    const struct sigaction& old = previous[sig];
    if ((old.sa_flags & SA_SIGINFO) && old.sa_sigaction) {
        old.sa_sigaction(sig, info, uc);
        return;
    }
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN) {
        old.sa_handler(sig);
        return;
    }
    if (old.sa_handler == SIG_IGN && software_sent(info)) return;
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    // A fault runs its instruction again and ends the process; a signal sent
    // by software is sent again.
    if (software_sent(info)) raise(sig);
}

uint32_t classify(int sig, const siginfo_t* info, const ucontext_t* uc) {
    if (software_sent(info)) return 0;
    switch (sig) {
        case SIGSEGV: {
            const uintptr_t a = reinterpret_cast<uintptr_t>(info->si_addr);
            const uintptr_t sp = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
            const uintptr_t low = thread_stack.lowest;
            const bool near = low && a < low + OVERFLOW_SLACK && a + OVERFLOW_REACH >= low;
            const bool sp_gone = low && sp < low + OVERFLOW_SLACK && sp + OVERFLOW_REACH >= low;
            return near || sp_gone ? FAULT_STACK_OVERFLOW : FAULT_ACCESS_VIOLATION;
        }
        case SIGBUS: return FAULT_IN_PAGE_ERROR;
        case SIGILL: return FAULT_ILLEGAL_INSTRUCTION;
        case SIGFPE: return info->si_code == FPE_INTDIV ? FAULT_INTEGER_DIVIDE_BY_ZERO : 0;
        default: return 0;
    }
}

bool mend_page(int sig, const siginfo_t* info);

void on_fault_signal(int sig, siginfo_t* info, void* context) {
    const int saved_errno = errno;
    if (mend_page(sig, info)) return;
    const auto* uc = static_cast<const ucontext_t*>(context);
    if (const uint32_t code = classify(sig, info, uc)) {
        HostFault f{};
        f.code = code;
        f.host_pc = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
        if (sig == SIGSEGV || sig == SIGBUS) {
            f.has_access = 1;
            // Page-fault error code bit 1: the access was a write.
            f.is_write = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
            f.access_address = reinterpret_cast<uintptr_t>(info->si_addr);
        }
        f.context = context;
        if (fault_handler) fault_handler(f);
    }
    errno = saved_errno;
    pass_on(sig, info, context);
}

struct WalkState {
    uintptr_t* frames;
    int count, max;
};

_Unwind_Reason_Code walk_one(_Unwind_Context* ctx, void* arg) {
    auto* w = static_cast<WalkState*>(arg);
    int before = 0;
    const uintptr_t ip = _Unwind_GetIPInfo(ctx, &before);
    if (w->count >= w->max) return _URC_END_OF_STACK;
    w->frames[w->count++] = ip;
    return _URC_NO_REASON;
}

std::atomic<FaultRecovery> page_recovery;

bool mend_page(int sig, const siginfo_t* info) {
    const FaultRecovery recovery = page_recovery.load(std::memory_order_acquire);
    if (sig != SIGBUS || software_sent(info) || !recovery) return false;
    const int saved_errno = errno;
    const bool mended = recovery(reinterpret_cast<uintptr_t>(info->si_addr));
    errno = saved_errno;
    return mended;
}

struct sigaction held_actions[MAX_SIGNAL];
bool held[MAX_SIGNAL];
std::atomic<int> signal_held_back{0};

void hold_back(int sig) { signal_held_back.store(sig); }

// Puts on_fault_signal in place and keeps the handler it replaces, unless
// that one is already ours (page recovery may have come first): passing a
// fault on to ourselves would never end.
void take_signal(int sig) {
    struct sigaction sa{};
    sa.sa_sigaction = on_fault_signal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    struct sigaction old{};
    sigaction(sig, &sa, &old);
    if (!(old.sa_flags & SA_SIGINFO) || old.sa_sigaction != on_fault_signal) previous[sig] = old;
}

}  // namespace

void fault_set_page_recovery(FaultRecovery recovery) {
    page_recovery.store(recovery, std::memory_order_release);
    take_signal(SIGBUS);
}

namespace {
struct sigaction file_size_action;
}  // namespace

// Ignored, not caught: a signal the writes raise is dropped at once, so
// none is left pending to end the process once the handling is back.
void fault_hold_file_size_signal() {
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &file_size_action);
}

void fault_release_file_size_signal() { sigaction(SIGXFSZ, &file_size_action, nullptr); }

bool host_file_size_limit(unsigned long long* bytes) {
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
    *bytes = static_cast<unsigned long long>(limit.rlim_cur);
    return true;
}

// Sent to the process, such a signal reaches whichever thread does not
// block it, so a mask on the faulting thread alone would not hold it: the
// handling itself is swapped, process-wide, and put back after.
void fault_hold_ending_signals() {
    signal_held_back.store(0);
    for (int sig : ENDING_SIGNALS) {
        struct sigaction wait{};
        wait.sa_handler = hold_back;
        sigfillset(&wait.sa_mask);
        held[sig] = sigaction(sig, &wait, &held_actions[sig]) == 0;
    }
}

void fault_release_ending_signals() {
    for (int sig : ENDING_SIGNALS)
        if (held[sig]) sigaction(sig, &held_actions[sig], nullptr), held[sig] = false;
    // Its own handling now: the default ends the process, ignored it is not.
    if (const int sig = signal_held_back.exchange(0)) raise(sig);
}

void fault_platform_install(HostFaultHandler handler) {
    fault_handler = handler;
    module_count = 0;
    dl_iterate_phdr(note_module, nullptr);
    load_host_symbols();
    // The unwinder needs no first call here: it finds frame data through
    // _dl_find_object, which neither allocates nor takes a lock.
    fault_platform_thread_init();
    for (int sig : HANDLED_SIGNALS) take_signal(sig);
}

void fault_platform_thread_init() {
    const bool main_thread = getpid() == static_cast<pid_t>(syscall(SYS_gettid));
    if (!thread_stack.lowest && main_thread) thread_stack.lowest = main_stack_lowest();
    if (!thread_stack.lowest) {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void* addr = nullptr;
            size_t size = 0;
            if (pthread_attr_getstack(&attr, &addr, &size) == 0) thread_stack.lowest = reinterpret_cast<uintptr_t>(addr);
            pthread_attr_destroy(&attr);
        }
    }
    if (thread_stack.alt) return;
    // The main thread's lasts as long as the process: no mapping, no release.
    void* alt = main_thread ? main_alt_stack
                            : mmap(nullptr, ALT_STACK_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (alt == MAP_FAILED) return;
    stack_t ss{};
    ss.ss_sp = alt;
    ss.ss_size = ALT_STACK_SIZE;
    if (sigaltstack(&ss, nullptr) != 0) {
        if (!main_thread) munmap(alt, ALT_STACK_SIZE);
        return;
    }
    thread_stack.alt = alt;
    if (!main_thread) (void)&alt_stack_owner;  // registers the release at thread end
}

int host_stack_walk(const HostFault& fault, uintptr_t* frames, int max_frames) {
    uintptr_t raw[UNWIND_FRAMES];
    WalkState w{raw, 0, UNWIND_FRAMES};
    _Unwind_Backtrace(walk_one, &w);
    // The walk starts inside the handler; the report starts at the fault.
    int first = 0;
    for (int i = 0; i < w.count; ++i)
        if (raw[i] == fault.host_pc) {
            first = i;
            break;
        }
    int n = 0;
    for (int i = first; i < w.count && n < max_frames; ++i) frames[n++] = raw[i];
    return n;
}

bool host_symbol_name(uintptr_t pc, char* name, size_t n, uint64_t* displacement) {
    *displacement = 0;
    const Elf64_Sym* best = nullptr;
    uintptr_t best_address = 0;
    for (size_t i = 0; i < host_symbol_count; ++i) {
        const Elf64_Sym& s = host_symbols[i];
        const int type = ELF64_ST_TYPE(s.st_info);
        if ((type != STT_FUNC && type != STT_GNU_IFUNC) || s.st_value == 0 || s.st_shndx == SHN_UNDEF) continue;
        const uintptr_t address = host_symbol_bias + s.st_value;
        if (pc < address || pc - address >= (s.st_size ? s.st_size : 1) || s.st_name >= host_names_size) continue;
        if (!best || address > best_address) best = &s, best_address = address;
    }
    if (best) {
        const char* mangled = host_names + best->st_name;
        // A clone's suffix (".cold", ".part.0") names the same function.
        const char* end = mangled;
        while (*end && *end != '.') ++end;
        NameOut out{name, n, 0};
        if (n) name[0] = '\0';
        if (!decode_name(mangled, end, &out)) {
            out.used = 0;
            out.put(mangled, static_cast<size_t>(end - mangled));
        }
        *displacement = pc - best_address;
        return true;
    }
    for (int i = 0; i < module_count; ++i)
        if (pc >= modules[i].start && pc < modules[i].end) {
            crash_format(name, n, "%s", modules[i].name);
            *displacement = pc - modules[i].start;
            return false;
        }
    crash_format(name, n, "?");
    return false;
}

uintptr_t host_module_base() { return exe_base; }
unsigned long host_process_id() { return static_cast<unsigned long>(getpid()); }
uint32_t host_thread_id() { return static_cast<uint32_t>(syscall(SYS_gettid)); }
// Asked only while a report is written: one system call, where sysconf
// would open and parse a file at every start.
uint32_t host_processor_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (syscall(SYS_sched_getaffinity, 0, sizeof set, &set) <= 0) return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? static_cast<uint32_t>(count) : 1;
}
