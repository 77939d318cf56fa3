// A copy of an object in a free record: its own clone of the model under
// the root, the source's model set and clip state, beside the source.
#include "game/crt/x87.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/loading/entry/entry.h"
#include "game/loading/accessories/accessories.h"
#include "game/loading/objects/objects.h"
#include "game/loading/paths/paths.h"
#include "game/world/world.h"

namespace {

UnitState unit;

constexpr uint32_t FIRST_FREE_CANDIDATE = 2, OBJECT_TOTAL = 32;
constexpr uint32_t VEC_LOCAL = 0x0C;
// The clip state copied from the source, in the order of the copy.
constexpr uint32_t CLIP_STATE[] = {0x134, 0x138, 0x15C, 0x160, 0x170, 0x174, 0x178, 0x168, 0x16C};

}  // namespace

// 0x41F7EC spawn_object_copy: eax = source object -> eax the copy, or 0
// when objects 2 to 31 are all in use. The copy is reset, in use with its
// pose due and animated, stands at the source's x and z plus the image's
// offset, has no actor entry, a clone of the source's model under the root
// at its position (chopped), the source's model set and clip state. Every
// register but eax kept.
void sub_0041F7EC() {
    LiftedFrame f = lifted_enter(0x41F7EC);
    if (stack_check(f, VEC_LOCAL + 24)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= VEC_LOCAL;
    g.esi = g.eax;
    g.edi = GAME_OBJECTS + GAME_OBJECT_SIZE * FIRST_FREE_CANDIDATE;
    for (g.ebx = FIRST_FREE_CANDIDATE;; ++g.ebx, g.edi += GAME_OBJECT_SIZE) {
        if (static_cast<int32_t>(g.ebx) >= static_cast<int32_t>(OBJECT_TOTAL)) {
            g.eax = 0;
            goto done;
        }
        if ((read_u8(g.edi + GO_FLAGS) & 1) == 0) break;
    }
    g.eax = g.edi;
    if (call_direct(f, 0x41F842, reset_object)) return;
    write_u8(g.edi + GO_FLAGS, read_u8(g.edi + GO_FLAGS) | 0x11);
    write_u8(g.edi + GO_FLAGS + 1, read_u8(g.edi + GO_FLAGS + 1) | 0x02);
    write_f64(g.edi + GO_X, read_f64(g.esi + GO_X) + read_f64(COPY_OFFSET));
    write_f64(g.edi + GO_Y, read_f64(g.esi + GO_Y));
    write_f64(g.edi + GO_Z, read_f64(g.esi + GO_Z) + read_f64(COPY_OFFSET));
    write_u32(g.edi + OBJ_ACTOR_ENTRY, 0);
    g.eax = read_u32(g.esi + GO_NODE);
    if (call_direct(f, 0x41F885, clone_model)) return;
    write_u32(g.edi + GO_NODE, g.eax);
    g.edx = 0;
    if (call_direct(f, 0x41F892, node_attach)) return;
    g.eax = g.edi;
    g.edx = g.esi;
    if (call_direct(f, 0x41F89B, share_model_set)) return;
    for (const uint32_t field : CLIP_STATE) write_u32(g.edi + field, read_u32(g.esi + field));
    if (x87::store_chopped(f, 0x41F90B, unit, read_f64(g.edi + GO_X), g.ebp - VEC_LOCAL)) return;
    if (x87::store_chopped(f, 0x41F91A, unit, read_f64(g.edi + GO_Y), g.ebp - VEC_LOCAL + 4)) return;
    if (x87::store_chopped(f, 0x41F929, unit, read_f64(g.edi + GO_Z), g.ebp - VEC_LOCAL + 8)) return;
    g.eax = read_u32(g.edi + GO_NODE);
    g.edx = g.ebp - VEC_LOCAL;
    if (call_direct(f, 0x41F93A, node_set_position)) return;
    g.eax = g.edi;
done:
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41F7EC, sub_0041F7EC);
