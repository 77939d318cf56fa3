// The ground records over the real scene library: the set-up with its two
// models and their copies, the item slots, attach and release, the update
// at every motion step and the ground view.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/app/app_globals.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/nodes/tests/node_fixture.h"
#include "game/loading/entry/entry.h"
#include "game/platform/platform.h"
#include "game/render/render.h"
#include "game/system/system_globals.h"
#include "game/world/world.h"
#include "tests/stand_ins.h"

namespace {

// Guest addresses for the objects, the ground triangle and the render target.
constexpr uint32_t OBJECT = TEST_SCRATCH + 0x30000;
constexpr uint32_t TRIANGLE = TEST_SCRATCH + 0x31000;
constexpr uint32_t VIEW_TARGET = TEST_SCRATCH + 0x40000;
// The value of the view material is itself the target address, so the address found by name can be
// followed up to the render call.
constexpr uint32_t VIEW_MATERIAL_VALUE = VIEW_TARGET, MATERIAL_A_VALUE = 0x1234;
// Item words and their quarters toward zero.
constexpr int32_t DIVIDED_IN[6] = {-1, -3, -4, -5, 7, 8};
// An arithmetic shift by two would give -1 for -1 and -2 for -5, so these values tell a division
// from a shift.
constexpr int32_t DIVIDED_OUT[6] = {0, 0, -1, -1, 1, 2};

struct Seen {
    std::vector<uint32_t> loads;
    // Filled in by the test: the n-th load gets the n-th handle.
    std::vector<uint32_t> load_answers;
    std::vector<std::array<uint32_t, 3>> fatal;  // text, code, flag
    // View state copied at the moment of the render, as the update puts the screen's values back
    // before it returns.
    struct Render {
        uint32_t camera, target;
        int32_t surface_w, surface_h, near, far;
        uint32_t camera_first_child;
    };
    std::vector<Render> renders;
    std::vector<std::pair<Vec, uint32_t>> directions;  // matrix_from_direction_b: N, angle
    std::vector<std::array<uint32_t, 2>> block_values;  // the model's two face blocks during the render
} seen;
// What the render stand-in reads.
uint32_t watched_block2 = 0, watched_block27 = 0, watched_camera = 0;

void fake_load() {
    seen.loads.push_back(guest().eax);
    const size_t n = seen.loads.size() - 1;
    // More loads than answers count as failed ones and get 0xFFFFFFFF.
    guest().eax = n < seen.load_answers.size() ? seen.load_answers[n] : 0xFFFFFFFFu;
    stand_in_return();
}
void fake_fatal() {
    const uint32_t sp = guest().esp;
    // The three arguments are on the stack above the return address. The call returns here, so a
    // test can check that the set-up makes no copies after the error.
    seen.fatal.push_back({read_u32(sp + 4), read_u32(sp + 8), read_u32(sp + 12)});
    stand_in_return();
}
// Notes the normal and the angle, then runs the real routine so that the node still gets its
// matrix. The registers are read first because that call may change them.
void spy_direction() {
    const uint32_t n = guest().eax;
    seen.directions.push_back({{read_i32(n), read_i32(n + 4), read_i32(n + 8)}, guest().edx});
    sub_0045B3EC();
    stand_in_return();
}

// Runs the ground routines on real nodes and replaces just the file loader and the error box.
class GroundRecords : public NodeTest {
  protected:
    // Writes the names that the routine looks up, registers both materials and fills the records
    // with junk. Several tests call it again to start anew between cases.
    void SetUp() override {
        NodeTest::SetUp();
        seen = {};
        put_guest_string(GROUND_MODEL_A_NAME, "GROUND_A.3DC");
        put_guest_string(GROUND_MODEL_B_NAME, "GROUND_B.3DC");
        put_guest_string(GROUND_MATERIAL_A_NAME, "GMAT");
        put_guest_string(GROUND_VIEW_MATERIAL_NAME, "GVIEW");
        put_entry(0, 1, "GMAT", MATERIAL_A_VALUE);
        put_entry(1, 1, "GVIEW", VIEW_MATERIAL_VALUE);
        material_entry_count.set(2);
        ground_item_slot.set(0);
        // Stale values the set-up clears.
        for (uint32_t i = 0; i < GROUND_RECORD_COUNT * GROUND_RECORD_SIZE; i += 4) write_u32(GROUND_RECORDS + i, 0x5A5A5A5A);
        ground_record_count.set(7);
    }
    // A two-node ground model whose node 0 carries `items` items: item i is
    // (400 + 4 i, DIVIDED_IN[i % 6]).
    uint32_t ground_model(const std::string& name0, const std::string& name1, uint32_t items) {
        // The image is built at the next free arena address and linked there at the end; the
        // result is the handle that a loader would give.
        ModelImage m(arena_next.get(), 2);
        m.attach(0, 1);
        put_guest_string(m.node_address(0), name0);
        put_guest_string(m.node_address(1), name1);
        // Without items the node keeps its count and pointer as they were, and the set-up has
        // nothing to copy into the slots.
        if (items) {
            const uint32_t uvs = m.take(8 * items);
            for (uint32_t i = 0; i < items; ++i) {
                // The first word is chosen so that its quarter is 100 + i, which names the item in
                // the record.
                m.put(uvs + 8 * i, 400 + 4 * i);
                m.put(uvs + 8 * i + 4, static_cast<uint32_t>(DIVIDED_IN[i % 6]));
            }
            m.put(m.nodes[0] + NODE_UV_COUNT, items);
            m.put(m.nodes[0] + NODE_UVS, m.stored(uvs));
        }
        return link(m.at, m.size);
    }
    // Both models linked, answered by the loader in order; the set-up run.
    void set_up(uint32_t items, std::vector<uint32_t> answers = {}) {
        // Builds the default pair unless the test supplies handles, for instance a failed one. The
        // names mix cases, digits and signs to show what upper-casing changes: only letters.
        if (answers.empty()) {
            const uint32_t a = ground_model("gr0und-a", "Node_b1", items);
            const uint32_t b = ground_model("sh@dow", "zz", 0);
            answers = {a, b};
        }
        seen.load_answers = answers;
        const StandIn l(load_file_by_name, fake_load), x(fatal_error_box, fake_fatal);
        const GuestCall in{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall out = call_lifted(0x43E55C, in);
        expect_registers_kept(in, out, CHANGES_EAX);
        EXPECT_EQ(out.esp, out.call_esp);
    }
    static uint32_t node_a(uint32_t r) { return read_u32(ground_record(r) + GROUND_NODE_A); }
    static uint32_t node_b(uint32_t r) { return read_u32(ground_record(r) + GROUND_NODE_B); }
    int32_t item(uint32_t r, uint32_t slot, uint32_t word) {
        // A slot is two int32_t, hence 8 bytes per slot and 4 per word.
        return read_i32(ground_record(r) + GROUND_ITEMS + 8 * slot + 4 * word);
    }
    // Bit 0 of the node's flags means hidden.
    bool hidden(uint32_t handle) { return (read_u8(node_of(handle) + NODE_FLAGS) & 1) != 0; }
    // Item i as a slot holds it after the division.
    static std::array<int32_t, 2> stored_item(uint32_t i) { return {100 + static_cast<int32_t>(i), DIVIDED_OUT[i % 6]}; }
};

TEST_F(GroundRecords, SetUpLoadsCopiesHidesAndFreesEveryRecord) {
    // The root's first child before the set-up, needed to find the end of the new nodes in the
    // sibling list.
    const uint32_t before = read_u32(root() + NODE_FIRST_CHILD);
    set_up(6);
    EXPECT_EQ(seen.loads, (std::vector<uint32_t>{GROUND_MODEL_A_NAME, GROUND_MODEL_B_NAME}));
    EXPECT_TRUE(seen.fatal.empty());
    // The fixture planted 7 here, so 0 proves that the count was reset.
    EXPECT_EQ(ground_record_count.get(), 0u);
    EXPECT_EQ(ground_material_a.get(), MATERIAL_A_VALUE);
    EXPECT_EQ(ground_view_target.get(), VIEW_MATERIAL_VALUE);
    EXPECT_EQ(node_a(0), seen.load_answers[0]);
    EXPECT_EQ(node_b(0), seen.load_answers[1]);
    // The camera copy is a camera node, not hung under the root.
    ASSERT_NE(ground_view_camera.get(), 0xFFFFFFFFu);
    EXPECT_EQ(read_u32(node_of(ground_view_camera.get()) + NODE_PARENT), 0u);
    std::set<uint32_t> handles;
    for (uint32_t r = 0; r < GROUND_RECORD_COUNT; ++r) {
        EXPECT_EQ(read_u8(ground_record(r) + GROUND_KIND), 0u) << r;
        EXPECT_EQ(read_u32(ground_record(r) + GROUND_OBJECT_NODE), 0u) << r;
        EXPECT_EQ(read_u32(ground_record(r) + 64), 0u) << r;
        EXPECT_EQ(read_u32(ground_record(r) + 68), 0u) << r;
        for (const uint32_t h : {node_a(r), node_b(r)}) {
            handles.insert(h);
            EXPECT_TRUE(hidden(h)) << r;
            // Hidden and yet hung under the root: the records exist in the scene from the start
            // and are merely shown when used.
            EXPECT_EQ(read_u32(node_of(h) + NODE_PARENT), root()) << r;
        }
        // Upper-cased names, in the loaded files and the copies.
        EXPECT_EQ(guest_string(node_of(node_a(r))), "GR0UND-A");
        EXPECT_EQ(guest_string(node_of(node_a(r) + 1)), "NODE_B1");
        EXPECT_EQ(guest_string(node_of(node_b(r))), "SH@DOW");
        EXPECT_EQ(guest_string(node_of(node_b(r) + 1)), "ZZ");
    }
    // Sixteen records with two models each and no handle twice, so no record shares a node with
    // another.
    EXPECT_EQ(handles.size(), 32u);
    // Each attach put its model first: record 15's second model leads.
    uint32_t child = read_u32(root() + NODE_FIRST_CHILD);
    for (int32_t r = 15; r >= 0; --r) {
        EXPECT_EQ(child, node_of(node_b(static_cast<uint32_t>(r)))) << r;
        child = read_u32(child + NODE_NEXT_SIBLING);
        EXPECT_EQ(child, node_of(node_a(static_cast<uint32_t>(r)))) << r;
        child = read_u32(child + NODE_NEXT_SIBLING);
    }
    EXPECT_EQ(child, before);
}

// The slot counter is not reset between records. With 4 items record 0 fills slots 0 to 3, and
// record 1 puts items 0 and 1 into slots 4 and 5 and items 2 and 3 into 0 and 1. After 16 records
// the counter is 64 mod 6 = 4.
TEST_F(GroundRecords, ItemsCycleThroughTheSixSlotsDividedByFour) {
    struct Case {
        uint32_t items;
        std::vector<std::vector<int32_t>> record0, record1;  // item per slot, -1 = empty
        int32_t counter_after;
    };
    const Case cases[] = {
        {6, {{0, 1, 2, 3, 4, 5}}, {{0, 1, 2, 3, 4, 5}}, 0},
        {4, {{0, 1, 2, 3, -1, -1}}, {{2, 3, -1, -1, 0, 1}}, 4},
        {8, {{6, 7, 2, 3, 4, 5}}, {{4, 5, 6, 7, 2, 3}}, 2},
        {0, {{-1, -1, -1, -1, -1, -1}}, {{-1, -1, -1, -1, -1, -1}}, 0},
    };
    for (const Case& c : cases) {
        // Starts from a fresh arena and counter, since the case before left its own models and
        // slot number.
        SetUp();
        set_up(c.items);
        EXPECT_EQ(ground_item_slot.get(), c.counter_after) << c.items;
        for (uint32_t r = 0; r < 2; ++r) {
            const std::vector<int32_t>& want = r == 0 ? c.record0[0] : c.record1[0];
            for (uint32_t s = 0; s < 6; ++s) {
                const std::array<int32_t, 2> got = {item(r, s, 0), item(r, s, 1)};
                // An unused slot reads zero in both words, because the set-up clears the junk
                // planted by the fixture.
                const std::array<int32_t, 2> expected =
                    want[s] < 0 ? std::array<int32_t, 2>{0, 0} : stored_item(static_cast<uint32_t>(want[s]));
                EXPECT_EQ(got, expected) << c.items << " items, record " << r << " slot " << s;
            }
        }
    }
    // The counter carries over: a second set-up of four items starts at 4.
    SetUp();
    // Item 0 goes to slot 4 and item 3, after the wrap, to slot 1.
    ground_item_slot.set(4);
    set_up(4);
    EXPECT_EQ(item(0, 4, 0), stored_item(0)[0]);
    EXPECT_EQ(item(0, 1, 0), stored_item(3)[0]);
    // A start value outside 0..5 is taken as 0.
    for (const int32_t start : {9, -2}) {
        SetUp();
        ground_item_slot.set(start);
        set_up(6);
        EXPECT_EQ(item(0, 0, 0), stored_item(0)[0]) << start;
        EXPECT_EQ(item(15, 5, 0), stored_item(5)[0]) << start;
        EXPECT_EQ(ground_item_slot.get(), 0) << start;
    }
}

TEST_F(GroundRecords, AMissingModelEndsTheGameAndAMissingMaterialDoesNot) {
    // The second load fails. Both loads still take place, and the error is reported once with its
    // three arguments.
    set_up(6, {ground_model("A", "B", 0), 0xFFFFFFFFu});
    ASSERT_EQ(seen.fatal.size(), 1u);
    EXPECT_EQ(seen.fatal[0], (std::array<uint32_t, 3>{GROUND_FAILED_TEXT, 999, 1}));
    EXPECT_EQ(seen.loads.size(), 2u);
    EXPECT_EQ(read_u32(ground_record(1) + GROUND_NODE_A), 0u);  // no copy made

    SetUp();
    // With no materials registered both lookups give 0, and the models are loaded and copied down
    // to record 15 all the same.
    material_entry_count.set(0);
    set_up(6);
    EXPECT_TRUE(seen.fatal.empty());
    EXPECT_EQ(ground_view_target.get(), 0u);
    EXPECT_EQ(ground_material_a.get(), 0u);
    EXPECT_NE(read_u32(ground_record(15) + GROUND_NODE_B), 0u);
}

// --- attach and release ----------------------------------------------------------------

class GroundAttach : public GroundRecords {
  protected:
    void SetUp() override {
        GroundRecords::SetUp();
        set_up(0);
    }
    // Objects are 0x300 bytes apart here, a spacing of this test that leaves room for the fields
    // it touches.
    static uint32_t object(uint32_t i) { return OBJECT + 0x300 * i; }
    void attach(uint32_t obj, uint32_t kind, uint32_t node = 0) {
        write_u32(obj + GO_NODE, node);
        // The upper half of edx is filled with 0xABCD, so the kind has to be taken from the low
        // part of the register alone.
        const GuestCall in{.eax = obj, .edx = 0xABCD0000u | kind, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall out = call_lifted(0x43E895, in);
        expect_registers_kept(in, out, CHANGES_EAX | CHANGES_EDX);
    }
    void release(uint32_t obj) {
        const GuestCall in{.eax = obj, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall out = call_lifted(0x43E923, in);
        expect_registers_kept(in, out, CHANGES_EAX);
    }
    // The link from object to record is an index stored in the object; 16 means that it has none.
    static uint32_t index_of(uint32_t obj) { return read_u32(obj + OBJ_GROUND_RECORD); }
};

TEST_F(GroundAttach, TakesTheLowestFreeRecordUntilSixteenAreClaimed) {
    for (uint32_t i = 0; i < 6; ++i) attach(object(i), 1, 0x70000 + i);
    EXPECT_EQ(ground_record_count.get(), 6u);
    EXPECT_EQ(index_of(object(5)), 5u);
    EXPECT_EQ(read_u32(ground_record(5) + GROUND_OBJECT_NODE), 0u);  // kind 1 keeps no node
    // Leaves a gap in the middle, so the next attach shows whether the lowest free record is taken
    // or simply the next one.
    release(object(3));
    EXPECT_EQ(index_of(object(3)), 3u);  // the index stays
    EXPECT_EQ(read_u8(ground_record(3) + GROUND_KIND), 0u);
    attach(object(6), 2, 0x4242);
    EXPECT_EQ(index_of(object(6)), 3u);
    EXPECT_EQ(read_u8(ground_record(3) + GROUND_KIND), 2u);
    EXPECT_EQ(read_u32(ground_record(3) + GROUND_OBJECT_NODE), 0x4242u);
    // Six records are claimed before this loop, so its ten objects bring the count to the limit of
    // 16.
    for (uint32_t i = 7; i < 17; ++i) attach(object(i), 1);
    EXPECT_EQ(ground_record_count.get(), 16u);
    attach(object(17), 1);
    EXPECT_EQ(index_of(object(17)), 16u);
    EXPECT_EQ(ground_record_count.get(), 16u);
    // Releasing an object without a record changes nothing.
    release(object(17));
    EXPECT_EQ(ground_record_count.get(), 16u);
    // A count at 16 with a record free: nothing is claimed, the index names it.
    write_u8(ground_record(9) + GROUND_KIND, 0);
    // The search for a free record and the check of the count are separate: the object gets index
    // 9 from the search, while the kind stays 0 because the count is full.
    attach(object(18), 2, 0x99);
    EXPECT_EQ(index_of(object(18)), 9u);
    EXPECT_EQ(read_u8(ground_record(9) + GROUND_KIND), 0u);
    EXPECT_EQ(ground_record_count.get(), 16u);
}

// Releasing kind 1 hides the first model and leaves the object's figure loaded. Releasing kind 2
// hides the second model and also unloads the figure and clears its handle in the record.
TEST_F(GroundAttach, ReleaseHidesTheKindsModelAndUnloadsTheViewedObject) {
    const uint32_t figure = model(1);
    attach(object(0), 1, figure);
    attach(object(1), 2, figure);
    attach(object(2), 2, 0);  // no 3D object: the record keeps 0
    EXPECT_EQ(read_u32(ground_record(2) + GROUND_OBJECT_NODE), 0u);
    // Shows both models of both records first; they start hidden, and a release would otherwise
    // have no visible effect.
    for (uint32_t r = 0; r < 2; ++r) {
        call_lifted(0x457434, {.eax = node_a(r)});  // node_show
        call_lifted(0x457434, {.eax = node_b(r)});
    }
    release(object(0));
    EXPECT_TRUE(hidden(node_a(0)));
    EXPECT_FALSE(hidden(node_b(0)));
    EXPECT_EQ(node_of(figure) != 0, true);
    release(object(1));
    EXPECT_FALSE(hidden(node_a(1)));
    EXPECT_TRUE(hidden(node_b(1)));
    EXPECT_EQ(node_of(figure), 0u);  // unloaded
    EXPECT_EQ(read_u32(ground_record(1) + GROUND_OBJECT_NODE), 0u);
    // The record's own two models are kept for the next object that claims it.
    EXPECT_EQ(node_a(1) != 0 && node_b(1) != 0, true);
    // Three attached, two released.
    EXPECT_EQ(ground_record_count.get(), 1u);
}

TEST_F(GroundAttach, TheEmptyRoutinesChangeNothing) {
    // Both are called with seven marked registers, and the mask 0 allows no change, not even in
    // eax.
    for (const uint32_t va : {0x43E78Au, 0x43ED74u}) {
        const GuestCall in{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall out = call_lifted(va, in);
        expect_registers_kept(in, out, 0);
    }
}

// --- the update and the ground view ----------------------------------------------------

class GroundUpdate : public GroundAttach {
  protected:
    uint32_t figure = 0;
    uint32_t block2 = 0, block27 = 0;
    void SetUp() override {
        GroundAttach::SetUp();
        ModelImage m(arena_next.get(), 1);
        const uint32_t b2 = m.add_face_block(0, 2, 0, FACE_SIZE_TEXTURED);
        const uint32_t b27 = m.add_face_block(0, 27, 0, FACE_SIZE_TEXTURED);
        figure = link(m.at, m.size);
        block2 = watched_block2 = m.address(b2);
        block27 = watched_block27 = m.address(b27);
        watched_camera = node_of(ground_view_camera.get());
        call_lifted(0x457328, {.eax = figure, .edx = 0});  // under the root
        put_vec(IN, {1000, -2000, 3000});
        // The figure's place supplies x and z of the ground model; the y there comes from the
        // object's ground height.
        call_lifted(0x457AA0, {.eax = figure, .edx = IN});
        // The view set-ups' aspect scales.
        for (const uint32_t k : {0x4C5FE0u, 0x4C5FE8u, 0x4C5FF8u, 0x4C6000u}) write_f64(k, 1.0);
        write_f32(0x4C5FF0, 1.0f);
        screen_width.set(640);
        screen_height.set(480);
        location_far_distance.set(30000);
        write_u32(OBJECT + GO_NODE, figure);
        write_i32(OBJECT + OBJ_GROUND_HEIGHT, 500);
        write_u32(OBJECT + OBJ_GROUND_TRIANGLE, 0);
        write_u32(OBJECT + OBJ_MOTION_MODE, 1);
        write_u32(OBJECT + OBJECT_YAW, 0);
    }
    void update() {
        // Takes the place of the renderer and copies the view globals, the camera's first child
        // and both block types, all of which the update changes back afterwards.
        const StandIn d(matrix_from_direction_b, spy_direction), r(render_frame_from, [] {
            GuestContext& g = guest();
            seen.renders.push_back({g.eax, g.edx, view_surface_width.get(), view_surface_height.get(), view_near.get(),
                                    view_far.get(), watched_camera ? read_u32(watched_camera + NODE_FIRST_CHILD) : 0});
            seen.block_values.push_back({read_u32(watched_block2 + BLOCK_TYPE), read_u32(watched_block27 + BLOCK_TYPE)});
            stand_in_return();
        });
        const GuestCall in{.eax = OBJECT, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall out = call_lifted(0x43E9AA, in);
        expect_registers_kept(in, out, CHANGES_EAX);
        EXPECT_EQ(out.esp, out.call_esp);
    }
    Vec position_of(uint32_t handle) { return get_vec(node_of(handle) + NODE_POSITION); }
};

// The angle is 3071 minus the heading, kept within 0..4095: heading 1024 gives 2047, and 3072
// gives -1, which wraps to 4095.
TEST_F(GroundUpdate, KindOneLaysTheFirstModelTurnedWithTheHeading) {
    attach(OBJECT, 1, figure);
    write_u32(ground_record(0) + GROUND_OBJECT_NODE, 0);
    const struct {
        uint32_t heading, angle;
    } angles[] = {{0, 3071}, {1024, 2047}, {3071, 0}, {3072, 4095}, {4095, 3072}};
    for (const auto& a : angles) {
        seen.directions.clear();
        write_u32(OBJECT + OBJECT_YAW, a.heading);
        const uint32_t count = ground_record_count.get();
        update();
        EXPECT_EQ(ground_record_count.get(), count);
        ASSERT_EQ(seen.directions.size(), 1u);
        EXPECT_EQ(seen.directions[0].second, a.angle) << a.heading;
        // Without a ground triangle the normal is a fixed vertical one, pointing to negative y.
        EXPECT_EQ(seen.directions[0].first, (Vec{0, -32767, 0}));
    }
    EXPECT_FALSE(hidden(node_a(0)));
    EXPECT_TRUE(hidden(node_b(0)));
    // x and z are the figure's, and y is the ground height less 10: 500 - 10 = 490.
    EXPECT_EQ(position_of(node_a(0)), (Vec{1000, 490, 3000}));
    EXPECT_TRUE(seen.renders.empty());
    // A ground triangle gives its normal.
    for (uint32_t w = 0; w < 4; ++w) write_u32(TRIANGLE + 4 * w, TRIANGLE + 0x100 + 12 * w);
    write_u32(TRIANGLE + 0x44, TRIANGLE + 0x200);
    put_vec(TRIANGLE + 0x100 + 36, {1234, -30000, -5678});
    write_u32(OBJECT + OBJ_GROUND_TRIANGLE, TRIANGLE);
    seen.directions.clear();
    update();
    EXPECT_EQ(seen.directions[0].first, (Vec{1234, -30000, -5678}));
    // Index 16: nothing at all.
    write_u32(OBJECT + OBJ_GROUND_RECORD, NO_GROUND_RECORD);
    seen.directions.clear();
    // A height that would move the model visibly if the update went on in spite of the index.
    write_i32(OBJECT + OBJ_GROUND_HEIGHT, 9999);
    update();
    EXPECT_TRUE(seen.directions.empty());
    EXPECT_EQ(position_of(node_a(0)), (Vec{1000, 490, 3000}));
}

// Follows the figure through the render: it is hung under the ground camera, drawn with all its
// blocks as type 27, then returned to the root while the view goes back to the screen's values.
TEST_F(GroundUpdate, KindTwoRendersTheObjectIntoTheGroundView) {
    attach(OBJECT, 2, figure);
    write_u32(OBJECT + OBJECT_YAW, 1024);
    write_u32(block2 + BLOCK_TYPE, 2);
    write_u32(block27 + BLOCK_TYPE, 27);
    // The near distance afterwards is 140 and not this 77, so the update sets the scene's own
    // value and does not restore the one it found.
    call_lifted(0x456CC4, {.eax = 77});  // another near distance before
    const StandIn spy(file_replace_block_value, [] {
        // The values the render sees: the spy runs the real edit.
        sub_004577CC();
        stand_in_return();
    });
    for (const uint32_t mode : {1u, 2u, 3u}) {
        seen.renders.clear();
        seen.block_values.clear();
        seen.directions.clear();
        write_u32(OBJECT + OBJ_MOTION_MODE, mode);
        update();
        ASSERT_EQ(seen.renders.size(), 1u);
        const auto& r = seen.renders[0];
        EXPECT_EQ(r.camera, ground_view_camera.get());
        EXPECT_EQ(r.target, VIEW_TARGET);
        EXPECT_EQ(r.surface_w, 128);
        EXPECT_EQ(r.surface_h, 256);
        EXPECT_EQ(r.near, 128);
        EXPECT_EQ(r.far, 65000);
        // During the render the figure is a child of the ground camera; the checks below find it
        // back under the root.
        EXPECT_EQ(r.camera_first_child, node_of(figure));
        // Both blocks read 27 while rendering, the one planted as 2 included.
        EXPECT_EQ(seen.block_values[0], (std::array<uint32_t, 2>{27, 27}));
        // Turned by nothing, whatever the heading.
        EXPECT_EQ(seen.directions[0].second, 0u);
        // The camera stands 450 above the figure in mode 1 and 600 in the others, and 300 back in
        // z: mode 1 gives (1000, -2450, 2700).
        const int32_t h = mode == 1 ? 450 : 600;
        EXPECT_EQ(position_of(ground_view_camera.get()), (Vec{1000, -2000 - h, 3000 - 300})) << mode;
        // Everything given back.
        EXPECT_EQ(view_surface_width.get(), 640);
        EXPECT_EQ(view_surface_height.get(), 480);
        EXPECT_EQ(view_near.get(), 140);
        // The far distance comes back from location_far_distance, set to 30000 in the fixture.
        EXPECT_EQ(view_far.get(), 30000);
        EXPECT_EQ(view_height.get(), 480);
        EXPECT_FLOAT_EQ(view_focal_x.get(), 407.0f);
        EXPECT_EQ(read_u32(root() + NODE_FIRST_CHILD), node_of(figure));
        EXPECT_EQ(read_u32(node_of(figure) + NODE_PARENT), root());
        EXPECT_EQ(read_u32(block2 + BLOCK_TYPE), 2u);
        // The way back turns each 27 into 2, so a block that was 27 before does not get its old
        // type again.
        EXPECT_EQ(read_u32(block27 + BLOCK_TYPE), 2u);  // 27 before, 2 after
    }
    EXPECT_TRUE(hidden(node_a(0)));
    EXPECT_FALSE(hidden(node_b(0)));
    // Bit 2 of the flags is set on the visible second model.
    EXPECT_NE(read_u8(node_of(node_b(0)) + NODE_FLAGS) & 0x04, 0);
    EXPECT_EQ(position_of(node_b(0)), (Vec{1000, 490, 3000}));
    EXPECT_EQ(read_u8(ground_record(0) + GROUND_KIND), 2u);
    // Letterbox view on: the full screen all the same.
    letterbox_view.set(1);
    update();
    EXPECT_EQ(view_height.get(), 480);
    letterbox_view.set(0);
    // Without a target nothing is rendered and the view stays.
    ground_view_target.set(0);
    seen.renders.clear();
    call_lifted(0x456CC4, {.eax = 77});
    update();
    EXPECT_TRUE(seen.renders.empty());
    EXPECT_EQ(view_near.get(), 77);
}

// Whatever kind the record holds, a missing object node makes the update store kind 1 and show the
// first model, with no render.
TEST_F(GroundUpdate, ARecordWithoutAnObjectNodeTurnsKindOne) {
    for (const uint8_t kind : {0, 1, 2}) {
        attach(OBJECT, 2, figure);
        // No record is released between the passes, so each attach claims the next one and the
        // index has to be read anew.
        const uint32_t r = index_of(OBJECT);
        write_u8(ground_record(r) + GROUND_KIND, kind);
        write_u32(ground_record(r) + GROUND_OBJECT_NODE, 0);
        seen.renders.clear();
        update();
        EXPECT_EQ(read_u8(ground_record(r) + GROUND_KIND), 1u) << int{kind};
        EXPECT_TRUE(seen.renders.empty());
        EXPECT_FALSE(hidden(node_a(r)));
    }
}

// A 3D object that names no node leaves the ground point's x and z at 0.
TEST_F(GroundUpdate, AnObjectWithoutANodeIsPlacedAtTheOrigin) {
    attach(OBJECT, 1, figure);
    write_u32(OBJECT + GO_NODE, 0x7FFF0000u);
    update();
    // The height does not depend on the node, so y is still 500 - 10.
    EXPECT_EQ(position_of(node_a(0)), (Vec{0, 490, 0}));
}

}  // namespace
