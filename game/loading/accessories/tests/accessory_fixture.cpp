#include "game/loading/accessories/tests/accessory_fixture.h"

#include <bit>

#include "game/app/app_globals.h"
#include "game/world/world.h"
#include "tests/stand_ins.h"

std::vector<Call> calls;
std::vector<std::string> loads;
std::vector<uint32_t> fatal_messages;

// Returns copies in call order, so the result outlives a later clear of the log.
std::vector<Call> calls_of(const std::string& name) {
    std::vector<Call> out;
    for (const Call& c : calls)
        if (c.name == name) out.push_back(c);
    return out;
}

namespace {

const std::map<std::string, uint32_t>* answers = nullptr;
constexpr uint32_t VERTEX_SPACE = TEST_SCRATCH + 0x40000;
constexpr uint32_t INVENTORY = 0x61520C;

Vec vec_at(uint32_t va) { return {read_i32(va), read_i32(va + 4), read_i32(va + 8)}; }
// A vec of 0 means that the call has no vector to record, and a default Vec is logged instead.
void see(const char* name, uint32_t vec) {
    const GuestContext& g = guest();
    calls.push_back({name, g.eax, g.edx, vec ? vec_at(vec) : Vec{}});
}

// The comma makes the record come first, so the log holds the registers as the caller left them,
// and then the real routine does its work.
void spy_node_show() { see("node_show", 0), sub_00457434(); }
void spy_node_hide() { see("node_hide", 0), sub_0045741C(); }
void spy_node_attach() { see("node_attach", 0), sub_00457328(); }
void spy_node_set_position() { see("node_set_position", guest().edx), sub_00457AA0(); }
void spy_node_set_vertex() { see("node_set_vertex", guest().ebx), sub_004580D8(); }
void spy_node_get_vertex() { see("node_get_vertex", 0), sub_00458110(); }
void spy_deactivate_a() { see("deactivate_accessory_a", 0), sub_004412B6(); }
void spy_deactivate_b() { see("deactivate_accessory_b", 0), sub_0044187C(); }
void spy_inventory_has_item() { see("inventory_has_item", 0), sub_0042A3A3(); }
// The name has to be read before eax is overwritten with the answer. A name that is not in the
// table answers 0xFFFFFFFF, which is how a test plays a missing model; no real load runs.
void fake_load() {
    GuestContext& g = guest();
    const std::string name = guest_string(g.eax);
    loads.push_back(name);
    const auto it = answers->find(name);
    g.eax = it == answers->end() ? 0xFFFFFFFFu : it->second;
    stand_in_return();
}
// Keeps the message's address and returns to the caller, so the code after the fatal call still
// runs under test.
void fake_fatal() {
    fatal_messages.push_back(guest().eax);
    stand_in_return();
}

void put_f64(uint32_t va, double v) { write_f64(va, v); }

}  // namespace

void AccessoryTest::SetUp() {
    NodeTest::SetUp();
    calls.clear();
    loads.clear();
    fatal_messages.clear();
    models.clear();
    answers = &models;
    vertex_space = VERTEX_SPACE;
    put_guest_string(ACCESSORY_A_MODEL_NAME, NAME_A);
    put_guest_string(ACCESSORY_MODEL_MISSING, MISSING_TEXT);
    put_guest_string(ACCESSORY_A_HIDE_PREFIX, HIDE_PREFIX);
    put_guest_string(ACCESSORY_A_PREFIX_1, PREFIX_A1);
    put_guest_string(ACCESSORY_A_PREFIX_2, PREFIX_A2);
    put_guest_string(ACCESSORY_B_MODEL_NAME, NAME_B);
    put_guest_string(ACCESSORY_B_PREFIX_1, PREFIX_B1);
    put_guest_string(ACCESSORY_B_PREFIX_2, PREFIX_B2);
    put_guest_string(ACCESSORY_C_MODEL_NAME, NAME_C);
    put_guest_string(ACCESSORY_C_ITEM_NAME, ITEM_C);
    put_f64(ACCESSORY_A_GROWTH, GROWTH_A);
    put_f64(ACCESSORY_A_DRAIN, DRAIN_A);
    put_f64(ACCESSORY_A_ENERGY_OFFSET, OFFSET_A);
    put_f64(ACCESSORY_A_ENERGY_DIVISOR, DIVISOR_A);
    put_f64(ACCESSORY_A_SCALE_FLOOR, FLOOR_A);
    put_f64(ACCESSORY_B_GROWTH, GROWTH_B);
    put_f64(ACCESSORY_B_DRAIN, DRAIN_B);
    frame_delta.set(FRAME_DELTA);
    slow_tick.set(0);
    escape_control_word.set(0x02);  // up
    // With these three at 0, a load neither hides shield nodes nor resumes an accessory; tests
    // that want either set them afterwards.
    alternate_player_model.set(0);
    kept_list_a_bit.set(0);
    kept_list_b_bit.set(0);
    // Both objects are cleared whole before the player's energy and motion mode are set, or the
    // clearing would wipe those two again.
    for (const uint32_t object : {PLAYER, OTHER_OBJECT})
        for (uint32_t i = 0; i < 0x2D0; i += 4) write_u32(object + i, 0);
    write_f32(PLAYER + OBJ_ENERGY, 47.3f);
    write_u32(PLAYER + OBJ_MOTION_MODE, 1);
}

// Builds a flat tree with every later node a direct child of node 0. The name goes at the very
// start of each node, where name_of reads it back.
uint32_t AccessoryTest::player_model(const std::vector<std::string>& names) {
    std::vector<std::pair<uint32_t, uint32_t>> tree;
    for (uint32_t i = 1; i < names.size(); ++i) tree.push_back({0, i});
    const uint32_t h = model(static_cast<uint32_t>(names.size()), tree);
    for (uint32_t i = 0; i < names.size(); ++i) put_guest_string(node_of(h + i), names[i]);
    write_u32(PLAYER + OBJ_MODEL_NODE, h);
    return h;
}

// Gives the node a fresh array from the scratch space; an empty list sets a count of 0.
void AccessoryTest::set_vertices(uint32_t handle, const std::vector<Vec>& v) {
    const uint32_t node = node_of(handle);
    write_u32(node + NODE_VERTEX_COUNT, static_cast<uint32_t>(v.size()));
    write_u32(node + NODE_VERTICES, vertex_space);
    for (size_t i = 0; i < v.size(); ++i) {
        const uint32_t r = vertex_space + VERTEX_SIZE * static_cast<uint32_t>(i);
        // Every word of the record gets a pattern first, so the fields around the position hold
        // recognisable values and not zeros.
        for (uint32_t w = 0; w < VERTEX_SIZE; w += 4) write_u32(r + w, 0xAB000000 + w);
        put_vec(r + VERTEX_POSITION, v[i]);
    }
    // The extra 0x40 bytes keep neighbouring arrays apart, so a small overrun does not land in the
    // next model's vertices.
    vertex_space += VERTEX_SIZE * static_cast<uint32_t>(v.size()) + 0x40;
}

Vec AccessoryTest::vertex(uint32_t handle, uint32_t i) {
    return get_vec(read_u32(node_of(handle) + NODE_VERTICES) + VERTEX_SIZE * i + VERTEX_POSITION);
}

// The part's vertices are used only when there is a second node. Building again under the same
// name replaces the earlier handle, which lets a loop make a new model for each case.
uint32_t AccessoryTest::accessory_model(const std::string& name, const std::vector<Vec>& root, uint32_t nodes,
                                        const std::vector<Vec>& part) {
    std::vector<std::pair<uint32_t, uint32_t>> tree;
    for (uint32_t i = 1; i < nodes; ++i) tree.push_back({0, i});
    const uint32_t h = model(nodes, tree);
    set_vertices(h, root);
    if (nodes > 1) set_vertices(h + 1, part);
    models[name] = h;
    return h;
}

GuestCall AccessoryTest::run(uint32_t va, uint32_t eax) {
    // These are locals, so the replacements span the guest call below and end with this function.
    const StandIn l(load_file_by_name, fake_load), x(fatal_error_999, fake_fatal), s(node_show, spy_node_show),
        h(node_hide, spy_node_hide), a(node_attach, spy_node_attach), p(node_set_position, spy_node_set_position),
        v(node_set_vertex, spy_node_set_vertex), gv(node_get_vertex, spy_node_get_vertex),
        da(deactivate_accessory_a, spy_deactivate_a), db(deactivate_accessory_b, spy_deactivate_b),
        i(inventory_has_item, spy_inventory_has_item);
    // Each register gets its own odd value, so one that is lost or swapped with another shows up.
    // Only eax may change, and the stack pointer must come back to where it was at the call.
    const GuestCall in{.eax = eax, .edx = 0xD0D0, .ebx = 0xB0B0, .ecx = 0xC0C0, .esi = 0x5151, .edi = 0xD1D1, .ebp = 0xB9B9};
    const GuestCall out = call_lifted(va, in);
    expect_registers_kept(in, out, CHANGES_EAX);
    EXPECT_EQ(out.esp, out.call_esp);
    return out;
}

// Both objects would share this one block, so a second call replaces the first one's item. An
// empty item leaves every entry empty, which is how a test takes the item away.
void AccessoryTest::give_item(uint32_t object, const std::string& item) {
    for (uint32_t i = 0; i < INV_SIZE; i += 4) write_u32(INVENTORY + i, 0);
    // An empty entry first, then the item's.
    put_guest_string(INVENTORY + INV_ENTRIES + INV_ENTRY_SIZE, item);
    write_u32(object + OBJ_INVENTORY_BLOCK, INVENTORY);
}
