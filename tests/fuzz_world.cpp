/*
 * Surrounds the lifted file readers with a temporary folder, faked exits and message boxes, and a
 * check for stray writes to guest memory. fuzz_world_init makes the folder and registers the fakes
 * once; fuzz_world_reset then rebuilds guest memory and empties the folder before each input. A
 * target plants files, sets up a FuzzWatch and takes its snapshot, runs the reader through
 * fuzz_call, and checks the watch afterwards. The folder, the list of planted files, the counters
 * and the spare snapshot buffers are shared by the whole process.
 */
#include "tests/fuzz_world.h"

#include <SDL3/SDL.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "platform/files/file_model_internal.h"
#include "platform/files/guest_files.h"
#include "runtime/cpu/bridges.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/cpu/guest_context.h"
#include "runtime/cpu/lifted.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"

namespace {

std::filesystem::path root;
std::vector<std::filesystem::path> planted;
uint32_t exits = 0, boxes = 0;

void remove_root() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

// Unlike the real call this one comes back, so the guest code after it goes on running; a target
// learns of the exit from the counter.
void fake_ExitProcess() {
    ++exits;
    bridge_pop(1);
}
void fake_MessageBoxA() {
    ++boxes;
    // FUZZ_WORLD_VERBOSE=1 shows the game's messages (to see why an input stops).
    if (getenv("FUZZ_WORLD_VERBOSE") != nullptr && bridge_arg(1) != 0)
        std::fprintf(stderr, "[box] %s\n", reinterpret_cast<const char*>(guest_ptr(bridge_arg(1))));
    // MessageBoxA takes four arguments, and 1 is IDOK, so the guest sees the box answered with OK.
    bridge_return(1, 4);
}

// Guest handles of the two fakes, ExitProcess first. They are obtained once and written into the
// import slots again by every reset.
uint32_t fake_handles[2];

// Snapshot buffers kept from one input to the next: megabytes taken anew
// for every input would cost more than the readers.
std::vector<std::vector<uint8_t>> spare_buffers;

}  // namespace

void fuzz_world_init() {
    fuzz_guest_init();
    const char* base = getenv("TMPDIR");
    // mkdtemp replaces the X's in place, so the string must be writable, and afterwards it holds
    // the real path. An unset or empty TMPDIR falls back to /tmp.
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/game-fuzz-XXXXXX";
    fuzz_require(mkdtemp(pattern.data()) != nullptr, "a scratch folder");
    root = pattern;
    atexit(remove_root);
    std::filesystem::create_directories(root / "sandbox");
    // Both variables are set before the file state is reset and the roots are initialised, so that
    // the write root is already known then.
    SDL_SetEnvironmentVariable(SDL_GetEnvironment(), "TS_WRITE_ROOT", (root / "sandbox").c_str(), true);
    SDL_SetEnvironmentVariable(SDL_GetEnvironment(), "TS_FILES_LOG", "0", true);
    reset_game_discs_for_tests();
    reset_file_roots_for_tests();
    reset_guest_paths_for_tests();
    fuzz_require(init_file_roots((root / "GAME.EXE").c_str()) == 1, "file roots");
    const LiftedFn fns[2] = {fake_ExitProcess, fake_MessageBoxA};
    const uint32_t array = register_host_callbacks(fns, 2);
    fuzz_require(array != 0, "host callbacks");
    fake_handles[0] = read_u32(array);
    fake_handles[1] = read_u32(array + 4);
}

void fuzz_world_reset() {
    fuzz_guest_reset();
    arena_commit(FW_IMAGE, FW_IMAGE_END - FW_IMAGE);
    arena_commit(FW_HEAP, FW_HEAP_SIZE);
    // The image range just committed includes the import page, so the slots are filled again after
    // it. The two fakes must come after this loop, or it would overwrite them.
    for (const BridgeRow& row : bridge_table) write_u32(row.slot, row.slot);
    write_u32(fuzz_import_slot("ExitProcess"), fake_handles[0]);
    write_u32(fuzz_import_slot("MessageBoxA"), fake_handles[1]);
    // The runtime's standard streams and digits as the image holds them.
    const uint32_t flags[3] = {0x0001, 0x0002, 0x0002 | 0x0400};
    for (uint32_t i = 0; i < 3; ++i) {
        write_u32(0x4AA7AC + i * 26 + 12, flags[i]);
        write_u32(0x4AA7AC + i * 26 + 16, i);
    }
    fuzz_put_string(0x4AB718, "0123456789abcdefghijklmnopqrstuvwxyz");
    std::error_code ignored;
    // Errors are ignored because a file may already be gone, for instance when one path was
    // planted twice in the same input.
    for (const auto& p : planted) std::filesystem::remove(p, ignored);
    planted.clear();
    std::filesystem::remove_all(root / "sandbox", ignored);
    std::filesystem::create_directories(root / "sandbox", ignored);
    exits = boxes = 0;
}

void fuzz_world_file(const std::string& guest_path, const uint8_t* bytes, size_t n) {
    std::string rel = guest_path;
    // On a POSIX host a backslash is an ordinary character in a name, so "DATA\A.BIN" would
    // otherwise become one file instead of a file in a folder.
    std::replace(rel.begin(), rel.end(), '\\', '/');
    const std::filesystem::path p = root / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(n));
    fuzz_require(out.good(), "a planted file");
    planted.push_back(p);
}

uint32_t fuzz_world_exits() { return exits; }
uint32_t fuzz_world_boxes() { return boxes; }

void fuzz_put_string(uint32_t va, const std::string& s) { std::memcpy(guest_ptr(va), s.c_str(), s.size() + 1); }

bool fuzz_call(void (*fn)(), uint32_t kept, uint32_t pop_bytes) {
    GuestContext& g = guest();
    // Copied before the return address is pushed: a callee that returns properly pops that word
    // itself, so a balanced call ends at this esp plus pop_bytes.
    const GuestContext before = g;
    guest_push32(DUMMY_RETURN_ADDRESS);
    fn();
    if (g.esp != before.esp + pop_bytes) return false;
    // eax is left out, so it is never checked, whatever `kept` says.
    const uint32_t regs[6][2] = {{g.ebx, before.ebx}, {g.ecx, before.ecx}, {g.edx, before.edx},
                                 {g.esi, before.esi}, {g.edi, before.edi}, {g.ebp, before.ebp}};
    const uint32_t bits[6] = {SAVE_EBX, SAVE_ECX, SAVE_EDX, SAVE_ESI, SAVE_EDI, SAVE_EBP};
    for (int i = 0; i < 6; ++i)
        if ((kept & bits[i]) && regs[i][0] != regs[i][1]) return false;
    return true;
}

void FuzzWatch::area(uint32_t va, uint32_t n) { areas_.push_back({va, n, {}}); }
void FuzzWatch::owned(uint32_t begin, uint32_t end) {
    owned_.push_back({begin, end});
    // check walks each area once from low to high and relies on this order.
    std::sort(owned_.begin(), owned_.end());
}

void FuzzWatch::snapshot() {
    for (Area& a : areas_) {
        // Takes the first spare buffer that is large enough, so the assign below needs no
        // allocation. The loop stops once a.bytes has contents, and a repeated snapshot keeps
        // using its own buffer.
        for (size_t i = 0; a.bytes.empty() && i < spare_buffers.size(); ++i) {
            if (spare_buffers[i].capacity() < a.n) continue;
            a.bytes = std::move(spare_buffers[i]);
            spare_buffers.erase(spare_buffers.begin() + static_cast<std::ptrdiff_t>(i));
        }
        a.bytes.assign(guest_ptr(a.va), guest_ptr(a.va) + a.n);
    }
}

// Hands the buffers back for the next watch, which is why they are moved out rather than freed.
FuzzWatch::~FuzzWatch() {
    for (Area& a : areas_)
        if (a.bytes.capacity() != 0) spare_buffers.push_back(std::move(a.bytes));
}

// `at` is the first address not yet dealt with. For an area 0x1000 to 0x1100 with 0x1020 to 0x1040
// owned, it compares up to 0x1020, jumps to 0x1040 and compares the rest. Changes in all areas are
// printed before the abort.
void FuzzWatch::check(const char* what) const {
    bool changed = false;
    for (const Area& a : areas_) {
        const uint32_t end = a.va + a.n;
        uint32_t at = a.va;
        // [at, to) outside every owned span, compared.
        auto compare = [&](uint32_t to) {
            if (to <= at) return;
            const uint8_t* now = guest_ptr(at);
            const uint8_t* was = a.bytes.data() + (at - a.va);
            if (std::memcmp(now, was, to - at) == 0) return;
            // Every changed run, for the report.
            for (uint32_t i = 0; i < to - at; ++i) {
                if (now[i] == was[i]) continue;
                uint32_t n = 1;
                while (i + n < to - at && now[i + n] != was[i + n]) ++n;
                std::fprintf(stderr, "guest 0x%08X changed (%u bytes, first %02X -> %02X)\n", at + i, n, was[i], now[i]);
                changed = true;
                // The byte at i + n is known to be unchanged or past the end, so the loop's own
                // ++i may skip it. A run at 4 to 6 has n = 3 and the search resumes at 8.
                i += n;
            }
        };
        for (const auto& [b, e] : owned_) {
            if (e <= at || b >= end) continue;
            compare(std::min(b, end));
            // The maximum keeps `at` from moving back when a span lies inside an earlier, longer
            // one.
            at = std::max(at, e);
        }
        compare(end);
    }
    fuzz_require(!changed, what);
}
