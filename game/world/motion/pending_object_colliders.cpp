// Ground records, for the motion set-up and the motion step until their own
// group is built.
#include "game/world/world.h"

// 0x43E895 attach_ground_record: eax = object, dl = kind. PLACEHOLDER: no
// record is free, the index is 16. eax, edx changed.
void sub_0043E895() {
    LiftedFrame f = lifted_enter(0x43E895);
    write_u32(guest().eax + OBJ_GROUND_RECORD, 16);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43E895, sub_0043E895);

// 0x43E9AA update_ground_record: eax = object. PLACEHOLDER: returns.
void sub_0043E9AA() {
    LiftedFrame f = lifted_enter(0x43E9AA);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43E9AA, sub_0043E9AA);
