// The sweep over the three axes: overlap bits, listing and dropping pairs,
// tie rules and the guard for boxes outside their invariant.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/crt/crt.h"
#include "game/proximity/tests/prox_fixture.h"
#include "tests/differential.h"

namespace {
// Boxes are registered with add, shifted in place with move, and swept by update, which calls the
// guest routine at 0x4649E8. Tests then read the pair's status byte, the list of pairs and the
// sorted axis arrays. An axis entry is an object index, with 0x8000 added when it marks the box's
// minimum. In a status byte the values 1, 2 and 4 stand for overlap on x, y and z, 8 for a listed
// pair and 0x10 for a pair switched off. Order carries over from one update to the next, so the
// sequence of moves and updates matters.
int node_mallocs = 0, node_frees = 0;
void malloc_count() {
    // Only requests of the node's size count here, whereas free_count counts every release. Both
    // pass the call on, so the heap works as usual.
    if (guest().eax == PROX_NODE_SIZE) ++node_mallocs;
    sub_004602D5();
}
void free_count() {
    ++node_frees;
    sub_00460589();
}
}  // namespace

class ProxSweep : public ProxTest {
  protected:
    void SetUp() override {
        ProxTest::SetUp();
        // The counters are file-wide and outlive a test, so they are cleared for each one.
        node_mallocs = node_frees = 0;
        pool(8);
    }
    // The registers hold distinct values so that any change to one besides eax is noticed. The
    // returned eax must equal the stored pair count.
    GuestCall update() {
        const GuestCall c{.eax = 1, .edx = 0x22, .ebx = 0x33, .ecx = 0x44, .esi = 0x55, .edi = 0x66, .ebp = 0x77};
        const GuestCall r = call_lifted(0x4649E8, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.eax, prox_pair_count.get());
        return r;
    }
    // Moves the registered box of (handle, 0).
    static void move(uint32_t index, Vec lo, Vec hi) {
        // Rewrites the box the object already points to, without telling the sweep. The change
        // takes effect at the next update.
        put_box(read_u32(prox_objects.get() + PROX_OBJECT_SIZE * index + PROX_OBJ_SHAPE), lo, hi);
    }
    const StandIn malloc_{crt_malloc, malloc_count}, free_{crt_free, free_count};
};

TEST_F(ProxSweep, TouchingBoxesOverlapAndAreListed) {
    add(0x10001, 0, {-1.3f, 0.1f, 0.2f}, {0.7f, 1.1f, 1.2f});
    add(0x10002, 0, {0.7f, 0.3f, 0.4f}, {2.9f, 1.3f, 1.4f});  // touches on x
    EXPECT_EQ(update().eax, 1u);
    // 1 + 2 + 4 for the three axes plus 8 for listed. Sharing the single coordinate 0.7 is enough
    // to overlap on x.
    EXPECT_EQ(status(1, 0), 0x0Fu);
    EXPECT_EQ(pairs(), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}}));
    // Apart on x: the node goes.
    move(1, {0.8f, 0.3f, 0.4f}, {2.9f, 1.3f, 1.4f});
    EXPECT_EQ(update().eax, 0u);
    EXPECT_EQ(status(1, 0), 0x06u);
    EXPECT_TRUE(pairs().empty());
    EXPECT_EQ(node_frees, 1);
}

// Each pass reads its own axis: boxes apart on y alone, or on z alone,
// make no pair.
TEST_F(ProxSweep, APairApartOnOneAxisIsNotListed) {
    add(0x10001, 0, {-1.3f, 0.1f, 0.2f}, {0.7f, 1.1f, 1.2f});
    add(0x10002, 0, {0.3f, 1.3f, 0.4f}, {2.9f, 2.3f, 1.4f});  // apart on y
    EXPECT_EQ(update().eax, 0u);
    // x and z overlap, 1 + 4, while y is apart because 1.3 lies above 1.1.
    EXPECT_EQ(status(1, 0), 0x05u);
    EXPECT_TRUE(pairs().empty());
    move(1, {0.3f, 0.3f, 1.3f}, {2.9f, 1.3f, 2.7f});  // overlapping y, apart on z
    EXPECT_EQ(update().eax, 0u);
    EXPECT_EQ(status(1, 0), 0x03u);
    EXPECT_TRUE(pairs().empty());
    move(1, {0.3f, 0.3f, 0.4f}, {2.9f, 1.3f, 1.4f});
    EXPECT_EQ(update().eax, 1u);
    EXPECT_EQ(status(1, 0), 0x0Fu);
    EXPECT_EQ(pairs(), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}}));
}

TEST_F(ProxSweep, ASwitchedOffPairIsNeverListed) {
    add(0x10001, 0, {-1.3f, 0.1f, 0.2f}, {0.7f, 1.1f, 1.2f});
    add(0x10002, 0, {0.3f, 0.3f, 0.4f}, {2.9f, 1.3f, 1.4f});
    EXPECT_EQ(call(0x46496C, 0x10001, 0, 0x10002, 0), 0u);
    update();
    // All three overlap values are present, 7, plus 0x10 for the switch, but not the 8 of a listed
    // pair.
    EXPECT_EQ(status(1, 0), 0x17u);
    EXPECT_EQ(node_mallocs, 0);
    move(1, {0.8f, 0.3f, 0.4f}, {2.9f, 1.3f, 1.4f});
    update();
    // Overlap is still tracked for a switched-off pair: leaving on x takes 1 away and keeps 0x10.
    EXPECT_EQ(status(1, 0), 0x16u);
}

TEST_F(ProxSweep, AJumpAcrossListsAndDropsWithinOnePass) {
    add(0x10001, 0, {-1.3f, 0.1f, 0.2f}, {0.7f, 1.1f, 1.2f});
    add(0x10002, 0, {1.9f, 0.3f, 0.4f}, {2.9f, 1.3f, 1.4f});
    update();
    EXPECT_EQ(status(1, 0), 0x06u);
    // Box 1 jumps from the right of box 0 to its left, while y and z overlap throughout. Its
    // minimum passes box 0's maximum first, which completes and lists the pair; then its maximum
    // passes box 0's minimum, which drops it again. Hence one allocation and one release, though
    // the byte ends as it began.
    move(1, {-4.1f, 0.3f, 0.4f}, {-3.3f, 1.3f, 1.4f});
    EXPECT_EQ(update().eax, 0u);
    EXPECT_EQ(status(1, 0), 0x06u);
    EXPECT_EQ(node_mallocs, 1);
    EXPECT_EQ(node_frees, 1);
    EXPECT_EQ(axis(prox_axis_x), (std::vector<uint16_t>{0x8001, 1, 0x8000, 0}));
}

TEST_F(ProxSweep, EqualKeysOfOneKindSwapAtEveryCall) {
    add(0x10001, 0, {0.3f, 0.1f, 0.2f}, {0.7f, 1.1f, 1.2f});
    add(0x10002, 0, {0.3f, 0.3f, 0.4f}, {2.9f, 1.3f, 1.4f});
    update();
    // Both minima are 0.3, and an entry moves past an equal one of its kind, so the two trade
    // places at each update. No minimum passes a maximum in such a swap, so the status byte stays
    // the same.
    EXPECT_EQ(axis(prox_axis_x), (std::vector<uint16_t>{0x8001, 0x8000, 0, 1}));
    const uint8_t byte = status(1, 0);
    update();
    EXPECT_EQ(axis(prox_axis_x), (std::vector<uint16_t>{0x8000, 0x8001, 0, 1}));
    update();
    EXPECT_EQ(axis(prox_axis_x), (std::vector<uint16_t>{0x8001, 0x8000, 0, 1}));
    EXPECT_EQ(status(1, 0), byte);
    EXPECT_EQ(byte, 0x0Fu);
}

TEST_F(ProxSweep, ANewObjectOverlappingTwoIsListedWithBothInTheZPass) {
    add(0x10001, 0, {-1.3f, 0.1f, 0.2f}, {0.7f, 1.1f, 1.2f});
    add(0x10002, 0, {5.3f, 0.1f, 0.2f}, {6.7f, 1.1f, 1.2f});
    update();
    EXPECT_EQ(prox_pair_count.get(), 0u);
    // Spans the gap on x from 0.3 to 5.9 and so reaches both boxes, which remain apart from each
    // other. The z pass runs last and is the one that completes both pairs.
    add(0x10003, 0, {0.3f, 0.5f, 0.6f}, {5.9f, 0.9f, 0.7f});
    EXPECT_EQ(update().eax, 2u);
    EXPECT_EQ(status(2, 0), 0x0Fu);
    EXPECT_EQ(status(2, 1), 0x0Fu);
    EXPECT_EQ(status(1, 0), 0x06u);
    // z: the new begin entry passes 1's end, then 0's: the later node first.
    EXPECT_EQ(pairs(), (std::vector<std::pair<uint32_t, uint32_t>>{{2, 0}, {2, 1}}));
}

TEST_F(ProxSweep, IdenticalAndZeroExtentBoxesOverlap) {
    add(0x10001, 0, {-1.3f, 0.1f, 0.2f}, {0.7f, 1.1f, 1.2f});
    add(0x10002, 0, {-1.3f, 0.1f, 0.2f}, {0.7f, 1.1f, 1.2f});
    add(0x10003, 0, {0.1f, 0.3f, 0.3f}, {0.1f, 0.3f, 0.3f});
    EXPECT_EQ(update().eax, 3u);
    EXPECT_EQ(status(1, 0), 0x0Fu);
    EXPECT_EQ(status(2, 0), 0x0Fu);
    const auto x = axis(prox_axis_x);
    // Even with equal keys, the zero-extent box's minimum must stand before its own maximum.
    EXPECT_LT(std::find(x.begin(), x.end(), 0x8002) - x.begin(), std::find(x.begin(), x.end(), 2) - x.begin());
}

TEST_F(ProxSweep, AnEmptyPoolRunsThreeEmptyPasses) {
    // With no objects nothing is added or dropped, so the planted count comes back unchanged.
    prox_pair_count.set(5);
    EXPECT_EQ(update().eax, 5u);
}

TEST_F(ProxSweep, BoxesOutsideTheInvariantStayInsideTheArray) {
    add(0x10001, 0, {-1.3f, 0.1f, 0.2f}, {0.7f, 1.1f, 1.2f});
    add(0x10002, 0, {0.3f, 0.3f, 0.4f}, {2.9f, 1.3f, 1.4f});
    add(0x10003, 0, {0.5f, 0.3f, 0.4f}, {1.9f, 1.3f, 1.4f});
    update();
    move(1, {2.9f, 0.3f, 0.4f}, {-5.3f, 1.3f, 1.4f});  // minimum above maximum
    move(2, {nan_f32(), 0.3f, 0.4f}, {nan_f32(), 1.3f, 1.4f});
    // Repeated updates give entries with inverted or NaN keys several chances to drift.
    for (int k = 0; k < 3; ++k) update();
    auto x = axis(prox_axis_x);
    // Sorting away the order leaves a check that no entry was lost, duplicated or overwritten.
    std::sort(x.begin(), x.end());
    EXPECT_EQ(x, (std::vector<uint16_t>{0, 1, 2, 0x8000, 0x8001, 0x8002}));
    for (const auto g : {prox_axis_x, prox_axis_y, prox_axis_z}) {
        const auto a = axis(g);
        for (uint16_t k = 0; k < 3; ++k)
            EXPECT_LT(std::find(a.begin(), a.end(), 0x8000 | k) - a.begin(), std::find(a.begin(), a.end(), k) - a.begin());
    }
    // Every listed pair names two objects and its byte says so.
    for (const auto& [i, j] : pairs()) {
        EXPECT_GT(i, j);
        EXPECT_EQ(status(i, j) & PROX_PAIR_LISTED, PROX_PAIR_LISTED);
    }
}

// The keys' order against a sort of the same floats: every comparison is
// the exact one of two floats, and at equal keys a begin entry ends below
// an end entry.
TEST_F(ProxSweep, SortsByExactFloatComparison) {
    struct In {
        float lo[4], hi[4];
    };
    const auto order = [](const In& k) {
        ResultBits b;
        for (uint32_t i = 0; i < 8; ++i) {
            const uint16_t e = read_u16(prox_axis_x.get() + 2 * i);
            b.u32(e);
        }
        return b;
    };
    const Differential<In> d{
        .edges = {In{{0.1f, 0.1f, 0.3f, 0.3f}, {0.3f, 0.3f, 0.5f, 0.5f}},
                  In{{1e-45f, 0.f, -0.f, 1e-45f}, {1e-45f, 1e-45f, 0.f, 2e-45f}}},
        .random =
            [](Seeded& s) {
                In k;
                for (uint32_t i = 0; i < 4; ++i) {
                    // Close keys: neighbours one ulp apart are common.
                    const float base = s.f32_in(-3.f, 3.f);
                    k.lo[i] = s.next() % 3 == 0 ? base : std::nextafter(base, 9.f);
                    // The maximum is never below the minimum, so these boxes keep their invariant.
                    k.hi[i] = s.next() % 2 ? std::nextafter(k.lo[i], 9.f) : k.lo[i] + s.f32_in(0.f, 0.01f);
                }
                return k;
            },
        .plant =
            [&](const In& k) {
                // Node storage and the pool start afresh for each input, so the array begins in
                // appended order and not in the order left by the previous input. y and z are the
                // same for all boxes, which leaves x as the only varying axis.
                next_node = AREA;
                ASSERT_EQ(call(0x464188, 4), 0u);
                for (uint32_t i = 0; i < 4; ++i)
                    ASSERT_EQ(add(0x30000 + i, 0, {k.lo[i], 0.1f, 0.1f}, {k.hi[i], 0.2f, 0.2f}), 0u);
            },
        .lifted =
            [&](const In& k) {
                call(0x4649E8);
                return order(k);
            },
        .reference =
            [](const In& k) {
                // Appended order, then a stable insertion by (key, kind).
                std::vector<uint16_t> a;
                for (uint16_t i = 0; i < 4; ++i) {
                    a.push_back(0x8000 | i);
                    a.push_back(i);
                }
                const auto key = [&](uint16_t e) {
                    return e & 0x8000 ? double(k.lo[e & 0x7FFF]) : double(k.hi[e]);
                };
                // For the first edge case the minima 0.1, 0.1, 0.3, 0.3 and maxima 0.3, 0.3, 0.5,
                // 0.5 end as 0x8001, 0x8000, 0x8003, 0x8002, 1, 0, 3, 2. Equal entries of one kind
                // come out reversed.
                for (size_t i = 1; i < a.size(); ++i) {
                    const uint16_t e = a[i];
                    size_t j = i;
                    while (j > 0) {
                        const uint16_t n = a[j - 1];
                        // A minimum passes any neighbour of equal key, and a maximum passes an
                        // equal maximum but not an equal minimum. This is what makes touching
                        // boxes overlap.
                        const bool moves = e & 0x8000 ? key(e) <= key(n) : (n & 0x8000 ? key(e) < key(n) : key(e) <= key(n));
                        // A maximum also stops at its own minimum whatever the keys say, so a box
                        // cannot end before it begins.
                        if (!moves || (!(e & 0x8000) && n == (0x8000 | e))) break;
                        a[j] = n;
                        --j;
                    }
                    a[j] = e;
                }
                ResultBits b;
                for (const uint16_t e : a) b.u32(e);
                return b;
            },
        .random_count = 500,
    };
    EXPECT_DIFFERENTIAL(d);
    // Control: keys narrowed no further than double would still agree, but a
    // tie rule that let an end entry pass a begin entry of equal key does not.
    EXPECT_NE(differing<In>(d, [](const In& k) {
                  std::vector<std::pair<double, uint16_t>> a;
                  for (uint16_t i = 0; i < 4; ++i) {
                      a.push_back({k.lo[i], static_cast<uint16_t>(0x8000 | i)});
                      a.push_back({k.hi[i], i});
                  }
                  // Sorting by key alone leaves equal keys in appended order, so in the first edge
                  // case the maxima 0 and 1 stay ahead of the minima 0x8002 and 0x8003. At least
                  // one input must tell this order from the sweep's.
                  std::stable_sort(a.begin(), a.end(), [](auto p, auto q) { return p.first < q.first; });
                  ResultBits b;
                  for (const auto& e : a) b.u32(e.second);
                  return b;
              }),
              0);
}
