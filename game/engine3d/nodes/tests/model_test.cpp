// Whole models: clone, unload and scaling.
#include <bit>

#include "game/collision/collision.h"
#include "game/engine3d/nodes/tests/node_fixture.h"
#include "tests/stand_ins.h"

namespace {

std::vector<uint32_t> removed_meshes;
// Runs in place of the guest's collision_remove_mesh while a StandIn is in scope. It takes the
// handle from eax, as the guest routine's caller leaves it there, answers 0 and returns through
// stand_in_return.
void record_remove_mesh() {
    removed_meshes.push_back(guest().eax);
    guest().eax = 0;
    stand_in_return();
}

// The float's raw bit pattern, since the guest stack takes 32-bit words: 0.5f goes in as
// 0x3F000000, not as a converted integer.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

// Wraps the three guest routines under test as plain calls. Each wrapper loads the other registers
// with distinct markers, so a routine that changes or swaps one of them fails the test that called
// it, whatever that test is about.
class ModelTest : public NodeTest {
  protected:
    GuestCall clone(uint32_t handle) {
        const GuestCall c{.eax = handle, .edx = 0xD0, .ebx = 0xB0, .ecx = 0xC0, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9};
        const GuestCall r = call_lifted(0x456E88, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        // Clone takes its argument in eax alone, so the stack pointer must come back exactly where
        // it was at the call.
        EXPECT_EQ(r.esp, r.call_esp);
        return r;
    }
    uint32_t unload(uint32_t handle) {
        const GuestCall c{.eax = handle, .edx = 0xD0, .ebx = 0xB0, .ecx = 0xC0, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9};
        const GuestCall r = call_lifted(0x456F68, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        return r.eax;
    }
    GuestCall scale(uint32_t handle, float x, float y, float z) {
        const GuestCall c{.eax = handle, .edx = 0xD0, .ebx = 0xB0, .ecx = 0xC0, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9,
                          .stack = {bits(x), bits(y), bits(z)}};
        const GuestCall r = call_lifted(0x457080, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        // The routine pops its own three float arguments, 3 x 4 = 12 bytes, so esp ends 12 above
        // its value at the call.
        EXPECT_EQ(r.esp, r.call_esp + 12);
        return r;
    }
    // Geometry for node n of a linked model, in the scratch area: vertices,
    // one first-list block with two faces, bounds.
    void give_geometry(uint32_t n) {
        // The addresses are fixed, so a second call puts back the values an earlier scale changed.
        // For the same reason two nodes given geometry would share one set of vertices and faces.
        const uint32_t vertices = TEST_SCRATCH + 0x1000, block = TEST_SCRATCH + 0x2000, empty = TEST_SCRATCH + 0x2100;
        const uint32_t face0 = TEST_SCRATCH + 0x3000, face1 = TEST_SCRATCH + 0x3100;
        write_u32(n + NODE_VERTEX_COUNT, 2);
        write_u32(n + NODE_VERTICES, vertices);
        // Odd values of both signs tell truncation from rounding down: -7 x 0.5 = -3.5 must become
        // -3, where a floor would give -4.
        put_vec(vertices + VERTEX_POSITION, {7, -7, 1});
        put_vec(vertices + VERTEX_SIZE + VERTEX_POSITION, {100, 200, -300});
        // The vertex's first word lies before its position. The marker shows whether scaling
        // writes outside the three coordinates.
        write_u32(vertices, 0xAAAA);
        write_u32(n + NODE_FACE_BLOCKS, empty);  // a block without faces comes first
        write_u32(empty + BLOCK_NEXT, block);
        write_u32(empty + BLOCK_FACES, 0);
        write_u32(block + BLOCK_NEXT, 0);
        write_u32(block + BLOCK_FACES, face0);
        write_u32(face0 + FACE_NEXT, face1);
        write_u32(face1 + FACE_NEXT, 0);
        write_i32(face0 + FACE_PLANE_DISTANCE, 41);
        write_i32(face1 + FACE_PLANE_DISTANCE, -9);
        write_i32(n + NODE_BOUND_RADIUS, 51);
        put_vec(n + NODE_BOUND_CENTRE, {3, 5, -7});
        put_vec(n + NODE_POSITION, {11, -13, 15});
    }
    // Follows the node's own vertex pointer, while plane() below reads the fixed scratch faces,
    // 0x100 apart as give_geometry lays them out.
    static Vec vertex(uint32_t n, uint32_t i) { return get_vec(read_u32(n + NODE_VERTICES) + VERTEX_SIZE * i + VERTEX_POSITION); }
    static int32_t plane(uint32_t i) { return read_i32(TEST_SCRATCH + 0x3000 + 0x100 * i + FACE_PLANE_DISTANCE); }
};

TEST_F(ModelTest, CloneCopiesTheWholeFileDetached) {
    const uint32_t m = model(3, {{0, 1}, {1, 2}});
    // Handle 0 is the root camera node. With the source attached to it, the zero parent checked in
    // the clone proves that the clone was detached, not merely copied from a loose model.
    call_lifted(0x457328, {.eax = m, .edx = 0});
    call_lifted(0x45741C, {.eax = m + 1});  // hidden
    const uint32_t size = read_u32(slot_file(1) + FILE_SIZE);
    const uint32_t at = arena_next.get();
    const GuestCall r = clone(m + 2);  // any node names the whole file
    // A file's base handle is its slot shifted left by 16. Slot 0 holds the root's file and slot 1
    // the source, so the clone takes slot 2: 0x20000.
    EXPECT_EQ(r.eax, 2u << 16);
    EXPECT_EQ(slot_file(2), at);
    EXPECT_EQ(arena_next.get(), at + size);
    EXPECT_EQ(last_loaded_file.get(), at);
    const uint32_t c0 = node_of(r.eax), c1 = node_of(r.eax + 1), c2 = node_of(r.eax + 2);
    // The file is copied as one block, so each node keeps its offset within it and moves by the
    // distance between the two files.
    EXPECT_EQ(c0, node_of(m) + (at - slot_file(1)));
    EXPECT_EQ(read_u32(c0 + NODE_PARENT), 0u);
    EXPECT_EQ(read_u32(c0 + NODE_NEXT_SIBLING), 0u);
    EXPECT_EQ(read_u32(c0 + NODE_FIRST_CHILD), c1);
    EXPECT_EQ(read_u32(c2 + NODE_PARENT), c1);
    EXPECT_EQ(read_u32(c1 + NODE_FLAGS) & 1u, 1u);
    // The source is unchanged.
    EXPECT_EQ(read_u32(node_of(m) + NODE_PARENT), root());
}

TEST_F(ModelTest, CloneNeedsExactlyTheSpace) {
    const uint32_t m = model(2);
    const uint32_t size = read_u32(slot_file(1) + FILE_SIZE);
    // One byte short of the file's size. The failed call must leave both the arena pointer and the
    // slot table as they were, so that the retry below starts from the same state.
    arena_end.set(arena_next.get() + size - 1);
    const uint32_t next = arena_next.get();
    EXPECT_EQ(clone(m).eax, FAILED);
    EXPECT_EQ(arena_next.get(), next);
    EXPECT_EQ(slot_file(2), SLOT_FREE);
    arena_end.set(arena_end.get() + 1);
    EXPECT_EQ(clone(m).eax, 2u << 16);
    EXPECT_EQ(arena_next.get(), arena_end.get());
}

TEST_F(ModelTest, CloneRefusesOtherKindsAndUnusableHandles) {
    const uint32_t m = model(2);
    const uint32_t next = arena_next.get();
    for (const uint32_t type : {2u, 3u, 4u, 5u, 6u}) {
        write_u32(slot_file(1) + FILE_TYPE, type);
        EXPECT_EQ(clone(m).eax, FAILED) << type;
    }
    // Back to a cloneable type, so that the failures below can come only from the handles: no
    // node, a free slot, and node 2 of a model whose nodes are 0 and 1.
    write_u32(slot_file(1) + FILE_TYPE, FILE_MODEL);
    EXPECT_EQ(clone(NO_NODE).eax, FAILED);
    EXPECT_EQ(clone(7u << 16).eax, FAILED);
    EXPECT_EQ(clone(m + 2).eax, FAILED);
    EXPECT_EQ(arena_next.get(), next);
    EXPECT_EQ(slot_file(2), SLOT_FREE);
}

TEST_F(ModelTest, CloneWithEverySlotTakenChangesNothing) {
    const uint32_t m = model(2);
    // The arena still has room here, so the slot table is the only reason to refuse. The checks
    // below show that the refusal comes before any copying or linking.
    file_slot_capacity.set(2);  // slot 0 and the model's
    const uint32_t next = arena_next.get(), last = last_loaded_file.get();
    EXPECT_EQ(clone(m).eax, FAILED);
    EXPECT_EQ(arena_next.get(), next);
    EXPECT_EQ(last_loaded_file.get(), last);
    EXPECT_EQ(read_u32(node_of(0) + NODE_NEXT_SIBLING), 0u);
    EXPECT_EQ(read_u32(next), 0u);  // nothing copied
}

TEST_F(ModelTest, CloneOfTheRootCamera) {
    const uint32_t m = model(1);
    call_lifted(0x457328, {.eax = m, .edx = 0});
    const GuestCall r = clone(0);
    EXPECT_EQ(r.eax, 2u << 16);
    const uint32_t cam = node_of(r.eax);
    EXPECT_EQ(read_u32(slot_file(2) + FILE_SIZE), FILE0_SIZE);
    EXPECT_EQ(read_u32(cam + NODE_FLAGS), NODE_CAMERA);
    // The child lies in another file, yet this link is kept and points at the very node under the
    // source camera. A cloned model loses such links, as the next test shows.
    EXPECT_EQ(read_u32(cam + NODE_FIRST_CHILD), node_of(m));  // the source camera's
    EXPECT_EQ(read_u32(cam + NODE_PARENT), 0u);
    EXPECT_EQ(read_u32(cam + NODE_NEXT_SIBLING), 0u);
}

TEST_F(ModelTest, CloneDropsLinksToOtherFilesNodes) {
    const uint32_t a = model(2, {{0, 1}}), b = model(1), c = model(1);
    // Attaching puts the child at the head of the parent's list, so b comes before a's own node 1
    // and the clone has to step over it to find its first child.
    call_lifted(0x457328, {.eax = b, .edx = a});      // a's root: b, then a's node 1
    call_lifted(0x457328, {.eax = c, .edx = a + 1});  // a's node 1: c
    const uint32_t bn = node_of(b);
    const GuestCall r = clone(a);
    ASSERT_EQ(r.eax, 4u << 16);
    const uint32_t c0 = node_of(r.eax), c1 = node_of(r.eax + 1);
    EXPECT_EQ(read_u32(c0 + NODE_FIRST_CHILD), c1);  // past b
    EXPECT_EQ(read_u32(c1 + NODE_FIRST_CHILD), 0u);  // c is not copied
    EXPECT_EQ(read_u32(c1 + NODE_PARENT), c0);
    EXPECT_EQ(read_u32(c1 + NODE_NEXT_SIBLING), 0u);
    // The source and the other files keep theirs.
    EXPECT_EQ(read_u32(node_of(a) + NODE_FIRST_CHILD), bn);
    EXPECT_EQ(read_u32(bn + NODE_NEXT_SIBLING), node_of(a + 1));
    EXPECT_EQ(read_u32(node_of(a + 1) + NODE_FIRST_CHILD), node_of(c));
}

TEST_F(ModelTest, UnloadFreesTheSlotAndTheChain) {
    const uint32_t a = model(1), b = model(2, {{0, 1}}), c = model(1);
    call_lifted(0x457328, {.eax = a, .edx = 0});
    call_lifted(0x457328, {.eax = b, .edx = 0});
    call_lifted(0x457328, {.eax = c, .edx = 0});  // root: c, b, a
    const uint32_t fa = slot_file(1), fc = slot_file(3);
    EXPECT_EQ(unload(0), FAILED);
    EXPECT_EQ(unload(NO_NODE), FAILED);
    // An inner node's handle unloads its whole file. Taking the middle one of three makes both
    // neighbours in the file chain need new links.
    EXPECT_EQ(unload(b + 1), 0u);  // the middle file, by an inner node
    EXPECT_EQ(slot_file(2), SLOT_FREE);
    EXPECT_EQ(read_u32(fa + FILE_NEXT), fc);
    EXPECT_EQ(read_u32(fc + FILE_PREV), fa);
    EXPECT_EQ(read_u32(node_of(c) + NODE_NEXT_SIBLING), node_of(a));  // b's root left the list
    EXPECT_EQ(unload(b), FAILED);  // twice
    EXPECT_EQ(unload(c), 0u);  // the last file
    // With the tail gone, the last-file pointer must step back to a's file, since b's was already
    // taken out of the chain.
    EXPECT_EQ(last_loaded_file.get(), fa);
    EXPECT_EQ(first_loaded_file.get(), file0());
    EXPECT_EQ(read_u32(root() + NODE_FIRST_CHILD), node_of(a));
    // The lowest free slot is taken again; the old handles name the new file.
    EXPECT_EQ(clone(a).eax, 2u << 16);
    EXPECT_EQ(node_of(b), node_of(2u << 16));
}

TEST_F(ModelTest, UnloadOfARootMissingFromItsParentsList) {
    const uint32_t p = model(1), a = model(1), stray = model(1);
    call_lifted(0x457328, {.eax = a, .edx = p});
    const uint32_t sn = node_of(stray);
    // Only the upward link is planted; p's child list does not hold the stray. Unload must search
    // the list, miss, and still finish.
    write_u32(sn + NODE_PARENT, node_of(p));
    // Not a node address: a marker that would show up in p's list, or vanish from here, if unload
    // spliced the stray out as though it had found it.
    write_u32(sn + NODE_NEXT_SIBLING, 0x1234);
    EXPECT_EQ(unload(stray), 0u);
    EXPECT_EQ(read_u32(sn + NODE_PARENT), 0u);  // only its parent link goes
    EXPECT_EQ(read_u32(sn + NODE_NEXT_SIBLING), 0x1234u);
    EXPECT_EQ(read_u32(node_of(p) + NODE_FIRST_CHILD), node_of(a));
    // A parent with no children at all: nothing to walk.
    const uint32_t lone = model(1), empty = model(1);
    // The parent's first child is zero, so a search that read a node before testing the pointer
    // would go wrong here.
    write_u32(node_of(lone) + NODE_PARENT, node_of(empty));
    EXPECT_EQ(unload(lone), 0u);
}

TEST_F(ModelTest, UnloadOfACollisionMesh) {
    const uint32_t m = model(1);
    write_u32(slot_file(1) + FILE_TYPE, FILE_COLLISION);
    removed_meshes.clear();
    // Replaces the guest's collision routine until the end of the test, so the later unloads in
    // the loop would be recorded too.
    const StandIn s(collision_remove_mesh, record_remove_mesh);
    EXPECT_EQ(unload(m), 0u);
    EXPECT_EQ(removed_meshes, std::vector<uint32_t>{m});
    EXPECT_EQ(slot_file(1), SLOT_FREE);
    // Types without a release of their own, and types outside the table.
    for (const uint32_t type : {3u, 0u, 7u}) {
        // A fresh model each time, because the unload before it freed the slot.
        const uint32_t h = model(1);
        write_u32(slot_file(node_handle_slot(h)) + FILE_TYPE, type);
        EXPECT_EQ(unload(h), 0u) << type;
        EXPECT_EQ(slot_file(node_handle_slot(h)), SLOT_FREE);
    }
    // Still the one call made for the collision mesh: types 3, 0 and 7 reached no mesh removal.
    EXPECT_EQ(removed_meshes.size(), 1u);
}

TEST_F(ModelTest, ScaleTruncatesEachValue) {
    const uint32_t m = model(2, {{0, 1}});
    const uint32_t n = node_of(m), child = node_of(m + 1);
    give_geometry(n);
    put_vec(child + NODE_POSITION, {10, 10, 10});
    // Halving leaves a fraction in every odd value: 7 gives 3, 1 gives 0, plane 41 gives 20, plane
    // -9 gives -4 and radius 51 gives 25.
    EXPECT_EQ(scale(m, 0.5f, 0.5f, 0.5f).eax, 0u);
    EXPECT_EQ(vertex(n, 0), (Vec{3, -3, 0}));
    EXPECT_EQ(vertex(n, 1), (Vec{50, 100, -150}));
    EXPECT_EQ(read_u32(read_u32(n + NODE_VERTICES)), 0xAAAAu);
    EXPECT_EQ(get_vec(n + NODE_POSITION), (Vec{5, -6, 7}));
    EXPECT_EQ(plane(0), 20);
    EXPECT_EQ(plane(1), -4);
    EXPECT_EQ(read_i32(n + NODE_BOUND_RADIUS), 25);
    EXPECT_EQ(get_vec(n + NODE_BOUND_CENTRE), (Vec{1, 2, -3}));
    EXPECT_EQ(get_vec(child + NODE_POSITION), (Vec{10, 10, 10}));  // the children stay

    give_geometry(n);
    scale(m, 1.0f, 4.0f, 1.0f);  // y only; the radius and planes go by x
    EXPECT_EQ(vertex(n, 0), (Vec{7, -28, 1}));
    EXPECT_EQ(get_vec(n + NODE_BOUND_CENTRE), (Vec{3, 20, -7}));
    EXPECT_EQ(read_i32(n + NODE_BOUND_RADIUS), 51);
    EXPECT_EQ(plane(0), 41);

    give_geometry(n);
    // The x factor reaches the planes with its sign, so the distance -9 turns into 9.
    scale(m, -1.0f, 1.0f, 1.0f);
    EXPECT_EQ(vertex(n, 1), (Vec{-100, 200, -300}));
    EXPECT_EQ(read_i32(n + NODE_BOUND_RADIUS), -51);
    EXPECT_EQ(plane(1), 9);

    // A product past the i32 range stores 0x80000000 in its field alone.
    give_geometry(n);
    // The y coordinate: 0x40000000 x 4 is 2^32, which no i32 holds. x and z beside it must still
    // come out right.
    write_i32(n + NODE_POSITION + 4, 0x40000000);
    scale(m, 1.0f, 4.0f, 1.0f);
    EXPECT_EQ(get_vec(n + NODE_POSITION), (Vec{11, INT32_MIN, 15}));
    EXPECT_EQ(vertex(n, 0), (Vec{7, -28, 1}));

    // No vertices: the rest is still scaled.
    give_geometry(n);
    // A negative count must mean no vertices, not a huge unsigned loop. The face planes do not
    // depend on it: 41 x 2 = 82.
    write_i32(n + NODE_VERTEX_COUNT, -1);
    scale(m, 2.0f, 2.0f, 2.0f);
    EXPECT_EQ(vertex(n, 0), (Vec{7, -7, 1}));
    EXPECT_EQ(plane(0), 82);
}

TEST_F(ModelTest, ScaleHandlesAndKinds) {
    const uint32_t m = model(1);
    EXPECT_EQ(scale(NO_NODE, 2, 2, 2).eax, FAILED);
    EXPECT_EQ(scale(m + 1, 2, 2, 2).eax, FAILED);
    EXPECT_EQ(scale(9u << 16, 2, 2, 2).eax, FAILED);       // a free slot
    EXPECT_EQ(scale(0x7FFF0000u, 2, 2, 2).eax, FAILED);    // beyond the table
    put_vec(root() + NODE_POSITION, {1, 2, 3});
    // The root, which unload refuses, can be scaled like a model's node.
    EXPECT_EQ(scale(0, 2, 2, 2).eax, 0u);
    EXPECT_EQ(get_vec(root() + NODE_POSITION), (Vec{2, 4, 6}));
    put_vec(node_of(m) + NODE_POSITION, {1, 2, 3});
    // Two types outside the table of 1 to 6 and one inside it. Each call reports success, and the
    // position check after the loop shows that none of them scaled the node.
    for (const uint32_t type : {0u, 7u, 2u}) {
        write_u32(slot_file(1) + FILE_TYPE, type);
        EXPECT_EQ(scale(m, 2, 2, 2).eax, 0u) << type;
    }
    write_u32(slot_file(1) + FILE_TYPE, FILE_MODEL);
    EXPECT_EQ(get_vec(node_of(m) + NODE_POSITION), (Vec{1, 2, 3}));
}

TEST_F(ModelTest, ScaleAnimationKeys) {
    // Two track files planted in free slots: 16-byte keys and 48-byte keys.
    for (const auto& [type, stride] : {std::pair{FILE_TRACKS_A, 16u}, std::pair{FILE_TRACKS_B, 48u}}) {
        const uint32_t file = TEST_SCRATCH + 0x8000, tracks = file + 0x100, keys = file + 0x400;
        // Puts the file straight into slot 5 of the table of 4-byte file pointers, without a
        // loader. The second pass reuses the same slot and addresses with the other key size.
        write_u32(SCENE_BLOCK + 4 * 5, file);
        write_u32(file + FILE_TYPE, type);
        write_u32(file + FILE_BODY, 2);
        for (uint32_t t = 0; t < 2; ++t) {
            const uint32_t track = tracks + 0x20 * t;
            write_u32(file + FILE_TABLE + 4 * t, track);
            // A count unlike the position count, so that scaling by the wrong one would run past
            // the two keys and change the third.
            write_i32(track + 4, 9);  // rotation keys
            // Track 0 has two position keys and track 1 none, though both point at key memory.
            write_i32(track + TRACK_POSITION_COUNT, t == 0 ? 2 : 0);
            write_u32(track + TRACK_POSITION_KEYS, keys + 0x200 * t);
        }
        // Three keys are filled although the track counts two; the third is a guard. Word w holds
        // 10w + 1, so x, y and z start as 11, 21 and 31.
        for (uint32_t k = 0; k < 3; ++k)
            for (uint32_t w = 0; w < stride / 4; ++w) write_i32(keys + stride * k + 4 * w, static_cast<int32_t>(10 * w + 1));
        write_i32(keys + 0x200 + KEY_X, 5);
        // Node number 7 is beyond the two tracks, yet the call succeeds: for a track file the slot
        // half of the handle is enough, and every track is scaled.
        EXPECT_EQ(scale((5u << 16) + 7, 0.5f, 2.0f, -1.0f).eax, 0u);
        for (uint32_t k = 0; k < 3; ++k) {
            // Counted keys: 11 x 0.5 truncates to 5, 21 x 2 = 42, 31 x -1 = -31. Key 2 keeps its
            // 11, 21 and 31.
            const int32_t expected[3] = {k < 2 ? 5 : 11, k < 2 ? 42 : 21, k < 2 ? -31 : 31};
            EXPECT_EQ(read_i32(keys + stride * k), 1) << k;  // the frame
            for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(read_i32(keys + stride * k + 4 + 4 * i), expected[i]) << stride << k << i;
            // The words after z exist only in the 48-byte keys and must stay as filled; with
            // 16-byte keys this loop does not run.
            for (uint32_t w = 4; w < stride / 4; ++w) EXPECT_EQ(read_i32(keys + stride * k + 4 * w), static_cast<int32_t>(10 * w + 1));
        }
        EXPECT_EQ(read_i32(keys + 0x200 + KEY_X), 5);  // a track without position keys
    }
}

}  // namespace
