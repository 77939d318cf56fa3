// Entering the current Project: the scene set-up with the player's gauges
// carried over, the palette parameters, the actors, the obstacles, the
// palette actors, the special objects and accessories, the motion of every
// animated object, the placements and the lists.
#include "game/app/app_globals.h"
#include "game/draw2d/draw2d.h"
#include "game/draw2d/palette/palette_inputs.h"
#include "game/engine3d/engine3d.h"
#include "game/loading/entry/entry.h"
#include "game/loading/items/items.h"
#include "game/loading/accessories/accessories.h"
#include "game/loading/objects/objects.h"
#include "game/loading/paths/paths.h"
#include "game/world/location/surface_level.h"
#include "game/world/world.h"

namespace {

// Runs a fixed chain of guest calls when location_load_pending is 1, with arguments passed in
// guest registers and loop state held in esi and edi across the calls. Values flow from the record
// at current_project into the palette globals, the actor loads and the tint, then from each
// object's flag bytes into its motion mode and request bits. Scene set-up comes before the actor
// loads and object passes, and the lists are rebuilt after the last placement. A call_direct that
// returns true leaves the body at once, without unwinding the frame or clearing the flag. The
// chain ends in the empty fog hook.
constexpr uint32_t HEALTH_VA = PLAYER_OBJECT + OBJECT_HEALTH, ENERGY_VA = PLAYER_OBJECT + OBJECT_ENERGY;
// The bit pattern of 5.0f, and a mask that drops the sign bit, so that -0.0 (0x80000000) tests as
// zero too.
constexpr uint32_t F32_FIVE = 0x40A00000, ABSOLUTE_MASK = 0x7FFFFFFF;
constexpr uint32_t ACTOR_FLAGS = 0x34, ACTOR_IN_USE = 0x001, ACTOR_HELD_BACK = 0x100;
constexpr uint32_t ACTOR_COUNT = 16;
constexpr uint32_t PROJECT_TINT = 0x138;
// The offsets are stored as unsigned words, so -128 is written as 0xFFFFFF80.
constexpr uint32_t TINT_UP = 128, TINT_DOWN = static_cast<uint32_t>(-128);
constexpr uint32_t OBJECT_TOTAL = 32, FIRST_PLACED = 2, PLACED_END = 16;
constexpr uint8_t ANIMATED = 0x02;        // byte +0xA9
constexpr uint8_t ENTRY_ANIMATED = 0x08;  // byte +0xAD
constexpr uint8_t MOVES_IN_MODE1 = 0x20;  // byte +0xB0
constexpr uint8_t ACTION_LOCK = 0x02;     // byte +0xAA
constexpr uint32_t FLAGS_A9 = 0xA9, FLAGS_AD = 0xAD;
// The frame, below ebp: the kept energy and health.
constexpr uint32_t E_ENERGY = 0x04, E_HEALTH = 0x08, E_LOCALS = 0x08;

// The location's palette parameters, copied in this order.
struct Copy {
    // field is a byte offset into the current Project's record; global_va is the guest address
    // that receives the word.
    uint32_t field, global_va;
};
constexpr Copy PALETTE_COPIES[] = {
    {0xFC, palette_fade_duration.va},   {0xF0, palette_target_red.va},     {0xF4, palette_target_green.va},
    {0xF8, palette_target_blue.va},     {0x30, colour_offset_red.va},      {0x34, colour_offset_green.va},
    {0x38, colour_offset_blue.va},      {0x18, palette_level_red.va},      {0x1C, palette_level_green.va},
    {0x20, palette_level_blue.va},      {0xE0, submerged_level_red.va},    {0xE4, submerged_level_green.va},
    {0xE8, submerged_level_blue.va},    {0xEC, submerged_flicker_range.va}, {0x24, palette_flicker_range_red.va},
    {0x28, palette_flicker_range_green.va}, {0x2C, palette_flicker_range_blue.va},
};

// Masks both bits and compares with the in-use bit alone: flags 0x001 pass, while 0x101 (held
// back) and 0x100 (not in use) fail.
bool loadable(uint32_t entry) { return (read_u32(entry + ACTOR_FLAGS) & (ACTOR_IN_USE | ACTOR_HELD_BACK)) == ACTOR_IN_USE; }

void set_bits(uint32_t va, uint8_t bits) { write_u8(va, read_u8(va) | bits); }

}  // namespace

// 0x41F9DB enter_location, its own body: while location_load_pending is 1,
// enters the current Project and clears the flag. Of the objects that the
// motion pass selects, only those in use get the palette link and the
// mode requests (a free one can keep a stale +0xAD bit 3). Every register
// but eax kept.
void sub_0041F9DB_body() {
    LiftedFrame f = lifted_enter(ENTER_LOCATION_VA);
    // 8 bytes of locals plus six saved registers of 4 bytes, 32 in all; a change to either must
    // change this sum.
    if (stack_check(f, E_LOCALS + 24)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= E_LOCALS;
    // Tested only once ebp holds the frame, because done restores esp from ebp before it pops the
    // registers.
    if (location_load_pending.get() != 1) goto done;
    if (call_direct(f, 0x41F9FE, prepare_location_files)) return;
    collision_mesh_loaded.set(0);
    // Both gauges are read before setup_scene and written back after it, so whatever the set-up
    // leaves in them is overwritten.
    write_u32(g.ebp - E_ENERGY, read_u32(ENERGY_VA));
    write_u32(g.ebp - E_HEALTH, read_u32(HEALTH_VA));
    // A player who arrives with zero health enters with 5.0; other values, negative ones included,
    // carry over unchanged.
    if ((read_u32(g.ebp - E_HEALTH) & ABSOLUTE_MASK) == 0) write_u32(g.ebp - E_HEALTH, F32_FIVE);
    last_vertical_speed.set(0.0f);
    if (call_direct(f, 0x41FA3F, setup_scene)) return;
    write_u32(ENERGY_VA, read_u32(g.ebp - E_ENERGY));
    write_u32(HEALTH_VA, read_u32(g.ebp - E_HEALTH));
    proximity_hold_time.set(0.0f);
    // Copies raw 32-bit words, so a float keeps its exact bits. It runs after setup_scene, so
    // these values replace any the set-up stored there.
    for (const Copy& c : PALETTE_COPIES) write_u32(c.global_va, read_u32(current_project.get() + c.field));
    if (actor_loading_enabled.get() != 0) {
        // Entries 1 to 15 load first with streaming off; entry 0 is left for last and is the only
        // one loaded with it on.
        g.esi = current_project.get() + PROJECT_ACTORS + PROJECT_ACTOR_SIZE;
        for (g.edi = 1; g.edi < ACTOR_COUNT; ++g.edi, g.esi += PROJECT_ACTOR_SIZE) {
            if (!loadable(g.esi)) continue;
            stream_loading_enabled.set(0);
            g.eax = g.esi;
            if (call_direct(f, 0x41FB5E, load_level_actors)) return;
            // Cleared again after the call, so a value set during the load does not outlast it.
            stream_loading_enabled.set(0);
        }
        g.esi = current_project.get() + PROJECT_ACTORS;
        if (loadable(g.esi)) {
            stream_loading_enabled.set(1);
            g.eax = g.esi;
            if (call_direct(f, 0x41FBA5, load_level_actors)) return;
            stream_loading_enabled.set(0);
        }
    }
    g.eax = LOCATION_OBJECT_VA;
    if (call_direct(f, 0x41FBBE, tag_special_nodes)) return;
    if (call_direct(f, 0x41FBC3, build_region_obstacles)) return;
    if (call_direct(f, 0x41FBC8, stream_archive_frame)) return;
    // Project value 0 raises all three offsets to 128 and 1 lowers them to -128; any other value
    // leaves them as they are.
    switch (read_u32(current_project.get() + PROJECT_TINT)) {
        case 0:
            palette_offset_red.set(TINT_UP), palette_offset_green.set(TINT_UP), palette_offset_blue.set(TINT_UP);
            break;
        case 1:
            palette_offset_red.set(TINT_DOWN), palette_offset_green.set(TINT_DOWN),
                palette_offset_blue.set(TINT_DOWN);
            break;
        default:
            break;
    }
    location_start_done.set(0);
    if (call_direct(f, 0x41FC3F, material_count)) return;
    palette_scan_bound.set(g.eax);
    // The bound is read again on each pass, so a change to it during add_palette_actor moves the
    // loop's end. The compare is signed, so a negative count runs no pass.
    for (g.esi = 0; static_cast<int32_t>(g.esi) < static_cast<int32_t>(palette_scan_bound.get()); ++g.esi) {
        g.eax = g.esi;
        if (call_direct(f, 0x41FC57, material_name_at)) return;
        // Takes its argument from eax just as material_name_at left it, so nothing may touch eax
        // between the two calls.
        if (call_direct(f, 0x41FC5C, add_palette_actor)) return;
    }
    g.eax = PLAYER_OBJECT;
    if (call_direct(f, 0x41FC79, create_special_object)) return;
    if (call_direct(f, 0x41FC7E, find_prefixed_object)) return;
    g.eax = PLAYER_OBJECT;
    if (call_direct(f, 0x41FC88, load_accessory_c)) return;
    g.eax = PLAYER_OBJECT;
    if (call_direct(f, 0x41FC92, load_accessory_a)) return;
    g.eax = PLAYER_OBJECT;
    if (call_direct(f, 0x41FC9C, load_accessory_b)) return;
    for (g.esi = 0, g.edi = GAME_OBJECTS; g.esi < OBJECT_TOTAL; ++g.esi, g.edi += GAME_OBJECT_SIZE) {
        // Either bit is enough to select an object; it is skipped only when both are clear.
        if ((read_u8(g.edi + FLAGS_A9) & ANIMATED) == 0 && (read_u8(g.edi + FLAGS_AD) & ENTRY_ANIMATED) == 0)
            continue;
        g.eax = g.edi;
        if (call_direct(f, 0x41FCD5, init_object_motion)) return;
        if ((read_u8(g.edi + GO_FLAGS) & GO_IN_USE) == 0) continue;
        g.eax = g.edi;
        if (call_direct(f, 0x41FCDF, link_object_to_palette_actors)) return;
        // The mode is read after init_object_motion, so a mode set there counts.
        if ((read_u8(g.edi + OBJ_FLAGS_B0) & MOVES_IN_MODE1) == 0 && read_u32(g.edi + OBJ_MOTION_MODE) == 3) {
            set_bits(g.edi + OBJ_FLAGS_278, MOTION_MODE3_REQUEST);
            set_bits(g.edi + OBJ_FLAGS_278, MOTION_OFF_GROUND);
        }
        if (read_u32(g.edi + OBJ_MOTION_MODE) == 2) {
            set_bits(g.edi + OBJ_FLAGS_278, MOTION_MODE2_REQUEST);
            // The lock bit is cleared before action 1 is applied; the mask leaves the byte's other
            // seven bits alone.
            write_u8(g.edi + OBJ_FLAGS_AA, read_u8(g.edi + OBJ_FLAGS_AA) & ~ACTION_LOCK);
            g.eax = g.edi;
            g.edx = 1;
            if (call_direct(f, 0x41FD3D, object_apply_action)) return;
        }
        // Comes last so that the tests above see the earlier mode: an object in mode 2 with this
        // bit still gets its mode 2 request and action, then ends in mode 1.
        if (read_u8(g.edi + OBJ_FLAGS_B0) & MOVES_IN_MODE1) write_u32(g.edi + OBJ_MOTION_MODE, 1);
    }
    // Covers objects 2 to 15 only; 0, 1 and 16 to 31 are not placed here, although the motion pass
    // above visits all 32.
    for (g.esi = FIRST_PLACED, g.edi = GAME_OBJECTS + GAME_OBJECT_SIZE * FIRST_PLACED; g.esi < PLACED_END;
         ++g.esi, g.edi += GAME_OBJECT_SIZE) {
        if ((read_u8(g.edi + GO_FLAGS) & GO_IN_USE) == 0) continue;
        g.eax = g.edi;
        if (call_direct(f, 0x41FD88, place_object_from_entry)) return;
    }
    if (call_direct(f, 0x41FDA6, collect_live_objects)) return;
    if (call_direct(f, 0x41FDAB, update_palette_levels)) return;
    if (call_direct(f, 0x41FDB0, rebuild_update_lists)) return;
    if (call_direct(f, 0x41FDB5, fog_update_hook)) return;
    // Cleared only after every step has run, so the calls above are made before the entry is
    // marked finished.
    location_load_pending.set(0);
done:
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_REPLACEABLE(ENTER_LOCATION_VA, sub_0041F9DB_body);

// 0x41F9BA fog_update_hook, its own body: does nothing; every register
// kept.
void sub_0041F9BA_body() {
    // Pushes nothing and has no locals, so it needs neither a stack check nor a frame.
    LiftedFrame f = lifted_enter(FOG_UPDATE_HOOK_VA);
    lifted_return(f);
}
LIFTED_REPLACEABLE(FOG_UPDATE_HOOK_VA, sub_0041F9BA_body);
