// POSIX fault handling: signal handlers on a per-thread alternate stack, the
// stack walk through the compiler's unwinder, and host function names from
// the program's own ELF symbol table, read once at install.
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/crash_format.h"
#include "runtime/fault_handler.h"

namespace {

// The signal handler and the fault_handler it calls run on this stack, with the 4 KiB address
// buffer of host_stack_walk (512 entries of 8 bytes) on it too, so it must stay large enough for
// them all.
constexpr size_t ALT_STACK_SIZE = 256 * 1024;
// A fault this close below the lowest usable stack address is an overflow:
// the guard gap below the main stack is 1 MiB, a thread's guard a few pages.
constexpr uintptr_t OVERFLOW_REACH = 1024 * 1024 + 64 * 1024;
constexpr uintptr_t OVERFLOW_SLACK = 4096;
constexpr int HANDLED_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
// Sizes previous, which is indexed by signal number, so each entry of HANDLED_SIGNALS must stay
// below it.
constexpr int MAX_SIGNAL = 32;
constexpr int MAX_MODULES = 64;
constexpr int UNWIND_FRAMES = 512;

HostFaultHandler fault_handler;
struct sigaction previous[MAX_SIGNAL];
uintptr_t exe_base;
uint32_t processors;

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
    // Turns the alternate stack off before unmapping it, so that no signal can be delivered onto
    // memory that is gone. It can still read thread_stack here because that object has no
    // destructor of its own.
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

// Host function names of the program, sorted by address.
struct HostSymbol {
    uintptr_t address;
    uintptr_t size;
    uint32_t name;  // offset into host_names
};
HostSymbol* host_symbols;
size_t host_symbol_count;
char* host_names;

struct Module {
    uintptr_t start, end;
    char name[64];
};
Module modules[MAX_MODULES];
int module_count;

// Appends n bytes and a terminating NUL, doubling the blob from 1 MiB as needed. If memory runs
// out, *used stays as it was, which is how load_host_symbols notices the failure. Growth may move
// the blob, so symbols keep offsets into it, not pointers.
void append_name(char** blob, size_t* used, size_t* capacity, const char* text, size_t n) {
    if (*used + n + 1 > *capacity) {
        size_t grown = *capacity ? *capacity * 2 : 1 << 20;
        while (*used + n + 1 > grown) grown *= 2;
        char* bigger = static_cast<char*>(std::realloc(*blob, grown));
        if (!bigger) return;
        *blob = bigger;
        *capacity = grown;
    }
    std::memcpy(*blob + *used, text, n);
    (*blob)[*used + n] = '\0';
    *used += n + 1;
}

// "ns::f(int, char)" -> "ns::f": reports name functions without parameters.
size_t without_parameters(const char* name) {
    // Finds the last ')' and walks back to the '(' that balances it, so nested parentheses and a
    // trailing "const" go too. For "ns::f(int, char)" the ')' is at 15 and its '(' at 5, giving
    // length 5. A name without ')' is kept whole, as is one whose group starts at 0, which would
    // leave nothing.
    size_t n = std::strlen(name);
    size_t end = n;
    while (end > 0 && name[end - 1] != ')') --end;
    if (end == 0) return n;
    int depth = 0;
    for (size_t i = end; i-- > 0;) {
        if (name[i] == ')') ++depth;
        if (name[i] == '(' && --depth == 0) return i > 0 ? i : n;
    }
    return n;
}

// Fills host_symbols and host_names. Each early return leaves the symbol list empty, and
// host_symbol_name then answers with module names instead. It allocates and demangles, so it
// belongs at install and not in a signal handler.
void load_host_symbols() {
    const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(sizeof(Elf64_Ehdr))) {
        close(fd);
        return;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED) return;
    const auto* file = static_cast<const uint8_t*>(map);
    const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(file);
    const bool elf64 = std::memcmp(eh->e_ident, ELFMAG, SELFMAG) == 0 && eh->e_ident[EI_CLASS] == ELFCLASS64;
    if (!elf64 || eh->e_shoff + uint64_t{eh->e_shnum} * sizeof(Elf64_Shdr) > size) {
        munmap(map, size);
        return;
    }
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(file + eh->e_shoff);
    const Elf64_Shdr* table = nullptr;
    // The full symbol table is preferred; the dynamic one, which a stripped program still has, is
    // looked for only if the first pass finds nothing.
    for (int pass = 0; pass < 2 && !table; ++pass)
        for (unsigned i = 0; i < eh->e_shnum; ++i)
            if (sections[i].sh_type == (pass == 0 ? SHT_SYMTAB : SHT_DYNSYM)) table = &sections[i];
    if (!table || table->sh_link >= eh->e_shnum || table->sh_offset + table->sh_size > size) {
        munmap(map, size);
        return;
    }
    const Elf64_Shdr& strings = sections[table->sh_link];
    const auto* syms = reinterpret_cast<const Elf64_Sym*>(file + table->sh_offset);
    const size_t n = table->sh_size / sizeof(Elf64_Sym);
    // Symbol values are link-time addresses; a position-independent program
    // is loaded at a bias.
    const uintptr_t bias = _r_debug.r_map ? _r_debug.r_map->l_addr : 0;
    host_symbols = static_cast<HostSymbol*>(std::malloc((n ? n : 1) * sizeof(HostSymbol)));
    size_t used = 0, capacity = 0;
    size_t k = 0;
    for (size_t i = 0; host_symbols && i < n; ++i) {
        const Elf64_Sym& s = syms[i];
        const int type = ELF64_ST_TYPE(s.st_info);
        // Undefined entries are imports whose code lies in another module, so they have no address
        // here to match.
        if ((type != STT_FUNC && type != STT_GNU_IFUNC) || s.st_value == 0 || s.st_shndx == SHN_UNDEF) continue;
        if (s.st_name >= strings.sh_size || strings.sh_offset + strings.sh_size > size) continue;
        const char* mangled = reinterpret_cast<const char*>(file + strings.sh_offset + s.st_name);
        int status = 0;
        char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
        // Names that do not demangle, such as those of C functions, are stored as they stand.
        const char* text = status == 0 && plain ? plain : mangled;
        const size_t before = used;
        append_name(&host_names, &used, &capacity, text, without_parameters(text));
        std::free(plain);
        // Nothing was appended, so memory ran out; the symbols gathered so far stay usable.
        if (used == before) break;
        // With a bias of 0x555555554000, a symbol value of 0x1139 becomes 0x555555555139, directly
        // comparable with a program counter.
        host_symbols[k++] = {bias + s.st_value, s.st_size, static_cast<uint32_t>(before)};
    }
    host_symbol_count = k;
    // host_symbol_name searches by halving and depends on this order.
    std::sort(host_symbols, host_symbols + k,
              [](const HostSymbol& a, const HostSymbol& b) { return a.address < b.address; });
    munmap(map, size);
}

// Called by dl_iterate_phdr for each loaded object; a nonzero result ends the iteration, here once
// the table is full. The range runs from the lowest to the highest loaded segment, and an object
// without such segments is skipped. Modules loaded after install are not in the table.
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
    Module& m = modules[module_count++];
    m.start = lo, m.end = hi;
    // The main program is listed with an empty name.
    const char* name = info->dlpi_name && *info->dlpi_name ? info->dlpi_name : "exe";
    const char* leaf = std::strrchr(name, '/');
    crash_format(m.name, sizeof m.name, "%s", leaf ? leaf + 1 : name);
    return 0;
}

// Linux gives signals from kill, tgkill or sigqueue a code of zero or less, and faults raised by
// the processor a positive one.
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
    // Only a sent signal can be ignored. A real fault would repeat its instruction forever, so it
    // goes on to the default action.
    if (old.sa_handler == SIG_IGN && software_sent(info)) return;
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    // A fault runs its instruction again and ends the process; a signal sent
    // by software is sent again.
    if (software_sent(info)) raise(sig);
}

// Maps a signal to a fault code. Zero means no report: on_fault_signal then goes straight to
// pass_on, as it does for sent signals and for arithmetic faults other than integer division by
// zero.
uint32_t classify(int sig, const siginfo_t* info, const ucontext_t* uc) {
    if (software_sent(info)) return 0;
    switch (sig) {
        case SIGSEGV: {
            const uintptr_t a = reinterpret_cast<uintptr_t>(info->si_addr);
            const uintptr_t sp = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
            const uintptr_t low = thread_stack.lowest;
            // With low at 0x10000000, addresses from 0x0FEF0000 to 0x10000FFF count as overflow:
            // REACH (0x110000) below and one page of slack above. If the bounds are unknown, low
            // is 0 and the fault is reported as an access violation.
            const bool near = low && a < low + OVERFLOW_SLACK && a + OVERFLOW_REACH >= low;
            // A large frame can touch an address far from the stack's end, so the stack pointer is
            // tested against the same window.
            const bool sp_gone = low && sp < low + OVERFLOW_SLACK && sp + OVERFLOW_REACH >= low;
            return near || sp_gone ? FAULT_STACK_OVERFLOW : FAULT_ACCESS_VIOLATION;
        }
        case SIGBUS: return FAULT_IN_PAGE_ERROR;
        case SIGILL: return FAULT_ILLEGAL_INSTRUCTION;
        case SIGFPE: return info->si_code == FPE_INTDIV ? FAULT_INTEGER_DIVIDE_BY_ZERO : 0;
        default: return 0;
    }
}

void on_fault_signal(int sig, siginfo_t* info, void* context) {
    const int saved_errno = errno;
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

// Stores one address per frame and ends the walk when the buffer is full, so deeper frames are
// dropped.
_Unwind_Reason_Code walk_one(_Unwind_Context* ctx, void* arg) {
    auto* w = static_cast<WalkState*>(arg);
    int before = 0;
    const uintptr_t ip = _Unwind_GetIPInfo(ctx, &before);
    if (w->count >= w->max) return _URC_END_OF_STACK;
    w->frames[w->count++] = ip;
    return _URC_NO_REASON;
}

// Makes a short walk at install so that whatever the unwinder sets up on first use is done before
// a fault needs it.
void prime_unwinder() {
    uintptr_t frames[4];
    WalkState w{frames, 0, 4};
    _Unwind_Backtrace(walk_one, &w);
}

}  // namespace

// Everything the handler reads is prepared before the signals are hooked. Run it once: previous
// must hold the handlers from before ours, and a second run would store on_fault_signal there,
// making pass_on call it again without end.
void fault_platform_install(HostFaultHandler handler) {
    fault_handler = handler;
    const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    processors = cpus > 0 ? static_cast<uint32_t>(cpus) : 1;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&fault_platform_install), &info))
        exe_base = reinterpret_cast<uintptr_t>(info.dli_fbase);
    load_host_symbols();
    module_count = 0;
    dl_iterate_phdr(note_module, nullptr);
    prime_unwinder();
    fault_platform_thread_init();
    for (int sig : HANDLED_SIGNALS) {
        struct sigaction sa{};
        sa.sa_sigaction = on_fault_signal;
        // SA_ONSTACK lets the handler run when the normal stack is exhausted. SA_NODEFER leaves
        // the signal unblocked, so the raise in pass_on takes effect at once.
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, &previous[sig]);
    }
}

// Each thread must call this for itself, since the bounds and the alternate stack are per thread;
// without it an overflow leaves the handler no stack to run on. Repeated calls keep an alternate
// stack already installed. Failures are silent, and the next call tries again.
void fault_platform_thread_init() {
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
    void* alt = mmap(nullptr, ALT_STACK_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (alt == MAP_FAILED) return;
    stack_t ss{};
    ss.ss_sp = alt;
    ss.ss_size = ALT_STACK_SIZE;
    if (sigaltstack(&ss, nullptr) != 0) {
        munmap(alt, ALT_STACK_SIZE);
        return;
    }
    thread_stack.alt = alt;
    (void)&alt_stack_owner;  // registers the release at thread end
}

// Must run inside the handler for this fault, because it unwinds from its own frame through the
// signal frame to the interrupted code. Returns the number of addresses stored, at most
// max_frames.
int host_stack_walk(const HostFault& fault, uintptr_t* frames, int max_frames) {
    uintptr_t raw[UNWIND_FRAMES];
    WalkState w{raw, 0, UNWIND_FRAMES};
    _Unwind_Backtrace(walk_one, &w);
    // The walk starts inside the handler; the report starts at the fault.
    int first = 0;
    // The interrupted frame carries exactly host_pc. If the walk does not reach it, first stays 0
    // and the handler's own frames are included.
    for (int i = 0; i < w.count; ++i)
        if (raw[i] == fault.host_pc) {
            first = i;
            break;
        }
    int n = 0;
    for (int i = first; i < w.count && n < max_frames; ++i) frames[n++] = raw[i];
    return n;
}

// Returns true only for a function name. Otherwise it gives the module's name and the offset from
// its start, or "?" with displacement 0.
bool host_symbol_name(uintptr_t pc, char* name, size_t n, uint64_t* displacement) {
    *displacement = 0;
    size_t lo = 0, hi = host_symbol_count;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (host_symbols[mid].address <= pc) lo = mid + 1;
        else hi = mid;
    }
    // lo is now the first symbol above pc, so the candidate is the one before it. For a symbol at
    // 0x1000 of size 0x20, pc 0x1018 gives displacement 0x18, while 0x1030 falls through to the
    // modules. A symbol of size 0 matches only its exact address.
    if (lo > 0) {
        const HostSymbol& s = host_symbols[lo - 1];
        if (pc < s.address + (s.size ? s.size : 1)) {
            crash_format(name, n, "%s", host_names + s.name);
            *displacement = pc - s.address;
            return true;
        }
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
uint32_t host_processor_count() { return processors; }
