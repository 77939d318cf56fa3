// The game's WinMain: platform, application and play set-up, then the screen
// flow and the in-game frames, one pump pass each, until a quit; then the
// ordered shutdown. The result, the program's exit code, is always 0.
#include "game/app/app_globals.h"
#include "game/frontend/frontend.h"

namespace {
// Below ebp after the four saves: the result.
inline constexpr uint32_t LOCAL_RESULT = 4;
// Above ebp: the four saves, the return address, then the arguments.
inline constexpr uint32_t ARG_INSTANCE = 20;
inline constexpr uint32_t ARG_SHOW_COMMAND = 32;
}  // namespace

// 0x41745E game_main: stdcall WinMain (instance, previous instance, command
// line, show command; only the first and the fourth are read); returns eax
// = 0 and removes the 16 bytes. Preserves ebx, esi, edi, ebp.
void sub_0041745E() {
    LiftedFrame f = lifted_enter(0x41745E);
    GuestContext& g = guest();
    if (stack_check(f, 0x18)) return;
    guest_push_registers(SAVE_EBX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.ebp = g.esp;
    g.esp -= 4;
    g.eax = read_u32(g.ebp + ARG_INSTANCE);
    g.edx = read_u32(g.ebp + ARG_SHOW_COMMAND);
    if (call_direct(f, 0x417477, platform_init)) return;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) {
        write_u32(g.ebp - LOCAL_RESULT, 0);
        goto done;
    }
    if (call_direct(f, 0x417485, application_start)) return;
    if (call_direct(f, 0x41748A, play_setup)) return;
    for (;;) {
        if (call_direct(f, 0x41748F, run_session)) return;
        for (;;) {
            if (quit_request.get() != 0) break;
            if (call_direct(f, 0x4174A0, pump_messages)) return;
            f.test8(g.eax, g.eax);
            if (f.cond(COND_E)) break;
        }
        if (leave_play_request.get() != 1 || back_to_title.get() == 0) break;
    }
    if (call_direct(f, 0x4174C1, play_teardown)) return;
    if (call_direct(f, 0x4174C6, application_shutdown)) return;
    if (call_direct(f, 0x4174CB, platform_shutdown)) return;
    write_u32(g.ebp - LOCAL_RESULT, 0);
done:
    g.eax = read_u32(g.ebp - LOCAL_RESULT);
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f, 16);
}
LIFTED_FUNCTION(0x41745E, sub_0041745E);
