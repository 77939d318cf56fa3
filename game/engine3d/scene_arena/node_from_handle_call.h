// node_from_handle's body, shared by its row and by the node API's calls
// that make it in place (a node placed per particle and per collision pair
// pays the call more than the look-up).
#pragma once

#include "game/engine3d/scene_arena/scene_arena.h"
#include "runtime/cpu/in_place_calls.h"

inline namespace MORVANE_CALL_HELPERS {

// The routine from its entry on, the return address already below esp; see
// node_handles.cpp.
[[gnu::always_inline]] inline void node_from_handle_from(LiftedFrame& f, GuestContext& g) {
    const uint32_t h = g.eax;
    g.eax = 0;
    // Each step's flags are recorded (the last is handed back), its jump
    // tests the values themselves: js, jl and je of these operands.
    f.test(h, h);
    if (static_cast<int32_t>(h) < 0) return lifted_return(f);  // -1 and every other negative handle
    const uint32_t slot = h >> SLOT_SHIFT;
    const uint32_t capacity = file_slot_capacity.get();
    f.cmp(slot, capacity);
    if (static_cast<int32_t>(slot) >= static_cast<int32_t>(capacity)) return lifted_return(f);
    const uint32_t file = slot_file(slot);
    f.cmp(file, SLOT_FREE);
    if (file == SLOT_FREE) return lifted_return(f);
    const uint32_t index = h & 0xFFFFu;
    const uint32_t count = read_u32(file + FILE_BODY);
    f.cmp(index, count);
    if (static_cast<int32_t>(index) < static_cast<int32_t>(count)) g.eax = read_u32(file + FILE_TABLE + 4 * index);
    lifted_return(f);
}

// call node_from_handle with its body inlined: the steps call_direct and
// the row take (the return address pushed, current_va set and put back, the
// callee's flags taken). A test's stand-in takes the call. True: return at
// once.
[[nodiscard, gnu::always_inline]] inline bool call_node_from_handle(LiftedFrame& f, GuestContext& g,
                                                                    ReturnVa return_va) {
    if (stands_in(node_from_handle)) return call_direct(f, return_va, node_from_handle);
    return call_body_in_place(f, return_va, [&] {
        LiftedFrame callee = lifted_enter(0x455358);
        node_from_handle_from(callee, g);
    });
}

}  // namespace MORVANE_CALL_HELPERS
