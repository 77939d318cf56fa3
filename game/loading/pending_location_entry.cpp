// What the location rules use of the location entry that is not built yet.
#include "game/loading/loading.h"

// 0x41F226 add_rule_obstacle: eax = a region entry; adds the obstacles of
// the entry's points. PLACEHOLDER: adds nothing, as for an entry not in use;
// eax = the entry, every other register kept.
void sub_0041F226() {
    LiftedFrame f = lifted_enter(0x41F226);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41F226, sub_0041F226);
