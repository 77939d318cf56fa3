// The location's own files as entering it reads them: a set-up byte (bit 0:
// installed, bit 1: the first disc's marker missing, bit 2: a cached file
// of each pattern in the install folder), the location's cache id (u32),
// the stamp file (4 bytes), a u16 length and the group list of that
// length, the rest as the common list. prepare_location_files asks for the
// disc, compares the stamp, empties the cache, copies both lists' items
// (two data files exist) and writes the stamp. The call comes back
// balanced, and nothing changes outside the copy buffer, the draw
// target's words and the runtime's data.
#include <algorithm>
#include <cstring>
#include <string>

#include "game/app/app_globals.h"
#include "game/draw2d/draw2d.h"
#include "game/loading/paths/paths.h"
#include "game/platform/platform.h"
#include "runtime/memory/guest_memory.h"
#include "tests/fuzz_world.h"

namespace {
constexpr uint32_t ALL = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI | SAVE_EBP;
constexpr uint32_t RECORD = FW_HEAP, CACHE_ID_FIELD = 0x1FC;
constexpr size_t SETUP_BYTES = 1 + 4 + 4 + 2;
// system_request's jump table (selector - 4), every entry its plain exit:
// the CD and its door do nothing here.
constexpr uint32_t REQUEST_TABLE = 0x43A26A, REQUEST_ENTRIES = 39, REQUEST_EXIT = 0x43A63A;

void plant_texts() {
    fuzz_put_string(GAME_DISC_PATH, "D:\\");
    fuzz_put_string(GAME_INSTALL_PATH, "C:\\GAME\\");
    fuzz_put_string(PATHS_READ_MODE, "rb");
    fuzz_put_string(PATHS_WRITE_MODE, "wb");
    fuzz_put_string(DISC_1_MARKER_NAME, "DATA\\1CD.ID");
    fuzz_put_string(DISC_2_MARKER_NAME, "DATA\\2CD.ID");
    fuzz_put_string(DISC_PROMPT_FORMAT, "Insert disc %d");
    fuzz_put_string(LOCATION_LOADING_TEXT, "Loading");
    fuzz_put_string(GROUP_LIST_FORMAT, "%sLIST%d.TXT");
    fuzz_put_string(COMMON_LIST_FORMAT, "%sCOMMON.TXT");
    fuzz_put_string(STAMP_NAME_FORMAT, "%sCACHE.ID");
    fuzz_put_string(CACHED_PATTERN_1, "C:\\GAME\\*.DAT");
    fuzz_put_string(CACHED_PATTERN_2, "C:\\GAME\\M*.*");
    fuzz_put_string(CACHED_PATTERN_3, "C:\\GAME\\*.TEX");
    fuzz_put_string(CACHED_NAME_FORMAT_12, "%s%s");
    fuzz_put_string(CACHED_NAME_FORMAT_3, "%s%s");
    fuzz_put_string(PATHS_LIST_MODE, "r");
    fuzz_put_string(LIST_ITEM_FORMAT, "%s");
    fuzz_put_string(COPY_FAILED_TEXT, "copy failed");
    fuzz_put_string(COPY_PATH_FORMAT, "%s%s");
    for (uint32_t i = 0; i < REQUEST_ENTRIES; ++i) write_u32(REQUEST_TABLE + 4 * i, REQUEST_EXIT);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_world_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < SETUP_BYTES || size > 0x10000) return 0;
    fuzz_world_reset();
    plant_texts();
    const uint8_t setup = data[0];
    uint32_t cache_id;
    std::memcpy(&cache_id, data + 1, 4);
    write_u32(RECORD + CACHE_ID_FIELD, cache_id);
    current_project.set(RECORD);
    install_marker_flag.set(setup & 1);
    video_use_gdi.set(1);
    const size_t group = std::min<size_t>(data[9] | (data[10] << 8), size - SETUP_BYTES);
    fuzz_world_file("GAME/CACHE.ID", data + 5, 4);
    const std::string list = "LIST" + std::to_string(static_cast<int32_t>(cache_id)) + ".TXT";
    fuzz_world_file(list, data + SETUP_BYTES, group);
    fuzz_world_file("COMMON.TXT", data + SETUP_BYTES + group, size - SETUP_BYTES - group);
    // The disc asked for is present unless the set-up says otherwise (the
    // prompt then tries its marker a thousand times and ends the game).
    const uint8_t marker[] = "1";
    if ((setup & 2) == 0) fuzz_world_file("DATA/1CD.ID", marker, 1);
    if ((setup & 2) == 0) fuzz_world_file("DATA/2CD.ID", marker, 1);
    const uint8_t one[] = "first data file", two[] = "second";
    fuzz_world_file("DATA/A.DAT", one, sizeof one);
    fuzz_world_file("DATA/B.MDL", two, sizeof two);
    if (setup & 4) {
        fuzz_world_file("GAME/OLD.DAT", one, sizeof one);
        fuzz_world_file("GAME/MAP.BIN", one, sizeof one);
        fuzz_world_file("GAME/SKY.TEX", one, sizeof one);
    }

    FuzzWatch watch;
    watch.area(FW_IMAGE, FW_IMAGE_END - FW_IMAGE);
    watch.area(FW_HEAP, FW_HEAP_SIZE);
    watch.owned(FILE_COPY_BUFFER, FILE_COPY_BUFFER + FILE_COPY_BLOCK);
    watch.owned(last_finished_target.va, last_finished_target.va + 4);
    watch.owned(0x4A2000, 0x4AC000);  // the runtime's stream buffers, handle and error words
    watch.snapshot();
    fuzz_require(fuzz_call(sub_00427D64, ALL), "prepare_location_files comes back balanced");
    watch.check("nothing outside the copy's areas changes");
    return 0;
}
