// The 3D library, software row renderer: span list, row tables, row passes, end of frame.
// Thread-safety: the game's guest thread only.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "game/crt/crt.h"
#include "runtime/cpu/lifted.h"
#include "game/engine3d/poses/poses.h"

// The second draw list is drawn row by row. Each row keeps a span list: a
// doubly linked list of SpanListNodes sorted by x_start, framed by four fixed
// nodes (head = the background, left and right borders, tail). The row
// passes turn it into SpanRecords front to back by value and hand them to
// raster_draw_row. x is 20.12 fixed point; values are f32, larger in front.

// --- the row renderer's globals ----------------------------------------------------
inline constexpr GuestGlobal<int32_t> view_top_row_offset{0x6726BC};  // pixels
inline constexpr GuestGlobal<uint32_t> span_head_node{0x6726C4};
inline constexpr GuestGlobal<uint32_t> span_buffer{0x6726CC};  // 32768 bytes, or 0
inline constexpr GuestGlobal<int32_t> view_row_pitch{0x6726D4};  // pixels, < 0 bottom-up
inline constexpr GuestGlobal<uint32_t> span_cursor{0x6726DC};
inline constexpr GuestGlobal<uint32_t> span_tail_node{0x6726E0};
inline constexpr GuestGlobal<uint32_t> row_pixel_buffer{0x6726E8};  // 4096 bytes, or 0
inline constexpr GuestGlobal<int32_t> current_row{0x6726EC};  // the span routines read it
inline constexpr GuestGlobal<uint32_t> span_node_free_list{0x6726F0};
inline constexpr GuestGlobal<uint32_t> span_right_node{0x6726F4};
inline constexpr GuestGlobal<uint32_t> span_left_node{0x6726F8};
inline constexpr GuestGlobal<int32_t> background_kind{0x4AC740};
// Tie-band widths of the three depth comparisons: constants of the image.
inline constexpr GuestGlobal<float> cover_tolerance{0x4C62EC};
inline constexpr GuestGlobal<float> layered_cover_tolerance{0x4C62F0};
inline constexpr GuestGlobal<float> front_test_tolerance{0x4C62F4};
inline constexpr uint32_t NODE_ORDER_FORMAT = 0x4C62F8;         // printf, no arguments
inline constexpr uint32_t EDGE_ORDER_FORMAT = 0x4C6318;         // printf, four i32
inline constexpr uint32_t REPAIR_NODE_ORDER_FORMAT = 0x4C634C;  // printf, no arguments

// --- the row tables: 1024 rows each, back to back ------------------------------
inline constexpr uint32_t HALF_POWER_SCALES = 0x66E690;  // 10 x f32, 2^-i
inline constexpr uint32_t HALF_POWER_COUNT = 10;
inline constexpr uint32_t ROW_END_HEADS = 0x66E6B8;
inline constexpr uint32_t ROW_START_HEADS = 0x66F6B8;
inline constexpr uint32_t ROW_JOIN_HEADS = 0x6706B8;
inline constexpr uint32_t ROW_TABLE_ROWS = 1024;
inline constexpr uint32_t ROW_TABLE_BYTES = 4 * ROW_TABLE_ROWS;
// The wave effect's 600 i16 steps, right after the row tables.
inline constexpr uint32_t ROW_WARP_TABLE = 0x6716B8;
inline constexpr uint32_t ROW_WARP_ENTRIES = 600;
// The step passes' switches on a node's kind: kinds -15..30, index kind + 15.
inline constexpr uint32_t SPAN_KIND_JUMP_TABLE_A = 0x476814;
inline constexpr uint32_t SPAN_KIND_JUMP_TABLE_B = 0x476D34;
inline constexpr uint32_t SPAN_KIND_BIAS = 15;
inline constexpr uint32_t SPAN_KIND_LAST_INDEX = 45;

// --- SpanListNode (36 bytes) ----------------------------------------------------
inline constexpr uint32_t SPAN_KIND = 0x00;
inline constexpr uint32_t SPAN_NEXT = 0x04;
inline constexpr uint32_t SPAN_PREV = 0x08;
inline constexpr uint32_t SPAN_X_START = 0x0C;
inline constexpr uint32_t SPAN_X_END = 0x10;
inline constexpr uint32_t SPAN_FIRST_EDGE = 0x14;
inline constexpr uint32_t SPAN_CURSOR_EDGE = 0x18;
inline constexpr uint32_t SPAN_COVERED = 0x1C;
inline constexpr uint32_t SPAN_NODE_SIZE = 36;
inline constexpr int32_t SPAN_KIND_BORDER = 4;
inline constexpr int32_t SPAN_KIND_TAIL = 16;
inline constexpr int32_t SPAN_KIND_TERMINATOR = -1;
inline constexpr int32_t SPAN_KIND_SEE_THROUGH = -2;  // and below

// --- EdgeRecord of the second list --------------------------------------------------
inline constexpr uint32_t EDGE_SETUP_FLAGS = 0x04;
inline constexpr uint32_t EDGE_X = 0x08;
inline constexpr uint32_t EDGE_X_STEP = 0x0C;
inline constexpr uint32_t EDGE_VALUE = 0x10;
inline constexpr uint32_t EDGE_VALUE_STEP = 0x14;
inline constexpr uint32_t EDGE_PIXEL_STEP = 0x18;
inline constexpr uint32_t EDGE_PREDECESSOR = 0x24;
inline constexpr uint32_t EDGE_SUCCESSOR = 0x28;
inline constexpr uint32_t EDGE_BUCKET_LINK = 0x30;
// A left edge's face data: its 5:6:5 colour and its shade byte.
inline constexpr uint32_t EDGE_COLOUR = 0x2C;
inline constexpr uint32_t EDGE_SHADE = 0x2E;
inline constexpr uint32_t EDGE_NODE = 0x38;
inline constexpr uint32_t EDGE_EXTRA_A = 0x3C;
inline constexpr uint32_t EDGE_EXTRA_B = 0x40;
inline constexpr uint32_t EDGE_EXTRA_A_STEP = 0x44;
inline constexpr uint32_t EDGE_EXTRA_B_STEP = 0x48;
inline constexpr uint32_t EDGE_EXTRA_C = 0x58;
inline constexpr uint32_t EDGE_EXTRA_C_STEP = 0x5C;
inline constexpr uint32_t EDGE_EXTRA_D = 0x64;
inline constexpr uint32_t EDGE_EXTRA_D_STEP = 0x68;
// The textured left edges' span fields: the texture level beside the
// shade byte, the per-pixel steps of A, B, C and D, and the material word.
inline constexpr uint32_t EDGE_TEXTURE_LEVEL = 0x2F;
inline constexpr uint32_t EDGE_EXTRA_A_PIXEL_STEP = 0x4C;
inline constexpr uint32_t EDGE_EXTRA_B_PIXEL_STEP = 0x50;
inline constexpr uint32_t EDGE_MATERIAL = 0x54;
inline constexpr uint32_t EDGE_EXTRA_C_PIXEL_STEP = 0x60;
inline constexpr uint32_t EDGE_EXTRA_D_PIXEL_STEP = 0x6C;
inline constexpr uint32_t FIXED_EDGE_SIZE = 60;

// --- RowStartNode (16 bytes) and SpanRecord (16 bytes) --------------------------------
inline constexpr uint32_t ROW_START_NEXT = 0;
inline constexpr uint32_t ROW_START_EDGE = 4;
inline constexpr uint32_t ROW_START_KIND = 8;
inline constexpr uint32_t RECORD_X_END = 0;
inline constexpr uint32_t RECORD_X_START = 4;
inline constexpr uint32_t RECORD_KIND = 8;
inline constexpr uint32_t RECORD_EDGE = 12;
inline constexpr uint32_t SPAN_RECORD_SIZE = 16;
inline constexpr uint32_t SPAN_BUFFER_BYTES = 32768;  // 2048 records, the terminator first
inline constexpr uint32_t SPAN_RECORDS_PER_ROW = SPAN_BUFFER_BYTES / SPAN_RECORD_SIZE - 1;
inline constexpr uint32_t ROW_PIXEL_BUFFER_BYTES = 4096;  // 2048 16-bit pixels
inline constexpr uint32_t ROW_PIXEL_LIMIT = ROW_PIXEL_BUFFER_BYTES / 2;

// The fixed nodes' keys and the borders' value 2^31 (f32 bits 0x4F000000).
inline constexpr uint32_t SPAN_X_LEFTMOST = 0x80000001u;  // -2147483647
inline constexpr uint32_t SPAN_X_TAIL = 0x7FFFFFFEu;
inline constexpr uint32_t SPAN_X_RIGHTMOST = 0x7FFFFFFFu;
inline constexpr uint32_t BORDER_VALUE_BITS = 0x4F000000u;

// --- the routines --------------------------------------------------------------------
// Register calls, no stack check.
GUEST_FUNCTION(sub_004665C0, set_render_flip_rows);      // eax flag
GUEST_FUNCTION(sub_004665C8, build_half_power_scales);   // -> eax 10
GUEST_FUNCTION(sub_004665FC, reset_row_buckets);         // -> eax 10
GUEST_FUNCTION(sub_00473270, span_list_reset);           // -> eax span_right_node
GUEST_FUNCTION(sub_00476030, insert_cover_node);         // eax top, edx node, ebx x -> eax top
GUEST_FUNCTION(sub_00476168, insert_cover_node_layered); // eax top, edx node, ebx x -> eax top
GUEST_FUNCTION(sub_004762CC, node_stays_in_front);       // eax shown, edx node, ebx x -> eax 1 or 0
GUEST_FUNCTION(sub_00476340, resolve_row_spans);         // eax row
GUEST_FUNCTION(sub_00476490, resolve_row_spans_layered); // eax row
GUEST_FUNCTION(sub_0047673C, check_span_list_order);
GUEST_FUNCTION(sub_004767B4, repair_span_list_order);
GUEST_FUNCTION(sub_004768CC, render_span_rows);          // eax draw target; end_of_frame_routine
GUEST_FUNCTION(sub_00476DEC, render_span_rows_warped);   // eax draw target; end_of_frame_routine
GUEST_FUNCTION(sub_00477330, create_screen_quads);       // -> eax row_pixel_buffer
GUEST_FUNCTION(sub_00477448, set_background_kind);       // eax kind
GUEST_FUNCTION(sub_00477458, layout_screen_quads);
