// The first step of the game's WinMain: the GDI path at 640 x 480, the
// instance marker, the window and the video output.
#include "game/platform/platform.h"

namespace {
inline constexpr uint32_t INSTANCE_MARKER_NAME = 0x445F9F;  // 18 bytes of the image
inline constexpr uint32_t INSTANCE_MARKER_NAME_BYTES = 18;
inline constexpr uint32_t INVALID_HANDLE_VALUE = 0xFFFFFFFF;
inline constexpr uint32_t PAGE_READONLY = 2;
inline constexpr uint32_t INSTANCE_MARKER_SIZE = 32;
inline constexpr uint32_t DEFAULT_SCREEN_WIDTH = 640;
inline constexpr uint32_t DEFAULT_SCREEN_HEIGHT = 480;

// platform_init's frame, below ebp.
inline constexpr uint32_t INIT_INSTANCE = 12;
inline constexpr uint32_t INIT_SHOW = 8;
inline constexpr uint32_t INIT_RESULT = 4;
inline constexpr uint32_t INIT_LOCALS = 12;
// create_instance_marker's frame, below ebp: the name's copy, the handle.
inline constexpr uint32_t MARKER_NAME_COPY = 28;
inline constexpr uint32_t MARKER_HANDLE = 8;
inline constexpr uint32_t MARKER_LOCALS = 28;
}  // namespace

// 0x445FB1 platform_noop: a frame of 4 bytes set up and dropped between the
// six saves; entered only through a pointer in guest data.
void sub_00445FB1() {
    LiftedFrame f = lifted_enter(0x445FB1);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 4;
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x445FB1, sub_00445FB1);

// 0x445FD2 create_instance_marker: the named 32-byte mapping, created from
// a frame copy of the image's name. The handle is neither tested nor kept,
// so a name already present changes nothing. Preserves all but eax.
void sub_00445FD2() {
    LiftedFrame f = lifted_enter(0x445FD2);
    GuestContext& g = guest();
    if (stack_check(f, 52)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= MARKER_LOCALS;
    const uint32_t copy = g.ebp - MARKER_NAME_COPY;
    for (uint32_t i = 0; i < 16; i += 4) write_u32(copy + i, read_u32(INSTANCE_MARKER_NAME + i));
    write_u16(copy + 16, read_u16(INSTANCE_MARKER_NAME + 16));
    static_assert(INSTANCE_MARKER_NAME_BYTES == 18);
    guest_push32(copy);
    guest_push32(INSTANCE_MARKER_SIZE);
    guest_push32(0);
    guest_push32(PAGE_READONLY);
    guest_push32(0);
    guest_push32(INVALID_HANDLE_VALUE);
    if (call_indirect(f, 0x44600B, read_u32(SLOT_CreateFileMappingA))) return;
    write_u32(g.ebp - MARKER_HANDLE, g.eax);
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x445FD2, sub_00445FD2);

// 0x446019 platform_init: eax = instance, edx = show command; eax = 1 when
// the window and the video output are ready, else 0. Neither failure undoes
// a step: the mapping stays, and so does a window whose video set-up failed.
// Preserves ebx, ecx, esi, edi, ebp.
void sub_00446019() {
    LiftedFrame f = lifted_enter(0x446019);
    GuestContext& g = guest();
    if (stack_check(f, 44)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.ebp = g.esp;
    g.esp -= INIT_LOCALS;
    write_u32(g.ebp - INIT_INSTANCE, g.eax);
    write_u32(g.ebp - INIT_SHOW, g.edx);
    // create_game_window sizes the window from these, so they come first.
    video_use_gdi.set(1);
    screen_width.set(DEFAULT_SCREEN_WIDTH);
    screen_height.set(DEFAULT_SCREEN_HEIGHT);
    g.eax = screen_width.get();
    video_surface_width.set(g.eax);
    g.eax = screen_height.get();
    video_surface_height.set(g.eax);
    if (call_direct(f, 0x446067, create_instance_marker)) return;
    g.edx = read_u32(g.ebp - INIT_SHOW);
    g.eax = read_u32(g.ebp - INIT_INSTANCE);
    if (call_direct(f, 0x446072, create_game_window)) return;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) {
        write_u32(g.ebp - INIT_RESULT, 0);
    } else {
        if (call_direct(f, 0x446085, video_init)) return;
        f.test(g.eax, g.eax);
        write_u32(g.ebp - INIT_RESULT, f.cond(COND_NE) ? 1 : 0);
    }
    g.eax = read_u32(g.ebp - INIT_RESULT);
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x446019, sub_00446019);
