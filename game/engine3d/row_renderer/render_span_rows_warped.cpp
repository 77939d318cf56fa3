// The second end-of-frame routine: every row drawn into the one-row buffer
// and copied into the draw target as the wave effect's row_warp_table says:
// a positive entry copies the last row once more, a negative one drops the
// next row, 0 draws and copies it.
#include "game/engine3d/row_renderer/span_rows.h"

using namespace span_rows;

namespace {
enum : uint32_t {
    STEP_COUNT1_MODE1 = 0x476FBC,
    STEP_MODE1_A = 0x476FBD,  // count 2 down and up again
    STEP_COUNT2_MODE1 = 0x476FBE,
    STEP_MODE1 = 0x476FBF,
    STEP_COUNT2_MODE2 = 0x477174,
    STEP_MODE2 = 0x477175,
    STEP_MODE3 = 0x4771B1,
    STEP_COUNT1_MODE5 = 0x477201,
    STEP_MODE5_A = 0x477202,  // count 2 down and up again
    STEP_COUNT2_MODE5 = 0x477203,
    STEP_MODE5 = 0x477204,
    STEP_MODE4 = 0x477267,
    STEP_CHAIN_FIX = 0x477037,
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

inline constexpr uint32_t SAVED = SAVE_EBX_TO_EBP;  // ebx, ecx, edx, esi, edi, ebp
// The frame below the saved registers.
inline constexpr uint32_t SLOT_OUTPUT_ROW = 0;
inline constexpr uint32_t SLOT_TARGET_END = 4;
inline constexpr uint32_t SLOT_WARP_STEP = 8;  // 16 bits
inline constexpr uint32_t FRAME_BYTES = 12;

uint32_t slot(uint32_t offset) { return read_u32(guest().esp + offset); }
void set_slot(uint32_t offset, uint32_t v) { write_u32(guest().esp + offset, v); }

// The table has 600 entries; a step past them (or one wrapped negative)
// reads as 0, a plain drawn row.
int16_t warp_entry(uint32_t step) {
    const int16_t index = static_cast<int16_t>(step);
    if (index < 0 || index >= static_cast<int16_t>(ROW_WARP_ENTRIES)) return 0;
    return read_i16(ROW_WARP_TABLE + 2 * static_cast<uint32_t>(index));
}

// The row buffer to the output row unless that lies at or past the end of
// the draw target: 2 x width bytes as dwords then bytes, at most the
// buffer's 4096.
void copy_row(LiftedFrame& f, uint32_t dword_site, uint32_t byte_site) {
    GuestContext& g = guest();
    if (!(slot(SLOT_OUTPUT_ROW) < slot(SLOT_TARGET_END))) return;
    uint32_t bytes = 2u * static_cast<uint32_t>(view_surface_width.get());
    if (bytes > ROW_PIXEL_BUFFER_BYTES) bytes = ROW_PIXEL_BUFFER_BYTES;
    g.esi = row_pixel_buffer.get();
    g.edi = slot(SLOT_OUTPUT_ROW);
    g.ecx = bytes >> 2;
    rep_movs(f, dword_site, 4);
    g.ecx = bytes & 3;
    rep_movs(f, byte_site, 1);
}

uint32_t surface_row_bytes() { return 2u * static_cast<uint32_t>(view_surface_width.get()); }
}  // namespace

// 0x476DEC render_span_rows_warped: eax = the draw target. Reached through
// end_of_frame_routine. Keeps ebx..ebp and the x87 stack.
void sub_00476DEC() {
    LiftedFrame f = lifted_enter(0x476DEC);
    GuestContext& g = guest();
    guest_push_registers(SAVED);
    g.esp -= FRAME_BYTES;
    span_node_free_list.set(0);
    g.edx = g.eax;
    if (call_direct(f, 0x476E05, span_list_reset)) return;
    set_slot(SLOT_OUTPUT_ROW, g.edx + 2 * static_cast<uint32_t>(view_top_row_offset.get()));
    const uint32_t pixels = static_cast<uint32_t>(view_surface_height.get()) * static_cast<uint32_t>(view_surface_width.get());
    set_slot(SLOT_TARGET_END, g.edx + 2 * pixels);
    set_slot(SLOT_WARP_STEP, 0);
    current_row.set(view_origin_y.get());
    for (;;) {
        const uint32_t end = static_cast<uint32_t>(view_origin_y.get()) + static_cast<uint32_t>(view_height.get());
        if (static_cast<int32_t>(end) <= current_row.get()) break;
        while (warp_entry(slot(SLOT_WARP_STEP)) > 0) {
            copy_row(f, 0x476E6A, 0x476E72);
            set_slot(SLOT_OUTPUT_ROW, slot(SLOT_OUTPUT_ROW) + surface_row_bytes());
            set_slot(SLOT_WARP_STEP, (slot(SLOT_WARP_STEP) + 1) & 0xFFFFu);
        }
        const int32_t r = current_row.get();
        if (row_in_tables(r)) {
            start_row_stack();
            retire_row_nodes(r, false);
            if (activate_row_nodes(f, 0x476EE0, false)) return;
            join_row_edges(current_row.get(), false);
            const StepResult step = step_span_nodes(SPAN_KIND_JUMP_TABLE_B, step_entry);
            if (step.left) {
                g.esp += FRAME_BYTES;
                guest_pop_registers(SAVED);
                tail_jump(f, step.unknown_target);
                return;
            }
            sort_span_nodes();
            if (warp_entry(slot(SLOT_WARP_STEP)) < 0) {
                set_slot(SLOT_OUTPUT_ROW, slot(SLOT_OUTPUT_ROW) - surface_row_bytes());
            } else {
                g.eax = row_pixel_buffer.get();
                if (step.count1 + step.count2 == 0) {
                    if (call_direct(f, 0x4772DA, resolve_row_spans)) return;
                } else {
                    if (call_direct(f, 0x4772E6, resolve_row_spans_layered)) return;
                }
                copy_row(f, 0x4772F8, 0x477300);
            }
        }
        set_slot(SLOT_WARP_STEP, (slot(SLOT_WARP_STEP) + 1) & 0xFFFFu);
        current_row.set(static_cast<int32_t>(static_cast<uint32_t>(current_row.get()) + 1));
        set_slot(SLOT_OUTPUT_ROW, slot(SLOT_OUTPUT_ROW) + 2 * static_cast<uint32_t>(view_row_pitch.get()));
    }
    g.esp += FRAME_BYTES;
    guest_pop_registers(SAVED);
    lifted_return(f);
}
LIFTED_FUNCTION(0x476DEC, sub_00476DEC);
