// The application's shutdown: key events and the tick timer off, then the
// long-lived objects released in a fixed order, ending on the install
// drive. It writes no game file.
#include "game/app/app_globals.h"
#include "game/collision/collision.h"
#include "game/engine3d/engine3d.h"
#include "game/frontend/frontend.h"
#include "game/loading/loading.h"
#include "game/world/world.h"

namespace {
inline constexpr uint8_t REQUEST_KEYS_OFF = 0x05, REQUEST_TIMER_STOP = 0x0D;

void enter_frame() {
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 4;
}
void leave_frame(LiftedFrame& f) {
    GuestContext& g = guest();
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}

bool request(LiftedFrame& f, ReturnVa return_va, uint8_t selector) {
    GuestContext& g = guest();
    g.ebx = 0;
    g.edx = 0;
    g.eax = selector;
    return call_direct(f, return_va, system_request);
}
}  // namespace

// 0x41569E empty_shutdown_hook_a: an empty routine.
void sub_0041569E() {
    LiftedFrame f = lifted_enter(0x41569E);
    if (stack_check(f, 0x20)) return;
    enter_frame();
    leave_frame(f);
}
LIFTED_FUNCTION(0x41569E, sub_0041569E);

// 0x41752D empty_shutdown_hook_b: an empty routine.
void sub_0041752D() {
    LiftedFrame f = lifted_enter(0x41752D);
    if (stack_check(f, 0x20)) return;
    enter_frame();
    leave_frame(f);
}
LIFTED_FUNCTION(0x41752D, sub_0041752D);

// 0x415839 application_shutdown: thirteen calls, no test of any result.
// Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_00415839() {
    LiftedFrame f = lifted_enter(0x415839);
    GuestContext& g = guest();
    if (stack_check(f, 0x20)) return;
    enter_frame();
    if (request(f, 0x415853, REQUEST_KEYS_OFF)) return;
    if (request(f, 0x415861, REQUEST_TIMER_STOP)) return;
    if (call_direct(f, 0x415866, shutdown_game_ui)) return;
    if (call_direct(f, 0x41586B, project_database_shutdown)) return;
    if (call_direct(f, 0x415870, empty_shutdown_hook_a)) return;
    if (call_direct(f, 0x415875, free_and_report)) return;
    if (call_direct(f, 0x41587A, close_speech_track)) return;
    if (call_direct(f, 0x41587F, empty_shutdown_hook_b)) return;
    if (call_direct(f, 0x415884, destroy_camera_command_queue)) return;
    if (call_direct(f, 0x415889, collision_clear)) return;
    g.eax = movie_stream.get();
    if (call_direct(f, 0x415893, movie_stream_destroy)) return;
    g.eax = application_pool.get();
    if (call_direct(f, 0x41589D, pool_destroy)) return;
    if (call_direct(f, 0x4158A2, restore_install_drive)) return;
    leave_frame(f);
}
LIFTED_FUNCTION(0x415839, sub_00415839);
