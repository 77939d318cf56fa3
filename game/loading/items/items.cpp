// Items: the two model files and their clones, the timed items that follow
// objects, and the drop that places one.
#include "game/loading/items/items.h"

#include "game/app/app_globals.h"
#include "game/crt/x87.h"
#include "game/engine3d/engine3d.h"
#include "game/system/system_globals.h"
#include "game/world/world.h"

namespace {

UnitState unit;

constexpr uint32_t NO_NODE = 0xFFFFFFFFu;
constexpr uint32_t ITEM_TABLE_END = ITEM_TABLE + ITEM_SIZE * ITEM_TABLE_COUNT;

// The empty routines: their prologue and their return.
void empty_routine(uint32_t va, uint32_t frame) {
    LiftedFrame f = lifted_enter(va);
    if (stack_check_frame(f, frame)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}

// One record of a table: flags and angle cleared, a clone of the model
// hung under the scene root and hidden (scaled by 8.0 first for the
// item table). esi = the record. True: return at once.
bool prepare_record(LiftedFrame& f, GuestContext& g, uint32_t model, bool scaled, uint32_t site) {
    write_u32(g.esi + ITEM_FLAGS, 0);
    write_u32(g.esi + ITEM_ANGLE, 0);
    g.eax = model;
    if (call_direct(f, ReturnVa::at(site), clone_model)) return true;
    write_u32(g.esi + ITEM_NODE, g.eax);
    g.edx = 0;
    if (call_direct(f, ReturnVa::at(site + 0x0E), node_attach)) return true;
    if (scaled) {
        guest_push32(ITEM_SCALE_FACTOR);
        guest_push32(ITEM_SCALE_FACTOR);
        guest_push32(ITEM_SCALE_FACTOR);
        g.eax = read_u32(g.esi + ITEM_NODE);
        if (call_direct(f, ReturnVa::at(site + 0x27), scale_model)) return true;
    }
    g.eax = read_u32(g.esi + ITEM_NODE);
    if (call_direct(f, ReturnVa::at(site + 0x31), node_hide)) return true;
    write_u32(g.esi + ITEM_FLAGS, read_u32(g.esi + ITEM_FLAGS) | ITEM_NODE_HIDDEN);
    return false;
}

// Loads one model file into its global; a file that cannot be loaded ends
// the game.
enum class Load { LOADED, UNWOUND, ENDED };
Load load_model(LiftedFrame& f, GuestContext& g, uint32_t name, GuestGlobal<uint32_t> model, uint32_t site) {
    g.eax = name;
    if (call_direct(f, ReturnVa::at(site), load_file_by_name)) return Load::UNWOUND;
    model.set(g.eax);
    if (g.eax != NO_NODE) return Load::LOADED;
    g.eax = ITEM_MODEL_MISSING;
    if (call_direct(f, ReturnVa::at(site + 0x11), fatal_error_999)) return Load::UNWOUND;
    return Load::ENDED;  // the exit came back (a test's fake)
}

// The item's place, truncated toward zero, as its node's position; the
// Vec3 lies at esp. esi = the record.
bool place_node(LiftedFrame& f, GuestContext& g, uint32_t site) {
    for (uint32_t axis = 0; axis < 3; ++axis)
        if (x87::store_chopped(f, ReturnVa::at(site + 0x0C * axis), unit, read_f32(g.esi + ITEM_X + 4 * axis),
                               g.esp + 4 * axis))
            return true;
    g.eax = read_u32(g.esi + ITEM_NODE);
    g.edx = g.esp;
    return call_direct(f, ReturnVa::at(site + 0x2D), node_set_position);
}

// The first free record of the item table takes the object: shown, tied to
// it, given the lifetime (the i32 in the frame slot at esp + 12) and placed
// at its position. Nothing when both are in use. True: return at once.
bool take_record(LiftedFrame& f, GuestContext& g, const uint32_t& object, uint32_t site) {
    for (g.esi = ITEM_TABLE; g.esi < ITEM_TABLE_END; g.esi += ITEM_SIZE)
        if ((read_u32(g.esi + ITEM_FLAGS) & ITEM_IN_USE) == 0) break;
    if (g.esi == ITEM_TABLE_END) return false;
    write_u32(g.esi + ITEM_FLAGS, read_u32(g.esi + ITEM_FLAGS) | ITEM_IN_USE | ITEM_TAKEN);
    if ((read_u32(g.esi + ITEM_FLAGS) & ITEM_NODE_HIDDEN) != 0) {
        g.eax = read_u32(g.esi + ITEM_NODE);
        if (call_direct(f, ReturnVa::at(site), node_show)) return true;
        write_u32(g.esi + ITEM_FLAGS, read_u32(g.esi + ITEM_FLAGS) & ~ITEM_NODE_HIDDEN);
    }
    write_u32(g.esi + ITEM_OBJECT, object);
    write_f32(g.esi + ITEM_LIFETIME, static_cast<float>(read_i32(g.esp + 12)));
    write_u32(g.esi + ITEM_SCALE, F32_ONE);
    for (uint32_t axis = 0; axis < 3; ++axis)
        write_f32(g.esi + ITEM_X + 4 * axis, static_cast<float>(read_f64(object + OBJ_POSITION + 8 * axis)));
    return place_node(f, g, site + 0x40);
}

}  // namespace

void sub_0042C05F() { empty_routine(0x42C05F, LIFTED_FRAME(24)); }
LIFTED_FUNCTION(0x42C05F, sub_0042C05F);
void sub_0042C162() { empty_routine(0x42C162, LIFTED_FRAME(24)); }
LIFTED_FUNCTION(0x42C162, sub_0042C162);
void sub_0042C264() { empty_routine(0x42C264, LIFTED_FRAME(24)); }
LIFTED_FUNCTION(0x42C264, sub_0042C264);
void sub_0042C3F3() { empty_routine(0x42C3F3, LIFTED_FRAME(24)); }
LIFTED_FUNCTION(0x42C3F3, sub_0042C3F3);

// 0x42C414 load_item_models: the first model file and 16 hidden clones of
// it in the reserve, then the second file and 2 hidden clones scaled by 8.0
// in the item table, in this order of their space in the arena; a file that
// cannot be loaded ends the game (999). Places, lifetimes and objects keep
// what the last location left. Every register but eax kept.
void sub_0042C414() {
    LiftedFrame f = lifted_enter(0x42C414);
    GuestContext& g = guest();
    if (stack_check(f, 16)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    Load load = load_model(f, g, ITEM_MODEL_A_NAME, item_model_a, 0x42C42A);
    if (load == Load::UNWOUND) return;
    if (load == Load::ENDED) goto done;
    for (g.esi = ITEM_RESERVE; g.esi < ITEM_TABLE; g.esi += ITEM_SIZE)
        if (prepare_record(f, g, item_model_a.get(), false, 0x42C46D)) return;
    load = load_model(f, g, ITEM_MODEL_B_NAME, item_model_b, 0x42C4BA);
    if (load == Load::UNWOUND) return;
    if (load == Load::ENDED) goto done;
    for (g.esi = ITEM_TABLE; g.esi < ITEM_TABLE_END; g.esi += ITEM_SIZE)
        if (prepare_record(f, g, item_model_b.get(), true, 0x42C4FD)) return;
    if (call_direct(f, 0x42C577, items_after_load)) return;
done:
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42C414, sub_0042C414);

// 0x42C7AA update_items: each item in use counts its lifetime down by
// frame_delta, spins, takes its object's place while the object is shown,
// is placed and oriented, and when its lifetime is no longer above 0 is
// hidden and freed with game event 0x45. The event is posted only while the
// game event queue exists: before the front end creates it the word is 0.
// Every register but eax kept.
void sub_0042C7AA() {
    LiftedFrame f = lifted_enter(0x42C7AA);
    GuestContext& g = guest();
    if (stack_check(f, 68)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI);
    g.esp -= 48;  // Vec3 at esp, Mat3 at esp + 12
    if (call_direct(f, 0x42C7BF, special_object_flag_2)) return;
    if (call_direct(f, 0x42C7C4, items_before_update)) return;
    for (g.esi = ITEM_TABLE; g.esi < ITEM_TABLE_END; g.esi += ITEM_SIZE) {
        if ((read_u32(g.esi + ITEM_FLAGS) & ITEM_IN_USE) == 0) continue;
        write_f32(g.esi + ITEM_LIFETIME,
                  static_cast<float>(static_cast<double>(read_f32(g.esi + ITEM_LIFETIME)) - frame_delta.get()));
        const double spun = frame_delta.get() * read_f64(ITEM_SPIN_RATE) + x87::int_at(g.esi + ITEM_ANGLE);
        fpu_load(spun);
        if (call_direct(f, 0x42C80C, float_to_int_chop)) return;
        write_u32(g.esi + ITEM_ANGLE, static_cast<uint32_t>(fistp32(unit, 0x42C80C)) & 0xFFF);
        g.edi = read_u32(g.esi + ITEM_OBJECT);
        if ((read_u8(g.edi + OBJ_FLAGS_AB) & OBJECT_HIDDEN) == 0)
            for (uint32_t axis = 0; axis < 3; ++axis)
                write_f32(g.esi + ITEM_X + 4 * axis, static_cast<float>(read_f64(g.edi + OBJ_POSITION + 8 * axis)));
        if (place_node(f, g, 0x42C85A)) return;
        g.eax = 0;
        g.edx = read_u32(g.esi + ITEM_ANGLE);
        g.ebx = g.edx;
        g.ecx = g.esp + 12;
        if (call_direct(f, 0x42C8A1, euler_to_matrix)) return;
        g.eax = read_u32(g.esi + ITEM_NODE);
        g.edx = g.esp + 12;
        if (call_direct(f, 0x42C8AE, node_set_orientation)) return;
        if (!at_most_or_unordered(read_f32(g.esi + ITEM_LIFETIME), 0.0)) continue;
        g.eax = read_u32(g.esi + ITEM_NODE);
        if (call_direct(f, 0x42C8C8, node_hide)) return;
        write_u32(g.esi + ITEM_FLAGS, ITEM_NODE_HIDDEN);
        write_u32(g.esi + ITEM_SCALE, F32_ONE);
        if (game_event_queue.get() != 0) {
            g.eax = game_event_queue.get();
            g.edx = (g.edx & 0xFFFFFF00u) | ITEM_EVENT;
            g.ebx = 0;
            g.ecx = 0;
            if (call_direct(f, 0x42C8F4, post_event)) return;
        }
    }
    g.esp += 48;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42C7AA, sub_0042C7AA);

// 0x42C583 drop_item_at_object: eax = request flags, edx = the object, ebx
// = a second object or 0, ecx = lifetime (i32). With bit 1 set and no item
// already following the object, the first free record of the item table
// takes the object and then, when one is still free, the second object.
// A request that finds no free record is dropped. Keeps esi, edi, ebp.
void sub_0042C583() {
    LiftedFrame f = lifted_enter(0x42C583);
    GuestContext& g = guest();
    if (stack_check(f, 28)) return;
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= 16;  // Vec3 at esp, the lifetime at esp + 12
    g.edi = g.edx;
    g.ebp = g.ebx;
    write_u32(g.esp + 12, g.ecx);
    if ((g.eax & 2) == 0) goto done;
    for (g.esi = ITEM_TABLE; g.esi < ITEM_TABLE_END; g.esi += ITEM_SIZE)
        if ((read_u32(g.esi + ITEM_FLAGS) & ITEM_IN_USE) != 0 && read_u32(g.esi + ITEM_OBJECT) == g.edi) goto done;
    if (take_record(f, g, g.edi, 0x42C5FA)) return;
    if (g.ebp != 0 && take_record(f, g, g.ebp, 0x42C6B2)) return;
done:
    g.esp += 16;
    guest_pop_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42C583, sub_0042C583);
