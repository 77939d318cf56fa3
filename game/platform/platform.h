// The game's platform layer: its instance marker, its one window and window
// procedure, and the video output (a 16-bit DIB section over GDI, the path
// in force, or DirectDraw's flipping surfaces). The globals here are shared
// with the game's drawing code and with the host (the mouse clamp reads the
// screen size, the GDI bridge registers the section as a guest surface).
//
// Everything here runs on the guest main thread; nothing is locked.
#pragma once

#include <cstdint>

#include "game/system/system_globals.h"
#include "runtime/kernel/guest_com.h"

// --- the shared video globals ----------------------------------------------
inline constexpr GuestGlobal<uint32_t> video_use_gdi{0x633B18};  // 0: DirectDraw
inline constexpr GuestGlobal<uint32_t> video_surface_width{0x633B1C};
inline constexpr GuestGlobal<uint32_t> video_surface_height{0x633B20};
inline constexpr GuestGlobal<uint32_t> screen_width{0x49D9FC};  // read by the host's mouse clamp
inline constexpr GuestGlobal<uint32_t> screen_height{0x49DA00};
inline constexpr GuestGlobal<uint32_t> current_draw_target{0x5E549C};
inline constexpr GuestGlobal<uint32_t> last_finished_target{0x5E548C};
inline constexpr GuestGlobal<uint32_t> movie_output_target{0x5E5494};
inline constexpr GuestGlobal<uint32_t> frame_bits{0x633AE0};
inline constexpr GuestGlobal<uint32_t> dib_dc{0x4A4528};
inline constexpr GuestGlobal<uint32_t> dib_bitmap{0x4A452C};
inline constexpr GuestGlobal<uint32_t> dib_old_bitmap{0x4A4530};
inline constexpr GuestGlobal<uint32_t> palette_format_flag{0x49DA18};  // 0 RGB565, 1 RGB555
inline constexpr GuestGlobal<uint32_t> pixel_format_flag{0x49DA1C};    // PixelFormatFlag
inline constexpr GuestGlobal<uint32_t> ddraw_object{0x4A4534};
inline constexpr GuestGlobal<uint32_t> ddraw2_object{0x4A4538};
inline constexpr GuestGlobal<uint32_t> primary_surface{0x4A453C};
inline constexpr GuestGlobal<uint32_t> back_surface{0x4A4540};

// --- dib_info: the BITMAPINFO of the section, with its three masks ----------
inline constexpr uint32_t DIB_INFO = 0x633AE4;
inline constexpr uint32_t BI_SIZE = 0;
inline constexpr uint32_t BI_WIDTH = 4;
inline constexpr uint32_t BI_HEIGHT = 8;  // minus the height: top-down
inline constexpr uint32_t BI_PLANES = 12;
inline constexpr uint32_t BI_BIT_COUNT = 14;
inline constexpr uint32_t BI_COMPRESSION = 16;
inline constexpr uint32_t BI_SIZE_IMAGE = 20;
inline constexpr uint32_t BI_X_PELS = 24;
inline constexpr uint32_t BI_Y_PELS = 28;
inline constexpr uint32_t BI_CLR_USED = 32;
inline constexpr uint32_t BI_CLR_IMPORTANT = 36;
inline constexpr uint32_t BI_RED_MASK = 40;
inline constexpr uint32_t BI_GREEN_MASK = 44;  // 0x7E0 makes the host register RGB565
inline constexpr uint32_t BI_BLUE_MASK = 48;
inline constexpr uint32_t BI_BITFIELDS = 3;

// --- DirectDraw: the mode table and the method positions ----------------------
inline constexpr uint32_t DDRAW_MODE_TABLE = 0x4A4544;  // 10 entries of 20 bytes
inline constexpr uint32_t DDRAW_MODE_COUNT = 10;
inline constexpr uint32_t MODE_SIZE = 20;
inline constexpr uint32_t MODE_AVAILABLE = 0;
inline constexpr uint32_t MODE_WIDTH = 4;
inline constexpr uint32_t MODE_HEIGHT = 8;
inline constexpr uint32_t MODE_BITS = 12;  // 16 RGB565, 15 RGB555
inline constexpr uint32_t MODE_REFRESH = 16;
inline constexpr uint32_t DDRAW_FRAME_BYTES = 640 * 480 * 2;

inline constexpr uint32_t DD_CREATE_SURFACE = 6;
inline constexpr uint32_t DD_ENUM_DISPLAY_MODES = 8;
inline constexpr uint32_t DD_GET_DISPLAY_MODE = 12;
inline constexpr uint32_t DD_SET_COOPERATIVE_LEVEL = 20;
inline constexpr uint32_t DD_SET_DISPLAY_MODE = 21;
inline constexpr uint32_t DDS_FLIP = 11;
inline constexpr uint32_t DDS_GET_ATTACHED_SURFACE = 12;
inline constexpr uint32_t DDS_LOCK = 25;
inline constexpr uint32_t DDS_RESTORE = 27;
inline constexpr uint32_t DDS_UNLOCK = 32;

// DDSURFACEDESC (108 bytes) and its DDPIXELFORMAT (32 bytes at +72).
inline constexpr uint32_t DDSD_BYTES = 108;
inline constexpr uint32_t DDSD_SIZE = 0;
inline constexpr uint32_t DDSD_FLAGS = 4;
inline constexpr uint32_t DDSD_HEIGHT = 8;
inline constexpr uint32_t DDSD_WIDTH = 12;
inline constexpr uint32_t DDSD_PITCH = 16;
inline constexpr uint32_t DDSD_BACK_BUFFER_COUNT = 20;
inline constexpr uint32_t DDSD_REFRESH_RATE = 24;
inline constexpr uint32_t DDSD_SURFACE = 36;
inline constexpr uint32_t DDSD_PIXEL_FORMAT = 72;
inline constexpr uint32_t DDSD_CAPS = 104;
inline constexpr uint32_t DDPF_BYTES = 32;
inline constexpr uint32_t DDPF_SIZE = 0;
inline constexpr uint32_t DDPF_FLAGS = 4;
inline constexpr uint32_t DDPF_BIT_COUNT = 12;
inline constexpr uint32_t DDPF_RED_MASK = 16;
inline constexpr uint32_t DDPF_GREEN_MASK = 20;
inline constexpr uint32_t DDPF_BLUE_MASK = 24;

// The COM method at `position` of the object's method table.

// --- the routines of this group (register calls unless stated) ---------------
GUEST_FUNCTION(sub_00446019, platform_init);  // eax instance, edx show command -> eax 1 ready, 0 failed
GUEST_FUNCTION(sub_00445FD2, create_instance_marker);  // -> eax the mapping handle
GUEST_FUNCTION(sub_00445FB1, platform_noop);
GUEST_FUNCTION(sub_004460A9, platform_shutdown);
GUEST_FUNCTION(sub_004460CF, create_game_window);  // eax instance, edx show command -> eax 1, 0
GUEST_FUNCTION(sub_0044627B, game_window_proc);  // stdcall hwnd, msg, wParam, lParam -> eax; ret 16
GUEST_FUNCTION(sub_00446388, game_window_on_create);  // eax hwnd, edx lParam -> eax 1
GUEST_FUNCTION(sub_004463BC, game_window_on_destroy);  // eax hwnd
GUEST_FUNCTION(sub_00445398, video_init);  // -> eax 1 ready, 0 failed
GUEST_FUNCTION(sub_004453EC, video_release);
GUEST_FUNCTION(sub_0044549B, present_page);
GUEST_FUNCTION(sub_004454D1, set_video_mode);  // eax width, edx height -> eax 1 set, 0 refused
GUEST_FUNCTION(sub_00445864, gdi_create_surface);  // -> eax
GUEST_FUNCTION(sub_00445C84, create_dib_section);  // eax width, edx height -> eax
GUEST_FUNCTION(sub_0044554B, gdi_set_mode);  // eax width, edx height -> eax
GUEST_FUNCTION(sub_004458BB, gdi_present);
GUEST_FUNCTION(sub_00445955, ddraw_init);  // -> eax
GUEST_FUNCTION(sub_00445E8A, ddraw_enum_modes);
GUEST_FUNCTION(sub_00445E20, ddraw_match_mode);  // stdcall description, entry index -> eax 1; ret 8
GUEST_FUNCTION(sub_004455AD, ddraw_set_mode);  // eax width, edx height -> eax
GUEST_FUNCTION(sub_00445BB4, video_error_box);  // eax text -> eax the box's answer
GUEST_FUNCTION(sub_00445A57, ddraw_present);
// Every drawing routine brackets its work on a frame with these two; the
// GPU path's own routines call them too. Both do nothing on the GDI path.
GUEST_FUNCTION(sub_00445BF2, lock_draw_target);
GUEST_FUNCTION(sub_00445C3F, unlock_draw_target);
