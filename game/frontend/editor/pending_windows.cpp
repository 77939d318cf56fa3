// Stand-in bodies of the editor windows that other units build: each
// answers as a list window dismissed at once or a one-shot that did
// nothing, and clears the flags its real routine clears on that path.
#include "game/frontend/editor/pending_windows.h"

// 0x4486BD editor_list_files_a: builds file list A. PLACEHOLDER: nothing; all registers kept but
// eax.
void sub_004486BD() {
    LiftedFrame f = lifted_enter(0x4486BD);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4486BD, sub_004486BD);

// 0x4487ED editor_list_files_b: builds file list B. PLACEHOLDER: nothing; all registers kept but
// eax.
void sub_004487ED() {
    LiftedFrame f = lifted_enter(0x4487ED);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4487ED, sub_004487ED);

// 0x448937 editor_list_files_c: builds file list C. PLACEHOLDER: nothing; all registers kept but
// eax.
void sub_00448937() {
    LiftedFrame f = lifted_enter(0x448937);
    lifted_return(f);
}
LIFTED_FUNCTION(0x448937, sub_00448937);

// 0x4489AB editor_list_files_d: builds file list D. PLACEHOLDER: nothing; all registers kept but
// eax.
void sub_004489AB() {
    LiftedFrame f = lifted_enter(0x4489AB);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4489AB, sub_004489AB);

// 0x4488BF editor_list_palette_names: rebuilds the palette-name list. PLACEHOLDER: nothing; all
// registers kept but eax.
void sub_004488BF() {
    LiftedFrame f = lifted_enter(0x4488BF);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4488BF, sub_004488BF);

// 0x448A1F editor_backup_project: copies the current project into its backup. PLACEHOLDER:
// nothing; all registers kept but eax.
void sub_00448A1F() {
    LiftedFrame f = lifted_enter(0x448A1F);
    lifted_return(f);
}
LIFTED_FUNCTION(0x448A1F, sub_00448A1F);

// 0x448A55 editor_restore_project: copies the backup over the current project under its name.
// PLACEHOLDER: nothing; all registers kept but eax.
void sub_00448A55() {
    LiftedFrame f = lifted_enter(0x448A55);
    lifted_return(f);
}
LIFTED_FUNCTION(0x448A55, sub_00448A55);

// 0x448AA5 editor_backup_entry192: copies the actor edit buffer into its backup. PLACEHOLDER:
// nothing; all registers kept but eax.
void sub_00448AA5() {
    LiftedFrame f = lifted_enter(0x448AA5);
    lifted_return(f);
}
LIFTED_FUNCTION(0x448AA5, sub_00448AA5);

// 0x448ADA editor_restore_entry192: adds the backed-up actor entry as a new entry; raises the
// project store. PLACEHOLDER: editor_win_store_project = 1; all registers kept but eax.
void sub_00448ADA() {
    LiftedFrame f = lifted_enter(0x448ADA);
    editor_win_store_project.set(1);
    lifted_return(f);
}
LIFTED_FUNCTION(0x448ADA, sub_00448ADA);

// 0x448B3D editor_backup_entry256: copies the region edit buffer into its backup. PLACEHOLDER:
// nothing; all registers kept but eax.
void sub_00448B3D() {
    LiftedFrame f = lifted_enter(0x448B3D);
    lifted_return(f);
}
LIFTED_FUNCTION(0x448B3D, sub_00448B3D);

// 0x448B72 editor_restore_entry256: adds the backed-up region entry as a new entry; raises the
// project store. PLACEHOLDER: editor_win_store_project = 1; all registers kept but eax.
void sub_00448B72() {
    LiftedFrame f = lifted_enter(0x448B72);
    editor_win_store_project.set(1);
    lifted_return(f);
}
LIFTED_FUNCTION(0x448B72, sub_00448B72);

// 0x448BD5 editor_backup_entry128: copies the zone edit buffer into its backup. PLACEHOLDER:
// nothing; all registers kept but eax.
void sub_00448BD5() {
    LiftedFrame f = lifted_enter(0x448BD5);
    lifted_return(f);
}
LIFTED_FUNCTION(0x448BD5, sub_00448BD5);

// 0x448C0A editor_restore_entry128: adds the backed-up zone entry as a new entry; raises the
// project store. PLACEHOLDER: editor_win_store_project = 1; all registers kept but eax.
void sub_00448C0A() {
    LiftedFrame f = lifted_enter(0x448C0A);
    editor_win_store_project.set(1);
    lifted_return(f);
}
LIFTED_FUNCTION(0x448C0A, sub_00448C0A);

// 0x44902B editor_pick_file_c: eax = destination; one frame of file list C. PLACEHOLDER:
// editor_win_pick_project_file_5c = 0; all registers kept but eax.
void sub_0044902B() {
    LiftedFrame f = lifted_enter(0x44902B);
    editor_win_pick_project_file_5c.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44902B, sub_0044902B);

// 0x4492D1 editor_pick_palette_name: eax = destination; one frame of the palette-name list.
// PLACEHOLDER: editor_win_pick_palette = 0; all registers kept but eax.
void sub_004492D1() {
    LiftedFrame f = lifted_enter(0x4492D1);
    editor_win_pick_palette.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4492D1, sub_004492D1);

// 0x449577 editor_pick_file_b: eax = destination; one frame of file list B. PLACEHOLDER:
// editor_win_pick_project_file_3c = 0; all registers kept but eax.
void sub_00449577() {
    LiftedFrame f = lifted_enter(0x449577);
    editor_win_pick_project_file_3c.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x449577, sub_00449577);

// 0x449E7A editor_new_project: takes a free project record and clears the buffer. PLACEHOLDER:
// editor_win_new_project = 0; all registers kept but eax.
void sub_00449E7A() {
    LiftedFrame f = lifted_enter(0x449E7A);
    editor_win_new_project.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x449E7A, sub_00449E7A);

// 0x449EE9 editor_open_project: one frame of the project list; loads the chosen record.
// PLACEHOLDER: editor_project_record = 0, editor_win_open_project = 0; all registers kept but eax.
void sub_00449EE9() {
    LiftedFrame f = lifted_enter(0x449EE9);
    editor_project_record.set(0);
    editor_win_open_project.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x449EE9, sub_00449EE9);

// 0x449F42 editor_store_project: copies the buffer into editor_project_record. PLACEHOLDER:
// editor_win_store_project = 0; all registers kept but eax.
void sub_00449F42() {
    LiftedFrame f = lifted_enter(0x449F42);
    editor_win_store_project.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x449F42, sub_00449F42);

// 0x449F80 editor_delete_project: one frame of the delete list. PLACEHOLDER: editor_project_record
// = 0, editor_win_delete_project = 0, editor_win_open_project = 0; all registers kept but eax.
void sub_00449F80() {
    LiftedFrame f = lifted_enter(0x449F80);
    editor_project_record.set(0);
    editor_win_delete_project.set(0);
    editor_win_open_project.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x449F80, sub_00449F80);

// 0x44A517 editor_new_entry192: a free actor slot, the edit buffer cleared and named. PLACEHOLDER:
// editor_win_new_entry192 = 0; all registers kept but eax.
void sub_0044A517() {
    LiftedFrame f = lifted_enter(0x44A517);
    editor_win_new_entry192.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44A517, sub_0044A517);

// 0x44A594 editor_open_entry192: one frame of the actor list. PLACEHOLDER:
// editor_win_open_entry192 = 0; all registers kept but eax.
void sub_0044A594() {
    LiftedFrame f = lifted_enter(0x44A594);
    editor_win_open_entry192.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44A594, sub_0044A594);

// 0x44A5ED editor_store_entry192: the actor edit buffer into its slot. PLACEHOLDER:
// editor_win_store_entry192 = 0; all registers kept but eax.
void sub_0044A5ED() {
    LiftedFrame f = lifted_enter(0x44A5ED);
    editor_win_store_entry192.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44A5ED, sub_0044A5ED);

// 0x44A62B editor_delete_entry192: one frame of the actor delete list. PLACEHOLDER:
// editor_win_delete_entry192 = 0, editor_win_open_entry192 = 0; all registers kept but eax.
void sub_0044A62B() {
    LiftedFrame f = lifted_enter(0x44A62B);
    editor_win_delete_entry192.set(0);
    editor_win_open_entry192.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44A62B, sub_0044A62B);

// 0x44A6E4 editor_pick_file_a: eax = destination; one frame of file list A. PLACEHOLDER:
// editor_win_pick_entry192_model = 0; all registers kept but eax.
void sub_0044A6E4() {
    LiftedFrame f = lifted_enter(0x44A6E4);
    editor_win_pick_entry192_model.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44A6E4, sub_0044A6E4);

// 0x44A990 editor_pick_file_d: eax = destination; one frame of file list D. PLACEHOLDER:
// editor_win_pick_entry192_file_1c = 0; all registers kept but eax.
void sub_0044A990() {
    LiftedFrame f = lifted_enter(0x44A990);
    editor_win_pick_entry192_file_1c.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44A990, sub_0044A990);

// 0x44B0E5 editor_new_entry64: a free rule slot, the edit buffer cleared and named. PLACEHOLDER:
// editor_win_new_entry64 = 0; all registers kept but eax.
void sub_0044B0E5() {
    LiftedFrame f = lifted_enter(0x44B0E5);
    editor_win_new_entry64.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44B0E5, sub_0044B0E5);

// 0x44B162 editor_open_entry64: one frame of the rule list. PLACEHOLDER: editor_win_open_entry64 =
// 0; all registers kept but eax.
void sub_0044B162() {
    LiftedFrame f = lifted_enter(0x44B162);
    editor_win_open_entry64.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44B162, sub_0044B162);

// 0x44B1BB editor_store_entry64: the rule edit buffer into its slot. PLACEHOLDER:
// editor_win_store_entry64 = 0; all registers kept but eax.
void sub_0044B1BB() {
    LiftedFrame f = lifted_enter(0x44B1BB);
    editor_win_store_entry64.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44B1BB, sub_0044B1BB);

// 0x44B1F9 editor_delete_entry64: one frame of the rule delete list. PLACEHOLDER:
// editor_win_delete_entry64 = 0, editor_win_open_entry64 = 0; all registers kept but eax.
void sub_0044B1F9() {
    LiftedFrame f = lifted_enter(0x44B1F9);
    editor_win_delete_entry64.set(0);
    editor_win_open_entry64.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44B1F9, sub_0044B1F9);

// 0x44B74D editor_new_entry128: a free zone slot, the edit buffer cleared and named. PLACEHOLDER:
// editor_win_new_entry128 = 0; all registers kept but eax.
void sub_0044B74D() {
    LiftedFrame f = lifted_enter(0x44B74D);
    editor_win_new_entry128.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44B74D, sub_0044B74D);

// 0x44B7BC editor_open_entry128: one frame of the zone list. PLACEHOLDER: editor_win_open_entry128
// = 0; all registers kept but eax.
void sub_0044B7BC() {
    LiftedFrame f = lifted_enter(0x44B7BC);
    editor_win_open_entry128.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44B7BC, sub_0044B7BC);

// 0x44B8AB editor_store_entry128: the zone edit buffer into its slot. PLACEHOLDER:
// editor_win_store_entry128 = 0; all registers kept but eax.
void sub_0044B8AB() {
    LiftedFrame f = lifted_enter(0x44B8AB);
    editor_win_store_entry128.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44B8AB, sub_0044B8AB);

// 0x44B8EE editor_delete_entry128: one frame of the zone delete list. PLACEHOLDER:
// editor_win_delete_entry128 = 0, editor_win_open_entry128 = 0; all registers kept but eax.
void sub_0044B8EE() {
    LiftedFrame f = lifted_enter(0x44B8EE);
    editor_win_delete_entry128.set(0);
    editor_win_open_entry128.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44B8EE, sub_0044B8EE);

// 0x44B9A7 editor_pick_project_b: one frame of the project list into the zone entry. PLACEHOLDER:
// editor_win_pick_entry128_project = 0, editor_win_open_project = 0; all registers kept but eax.
void sub_0044B9A7() {
    LiftedFrame f = lifted_enter(0x44B9A7);
    editor_win_pick_entry128_project.set(0);
    editor_win_open_project.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44B9A7, sub_0044B9A7);

// 0x44BECB editor_new_entry256: a free region slot, the edit buffer cleared and named.
// PLACEHOLDER: editor_win_new_entry256 = 0; all registers kept but eax.
void sub_0044BECB() {
    LiftedFrame f = lifted_enter(0x44BECB);
    editor_win_new_entry256.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44BECB, sub_0044BECB);

// 0x44BF3A editor_open_entry256: one frame of the region list. PLACEHOLDER:
// editor_win_open_entry256 = 0; all registers kept but eax.
void sub_0044BF3A() {
    LiftedFrame f = lifted_enter(0x44BF3A);
    editor_win_open_entry256.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44BF3A, sub_0044BF3A);

// 0x44C029 editor_store_entry256: the region edit buffer into its slot. PLACEHOLDER:
// editor_win_store_entry256 = 0; all registers kept but eax.
void sub_0044C029() {
    LiftedFrame f = lifted_enter(0x44C029);
    editor_win_store_entry256.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44C029, sub_0044C029);

// 0x44C06C editor_delete_entry256: one frame of the region delete list. PLACEHOLDER:
// editor_win_delete_entry256 = 0, editor_win_open_entry256 = 0; all registers kept but eax.
void sub_0044C06C() {
    LiftedFrame f = lifted_enter(0x44C06C);
    editor_win_delete_entry256.set(0);
    editor_win_open_entry256.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44C06C, sub_0044C06C);
