// The conditions of the current location's transition entries: opponents
// left, a marked last attacker, an item carried or lacking, Ctrl pressed.
#include "game/draw2d/draw2d.h"
#include "game/world/world.h"

namespace {
inline constexpr uint32_t OBJ_SIDE_BIT = 0x2000;       // in the flag word +0xA8
inline constexpr uint32_t OBJ_MODEL_FLAGS = 0xA9;      // bit 0x02: animated model
inline constexpr uint32_t OBJ_HIDDEN_FLAGS = 0xAB;     // bit 0x04: hidden as dead
inline constexpr uint32_t OBJ_MARK_FLAGS = 0xAC;       // bit 0x10: marked actor
inline constexpr uint8_t ANIMATED_MODEL = 0x02, HIDDEN_AS_DEAD = 0x04, MARKED_ACTOR = 0x10;

// The frame (its routine's LIFTED_FRAME_WIDE) and saves of the four routines;
// `body` answers eax. All four push their frame as a 32-bit immediate, so
// the stack check returns to entry + 10.
template <typename Body>
void condition(uint32_t va, WideFrame frame, uint32_t saves, Body body) {
    LiftedFrame f = lifted_enter(va);
    GuestContext& g = guest();
    if (stack_check_frame_wide(f, frame)) return;
    guest_push_registers(saves);
    if (body(f, g)) return;
    guest_pop_registers(saves);
    lifted_return(f);
}
}  // namespace

// 0x42098E opponents_defeated: eax = object; returns eax = 1 when no active
// object of the other side with an animated model, not hidden as dead, has
// health above 0.0; else 0.
void sub_0042098E() {
    condition(0x42098E, LIFTED_FRAME_WIDE(0x38), SAVE_EBX_TO_EBP, [](LiftedFrame&, GuestContext& g) {
        const uint32_t side = read_u32(g.eax + OBJ_FLAGS_A8) & OBJ_SIDE_BIT;
        for (int32_t i = 0; i < static_cast<int32_t>(active_object_count.get()); ++i) {
            const uint32_t o = read_u32(ACTIVE_OBJECT_LIST + 4 * static_cast<uint32_t>(i));
            if ((read_u8(o + OBJ_MODEL_FLAGS) & ANIMATED_MODEL) && !(read_u8(o + OBJ_HIDDEN_FLAGS) & HIDDEN_AS_DEAD) &&
                (read_u32(o + OBJ_FLAGS_A8) & OBJ_SIDE_BIT) != side &&
                static_cast<double>(read_f32(o + OBJECT_HEALTH)) > 0.0) {
                g.eax = 0;
                return false;
            }
        }
        g.eax = 1;
        return false;
    });
}
LIFTED_FUNCTION(0x42098E, sub_0042098E);

// 0x420A44 last_attacker_flagged: eax = object; returns eax = 1 when its
// last attacker is a marked actor, dead or alive; else 0.
void sub_00420A44() {
    condition(0x420A44, LIFTED_FRAME_WIDE(0x24), SAVE_EBX_TO_EBP, [](LiftedFrame&, GuestContext& g) {
        const uint32_t attacker = read_u32(g.eax + OBJ_PROVOKER);
        g.eax = attacker != 0 && (read_u8(attacker + OBJ_MARK_FLAGS) & MARKED_ACTOR) ? 1 : 0;
        return false;
    });
}
LIFTED_FUNCTION(0x420A44, sub_00420A44);

// 0x420A99 item_condition_met: eax = object, edx = item name, ebx = mode (0
// present, else absent); returns eax = 1 when met, and always for an object
// without inventory. Preserves ecx, esi, edi, ebp; edx is inventory_has_item's.
void sub_00420A99() {
    condition(0x420A99, LIFTED_FRAME_WIDE(0x24), SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP, [](LiftedFrame& f, GuestContext& g) {
        if (read_u32(g.eax + OBJECT_INVENTORY) == 0) {
            g.eax = 1;
            return false;
        }
        if (g.ebx == 0) {
            if (call_direct(f, 0x420AD2, inventory_has_item)) return true;
            g.eax = g.eax != 0 ? 1 : 0;
        } else {
            if (call_direct(f, 0x420AF3, inventory_has_item)) return true;
            g.eax = g.eax != 0 ? 0 : 1;
        }
        return false;
    });
}
LIFTED_FUNCTION(0x420A99, sub_00420A99);

// 0x420B1A ctrl_pressed_this_frame: returns eax = 1 when Ctrl went down at
// this frame's control update; else 0.
void sub_00420B1A() {
    condition(0x420B1A, LIFTED_FRAME_WIDE(0x20), SAVE_EBX_TO_EBP, [](LiftedFrame&, GuestContext& g) {
        const uint8_t w = read_u8(CONTROL_CTRL);
        g.eax = (w & CONTROL_HELD) && (w & CONTROL_CHANGED) ? 1 : 0;
        return false;
    });
}
LIFTED_FUNCTION(0x420B1A, sub_00420B1A);
