// Once a frame the visited lights come into the camera's frame: slots
// 0 .. light_count - 1 of kind 1 or 2 (the walk stops at the table's end).
#include "game/engine3d/engine3d.h"

// 0x477EE0 transform_lights_to_camera: camera_orientation = root rotation x
// orientation; camera_position = root rotation x position, then + root
// translation, each product shifted on its own. Keeps all but eax.
void sub_00477EE0() {
    LiftedFrame f = lifted_enter(0x477EE0);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    f.cmp(static_cast<uint32_t>(light_count.get()), 0);
    if (f.cond(COND_G)) {
        for (g.esi = 0, g.edi = LIGHT_RECORDS;;) {
            const uint32_t kind = read_u32(g.edi + LIGHT_KIND);
            if (kind == LIGHT_POINT || kind == LIGHT_DIRECTIONAL) {
                g.eax = scene_root.get() + NODE_WORLD_ORIENTATION;
                g.edx = g.edi + LIGHT_ORIENTATION;
                g.ebx = g.edi + LIGHT_CAMERA_ORIENTATION;
                if (call_direct(f, 0x477F1B, matrix_product)) return;
                g.eax = scene_root.get() + NODE_WORLD_ORIENTATION;
                g.edx = g.edi + LIGHT_POSITION;
                g.ebx = g.edi + LIGHT_CAMERA_POSITION;
                if (call_direct(f, 0x477F2E, matrix_transform_vector)) return;
                g.eax = scene_root.get() + NODE_WORLD_POSITION;
                g.edx = g.edi + LIGHT_CAMERA_POSITION;
                g.ebx = g.edx;
                if (call_direct(f, 0x477F41, vector_add)) return;
            }
            g.esi = f.inc(g.esi);
            g.edi += LIGHT_RECORD_SIZE;
            if (g.esi >= LIGHT_SLOTS) break;
            f.cmp(g.esi, static_cast<uint32_t>(light_count.get()));
            if (!f.cond(COND_L)) break;
        }
    }
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x477EE0, sub_00477EE0);
