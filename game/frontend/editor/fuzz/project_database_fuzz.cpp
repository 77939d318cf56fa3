// A fuzzed project database: load_project_database, then select_project_by_name
// for the names that the first 16 packed records start with and for one name
// no record has. Every call comes back balanced; nothing changes outside the
// database image, the current, selected and loaded project buffers, the
// previous name and the runtime's data.
#include <algorithm>

#include "game/draw2d/draw2d.h"
#include "game/frontend/editor/editor_project.h"
#include "runtime/memory/guest_memory.h"
#include "tests/fuzz_world.h"

namespace {
constexpr uint32_t ALL = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI | SAVE_EBP;
constexpr uint32_t NAME = FW_HEAP;
constexpr uint32_t RECORDS = 16;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_world_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > PROJECT_IMAGE_SIZE + 0x100) return 0;
    fuzz_world_reset();
    fuzz_put_string(PROJECT_DATABASE_FILE_NAME, "DATA\\PROJECTS.DAT");
    fuzz_put_string(DEFAULT_RECORD_NAME, "DEFAULT");
    fuzz_world_file("DATA/PROJECTS.DAT", data, size);

    FuzzWatch watch;
    watch.area(FW_IMAGE, FW_IMAGE_END - FW_IMAGE);
    watch.owned(PROJECT_OFFSET_TABLE, PROJECT_OFFSET_TABLE + PROJECT_IMAGE_SIZE);
    watch.owned(SELECTED_PROJECT_BUFFER, SELECTED_PROJECT_BUFFER + PROJECT_BYTES);
    watch.owned(CURRENT_PROJECT_BUFFER, CURRENT_PROJECT_BUFFER + PROJECT_BYTES);
    watch.owned(PREVIOUS_PROJECT_NAME, PREVIOUS_PROJECT_NAME + 32);
    watch.owned(previous_project_selected.va, previous_project_selected.va + 4);
    watch.owned(project_database_modified.va, project_database_modified.va + 4);
    watch.owned(current_project.va, current_project.va + 8);  // and location_load_pending
    watch.owned(0x4A2000, 0x4AC000);  // the runtime's stream buffers, handle and error words
    watch.snapshot();
    fuzz_require(fuzz_call(sub_00448F5F, ALL), "load_project_database comes back balanced");
    for (uint32_t i = 0; i <= RECORDS; ++i) {
        if (i < RECORDS) {
            if (!packed_record_sound(i)) continue;
            const uint32_t from = PROJECT_BLOB + project_offset(i);
            for (uint32_t k = 0; k < project::NAME_SIZE; ++k)
                write_u8(NAME + k, from + k < PROJECT_BLOB + PROJECT_BLOB_SIZE ? read_u8(from + k) : 0);
            write_u8(NAME + project::NAME_SIZE, 0);
        } else {
            fuzz_put_string(NAME, "NOWHERE");
        }
        guest().eax = NAME;
        fuzz_require(fuzz_call(sub_00449BF9, ALL), "select_project_by_name comes back balanced");
        fuzz_require(guest().eax == 0 || guest().eax == SELECTED_PROJECT_BUFFER, "the selected buffer or 0");
    }
    watch.check("nothing outside the database's areas changes");
    fuzz_require(fuzz_world_exits() == 0, "no exit");
    return 0;
}
