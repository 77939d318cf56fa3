// Accessory C: a model with a second node (the part), mounted in locations
// that allow it on the node that carries A, switched on by its own upkeep
// once the player carries its item and has energy, drawn only in motion
// mode 1, its part shown while the player's type-0x100 effects live.
#include <bit>

#include "game/crt/crt.h"
#include "game/engine3d/engine3d.h"
#include "game/loading/accessories/accessories.h"
#include "game/world/world.h"

namespace {

inline constexpr uint32_t PART = 1;  // the part's node index in the model
inline constexpr uint32_t FACE_VALUE_OLD = 2, FACE_VALUE_NEW = static_cast<uint32_t>(-5);
inline constexpr float PART_SCALE = 2.5f;             // 0x40200000
inline constexpr int32_t ACTIVATION_ENERGY = 0x41200000;  // 10.0 as bits
inline constexpr int32_t PLACEMENT[3] = {3, 7, -27};
inline constexpr uint32_t DRAWN_MOTION_MODE = 1;

uint8_t c_flags(uint32_t object) { return read_u8(object + OBJ_FLAGS_B0); }
void set_c_flags(uint32_t object, uint8_t bits) { write_u8(object + OBJ_FLAGS_B0, c_flags(object) | bits); }
void clear_c_flags(uint32_t object, uint8_t bits) {
    write_u8(object + OBJ_FLAGS_B0, c_flags(object) & static_cast<uint8_t>(~bits));
}

// The loader's frame: the visited node's name.
inline constexpr uint32_t LOAD_NAME = 0, LOAD_LOCALS = 4;
inline constexpr uint32_t UPDATE_VEC = 0, UPDATE_LOCALS = 12;

}  // namespace

// 0x441A96 load_accessory_c: eax = the player object. Only where the
// location allows C: loads the model (a failure ends the game with 999),
// turns its face-block value 2 into -5, scales and hides the part, and
// mounts the model hidden on the first node of the object whose
// upper-cased name begins with one of A's mount prefixes.
void sub_00441A96() {
    LiftedFrame f = lifted_enter(0x441A96);
    if (stack_check(f, LOAD_LOCALS + 24)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esp -= LOAD_LOCALS;
    g.ebp = g.eax;  // the object
    if ((c_flags(g.ebp) & ACCESSORY_C_ENABLED) == 0) goto done;
    g.eax = ACCESSORY_C_MODEL_NAME;
    if (call_direct(f, 0x441AB9, load_file_by_name)) return;
    accessory_c_model.set(g.eax);
    if (g.eax == FAILED) {
        g.eax = ACCESSORY_MODEL_MISSING;
        if (call_direct(f, 0x441ACD, fatal_error_999)) return;
        goto done;  // the exit came back (a test's fake)
    }
    g.eax = accessory_c_model.get() + PART;
    g.edx = FACE_VALUE_OLD;
    g.ebx = FACE_VALUE_NEW;
    if (call_direct(f, 0x441AE3, file_replace_block_value)) return;
    for (int k = 0; k < 3; ++k) guest_push32(std::bit_cast<uint32_t>(PART_SCALE));
    g.eax = accessory_c_model.get() + PART;
    if (call_direct(f, 0x441AFD, scale_model)) return;
    g.eax = accessory_c_model.get() + PART;
    if (call_direct(f, 0x441B09, node_hide)) return;
    g.eax = read_u32(g.ebp + OBJ_MODEL_NODE);
    if (call_direct(f, 0x441B14, file_node_count)) return;
    g.edi = g.eax;
    for (g.esi = 0; static_cast<int32_t>(g.esi) < static_cast<int32_t>(g.edi); ++g.esi) {
        g.eax = read_u32(g.ebp + OBJ_MODEL_NODE) + g.esi;
        if (call_direct(f, 0x441B2C, node_or_default)) return;
        write_u32(g.esp + LOAD_NAME, g.eax);
        crt_call(f, ReturnVa::at(0x441B36), crt_strupr, read_u32(g.esp + LOAD_NAME));
        g.ebx = crt_call(f, ReturnVa::at(0x441B40), crt_strlen, ACCESSORY_A_PREFIX_1);
        if (crt_call(f, ReturnVa::at(0x441B4E), crt_strncmp, read_u32(g.esp + LOAD_NAME), ACCESSORY_A_PREFIX_1,
                     g.ebx) == 0 ||
            crt_call(f, ReturnVa::at(0x441B66), crt_strncmp, read_u32(g.esp + LOAD_NAME), ACCESSORY_A_PREFIX_2,
                     g.ebx) == 0) {
            g.eax = accessory_c_model.get();
            g.edx = read_u32(g.ebp + OBJ_MODEL_NODE) + g.esi;
            if (call_direct(f, 0x441B80, node_attach)) return;
            g.eax = accessory_c_model.get();
            if (call_direct(f, 0x441B8A, node_hide)) return;
            set_c_flags(g.ebp, ACCESSORY_C_MOUNTED);
            clear_c_flags(g.ebp, ACCESSORY_C_ACTIVE);
            set_c_flags(g.ebp, ACCESSORY_C_HIDDEN);
            goto done;
        }
    }
done:
    g.esp += LOAD_LOCALS;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x441A96, sub_00441A96);

// 0x441BF0 show_accessory_c_part: eax = an effect's launcher. With C
// allowed and on and the part not shown, shows the part and marks it. A
// launcher of 0 changes nothing.
void sub_00441BF0() {
    LiftedFrame f = lifted_enter(0x441BF0);
    if (stack_check(f, 24)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.eax;
    if (g.ebp != 0 && (c_flags(g.ebp) & ACCESSORY_C_ENABLED) != 0 && (c_flags(g.ebp) & ACCESSORY_C_ACTIVE) != 0 &&
        (read_u8(g.ebp + OBJ_FLAGS_B1) & ACCESSORY_C_PART_SHOWN) == 0) {
        write_u8(g.ebp + OBJ_FLAGS_B1, read_u8(g.ebp + OBJ_FLAGS_B1) | ACCESSORY_C_PART_SHOWN);
        g.eax = accessory_c_model.get() + PART;
        if (call_direct(f, 0x441C40, node_show)) return;
    }
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x441BF0, sub_00441BF0);

// 0x441C51 hide_accessory_c_part: eax = an effect's launcher. With C
// allowed and on and the part shown, hides the part and clears the mark. A
// launcher of 0 changes nothing.
void sub_00441C51() {
    LiftedFrame f = lifted_enter(0x441C51);
    if (stack_check(f, 24)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.eax;
    if (g.ebp != 0 && (c_flags(g.ebp) & ACCESSORY_C_ENABLED) != 0 && (c_flags(g.ebp) & ACCESSORY_C_ACTIVE) != 0 &&
        (read_u8(g.ebp + OBJ_FLAGS_B1) & ACCESSORY_C_PART_SHOWN) != 0) {
        write_u8(g.ebp + OBJ_FLAGS_B1,
                 read_u8(g.ebp + OBJ_FLAGS_B1) & static_cast<uint8_t>(~ACCESSORY_C_PART_SHOWN));
        g.eax = accessory_c_model.get() + PART;
        if (call_direct(f, 0x441CA1, node_hide)) return;
    }
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x441C51, sub_00441C51);

// 0x441CB2 accessory_c_is_active: eax = object or 0 -> eax 1 when C is
// mounted and on, else 0; neither ENABLED nor HIDDEN plays a part.
void sub_00441CB2() {
    LiftedFrame f = lifted_enter(0x441CB2);
    if (stack_check(f, 0x24)) return;
    GuestContext& g = guest();
    if (g.eax != 0) {
        const uint8_t bits = c_flags(g.eax);
        g.eax = (bits & ACCESSORY_C_MOUNTED) != 0 && (bits & ACCESSORY_C_ACTIVE) != 0 ? 1 : 0;
    }
    f.test(g.eax, g.eax);
    lifted_return(f);
}
LIFTED_FUNCTION(0x441CB2, sub_00441CB2);

// 0x441D10 activate_accessory_c: eax = object. Switches A and B off, then a
// mounted C that is off is shown and marked on.
void sub_00441D10() {
    LiftedFrame f = lifted_enter(0x441D10);
    if (stack_check(f, 24)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.eax;
    if (call_direct(f, 0x441D24, deactivate_accessory_a)) return;
    g.eax = g.ebp;
    if (call_direct(f, 0x441D2B, deactivate_accessory_b)) return;
    if ((c_flags(g.ebp) & ACCESSORY_C_MOUNTED) != 0 && (c_flags(g.ebp) & ACCESSORY_C_ACTIVE) == 0) {
        g.eax = accessory_c_model.get();
        if (call_direct(f, 0x441D4F, node_show)) return;
        set_c_flags(g.ebp, ACCESSORY_C_ACTIVE);
        clear_c_flags(g.ebp, ACCESSORY_C_HIDDEN);
    }
    g.eax = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x441D10, sub_00441D10);

// 0x441D9E update_accessory_c: eax = the frame's controlled object. Where C
// is allowed, switches it on once the object carries the item and has more
// than 10.0 energy; while on it places the model and shows it in motion
// mode 1, hiding it in the others (each change once).
void sub_00441D9E() {
    LiftedFrame f = lifted_enter(0x441D9E);
    if (stack_check(f, UPDATE_LOCALS + 24)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esp -= UPDATE_LOCALS;
    g.ebp = g.eax;
    if ((c_flags(g.ebp) & ACCESSORY_C_ENABLED) == 0) goto done;
    g.eax = g.ebp;
    if (call_direct(f, 0x441DC5, accessory_c_is_active)) return;
    if (g.eax == 0) {
        g.eax = g.ebp;
        g.edx = ACCESSORY_C_ITEM_NAME;
        if (call_direct(f, 0x441DD8, inventory_has_item)) return;
        if (g.eax != 0 && read_i32(g.ebp + OBJ_ENERGY) > ACTIVATION_ENERGY) {
            g.eax = g.ebp;
            if (call_direct(f, 0x441DF0, activate_accessory_c)) return;
        }
    }
    if ((c_flags(g.ebp) & ACCESSORY_C_ACTIVE) == 0) goto done;
    for (uint32_t k = 0; k < 3; ++k) write_i32(g.esp + UPDATE_VEC + 4 * k, PLACEMENT[k]);
    g.eax = accessory_c_model.get();
    g.edx = g.esp + UPDATE_VEC;
    if (call_direct(f, 0x441E20, node_set_position)) return;
    if (read_u32(g.ebp + OBJ_MOTION_MODE) == DRAWN_MOTION_MODE) {
        if ((c_flags(g.ebp) & ACCESSORY_C_HIDDEN) != 0) {
            g.eax = accessory_c_model.get();
            if (call_direct(f, 0x441E3E, node_show)) return;
            clear_c_flags(g.ebp, ACCESSORY_C_HIDDEN);
        }
    } else if ((c_flags(g.ebp) & ACCESSORY_C_HIDDEN) == 0) {
        g.eax = accessory_c_model.get();
        if (call_direct(f, 0x441E5C, node_hide)) return;
        set_c_flags(g.ebp, ACCESSORY_C_HIDDEN);
    }
done:
    g.esp += UPDATE_LOCALS;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x441D9E, sub_00441D9E);
