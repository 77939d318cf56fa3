// The stream archives and the resource archive, as the file loader reads
// them.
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
// 0x41020F archive_read_main_block. PLACEHOLDER: eax = 0, not open.
void sub_0041020F() { nothing_read(0x41020F); }
LIFTED_FUNCTION(0x41020F, sub_0041020F);
// 0x410318 archive_load_packed_blocks. PLACEHOLDER: eax = 0, not open.
void sub_00410318() { nothing_read(0x410318); }
LIFTED_FUNCTION(0x410318, sub_00410318);
// 0x41053E archive_unpack_packed_block. PLACEHOLDER: eax = 0, not open.
void sub_0041053E() { nothing_read(0x41053E); }
LIFTED_FUNCTION(0x41053E, sub_0041053E);
// 0x4105EB archive_unpack_entry. PLACEHOLDER: eax = 0, not open.
void sub_004105EB() { nothing_read(0x4105EB); }
LIFTED_FUNCTION(0x4105EB, sub_004105EB);
