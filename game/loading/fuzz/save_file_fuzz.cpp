// A fuzzed save: a set-up byte (bits 0-3: the slot to load, 10 and up by a
// copy of its name; bit 4: no index file), a u16 index length and a u16
// save length, that many bytes as the slot index file and as the save file
// that the loaded slot's file number names, the rest as its thumbnail.
// read_save_index, load_game over a project database of one location
// ("HARBOUR"), load_slot_thumbnail. Each comes back balanced, every index a
// load keeps stays inside its table (the equipped pictures inside the UI
// banks), and nothing outside the readers' areas changes.
#include <cstdio>
#include <utility>

#include "game/app/app_globals.h"
#include "game/draw2d/draw2d.h"
#include "game/frontend/editor/editor_project.h"
#include "game/frontend/frontend.h"
#include "game/frontend/hud/hud.h"
#include "game/loading/loading.h"
#include "game/world/hits/hits.h"
#include "game/world/location/location.h"
#include "runtime/memory/guest_memory.h"
#include "tests/fuzz_world.h"

namespace {

constexpr uint32_t NAME = FW_HEAP;
constexpr uint32_t KEPT = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI | SAVE_EBP;

// One location in the packed project records: "HARBOUR", a zero ending it.
void plant_database() {
    const char record[] = "HARBOUR";
    for (uint32_t i = 0; i < sizeof record; ++i) write_u8(PROJECT_BLOB + i, static_cast<uint8_t>(record[i]));
    write_u32(PROJECT_OFFSET_TABLE, 0);
    for (uint32_t i = 1; i <= PROJECT_COUNT; ++i) write_u32(PROJECT_OFFSET_TABLE + 4 * i, sizeof record);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_world_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5 || size > 0x8000) return 0;
    fuzz_world_reset();
    fuzz_put_string(0x4A0030, "C:\\GAME\\");
    fuzz_put_string(SAVE_INDEX_FILE_NAME, "SAVES.IDX");
    fuzz_put_string(SAVE_NAME_FORMAT, "SAVE%d.SAV");
    plant_database();
    fuzz_put_string(THUMBNAIL_NAME_FORMAT, "THUMB%d.BMP");
    const uint32_t setup = data[0];
    const uint8_t* rest = data + 5;
    size_t left = size - 5;
    auto take = [&](size_t n) {
        const uint8_t* at = rest;
        n = n < left ? n : left;
        rest += n, left -= n;
        return std::pair{at, n};
    };
    const auto index = take(data[1] | (data[2] << 8));
    const auto save = take(data[3] | (data[4] << 8));
    const auto thumbnail = take(left);
    if ((setup & 0x10) == 0) fuzz_world_file("GAME/SAVES.IDX", index.first, index.second);

    FuzzWatch watch;
    watch.area(FW_IMAGE, FW_IMAGE_END - FW_IMAGE);
    watch.owned(SAVE_SLOT_KEEP, SAVE_SLOT_NAMES + SAVE_SLOT_NAME_SIZE * SAVE_SLOT_COUNT);
    watch.owned(SAVE_SLOT_FILE_NUMBER, SAVE_SLOT_FILE_NUMBER + 4 * SAVE_SLOT_COUNT);
    watch.snapshot();
    guest().eax = 0;
    fuzz_require(fuzz_call(sub_0040F3AA, KEPT), "read_save_index comes back balanced");
    watch.check("read_save_index writes only the slot tables");

    // The save under the file number of the slot loaded (by its own field,
    // or by a copy of the name, which finds the first slot of that name).
    const uint32_t slot = setup & 0xF;
    const uint32_t from = slot < SAVE_SLOT_COUNT ? slot : slot - SAVE_SLOT_COUNT;
    uint32_t name = SAVE_SLOT_NAMES + SAVE_SLOT_NAME_SIZE * from;
    if (slot >= SAVE_SLOT_COUNT) {
        fuzz_put_string(NAME, "Harbour");
        name = NAME;
    }
    char file[32];
    std::snprintf(file, sizeof file, "GAME/SAVE%d.SAV", read_i32(SAVE_SLOT_FILE_NUMBER + 4 * from));
    fuzz_world_file(file, save.first, save.second);
    std::snprintf(file, sizeof file, "GAME/THUMB%d.BMP", read_i32(SAVE_SLOT_FILE_NUMBER + 4 * from));
    fuzz_world_file(file, thumbnail.first, thumbnail.second);

    FuzzWatch load;
    load.area(FW_IMAGE, FW_IMAGE_END - FW_IMAGE);
    load.owned(PLACE_SNAPSHOTS, PLACE_SNAPSHOTS + 8 * SNAPSHOT_SIZE);
    load.owned(place_snapshot_index.va, place_snapshot_index.va + 4);
    load.owned(PLAYER_OBJECT, PLAYER_OBJECT + 0x100);  // health, energy, the attack slots
    load.owned(INVENTORY_BLOCKS, INVENTORY_BLOCKS + INV_SIZE);
    load.owned(EQUIPPED_SLOT_BANK, EQUIPPED_SLOT_SPRITE + 12);
    load.owned(LOADED_PROJECT_BUFFER, LOADED_PROJECT_BUFFER + PROJECT_RECORD_SIZE);
    load.owned(SELECTED_PROJECT_BUFFER, SELECTED_PROJECT_BUFFER + PROJECT_BYTES);
    load.owned(PREVIOUS_PROJECT_NAME, PREVIOUS_PROJECT_NAME + 32);
    load.owned(previous_project_selected.va, previous_project_selected.va + 4);
    load.owned(current_project.va, current_project.va + 8);  // and location_load_pending
    load.owned(next_project.va, next_project.va + 4);
    load.owned(fade_level.va, fade_level.va + 4);
    load.owned(movie_wait_deferred.va, movie_wait_deferred.va + 4);
    load.snapshot();
    guest().eax = name;
    fuzz_require(fuzz_call(sub_0040F94A, KEPT), "load_game comes back balanced");
    load.check("load_game writes only what a save holds");
    fuzz_require(fuzz_world_exits() == 0, "no exit");
    if (guest().eax == 0) {
        for (uint32_t at = INV_CURRENT; at < INV_EQUIPPED + 12; at += 4) {
            const int32_t entry = read_i32(INVENTORY_BLOCKS + at);
            fuzz_require(entry >= -1 && entry < static_cast<int32_t>(INV_ENTRY_COUNT), "entries in their table");
        }
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t bank = read_u32(EQUIPPED_SLOT_BANK + 4 * i);
            uint32_t number = 0;
            fuzz_require(bank == UI_LOOKUP_FAILED ||
                             ui_sprite_record_number(bank, read_u32(EQUIPPED_SLOT_SPRITE + 4 * i), 0, number),
                         "equipped pictures in the UI banks");
        }
    }
    FuzzWatch shown;
    shown.area(FW_IMAGE, FW_IMAGE_END - FW_IMAGE);
    shown.owned(SHOWN_THUMBNAIL_BUFFER, SHOWN_THUMBNAIL_BUFFER + THUMBNAIL_BYTES);
    shown.snapshot();
    guest().eax = name;
    fuzz_require(fuzz_call(sub_0040FC1F, KEPT), "load_slot_thumbnail comes back balanced");
    shown.check("load_slot_thumbnail writes only the shown picture");
    return 0;
}
