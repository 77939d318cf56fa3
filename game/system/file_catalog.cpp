// Release of the file catalogue, the sub-file table behind the game's
// sub-file handles, at the end of the user interface.
#include "game/system/system_globals.h"

namespace {
inline constexpr uint32_t FILE_CATALOG = 0x4A2F94;  // u32 table, 0 when none; count at 0x4A2F98
}

// 0x43AEFC free_file_catalog: frees the table through checked_free, which
// clears the pointer; the count keeps its value. Preserves all but eax.
void sub_0043AEFC() {
    LiftedFrame f = lifted_enter(0x43AEFC);
    GuestContext& g = guest();
    if (stack_check(f, 32)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.eax = FILE_CATALOG;
    if (call_direct(f, 0x43AF0A, checked_free)) return;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43AEFC, sub_0043AEFC);
