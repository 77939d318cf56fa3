// The list pickers: one frame of a list window over an entry list or a file
// list: title and labels, the selected entry, eight rows, the mouse bands
// (rows, scroll, choose, cancel) while the left button is held, Space and
// Escape.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/frontend/editor/entry_kinds.h"
#include "game/frontend/frontend.h"
#include "runtime/cpu/x86_routines.h"

namespace {

// Draws one frame of a list window and then acts on the mouse and keyboard, for four entry lists
// and two file lists that differ only in their Picker record. The routine pick takes a destination
// address in eax; the top row, selection and window flag live in guest globals, so they last from
// one frame to the next. Drawing comes before input, so a click shows in the next frame. A choice
// copies the selected text to the destination and clears the flag, which tells the caller that the
// window is done. The lists must be filled beforehand, since they are only read here.
inline constexpr uint32_t LABEL_UP = 0x4C5E5A, LABEL_DOWN = 0x4C5E5D, LABEL_CANCEL = 0x4C5E62;
inline constexpr uint32_t KEY_ESCAPE = 27, KEY_SPACE = 32;
inline constexpr uint32_t FONT_BAND = 0, FONT_PLAIN = 1;
// Eight rows of 10 units starting at y = 50 fill the band down to 130, where the down label and
// its mouse band begin. The row count, the spacing and those limits have to change together.
inline constexpr uint32_t ROWS = 8;

// The frame below the saves.
inline constexpr uint32_t DESTINATION = 4, ROW = 8, KEY = 12, LOCALS = 16;

// Return addresses, as offsets from each picker's entry (one layout for all six).
struct Sites {
    // Some sites serve one sort of list only: the two model sites need a kind with a model column,
    // and DESTINATION_TEXT is for file lists. CHOOSE and SPACE are two call sites of the same copy
    // in choose.
    static constexpr uint32_t TITLE = 0x1D, UP = 0x31, DOWN = 0x45, CANCEL = 0x59, SELECTED = 0x7F,
                              SELECTED_MODEL = 0x9B, DESTINATION_TEXT = 0xB2, ROW_TEXT = 0x105,
                              ROW_MODEL = 0x125, DELAY_UP = 0x17A, DELAY_DOWN = 0x1B0, CHOOSE = 0x1E9,
                              SPACE = 0x250;
};

// The zone item field runs from +0x3C to the end of the zone entry; every
// other file destination is a 16-byte field.
inline constexpr uint32_t ZONE_ITEM_DESTINATION = ENTRY128_EDIT_BUFFER + ENTRY128_ITEM;
// The room counts the terminator, so a 16-byte field takes a name of at most 15 characters.
uint32_t destination_room(uint32_t destination) {
    return destination == ZONE_ITEM_DESTINATION ? 0x80 - ENTRY128_ITEM : 16;
}

// The globals hold what changes while the window is open, and the rest is fixed per list. A null
// kind switches three things: where texts come from, whether the destination is printed, and
// whether choose checks the length.
struct Picker {
    GuestGlobal<uint32_t> count, top, selection, flag;
    uint32_t title, step;
    bool bound_is_count;  // file lists: the count; entry lists: the capacity
    uint32_t capacity;    // entries the list's storage holds
    const EntryKind* kind;  // null for a file list
    uint32_t file_list;     // 0 file list a, 3 file list d
};

uint32_t entry_text(const Picker& p, uint32_t i) {
    if (p.kind) return entry_list_entry(*p.kind, i);
    return file_list_slot(p.file_list, i);
}

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }

// The font goes on the guest stack and the other arguments in registers, which are loaded anew for
// each call because the callee may change them. True means the caller must return at once, without
// its own cleanup.
[[nodiscard]] bool print(LiftedFrame& f, uint32_t va, uint32_t site, uint32_t text, uint32_t x, uint32_t y,
                         uint32_t font) {
    GuestContext& g = guest();
    guest_push32(font);
    g.eax = text;
    g.edx = x;
    g.ebx = y;
    g.ecx = 0x100;
    return call_direct(f, ReturnVa::at(va + site), print_plain_text);
}

// A choice: the selected entry into the destination. Nothing is copied
// without a selection, for an index past the list's storage, or for a file
// name that does not fit its destination.
[[nodiscard]] bool choose(LiftedFrame& f, uint32_t va, uint32_t site, const Picker& p) {
    GuestContext& g = guest();
    const uint32_t selection = p.selection.get();
    if (selection != 0xFFFFFFFFu && selection < p.capacity) {
        const uint32_t text = entry_text(p, selection), destination = read_u32(g.ebp - DESTINATION);
        bool fits = true;
        // Only file names are measured. Entry names were already cut to their field, with a
        // terminator, when copy_field built the list.
        if (!p.kind) {
            const uint32_t room = destination_room(destination);
            uint32_t n = 0;
            while (n < room && read_u8(text + n) != 0) ++n;
            fits = n < room;
        }
        if (fits) {
            g.eax = destination;
            g.edx = text;
            if (call_direct(f, ReturnVa::at(va + site), crt_strcpy)) return true;
        }
    }
    // The window closes even when nothing was copied, so the caller finds its destination text
    // unchanged, just as after a cancel.
    p.flag.set(0);
    return false;
}

void pick(uint32_t va, WideFrame frame, const Picker& p) {
    LiftedFrame f = lifted_enter(va);
    if (stack_check_frame_wide(f, frame)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    // The destination is saved in the guest frame because the prints below reuse eax. Fixing ebp
    // here also lets the exit restore esp without tracking what was pushed in between.
    g.ebp = g.esp;
    g.esp -= LOCALS;
    write_u32(g.ebp - DESTINATION, g.eax);
    const bool font0 = p.kind && p.kind->selected_in_font0;

    if (print(f, va, Sites::TITLE, p.title, 20, 20, FONT_BAND)) return;
    if (print(f, va, Sites::UP, LABEL_UP, 20, 40, FONT_BAND)) return;
    if (print(f, va, Sites::DOWN, LABEL_DOWN, 20, 130, FONT_BAND)) return;
    if (print(f, va, Sites::CANCEL, LABEL_CANCEL, 20, 150, FONT_BAND)) return;
    // The selected entry; an index past the storage (an image value) shows nothing.
    if (p.selection.get() != 0xFFFFFFFFu && p.selection.get() < p.capacity) {
        const uint32_t text = entry_text(p, p.selection.get());
        if (print(f, va, Sites::SELECTED, text, 150, 20, font0 ? FONT_BAND : FONT_PLAIN)) return;
        if (p.kind && p.kind->model_column) {
            const uint32_t model = entry_text(p, p.selection.get()) + ENTRY192_LIST_MODEL;
            if (print(f, va, Sites::SELECTED_MODEL, model, 300, 20, FONT_PLAIN)) return;
        }
    }
    if (!p.kind && print(f, va, Sites::DESTINATION_TEXT, read_u32(g.ebp - DESTINATION), 150, 30, FONT_PLAIN))
        return;

    if (s32(p.top.get()) < 0) p.top.set(0);
    // Scrolling changes top without a check, and these two lines bring it back in range on the
    // next frame. With an empty list the second one sets top to -1: the row loop then skips i = -1
    // and stops at i = 0, so no row is drawn.
    if (s32(p.top.get()) >= s32(p.count.get())) p.top.set(p.count.get() - 1);

    // Rows: entries top .. top + 7 that the list holds.
    for (write_u32(g.ebp - ROW, p.top.get());; write_u32(g.ebp - ROW, read_u32(g.ebp - ROW) + 1)) {
        const uint32_t i = read_u32(g.ebp - ROW);
        if (s32(i) >= s32(p.count.get()) || s32(i) >= s32(p.top.get() + ROWS)) break;
        // The count is a guest value and may exceed the storage, so each index is checked against
        // the capacity before its text is read.
        if (s32(i) < 0 || i >= p.capacity) continue;
        const uint32_t y = 50 + 10 * (i - p.top.get());
        if (print(f, va, Sites::ROW_TEXT, entry_text(p, i), 80, y, FONT_PLAIN)) return;
        if (p.kind && p.kind->model_column) {
            const uint32_t row = read_u32(g.ebp - ROW);
            if (print(f, va, Sites::ROW_MODEL, entry_text(p, row) + ENTRY192_LIST_MODEL, 160,
                      50 + 10 * (row - p.top.get()), FONT_PLAIN))
                return;
        }
    }

    if (mouse_buttons.get() & 1) {
        const int32_t y = s32(mouse_y.get());
        if (y > 50 && y < 130) {
            // Turns y into a row: for y = 75, n is 35, the quotient 3 and the row top + 2, which
            // was drawn at 50 + 20 = 70. The limits 51 to 129 give quotients 1 to 8, hence top to
            // top + 7. A row outside the bound clears the selection.
            const uint32_t n = static_cast<uint32_t>(y - 40);
            const Division d = divide_i64_by_i32(s32(n) < 0 ? 0xFFFFFFFFu : 0, n, 10);
            const uint32_t row = d.quotient + p.top.get() - 1;
            const uint32_t bound = p.bound_is_count ? p.count.get() : p.capacity;
            p.selection.set(s32(row) < 0 || s32(row) >= s32(bound) ? 0xFFFFFFFFu : row);
        } else if (y > 40 && y < 50) {
            // The band acts on every frame while the button is held, so the delay paces the
            // scrolling.
            g.eax = 50;
            if (call_direct(f, ReturnVa::at(va + Sites::DELAY_UP), crt_delay)) return;
            p.top.set(p.top.get() - p.step);
        } else if (y > 130 && y < 140) {
            g.eax = 50;
            if (call_direct(f, ReturnVa::at(va + Sites::DELAY_DOWN), crt_delay)) return;
            p.top.set(p.top.get() + p.step);
        } else if (y <= 30) {
            if (choose(f, va, Sites::CHOOSE, p)) return;
        } else if (y >= 150 && y <= 160) {
            p.flag.set(0);
        }
    }

    // Only the low half of eax receives the key code. The upper half keeps whatever was there,
    // which is why the value is masked before the comparisons.
    g.eax = (g.eax & 0xFFFF0000u) | last_key_code.get();
    write_u32(g.ebp - KEY, g.eax);
    const uint32_t key = read_u32(g.ebp - KEY) & 0xFFFFu;
    if (key == KEY_ESCAPE) {
        p.flag.set(0);
        // Clearing the code keeps the same key press from being handled again on the next frame.
        // Other keys are left in place.
        last_key_code.set(0);
    } else if (key == KEY_SPACE) {
        if (choose(f, va, Sites::SPACE, p)) return;
        last_key_code.set(0);
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}

// The capacity repeats the kind's slot count, which is enough because the list builder adds at
// most one entry per slot.
constexpr Picker PICK_ACTOR{entry192_name_count, entry192_pick_top, entry192_pick_selection,
                            editor_win_open_entry192, ACTOR.pick_title, 1, false, 16, &ACTOR, 0};
constexpr Picker PICK_RULE{entry64_name_count, entry64_pick_top, entry64_pick_selection,
                           editor_win_open_entry64, RULE.pick_title, 1, false, 16, &RULE, 0};
constexpr Picker PICK_ZONE{entry128_name_count, entry128_pick_top, entry128_pick_selection,
                           editor_win_open_entry128, ZONE.pick_title, 1, false, 8, &ZONE, 0};
constexpr Picker PICK_REGION{entry256_name_count, entry256_pick_top, entry256_pick_selection,
                             editor_win_open_entry256, REGION.pick_title, 1, false, 12, &REGION, 0};
constexpr Picker PICK_FILE_A{file_list_a_count, file_list_a_pick_top, file_list_a_pick_selection,
                             editor_win_pick_entry192_model, 0x4C5ED9, 8, true, editor_lists::FILE_SLOTS, nullptr, 0};
constexpr Picker PICK_FILE_D{file_list_d_count, file_list_d_pick_top, file_list_d_pick_selection,
                             editor_win_pick_entry192_file_1c, 0x4C5EE3, 1, true, editor_lists::FILE_SLOTS, nullptr, 3};

}  // namespace

// The address passed here is also the base for the Sites offsets, so it must match the routine's
// own entry address.
void sub_0044A1D3() { pick(0x44A1D3, LIFTED_FRAME_WIDE(48), PICK_ACTOR); }
LIFTED_FUNCTION(0x44A1D3, sub_0044A1D3);
void sub_0044ADED() { pick(0x44ADED, LIFTED_FRAME_WIDE(48), PICK_RULE); }
LIFTED_FUNCTION(0x44ADED, sub_0044ADED);
void sub_0044B452() { pick(0x44B452, LIFTED_FRAME_WIDE(48), PICK_ZONE); }
LIFTED_FUNCTION(0x44B452, sub_0044B452);
void sub_0044BBD0() { pick(0x44BBD0, LIFTED_FRAME_WIDE(48), PICK_REGION); }
LIFTED_FUNCTION(0x44BBD0, sub_0044BBD0);
void sub_0044A6E4() { pick(0x44A6E4, LIFTED_FRAME_WIDE(48), PICK_FILE_A); }
LIFTED_FUNCTION(0x44A6E4, sub_0044A6E4);
void sub_0044A990() { pick(0x44A990, LIFTED_FRAME_WIDE(48), PICK_FILE_D); }
LIFTED_FUNCTION(0x44A990, sub_0044A990);
