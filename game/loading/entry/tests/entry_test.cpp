// Entering a location and the scene set-up, with every service stood in and
// recorded: the order of the steps, the arguments, and what the two
// routines write themselves.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/app/app_globals.h"
#include "game/app/tests/app_fixture.h"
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
#include "runtime/startup/replacements.h"
#include "tests/stand_ins.h"

namespace {

// Guest addresses for the fake project, the material names and an inventory, far enough apart for
// the offsets used in the tests.
constexpr uint32_t PROJECT = TEST_SCRATCH + 0x40000;
constexpr uint32_t MATERIAL_NAMES = TEST_SCRATCH + 0x60000;
constexpr uint32_t INVENTORY = TEST_SCRATCH + 0x70000;

uint32_t object(uint32_t i) { return GAME_OBJECTS + GAME_OBJECT_SIZE * i; }
uint32_t actor(uint32_t i) { return PROJECT + PROJECT_ACTORS + PROJECT_ACTOR_SIZE * i; }

// One recorded service call: the registers on entry, the first stack word, and a copy of
// pointed-to data for the two node setters, whose buffers may have changed by the time a test
// looks.
struct Call {
    std::string name;
    uint32_t eax, edx, ebx, ecx, arg;
    std::vector<int32_t> data;
    uint32_t pending;  // stream_loading_enabled at the call
};

// Pairs a lifted function with the name that on_call uses to choose the answer and that the tests
// search for.
struct Callee {
    LiftedFn fn;
    const char* name;
};

std::vector<Call> calls;
// The list behind the current fakes. Recorded sets it, and fake number i looks up its own name at
// position i, so the list has to outlive the calls.
const std::vector<Callee>* table = nullptr;
// What the stood-in material_count returns; a test sets it before it enters the location.
uint32_t material_answer = 0;

std::vector<std::string> names() {
    std::vector<std::string> n;
    for (const Call& c : calls) n.push_back(c.name);
    return n;
}
// Copies the calls of one service in the order they were made, so index 0 is the first call since
// the last clear.
std::vector<Call> calls_of(const std::string& name) {
    std::vector<Call> out;
    for (const Call& c : calls)
        if (c.name == name) out.push_back(c);
    return out;
}

// What the stood-in services leave, where the routines under test read it.
void on_call(size_t i) {
    GuestContext& g = guest();
    const std::string name = (*table)[i].name;
    // Taken before the branches below overwrite eax. The return address is at esp, so the first
    // stack argument is at esp + 4.
    Call c{name, g.eax, g.edx, g.ebx, g.ecx, read_u32(g.esp + 4), {}, stream_loading_enabled.get()};
    // Bytes of stack arguments to drop on return. The callee removes them, so a wrong number would
    // break the check on esp at the end of the run.
    uint32_t pops = 0;
    if (name == "node_set_position") {
        for (uint32_t k = 0; k < 3; ++k) c.data.push_back(read_i32(g.edx + 4 * k));
    } else if (name == "node_set_orientation") {
        for (uint32_t k = 0; k < 9; ++k) c.data.push_back(read_i32(g.edx + 4 * k));
    } else if (name == "set_field_of_view") {
        // The one service here with a stack argument of four bytes.
        pops = 4;
    } else if (name == "matrix_identity") {
        // Writes a three by three identity in which 0x8000 stands for one: words 0, 4 and 8 are
        // the diagonal.
        for (uint32_t k = 0; k < 9; ++k) write_u32(g.eax + 4 * k, k % 4 == 0 ? 0x8000 : 0);
    } else if (name == "create_object") {
        // Objects 0 and 1 in turn, in use.
        const uint32_t n = static_cast<uint32_t>(calls_of("create_object").size());
        // The current call is not in the list yet, so the first call gives n = 0 and the second n
        // = 1. Clear the list between two runs, or the numbering would go on from the first.
        g.eax = object(n);
        write_u32(g.eax + GO_FLAGS, c.edx | 0x11);
    } else if (name == "setup_scene") {
        // A new player: the defaults of a new object.
        write_f32(PLAYER_OBJECT + OBJECT_HEALTH, 100.0f);
        // Both values differ from what the tests plant, so a player that ends with its old gauges
        // proves that they were saved before this call and put back after it.
        write_f32(PLAYER_OBJECT + OBJECT_ENERGY, 10.0f);
    } else if (name == "material_count") {
        g.eax = material_answer;
    } else if (name == "material_name_at") {
        // Gives an address 16 bytes per index into the name area. No text is needed there, as the
        // tests compare the address alone.
        g.eax = MATERIAL_NAMES + 16 * g.eax;
    } else if (name == "init_object_motion") {
        // Clears all 16 flag bits, so whatever a test finds there afterwards was set by the
        // routine after this call.
        write_u16(g.eax + OBJ_FLAGS_278, 0);
    }
    // Recorded last, because create_object above counts the calls made before the current one.
    calls.push_back(std::move(c));
    stand_in_return(pops);
}

template <size_t I>
void fake() {
    on_call(I);
}
template <size_t... I>
constexpr std::array<LiftedFn, sizeof...(I)> fakes(std::index_sequence<I...>) {
    return {&fake<I>...};
}
// 48 is the upper limit for the length of a callee list; the two lists below have 22 and 41
// entries. Raise it before a list grows past it, because Recorded indexes this array without a
// check.
constexpr auto FAKES = fakes(std::make_index_sequence<48>());

class Recorded {
  public:
    explicit Recorded(const std::vector<Callee>& callees) {
        table = &callees;
        // Entry i gets fake i, the pairing by which on_call finds the name again.
        for (size_t i = 0; i < callees.size(); ++i) stand_ins_.push_back(std::make_unique<StandIn>(callees[i].fn, FAKES[i]));
    }

  private:
    std::vector<std::unique_ptr<StandIn>> stand_ins_;
};

// The services called by the entry routine. The order here is free, since a call is identified by
// its position in the list and the expected order stands in the tests. setup_scene is faked here
// and tested by itself further down.
const std::vector<Callee> ENTRY_CALLEES = {
    {prepare_location_files, "prepare_location_files"},
    {setup_scene, "setup_scene"},
    {load_level_actors, "load_level_actors"},
    {tag_special_nodes, "tag_special_nodes"},
    {build_region_obstacles, "build_region_obstacles"},
    {stream_archive_frame, "stream_archive_frame"},
    {material_count, "material_count"},
    {material_name_at, "material_name_at"},
    {add_palette_actor, "add_palette_actor"},
    {create_special_object, "create_special_object"},
    {find_prefixed_object, "find_prefixed_object"},
    {load_accessory_c, "load_accessory_c"},
    {load_accessory_a, "load_accessory_a"},
    {load_accessory_b, "load_accessory_b"},
    {init_object_motion, "init_object_motion"},
    {link_object_to_palette_actors, "link_object_to_palette_actors"},
    {object_apply_action, "object_apply_action"},
    {place_object_from_entry, "place_object_from_entry"},
    {collect_live_objects, "collect_live_objects"},
    {update_palette_levels, "update_palette_levels"},
    {rebuild_update_lists, "rebuild_update_lists"},
    {fog_update_hook, "fog_update_hook"},
};

// The services called by the scene set-up, in the same form.
const std::vector<Callee> SETUP_CALLEES = {
    {crt_fflush, "crt_fflush"},
    {system_request, "system_request"},
    {clear_attached_zones, "clear_attached_zones"},
    {release_colliders, "release_colliders"},
    {crt_memset, "crt_memset"},
    {scene_init, "scene_init"},
    {set_viewport_size, "set_viewport_size"},
    {set_field_of_view, "set_field_of_view"},
    {setup_ground_records, "setup_ground_records"},
    {build_rule_table, "build_rule_table"},
    {select_end_of_frame, "select_end_of_frame"},
    {apply_camera_preset, "apply_camera_preset"},
    {set_far_distance, "set_far_distance"},
    {set_near_distance, "set_near_distance"},
    {build_clamp_table, "build_clamp_table"},
    {clear_all_objects, "clear_all_objects"},
    {init_model_set_table, "init_model_set_table"},
    {clear_palette_actors, "clear_palette_actors"},
    {clear_effect_lights, "clear_effect_lights"},
    {create_object, "create_object"},
    {prepare_particle_model, "prepare_particle_model"},
    {archive_load_named_blocks, "archive_load_named_blocks"},
    {load_model_set, "load_model_set"},
    {archive_release, "archive_release"},
    {inventory_init, "inventory_init"},
    {object_apply_action, "object_apply_action"},
    {object_update_animation, "object_update_animation"},
    {object_commit_animation, "object_commit_animation"},
    {load_item_models, "load_item_models"},
    {init_effect_slots, "init_effect_slots"},
    {load_particle_models, "load_particle_models"},
    {collect_path_points, "collect_path_points"},
    {load_hit_effect_model, "load_hit_effect_model"},
    {load_path_models, "load_path_models"},
    {spawn_path_group, "spawn_path_group"},
    {reset_object_data_area, "reset_object_data_area"},
    {matrix_identity, "matrix_identity"},
    {node_set_orientation, "node_set_orientation"},
    {node_set_position, "node_set_position"},
    {post_camera_command, "post_camera_command"},
    {run_camera_commands, "run_camera_commands"},
};

// Prepares a location entry that is due, with marks in the globals that the routine is expected to
// clear or keep.
class Entry : public AppTest {
  protected:
    // The flags and floats start at nonzero values, so that a test can tell a cleared one from one
    // that was never touched.
    void SetUp() override {
        AppTest::SetUp();
        calls.clear();
        material_answer = 0;
        current_project.set(PROJECT);
        // Frees all 32 objects, both flag words included, so that a test sees just the objects it
        // marks itself.
        for (uint32_t i = 0; i < 32; ++i) {
            write_u32(object(i) + GO_FLAGS, 0);
            write_u32(object(i) + GO_FLAGS + 4, 0);
        }
        location_load_pending.set(1);
        actor_loading_enabled.set(1);
        write_f32(PLAYER_OBJECT + OBJECT_HEALTH, 42.0f);
        write_f32(PLAYER_OBJECT + OBJECT_ENERGY, 7.3f);
        collision_mesh_loaded.set(1);
        location_start_done.set(1);
        stream_loading_enabled.set(1);
        last_vertical_speed.set(0.5f);
        proximity_hold_time.set(60.0f);
    }
    // Runs the routine once with its services faked. It clears location_load_pending when it runs,
    // so a test that enters again has to set the flag to 1 first.
    void enter() {
        const Recorded r(ENTRY_CALLEES);
        // Seven different values, so that a lost or swapped register shows. Only eax may differ
        // afterwards, and the stack pointer has to be back where it was at the call.
        const GuestCall in{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall out = call_lifted(ENTER_LOCATION_VA, in);
        expect_registers_kept(in, out, CHANGES_EAX);
        EXPECT_EQ(out.esp, out.call_esp);
    }
};

// The flag is compared with exactly 1, not tested for nonzero: 0, 2 and all bits set lead to no
// call at all and stay in the flag.
TEST_F(Entry, RunsOnlyWhileTheFlagIsOne) {
    for (const uint32_t flag : {0u, 2u, 0xFFFFFFFFu}) {
        location_load_pending.set(flag);
        enter();
        EXPECT_TRUE(calls.empty()) << flag;
        EXPECT_EQ(location_load_pending.get(), flag);
        EXPECT_EQ(collision_mesh_loaded.get(), 1u);
    }
}

// Plants one case for each conditional step, two materials, one actor and one animated object, so
// that the complete sequence appears once.
TEST_F(Entry, RunsEveryStepInOrderAndClearsTheFlags) {
    material_answer = 2;
    // Bit 0 of this word marks the actor entry as used, which brings load_level_actors into the
    // sequence.
    write_u32(actor(4) + 0x34, 1);
    // 0x201 has bit 0, in use, and bit 9, animated. That gives one motion call and one palette
    // link but no place_object_from_entry, which starts at object 2.
    write_u32(object(1) + GO_FLAGS, 0x201);  // the player, animated
    enter();
    const std::vector<std::string> expected = {
        "prepare_location_files", "setup_scene", "load_level_actors", "tag_special_nodes",
        "build_region_obstacles", "stream_archive_frame", "material_count", "material_name_at",
        "add_palette_actor", "material_name_at", "add_palette_actor", "create_special_object",
        "find_prefixed_object", "load_accessory_c", "load_accessory_a", "load_accessory_b",
        "init_object_motion", "link_object_to_palette_actors", "collect_live_objects",
        "update_palette_levels", "rebuild_update_lists", "fog_update_hook"};
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(calls_of("tag_special_nodes")[0].eax, LOCATION_OBJECT_VA);
    for (const char* n : {"create_special_object", "load_accessory_c", "load_accessory_a", "load_accessory_b"})
        EXPECT_EQ(calls_of(n)[0].eax, PLAYER_OBJECT) << n;
    // The second material is registered under the address that material_name_at gave for index 1.
    EXPECT_EQ(calls_of("add_palette_actor")[1].eax, MATERIAL_NAMES + 16);
    EXPECT_EQ(palette_scan_bound.get(), 2u);
    EXPECT_EQ(location_load_pending.get(), 0u);
    EXPECT_EQ(location_start_done.get(), 0u);
    EXPECT_EQ(stream_loading_enabled.get(), 0u);
    EXPECT_EQ(collision_mesh_loaded.get(), 0u);
    // Compared as raw bits, so a negative zero would not pass for a cleared value.
    EXPECT_EQ(last_vertical_speed.as<uint32_t>().get(), 0u);
    EXPECT_EQ(proximity_hold_time.as<uint32_t>().get(), 0u);
    // No materials: no palette actor.
    calls.clear();
    // With a count of 0 the name loop must not run even once.
    material_answer = 0;
    location_load_pending.set(1);
    enter();
    EXPECT_TRUE(calls_of("add_palette_actor").empty());
}

// Health is given as float bits: 0.0 and -0.0 both become 5.0, while 42.0 and -3.0 come back
// unchanged. So the test is for equality with zero, and a negative value is not raised.
TEST_F(Entry, ThePlayerKeepsItsGaugesAndZeroHealthBecomesFive) {
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0x00000000, 0x40A00000}, {0x80000000, 0x40A00000}, {0x42280000, 0x42280000}, {0xC0400000, 0xC0400000}};
    for (const auto& [health, after] : cases) {
        // The previous pass cleared the flag; without this line the later cases would not run the
        // body.
        location_load_pending.set(1);
        write_u32(PLAYER_OBJECT + OBJECT_HEALTH, health);
        // Energy has no such rule and has to come back bit for bit, although the fake set-up wrote
        // 10.0 in between.
        write_u32(PLAYER_OBJECT + OBJECT_ENERGY, 0x3F99999A);  // 1.2
        enter();
        EXPECT_EQ(read_u32(PLAYER_OBJECT + OBJECT_HEALTH), after) << std::hex << health;
        EXPECT_EQ(read_u32(PLAYER_OBJECT + OBJECT_ENERGY), 0x3F99999Au);
    }
}

// An entry is loaded when bit 0 of its word is set and bit 8 is clear: 0xFE01 passes and 0x0101
// does not. Entry 0 comes after all the others, so the calls are 3, 7, 0.
TEST_F(Entry, ActorsOneToFifteenThenEntryZeroIntoObjectTwo) {
    write_u32(actor(0) + 0x34, 0x0001);
    write_u32(actor(3) + 0x34, 0xFE01);  // other bits do not matter
    write_u32(actor(5) + 0x34, 0x0101);  // held back
    write_u32(actor(7) + 0x34, 0x0001);
    write_u32(actor(9) + 0x34, 0x0000);
    enter();
    const std::vector<Call> loads = calls_of("load_level_actors");
    ASSERT_EQ(loads.size(), 3u);
    EXPECT_EQ(loads[0].eax, actor(3));
    EXPECT_EQ(loads[1].eax, actor(7));
    EXPECT_EQ(loads[2].eax, actor(0));
    // stream_loading_enabled is 0 during the loads of entries 3 and 7 and 1 during that of entry
    // 0. The value is captured in the call, as the flag changes within one run.
    EXPECT_EQ(loads[0].pending, 0u);
    EXPECT_EQ(loads[1].pending, 0u);
    EXPECT_EQ(loads[2].pending, 1u);
    // Loading off: no entry, the pending flag never set.
    calls.clear();
    location_load_pending.set(1);
    // With loading off the actor calls disappear, but the steps after them still run and the
    // pending flag is still cleared.
    actor_loading_enabled.set(0);
    enter();
    EXPECT_TRUE(calls_of("load_level_actors").empty());
    EXPECT_FALSE(calls_of("tag_special_nodes").empty());
    EXPECT_EQ(location_load_pending.get(), 0u);
    // Entry 0 not in use: loads 3 and 7 alone.
    calls.clear();
    location_load_pending.set(1);
    actor_loading_enabled.set(1);
    // Entry 0 goes through the same check for use as the others and is not loaded unconditionally.
    write_u32(actor(0) + 0x34, 0);
    enter();
    EXPECT_EQ(calls_of("load_level_actors").size(), 2u);
}

TEST_F(Entry, PaletteParametersAndTint) {
    // Offsets in the project record. Position k belongs to position k of globals, so add or remove
    // entries in both arrays together and adjust the count of 17 in the loops.
    const uint32_t fields[] = {0xFC, 0xF0, 0xF4, 0xF8, 0x30, 0x34, 0x38, 0x18, 0x1C,
                               0x20, 0xE0, 0xE4, 0xE8, 0xEC, 0x24, 0x28, 0x2C};
    const uint32_t globals[] = {0x626318, 0x4A0F94, 0x4A0F98, 0x4A0F9C, 0x62630C, 0x626308, 0x626304, 0x4A0F88, 0x4A0F8C,
                                0x4A0F90, 0x6262F8, 0x6262F0, 0x6262EC, 0x6262FC, 0x4A0FA0, 0x4A0FA4, 0x4A0FA8};
    // Each field gets its own value, 0x1000, 0x1003 and so on, so that two exchanged fields cannot
    // pass.
    for (uint32_t k = 0; k < 17; ++k) write_u32(PROJECT + fields[k], 0x1000 + 3 * k);
    struct Case {
        uint32_t mode, tint;
    };
    // Mode 0 sets the three tint words to 128 and mode 1 to -128. Mode 2 writes nothing, so the
    // planted 0x55 remains.
    for (const Case c : {Case{0, 128}, Case{1, static_cast<uint32_t>(-128)}, Case{2, 0x55}}) {
        location_load_pending.set(1);
        for (const uint32_t va : {0x4A0FACu, 0x4A0FB0u, 0x4A0FB4u}) write_u32(va, 0x55);
        write_u32(PROJECT + 0x138, c.mode);
        enter();
        for (const uint32_t va : {0x4A0FACu, 0x4A0FB0u, 0x4A0FB4u}) EXPECT_EQ(read_u32(va), c.tint) << c.mode;
    }
    for (uint32_t k = 0; k < 17; ++k) EXPECT_EQ(read_u32(globals[k]), 0x1000 + 3 * k) << std::hex << globals[k];
}

// The fields a9, ad and b0 are the bytes planted in an object, and the names ending in after, with
// action and linked, say what the routine must leave or call.
TEST_F(Entry, AnimatedObjectsGetMotionPaletteLinksAndModeRequests) {
    struct Case {
        uint32_t n, mode;
        uint8_t a9, ad, b0, in_use;
        uint8_t flags_after;
        uint32_t mode_after;
        bool action, linked;
    };
    // For the animated objects 3 to 5, mode 3 leaves flags 0x05, mode 2 leaves 0x08 and requests
    // an action, and mode 1 leaves none. Objects 6 and 7 have 0x20 in b0 and end in mode 1; object
    // 7 still gets the flag and the action of its mode 2.
    const Case cases[] = {
        {3, 3, 0x02, 0, 0x00, 1, 0x05, 3, false, true},
        {4, 2, 0x02, 0, 0x00, 1, 0x08, 2, true, true},
        {5, 1, 0x02, 0, 0x00, 1, 0x00, 1, false, true},
        {6, 3, 0x00, 0x08, 0x20, 1, 0x00, 1, false, true},
        {7, 2, 0x02, 0, 0x20, 1, 0x08, 1, true, true},
        // A free object with a stale +0xAD bit 3: motion only.
        {8, 3, 0x00, 0x08, 0x00, 0, 0x00, 3, false, false},
    };
    for (const Case& c : cases) {
        const uint32_t o = object(c.n);
        write_u8(o + GO_FLAGS, c.in_use);
        write_u8(o + GO_FLAGS + 1, c.a9);
        // Set for each object here, and expected to be cleared only where an action is requested.
        write_u8(o + OBJ_FLAGS_AA, 0x02);
        write_u8(o + 0xAD, c.ad);
        write_u8(o + OBJ_FLAGS_B0, c.b0);
        write_u32(o + OBJ_MOTION_MODE, c.mode);
    }
    write_u8(object(9) + GO_FLAGS, 1);  // in use, not animated
    write_u32(object(9) + OBJ_MOTION_MODE, 3);
    // A mark that the fake init_object_motion would wipe out, so its survival shows that object 9
    // was skipped.
    write_u8(object(9) + OBJ_FLAGS_278, 0x40);
    enter();
    const std::vector<Call> motion = calls_of("init_object_motion"), links = calls_of("link_object_to_palette_actors"),
                            actions = calls_of("object_apply_action");
    std::vector<uint32_t> moved, linked, acted;
    for (const Call& c : motion) moved.push_back(c.eax);
    for (const Call& c : links) linked.push_back(c.eax);
    for (const Call& c : actions) {
        acted.push_back(c.eax);
        // The requested action is number 1 in both cases.
        EXPECT_EQ(c.edx, 1u);
    }
    // The lists are compared in order, so the objects have to be handled by rising number.
    EXPECT_EQ(moved, (std::vector<uint32_t>{object(3), object(4), object(5), object(6), object(7), object(8)}));
    EXPECT_EQ(linked, (std::vector<uint32_t>{object(3), object(4), object(5), object(6), object(7)}));
    EXPECT_EQ(acted, (std::vector<uint32_t>{object(4), object(7)}));
    for (const Case& c : cases) {
        const uint32_t o = object(c.n);
        // The fake motion set-up zeroed these flags, so the value comes from what the routine
        // wrote after it.
        EXPECT_EQ(read_u8(o + OBJ_FLAGS_278), c.flags_after) << c.n;
        EXPECT_EQ(read_u32(o + OBJ_MOTION_MODE), c.mode_after) << c.n;
        EXPECT_EQ(read_u8(o + OBJ_FLAGS_AA) & 0x02, c.action ? 0 : 0x02) << c.n;
    }
    EXPECT_EQ(read_u8(object(9) + OBJ_FLAGS_278), 0x40u);
}

// Marks objects on both sides of each limit: 1 and 16 lie just outside, 2 and 15 just inside.
TEST_F(Entry, PlacesObjectsTwoToFifteenInUse) {
    for (const uint32_t n : {0u, 1u, 2u, 7u, 15u, 16u, 31u}) write_u8(object(n) + GO_FLAGS, 1);
    enter();
    std::vector<uint32_t> placed;
    for (const Call& c : calls_of("place_object_from_entry")) placed.push_back(c.eax);
    EXPECT_EQ(placed, (std::vector<uint32_t>{object(2), object(7), object(15)}));
}

// Checks that an installed replacement takes over the call, that the generated body can still be
// looked up, and that removing the replacement brings the body back.
TEST_F(Entry, AReplacementRunsInsteadOfTheBody) {
    // Static, because the lambda has to be free of captures. It is reset on the next line so that
    // a repeated run of the test starts from zero.
    static int ran = 0;
    ran = 0;
    ASSERT_EQ(replacement_install(ENTER_LOCATION_VA,
                                  [] {
                                      // A replacement opens its frame with lifted_enter and closes
                                      // it with lifted_return; enter() then checks its registers
                                      // and stack like those of the body.
                                      LiftedFrame f = lifted_enter(ENTER_LOCATION_VA);
                                      ++ran;
                                      lifted_return(f);
                                  }),
              1);
    EXPECT_EQ(original_body_for(ENTER_LOCATION_VA), &sub_0041F9DB_body);
    EXPECT_EQ(original_body_for(FOG_UPDATE_HOOK_VA), &sub_0041F9BA_body);
    enter();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(calls.empty());
    // The body did not run, so the flag is still 1 and the second enter() needs no new set-up.
    EXPECT_EQ(location_load_pending.get(), 1u);
    replacements_clear();
    enter();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(location_load_pending.get(), 0u);
}

// --- the scene set-up ------------------------------------------------------------------

class Setup : public Entry {
  protected:
    void SetUp() override {
        Entry::SetUp();
        // Invented block address and size. They must turn up again in the arguments of crt_memset
        // and scene_init.
        scene_memory_block.set(0x1000000);
        scene_memory_size.set(0x77C810);
        screen_width.set(640);
        screen_height.set(480);
        letterbox_view.set(0);
        alternate_player_model.set(0);
        view_width.set(640);
        view_height.set(360);
        // No inventory, as at the start of a game; the test for a kept inventory overwrites this.
        write_u32(PLAYER_OBJECT + OBJECT_INVENTORY, 0);
        // Nonzero, so that the reset of the fade level can be seen.
        fade_level.set(3.5f);
    }
    // Calls the routine by its address and not through the entry, so the pending flag plays no
    // part. A test that runs it twice clears the calls first.
    void set_up() {
        const Recorded r(SETUP_CALLEES);
        const GuestCall in{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall out = call_lifted(0x41F42E, in);
        expect_registers_kept(in, out, CHANGES_EAX);
        EXPECT_EQ(out.esp, out.call_esp);
    }
};

TEST_F(Setup, TearsDownAndBuildsInOrder) {
    set_up();
    const std::vector<std::string> expected = {
        "crt_fflush", "system_request", "clear_attached_zones", "release_colliders", "crt_memset", "system_request",
        "scene_init", "set_viewport_size", "set_field_of_view", "setup_ground_records", "build_rule_table",
        "select_end_of_frame", "apply_camera_preset", "set_far_distance", "set_near_distance", "set_near_distance",
        "build_clamp_table", "clear_all_objects", "init_model_set_table", "clear_palette_actors",
        "clear_effect_lights", "create_object", "prepare_particle_model", "create_object",
        "archive_load_named_blocks", "load_model_set", "archive_release", "inventory_init", "object_apply_action",
        "object_update_animation", "object_commit_animation", "load_item_models", "init_effect_slots",
        "load_particle_models", "collect_path_points", "load_hit_effect_model", "load_path_models",
        "spawn_path_group", "reset_object_data_area", "matrix_identity", "node_set_orientation",
        "node_set_position", "post_camera_command", "run_camera_commands"};
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(calls_of("crt_fflush")[0].eax, 0x4AA7ACu);
    // Just the low byte is compared here and for the fill value and the camera command below; the
    // rest of the register is left open.
    EXPECT_EQ(calls_of("system_request")[0].eax & 0xFF, 31u);
    EXPECT_EQ(calls_of("system_request")[1].eax & 0xFF, 25u);
    const Call m = calls_of("crt_memset")[0];
    // The whole scene block is filled with zero, after the colliders have been released and before
    // scene_init receives the block's size.
    EXPECT_EQ((std::array<uint32_t, 3>{m.eax, m.edx & 0xFF, m.ebx}), (std::array<uint32_t, 3>{0x1000000, 0, 0x77C810}));
    EXPECT_EQ(calls_of("scene_init")[0].edx, 0x77C810u);
    EXPECT_EQ(calls_of("select_end_of_frame")[0].eax, 0u);
    EXPECT_EQ(fade_level.as<uint32_t>().get(), 0u);
    // Object 0 without a model, then the player.
    const std::vector<Call> made = calls_of("create_object");
    // Object 0 is created first with flags 2 and the player second with 0xC204. The order matters,
    // since the fake hands out objects 0 and 1 in turn.
    EXPECT_EQ((std::pair<uint32_t, uint32_t>{made[0].eax, made[0].edx}), (std::pair<uint32_t, uint32_t>{OBJECT0_NAME, 2}));
    EXPECT_EQ((std::pair<uint32_t, uint32_t>{made[1].eax, made[1].edx}), (std::pair<uint32_t, uint32_t>{PLAYER_NAME, 0xC204}));
    EXPECT_EQ(scene_player_object.get(), PLAYER_OBJECT);
    EXPECT_EQ(calls_of("load_model_set")[0].eax, PLAYER_OBJECT);
    EXPECT_EQ(calls_of("load_model_set")[0].edx, PLAYER_NAME);
    // Bit 3 is set when the player uses the built-in model; the last test shows it left clear for
    // a model named by the location.
    EXPECT_EQ(read_u8(PLAYER_OBJECT + 0xAF) & 0x08, 0x08);
    EXPECT_EQ(calls_of("object_apply_action")[0].edx, 0u);
    for (const char* n : {"object_apply_action", "object_update_animation", "object_commit_animation"})
        EXPECT_EQ(calls_of(n)[0].eax, PLAYER_OBJECT) << n;
    // The first entry of a game: a new inventory.
    EXPECT_EQ(calls_of("inventory_init")[0].eax, PLAYER_OBJECT);
    // Camera node 0 at its default, then following the player.
    const Call o = calls_of("node_set_orientation")[0], p = calls_of("node_set_position")[0];
    EXPECT_EQ(o.eax, 0u);
    // The matrix is the one that the fake matrix_identity wrote, which shows that its result is
    // what reaches the node.
    EXPECT_EQ(o.data, (std::vector<int32_t>{0x8000, 0, 0, 0, 0x8000, 0, 0, 0, 0x8000}));
    EXPECT_EQ(p.eax, 0u);
    EXPECT_EQ(p.data, (std::vector<int32_t>{-1028, 116, -1237}));
    const Call c = calls_of("post_camera_command")[0];
    EXPECT_EQ((std::array<uint32_t, 3>{c.eax & 0xFF, c.edx, c.ebx}), (std::array<uint32_t, 3>{0x2B, 0, 0}));
    EXPECT_EQ(calls_of("run_camera_commands")[0].eax, PLAYER_OBJECT);
    EXPECT_EQ(scene_view_width.get(), 640u);
    EXPECT_EQ(scene_view_height.get(), 360u);
    EXPECT_EQ(scene_view_scale.get(), 1.0f);
    EXPECT_EQ(stream_loading_enabled.get(), 0u);
}

// In letterbox the view takes three quarters of the height and starts an eighth down: 480 gives
// 360 and 60. Both quotients are cut toward zero: 202 gives 151 and 25, and -7 gives -5 and 0.
TEST_F(Setup, TheFullOrTheLetterboxView) {
    struct Case {
        uint32_t letterbox, width, height, view_height, y;
    };
    for (const Case c : {Case{0, 640, 480, 480, 0}, Case{1, 640, 480, 360, 60}, Case{1, 320, 200, 150, 25},
                         Case{1, 320, 202, 151, 25}, Case{1, 320, static_cast<uint32_t>(-7), static_cast<uint32_t>(-5), 0}}) {
        calls.clear();
        // Set after clear and before each run, because the fixture prepares just one screen size.
        letterbox_view.set(c.letterbox);
        screen_width.set(c.width);
        screen_height.set(c.height);
        set_up();
        const Call v = calls_of("set_viewport_size")[0], fov = calls_of("set_field_of_view")[0];
        // The viewport call gets the full screen in both modes; letterbox changes only the view
        // height and the top edge passed to set_field_of_view.
        EXPECT_EQ((std::pair<uint32_t, uint32_t>{v.eax, v.edx}), (std::pair<uint32_t, uint32_t>{c.width, c.height}));
        EXPECT_EQ((std::array<uint32_t, 5>{fov.eax, fov.edx, fov.ebx, fov.ecx, fov.arg}),
                  (std::array<uint32_t, 5>{c.width, c.view_height, 0, c.y, 0x4298B852}))
            << c.height;
    }
}

// The first run leaves the location's own fields unwritten and gets the defaults 8, 2 and 0xFFFFF.
// The second run writes them and expects those values in the globals and in the call.
TEST_F(Setup, TheLocationsDistancesAndPaletteSteps) {
    set_up();
    EXPECT_EQ(palette_scale_linked.get(), 8u);
    EXPECT_EQ(palette_scale_unlinked.get(), 2u);
    EXPECT_EQ(location_far_distance.get(), 0xFFFFFu);
    EXPECT_EQ(surface_level.get(), 0);
    EXPECT_EQ(player_submerged.get(), 0u);
    EXPECT_EQ(object_lights_present.get(), 0u);
    EXPECT_EQ(calls_of("set_far_distance")[0].eax, 0xFFFFFu);
    // The near distance is set twice in a row, both times to 140.
    for (const Call& n : calls_of("set_near_distance")) EXPECT_EQ(n.eax, 140u);
    write_u32(PROJECT + 0xC0, 5);
    write_u32(PROJECT + 0xC4, 3);
    write_u32(PROJECT + 0xCC, 30000);
    // A surface level may be negative, so it is written and compared as a signed number.
    write_i32(PROJECT + 0xD4, -200);
    calls.clear();
    set_up();
    EXPECT_EQ(palette_scale_linked.get(), 5u);
    EXPECT_EQ(palette_scale_unlinked.get(), 3u);
    EXPECT_EQ(location_far_distance.get(), 30000u);
    EXPECT_EQ(surface_level.get(), -200);
    EXPECT_EQ(calls_of("set_far_distance")[0].eax, 30000u);
}

// An inventory that exists is kept: inventory_init is not called, bit 0 of the word at 0x3B4 is
// added, so 0x40 becomes 0x41, and the 17 at 0x204 stays.
TEST_F(Setup, ThePlayersNameAndItsKeptInventory) {
    alternate_player_model.set(1);
    write_u32(PLAYER_OBJECT + OBJECT_INVENTORY, INVENTORY);
    write_u32(INVENTORY + 0x3B4, 0x40);
    write_u32(INVENTORY + 0x204, 17);
    set_up();
    EXPECT_EQ(calls_of("create_object")[1].eax, ALTERNATE_PLAYER_NAME);
    EXPECT_EQ(calls_of("load_model_set")[0].edx, ALTERNATE_PLAYER_NAME);
    EXPECT_TRUE(calls_of("inventory_init").empty());
    EXPECT_EQ(read_u32(PLAYER_OBJECT + OBJECT_INVENTORY), INVENTORY);
    EXPECT_EQ(read_u32(INVENTORY + 0x3B4), 0x41u);
    EXPECT_EQ(read_u32(INVENTORY + 0x204), 17u);
    // The location's own player model: its name, no built-in pose.
    calls.clear();
    // A name in the project wins over the alternate player model, whose flag is still 1 at this
    // point.
    put_guest_string(PROJECT + 0x8C, "DIVER");
    // Zeroed so that a bit left by the run before cannot be taken for one set by this run.
    write_u8(PLAYER_OBJECT + 0xAF, 0);
    set_up();
    EXPECT_EQ(calls_of("create_object")[1].eax, PROJECT + 0x8C);
    EXPECT_EQ(calls_of("load_model_set")[0].edx, PROJECT + 0x8C);
    EXPECT_EQ(read_u8(PLAYER_OBJECT + 0xAF) & 0x08, 0);
}

}  // namespace
