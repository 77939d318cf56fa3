// Fuzzed project table records under the two text exports: a set-up byte
// (bit 7: export B, else A), the first record's number (mod 150), then the
// bytes of that record and the ones after it (the rest of the table
// zero), so a name can run to the table's end. The export writes its five
// files into the sandbox. It comes back balanced, and nothing changes
// outside the runtime's data: the table is read, never written.
#include <algorithm>
#include <cstring>

#include "game/frontend/editor/editor_project.h"
#include "game/loading/paths/paths.h"
#include "runtime/memory/guest_memory.h"
#include "tests/fuzz_world.h"

namespace {
constexpr uint32_t ALL = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI | SAVE_EBP;
constexpr uint32_t TABLE_BYTES = PROJECT_COUNT * PROJECT_BYTES;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_world_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 4 * PROJECT_BYTES + 2) return 0;
    fuzz_world_reset();
    fuzz_put_string(0x4C5AE4, "wb");
    fuzz_put_string(0x4C5AF4, "MDL");
    fuzz_put_string(0x4C5AF8, "TEX");
    fuzz_put_string(0x4C5AD8, "A%d.TXT");
    fuzz_put_string(0x4C5AE7, "M %s\n");
    fuzz_put_string(0x4C5AFC, "V %s\n");
    fuzz_put_string(0x4C5B0A, "FIX1\n");
    fuzz_put_string(0x4C5B1C, "FIX2\n");
    fuzz_put_string(0x4C5B2E, "B%d.TXT");
    const uint32_t pairs[6] = {0x4C5B3A, 0x4C5B5C, 0x4C5B7E, 0x4C5BA2, 0x4C5BC6, 0x4C5BE8};
    for (const uint32_t at : pairs) fuzz_put_string(at, "L %s\n");
    const uint32_t fixed[12] = {0x4C5C0A, 0x4C5C31, 0x4C5C58, 0x4C5C7F, 0x4C5CA6, 0x4C5CD0,
                                0x4C5CFA, 0x4C5D1F, 0x4C5D44, 0x4C5D69, 0x4C5D8E, 0x4C5DB7};
    for (const uint32_t at : fixed) fuzz_put_string(at, "F\n");
    const uint32_t table = project_table_record(0);
    const uint32_t first = project_table_record(data[1] % PROJECT_COUNT);
    const size_t n = std::min<size_t>(size - 2, table + TABLE_BYTES - first);
    std::memcpy(guest_ptr(first), data + 2, n);

    FuzzWatch watch;
    watch.area(FW_IMAGE, FW_IMAGE_END - FW_IMAGE);
    watch.area(table, TABLE_BYTES);
    watch.owned(0x4A2000, 0x4AC000);  // the runtime's stream buffers, handle and error words
    watch.snapshot();
    fuzz_require(fuzz_call(data[0] & 0x80 ? sub_00447E7C : sub_00447B72, ALL), "the export comes back balanced");
    watch.check("nothing outside the runtime's data changes");
    fuzz_require(fuzz_world_exits() == 0, "no exit");
    return 0;
}
