// The world part of an in-game frame and its timed messages.
#include "game/world/world.h"

// 0x4240BA world_frame: eax = any value; one world frame. Preserves ebx, ecx,
// edx, esi, edi, ebp. PLACEHOLDER: no world runs.
void sub_004240BA() {
    LiftedFrame f = lifted_enter(0x4240BA);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4240BA, sub_004240BA);

// 0x42407F show_timed_message: eax = text, one stack word = display time
// (f32), which it removes; the text is copied into timed_message_text
// (0x5E23F8) and the time kept (0x49DAA0). PLACEHOLDER: copies the text and
// keeps the time, which is all its callers rely on.
void sub_0042407F() {
    LiftedFrame f = lifted_enter(0x42407F);
    constexpr uint32_t TIMED_MESSAGE_TEXT = 0x5E23F8;
    constexpr GuestGlobal<uint32_t> timed_message_time{0x49DAA0};  // f32 bits
    GuestContext& g = guest();
    for (uint32_t i = 0;; ++i) {
        const uint8_t c = read_u8(g.eax + i);
        write_u8(TIMED_MESSAGE_TEXT + i, c);
        if (!c) break;
    }
    timed_message_time.set(read_u32(g.esp + 4));
    lifted_return(f, 4);
}
LIFTED_FUNCTION(0x42407F, sub_0042407F);
