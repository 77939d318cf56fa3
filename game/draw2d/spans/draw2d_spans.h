// The span rasterizer, the tinted palettes, the scrolling texture layers and
// the small routines beside them: their state block, records, patch sites
// and routines.
//
// All of it is guest globals at fixed addresses, used on the drawing thread
// only; nothing is locked and a draw must end before the next begins.
#pragma once

#include <cstdint>

#include "runtime/cpu/lifted.h"

// --- the state block (set_span_clip_window fills the clip and target) ------------
inline constexpr GuestGlobal<uint32_t> span_shade_divisor{0x49D050};
inline constexpr GuestGlobal<uint32_t> span_shade_bias{0x49D054};
inline constexpr GuestGlobal<uint32_t> span_sprite{0x49D058};
inline constexpr GuestGlobal<uint32_t> span_frame_set{0x49D05C};
inline constexpr GuestGlobal<uint32_t> span_frame_format{0x49D060};  // 1: row-table frames
inline constexpr GuestGlobal<uint32_t> span_step{0x49D064};          // 8.8 source pixels a target pixel
inline constexpr GuestGlobal<uint32_t> span_inverse_step{0x49D068};
inline constexpr GuestGlobal<uint32_t> span_mirrored{0x49D06C};
inline constexpr GuestGlobal<uint32_t> span_visible_rows{0x49D080};
inline constexpr GuestGlobal<uint32_t> span_skipped_rows{0x49D084};
inline constexpr GuestGlobal<uint32_t> span_top{0x49D088};
inline constexpr GuestGlobal<uint32_t> span_visible_columns{0x49D08C};
inline constexpr GuestGlobal<uint32_t> span_skipped_columns{0x49D090};
inline constexpr GuestGlobal<uint32_t> span_left{0x49D094};
inline constexpr GuestGlobal<uint32_t> span_source_first_column{0x49D098};
inline constexpr GuestGlobal<uint32_t> span_source_end_column{0x49D09C};
inline constexpr GuestGlobal<uint32_t> span_source_first_row{0x49D0A0};
inline constexpr GuestGlobal<uint32_t> span_source_end_row{0x49D0A4};
inline constexpr GuestGlobal<uint32_t> span_source_pitch{0x49D0A8};
inline constexpr GuestGlobal<uint32_t> span_source_pixels{0x49D0B0};
inline constexpr GuestGlobal<uint32_t> span_target_row{0x49D0B4};
inline constexpr GuestGlobal<uint8_t> span_row_fraction{0x49D0BA};
inline constexpr GuestGlobal<uint8_t> span_source_row{0x49D0BB};
inline constexpr uint32_t SPAN_ROW_BYTES = 1280;

// --- the colour table and the tint --------------------------------------------------
inline constexpr uint32_t SPAN_COLOUR_TABLE = 0x4D7010;  // 256 dwords
inline constexpr GuestGlobal<uint32_t> colour_table_counter{0x49D0C6};
inline constexpr GuestGlobal<uint32_t> tint_reference_red{0x49D0CE};
inline constexpr GuestGlobal<uint32_t> tint_reference_green{0x49D0D2};
inline constexpr GuestGlobal<uint32_t> tint_reference_blue{0x49D0D6};
inline constexpr GuestGlobal<uint16_t> tint_offset_red{0x49D0DA};
inline constexpr GuestGlobal<uint16_t> tint_offset_green{0x49D0DC};
inline constexpr GuestGlobal<uint16_t> tint_offset_blue{0x49D0DE};
inline constexpr GuestGlobal<uint32_t> tint_source{0x49D0E0};
inline constexpr GuestGlobal<uint32_t> tint_destination{0x49D0E4};
inline constexpr GuestGlobal<uint32_t> frame_640x480{0x49D170};  // 640 x 480 16-bit pixels

// --- timers and the benchmark ----------------------------------------------------------
inline constexpr uint32_t CYCLE_TIMER_B = 0x49D190;  // u64
inline constexpr uint32_t CYCLE_TIMER_A = 0x49D198;  // u64
inline constexpr GuestGlobal<uint32_t> benchmark_cycles{0x49D1A8};
inline constexpr uint32_t BENCHMARK_FILL_AREA = 0x4F7710;
inline constexpr uint32_t BENCHMARK_DWORDS = 0x25800;

// --- the scroll layers ------------------------------------------------------------------
inline constexpr uint32_t SCROLL_LAYER_A = 0x4D7410;
inline constexpr uint32_t SCROLL_LAYER_B = 0x4E7510;
inline constexpr uint32_t SCROLL_SPARE_ROWS = 0x4F7510;  // right after layer b
inline constexpr uint32_t LAYER_BYTES = 0x10000;

// --- records ----------------------------------------------------------------------------
inline constexpr uint32_t RS_X = 0x2C, RS_Y = 0x2E, RS_SHADE_INPUT = 0x30, RS_FLAGS = 0x34, RS_FRAME = 0x3E;
inline constexpr uint32_t RS_TRANSLUCENT = 0x2000, RS_OPAQUE = 0x4000;
inline constexpr uint32_t FS_FRAMES = 0x400, FS_MIRROR_FLAG = 0x404, FS_FRAME_OFFSETS = 0x408;
inline constexpr uint32_t IF_WIDTH = 0x0, IF_HEIGHT = 0x4, IF_ORIGIN_X = 0x8, IF_ORIGIN_Y = 0xC, IF_PIXELS = 0x10;

// --- patch sites in the span routines' code ------------------------------------------------
// scaled_frame_blit: fraction, integer, direction and end-column operands.
inline constexpr uint32_t BLIT_BACK_FRACTION = 0x4029D8, BLIT_BACK_INTEGER = 0x4029DB, BLIT_BACK_DIRECTION = 0x4029DE;
inline constexpr uint32_t BLIT_SKIP_FRACTION = 0x4029E6, BLIT_SKIP_INTEGER = 0x4029E9, BLIT_SKIP_DIRECTION = 0x4029EC,
                          BLIT_SKIP_END = 0x4029EF;
inline constexpr uint32_t BLIT_EDGE_FRACTION = 0x402A20, BLIT_EDGE_INTEGER = 0x402A28, BLIT_EDGE_DIRECTION = 0x402A2B,
                          BLIT_EDGE_END = 0x402A2E;
inline constexpr uint32_t BLIT_SECOND_FRACTION = 0x402A47, BLIT_SECOND_INTEGER = 0x402A4F,
                          BLIT_SECOND_DIRECTION = 0x402A52, BLIT_SECOND_END = 0x402A55;
inline constexpr uint32_t BLIT_THIRD_FRACTION = 0x402A72, BLIT_THIRD_INTEGER = 0x402A7A,
                          BLIT_THIRD_DIRECTION = 0x402A7D, BLIT_THIRD_END = 0x402A80;
inline constexpr uint32_t BLIT_ROW_FRACTION = 0x402AA5, BLIT_ROW_INTEGER = 0x402AAC;
// The sister routines, translucent then opaque: the transparent step's
// fraction, integer, end and direction operands, the pixel step's, the row's.
struct SpanSites {
    uint32_t skip_fraction, skip_integer, skip_end, skip_direction;
    uint32_t pixel_fraction, pixel_integer, pixel_direction, pixel_end;
    uint32_t row_fraction, row_integer;
};
inline constexpr SpanSites TRANSLUCENT_SITES{0x402C48, 0x402C4B, 0x402C4E, 0x402C56, 0x402C83,
                                             0x402C8B, 0x402C8E, 0x402C91, 0x402C9D, 0x402CA4};
inline constexpr SpanSites OPAQUE_SITES{0x402E05, 0x402E08, 0x402E0B, 0x402E13, 0x402E27,
                                        0x402E2F, 0x402E32, 0x402E35, 0x402E41, 0x402E48};

// --- routines ----------------------------------------------------------------------------
// Entered only through addresses in guest data: [esp+4] sprite, frame set.
GUEST_FUNCTION(sub_0040224E, draw_frame_blended);
GUEST_FUNCTION(sub_00402406, empty_background_hook);
// [esp+4] sprite, frame set, step, left, top, right, bottom, format, selector, target.
GUEST_FUNCTION(sub_00402407, draw_frame_scaled);
// The chain of the scaled draw, joined by jumps: esi sprite, edi frame, ebp set.
GUEST_FUNCTION(sub_004024B3, vertical_clip_jump);
GUEST_FUNCTION(sub_004024B8, dispatch_span_blitter);
GUEST_FUNCTION(sub_0040254D, set_mirror_direction);  // esi sprite, edi set, edx frame word
GUEST_FUNCTION(sub_00402644, horizontal_clip);
GUEST_FUNCTION(sub_0040273F, vertical_clip);
GUEST_FUNCTION(sub_004027B8, patch_step_bytes);  // esi sprite -> ecx step
GUEST_FUNCTION(sub_004028A7, setup_span_start);  // esi sprite, edi frame
GUEST_FUNCTION(sub_0040294D, patch_end_column);  // ebx sprite -> eax end column
GUEST_FUNCTION(sub_004029AF, scaled_frame_blit);
GUEST_FUNCTION(sub_004029D6, scaled_frame_blit_back_step);
GUEST_FUNCTION(sub_004029E4, scaled_frame_blit_skip_step);
GUEST_FUNCTION(sub_004029FC, scaled_frame_blit_edge_pixel);
GUEST_FUNCTION(sub_00402A9F, scaled_frame_blit_next_row);
GUEST_FUNCTION(sub_00402AEA, scaled_frame_blit_row_start);
GUEST_FUNCTION(sub_00402B1D, span_exit);
GUEST_FUNCTION(sub_00402C26, translucent_frame_blit);
GUEST_FUNCTION(sub_00402DE3, opaque_frame_blit);
GUEST_FUNCTION(sub_00402F83, build_span_colour_table);
GUEST_FUNCTION(sub_004031C3, build_tinted_palette);  // [esp+4] red, green, blue, source, row; caller removes 20
GUEST_FUNCTION(sub_00403E93, draw_red_marks);        // eax columns
GUEST_FUNCTION(sub_00403EF0, scroll_layer_b_up);
GUEST_FUNCTION(sub_00403F19, scroll_layer_a_left);
GUEST_FUNCTION(sub_00403F3B, init_scroll_layers);   // [esp+4] image; caller removes it
GUEST_FUNCTION(sub_00403F68, blend_scroll_layers);  // [esp+4] destination; caller removes it
GUEST_FUNCTION(sub_00403FB9, scroll_texture_up);    // [esp+4] image; caller removes it
GUEST_FUNCTION(sub_00403FEF, blend_scroll_layers_alt);
GUEST_FUNCTION(sub_0040403A, blend_scroll_layers_split);
GUEST_FUNCTION(sub_00404078, copy_dwords);  // [esp+4] -, destination, source, count
GUEST_FUNCTION(sub_004040C8, benchmark_copy_fill);
GUEST_FUNCTION(sub_00404100, fill_benchmark_area);
GUEST_FUNCTION(sub_00404115, pair_table_convert);       // [esp+4] source, destination, table
GUEST_FUNCTION(sub_0040414C, pair_table_convert_half);  // [esp+4] source, destination, table, -
GUEST_FUNCTION(sub_00404220, start_cycle_count_b);
GUEST_FUNCTION(sub_00404230, start_cycle_count);
GUEST_FUNCTION(sub_00404240, stop_cycle_count_b);  // -> eax ticks
GUEST_FUNCTION(sub_0040425C, stop_cycle_count);    // -> eax ticks
