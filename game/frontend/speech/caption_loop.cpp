// The caption presentation: the current speech entry over a frozen backdrop
// (the last page, the darkened band, the entry's picture), its captions
// fading in four to a page on timer steps, then a finished screen that
// replays or ends. A modal loop of its own on the message pump.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/draw2d/banks/sprite_banks.h"
#include "game/draw2d/draw2d.h"
#include "game/frontend/frontend.h"
#include "game/frontend/hud/hud.h"
#include "game/platform/platform.h"
#include "game/system/system_globals.h"
#include "game/world/player/player.h"

namespace {

// Keeps its working values in a guest stack frame addressed from ebp, because some callees are
// handed addresses inside it. The entry routine lays out all caption rows with running end steps,
// builds the backdrop once in a pool buffer, then loops: pump messages, advance the step, and run
// either the playing or the finished state. Each redraw starts by copying that buffer back. Both
// endings only raise caption_loop_done, and the top of the loop then does the clean-up. Helpers
// returning true mean the caller must return at once, without unwinding the frame itself.
static UnitState unit;

// The loop's frame, below ebp.
inline constexpr uint32_t L_BUFFER = 4, L_PICTURE = 8, L_PICTURE_LENGTH = 12, L_LINE = 16, L_STEP = 20,
                          L_LAST_STEP = 24, L_CHANGED = 28, L_FINISHED = 32, L_REDRAW = 36, L_CURRENT = 40,
                          L_PAGE = 44;
// Must cover the deepest slot, L_PAGE at ebp - 44, or that local would lie below esp and be
// overwritten by the next push.
inline constexpr uint32_t CAPTION_LOCALS = 44;
inline constexpr uint8_t REQUEST_READ_CLOCK = 0x11;
// Tested with a greater-than on a step count restarted at 0, so the timeout comes at step 51.
inline constexpr int32_t FINISHED_STEPS = 50;
// Serves both as the failed result of memory_bank_load and as a last step that equals no real
// step.
inline constexpr uint32_t NONE = 0xFFFFFFFFu;

uint32_t local(const GuestContext& g, uint32_t slot) { return read_u32(g.ebp - slot); }
int32_t local_i(const GuestContext& g, uint32_t slot) { return read_i32(g.ebp - slot); }
void set_local(const GuestContext& g, uint32_t slot, uint32_t v) { write_u32(g.ebp - slot, v); }

// Both bits are required, so a key that is held without its changed bit does not count as a press.
bool pressed(uint32_t control) { return (read_u8(control) & (CONTROL_HELD | CONTROL_CHANGED)) == (CONTROL_HELD | CONTROL_CHANGED); }

// Two bytes a pixel with no padding between rows; the backdrop buffer and every copy use this same
// size.
uint32_t screen_bytes() { return screen_width.get() * screen_height.get() * 2; }

// The frame off and the registers back.
void leave(LiftedFrame& f, GuestContext& g) {
    // Drops the locals and whatever is still pushed, leaving esp on the saved registers. Nothing
    // is released here, so the buffer, picture and input mode have to be dealt with first.
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}

// lock; memcpy; unlock.
bool copy_screen(LiftedFrame& f, uint32_t site, uint32_t to, uint32_t from, uint32_t copy_site) {
    if (call_direct(f, ReturnVa::at(site), lock_draw_target)) return true;
    crt_call(f, ReturnVa::at(copy_site), crt_memcpy, to, from, screen_bytes());
    // The unlock's return site is always 5 past the copy's: 0x436E84 gives 0x436E89.
    return call_direct(f, ReturnVa::at(copy_site + 5), unlock_draw_target);
}

// The row's f32 coordinate, chopped back to an integer.
bool chopped(LiftedFrame& f, uint32_t site, uint32_t va, uint32_t& out) {
    // The value goes through the FPU stack: loaded here, chopped by the guest routine, then popped
    // by fistp32. place_row stores whole numbers, so 110.0 comes back as 110.
    fpu_load(static_cast<double>(read_f32(va)));
    if (call_direct(f, ReturnVa::at(site), float_to_int_chop)) return true;
    out = static_cast<uint32_t>(fistp32(unit, site));
    return false;
}

// print_text_variant1(x, y, font 0, shade, caption_text_format, text) of
// row i; the calls' sites from site on.
bool print_row(LiftedFrame& f, GuestContext& g, uint32_t site) {
    const uint32_t row = caption_row(g.esi);
    uint32_t x = 0, y = 0;
    if (chopped(f, site, row + ROW_X, x) || chopped(f, site + 0x0B, row + ROW_Y, y)) return true;
    // Arguments go on in reverse, so x ends on top of the stack. The callee leaves all six there,
    // hence the 24 bytes dropped after the call.
    guest_push32(read_u32(row + ROW_TEXT));
    guest_push32(CAPTION_TEXT_FORMAT);
    guest_push32(read_u32(row + ROW_SHADE));
    guest_push32(0);
    guest_push32(y);
    guest_push32(x);
    if (call_direct(f, ReturnVa::at(site + 0x24), print_text_variant1)) return true;
    g.esp += 24;
    return false;
}

// The page's rows (rows from 64 on hold no caption); shown_only skips the
// rows not shown yet.
bool print_page(LiftedFrame& f, GuestContext& g, uint32_t site, bool shown_only) {
    const uint32_t page = local(g, L_PAGE);
    // The row bound matters once the last row has ended: the page is then 64 and no row is
    // printed, where the first test alone would read past the table.
    for (g.esi = page; g.esi < page + 4 && g.esi < CAPTION_ROW_COUNT; ++g.esi) {
        if (shown_only && read_i32(caption_row(g.esi) + ROW_SHADE) == SHADE_HIDDEN) continue;
        if (print_row(f, g, site)) return true;
    }
    return false;
}

// Step 0 against a last step of NONE counts as a change, so the next pass draws even without a
// tick. L_CURRENT and L_PAGE are left alone, which lets the finished screen show the page the
// speech ended on.
void restart_steps(const GuestContext& g) {
    set_local(g, L_STEP, 0);
    set_local(g, L_LAST_STEP, NONE);
    set_local(g, L_CHANGED, 0);
    set_local(g, L_REDRAW, 1);
}

// A new step of the speech: backdrop, the shown rows, the current caption's
// fade or its end, the finish test, the present.
bool playing_step(LiftedFrame& f, GuestContext& g) {
    // Restoring the whole backdrop wipes the previous step's text; otherwise the captions would be
    // printed over their older shades.
    if (copy_screen(f, 0x436EF6, current_draw_target.get(), local(g, L_BUFFER), 0x436F0A)) return true;
    if (print_page(f, g, 0x436F30, true)) return true;
    const uint32_t c = local(g, L_CURRENT);
    if (c < CAPTION_ROW_COUNT) {
        const uint32_t row = caption_row(c);
        // The rows were printed above, so a shade set here shows one step later. With an end step
        // of 30 for row 0, step 30 only moves on to row 1, step 31 takes its shade from 20 to 10,
        // and step 32 prints it for the first time.
        if (local_i(g, L_STEP) < read_i32(row + ROW_END_STEP)) {
            // Halving runs 20, 10, 5, 2, 1 and is then held at SHADE_FULL, as the next division
            // would give 0.
            const int32_t shade = idiv32(read_i32(row + ROW_SHADE), 2);
            write_i32(row + ROW_SHADE, shade < SHADE_FULL ? SHADE_FULL : shade);
        } else {
            // A caption too short to finish its fade still stays on the page at full shade.
            write_i32(row + ROW_SHADE, SHADE_FULL);
            set_local(g, L_CURRENT, c + 1);
            // Rounds down to a multiple of 4: after caption 2 the page stays 0, after caption 3 it
            // becomes 4 and the four old rows disappear together.
            set_local(g, L_PAGE, static_cast<uint32_t>(idiv32(static_cast<int32_t>(c + 1), 4) * 4));
        }
    }
    if (call_direct(f, 0x436FB2, speech_duration)) return true;
    // Restarting the steps here makes the finished screen's timeout count from zero rather than
    // from the length of the speech.
    if (g.eax <= local(g, L_STEP)) {
        set_local(g, L_FINISHED, 1);
        restart_steps(g);
    }
    return call_direct(f, 0x436FE1, flip_page);
}

// The finished screen, drawn once: backdrop, prompt and its sprite, the
// page's rows.
bool finished_screen(LiftedFrame& f, GuestContext& g) {
    const int32_t dx = static_cast<int32_t>(ui_scale_x.get()), dy = static_cast<int32_t>(ui_scale_y.get());
    const int32_t width = static_cast<int32_t>(layout_width.get());
    if (copy_screen(f, 0x43707A, current_draw_target.get(), local(g, L_BUFFER), 0x43708E)) return true;
    guest_push32(CAPTION_LABEL);
    guest_push32(SHADE_FULL);
    guest_push32(0);
    // At scale 1 and a layout width of 640 the label lands at x 535, y 181, and the sprite below
    // at x 600, y 165.
    guest_push32(static_cast<uint32_t>(idiv32(185, dy) - idiv32(4, dy)));
    guest_push32(static_cast<uint32_t>(idiv32(width - 105, dx)));
    if (call_direct(f, ReturnVa::at(0x4370D8), print_text_variant1)) return true;
    g.esp += 20;
    guest_push32(static_cast<uint32_t>(idiv32(185, dy) - idiv32(20, dy)));
    g.eax = read_u32(CAPTION_PROMPT_SPRITE);
    g.edx = read_u32(CAPTION_PROMPT_SPRITE + 4);
    g.ebx = 0;
    g.ecx = static_cast<uint32_t>(idiv32(width - 40, dx));
    if (call_direct(f, ReturnVa::at(0x437121), draw_ui_sprite_mode0)) return true;
    if (print_page(f, g, 0x437130, false)) return true;
    if (call_direct(f, ReturnVa::at(0x437190), flip_page)) return true;
    // Cleared only after the flip, so later passes leave the screen as it is until restart_steps
    // asks for a drawing again.
    set_local(g, L_REDRAW, 0);
    return false;
}

// Caption rows' x and y: x = 150 / dx, y = (i mod 4) x line + 90 / dy.
void place_row(const GuestContext& g, uint32_t i) {
    const int32_t dx = static_cast<int32_t>(ui_scale_x.get()), dy = static_cast<int32_t>(ui_scale_y.get());
    write_f32(caption_row(i) + ROW_X, static_cast<float>(idiv32(150, dx)));
    // With a vertical scale of 1 the line is 20, so row 5 is second on its page at y = 20 + 90 =
    // 110.
    write_f32(caption_row(i) + ROW_Y,
              static_cast<float>(static_cast<int32_t>(i % 4) * local_i(g, L_LINE) + idiv32(90, dy)));
}

}  // namespace

// 0x436AB6 draw_caption: presents the current speech entry until the player
// ends it (Escape or Ctrl; Space or Alt replays the finished screen) or the
// finished screen times out; at once when the pool has no room for the
// backdrop or the picture. A closing window sets quit_request and returns
// without clean-up. Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_00436AB6_body() {
    LiftedFrame f = lifted_enter(0x436AB6);
    GuestContext& g = guest();
    if (stack_check(f, CAPTION_LOCALS + 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    // Taken after the register push, so that leave can find the saved registers just by setting
    // esp back to ebp.
    g.ebp = g.esp;
    g.esp -= CAPTION_LOCALS;
    set_local(g, L_BUFFER, crt_call(f, ReturnVa::at(0x436AE2), pool_alloc, application_pool.get(), screen_bytes()));
    // Nothing else has been changed yet, so there is only the frame to undo.
    if (local(g, L_BUFFER) == 0) return leave(f, g);
    set_local(g, L_LINE, static_cast<uint32_t>(idiv32(20, static_cast<int32_t>(ui_scale_y.get()))));
    if (call_direct(f, 0x436B05, update_ui_scale)) return;
    if (call_direct(f, 0x436B0A, enter_front_end_input)) return;
    if (call_direct(f, 0x436B0F, save_control_mode)) return;
    g.eax = (g.eax & 0xFFFFFF00u) | CAPTION_CONTROL_MODE;
    if (call_direct(f, 0x436B16, set_control_mode)) return;
    // Zero stands for no picture, and later tests of this slot decide whether to draw and free the
    // bank.
    set_local(g, L_PICTURE, 0);
    g.eax = g.ebp - L_PICTURE;
    g.edx = g.ebp - L_PICTURE_LENGTH;
    if (call_direct(f, 0x436B2A, speech_extra_data)) return;
    if (local(g, L_PICTURE) != 0) {
        g.eax = local(g, L_PICTURE);
        g.edx = local(g, L_PICTURE_LENGTH);
        if (call_direct(f, 0x436B41, memory_bank_load)) return;
        // The load failed, so there is no bank to free; the buffer, control mode and input state
        // are undone in turn.
        if (g.eax == NONE) {
            crt_call(f, ReturnVa::at(0x436B57), pool_release, application_pool.get(), local(g, L_BUFFER));
            if (call_direct(f, 0x436B5C, restore_control_mode)) return;
            if (call_direct(f, 0x436B61, leave_front_end_input)) return;
            return leave(f, g);
        }
    }
    // Every row gets defaults first. A row without a caption ends with the whole speech, so
    // L_CURRENT does not run on through the empty rows.
    for (g.esi = 0; g.esi < CAPTION_ROW_COUNT; ++g.esi) {
        place_row(g, g.esi);
        if (call_direct(f, 0x436BC0, speech_duration)) return;
        const uint32_t row = caption_row(g.esi);
        write_u32(row + ROW_END_STEP, g.eax);
        write_u32(row + ROW_RESERVED, 0);
        write_i32(row + ROW_SHADE, SHADE_HIDDEN);
        write_u32(row + ROW_TEXT, 0);
    }
    if (call_direct(f, 0x436BF0, caption_count)) return;
    if (g.eax != 0) {
        g.eax = 0;
        if (call_direct(f, 0x436C01, caption_duration)) return;
        write_u32(caption_row(0) + ROW_END_STEP, g.eax);
        write_u32(caption_row(0) + ROW_RESERVED, 0);
        // The first caption skips the fade and is visible from the first step.
        write_i32(caption_row(0) + ROW_SHADE, SHADE_FULL);
        g.eax = 0;
        if (call_direct(f, 0x436C24, caption_text)) return;
        write_u32(caption_row(0) + ROW_TEXT, g.eax);
        place_row(g, 0);
        for (g.esi = 1;; ++g.esi) {
            if (call_direct(f, 0x436C6A, caption_count)) return;
            // Captions beyond the 64 rows are dropped, since writing them would run past the
            // table.
            if (g.esi >= g.eax || g.esi >= CAPTION_ROW_COUNT) break;
            const uint32_t row = caption_row(g.esi);
            g.eax = g.esi;
            if (call_direct(f, 0x436C85, caption_duration)) return;
            // Durations are summed into end steps: 30 and then 20 give ends of 30 and 50. Rows
            // must therefore be filled in ascending order.
            write_u32(row + ROW_END_STEP, read_u32(row - CAPTION_ROW_SIZE + ROW_END_STEP) + g.eax);
            write_u32(row + ROW_RESERVED, 0);
            write_i32(row + ROW_SHADE, SHADE_HIDDEN);
            g.eax = g.esi;
            if (call_direct(f, 0x436CB4, caption_text)) return;
            write_u32(row + ROW_TEXT, g.eax);
            place_row(g, g.esi);
        }
    }
    caption_loop_done.set(0);
    // The order matters: last page, darkened band, picture, then the snapshot into L_BUFFER.
    // Darkening once before the snapshot keeps the band from getting darker with each redraw.
    if (copy_screen(f, 0x436DEA, current_draw_target.get(), last_finished_target.get(), 0x436E00)) return;
    if (call_direct(f, 0x436E0A, darken_caption_band)) return;
    if (local(g, L_PICTURE) != 0) {
        g.eax = static_cast<uint32_t>(idiv32(16, static_cast<int32_t>(ui_scale_x.get())));
        g.edx = static_cast<uint32_t>(idiv32(64, static_cast<int32_t>(ui_scale_y.get())));
        if (call_direct(f, 0x436E3D, draw_memory_bank_image)) return;
    }
    // The backdrop's copy returns to 0x436E84, where the GPU path knows it.
    if (copy_screen(f, 0x436E5A, local(g, L_BUFFER), current_draw_target.get(), 0x436E84)) return;
    if (call_direct(f, 0x436E8E, start_speech)) return;
    set_local(g, L_STEP, 0);
    set_local(g, L_LAST_STEP, NONE);
    set_local(g, L_CHANGED, 0);
    set_local(g, L_FINISHED, 0);
    set_local(g, L_REDRAW, 1);
    set_local(g, L_CURRENT, 0);
    set_local(g, L_PAGE, 0);
    for (;;) {
        if (caption_loop_done.get() != 0) {
            // The control mode is not restored here because both places that raise
            // caption_loop_done have already done it.
            if (local(g, L_PICTURE) != 0 && call_direct(f, 0x436E9F, memory_bank_free)) return;
            crt_call(f, ReturnVa::at(0x436EB0), pool_release, application_pool.get(), local(g, L_BUFFER));
            if (call_direct(f, 0x436EB5, leave_front_end_input)) return;
            caption_loop_done.set(0);
            return leave(f, g);
        }
        if (call_direct(f, 0x436EC4, pump_messages)) return;
        // Only the low byte of eax carries the answer, and zero means the window is closing.
        if ((g.eax & 0xFF) == 0) {
            quit_request.set(1);
            return leave(f, g);
        }
        g.eax = (g.eax & 0xFFFFFF00u) | REQUEST_READ_CLOCK;
        g.edx = 0;
        g.ebx = 0;
        if (call_direct(f, 0x436EDD, system_request)) return;
        last_frame_clock.set(g.eax);
        slow_tick.set(0);
        // The signed difference survives a clock wrap: from 0xFFFFFFF0 to 0x20 is 48, which is
        // over 40.
        if (static_cast<int32_t>(g.eax - front_end_tick_clock.get()) > 40) {
            front_end_tick_clock.set(g.eax);
            slow_tick.set(1);
        }
        if (front_end_tick.get() != 0) set_local(g, L_STEP, local(g, L_STEP) + 1);
        if (local(g, L_STEP) == local(g, L_LAST_STEP)) {
            set_local(g, L_CHANGED, 0);
        } else {
            set_local(g, L_LAST_STEP, local(g, L_STEP));
            set_local(g, L_CHANGED, 1);
        }
        if (local(g, L_FINISHED) == 0) {
            if (local(g, L_CHANGED) != 0 && playing_step(f, g)) return;
            if (pressed(CONTROL_ESCAPE) || pressed(CONTROL_CTRL)) {
                if (call_direct(f, 0x43702A, restore_control_mode)) return;
                caption_loop_done.set(1);
                set_local(g, L_FINISHED, 0);
                restart_steps(g);
                if (call_direct(f, 0x437055, stop_speech)) return;
            }
            // Even if the speech has just finished, the finished screen waits for the next pass,
            // after messages and the clock have been handled again.
            continue;
        }
        if (local(g, L_REDRAW) != 0 && finished_screen(f, g)) return;
        if (pressed(CONTROL_SPACE) || pressed(CONTROL_ALT)) {
            set_local(g, L_FINISHED, 0);
            restart_steps(g);
            set_local(g, L_CURRENT, 0);
            set_local(g, L_PAGE, 0);
            // The first showing left its rows at full shade, so they are hidden again to repeat
            // the fade. End steps and texts are still valid and are kept.
            write_i32(caption_row(0) + ROW_SHADE, SHADE_FULL);
            for (uint32_t i = 1; i < CAPTION_ROW_COUNT; ++i) write_i32(caption_row(i) + ROW_SHADE, SHADE_HIDDEN);
            if (call_direct(f, 0x437214, start_speech)) return;
        } else if (pressed(CONTROL_ESCAPE) || pressed(CONTROL_CTRL) || local_i(g, L_STEP) > FINISHED_STEPS) {
            if (call_direct(f, 0x437250, stop_speech)) return;
            if (call_direct(f, 0x437255, restore_control_mode)) return;
            caption_loop_done.set(1);
        }
    }
}
LIFTED_REPLACEABLE(0x436AB6, sub_00436AB6_body);
