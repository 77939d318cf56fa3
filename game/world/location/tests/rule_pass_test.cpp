// The rule pass entry's fade test and the network nodes' model copies.
#include <gtest/gtest.h>

#include "game/app/app_globals.h"
#include "game/engine3d/nodes/tests/node_fixture.h"
#include "game/world/world.h"
#include "tests/stand_ins.h"

namespace {

constexpr uint32_t NODE = TEST_SCRATCH + 0x8000;
constexpr uint32_t FAILED = 0xFFFFFFFFu;

// Shared by the whole file, which is why both SetUp and the case loop empty it before counting.
std::vector<uint32_t> passes;
// Logs the object handed over in eax and leaves 0x5A55 there, so a test can tell that the callee's
// result comes back through the entry unchanged.
void see_pass() {
    passes.push_back(guest().eax);
    guest().eax = 0x5A55;
    stand_in_return();
}

class RulePassTest : public NodeTest {
  protected:
    void SetUp() override {
        NodeTest::SetUp();
        commit(0x5E5000, 0x1000);
        commit(0x615000, 0x1000);
        passes.clear();
    }
    GuestCall attach() {
        // Each register starts with a value of its own, so a swapped or clobbered one shows up;
        // only eax may differ after the call.
        const GuestCall c{.eax = NODE, .edx = 0xD0, .ebx = 0xB0, .ecx = 0xC0, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9};
        const GuestCall r = call_lifted(0x42A57C, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        return r;
    }
};

TEST_F(RulePassTest, RulesRunOnlyWhileFadeLevelIsZero) {
    const StandIn s(run_location_rules, see_pass);
    const struct {
        uint32_t bits;
        bool runs;
    } cases[] = {{0x00000000u, true}, {0x80000000u, true}, {0x41700000u /* 15.0 */, false},
                 {0xBF800000u /* -1.0 */, false}, {0x00000001u, false}, {0x7FC00000u /* NaN */, false}};
    for (const auto& k : cases) {
        passes.clear();
        // Set as raw bits so that negative zero and NaN arrive exactly. The expected answers are
        // those of a float compare with zero: 0x80000000 equals zero and runs the rules, the
        // smallest denormal, 0x00000001, does not.
        fade_level.as<uint32_t>().set(k.bits);
        const GuestCall c{.eax = PLAYER_OBJECT, .edx = 0xD0, .ebx = 0xB0, .ecx = 0xC0, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9};
        const GuestCall r = call_lifted(0x42A037, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        EXPECT_EQ(passes, k.runs ? std::vector<uint32_t>{PLAYER_OBJECT} : std::vector<uint32_t>{}) << k.bits;
        // When the pass is skipped, eax still holds the object the caller put there.
        EXPECT_EQ(r.eax, k.runs ? 0x5A55u : PLAYER_OBJECT) << k.bits;
    }
}

TEST_F(RulePassTest, EachCallHangsANewCopyUnderTheRootCamera) {
    const uint32_t m = model(2, {{0, 1}});
    node_model.set(m);
    const GuestCall r1 = attach();
    EXPECT_EQ(r1.eax, 0u);
    const uint32_t first = read_u32(NODE + NET_MODEL);
    // The upper half of a handle is its slot, so the two copies land in slots 2 and 3.
    EXPECT_EQ(first, 2u << 16);
    EXPECT_EQ(read_u32(root() + NODE_FIRST_CHILD), node_of(first));
    EXPECT_EQ(attach().eax, 0u);
    const uint32_t second = read_u32(NODE + NET_MODEL);
    EXPECT_EQ(second, 3u << 16);
    // The second copy comes first, the first follows as its sibling.
    EXPECT_EQ(read_u32(root() + NODE_FIRST_CHILD), node_of(second));
    EXPECT_EQ(read_u32(node_of(second) + NODE_NEXT_SIBLING), node_of(first));
    EXPECT_EQ(read_u32(node_of(first) + NODE_PARENT), root());
}

TEST_F(RulePassTest, AFailedCopyLeavesMinusOneAndAttachesNothing) {
    model(1);
    const uint32_t before = read_u32(root() + NODE_FIRST_CHILD);
    for (const uint32_t handle : {FAILED, 9u << 16}) {  // none, a free slot
        node_model.set(handle);
        // A stale handle is planted so that the minus one below must have been written by the
        // failing call.
        write_u32(NODE + NET_MODEL, 0x1234);
        EXPECT_EQ(attach().eax, FAILED);
        EXPECT_EQ(read_u32(NODE + NET_MODEL), FAILED);
        EXPECT_EQ(read_u32(root() + NODE_FIRST_CHILD), before);
    }
}

}  // namespace
