// Fuzzed block and object data files: a set-up byte (the block record's
// number, its table-A-only flag from bit 7), two u16 lengths, then the
// block file and two object data files of those lengths (the second the
// rest). load_block_file takes the first, load_object_data_file the other
// two for two objects, one after the other into the data area. Every call
// comes back balanced; nothing changes outside the record, the two block
// tables' entries, the data area and its top, the objects' data words and
// flags, and the runtime's data.
#include <algorithm>
#include <utility>

#include "game/loading/accessories/accessories.h"
#include "game/world/world.h"
#include "runtime/memory/guest_memory.h"
#include "tests/fuzz_world.h"

namespace {
constexpr uint32_t ALL = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI | SAVE_EBP;
constexpr uint32_t RECORD = FW_HEAP, NAMES = FW_HEAP + 0x100, OBJECTS = FW_HEAP + 0x1000, OBJECT_SIZE = 0x400;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_world_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5 || size > 0x30000) return 0;
    fuzz_world_reset();
    const uint8_t* rest = data + 5;
    size_t left = size - 5;
    auto take = [&](size_t n) {
        const uint8_t* at = rest;
        n = std::min(n, left);
        rest += n, left -= n;
        return std::pair{at, n};
    };
    const auto block = take(data[1] | (data[2] << 8));
    const auto first = take(data[3] | (data[4] << 8));
    const auto second = take(left);
    fuzz_world_file("DATA/BLOCKS.DAT", block.first, block.second);
    fuzz_world_file("DATA/OBJ/ONE.DAT", first.first, first.second);
    fuzz_world_file("DATA/OBJ/TWO.DAT", second.first, second.second);
    write_u32(RECORD + BLOCK_NUMBER, data[0] & 0x7F ? (data[0] & 0x7F) * 3u : 0x100u);
    fuzz_put_string(RECORD + BLOCK_FILE_NAME, "DATA\\BLOCKS.DAT");
    write_u8(RECORD + BLOCK_FLAGS, data[0] & 0x80 ? BLOCK_TABLE_A_ONLY : 0);
    fuzz_put_string(OBJECT_DATA_PATH_PREFIX, "DATA\\OBJ\\");
    fuzz_put_string(NAMES, "ONE.DAT");
    fuzz_put_string(NAMES + 0x20, "TWO.DAT");
    object_data_top.set(OBJECT_DATA_AREA);

    FuzzWatch watch;
    watch.area(FW_IMAGE, FW_IMAGE_END - FW_IMAGE);
    watch.area(FW_HEAP, FW_HEAP_SIZE);
    watch.owned(RECORD + BLOCK_IMAGE, RECORD + BLOCK_IMAGE + 4);
    const uint32_t index = read_u32(RECORD + BLOCK_NUMBER);
    if (index < BLOCK_TABLE_ENTRIES) {
        watch.owned(BLOCK_TABLE_A + 4 * index, BLOCK_TABLE_A + 4 * index + 4);
        watch.owned(BLOCK_TABLE_B + 4 * index, BLOCK_TABLE_B + 4 * index + 4);
    }
    watch.owned(OBJECT_DATA_AREA, OBJECT_DATA_AREA + OBJECT_DATA_AREA_SIZE);
    watch.owned(object_data_top.va, object_data_top.va + 4);
    for (uint32_t k = 0; k < 2; ++k) {
        watch.owned(OBJECTS + OBJECT_SIZE * k + OBJ_OBJECT_DATA, OBJECTS + OBJECT_SIZE * k + OBJ_OBJECT_DATA + 4);
        watch.owned(OBJECTS + OBJECT_SIZE * k + OBJ_FLAGS_A9, OBJECTS + OBJECT_SIZE * k + OBJ_FLAGS_A9 + 1);
    }
    watch.owned(0x4A2000, 0x4AC000);  // the runtime's stream buffers, handle and error words
    watch.snapshot();
    GuestContext& g = guest();
    g.eax = RECORD;
    fuzz_require(fuzz_call(sub_0043EEA0, ALL), "load_block_file comes back balanced");
    for (uint32_t k = 0; k < 2; ++k) {
        g.eax = OBJECTS + OBJECT_SIZE * k, g.edx = NAMES + 0x20 * k;
        fuzz_require(fuzz_call(sub_0043F005, ALL), "load_object_data_file comes back balanced");
    }
    fuzz_require(object_data_top.get() >= OBJECT_DATA_AREA &&
                     object_data_top.get() <= OBJECT_DATA_AREA + OBJECT_DATA_AREA_SIZE,
                 "the top inside the area");
    watch.check("nothing outside the files' areas changes");
    fuzz_require(fuzz_world_exits() == 0, "no exit");
    return 0;
}
