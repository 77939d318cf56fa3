// The empty scene of a location: the 3D library and the view set up again,
// the ground records and the rules, the location's distances and palette
// steps, object 0 and the player with its blocks, model set and inventory,
// the location's items, effects, particles and paths, and the follow
// camera on the player.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/draw2d/palette/palette_inputs.h"
#include "game/engine3d/engine3d.h"
#include "game/loading/entry/entry.h"
#include "game/loading/loading.h"
#include "game/loading/items/items.h"
#include "game/loading/accessories/accessories.h"
#include "game/loading/objects/objects.h"
#include "game/loading/paths/paths.h"
#include "game/platform/platform.h"
#include "game/render/render.h"
#include "game/system/system_globals.h"
#include "game/world/location/surface_level.h"
#include "game/world/particles/particles.h"
#include "game/world/world.h"

namespace {

// Rebuilds the scene for the current Project in one long guest routine: guest registers carry each
// call's arguments and answers, and a small frame below ebp holds what must outlast the calls. Old
// state is cleared first, then the view and its distances are set, and after that objects are
// made, models loaded and the camera placed. Two helpers let the Project's own fields replace the
// built-in name and the defaults. The player's inventory pointer is carried across the rebuild. A
// true answer from a call makes the routine return at once, leaving its frame as it stands.
constexpr uint8_t REQUEST_CD_STOP = 0x1F, REQUEST_MOVIE_CLOSE = 0x19;
constexpr uint32_t PROJECT_PLAYER_MODEL = 0x8C;  // char[], "" = a built-in name
constexpr uint32_t PROJECT_ACTOR_SCALE = 0xC0, PROJECT_PALETTE_SCALE = 0xC4, PROJECT_FAR_DISTANCE = 0xCC,
                   PROJECT_SURFACE = 0xD4;
// The actor pair ends up in palette_scale_linked and the palette pair in palette_scale_unlinked; a
// default holds wherever the Project's field is 0.
constexpr uint32_t DEFAULT_ACTOR_SCALE = 8, DEFAULT_PALETTE_SCALE = 2, DEFAULT_FAR_DISTANCE = 0xFFFFF;
constexpr uint32_t OBJECT0_FLAGS = 0x2;        // no model
constexpr uint32_t PLAYER_FLAGS = 0xC204;      // placed at its start, animated
constexpr uint8_t BUILT_IN_POSE = 0x08;        // byte +0xAF
constexpr uint32_t OBJECT_POSE_BYTE = 0xAF;
constexpr int32_t CAMERA_START[3] = {-1028, 116, -1237};
// The frame, below ebp: the camera's position and orientation, the kept
// inventory pointer and the object made last.
constexpr uint32_t S_POSITION = 0x0C, S_MATRIX = 0x30, S_INVENTORY = 0x34, S_OBJECT = 0x38, S_LOCALS = 0x38;

// Passes on call_direct's answer, so a caller must return at once on true, just as after a direct
// call.
bool request(LiftedFrame& f, GuestContext& g, ReturnVa site, uint8_t selector) {
    g.eax = selector;
    g.edx = 0;
    g.ebx = 0;
    return call_direct(f, site, system_request);
}

// Signed quotients toward zero, as the compiler's shift sequences.
uint32_t div4(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(v + ((v >> 31) ? 3u : 0u)) >> 2); }
// Adding 7 to a negative value first makes the arithmetic shift round toward zero: -9 becomes -2
// and then -1, where the bare shift would give -2.
uint32_t div8(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(v + ((v >> 31) ? 7u : 0u)) >> 3); }

// The player's name: the location's own, else a built-in one.
uint32_t player_name() {
    const uint32_t p = current_project.get();
    // An empty string shows as a zero first byte. The answer is an address, either inside the
    // Project or of a built-in name, and nothing is copied, so the Project must stay in place
    // while the name is in use.
    if (read_u8(p + PROJECT_PLAYER_MODEL) != 0) return p + PROJECT_PLAYER_MODEL;
    return alternate_player_model.get() != 0 ? ALTERNATE_PLAYER_NAME : PLAYER_NAME;
}

// Zero means "not set", so the global must already hold its default when this runs, and a Project
// cannot ask for 0 explicitly.
void override_if_set(uint32_t field, uint32_t global_va) {
    const uint32_t v = read_u32(current_project.get() + field);
    if (v != 0) write_u32(global_va, v);
}

}  // namespace

// 0x41F42E setup_scene: tears the previous location down (CD music and
// movie stopped, zones, colliders, the scene memory) and builds the empty
// scene of the current Project. Every register but eax kept.
void sub_0041F42E() {
    LiftedFrame f = lifted_enter(0x41F42E);
    if (stack_check(f, S_LOCALS + 24)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    // The 0x38 bytes hold, from ebp down, 12 for the position, 36 for the matrix, then the
    // inventory pointer and the object, which lies exactly at esp. Another local needs a larger
    // S_LOCALS, or the next push overwrites it.
    g.esp -= S_LOCALS;
    g.eax = CRT_STREAM_TABLE;
    if (call_direct(f, 0x41F44B, crt_fflush)) return;
    if (request(f, g, 0x41F459, REQUEST_CD_STOP)) return;
    fade_level.as<uint32_t>().set(0);
    // Read before the objects are cleared and created again, and written back once the player
    // exists, so the inventory survives the change of location.
    write_u32(g.ebp - S_INVENTORY, read_u32(PLAYER_OBJECT + OBJECT_INVENTORY));
    if (call_direct(f, 0x41F474, clear_attached_zones)) return;
    if (call_direct(f, 0x41F479, release_colliders)) return;
    // The whole block is zeroed before scene_init receives the same block and size; in the other
    // order the memset would wipe what scene_init had put there.
    g.eax = scene_memory_block.get();
    g.edx = 0;
    g.ebx = scene_memory_size.get();
    if (call_direct(f, 0x41F48F, crt_memset)) return;
    if (request(f, g, 0x41F49D, REQUEST_MOVIE_CLOSE)) return;
    g.eax = scene_memory_block.get();
    g.edx = scene_memory_size.get();
    if (call_direct(f, 0x41F4AE, scene_init)) return;
    g.eax = screen_width.get();
    g.edx = screen_height.get();
    if (call_direct(f, 0x41F4BF, set_viewport_size)) return;
    // The angle goes on the stack because the other four arguments take eax, edx, ebx and ecx.
    // Nothing here moves esp back after the call; the end of the routine resets it from ebp.
    guest_push32(GAME_VIEW_ANGLE);
    g.eax = screen_width.get();
    if (letterbox_view.get() == 0) {
        g.edx = screen_height.get();
        g.ecx = 0;
    } else {
        // Three quarters of the height, with an eighth in ecx: for a height of 480 that is 360 and
        // 60, and 60 + 360 + 60 fills the screen again.
        g.edx = div4(3 * screen_height.get());
        g.ecx = div8(screen_height.get());
    }
    g.ebx = 0;
    if (call_direct(f, 0x41F50A, set_field_of_view)) return;
    if (call_direct(f, 0x41F50F, setup_ground_records)) return;
    if (call_direct(f, 0x41F514, build_rule_table)) return;
    // Defaults go in first, because override_if_set further down writes only the fields the
    // Project sets. The far distance is handed to the engine after that, so it sees the final
    // value.
    palette_scale_linked.set(DEFAULT_ACTOR_SCALE);
    palette_scale_unlinked.set(DEFAULT_PALETTE_SCALE);
    object_lights_present.set(0);
    location_far_distance.set(DEFAULT_FAR_DISTANCE);
    player_submerged.set(0);
    g.eax = 0;
    if (call_direct(f, 0x41F55A, select_end_of_frame)) return;
    surface_level.set(0);
    if (call_direct(f, 0x41F569, apply_camera_preset)) return;
    override_if_set(PROJECT_ACTOR_SCALE, palette_scale_linked.va);
    override_if_set(PROJECT_SURFACE, surface_level.va);
    override_if_set(PROJECT_PALETTE_SCALE, palette_scale_unlinked.va);
    override_if_set(PROJECT_FAR_DISTANCE, location_far_distance.va);
    g.eax = location_far_distance.get();
    if (call_direct(f, 0x41F5D1, set_far_distance)) return;
    g.eax = GAME_VIEW_NEAR;
    if (call_direct(f, 0x41F5DB, set_near_distance)) return;
    g.eax = GAME_VIEW_NEAR;
    if (call_direct(f, 0x41F5E5, set_near_distance)) return;
    scene_view_width.set(static_cast<uint32_t>(view_width.get()));
    scene_view_height.set(static_cast<uint32_t>(view_height.get()));
    scene_view_scale.as<uint32_t>().set(F32_ONE);
    if (call_direct(f, 0x41F609, build_clamp_table)) return;
    if (call_direct(f, 0x41F60E, clear_all_objects)) return;
    if (call_direct(f, 0x41F613, init_model_set_table)) return;
    if (call_direct(f, 0x41F618, clear_palette_actors)) return;
    if (call_direct(f, 0x41F61D, clear_effect_lights)) return;
    // Object 0 is made before the player. Later steps reach the player both through the answer
    // kept in the frame and through the fixed PLAYER_OBJECT, so creating another object in between
    // could make the two differ.
    g.eax = OBJECT0_NAME;
    g.edx = OBJECT0_FLAGS;
    if (call_direct(f, 0x41F62C, create_object)) return;
    write_u32(g.ebp - S_OBJECT, g.eax);
    if (call_direct(f, 0x41F634, prepare_particle_model)) return;
    g.eax = player_name();
    g.edx = PLAYER_FLAGS;
    if (call_direct(f, 0x41F677, create_object)) return;
    // Replaces object 0's address in the frame, so from here on S_OBJECT means the player.
    write_u32(g.ebp - S_OBJECT, g.eax);
    scene_player_object.set(g.eax);
    if (call_direct(f, 0x41F687, archive_load_named_blocks)) return;
    // The name is worked out again, since edx need not survive the calls in between. The model set
    // is loaded between the archive's load and its release.
    g.edx = player_name();
    g.eax = read_u32(g.ebp - S_OBJECT);
    if (call_direct(f, 0x41F6B9, load_model_set)) return;
    if (call_direct(f, 0x41F6BE, archive_release)) return;
    // A failed creation (no object free) answers 0: no write at its fields.
    if (read_u8(current_project.get() + PROJECT_PLAYER_MODEL) == 0 && read_u32(g.ebp - S_OBJECT) != 0) {
        // Only a player with a built-in name gets this bit, and the OR leaves the byte's other
        // bits as they were.
        const uint32_t pose = read_u32(g.ebp - S_OBJECT) + OBJECT_POSE_BYTE;
        write_u8(pose, read_u8(pose) | BUILT_IN_POSE);
    }
    write_u32(PLAYER_OBJECT + OBJECT_INVENTORY, read_u32(g.ebp - S_INVENTORY));
    // Without an inventory to carry over, a new one is set up; otherwise the kept one only gets
    // bit 0 of its flags set and its contents are left alone.
    if (read_u32(g.ebp - S_INVENTORY) == 0) {
        g.eax = PLAYER_OBJECT;
        if (call_direct(f, 0x41F6F1, inventory_init)) return;
    } else {
        const uint32_t in_use = read_u32(g.ebp - S_INVENTORY) + INV_FLAGS;
        write_u8(in_use, read_u8(in_use) | 1);
    }
    // eax is loaded again from the frame before each of these calls, since each may change it.
    g.eax = read_u32(g.ebp - S_OBJECT);
    g.edx = 0;
    if (call_direct(f, 0x41F70C, object_apply_action)) return;
    g.eax = read_u32(g.ebp - S_OBJECT);
    if (call_direct(f, 0x41F714, object_update_animation)) return;
    g.eax = read_u32(g.ebp - S_OBJECT);
    if (call_direct(f, 0x41F71C, object_commit_animation)) return;
    if (call_direct(f, 0x41F721, load_item_models)) return;
    if (call_direct(f, 0x41F726, init_effect_slots)) return;
    if (call_direct(f, 0x41F72B, load_particle_models)) return;
    if (call_direct(f, 0x41F730, collect_path_points)) return;
    if (call_direct(f, 0x41F735, load_hit_effect_model)) return;
    if (call_direct(f, 0x41F73A, load_path_models)) return;
    if (call_direct(f, 0x41F73F, spawn_path_group)) return;
    if (call_direct(f, 0x41F744, reset_object_data_area)) return;
    // Writes x, y and z at ebp - 12, - 8 and - 4, just above the matrix. Both are then applied to
    // node 0 before the follow command is posted and run.
    for (uint32_t c = 0; c < 3; ++c) write_i32(g.ebp - S_POSITION + 4 * c, CAMERA_START[c]);
    g.eax = g.ebp - S_MATRIX;
    if (call_direct(f, 0x41F76A, matrix_identity)) return;
    g.eax = 0;
    g.edx = g.ebp - S_MATRIX;
    if (call_direct(f, 0x41F776, node_set_orientation)) return;
    g.eax = 0;
    g.edx = g.ebp - S_POSITION;
    if (call_direct(f, 0x41F782, node_set_position)) return;
    g.eax = CAMERA_FOLLOW;
    g.edx = 0;
    g.ebx = 0;
    if (call_direct(f, 0x41F791, post_camera_command)) return;
    g.eax = PLAYER_OBJECT;
    if (call_direct(f, 0x41F79B, run_camera_commands)) return;
    stream_loading_enabled.set(0);
    // Dropping the locals through ebp puts esp back on the saved registers whatever was pushed
    // since, so the pop must come after this.
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41F42E, sub_0041F42E);
