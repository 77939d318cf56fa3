// The pair queries: positions with the cursor, the walk's operands, the
// coordinate conversion and the two no-answer paths.
#include <gtest/gtest.h>

#include <cmath>

#include "game/proximity/tests/prox_fixture.h"
#include "tests/differential.h"

namespace {
// The walk stand-in: records its operands and the features it found, and
// writes the planted points (nothing when write_points is false).
std::vector<SeenCall> walks;
std::vector<std::pair<uint32_t, uint32_t>> walk_features;
// Fractions of both signs, a value that truncates to zero and one large whole number, so that
// rounding the wrong way shows.
Vec walk_a{2.75f, -2.75f, -0.5f}, walk_b{3.3f, -7.9f, 1e9f};
bool write_points = true;
void walk_stand_in() {
    GuestContext& g = guest();
    walks.push_back({g.eax, g.edx, g.ebx, g.ecx, read_u32(g.esp + 4), read_u32(g.esp + 8), read_u32(g.esp)});
    // ebx and the second stack word are addresses of feature cells; they must be read before the
    // writes of 4 and 9 below.
    walk_features.push_back({read_u32(g.ebx), read_u32(read_u32(g.esp + 8))});
    if (write_points)
        for (uint32_t k = 0; k < 3; ++k) {
            write_f32(g.edx + 4 * k, walk_a[k]);
            write_f32(read_u32(g.esp + 4) + 4 * k, walk_b[k]);
        }
    // The 4 and 9 show whose cells the caller passed: they turn up in the pair's node after a
    // position query, but not after a closest-points query.
    write_u32(g.ebx, 4);
    write_u32(read_u32(g.esp + 8), 9);
    // The tests expect 0 from both queries, so a walk answer of 3 that was passed through would be
    // noticed.
    g.eax = 3;
    stand_in_return(8);
}
// Ten words in the order the queries deliver them: each side takes 4 + 4 + 12 = 20 bytes, so the
// second handle is at OUT + 20.
constexpr uint32_t OUT = 0x7F8000;  // handle 1, part 1, point 1, handle 2, part 2, point 2
constexpr uint32_t H1 = OUT, P1 = OUT + 4, PT1 = OUT + 8, H2 = OUT + 20, P2 = OUT + 24, PT2 = OUT + 28;
}  // namespace

// Six registered objects in a pool of eight. Object k has handle 0x10000 + k and part k, so a
// delivered handle or part tells which index of the pair it came from. The boxes overlap, yet the
// pair list stays empty until a test calls list.
class ProxQueries : public ProxTest {
  protected:
    void SetUp() override {
        ProxTest::SetUp();
        walks.clear();
        walk_features.clear();
        // Tests change these globals, so the defaults are put back each time.
        walk_a = {2.75f, -2.75f, -0.5f};
        walk_b = {3.3f, -7.9f, 1e9f};
        write_points = true;
        pool(8);
        for (uint32_t k = 0; k < 6; ++k) add(0x10000 + k, k, {0.1f * k, 0.1f, 0.1f}, {1.1f, 1.1f, 1.1f});
        clear_out();
    }
    static void clear_out() {
        // The pattern marks words that a query has not written.
        for (uint32_t i = 0; i < 40; i += 4) write_u32(OUT + i, 0xCCCCCCCC);
    }
    // Lists the pairs, the last given first in the list.
    void list(const std::vector<std::pair<uint32_t, uint32_t>>& ps) {
        // Each new pair goes to the head of the list, which is why the last one given has position
        // 0.
        for (const auto& [i, j] : ps) call(0x46483C, i, j);
    }
    // Runs the position query and checks its calling convention each time: three stack words
    // popped by the callee, edx equal to eax, and the other registers kept.
    GuestCall next(int32_t position) {
        const GuestCall c{.eax = H1, .edx = P1, .ebx = PT1, .ecx = H2, .esi = 0x55, .edi = 0x66, .ebp = 0x77,
                          .stack = {P2, PT2, static_cast<uint32_t>(position)}};
        const GuestCall r = call_lifted(0x465274, c);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EBX | CHANGES_ECX | CHANGES_EDX);
        EXPECT_EQ(r.esp, r.call_esp + 12);
        EXPECT_EQ(r.edx, r.eax);
        return r;
    }
    // Takes the two keys by value, so only the points come back through memory. With two stack
    // words the callee pops 8 bytes.
    GuestCall closest(uint32_t h1, uint32_t p1, uint32_t h2, uint32_t p2) {
        const GuestCall c{.eax = h1, .edx = p1, .ebx = PT1, .ecx = h2, .esi = 0x55, .edi = 0x66, .ebp = 0x77,
                          .stack = {p2, PT2}};
        const GuestCall r = call_lifted(0x465414, c);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EBX | CHANGES_ECX | CHANGES_EDX);
        EXPECT_EQ(r.esp, r.call_esp + 8);
        return r;
    }
    // The handle of the pair delivered into the first slot.
    static uint32_t first_handle() { return read_u32(H1); }
    // Walks the list by hand to check the cursor; the position must be below the length of the
    // list, since there is no test for its end.
    static uint32_t node_at(uint32_t position) {
        uint32_t n = prox_pair_list.get();
        while (position--) n = read_u32(n + PROX_NODE_NEXT);
        return n;
    }
    // In place for the whole test, so the queries are tested apart from the real walk.
    const StandIn walk_{prox_closest_features, walk_stand_in};
};

TEST_F(ProxQueries, HandsOutThePairsNewestFirstThenMinusOne) {
    list({{1, 0}, {3, 2}, {5, 4}});  // N1, N2, N3
    const uint32_t expected[3][2] = {{5, 4}, {3, 2}, {1, 0}};
    for (int32_t p = 0; p < 3; ++p) {
        clear_out();
        EXPECT_EQ(next(p).eax, 0u);
        EXPECT_EQ(read_u32(H1), 0x10000 + expected[p][0]);
        EXPECT_EQ(read_i32(P1), static_cast<int32_t>(expected[p][0]));
        EXPECT_EQ(read_u32(H2), 0x10000 + expected[p][1]);
        EXPECT_EQ(read_i32(P2), static_cast<int32_t>(expected[p][1]));
        // A step holds its node, the last one too.
        EXPECT_EQ(prox_pair_cursor_index.get(), static_cast<uint32_t>(p));
        EXPECT_EQ(prox_pair_cursor.get(), node_at(p));
    }
    clear_out();
    // Past the last pair the query answers PROX_NONE, leaves the output alone and empties the
    // cursor.
    EXPECT_EQ(next(3).eax, PROX_NONE);
    EXPECT_EQ(read_u32(H1), 0xCCCCCCCCu);
    EXPECT_EQ(prox_pair_cursor.get(), 0u);
    EXPECT_EQ(prox_pair_cursor_index.get(), PROX_CURSOR_EMPTY_INDEX);
}

TEST_F(ProxQueries, RunsTheWalkOnTheNodesCachedFeatures) {
    list({{3, 1}});
    const uint32_t node = prox_pair_list.get();
    // Two different nonzero numbers, so that swapped or reset features cannot pass.
    write_u32(node + PROX_NODE_FEATURE_A, 7);
    write_u32(node + PROX_NODE_FEATURE_B, 12);
    EXPECT_EQ(next(0).eax, 0u);
    ASSERT_EQ(walks.size(), 1u);
    const uint32_t o = prox_objects.get();
    EXPECT_EQ(walks[0].eax, read_u32(o + 3 * PROX_OBJECT_SIZE + PROX_OBJ_SHAPE));
    EXPECT_EQ(walks[0].ecx, read_u32(o + 1 * PROX_OBJECT_SIZE + PROX_OBJ_SHAPE));
    // The walk gets the addresses of the node's own feature cells, so what it finds becomes the
    // start of the next query on this pair.
    EXPECT_EQ(walks[0].ebx, node + PROX_NODE_FEATURE_A);
    EXPECT_EQ(walks[0].stack2, node + PROX_NODE_FEATURE_B);
    // The return address tells which call site reached the walk.
    EXPECT_EQ(walks[0].return_va, 0x465368u);
    EXPECT_EQ(walk_features[0], (std::pair<uint32_t, uint32_t>{7, 12}));
    EXPECT_EQ(read_u32(node + PROX_NODE_FEATURE_A), 4u);  // the walk's features stay
    EXPECT_EQ(read_u32(node + PROX_NODE_FEATURE_B), 9u);
    // One pair: the scan emptied the cursor, so position 1 scans off the end.
    EXPECT_EQ(prox_pair_cursor.get(), 0u);
    EXPECT_EQ(next(1).eax, PROX_NONE);
}

TEST_F(ProxQueries, ScansToAnyPositionAndStepsToTheNext) {
    // From the head the list reads 5, 4, 3, 2, 1 paired with 0, so position 2 is object 3 and
    // position 3 is object 2.
    list({{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}});
    EXPECT_EQ(next(2).eax, 0u);
    EXPECT_EQ(first_handle(), 0x10003u);
    EXPECT_EQ(prox_pair_cursor.get(), node_at(2));
    EXPECT_EQ(next(3).eax, 0u);
    EXPECT_EQ(first_handle(), 0x10002u);
    EXPECT_EQ(prox_pair_cursor.get(), node_at(3));
    // The same position again scans and gives the same pair.
    EXPECT_EQ(next(3).eax, 0u);
    EXPECT_EQ(first_handle(), 0x10002u);
    // A negative position takes the head; its successor steps.
    EXPECT_EQ(next(-1).eax, 0u);
    EXPECT_EQ(first_handle(), 0x10005u);
    // The index is stored as requested, not as the 0 it was served from.
    EXPECT_EQ(prox_pair_cursor_index.get(), 0xFFFFFFFFu);
    EXPECT_EQ(next(0).eax, 0u);
    // Position 0 follows -1, so the query steps from the head to the second pair. A scan would
    // have given object 5 again.
    EXPECT_EQ(first_handle(), 0x10004u);
}

TEST_F(ProxQueries, AFreedNodeEmptiesTheCursorAndTheNextRequestScans) {
    list({{1, 0}, {3, 2}, {5, 4}});
    EXPECT_EQ(next(0).eax, 0u);  // holds (5, 4)
    // Takes the pair the cursor holds off the list, leaving (3, 2) and (1, 0).
    call(0x464890, 5, 4);
    EXPECT_EQ(prox_pair_cursor.get(), 0u);
    EXPECT_EQ(prox_pair_cursor_index.get(), PROX_CURSOR_EMPTY_INDEX);
    EXPECT_EQ(next(1).eax, 0u);  // a scan of the list as it is now
    // Position 1 is now (1, 0). Being the last node reached by a scan, it leaves the cursor empty,
    // so the next request scans too.
    EXPECT_EQ(first_handle(), 0x10001u);
    // prox_remove_object frees the held node the same way.
    EXPECT_EQ(next(0).eax, 0u);
    EXPECT_EQ(prox_pair_cursor.get(), node_at(0));
    // Removing object 3 frees its pair (3, 2), which the cursor holds.
    call(0x464540, 0x10003, 3);
    EXPECT_EQ(prox_pair_cursor.get(), 0u);
    // The Empty cursor's index + 1 would step from address 0: it scans.
    EXPECT_EQ(next(static_cast<int32_t>(0x80000002u)).eax, 0u);
    // As an int32 the position is negative, so the scan takes the head, and (1, 0) is the one pair
    // left.
    EXPECT_EQ(first_handle(), 0x10001u);
}

TEST_F(ProxQueries, DeliversPartWordsSignExtended) {
    list({{1, 0}});
    const uint32_t o = prox_objects.get();
    // The part is changed after the pair was listed, which shows that the query reads it from the
    // object at delivery. 0xFFFF has to arrive as -1, while 0x7FFF stays positive.
    write_u16(o + 1 * PROX_OBJECT_SIZE + PROX_OBJ_PART, 0xFFFF);
    write_u16(o + PROX_OBJ_PART, 0x7FFF);
    next(0);
    EXPECT_EQ(read_i32(P1), -1);
    EXPECT_EQ(read_i32(P2), 32767);
}

TEST_F(ProxQueries, ConvertsEachCoordinateTowardZero) {
    list({{1, 0}});
    next(0);
    // Rounding to nearest would give 3 and -3 for the first two and -8 for -7.9.
    const int32_t a[3] = {2, -2, 0}, b[3] = {3, -7, 1000000000};
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(read_i32(PT1 + 4 * k), a[k]);
        EXPECT_EQ(read_i32(PT2 + 4 * k), b[k]);
    }
    clear_out();
    // Objects 1 and 3 have no pair in the list; the closest-points query needs only that both keys
    // are registered.
    EXPECT_EQ(closest(0x10001, 1, 0x10003, 3).eax, 0u);
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(read_i32(PT1 + 4 * k), a[k]);
        EXPECT_EQ(read_i32(PT2 + 4 * k), b[k]);
    }
}

TEST_F(ProxQueries, WarnsForACoordinateOutsideTheInt32Range) {
    list({{1, 0}});
    // The first value is 2^31, one past the largest int32. The second is INT32_MIN itself and
    // converts exactly.
    walk_a = {2147483648.0f, -2147483648.0f, 0.3f};
    capture_stderr_begin();
    next(0);
    const std::string err = capture_stderr_end();
    EXPECT_EQ(read_u32(PT1), 0x80000000u);
    EXPECT_EQ(read_i32(PT1 + 4), INT32_MIN);
    // Both coordinates end as the same bits, 0x80000000, so only the text tells them apart: one
    // line, for the value out of range.
    EXPECT_EQ(err, "[fpu] fistp m32 of 2.14748e+09 at 0x00465373: integer indefinite\n");
}

TEST_F(ProxQueries, ClosestPointsStartsFromFeaturesZeroAndKeepsNoCache) {
    list({{3, 1}});
    const uint32_t node = prox_pair_list.get();
    EXPECT_EQ(closest(0x10003, 3, 0x10001, 1).eax, 0u);
    ASSERT_EQ(walks.size(), 1u);
    // The query starts the walk from features 0 and 0, whatever pair of objects it is given.
    EXPECT_EQ(walk_features[0], (std::pair<uint32_t, uint32_t>{0, 0}));
    EXPECT_EQ(walks[0].return_va, 0x46547Au);
    const uint32_t o = prox_objects.get();
    EXPECT_EQ(walks[0].eax, read_u32(o + 3 * PROX_OBJECT_SIZE + PROX_OBJ_SHAPE));
    EXPECT_EQ(walks[0].ecx, read_u32(o + 1 * PROX_OBJECT_SIZE + PROX_OBJ_SHAPE));
    EXPECT_EQ(read_u32(node + PROX_NODE_FEATURE_A), 0u);
    EXPECT_EQ(read_u32(node + PROX_NODE_FEATURE_B), 0u);
}

TEST_F(ProxQueries, UnregisteredKeysWriteNothing) {
    EXPECT_EQ(closest(0x10009, 0, 0x10001, 1).eax, PROX_NONE);
    // The handle is registered but with part 1, not 2: both halves of a key have to match, and the
    // second key is checked as well as the first.
    EXPECT_EQ(closest(0x10001, 1, 0x10001, 2).eax, PROX_NONE);
    EXPECT_TRUE(walks.empty());
    for (uint32_t i = 0; i < 40; i += 4) EXPECT_EQ(read_u32(OUT + i), 0xCCCCCCCCu);
    EXPECT_EQ(next(0).eax, PROX_NONE);  // an empty list
    EXPECT_EQ(read_u32(OUT), 0xCCCCCCCCu);
}

TEST_F(ProxQueries, AWalkThatWritesNoPointGivesZeros) {
    write_points = false;
    list({{1, 0}});
    next(0);
    EXPECT_EQ(closest(0x10001, 1, 0x10002, 2).eax, 0u);
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(read_i32(PT1 + 4 * k), 0);
        EXPECT_EQ(read_i32(PT2 + 4 * k), 0);
    }
}

TEST_F(ProxQueries, TheRealWalkFromTwoSolidsGivesZeros) {
    // Installed over the fixture's walk_ for this test only; being a local, it is undone before
    // walk_ is.
    const StandIn real_walk(prox_closest_features, sub_00463EC4);
    list({{1, 0}});
    write_u32(prox_pair_list.get() + PROX_NODE_FEATURE_A, SOLID);
    write_u32(prox_pair_list.get() + PROX_NODE_FEATURE_B, SOLID);
    EXPECT_EQ(next(0).eax, 0u);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(read_i32(PT1 + 4 * k), 0);
    // The walk may move to another feature, but it has to leave a number that exists in the
    // planted table.
    EXPECT_LE(read_u32(prox_pair_list.get() + PROX_NODE_FEATURE_A), 26u);
}

// The conversion against trunc and the x87 store, over floats near the
// integer steps and the int32 range.
TEST_F(ProxQueries, ConversionMatchesTruncation) {
    // With a single pair, each scan ends on the last node and empties the cursor, so next(0) can
    // be repeated for as many inputs as needed.
    list({{1, 0}});
    struct In {
        float v[6];
    };
    // The fixed inputs sit where conversions tend to slip: 0.99999994 is the largest float below
    // 1, and 2147483520 is 2^31 - 128, the largest float below 2^31.
    const Differential<In> d{
        .edges = {In{{2.75f, -2.75f, -0.5f, -0.f, 0.99999994f, -2147483520.f}},
                  In{{1.5f, -1.5f, 16777215.f, 8388608.5f, -1e-45f, 2147483520.f}}},
        .random =
            [](Seeded& s) {
                In k;
                // About half of the values span up to 3e9 either way, which goes beyond int32; the
                // rest are divided by 1e8 and fall within 30 of zero, where the fraction matters.
                for (float& v : k.v) v = s.f32_in(-3e9f, 3e9f) / (s.next() % 2 ? 1.f : 1e8f);
                return k;
            },
        .plant = [](const In& k) {
            walk_a = {k.v[0], k.v[1], k.v[2]};
            walk_b = {k.v[3], k.v[4], k.v[5]};
        },
        .lifted =
            [&](const In&) {
                next(0);
                ResultBits b;
                // Same order as v: the first point's three coordinates, then the second's.
                for (uint32_t i = 0; i < 3; ++i) b.i32(read_i32(PT1 + 4 * i));
                for (uint32_t i = 0; i < 3; ++i) b.i32(read_i32(PT2 + 4 * i));
                return b;
            },
        .reference =
            [](const In& k) {
                ResultBits b;
                for (const float v : k.v) b.i32(chop_i32(v));
                return b;
            },
        .random_count = 2000,
    };
    // Inputs beyond int32 make the conversion print warnings; they are captured here and dropped.
    capture_stderr_begin();
    EXPECT_DIFFERENTIAL(d);
    // A check of the inputs themselves: a reference that rounds to nearest must disagree
    // somewhere, as it does for 2.75, or the match above would prove little about truncation.
    EXPECT_NE(differing<In>(d,
                        [](const In& k) {
                            ResultBits b;
                            for (const float v : k.v) b.i32(round_i32(v));
                            return b;
                        }),
              0);
    capture_stderr_end();
}
