// The axis sweep: its cases, the events at the ends of an array, the
// repeated begins of a collider at rest, and randomised walks checked
// against the overlaps themselves.
#include <SDL3/SDL.h>

#include <cstdlib>
#include <random>
#include <set>

#include "game/collision/tests/collision_fixture.h"
#include "runtime/crash/phys_diagnostics.h"

namespace {
constexpr uint32_t SWEEP_AXIS = 0x45D420;
uint32_t low_index(uint32_t c, uint32_t axis) { return read_u32(c + COLL_LOW + 8 * axis); }
uint32_t high_index(uint32_t c, uint32_t axis) { return read_u32(c + COLL_HIGH + 8 * axis); }
}  // namespace

namespace {
// sweep_axis's six sweep_readd call sites; the diagnostics count re-adds
// per site by these return addresses.
const std::set<uint32_t> READD_SITES{0x45D665, 0x45D6C4, 0x45DA23, 0x45DA71, 0x45DA9D, 0x45DB5A};

std::set<uint32_t> readd_sites_seen() {
    uint32_t count = 0;
    const ReaddSite* sites = phys_sites(&count);
    std::set<uint32_t> seen;
    for (uint32_t i = 0; i < count; ++i) seen.insert(sites[i].return_address);
    return seen;
}
}  // namespace

class Sweep : public CollisionTest {
  protected:
    void SetUp() override {
        CollisionTest::SetUp();
        phys_reset_for_tests();
    }
    void TearDown() override {
        SDL_unsetenv_unsafe("TS_PHYS_INVARIANT");
        phys_reset_for_tests();
        CollisionTest::TearDown();
    }
    uint32_t sweep_x(uint32_t c) { return call(SWEEP_AXIS, COLLISION_WORLD, c, 0) & 0xFF; }

    // Links exist exactly where the bits and the kind say, each once.
    void expect_links_match_bits(uint32_t c) {
        const uint8_t kind = read_u8(c + COLL_KIND);
        std::vector<uint32_t> floor, wall;
        for (const uint32_t p : pairs(c)) {
            const uint8_t bits = read_u8(p + PAIR_AXES);
            EXPECT_NE(bits, 0) << "a pair without bits stays";
            const bool want_floor = (kind & KIND_KEEPS_FLOOR) && bits == 7;
            const bool want_wall = (kind & KIND_KEEPS_WALL) && (bits & 5) == 5;
            EXPECT_EQ(read_u32(p + PAIR_FLOOR_LINK) != 0, want_floor);
            EXPECT_EQ(read_u32(p + PAIR_WALL_LINK) != 0, want_wall);
            if (want_floor) floor.push_back(read_u32(p + PAIR_KEY));
            if (want_wall) wall.push_back(read_u32(p + PAIR_KEY));
        }
        auto sorted = [](std::vector<uint32_t> v) {
            std::sort(v.begin(), v.end());
            return v;
        };
        EXPECT_EQ(sorted(list(c, COLL_FLOOR)), floor);
        EXPECT_EQ(sorted(list(c, COLL_WALL)), wall);
        for (uint32_t link = read_u32(c + COLL_FLOOR); link; link = read_u32(link + LINK_NEXT))
            EXPECT_EQ(read_u32(read_u32(link + LINK_PAIR) + PAIR_FLOOR_LINK), link);
    }
};

TEST_F(Sweep, AnEmptyWorldDeliversNothing) {
    const uint32_t c = collider(7, {5, 5, 5}, 3);
    write_u32(c + COLL_LOW, 9);
    const GuestCall in{.eax = COLLISION_WORLD, .edx = c, .ebx = 0, .ecx = 0xC, .esi = 0x5, .edi = 0xD, .ebp = 0xB};
    const GuestCall r = call_lifted(SWEEP_AXIS, in);
    EXPECT_EQ(r.eax & 0xFF, 0u);
    expect_registers_kept(in, r, CHANGES_EAX | CHANGES_EDX | CHANGES_EBX);
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(low_index(c, 0), 9u);
    EXPECT_EQ(phys_traced_call().call_number, 1u);  // the hook still ran
}

TEST_F(Sweep, ANewColliderClimbsInCaseThree) {
    const uint32_t m = mesh({{{0, 0, 0}, {10, 10, 10}},     // overlapped
                             {{20, 0, 0}, {30, 10, 10}},    // overlapped
                             {{-30, 0, 0}, {-20, 10, 10}},  // below: passed by both ends
                             {{100, 0, 0}, {110, 10, 10}}});
    add_mesh(m);
    const uint32_t c = collider(7, {15, 5, 5}, 10);  // x from 5 to 25
    const uint32_t t0 = read_u32(m + CMESH_TRIANGLES);
    EXPECT_EQ(sweep_x(c), 3u);
    EXPECT_EQ(bits_of(c, t0), 1);
    EXPECT_EQ(bits_of(c, t0 + TRIANGLE_SIZE), 1);
    EXPECT_EQ(pair_of(c, t0 + 2 * TRIANGLE_SIZE), 0u);  // an end event without a pair
    EXPECT_EQ(pair_of(c, t0 + 3 * TRIANGLE_SIZE), 0u);
    EXPECT_EQ(sweep_add_count.get(), 2u);
    EXPECT_EQ(sweep_remove_count.get(), 1u);
    // Entries: -30 -20 0 10 20 30 100 110; the ends stand at 3 and 6.
    EXPECT_EQ(low_index(c, 0), 3u);
    EXPECT_EQ(high_index(c, 0), 5u);
    EXPECT_EQ(sweep_x(c), 0u);  // at rest between entries: nothing
    EXPECT_EQ(sweep_add_count.get(), 2u);
    EXPECT_EQ(sweep_remove_count.get(), 1u);
}

TEST_F(Sweep, KeysEqualToAnEndAreNeverPassed) {
    add_mesh(mesh({{{10, 0, 0}, {20, 0, 0}}}));
    const uint32_t c = collider(7, {0, 0, 0}, 10);  // high end exactly at the minimum
    sweep_x(c);
    EXPECT_EQ(high_index(c, 0), 0u);
    EXPECT_EQ(sweep_add_count.get(), 0u);
    place(c, {30, 0, 0});  // low end exactly at the maximum, from above: climbs past both
    sweep_x(c);
    place(c, {25, 0, 0});
    const uint32_t before = sweep_add_count.get();
    sweep_x(c);
    EXPECT_EQ(sweep_add_count.get(), before + 1);  // 15 < 20: the overlap begins
}

TEST_F(Sweep, BelowEveryEntryEachSweepEndsTheFirstTriangleAgain) {
    add_mesh(mesh({{{10, 0, 0}, {20, 0, 0}}}));
    const uint32_t c = collider(7, {0, 0, 0}, 5);
    for (uint32_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(sweep_x(c), 0u);
        EXPECT_EQ(sweep_remove_count.get(), i);
        EXPECT_EQ(sweep_leave_tally.get(), i);
    }
    // The high end passes E[0] downwards: two end events, the tally + 2.
    const uint32_t d = collider(7, {12, 0, 0}, 5);
    sweep_x(d);
    sweep_remove_count.set(0);
    sweep_leave_tally.set(0);
    place(d, {0, 0, 0});
    sweep_x(d);
    EXPECT_EQ(sweep_remove_count.get(), 2u);
    EXPECT_EQ(sweep_leave_tally.get(), 2u);
}

TEST_F(Sweep, AColliderAtRestKeepsOneFloorLink) {
    const uint32_t m = mesh({{{0, 0, 0}, {100, 100, 100}}});
    add_mesh(m);
    const uint32_t t = read_u32(m + CMESH_TRIANGLES);
    const uint32_t c = collider(7, {80, 80, 80}, 30);  // low end between the two keys, high end above
    capture_stderr_begin();
    for (int i = 0; i < 5; ++i) sweep(c);
    const std::string log = capture_stderr_end();
    EXPECT_NE(log.find("[phys]"), std::string::npos) << "the hook reports the repeated begins";
    EXPECT_EQ(bits_of(c, t), 7);
    EXPECT_EQ(list(c, COLL_FLOOR), std::vector<uint32_t>{t});
    EXPECT_EQ(collision_link_bytes.get(), 12u);
    place(c, {500, 500, 500});
    sweep(c);
    EXPECT_EQ(read_u32(c + COLL_PAIRS), 0u);
    EXPECT_EQ(read_u32(c + COLL_FLOOR), 0u);
    EXPECT_EQ(collision_link_bytes.get(), 0u);
    EXPECT_EQ(collision_pair_bytes.get(), 0u);
}

// An end that stops exactly on a key stays on the side it came from, so
// which side of it a touching triangle lies on depends on the path (the
// guest's rule); the walks keep ends off the keys: bounds and positions
// even, radii odd.
TEST_F(Sweep, RandomWalksKeepBitsAndLinksTrue) {
    SDL_setenv_unsafe("TS_PHYS_INVARIANT", "1", 1);
    std::mt19937 rng(20261219);
    auto coord = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<std::pair<std::array<int32_t, 3>, std::array<int32_t, 3>>> bounds;
    for (int i = 0; i < 40; ++i) {
        std::array<int32_t, 3> lo, hi;
        for (int a = 0; a < 3; ++a) {
            lo[a] = 2 * coord(-100, 100);
            hi[a] = lo[a] + 2 * coord(0, 40);
        }
        bounds.push_back({lo, hi});
    }
    add_mesh(mesh(bounds));
    const uint32_t colliders[2] = {collider(7, {0, 0, 0}, 21), collider(0x0F, {50, 0, -50}, 35)};
    capture_stderr_begin();
    for (int step = 0; step < 400; ++step) {
        for (const uint32_t c : colliders) {
            std::array<int32_t, 3> p;
            for (int a = 0; a < 3; ++a)
                p[a] = static_cast<int32_t>(read_u32(c + 4 * a)) + 2 * coord(-15, 15) * (step % 50 == 0 ? 8 : 1);
            place(c, p);
            if (step % 37 == 0) call(0x45F520, c, static_cast<uint32_t>(2 * coord(0, 30) + 1));
            const int32_t radius = static_cast<int32_t>(read_u32(c + COLL_RADIUS));
            for (uint32_t axis = 0; axis < 3; ++axis) {
                const uint32_t lo = low_index(c, axis), hi = high_index(c, axis);
                call(SWEEP_AXIS, COLLISION_WORLD, c, axis);
                if (phys_check_invariant(COLLISION_WORLD, c, axis, p[axis], radius, true) != 0) {
                    const std::string log = capture_stderr_end();
                    std::fprintf(stderr, "%s", log.substr(log.size() > 3000 ? log.size() - 3000 : 0).c_str());
                    for (uint32_t i = 0; i < 80; ++i)
                        std::fprintf(stderr, "%u:%d%c ", i, key(axis, i), entries(axis)[i].second ? 'M' : 'm');
                    FAIL() << "step " << step << " axis " << axis << " kind " << int(read_u8(c + COLL_KIND))
                           << " c " << p[axis] << " r " << radius << " indices " << lo << "," << hi << " -> "
                           << low_index(c, axis) << "," << high_index(c, axis);
                }
            }
            expect_links_match_bits(c);
            if (HasFailure()) {
                const std::string log = capture_stderr_end();
                std::fprintf(stderr, "%s", log.substr(log.size() > 3000 ? log.size() - 3000 : 0).c_str());
                return;
            }
        }
    }
    const std::string log = capture_stderr_end();
    EXPECT_EQ(log.find("[inv]"), std::string::npos) << log.substr(0, 2000);
    // Every re-add came from one of the six call sites, and all but case
    // 0's top step (pinned below) were reached.
    std::set<uint32_t> expected = READD_SITES;
    expected.erase(0x45D665);
    EXPECT_EQ(readd_sites_seen(), expected);
}

TEST_F(Sweep, CaptureEndsTheRunAtARepeatedBegin) {
    add_mesh(mesh({{{0, 0, 0}, {100, 100, 100}}}));
    const uint32_t c = collider(7, {80, 80, 80}, 30);
    EXPECT_DEATH(
        {
            SDL_setenv_unsafe("TS_PHYS_CAPTURE", "1", 1);
            phys_reset_for_tests();
            for (int i = 0; i < 3; ++i) sweep(c);
        },
        "TS_PHYS_CAPTURE: faulting on purpose");
}

// Moving down onto the top triangle: with the high end kept above its
// minimum the top step is case 2's, with both ends passing it case 0's.
TEST_F(Sweep, TheTopStepsReaddFromTheirOwnSites) {
    add_mesh(mesh({{{0, 0, 0}, {10, 0, 0}}}));
    const uint32_t c = collider(7, {30, 0, 0}, 5);
    sweep_x(c);
    for (const auto& [x, site] : {std::pair{12, 0x45DA23u}, {8, 0x45DA23u}, {2, 0x45D665u}, {-1, 0x45D665u}}) {
        place(c, {30, 0, 0});
        sweep_x(c);
        phys_reset_for_tests();
        place(c, {x, 0, 0});
        sweep_x(c);
        EXPECT_EQ(readd_sites_seen(), std::set<uint32_t>{site}) << "x " << x;
    }
}
