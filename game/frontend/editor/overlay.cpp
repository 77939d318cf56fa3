// The editor's frame, its window dispatcher and its hot keys.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/draw2d/banks/sprite_banks.h"
#include "game/frontend/editor/editor_overlay.h"
#include "game/frontend/editor/editor_entries.h"
#include "game/frontend/frontend.h"
#include "game/loading/entry/entry.h"
#include "game/loading/paths/paths.h"
#include "game/world/player/player.h"

// 0x44D46D editor_overlay: one editor frame over a finished play frame.
// Screenshot on request, the edited region's box and path; with the editor
// on the player's gauges full, the stored boxes, the cursor, one window (with
// mouse_y 6 lower) and, when none ran, the menu tree. Keeps every register
// but eax.
void sub_0044D46D() {
    LiftedFrame f = lifted_enter(0x44D46D);
    GuestContext& g = guest();
    // A true result here ends the function before anything is pushed. After the push below, a true
    // from call_direct also returns at once, with no register pop and no lifted_return, so every
    // call added here needs the same test.
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    // Only screenshot_once is cleared, so it gives a single picture, while fixed_step_debug left
    // at 1 writes one every frame.
    if (fixed_step_debug.get() == 1 || screenshot_once.get() == 1) {
        if (call_direct(f, 0x44D4A0, write_screenshot_tga)) return;
        screenshot_once.set(0);
    }
    // This call runs whether the editor is on or off. The zone boxes, cursor and windows wait for
    // editor_active, where any non-zero value counts as on.
    if (call_direct(f, 0x44D4AF, editor_draw_region_boxes)) return;
    f.test(editor_active.get(), editor_active.get());
    if (!f.cond(COND_E)) {
        // Written again on each editor frame, so whatever the play frame took from the gauges is
        // made good before the next one.
        write_u32(PLAYER_OBJECT + PLAYER_SECOND_GAUGE, GAUGE_FULL);
        write_u32(PLAYER_OBJECT + OBJECT_ENERGY, GAUGE_FULL);
        write_u32(PLAYER_OBJECT + OBJECT_HEALTH, GAUGE_FULL);
        if (call_direct(f, 0x44D4E6, editor_draw_region_boxes)) return;
        if (call_direct(f, 0x44D4EB, editor_draw_zone_boxes)) return;
        // The cursor is drawn before mouse_y is shifted, so it appears at the real mouse position.
        // The position goes into the parameter block as 16-bit values and again, in full, into ebx
        // and ecx.
        write_u16(EDITOR_DRAW_PARAMS + DP_X, static_cast<uint16_t>(mouse_x.get()));
        write_u16(EDITOR_DRAW_PARAMS + DP_Y, static_cast<uint16_t>(mouse_y.get()));
        write_u16(EDITOR_DRAW_PARAMS + DP_WORD, 1);
        write_u32(EDITOR_DRAW_PARAMS + DP_FLAGS, 0x4000);
        write_u16(EDITOR_DRAW_PARAMS + DP_SELECTOR, 0x9000);
        g.eax = CURSOR_BANK;
        g.edx = CURSOR_SPRITE;
        g.ebx = mouse_x.get();
        g.ecx = mouse_y.get();
        if (call_direct(f, 0x44D532, draw_bank_sprite)) return;
        // The shift holds for the windows and the menu tree alike and is taken off again after
        // both. It is undone by subtraction, not from a saved copy, so a change made to mouse_y in
        // between would survive.
        mouse_y.set(f.add(mouse_y.get(), EDITOR_MOUSE_Y_SHIFT));
        if (call_direct(f, 0x44D53D, editor_window_dispatch)) return;
        // The dispatcher returns 1 in eax when a window ran. The menu is then left out for this
        // frame, so the two never run in the same frame.
        f.test(g.eax, g.eax);
        if (f.cond(COND_E)) {
            // The fifth argument goes on the guest stack after eax, edx, ebx and ecx are used up.
            // Nothing here takes it off again, and the register pop at the end needs esp back at
            // the saved registers, so the callee has to remove it.
            guest_push32(0);  // font 0
            g.eax = EDITOR_MENU_ROOT;
            g.edx = 20;
            g.ebx = 20;
            g.ecx = 256;
            if (call_direct(f, 0x44D55B, print_plain_text)) return;
            g.eax = EDITOR_MENU_ROOT;
            g.edx = 10;
            g.ebx = 30;
            if (call_direct(f, 0x44D56D, editor_draw_menu_tree)) return;
        }
        // Must be reached on the window path and the menu path alike, or mouse_y would drift by
        // one shift per frame.
        mouse_y.set(f.sub(mouse_y.get(), EDITOR_MOUSE_Y_SHIFT));
    }
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44D46D, sub_0044D46D);

namespace {

// The window flags in the order the dispatcher tests them (rows 1..38).
constexpr uint32_t WINDOW_ORDER[] = {
    editor_win_pick_project_file_8c.va,  editor_win_pick_entry64_file.va,     editor_win_new_entry64.va,
    editor_win_open_entry64.va,          editor_win_delete_entry64.va,        editor_win_store_entry64.va,
    editor_win_pick_rule_actor_a.va,     editor_win_pick_rule_actor_b.va,     editor_win_pick_rule_region_a.va,
    editor_win_pick_rule_region_b.va,    editor_win_new_entry192.va,          editor_win_open_entry192.va,
    editor_win_pick_entry192_model.va,   editor_win_pick_entry192_file_1c.va, editor_win_store_entry192.va,
    editor_win_delete_entry192.va,       editor_win_new_entry128.va,          editor_win_open_entry128.va,
    editor_win_delete_entry128.va,       editor_win_store_entry128.va,        editor_win_pick_entry128_project.va,
    editor_win_pick_entry128_file.va,    editor_win_new_entry256.va,          editor_win_open_entry256.va,
    editor_win_store_entry256.va,        editor_win_delete_entry256.va,       editor_win_add_path_point.va,
    editor_win_remove_path_point.va,     editor_win_pick_project_file_3c.va,  editor_win_new_project.va,
    editor_win_delete_project.va,        editor_win_store_project.va,         editor_win_open_project.va,
    editor_win_reload_location.va,       editor_win_pick_project_palette_7c.va, editor_win_pick_project_palette_6c.va,
    editor_win_pick_project_palette_4c.va, editor_win_pick_project_file_5c.va,
};
// The index in WINDOW_ORDER is also the case number in run_window and the row that site() turns
// into a return address, so a row can't be added or moved in one place alone. The code counts from
// 0 while the comments on the helpers count from 1: their rows 7 to 10 are cases 6 to 9.
constexpr int WINDOW_ROWS = sizeof(WINDOW_ORDER) / sizeof(WINDOW_ORDER[0]);
// Guards the number of rows only. Two swapped entries would still compile and run the wrong case.
static_assert(WINDOW_ROWS == 38);

// The nine palette settings the idle frames set from the project's
// +0x18..+0x38, in that pairing.
constexpr uint32_t PALETTE_SETTINGS[9] = {
    palette_level_red.va,          palette_level_green.va,        palette_level_blue.va,
    palette_flicker_range_red.va,  palette_flicker_range_green.va, palette_flicker_range_blue.va,
    colour_offset_red.va,          colour_offset_green.va,        colour_offset_blue.va,
};

// Destination name fields of the list windows.
constexpr uint32_t PROJECT_NAME_8C = CURRENT_PROJECT_BUFFER + 0x8C, PROJECT_NAME_3C = CURRENT_PROJECT_BUFFER + 0x3C,
                   PROJECT_NAME_5C = CURRENT_PROJECT_BUFFER + 0x5C, PROJECT_NAME_7C = CURRENT_PROJECT_BUFFER + 0x7C,
                   PROJECT_NAME_6C = CURRENT_PROJECT_BUFFER + 0x6C, PROJECT_NAME_4C = CURRENT_PROJECT_BUFFER + 0x4C;
constexpr uint32_t RULE_NAME = ENTRY64_EDIT_BUFFER + 0x2C;
constexpr uint32_t ACTOR_MODEL = ENTRY192_EDIT_BUFFER + 0x0C, ACTOR_NAME_1C = ENTRY192_EDIT_BUFFER + 0x1C;
constexpr uint32_t ZONE_NAME_3C = ENTRY128_EDIT_BUFFER + 0x3C;

// Each row's calls return inside the function, in row order.
ReturnVa site(int row, int k) { return ReturnVa::at(0x44C650 + 0x2C * static_cast<uint32_t>(row) + 5 * k); }

// The return address depends on row and call number: row 12, call 2 gives 0x44C650 + 0x210 + 10 =
// 0x44C86A. Rows lie 0x2C apart, so k can run from 0 to 8 before it reaches into the next row's
// range.
[[nodiscard]] bool call(LiftedFrame& f, int row, int k, LiftedFn fn) { return call_direct(f, site(row, k), fn); }
// Loads eax just before the call. A second argument in edx has to be set by the caller beforehand,
// as case 12 does for the string compare.
[[nodiscard]] bool call_with(LiftedFrame& f, GuestContext& g, int row, int k, LiftedFn fn, uint32_t eax) {
    g.eax = eax;
    return call_direct(f, site(row, k), fn);
}

// Rows 7 to 10: the actor or region open window for a rule reference.
[[nodiscard]] bool pick_rule_reference(LiftedFrame& f, int row, GuestGlobal<uint32_t> open_flag, LiftedFn open,
                                       GuestGlobal<uint32_t> picked, uint32_t field, GuestGlobal<uint32_t> own) {
    // The open window is run on its own flag, raised just for this call. If the flag is still 1
    // afterwards, the choice is not finished: own stays 1 and the same row comes round next frame.
    // If the window has cleared it, the picked value goes into the rule field and own becomes 0.
    // The open flag is cleared either way, so the open window doesn't later start as a row of its
    // own.
    open_flag.set(1);
    if (call(f, row, 0, open)) return true;
    if (open_flag.get() == 0) write_u32(ENTRY64_EDIT_BUFFER + field, picked.get());
    own.set(open_flag.get());
    open_flag.set(0);
    return false;
}

// Rows 35 to 37: the palette-name picker for one project field.
[[nodiscard]] bool pick_palette(LiftedFrame& f, GuestContext& g, int row, GuestGlobal<uint32_t> own,
                                uint32_t field) {
    // The list is rebuilt on every frame the picker is shown. The flag is lent to the picker and
    // copied back, so own follows the picker's state. editor_win_pick_palette is not in
    // WINDOW_ORDER, so a value left in it can't start a row.
    if (call(f, row, 0, editor_list_palette_names)) return true;
    editor_win_pick_palette.set(own.get());
    if (call_with(f, g, row, 1, editor_pick_palette_name, field)) return true;
    own.set(editor_win_pick_palette.get());
    return false;
}

// Rows 33 and 34: the location entered from the project buffer.
[[nodiscard]] bool enter_project(LiftedFrame& f, int row, int k) {
    // The edit buffer itself becomes the current project, not its record in the table, so
    // enter_location finds the edited values there. Both globals have to be set before the call.
    current_project.set(CURRENT_PROJECT_BUFFER);
    location_load_pending.set(1);
    return call(f, row, k, enter_location);
}

// One window of the row found; true: return at once.
bool run_window(LiftedFrame& f, GuestContext& g, int row) {
    // Rows that are a plain call leave their flag to the function called; editor_add_path_point,
    // for one, clears its own. While a flag stays 1, its row is chosen again next frame and holds
    // back all rows after it.
    switch (row) {
    case 0:  // file list A into project +0x8c, borrowing picker A's flag
        // The borrowed flag belongs to row 12 and is not reset here. That does no harm to the
        // order: while the pick goes on both flags are 1 and row 0 is found first, and when it
        // ends both hold the same cleared value.
        editor_win_pick_entry192_model.set(editor_win_pick_project_file_8c.get());
        if (call(f, row, 0, editor_list_files_a)) return true;
        if (call_with(f, g, row, 1, editor_pick_file_a, PROJECT_NAME_8C)) return true;
        editor_win_pick_project_file_8c.set(editor_win_pick_entry192_model.get());
        return false;
    case 1:  // file list B into the rule's name, borrowing picker B's flag
        editor_win_pick_project_file_3c.set(1);
        if (call(f, row, 0, editor_list_files_b)) return true;
        if (call_with(f, g, row, 1, editor_pick_file_b, RULE_NAME)) return true;
        editor_win_pick_entry64_file.set(editor_win_pick_project_file_3c.get());
        editor_win_pick_project_file_3c.set(0);
        return false;
    case 2: return call(f, row, 0, editor_new_entry64);
    case 3: return call(f, row, 0, editor_open_entry64);
    case 4: return call(f, row, 0, editor_delete_entry64);
    case 5:
        if (call(f, row, 0, editor_store_entry64)) return true;
        // The entry is stored now, the project on a later dispatch: this flag belongs to row 31,
        // which in turn sets project_database_modified. Cases 14, 19 and 24 chain in the same way.
        editor_win_store_project.set(1);
        return false;
    case 6:
        return pick_rule_reference(f, row, editor_win_open_entry192, editor_open_entry192, entry192_pick_selection,
                                   ENTRY64_ACTOR_A, editor_win_pick_rule_actor_a);
    case 7:
        return pick_rule_reference(f, row, editor_win_open_entry192, editor_open_entry192, entry192_pick_selection,
                                   ENTRY64_ACTOR_B, editor_win_pick_rule_actor_b);
    case 8:
        return pick_rule_reference(f, row, editor_win_open_entry256, editor_open_entry256, entry256_pick_selection,
                                   ENTRY64_REGION_A, editor_win_pick_rule_region_a);
    case 9:
        return pick_rule_reference(f, row, editor_win_open_entry256, editor_open_entry256, entry256_pick_selection,
                                   ENTRY64_REGION_B, editor_win_pick_rule_region_b);
    case 10:
        if (call(f, row, 0, editor_new_entry192)) return true;
        // Leads on to row 12, so a new entry is followed by the choice of its model once row 10 no
        // longer claims the frame.
        editor_win_pick_entry192_model.set(1);
        return false;
    case 11: return call(f, row, 0, editor_open_entry192);
    case 12:  // the new actor's model: a real choice stores it and reloads
        if (call(f, row, 0, editor_list_files_a)) return true;
        if (call_with(f, g, row, 1, editor_pick_file_a, ACTOR_MODEL)) return true;
        // A flag other than 1 means the picker has ended. The compare then gives 0 if the name is
        // still DEFAULT_RECORD_NAME, and in that case nothing is stored or reloaded.
        if (editor_win_pick_entry192_model.get() != 1) {
            g.edx = DEFAULT_RECORD_NAME;
            if (call_with(f, g, row, 2, crt_strcmp, ACTOR_MODEL)) return true;
            if (g.eax != 0) {
                // The two flags work through the row order: row 14 stores the entry and raises row
                // 31, row 31 stores the project, and only then does row 33 reload the location.
                // Moving row 33 ahead of the others would reload before the stores.
                editor_win_store_entry192.set(1);
                editor_win_reload_location.set(1);
            }
        }
        return false;
    case 13:
        if (call(f, row, 0, editor_list_files_d)) return true;
        return call_with(f, g, row, 1, editor_pick_file_d, ACTOR_NAME_1C);
    case 14:
        if (call(f, row, 0, editor_store_entry192)) return true;
        editor_win_store_project.set(1);
        return false;
    case 15: return call(f, row, 0, editor_delete_entry192);
    case 16: return call(f, row, 0, editor_new_entry128);
    case 17: return call(f, row, 0, editor_open_entry128);
    case 18: return call(f, row, 0, editor_delete_entry128);
    case 19:
        if (call(f, row, 0, editor_store_entry128)) return true;
        editor_win_store_project.set(1);
        return false;
    case 20: return call(f, row, 0, editor_pick_project_b);
    case 21:  // file list A into the zone's name, borrowing picker A's flag
        // Unlike case 0, the borrowed flag must be cleared before leaving. Row 12 is tested before
        // row 21, so a 1 left behind would start the model window next frame, which writes to
        // another buffer.
        editor_win_pick_entry192_model.set(1);
        if (call(f, row, 0, editor_list_files_a)) return true;
        if (call_with(f, g, row, 1, editor_pick_file_a, ZONE_NAME_3C)) return true;
        if (editor_win_pick_entry192_model.get() == 0) {
            editor_win_pick_entry128_file.set(0);
            project_database_modified.set(1);
        }
        editor_win_pick_entry192_model.set(0);
        return false;
    case 22: return call(f, row, 0, editor_new_entry256);
    case 23: return call(f, row, 0, editor_open_entry256);
    case 24:
        if (call(f, row, 0, editor_store_entry256)) return true;
        editor_win_store_project.set(1);
        return false;
    case 25: return call(f, row, 0, editor_delete_entry256);
    case 26: return call(f, row, 0, editor_add_path_point);
    case 27: return call(f, row, 0, editor_remove_path_point);
    case 28:
        if (call(f, row, 0, editor_list_files_b)) return true;
        return call_with(f, g, row, 1, editor_pick_file_b, PROJECT_NAME_3C);
    case 29: return call(f, row, 0, editor_new_project);
    case 30:
        if (call(f, row, 0, editor_delete_project)) return true;
        project_database_modified.set(1);
        return false;
    case 31:
        if (call(f, row, 0, editor_store_project)) return true;
        project_database_modified.set(1);
        return false;
    case 32:
        if (call(f, row, 0, editor_open_project)) return true;
        // Entered only once the window has cleared its own flag and a record is selected; a record
        // of 0 means there is none. The call number is 1 because the open call has already used 0.
        if (editor_win_open_project.get() == 0 && editor_project_record.get() != 0) return enter_project(f, row, 1);
        return false;
    case 33:
        // With no record selected there is nothing to load, but the flag is still cleared below,
        // so the request doesn't repeat. Otherwise the record is made current first, and
        // enter_project then points current_project at the edit buffer.
        if (editor_project_record.get() != 0) {
            if (call_with(f, g, row, 0, set_current_project, editor_project_record.get())) return true;
            if (enter_project(f, row, 1)) return true;
        }
        editor_win_reload_location.set(0);
        return false;
    case 34: return pick_palette(f, g, row, editor_win_pick_project_palette_7c, PROJECT_NAME_7C);
    case 35: return pick_palette(f, g, row, editor_win_pick_project_palette_6c, PROJECT_NAME_6C);
    case 36: return pick_palette(f, g, row, editor_win_pick_project_palette_4c, PROJECT_NAME_4C);
    case 37:
        if (call(f, row, 0, editor_list_files_c)) return true;
        return call_with(f, g, row, 1, editor_pick_file_c, PROJECT_NAME_5C);
    default: return false;
    }
}

}  // namespace

// 0x44C625 editor_window_dispatch: the hot keys, then the first window whose
// flag is 1 (eax = 1), or in idle frames the nine palette settings from the
// project buffer (eax = 0). List windows whose picker knows only its own flag
// run on a borrowed flag; each picker's list is built right before it runs.
// Keeps every register but eax.
void sub_0044C625() {
    LiftedFrame f = lifted_enter(0x44C625);
    GuestContext& g = guest();
    if (stack_check(f, 28)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 4;
    // The result lives in the guest frame at ebp - 4 and starts as 0, the answer for an idle
    // frame.
    write_u32(g.ebp - 4, 0);
    // Runs before the scan, so a flag raised by a key can open its window in the same frame.
    if (call_direct(f, 0x44C63A, editor_hot_keys)) return;
    int row = 0;
    for (; row < WINDOW_ROWS; ++row) {
        // Only the exact value 1 counts as set. The scan stops at the first hit, so one row runs
        // per frame and the flags of later rows wait with their values kept.
        f.cmp(read_u32(WINDOW_ORDER[row]), 1);
        if (f.cond(COND_E)) break;
    }
    if (row < WINDOW_ROWS) {
        write_u32(g.ebp - 4, 1);
        if (run_window(f, g, row)) return;
    } else {
        // Reads nine consecutive 32-bit fields, from +0x18 for i = 0 to +0x38 for i = 8. A frame
        // that runs a window skips this, so edits to these fields reach the settings in the next
        // idle frame.
        for (uint32_t i = 0; i < 9; ++i)
            write_u32(PALETTE_SETTINGS[i], read_u32(CURRENT_PROJECT_BUFFER + PROJECT_PALETTE_FIELDS + 4 * i));
    }
    // Read back before esp drops the local. The register pop that follows leaves eax alone, so the
    // result reaches the caller.
    g.eax = read_u32(g.ebp - 4);
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44C625, sub_0044C625);

namespace {

// The hot keys' case bodies and their common exit.
enum HotKeyLabel : uint32_t {
    // These values are compared with the targets read from guest memory, so they must equal the
    // addresses in the image's table. A target that matches none of them takes the default branch
    // of the switch.
    HK_NEW_PROJECT = 0x44C2D2,
    HK_OPEN_PROJECT = 0x44C2E1,
    HK_STORE_PROJECT = 0x44C2F0,
    HK_PROJECT_FILE_3C = 0x44C2FF,
    HK_NEW_ENTRY192 = 0x44C30E,
    HK_OPEN_ENTRY192 = 0x44C31D,
    HK_STORE_ENTRY192 = 0x44C32C,
    HK_ENTRY192_MODEL = 0x44C33B,
    HK_ENTRY192_FILE_1C = 0x44C34A,
    HK_NEW_ENTRY128 = 0x44C359,
    HK_OPEN_ENTRY128 = 0x44C368,
    HK_STORE_ENTRY128 = 0x44C377,
    HK_ENTRY128_PROJECT = 0x44C386,
    HK_NEW_ENTRY256 = 0x44C395,
    HK_OPEN_ENTRY256 = 0x44C3A4,
    HK_STORE_ENTRY256 = 0x44C3B3,
    HK_ADD_PATH_POINT = 0x44C3C2,
    HK_REMOVE_PATH_POINT = 0x44C3D1,
    HK_NEW_ENTRY64 = 0x44C3DD,
    HK_OPEN_ENTRY64 = 0x44C3E9,
    HK_STORE_ENTRY64 = 0x44C3F5,
    // From here the bodies are 7 bytes apart, a five-byte call and a two-byte jump. The last one,
    // at 0x44C432, needs no jump because its call ends right at HK_EXIT.
    HK_BACKUP_PROJECT = 0x44C401,
    HK_RESTORE_PROJECT = 0x44C408,
    HK_BACKUP_ENTRY192 = 0x44C40F,
    HK_RESTORE_ENTRY192 = 0x44C416,
    HK_BACKUP_ENTRY256 = 0x44C41D,
    HK_RESTORE_ENTRY256 = 0x44C424,
    HK_BACKUP_ENTRY128 = 0x44C42B,
    HK_RESTORE_ENTRY128 = 0x44C432,
    HK_EXIT = 0x44C437,
};
constexpr uint32_t HOT_KEY_SEARCH = 30;  // the 29 values and the table's first byte

// A case body's call: five bytes, then the jump to the exit.
[[nodiscard]] bool hot_key_call(LiftedFrame& f, uint32_t body, LiftedFn fn) {
    // For HK_BACKUP_PROJECT at 0x44C401 the call returns to 0x44C406.
    return call_direct(f, ReturnVa::at(body + 5), fn);
}

}  // namespace

// 0x44C28C editor_hot_keys: last_key_code - 0x21 is looked up in the image's
// switch (29 values, targets read from guest memory); a case sets one window
// flag to 1 or runs one backup or restore. Keeps every register but eax.
void sub_0044C28C() {
    LiftedFrame f = lifted_enter(0x44C28C);
    GuestContext& g = guest();
    if (stack_check(f, 0x24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 4;
    uint32_t jump_target = 0;
    // Only the low 16 bits take the key code; the caller's upper half of eax stays. The compare
    // below looks at 16 bits for that reason.
    g.eax = (g.eax & 0xFFFF0000u) | last_key_code.get();
    g.eax = f.sub(g.eax, 0x21);
    write_u32(g.ebp - 4, g.eax);
    // Lets key codes 0x21 to 0xF5 through. A smaller code wraps round and is rejected by the same
    // unsigned test: 0x20 gives 0xFFFF in the low word, which is above 0xD4.
    f.cmp16(g.eax, 0xD4);
    if (f.cond(COND_A)) goto leave;
    {
        // repne scasb: the count left is 29 - k for a match at k, else 0.
        g.ecx = HOT_KEY_SEARCH;
        // After the range test the low word is at most 0xD4, so one byte holds the whole value.
        const uint8_t v = static_cast<uint8_t>(read_u32(g.ebp - 4));
        for (uint32_t p = EDITOR_HOT_KEY_VALUES; g.ecx != 0;) {
            --g.ecx;
            if (read_u8(p++) == v) break;
        }
    }
    // The targets stand in the reverse order of the values: a match on the first value leaves 29
    // and picks the last target, a match on the 29th leaves 1. Entry 0 is the default. The 30th
    // byte compared can't alter that, since the count is 0 there whether it matches or not.
    jump_target = read_u32(EDITOR_HOT_KEY_TARGETS + 4 * g.ecx);
    switch (jump_target) {
    // Setting a flag that is already 1 changes nothing, so a key code that stays in last_key_code
    // over several frames is harmless to this case. The backup and restore cases act at once
    // instead and run again on each such frame.
    case HK_NEW_PROJECT: editor_win_new_project.set(1); break;
    case HK_OPEN_PROJECT: editor_win_open_project.set(1); break;
    case HK_STORE_PROJECT: editor_win_store_project.set(1); break;
    case HK_PROJECT_FILE_3C: editor_win_pick_project_file_3c.set(1); break;
    case HK_NEW_ENTRY192: editor_win_new_entry192.set(1); break;
    case HK_OPEN_ENTRY192: editor_win_open_entry192.set(1); break;
    case HK_STORE_ENTRY192: editor_win_store_entry192.set(1); break;
    case HK_ENTRY192_MODEL: editor_win_pick_entry192_model.set(1); break;
    case HK_ENTRY192_FILE_1C: editor_win_pick_entry192_file_1c.set(1); break;
    case HK_NEW_ENTRY128: editor_win_new_entry128.set(1); break;
    case HK_OPEN_ENTRY128: editor_win_open_entry128.set(1); break;
    case HK_STORE_ENTRY128: editor_win_store_entry128.set(1); break;
    case HK_ENTRY128_PROJECT: editor_win_pick_entry128_project.set(1); break;
    case HK_NEW_ENTRY256: editor_win_new_entry256.set(1); break;
    case HK_OPEN_ENTRY256: editor_win_open_entry256.set(1); break;
    case HK_STORE_ENTRY256: editor_win_store_entry256.set(1); break;
    case HK_ADD_PATH_POINT: editor_win_add_path_point.set(1); break;
    case HK_REMOVE_PATH_POINT: editor_win_remove_path_point.set(1); break;
    case HK_NEW_ENTRY64: editor_win_new_entry64.set(1); break;
    case HK_OPEN_ENTRY64: editor_win_open_entry64.set(1); break;
    case HK_STORE_ENTRY64: editor_win_store_entry64.set(1); break;
    case HK_BACKUP_PROJECT:
        if (hot_key_call(f, jump_target, editor_backup_project)) return;
        break;
    case HK_RESTORE_PROJECT:
        if (hot_key_call(f, jump_target, editor_restore_project)) return;
        break;
    case HK_BACKUP_ENTRY192:
        if (hot_key_call(f, jump_target, editor_backup_entry192)) return;
        break;
    case HK_RESTORE_ENTRY192:
        if (hot_key_call(f, jump_target, editor_restore_entry192)) return;
        break;
    case HK_BACKUP_ENTRY256:
        if (hot_key_call(f, jump_target, editor_backup_entry256)) return;
        break;
    case HK_RESTORE_ENTRY256:
        if (hot_key_call(f, jump_target, editor_restore_entry256)) return;
        break;
    case HK_BACKUP_ENTRY128:
        if (hot_key_call(f, jump_target, editor_backup_entry128)) return;
        break;
    case HK_RESTORE_ENTRY128:
        if (hot_key_call(f, jump_target, editor_restore_entry128)) return;
        break;
    case HK_EXIT: break;
    default:
        // Not one of this function's labels: our frame goes first.
        g.esp = g.ebp;
        guest_pop_registers(SAVE_EBX_TO_EBP);
        // The saved registers and esp are back as they were on entry, so the code jumped to can
        // return to our caller in our place. That is why no lifted_return follows.
        tail_jump(f, jump_target);
        return;
    }
leave:
    // Drops the four-byte local, since the pop expects esp to point at the saved registers.
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44C28C, sub_0044C28C);
