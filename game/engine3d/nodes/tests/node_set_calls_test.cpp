// node_set_position and node_set_orientation run in place (node_set_calls.h)
// against the same calls made through the routines: registers, the flags
// handed back, current_va, the words below esp and the node must be the
// same both ways, on a plain node, the camera's inverse path and the
// look-up's failures.
#include <vector>

#include "game/engine3d/nodes/node_set_calls.h"
#include "game/engine3d/nodes/tests/node_fixture.h"
#include "tests/stand_ins.h"

namespace {

// What a caller finds right after the call: the flag state, held as a kind with two operands and a
// carry, and the context's current_va. It is taken before lifted_return.
struct Seen {
    uint32_t kind, a, b, carry, current_va;
};
Seen seen;

// Callers that make the calls in place, eax = handle, edx = the value.
void sub_E0000600() {
    LiftedFrame f = lifted_enter(0xE0000600);
    GuestContext& g = guest();
    // A true result ends the caller at once. seen then keeps the zeros that call() stored, and the
    // current_va check in the test fails.
    if (call_node_set_position(f, g, 0xE0000605)) return;
    seen = {f.flags_kind, f.flags_a, f.flags_b, f.flags_carry, g.current_va};
    lifted_return(f);
}
LIFTED_FUNCTION(0xE0000600, sub_E0000600);

void sub_E0000700() {
    LiftedFrame f = lifted_enter(0xE0000700);
    GuestContext& g = guest();
    if (call_node_set_orientation(f, g, 0xE0000705)) return;
    seen = {f.flags_kind, f.flags_a, f.flags_b, f.flags_carry, g.current_va};
    lifted_return(f);
}
LIFTED_FUNCTION(0xE0000700, sub_E0000700);

// Stand-ins that run the routines themselves: the calls are then made.
void called_set_position() { sub_00457AA0(); }
void called_set_orientation() { sub_00457A38(); }

inline constexpr uint32_t WINDOW = 0x200;  // guest stack bytes below the call's esp

struct Outcome {
    GuestCall r;
    Seen seen;
    std::vector<uint8_t> window, node;
};

class NodeSetCalls : public NodeTest {
  protected:
    Outcome call(uint32_t va, uint32_t handle, uint32_t value, uint32_t node) {
        const uint32_t esp = guest().esp;
        // Fills the stack below esp with a known pattern, so that words pushed by the call stand
        // out and words it leaves alone are equal in both runs.
        for (uint32_t i = 0; i < WINDOW; ++i) write_u8(esp - WINDOW + i, static_cast<uint8_t>(0x5A ^ i));
        seen = {};
        Outcome o;
        o.r = call_lifted(va, {.eax = handle, .edx = value, .ebx = 0xB3, .ecx = 0xC5, .esi = 0x57, .edi = 0xD9,
                               .ebp = 0xBB, .eflags = 0x8D5});
        o.seen = seen;
        o.window.assign(guest_ptr(esp - WINDOW), guest_ptr(esp));
        // With node 0 the vector stays empty, and two empty vectors compare equal. A plain node is
        // also read over ROOT_NODE_SIZE bytes.
        if (node) o.node.assign(guest_ptr(node), guest_ptr(node + ROOT_NODE_SIZE));
        return o;
    }
};

void expect_same(const Outcome& a, const Outcome& b) {
    EXPECT_EQ(a.r.eax, b.r.eax);
    EXPECT_EQ(a.r.edx, b.r.edx);
    EXPECT_EQ(a.r.ebx, b.r.ebx);
    EXPECT_EQ(a.r.ecx, b.r.ecx);
    EXPECT_EQ(a.r.esi, b.r.esi);
    EXPECT_EQ(a.r.edi, b.r.edi);
    EXPECT_EQ(a.r.ebp, b.r.ebp);
    EXPECT_EQ(a.r.esp, b.r.esp);
    EXPECT_EQ(a.r.flags, b.r.flags);
    EXPECT_EQ(a.seen.kind, b.seen.kind);
    EXPECT_EQ(a.seen.a, b.seen.a);
    EXPECT_EQ(a.seen.b, b.seen.b);
    EXPECT_EQ(a.seen.carry, b.seen.carry);
    EXPECT_EQ(a.seen.current_va, b.seen.current_va);
    EXPECT_EQ(a.window, b.window);
    EXPECT_EQ(a.node, b.node);
}

TEST_F(NodeSetCalls, InPlaceCallsLeaveWhatTheCallsLeave) {
    const uint32_t m = model(3);
    // The matrix is not symmetric and has odd and negative entries, so a missing transpose or
    // another rounding would change the camera's words.
    const Mat turn = {0x5A82, -0x5A82, 0x13, 0x5A82, 0x5A82, -0x2B, -0x7, 0x31, 0x7FF1};
    const Vec shift = {-0x1357, 0x2469, -0x3579};
    struct Case {
        const char* what;
        uint32_t handle;
        bool camera;
    };
    const Case cases[] = {
        {"plain node", m + 2, false},
        {"the root camera", 0, true},
        {"no node", NO_NODE, false},
        {"index beyond the table", m + 7, false},
        {"slot beyond the table", 0x7FFF0000u, false},
        {"free slot", m + 0x10000, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (const bool orientation : {false, true}) {
            SCOPED_TRACE(orientation ? "orientation" : "position");
            const auto run = [&] {
                // Both runs begin from a new scene, since the first one has already written the
                // node. The model must get the same handle again, as the cases were built from m.
                start_scene();
                const uint32_t h = model(3);
                EXPECT_EQ(h, m);
                // Handles from m + 3 up are past the model's three nodes or in another slot, so
                // there is no node to compare: m + 7, for example, has index 7.
                const uint32_t node = k.handle == NO_NODE || k.handle >= m + 3 ? 0 : node_of(k.handle);
                // The position call works with the world orientation that the camera holds, so
                // this is set before both kinds of call.
                if (k.camera) put_mat(node + NODE_WORLD_ORIENTATION, turn);
                put_mat(IN, turn);
                put_vec(IN + 0x40, shift);
                return orientation ? call(0xE0000700, k.handle, IN, node) : call(0xE0000600, k.handle, IN + 0x40, node);
            };
            const Outcome in_place = run();
            Outcome called;
            {
                const StandIn p(node_set_position, called_set_position);
                const StandIn o(node_set_orientation, called_set_orientation);
                called = run();
            }
            expect_same(in_place, called);
            EXPECT_EQ(in_place.seen.current_va, orientation ? 0xE0000700u : 0xE0000600u);
            EXPECT_EQ(in_place.r.eax, k.handle == NO_NODE || k.handle >= m + 3 ? FAILED : 0u);
        }
    }
}

}  // namespace
