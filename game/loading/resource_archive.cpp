// The resource archive's open flag and name table.
#include "game/loading/loading.h"

namespace {
inline constexpr GuestGlobal<uint8_t> archive_open_flag{0x5DB39C};
inline constexpr uint32_t ARCHIVE_NAMES = 0x5DAE5C;
inline constexpr uint32_t ARCHIVE_NAME_SIZE = 13;
}  // namespace

// 0x4106FE archive_is_open: eax = the open flag (0x5DB39C), zero-extended.
// Preserves every other register. PLACEHOLDER: no archive opens yet, so the
// flag reads as the image leaves it.
void sub_004106FE() {
    LiftedFrame f = lifted_enter(0x4106FE);
    guest().eax = archive_open_flag.get();
    lifted_return(f);
}
LIFTED_FUNCTION(0x4106FE, sub_004106FE);

// 0x41069D archive_entry_count: eax = the number of names in the open
// archive's name table (0x5DACE0). Preserves every other register.
// PLACEHOLDER: eax = 0, no archive is ever opened.
void sub_0041069D() {
    LiftedFrame f = lifted_enter(0x41069D);
    guest().eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x41069D, sub_0041069D);

// 0x4106C9 archive_entry_name: eax = entry index i; eax = 0x5DAE5C + 13 i,
// the 13-byte name field of entry i; the index is not checked. Preserves
// every other register. PLACEHOLDER: the address is the real answer; the
// table holds no names until archives are built.
void sub_004106C9() {
    LiftedFrame f = lifted_enter(0x4106C9);
    GuestContext& g = guest();
    g.eax = ARCHIVE_NAMES + ARCHIVE_NAME_SIZE * g.eax;
    lifted_return(f);
}
LIFTED_FUNCTION(0x4106C9, sub_004106C9);
