// The editor's list windows: one frame per call of the project picker and
// of the file and palette pickers. Each draws its texts, then takes the
// frame's mouse and keys; what lasts between frames is in guest globals.
#include "game/crt/crt.h"
#include "game/frontend/editor/editor_project.h"

namespace {

inline constexpr uint32_t SAVES = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI;
inline constexpr uint32_t NONE = 0xFFFFFFFF;
inline constexpr uint32_t FONT_LABEL = 0, FONT_TEXT = 1;
inline constexpr uint32_t ROWS = 8, ROW_HEIGHT = 10, ROW_TOP = 50, ROW_X = 80;
inline constexpr uint32_t LABEL_X = 20, TITLE_Y = 20, BACK_Y = 40, FORWARD_Y = 130, CLOSE_Y = 150;
inline constexpr uint32_t CHOICE_X = 150, CHOICE_Y = 20, MODEL_CHOICE_X = 300, DESTINATION_Y = 30, MODEL_ROW_X = 160;
inline constexpr uint32_t PROJECT_WINDOW_ECX = 256;  // passed, never read
// The zone entry's target field (entry128_edit_buffer + 0x0C): the one
// narrow destination of the project picker.
inline constexpr uint32_t ZONE_TARGET_FIELD = 0x65D650;
inline constexpr uint32_t ZONE_TARGET_SIZE = 12, NAME_FIELD_SIZE = 16;

// Call sites, at the same offsets from each window's entry.
inline constexpr uint32_t SITE_TITLE = 0x20, SITE_BACK = 0x34, SITE_FORWARD = 0x48, SITE_CLOSE = 0x5C,
                          SITE_CHOICE = 0x78, SITE_MODEL_CHOICE = 0x8E, SITE_DESTINATION = 0xA0, SITE_ROW = 0xD0,
                          SITE_MODEL_ROW = 0xE8, SITE_DELAY_BACK = 0x130, SITE_DELAY_FORWARD = 0x150,
                          SITE_COPY = 0x180, SITE_KEY_COPY = 0x1C0;

struct Window {
    uint32_t title;
    GuestGlobal<uint32_t> count, first_row, selected, flag;
    uint32_t bound;  // slots a selection may name
    uint32_t step;   // rows per scroll
    uint32_t (*slot)(uint32_t);
    uint32_t slot_width;
    uint32_t (*model_slot)(uint32_t);  // the project window's second column
    bool shows_destination;
};

uint32_t file_c_slot(uint32_t k) { return file_list_slot(2, k); }
uint32_t file_b_slot(uint32_t k) { return file_list_slot(1, k); }

inline constexpr Window PROJECTS{PROJECT_PICKER_TITLE, project_list_count, project_list_first_row,
                                 project_list_selected, editor_win_open_project, PROJECT_COUNT, 8,
                                 project_name_slot, editor_lists::PROJECT_NAME_SLOT, project_model_slot, false};
inline constexpr Window FILES_C{FILE_C_PICKER_TITLE, file_list_c_count, file_list_c_first_row, file_list_c_selected,
                                editor_win_pick_project_file_5c, 64, 1, file_c_slot, editor_lists::FILE_SLOT,
                                nullptr, true};
inline constexpr Window PALETTE{PALETTE_PICKER_TITLE, palette_name_list_count, palette_list_first_row,
                                palette_list_selected, editor_win_pick_palette, editor_lists::PALETTE_NAME_SLOTS, 1,
                                palette_name_slot, editor_lists::PALETTE_NAME_SLOT, nullptr, true};
inline constexpr Window FILES_B{FILE_B_PICKER_TITLE, file_list_b_count, file_list_b_first_row, file_list_b_selected,
                                editor_win_pick_project_file_3c, editor_lists::FILE_SLOTS, 8, file_b_slot,
                                editor_lists::FILE_SLOT, nullptr, true};

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }

// print_plain_text(text, x, y, font). True when unwound.
[[nodiscard]] bool print(LiftedFrame& f, GuestContext& g, uint32_t va, uint32_t site, uint32_t text, uint32_t x,
                         uint32_t y, uint32_t font, const Window& w) {
    guest_push32(font);
    g.eax = text, g.edx = x, g.ebx = y;
    if (!w.shows_destination) g.ecx = PROJECT_WINDOW_ECX;
    return call_direct(f, ReturnVa::at(va + site), print_plain_text);
}

// Room of the destination in esi, with its terminator.
uint32_t destination_room(const Window& w, uint32_t destination) {
    if (w.shows_destination) return NAME_FIELD_SIZE;
    return destination == ZONE_TARGET_FIELD ? ZONE_TARGET_SIZE : NAME_FIELD_SIZE;
}

// The selected slot's name into the destination, when one is selected and
// it fits there; the window closes either way.
void confirm(LiftedFrame& f, GuestContext& g, uint32_t va, uint32_t site, const Window& w) {
    const uint32_t selected = w.selected.get();
    if (selected < w.bound) {
        const uint32_t name = w.slot(selected), room = destination_room(w, g.esi);
        uint32_t n = 0;
        while (n < w.slot_width && read_u8(name + n) != 0) ++n;
        if (n < room) crt_call(f, ReturnVa::at(va + site), crt_strcpy, g.esi, name);
    }
    w.flag.set(0);
}

void list_window(uint32_t va, uint32_t frame, const Window& w) {
    LiftedFrame f = lifted_enter(va);
    if (stack_check_frame(f, frame)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVES);
    g.esi = g.eax;  // the destination
    if (print(f, g, va, SITE_TITLE, w.title, LABEL_X, TITLE_Y, FONT_LABEL, w) ||
        print(f, g, va, SITE_BACK, LIST_SCROLL_BACK_LABEL, LABEL_X, BACK_Y, FONT_LABEL, w) ||
        print(f, g, va, SITE_FORWARD, LIST_SCROLL_FORWARD_LABEL, LABEL_X, FORWARD_Y, FONT_LABEL, w) ||
        print(f, g, va, SITE_CLOSE, LIST_CLOSE_LABEL, LABEL_X, CLOSE_Y, FONT_LABEL, w))
        return;
    // A selection index the image starts with may be anything: only a slot
    // of the list is shown.
    if (w.selected.get() < w.bound) {
        if (print(f, g, va, SITE_CHOICE, w.slot(w.selected.get()), CHOICE_X, CHOICE_Y, FONT_TEXT, w)) return;
        if (w.model_slot &&
            print(f, g, va, SITE_MODEL_CHOICE, w.model_slot(w.selected.get()), MODEL_CHOICE_X, CHOICE_Y, FONT_TEXT, w))
            return;
    }
    if (w.shows_destination && print(f, g, va, SITE_DESTINATION, g.esi, CHOICE_X, DESTINATION_Y, FONT_TEXT, w))
        return;
    if (s32(w.first_row.get()) < 0) w.first_row.set(0);
    if (s32(w.first_row.get()) >= s32(w.count.get())) w.first_row.set(w.count.get() - 1);
    for (g.edi = w.first_row.get();
         s32(g.edi) < s32(w.count.get()) && s32(g.edi) < s32(w.first_row.get() + ROWS); ++g.edi) {
        if (g.edi >= w.bound) continue;  // below 0, or past the list's slots
        const uint32_t y = ROW_TOP + ROW_HEIGHT * (g.edi - w.first_row.get());
        if (print(f, g, va, SITE_ROW, w.slot(g.edi), ROW_X, y, FONT_TEXT, w)) return;
        if (w.model_slot && print(f, g, va, SITE_MODEL_ROW, w.model_slot(g.edi), MODEL_ROW_X,
                                  ROW_TOP + ROW_HEIGHT * (g.edi - w.first_row.get()), FONT_TEXT, w))
            return;
    }
    if (mouse_buttons.get() & 1) {
        const int32_t y = s32(mouse_y.get());
        if (y > 50 && y < 130) {
            const uint32_t selected = w.first_row.get() + static_cast<uint32_t>((y - 40) / 10) - 1;
            w.selected.set(s32(selected) < 0 || s32(selected) >= s32(w.bound) ? NONE : selected);
        } else if (y > 40 && y < 50) {
            crt_call(f, ReturnVa::at(va + SITE_DELAY_BACK), crt_delay, SCROLL_PAUSE_MS);
            w.first_row.set(w.first_row.get() - w.step);
        } else if (y > 130 && y < 140) {
            crt_call(f, ReturnVa::at(va + SITE_DELAY_FORWARD), crt_delay, SCROLL_PAUSE_MS);
            w.first_row.set(w.first_row.get() + w.step);
        } else if (y <= 30) {
            confirm(f, g, va, SITE_COPY, w);
        } else if (y >= 150 && y <= 160) {
            w.flag.set(0);
        }
    }
    const uint32_t key = last_key_code.get();
    if (key == KEY_ESCAPE) {
        w.flag.set(0);
        last_key_code.set(0);
    } else if (key == KEY_SPACE) {
        confirm(f, g, va, SITE_KEY_COPY, w);
        last_key_code.set(0);
    }
    guest_pop_registers(SAVES);
    lifted_return(f);
}

}  // namespace

// 0x44991E editor_pick_project: eax = destination. One frame of the project
// list window over the project and model lists; a confirm copies the
// selected name (one that fits the destination) and a confirm or a close
// clears editor_win_open_project.
void sub_0044991E() { list_window(0x44991E, LIFTED_FRAME(20), PROJECTS); }
LIFTED_FUNCTION(0x44991E, sub_0044991E);

// 0x44902B editor_pick_file_c: eax = a 16-byte field. One frame of the list
// window over file list c; scrolls by 1, selects slots 0..63.
void sub_0044902B() { list_window(0x44902B, LIFTED_FRAME(20), FILES_C); }
LIFTED_FUNCTION(0x44902B, sub_0044902B);

// 0x4492D1 editor_pick_palette_name: as editor_pick_file_c over the
// palette-name list.
void sub_004492D1() { list_window(0x4492D1, LIFTED_FRAME(20), PALETTE); }
LIFTED_FUNCTION(0x4492D1, sub_004492D1);

// 0x449577 editor_pick_file_b: as editor_pick_file_c over file list b;
// scrolls by 8, selects slots 0..255.
void sub_00449577() { list_window(0x449577, LIFTED_FRAME(20), FILES_B); }
LIFTED_FUNCTION(0x449577, sub_00449577);
