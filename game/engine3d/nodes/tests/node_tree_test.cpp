// Node calls by handle: links, flags, light levels, navigation and the
// local transform with a camera node's inverse.
#include "game/engine3d/nodes/tests/node_fixture.h"

namespace {

uint32_t link_of(uint32_t node, uint32_t field) { return read_u32(node + field); }


class NodeTreeTest : public NodeTest {
  protected:
    // eax is the child and edx the parent. The whole result is returned because the tests also
    // look at edx.
    GuestCall attach(uint32_t child, uint32_t parent) {
        return call_lifted(0x457328, {.eax = child, .edx = parent, .ebx = 0xB0, .ecx = 0xC0, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9});
    }
    uint32_t detach(uint32_t handle) {
        const GuestCall c{.eax = handle, .edx = 0xD0, .ebx = 0xB0, .ecx = 0xC0, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9};
        const GuestCall r = call_lifted(0x457358, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        return r.eax;
    }
    // Returns eax alone. A routine that takes just a handle finds the marker 0xD0 in edx.
    uint32_t handle_call(uint32_t va, uint32_t handle, uint32_t edx = 0xD0) { return call_lifted(va, {.eax = handle, .edx = edx}).eax; }
};

// Attaching a, b and c in turn leaves the list c, b, a: each new child becomes the parent's first
// and points to the former first one.
TEST_F(NodeTreeTest, AttachPutsTheChildFirst) {
    const uint32_t a = model(1), b = model(1), c = model(1), p = model(1);
    for (const uint32_t child : {a, b, c}) {
        const GuestCall r = attach(child, p);
        EXPECT_EQ(r.eax, 0u);
        EXPECT_EQ(r.edx, node_of(child));
        expect_registers_kept({.ebx = 0xB0, .ecx = 0xC0, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9}, r, CHANGES_EAX | CHANGES_EDX);
    }
    const uint32_t pn = node_of(p), an = node_of(a), bn = node_of(b), cn = node_of(c);
    EXPECT_EQ(link_of(pn, NODE_FIRST_CHILD), cn);
    EXPECT_EQ(link_of(cn, NODE_NEXT_SIBLING), bn);
    EXPECT_EQ(link_of(bn, NODE_NEXT_SIBLING), an);
    EXPECT_EQ(link_of(an, NODE_NEXT_SIBLING), 0u);
    for (const uint32_t n : {an, bn, cn}) EXPECT_EQ(link_of(n, NODE_PARENT), pn);
    // Navigation visits them in list order.
    EXPECT_EQ(handle_call(0x457900, p), c);
    EXPECT_EQ(handle_call(0x457968, c), b);
    EXPECT_EQ(handle_call(0x457968, b), a);
    EXPECT_EQ(handle_call(0x457968, a), NO_NODE);
    EXPECT_EQ(handle_call(0x457900, a), NO_NODE);
    EXPECT_EQ(handle_call(0x457898, a), p);

    // An unusable child resolves no parent; an unusable parent leaves the child.
    const uint32_t d = model(1);
    const GuestCall none = attach(NO_NODE, p);
    EXPECT_EQ(none.eax, FAILED);
    EXPECT_EQ(none.edx, 0u);
    EXPECT_EQ(attach(d, NO_NODE).eax, FAILED);
    EXPECT_EQ(link_of(node_of(d), NODE_PARENT), 0u);
    EXPECT_EQ(link_of(pn, NODE_FIRST_CHILD), cn);
}

// The chain is 0 -> 1 -> 2. Putting a node below itself or below one of its descendants would
// close a ring, and a walk over the tree would not end.
TEST_F(NodeTreeTest, AttachRefusesALoop) {
    const uint32_t m = model(3, {{0, 1}, {1, 2}});
    const uint32_t n0 = node_of(m), n1 = node_of(m + 1), n2 = node_of(m + 2);
    // Takes all nine link words, so a refusal that had already changed some of them would show.
    const auto snapshot = [&] {
        std::vector<uint32_t> words;
        for (const uint32_t n : {n0, n1, n2})
            for (const uint32_t o : {NODE_PARENT, NODE_FIRST_CHILD, NODE_NEXT_SIBLING}) words.push_back(read_u32(n + o));
        return words;
    };
    const auto links = snapshot();
    EXPECT_EQ(attach(m, m).eax, FAILED);          // itself
    EXPECT_EQ(attach(m, m + 2).eax, FAILED);      // its grandchild
    EXPECT_EQ(attach(m + 1, m + 2).eax, FAILED);  // its child
    EXPECT_EQ(snapshot(), links);
    EXPECT_EQ(attach(m, 0).eax, 0u);  // under the root camera
    EXPECT_EQ(attach(m + 2, m).eax, 0u);  // a node of its own subtree may move up
    EXPECT_EQ(link_of(n0, NODE_FIRST_CHILD), n2);
}

// Takes a child out of the middle, the end and the front of a list. Each time the word that led to
// it, a sibling's or the parent's, is set to the child that followed it, or to 0.
TEST_F(NodeTreeTest, DetachKeepsTheOthersInOrder) {
    const uint32_t p = model(1), a = model(2, {{0, 1}}), b = model(1), c = model(1);
    for (const uint32_t child : {a, b, c}) attach(child, p);  // c, b, a
    const uint32_t pn = node_of(p), an = node_of(a), bn = node_of(b), cn = node_of(c);
    EXPECT_EQ(detach(b), 0u);  // middle
    EXPECT_EQ(link_of(cn, NODE_NEXT_SIBLING), an);
    EXPECT_EQ(link_of(bn, NODE_PARENT), 0u);
    EXPECT_EQ(link_of(bn, NODE_NEXT_SIBLING), 0u);
    EXPECT_EQ(detach(a), 0u);  // last
    EXPECT_EQ(link_of(cn, NODE_NEXT_SIBLING), 0u);
    EXPECT_EQ(link_of(an, NODE_FIRST_CHILD), node_of(a + 1));  // keeps its children
    attach(b, p);  // b, c
    EXPECT_EQ(detach(b), 0u);  // first
    EXPECT_EQ(link_of(pn, NODE_FIRST_CHILD), cn);
    // b has no parent any more, and the call counts that as success, not as failure.
    EXPECT_EQ(detach(b), 0u);  // twice
    EXPECT_EQ(detach(0), 0u);  // the root camera has no parent
    EXPECT_EQ(detach(NO_NODE), FAILED);
}

// The stray node names p as its parent, but p's list holds only a. The node is not found there, so
// its parent word is cleared while its sibling word and p's list stay as they are.
TEST_F(NodeTreeTest, DetachOfANodeMissingFromItsParentsList) {
    const uint32_t p = model(1), a = model(1), stray = model(1), other = model(1);
    attach(a, p);
    const uint32_t sn = node_of(stray);
    write_u32(sn + NODE_PARENT, node_of(p));
    write_u32(sn + NODE_NEXT_SIBLING, node_of(other));
    EXPECT_EQ(detach(stray), 0u);
    EXPECT_EQ(link_of(sn, NODE_PARENT), 0u);
    EXPECT_EQ(link_of(sn, NODE_NEXT_SIBLING), node_of(other));
    EXPECT_EQ(link_of(node_of(p), NODE_FIRST_CHILD), node_of(a));
    EXPECT_EQ(link_of(node_of(a), NODE_NEXT_SIBLING), 0u);
    // A parent whose list is empty holds nothing to walk.
    write_u32(sn + NODE_PARENT, node_of(other));
    EXPECT_EQ(detach(stray), 0u);
    EXPECT_EQ(link_of(sn, NODE_PARENT), 0u);
}

TEST_F(NodeTreeTest, FlagCallsChangeOneBit) {
    const uint32_t m = model(1);
    const uint32_t n = node_of(m);
    struct Case {
        uint32_t va;
        uint32_t set;  // the bit in the word
        bool on;
    };
    // Three pairs of calls, one to set and one to clear each of the bits 0x01, 0x04 and 0x80.
    for (const Case c : {Case{0x45741C, 0x01, true}, Case{0x457434, 0x01, false}, Case{0x45744C, 0x04, true},
                         Case{0x457468, 0x04, false}, Case{0x457484, 0x80, true}, Case{0x45749C, 0x80, false}}) {
        // Starting from 0 shows a set; the second value, with each bit on but 0x400, shows a
        // clear: 0x457468 turns 0xFFFFFBFF into 0xFFFFFBFB.
        for (const uint32_t start : {0x0u, 0xFFFFFBFFu}) {
            write_u32(n + NODE_FLAGS, start);
            const GuestCall call{.eax = m, .edx = 0xD0, .ebx = 0xB0, .ecx = 0xC0, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9};
            const GuestCall r = call_lifted(c.va, call);
            EXPECT_EQ(r.eax, 0u);
            expect_registers_kept(call, r, CHANGES_EAX);
            EXPECT_EQ(read_u32(n + NODE_FLAGS), c.on ? start | c.set : start & ~c.set) << std::hex << c.va;
        }
        EXPECT_EQ(handle_call(c.va, NO_NODE), FAILED);
    }
    // The camera is refused by the draw calls only.
    const uint32_t root_flags = read_u32(root() + NODE_FLAGS);
    // These two change bit 0x04. On handle 0 they fail and leave the flags alone, while bit 0x01
    // can be set there.
    EXPECT_EQ(handle_call(0x45744C, 0), FAILED);
    EXPECT_EQ(handle_call(0x457468, 0), FAILED);
    EXPECT_EQ(read_u32(root() + NODE_FLAGS), root_flags);
    EXPECT_EQ(handle_call(0x45741C, 0), 0u);
    EXPECT_EQ(read_u32(root() + NODE_FLAGS), root_flags | 1u);
}

TEST_F(NodeTreeTest, SwitchCallsSetOnlyForOne) {
    const uint32_t m = model(1);
    const uint32_t n = node_of(m);
    // Of the values tried, just edx = 1 turns the bit on; 0, 2 and -1 turn it off. The first call
    // makes 0x0905 from 0x0105, and 0xFFFFF7FF from all ones.
    for (const auto& [va, bit] : {std::pair{0x4574B4u, 0x800u}, std::pair{0x4574D0u, 0x1000u}}) {
        write_u32(n + NODE_FLAGS, 0x0105);
        EXPECT_EQ(handle_call(va, m, 1), 0u);
        EXPECT_EQ(read_u32(n + NODE_FLAGS), 0x0105 | bit);
        for (const uint32_t off : {0u, 2u, FAILED}) {
            write_u32(n + NODE_FLAGS, 0xFFFFFFFF);
            EXPECT_EQ(handle_call(va, m, off), 0u);
            EXPECT_EQ(read_u32(n + NODE_FLAGS), 0xFFFFFFFF & ~bit);
        }
        // No node: out through handle_fail, edx as it came.
        const GuestCall c{.eax = NO_NODE, .edx = 1, .ebx = 0xB0, .ecx = 0xC0, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9};
        const GuestCall r = call_lifted(va, c);
        EXPECT_EQ(r.eax, FAILED);
        EXPECT_EQ(r.esp, r.call_esp);
        expect_registers_kept(c, r, CHANGES_EAX);
    }
    EXPECT_EQ(call_lifted(0x4574A5, {.eax = 7}).eax, FAILED);
}

TEST_F(NodeTreeTest, LightLevelsForAWholeFile) {
    model(1);
    model(1);
    const uint32_t m = model(6);  // slot 3
    ASSERT_EQ(m, 3u << 16);
    // The handle names the last node, yet nodes 0 to 5 all change: the slot picks the file and the
    // index does not limit the call.
    const GuestCall c{.eax = m + 5, .edx = 0xFFFFFFFF, .ebx = 0xB0, .ecx = 0xC0, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9};
    const GuestCall r = call_lifted(0x4573D4, c);
    expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
    // The two low bytes are each cut to 5 bits and the upper half is dropped, so all ones gives
    // 0x1F1F.
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(read_u32(node_of(m + i) + NODE_LIGHT_LEVELS), 0x1F1Fu) << i;
    call_lifted(0x4573D4, {.eax = NO_NODE, .edx = 0x1234});
    // NO_NODE leads to the root camera. 0x12 fits in 5 bits and stays, while 0x34 & 0x1F is 0x14.
    EXPECT_EQ(read_u32(root() + NODE_LIGHT_LEVELS), 0x1214u);
    // A free slot, a slot beyond the table and an empty file: nothing written.
    call_lifted(0x4573D4, {.eax = 9u << 16, .edx = 1});
    call_lifted(0x4573D4, {.eax = 0x7FFF0000u, .edx = 1});
    const uint32_t n0 = node_of(m);
    // A body of 0 makes the file an empty one. n0 was taken before this, so the last check still
    // reads the node's own word: 0x1F1F, not 1.
    write_u32(slot_file(3) + FILE_BODY, 0);
    call_lifted(0x4573D4, {.eax = m, .edx = 1});
    EXPECT_EQ(read_u32(n0 + NODE_LIGHT_LEVELS), 0x1F1Fu);
}

TEST_F(NodeTreeTest, NavigationAcrossFiles) {
    const uint32_t a = model(2), b = model(3, {{0, 1}, {0, 2}});
    EXPECT_EQ(handle_call(0x457898, 0), NO_NODE);  // the root camera has no parent
    attach(a, 0);
    EXPECT_EQ(handle_call(0x457898, a), 0u);
    attach(b + 2, a + 1);  // below a node of another file
    EXPECT_EQ(handle_call(0x457898, b + 2), a + 1);
    EXPECT_EQ(handle_call(0x457900, a + 1), b + 2);
    EXPECT_EQ(handle_call(0x457968, b + 1), b + 2);  // attach does not take it out of its old list
    EXPECT_EQ(handle_call(0x457900, b), b + 1);
    EXPECT_EQ(handle_call(0x457898, NO_NODE), NO_NODE);
    // A link into a file that has left the chain: no file holds it.
    EXPECT_EQ(call_lifted(0x456F68, {.eax = a}).eax, 0u);
    // The parent word of b + 2 still holds an address in the file that is gone. A link becomes a
    // handle by way of the file that holds it, so the answer is NO_NODE and not a stale handle.
    EXPECT_EQ(handle_call(0x457898, b + 2), NO_NODE);
}

// On a plain node the set calls write the local transform only: the twelve world words, three of
// position and nine of orientation, are compared before and after.
TEST_F(NodeTreeTest, LocalTransformCopiesAndKeepsEdx) {
    const uint32_t m = model(1);
    const uint32_t n = node_of(m);
    const Mat mat = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    put_mat(IN, mat);
    put_vec(IN + 0x40, {10, -20, 30});
    std::vector<uint32_t> world(12);
    for (uint32_t i = 0; i < 12; ++i) world[i] = read_u32(n + NODE_WORLD_POSITION + 4 * i) ^ 0;
    const GuestCall so{.eax = m, .edx = IN, .ebx = 0xB0, .ecx = 0xC0, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9};
    const GuestCall ro = call_lifted(0x457A38, so);
    EXPECT_EQ(ro.eax, 0u);
    expect_registers_kept(so, ro, CHANGES_EAX);
    const GuestCall rp = call_lifted(0x457AA0, {.eax = m, .edx = IN + 0x40, .ebx = 0xB0, .ecx = 0xC0});
    EXPECT_EQ(rp.eax, 0u);
    EXPECT_EQ(rp.edx, n);
    EXPECT_EQ(rp.ebx, 0xB0u);
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(read_u32(n + NODE_WORLD_POSITION + 4 * i), world[i]);
    const GuestCall go = call_lifted(0x4579D0, {.eax = m, .edx = OUT});
    EXPECT_EQ(go.eax, 0u);
    EXPECT_EQ(go.edx, OUT);
    EXPECT_EQ(get_mat(OUT), mat);
    const GuestCall gp = call_lifted(0x457A04, {.eax = m, .edx = OUT2, .ecx = 0xC0, .esi = 0x51, .edi = 0xD1});
    EXPECT_EQ(gp.edx, OUT2);
    expect_registers_kept({.edx = OUT2, .ecx = 0xC0, .esi = 0x51, .edi = 0xD1}, gp, CHANGES_EAX);
    EXPECT_EQ(get_vec(OUT2), (Vec{10, -20, 30}));
    // No node: nothing read or written; node_set_position leaves edx = 0.
    put_vec(OUT2, {7, 7, 7});
    EXPECT_EQ(call_lifted(0x457A04, {.eax = NO_NODE, .edx = OUT2}).eax, FAILED);
    EXPECT_EQ(call_lifted(0x4579D0, {.eax = NO_NODE, .edx = OUT2}).eax, FAILED);
    EXPECT_EQ(get_vec(OUT2), (Vec{7, 7, 7}));
    const GuestCall none = call_lifted(0x457AA0, {.eax = NO_NODE, .edx = IN});
    EXPECT_EQ(none.eax, FAILED);
    EXPECT_EQ(none.edx, 0u);
    EXPECT_EQ(call_lifted(0x457A38, {.eax = NO_NODE, .edx = IN}).edx, IN);
}

// For the camera the set calls also build the inverse in the world fields: the orientation
// transposed, and the position turned by that and negated.
TEST_F(NodeTreeTest, CameraInverseShiftsBeforeTheNegation) {
    // 0x8000 stands for 1.0, as in IDENTITY, so this matrix scales by one half.
    const Mat half = {0x4000, 0, 0, 0, 0x4000, 0, 0, 0, 0x4000};
    put_mat(IN, half);
    put_vec(IN + 0x40, {3, -3, 0});
    const uint32_t r = root();
    // Orientation first, then position.
    const GuestCall o = call_lifted(0x457A38, {.eax = 0, .edx = IN});
    EXPECT_EQ(o.edx, r + NODE_WORLD_ORIENTATION);
    const GuestCall p = call_lifted(0x457AA0, {.eax = 0, .edx = IN + 0x40});
    EXPECT_EQ(p.edx, r + NODE_WORLD_ORIENTATION);
    EXPECT_EQ(get_mat(r + NODE_WORLD_ORIENTATION), half);
    // For x, 3 x 0x4000 >> 15 is 1, which gives -1. Negating before the shift would give -2 and 1
    // instead, since the shift rounds down.
    EXPECT_EQ(get_vec(r + NODE_WORLD_POSITION), (Vec{-1, 2, 0}));  // -(-3 x 0x4000 >> 15) = 2
    // Position first, then orientation: the same inverse.
    start_scene();
    put_mat(IN, IDENTITY);
    put_vec(IN + 0x40, {100, -200, 300});
    call_lifted(0x457AA0, {.eax = 0, .edx = IN + 0x40});
    call_lifted(0x457A38, {.eax = 0, .edx = IN});
    EXPECT_EQ(get_vec(root() + NODE_WORLD_POSITION), (Vec{-100, 200, -300}));
    // A transposed orientation.
    const Mat turn = {0, -0x8000, 0, 0x8000, 0, 0, 0, 0, 0x8000};
    put_mat(IN, turn);
    call_lifted(0x457A38, {.eax = 0, .edx = IN});
    EXPECT_EQ(get_mat(root() + NODE_WORLD_ORIENTATION), (Mat{0, 0x8000, 0, -0x8000, 0, 0, 0, 0, 0x8000}));
    // The transposed rows turn (100, -200, 300) into (-200, -100, 300), and the negation gives the
    // values here.
    EXPECT_EQ(get_vec(root() + NODE_WORLD_POSITION), (Vec{200, 100, -300}));
    // node_set_position uses the world orientation the node holds.
    put_mat(root() + NODE_WORLD_ORIENTATION, IDENTITY);
    call_lifted(0x457AA0, {.eax = 0, .edx = IN + 0x40});
    EXPECT_EQ(get_vec(root() + NODE_WORLD_POSITION), (Vec{-100, 200, -300}));
}

}  // namespace
