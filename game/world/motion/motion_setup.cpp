// The motion state an object starts a location (or an effect launch) with,
// and its equipment: a sized collider and a ground record, a collider of
// kind 7 with the mass 10.0, or, for the carrier object, the attached zones.
#include "game/app/app_globals.h"
#include "game/crt/x87.h"
#include "game/crt/crt.h"
#include "game/world/world.h"

namespace {

static UnitState unit;
using x87::store_chopped;

// One mask serves both the push and the pop, so a register added here stays balanced on both
// sides.
inline constexpr uint32_t SETUP_SAVES = SAVE_EBX | SAVE_EDX | SAVE_ESI;

}  // namespace

// 0x43D62C init_object_motion: eax = object. An inactive object is left as
// it is. Keeps ebx, ecx, edx, esi, edi, ebp.
void sub_0043D62C() {
    LiftedFrame f = lifted_enter(0x43D62C);
    GuestContext& g = guest();
    if (stack_check(f, 16)) return;
    guest_push_registers(SETUP_SAVES);
    g.esi = g.eax;
    if ((read_u8(g.esi + OBJ_FLAGS_A8) & 0x01) != 0) {
        // Motion position takes the start position first, because the carrier branch at the end
        // copies it back.
        if (call_direct(f, 0x43D64F, object_save_previous_position)) return;
        const uint32_t o = g.esi;
        // Only z is zeroed directly; y copies z and x copies y, so these lines must keep their
        // order. The whole step below is cleared the same way.
        write_u32(o + OBJ_MOTION_VELOCITY + 16, 0);
        write_u32(o + OBJ_MOTION_VELOCITY + 20, 0);
        write_f64(o + OBJ_MOTION_VELOCITY + 8, read_f64(o + OBJ_MOTION_VELOCITY + 16));
        write_f64(o + OBJ_MOTION_VELOCITY, read_f64(o + OBJ_MOTION_VELOCITY + 8));
        write_u32(o + OBJ_WHOLE_STEP + 8, 0);
        write_u32(o + OBJ_WHOLE_STEP + 4, read_u32(o + OBJ_WHOLE_STEP + 8));
        write_u32(o + OBJ_WHOLE_STEP, read_u32(o + OBJ_WHOLE_STEP + 4));
        // One return address per axis. The position is cut toward zero, so 12.9 gives 12 and -12.9
        // gives -12.
        static constexpr ReturnVa chops[3] = {0x43D6A1, 0x43D6B8, 0x43D6CF};
        for (uint32_t k = 0; k < 3; ++k)
            if (store_chopped(f, chops[k], unit, read_f64(g.esi + OBJ_POSITION + 8 * k),
                              g.esi + OBJ_WHOLE_POSITION + 4 * k))
                return;
        const uint32_t p = g.esi;
        // The two halves form the double 1.0, low dword first.
        write_u32(p + OBJ_FIELD_FACTOR, 0);
        write_u32(p + OBJ_FIELD_FACTOR + 4, 0x3FF00000);
        write_u32(p + OBJ_OWN_FORCE + 16, 0);
        write_u32(p + OBJ_OWN_FORCE + 20, 0);
        write_f64(p + OBJ_OWN_FORCE + 8, read_f64(p + OBJ_OWN_FORCE + 16));
        write_f64(p + OBJ_OWN_FORCE, read_f64(p + OBJ_OWN_FORCE + 8));
        write_u16(p + OBJ_FLAGS_278, 0);
        // This is 1.0f. The force integration multiplies the mode's damping by it, so 0.9 stays
        // 0.9 until the friction is changed.
        write_u32(p + OBJ_FRICTION, 0x3F800000);
        // This is 1000.0f. A mode 2 or 3 start request sets the timer back to 0, and the ramp runs
        // only while the timer is below its limit.
        write_u32(p + OBJ_RAMP_TIMER, 0x447A0000);
        write_u32(p + OBJ_GROUND_SLOPE, 0);
        // The first matching bit wins: an object with both the actor and the force bit gets the
        // actor's equipment, the same precedence as in object_motion_step.
        if ((read_u8(p + OBJ_FLAGS_A9) & DYNAMIC_ACTOR) != 0) {
            g.eax = g.esi;
            if (call_direct(f, 0x43D76C, create_object_collider_sized)) return;
            const bool second_kind = g.esi == PLAYER_OBJECT && shadows_option.get() != 0;
            g.edx = second_kind ? 2 : 1;
            g.eax = g.esi;
            if (call_direct(f, 0x43D79A, attach_ground_record)) return;
        } else if ((read_u8(p + OBJ_FLAGS_A9) & MOVED_BY_FORCES) != 0) {
            // High dword of 10.0. The mass must not be 0 for forces to act, since the integration
            // gives a massless object no acceleration or drift.
            write_u32(p + OBJ_MASS, 0);
            write_u32(p + OBJ_MASS + 4, 0x40240000);
            g.eax = g.esi;
            if (call_direct(f, 0x43D7C6, create_object_collider)) return;
        } else if ((read_u8(p + OBJ_FLAGS_AD) & ZONE_CARRIER) != 0) {
            g.eax = g.esi;
            if (call_direct(f, 0x43D7E0, load_attached_zones)) return;
            // The position is taken again from the motion position after the zones are loaded.
            g.eax = g.esi;
            if (call_direct(f, 0x43D7E9, object_restore_previous_position)) return;
        }
    }
    guest_pop_registers(SETUP_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43D62C, sub_0043D62C);
