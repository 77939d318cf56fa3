// The platform layer's entries that WinMain and the page flip call, until
// the platform layer itself is lifted.
#include "game/app/app_globals.h"

namespace {
inline constexpr GuestGlobal<uint32_t> video_use_gdi{0x633B18};
inline constexpr GuestGlobal<uint32_t> video_surface_width{0x633B1C};
inline constexpr GuestGlobal<uint32_t> video_surface_height{0x633B20};
}  // namespace

// 0x446019 platform_init: eax = instance, edx = show command; the GDI path,
// a 640 x 480 screen, the window and the video output; returns eax = 1, or
// 0 when the window or the video output cannot be made. Preserves ebx, ecx,
// esi, edi, ebp. PLACEHOLDER: sets the path and the sizes and answers 1;
// no window and no video output are made.
void sub_00446019() {
    LiftedFrame f = lifted_enter(0x446019);
    video_use_gdi.set(1);
    screen_width.set(640);
    screen_height.set(480);
    video_surface_width.set(640);
    video_surface_height.set(480);
    guest().eax = 1;
    lifted_return(f);
}
LIFTED_FUNCTION(0x446019, sub_00446019);

// 0x4460A9 platform_shutdown: releases the video objects. PLACEHOLDER:
// none were made.
void sub_004460A9() {
    LiftedFrame f = lifted_enter(0x4460A9);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4460A9, sub_004460A9);

// 0x44549B present_page: shows the finished frame in the game window.
// Preserves every register. PLACEHOLDER: there is no window to show it in.
void sub_0044549B() {
    LiftedFrame f = lifted_enter(0x44549B);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44549B, sub_0044549B);
