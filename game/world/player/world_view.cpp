// The drawing end of the world frame: collisions, the 3D frame, the
// letterbox bars and the timed message over them.
#include <bit>

#include "game/crt/x87.h"
#include "game/frontend/frontend.h"
#include "game/platform/platform.h"
#include "game/render/render.h"
#include "game/world/world.h"

namespace {
inline constexpr uint32_t L_BAR = 0x04;
inline constexpr uint32_t MESSAGE_FONT = 0;

int32_t signed_quotient(uint32_t n, int32_t d) {
    return static_cast<int32_t>(divide_i64_by_i32(static_cast<int32_t>(n) < 0 ? 0xFFFFFFFFu : 0, n, d).quotient);
}

[[nodiscard]] bool clear_bars(LiftedFrame& f, GuestContext& g) {
    g.eax = current_draw_target.get();
    g.edx = 0;
    g.ebx = screen_width.get() * read_u32(g.ebp - L_BAR) * 2;
    if (call_direct(f, 0x423FAC, crt_memset)) return true;
    const uint32_t bar = read_u32(g.ebp - L_BAR);
    g.eax = current_draw_target.get() + (screen_height.get() - bar) * screen_width.get() * 2;
    g.edx = 0;
    g.ebx = screen_width.get() * bar * 2;
    return call_direct(f, 0x423FD2, crt_memset);
}

[[nodiscard]] bool view_pass(LiftedFrame& f, GuestContext& g) {
    write_i32(g.ebp - L_BAR, static_cast<int32_t>(screen_height.get()) >> 3);
    if (call_direct(f, 0x423F7A, resolve_object_collisions)) return true;
    if (call_direct(f, 0x423F7F, lock_draw_target)) return true;
    g.eax = current_draw_target.get();
    if (call_direct(f, 0x423F8A, render_frame)) return true;
    if (letterbox_view.get() != 0 && clear_bars(f, g)) return true;
    if (call_direct(f, 0x423FD7, draw_timed_message)) return true;
    return call_direct(f, 0x423FDC, unlock_draw_target);
}
}  // namespace

// 0x423F60 render_world_view: collisions, the frame into current_draw_target,
// the letterbox bars (h >> 3 rows each, taken once) and the timed message,
// inside one lock of the draw target. Preserves ebx, ecx, edx, esi, edi,
// ebp.
void sub_00423F60() {
    LiftedFrame f = lifted_enter(0x423F60);
    GuestContext& g = guest();
    if (stack_check(f, 28)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 4;
    if (view_pass(f, g)) return;
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x423F60, sub_00423F60);

// 0x423FF5 draw_timed_message: while its time is above 0.0, prints the
// message at the middle column a tenth down the screen and lowers the time
// by frame_delta, without a clamp. Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_00423FF5() {
    LiftedFrame f = lifted_enter(0x423FF5);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    if (!at_least_ordered(0.0, timed_message_time.get())) {
        guest_push32(MESSAGE_FONT);
        g.eax = TIMED_MESSAGE_TEXT;
        g.edx = static_cast<uint32_t>(signed_quotient(screen_width.get() * 320, 640));
        g.ebx = static_cast<uint32_t>(signed_quotient(screen_height.get() * 40, 400));
        if (call_direct(f, 0x42403A, print_plain_text)) return;
        timed_message_time.set(static_cast<float>(static_cast<double>(timed_message_time.get()) - frame_delta.get()));
    }
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x423FF5, sub_00423FF5);

// 0x42407F show_timed_message: eax = text, one stack word = the display time
// (f32 bits), which it removes. The text is copied, at most 79 characters and
// the zero: the buffer's 80 bytes are followed by the wave tables. Preserves
// ebx, ecx, edx, esi, edi, ebp.
void sub_0042407F() {
    LiftedFrame f = lifted_enter(0x42407F);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    const uint32_t text = g.eax;
    if (crt_host_strlen(text) < TIMED_MESSAGE_CAPACITY) {
        g.eax = TIMED_MESSAGE_TEXT;
        g.edx = text;
        if (call_direct(f, 0x42409C, crt_strcpy)) return;
    } else {
        for (uint32_t i = 0; i + 1 < TIMED_MESSAGE_CAPACITY; ++i) write_u8(TIMED_MESSAGE_TEXT + i, read_u8(text + i));
        write_u8(TIMED_MESSAGE_TEXT + TIMED_MESSAGE_CAPACITY - 1, 0);
        g.eax = TIMED_MESSAGE_TEXT;
    }
    timed_message_time.as<uint32_t>().set(read_u32(f.entry_esp + 4));
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f, 4);
}
LIFTED_FUNCTION(0x42407F, sub_0042407F);
