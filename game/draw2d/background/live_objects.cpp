// The lists of the game objects in use (ActiveObjectList) and of those and
// the effect slots in use (LiveObjectList), rebuilt whole.
#include "game/draw2d/draw2d.h"

// 0x41AD8C collect_live_objects: both lists rebuilt in table order; the
// counts are written at each append. Keeps every register but eax.
void sub_0041AD8C() {
    LiftedFrame f = lifted_enter(0x41AD8C);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_EDX | SAVE_ESI);
    g.edx = LIVE_OBJECT_LIST;
    live_object_count.set(0);
    g.ebx = ACTIVE_OBJECT_LIST;
    active_object_count.set(0);
    for (g.esi = 0; static_cast<int32_t>(g.esi) < 32; ++g.esi) {
        g.eax = GAME_OBJECTS + g.esi * GAME_OBJECT_SIZE;
        if ((read_u8(g.eax + GO_FLAGS) & GO_IN_USE) == 0) continue;
        write_u32(g.edx, g.eax);
        g.edx += 4;
        live_object_count.set(live_object_count.get() + 1);
        write_u32(g.ebx, g.eax);
        g.ebx += 4;
        active_object_count.set(active_object_count.get() + 1);
    }
    for (g.esi = 0; static_cast<int32_t>(g.esi) < 16; ++g.esi) {
        g.eax = EFFECT_SLOTS + g.esi * GAME_OBJECT_SIZE;
        if ((read_u8(g.eax + GO_FLAGS) & GO_IN_USE) == 0) continue;
        write_u32(g.edx, g.eax);
        g.edx += 4;
        live_object_count.set(live_object_count.get() + 1);
    }
    f.cmp(g.esi, 16);
    guest_pop_registers(SAVE_EBX | SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41AD8C, sub_0041AD8C);
