// The game's 2D drawing group: the routines that other groups call.
//
// Everything here runs on the guest main thread; nothing is locked.
#pragma once

#include <cstdint>

#include "runtime/lifted.h"
#include "runtime/replacements.h"

// --- background, snapshots and loader -------------------------------------------
// Register calls: arguments eax, edx, ebx, ecx; result eax.
GUEST_FUNCTION(sub_0041C666, load_resource_data);  // eax name, edx destination, ebx limit -> eax
// The span rasterizer's white pixel (a placeholder until it is lifted).
GUEST_FUNCTION(sub_00404091, plot_white_pixel);  // [esp+4] x, y, -, target (caller removes)
GUEST_FUNCTION(sub_0041AD8C, collect_live_objects);
GUEST_FUNCTION(sub_0041AE72, clear_place_snapshots);
GUEST_FUNCTION(sub_0041AEC0, save_place_snapshot);
GUEST_FUNCTION(sub_0041B159, has_place_snapshot);  // eax name -> eax 1 or 0
GUEST_FUNCTION(sub_0041B208, restore_place_snapshot);
GUEST_FUNCTION(sub_0041B620, restore_place_snapshot_b);
GUEST_FUNCTION(sub_0041B987, draw_object_marker);
GUEST_FUNCTION(sub_0041B9D5, draw_locked_line);  // eax x0, edx y0, ebx x1, ecx y1, [esp+4] colour; ret 4
GUEST_FUNCTION(sub_0041BA2A, project_point_640x400);  // eax T, edx M, ebx P, ecx &x, [esp+4] &y; ret 4 -> eax 1/0
GUEST_FUNCTION(sub_0041BACB, draw_box_outline);    // eax min, edx max
GUEST_FUNCTION(sub_0041BE45, camera_point_ahead);  // -> eax z
GUEST_FUNCTION(sub_0041BED6, draw_box_outline_b);  // eax points, edx last index
GUEST_FUNCTION(sub_0041C039, rgb565_to_rgb888);    // eax &colour -> eax
GUEST_FUNCTION(sub_0041C0A6, sample_surround_tint);  // eax object

// The eight background-buffer routines are replaceable: the GPU path takes
// over the dimming and the release, and reads the buffer pointers.
void sub_00417E18_body();  // alloc_background_buffer -> eax 1 or 0
void sub_00417E7E_body();  // free_background_buffer
void sub_00417EB9_body();  // redirect_to_background
void sub_00417EEE_body();  // restore_draw_target
void sub_00417F19_body();  // save_last_frame_to_background
void sub_00417F80_body();  // save_target_to_background
void sub_00417FE7_body();  // restore_background
void sub_00418060_body();  // dim_background_buffer: eax level
inline constexpr LiftedFn alloc_background_buffer = &replaceable_wrapper<0x417E18, sub_00417E18_body>;
inline constexpr LiftedFn free_background_buffer = &replaceable_wrapper<0x417E7E, sub_00417E7E_body>;
inline constexpr LiftedFn redirect_to_background = &replaceable_wrapper<0x417EB9, sub_00417EB9_body>;
inline constexpr LiftedFn restore_draw_target = &replaceable_wrapper<0x417EEE, sub_00417EEE_body>;
inline constexpr LiftedFn save_last_frame_to_background = &replaceable_wrapper<0x417F19, sub_00417F19_body>;
inline constexpr LiftedFn save_target_to_background = &replaceable_wrapper<0x417F80, sub_00417F80_body>;
inline constexpr LiftedFn restore_background = &replaceable_wrapper<0x417FE7, sub_00417FE7_body>;
inline constexpr LiftedFn dim_background_buffer = &replaceable_wrapper<0x418060, sub_00418060_body>;

// The background buffer's four pointers (host code of the GPU path reads
// background_buffer and background_allocation).
inline constexpr GuestGlobal<uint32_t> saved_draw_target{0x5E108C};
inline constexpr GuestGlobal<uint32_t> background_buffer{0x5E1090};
inline constexpr GuestGlobal<uint32_t> background_allocation{0x5E1094};
inline constexpr GuestGlobal<uint32_t> background_cursor{0x5E1098};
// The menu layout (odd addresses), read by the level-3 dim.
inline constexpr GuestGlobal<uint32_t> layout_width{0x4A2F11};
inline constexpr GuestGlobal<uint32_t> layout_height{0x4A2F15};
inline constexpr GuestGlobal<uint32_t> ui_scale_x{0x4A2F19};
inline constexpr GuestGlobal<uint32_t> ui_scale_y{0x4A2F1D};

// The game objects, the effect slots and the two lists of those in use.
inline constexpr uint32_t GAME_OBJECTS = 0x4FB7A8;  // 32 x 720 bytes
inline constexpr uint32_t EFFECT_SLOTS = 0x630DB8;  // 16 x 720 bytes
inline constexpr uint32_t GAME_OBJECT_SIZE = 0x2D0;
inline constexpr uint32_t ACTIVE_OBJECT_LIST = 0x4FB728;  // 32 pointers
inline constexpr uint32_t LIVE_OBJECT_LIST = 0x5E2A48;    // 48 pointers
inline constexpr GuestGlobal<uint32_t> active_object_count{0x5011A8};
inline constexpr GuestGlobal<uint32_t> live_object_count{0x5E5484};
inline constexpr uint32_t GO_X = 0x00, GO_Y = 0x08, GO_Z = 0x10, GO_NODE = 0x74,
                          GO_FLAGS = 0xA8, GO_TINT_RED = 0x98, GO_TINT_GREEN = 0x9C,
                          GO_TINT_BLUE = 0xA0, GO_SURROUND = 0xA4, GO_SIZE = 0x10C;
inline constexpr uint32_t GO_IN_USE = 0x1, GO_NODE_HIDDEN = 0x4000000;
inline constexpr uint32_t REFERENCE_OBJECT = GAME_OBJECTS + 2 * GAME_OBJECT_SIZE;  // the editor's origin

// The place snapshot ring: eight records, each 32 entries and a name; its
// memory image opens every save file, padding and all.
inline constexpr uint32_t PLACE_SNAPSHOTS = 0x5E2B08;
inline constexpr uint32_t SNAPSHOT_SIZE = 0x510, SNAPSHOT_NAME = 0x500, SNAPSHOT_NAME_SIZE = 16;
inline constexpr uint32_t SNAPSHOT_ENTRY_SIZE = 40;
inline constexpr uint32_t ENTRY_X = 0x00, ENTRY_Y = 0x08, ENTRY_Z = 0x10, ENTRY_HEALTH = 0x18,
                          ENTRY_ENERGY = 0x1C, ENTRY_YAW = 0x20;
inline constexpr GuestGlobal<uint32_t> place_snapshot_index{0x49DA84};
inline constexpr GuestGlobal<uint32_t> skip_next_place_snapshot{0x49DA88};
inline constexpr GuestGlobal<uint32_t> previous_project_selected{0x4A4804};
// Project fields the ring uses.
inline constexpr uint32_t PROJECT_START_X = 0xB4, PROJECT_START_YAW = 0x10C, PROJECT_SWITCH_KIND = 0x1F8,
                          PROJECT_ACTORS = 0x600, PROJECT_ACTOR_SIZE = 0xC0, ACTOR_HEALTH = 0x2C,
                          ACTOR_ENERGY = 0x30, PROJECT_REGIONS = 0x1200, PROJECT_REGION_SIZE = 0x100,
                          REGION_POINTS = 0x24, REGION_LAST_POINT = 0xE4, REGION_IN_USE = 0xEC,
                          REGION_TYPE = 0xF0;
inline constexpr uint32_t PROJECT_TINT_SWITCH_A = 0xC8, PROJECT_TINT_SWITCH_B = 0x1E8;

// The developer overlay's marker and the surround tint's inputs.
inline constexpr GuestGlobal<uint32_t> marker_colour{0x661E28};
inline constexpr GuestGlobal<uint32_t> marker_y{0x661E34};
inline constexpr GuestGlobal<uint32_t> marker_x{0x661E38};
inline constexpr GuestGlobal<uint32_t> draw_target_selector{0x5E54A8};
inline constexpr GuestGlobal<uint32_t> colour_offset_red{0x62630C};
inline constexpr GuestGlobal<uint32_t> colour_offset_green{0x626308};
inline constexpr GuestGlobal<uint32_t> colour_offset_blue{0x626304};

// The loader's inputs.
inline constexpr GuestGlobal<uint32_t> stream_loading_enabled{0x49DA5C};
inline constexpr GuestGlobal<uint32_t> collision_mesh_loaded{0x49D2E8};
inline constexpr uint32_t EXT_MAIN = 0x4C44BC, EXT_PACKED = 0x4C44C1, EXT_ENTRY = 0x4C44C6,
                          EXT_NAMED = 0x4C44CB, DATA_PATH_SUFFIX = 0x4C44D0, DATA_PATH_FORMAT = 0x4C44D4;

// --- sprite banks and fonts ----------------------------------------------------
#include "game/draw2d/sprite_banks.h"

// --- palette actors --------------------------------------------------------------
// 64 PaletteActor records: one per textured material of the location, with
// its base colours and the flag bits of the colour effects that apply to it.
// A record is in use exactly when its flags word is non-zero.
inline constexpr uint32_t PALETTE_ACTORS = 0x615AD8;
inline constexpr uint32_t PALETTE_ACTOR_COUNT = 64;
inline constexpr uint32_t PALETTE_ACTOR_SIZE = 0x420;
inline constexpr uint32_t PA_BANK_WORD = 0x00;
inline constexpr uint32_t PA_IMAGE = 0x04;
inline constexpr uint32_t PA_NAME = 0x08;  // char[16], upper case
inline constexpr uint32_t PA_NAME_SIZE = 16;
inline constexpr uint32_t PA_FLAGS = 0x18;
inline constexpr uint32_t PA_OBJECT = 0x1C;
inline constexpr uint32_t PA_COLOURS = 0x20;  // 256 x 0x00RRGGBB
inline constexpr uint32_t PALETTE_ENTRIES = 256;
inline constexpr uint8_t PA_MOVIE_PALETTE = 0x01;
inline constexpr uint8_t PA_ADDED = 0x02;
inline constexpr uint8_t PA_MARKED = 0x04;
inline constexpr uint8_t PA_PARTICLE_PALETTE = 0x08;
inline constexpr uint8_t PA_OBJECT_LINKED = 0x10;
inline constexpr uint8_t PA_SCROLLED_IMAGE = 0x20;
inline constexpr uint8_t PA_BLENDED_IMAGE = 0x40;
inline constexpr uint32_t palette_actor(uint32_t i) { return PALETTE_ACTORS + PALETTE_ACTOR_SIZE * i; }

// The material palette: 32 rows of 256 u32 (colour in the upper half) in
// the 0x8000 bytes below the material image V.
inline constexpr uint32_t MATERIAL_PALETTE_BYTES = 0x8000;
inline constexpr uint32_t PALETTE_ROW_BYTES = 0x400;
inline constexpr uint32_t PALETTE_ROWS = 32;
inline constexpr uint32_t BASE_COLOUR_ROW = 0x4400;  // row 15, below V
inline constexpr uint32_t BASE_ROW = 0x4000;         // row 16, below V
inline constexpr uint32_t MATERIAL_IMAGE_BYTES = 0x10000;

// Switches of the guest image's data, which no routine writes.
inline constexpr GuestGlobal<uint32_t> palette_movie_enabled{0x4A0F68};
inline constexpr GuestGlobal<uint32_t> blend_textures_enabled{0x4A0F6C};
inline constexpr GuestGlobal<uint32_t> scroll_textures_enabled{0x4A0F70};
inline constexpr GuestGlobal<uint32_t> palette_lighting_enabled{0x4A0F74};
inline constexpr GuestGlobal<uint16_t> palette_bank_word{0x661EEC};

inline constexpr GuestGlobal<uint32_t> palette_scan_bound{0x4A0F7C};  // i32
// The location's colour levels, the fade's targets, the flicker ranges and
// the offsets the palette update applies to actors not linked to an object
// (i32 each, red, green, blue).
inline constexpr GuestGlobal<uint32_t> palette_level_red{0x4A0F88};
inline constexpr GuestGlobal<uint32_t> palette_level_green{0x4A0F8C};
inline constexpr GuestGlobal<uint32_t> palette_level_blue{0x4A0F90};
inline constexpr GuestGlobal<uint32_t> palette_target_red{0x4A0F94};
inline constexpr GuestGlobal<uint32_t> palette_target_green{0x4A0F98};
inline constexpr GuestGlobal<uint32_t> palette_target_blue{0x4A0F9C};
inline constexpr GuestGlobal<uint32_t> palette_flicker_range_red{0x4A0FA0};
inline constexpr GuestGlobal<uint32_t> palette_flicker_range_green{0x4A0FA4};
inline constexpr GuestGlobal<uint32_t> palette_flicker_range_blue{0x4A0FA8};
inline constexpr GuestGlobal<uint32_t> palette_offset_red{0x4A0FAC};
inline constexpr GuestGlobal<uint32_t> palette_offset_green{0x4A0FB0};
inline constexpr GuestGlobal<uint32_t> palette_offset_blue{0x4A0FB4};
inline constexpr GuestGlobal<float> palette_fade_red{0x4A0FB8};
inline constexpr GuestGlobal<float> palette_fade_green{0x4A0FBC};
inline constexpr GuestGlobal<float> palette_fade_blue{0x4A0FC0};
inline constexpr GuestGlobal<uint32_t> location_start_done{0x4A0FD0};
inline constexpr GuestGlobal<uint32_t> palette_phase{0x4A0FD4};  // 0..31
inline constexpr GuestGlobal<uint32_t> palette_spare_word{0x4A0FDC};
inline constexpr GuestGlobal<uint32_t> particle_palette_image{0x4A3148};
inline constexpr GuestGlobal<double> palette_fade_time_scale{0x4C504C};
inline constexpr uint32_t PALETTE_MOVIE_PATH_FORMAT = 0x4C5054;  // guest text: install path, file
inline constexpr uint32_t PARTICLE_PALETTE_NAME = 0x42D7C3;      // guest text, 16 bytes
// The shifts of an object's y around its light step (f64 pairs).
inline constexpr uint32_t PLAYER_VALUED_LIGHT_SHIFT = 0x4C5064;
inline constexpr uint32_t PLAYER_LIGHT_SHIFT = 0x4C5074;
inline constexpr uint32_t OBJECT_LIGHT_SHIFT = 0x4C5084;
inline constexpr GuestGlobal<float> palette_step_blue{0x6262D8};  // the blue step lies lowest
inline constexpr GuestGlobal<float> palette_step_red{0x6262DC};
inline constexpr GuestGlobal<float> palette_step_green{0x6262E0};
inline constexpr GuestGlobal<uint32_t> palette_scale_linked{0x6262E8};    // i32 level step
inline constexpr GuestGlobal<uint32_t> palette_scale_unlinked{0x626300};  // i32 level step
inline constexpr GuestGlobal<uint32_t> submerged_level_blue{0x6262EC};
inline constexpr GuestGlobal<uint32_t> submerged_level_green{0x6262F0};
inline constexpr GuestGlobal<uint32_t> object_lights_present{0x6262F4};
inline constexpr GuestGlobal<uint32_t> submerged_level_red{0x6262F8};
inline constexpr GuestGlobal<uint32_t> submerged_flicker_range{0x6262FC};
inline constexpr GuestGlobal<float> palette_fade_remaining{0x626314};  // frame_delta units
inline constexpr GuestGlobal<uint32_t> palette_fade_duration{0x626318};  // i32

// SliderRecord: seven i32 fields, kept by the caller.
inline constexpr uint32_t SLIDER_WIDTH = 0x00;
inline constexpr uint32_t SLIDER_STEPS = 0x04;
inline constexpr uint32_t SLIDER_LIMIT = 0x08;
inline constexpr uint32_t SLIDER_VALUE = 0x0C;
inline constexpr uint32_t SLIDER_X = 0x10;
inline constexpr uint32_t SLIDER_Y = 0x14;
inline constexpr uint32_t SLIDER_STEP_WIDTH = 0x18;

// Register calls: arguments eax, edx, ebx, ecx; result eax. Eight of them
// (the slider's three entries, the marked-actor search, the image clear and
// smoothing, the particle colours and the spare word) are reached only
// through routine addresses in guest data.
GUEST_FUNCTION(sub_0042D3A0, init_slider);        // eax record, edx x, ebx y, ecx width; [esp+4] steps, [esp+8] max; ret 8
GUEST_FUNCTION(sub_0042D424, set_slider_value);   // eax record, edx value
GUEST_FUNCTION(sub_0042D465, draw_hline16);       // eax base, edx x0, ebx row, ecx x1; [esp+4] colour; ret 4
GUEST_FUNCTION(sub_0042D4C2, draw_vline16);       // eax base, edx column, ebx y0, ecx y1; [esp+4] colour; ret 4
GUEST_FUNCTION(sub_0042D51F, plot_pixel16);       // eax base, edx column, ebx row, ecx colour
GUEST_FUNCTION(sub_0042D562, draw_slider);        // eax record
GUEST_FUNCTION(sub_0042D7D3, clear_palette_actors);
GUEST_FUNCTION(sub_0042D824, update_palette_levels);
GUEST_FUNCTION(sub_0042D96D, add_palette_actor);  // eax name -> eax 1 or 0
GUEST_FUNCTION(sub_0042DA77, any_palette_actor_active);  // -> eax 1 or 0
GUEST_FUNCTION(sub_0042DAE2, start_palette_movie);       // -> eax 1 or 0
GUEST_FUNCTION(sub_0042DC42, link_object_to_palette_actors);  // eax object
GUEST_FUNCTION(sub_0042DD54, refresh_object_tints);
GUEST_FUNCTION(sub_0042DDB9, mark_particle_palette);  // -> eax 1 or 0
GUEST_FUNCTION(sub_0042DEA3, mark_scrolled_image);    // -> eax 1 or 0
GUEST_FUNCTION(sub_0042DFA0, mark_blended_image);     // -> eax 1 or 0
GUEST_FUNCTION(sub_0042E0C3, find_marked_palette_actor);  // -> eax record or 0
GUEST_FUNCTION(sub_0042E126, setup_palette_actor_colours);  // eax record
GUEST_FUNCTION(sub_0042E345, smooth_palette_actor_image);   // eax record
GUEST_FUNCTION(sub_0042E5F2, flicker_palette_offsets);
GUEST_FUNCTION(sub_0042E78B, step_particles_with_palette);
GUEST_FUNCTION(sub_0042E7FB, scroll_palette_textures);
GUEST_FUNCTION(sub_0042E856, blend_palette_textures);
GUEST_FUNCTION(sub_0042EC1F, clear_palette_actor_image);     // eax record
GUEST_FUNCTION(sub_0042EC5B, set_particle_palette_colours);  // eax source
GUEST_FUNCTION(sub_0042ED30, apply_movie_palette_chunk);     // eax payload
GUEST_FUNCTION(sub_0042EE5E, attach_object_lights);
GUEST_FUNCTION(sub_0042EF2E, update_object_lights);
GUEST_FUNCTION(sub_0042F024, update_palette_timers);
GUEST_FUNCTION(sub_0042F166, start_project_once);
GUEST_FUNCTION(sub_0042F21B, clear_palette_spare_word);
// The palette update is replaceable (the GPU path mirrors the palette, then
// runs this body with the caller's registers): eax record, edx, ebx, ecx the
// red, green and blue offsets. Callers enter through the table row's wrapper.
inline constexpr uint32_t UPDATE_ACTOR_PALETTE = 0x42E8B1;
void sub_0042E8B1_body();
inline constexpr LiftedFn update_actor_palette = &replaceable_wrapper<UPDATE_ACTOR_PALETTE, sub_0042E8B1_body>;


// --- pixel routines ------------------------------------------------------------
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
#include "game/draw2d/draw2d_spans.h"
