// Sprite banks, fonts, the text printers, the UI banks and sprites, the
// memory bank and the gauge panel. Included by draw2d.h.
#pragma once

#include <cstdint>

#include "runtime/cpu/lifted.h"
#include "runtime/startup/replacements.h"

// 16: the banks' palettes are turned into 5-6-5 at load; anything else
// keeps the files' 5-5-5. Image data that no routine writes.
inline constexpr GuestGlobal<uint32_t> pixel_depth{0x49DABC};

// The 24-slot sprite bank table: each slot's record array and the last four
// bytes of its file.
inline constexpr uint32_t SPRITE_BANK_RECORDS = 0x5ECD34;
inline constexpr uint32_t SPRITE_BANK_TRAILERS = 0x5ECD94;
inline constexpr uint32_t SPRITE_BANK_SLOTS = 24;
// SpriteRecord: 28 bytes (the blits' fields are in draw2d.h), 256 a bank.
inline constexpr uint32_t SPRITE_RECORD_SIZE = 28, SPRITE_RESERVED = 0x14;
inline constexpr uint32_t BANK_SPRITES = 256;
inline constexpr uint32_t BANK_RECORDS_BYTES = 7168, BANK_PALETTE_BYTES = 512;
inline constexpr uint32_t BANK_TAIL_BYTES = 7172;   // directory and trailer word
inline constexpr uint32_t BANK_PIXEL_SLACK = 1024;  // after a two-byte image

// FontTable: ten FontRecords; font n draws from bank slot n.
inline constexpr uint32_t FONT_TABLE = 0x5EA4BC;
inline constexpr uint32_t FONT_RECORD_SIZE = 1036, FONT_COUNT = 10;
inline constexpr uint32_t FONT_LOADED = 0, FONT_EXTRA_SPACING = 4, FONT_ADVANCE = 8, FONT_BANK = 1032;
inline constexpr uint32_t font_record(uint32_t n) { return FONT_TABLE + FONT_RECORD_SIZE * n; }

// The five UI banks: file names (13 bytes each), group flags, record arrays.
inline constexpr uint32_t UI_BANK_FILE_NAMES = 0x49DACC, UI_BANK_NAME_SIZE = 13;
inline constexpr uint32_t UI_BANK_GROUP_FLAGS = 0x49DB0D;
inline constexpr uint32_t UI_BANK_RECORDS = 0x60CE78, UI_BANK_COUNT = 5;
// The record number the UI draw routines use for {bank, sprite, sub-index}
// (16 x sprite + sub-index in a grouped bank), when the bank is one of the
// five and the number one of its 256 records.
inline bool ui_sprite_record_number(uint32_t bank, uint32_t sprite, uint32_t sub, uint32_t& number) {
    if (bank >= UI_BANK_COUNT) return false;
    const uint64_t n = read_u8(UI_BANK_GROUP_FLAGS + bank) != 0 ? (uint64_t{sprite} << 4) + sub : sprite;
    if (n >= BANK_SPRITES) return false;
    number = static_cast<uint32_t>(n);
    return true;
}
// The 72 UI sprite names (9 bytes each) and their {bank, sprite} pairs.
inline constexpr uint32_t UI_SPRITE_NAMES = 0x49DB12, UI_SPRITE_NAME_SIZE = 9, UI_SPRITE_COUNT = 72;
inline constexpr uint32_t UI_SPRITE_REFS = 0x49DD9A;

// The one-sprite bank of the captions, in the application pool.
inline constexpr GuestGlobal<uint32_t> memory_bank{0x49FF26};

// The gauge panel: remembered values, blink phase, the seven named sprites
// (pairs 5 and 6 index first) and the block ui_image_copy reads.
inline constexpr GuestGlobal<float> gauge1_previous{0x49FF1A};
inline constexpr GuestGlobal<float> gauge2_previous{0x49FF1E};
inline constexpr GuestGlobal<uint32_t> indicator_blink{0x49FF22};
inline constexpr uint32_t GAUGE_SPRITE_REFS = 0x60CE28;
inline constexpr uint32_t GAUGE_IMAGE_BLOCK = 0x60CE60;
inline constexpr uint32_t MASKED_BLIT_MASK = 0x49FD1A;
inline constexpr uint32_t GAUGE_PAIR_BANK[7] = {0x60CE28, 0x60CE30, 0x60CE38, 0x60CE40, 0x60CE4C, 0x60CE54, 0x60CE58};
inline constexpr uint32_t GAUGE_PAIR_INDEX[7] = {0x60CE2C, 0x60CE34, 0x60CE3C, 0x60CE44, 0x60CE48, 0x60CE50, 0x60CE5C};
inline constexpr uint32_t UI_LOOKUP_FAILED = 0xFFFFFFFF;
// Pair p's (1..7) record: its bank's records + 28 x index; 0 when its name
// was not found.
inline uint32_t gauge_pair_record(uint32_t pair) {
    const uint32_t bank = read_u32(GAUGE_PAIR_BANK[pair - 1]), index = read_u32(GAUGE_PAIR_INDEX[pair - 1]);
    if (bank == UI_LOOKUP_FAILED || index == UI_LOOKUP_FAILED) return 0;
    return read_u32(UI_BANK_RECORDS + 4 * bank) + SPRITE_RECORD_SIZE * index;
}

GUEST_FUNCTION(sub_00424F7E, build_product_tables);
GUEST_FUNCTION(sub_00425023, blend_channel5);  // eax a, edx b, ebx weight -> eax
GUEST_FUNCTION(sub_0042507E, blend_channel6);  // eax a, edx b, ebx weight -> eax
GUEST_FUNCTION(sub_004250D6, blend_pixels);    // eax A, ebx B, blend_weight -> ebx
GUEST_FUNCTION(sub_00425254, load_sprite_bank);  // eax file name, edx slot
GUEST_FUNCTION(sub_00425593, sprite_bank_record);  // eax slot, edx index -> eax
GUEST_FUNCTION(sub_004255D0, draw_bank_sprite);    // eax slot, edx index, ebx x, ecx y
GUEST_FUNCTION(sub_00425630, free_sprite_bank);    // eax slot
GUEST_FUNCTION(sub_004256C7, sprite_bank_trailer);  // eax slot -> eax
GUEST_FUNCTION(sub_004256FD, free_all_sprite_banks);
GUEST_FUNCTION(sub_0042574A, clear_sprite_bank_table);
GUEST_FUNCTION(sub_00425C1E, set_font_spacing);  // eax font, edx spacing
GUEST_FUNCTION(sub_00425C61, load_font);  // eax file name, edx font, ebx spacing
GUEST_FUNCTION(sub_00425D77, free_font);  // eax font
GUEST_FUNCTION(sub_00425DDC, clear_font_table);
GUEST_FUNCTION(sub_00425E23, clear_sprite_banks_and_fonts);
GUEST_FUNCTION(sub_00425E4E, release_sprite_banks);
// The printers take everything on the stack and the caller removes it.
GUEST_FUNCTION(sub_004257A0, draw_plain_glyph);  // al code, edx &pen x, ebx &pen y, ecx font
GUEST_FUNCTION(sub_00425838, measure_print_text);  // font, format, ... -> eax
GUEST_FUNCTION(sub_004258D4, print_text_on_band);  // x, y, font, format, ...
GUEST_FUNCTION(sub_004259BF, print_text_on_band_scaled);  // x, y (640 x 400), font, format, ...
GUEST_FUNCTION(sub_00425B4C, print_text_centred);  // centre x, y, font, format, ...
GUEST_FUNCTION(sub_00425E74, draw_glyph_variant1);  // as draw_glyph, fade divisor; ret 8
GUEST_FUNCTION(sub_00425F07, print_text_variant1);  // x, y, font, fade divisor, format, ...
GUEST_FUNCTION(sub_00425FD7, draw_glyph);  // al code, edx &pen x, ebx &pen y, ecx font; [esp+4] size, dim; ret 8
GUEST_FUNCTION(sub_00426073, print_text);  // x, y, font, dim, format, ...
GUEST_FUNCTION(sub_00426C46, ui_banks_load);
GUEST_FUNCTION(sub_00426EE8, ui_bank_free);  // eax bank
GUEST_FUNCTION(sub_00426F6F, ui_banks_free);
GUEST_FUNCTION(sub_00426FAD, memory_bank_free);
GUEST_FUNCTION(sub_00427020, memory_bank_load);  // eax image, edx length -> eax 0 or -1
GUEST_FUNCTION(sub_00427217, ui_sprite_lookup_by_name);  // eax name, edx &bank, ebx &sprite -> eax
GUEST_FUNCTION(sub_004272B1, ui_sprite_index_by_name);   // eax name -> eax
GUEST_FUNCTION(sub_00427315, resolve_ui_sprites);
GUEST_FUNCTION(sub_00427432, draw_memory_bank_image);  // eax x, edx y
// UI sprites: eax bank, edx index, ebx sub-index, ecx x, [esp+4] y; ret 4
// (draw_ui_sprite_mode8: [esp+8] divisor; ret 8).
GUEST_FUNCTION(sub_004274B0, draw_ui_sprite);
GUEST_FUNCTION(sub_0042756A, draw_ui_sprite_mode0);
GUEST_FUNCTION(sub_00427624, draw_ui_sprite_mode0_alt);
GUEST_FUNCTION(sub_004276E1, draw_ui_sprite_mode8);
GUEST_FUNCTION(sub_0042779C, draw_ui_sprite_alt);
GUEST_FUNCTION(sub_00427859, draw_gauge_panel);  // six stack words; ret 24
GUEST_FUNCTION(sub_00427AE9, copy_fire_to_gauge_fills);
// The save-slot thumbnail through its mask: eax image, edx x, ebx y.
// Replaceable: the GPU path reads eax, edx, ebx and the mask.
void sub_00427B8C_body();
inline constexpr LiftedFn masked_image_blit = &replaceable_wrapper<0x427B8C, sub_00427B8C_body>;
