// The menu's item and equipment page routines, not built yet.
#include "game/frontend/pending_menu_pages.h"

// 0x42FB74 prepare_items_page. PLACEHOLDER: an empty grid: items_count = 0,
// eax = 0, the cursor kept.
void sub_0042FB74() {
    LiftedFrame f = lifted_enter(0x42FB74);
    items_count.set(0);
    guest().eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x42FB74, sub_0042FB74);

// 0x42F38B items_page_input. PLACEHOLDER: does nothing.
void sub_0042F38B() {
    LiftedFrame f = lifted_enter(0x42F38B);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42F38B, sub_0042F38B);

// 0x42FE75 equip_page_input. PLACEHOLDER: does nothing.
void sub_0042FE75() {
    LiftedFrame f = lifted_enter(0x42FE75);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42FE75, sub_0042FE75);

// 0x4308F2 prepare_equip_page. PLACEHOLDER: an empty grid: both counts 0, no
// blinking slot, the cursor kept.
void sub_004308F2() {
    LiftedFrame f = lifted_enter(0x4308F2);
    equip_count.set(0);
    equip_fill_count.set(0);
    equip_blink_slot.set(0xFFFFFFFFu);
    equip_blink_counter.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4308F2, sub_004308F2);
