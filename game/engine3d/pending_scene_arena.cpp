// Stand-ins for the scene arena's handle routines until its own unit lands.
#include "game/engine3d/engine3d.h"

namespace {

// The pointer-table entry that a handle names, unchecked.
uint32_t table_entry(uint32_t handle) {
    const uint32_t slot = handle_slot(handle);
    const uint32_t index = handle - (slot << 16);
    return read_u32(read_u32(scene_arena_base.get() + 4 * slot) + FILE_TABLE + 4 * index);
}

}  // namespace

// 0x455358 node_from_handle: eax = handle; eax = its SceneNode, or 0 for the
// handle -1, a free slot or an index not below the file's count. Keeps all
// others.
// PLACEHOLDER: the scene arena builds it; this answers the same.
void sub_00455358() {
    LiftedFrame f = lifted_enter(0x455358);
    GuestContext& g = guest();
    const uint32_t slot = handle_slot(g.eax);
    const uint32_t index = g.eax - (slot << 16);
    const uint32_t file = g.eax == 0xFFFFFFFFu ? SLOT_FREE : read_u32(scene_arena_base.get() + 4 * slot);
    if (file == SLOT_FREE || static_cast<int32_t>(index) >= read_i32(file + FILE_BODY))
        g.eax = 0;
    else
        g.eax = read_u32(file + FILE_TABLE + 4 * index);
    lifted_return(f);
}
LIFTED_FUNCTION(0x455358, sub_00455358);

// 0x4553C8 node_at_handle: eax = handle; eax = its pointer-table entry,
// unchecked. Keeps all others.
// PLACEHOLDER: the scene arena builds it; this answers the same.
void sub_004553C8() {
    LiftedFrame f = lifted_enter(0x4553C8);
    guest().eax = table_entry(guest().eax);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4553C8, sub_004553C8);

// 0x4553F8 node_at_handle_b: the same code at its own address.
// PLACEHOLDER: the scene arena builds it; this answers the same.
void sub_004553F8() {
    LiftedFrame f = lifted_enter(0x4553F8);
    guest().eax = table_entry(guest().eax);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4553F8, sub_004553F8);
