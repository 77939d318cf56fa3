// The end of a frame (flip_page) and the game's six display modes: the
// screen size, and the 3D view on it, full or letterboxed as a band three
// quarters of the screen high.
#include "game/app/app_globals.h"
#include "game/engine3d/engine3d.h"
#include "game/world/world.h"

namespace {
inline constexpr uint32_t SIZE_FORMAT = 0x4C3DFE;
inline constexpr uint32_t KEEP_MODE = 0xFFFFFFFF;
inline constexpr uint8_t REQUEST_VIDEO_MODE = 0x16;

// set_display_mode's frame, below ebp.
inline constexpr uint32_t LOCAL_WIDTH = 4;
inline constexpr uint32_t LOCAL_HEIGHT = 8;
inline constexpr uint32_t LOCAL_ASKED_MODE = 12;  // display_mode before the call
inline constexpr uint32_t LOCAL_TRIES = 16;
inline constexpr uint32_t LOCAL_TEXT = 0x48;  // 52 bytes
inline constexpr uint32_t MODE_LOCALS = 0x48;

uint32_t mode_entry(uint32_t mode) { return DISPLAY_MODE_TABLE + 8 * mode; }
}  // namespace

// 0x4158E2 flip_page: the finished surface becomes last_finished_target and
// is presented. Preserves every register.
void sub_004158E2() {
    LiftedFrame f = lifted_enter(0x4158E2);
    if (stack_check(f, 0x24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    last_finished_target.set(current_draw_target.get());
    if (call_direct(f, 0x415903, present_page)) return;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4158E2, sub_004158E2);

// 0x41592C set_display_mode: eax = mode 0..5, or -1 for the one in use.
// Nothing happens while an in-game movie runs. The video output is asked for
// the mode and, while it refuses, for the next one in cyclic order; the
// screen size, the view (letterboxed while letterbox_view is set), the clip
// distances and the size message follow the accepted one. Another index is
// taken as mode 0; when all six are refused display_mode is put back and
// nothing else changes. Preserves every register.
void sub_0041592C() {
    LiftedFrame f = lifted_enter(0x41592C);
    GuestContext& g = guest();
    if (stack_check(f, 0x6C)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= MODE_LOCALS;
    f.cmp(movie_wait.get(), 1);
    if (f.cond(COND_E)) goto done;

    write_u32(g.ebp - LOCAL_ASKED_MODE, display_mode.get());
    if (g.eax != KEEP_MODE) display_mode.set(g.eax);
    if (display_mode.get() >= DISPLAY_MODES) display_mode.set(0);

    for (write_u32(g.ebp - LOCAL_TRIES, 0);;) {
        write_u32(g.ebp - LOCAL_WIDTH, read_u32(mode_entry(display_mode.get())));
        write_u32(g.ebp - LOCAL_HEIGHT, read_u32(mode_entry(display_mode.get()) + 4));
        g.eax = REQUEST_VIDEO_MODE;
        g.edx = read_u32(g.ebp - LOCAL_WIDTH);
        g.ebx = read_u32(g.ebp - LOCAL_HEIGHT);
        if (call_direct(f, 0x415981, system_request)) return;
        f.test(g.eax, g.eax);
        if (!f.cond(COND_E)) break;
        display_mode.set(display_mode.get() + 1);
        if (static_cast<int32_t>(display_mode.get()) >= static_cast<int32_t>(DISPLAY_MODES)) display_mode.set(0);
        write_u32(g.ebp - LOCAL_TRIES, read_u32(g.ebp - LOCAL_TRIES) + 1);
        if (read_u32(g.ebp - LOCAL_TRIES) == DISPLAY_MODES) {
            display_mode.set(read_u32(g.ebp - LOCAL_ASKED_MODE));
            goto done;
        }
    }

    screen_width.set(read_u32(g.ebp - LOCAL_WIDTH));
    screen_height.set(read_u32(g.ebp - LOCAL_HEIGHT));
    g.eax = read_u32(g.ebp - LOCAL_WIDTH);
    g.edx = read_u32(g.ebp - LOCAL_HEIGHT);
    if (call_direct(f, 0x4159C5, set_viewport_size)) return;
    g.eax = read_u32(g.ebp - LOCAL_WIDTH);
    g.ebx = 0;
    if (letterbox_view.get() == 0) {
        g.edx = read_u32(g.ebp - LOCAL_HEIGHT);
        g.ecx = 0;
    } else {
        // cdq; idiv: the band starts 1/8 down and is 3/4 high, 3 x height
        // taken modulo 2^32 first.
        const uint32_t height = screen_height.get();
        g.ecx = divide_i64_by_i32(static_cast<int32_t>(height) < 0 ? 0xFFFFFFFFu : 0, height, 8).quotient;
        const uint32_t three = 3u * height;
        g.edx = divide_i64_by_i32(static_cast<int32_t>(three) < 0 ? 0xFFFFFFFFu : 0, three, 4).quotient;
    }
    guest_push32(GAME_VIEW_ANGLE);
    if (call_direct(f, 0x415A2D, set_field_of_view)) return;
    g.eax = location_far_distance.get();
    if (call_direct(f, 0x415A37, set_far_distance)) return;
    g.eax = GAME_VIEW_NEAR;
    if (call_direct(f, 0x415A41, set_near_distance)) return;
    last_slow_tick_clock.set(0);
    editor_active.set(0);
    guest_push32(screen_height.get());
    guest_push32(screen_width.get());
    guest_push32(SIZE_FORMAT);
    guest_push32(g.ebp - LOCAL_TEXT);
    if (call_direct(f, 0x415A7F, crt_sprintf)) return;
    g.esp += 16;
    g.eax = g.ebp - LOCAL_TEXT;
    guest_push32(F32_90);
    if (call_direct(f, 0x415A93, show_timed_message)) return;
done:
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41592C, sub_0041592C);
