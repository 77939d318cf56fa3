// The 2D drawing group's pixel routines: blends, blits, UI images, meters,
// bands, fire, zoom and the clamp table.
// Everything here runs on the guest main thread; nothing is locked.
#pragma once

#include <cstdint>

#include "runtime/cpu/lifted.h"
#include "runtime/startup/replacements.h"
#include "game/draw2d/palette/palette.h"

// Hand-written register routines that draw into the 16-bit draw target (or
// into byte pictures and tables). Unless noted, each saves and restores all
// eight general registers.
GUEST_FUNCTION(sub_00401090, zoom_blit);             // esi samples, edi picture, ebx/ecx selectors
GUEST_FUNCTION(sub_004014D0, blend_channel_5bit);    // eax weight, ebx a, ecx b -> edx
GUEST_FUNCTION(sub_004014FB, blend_channel_6bit);    // eax f, ebx a, ecx b -> edx
GUEST_FUNCTION(sub_00401524, blend_pixel);           // ax target, bx colour, blend_weight -> ebx
GUEST_FUNCTION(sub_004016E3, mix_last_frame);
GUEST_FUNCTION(sub_00401723, smear_draw_target);
GUEST_FUNCTION(sub_0040175E, draw_meter_bar_a);      // [esp+4] length
GUEST_FUNCTION(sub_004017E0, draw_meter_bar_b);      // [esp+4] length
GUEST_FUNCTION(sub_00401862, draw_meter_bar_c);      // [esp+4] length
GUEST_FUNCTION(sub_004020A8, empty_draw_hook_a);
GUEST_FUNCTION(sub_004020A9, read_pixel_pair);       // [esp+4] selector, offset, x, y -> eax
GUEST_FUNCTION(sub_004020CE, empty_draw_hook_b);
GUEST_FUNCTION(sub_004020CF, plot_white_pixel_pair); // [esp+4] selector, offset, x, y
GUEST_FUNCTION(sub_0040210A, plot_dot_2x2);          // [esp+4] x, y, -, -, c, selector, base
GUEST_FUNCTION(sub_0040214C, plot_dot_sized_tail);
GUEST_FUNCTION(sub_004021E1, build_clamp_table);
GUEST_FUNCTION(sub_00402215, set_span_clip_window);  // [esp+4] left, top, right, bottom, selector, base
GUEST_FUNCTION(sub_0040224D, empty_trigger_hook);
GUEST_FUNCTION(sub_00403385, sliding_weight_blit);   // esi request, eax level, bl/bh half
GUEST_FUNCTION(sub_00403B60, step_fire_effect);      // esi grid, eax accumulator

// The four replaceable routines: callers enter through the wrapper of their
// table row, so that a replacement (the GPU path's) applies.
void sub_004018E4_body();  // darken_band: [esp+4] first row
void sub_00401935_body();  // sprite_blit: esi request, al divisor, bl/bh half, cl half brightness
void sub_0040368B_body();  // ui_image_copy: eax/ebx/ecx levels, edx solid C, esi request, edi modes
void sub_00403BCD_body();  // sprite_blit_variant1: esi request, al divisor, bl/bh half
inline constexpr LiftedFn darken_band = &replaceable_wrapper<0x4018E4, sub_004018E4_body>;
inline constexpr LiftedFn sprite_blit = &replaceable_wrapper<0x401935, sub_00401935_body>;
inline constexpr LiftedFn ui_image_copy = &replaceable_wrapper<0x40368B, sub_0040368B_body>;
inline constexpr LiftedFn sprite_blit_variant1 = &replaceable_wrapper<0x403BCD, sub_00403BCD_body>;

// The blit state block: the four blits' mode bytes, clip results and
// counters. Host code of the GPU path writes the same addresses.
inline constexpr GuestGlobal<uint32_t> blit_skip_rows{0x49D0E8};
inline constexpr GuestGlobal<uint32_t> blit_dest_row{0x49D0EC};
inline constexpr GuestGlobal<uint32_t> blit_skip_left{0x49D0F0};
inline constexpr GuestGlobal<uint32_t> blit_dest_left{0x49D0F4};
inline constexpr GuestGlobal<uint32_t> blit_skip_right{0x49D0F8};
inline constexpr GuestGlobal<uint32_t> blit_dest_gap{0x49D0FC};
inline constexpr GuestGlobal<uint32_t> blit_draw_width{0x49D100};
inline constexpr GuestGlobal<uint32_t> blit_draw_height{0x49D104};
inline constexpr GuestGlobal<uint8_t> blit_weight_divisor{0x49D10E};
inline constexpr GuestGlobal<uint8_t> blit_half_width{0x49D10F};
inline constexpr GuestGlobal<uint8_t> blit_half_height{0x49D110};
inline constexpr GuestGlobal<uint8_t> blit_half_bright{0x49D111};
inline constexpr GuestGlobal<uint32_t> blit_byte_step{0x49D112};
inline constexpr GuestGlobal<uint32_t> blit_src_step{0x49D116};
inline constexpr GuestGlobal<uint32_t> blit_average_mask{0x49D11A};
inline constexpr GuestGlobal<uint32_t> blit_mode_average{0x49D11E};
inline constexpr GuestGlobal<uint32_t> blit_mode_opaque{0x49D122};
inline constexpr GuestGlobal<uint32_t> blit_mode_weighted{0x49D126};
inline constexpr GuestGlobal<uint32_t> blit_mode_divided_weight{0x49D12A};
inline constexpr GuestGlobal<uint32_t> blit_weight_offset{0x49D12E};
inline constexpr GuestGlobal<uint32_t> blit_bar_level_a{0x49D13A};
inline constexpr GuestGlobal<uint32_t> blit_bar_level_b{0x49D13E};
inline constexpr GuestGlobal<uint32_t> blit_bar_level_c{0x49D142};
inline constexpr GuestGlobal<uint32_t> blit_bar_request{0x49D14A};
inline constexpr GuestGlobal<uint32_t> blit_bar_c_solid{0x49D14E};
inline constexpr GuestGlobal<uint32_t> blit_row_index{0x49D152};
inline constexpr GuestGlobal<uint32_t> blit_column_offset{0x49D156};
inline constexpr GuestGlobal<uint32_t> blit_bar_base_ab{0x49D15A};
inline constexpr GuestGlobal<uint32_t> blit_bar_base_c{0x49D15E};
inline constexpr GuestGlobal<uint8_t> blit_bar_c_blink{0x49D162};

// The blend's weight, its product tables and its scratch.
inline constexpr GuestGlobal<uint8_t> blend_weight{0x5ECDFC};
inline constexpr uint32_t PRODUCT_TABLE_32 = 0x5E94BC;  // 32 x 32 u32 products
inline constexpr uint32_t PRODUCT_TABLE_64 = 0x5E54BC;  // 64 x 64 u32 products
inline constexpr GuestGlobal<uint32_t> blend_red{0x49D020};
inline constexpr GuestGlobal<uint32_t> blend_green{0x49D024};
inline constexpr GuestGlobal<uint32_t> blend_result{0x49D028};
inline constexpr GuestGlobal<uint32_t> blend_a_red{0x49D02C};
inline constexpr GuestGlobal<uint32_t> blend_a_green{0x49D030};
inline constexpr GuestGlobal<uint32_t> blend_a_blue{0x49D034};
inline constexpr GuestGlobal<uint32_t> blend_b_red{0x49D038};
inline constexpr GuestGlobal<uint32_t> blend_b_green{0x49D03C};
inline constexpr GuestGlobal<uint32_t> blend_b_blue{0x49D040};

// SpriteDrawRequest (16 bytes) and the SpriteRecord fields the blits read.
inline constexpr uint32_t REQUEST_X = 0x0, REQUEST_Y = 0x4, REQUEST_FLAGS = 0x8, REQUEST_SPRITE = 0xC;
inline constexpr uint32_t SPRITE_FLAG_OPAQUE = 1, SPRITE_FLAG_AVERAGE = 2, SPRITE_FLAG_WINDOW = 4,
                          SPRITE_FLAG_DIVIDED_WEIGHT = 8, SPRITE_FLAG_WEIGHTED = 0x10;
inline constexpr uint32_t SPRITE_PALETTE = 0x0, SPRITE_WIDTH = 0x4, SPRITE_HEIGHT = 0x8, SPRITE_HOT_X = 0xC,
                          SPRITE_HOT_Y = 0x10, SPRITE_PIXELS = 0x18;
// UiImageRequest (24 bytes): position and four image records.
inline constexpr uint32_t UI_X = 0x0, UI_Y = 0x4, UI_BASE = 0x8, UI_OVERLAY_A = 0xC, UI_OVERLAY_B = 0x10,
                          UI_OVERLAY_C = 0x14;

// The fire grid (64 x 84 bytes) and its generator state.
inline constexpr uint32_t FIRE_BUFFER = 0x5DFB8C;
inline constexpr GuestGlobal<uint32_t> fire_random_state{0x49D163};

// The span rasterizer's clamp table, its clip window and target.
inline constexpr uint32_t CLAMP_TABLE = 0x4C7010;  // 65,536 bytes
inline constexpr GuestGlobal<uint32_t> span_clip_left{0x49D070};
inline constexpr GuestGlobal<uint32_t> span_clip_right{0x49D074};
inline constexpr GuestGlobal<uint32_t> span_clip_top{0x49D078};
inline constexpr GuestGlobal<uint32_t> span_clip_bottom{0x49D07C};
inline constexpr GuestGlobal<uint16_t> span_target_selector{0x49D0C0};
inline constexpr GuestGlobal<uint32_t> span_target_base{0x49D0C2};
#include "game/draw2d/spans/draw2d_spans.h"
