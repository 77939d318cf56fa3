// The palette actor table: clearing it, adding a material with its base
// colours, and asking whether an actor follows the palette movie.
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/draw2d/palette/palette_inputs.h"
#include "game/engine3d/engine3d.h"

namespace {
inline constexpr uint32_t ADD_SAVES = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI;
inline constexpr uint32_t SETUP_SAVES = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI | SAVE_EBP;
inline constexpr int32_t CONTRAST_UNIT = 64;
inline constexpr int32_t CONTRAST_MIDDLE = 127;
inline constexpr uint32_t PREFIX_LENGTH = 3;

// A name that does not fit the record's 16 bytes with its terminator would
// run into flags and object.
bool fits_actor_name(uint32_t name) {
    for (uint32_t i = 0; i < PA_NAME_SIZE; ++i) {
        if (read_u8(name + i) == 0) return true;
    }
    return false;
}

// x' = ((x - 127) * k) / 64 + 127, toward zero, clamped to 0..255.
uint32_t contrast_channel(uint32_t x, uint32_t k) {
    const uint32_t product = (x - CONTRAST_MIDDLE) * k;
    const uint32_t high = static_cast<int32_t>(product) < 0 ? 0xFFFFFFFFu : 0u;
    const int32_t v = static_cast<int32_t>(divide_i64_by_i32(high, product, CONTRAST_UNIT).quotient + CONTRAST_MIDDLE);
    return v < 0 ? 0u : v > 255 ? 255u : static_cast<uint32_t>(v);
}
}  // namespace

// 0x42D7D3 clear_palette_actors: palette_scan_bound = -1 and every record's
// flags word 0; the other fields stay. Keeps every register.
void sub_0042D7D3() {
    LiftedFrame f = lifted_enter(0x42D7D3);
    palette_scan_bound.set(0xFFFFFFFFu);
    for (uint32_t i = 0; i < PALETTE_ACTOR_COUNT; ++i) write_u32(palette_actor(i) + PA_FLAGS, 0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42D7D3, sub_0042D7D3);

// 0x42D96D add_palette_actor: eax = material name, upper-cased in place.
// Takes the first free record for a name the material table knows; returns
// eax = 1, or 0 for an empty, unknown or too long name or a full table.
void sub_0042D96D() {
    LiftedFrame f = lifted_enter(0x42D96D);
    GuestContext& g = guest();
    guest_push_registers(ADD_SAVES);
    g.esi = g.eax;
    g.eax = 0;
    if (read_u8(g.esi) == 0) goto done;
    g.eax = g.esi;
    if (call_direct(f, 0x42D98C, crt_strupr)) return;
    g.eax = g.esi;
    if (call_direct(f, 0x42D995, find_material_value)) return;
    g.edi = g.eax;
    g.eax = 0;
    f.test(g.edi, g.edi);
    if (f.cond(COND_E) || !fits_actor_name(g.esi)) goto done;
    for (g.ecx = 0; g.ecx < PALETTE_ACTOR_COUNT; ++g.ecx) {
        g.ebx = palette_actor(g.ecx);
        if (read_u32(g.ebx + PA_FLAGS) != 0) continue;
        g.eax = g.ebx + PA_NAME;
        g.edx = g.esi;
        if (call_direct(f, 0x42D9F3, crt_strcpy)) return;
        write_u32(g.ebx + PA_IMAGE, g.edi);
        write_u32(g.ebx + PA_BANK_WORD, palette_bank_word.get());
        write_u8(g.ebx + PA_FLAGS, read_u8(g.ebx + PA_FLAGS) | PA_ADDED);
        g.eax = g.ebx;
        if (call_direct(f, 0x42DA5E, setup_palette_actor_colours)) return;
        g.eax = 1;
        break;
    }
done:
    guest_pop_registers(ADD_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42D96D, sub_0042D96D);

// 0x42DA77 any_palette_actor_active: eax = 1 when the palette movie is
// enabled and a record has movie_palette, else 0. Keeps every other register.
void sub_0042DA77() {
    LiftedFrame f = lifted_enter(0x42DA77);
    GuestContext& g = guest();
    uint32_t found = 0;
    if (palette_movie_enabled.get() != 0) {
        for (uint32_t i = 0; i < PALETTE_ACTOR_COUNT && !found; ++i) {
            found = (read_u8(palette_actor(i) + PA_FLAGS) & PA_MOVIE_PALETTE) != 0;
        }
    }
    g.eax = found;
    f.test(g.eax, g.eax);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42DA77, sub_0042DA77);

// 0x42E126 setup_palette_actor_colours: eax = record. Turns row 15 of the
// material palette (RGB565 in the upper halves) into the record's colours,
// 0x00RRGGBB; with the project's contrast set, each channel is stretched
// around 127, for every actor or, by the prefix switch, only for those named
// like object 2 over three characters. Keeps every register.
void sub_0042E126() {
    LiftedFrame f = lifted_enter(0x42E126);
    GuestContext& g = guest();
    guest_push_registers(SETUP_SAVES);
    g.ebp = g.eax;
    g.eax = g.ebp + PA_NAME;
    if (call_direct(f, 0x42E142, find_material_value)) return;
    g.esi = g.eax - BASE_COLOUR_ROW;
    g.edi = g.ebp + PA_COLOURS;
    for (g.ecx = 0; g.ecx < PALETTE_ENTRIES; ++g.ecx) {
        const uint32_t c = read_u32(g.esi) >> 16;
        g.ebx = (c & 0x1Fu) << 3 | (c & 0x7E0u) << 5 | (c & 0xF800u) << 8;
        const uint32_t project = current_project.get();
        const uint32_t k = read_u32(project + PROJECT_PALETTE_CONTRAST);
        bool adjust = k != 0;
        if (adjust && read_u32(project + PROJECT_CONTRAST_BY_PREFIX) != 0) {
            write_u32(g.edi, g.ebx);  // the entry so far lives in its slot across the calls
            g.eax = PREFIX_OBJECT_RECORD + OBJECT_NAME;
            if (call_direct(f, 0x42E1A3, crt_strupr)) return;
            g.eax = g.ebp + PA_NAME;
            if (call_direct(f, 0x42E1AE, crt_strupr)) return;
            g.eax = g.ebp + PA_NAME;
            g.edx = PREFIX_OBJECT_RECORD + OBJECT_NAME;
            g.ebx = PREFIX_LENGTH;
            if (call_direct(f, 0x42E1C0, crt_strncmp)) return;
            f.test(g.eax, g.eax);
            adjust = f.cond(COND_E);
            g.ebx = read_u32(g.edi);
        }
        if (adjust) {
            const uint32_t kk = read_u32(current_project.get() + PROJECT_PALETTE_CONTRAST);
            const uint32_t r = contrast_channel(g.ebx >> 16 & 0xFF, kk);
            const uint32_t gr = contrast_channel(g.ebx >> 8 & 0xFF, kk);
            const uint32_t b = contrast_channel(g.ebx & 0xFF, kk);
            g.ebx = r << 16 | gr << 8 | b;
        }
        write_u32(g.edi, g.ebx);
        g.esi += 4;
        g.edi += 4;
    }
    guest_pop_registers(SETUP_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42E126, sub_0042E126);
