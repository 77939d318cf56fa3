// A fuzzed file catalogue and its sub-files: a byte of read sizes, a byte of
// seek offsets, then the catalogue file. load_file_catalog merges its
// directory; then each of the first eight records is found by its name,
// opened through the sub-file layer, read, sought (from the start, the
// position and the end) and read again into a buffer, and closed. Every
// call comes back balanced, every read stays within its count and the
// slice, and nothing changes outside the catalogue's globals, the buffer
// and the runtime's own data.
#include <algorithm>

#include "game/movie/movie.h"
#include "game/system/system_globals.h"
#include "runtime/memory/guest_memory.h"
#include "tests/fuzz_world.h"

namespace {
constexpr uint32_t NAME = FW_HEAP, BUFFER = FW_HEAP + 0x1000, BUFFER_SIZE = 0x10000;
constexpr uint32_t ALL = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI | SAVE_EBP;
constexpr uint32_t RECORDS = 8;
constexpr uint32_t O_BINARY = 0x200;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_world_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 0x40000) return 0;
    fuzz_world_reset();
    fuzz_put_string(0x4C550D, "CD\\");     // the prefix: three characters at most
    fuzz_put_string(0x4C5511, "CATL");     // the tag
    fuzz_put_string(0x4C5516, "bad catalogue %s\n");
    fuzz_put_string(0x4C5504, "%s\n");
    fuzz_put_string(0x4C552D, "%s\n");
    fuzz_world_file("CD/MAIN.CAT", data + 2, size - 2);
    fuzz_put_string(NAME, "MAIN.CAT");
    const uint32_t count = 1u + (data[0] & 0x7F) * 97u, offset = data[1] * 13u;

    FuzzWatch watch;
    watch.area(FW_IMAGE, FW_IMAGE_END - FW_IMAGE);
    watch.area(FW_HEAP, FW_HEAP_SIZE);
    watch.owned(file_catalog.va, file_catalog_count.va + 4);
    watch.owned(positioned_subfile.va, positioned_subfile.va + 4);
    watch.owned(NAME, NAME + 0x200);
    watch.owned(BUFFER, BUFFER + BUFFER_SIZE);
    watch.owned(0x4A2000, 0x4AC000);  // the runtime's stream buffers, handle and error words
    watch.snapshot();
    GuestContext& g = guest();
    g.eax = NAME;
    fuzz_require(fuzz_call(sub_0043AD40, ALL), "load_file_catalog comes back balanced");
    if (fuzz_world_exits() != 0) return 0;  // a damaged catalogue ends the game
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(file_catalog_count.get()), RECORDS);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t record = file_catalog.get() + SUBFILE_RECORD_SIZE * i;
        for (uint32_t k = 0; k < SUBFILE_NAME_SIZE; ++k) write_u8(NAME + k, read_u8(record + k));
        g.eax = NAME;
        fuzz_require(fuzz_call(sub_0043AF27, ALL), "find_catalog_entry comes back balanced");
        if (static_cast<int32_t>(g.eax) < 0) continue;
        g.eax = NAME, g.edx = O_BINARY;
        fuzz_require(fuzz_call(sub_00409304, ALL & ~SAVE_EDX), "vfile_open comes back balanced");
        if (fuzz_world_exits() != 0) return 0;
        const uint32_t handle = g.eax;
        // The record opened: the first of the name, which need not be record i.
        const bool sub = static_cast<int32_t>(handle) < 0;
        const uint32_t length = sub ? read_u32(file_catalog.get() + SUBFILE_RECORD_SIZE * (0u - handle - 1) + SUBFILE_LENGTH) : 0;
        for (uint32_t origin = 0; origin < 3; ++origin) {
            g.eax = handle, g.edx = BUFFER, g.ebx = std::min(count, BUFFER_SIZE);
            fuzz_require(fuzz_call(sub_004093F0, SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP), "vfile_read balanced");
            fuzz_require(g.eax <= std::min(count, BUFFER_SIZE), "a read within its count");
            fuzz_require(!sub || g.eax <= length, "a sub-file read within its slice");
            g.eax = handle, g.edx = origin == 2 ? 0u - offset : offset, g.ebx = origin;
            fuzz_require(fuzz_call(sub_00409634, SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP), "vfile_seek balanced");
        }
        g.eax = handle;
        fuzz_require(fuzz_call(sub_0040985E, ALL), "vfile_close comes back balanced");
        if (fuzz_world_exits() != 0) return 0;
    }
    watch.check("nothing outside the catalogue's areas changes");
    return 0;
}
