// The arena's start, its bump pointers, file slots and node handles.
#include "game/engine3d/scene_arena/frame_alloc_call.h"
#include "game/engine3d/scene_arena/tests/scene_fixture.h"
#include "runtime/crash/phys_diagnostics.h"
#include "tests/stand_ins.h"

namespace {
std::vector<std::string> printed;
// Takes the place of crt_printf. At entry esp points at the return address, so the first argument,
// the text the caller pushed last, is at esp + 4. The text is kept as it stands, with no
// formatting done.
void record_printf() {
    printed.push_back(guest_string(read_u32(guest().esp + 4)));
    stand_in_return();
}
}  // namespace

TEST_F(SceneTest, StartLaysTheArenaOut) {
    // scene_init does not write this count, so a value set before the start must still be there
    // after it.
    material_entry_count.set(7);
    const GuestCall r = start_scene();
    EXPECT_EQ(r.eax, 0u);
    // 1024 slots of 4 bytes end at 0x1000 and 256 material entries of 60 bytes at 0x4C00. The
    // screen quads run from there to 0x4DF8, where file 0 begins, and its root node is 0x20 bytes
    // further on, at 0x4E18.
    EXPECT_EQ(r.edx, SCENE_BLOCK + 0x4E18);  // the root node
    expect_registers_kept({.ebx = 0xB0, .ecx = 0xC0, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9}, r,
                          CHANGES_EAX | CHANGES_EDX);
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(scene_arena_base.get(), SCENE_BLOCK);
    EXPECT_EQ(file_slot_table.get(), SCENE_BLOCK);
    EXPECT_EQ(arena_size.get(), SCENE_SIZE);
    EXPECT_EQ(arena_end.get(), SCENE_BLOCK + SCENE_SIZE);
    EXPECT_EQ(arena_next.get(), SCENE_BLOCK + 0x4EF4);
    // 20212 is 0x4EF4: the root node's offset 0x4E18 plus its 220 bytes. A change to either
    // table's capacity or to the quads' size moves this and the other offsets here.
    EXPECT_EQ(arena_end.get() - arena_next.get(), SCENE_SIZE - 20212);
    EXPECT_EQ(first_loaded_file.get(), SCENE_BLOCK + 0x4DF8);
    EXPECT_EQ(last_loaded_file.get(), SCENE_BLOCK + 0x4DF8);
    EXPECT_EQ(scene_root.get(), SCENE_BLOCK + 0x4E18);
    EXPECT_EQ(material_entry_count.get(), 7u);  // survives the start
    // Slot 0 belongs to file 0. alloc_file_slot stores arena_next, which still points at the
    // file's first byte when scene_init calls it.
    EXPECT_EQ(read_u32(SCENE_BLOCK), SCENE_BLOCK + 0x4DF8);
    for (uint32_t slot = 1; slot < 1024; ++slot) ASSERT_EQ(read_u32(SCENE_BLOCK + 4 * slot), SLOT_FREE) << slot;
    // This range is the material table, which is blank because of the memset over the whole block;
    // scene_init writes nothing into it afterwards.
    for (uint32_t a = SCENE_BLOCK + 0x1000; a < SCENE_BLOCK + 0x4C00; a += 4) ASSERT_EQ(read_u32(a), 0u);
    // File 0 and its root camera.
    const uint32_t f0 = file0();
    // In order: handle base 0, size 252 (0x20 of header and table plus the 220-byte node), type
    // model, no previous file, no next file, one node, that node's address, and a material count
    // of 0.
    const uint32_t header[8] = {0, 252, 1, 0, 0, 1, f0 + 0x20, 0};
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(read_u32(f0 + 4 * i), header[i]) << i;
    const uint32_t root = scene_root.get();
    EXPECT_EQ(guest_string(root), ROOT_NAME);
    EXPECT_EQ(read_u32(root + NODE_FLAGS), NODE_CAMERA);
    for (uint32_t i = 0; i < 9; ++i) {
        // In Q15 the number one is 0x8000. The diagonal of a 3 x 3 matrix stored row by row is at
        // words 0, 4 and 8, the multiples of four.
        const uint32_t one = i % 4 == 0 ? 0x8000u : 0u;
        EXPECT_EQ(read_u32(root + NODE_ORIENTATION + 4 * i), one);
        EXPECT_EQ(read_u32(root + NODE_WORLD_ORIENTATION + 4 * i), one);
    }
    // The three loops cover what lies around the two matrices: links and position, world position,
    // then everything from the vertex count to the node's end. These words are zero from the
    // memset alone.
    for (uint32_t o = NODE_PARENT; o < NODE_ORIENTATION; o += 4) EXPECT_EQ(read_u32(root + o), 0u) << o;
    for (uint32_t o = NODE_WORLD_POSITION; o < NODE_WORLD_ORIENTATION; o += 4) EXPECT_EQ(read_u32(root + o), 0u);
    for (uint32_t o = NODE_VERTEX_COUNT; o < ROOT_NODE_SIZE; o += 4) EXPECT_EQ(read_u32(root + o), 0u) << o;
    EXPECT_EQ(call_lifted(0x455274, {.eax = f0}).eax, 252u);  // file_size_of
    EXPECT_EQ(call_lifted(0x455254, {}).eax, SCENE_BLOCK + 0x4EF4);  // arena_top
}

TEST_F(SceneTest, SecondStartDiscardsFilesAndHandles) {
    ModelImage m(arena_next.get(), 2);
    m.attach(0, 1);
    const uint32_t handle = link(m.at, m.size);
    put_entry(0, 1, "STONE", 0x1234);
    material_entry_count.set(1);
    // Shows that the handle works before the restart, so that the zeros expected below can be put
    // down to the second start.
    ASSERT_NE(node_of(handle + 1), 0u);
    start_scene();
    EXPECT_EQ(first_loaded_file.get(), SCENE_BLOCK + 0x4DF8);
    EXPECT_EQ(scene_root.get(), SCENE_BLOCK + 0x4E18);
    EXPECT_EQ(arena_next.get(), SCENE_BLOCK + 0x4EF4);
    EXPECT_EQ(read_u32(file0() + FILE_NEXT), 0u);
    // The slot table was filled with SLOT_FREE again, so slot 1 leads to no file. Handle 0 goes on
    // working because file 0 takes slot 0 at each start.
    EXPECT_EQ(node_of(handle), 0u);
    EXPECT_EQ(node_of(handle + 1), 0u);
    EXPECT_EQ(node_of(0), scene_root.get());
    EXPECT_EQ(material_entry_count.get(), 1u);
    EXPECT_EQ(read_u32(entry(0) + MAT_USE_COUNT), 0u);
    EXPECT_EQ(call_lifted(0x466040, {.eax = TEST_SCRATCH}).eax, 0u);  // "" finds the blank entry's 0
}

TEST_F(SceneTest, FrameAllocEndsExactlyAtTheArenaEnd) {
    const StandIn printf_(crt_printf, record_printf);
    printed.clear();
    call_lifted(0x455210, {.eax = arena_next.get()});
    const uint32_t start = arena_next.get();
    // A request for 0 bytes returns the current top and leaves it where it is.
    GuestCall r = call_lifted(0x455218, {.eax = 0, .edx = 0x5EED});
    EXPECT_EQ(r.eax, start);
    EXPECT_EQ(frame_alloc_next.get(), start);
    expect_registers_kept({.edx = 0x5EED}, r, CHANGES_EAX);
    // The two requests add up to exactly the room left. The block may end at arena_end itself,
    // since frame_alloc fails a top that is above the end and not one equal to it.
    const uint32_t room = arena_end.get() - start;
    EXPECT_EQ(call_lifted(0x455218, {.eax = room - 16}).eax, start);
    EXPECT_EQ(call_lifted(0x455218, {.eax = 16}).eax, start + room - 16);
    EXPECT_EQ(frame_alloc_next.get(), arena_end.get());
    EXPECT_TRUE(exit_statuses.empty());
    EXPECT_TRUE(printed.empty());
    // One byte past the end.
    call_lifted(0x455210, {.eax = start});
    // The bump is stored before the test, so a failed request still moves frame_alloc_next. That
    // is why the pointer is set back to start before this call.
    call_lifted(0x455218, {.eax = room + 1});
    ASSERT_EQ(exit_statuses.size(), 1u);
    EXPECT_EQ(exit_statuses[0], 0xFFFFFFFFu);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], "frame scratch full\n");
}

TEST_F(SceneTest, FrameAllocRefusesASizeThatWrapsPastTheEnd) {
    const StandIn printf_(crt_printf, record_printf);
    call_lifted(0x455210, {.eax = arena_next.get()});
    // old + n wraps to an address below arena_end.
    call_lifted(0x455218, {.eax = 0u - 0x1000});
    // The sum is old - 0x1000, which is below arena_end and would pass the comparison. The carry
    // of the addition is what gives the overflow away.
    EXPECT_EQ(exit_statuses, std::vector<uint32_t>{0xFFFFFFFFu});
}

// Two callers of frame_alloc that hand its flags back: one makes the call,
// one does it in place.
inline constexpr uint32_t CALLING_ROUTINE = 0xE0000400, IN_PLACE_ROUTINE = 0xE0000420;
void calls_frame_alloc() {
    LiftedFrame f = lifted_enter(CALLING_ROUTINE);
    if (call_direct(f, 0xE0000405, frame_alloc)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(CALLING_ROUTINE, calls_frame_alloc);
void frame_alloc_in_place() {
    LiftedFrame f = lifted_enter(IN_PLACE_ROUTINE);
    // Passes the same return address as the call in calls_frame_alloc, so that the word left on
    // the guest stack can be compared too.
    if (call_frame_alloc(f, guest(), 0xE0000405)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(IN_PLACE_ROUTINE, frame_alloc_in_place);

TEST_F(SceneTest, FrameAllocInPlaceHasTheCallsEffects) {
    const StandIn printf_(crt_printf, record_printf);
    call_lifted(0x455210, {.eax = arena_next.get()});
    const uint32_t start = arena_next.get(), room = arena_end.get() - start;
    // Inside, up to the end, one past it, and a size that wraps.
    for (const uint32_t n : {room - 13, room - 7, room - 6, 0u - 0x1000}) {
        // What one route leaves behind; index 0 is the real call and index 1 the in-place form.
        struct Seen {
            GuestCall r;
            uint32_t next, pushed;
            std::vector<uint32_t> exits;
            std::vector<std::string> lines;
        } seen[2];
        for (int k = 0; k < 2; ++k) {
            // With 7 bytes taken, room - 7 ends exactly at arena_end and room - 6 is one byte too
            // many.
            frame_alloc_next.set(start + 7);
            exit_statuses.clear();
            printed.clear();
            // Both routes start from the same registers and flags, so a difference in the results
            // comes from the route.
            seen[k].r = call_lifted(k == 0 ? CALLING_ROUTINE : IN_PLACE_ROUTINE, {.eax = n, .edx = 0x5EED, .eflags = 0x8D5});
            seen[k].next = frame_alloc_next.get();
            seen[k].pushed = read_u32(seen[k].r.call_esp - 8);  // below our routine's return address
            seen[k].exits = exit_statuses;
            seen[k].lines = printed;
        }
        const Seen &call = seen[0], &in_place = seen[1];
        EXPECT_EQ(in_place.r.eax, call.r.eax) << n;
        EXPECT_EQ(in_place.r.edx, call.r.edx) << n;
        EXPECT_EQ(in_place.r.esp, call.r.esp) << n;
        EXPECT_EQ(in_place.r.flags, call.r.flags) << n;
        EXPECT_EQ(in_place.next, call.next) << n;
        EXPECT_EQ(in_place.pushed, 0xE0000405u) << n;
        EXPECT_EQ(call.pushed, 0xE0000405u) << n;
        EXPECT_EQ(in_place.exits, call.exits) << n;
        EXPECT_EQ(in_place.lines, call.lines) << n;
        // The comparison is unsigned, so the wrapping size 0xFFFFF000 counts as larger than the
        // room and must end in an exit as well.
        EXPECT_EQ(call.exits.empty(), n <= room - 7) << n;  // seven bytes are taken already
    }
}

TEST_F(SceneTest, ArenaAdvanceBumpsWithoutATest) {
    const uint32_t top = arena_next.get();
    // Advancing by 0 reads the top without moving it. edx is the routine's work register, pushed
    // and popped around the bump, so 3 has to come back.
    GuestCall r = call_lifted(0x45525C, {.eax = 0, .edx = 3});
    EXPECT_EQ(r.eax, top);
    EXPECT_EQ(r.edx, 3u);
    EXPECT_EQ(call_lifted(0x45525C, {.eax = 40}).eax, top);
    EXPECT_EQ(arena_next.get(), top + 40);
}

TEST_F(SceneTest, SlotsAreTakenLowestFirstUntilFull) {
    GuestCall r = call_lifted(0x455304, {.edx = 0xED});
    // File 0 already holds slot 0, so the first free slot is 1 and its base handle is 1 << 16.
    EXPECT_EQ(r.eax, 0x10000u);
    expect_registers_kept({.edx = 0xED}, r, CHANGES_EAX);
    // Taking a slot records arena_next but does not move it, so slots 1, 2 and 3 all hold the same
    // address here. Placing the file and moving the pointer is up to the caller.
    EXPECT_EQ(read_u32(SCENE_BLOCK + 4), arena_next.get());
    EXPECT_EQ(call_lifted(0x455304, {}).eax, 0x20000u);
    EXPECT_EQ(call_lifted(0x455304, {}).eax, 0x30000u);
    // The search starts from slot 0 on each call, so the freed slot 1 is found before the
    // untouched slot 4.
    write_u32(SCENE_BLOCK + 4, SLOT_FREE);  // slot 1 freed
    EXPECT_EQ(call_lifted(0x455304, {}).eax, 0x10000u);
    // The search compares an entry with SLOT_FREE and nothing else, so any other value, such as
    // 0x1234, marks a slot as taken.
    for (uint32_t slot = 4; slot < 1024; ++slot) write_u32(SCENE_BLOCK + 4 * slot, 0x1234);
    const uint32_t top = arena_next.get();
    EXPECT_EQ(call_lifted(0x455304, {}).eax, FAILED);
    EXPECT_EQ(read_u32(SCENE_BLOCK + 4 * 1023), 0x1234u);
    EXPECT_EQ(arena_next.get(), top);
}

// A model of three nodes and a collision mesh, linked after file 0.
class HandleTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        model = new ModelImage(arena_next.get(), 3, {{"A", ""}});
        model->attach(0, 1);
        model->attach(0, 2);
        // The model has to be linked before the mesh: the order decides that they get slots 1 and
        // 2, and the mesh is placed at the arena_next that the model's link leaves.
        model_handle = link(model->at, model->size);
        mesh = arena_next.get();
        // Body words of a mesh are stored as offset plus one, so a fill of 1 stands for offset 0
        // in each of them.
        for (uint32_t a = mesh; a < mesh + 0x40; a += 4) write_u32(a, 1);
        write_u32(mesh + FILE_TYPE, FILE_COLLISION);
        // The fill left a count of 1 here, but a triangle takes 96 bytes and the whole image has
        // 0x40, so the count must be 0 before linking.
        write_u32(mesh + MESH_TRIANGLE_COUNT, 0);
        mesh_handle = link(mesh, 0x40);
    }
    void TearDown() override {
        delete model;
        SceneTest::TearDown();
    }
    ModelImage* model = nullptr;
    uint32_t model_handle = 0, mesh = 0, mesh_handle = 0;
};

TEST_F(HandleTest, HandlesNameTheNodesOfTheirFile) {
    // The cases below spell these handles out as numbers, so the test stops here if the slots came
    // out differently.
    ASSERT_EQ(model_handle, 0x10000u);
    ASSERT_EQ(mesh_handle, 0x20000u);
    struct Case {
        uint32_t handle, node;
    };
    const uint32_t slot_past_table = 1024u << 16;
    // The negative handles test both halves of the split. 0xFFFFFFFF has 0xFFFF added before the
    // shift, which gives slot 0 and index -1: the slot is a real one, and the index has to be
    // refused. 0xFFFF0000 gives slot -1 and index 0, where the slot has to be refused.
    const Case cases[] = {
        {0, scene_root.get()},
        {1, 0},  // file 0 has one node
        {0x10000, model->node_address(0)},
        {0x10001, model->node_address(1)},
        {0x10002, model->node_address(2)},
        {0x10003, 0},  // the material count lies there
        {0xFFFFFFFF, 0},
        {0xFFFFFFFE, 0},            // slot 0, index -2
        {0xFFFF0000, 0},            // slot -1
        {0xFFFEFFFF, 0},            // slot -1, index -1
        {slot_past_table, 0},       // beyond the slot table
        {0x7FFF0000, 0},
        {0x50000, 0},               // a free slot
    };
    for (const Case& c : cases) {
        const GuestCall r = call_lifted(0x455358, {.eax = c.handle, .edx = 0xED, .ebx = 0xB});
        EXPECT_EQ(r.eax, c.node) << std::hex << c.handle;
        expect_registers_kept({.edx = 0xED, .ebx = 0xB}, r, CHANGES_EAX);
    }
    EXPECT_EQ(type_of(0), 1);
    EXPECT_EQ(type_of(model_handle), 1);
    // The type belongs to the file, so the index part does not matter: index 5 names no node of
    // the mesh and the answer is still FILE_COLLISION.
    EXPECT_EQ(type_of(mesh_handle + 5), 5);
    for (const uint32_t bad : {0xFFFFFFFFu, 0xFFFFFFFEu, 0xFFFF0000u, slot_past_table, 0x50000u})
        EXPECT_EQ(type_of(bad), -1) << std::hex << bad;
    // The model's image stays in the arena untouched; freeing the slot entry is enough to make its
    // handles dead.
    write_u32(SCENE_BLOCK + 4, SLOT_FREE);  // the model's slot freed
    EXPECT_EQ(node_of(0x10000), 0u);
    EXPECT_EQ(type_of(0x10000), -1);
}

// The GPU path calls node_from_handle as guest code, returning to 0x4593AA.
TEST_F(HandleTest, TheGpuPathsCallKeepsItsRegisters) {
    // Each register gets a value of its own, so that two registers swapped on return would show up
    // as well as a lost one.
    const GuestCall c{.eax = 0x10002, .edx = 1, .ebx = 2, .ecx = 3, .esi = 4, .edi = 5, .ebp = 6};
    const GuestCall r = call_lifted(0x455358, c, 0x4593AA);
    EXPECT_EQ(r.eax, model->node_address(2));
    expect_registers_kept(c, r, CHANGES_EAX);
    EXPECT_EQ(r.esp, r.call_esp);
}

TEST_F(HandleTest, NodesGiveTheirHandlesBack) {
    // 0 is a valid handle, that of the root camera, which is why a failed look-up answers -1 and
    // not 0.
    EXPECT_EQ(call_lifted(0x4552A4, {.eax = scene_root.get()}).eax, 0u);
    EXPECT_EQ(call_lifted(0x4552A4, {.eax = model->node_address(2)}).eax, 0x10002u);
    EXPECT_EQ(call_lifted(0x4552A4, {.eax = model->node_address(2) + 4}).eax, FAILED);  // not a node
    EXPECT_EQ(call_lifted(0x4552A4, {.eax = mesh + 0x20}).eax, FAILED);              // not a model
    EXPECT_EQ(call_lifted(0x4552A4, {.eax = arena_next.get() + 0x100}).eax, FAILED);
    // A clone holds its own nodes: copy the model behind the mesh.
    const uint32_t copy = arena_next.get();
    for (uint32_t i = 0; i < model->size; ++i) write_u8(copy + i, read_u8(model->at + i));
    // The slot must be taken before arena_next moves, because alloc_file_slot records arena_next
    // as the file's address, and at this point that is the copy.
    const uint32_t handle = call_lifted(0x455304, {}).eax;
    arena_next.set(copy + model->size);
    // The copied bytes still hold addresses inside the original model. ecx gives the distance from
    // the original to the copy, by which they have to be moved.
    EXPECT_EQ(call_lifted(0x456414, {.eax = copy, .edx = handle, .ebx = model->size, .ecx = copy - model->at}).eax, 0u);
    EXPECT_EQ(call_lifted(0x4552A4, {.eax = copy + model->nodes[1]}).eax, handle + 1);
}

TEST_F(HandleTest, UnguardedLookUps) {
    // The index 3 is dropped: slot 2 at 4 bytes an entry is 8 bytes into the table.
    EXPECT_EQ(call_lifted(0x455288, {.eax = 0x20003}).eax, SCENE_BLOCK + 8);   // file_slot_entry
    EXPECT_EQ(call_lifted(0x455288, {.eax = 0xFFFFFFFF}).eax, SCENE_BLOCK);    // -1 answers slot 0
    EXPECT_EQ(call_lifted(0x4553AC, {.eax = mesh_handle}).eax, mesh + 0x14);  // file_node_table
    // -1 splits into slot 0 and index -1, so this look-up lands on file 0 where node_from_handle
    // would answer 0.
    EXPECT_EQ(call_lifted(0x4553AC, {.eax = 0xFFFFFFFF}).eax, file0() + 0x14);
    const GuestCall r = call_lifted(0x455278, {.eax = 1, .edx = 2});          // file_node_at
    EXPECT_EQ(r.eax, model->node_address(2));
    EXPECT_EQ(r.edx, 2u);
    for (const uint32_t va : {0x4553C8u, 0x4553F8u}) {  // node_at_handle and its copy
        const GuestCall c{.eax = 0x10001, .edx = 0xED};
        const GuestCall s = call_lifted(va, c);
        EXPECT_EQ(s.eax, model->node_address(1));
        expect_registers_kept(c, s, CHANGES_EAX);
        EXPECT_EQ(s.esp, s.call_esp);
    }
}

TEST(HandleSplit, QuotientTowardZeroAndSignedRemainder) {
    struct Case {
        uint32_t h, slot, index;
    };
    // 0xFFFEFFFF + 0xFFFF is 0xFFFFFFFE, which shifts down to slot -1; taking slot -1 << 16 away
    // from the handle leaves index -1. The positive 0x0003FFFF gets no bias and splits into 3 and
    // 65535.
    const Case cases[] = {
        {0xFFFFFFFF, 0, 0xFFFFFFFF},
        {0xFFFF0000, 0xFFFFFFFF, 0},
        {0xFFFEFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
        {0x0003FFFF, 3, 65535},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(node_handle_slot(c.h), c.slot) << std::hex << c.h;
        EXPECT_EQ(node_handle_index(c.h), c.index) << std::hex << c.h;
    }
}

// The host readers of these records rely on the offsets.
TEST(SceneLayout, MatchesTheHostReaders) {
    // The triangle bounds are defined twice, here for the arena and once for the physics
    // diagnostics, so a change to one without the other fails this test.
    EXPECT_EQ(TRIANGLE_BOUNDS_MIN, TRIANGLE_MIN);
    EXPECT_EQ(TRIANGLE_BOUNDS_MAX, TRIANGLE_MAX);
    EXPECT_EQ(scene_root.va, 0x661EE8u);
    EXPECT_EQ(NODE_CAPTURED_SIZE, 212u);
    EXPECT_EQ(VERTEX_SIZE, 40u);
}
