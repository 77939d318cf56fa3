// The set-up side of the DirectDraw path: the object and its second
// interface, exclusive full screen, the display modes the mode table can
// use, mode changes with their flipping surfaces, and the error box. This
// host's DirectDrawCreate always refuses, so the path ends in its first box.
#include "game/platform/platform.h"

namespace {
inline constexpr uint32_t DIRECT_DRAW_CREATE_THUNK = 0x49B2F4;
inline constexpr uint32_t DDRAW2_IID = 0x445328;
inline constexpr uint32_t TEXT_CREATE_FAILED = 0x4C5A26;
inline constexpr uint32_t TEXT_QUERY_FAILED = 0x4C5A3E;
inline constexpr uint32_t TEXT_COOPERATIVE_FAILED = 0x4C5A58;
inline constexpr uint32_t TEXT_START_MODE_FAILED = 0x4C5A76;
inline constexpr uint32_t TEXT_PRIMARY_FAILED = 0x4C59F8;
inline constexpr uint32_t VIDEO_BOX_CAPTION = 0x4C5A90;
inline constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
inline constexpr uint32_t DDSCL_FULLSCREEN_EXCLUSIVE = 0x11;
inline constexpr uint32_t DDEDM_REFRESHRATES = 1;
inline constexpr uint32_t DDSD_SIZE_AND_FORMAT = 0x1006;  // height, width, pixel format
inline constexpr uint32_t DDSD_PIXELFORMAT = 0x1000;
inline constexpr uint32_t DDSD_CAPS_AND_BACK_BUFFERS = 0x21;
inline constexpr uint32_t DDPF_RGB = 0x40;
inline constexpr uint32_t DDSCAPS_PRIMARY_FLIP_COMPLEX = 0x218;
inline constexpr uint32_t DDSCAPS_BACKBUFFER = 4;
inline constexpr uint32_t DDENUMRET_OK = 1;
inline constexpr uint32_t MATCH_MODE = 0x445E20;
inline constexpr uint32_t MAX_WIDTH = 640;
inline constexpr uint32_t MAX_HEIGHT = 480;

// ddraw_init's frame, below ebp.
inline constexpr uint32_t INIT_STEP_RESULT = 4;
inline constexpr uint32_t INIT_RESULT = 8;
inline constexpr uint32_t INIT_LOCALS = 8;
// video_error_box's.
inline constexpr uint32_t BOX_TEXT = 8;
inline constexpr uint32_t BOX_LOCALS = 8;
// ddraw_enum_modes'.
inline constexpr uint32_t ENUM_INDEX = 4;
inline constexpr uint32_t ENUM_DESC = 116;
inline constexpr uint32_t ENUM_FORMAT = 120;
inline constexpr uint32_t ENUM_ENTRY = 124;
inline constexpr uint32_t ENUM_LOCALS = 124;
// ddraw_match_mode's, and its stdcall arguments above four saves.
inline constexpr uint32_t MATCH_ENTRY = 4;
inline constexpr uint32_t MATCH_RESULT = 8;
inline constexpr uint32_t MATCH_LOCALS = 8;
inline constexpr uint32_t MATCH_ARG_DESC = 20;
inline constexpr uint32_t MATCH_ARG_CONTEXT = 24;
// ddraw_set_mode's.
inline constexpr uint32_t SET_INDEX = 4;
inline constexpr uint32_t SET_CAPS = 8;
inline constexpr uint32_t SET_HEIGHT = 12;
inline constexpr uint32_t SET_SURFACE_RESULT = 16;
inline constexpr uint32_t SET_RESULT = 20;
inline constexpr uint32_t SET_WIDTH = 24;
inline constexpr uint32_t SET_CREATE_DESC = 132;
inline constexpr uint32_t SET_ENTRY = 136;
inline constexpr uint32_t SET_MODE_DESC = 244;
inline constexpr uint32_t SET_LOCALS = 244;

bool masks_are(uint32_t format, uint32_t red, uint32_t green, uint32_t blue) {
    return read_u32(format + DDPF_RED_MASK) == red && read_u32(format + DDPF_GREEN_MASK) == green &&
           read_u32(format + DDPF_BLUE_MASK) == blue;
}
}  // namespace

// 0x445BB4 video_error_box: eax = text; every video object is released
// before the box shows. eax = the box's answer; the game goes on.
// Preserves all but eax.
void sub_00445BB4() {
    LiftedFrame f = lifted_enter(0x445BB4);
    GuestContext& g = guest();
    if (stack_check(f, 32)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= BOX_LOCALS;
    write_u32(g.ebp - BOX_TEXT, g.eax);
    if (call_direct(f, 0x445BCC, video_release)) return;
    guest_push32(MB_ICONEXCLAMATION);
    guest_push32(VIDEO_BOX_CAPTION);
    guest_push32(read_u32(g.ebp - BOX_TEXT));
    guest_push32(0);
    if (call_indirect(f, 0x445BE3, read_u32(SLOT_MessageBoxA))) return;
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x445BB4, sub_00445BB4);

// 0x445955 ddraw_init: the object, its second interface, exclusive full
// screen, the mode marks, a 640 x 480 frame in guest memory and the start
// mode; eax = 1, or 0 after a box. A frame the heap cannot give fails as
// the start mode does, instead of being drawn into at 0. Preserves all but
// eax.
void sub_00445955() {
    LiftedFrame f = lifted_enter(0x445955);
    GuestContext& g = guest();
    if (stack_check(f, 32)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= INIT_LOCALS;
    write_u32(g.ebp - INIT_RESULT, 0);
    uint32_t failure_text = 0;

    guest_push32(0);
    guest_push32(ddraw_object.va);
    guest_push32(0);
    if (call_indirect(f, 0x445979, DIRECT_DRAW_CREATE_THUNK)) return;
    write_u32(g.ebp - INIT_STEP_RESULT, g.eax);
    if (read_u32(g.ebp - INIT_STEP_RESULT) != 0) {
        failure_text = TEXT_CREATE_FAILED;
        goto failed;
    }
    guest_push32(ddraw2_object.va);
    guest_push32(DDRAW2_IID);
    guest_push32(ddraw_object.get());
    if (call_indirect(f, 0x44599E, com_method(ddraw_object.get(), COM_QUERY_INTERFACE))) return;
    write_u32(g.ebp - INIT_STEP_RESULT, g.eax);
    if (read_u32(g.ebp - INIT_STEP_RESULT) != 0) {
        failure_text = TEXT_QUERY_FAILED;
        goto failed;
    }
    guest_push32(DDSCL_FULLSCREEN_EXCLUSIVE);
    guest_push32(main_window.get());
    guest_push32(ddraw2_object.get());
    if (call_indirect(f, 0x4459C8, com_method(ddraw2_object.get(), DD_SET_COOPERATIVE_LEVEL))) return;
    write_u32(g.ebp - INIT_STEP_RESULT, g.eax);
    if (read_u32(g.ebp - INIT_STEP_RESULT) != 0) {
        failure_text = TEXT_COOPERATIVE_FAILED;
        goto failed;
    }
    if (call_direct(f, 0x4459E6, ddraw_enum_modes)) return;
    g.eax = DDRAW_FRAME_BYTES;
    if (call_direct(f, 0x4459F0, crt_malloc)) return;
    current_draw_target.set(g.eax);
    if (current_draw_target.get() == 0) {
        failure_text = TEXT_START_MODE_FAILED;
        goto failed;
    }
    g.eax = video_surface_width.get();
    g.edx = video_surface_height.get();
    if (call_direct(f, 0x445A07, set_video_mode)) return;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) {
        failure_text = TEXT_START_MODE_FAILED;
        goto failed;
    }
    write_u32(g.ebp - INIT_RESULT, 1);
    goto done;
failed:
    g.eax = failure_text;
    if (call_direct(f, 0x445A3C, video_error_box)) return;
done:
    g.eax = read_u32(g.ebp - INIT_RESULT);
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x445955, sub_00445955);

// 0x445E8A ddraw_enum_modes: one enumeration per mode-table entry, asking
// for its size at 16 bits (RGB565 masks for bits 16, RGB555 otherwise).
// Marks are only ever set. Preserves all but eax.
void sub_00445E8A() {
    LiftedFrame f = lifted_enter(0x445E8A);
    GuestContext& g = guest();
    if (stack_check(f, 148)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= ENUM_LOCALS;
    const uint32_t desc = g.ebp - ENUM_DESC;
    write_u32(g.ebp - ENUM_INDEX, 0);
    for (;;) {
        f.cmp(read_u32(g.ebp - ENUM_INDEX), DDRAW_MODE_COUNT);
        if (!f.cond(COND_B)) break;
        write_u32(g.ebp - ENUM_ENTRY, DDRAW_MODE_TABLE + MODE_SIZE * read_u32(g.ebp - ENUM_INDEX));
        g.eax = desc;
        g.edx = 0;
        g.ebx = DDSD_BYTES;
        if (call_direct(f, 0x445ECC, crt_memset)) return;
        const uint32_t entry = read_u32(g.ebp - ENUM_ENTRY);
        write_u32(desc + DDSD_SIZE, DDSD_BYTES);
        write_u32(desc + DDSD_FLAGS, DDSD_SIZE_AND_FORMAT);
        write_u32(desc + DDSD_HEIGHT, read_u32(entry + MODE_HEIGHT));
        write_u32(desc + DDSD_WIDTH, read_u32(entry + MODE_WIDTH));
        write_u32(g.ebp - ENUM_FORMAT, desc + DDSD_PIXEL_FORMAT);
        g.eax = read_u32(g.ebp - ENUM_FORMAT);
        g.edx = 0;
        g.ebx = DDPF_BYTES;
        if (call_direct(f, 0x445F09, crt_memset)) return;
        const uint32_t format = read_u32(g.ebp - ENUM_FORMAT);
        const uint32_t bits = read_u32(read_u32(g.ebp - ENUM_ENTRY) + MODE_BITS);
        write_u32(format + DDPF_SIZE, DDPF_BYTES);
        write_u32(format + DDPF_FLAGS, DDPF_RGB);
        write_u32(format + DDPF_BIT_COUNT, 16);
        write_u32(format + DDPF_RED_MASK, bits == 16 ? 0xF800 : 0x7C00);
        write_u32(format + DDPF_GREEN_MASK, bits == 16 ? 0x07E0 : 0x03E0);
        write_u32(format + DDPF_BLUE_MASK, 0x001F);
        guest_push32(MATCH_MODE);
        guest_push32(read_u32(g.ebp - ENUM_INDEX));
        guest_push32(desc);
        guest_push32(DDEDM_REFRESHRATES);
        guest_push32(ddraw2_object.get());
        if (call_indirect(f, 0x445F8B, com_method(ddraw2_object.get(), DD_ENUM_DISPLAY_MODES))) return;
        write_u32(g.ebp - ENUM_INDEX, read_u32(g.ebp - ENUM_INDEX) + 1);
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x445E8A, sub_00445E8A);

// 0x445E20 ddraw_match_mode: the EnumDisplayModes callback, stdcall
// (description, entry index); the entry of that index is marked when the
// size agrees, with the rate reported last. eax = 1 (go on); ret 8.
// Preserves ebx, esi, edi, ebp.
void sub_00445E20() {
    LiftedFrame f = lifted_enter(0x445E20);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.ebp = g.esp;
    g.esp -= MATCH_LOCALS;
    write_u32(g.ebp - MATCH_ENTRY, DDRAW_MODE_TABLE + MODE_SIZE * read_u32(g.ebp + MATCH_ARG_CONTEXT));
    const uint32_t entry = read_u32(g.ebp - MATCH_ENTRY);
    const uint32_t desc = read_u32(g.ebp + MATCH_ARG_DESC);
    if (read_u32(desc + DDSD_WIDTH) == read_u32(entry + MODE_WIDTH) &&
        read_u32(desc + DDSD_HEIGHT) == read_u32(entry + MODE_HEIGHT)) {
        write_u32(entry + MODE_AVAILABLE, 1);
        write_u32(entry + MODE_REFRESH, read_u32(desc + DDSD_REFRESH_RATE));
    }
    write_u32(g.ebp - MATCH_RESULT, DDENUMRET_OK);
    g.eax = read_u32(g.ebp - MATCH_RESULT);
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f, 8);
}
LIFTED_FUNCTION(0x445E20, sub_00445E20);

// 0x4455AD ddraw_set_mode: eax = width, edx = height (unsigned, at most
// 640 x 480); the first available entry of that size whose pixel format the
// display then reports wins; its flipping surfaces are made again and the
// frame's new extent cleared. eax = 1, or 0 (a box only for CreateSurface).
// Preserves ebx, ecx, esi, edi, ebp.
void sub_004455AD() {
    LiftedFrame f = lifted_enter(0x4455AD);
    GuestContext& g = guest();
    if (stack_check(f, 268)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.ebp = g.esp;
    g.esp -= SET_LOCALS;
    write_u32(g.ebp - SET_WIDTH, g.eax);
    write_u32(g.ebp - SET_HEIGHT, g.edx);
    write_u32(g.ebp - SET_RESULT, 0);
    bool found = false;
    f.cmp(read_u32(g.ebp - SET_WIDTH), MAX_WIDTH);
    if (f.cond(COND_A)) goto done;
    f.cmp(read_u32(g.ebp - SET_HEIGHT), MAX_HEIGHT);
    if (f.cond(COND_A)) goto done;

    for (write_u32(g.ebp - SET_INDEX, 0); read_u32(g.ebp - SET_INDEX) < DDRAW_MODE_COUNT;
         write_u32(g.ebp - SET_INDEX, read_u32(g.ebp - SET_INDEX) + 1)) {
        write_u32(g.ebp - SET_ENTRY, DDRAW_MODE_TABLE + MODE_SIZE * read_u32(g.ebp - SET_INDEX));
        const uint32_t entry = read_u32(g.ebp - SET_ENTRY);
        if (read_u32(entry + MODE_AVAILABLE) == 0 || read_u32(entry + MODE_WIDTH) != read_u32(g.ebp - SET_WIDTH) ||
            read_u32(entry + MODE_HEIGHT) != read_u32(g.ebp - SET_HEIGHT))
            continue;
        guest_push32(0);
        guest_push32(read_u32(entry + MODE_REFRESH));
        guest_push32(16);
        guest_push32(read_u32(g.ebp - SET_HEIGHT));
        guest_push32(read_u32(g.ebp - SET_WIDTH));
        guest_push32(ddraw2_object.get());
        if (call_indirect(f, 0x445631, com_method(ddraw2_object.get(), DD_SET_DISPLAY_MODE))) return;
        if (g.eax != 0) goto done;
        const uint32_t mode = g.ebp - SET_MODE_DESC;
        write_u32(mode + DDSD_SIZE, DDSD_BYTES);
        write_u32(mode + DDSD_FLAGS, DDSD_PIXELFORMAT);
        guest_push32(mode);
        guest_push32(ddraw2_object.get());
        if (call_indirect(f, 0x445664, com_method(ddraw2_object.get(), DD_GET_DISPLAY_MODE))) return;
        if (g.eax != 0) goto done;
        const uint32_t bits = read_u32(read_u32(g.ebp - SET_ENTRY) + MODE_BITS);
        const uint32_t format = mode + DDSD_PIXEL_FORMAT;
        if (bits == 16 && masks_are(format, 0xF800, 0x07E0, 0x001F)) {
            palette_format_flag.set(0);
            pixel_format_flag.set(0);
            found = true;
            break;
        }
        if (bits == 15 && masks_are(format, 0x7C00, 0x03E0, 0x001F)) {
            palette_format_flag.set(1);
            pixel_format_flag.set(1);
            found = true;
            break;
        }
        // The display stays in the mode just set; the next entry may still fit.
    }
    if (!found) goto done;

    if (primary_surface.get() != 0) {
        guest_push32(primary_surface.get());
        if (call_indirect(f, 0x445721, com_method(primary_surface.get(), COM_RELEASE))) return;
        primary_surface.set(0);
    }
    {
        const uint32_t create = g.ebp - SET_CREATE_DESC;
        g.eax = create;
        g.edx = 0;
        g.ebx = DDSD_BYTES;
        if (call_direct(f, 0x445740, crt_memset)) return;
        write_u32(create + DDSD_SIZE, DDSD_BYTES);
        write_u32(create + DDSD_FLAGS, DDSD_CAPS_AND_BACK_BUFFERS);
        write_u32(create + DDSD_BACK_BUFFER_COUNT, 1);
        write_u32(create + DDSD_CAPS, DDSCAPS_PRIMARY_FLIP_COMPLEX);
        guest_push32(0);
        guest_push32(primary_surface.va);
        guest_push32(create);
        guest_push32(ddraw2_object.get());
        if (call_indirect(f, 0x445782, com_method(ddraw2_object.get(), DD_CREATE_SURFACE))) return;
        write_u32(g.ebp - SET_SURFACE_RESULT, g.eax);
        if (read_u32(g.ebp - SET_SURFACE_RESULT) != 0) {
            g.eax = TEXT_PRIMARY_FAILED;
            if (call_direct(f, 0x4457A0, video_error_box)) return;
            goto done;
        }
    }
    write_u32(g.ebp - SET_CAPS, DDSCAPS_BACKBUFFER);
    guest_push32(back_surface.va);
    guest_push32(g.ebp - SET_CAPS);
    guest_push32(primary_surface.get());
    if (call_indirect(f, 0x4457CA, com_method(primary_surface.get(), DDS_GET_ATTACHED_SURFACE))) return;
    write_u32(g.ebp - SET_SURFACE_RESULT, g.eax);
    if (read_u32(g.ebp - SET_SURFACE_RESULT) != 0) goto done;

    frame_bits.set(current_draw_target.get());
    last_finished_target.set(current_draw_target.get());
    if (call_direct(f, 0x4457F5, lock_draw_target)) return;
    g.eax = current_draw_target.get();
    g.edx = 0;
    g.ebx = read_u32(g.ebp - SET_WIDTH) * read_u32(g.ebp - SET_HEIGHT) * 2;
    if (call_direct(f, 0x445816, crt_memset)) return;
    if (call_direct(f, 0x44581B, unlock_draw_target)) return;
    write_u32(g.ebp - SET_RESULT, 1);
done:
    g.eax = read_u32(g.ebp - SET_RESULT);
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4455AD, sub_004455AD);
