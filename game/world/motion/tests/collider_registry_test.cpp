// The registry and the two creators over the real collision world: entries
// in order, the box of a full registry and of a refused collider, the
// release with every extra mesh, and the named parts of a sized model.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "game/engine3d/engine3d.h"
#include "game/world/motion/tests/colliders_fixture.h"
#include "tests/stand_ins.h"

namespace {

constexpr uint32_t MODEL = 0x5000;       // the model's base handle
constexpr uint32_t NAMES = 0x7F0000;     // node i's name at NAMES + 16 i
Vec model_position{11, -23, 37};
bool model_loaded = true;
uint32_t node_count = 0;
std::vector<uint32_t> hidden, removed_colliders, removed_meshes;

// Takes a node handle in eax and a destination in edx, as node_get_position does here. On failure
// it answers -1 and leaves the destination unwritten, so a creator that copies the point without
// clearing it first picks up whatever was on the guest stack.
void fake_node_position() {
    GuestContext& g = guest();
    if (model_loaded && g.eax == MODEL) {
        for (uint32_t k = 0; k < 3; ++k) write_i32(g.edx + 4 * k, model_position[k]);
        g.eax = 0;
    } else {
        g.eax = 0xFFFFFFFFu;
    }
    stand_in_return();
}
// Answers -1 for a missing model whatever handle comes in, so a walk over the nodes must take the
// count as signed to visit none.
void fake_node_count() {
    guest().eax = model_loaded ? node_count : 0xFFFFFFFFu;
    stand_in_return();
}
// Turns node handle MODEL + i into the address of name i: MODEL + 2 gives 0x7F0020. The routine
// under test reads the name there and upper-cases it in place.
void fake_node_address() {
    guest().eax = NAMES + 16 * (guest().eax - MODEL);
    stand_in_return();
}
void fake_disable_draw() {
    hidden.push_back(guest().eax);
    guest().eax = 0;
    stand_in_return();
}
void spy_remove_collider() {
    // The argument is recorded first, since eax may be overwritten by the routine that follows.
    // The call then goes on to sub_0045F4A4, so the collider really leaves the world and the test
    // can look at the world's list afterwards.
    removed_colliders.push_back(guest().eax);
    sub_0045F4A4();
}
// Only records the handle. The release test passes plain numbers such as 0x3100 with no mesh
// behind them, so nothing may follow them as pointers.
void fake_remove_mesh() {
    removed_meshes.push_back(guest().eax);
    guest().eax = 0;
    stand_in_return();
}
void refuse_collider() {
    guest().eax = 0;
    stand_in_return();
}
// A new collider's radius as malloc leaves it.
void stale_radius_collider() {
    sub_0045F490();
    // After the call eax holds the new collider. The planted pattern shows up as the radius if a
    // creator skips the store, for instance because the size is zero.
    write_u32(guest().eax + COLL_RADIUS, 0x5A5A5A5Au);
}

class RegistryTest : public CollidersTest {
  protected:
    void SetUp() override {
        // The base set-up comes first: it clears the objects and the registry count that each test
        // here starts from.
        CollidersTest::SetUp();
        commit(NAMES, 0x1000);
        put_guest_string(REGISTRY_FULL_TEXT, "registry full");
        put_guest_string(COLLIDER_REFUSED_TEXT, "no collider");
        put_guest_string(FIRST_PART_NAME, "BODY");
        put_guest_string(SECOND_PART_NAME, "TAIL");
        // These variables live at file level and outlast a test, so values left by an earlier one
        // must be reset here.
        model_loaded = true;
        node_count = 0;
        hidden.clear();
        removed_colliders.clear();
        removed_meshes.clear();
    }
    // Names sit 16 bytes apart, so one of more than 15 characters would run into the next. Slots
    // beyond the new count keep their old text, and only node_count keeps a walk away from them.
    void name_nodes(std::vector<std::string> names) {
        node_count = static_cast<uint32_t>(names.size());
        for (uint32_t i = 0; i < names.size(); ++i) put_guest_string(NAMES + 16 * i, names[i]);
    }
    // Runs a creator with the object in eax and a distinct value in every other register, so that
    // a register left changed is noticed. Only eax may differ on return.
    GuestCall create(uint32_t va, uint32_t o) {
        const GuestCall c{.eax = o, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        return r;
    }
    const StandIn position_{node_get_position, fake_node_position};
    const StandIn count_{file_node_count, fake_node_count};
    const StandIn address_{node_or_default, fake_node_address};
    const StandIn hide_{node_disable_draw, fake_disable_draw};
};

TEST_F(RegistryTest, ThirtyEntriesInOrderAndTheThirtyFirstEndsTheGame) {
    for (uint32_t i = 0; i < 30; ++i) {
        // The colliders are mere numbers here, because registering stores the handle without
        // needing a real collider.
        const GuestCall c{.eax = 0x1000 + i, .edx = object(i), .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x40BD2B, c);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
        EXPECT_EQ(r.eax, object(i));
        // Each entry takes 8 bytes, so edx comes back as the offset of the entry just filled: 0,
        // 8, 16 and so on up to 232.
        EXPECT_EQ(r.edx, 8 * i);
    }
    EXPECT_EQ(collider_registry_count.get(), 30u);
    EXPECT_EQ(read_u32(registry_entry(29) + ENTRY_COLLIDER), 0x1000u + 29);
    EXPECT_EQ(read_u32(registry_entry(29) + ENTRY_OBJECT), object(29));
    // Thirty entries of 8 bytes end at +240, so a thirty-first store would land on this word.
    write_u32(COLLIDER_REGISTRY + 240, 0xC0FFEEu);  // just past the table
    call_lifted(0x40BD2B, {.eax = 0x2000, .edx = object(30)});
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].text, "registry full");
    EXPECT_EQ(fake.exits, std::vector<uint32_t>{999});
    // The exit is only recorded, so the routine returns to the test. It must still have left the
    // count and the word past the table alone.
    EXPECT_EQ(collider_registry_count.get(), 30u);
    EXPECT_EQ(read_u32(COLLIDER_REGISTRY + 240), 0xC0FFEEu);
}

TEST_F(RegistryTest, ThePlainColliderStandsAtTheModelWithRadius50) {
    const uint32_t o = object(3);
    write_u32(o + OBJ_MODEL_NODE, MODEL);
    EXPECT_EQ(create(0x40BE46, o).eax, 0u);
    const uint32_t c = read_u32(o + OBJ_COLLIDER);
    ASSERT_NE(c, 0u);
    EXPECT_EQ(read_u8(c + COLL_KIND), 7);
    EXPECT_EQ(read_i32(c + COLL_RADIUS), 50);
    EXPECT_EQ(at(c + COLL_POSITION), model_position);
    EXPECT_EQ(collider_registry_count.get(), 1u);
    EXPECT_EQ(read_u32(registry_entry(0) + ENTRY_COLLIDER), c);
    EXPECT_EQ(read_u32(registry_entry(0) + ENTRY_OBJECT), o);
    // Twice: two colliders, two entries, +0x78 the second.
    create(0x40BE46, o);
    EXPECT_EQ(collider_registry_count.get(), 2u);
    EXPECT_NE(read_u32(o + OBJ_COLLIDER), c);
    EXPECT_EQ(read_u32(registry_entry(1) + ENTRY_COLLIDER), read_u32(o + OBJ_COLLIDER));
}

TEST_F(RegistryTest, ARefusedColliderEndsTheGame) {
    const StandIn refuse(collision_add_collider, refuse_collider);
    write_u32(object(0) + OBJ_MODEL_NODE, MODEL);
    for (uint32_t va : {0x40BE46u, 0x40BEDBu}) {
        // Both records are emptied for each creator, so that the box and the exit found below
        // belong to that one.
        fake.boxes.clear();
        fake.exits.clear();
        create(va, object(0));
        ASSERT_EQ(fake.boxes.size(), 1u);
        EXPECT_EQ(fake.boxes[0].text, "no collider");
        EXPECT_EQ(fake.exits, std::vector<uint32_t>{999});
        // A null collider must not reach the registry, even though the recorded exit lets the
        // creator run on.
        EXPECT_EQ(collider_registry_count.get(), 0u);
    }
}

TEST_F(RegistryTest, TheSizedColliderHidesTheNamedPartsAndKeepsTheLastFirstName) {
    const uint32_t o = object(1);
    write_u32(o + OBJ_MODEL_NODE, MODEL);
    write_i32(o + OBJ_SIZE, 77);
    // Matching is on the whole name, ignoring case. Nodes 0 and 3 match BODY and node 1 matches
    // TAIL, while "bodyx" is no match although it begins with BODY. The later BODY overwrites the
    // earlier one in the object, which leaves MODEL + 3.
    name_nodes({"body", "Tail", "arm", "BODY", "bodyx"});
    EXPECT_EQ(create(0x40BEDB, o).eax, 5u);
    const uint32_t c = read_u32(o + OBJ_COLLIDER);
    EXPECT_EQ(read_u8(c + COLL_KIND), 15);
    EXPECT_EQ(read_i32(c + COLL_RADIUS), 77);
    EXPECT_EQ(at(c + COLL_POSITION), model_position);
    EXPECT_EQ(hidden, (std::vector<uint32_t>{MODEL, MODEL + 1, MODEL + 3}));
    EXPECT_EQ(read_u32(o + OBJ_NAMED_PART), MODEL + 3);
    EXPECT_EQ(guest_string(NAMES), "BODY");
    EXPECT_EQ(guest_string(NAMES + 32), "ARM");  // every name upper-cased
    EXPECT_EQ(guest_string(NAMES + 64), "BODYX");
    // Without the first name +0x84 stays as it was.
    name_nodes({"TAIL", "LEG"});
    // The first creation left MODEL + 3 here; zeroing it makes a stray store visible.
    write_u32(o + OBJ_NAMED_PART, 0);
    create(0x40BEDB, o);
    EXPECT_EQ(read_u32(o + OBJ_NAMED_PART), 0u);
}

TEST_F(RegistryTest, ASizeOfZeroGivesRadiusZeroAndAMissingModelNoWalk) {
    const StandIn stale(collision_add_collider, stale_radius_collider);
    const uint32_t o = object(2);
    write_u32(o + OBJ_MODEL_NODE, MODEL);
    write_i32(o + OBJ_SIZE, 0);
    create(0x40BEDB, o);
    EXPECT_EQ(read_i32(read_u32(o + OBJ_COLLIDER) + COLL_RADIUS), 0);
    // A negative size is raised to 0 rather than stored as a negative radius.
    write_i32(o + OBJ_SIZE, -4);
    create(0x40BEDB, o);
    EXPECT_EQ(read_i32(read_u32(o + OBJ_COLLIDER) + COLL_RADIUS), 0);
    // No model: the count is -1 and no node is visited; P is the origin,
    // not what the guest stack held.
    model_loaded = false;
    // Fills the guest stack area with a pattern, so a position read from a local that was never
    // set would come out as 0x77777777 and not as the origin.
    for (uint32_t a = 0x2F0000; a < 0x300000; a += 4) write_u32(a, 0x77777777u);
    write_i32(o + OBJ_SIZE, 40);
    EXPECT_EQ(create(0x40BEDB, o).eax, 0xFFFFFFFFu);
    EXPECT_EQ(at(read_u32(o + OBJ_COLLIDER) + COLL_POSITION), (Vec{0, 0, 0}));
    EXPECT_TRUE(hidden.empty());
    create(0x40BE46, o);
    EXPECT_EQ(at(read_u32(o + OBJ_COLLIDER) + COLL_POSITION), (Vec{0, 0, 0}));
}

TEST_F(RegistryTest, TheReleaseTakesEveryColliderThenEveryMeshOut) {
    const StandIn spy(collision_remove_collider, spy_remove_collider);
    const StandIn meshes(collision_remove_mesh, fake_remove_mesh);
    // An empty release calls nothing.
    step_height_limit.set(7);
    GuestCall c{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
    GuestCall r = call_lifted(0x40BD9D, c);
    expect_registers_kept(c, r, CHANGES_EAX);
    EXPECT_TRUE(removed_colliders.empty() && removed_meshes.empty());
    EXPECT_EQ(step_height_limit.get(), 100);

    const uint32_t a = collider_object(0, {0, 0, 0}, 10), b = collider_object(1, {0, 0, 0}, 10);
    const uint32_t ca = read_u32(a + OBJ_COLLIDER), cb = read_u32(b + OBJ_COLLIDER);
    // collider_object puts the collider into the world and the object but not into the registry,
    // so both are entered by hand.
    call_lifted(0x40BD2B, {.eax = ca, .edx = a});
    call_lifted(0x40BD2B, {.eax = cb, .edx = b});
    for (uint32_t mesh : {0x3100u, 0x3200u, 0x3300u}) {
        const GuestCall m{.eax = mesh, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall n = call_lifted(0x40BE1A, m);
        expect_registers_kept(m, n, 0);
        EXPECT_EQ(n.eax, mesh);
    }
    // The variable names only the last mesh, yet the release must remove all three, in the order
    // they were added.
    EXPECT_EQ(extra_collision_mesh.get(), 0x3300u);  // the latest
    r = call_lifted(0x40BD9D, c);
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(removed_colliders, (std::vector<uint32_t>{ca, cb}));
    EXPECT_EQ(removed_meshes, (std::vector<uint32_t>{0x3100, 0x3200, 0x3300}));
    EXPECT_EQ(collider_registry_count.get(), 0u);
    EXPECT_EQ(extra_collision_mesh.get(), 0u);
    // The spy passes each removal on, so the world's own list must be empty too.
    EXPECT_EQ(read_u32(COLLISION_WORLD + WORLD_COLLIDERS), 0u);
    // Neither object names its freed collider any more.
    EXPECT_EQ(read_u32(a + OBJ_COLLIDER), 0u);
    EXPECT_EQ(read_u32(b + OBJ_COLLIDER), 0u);
    // A second release removes nothing; one mesh alone is removed as before.
    removed_meshes.clear();
    call_lifted(0x40BD9D, c);
    EXPECT_TRUE(removed_meshes.empty());
    // After a release the extra meshes can be filled again from the start.
    call_lifted(0x40BE1A, {.eax = 0x3400});
    call_lifted(0x40BD9D, c);
    EXPECT_EQ(removed_meshes, (std::vector<uint32_t>{0x3400}));
}

}  // namespace
