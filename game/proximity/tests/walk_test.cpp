// The closest-feature walk: its passes, give-up draws, dispatch through the
// image's jump tables, and the empty solid-solid routine.
#include <gtest/gtest.h>

#include <deque>

#include "game/crt/crt.h"
#include "game/proximity/tests/prox_fixture.h"

namespace {
// One recorded call: which pair routine ran, and its operands and return address as they stood on
// entry, before the spy overwrites the registers.
struct Spied {
    int routine;
    SeenCall call;
};
// The log also serves as the call counter: its size is compared with settle_on, so a test that
// walks more than once must clear it to count from 1 again.
std::vector<Spied> spied;
size_t settle_on = 1;       // the call that settles (1 the first); 0 never
uint32_t move_to = PROX_NONE;  // stored into the first feature index by an unsettled call
// Values for the coming draws, taken front first; once the queue is empty a draw gives 0.
std::deque<uint32_t> rand_results;
int rand_calls = 0;

// Nine routines serve the fifteen pairs that run one: a mixed pair such as edge and vertex shares
// its routine with the reverse order, with the operands swapped.
enum Routine { VV, VE, VF, VS, EE, EF, ES, FF, FS };

// A pair routine that records its operands, writes corner 0 of each box
// into that box's point, and settles on call settle_on.
template <int ID>
void pair_spy() {
    GuestContext& g = guest();
    // Nothing has been pushed yet, so the return address is at esp and the two stack operands are
    // at esp + 4 and esp + 8.
    spied.push_back({ID, {g.eax, g.edx, g.ebx, g.ecx, read_u32(g.esp + 4), read_u32(g.esp + 8), read_u32(g.esp)}});
    for (uint32_t k = 0; k < 12; k += 4) {
        write_u32(g.edx + k, read_u32(g.eax + BOX_PLACED + k));
        write_u32(read_u32(g.esp + 4) + k, read_u32(g.ecx + BOX_PLACED + k));
    }
    // The call is already in the log here, so the first call compares as 1, and a settle_on of 0
    // never matches.
    const bool settled = spied.size() == settle_on;
    // ebx addresses the first operand's index, which is B's feature when the walk passes B first.
    if (!settled && move_to != PROX_NONE) write_u32(g.ebx, move_to);
    g.eax = settled ? 1 : 0;
    // Junk in the registers a routine may change shows up any walk that relies on them afterwards
    // instead of reloading from its frame. esi, edi and ebp stay intact because the walk keeps box
    // B, box A and B's index address there.
    g.ebx = g.ecx = g.edx = 0xBAD;
    stand_in_return(8);
}

void rand_stand_in() {
    ++rand_calls;
    guest().eax = rand_results.empty() ? 0 : rand_results.front();
    if (!rand_results.empty()) rand_results.pop_front();
    stand_in_return(0);
}

// A routine outside the walk that a planted table entry names: it finds the
// walk's frame gone and returns to the walk's caller.
uint32_t outside_esp = 0, outside_esi = 0;
// It is reached by a jump, not a call, so the word at esp is the return address into the walk's
// caller, and the return must drop the walk's own two stack operands (8 bytes).
void sub_E0000200() {
    LiftedFrame f = lifted_enter(0xE0000200);
    outside_esp = guest().esp;
    outside_esi = guest().esi;
    guest().eax = 0x77;
    lifted_return(f, 8);
}
}  // namespace
LIFTED_FUNCTION(0xE0000200, sub_E0000200);

class ProxWalk : public ProxTest {
  protected:
    // The spy state is global and outlives a test, so it is reset here. The points start at values
    // that are no box corner, which lets a test tell an untouched point from a written one.
    void SetUp() override {
        ProxTest::SetUp();
        spied.clear();
        settle_on = 1;
        move_to = PROX_NONE;
        rand_results.clear();
        rand_calls = 0;
        put_box(BOX_A, {1.1f, 2.2f, 3.3f}, {4.1f, 5.2f, 6.3f});
        put_box(BOX_B, {-7.7f, -8.8f, -9.9f}, {-1.7f, -2.8f, -3.9f});
        put_point(POINT_A, {111.f, 112.f, 113.f});
        put_point(POINT_B, {221.f, 222.f, 223.f});
    }
    // Stores both indices anew, as an earlier walk may have changed them, runs the walk and checks
    // its calling rules: only eax, ebx, ecx and edx may change, and the two stack operands are
    // popped.
    GuestCall walk(uint32_t feature_a, uint32_t feature_b) {
        write_u32(FEATURE_A, feature_a);
        write_u32(FEATURE_B, feature_b);
        const GuestCall c{.eax = BOX_A, .edx = POINT_A, .ebx = FEATURE_A, .ecx = BOX_B, .esi = 0x51, .edi = 0x52,
                          .ebp = 0x53, .stack = {POINT_B, FEATURE_B}};
        const GuestCall r = call_lifted(0x463EC4, c);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EBX | CHANGES_ECX | CHANGES_EDX);
        EXPECT_EQ(r.esp, r.call_esp + 8);
        return r;
    }
    static constexpr uint32_t BOX_A = AREA, BOX_B = AREA + 0x200;
    static constexpr uint32_t POINT_A = POINTS, POINT_B = POINTS + 0x10, FEATURE_A = POINTS + 0x20,
                              FEATURE_B = POINTS + 0x24;
    // Solid against solid has no spy: the walk answers that pair itself and calls no routine for
    // it.
    const StandIn vv_{prox_pair_vertex_vertex, pair_spy<VV>}, ve_{prox_pair_vertex_edge, pair_spy<VE>},
        vf_{prox_pair_vertex_face, pair_spy<VF>}, vs_{prox_pair_vertex_inside, pair_spy<VS>},
        ee_{prox_pair_edge_edge, pair_spy<EE>}, ef_{prox_pair_edge_face, pair_spy<EF>},
        es_{prox_pair_edge_solid, pair_spy<ES>}, ff_{prox_pair_face_face, pair_spy<FF>},
        fs_{prox_pair_face_solid, pair_spy<FS>}, rand_{crt_rand, rand_stand_in};
};

// Settling on call 3 leaves two unsettled passes, so eax is 2. Settling on call 16, the last one
// allowed, gives 15, which keeps 16 free to mean a give-up.
TEST_F(ProxWalk, CountsTheUnsettledPassesBeforeTheSettlingOne) {
    for (const size_t settling : {1u, 3u, 16u}) {
        spied.clear();
        settle_on = settling;
        move_to = 5;  // another corner: the next pass reads it
        const GuestCall r = walk(0, 7);
        EXPECT_EQ(r.eax, settling - 1);
        EXPECT_EQ(spied.size(), settling);
        EXPECT_EQ(rand_calls, 0);
        EXPECT_EQ(read_u32(FEATURE_A), settling == 1 ? 0u : 5u);  // as the routine left it
        EXPECT_EQ(read_u32(FEATURE_B), 7u);
        EXPECT_EQ(read_u32(spied.back().call.ebx), read_u32(FEATURE_A));
    }
}

TEST_F(ProxWalk, GivesUpAfterSixteenPassesWithTwoRandomFeaturesAFirst) {
    settle_on = 0;
    // 26 * 1261 = 32786, and divided by 32767 that is 1; 32767 gives exactly 26. The unequal
    // results show that A's index is drawn first.
    rand_results = {1261, 32767};
    const GuestCall r = walk(3, 4);
    EXPECT_EQ(r.eax, 16u);
    EXPECT_EQ(spied.size(), 16u);
    EXPECT_EQ(read_u32(FEATURE_A), 1u);
    EXPECT_EQ(read_u32(FEATURE_B), 26u);
    // The points belong to the last pass.
    EXPECT_EQ(point_at(POINT_A), point_at(BOX_A + BOX_PLACED));
}

// The walk subtracts 3 from the type and compares unsigned, so type 2 wraps to a huge value and
// type 7 gives 4, both above the last index 3. Feature indices past 26 are turned away before
// their record is read. Each such pass counts as unsettled, so the walk still gives up after 16.
TEST_F(ProxWalk, RunsNoRoutineForTwoSolidsOrTypesOutsideTheTable) {
    struct Case {
        uint32_t a, b, type_of_a, type_of_b;
    };
    for (const Case c : {Case{SOLID, SOLID, 6, 6}, Case{0, 1, 2, 3}, Case{0, 1, 7, 3}, Case{0, 1, 3, 2},
                         Case{0, 1, 3, 7}, Case{27, 0, 0, 3}, Case{0xFFFFFFFF, 0, 0, 3}, Case{0, 27, 3, 0},
                         Case{1, 0xFFFFFFFF, 3, 0}}) {
        plant_feature_table();
        // Indices 27 and 0xFFFFFFFF have no record in the table, so no type is planted for them.
        if (c.a < 27) write_u32(prox_feature(c.a) + PROX_FEATURE_TYPE, c.type_of_a);
        if (c.b < 27) write_u32(prox_feature(c.b) + PROX_FEATURE_TYPE, c.type_of_b);
        spied.clear();
        // Both values lie just below a step: 26 * 1260 = 32760 gives 0, and 26 * 32766 = 851916
        // gives 25.
        rand_results = {1260, 32766};
        rand_calls = 0;
        put_point(POINT_A, {111.f, 112.f, 113.f});
        const GuestCall r = walk(c.a, c.b);
        EXPECT_EQ(r.eax, 16u) << c.a << " " << c.b;
        EXPECT_TRUE(spied.empty());
        EXPECT_EQ(rand_calls, 2);
        EXPECT_EQ(read_u32(FEATURE_A), 0u);
        EXPECT_EQ(read_u32(FEATURE_B), 25u);
        EXPECT_EQ(point_at(POINT_A), (Vec{111.f, 112.f, 113.f}));  // no point written
    }
}

TEST_F(ProxWalk, DrawsTheGiveUpIndicesFromRand) {
    // The division rounds down, so index 1 starts at 1261 and index 26 comes up for 32767 alone.
    const std::pair<uint32_t, uint32_t> table[] = {{0, 0}, {1260, 0}, {1261, 1}, {32766, 25}, {32767, 26}};
    for (const auto& [r, index] : table) {
        rand_results = {r, r};
        walk(SOLID, SOLID);
        EXPECT_EQ(read_u32(FEATURE_A), index) << r;
        EXPECT_EQ(read_u32(FEATURE_B), index) << r;
    }
}

TEST_F(ProxWalk, GiveUpDrawsFromTheThreadsSeed) {
    const StandIn real_rand(crt_rand, sub_00460842);
    const uint32_t seed_at = crt_thread_data() + THREAD_RAND_SEED;
    write_u32(seed_at, 0x12345);
    uint32_t seed = 0x12345, expected[2];
    for (uint32_t& e : expected) {
        // The generator step wraps at 32 bits, and the draw is bits 16 to 30 of the new seed.
        // After two steps the local seed must equal the one left in the thread's data.
        seed = seed * 1103515245u + 12345u;
        e = (26 * ((seed >> 16) & 0x7FFF)) / 32767;
    }
    walk(SOLID, SOLID);
    EXPECT_EQ(read_u32(FEATURE_A), expected[0]);
    EXPECT_EQ(read_u32(FEATURE_B), expected[1]);
    EXPECT_EQ(read_u32(seed_at), seed);
}

// The order does not follow from the types alone: vertex against vertex passes A first, while edge
// against edge and face against face pass B first. The return address tells apart cases that share
// a routine.
TEST_F(ProxWalk, DispatchesEachTypePairWithItsOperandOrderAndReturnAddress) {
    struct Case {
        uint32_t a, b;  // features
        int routine;
        bool a_first;
        uint32_t return_va;
    };
    const uint32_t V = 2, E = edge_feature(1, 0), F = face_feature(2, 1);
    const Case cases[] = {
        {V, V, VV, true, 0x463F2B},  {V, E, VE, true, 0x463F9D},  {V, F, VF, true, 0x463FB6},
        {V, SOLID, VS, true, 0x463FD2}, {E, V, VE, false, 0x46400D}, {E, E, EE, false, 0x46402B},
        {E, F, EF, true, 0x464047},  {E, SOLID, ES, true, 0x464063}, {F, V, VF, false, 0x46409E},
        {F, E, EF, false, 0x4640BC}, {F, F, FF, false, 0x4640DA},  {F, SOLID, FS, true, 0x4640F6},
        {SOLID, V, VS, false, 0x464131}, {SOLID, E, ES, false, 0x46414F}, {SOLID, F, FS, false, 0x46416D},
    };
    for (const Case& c : cases) {
        spied.clear();
        const GuestCall r = walk(c.a, c.b);
        ASSERT_EQ(spied.size(), 1u) << c.a << " " << c.b;
        EXPECT_EQ(r.eax, 0u);
        const Spied& s = spied[0];
        EXPECT_EQ(s.routine, c.routine) << c.a << " " << c.b;
        EXPECT_EQ(s.call.return_va, c.return_va);
        // With B first, B's box, point and index address go in eax, edx and ebx, and A's go in ecx
        // and on the stack.
        const SeenCall want = c.a_first ? SeenCall{BOX_A, POINT_A, FEATURE_A, BOX_B, POINT_B, FEATURE_B, c.return_va}
                                        : SeenCall{BOX_B, POINT_B, FEATURE_B, BOX_A, POINT_A, FEATURE_A, c.return_va};
        EXPECT_EQ(s.call.eax, want.eax);
        EXPECT_EQ(s.call.edx, want.edx);
        EXPECT_EQ(s.call.ebx, want.ebx);
        EXPECT_EQ(s.call.ecx, want.ecx);
        EXPECT_EQ(s.call.stack1, want.stack1);
        EXPECT_EQ(s.call.stack2, want.stack2);
        // Each point got its own box's corner.
        EXPECT_EQ(point_at(POINT_A), point_at(BOX_A + BOX_PLACED));
        EXPECT_EQ(point_at(POINT_B), point_at(BOX_B + BOX_PLACED));
    }
}

TEST_F(ProxWalk, FollowsThePlantedJumpTables) {
    // The vertex entry of the first table leads to the edge row: (vertex,
    // vertex) then runs the edge row's vertex case.
    write_u32(0x463E74, 0x463FD7);
    // Both features are vertices, so only the planted entry can lead to the edge row. B's type
    // then picks that row's vertex case, which is the vertex-edge routine with B first.
    walk(1, 2);
    ASSERT_EQ(spied.size(), 1u);
    EXPECT_EQ(spied[0].routine, VE);
    EXPECT_EQ(spied[0].call.return_va, 0x46400Du);
    // A case entry in the first table runs that case at once.
    plant_walk_tables();
    // The walk checks a label for a case before it checks for a row, so B's type is not read here.
    write_u32(0x463E74, 0x4640C1);
    spied.clear();
    walk(1, 2);
    ASSERT_EQ(spied.size(), 1u);
    EXPECT_EQ(spied[0].routine, FF);
    // The solid row's solid entry named from a row table: no routine.
    plant_walk_tables();
    // That label leaves eax at 0 without a call, so all 16 passes stay unsettled and the walk
    // gives up.
    write_u32(0x463E84, 0x464172);
    spied.clear();
    settle_on = 0;
    EXPECT_EQ(walk(1, 2).eax, 16u);
    EXPECT_TRUE(spied.empty());
}

// For a label that is neither a case nor a row, the walk frees its frame and restores the saved
// registers before it jumps, so the target sees the stack and esi as the walk's caller left them.
TEST_F(ProxWalk, LeavesThroughATargetOutsideTheWalk) {
    write_u32(0x463E84, 0xE0000200);  // the vertex row's vertex entry
    const GuestCall r = walk(1, 2);
    EXPECT_EQ(r.eax, 0x77u);
    EXPECT_EQ(outside_esp, r.call_esp - 4);  // the walk's frame and saves gone
    EXPECT_EQ(outside_esi, 0x51u);
    EXPECT_TRUE(spied.empty());
}

// Calls the walk directly because walk() would also check esp and the full set of kept registers.
// esi and ebp hold the caller's values since they are popped before the jump is tried.
TEST_F(ProxWalk, ReportsAnUnresolvedTarget) {
    write_u32(0x463E84, 0xE0000300);
    write_u32(FEATURE_A, 1);
    write_u32(FEATURE_B, 2);
    const GuestCall c{.eax = BOX_A, .edx = POINT_A, .ebx = FEATURE_A, .ecx = BOX_B, .esi = 0x51, .edi = 0x52,
                      .ebp = 0x53, .stack = {POINT_B, FEATURE_B}};
    capture_stderr_begin();
    const GuestCall r = call_lifted(0x463EC4, c);
    const std::string err = capture_stderr_end();
    EXPECT_NE(err.find("ITAIL: unresolved VA 0xE0000300 from 0x00463EC4"), std::string::npos) << err;
    EXPECT_TRUE(spied.empty());
    EXPECT_EQ(r.esi, 0x51u);
    EXPECT_EQ(r.ebp, 0x53u);
}

TEST_F(ProxWalk, SolidSolidRoutineAnswersZeroAndWritesNothing) {
    write_u32(FEATURE_A, SOLID);
    // Called directly, since the walk never calls this routine. eax goes in as 5 so that a 0
    // coming back must have been set by the routine.
    const GuestCall r = call_lifted(0x463E6C, {.eax = 5, .edx = POINT_A, .ebx = FEATURE_A, .ecx = BOX_B,
                                               .stack = {POINT_B, FEATURE_B}});
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.esp, r.call_esp + 8);
    EXPECT_EQ(r.flags & 0x40u, 0x40u);  // ZF of xor eax, eax
    EXPECT_EQ(read_u32(FEATURE_A), SOLID);
    EXPECT_EQ(point_at(POINT_A), (Vec{111.f, 112.f, 113.f}));
}
