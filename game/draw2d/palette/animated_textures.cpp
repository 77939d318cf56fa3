// Animated material images (scrolled, blended, cleared), the particle
// palette's image for the particle step, and the marked-actor search. A
// record without an image is skipped: its passes would write from guest 0.
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/draw2d/palette/palette_inputs.h"
#include "game/engine3d/engine3d.h"

namespace {
inline constexpr uint32_t PASS_SAVES = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI;

// Hands the image of every record with flag to a layer routine that takes
// it on the stack. True: the frame is gone.
bool image_pass(LiftedFrame& f, ReturnVa site, uint8_t flag, LiftedFn routine) {
    GuestContext& g = guest();
    for (g.esi = 0; g.esi < PALETTE_ACTOR_COUNT; ++g.esi) {
        g.ebx = palette_actor(g.esi);
        if (!(read_u8(g.ebx + PA_FLAGS) & flag) || read_u32(g.ebx + PA_IMAGE) == 0) continue;
        guest_push32(read_u32(g.ebx + PA_IMAGE));
        if (call_direct(f, site, routine)) return true;
        g.esp += 4;
    }
    return false;
}
}  // namespace

// 0x42E78B step_particles_with_palette: particle_palette_image = the material
// value of the last record with particle_palette (0 when none), then one
// particle step. Keeps every register but eax.
void sub_0042E78B() {
    LiftedFrame f = lifted_enter(0x42E78B);
    GuestContext& g = guest();
    guest_push_registers(PASS_SAVES);
    particle_palette_image.set(0);
    for (g.esi = 0; g.esi < PALETTE_ACTOR_COUNT; ++g.esi) {
        g.ebx = palette_actor(g.esi);
        if (!(read_u8(g.ebx + PA_FLAGS) & PA_PARTICLE_PALETTE)) continue;
        g.eax = g.ebx + PA_NAME;
        if (call_direct(f, 0x42E7C0, find_material_value)) return;
        particle_palette_image.set(g.eax);
    }
    if (call_direct(f, 0x42E7D6, step_particles)) return;
    guest_pop_registers(PASS_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42E78B, sub_0042E78B);

// 0x42E7FB scroll_palette_textures: every record with scrolled_image has its
// image moved up two rows. Keeps every register but eax.
void sub_0042E7FB() {
    LiftedFrame f = lifted_enter(0x42E7FB);
    guest_push_registers(PASS_SAVES);
    if (image_pass(f, 0x42E835, PA_SCROLLED_IMAGE, scroll_texture_up)) return;
    guest_pop_registers(PASS_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42E7FB, sub_0042E7FB);

// 0x42E856 blend_palette_textures: every record with blended_image gets its
// image rewritten from the scroll layers, which step on once per record.
// Keeps every register but eax.
void sub_0042E856() {
    LiftedFrame f = lifted_enter(0x42E856);
    guest_push_registers(PASS_SAVES);
    if (image_pass(f, 0x42E890, PA_BLENDED_IMAGE, blend_scroll_layers)) return;
    guest_pop_registers(PASS_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42E856, sub_0042E856);

// 0x42EC1F clear_palette_actor_image: eax = record; its image becomes
// 65536 zero bytes (nothing for a record without one). Keeps every
// register but eax.
void sub_0042EC1F() {
    LiftedFrame f = lifted_enter(0x42EC1F);
    GuestContext& g = guest();
    guest_push_registers(PASS_SAVES);
    g.eax = read_u32(g.eax + PA_IMAGE);
    if (g.eax != 0) {
        g.edx = 0;
        g.ebx = MATERIAL_IMAGE_BYTES;
        if (call_direct(f, 0x42EC46, crt_memset)) return;
    }
    guest_pop_registers(PASS_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42EC1F, sub_0042EC1F);

// 0x42E0C3 find_marked_palette_actor: eax = the first record with marked,
// or 0. Keeps every other register.
void sub_0042E0C3() {
    LiftedFrame f = lifted_enter(0x42E0C3);
    GuestContext& g = guest();
    g.eax = 0;
    for (uint32_t i = 0; i < PALETTE_ACTOR_COUNT; ++i) {
        if (read_u8(palette_actor(i) + PA_FLAGS) & PA_MARKED) {
            g.eax = palette_actor(i);
            break;
        }
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x42E0C3, sub_0042E0C3);
