// Host helpers shared by the row passes and the two end-of-frame routines:
// the depth comparison, the cursor moves, record appending, and the row loop
// that both end-of-frame routines run.
#pragma once

#include <cstdint>

#include "game/crt/x87.h"
#include "game/engine3d/engine3d.h"
#include "game/raster/raster.h"

namespace span_rows {

inline int32_t s32(uint32_t va) { return static_cast<int32_t>(read_u32(va)); }
// The pixel of an x: rounded down.
inline int32_t px(uint32_t x) { return static_cast<int32_t>(x) >> 12; }
inline uint32_t pixel_x(int32_t pixel) { return static_cast<uint32_t>(pixel) << 12; }

// A node's value at x on edge e: d whole pixels from e's x, d x step + value,
// each operation rounded to double.
inline double value_at(uint32_t edge, uint32_t x) {
    const int32_t d = static_cast<int32_t>(x - read_u32(edge + EDGE_X)) >> 12;
    const double product = static_cast<double>(d) * static_cast<double>(read_f32(edge + EDGE_PIXEL_STEP));
    return product + static_cast<double>(read_f32(edge + EDGE_VALUE));
}

// Whether N (value vN, step sN at its x_start) goes in front. Against the
// top the top's value is rounded to f32 first and vN + C stays a double;
// deeper down the first test takes the value unrounded and the second
// compares in f32. Every unordered comparison puts N in front.
inline bool in_front_of_top(double top_value, float top_step, float vN, float sN, float tolerance) {
    const float v = static_cast<float>(top_value);
    if (below_or_unordered(v, vN)) return true;
    if (at_least_ordered(v, static_cast<double>(vN) + static_cast<double>(tolerance))) return false;
    return below_or_unordered(top_step, sN);
}
inline bool in_front_below(double value, float step, float vN, float sN, float tolerance) {
    if (below_or_unordered(value, vN)) return true;
    const float band = static_cast<float>(static_cast<double>(vN) + static_cast<double>(tolerance));
    if (at_least_ordered(static_cast<float>(value), band)) return false;
    return below_or_unordered(step, sN);
}

// The edge of a chain whose piece holds x, moving right from edge while x
// lies past its successor's x. It never moves onto the last edge, which has
// no piece: a node whose x_end lies past its last edge stops there.
inline uint32_t edge_at(uint32_t edge, uint32_t x) {
    for (;;) {
        const uint32_t next = read_u32(edge + EDGE_SUCCESSOR);
        if (next == 0 || read_u32(next + EDGE_SUCCESSOR) == 0) return edge;
        if (!(static_cast<int32_t>(x) > s32(next + EDGE_X))) return edge;
        edge = next;
    }
}

// The next node of the span list that a row pass may place: the list ends
// at the tail (or a missing link) when the right border never came on top.
inline bool placeable(uint32_t node) { return node != 0 && node != span_tail_node.get(); }

// Appends {x_end, x_start, kind, edge} after span_cursor. A row holds at most
// 2047 records after the terminator; later ones are left out. Into the row
// buffer nothing is drawn past its 2048 pixels.
void append_span(uint32_t row, int32_t x_end, int32_t x_start, uint32_t kind, uint32_t edge);

// --- the end-of-frame routines' per-row work ----------------------------------
// Only rows 0..1023 have heads in the row tables; other rows are skipped.
inline bool row_in_tables(int32_t row) { return row >= 0 && row < static_cast<int32_t>(ROW_TABLE_ROWS); }

// The fixed stack of a row: the left border over the head, the right border
// alone.
void start_row_stack();
// Retires the nodes of the row's end list onto the free list, last retired
// first reused. clear_empty: the head is stored as 0 even when it was 0.
void retire_row_nodes(int32_t row, bool clear_empty);
// Gives each edge of the row's start list a node (from the free list, or
// frame_alloc(36)) right after the right border. The start record is kept
// in edx across frame_alloc. True when frame_alloc discarded the frame.
bool activate_row_nodes(LiftedFrame& f, ReturnVa alloc_site, bool clear_empty);
// Joins each edge of the row's join list to its predecessor.
void join_row_edges(int32_t row, bool clear_empty);

// What a kind's entry of the step switch does.
enum class StepMode : uint8_t { mode1, mode2, mode3, mode4, mode5, chain_fix_only, unknown };
struct StepEntry {
    StepMode mode;
    uint32_t count1, count2;  // what the entry adds
};
using StepEntryOf = StepEntry (*)(uint32_t jump_target);
struct StepResult {
    uint32_t count1 = 0, count2 = 0;
    bool left = false;            // a table value named none of the entries (0 too)
    uint32_t unknown_target = 0;  // that value
};
// Steps every node from the left border's next up to the tail by its kind's
// entry of the guest switch at table, then finishes and mends its chain.
StepResult step_span_nodes(uint32_t table, StepEntryOf entry_of);
// Insertion sort by x_start (signed, stable) of the nodes after the left
// border; none moves in front of it.
void sort_span_nodes();

// The labels of a routine's step switch: the entries its jump table names.
struct StepLabels {
    uint32_t count1_mode1, mode1_a, count2_mode1, mode1;  // mode1_a: count 2 down and up again
    uint32_t count2_mode2, mode2, mode3;
    uint32_t count1_mode5, mode5_a, count2_mode5, mode5;  // mode5_a: as mode1_a
    uint32_t mode4, chain_fix;
};
template <const StepLabels& L>
StepEntry step_entry(uint32_t jump_target) {
    switch (jump_target) {
    case L.count1_mode1: return {StepMode::mode1, 1, 0};
    case L.mode1_a: return {StepMode::mode1, 0, 0};
    case L.count2_mode1: return {StepMode::mode1, 0, 1};
    case L.mode1: return {StepMode::mode1, 0, 0};
    case L.count2_mode2: return {StepMode::mode2, 0, 1};
    case L.mode2: return {StepMode::mode2, 0, 0};
    case L.mode3: return {StepMode::mode3, 0, 0};
    case L.count1_mode5: return {StepMode::mode5, 1, 0};
    case L.mode5_a: return {StepMode::mode5, 0, 0};
    case L.count2_mode5: return {StepMode::mode5, 0, 1};
    case L.mode5: return {StepMode::mode5, 0, 0};
    case L.mode4: return {StepMode::mode4, 0, 0};
    case L.chain_fix: return {StepMode::chain_fix_only, 0, 0};
    default: return {StepMode::unknown, 0, 0};
    }
}

// What tells the two end-of-frame routines apart: their step switch and
// call sites, and whether rows go straight into the draw target or through
// the one-row buffer as row_warp_table says.
struct RowRoutine {
    uint32_t step_table;
    StepEntryOf step_entry;
    ReturnVa reset_site, alloc_site, resolve_site, layered_site;
    bool warped;
    // Warped only: the row copies' rep movs, for a repeated row and a drawn one.
    ReturnVa repeat_dword_site = 0, repeat_byte_site = 0, copy_dword_site = 0, copy_byte_site = 0;
};
// The frame below the saved registers: the output row, then for the warped
// routine the draw target's end and the warp step (16 bits).
inline constexpr uint32_t ROW_SAVED = SAVE_EBX_TO_EBP;  // ebx, ecx, edx, esi, edi, ebp
inline constexpr uint32_t SLOT_OUTPUT_ROW = 0, SLOT_TARGET_END = 4, SLOT_WARP_STEP = 8;
inline constexpr uint32_t ROW_FRAME_BYTES = 4, WARPED_ROW_FRAME_BYTES = 12;
inline uint32_t row_slot(uint32_t offset) { return read_u32(guest().esp + offset); }
inline void set_row_slot(uint32_t offset, uint32_t v) { write_u32(guest().esp + offset, v); }
inline uint32_t surface_row_bytes() { return 2u * static_cast<uint32_t>(view_surface_width.get()); }
inline void advance_warp_step() { set_row_slot(SLOT_WARP_STEP, (row_slot(SLOT_WARP_STEP) + 1) & 0xFFFFu); }
// The warp table's entry of a step.
int16_t warp_entry(uint32_t step);
// The row buffer to the output row unless that lies at or past the end of
// the draw target: 2 x width bytes as dwords then bytes, at most the
// buffer's 4096.
void copy_row(LiftedFrame& f, ReturnVa dword_site, ReturnVa byte_site);

// An end-of-frame routine's body after its lifted_enter: eax = the draw
// target. For each row of the view window: retire, activate, join, step by
// kind, sort, then row pass A (or B when a counted kind is active), pitch
// after pitch. Keeps ebx..ebp and the x87 stack. The warped routine draws
// every row into the one-row buffer and copies it into the draw target as
// the wave effect's row_warp_table says: a positive entry copies the last
// row once more, a negative one drops the next row, 0 draws and copies it;
// its heads are stored as 0 only when they were not.
template <const RowRoutine& R>
void render_rows(LiftedFrame& f) {
    GuestContext& g = guest();
    constexpr uint32_t frame_bytes = R.warped ? WARPED_ROW_FRAME_BYTES : ROW_FRAME_BYTES;
    constexpr bool clear_empty = !R.warped;
    guest_push_registers(ROW_SAVED);
    g.esp -= frame_bytes;
    span_node_free_list.set(0);
    g.edx = g.eax;
    if (call_direct(f, R.reset_site, span_list_reset)) return;
    set_row_slot(SLOT_OUTPUT_ROW, g.edx + 2 * static_cast<uint32_t>(view_top_row_offset.get()));
    if constexpr (R.warped) {
        const uint32_t pixels =
            static_cast<uint32_t>(view_surface_height.get()) * static_cast<uint32_t>(view_surface_width.get());
        set_row_slot(SLOT_TARGET_END, g.edx + 2 * pixels);
        set_row_slot(SLOT_WARP_STEP, 0);
    }
    current_row.set(view_origin_y.get());
    for (;;) {
        const uint32_t end = static_cast<uint32_t>(view_origin_y.get()) + static_cast<uint32_t>(view_height.get());
        if (static_cast<int32_t>(end) <= current_row.get()) break;
        if constexpr (R.warped)
            while (warp_entry(row_slot(SLOT_WARP_STEP)) > 0) {
                copy_row(f, R.repeat_dword_site, R.repeat_byte_site);
                set_row_slot(SLOT_OUTPUT_ROW, row_slot(SLOT_OUTPUT_ROW) + surface_row_bytes());
                advance_warp_step();
            }
        const int32_t row = current_row.get();
        if (row_in_tables(row)) {
            start_row_stack();
            retire_row_nodes(row, clear_empty);
            if (activate_row_nodes(f, R.alloc_site, clear_empty)) return;
            join_row_edges(current_row.get(), clear_empty);
            const StepResult step = step_span_nodes(R.step_table, R.step_entry);
            if (step.left) {
                g.esp += frame_bytes;
                guest_pop_registers(ROW_SAVED);
                tail_jump(f, step.unknown_target);
                return;
            }
            sort_span_nodes();
            bool dropped = false;
            if constexpr (R.warped) dropped = warp_entry(row_slot(SLOT_WARP_STEP)) < 0;
            if (dropped) {
                set_row_slot(SLOT_OUTPUT_ROW, row_slot(SLOT_OUTPUT_ROW) - surface_row_bytes());
            } else {
                g.eax = R.warped ? row_pixel_buffer.get() : row_slot(SLOT_OUTPUT_ROW);
                if (step.count1 + step.count2 == 0) {
                    if (call_direct(f, R.resolve_site, resolve_row_spans)) return;
                } else {
                    if (call_direct(f, R.layered_site, resolve_row_spans_layered)) return;
                }
                if constexpr (R.warped) copy_row(f, R.copy_dword_site, R.copy_byte_site);
            }
        }
        if constexpr (R.warped) advance_warp_step();
        current_row.set(static_cast<int32_t>(static_cast<uint32_t>(current_row.get()) + 1));
        set_row_slot(SLOT_OUTPUT_ROW, row_slot(SLOT_OUTPUT_ROW) + 2 * static_cast<uint32_t>(view_row_pitch.get()));
    }
    g.esp += frame_bytes;
    guest_pop_registers(ROW_SAVED);
    lifted_return(f);
}

}  // namespace span_rows
