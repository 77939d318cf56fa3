// The 2D drawing group's palette actors, palette update, location start,
// animated textures and value slider.
// Everything here runs on the guest main thread; nothing is locked.
#pragma once

#include <cstdint>

#include "runtime/cpu/lifted.h"
#include "runtime/startup/replacements.h"
#include "game/draw2d/background/background.h"
#include "game/draw2d/banks/sprite_banks.h"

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
