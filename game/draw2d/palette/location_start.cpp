// The once-per-location start: the location's CD music, its automatic save,
// and the palette movie, scrolled and blended images. It waits while a
// stream archive is open.
#include "game/draw2d/draw2d.h"
#include "game/draw2d/palette/palette_inputs.h"
#include "game/loading/loading.h"
#include "game/system/system_globals.h"

namespace {
inline constexpr uint32_t START_SAVES = SAVE_EBX_TO_EBP;
inline constexpr uint32_t REQUEST_CD_MUSIC = 0x1E;
inline constexpr uint32_t SAVE_AT_START = 0;
inline constexpr uint32_t SAVE_AND_REMOVE_ITEMS = 1;
}  // namespace

// 0x42F166 start_project_once: once per location, in the first frame
// without an open stream archive. Keeps every register but eax.
void sub_0042F166() {
    LiftedFrame f = lifted_enter(0x42F166);
    GuestContext& g = guest();
    guest_push_registers(START_SAVES);
    if (call_direct(f, 0x42F17A, stream_archive_is_open)) return;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E) && location_start_done.get() != 1) {
        const uint32_t track = read_u32(current_project.get() + PROJECT_CD_TRACK);
        if (track != 0) {
            g.eax = REQUEST_CD_MUSIC;
            g.edx = track & 0xFFu;
            g.ebx = 0;
            if (call_direct(f, 0x42F1A5, system_request)) return;
        }
        if (read_u32(current_project.get() + PROJECT_LOCATION_KIND) == SAVE_AT_START) {
            g.eax = current_project.get();
            if (call_direct(f, 0x42F1BD, autosave_location)) return;
        }
        if (read_u32(current_project.get() + PROJECT_LOCATION_KIND) == SAVE_AND_REMOVE_ITEMS) {
            g.eax = current_project.get();
            if (call_direct(f, 0x42F1D5, autosave_location)) return;
            if (call_direct(f, 0x42F1DA, remove_location_items)) return;
        }
        location_start_done.set(1);
        if (call_direct(f, 0x42F1F0, start_palette_movie)) return;
        if (call_direct(f, 0x42F1F5, mark_scrolled_image)) return;
        if (call_direct(f, 0x42F1FA, mark_blended_image)) return;
    }
    guest_pop_registers(START_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42F166, sub_0042F166);
