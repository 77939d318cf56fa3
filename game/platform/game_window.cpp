// The game's one window: its class, its creation in one of two shapes (a
// framed window around the video surface, or a full-screen pop-up for the
// DirectDraw path) and the release of the video objects at the end.
#include "game/platform/platform.h"

namespace {
inline constexpr uint32_t GAME_WINDOW_NAME = 0x4A460C;  // class name and title
inline constexpr uint32_t CLASS_STYLE = 0x1020;        // CS_OWNDC | CS_BYTEALIGNCLIENT
inline constexpr uint32_t ICON_RESOURCE = 100;
inline constexpr uint32_t IDC_ARROW = 0x7F00;
inline constexpr uint32_t BLACK_BRUSH = 4;
inline constexpr uint32_t WS_OVERLAPPEDWINDOW = 0xCF0000;
inline constexpr uint32_t WS_POPUP = 0x80000000;
inline constexpr uint32_t WS_EX_WINDOWEDGE = 0x100;
inline constexpr uint32_t WS_EX_TOPMOST = 0x8;
inline constexpr uint32_t CW_USEDEFAULT = 0x80000000;
inline constexpr uint32_t SM_CXSCREEN = 0;
inline constexpr uint32_t SM_CYSCREEN = 1;

// WNDCLASSA.
inline constexpr uint32_t WC_STYLE = 0;
inline constexpr uint32_t WC_PROC = 4;
inline constexpr uint32_t WC_CLS_EXTRA = 8;
inline constexpr uint32_t WC_WND_EXTRA = 12;
inline constexpr uint32_t WC_INSTANCE = 16;
inline constexpr uint32_t WC_ICON = 20;
inline constexpr uint32_t WC_CURSOR = 24;
inline constexpr uint32_t WC_BACKGROUND = 28;
inline constexpr uint32_t WC_MENU_NAME = 32;
inline constexpr uint32_t WC_CLASS_NAME = 36;
// RECT.
inline constexpr uint32_t RECT_LEFT = 0;
inline constexpr uint32_t RECT_TOP = 4;
inline constexpr uint32_t RECT_RIGHT = 8;
inline constexpr uint32_t RECT_BOTTOM = 12;

// create_game_window's frame, below ebp.
inline constexpr uint32_t WIN_CLASS = 40;
inline constexpr uint32_t WIN_RECT = 56;
inline constexpr uint32_t WIN_INSTANCE = 60;
inline constexpr uint32_t WIN_SHOW = 64;
inline constexpr uint32_t WIN_SCREEN_HEIGHT = 68;
inline constexpr uint32_t WIN_LOCALS = 68;

// The twelve arguments of CreateWindowExA, pushed last first.
struct WindowArguments {
    uint32_t ex_style, style, x, y, width, height, instance;
};
void push_create_window(const WindowArguments& a) {
    guest_push32(0);  // lpParam
    guest_push32(a.instance);
    guest_push32(0);  // hMenu
    guest_push32(0);  // hWndParent
    guest_push32(a.height);
    guest_push32(a.width);
    guest_push32(a.y);
    guest_push32(a.x);
    guest_push32(a.style);
    guest_push32(GAME_WINDOW_NAME);
    guest_push32(GAME_WINDOW_NAME);
    guest_push32(a.ex_style);
}
}  // namespace

// 0x4460CF create_game_window: eax = instance, edx = show command; eax = 1
// with the window shown, 0 when the class or the window failed. A failed
// registration leaves main_window alone; a failed creation stores its 0.
// Preserves ebx, ecx, esi, edi, ebp.
void sub_004460CF() {
    LiftedFrame f = lifted_enter(0x4460CF);
    GuestContext& g = guest();
    if (stack_check(f, 100)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.ebp = g.esp;
    g.esp -= WIN_LOCALS;
    write_u32(g.ebp - WIN_INSTANCE, g.eax);
    write_u32(g.ebp - WIN_SHOW, g.edx);
    const uint32_t wc = g.ebp - WIN_CLASS;
    write_u32(wc + WC_STYLE, CLASS_STYLE);
    write_u32(wc + WC_PROC, 0x44627B);
    write_u32(wc + WC_CLS_EXTRA, 0);
    write_u32(wc + WC_WND_EXTRA, 0);
    write_u32(wc + WC_INSTANCE, read_u32(g.ebp - WIN_INSTANCE));
    guest_push32(ICON_RESOURCE);
    guest_push32(read_u32(g.ebp - WIN_INSTANCE));
    if (call_indirect(f, 0x446117, read_u32(SLOT_LoadIconA))) return;
    write_u32(wc + WC_ICON, g.eax);
    guest_push32(IDC_ARROW);
    guest_push32(0);
    if (call_indirect(f, 0x446127, read_u32(SLOT_LoadCursorA))) return;
    write_u32(wc + WC_CURSOR, g.eax);
    guest_push32(BLACK_BRUSH);
    if (call_indirect(f, 0x446135, read_u32(SLOT_GetStockObject))) return;
    write_u32(wc + WC_BACKGROUND, g.eax);
    write_u32(wc + WC_MENU_NAME, 0);
    write_u32(wc + WC_CLASS_NAME, GAME_WINDOW_NAME);
    guest_push32(wc);
    if (call_indirect(f, 0x446152, read_u32(SLOT_RegisterClassA))) return;
    // Only the atom, the low half, counts.
    f.test16(g.eax, g.eax);
    if (f.cond(COND_E)) {
        g.eax = 0;
        goto done;
    }
    if (video_use_gdi.get() != 0) {
        const uint32_t rect = g.ebp - WIN_RECT;
        write_u32(rect + RECT_LEFT, 0);
        write_u32(rect + RECT_TOP, 0);
        write_u32(rect + RECT_RIGHT, video_surface_width.get());
        write_u32(rect + RECT_BOTTOM, video_surface_height.get());
        guest_push32(WS_EX_WINDOWEDGE);
        guest_push32(0);
        guest_push32(WS_OVERLAPPEDWINDOW);
        guest_push32(rect);
        if (call_indirect(f, 0x4461A4, read_u32(SLOT_AdjustWindowRectEx))) return;
        // One more than the extent: the window emulation takes the 1 off again.
        const uint32_t width = read_u32(rect + RECT_RIGHT) - read_u32(rect + RECT_LEFT) + 1;
        const uint32_t height = read_u32(rect + RECT_BOTTOM) - read_u32(rect + RECT_TOP) + 1;
        push_create_window({WS_EX_WINDOWEDGE, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, width, height,
                            read_u32(g.ebp - WIN_INSTANCE)});
        if (call_indirect(f, 0x4461E6, read_u32(SLOT_CreateWindowExA))) return;
    } else {
        guest_push32(SM_CYSCREEN);
        if (call_indirect(f, 0x4461F4, read_u32(SLOT_GetSystemMetrics))) return;
        write_u32(g.ebp - WIN_SCREEN_HEIGHT, g.eax);
        guest_push32(SM_CXSCREEN);
        if (call_indirect(f, 0x446202, read_u32(SLOT_GetSystemMetrics))) return;
        push_create_window({WS_EX_TOPMOST, WS_POPUP, 0, 0, g.eax, read_u32(g.ebp - WIN_SCREEN_HEIGHT),
                            read_u32(g.ebp - WIN_INSTANCE)});
        if (call_indirect(f, 0x446224, read_u32(SLOT_CreateWindowExA))) return;
    }
    main_window.set(g.eax);
    if (main_window.get() == 0) {
        g.eax = 0;
        goto done;
    }
    guest_push32(read_u32(g.ebp - WIN_SHOW));
    guest_push32(main_window.get());
    if (call_indirect(f, 0x44624D, read_u32(SLOT_ShowWindow))) return;
    guest_push32(main_window.get());
    if (call_indirect(f, 0x446259, read_u32(SLOT_UpdateWindow))) return;
    guest_push32(0);
    if (call_indirect(f, 0x446261, read_u32(SLOT_ShowCursor))) return;
    g.eax = 1;
done:
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4460CF, sub_004460CF);

// 0x4460A9 platform_shutdown: only the video objects go; the window, its
// class and the hidden cursor stay until the process ends. Preserves all
// but eax.
void sub_004460A9() {
    LiftedFrame f = lifted_enter(0x4460A9);
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    guest().ebp = guest().esp;
    if (call_direct(f, 0x4460C3, video_release)) return;
    guest().esp = guest().ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4460A9, sub_004460A9);
