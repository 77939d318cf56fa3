// The menu engine's routines that the menu loop calls, until the engine's
// group brings them.
#include "game/frontend/menu_pages/menu_pages.h"
#include "game/frontend/pending_menu_engine.h"

// 0x430E46 setup_menu_pages. PLACEHOLDER: no sprites looked up, no input
// handler; only the flash and the close request cleared.
void sub_00430E46() {
    LiftedFrame f = lifted_enter(0x430E46);
    menu_tab_flash.set(0);
    menu_close_request.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x430E46, sub_00430E46);

// 0x4318D0 menu_input. PLACEHOLDER: closes the menu at once, as the close
// key does (focus back on the tab row).
void sub_004318D0() {
    LiftedFrame f = lifted_enter(0x4318D0);
    menu_page_active.set(0);
    menu_close_request.set(1);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4318D0, sub_004318D0);

// 0x43123A finish_menu. PLACEHOLDER: clears the close request; no input
// handler to remove.
void sub_0043123A() {
    LiftedFrame f = lifted_enter(0x43123A);
    menu_close_request.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43123A, sub_0043123A);

// 0x4308F2 prepare_equip_page. PLACEHOLDER: an empty grid (count 0), the
// blink reset.
void sub_004308F2() {
    LiftedFrame f = lifted_enter(0x4308F2);
    equip_fill_count.set(0);
    equip_count.set(0);
    equip_blink_counter.set(0);
    equip_blink_slot.set(0xFFFFFFFFu);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4308F2, sub_004308F2);

// 0x43126A draw_menu_texts: eax = text set; its three lines, then the fade
// halved. PLACEHOLDER: draws nothing.
void sub_0043126A() {
    LiftedFrame f = lifted_enter(0x43126A);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43126A, sub_0043126A);
