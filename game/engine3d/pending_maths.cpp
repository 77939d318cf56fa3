// Two routines of the fixed-point maths that the scene library's start-up
// calls, held here until the maths unit lands.
#include "game/engine3d/engine3d.h"

// 0x45B040 build_trig_tables. PLACEHOLDER: fills no table; eax = 0, every
// other register kept.
void sub_0045B040() {
    LiftedFrame f = lifted_enter(0x45B040);
    guest().eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x45B040, sub_0045B040);

// 0x45B154 matrix_identity: eax = a 3 x 3 matrix of i32. PLACEHOLDER: writes
// the Q15 identity (0x8000 on the diagonal) and keeps every register.
void sub_0045B154() {
    LiftedFrame f = lifted_enter(0x45B154);
    const uint32_t m = guest().eax;
    for (uint32_t i = 0; i < 9; ++i) write_u32(m + 4 * i, i % 4 == 0 ? 0x8000u : 0u);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45B154, sub_0045B154);
