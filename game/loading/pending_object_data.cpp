// What the level loader uses of the object data files that is not built yet.
#include "game/loading/pending_object_data.h"

// 0x43F005 load_object_data_file: eax = object, edx = file name; reads the
// file into the object data area. PLACEHOLDER: answers as for a file that
// does not open: nothing read, the object and the data area's bump pointer
// unchanged; every register but eax kept.
void sub_0043F005() {
    LiftedFrame f = lifted_enter(0x43F005);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43F005, sub_0043F005);
