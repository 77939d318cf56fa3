// The options page (drawing, input and the toggles of the four game
// options) and the layout variant.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/draw2d/banks/sprite_banks.h"
#include "game/draw2d/draw2d.h"
#include "game/frontend/menu/menu.h"
#include "game/frontend/title/title.h"
#include "game/sound/sound.h"
#include "game/world/camera/camera.h"
#include "game/world/effects/effects.h"
#include "game/world/player/player.h"

namespace {
// draw_options_page's frame: the dim flags, the four text buffers, the
// copy of options_item.
inline constexpr uint32_t DRAW_LOCALS = 0xAC;
inline constexpr uint32_t DIM_FLAGS = 0x10;     // line i at ebp - 0x10 + 4i
inline constexpr uint32_t TEXT_BUFFERS = 0x90;  // line i at ebp - 0x90 + 32i
inline constexpr uint32_t DRAW_ITEM = 0x94;
inline constexpr uint32_t TEXT_BUFFER_SIZE = 32;
// options_page_input's frame.
inline constexpr uint32_t INPUT_LOCALS = 0x34;
inline constexpr uint32_t SUBSCREEN_ADDRESS = 0x04, UP_SOUND = 0x18, DOWN_SOUND = 0x2C, TOGGLE_ITEM = 0x30;
inline constexpr uint32_t VARIANT_LOCALS = 0x18;

inline constexpr uint32_t ROW_TOP = 100, ROW_PITCH = 30, COLUMN_LEFT_OF_CENTRE = 30, COLUMN_OFFSET = 100;

enum Body : uint32_t {
    HIGHLIGHT_0 = 0x430A93,
    HIGHLIGHT_1 = 0x430A9C,
    HIGHLIGHT_2 = 0x430AA5,
    HIGHLIGHT_3 = 0x430AAE,
    TOGGLE_GROUND_KIND = 0x430DCB,
    TOGGLE_NEAR_TEST = 0x430DDE,
    TOGGLE_VOLUME = 0x430DE7,
    TOGGLE_LETTERBOX = 0x430E0F,
};

// The option of each line, top to bottom.
constexpr uint32_t option_of_line(uint32_t line) {
    constexpr uint32_t options[4] = {shadows_option.va, proximity_stance_off.va, volume_option.va, letterbox_view.va};
    return options[line];
}

bool just_pressed(uint32_t word) { return (read_u8(word) & (CONTROL_HELD | CONTROL_CHANGED)) == (CONTROL_HELD | CONTROL_CHANGED); }

void leave(LiftedFrame& f, GuestContext& g) {
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}

void jump_out(LiftedFrame& f, GuestContext& g, uint32_t target) {
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    tail_jump(f, target);
}

bool choose_sound(LiftedFrame& f, GuestContext& g, uint32_t slot, ReturnVa site) {
    write_u8(g.ebp - slot, SOUND_KIND_BANK);
    write_u32(g.ebp - slot + SOUND_NUMBER, SOUND_CHOOSE);
    write_u8(g.ebp - slot + SOUND_FLAGS, SOUND_LAST_CHANNEL);
    g.eax = g.ebp - slot;
    return call_direct(f, site, play_sound);
}

// The Escape step (both copies) and the return.
void escape_and_return(LiftedFrame& f, GuestContext& g) {
    if (just_pressed(CONTROL_ESCAPE)) write_u32(read_u32(g.ebp - SUBSCREEN_ADDRESS), 0);
    leave(f, g);
}

void flip_low_bit(uint32_t option) { write_u8(option, read_u8(option) ^ 1); }
}  // namespace

// 0x430A45 draw_options_page: the four option lines, options_item's at full
// brightness. Preserves every register but eax.
void sub_00430A45() {
    LiftedFrame f = lifted_enter(0x430A45);
    GuestContext& g = guest();
    if (stack_check(f, 0xC8)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= DRAW_LOCALS;
    for (uint32_t line = 0; line < 4; ++line) write_u32(g.ebp - DIM_FLAGS + 4 * line, 1);
    write_u32(g.ebp - DRAW_ITEM, options_item.get());
    f.cmp(read_u32(g.ebp - DRAW_ITEM), 3);
    if (!f.cond(COND_A)) {
        const uint32_t target = read_u32(OPTIONS_HIGHLIGHT_TABLE + 4 * read_u32(g.ebp - DRAW_ITEM));
        switch (target) {
        case HIGHLIGHT_0: write_u32(g.ebp - DIM_FLAGS, 0); break;
        case HIGHLIGHT_1: write_u32(g.ebp - DIM_FLAGS + 4, 0); break;
        case HIGHLIGHT_2: write_u32(g.ebp - DIM_FLAGS + 8, 0); break;
        case HIGHLIGHT_3: write_u32(g.ebp - DIM_FLAGS + 12, 0); break;
        default: jump_out(f, g, target); return;
        }
    }
    // Each line's text: the one for 1, or the one for any other value.
    static constexpr uint32_t copy_sites[4] = {0x430AD0, 0x430B06, 0x430B3C, 0x430B72};
    for (uint32_t line = 0; line < 4; ++line) {
        g.eax = g.ebp - TEXT_BUFFERS + TEXT_BUFFER_SIZE * line;
        g.edx = OPTIONS_LINE_TEXTS[line][read_u32(option_of_line(line)) == 1 ? 0 : 1];
        if (call_direct(f, ReturnVa::at(copy_sites[line]), crt_strcpy)) return;
    }
    static constexpr uint32_t print_sites[4] = {0x430BDB, 0x430C2A, 0x430C79, 0x430CC8};
    for (uint32_t line = 0; line < 4; ++line) {
        guest_push32(g.ebp - TEXT_BUFFERS + TEXT_BUFFER_SIZE * line);
        guest_push32(read_u32(g.ebp - DIM_FLAGS + 4 * line));
        guest_push32(0);
        guest_push32(scaled(ROW_TOP + ROW_PITCH * line, ui_scale_y.get()));
        guest_push32(scaled(layout_width.get() / 2 - COLUMN_LEFT_OF_CENTRE, ui_scale_x.get()) +
                     scaled(COLUMN_OFFSET, ui_scale_x.get()));
        if (call_direct(f, ReturnVa::at(print_sites[line]), print_text)) return;
        g.esp += 20;
    }
    leave(f, g);
}
LIFTED_FUNCTION(0x430A45, sub_00430A45);

// 0x4314EC select_layout_variant: the layout's number 0..5 from the layout
// size and the scale; an unknown layout leaves it. Preserves every register
// but eax.
void sub_004314EC() {
    LiftedFrame f = lifted_enter(0x4314EC);
    GuestContext& g = guest();
    if (stack_check(f, 0x34)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= VARIANT_LOCALS;
    const uint32_t width = layout_width.get();
    if (width == 640) {
        const uint32_t height = layout_height.get();
        if (height == 400) {
            const uint32_t sx = ui_scale_x.get();
            if (sx == 2) layout_variant.set(ui_scale_y.get() == 1 ? 1 : 0);
            else if (sx == 1) layout_variant.set(3);
        } else if (height == 480) {
            layout_variant.set(4);
        }
    } else if (width == 800) {
        if (layout_height.get() == 600) {
            const uint32_t sx = ui_scale_x.get();
            if (sx == 2) layout_variant.set(2);
            else if (sx == 1) layout_variant.set(5);
        }
    }
    leave(f, g);
}
LIFTED_FUNCTION(0x4314EC, sub_004314EC);

// 0x430CD3 options_page_input: eax = the address of the showing screen's
// sub-screen variable. Up and Down move the highlight, Return or Space
// toggles its option, Escape writes 0 through eax's address. Preserves every
// register but eax.
void sub_00430CD3() {
    LiftedFrame f = lifted_enter(0x430CD3);
    GuestContext& g = guest();
    if (stack_check(f, 0x50)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= INPUT_LOCALS;
    write_u32(g.ebp - SUBSCREEN_ADDRESS, g.eax);
    if (just_pressed(CONTROL_UP)) {
        options_item.set(options_item.get() - 1);
        if (static_cast<int32_t>(options_item.get()) < 0) options_item.set(0);
        if (choose_sound(f, g, UP_SOUND, 0x430D2A)) return;
    }
    if (just_pressed(CONTROL_DOWN)) {
        options_item.set(options_item.get() + 1);
        if (static_cast<int32_t>(options_item.get()) > 3) options_item.set(3);
        if (choose_sound(f, g, DOWN_SOUND, 0x430D71)) return;
    }
    if (just_pressed(return_key_word.va) || just_pressed(CONTROL_SPACE)) {
        jump_fragment(f, 0x430DB1);
        return;
    }
    escape_and_return(f, g);
}
LIFTED_FUNCTION(0x430CD3, sub_00430CD3);

// 0x430DB1 options_page_confirm: toggles the highlighted line's option, then
// the Escape step. Lines 0 and 3 restart the world's fade so the scene is
// set up again; line 2 sets the master volume.
void sub_00430DB1() {
    LiftedFrame f = lifted_enter_fragment(0x430DB1);
    GuestContext& g = guest();
    write_u32(g.ebp - TOGGLE_ITEM, options_item.get());
    f.cmp(read_u32(g.ebp - TOGGLE_ITEM), 3);
    if (!f.cond(COND_A)) {
        const uint32_t target = read_u32(OPTIONS_TOGGLE_TABLE + 4 * read_u32(g.ebp - TOGGLE_ITEM));
        switch (target) {
        case TOGGLE_GROUND_KIND:
            flip_low_bit(shadows_option.va);
            fade_level.set(OPTIONS_TOGGLE_FADE);
            break;
        case TOGGLE_NEAR_TEST: flip_low_bit(proximity_stance_off.va); break;
        case TOGGLE_VOLUME:
            flip_low_bit(volume_option.va);
            if (volume_option.get() == 1) {
                g.eax = VOLUME_ON;
                if (call_direct(f, 0x430E01, set_master_volume)) return;
            } else {
                g.eax = VOLUME_OFF;
                if (call_direct(f, 0x430E0D, set_master_volume)) return;
            }
            break;
        case TOGGLE_LETTERBOX:
            flip_low_bit(letterbox_view.va);
            fade_level.set(OPTIONS_TOGGLE_FADE);
            break;
        default: jump_out(f, g, target); return;
        }
    }
    escape_and_return(f, g);
}
LIFTED_FUNCTION(0x430DB1, sub_00430DB1);
