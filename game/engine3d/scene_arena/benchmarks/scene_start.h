// The scene benchmarks' start: scene_init on a block the VM window hands out
// first. The heap takes its segments from the VM window, which starts at the
// scene block, so its first region is held for the block.
#pragma once

#include <cstdint>

#include "game/engine3d/engine3d.h"
#include "runtime/cpu/bridges.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/cpu/import_slots.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_vm.h"

namespace scene_start {

// False when the VM window does not hand out `block` first.
inline bool init(uint32_t block, uint32_t block_size) {
    if (vm_alloc(0, block_size, 0x3000, 4) != block) return false;
    LiftedFn virtual_alloc = imp_VirtualAlloc;
    write_u32(SLOT_VirtualAlloc, read_u32(register_host_callbacks(&virtual_alloc, 1)));
    write_guest_string(ROOT_NAME_FORMAT, 8, "CAMERA");
    file_slot_capacity.set(1024);
    material_capacity.set(256);
    call_guest_registers(0x4568A4, block, block_size, 0, 0);  // scene_init
    return true;
}

}  // namespace scene_start
