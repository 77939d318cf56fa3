#include "runtime/startup/image_loader.h"

#include <SDL3/SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files/guest_files.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/cpu/guest_context.h"
#include "runtime/cpu/lifted.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/memory/guest_vm.h"
#include "runtime/startup/fatal.h"

namespace {

constexpr const char* DISC_EXECUTABLE = "GDIMORVA.EXE";
// The image must end below the guest's VirtualAlloc window.
constexpr uint64_t IMAGE_SPAN_LIMIT = 0x1000000 - IMAGE_BASE;

uint16_t file_u16(const uint8_t* file, uint64_t offset) {
    uint16_t v;
    std::memcpy(&v, file + offset, 2);
    return v;
}

uint32_t file_u32(const uint8_t* file, uint64_t offset) {
    uint32_t v;
    std::memcpy(&v, file + offset, 4);
    return v;
}

}  // namespace

uint8_t* read_guest_executable(const char* path, uint64_t* size) {
    if (!path) {
        uint8_t* data = read_entire_disc_file(1, DISC_EXECUTABLE, size);
        if (!data) report_fatal("FATAL: cannot read %s from disc 1; see \"Telling whether a disc is the one it takes\" in the "
                                "README\n",
                                DISC_EXECUTABLE);
        return data;
    }
    // Not blocking on the open: a named pipe or a device given as the
    // executable must not hold start-up; only a regular file is read.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const char* why = fd < 0 ? std::strerror(errno) : S_ISDIR(st.st_mode) ? "it is a folder" : "not a regular file";
        report_fatal("FATAL: cannot open %s: %s\n", path, why);
        if (fd >= 0) close(fd);
        return nullptr;
    }
    const uint64_t n = static_cast<uint64_t>(st.st_size);
    uint8_t* data = static_cast<uint8_t*>(std::malloc(n > 0 ? static_cast<size_t>(n) : 1));
    uint64_t got = 0;
    while (data && got < n) {
        const ssize_t r = pread(fd, data + got, static_cast<size_t>(n - got), static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<uint64_t>(r);
    }
    close(fd);
    if (data && got < n) {
        std::free(data);
        data = nullptr;
    }
    if (data) *size = n;
    return data;
}

int load_guest_image(const char* path) {
    uint64_t size = 0;
    uint8_t* file = read_guest_executable(path, &size);
    if (!file) return 0;

    // Only what the loader reads is checked: the headers and the section
    // table must lie inside the file, and the image below the VirtualAlloc
    // window. The signatures and the machine are not examined.
    bool ok = static_cast<int32_t>(size) >= 64;
    uint32_t e_lfanew = 0, sections = 0, optional_size = 0, header_size = 0;
    uint64_t table = 0, span = 0;
    if (ok) {
        e_lfanew = file_u32(file, 0x3C);
        ok = e_lfanew <= size - 64 && uint64_t{e_lfanew} + 0x58 <= size;
    }
    if (ok) {
        sections = file_u16(file, e_lfanew + 6);
        optional_size = file_u16(file, e_lfanew + 0x14);
        header_size = file_u32(file, e_lfanew + 0x54);
        table = uint64_t{e_lfanew} + 24 + optional_size;
        ok = table + 40ull * sections <= size;
    }
    if (ok) {
        for (uint32_t i = 0; i < sections; ++i) {
            const uint64_t s = table + 40ull * i;
            const uint32_t vsize = file_u32(file, s + 8), vaddr = file_u32(file, s + 12), raw = file_u32(file, s + 16);
            const uint64_t end = uint64_t{vaddr} + (vsize ? vsize : raw);
            if (end > span) span = end;
        }
        span = (span + GUEST_PAGE - 1) & ~uint64_t{GUEST_PAGE - 1};
        // The headers that start-up reads back must lie inside the image.
        ok = span <= IMAGE_SPAN_LIMIT && uint64_t{e_lfanew} + 0x58 <= span;
    }
    if (!ok) {
        if (path) {
            report_fatal("FATAL: %s is not a Windows executable\n", path);
        } else {
            // The disc passed its checks, so its copy of the executable is
            // what is damaged: the player makes the image again.
            const char* disc1 = SDL_getenv("TS_DISC1");
            report_fatal("FATAL: %s on disc 1 (%s) is not a Windows executable: the image is damaged or holds "
                         "another program; make disc 1's image again (see \"Turning the discs into files\" in the "
                         "README)\n",
                         DISC_EXECUTABLE, disc1 ? disc1 : "");
        }
        std::free(file);
        return 0;
    }

    set_guest_image_span(static_cast<uint32_t>(span));
    vm_commit_logged(IMAGE_BASE, static_cast<uint32_t>(span));
    uint64_t header_copy = header_size < size ? header_size : size;
    if (header_copy > span) header_copy = span;
    std::memcpy(guest_ptr(IMAGE_BASE), file, header_copy);
    for (uint32_t i = 0; i < sections; ++i) {
        const uint64_t s = table + 40ull * i;
        const uint32_t vsize = file_u32(file, s + 8), vaddr = file_u32(file, s + 12);
        const uint32_t raw = file_u32(file, s + 16), pointer = file_u32(file, s + 20);
        if (pointer == 0 || raw == 0) continue;
        uint64_t n = (vsize != 0 && vsize < raw) ? vsize : raw;
        if (pointer >= size) continue;  // nothing of the section is in the file
        if (pointer + n > size) n = size - pointer;
        std::memcpy(guest_ptr(IMAGE_BASE + vaddr), file + pointer, n);
    }
    std::free(file);
    std::fprintf(stderr, "[*] image: %u sections, span 0x%X at guest 0x%08X\n", sections,
                 static_cast<uint32_t>(span), IMAGE_BASE);
    return 1;
}

void init_main_thread() {
    vm_commit_logged(MAIN_TEB, GUEST_PAGE);
    vm_commit_logged(MAIN_STACK_BASE, MAIN_STACK_SIZE);
    init_guest_thread_state(MAIN_TEB, MAIN_STACK_BASE, MAIN_STACK_SIZE);
}

int init_arena_and_image(const char* path) {
    uint8_t* base = vm_log_reserve(ARENA_SIZE);
    if (!base) {
        report_fatal("FATAL: cannot reserve %u MB arena\n", ARENA_MB);
        return 0;
    }
    std::fprintf(stderr, "[*] arena: %u MB reserved at host %p\n", ARENA_MB, static_cast<void*>(base));
    if (!load_guest_image(path)) return 0;
    // A call through a slot then hands the slot's own address to the bridge lookup.
    // Slots outside a (synthetic) image that does not reach them are skipped.
    for (const BridgeRow& row : bridge_table)
        if (row.slot + 4 <= IMAGE_BASE + guest_image_span()) write_u32(row.slot, row.slot);
    init_main_thread();
    std::fprintf(stderr, "[*] %u lifted functions, %u import bridges, esp=%08X\n", lifted_table_count(),
                 BRIDGE_COUNT, guest().esp);
    return 1;
}
