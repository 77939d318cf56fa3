// Slot thumbnails: the scene rendered through a 64 x 64 view, shown and
// written under the slot's file number, or read back into the shown
// picture.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/engine3d/engine3d.h"
#include "game/loading/loading.h"
#include "game/platform/platform.h"
#include "game/render/render.h"

namespace {

inline constexpr uint32_t FRAME_NAME = 0, FRAME_PATH = SAVE_FILE_NAME_SIZE;
inline constexpr uint32_t FRAME_LOCALS = SAVE_FILE_NAME_SIZE + SAVE_PATH_SIZE;
inline constexpr uint32_t SAVED = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI;

// The slot's thumbnail file name into the frame's cleared buffer; false
// when no slot bears the name.
bool name_thumbnail(LiftedFrame& f, uint32_t base, uint32_t name, bool newest) {
    GuestContext& g = guest();
    crt_call(f, ReturnVa::at(base + 0x1A), crt_memset, g.esp + FRAME_NAME, 0, SAVE_FILE_NAME_SIZE);
    const int32_t slot = find_save_slot(f, ReturnVa::at(base + 0x4B), name, newest);
    if (slot < 0) return false;
    guest_push32(read_u32(SAVE_SLOT_FILE_NUMBER + 4 * static_cast<uint32_t>(slot)));
    guest_push32(THUMBNAIL_NAME_FORMAT);
    guest_push32(g.esp + 8 + FRAME_NAME);
    call_direct_leaf(f, ReturnVa::at(base + 0x7A), crt_sprintf);
    g.esp += 12;
    return read_u8(g.esp + FRAME_NAME) != 0;
}

// set_field_of_view(width, height, 0, y0, 76.36); true when unwound.
bool field_of_view(LiftedFrame& f, ReturnVa site, uint32_t width, uint32_t height, uint32_t y0) {
    GuestContext& g = guest();
    g.eax = width, g.edx = height, g.ebx = 0, g.ecx = y0;
    guest_push32(GAME_VIEW_ANGLE);
    return call_direct(f, site, set_field_of_view);
}

}  // namespace

// 0x40FD54 save_slot_thumbnail: eax = slot name (the newest slot bearing
// it); renders the scene through a 64 x 64 view into the render buffer,
// shows it, puts the game view back and writes the picture; eax = 0, or -1
// (no slot, no open, a path too long, a write error or short write, the
// file closed).
void sub_0040FD54() {
    LiftedFrame f = lifted_enter(0x40FD54);
    GuestContext& g = guest();
    if (stack_check(f, FRAME_LOCALS + 20)) return;
    guest_push_registers(SAVED);
    g.esp -= FRAME_LOCALS;
    g.esi = g.eax;  // name
    if (!name_thumbnail(f, 0x40FD54, g.esi, true)) goto failed;
    g.eax = THUMBNAIL_SIZE, g.edx = THUMBNAIL_SIZE;
    if (call_direct(f, ReturnVa::at(0x40FDE5), set_viewport_size)) return;
    if (field_of_view(f, ReturnVa::at(0x40FE06), THUMBNAIL_SIZE, THUMBNAIL_SIZE, 0)) return;
    g.eax = THUMBNAIL_RENDER_BUFFER;
    if (call_direct(f, ReturnVa::at(THUMBNAIL_RENDER_RETURN), render_frame)) return;
    crt_call(f, ReturnVa::at(0x40FE27), crt_memcpy, SHOWN_THUMBNAIL_BUFFER, THUMBNAIL_RENDER_BUFFER, THUMBNAIL_BYTES);
    g.eax = screen_width.get(), g.edx = screen_height.get();
    if (call_direct(f, ReturnVa::at(0x40FE3B), set_viewport_size)) return;
    if (letterbox_view.get() == 0) {
        if (field_of_view(f, ReturnVa::at(0x40FE5F), screen_width.get(), screen_height.get(), 0)) return;
    } else {
        // cdq; idiv: 3 x height formed in 32 bits, both toward zero.
        const uint32_t height = screen_height.get(), three = 3u * height;
        const uint32_t band = divide_i64_by_i32(static_cast<int32_t>(three) < 0 ? FAILED : 0, three, 4).quotient;
        const uint32_t top = divide_i64_by_i32(static_cast<int32_t>(height) < 0 ? FAILED : 0, height, 8).quotient;
        if (field_of_view(f, ReturnVa::at(0x40FE98), screen_width.get(), band, top)) return;
    }
    g.eax = location_far_distance.get();
    if (call_direct(f, ReturnVa::at(0x40FEA2), set_far_distance)) return;
    g.eax = GAME_VIEW_NEAR;
    if (call_direct(f, ReturnVa::at(0x40FEAC), set_near_distance)) return;
    if (!build_save_path(f, ReturnVa::at(0x40FEC5), g.esp + FRAME_PATH, g.esp + FRAME_NAME)) goto unopened;
    guest_push32(SAVE_FILE_PERMISSION);
    guest_push32(SAVE_FILE_WRITE_MODE);
    guest_push32(g.esp + 8 + FRAME_PATH);
    call_direct_leaf(f, ReturnVa::at(0x40FEEB), crt_open);
    g.esp += 12;
    g.esi = g.eax;  // handle
    if (g.esi == FAILED) goto unopened;
    // A failed or short write reports failure rather than a picture lost.
    g.edi = crt_call(f, ReturnVa::at(0x40FF26), crt_write, g.esi, THUMBNAIL_RENDER_BUFFER, THUMBNAIL_BYTES);
    crt_call(f, ReturnVa::at(0x40FF31), crt_close, g.esi);
    g.eax = g.edi == THUMBNAIL_BYTES ? 0 : FAILED;
    goto done;
unopened:
    crt_call(f, ReturnVa::at(0x40FF0A), crt_memset, THUMBNAIL_RENDER_BUFFER, 0, THUMBNAIL_BYTES);
failed:
    g.eax = FAILED;
done:
    g.esp += FRAME_LOCALS;
    guest_pop_registers(SAVED);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40FD54, sub_0040FD54);

// 0x40FC1F load_slot_thumbnail: eax = slot name (a slot's own name field
// names that slot); reads the thumbnail file into the shown picture; eax =
// 0 (a short file keeps the rest), or -1 (no slot: untouched; no open, a
// path too long or a read error: zeroed).
void sub_0040FC1F() {
    LiftedFrame f = lifted_enter(0x40FC1F);
    GuestContext& g = guest();
    if (stack_check(f, FRAME_LOCALS + 20)) return;
    guest_push_registers(SAVED);
    g.esp -= FRAME_LOCALS;
    g.esi = g.eax;  // name
    if (!name_thumbnail(f, 0x40FC1F, g.esi, false)) goto failed;
    if (!build_save_path(f, ReturnVa::at(0x40FCA9), g.esp + FRAME_PATH, g.esp + FRAME_NAME)) goto cleared;
    guest_push32(SAVE_FILE_READ_MODE);
    guest_push32(g.esp + 4 + FRAME_PATH);
    call_direct_leaf(f, ReturnVa::at(0x40FCCA), crt_open);
    g.esp += 8;
    g.esi = g.eax;  // handle
    if (g.esi == FAILED) goto cleared;
    if (crt_call(f, ReturnVa::at(0x40FCF5), crt_read, g.esi, SHOWN_THUMBNAIL_BUFFER, THUMBNAIL_BYTES) == FAILED) {
        crt_call(f, ReturnVa::at(0x40FD05), crt_close, g.esi);
        goto cleared;
    }
    crt_call(f, ReturnVa::at(0x40FD40), crt_close, g.esi);
    g.eax = 0;
    goto done;
cleared:
    crt_call(f, ReturnVa::at(0x40FD1C), crt_memset, SHOWN_THUMBNAIL_BUFFER, 0, THUMBNAIL_BYTES);
failed:
    g.eax = FAILED;
done:
    g.esp += FRAME_LOCALS;
    guest_pop_registers(SAVED);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40FC1F, sub_0040FC1F);
