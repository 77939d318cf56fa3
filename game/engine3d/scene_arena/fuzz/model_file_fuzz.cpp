// The 3D loader fuzzed: a set-up byte (bit 0: the file is loaded twice,
// bit 1: its material SANDF has a material file), then the bytes of a 3D
// file's image as the arena holds it (the harness adds the 8 bytes the
// loader drops). load_file_by_name reads it through the real file loader
// and links it, or refuses it; the call comes back balanced with a handle
// base or -1, and nothing changes outside the file slots, the material
// table, the bytes read to the arena top and the loader's globals.
#include <cstring>
#include <vector>

#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "tests/fuzz_world.h"

namespace {
constexpr uint32_t NAME = FW_HEAP;
constexpr uint32_t SCENE = 0x1B000000, SCENE_SIZE = 0x100000;
constexpr uint32_t KEPT = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI | SAVE_EBP;
constexpr uint32_t FILE_TYPE_TABLE = 0x4564CC;  // link_loaded_file's moves by type

// The face-block switches as the image holds them: every handler of each
// switch, and types outside the table.
void plant_switches() {
    const uint32_t first[] = {0x455727, 0x4557EF, 0x4558A4, 0x45596D, 0x455A37, 0x4557DF};
    const uint32_t second[] = {0x455BDE, 0x455C32, 0x455C7C, 0x455CCA, 0x455D1B, 0x455C26};
    const uint32_t material[] = {0x455506, 0x455557, 0x4555B3, 0x455601, 0x455542};
    for (uint32_t i = 0; i <= FACE_TYPE_LAST_INDEX; ++i) {
        write_u32(0x455648 + 4 * i, first[i % 6]);
        write_u32(0x455B04 + 4 * i, second[i % 6]);
        write_u32(0x455428 + 4 * i, material[i % 5]);
    }
}

void plant_engine() {
    fuzz_put_string(FRAME_OVERFLOW_TEXT, "frame scratch full\n");
    fuzz_put_string(ROOT_NAME_FORMAT, "CAMERA");
    fuzz_put_string(RELEASED_MATERIAL_FORMAT, "--");
    fuzz_put_string(MODEL_MATERIAL_SUFFIX, ".MAT");
    fuzz_put_string(LOAD_MATERIAL_SUFFIX, ".TEX");
    fuzz_put_string(ENGINE_DATA_PATH, "D:\\3D\\");
    const uint32_t moves[6] = {0x456573, 0x4566F3, 0x456786, 0x456718, 0x4566E0, 0x456750};
    for (uint32_t i = 0; i < 6; ++i) write_u32(FILE_TYPE_TABLE + 4 * i, moves[i]);
    plant_switches();
    file_slot_capacity.set(1024);
    material_capacity.set(256);
    material_entry_count.set(0);
    arena_commit(SCENE, SCENE_SIZE);
    guest().eax = SCENE, guest().edx = SCENE_SIZE;
    fuzz_require(fuzz_call(sub_004568A4, KEPT & ~SAVE_EDX), "scene_init");
}

// A material file: type 3, its palette and page.
const std::vector<uint8_t>& material_file() {
    static const std::vector<uint8_t> file = [] {
        std::vector<uint8_t> f(8 + MATERIAL_PAGE + 0x100, 0);
        f[8 + FILE_TYPE] = FILE_MATERIALS;
        return f;
    }();
    return file;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_world_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0x10000) return 0;
    fuzz_world_reset();
    plant_engine();
    std::vector<uint8_t> file(8, 0);
    file.insert(file.end(), data + 1, data + size);
    fuzz_world_file("MODELS3D/M.MDL", file);
    if (data[0] & 2) fuzz_world_file("3D/SANDF.MAT", material_file());

    FuzzWatch watch;
    watch.area(FW_IMAGE, FW_IMAGE_END - FW_IMAGE);
    watch.area(FW_HEAP, FW_HEAP_SIZE);
    watch.area(SCENE, SCENE_SIZE);
    watch.owned(NAME, NAME + 0x100);  // the loader upper-cases the name
    watch.owned(SCENE, SCENE + 4 * 1024);  // the file slots
    watch.owned(material_table(), material_table() + 256 * MATERIAL_ENTRY_SIZE);
    watch.owned(read_u32(last_loaded_file.va) + FILE_NEXT, read_u32(last_loaded_file.va) + FILE_NEXT + 4);
    watch.owned(last_loaded_file.va, last_loaded_file.va + 4);
    watch.owned(arena_next.va, arena_next.va + 4);
    watch.owned(material_entry_count.va, material_entry_count.va + 4);
    watch.owned(MATERIAL_PATH_BUFFER, MATERIAL_PATH_BUFFER + MATERIAL_PATH_SIZE);
    watch.owned(0x4A2000, 0x4AC000);  // the runtime's stream buffers, handle and error words
    watch.snapshot();
    const uint32_t top = arena_next.get();
    GuestContext& g = guest();
    auto free_slots = [] {
        uint32_t n = 0;
        for (uint32_t i = 0; i < 1024; ++i) n += read_u32(SCENE + 4 * i) == SLOT_FREE;
        return n;
    };
    for (uint32_t pass = 0; pass < (data[0] & 1 ? 2u : 1u); ++pass) {
        const uint32_t at = arena_next.get(), last = last_loaded_file.get(), slots = free_slots();
        fuzz_put_string(NAME, "MODELS3D\\M.MDL");
        g.eax = NAME;
        fuzz_require(fuzz_call(sub_00456E24, KEPT), "load_file_by_name comes back balanced");
        fuzz_require(g.eax == FAILED || (g.eax & 0xFFFF) == 0, "a handle base or -1");
        if (g.eax == FAILED && arena_next.get() == at) {
            fuzz_require(last_loaded_file.get() == last, "a refused file is not linked");
            fuzz_require(free_slots() == slots, "a refused file keeps no slot");
        }
        // The bytes read to the top are the file's, linked or not.
        watch.owned(at, at + static_cast<uint32_t>(file.size()));
    }
    watch.owned(top, arena_next.get());  // the files linked, their material files behind
    watch.check("nothing outside the loader's areas changes");
    return 0;
}
