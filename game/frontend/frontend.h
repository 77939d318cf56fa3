// The screens, the HUD, speech, menus, the project database and the developer
// tools' text (register calls).
#pragma once

#include "runtime/lifted.h"
#include "game/frontend/hud/hud.h"
#include "game/frontend/pending_game_events.h"

GUEST_FUNCTION(sub_00436481, run_session);
GUEST_FUNCTION(sub_004341EB, init_game_ui);
GUEST_FUNCTION(sub_0041072C, open_speech_track);  // eax name -> eax 1 or 0
GUEST_FUNCTION(sub_004108C7, close_speech_track);
GUEST_FUNCTION(sub_0043141C, open_equip_menu);
GUEST_FUNCTION(sub_00435798, refresh_equipped_slot);  // eax equipped slot 0..2
GUEST_FUNCTION(sub_00431351, open_save_menu);
GUEST_FUNCTION(sub_00431484, open_items_menu);
GUEST_FUNCTION(sub_00448F5F, load_project_database);
GUEST_FUNCTION(sub_0044900A, project_database_shutdown);
GUEST_FUNCTION(sub_00449E0E, set_current_project);  // eax Project record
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
