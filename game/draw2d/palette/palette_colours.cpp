// New colours for palette actors: the runs of a movie palette chunk into
// the movie palette actor, and whole tables into the particle palette
// actors; each touched actor is republished without offsets.
#include "game/draw2d/draw2d.h"

namespace {
inline constexpr uint32_t COLOUR_SAVES = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI;
inline constexpr uint8_t RUN_END = 0xFF;
inline constexpr uint32_t LEVEL_TRIPLE = 3;

// Republishes the record at eax. True: the frame is gone.
bool publish(LiftedFrame& f, ReturnVa site) {
    GuestContext& g = guest();
    g.edx = 0;
    g.ebx = 0;
    g.ecx = 0;
    return call_direct(f, site, update_actor_palette);
}
}  // namespace

// 0x42ED30 apply_movie_palette_chunk: eax = payload, runs of {first, count
// (0 for 256), count x red, green, blue levels 0..63} up to a pair with a
// 0xFF byte. The runs go into the first movie palette actor (levels x 4,
// byte 3 kept); the cursor is not set back, so later ones meet the end at
// once. A run past entry 255 stops writing there and skips its remaining
// triples. Keeps every register but eax.
void sub_0042ED30() {
    LiftedFrame f = lifted_enter(0x42ED30);
    GuestContext& g = guest();
    guest_push_registers(COLOUR_SAVES);
    g.esi = g.eax;
    for (g.edi = 0; g.edi < PALETTE_ACTOR_COUNT; ++g.edi) {
        const uint32_t actor = palette_actor(g.edi);
        if (!(read_u8(actor + PA_FLAGS) & PA_MOVIE_PALETTE)) continue;
        while (read_u8(g.esi) != RUN_END && read_u8(g.esi + 1) != RUN_END) {
            uint32_t entry = read_u8(g.esi);
            uint8_t left = read_u8(g.esi + 1);
            g.esi += 2;
            do {
                if (entry < PALETTE_ENTRIES) {
                    const uint32_t e = actor + PA_COLOURS + 4 * entry;
                    write_u8(e + 2, static_cast<uint8_t>(read_u8(g.esi) << 2));
                    write_u8(e + 1, static_cast<uint8_t>(read_u8(g.esi + 1) << 2));
                    write_u8(e + 0, static_cast<uint8_t>(read_u8(g.esi + 2) << 2));
                }
                ++entry;
                g.esi += LEVEL_TRIPLE;
            } while (--left != 0);
        }
        g.eax = actor;
        if (publish(f, 0x42EDE4)) return;
    }
    guest_pop_registers(COLOUR_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42ED30, sub_0042ED30);

// 0x42EC5B set_particle_palette_colours: eax = source, 1024 bytes of colour
// entries (byte 3 ignored) per particle palette actor in index order.
// Keeps every register but eax.
void sub_0042EC5B() {
    LiftedFrame f = lifted_enter(0x42EC5B);
    GuestContext& g = guest();
    guest_push_registers(COLOUR_SAVES);
    g.esi = g.eax;
    for (g.edi = 0; g.edi < PALETTE_ACTOR_COUNT; ++g.edi) {
        const uint32_t actor = palette_actor(g.edi);
        if (!(read_u8(actor + PA_FLAGS) & PA_PARTICLE_PALETTE)) continue;
        for (uint32_t e = actor + PA_COLOURS; e < actor + PA_COLOURS + 4 * PALETTE_ENTRIES; e += 4) {
            write_u8(e + 2, read_u8(g.esi + 2));
            write_u8(e + 1, read_u8(g.esi + 1));
            write_u8(e + 0, read_u8(g.esi + 0));
            g.esi += 4;
        }
        g.eax = actor;
        if (publish(f, 0x42ED0F)) return;
    }
    guest_pop_registers(COLOUR_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42EC5B, sub_0042EC5B);
