// The video output's one front: set-up, mode change, present and release,
// each over the GDI path or the DirectDraw path as video_use_gdi selects.
#include "game/platform/platform.h"

namespace {
// set_video_mode's frame, below ebp.
inline constexpr uint32_t MODE_WIDTH_SLOT = 4;
inline constexpr uint32_t MODE_HEIGHT_SLOT = 8;
inline constexpr uint32_t MODE_LOCALS = 8;

// Release of one DirectDraw object: its pointer goes to 0 whatever Release says.
[[nodiscard]] bool release_object(LiftedFrame& f, GuestGlobal<uint32_t> object, ReturnVa return_va) {
    if (object.get() == 0) return false;
    guest_push32(object.get());
    if (call_indirect(f, return_va, com_method(object.get(), COM_RELEASE))) return true;
    object.set(0);
    return false;
}
}  // namespace

// 0x4453EC video_release: the section and the memory DC, or the primary
// surface and both DirectDraw interfaces (the back buffer goes with the
// primary's chain). Results are ignored. Preserves all but eax.
void sub_004453EC() {
    LiftedFrame f = lifted_enter(0x4453EC);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    if (video_use_gdi.get() != 0) {
        guest_push32(dib_bitmap.get());
        if (call_indirect(f, 0x44540F, read_u32(SLOT_DeleteObject))) return;
        guest_push32(dib_dc.get());
        if (call_indirect(f, 0x44541B, read_u32(SLOT_DeleteDC))) return;
    } else {
        if (release_object(f, primary_surface, 0x445439)) return;
        if (release_object(f, ddraw2_object, 0x44545F)) return;
        if (release_object(f, ddraw_object, 0x445485)) return;
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4453EC, sub_004453EC);

// 0x445398 video_init: releases whatever there is, sets the path up and
// points the movie decoder at the new frame (whatever the set-up said);
// eax = the set-up's answer. Preserves all but eax.
void sub_00445398() {
    LiftedFrame f = lifted_enter(0x445398);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    if (call_direct(f, 0x4453AD, video_release)) return;
    if (video_use_gdi.get() != 0) {
        if (call_direct(f, 0x4453BD, gdi_create_surface)) return;
    } else {
        if (call_direct(f, 0x4453C4, ddraw_init)) return;
    }
    g.edx = frame_bits.get();
    movie_output_target.set(g.edx);
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x445398, sub_00445398);

// 0x44549B present_page: shows the finished page in the window.
// Preserves all but eax.
void sub_0044549B() {
    LiftedFrame f = lifted_enter(0x44549B);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    if (video_use_gdi.get() != 0) {
        if (call_direct(f, 0x4454BA, gdi_present)) return;
    } else {
        if (call_direct(f, 0x4454C1, ddraw_present)) return;
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44549B, sub_0044549B);

// 0x4454D1 set_video_mode: eax = width, edx = height; eax = 1 with the
// surface size stored, 0 with it unchanged. No limit of its own, and the
// screen size is the display-mode code's to store. Preserves ebx, ecx,
// esi, edi, ebp.
void sub_004454D1() {
    LiftedFrame f = lifted_enter(0x4454D1);
    GuestContext& g = guest();
    if (stack_check(f, 32)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.ebp = g.esp;
    g.esp -= MODE_LOCALS;
    write_u32(g.ebp - MODE_WIDTH_SLOT, g.eax);
    write_u32(g.ebp - MODE_HEIGHT_SLOT, g.edx);
    if (video_use_gdi.get() != 0) {
        if (call_direct(f, 0x445506, gdi_set_mode)) return;
    } else {
        if (call_direct(f, 0x445516, ddraw_set_mode)) return;
    }
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) {
        g.eax = 0;
    } else {
        video_surface_width.set(read_u32(g.ebp - MODE_WIDTH_SLOT));
        video_surface_height.set(read_u32(g.ebp - MODE_HEIGHT_SLOT));
        g.eax = 1;
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4454D1, sub_004454D1);
