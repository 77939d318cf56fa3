// The accessories and the per-object data area, for the location entry
// until their own group is built.
#include "game/loading/pending_location_callees.h"
#include "game/world/player/player.h"

// 0x43EFA6 reset_object_data_area: the data pointer := the area's start,
// the ring owner and its byte +0x7D4 := 0. PLACEHOLDER: exactly those
// writes; every register but eax kept.
void sub_0043EFA6() {
    LiftedFrame f = lifted_enter(0x43EFA6);
    object_data_top.set(OBJECT_DATA_AREA);
    write_u32(CHOICE_RING, 0);
    write_u8(CHOICE_RING + 0x7D4, 0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43EFA6, sub_0043EFA6);

// 0x440F15 load_accessory_a, 0x441506 load_accessory_b, 0x441A96
// load_accessory_c: eax = player. PLACEHOLDER: nothing mounted, the
// accessory bits stay 0; every register but eax kept.
void sub_00440F15() {
    LiftedFrame f = lifted_enter(0x440F15);
    lifted_return(f);
}
LIFTED_FUNCTION(0x440F15, sub_00440F15);

void sub_00441506() {
    LiftedFrame f = lifted_enter(0x441506);
    lifted_return(f);
}
LIFTED_FUNCTION(0x441506, sub_00441506);

void sub_00441A96() {
    LiftedFrame f = lifted_enter(0x441A96);
    lifted_return(f);
}
LIFTED_FUNCTION(0x441A96, sub_00441A96);
