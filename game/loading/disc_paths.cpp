// The disc and install drives.
#include "game/loading/loading.h"

// 0x427D0E locate_game_paths: finds the disc and install drives and makes the
// disc current. PLACEHOLDER: finds nothing; the paths keep what the image
// holds.
void sub_00427D0E() {
    LiftedFrame f = lifted_enter(0x427D0E);
    lifted_return(f);
}
LIFTED_FUNCTION(0x427D0E, sub_00427D0E);

// 0x4285BE get_install_path: returns eax = the install path text (0x4A0030).
// Preserves ebx, ecx, edx, esi, edi, ebp. PLACEHOLDER: the answer is the real
// one, eax = 0x4A0030.
void sub_004285BE() {
    LiftedFrame f = lifted_enter(0x4285BE);
    constexpr uint32_t INSTALL_PATH = 0x4A0030;
    guest().eax = INSTALL_PATH;
    lifted_return(f);
}
LIFTED_FUNCTION(0x4285BE, sub_004285BE);

// 0x428873 restore_install_drive: makes the install drive current.
// PLACEHOLDER: the drive is not changed.
void sub_00428873() {
    LiftedFrame f = lifted_enter(0x428873);
    lifted_return(f);
}
LIFTED_FUNCTION(0x428873, sub_00428873);

// 0x4285E9 get_data_path: eax = 0x4A0030 (the install path) when the install
// marker (0x4A0134) is set, else 0x49FF2C (the disc path). Keeps every
// other register. PLACEHOLDER: that answer, until the disc paths are lifted.
void sub_004285E9() {
    LiftedFrame f = lifted_enter(0x4285E9);
    guest().eax = read_u32(0x4A0134) != 0 ? 0x4A0030u : 0x49FF2Cu;
    lifted_return(f);
}
LIFTED_FUNCTION(0x4285E9, sub_004285E9);
