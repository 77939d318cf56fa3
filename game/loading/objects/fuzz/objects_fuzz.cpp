// The object table and the location's actor table fuzzed: a set-up byte
// (bits 0-4: records of the object table taken before, bit 5: the stream
// flag for the actors, bit 6: the install path for the data files, bit 7:
// no create_object), the flags byte create_object gets, a 16-byte model
// name, then the bytes of the location record from its start (its
// settings, then the actor entries; the rest zero). create_object on the
// name, then load_level_actors on each of the first three actor entries in
// use (load_actor, or clone_actor for a repeat). The real 3D loader reads
// two one-node models ("HERO" and "BOX", any extension but the loader's
// own) and finds no archive; a name that is neither ends the game as a
// model that does not load. Every call comes back balanced unless the game
// ended, and nothing changes outside the object table, the scene block,
// the data area and the loaders' globals.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/app/app_globals.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/loading/accessories/accessories.h"
#include "game/loading/loading.h"
#include "game/loading/objects/objects.h"
#include "game/loading/paths/paths.h"
#include "game/world/animation/animation.h"
#include "game/world/location/location.h"
#include "game/world/particles/particles.h"
#include "game/world/world.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "tests/fuzz_world.h"

namespace {
constexpr uint32_t ALL = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI | SAVE_EBP;
constexpr uint32_t NAME = FW_HEAP, RECORD = FW_HEAP + 0x1000, RECORD_BYTES = 0x2200;
constexpr uint32_t SCENE = 0x1B000000, SCENE_SIZE = 0x100000;
constexpr uint32_t SETUP_BYTES = 2 + 16;
constexpr uint32_t FILE_TYPE_TABLE = 0x4564CC;  // link_loaded_file's moves by type

// A one-node model file as stored: 8 bytes the loader skips, then the image
// (header, the node table, no materials, the node named N0).
std::vector<uint8_t> one_node_model() {
    const uint32_t node = FILE_TABLE + 4 + 4;
    std::vector<uint8_t> image(node + ROOT_NODE_SIZE, 0);
    auto put = [&](uint32_t at, uint32_t v) { std::memcpy(image.data() + at, &v, 4); };
    put(FILE_TYPE, FILE_MODEL);
    put(FILE_BODY, 1);
    put(FILE_TABLE, node - FILE_BODY);
    image[node] = 'N', image[node + 1] = '0';
    std::vector<uint8_t> file(8, 0);
    file.insert(file.end(), image.begin(), image.end());
    return file;
}

// A name that loads nothing ends the game (the recorded exit returns, and
// what the stop's caller does after it is no longer the game's).
bool ended() { return fuzz_world_exits() != 0; }

void plant_engine() {
    fuzz_put_string(FRAME_OVERFLOW_TEXT, "frame scratch full\n");
    fuzz_put_string(ROOT_NAME_FORMAT, "CAMERA");
    fuzz_put_string(RELEASED_MATERIAL_FORMAT, "--");
    fuzz_put_string(MODEL_MATERIAL_SUFFIX, ".MAT");
    fuzz_put_string(LOAD_MATERIAL_SUFFIX, ".TEX");
    fuzz_put_string(ENGINE_DATA_PATH, "D:\\3D\\");
    // The image's jump tables by file type that the loaders reach: the
    // compaction's moves, unload_model's releases, scale_model's steps.
    const uint32_t moves[6] = {0x456573, 0x4566F3, 0x456786, 0x456718, 0x4566E0, 0x456750};
    const uint32_t unload[6] = {0x456FAF, 0x456FDF, 0x456FDF, 0x456FDF, 0x45704E, 0x456FDF};
    const uint32_t scale[6] = {0x4570B5, 0x45720F, 0x45720F, 0x45722E, 0x45720F, 0x4572A8};
    for (uint32_t i = 0; i < 6; ++i) {
        write_u32(FILE_TYPE_TABLE + 4 * i, moves[i]);
        write_u32(UNLOAD_TYPE_TABLE + 4 * i, unload[i]);
        write_u32(SCALE_TYPE_TABLE + 4 * i, scale[i]);
    }
    file_slot_capacity.set(1024);
    material_capacity.set(256);
    material_entry_count.set(0);
    arena_commit(SCENE, SCENE_SIZE);
    guest().eax = SCENE, guest().edx = SCENE_SIZE;
    fuzz_require(fuzz_call(sub_004568A4, SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP), "scene_init");
}

void plant_texts() {
    fuzz_put_string(CREATE_PATH_TEMPLATE, "MODELS3D\\");
    fuzz_put_string(ACTOR_PATH_TEMPLATE, "MODELS3D\\");
    fuzz_put_string(CREATE_FAILURE_TEMPLATE, "cannot create ");
    fuzz_put_string(ACTOR_FAILURE_TEMPLATE, "cannot load actor ");
    fuzz_put_string(ARCHIVE_PATH_FORMAT, "%s%s");
    fuzz_put_string(ARCHIVE_OPEN_FAILED_TEXT, "bad archive");
    fuzz_put_string(STREAM_OPEN_FAILED_TEXT, "bad stream");
    fuzz_put_string(MESH_MISSING_TEXT, "no collision mesh\n");
    fuzz_put_string(GAME_DISC_PATH, "D:\\");
    fuzz_put_string(GAME_INSTALL_PATH, "C:\\GAME\\");
    fuzz_put_string(OBJECT_DATA_PATH_PREFIX, "DATA\\OBJ\\");
    fuzz_put_string(MOUNT_A_PREFIX, "GUN");
    fuzz_put_string(MOUNT_B_PREFIX, "GUNB");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_world_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < SETUP_BYTES || size > SETUP_BYTES + RECORD_BYTES) return 0;
    fuzz_world_reset();
    plant_texts();
    plant_engine();
    install_marker_flag.set(data[0] & 0x40 ? 1 : 0);
    static const std::vector<uint8_t> model = one_node_model();
    for (const char* name : {"MODELS3D/HERO.3DC", "MODELS3D/BOX.3DC", "MODELS3D/HERO.MDL", "MODELS3D/BOX.X"})
        fuzz_world_file(name, model);
    const uint8_t object_data[16] = {1, 2, 3, 4};
    fuzz_world_file("DATA/OBJ/ONE.DAT", object_data, sizeof object_data);
    std::memcpy(guest_ptr(NAME), data + 2, 16);
    write_u8(NAME + 16, 0);
    std::memcpy(guest_ptr(RECORD), data + SETUP_BYTES, size - SETUP_BYTES);
    current_project.set(RECORD);
    object_data_top.set(OBJECT_DATA_AREA);
    GuestContext& g = guest();
    fuzz_require(fuzz_call(sub_0041CA7D, ALL), "clear_all_objects");
    fuzz_require(fuzz_call(sub_0040484D, ALL), "init_model_set_table");
    for (uint32_t i = 0; i < (data[0] & 0x1Fu); ++i)
        write_u32(GAME_OBJECTS + GAME_OBJECT_SIZE * i + OB_FLAGS, OB_IN_USE);

    FuzzWatch watch;
    watch.area(FW_IMAGE, FW_IMAGE_END - FW_IMAGE);
    watch.area(FW_HEAP, FW_HEAP_SIZE);
    watch.owned(GAME_OBJECTS, GAME_OBJECTS + 32 * GAME_OBJECT_SIZE);
    watch.owned(OBJECT_DATA_AREA, OBJECT_DATA_AREA + OBJECT_DATA_AREA_SIZE);
    watch.owned(object_data_top.va, object_data_top.va + 4);
    watch.owned(stream_loading_enabled.va, stream_loading_enabled.va + 4);
    watch.owned(last_loaded_file.va, last_loaded_file.va + 4);
    watch.owned(arena_next.va, arena_next.va + 4);
    watch.owned(SCENE, SCENE + SCENE_SIZE);
    watch.owned(particle_anchor.va, particle_anchor.va + 4);
    watch.owned(collision_mesh_loaded.va, collision_mesh_loaded.va + 4);
    watch.owned(0x4A2000, 0x4AC000);  // the runtime's stream buffers, handle and error words
    watch.snapshot();
    if ((data[0] & 0x80) == 0) {
        g.eax = NAME, g.edx = data[1];
        const bool balanced = fuzz_call(sub_0041D624, ALL);
        fuzz_require(ended() || balanced, "create_object comes back balanced");
        fuzz_require(ended() || g.eax == 0 || (g.eax - GAME_OBJECTS) % GAME_OBJECT_SIZE == 0, "a record or 0");
    }
    uint32_t loaded = 0;
    for (uint32_t j = 0; j < PJ_ACTOR_COUNT && loaded < 3 && !ended(); ++j) {
        const uint32_t entry = RECORD + PJ_ACTORS + PJ_ACTOR_SIZE * j;
        if ((read_u32(entry + AE_FLAGS) & AE_IN_USE) == 0) continue;
        ++loaded;
        stream_loading_enabled.set(data[0] & 0x20 ? 1 : 0);
        g.eax = entry;
        const bool balanced = fuzz_call(sub_0041DEB8, ALL);
        fuzz_require(ended() || balanced, "load_level_actors comes back balanced");
        fuzz_require(ended() || g.eax == 0 || (g.eax - GAME_OBJECTS) % GAME_OBJECT_SIZE == 0, "a record or 0");
    }
    watch.check("nothing outside the loaders' areas changes");
    return 0;
}
