// A fuzzed location file list and cache stamp: the first four bytes as the
// stamp file, the rest as the list. read_cache_stamp, then copy_listed_files
// copies the items it names (two data files exist) into the install folder.
// Every call comes back balanced, and nothing changes outside the copy
// buffer and the runtime's data.
#include "game/loading/paths/paths.h"
#include "runtime/memory/guest_memory.h"
#include "tests/fuzz_world.h"

namespace {
constexpr uint32_t ALL = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI | SAVE_EBP;
constexpr uint32_t LIST = FW_HEAP, FOLDER = FW_HEAP + 0x200;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_world_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > 0x10000) return 0;
    fuzz_world_reset();
    fuzz_put_string(GAME_DISC_PATH, "D:\\");
    fuzz_put_string(GAME_INSTALL_PATH, "C:\\GAME\\");
    fuzz_put_string(PATHS_READ_MODE, "rb");
    fuzz_put_string(PATHS_WRITE_MODE, "wb");
    fuzz_put_string(PATHS_LIST_MODE, "r");
    fuzz_put_string(LIST_ITEM_FORMAT, "%s");
    fuzz_put_string(COPY_PATH_FORMAT, "%s%s");
    fuzz_put_string(COPY_FAILED_TEXT, "copy failed");
    fuzz_put_string(STAMP_NAME_FORMAT, "%sCACHE.ID");
    fuzz_put_string(CACHED_PATTERN_1, "C:\\GAME\\*.DAT");
    fuzz_put_string(CACHED_PATTERN_2, "C:\\GAME\\*.MDL");
    fuzz_put_string(CACHED_PATTERN_3, "C:\\GAME\\*.COL");
    fuzz_put_string(CACHED_NAME_FORMAT_12, "%s%s");
    fuzz_put_string(CACHED_NAME_FORMAT_3, "%s%s");
    fuzz_world_file("GAME/CACHE.ID", data, 4);
    fuzz_world_file("DATA/LIST1.TXT", data + 4, size - 4);
    const uint8_t one[] = "first data file", two[] = "second";
    fuzz_world_file("DATA/A.DAT", one, sizeof one);
    fuzz_world_file("DATA/B.MDL", two, sizeof two);
    fuzz_put_string(LIST, "DATA\\LIST1.TXT");
    fuzz_put_string(FOLDER, "C:\\GAME\\");

    FuzzWatch watch;
    watch.area(FW_IMAGE, FW_IMAGE_END - FW_IMAGE);
    watch.area(FW_HEAP, FW_HEAP_SIZE);
    watch.owned(FILE_COPY_BUFFER, FILE_COPY_BUFFER + FILE_COPY_BLOCK);
    watch.owned(0x4A2000, 0x4AC000);  // the runtime's stream buffers, handle and error words
    watch.snapshot();
    GuestContext& g = guest();
    fuzz_require(fuzz_call(sub_00428097, ALL), "read_cache_stamp comes back balanced");
    g.eax = LIST, g.edx = FOLDER;
    fuzz_require(fuzz_call(sub_00428356, ALL & ~SAVE_EDX), "copy_listed_files comes back balanced");
    watch.check("nothing outside the copy's areas changes");
    return 0;
}
