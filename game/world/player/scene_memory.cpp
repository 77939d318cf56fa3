// The scene library's memory: its table capacities, its data path and the
// one block it keeps everything in, allocated once at start-up.
#include <cstring>
#include <string>

#include "game/crt/crt.h"
#include "game/crt/format.h"
#include "game/engine3d/engine3d.h"
#include "game/loading/loading.h"
#include "game/system/system_globals.h"
#include "game/world/world.h"

namespace {
inline constexpr uint32_t FILE_SLOT_CAPACITY = 0x400;
inline constexpr uint32_t MATERIAL_CAPACITY = 0x100;
inline constexpr uint32_t SCENE_DATA_PATH_FORMAT = 0x4C479D;
inline constexpr uint32_t FATAL_EXIT_CODE = 999;
// Ours: the guest code hands a failed block to scene_init, which zeroes
// from address 0.
inline constexpr char NO_SCENE_MEMORY_TEXT[] = "Not enough memory for the 3D scene (7850000 bytes).";
inline constexpr uint32_t NO_SCENE_MEMORY_TEXT_ROOM = 64;  // on the guest stack, rounded up

// The path as the image's format makes it, or, when that would run past the
// buffer, its first 255 characters written directly. Answers true when the
// sprintf call unwound the frame.
[[nodiscard]] bool format_data_path(LiftedFrame& f, GuestContext& g) {
    guest_push32(g.eax);
    guest_push32(SCENE_DATA_PATH_FORMAT);
    guest_push32(ENGINE_DATA_PATH);
    const std::string text = crt_format(SCENE_DATA_PATH_FORMAT, g.esp + 8);
    if (text.size() < ENGINE_DATA_PATH_SIZE) {
        if (call_direct(f, 0x421388, crt_sprintf)) return true;
    } else {
        for (uint32_t i = 0; i < ENGINE_DATA_PATH_SIZE - 1; ++i)
            write_u8(ENGINE_DATA_PATH + i, static_cast<uint8_t>(text[i]));
        write_u8(ENGINE_DATA_PATH + ENGINE_DATA_PATH_SIZE - 1, 0);
    }
    g.esp += 12;
    return false;
}

// The fatal box for a block the heap cannot give, the text in our frame.
[[nodiscard]] bool no_scene_memory(LiftedFrame& f, GuestContext& g) {
    static_assert(sizeof(NO_SCENE_MEMORY_TEXT) <= NO_SCENE_MEMORY_TEXT_ROOM);
    g.esp -= NO_SCENE_MEMORY_TEXT_ROOM;
    const uint32_t text = g.esp;
    for (uint32_t i = 0; i < sizeof(NO_SCENE_MEMORY_TEXT); ++i)
        write_u8(text + i, static_cast<uint8_t>(NO_SCENE_MEMORY_TEXT[i]));
    guest_push32(1);
    guest_push32(FATAL_EXIT_CODE);
    guest_push32(text);
    if (call_direct(f, 0x4213AA, fatal_error_box)) return true;
    g.esp += 12 + NO_SCENE_MEMORY_TEXT_ROOM;
    return false;
}
}  // namespace

// 0x421345 init_scene_memory: fixes the scene library's capacities and data
// path, allocates its zeroed block, initialises the library in it and
// empties the inventory; returns eax = 1. A block the heap cannot give ends
// the game with exit code 999.
void sub_00421345() {
    LiftedFrame f = lifted_enter(0x421345);
    GuestContext& g = guest();
    if (stack_check(f, 0x2C)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    file_slot_capacity.set(FILE_SLOT_CAPACITY);
    material_capacity.set(MATERIAL_CAPACITY);
    if (call_direct(f, 0x421376, get_data_path)) return;
    if (format_data_path(f, g)) return;
    scene_memory_size.set(SCENE_MEMORY_SIZE);
    g.eax = 1;
    g.edx = scene_memory_size.get();
    if (call_direct(f, 0x4213A5, crt_calloc)) return;
    scene_memory_block.set(g.eax);
    if (scene_memory_block.get() == 0) {
        if (no_scene_memory(f, g)) return;
    } else {
        g.eax = scene_memory_block.get();
        g.edx = scene_memory_size.get();
        if (call_direct(f, 0x4213BA, scene_init)) return;
        if (call_direct(f, 0x4213BF, inventory_reset)) return;
    }
    g.eax = 1;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x421345, sub_00421345);
