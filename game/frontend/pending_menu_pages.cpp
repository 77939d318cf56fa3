// The equipment page's grid, not built yet.
#include "game/frontend/pending_menu_pages.h"

#include "game/frontend/menu_pages/menu_pages.h"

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
