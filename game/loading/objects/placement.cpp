// Putting objects at the location's start, back at their actor entries or
// on random points of random-placement regions.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/crt/x87.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/loading/objects/objects.h"

namespace {

UnitState unit;

constexpr uint32_t LOCATION_OBJECT = GAME_OBJECTS + 2 * GAME_OBJECT_SIZE;
constexpr uint32_t F32_1_5 = 0x3FC00000;

// place_object_at_start's frame: the node position and esi.
constexpr uint32_t START_VECTOR = 0, START_LOCALS = 12;
// place_object_from_entry's frame: the node position, the orientation and
// five saved registers.
constexpr uint32_t ENTRY_VECTOR = 0, ENTRY_MATRIX = 12, ENTRY_LOCALS = 48;
constexpr uint32_t ENTRY_SAVES = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI;

// The node position from the object's position, each coordinate truncated.
// True: unwound.
[[nodiscard]] bool chop_position(LiftedFrame& f, uint32_t object, uint32_t vector, uint32_t first_site) {
    for (uint32_t k = 0; k < 3; ++k)
        if (x87::store_chopped(f, ReturnVa::at(first_site + 12 * k), unit, read_f64(object + 8 * k), vector + 4 * k))
            return true;
    return false;
}

void set_position(uint32_t object, int32_t x, int32_t y, int32_t z) {
    write_f64(object + OB_X, static_cast<double>(x));
    write_f64(object + OB_Y, static_cast<double>(y));
    write_f64(object + OB_Z, static_cast<double>(z));
}

}  // namespace

// 0x41D581 place_object_at_start: eax = object; the location's start
// position and heading, and the node's position.
void sub_0041D581() {
    LiftedFrame f = lifted_enter(0x41D581);
    GuestContext& g = guest();
    if (stack_check(f, START_LOCALS + 8)) return;
    guest_push_registers(SAVE_EDX | SAVE_ESI);
    g.esp -= START_LOCALS;
    g.esi = g.eax;
    const uint32_t p = current_project.get();
    set_position(g.esi, read_i32(p + PJ_START_X), read_i32(p + PJ_START_Y), read_i32(p + PJ_START_Z));
    write_u32(g.esi + OB_HEADING, read_u32(p + PJ_START_HEADING));
    if (chop_position(f, g.esi, g.esp + START_VECTOR, 0x41D5CA)) return;
    g.eax = read_u32(g.esi + OB_MODEL);
    g.edx = g.esp + START_VECTOR;
    if (call_direct(f, 0x41D60D, node_set_position)) return;
    g.esp += START_LOCALS;
    guest_pop_registers(SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41D581, sub_0041D581);

// 0x41E484 object_start_clip: eax = clip, edx = object; the clip current
// from frame 0 at the rate 1.5. No caller.
void sub_0041E484() {
    LiftedFrame f = lifted_enter(0x41E484);
    GuestContext& g = guest();
    if (stack_check(f, 4)) return;
    guest_push_registers(SAVE_ESI);
    g.esi = g.edx;
    write_u32(g.esi + OB_CLIP, g.eax);
    write_u32(g.esi + OB_FRAME, 0);
    if (call_direct(f, 0x41E4B9, anim_first_value)) return;
    write_u32(g.esi + OB_FRAME_COUNT, g.eax + 1);
    write_u32(g.esi + OB_FRAME_RATE, F32_1_5);
    guest_pop_registers(SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41E484, sub_0041E484);

// 0x41E4E3 place_object_on_random_path_point: eax = object. Every in-use
// region entry of type 4 draws a point; the last one drawn stands.
void sub_0041E4E3() {
    LiftedFrame f = lifted_enter(0x41E4E3);
    GuestContext& g = guest();
    if (stack_check(f, 16)) return;
    guest_push_registers(SAVE_EBX | SAVE_EDX | SAVE_ESI | SAVE_EDI);
    g.esi = g.eax;
    for (g.ebx = 0; g.ebx < PJ_REGION_COUNT; ++g.ebx) {
        g.edi = current_project.get() + PJ_REGIONS + PJ_REGION_SIZE * g.ebx;
        if (!(read_u32(g.edi + RG_IN_USE) & 1) || read_i32(g.edi + RG_TYPE) != RG_RANDOM_PLACEMENT) continue;
        if (call_direct(f, 0x41E53A, crt_rand)) return;
        // An entry holds 16 points, whatever its count says.
        int32_t n = read_i32(g.edi + RG_POINT_COUNT);
        if (n > static_cast<int32_t>(RG_MAX_POINTS)) n = RG_MAX_POINTS;
        uint32_t k = g.eax * static_cast<uint32_t>(n) / 32767u;
        if (static_cast<int32_t>(k) >= n) k = 0;
        const uint32_t point = g.edi + RG_POINTS + RG_POINT_SIZE * k;
        set_position(g.esi, read_i32(point), read_i32(point + 4), read_i32(point + 8));
    }
    guest_pop_registers(SAVE_EBX | SAVE_EDX | SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41E4E3, sub_0041E4E3);

// 0x41EC38 place_object_from_entry: eax = object; back at its actor entry
// (object 2 at the origin), or on a random region point, with the entry's
// gauge and value unless the editor is on or the object is hidden or
// anchored.
void sub_0041EC38() {
    LiftedFrame f = lifted_enter(0x41EC38);
    GuestContext& g = guest();
    if (stack_check(f, ENTRY_LOCALS + 20)) return;
    guest_push_registers(ENTRY_SAVES);
    g.esp -= ENTRY_LOCALS;
    g.esi = g.eax;
    g.edi = read_u32(g.esi + OB_ACTOR_ENTRY);
    if (g.edi == 0) goto done;
    if (g.esi == LOCATION_OBJECT) {
        set_position(g.esi, 0, 0, 0);
        goto done;
    }
    set_position(g.esi, read_i32(g.edi + AE_X), read_i32(g.edi + AE_Y), read_i32(g.edi + AE_Z));
    if (editor_active.get() == 0 && (read_u32(g.esi + OB_FLAGS2) & OB2_REGION_POINTS)) {
        g.eax = g.esi;
        if (call_direct(f, 0x41ECB3, place_object_on_random_path_point)) return;
    }
    for (uint32_t k = 0; k < 6; ++k) write_u32(g.esi + OB_PREVIOUS_X + 4 * k, read_u32(g.esi + 4 * k));
    if (chop_position(f, g.esi, g.esp + ENTRY_VECTOR, 0x41ECF6)) return;
    write_u32(g.esi + OB_HEADING, read_u32(g.edi + AE_HEADING));
    // The tables hold 4096 angles: a stored heading outside them is taken
    // modulo a turn for the matrix only.
    g.eax = 0;
    g.edx = read_u32(g.esi + OB_HEADING) & 0xFFF;
    g.ebx = 0;
    g.ecx = g.esp + ENTRY_MATRIX;
    if (call_direct(f, 0x41ED3D, euler_to_matrix)) return;
    g.eax = read_u32(g.esi + OB_MODEL);
    g.edx = g.esp + ENTRY_MATRIX;
    if (call_direct(f, 0x41ED4D, node_set_orientation)) return;
    if (editor_active.get() == 0 && !(read_u32(g.esi + OB_FLAGS) & OB_HIDDEN) &&
        !(read_u32(g.esi + OB_FLAGS2) & OB2_ANCHORED)) {
        const int32_t health = read_i32(g.edi + AE_HEALTH);
        write_f32(g.esi + OB_HEALTH, health != 0 ? static_cast<float>(health) : 100.0f);
        if (read_u32(g.edi + AE_VALUE) != 0) {
            if (x87::store_chopped(f, ReturnVa::at(0x41EDB6), unit,
                                   x87::int_at(g.edi + AE_VALUE) * read_f64(PLACED_VALUE_SCALE),
                                   g.esi + OB_ENTRY_VALUE))
                return;
        } else {
            write_u32(g.esi + OB_ENTRY_VALUE, 1000);
        }
    }
    g.eax = read_u32(g.esi + OB_MODEL);
    g.edx = g.esp + ENTRY_VECTOR;
    if (call_direct(f, 0x41EDE0, node_set_position)) return;
done:
    g.esp += ENTRY_LOCALS;
    guest_pop_registers(ENTRY_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41EC38, sub_0041EC38);
