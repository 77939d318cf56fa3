// The GDI path of the video output: a 16-bit top-down DIB section with
// RGB565 bit fields, selected into a memory DC, drawn into directly and
// stretched onto the window's client area once a page.
//
// The host keys on two things here: the green mask 0x7E0 in dib_info,
// from which CreateDIBSection registers the section as an RGB565 guest
// surface, and a StretchBlt from the memory DC holding the section to the
// window's DC, which is what presents.
#include "game/platform/platform.h"

namespace {
inline constexpr uint32_t MAX_WIDTH = 640;
inline constexpr uint32_t MAX_HEIGHT = 480;
inline constexpr uint32_t DIB_RGB_COLORS = 0;
inline constexpr uint32_t OPAQUE = 2;
inline constexpr uint32_t SRCCOPY = 0x00CC0020;

// create_dib_section's frame, below ebp.
inline constexpr uint32_t DIB_WIDTH_SLOT = 4;
inline constexpr uint32_t DIB_HEIGHT_SLOT = 8;
inline constexpr uint32_t DIB_NEW_BITS = 12;     // where CreateDIBSection puts the pixels' address
inline constexpr uint32_t DIB_NEW_SECTION = 16;
inline constexpr uint32_t DIB_LOCALS = 16;
// gdi_present's frame, below ebp: the window DC and the client RECT.
inline constexpr uint32_t PRESENT_DC = 4;
inline constexpr uint32_t PRESENT_RECT = 20;
inline constexpr uint32_t PRESENT_LOCALS = 20;
inline constexpr uint32_t RECT_LEFT = 0;
inline constexpr uint32_t RECT_TOP = 4;
inline constexpr uint32_t RECT_RIGHT = 8;
inline constexpr uint32_t RECT_BOTTOM = 12;
}  // namespace

// 0x445C84 create_dib_section: eax = width, edx = height; eax = 1 with the
// new section selected and cleared, frame_bits, current_draw_target and
// last_finished_target on its pixels. The new section is made before the old
// one goes, so a refused one leaves the old section selected and every
// pointer where it was (eax = 0). Preserves ebx, ecx, esi, edi, ebp.
void sub_00445C84() {
    LiftedFrame f = lifted_enter(0x445C84);
    GuestContext& g = guest();
    if (stack_check(f, 40)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.ebp = g.esp;
    g.esp -= DIB_LOCALS;
    write_u32(g.ebp - DIB_WIDTH_SLOT, g.eax);
    write_u32(g.ebp - DIB_HEIGHT_SLOT, g.edx);
    write_u32(g.ebp - DIB_NEW_BITS, 0);

    const uint32_t width = read_u32(g.ebp - DIB_WIDTH_SLOT), height = read_u32(g.ebp - DIB_HEIGHT_SLOT);
    write_u32(DIB_INFO + BI_SIZE, 40);
    write_u32(DIB_INFO + BI_WIDTH, width);
    write_u32(DIB_INFO + BI_HEIGHT, 0u - height);
    write_u16(DIB_INFO + BI_PLANES, 1);
    write_u16(DIB_INFO + BI_BIT_COUNT, 16);
    write_u32(DIB_INFO + BI_COMPRESSION, BI_BITFIELDS);
    write_u32(DIB_INFO + BI_SIZE_IMAGE, width * height * 2);
    write_u32(DIB_INFO + BI_X_PELS, 1);
    write_u32(DIB_INFO + BI_Y_PELS, 2);
    write_u32(DIB_INFO + BI_CLR_USED, 0);
    write_u32(DIB_INFO + BI_CLR_IMPORTANT, 0);
    write_u32(DIB_INFO + BI_RED_MASK, 0xF800);
    write_u32(DIB_INFO + BI_GREEN_MASK, 0x07E0);
    write_u32(DIB_INFO + BI_BLUE_MASK, 0x001F);

    guest_push32(0);  // offset
    guest_push32(0);  // no section handle
    guest_push32(g.ebp - DIB_NEW_BITS);
    guest_push32(DIB_RGB_COLORS);
    guest_push32(DIB_INFO);
    guest_push32(dib_dc.get());
    if (call_indirect(f, 0x445D3F, read_u32(SLOT_CreateDIBSection))) return;
    write_u32(g.ebp - DIB_NEW_SECTION, g.eax);
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) {
        g.eax = 0;
        goto done;
    }
    if (dib_bitmap.get() != 0) {
        // The DC's first object goes back in before the old section is deleted.
        guest_push32(dib_old_bitmap.get());
        guest_push32(dib_dc.get());
        if (call_indirect(f, 0x445D6A, read_u32(SLOT_SelectObject))) return;
        // A section video_release already deleted can have handed its handle
        // on to the new one: that handle is not deleted again.
        if (dib_bitmap.get() != read_u32(g.ebp - DIB_NEW_SECTION)) {
            guest_push32(dib_bitmap.get());
            if (call_indirect(f, 0x445D77, read_u32(SLOT_DeleteObject))) return;
        }
    }
    dib_bitmap.set(read_u32(g.ebp - DIB_NEW_SECTION));
    frame_bits.set(read_u32(g.ebp - DIB_NEW_BITS));
    video_surface_width.set(read_u32(g.ebp - DIB_WIDTH_SLOT));
    video_surface_height.set(read_u32(g.ebp - DIB_HEIGHT_SLOT));
    guest_push32(dib_bitmap.get());
    guest_push32(dib_dc.get());
    if (call_indirect(f, 0x445DB1, read_u32(SLOT_SelectObject))) return;
    dib_old_bitmap.set(g.eax);
    current_draw_target.set(frame_bits.get());
    last_finished_target.set(current_draw_target.get());
    g.eax = current_draw_target.get();
    g.edx = 0;
    g.ebx = video_surface_width.get() * video_surface_height.get() * 2;
    if (call_direct(f, 0x445DEA, crt_memset)) return;
    g.eax = 1;
done:
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x445C84, sub_00445C84);

// 0x445864 gdi_create_surface: the memory DC, then a section of the surface
// size; eax = 1 when both exist. Preserves all but eax.
void sub_00445864() {
    LiftedFrame f = lifted_enter(0x445864);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    guest_push32(0);
    if (call_indirect(f, 0x44587D, read_u32(SLOT_CreateCompatibleDC))) return;
    dib_dc.set(g.eax);
    if (dib_dc.get() == 0) {
        g.eax = 0;
    } else {
        g.eax = video_surface_width.get();
        g.edx = video_surface_height.get();
        if (call_direct(f, 0x4458A5, create_dib_section)) return;
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x445864, sub_00445864);

// 0x44554B gdi_set_mode: eax = width, edx = height (unsigned); sizes above
// 640 x 480 are refused before anything is touched. eax = 1 when the new
// section is in place. Preserves ebx, ecx, esi, edi, ebp.
void sub_0044554B() {
    LiftedFrame f = lifted_enter(0x44554B);
    GuestContext& g = guest();
    if (stack_check(f, 28)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.ebp = g.esp;
    f.cmp(g.eax, MAX_WIDTH);
    const bool too_wide = f.cond(COND_A);
    f.cmp(g.edx, MAX_HEIGHT);
    if (too_wide || f.cond(COND_A)) {
        g.eax = 0;
    } else {
        if (call_direct(f, 0x44558D, create_dib_section)) return;
        f.test(g.eax, g.eax);
        g.eax = f.cond(COND_NE) ? 1 : 0;
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44554B, sub_0044554B);

// 0x4458BB gdi_present: the whole section stretched onto the whole client
// area. Nothing is tested or reported. Preserves all but eax.
void sub_004458BB() {
    LiftedFrame f = lifted_enter(0x4458BB);
    GuestContext& g = guest();
    if (stack_check(f, 44)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= PRESENT_LOCALS;
    const uint32_t rect = g.ebp - PRESENT_RECT;
    guest_push32(main_window.get());
    if (call_indirect(f, 0x4458DD, read_u32(SLOT_GetDC))) return;
    write_u32(g.ebp - PRESENT_DC, g.eax);
    guest_push32(OPAQUE);
    guest_push32(read_u32(g.ebp - PRESENT_DC));
    if (call_indirect(f, 0x4458EB, read_u32(SLOT_SetBkMode))) return;
    guest_push32(rect);
    guest_push32(main_window.get());
    if (call_indirect(f, 0x4458FB, read_u32(SLOT_GetClientRect))) return;
    guest_push32(SRCCOPY);
    guest_push32(video_surface_height.get());
    guest_push32(video_surface_width.get());
    guest_push32(0);
    guest_push32(0);
    guest_push32(dib_dc.get());
    guest_push32(read_u32(rect + RECT_BOTTOM) - read_u32(rect + RECT_TOP));
    guest_push32(read_u32(rect + RECT_RIGHT) - read_u32(rect + RECT_LEFT));
    guest_push32(0);
    guest_push32(0);
    guest_push32(read_u32(g.ebp - PRESENT_DC));
    if (call_indirect(f, 0x445937, read_u32(SLOT_StretchBlt))) return;
    guest_push32(read_u32(g.ebp - PRESENT_DC));
    guest_push32(main_window.get());
    if (call_indirect(f, 0x445947, read_u32(SLOT_ReleaseDC))) return;
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4458BB, sub_004458BB);
