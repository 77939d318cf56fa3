// The screens, the HUD, menus, the project database and the developer
// tools' text (register calls); speech, the game events and the save and
// load slot screen have folders of their own.
#pragma once

#include "game/frontend/events/events.h"
#include "game/frontend/hud/hud.h"
#include "game/frontend/slots/slots.h"
#include "game/frontend/speech/speech.h"
#include "runtime/cpu/lifted.h"

GUEST_FUNCTION(sub_00436481, run_session);
GUEST_FUNCTION(sub_0043141C, open_equip_menu);
GUEST_FUNCTION(sub_00431351, open_save_menu);
GUEST_FUNCTION(sub_00431484, open_items_menu);
GUEST_FUNCTION(sub_004313B5, open_save_menu_saving);
GUEST_FUNCTION(sub_00430E46, setup_menu_pages);
GUEST_FUNCTION(sub_0043123A, finish_menu);
GUEST_FUNCTION(sub_004318D0, menu_input);
GUEST_FUNCTION(sub_00431603, save_tab_input);
GUEST_FUNCTION(sub_0043126A, draw_menu_texts);  // eax text group
GUEST_FUNCTION(sub_00431DB5, draw_layout_variant_list);
// The in-game menu's loop and page renderer.
GUEST_FUNCTION(sub_004337C0, run_menu);
GUEST_FUNCTION(sub_00432B45, draw_menu_page);
GUEST_FUNCTION(sub_00448F5F, load_project_database);
GUEST_FUNCTION(sub_0044900A, project_database_shutdown);
GUEST_FUNCTION(sub_00449E0E, set_current_project);  // eax Project record
GUEST_FUNCTION(sub_00449BF9, select_project_by_name);  // eax name -> eax selected_project_buffer or 0
GUEST_FUNCTION(sub_0044D57E, load_lookup_blocks);
GUEST_FUNCTION(sub_0044D5C7, print_plain_text);  // eax text, edx x, ebx y, [esp+4] font; ret 4
// The title screen and the options page.
GUEST_FUNCTION(sub_00435C2B, layout_front_end);
GUEST_FUNCTION(sub_00435EA0, draw_front_end_panel);
GUEST_FUNCTION(sub_00435FAE, front_end_loop_a);
GUEST_FUNCTION(sub_00436103, title_choose_step);  // fragment
GUEST_FUNCTION(sub_004361DF, title_left_step);    // fragment
GUEST_FUNCTION(sub_004363C8, movie_screen_loop);
GUEST_FUNCTION(sub_00430A45, draw_options_page);
GUEST_FUNCTION(sub_004314EC, select_layout_variant);
GUEST_FUNCTION(sub_00430CD3, options_page_input);    // eax &sub-screen variable
GUEST_FUNCTION(sub_00430DB1, options_page_confirm);  // fragment
