// The game's MCI CD-audio wrappers.
#include "game/sound/sound.h"

#include "runtime/lifted.h"

namespace {
// PLACEHOLDER body of the wrappers without a result: no device is ever open.
void cd_no_device(uint32_t va) {
    LiftedFrame f = lifted_enter(va);
    lifted_return(f);
}
}  // namespace

// 0x4042F1 cd_open: returns eax = 1 when the device opened, 0 after showing
// the MCI error. PLACEHOLDER: no device yet; eax = 0 without a box.
void sub_004042F1() {
    LiftedFrame f = lifted_enter(0x4042F1);
    guest().eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x4042F1, sub_004042F1);

// 0x404368 cd_close, 0x4043C2 cd_door_open, 0x40441A cd_door_close,
// 0x4045FA cd_pause, 0x40464F cd_resume: act only on an open device.
// PLACEHOLDER: none is ever open, so each returns at once.
void sub_00404368() { cd_no_device(0x404368); }
LIFTED_FUNCTION(0x404368, sub_00404368);
void sub_004043C2() { cd_no_device(0x4043C2); }
LIFTED_FUNCTION(0x4043C2, sub_004043C2);
void sub_0040441A() { cd_no_device(0x40441A); }
LIFTED_FUNCTION(0x40441A, sub_0040441A);
void sub_004045FA() { cd_no_device(0x4045FA); }
LIFTED_FUNCTION(0x4045FA, sub_004045FA);
void sub_0040464F() { cd_no_device(0x40464F); }
LIFTED_FUNCTION(0x40464F, sub_0040464F);
