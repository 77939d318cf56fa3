// Small routines of the model code.
#include "game/models/model_misc.h"

#include "runtime/lifted.h"

// 0x4047FE noop_with_argument: eax = any value; no effect.
// PLACEHOLDER until the model unit is lifted.
void sub_004047FE() {
    LiftedFrame f = lifted_enter(0x4047FE);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4047FE, sub_004047FE);

// 0x404822 return_100: returns eax = 100.
// PLACEHOLDER until the model unit is lifted.
void sub_00404822() {
    LiftedFrame f = lifted_enter(0x404822);
    guest().eax = 100;
    lifted_return(f);
}
LIFTED_FUNCTION(0x404822, sub_00404822);
