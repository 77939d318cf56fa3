// The oriented copy routines of the 8x8 and 8x4 copy tables, before their
// own issues build them.
#include "runtime/dispatch.h"
#include "runtime/lifted.h"

namespace {
void copy_nothing(uint32_t va) {
    LiftedFrame f = lifted_enter(va);
    lifted_return(f);
}
}  // namespace

// PLACEHOLDER: each writes nothing and returns, keeping every register; the
// part keeps its pixels.
#define MVX6_PENDING_COPY(va, fn) \
    void fn() { copy_nothing(va); } \
    LIFTED_FUNCTION(va, fn)

MVX6_PENDING_COPY(0x4824A3, sub_004824A3);  // 8x8 S(u, v)
MVX6_PENDING_COPY(0x48260A, sub_0048260A);  // 8x8 S(7 - u, v)
MVX6_PENDING_COPY(0x4827D1, sub_004827D1);  // 8x8 S(u, 7 - v)
MVX6_PENDING_COPY(0x482938, sub_00482938);  // 8x8 S(7 - u, 7 - v)
MVX6_PENDING_COPY(0x482AFF, sub_00482AFF);  // 8x8 S(7 - v, 7 - u)
MVX6_PENDING_COPY(0x482DF6, sub_00482DF6);  // 8x8 S(v, 7 - u)
MVX6_PENDING_COPY(0x4830ED, sub_004830ED);  // 8x8 S(7 - v, u)
MVX6_PENDING_COPY(0x4833E4, sub_004833E4);  // 8x8 S(v, u)
MVX6_PENDING_COPY(0x483FDB, sub_00483FDB);  // 8x4 S(u, v)
MVX6_PENDING_COPY(0x484082, sub_00484082);  // 8x4 S(7 - u, v)
MVX6_PENDING_COPY(0x484159, sub_00484159);  // 8x4 S(u, 3 - v)
MVX6_PENDING_COPY(0x484200, sub_00484200);  // 8x4 S(7 - u, 3 - v)
MVX6_PENDING_COPY(0x4842D7, sub_004842D7);  // 8x4 S(3 - v, 7 - u)
MVX6_PENDING_COPY(0x48444C, sub_0048444C);  // 8x4 S(v, 7 - u)
MVX6_PENDING_COPY(0x4845C1, sub_004845C1);  // 8x4 S(3 - v, u)
MVX6_PENDING_COPY(0x484736, sub_00484736);  // 8x4 S(v, u)
