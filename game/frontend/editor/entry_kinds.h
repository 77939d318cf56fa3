// The entry kind table: one record per kind drives every family of the
// entry windows (buffers, searches, lists, pickers, new, open, delete,
// store).
#pragma once

#include "game/frontend/editor/editor_entries.h"

struct EntryKind {
    uint32_t table, slots, stride, in_use;  // in_use: offset of the in-use word
    uint32_t edit_buffer;
    GuestGlobal<uint32_t> slot_index, slot_ptr, name_count;
    uint32_t list, list_stride;  // offset in the storage block, entry stride
    bool model_column;           // actor: the model base name as a second text
    GuestGlobal<uint32_t> new_flag, open_flag, store_flag, delete_flag;
    GuestGlobal<uint32_t> pick_top, pick_selection;
    LiftedFn init, load, save, find_free, find, list_builder, picker, normalise;
    bool creates_project;  // the new window starts a project when none is edited
    bool default_second_name;  // init: the default name text at +0x0C too
    uint32_t name_template, open_text, delete_text, delete_title, pick_title;
    bool clears_name_on_delete, delete_builds_list, selected_in_font0;
};

inline constexpr EntryKind ACTOR{
    ENTRY192_TABLE, 16, 0xC0, ENTRY192_IN_USE, ENTRY192_EDIT_BUFFER,
    entry192_slot_index, entry192_slot_ptr, entry192_name_count,
    ENTRY192_LIST, ENTRY192_LIST_STRIDE, true,
    editor_win_new_entry192, editor_win_open_entry192, editor_win_store_entry192, editor_win_delete_entry192,
    entry192_pick_top, entry192_pick_selection,
    editor_init_entry192, editor_load_entry192, editor_save_entry192, editor_find_free_entry192,
    editor_find_entry192, editor_list_entries192, editor_pick_entry192, nullptr,
    true, true, 0x447937, 0x447943, 0x44794F, 0x4C5EB7, 0x4C5EAC, true, true, false};
inline constexpr EntryKind RULE{
    ENTRY64_TABLE, 16, 0x40, ENTRY64_IN_USE, ENTRY64_EDIT_BUFFER,
    entry64_slot_index, entry64_slot_ptr, entry64_name_count,
    ENTRY64_LIST, ENTRY_LIST_STRIDE, false,
    editor_win_new_entry64, editor_win_open_entry64, editor_win_store_entry64, editor_win_delete_entry64,
    entry64_pick_top, entry64_pick_selection,
    editor_init_entry64, editor_load_entry64, editor_save_entry64, editor_find_free_entry64,
    editor_find_entry64, editor_list_entries64, editor_pick_entry64, nullptr,
    true, false, 0x44795B, 0x447967, 0x447973, 0x4C5F03, 0x4C5EF0, true, true, false};
inline constexpr EntryKind ZONE{
    ENTRY128_TABLE, 8, 0x80, ENTRY128_FLAGS, ENTRY128_EDIT_BUFFER,
    entry128_slot_index, entry128_slot_ptr, entry128_name_count,
    ENTRY128_LIST, ENTRY_LIST_STRIDE, false,
    editor_win_new_entry128, editor_win_open_entry128, editor_win_store_entry128, editor_win_delete_entry128,
    entry128_pick_top, entry128_pick_selection,
    editor_init_entry128, editor_load_entry128, editor_save_entry128, editor_find_free_entry128,
    editor_find_entry128, editor_list_entries128, editor_pick_entry128, editor_normalise_box128,
    false, true, 0x44797F, 0x44798B, 0x447997, 0x4C5F3F, 0x4C5F35, true, true, false};
inline constexpr EntryKind REGION{
    ENTRY256_TABLE, 12, 0x100, ENTRY256_IN_USE, ENTRY256_EDIT_BUFFER,
    entry256_slot_index, entry256_slot_ptr, entry256_name_count,
    ENTRY256_LIST, ENTRY_LIST_STRIDE, false,
    editor_win_new_entry256, editor_win_open_entry256, editor_win_store_entry256, editor_win_delete_entry256,
    entry256_pick_top, entry256_pick_selection,
    editor_init_entry256, editor_load_entry256, editor_save_entry256, editor_find_free_entry256,
    editor_find_entry256, editor_list_entries256, editor_pick_entry256, editor_normalise_box256,
    false, false, 0x4479A3, 0x4479AF, 0x4479BB, 0x4C5EB7, 0x4C5F6A, false, false, true};

// Entry i of a kind's name list (its name; the actor's model text follows
// at ENTRY192_LIST_MODEL).
inline uint32_t entry_list_entry(const EntryKind& k, uint32_t i) {
    return editor_lists_base() + k.list + k.list_stride * i;
}
