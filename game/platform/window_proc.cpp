// The game window's procedure: an input reset on creation, the quit on
// destruction, the Alt key's system-key messages and the window-menu and
// screen-saver commands swallowed, everything else to DefWindowProcA.
#include "game/platform/platform.h"

namespace {
inline constexpr uint32_t WM_CREATE = 0x0001;
inline constexpr uint32_t WM_DESTROY = 0x0002;
inline constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
inline constexpr uint32_t WM_SYSKEYUP = 0x0105;
inline constexpr uint32_t WM_SYSCOMMAND = 0x0112;
inline constexpr uint32_t VK_MENU = 0x12;
inline constexpr uint32_t SC_MASK = 0xFFF0;
inline constexpr uint32_t SC_KEYMENU = 0xF100;
inline constexpr uint32_t SC_SCREENSAVE = 0xF140;
inline constexpr uint32_t CREATE_FAILED = 0xFFFFFFFF;

// The procedure's arguments above its four saves and the return address.
inline constexpr uint32_t ARG_HWND = 20;
inline constexpr uint32_t ARG_MSG = 24;
inline constexpr uint32_t ARG_WPARAM = 28;
inline constexpr uint32_t ARG_LPARAM = 32;
inline constexpr uint32_t PROC_ARGUMENT_BYTES = 16;
}  // namespace

// 0x44627B game_window_proc: stdcall (hwnd, msg, wParam, lParam), entered by
// the host's window emulation; eax = the answer; ret 16. Preserves ebx,
// esi, edi, ebp.
void sub_0044627B() {
    LiftedFrame f = lifted_enter(0x44627B);
    GuestContext& g = guest();
    if (stack_check(f, 32)) return;
    guest_push_registers(SAVE_EBX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.ebp = g.esp;
    const uint32_t msg = read_u32(g.ebp + ARG_MSG);
    const uint32_t wparam = read_u32(g.ebp + ARG_WPARAM);
    bool to_default = true;
    if (msg == WM_CREATE) {
        g.edx = read_u32(g.ebp + ARG_LPARAM);
        g.eax = read_u32(g.ebp + ARG_HWND);
        if (call_direct(f, 0x4462AA, game_window_on_create)) return;
        f.test(g.eax, g.eax);
        g.eax = f.cond(COND_NE) ? 0 : CREATE_FAILED;
        to_default = false;
    } else if (msg == WM_DESTROY) {
        g.eax = read_u32(g.ebp + ARG_HWND);
        if (call_direct(f, 0x4462BE, game_window_on_destroy)) return;
        g.eax = 0;
        to_default = false;
    } else if (msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP) {
        to_default = wparam != VK_MENU;
    } else if (msg == WM_SYSCOMMAND) {
        const uint32_t command = wparam & SC_MASK;
        to_default = command != SC_KEYMENU && command != SC_SCREENSAVE;
    }
    if (!to_default && msg != WM_CREATE && msg != WM_DESTROY) g.eax = 0;  // swallowed
    if (to_default) {
        guest_push32(read_u32(g.ebp + ARG_LPARAM));
        guest_push32(read_u32(g.ebp + ARG_WPARAM));
        guest_push32(read_u32(g.ebp + ARG_MSG));
        guest_push32(read_u32(g.ebp + ARG_HWND));
        if (call_indirect(f, 0x446377, read_u32(SLOT_DefWindowProcA))) return;
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f, PROC_ARGUMENT_BYTES);
}
LIFTED_FUNCTION(0x44627B, sub_0044627B);

// 0x446388 game_window_on_create: eax = hwnd, edx = the CREATESTRUCTA, both
// unused; eax = 1. Preserves ebx, ecx, esi, edi, ebp.
void sub_00446388() {
    LiftedFrame f = lifted_enter(0x446388);
    GuestContext& g = guest();
    if (stack_check(f, 28)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.ebp = g.esp;
    if (call_direct(f, 0x4463A6, input_reset)) return;
    g.eax = 1;
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x446388, sub_00446388);

// 0x4463BC game_window_on_destroy: eax = hwnd, unused; posts the quit with
// code 0. Preserves all but eax.
void sub_004463BC() {
    LiftedFrame f = lifted_enter(0x4463BC);
    GuestContext& g = guest();
    if (stack_check(f, 28)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    guest_push32(0);
    if (call_indirect(f, 0x4463D9, read_u32(SLOT_PostQuitMessage))) return;
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4463BC, sub_004463BC);
