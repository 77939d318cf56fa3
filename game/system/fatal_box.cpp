// The fatal error box: the game's way out of a condition it cannot recover
// from. The message goes to MessageBoxA over the main window, then the
// runtime's exit ends the process with the caller's status.
#include "game/system/system_globals.h"

namespace {
inline constexpr uint32_t FATAL_CAPTION = 0x4C54FC;
inline constexpr uint32_t MB_ICONHAND = 0x10;
}  // namespace

// 0x43AB0F fatal_error_box: [esp+4] text, [esp+8] exit code (low 16 bits,
// signed), [esp+12] flag (low byte); the caller removes them. Does not
// return: exit reaches ExitProcess.
void sub_0043AB0F() {
    LiftedFrame f = lifted_enter(0x43AB0F);
    GuestContext& g = guest();
    if (stack_check(f, 52)) return;
    const uint32_t args = g.esp + 4;
    g.esp -= 4;
    // The flag is kept but never looked at again.
    write_u16(g.esp, read_u8(args + 8));
    guest_push32(MB_ICONHAND);
    guest_push32(FATAL_CAPTION);
    guest_push32(read_u32(args));
    guest_push32(main_window.get());
    if (call_indirect(f, 0x43AB3A, read_u32(SLOT_MessageBoxA))) return;
    g.eax = static_cast<uint32_t>(static_cast<int32_t>(read_i16(args + 4)));
    if (call_direct(f, 0x43AB47, crt_exit)) return;
    g.esp += 4;  // never reached in the game: exit does not come back
    lifted_return(f);
}
LIFTED_FUNCTION(0x43AB0F, sub_0043AB0F);
