// The marking of named actors: the particle palette at location entry, and
// the palette movie, the scrolled image and the blended image at the
// location's start. Each looks its material up, takes the first record of
// that name (free ones too) and ORs its flag in.
#include <string>

#include "game/crt/crt.h"
#include "game/crt/format.h"
#include "game/draw2d/draw2d.h"
#include "game/draw2d/palette/palette_inputs.h"
#include "game/engine3d/engine3d.h"
#include "game/platform/platform.h"
#include "game/system/system_globals.h"

namespace {
inline constexpr uint32_t MARK_SAVES = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI;

struct MarkSites {
    ReturnVa find, compare, copy, find_image, find_target;
};
inline constexpr MarkSites PARTICLE_SITES{0x42DDE9, 0x42DE09, 0x42DE29, 0x42DE35, 0x42DE35};
inline constexpr MarkSites MOVIE_SITES{0x42DB12, 0x42DB32, 0x42DB52, 0x42DB5E, 0x42DB6A};
inline constexpr MarkSites SCROLLED_SITES{0x42DED3, 0x42DEF3, 0x42DF13, 0x42DF1F, 0x42DF1F};
inline constexpr MarkSites BLENDED_SITES{0x42DFD0, 0x42DFF0, 0x42E010, 0x42E01C, 0x42E028};

// The local copy of the particle palette's name.
inline constexpr uint32_t NAME_COPY_BYTES = 16;

// start_palette_movie's frame: the 260-byte path, then a terminated copy of
// the project's movie file name, so that no read passes its 16 bytes.
inline constexpr uint32_t PATH_BYTES = 260;
inline constexpr uint32_t FILE_COPY = PATH_BYTES;
inline constexpr uint32_t MOVIE_FRAME = PATH_BYTES + 20;
inline constexpr uint32_t SPRINTF_ARGUMENT_BYTES = 16;
inline constexpr uint32_t REQUEST_OPEN_MOVIE = 0x17;
inline constexpr uint32_t REQUEST_START_MOVIE = 0x18;
inline constexpr uint32_t OPEN_MOVIE_MODE = 4;

enum class Marks { IMAGE, IMAGE_AND_TARGET };

bool terminated_within(uint32_t va, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; ++i) {
        if (read_u8(va + i) == 0) return true;
    }
    return false;
}

// esi = the name. Marks the first record of that name with mask and leaves
// eax = 1 and ebx = the record, or eax = 0 when the location has no such
// material or no record has the name. True: the frame is gone.
bool mark_named_actor(LiftedFrame& f, const MarkSites& sites, uint8_t mask, Marks marks) {
    GuestContext& g = guest();
    g.eax = g.esi;
    if (call_direct(f, sites.find, find_material_value)) return true;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) return false;
    for (g.ecx = 0;; ++g.ecx) {
        if (g.ecx == PALETTE_ACTOR_COUNT) {
            g.eax = 0;
            return false;
        }
        g.ebx = palette_actor(g.ecx);
        g.eax = g.ebx + PA_NAME;
        g.edx = g.esi;
        if (call_direct(f, sites.compare, crt_strcmp)) return true;
        f.test(g.eax, g.eax);
        if (f.cond(COND_E)) break;
    }
    g.eax = g.ebx + PA_NAME;
    g.edx = g.esi;
    if (call_direct(f, sites.copy, crt_strcpy)) return true;
    g.eax = g.esi;
    if (call_direct(f, sites.find_image, find_material_value)) return true;
    write_u32(g.ebx + PA_IMAGE, g.eax);
    if (marks == Marks::IMAGE_AND_TARGET) {
        g.eax = g.esi;
        if (call_direct(f, sites.find_target, find_material_value)) return true;
        movie_output_target.set(g.eax);
    }
    write_u32(g.ebx + PA_BANK_WORD, palette_bank_word.get());
    write_u8(g.ebx + PA_FLAGS, read_u8(g.ebx + PA_FLAGS) | mask);
    g.eax = 1;
    return false;
}

// esi = the project's name field at offset; eax = 0 when it is empty or has
// no terminator within its 16 bytes (it could name no actor).
bool project_name_usable(uint32_t offset) {
    GuestContext& g = guest();
    g.esi = current_project.get() + offset;
    g.eax = 0;
    return read_u8(g.esi) != 0 && terminated_within(g.esi, PROJECT_NAME_FIELD_SIZE);
}

// The movie path from the guest format, the install path and the file copy
// on the stack, when it fits the buffer. True: the frame is gone.
bool open_palette_movie(LiftedFrame& f) {
    GuestContext& g = guest();
    if (call_direct(f, 0x42DB8A, get_install_path)) return true;
    guest_push32(g.esp + FILE_COPY);
    guest_push32(g.eax);
    guest_push32(PALETTE_MOVIE_PATH_FORMAT);
    guest_push32(g.esp + 12);  // the path buffer, below the three words
    const bool fits = crt_format(PALETTE_MOVIE_PATH_FORMAT, g.esp + 8).size() < PATH_BYTES;
    if (fits) {
        if (call_direct(f, 0x42DBA9, crt_sprintf)) return true;
    }
    g.esp += SPRINTF_ARGUMENT_BYTES;
    if (!fits || palette_movie_enabled.get() == 0) return false;
    g.eax = REQUEST_OPEN_MOVIE;
    g.edx = g.esp;
    g.ebx = OPEN_MOVIE_MODE;
    if (call_direct(f, 0x42DBE0, system_request)) return true;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) return false;
    g.eax = REQUEST_START_MOVIE;
    g.edx = 0;
    g.ebx = 0;
    return call_direct(f, 0x42DC10, system_request);
}
}  // namespace

// 0x42DDB9 mark_particle_palette: marks the record named like the particle
// field's palette (guest text) with particle_palette; eax = 1, or 0 when the
// location has no such material or no record has the name. Keeps every
// other register.
void sub_0042DDB9() {
    LiftedFrame f = lifted_enter(0x42DDB9);
    GuestContext& g = guest();
    guest_push_registers(MARK_SAVES);
    g.esp -= NAME_COPY_BYTES;
    for (uint32_t i = 0; i < NAME_COPY_BYTES; i += 4) write_u32(g.esp + i, read_u32(PARTICLE_PALETTE_NAME + i));
    g.esi = g.esp;
    if (mark_named_actor(f, PARTICLE_SITES, PA_PARTICLE_PALETTE, Marks::IMAGE)) return;
    g.esp += NAME_COPY_BYTES;
    guest_pop_registers(MARK_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42DDB9, sub_0042DDB9);

// 0x42DAE2 start_palette_movie: marks the project's palette movie material
// with movie_palette, points the movie's frames at its image, builds the
// movie's path and, while the palette movie is enabled, opens and starts
// it. A path longer than its 259 characters is neither built nor opened.
// eax = 1 when a record was marked, else 0; keeps every other register.
void sub_0042DAE2() {
    LiftedFrame f = lifted_enter(0x42DAE2);
    GuestContext& g = guest();
    guest_push_registers(MARK_SAVES);
    g.esp -= MOVIE_FRAME;
    if (project_name_usable(PROJECT_PALETTE_MOVIE_MATERIAL)) {
        if (mark_named_actor(f, MOVIE_SITES, PA_MOVIE_PALETTE, Marks::IMAGE_AND_TARGET)) return;
        if (g.eax != 0) {
            const uint32_t file = current_project.get() + PROJECT_PALETTE_MOVIE_FILE;
            for (uint32_t i = 0; i < PROJECT_NAME_FIELD_SIZE; ++i) write_u8(g.esp + FILE_COPY + i, read_u8(file + i));
            write_u8(g.esp + FILE_COPY + PROJECT_NAME_FIELD_SIZE, 0);
            if (open_palette_movie(f)) return;
            g.eax = 1;
        }
    }
    g.esp += MOVIE_FRAME;
    guest_pop_registers(MARK_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42DAE2, sub_0042DAE2);

// 0x42DEA3 mark_scrolled_image: marks the project's scrolled material with
// scrolled_image; eax = 1 or 0. Keeps every other register.
void sub_0042DEA3() {
    LiftedFrame f = lifted_enter(0x42DEA3);
    guest_push_registers(MARK_SAVES);
    if (project_name_usable(PROJECT_SCROLLED_MATERIAL)) {
        if (mark_named_actor(f, SCROLLED_SITES, PA_SCROLLED_IMAGE, Marks::IMAGE)) return;
    }
    guest_pop_registers(MARK_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42DEA3, sub_0042DEA3);

// 0x42DFA0 mark_blended_image: marks the project's blended material with
// blended_image, points the movie's frames at its image and copies the
// image into both scroll layers; eax = 1 or 0. Keeps every other register.
void sub_0042DFA0() {
    LiftedFrame f = lifted_enter(0x42DFA0);
    GuestContext& g = guest();
    guest_push_registers(MARK_SAVES);
    if (project_name_usable(PROJECT_BLENDED_MATERIAL)) {
        if (mark_named_actor(f, BLENDED_SITES, PA_BLENDED_IMAGE, Marks::IMAGE_AND_TARGET)) return;
        if (g.eax != 0) {
            guest_push32(read_u32(g.ebx + PA_IMAGE));
            if (call_direct(f, 0x42E045, init_scroll_layers)) return;
            g.esp += 4;
            g.eax = 1;
        }
    }
    guest_pop_registers(MARK_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42DFA0, sub_0042DFA0);
