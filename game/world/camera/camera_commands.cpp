// Posting camera commands, and the camera frame that runs them or steps the
// active motion. The frame is one guest routine reached at six addresses:
// its entry and five fragments that share the entry's frame through ebp.
#include <cstdio>
#include <cstdlib>

#include "game/system/system_globals.h"
#include "game/world/world.h"

namespace {

// The frame below the six saved registers.
inline constexpr uint32_t COMMAND_RAN = 4;       // byte
inline constexpr uint32_t FOLLOWED_OBJECT = 12;
inline constexpr uint32_t CURRENT_COMMAND = 16;
inline constexpr uint32_t OPCODE = 20;           // byte
inline constexpr uint32_t MODE = 24;             // byte
inline constexpr uint32_t FRAME_LOCALS = 24;


// The labels the two tables name.
enum CommandHandler : uint32_t {
    HANDLE_FOLLOW = 0x409A4B,
    HANDLE_FIXED = 0x409A5C,
    HANDLE_TRACKING = 0x409A6D,
    HANDLE_TWO_OBJECT = 0x409A7E,
    HANDLE_OBJECT_POINT = 0x409A8F,
    HANDLE_VERTICAL = 0x409AA0,
    HANDLE_FREE = 0x409AAE,
};
enum ModeStep : uint32_t {
    STEP_FOLLOW = 0x409B66,
    STEP_FIXED = 0x409B6F,
    STEP_TRACKING = 0x409B76,
    STEP_TWO_OBJECT = 0x409B7D,
    STEP_OBJECT_POINT = 0x409B84,
    STEP_VERTICAL = 0x409B8B,
    STEP_FREE = 0x409B92,
};

inline constexpr uint32_t CAMERA_SAVES = SAVE_EBX_TO_EBP;

// mov esp, ebp; the six pops; ret.
void leave(LiftedFrame& f, GuestContext& g) {
    g.esp = g.ebp;
    guest_pop_registers(CAMERA_SAVES);
    lifted_return(f);
}

// The queue test of the entry and of the loop head. A queue that could not
// be made counts as empty.
void queue_test(LiftedFrame& f) {
    const uint32_t q = camera_command_queue.get();
    const uint32_t count = q != 0 ? read_u32(q + QUEUE_COUNT) : 0;
    f.test(count, count);
    if (!f.cond(COND_E)) {
        jump_fragment(f, 0x409A1E);
        return;
    }
    jump_fragment(f, 0x409B0A);
}

}  // namespace

// 0x409998 post_camera_command: al = code, edx = a, ebx = b; queued unless
// ten are pending. Keeps ecx, esi, edi, ebp; ebx returns a.
void sub_00409998() {
    LiftedFrame f = lifted_enter(0x409998);
    GuestContext& g = guest();
    if (stack_check(f, 4)) return;
    guest_push_registers(SAVE_ECX);
    g.ecx = g.ebx;
    g.ebx = g.edx;
    g.edx = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(g.eax & 0xFF)));
    g.eax = camera_command_queue.get();
    if (g.eax != 0) {  // no queue was made: the command is dropped as by a full one
        if (call_direct(f, 0x4099B1, post_event)) return;
    }
    guest_pop_registers(SAVE_ECX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x409998, sub_00409998);

// 0x4099D2 run_camera_commands: eax = the followed object. Runs every queued
// command, oldest first; in a call without one, steps the active motion.
// Preserves all but eax.
void sub_004099D2() {
    LiftedFrame f = lifted_enter(0x4099D2);
    GuestContext& g = guest();
    if (stack_check(f, FRAME_LOCALS)) return;
    guest_push_registers(CAMERA_SAVES);
    g.ebp = g.esp;
    g.esp -= FRAME_LOCALS;
    write_u32(g.ebp - FOLLOWED_OBJECT, g.eax);
    write_u8(g.ebp - COMMAND_RAN, 0);
    queue_test(f);
}
LIFTED_FUNCTION(0x4099D2, sub_004099D2);

// 0x4099F1: the loop head.
void sub_004099F1() {
    LiftedFrame f = lifted_enter_fragment(0x4099F1);
    queue_test(f);
}
LIFTED_FUNCTION(0x4099F1, sub_004099F1);

// 0x409A1E: takes the command at the read pointer, runs its start, then
// frees its slot (so a command posted by the start joins this drain).
void sub_00409A1E() {
    LiftedFrame f = lifted_enter_fragment(0x409A1E);
    GuestContext& g = guest();
    write_u32(g.ebp - CURRENT_COMMAND, read_u32(camera_command_queue.get() + QUEUE_READ));
    write_u8(g.ebp - OPCODE, static_cast<uint8_t>(read_u8(read_u32(g.ebp - CURRENT_COMMAND)) - CAMERA_FOLLOW));
    g.eax = read_u8(g.ebp - OPCODE);
    f.cmp(g.eax, 6);
    if (f.cond(COND_A)) {
        guest_push32(1);
        guest_push32(999);
        guest_push32(CAMERA_BAD_COMMAND_TEXT);
        if (call_direct(f, 0x409ACD, fatal_error_box)) return;
        g.esp += 12;
        leave(f, g);  // the box ends the program; one that comes back finds the frame gone
        return;
    }
    g.eax <<= 2;
    const uint32_t jump_target = read_u32(CAMERA_OPCODE_TABLE + g.eax);
    LiftedFn start = nullptr;
    ReturnVa site = ReturnVa::at(0);
    switch (jump_target) {
    case HANDLE_FOLLOW:
        g.eax = read_u32(g.ebp - FOLLOWED_OBJECT);
        start = start_follow_camera;
        site = ReturnVa::at(0x409A53);
        break;
    case HANDLE_FIXED: start = start_fixed_shot; site = ReturnVa::at(0x409A67); break;
    case HANDLE_TRACKING: start = start_tracking_shot; site = ReturnVa::at(0x409A78); break;
    case HANDLE_TWO_OBJECT: start = start_two_object_shot; site = ReturnVa::at(0x409A89); break;
    case HANDLE_OBJECT_POINT: start = start_object_point_shot; site = ReturnVa::at(0x409A9A); break;
    case HANDLE_VERTICAL:
        g.eax = read_u32(g.ebp - FOLLOWED_OBJECT);
        start = start_vertical_view;
        site = ReturnVa::at(0x409AA8);
        break;
    case HANDLE_FREE:
        g.eax = read_u32(g.ebp - FOLLOWED_OBJECT);
        start = start_free_camera;
        site = ReturnVa::at(0x409AB6);
        break;
    default:
        g.esp = g.ebp;
        guest_pop_registers(CAMERA_SAVES);
        tail_jump(f, jump_target);
        return;
    }
    if (jump_target != HANDLE_FOLLOW && jump_target != HANDLE_VERTICAL && jump_target != HANDLE_FREE) {
        g.eax = read_u32(read_u32(g.ebp - CURRENT_COMMAND) + ENTRY_A);
    }
    if (call_direct(f, site, start)) return;
    write_u8(g.ebp - COMMAND_RAN, 1);
    // Consume: every field through the global, read anew.
    write_u32(camera_command_queue.get() + QUEUE_READ, read_u32(camera_command_queue.get() + QUEUE_READ) + ENTRY_SIZE);
    if (read_u32(camera_command_queue.get() + QUEUE_READ) == read_u32(camera_command_queue.get() + QUEUE_END)) {
        write_u32(camera_command_queue.get() + QUEUE_READ, read_u32(camera_command_queue.get() + QUEUE_BASE));
    }
    write_u32(camera_command_queue.get() + QUEUE_COUNT, read_u32(camera_command_queue.get() + QUEUE_COUNT) - 1);
    jump_fragment(f, 0x4099F1);
}
LIFTED_FUNCTION(0x409A1E, sub_00409A1E);

// 0x409B0A: after the drain. A call that ran commands clears the two flags
// and steps nothing.
void sub_00409B0A() {
    LiftedFrame f = lifted_enter_fragment(0x409B0A);
    GuestContext& g = guest();
    f.cmp8(read_u8(g.ebp - COMMAND_RAN), 0);
    if (f.cond(COND_E)) {
        jump_fragment(f, 0x409B4A);
        return;
    }
    camera_steer_request.set(0);
    camera_collision_enabled.set(0);
    leave(f, g);
}
LIFTED_FUNCTION(0x409B0A, sub_00409B0A);

// 0x409B4A: one step of the active motion through the mode table.
void sub_00409B4A() {
    LiftedFrame f = lifted_enter_fragment(0x409B4A);
    GuestContext& g = guest();
    write_u8(g.ebp - MODE, camera_mode.get());
    g.eax = read_u8(g.ebp - MODE);
    f.cmp(g.eax, 7);
    // Mode 1 is set by nothing, and the entry the image holds for it is no
    // step: it steps nothing.
    if (f.cond(COND_A) || g.eax == 1) {
        leave(f, g);
        return;
    }
    g.eax <<= 2;
    const uint32_t jump_target = read_u32(CAMERA_MODE_TABLE + g.eax);
    LiftedFn step = nullptr;
    switch (jump_target) {
    case STEP_FOLLOW: g.eax = 0; step = step_follow_camera; break;
    case STEP_FIXED: step = step_fixed_shot; break;
    case STEP_TRACKING: step = step_tracking_shot; break;
    case STEP_TWO_OBJECT: step = step_two_object_shot; break;
    case STEP_OBJECT_POINT: step = step_object_point_shot; break;
    case STEP_VERTICAL: step = step_vertical_view; break;
    case STEP_FREE: step = step_free_camera; break;
    default:
        g.esp = g.ebp;
        guest_pop_registers(CAMERA_SAVES);
        tail_jump(f, jump_target);
        return;
    }
    const ReturnVa site = jump_target == STEP_FOLLOW ? ReturnVa::at(0x409B6D) : ReturnVa::at(jump_target + 5);
    if (call_direct(f, site, step)) return;
    leave(f, g);
}
LIFTED_FUNCTION(0x409B4A, sub_00409B4A);

// 0x409B15: mode-table bytes that decode as a branch target; no control
// flow reaches them.
void sub_00409B15() {
    LiftedFrame f = lifted_enter_fragment(0x409B15);
    (void)f;
    std::fprintf(stderr, "camera: the bytes of the mode table at 0x409B15 were run as code\n");
    std::abort();
}
LIFTED_FUNCTION(0x409B15, sub_00409B15);
