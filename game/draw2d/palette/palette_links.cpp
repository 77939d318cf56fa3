// Links of game objects to the palette actors named after them, and the
// light or dark tint the object takes for them.
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/draw2d/palette/palette_inputs.h"

namespace {
inline constexpr uint32_t LINK_SAVES = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI;
inline constexpr uint32_t DARK_TINT_MODE = 1;
inline constexpr uint32_t DARK_TINT = static_cast<uint32_t>(-64);
inline constexpr uint32_t LIGHT_TINT = 64;
inline constexpr uint32_t LIGHT_SAMPLE = 0xFFFF;
}  // namespace

// 0x42DC42 link_object_to_palette_actors: eax = object. Every record whose
// name begins with the object's upper-cased name (free records too) gets
// object_linked and the object; the object gets the tint of the project's
// tint mode. Keeps every register but eax.
void sub_0042DC42() {
    LiftedFrame f = lifted_enter(0x42DC42);
    GuestContext& g = guest();
    guest_push_registers(LINK_SAVES);
    g.esi = g.eax;
    for (g.ecx = 0; g.ecx < PALETTE_ACTOR_COUNT; ++g.ecx) {
        g.edi = palette_actor(g.ecx);
        g.eax = g.esi + OBJECT_NAME;
        if (call_direct(f, 0x42DC63, crt_strlen)) return;
        g.ebx = g.eax;
        g.eax = g.esi + OBJECT_NAME;
        if (call_direct(f, 0x42DC6E, crt_strupr)) return;
        g.eax = g.edi + PA_NAME;
        g.edx = g.esi + OBJECT_NAME;
        if (call_direct(f, 0x42DC7C, crt_strncmp)) return;
        f.test(g.eax, g.eax);
        if (!f.cond(COND_E)) continue;
        write_u8(g.edi + PA_FLAGS, read_u8(g.edi + PA_FLAGS) | PA_OBJECT_LINKED);
        write_u32(g.edi + PA_OBJECT, g.esi);
        const bool dark = read_u32(current_project.get() + PROJECT_TINT_MODE) == DARK_TINT_MODE;
        write_u32(g.esi + OBJECT_TINT_SAMPLE, dark ? 0 : LIGHT_SAMPLE);
        const uint32_t tint = dark ? DARK_TINT : LIGHT_TINT;
        write_u32(g.esi + OBJECT_TINT_RED, tint);
        write_u32(g.esi + OBJECT_TINT_GREEN, tint);
        write_u32(g.esi + OBJECT_TINT_BLUE, tint);
    }
    guest_pop_registers(LINK_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42DC42, sub_0042DC42);
