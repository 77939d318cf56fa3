// The DirectDraw present and the draw-target lock. The game always draws
// into the frame at current_draw_target; on the DirectDraw path a present
// copies it into the locked back buffer and flips, and the lock around
// every drawing routine locks the back buffer without using its address.
// On the GDI path the lock and unlock do nothing at all.
#include "game/platform/platform.h"

namespace {
inline constexpr uint32_t DDERR_SURFACELOST = 0x887601C2;
inline constexpr uint32_t DDERR_WASSTILLDRAWING = 0x8876021C;
inline constexpr uint32_t DDLOCK_WAIT_WRITEONLY = 0x21;

// ddraw_present's frame, below ebp.
inline constexpr uint32_t PRESENT_SURFACE = 4;
inline constexpr uint32_t PRESENT_LOCK_RESULT = 8;
inline constexpr uint32_t PRESENT_DESC = 120;
inline constexpr uint32_t PRESENT_ROW_BYTES = 124;
inline constexpr uint32_t PRESENT_ROW = 128;
inline constexpr uint32_t PRESENT_SOURCE = 132;
inline constexpr uint32_t PRESENT_DEST = 136;
inline constexpr uint32_t PRESENT_FLIP_RESULT = 140;
inline constexpr uint32_t PRESENT_LOCALS = 140;
// lock_draw_target's frame: its description.
inline constexpr uint32_t LOCK_DESC = 112;
inline constexpr uint32_t LOCK_LOCALS = 112;
inline constexpr uint32_t UNLOCK_LOCALS = 4;
}  // namespace

// 0x445A57 ddraw_present: one memcpy when the surface's pitch is the
// frame's row length, else one a row; then Flip until it stops answering
// "still drawing", restoring a lost surface once. eax = the last Flip or
// Restore result. Preserves all but eax.
void sub_00445A57() {
    LiftedFrame f = lifted_enter(0x445A57);
    GuestContext& g = guest();
    if (stack_check(f, 164)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= PRESENT_LOCALS;
    const uint32_t desc = g.ebp - PRESENT_DESC;
    g.eax = desc;
    g.edx = 0;
    g.ebx = DDSD_BYTES;
    if (call_direct(f, 0x445A7B, crt_memset)) return;
    write_u32(desc + DDSD_SIZE, DDSD_BYTES);
    guest_push32(0);  // no event
    guest_push32(0);  // flags
    guest_push32(desc);
    guest_push32(0);  // the whole surface
    guest_push32(back_surface.get());
    if (call_indirect(f, 0x445A9F, com_method(back_surface.get(), DDS_LOCK))) return;
    write_u32(g.ebp - PRESENT_LOCK_RESULT, g.eax);
    if (read_u32(g.ebp - PRESENT_LOCK_RESULT) == 0) {
        write_u32(g.ebp - PRESENT_SURFACE, read_u32(desc + DDSD_SURFACE));
        write_u32(g.ebp - PRESENT_ROW_BYTES, video_surface_width.get() + video_surface_width.get());
        if (read_u32(desc + DDSD_PITCH) == read_u32(g.ebp - PRESENT_ROW_BYTES)) {
            g.eax = read_u32(g.ebp - PRESENT_SURFACE);
            g.edx = current_draw_target.get();
            g.ebx = read_u32(g.ebp - PRESENT_ROW_BYTES) * video_surface_height.get();
            if (call_direct(f, 0x445AE6, crt_memcpy)) return;
        } else {
            write_u32(g.ebp - PRESENT_SOURCE, current_draw_target.get());
            write_u32(g.ebp - PRESENT_DEST, read_u32(g.ebp - PRESENT_SURFACE));
            write_u32(g.ebp - PRESENT_ROW, 0);
            for (;;) {
                f.cmp(read_u32(g.ebp - PRESENT_ROW), video_surface_height.get());
                if (!f.cond(COND_B)) break;
                g.eax = read_u32(g.ebp - PRESENT_DEST);
                g.edx = read_u32(g.ebp - PRESENT_SOURCE);
                g.ebx = read_u32(g.ebp - PRESENT_ROW_BYTES);
                if (call_direct(f, 0x445B2E, crt_memcpy)) return;
                write_u32(g.ebp - PRESENT_DEST, read_u32(g.ebp - PRESENT_DEST) + read_u32(desc + DDSD_PITCH));
                write_u32(g.ebp - PRESENT_SOURCE,
                          read_u32(g.ebp - PRESENT_SOURCE) + read_u32(g.ebp - PRESENT_ROW_BYTES));
                write_u32(g.ebp - PRESENT_ROW, read_u32(g.ebp - PRESENT_ROW) + 1);
            }
        }
        guest_push32(read_u32(g.ebp - PRESENT_LOCK_RESULT));
        guest_push32(back_surface.get());
        if (call_indirect(f, 0x445B66, com_method(back_surface.get(), DDS_UNLOCK))) return;
    }
    for (;;) {
        guest_push32(0);
        guest_push32(0);
        guest_push32(primary_surface.get());
        if (call_indirect(f, 0x445B7A, com_method(primary_surface.get(), DDS_FLIP))) return;
        write_u32(g.ebp - PRESENT_FLIP_RESULT, g.eax);
        if (read_u32(g.ebp - PRESENT_FLIP_RESULT) == 0) break;
        if (read_u32(g.ebp - PRESENT_FLIP_RESULT) == DDERR_SURFACELOST) {
            guest_push32(primary_surface.get());
            if (call_indirect(f, 0x445B99, com_method(primary_surface.get(), DDS_RESTORE))) return;
            write_u32(g.ebp - PRESENT_FLIP_RESULT, g.eax);
            if (read_u32(g.ebp - PRESENT_FLIP_RESULT) != 0) break;
        }
        if (read_u32(g.ebp - PRESENT_FLIP_RESULT) != DDERR_WASSTILLDRAWING) break;
    }
    g.eax = read_u32(g.ebp - PRESENT_FLIP_RESULT);
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x445A57, sub_00445A57);

// 0x445BF2 lock_draw_target: GDI path: nothing, eax kept. DirectDraw:
// locks the back buffer (wait, write only); eax = the Lock result, which no
// caller tests. Preserves all but eax.
void sub_00445BF2() {
    LiftedFrame f = lifted_enter(0x445BF2);
    GuestContext& g = guest();
    if (stack_check(f, 136)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= LOCK_LOCALS;
    if (video_use_gdi.get() == 0) {
        const uint32_t desc = g.ebp - LOCK_DESC;
        write_u32(desc + DDSD_SIZE, DDSD_BYTES);  // the rest is not cleared
        guest_push32(0);
        guest_push32(DDLOCK_WAIT_WRITEONLY);
        guest_push32(desc);
        guest_push32(0);
        guest_push32(back_surface.get());
        if (call_indirect(f, 0x445C32, com_method(back_surface.get(), DDS_LOCK))) return;
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x445BF2, sub_00445BF2);

// 0x445C3F unlock_draw_target: GDI path: nothing, eax kept. DirectDraw:
// unlocks the back buffer with current_draw_target as the data pointer;
// eax = the Unlock result. Preserves all but eax.
void sub_00445C3F() {
    LiftedFrame f = lifted_enter(0x445C3F);
    GuestContext& g = guest();
    if (stack_check(f, 28)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= UNLOCK_LOCALS;
    if (video_use_gdi.get() == 0) {
        guest_push32(current_draw_target.get());
        guest_push32(back_surface.get());
        if (call_indirect(f, 0x445C77, com_method(back_surface.get(), DDS_UNLOCK))) return;
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x445C3F, sub_00445C3F);
