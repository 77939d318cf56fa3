// The first end-of-frame routine of the software path: the 3D view resolved
// row by row, straight into the draw target.
#include "game/engine3d/row_renderer/span_rows.h"

using namespace span_rows;

namespace {
// The entries of this routine's step switch (span_kind_jump_table_a).
enum : uint32_t {
    STEP_COUNT1_MODE1 = 0x476A6B,
    STEP_MODE1_A = 0x476A6C,  // count 2 down and up again
    STEP_COUNT2_MODE1 = 0x476A6D,
    STEP_MODE1 = 0x476A6E,
    STEP_COUNT2_MODE2 = 0x476BB7,
    STEP_MODE2 = 0x476BB8,
    STEP_MODE3 = 0x476BF4,
    STEP_COUNT1_MODE5 = 0x476C35,
    STEP_MODE5_A = 0x476C36,  // count 2 down and up again
    STEP_COUNT2_MODE5 = 0x476C37,
    STEP_MODE5 = 0x476C38,
    STEP_MODE4 = 0x476C9B,
    STEP_CHAIN_FIX = 0x476ADC,
};

StepEntry step_entry(uint32_t jump_target) {
    switch (jump_target) {
    case STEP_COUNT1_MODE1: return {StepMode::mode1, 1, 0};
    case STEP_MODE1_A: return {StepMode::mode1, 0, 0};
    case STEP_COUNT2_MODE1: return {StepMode::mode1, 0, 1};
    case STEP_MODE1: return {StepMode::mode1, 0, 0};
    case STEP_COUNT2_MODE2: return {StepMode::mode2, 0, 1};
    case STEP_MODE2: return {StepMode::mode2, 0, 0};
    case STEP_MODE3: return {StepMode::mode3, 0, 0};
    case STEP_COUNT1_MODE5: return {StepMode::mode5, 1, 0};
    case STEP_MODE5_A: return {StepMode::mode5, 0, 0};
    case STEP_COUNT2_MODE5: return {StepMode::mode5, 0, 1};
    case STEP_MODE5: return {StepMode::mode5, 0, 0};
    case STEP_MODE4: return {StepMode::mode4, 0, 0};
    case STEP_CHAIN_FIX: return {StepMode::chain_fix_only, 0, 0};
    default: return {StepMode::unknown, 0, 0};
    }
}

inline constexpr uint32_t SAVED = SAVE_EBX_TO_EBP;
}  // namespace

// 0x4768CC render_span_rows: eax = the draw target. For each row of the view
// window: retire, activate, join, step by kind, sort, then row pass A (or B
// when a counted kind is active) into the row, pitch after pitch. Rows
// outside the row tables' 0..1023 are passed over. Reached through
// end_of_frame_routine. Keeps ebx..ebp and the x87 stack.
void sub_004768CC() {
    LiftedFrame f = lifted_enter(0x4768CC);
    GuestContext& g = guest();
    guest_push_registers(SAVED);
    g.esp -= 4;  // the row pointer
    span_node_free_list.set(0);
    g.edx = g.eax;
    if (call_direct(f, 0x4768E0, span_list_reset)) return;
    write_u32(g.esp, g.edx + 2 * static_cast<uint32_t>(view_top_row_offset.get()));
    current_row.set(view_origin_y.get());
    for (;;) {
        const uint32_t end = static_cast<uint32_t>(view_origin_y.get()) + static_cast<uint32_t>(view_height.get());
        if (static_cast<int32_t>(end) <= current_row.get()) break;
        const int32_t r = current_row.get();
        if (row_in_tables(r)) {
            start_row_stack();
            retire_row_nodes(r, true);
            if (activate_row_nodes(f, 0x476990, true)) return;
            join_row_edges(current_row.get(), true);
            const StepResult step = step_span_nodes(SPAN_KIND_JUMP_TABLE_A, step_entry);
            if (step.left) {
                g.esp += 4;
                guest_pop_registers(SAVED);
                tail_jump(f, step.unknown_target);
                return;
            }
            sort_span_nodes();
            g.eax = read_u32(g.esp);
            if (step.count1 + step.count2 == 0) {
                if (call_direct(f, 0x476D00, resolve_row_spans)) return;
            } else {
                if (call_direct(f, 0x476D0C, resolve_row_spans_layered)) return;
            }
        }
        write_u32(g.esp, read_u32(g.esp) + 2 * static_cast<uint32_t>(view_row_pitch.get()));
        current_row.set(static_cast<int32_t>(static_cast<uint32_t>(current_row.get()) + 1));
    }
    g.esp += 4;
    guest_pop_registers(SAVED);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4768CC, sub_004768CC);
