// The camera command queue's life, the presets and the camera's two flags.
#include "game/system/system_globals.h"
#include "game/world/world.h"

// 0x409906 create_camera_command_queue: the queue of ten commands, and the
// camera state that no motion runs in. eax = 1, or 0 when the queue could
// not be made; every other register kept.
void sub_00409906() {
    LiftedFrame f = lifted_enter(0x409906);
    GuestContext& g = guest();
    if (stack_check(f, 4)) return;
    guest_push_registers(SAVE_EDX);
    g.eax = CAMERA_QUEUE_CAPACITY;
    if (call_direct(f, 0x409918, create_event_queue)) return;
    camera_command_queue.set(g.eax);
    // Set also without a queue: the frame then treats it as empty, and the
    // flags must not keep whatever the image held.
    camera_mode.set(CAMERA_NO_MODE);
    camera_steer_request.set(0);
    camera_collision_enabled.set(0);
    g.eax = camera_command_queue.get() != 0 ? 1 : 0;
    guest_pop_registers(SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x409906, sub_00409906);

// 0x40996D destroy_camera_command_queue: frees the queue; the global keeps
// its old address. Preserves all but eax.
void sub_0040996D() {
    LiftedFrame f = lifted_enter(0x40996D);
    GuestContext& g = guest();
    if (stack_check(f, 4)) return;
    g.eax = camera_command_queue.get();
    if (g.eax != 0) {  // no queue was made: nothing to free
        if (call_direct(f, 0x40997E, destroy_event_queue)) return;
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x40996D, sub_0040996D);

// 0x40B729 apply_camera_preset: copies preset camera_preset_index into the
// current values, with the location's non-zero overrides for preset 0.
// Registers kept but eax.
void sub_0040B729() {
    LiftedFrame f = lifted_enter(0x40B729);
    GuestContext& g = guest();
    if (stack_check(f, 8)) return;
    const uint32_t index = camera_preset_index.get();
    // An index the hot keys never store would read past the presets.
    if (index >= CAMERA_PRESET_COUNT) {
        lifted_return(f);
        return;
    }
    const uint32_t p = CAMERA_PRESETS + (index << 5);
    g.eax = p;
    aim_distance_low.set(read_u32(p + 0x00));
    aim_distance_high.set(read_u32(p + 0x04));
    eye_distance_low.set(read_u32(p + 0x08));
    eye_distance_high.set(read_u32(p + 0x0C));
    eye_height_fast.set(read_u32(p + 0x10));
    eye_height_rest.set(read_u32(p + 0x14));
    preset_eye_smoothing.set(read_u32(p + 0x18));
    camera_fixed_heading.set(0);
    if (read_u32(p + PRESET_FIXED_HEADING) == 1) camera_fixed_heading.set(1);
    if (index == 0) {
        const uint32_t r = current_project.get();
        struct Override {
            uint32_t field;
            GuestGlobal<uint32_t> value;
        };
        static constexpr Override overrides[] = {
            {PROJECT_EYE_SMOOTHING, preset_eye_smoothing}, {PROJECT_AIM_DISTANCE_LOW, aim_distance_low},
            {PROJECT_AIM_DISTANCE_HIGH, aim_distance_high}, {PROJECT_EYE_DISTANCE_LOW, eye_distance_low},
            {PROJECT_EYE_DISTANCE_HIGH, eye_distance_high}, {PROJECT_EYE_HEIGHT_FAST, eye_height_fast},
            {PROJECT_EYE_HEIGHT_REST, eye_height_rest},
        };
        for (const Override& o : overrides) {
            const uint32_t v = read_u32(r + o.field);
            if (v != 0) o.value.set(v);
        }
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x40B729, sub_0040B729);

namespace {

void set_flag(uint32_t va, uint32_t frame, GuestGlobal<uint32_t> flag, uint32_t value) {
    LiftedFrame f = lifted_enter(va);
    if (stack_check_frame(f, frame)) return;
    flag.set(value);
    lifted_return(f);
}

}  // namespace

// 0x40B6D3 enable_camera_collision, 0x40B6FE disable_camera_collision,
// 0x40B6A8 set_camera_flag: whole-word stores; every register kept.
void sub_0040B6D3() { set_flag(0x40B6D3, LIFTED_FRAME(4), camera_collision_enabled, 1); }
LIFTED_FUNCTION(0x40B6D3, sub_0040B6D3);
void sub_0040B6FE() { set_flag(0x40B6FE, LIFTED_FRAME(4), camera_collision_enabled, 0); }
LIFTED_FUNCTION(0x40B6FE, sub_0040B6FE);
void sub_0040B6A8() { set_flag(0x40B6A8, LIFTED_FRAME(4), camera_steer_request, 1); }
LIFTED_FUNCTION(0x40B6A8, sub_0040B6A8);

// 0x40B8D3 camera_noop_with_argument: eax = object, kept in a local and
// dropped.
void sub_0040B8D3() {
    LiftedFrame f = lifted_enter(0x40B8D3);
    GuestContext& g = guest();
    if (stack_check(f, 8)) return;
    guest_push32(g.eax);
    g.esp += 4;
    lifted_return(f);
}
LIFTED_FUNCTION(0x40B8D3, sub_0040B8D3);
