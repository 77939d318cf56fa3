// The resource archive, as the file loader reads it, and the LZ unpacker.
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

// 0x49AFD1 lz_decompress: [esp+4] source, [esp+8] destination, removed by
// the caller. PLACEHOLDER: unpacks nothing; eax = 0 and lz_unpacked_size = 0,
// every other register kept.
void sub_0049AFD1() {
    LiftedFrame f = lifted_enter(0x49AFD1);
    lz_unpacked_size.set(0);
    guest().eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x49AFD1, sub_0049AFD1);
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
