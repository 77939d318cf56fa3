// The special object: a hidden copy of the player in the lowest free record
// from 3 on, brought out beside an effect's owner by the spawn hook and
// hidden again by the end hook.
#include <cstdint>

#include "game/app/app_globals.h"
#include "game/crt/x87.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/loading/items/items.h"
#include "game/loading/objects/objects.h"
#include "game/world/world.h"

namespace {

UnitState unit;

constexpr uint32_t GAME_OBJECTS_END = GAME_OBJECTS + 32 * GAME_OBJECT_SIZE;
constexpr uint32_t F32_HUNDRED = 0x42C80000;  // 100.0
constexpr int32_t BLOCK_VALUE_FROM = 2, BLOCK_VALUE_TO = -3;

void copy_u64(uint32_t to, uint32_t from) { guest_write(to, guest_read<uint64_t>(from)); }

// post_camera_command(0x2B, 0, 0).
bool post_follow(LiftedFrame& f, GuestContext& g, uint32_t site) {
    g.eax = (g.eax & 0xFFFFFF00u) | CAMERA_FOLLOW;
    g.edx = 0;
    g.ebx = 0;
    return call_direct(f, ReturnVa::at(site), post_camera_command);
}

}  // namespace

// 0x42C936 create_special_object: eax = the object to copy (the player).
// special_object := 0, then the first free record from 3 on becomes a
// hidden copy of it: reset, a clone of its model under the scene root whose
// face blocks of value 2 turn -3, the image's name, in use and pose
// pending, actor and out of the update groups, may fly, never a neighbour,
// the second posing bit of the template, its position, no actor entry,
// time factor 1.4, own rate 80, its model set and clip state; its node
// placed, and special_object := the record. No free record: it stays 0.
// Every register but eax kept.
void sub_0042C936() {
    LiftedFrame f = lifted_enter(0x42C936);
    GuestContext& g = guest();
    if (stack_check(f, 32)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI);
    g.esp -= 12;  // Vec3
    g.edi = g.eax;
    special_object.set(0);
    for (g.esi = GAME_OBJECTS + SPECIAL_FIRST_RECORD * GAME_OBJECT_SIZE; g.esi < GAME_OBJECTS_END;
         g.esi += GAME_OBJECT_SIZE)
        if ((read_u8(g.esi + OBJ_FLAGS_A8) & 0x01) == 0) break;
    if (g.esi == GAME_OBJECTS_END) goto done;
    g.eax = g.esi;
    if (call_direct(f, 0x42C976, reset_object)) return;
    g.eax = read_u32(g.edi + OBJ_MODEL_NODE);
    if (call_direct(f, 0x42C981, clone_model)) return;
    write_u32(g.esi + OBJ_MODEL_NODE, g.eax);
    g.edx = 0;
    if (call_direct(f, 0x42C98E, node_attach)) return;
    g.eax = read_u32(g.esi + OBJ_MODEL_NODE);
    if (call_direct(f, 0x42C999, node_hide)) return;
    write_u8(g.esi + OBJ_FLAGS_AB, read_u8(g.esi + OBJ_FLAGS_AB) | OBJECT_HIDDEN);
    g.eax = g.esi + OBJ_NAME;
    g.edx = SPECIAL_OBJECT_NAME;
    if (call_direct(f, 0x42C9B1, crt_strcpy)) return;
    g.eax = read_u32(g.esi + OBJ_MODEL_NODE);
    g.edx = BLOCK_VALUE_FROM;
    g.ebx = static_cast<uint32_t>(BLOCK_VALUE_TO);
    if (call_direct(f, 0x42C9C4, file_replace_block_value)) return;
    write_u8(g.esi + OBJ_FLAGS_A8, read_u8(g.esi + OBJ_FLAGS_A8) | 0x01 | CLIP_RESTART);
    write_u8(g.esi + OBJ_FLAGS_A9, read_u8(g.esi + OBJ_FLAGS_A9) | DYNAMIC_ACTOR | NO_GROUP);
    write_u8(g.esi + OBJ_FLAGS_AB, read_u8(g.esi + OBJ_FLAGS_AB) | MAY_FLY);
    write_u8(g.esi + OBJ_FLAGS_AD, read_u8(g.esi + OBJ_FLAGS_AD) | NEVER_A_NEIGHBOUR);
    write_u32(g.esi + OBJ_FLAGS_AC, read_u32(g.esi + OBJ_FLAGS_AC) | (read_u32(g.edi + OBJ_FLAGS_AC) & SECOND_POSING));
    for (uint32_t axis = 0; axis < 3; ++axis)
        copy_u64(g.esi + OBJ_POSITION + 8 * axis, g.edi + OBJ_POSITION + 8 * axis);
    write_u32(g.esi + OBJ_ACTOR_ENTRY, 0);
    write_u32(g.esi + OBJ_TIME_SCALE, SPECIAL_TIME_FACTOR);
    write_i32(g.esi + OBJ_STEERING_STEP, SPECIAL_OWN_RATE);
    g.eax = g.esi;
    g.edx = g.edi;
    if (call_direct(f, 0x42CA5E, share_model_set)) return;
    for (const uint32_t field : {OBJ_CURRENT_CLIP, OBJ_NEXT_CLIP, OBJ_CURRENT_ACTION, OBJ_REQUESTED_ACTION,
                                 OBJ_FRAME_POSITION, OBJ_NEXT_START_POSITION, OBJ_FRAME_RATE,
                                 OBJ_CURRENT_FRAME_COUNT, OBJ_NEXT_FRAME_COUNT})
        write_u32(g.esi + field, read_u32(g.edi + field));
    for (uint32_t axis = 0; axis < 3; ++axis)
        if (x87::store_chopped(f, ReturnVa::at(0x42CAF0 + 0x0E * axis), unit,
                               read_f64(g.esi + OBJ_POSITION + 8 * axis), g.esp + 4 * axis))
            return;
    g.eax = read_u32(g.esi + OBJ_MODEL_NODE);
    g.edx = g.esp;
    if (call_direct(f, 0x42CB2A, node_set_position)) return;
    special_object.set(g.esi);
done:
    g.esp += 12;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42C936, sub_0042C936);

// 0x42CB78 special_object_on_spawn: eax = the effect's owner, edx = a
// second object. The special object is shown (when hidden), gets energy
// 100.0, the owner's place offset in x and z and the owner's yaw, the second
// object at +0x1D8 unless it is the owner, camera command 0x2B, and action
// 0 with its lock cleared. eax = special_object. Without a special object
// (no free record at the entry) it answers 0 and changes nothing. Keeps
// ebx, ecx, esi, edi, ebp.
void sub_0042CB78() {
    LiftedFrame f = lifted_enter(0x42CB78);
    GuestContext& g = guest();
    if (stack_check(f, 12)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI);
    g.ecx = g.eax;
    g.esi = special_object.get();
    if (g.esi == 0) {
        g.eax = 0;
        goto done;
    }
    if ((read_u8(g.esi + OBJ_FLAGS_AB) & OBJECT_HIDDEN) != 0) {
        g.eax = read_u32(g.esi + OBJ_MODEL_NODE);
        if (call_direct(f, 0x42CBA6, node_show)) return;
        write_u8(g.esi + OBJ_FLAGS_AB, read_u8(g.esi + OBJ_FLAGS_AB) & ~OBJECT_HIDDEN);
    }
    write_u32(g.esi + OBJECT_ENERGY, F32_HUNDRED);
    write_f64(g.esi + OBJ_POSITION_X, read_f64(g.ecx + OBJ_POSITION_X) + read_f64(SPECIAL_SPAWN_OFFSET));
    copy_u64(g.esi + OBJ_POSITION_Y, g.ecx + OBJ_POSITION_Y);
    write_f64(g.esi + OBJ_POSITION_Z, read_f64(g.ecx + OBJ_POSITION_Z) + read_f64(SPECIAL_SPAWN_OFFSET));
    write_u32(g.esi + OBJECT_YAW, read_u32(g.ecx + OBJECT_YAW));
    write_u32(g.esi + OBJ_SECOND_OBJECT, g.edx != g.ecx ? g.edx : 0);
    if (post_follow(f, g, 0x42CC2C)) return;
    write_u8(g.esi + OBJ_FLAGS_AA, read_u8(g.esi + OBJ_FLAGS_AA) & ~ANIMATION_LOCKED);
    g.eax = g.esi;
    g.edx = 0;
    if (call_direct(f, 0x42CC4B, object_apply_action)) return;
    g.eax = special_object.get();
done:
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42CB78, sub_0042CB78);

// 0x42CC6D special_object_is_active: eax = special_object while it is
// shown, else 0 (also when there is none). Every other register kept.
void sub_0042CC6D() {
    LiftedFrame f = lifted_enter(0x42CC6D);
    GuestContext& g = guest();
    if (stack_check(f, 4)) return;
    const uint32_t s = special_object.get();
    g.eax = (s != 0 && (read_u8(s + OBJ_FLAGS_AB) & OBJECT_HIDDEN) == 0) ? s : 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x42CC6D, sub_0042CC6D);

// 0x42CCB0 special_object_flag_2: eax = special_object, shown or not; no
// caller uses the answer. Every other register kept.
void sub_0042CCB0() {
    LiftedFrame f = lifted_enter(0x42CCB0);
    if (stack_check(f, 4)) return;
    guest().eax = special_object.get();
    lifted_return(f);
}
LIFTED_FUNCTION(0x42CCB0, sub_0042CCB0);

// 0x42CCDD special_object_on_hit: camera command 0x2B, then the special
// object hidden unless it is already. Without a special object nothing
// happens, no command either. Keeps every register but eax.
void sub_0042CCDD() {
    LiftedFrame f = lifted_enter(0x42CCDD);
    GuestContext& g = guest();
    if (stack_check(f, 8)) return;
    guest_push_registers(SAVE_EBX | SAVE_EDX);
    if (special_object.get() == 0) goto done;
    if (post_follow(f, g, 0x42CCF6)) return;
    g.edx = special_object.get();
    if ((read_u8(g.edx + OBJ_FLAGS_AB) & OBJECT_HIDDEN) == 0) {
        g.eax = read_u32(g.edx + OBJ_MODEL_NODE);
        if (call_direct(f, 0x42CD17, node_hide)) return;
        g.edx = special_object.get();
        write_u8(g.edx + OBJ_FLAGS_AB, read_u8(g.edx + OBJ_FLAGS_AB) | OBJECT_HIDDEN);
    }
done:
    guest_pop_registers(SAVE_EBX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42CCDD, sub_0042CCDD);
