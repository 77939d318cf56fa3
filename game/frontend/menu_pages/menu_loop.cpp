// The in-game menu's modal loop: the dimmed last frame as background, one
// pump pass, clock read and input pass per turn, a redraw on each timer
// tick, and the dim-out and close.
#include "game/app/app_globals.h"
#include "game/draw2d/draw2d.h"
#include "game/draw2d/banks/sprite_banks.h"
#include "game/frontend/frontend.h"
#include "game/frontend/menu_pages/menu_pages.h"
#include "game/frontend/hud/hud.h"
#include "game/frontend/menu/menu.h"
#include "game/frontend/title/title.h"
#include "game/system/system_globals.h"
#include "game/world/player/player.h"

namespace {
inline constexpr uint32_t LOCAL_COUNTER = 4, LOCALS = 8;
inline constexpr uint32_t REQUEST_READ_CLOCK = 0x11, SLOW_TICK_TICKS = 40;

uint32_t counter() { return read_u32(guest().ebp - LOCAL_COUNTER); }
void set_counter(uint32_t v) { write_u32(guest().ebp - LOCAL_COUNTER, v); }

[[nodiscard]] bool dim_and_flip(LiftedFrame& f, ReturnVa dim_site, ReturnVa flip_site) {
    guest().eax = counter();
    if (call_direct(f, dim_site, dim_background_buffer)) return true;
    return call_direct(f, flip_site, flip_page);
}

// One sprite of a layout table: bank, index, row 0, at its {x, y}.
[[nodiscard]] bool layout_sprite(LiftedFrame& f, ReturnVa site, uint32_t banks, uint32_t indexes, uint32_t pos,
                                 uint32_t i) {
    GuestContext& g = guest();
    guest_push32(read_u32(pos + 8 * i + 4));
    g.eax = read_u32(banks + 4 * i);
    g.edx = read_u32(indexes + 4 * i);
    g.ebx = 0;
    g.ecx = read_u32(pos + 8 * i);
    return call_direct(f, site, draw_ui_sprite);
}

void leave(LiftedFrame& f) {
    GuestContext& g = guest();
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
}  // namespace

// 0x4337C0 run_menu: the menu until its close request; no buffer in the
// pool: nothing. A zero pump result sets quit_request and returns at once
// (buffer and input handler left as they are). A plate whose sprite was not
// found is skipped, as a backdrop sprite is (bank -1 would index before the
// bank table). Keeps every register but eax.
void sub_004337C0() {
    LiftedFrame f = lifted_enter(0x4337C0);
    GuestContext& g = guest();
    if (stack_check(f, 40)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= LOCALS;
    if (call_direct(f, 0x4337D5, alloc_background_buffer)) return;
    if (g.eax == 0) {
        leave(f);
        return;
    }
    if (call_direct(f, 0x4337E3, update_ui_scale)) return;
    if (call_direct(f, 0x4337E8, setup_menu_pages)) return;
    if (call_direct(f, 0x4337ED, prepare_equip_page)) return;
    if (call_direct(f, 0x4337F2, prepare_items_page)) return;
    if (call_direct(f, 0x4337F7, save_last_frame_to_background)) return;
    for (set_counter(0); static_cast<int32_t>(counter()) < 3; set_counter(counter() + 1))
        if (dim_and_flip(f, 0x433812, 0x433817)) return;
    g.eax = 3;
    if (call_direct(f, 0x43382B, dim_background_buffer)) return;
    for (set_counter(0); static_cast<int32_t>(counter()) < 2; set_counter(counter() + 1)) {
        if (read_u32(MENU_CAPTION_SPRITE_BANK + 4 * counter()) == 0xFFFFFFFFu) continue;
        if (layout_sprite(f, 0x43386A, MENU_CAPTION_SPRITE_BANK, MENU_CAPTION_SPRITE_INDEX, MENU_CAPTION_POS,
                          counter()))
            return;
    }
    for (set_counter(0); static_cast<int32_t>(counter()) < 4; set_counter(counter() + 1)) {
        if (read_u32(MENU_BACKDROP_SPRITE_BANK + 4 * counter()) == 0xFFFFFFFFu) continue;
        if (layout_sprite(f, 0x4338C0, MENU_BACKDROP_SPRITE_BANK, MENU_BACKDROP_SPRITE_INDEX, MENU_BACKDROP_POS,
                          counter()))
            return;
    }
    if (call_direct(f, 0x4338D5, save_target_to_background)) return;

    while (menu_close_request.get() == 0) {
        if (call_direct(f, 0x4338EC, pump_messages)) return;
        if ((g.eax & 0xFF) == 0) {
            quit_request.set(1);
            leave(f);
            return;
        }
        g.eax = REQUEST_READ_CLOCK;
        g.edx = 0;
        g.ebx = 0;
        if (call_direct(f, 0x433907, system_request)) return;
        last_frame_clock.set(g.eax);
        slow_tick.set(0);
        if (static_cast<int32_t>(last_frame_clock.get() - menu_tick_clock.get()) > static_cast<int32_t>(SLOW_TICK_TICKS)) {
            menu_tick_clock.set(last_frame_clock.get());
            slow_tick.set(1);
        }
        if (call_direct(f, 0x433945, menu_input)) return;
        if (front_end_tick.get() != 0) {
            if (call_direct(f, 0x433955, restore_background)) return;
            if (call_direct(f, 0x43395A, draw_menu_page)) return;
            if (call_direct(f, 0x43395F, flip_page)) return;
        }
    }

    for (set_counter(2); static_cast<int32_t>(counter()) >= 0; set_counter(counter() - 1))
        if (dim_and_flip(f, 0x433978, 0x43397D)) return;
    if (call_direct(f, 0x433996, free_background_buffer)) return;
    if (call_direct(f, 0x43399B, finish_menu)) return;
    if (display_mode_changed.get() == 1) {
        g.eax = 5 - layout_variant.get();
        if (call_direct(f, 0x4339B7, set_display_mode)) return;
    }
    display_mode_changed.set(0);
    leave(f);
}
LIFTED_FUNCTION(0x4337C0, sub_004337C0);

