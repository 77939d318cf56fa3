// The items, the special object and the prefixed object, for the location
// entry until their own group is built.
#include "game/loading/pending_location_callees.h"
#include "game/world/effects/effects.h"

// 0x42C414 load_item_models. PLACEHOLDER: loads nothing; every register but
// eax kept.
void sub_0042C414() {
    LiftedFrame f = lifted_enter(0x42C414);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42C414, sub_0042C414);

// 0x42C936 create_special_object: eax = source object. PLACEHOLDER: the
// special object := 0, as when no object is free; every register but eax
// kept.
void sub_0042C936() {
    LiftedFrame f = lifted_enter(0x42C936);
    special_object.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42C936, sub_0042C936);

// 0x42CD33 find_prefixed_object. PLACEHOLDER: clears the meter (0.0) and
// the object (0) and finds none; every register but eax kept.
void sub_0042CD33() {
    LiftedFrame f = lifted_enter(0x42CD33);
    prefixed_object_meter.set(0.0f);
    prefixed_object.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42CD33, sub_0042CD33);
