// The second end-of-frame routine: every row drawn into the one-row buffer
// and copied into the draw target as the wave effect's row_warp_table says.
#include "game/engine3d/row_renderer/span_rows.h"

using namespace span_rows;

namespace {
// The entries of this routine's step switch (span_kind_jump_table_b).
constexpr StepLabels LABELS = {
    .count1_mode1 = 0x476FBC,
    .mode1_a = 0x476FBD,
    .count2_mode1 = 0x476FBE,
    .mode1 = 0x476FBF,
    .count2_mode2 = 0x477174,
    .mode2 = 0x477175,
    .mode3 = 0x4771B1,
    .count1_mode5 = 0x477201,
    .mode5_a = 0x477202,
    .count2_mode5 = 0x477203,
    .mode5 = 0x477204,
    .mode4 = 0x477267,
    .chain_fix = 0x477037,
};

constexpr RowRoutine ROUTINE = {
    .step_table = SPAN_KIND_JUMP_TABLE_B,
    .step_entry = step_entry<LABELS>,
    .reset_site = 0x476E05,
    .alloc_site = 0x476EE0,
    .resolve_site = 0x4772DA,
    .layered_site = 0x4772E6,
    .warped = true,
    .repeat_dword_site = 0x476E6A,
    .repeat_byte_site = 0x476E72,
    .copy_dword_site = 0x4772F8,
    .copy_byte_site = 0x477300,
};
}  // namespace

// 0x476DEC render_span_rows_warped: eax = the draw target. Reached through
// end_of_frame_routine. Keeps ebx..ebp and the x87 stack.
void sub_00476DEC() {
    LiftedFrame f = lifted_enter(0x476DEC);
    render_rows<ROUTINE>(f);
}
LIFTED_FUNCTION(0x476DEC, sub_00476DEC);
