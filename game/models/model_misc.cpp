// The two routines of the model code that only the reserved system requests
// reach.
#include "game/models/model_misc.h"

namespace {
inline constexpr uint32_t LOCAL_VALUE = 0;
inline constexpr uint32_t STUB_FRAME = 4;
}  // namespace

// 0x4047FE noop_with_argument: eax = any value, kept in a local and not
// used. Preserves every register.
void sub_004047FE() {
    LiftedFrame f = lifted_enter(0x4047FE);
    GuestContext& g = guest();
    if (stack_check(f, STUB_FRAME)) return;
    g.esp -= STUB_FRAME;
    write_u32(g.esp + LOCAL_VALUE, g.eax);
    g.esp += STUB_FRAME;
    lifted_return(f);
}
LIFTED_FUNCTION(0x4047FE, sub_004047FE);

// 0x404822 return_100: eax = 100, by way of a local. Preserves every other
// register.
void sub_00404822() {
    LiftedFrame f = lifted_enter(0x404822);
    GuestContext& g = guest();
    if (stack_check(f, STUB_FRAME)) return;
    g.esp -= STUB_FRAME;
    write_u32(g.esp + LOCAL_VALUE, 100);
    g.eax = read_u32(g.esp + LOCAL_VALUE);
    g.esp += STUB_FRAME;
    lifted_return(f);
}
LIFTED_FUNCTION(0x404822, sub_00404822);
