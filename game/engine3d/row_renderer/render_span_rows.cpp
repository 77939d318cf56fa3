// The first end-of-frame routine of the software path: the 3D view resolved
// row by row, straight into the draw target.
#include "game/engine3d/row_renderer/span_rows.h"

using namespace span_rows;

namespace {
// The entries of this routine's step switch (span_kind_jump_table_a).
constexpr StepLabels LABELS = {
    .count1_mode1 = 0x476A6B,
    .mode1_a = 0x476A6C,
    .count2_mode1 = 0x476A6D,
    .mode1 = 0x476A6E,
    .count2_mode2 = 0x476BB7,
    .mode2 = 0x476BB8,
    .mode3 = 0x476BF4,
    .count1_mode5 = 0x476C35,
    .mode5_a = 0x476C36,
    .count2_mode5 = 0x476C37,
    .mode5 = 0x476C38,
    .mode4 = 0x476C9B,
    .chain_fix = 0x476ADC,
};

constexpr RowRoutine ROUTINE = {
    .step_table = SPAN_KIND_JUMP_TABLE_A,
    .step_entry = step_entry<LABELS>,
    .reset_site = 0x4768E0,
    .alloc_site = 0x476990,
    .resolve_site = 0x476D00,
    .layered_site = 0x476D0C,
    .warped = false,
};
}  // namespace

// 0x4768CC render_span_rows: eax = the draw target. Row pass A or B into the
// row, pitch after pitch. Rows outside the row tables' 0..1023 are passed
// over. Reached through end_of_frame_routine. Keeps ebx..ebp and the x87
// stack.
void sub_004768CC() {
    LiftedFrame f = lifted_enter(0x4768CC);
    render_rows<ROUTINE>(f);
}
LIFTED_FUNCTION(0x4768CC, sub_004768CC);
