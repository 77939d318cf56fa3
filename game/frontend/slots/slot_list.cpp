// The slot screen's drawing: the ten rows of the load or save list, the
// name-entry cursor and the flash of the chosen row after a save or load.
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/frontend/frontend.h"
#include "game/loading/loading.h"
#include "game/sound/sound.h"
#include "game/frontend/title/title.h"
#include "runtime/cpu/x86_routines.h"

namespace {

constexpr uint32_t LOCALS = 48;
// row_pitch and the row index live in the frame across the rows' calls.
constexpr uint32_t LOCAL_ROW_PITCH = 0x04, LOCAL_ROW = 0x08, LOCAL_MODE = 0x0C, LOCAL_SOUND = 0x30;
constexpr uint32_t ROW_FONT = 1, BRIGHT = 0, DIM = 1;
constexpr uint32_t SLOT_ROWS = 10, LAST_ROW = 9;
constexpr int32_t FLASH_DRAWINGS = 30;

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }
uint32_t sdiv(uint32_t a, uint32_t b) { return divide_i64_by_i32(s32(a) < 0 ? 0xFFFFFFFFu : 0u, a, b).quotient; }
uint32_t local(GuestContext& g, uint32_t offset) { return read_u32(g.ebp - offset); }
void set_local(GuestContext& g, uint32_t offset, uint32_t v) { write_u32(g.ebp - offset, v); }
uint32_t slot_name(uint32_t slot) { return SAVE_SLOT_NAMES + SAVE_SLOT_NAME_SIZE * slot; }

// One list's texts and call sites, by case: a used row is case 1 + 4 (kept)
// + 2 (not bright) + 1 (row 10); an empty row follows at 9.
struct RowList {
    uint32_t used_format[4];  // unkept, unkept row 10, kept, kept row 10
    uint32_t sites[12];       // cases 1..12; 0 where the list has no such case
};
constexpr RowList LOAD_LIST = {
    {LOAD_ROW_FORMAT, LOAD_ROW10_FORMAT, LOAD_KEPT_ROW_FORMAT, LOAD_KEPT_ROW10_FORMAT},
    {0x437D0C, 0x437D6A, 0x437DD1, 0x437E2F, 0x437EBC, 0x437F31, 0x437FAF, 0x438024, 0x43808C, 0x4380DC, 0x438135,
     0x438185}};
// Save list: empty rows are cases 9 and 10 (not selected), 11 and 12 the
// selected empty slot, unkept and kept.
constexpr RowList SAVE_LIST = {
    {SAVE_ROW_FORMAT, SAVE_ROW10_FORMAT, SAVE_KEPT_ROW_FORMAT, SAVE_KEPT_ROW10_FORMAT},
    {0x4382D1, 0x43832F, 0x438396, 0x4383F4, 0x438481, 0x4384F6, 0x438574, 0x4385E9, 0x438709, 0x438759, 0x4387CA,
     0x43888F}};
// Flashing lists: empty rows are cases 9 and 10, always dim.
constexpr RowList LOAD_FLASH_LIST = {
    {LOAD_ROW_FORMAT, LOAD_ROW10_FORMAT, LOAD_KEPT_ROW_FORMAT, LOAD_KEPT_ROW10_FORMAT},
    {0x438A25, 0x438A83, 0x438AEA, 0x438B48, 0x438BEF, 0x438C64, 0x438CE2, 0x438D57, 0x438DB0, 0x438E00, 0, 0}};
constexpr RowList SAVE_FLASH_LIST = {
    {LOAD_ROW_FORMAT, LOAD_ROW10_FORMAT, LOAD_KEPT_ROW_FORMAT, LOAD_KEPT_ROW10_FORMAT},
    {0x438ED0, 0x438F2E, 0x438F95, 0x438FF3, 0x43909A, 0x43910F, 0x43918D, 0x439202, 0x43925B, 0x4392AB, 0, 0}};

enum class ListKind { LOAD, SAVE, FLASH };

uint32_t list_x() { return sdiv(layout_width.get() - 250, ui_scale_x.get()); }
uint32_t shifted_x() { return list_x() - sdiv(9, ui_scale_x.get()); }
uint32_t row_y(GuestContext& g, uint32_t i) { return 2 * sdiv(50, ui_scale_y.get()) + i * local(g, LOCAL_ROW_PITCH); }

// One row: print_text(x, y, font 1, mode, format, i + 1[, name]).
[[nodiscard]] bool print_row(LiftedFrame& f, GuestContext& g, uint32_t site, bool with_name, uint32_t x,
                             uint32_t mode, uint32_t format) {
    const uint32_t i = local(g, LOCAL_ROW);
    if (with_name) guest_push32(slot_name(i));
    guest_push32(i + 1);
    guest_push32(format);
    guest_push32(mode);
    guest_push32(ROW_FONT);
    guest_push32(row_y(g, i));
    guest_push32(x);
    if (call_direct(f, ReturnVa::at(site), print_text)) return true;
    g.esp += with_name ? 28 : 24;
    return false;
}

// The ten rows of one list. Load and save lists brighten the selected row;
// the flashing lists brighten the chosen used row on even counts only.
[[nodiscard]] bool draw_rows(LiftedFrame& f, GuestContext& g, const RowList& list, ListKind kind) {
    for (set_local(g, LOCAL_ROW, 0); s32(local(g, LOCAL_ROW)) < static_cast<int32_t>(SLOT_ROWS);
         set_local(g, LOCAL_ROW, local(g, LOCAL_ROW) + 1)) {
        const uint32_t i = local(g, LOCAL_ROW);
        const bool selected = i == current_save_slot.get(), tenth = i == LAST_ROW;
        if (read_u8(slot_name(i)) != 0) {
            const bool kept = read_u32(SAVE_SLOT_KEEP + 4 * i) != 0;
            const bool bright = kind == ListKind::FLASH
                                    ? selected && divide_i64_by_i32(s32(slot_flash_frames.get()) < 0 ? 0xFFFFFFFFu : 0u,
                                                                    slot_flash_frames.get(), 2)
                                                          .remainder == 0
                                    : selected;
            const uint32_t c = (kept ? 4 : 0) + (bright ? 0 : 2) + (tenth ? 1 : 0);
            if (print_row(f, g, list.sites[c], true, kept ? shifted_x() : list_x(), bright ? BRIGHT : DIM,
                          list.used_format[(kept ? 2 : 0) + (tenth ? 1 : 0)]))
                return true;
            continue;
        }
        const uint32_t empty_format = tenth ? EMPTY_ROW10_FORMAT : EMPTY_ROW_FORMAT;
        bool failed;
        if (kind == ListKind::SAVE && selected) {
            const bool kept = read_u32(SAVE_SLOT_KEEP + 4 * i) != 0;
            failed = print_row(f, g, list.sites[kept ? 11 : 10], false, kept ? shifted_x() : list_x(), BRIGHT,
                               kept ? SAVE_EMPTY_KEPT_SELECTED_FORMAT : SAVE_EMPTY_SELECTED_FORMAT);
        } else {
            const bool bright = kind == ListKind::LOAD && selected;
            const uint32_t c = kind == ListKind::LOAD ? 8 + (bright ? 0 : 2) + (tenth ? 1 : 0) : 8 + (tenth ? 1 : 0);
            failed = print_row(f, g, list.sites[c], false, list_x(), bright ? BRIGHT : DIM, empty_format);
        }
        if (failed) return true;
    }
    return false;
}

// The blinking cursor of save mode: appended in one drawing, taken off in
// the next. A slot outside 0..9 has no cell to edit; its phase still turns.
[[nodiscard]] bool cursor_step(LiftedFrame& f, GuestContext& g) {
    const uint32_t slot = current_save_slot.get(), name = slot_name(slot);
    const bool cell = slot < SAVE_SLOT_COUNT;
    const uint32_t phase = slot_cursor_phase.get();
    if (phase == 1) {
        // A 21-character name has no room for the cursor and its terminator.
        if (cell && slot_name_extent(name) <= SLOT_NAME_TYPED_MAX) {
            g.eax = name;
            g.edx = SLOT_CURSOR_TEXT;
            if (call_direct(f, 0x438227, crt_strcat)) return true;
        }
    } else if (phase == 0) {
        if (cell) {
            if (slot_name_length(f, g, 0x4381C9, name)) return true;
            const uint32_t len = g.eax;
            if (s32(len) > 0) {
                if (read_u8(name + len - 1) == SLOT_CURSOR_CHAR) write_u8(name + len - 1, 0);
            } else {
                write_u8(name, 0);
            }
        }
    } else {
        return false;
    }
    slot_cursor_phase.as<uint8_t>().set(slot_cursor_phase.as<uint8_t>().get() ^ 1u);
    return false;
}

void leave(LiftedFrame& f, GuestContext& g) {
    g.eax = current_save_slot.get();
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}

}  // namespace

// 0x437C01 draw_slot_screen: eax = mode (0 the load list, 1 the save list
// with name entry, any other value nothing). While the task is open the
// list of the mode; after a save or load the list with the chosen row
// flashing, 31 drawings, the last one playing sound 10 and clearing
// skip_next_flip; eax = current_save_slot.
void sub_00437C01() {
    LiftedFrame f = lifted_enter(0x437C01);
    GuestContext& g = guest();
    if (stack_check(f, 104)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= LOCALS;
    set_local(g, LOCAL_MODE, g.eax);
    set_local(g, LOCAL_ROW_PITCH, sdiv(20, ui_scale_y.get()));
    slot_screen_mode.set(local(g, LOCAL_MODE));
    if (slot_screen_done.get() == 0) {
        if (slot_screen_mode.get() == 0) {
            if (draw_rows(f, g, LOAD_LIST, ListKind::LOAD)) return;
        } else if (slot_screen_mode.get() == 1) {
            if (cursor_step(f, g)) return;
            if (draw_rows(f, g, SAVE_LIST, ListKind::SAVE)) return;
        }
        leave(f, g);
        return;
    }
    if (skip_next_flip.get() == 0) {
        leave(f, g);
        return;
    }
    slot_flash_frames.set(slot_flash_frames.get() + 1);
    if (s32(slot_flash_frames.get()) > FLASH_DRAWINGS) {
        const uint32_t d = g.ebp - LOCAL_SOUND;
        write_u8(d + SOUND_KIND, SOUND_KIND_BANK);
        write_u32(d + SOUND_NUMBER, SOUND_CHOOSE);
        write_u8(d + SOUND_FLAGS, SOUND_LAST_CHANNEL);
        g.eax = d;
        if (call_direct(f, 0x43893C, play_sound)) return;
        skip_next_flip.set(0);
    }
    if (slot_screen_mode.get() == 0) {
        if (draw_rows(f, g, LOAD_FLASH_LIST, ListKind::FLASH)) return;
    } else if (slot_screen_mode.get() == 1) {
        if (draw_rows(f, g, SAVE_FLASH_LIST, ListKind::FLASH)) return;
    }
    leave(f, g);
}
LIFTED_FUNCTION(0x437C01, sub_00437C01);
