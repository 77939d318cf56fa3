// The palette update: an actor's base colours, moved by its object's tints
// or by the caller's offsets plus a level per row, become rows of the 16-bit
// material palette below the material image. Replaceable: the GPU path
// mirrors the palette first and then runs this body.
#include <cmath>

#include "game/crt/x87.h"
#include "game/draw2d/draw2d.h"
#include "game/draw2d/palette/palette_inputs.h"
#include "game/engine3d/engine3d.h"

namespace {
inline constexpr uint32_t UPDATE_SAVES = SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP;
inline constexpr uint32_t TINT_ARGUMENT_BYTES = 20;

// The call sites of one path (linked actors and the others have their own
// copy of the code).
struct PathSites {
    ReturnVa quiet_rotating, quiet_base, archive, lit_rotating, all_rows;
};
inline constexpr PathSites LINKED_SITES{0x42E95A, 0x42E97C, 0x42E991, 0x42E9D1, 0x42EA22};
inline constexpr PathSites UNLINKED_SITES{0x42EA9B, 0x42EABD, 0x42EAD6, 0x42EB16, 0x42EB67};

// (k * S) >> 2, arithmetic.
uint32_t row_level(uint32_t k, uint32_t step) { return static_cast<uint32_t>(static_cast<int32_t>(k * step) >> 2); }

// One row: edx, ebx, ecx (red, green, blue) plus level, from esi's colours
// into the row at row_va. True: the frame is gone.
bool build_row(LiftedFrame& f, ReturnVa site, uint32_t level, uint32_t row_va) {
    GuestContext& g = guest();
    guest_push32(row_va);
    guest_push32(g.esi + PA_COLOURS);
    guest_push32(g.ecx + level);
    guest_push32(g.ebx + level);
    guest_push32(g.edx + level);
    if (call_direct(f, site, build_tinted_palette)) return true;
    g.esp += TINT_ARGUMENT_BYTES;
    return false;
}

// The rotating row 31 - phase with the level ((phase + 1) * S) >> 2; edi = V,
// ebp = S.
bool build_rotating_row(LiftedFrame& f, ReturnVa site) {
    GuestContext& g = guest();
    const uint32_t k = palette_phase.get() + 1;
    return build_row(f, site, row_level(k, g.ebp), g.edi - PALETTE_ROW_BYTES * k);
}
}  // namespace

// 0x42E8B1 update_actor_palette, the game's own body: eax = record, edx,
// ebx, ecx = red, green, blue offsets for an actor not linked to an object.
// Without an effect light: the rotating row (linked actors, or any actor
// whose step is not 0), then the base row 16 with the offsets alone. With
// one: the rotating row alone, or all 32 rows while a stream archive is
// open or the transition fade is above 0 (or NaN). An image below 0x8000
// has no palette in guest memory: nothing is written. Keeps ebx, ecx, esi,
// edi, ebp and the x87 stack.
void sub_0042E8B1_body() {
    LiftedFrame f = lifted_enter(UPDATE_ACTOR_PALETTE);
    GuestContext& g = guest();
    guest_push_registers(UPDATE_SAVES);
    g.esi = g.eax;
    g.eax = g.esi + PA_NAME;
    if (call_direct(f, 0x42E8DD, find_material_value)) return;
    g.edi = g.eax;
    if (g.edi >= MATERIAL_PALETTE_BYTES) {
        const bool linked = (read_u8(g.esi + PA_FLAGS) & PA_OBJECT_LINKED) != 0;
        const PathSites& sites = linked ? LINKED_SITES : UNLINKED_SITES;
        if (linked) {
            const uint32_t object = read_u32(g.esi + PA_OBJECT);
            g.edx = read_u32(object + OBJECT_TINT_RED);
            g.ebx = read_u32(object + OBJECT_TINT_GREEN);
            g.ecx = read_u32(object + OBJECT_TINT_BLUE);
            g.ebp = palette_scale_linked.get();
        } else {
            g.ebp = palette_scale_unlinked.get();
        }
        if (effect_lights_active.get() == 0) {
            if (linked || g.ebp != 0) {
                if (build_rotating_row(f, sites.quiet_rotating)) return;
            }
            if (build_row(f, sites.quiet_base, 0, g.edi - BASE_ROW)) return;
        } else if (linked || g.ebp != 0) {
            if (call_direct(f, sites.archive, stream_archive_is_open)) return;
            bool all_rows = g.eax != 0;
            if (!all_rows) {
                const float level = fade_level.get();
                fpu_load(0.0);
                const double zero = fpu_unload();  // fcomp pops it
                const double fade = level;
                fnstsw_ax(x87_order(zero, fade));
                sahf(f);
                all_rows = !f.cond(COND_AE);
            }
            if (!all_rows) {
                if (build_rotating_row(f, sites.lit_rotating)) return;
            } else {
                for (g.eax = 0; g.eax < PALETTE_ROWS; ++g.eax) {  // the row counter lives in eax
                    if (build_row(f, sites.all_rows, row_level(g.eax, g.ebp), g.edi - PALETTE_ROW_BYTES * (g.eax + 1)))
                        return;
                }
            }
        }
    }
    guest_pop_registers(UPDATE_SAVES);
    lifted_return(f);
}
LIFTED_REPLACEABLE(UPDATE_ACTOR_PALETTE, sub_0042E8B1_body);
