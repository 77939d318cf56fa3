// The stream archives, as the file loader reads them.
#include "game/loading/loading.h"

namespace {

// PLACEHOLDER body of the readers: nothing is open, eax = 0, nothing
// stored.
void nothing_read(uint32_t va) {
    LiftedFrame f = lifted_enter(va);
    guest().eax = 0;
    lifted_return(f);
}

}  // namespace

// 0x4177F5 stream_archive_read_main: the stream's next type-1 block.
// PLACEHOLDER: eax = 0.
void sub_004177F5() { nothing_read(0x4177F5); }
LIFTED_FUNCTION(0x4177F5, sub_004177F5);
// 0x4178FE stream_archive_read_packed: the next type-2 block. PLACEHOLDER:
// eax = 0.
void sub_004178FE() { nothing_read(0x4178FE); }
LIFTED_FUNCTION(0x4178FE, sub_004178FE);
// 0x417A07 stream_archive_read_entry: the named entry's record. PLACEHOLDER:
// eax = 0.
void sub_00417A07() { nothing_read(0x417A07); }
LIFTED_FUNCTION(0x417A07, sub_00417A07);
