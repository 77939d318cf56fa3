// The location cache, for the location entry until its own group is built.
#include "game/loading/pending_location_callees.h"

// 0x427D64 prepare_location_files. PLACEHOLDER: returns at once, as for a
// location without cached files; every register kept.
void sub_00427D64() {
    LiftedFrame f = lifted_enter(0x427D64);
    lifted_return(f);
}
LIFTED_FUNCTION(0x427D64, sub_00427D64);
