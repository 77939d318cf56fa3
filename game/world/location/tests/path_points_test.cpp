// Collected path points, the random path point and the path models.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "game/app/app_globals.h"
#include "game/app/tests/app_fixture.h"
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/world/particles/particles.h"
#include "game/world/world.h"
#include "tests/stand_ins.h"

namespace {

constexpr uint32_t PROJECT = TEST_SCRATCH + 0x40000;
constexpr uint32_t OBJECT = TEST_SCRATCH + 0x30000;
constexpr uint32_t SEED = 0x2468ACE;
constexpr float SCALE = 25.6f, OFFSET_A = -0.3f, OFFSET_B = 7.1f;

uint32_t region(uint32_t e) { return PROJECT + PROJECT_REGIONS + 0x100 * e; }
// Index 16 gives the address one record past the 16 records the tests use, and the sentinel checks
// further down write there on purpose.
uint32_t point(uint32_t i) { return PATH_POINTS + PATH_POINT_SIZE * i; }
uint32_t model(uint32_t i) { return PATH_MODELS + PATH_MODEL_SIZE * i; }

// Host copy of the guest's rand: the state is stepped first and bits 16 to 30 are returned, so a
// draw is 0 to 32767. After next(), s is the seed the guest should have stored.
struct Lcg {
    uint32_t s;
    uint32_t next() {
        s = s * 1103515245u + 12345u;
        return (s >> 16) & 0x7FFF;
    }
};

std::vector<uint32_t> script;
// Hands out the scripted draws in order. With an empty script it answers 0, so a pick() without a
// script draws slot 0.
void scripted_rand() {
    guest().eax = script.empty() ? 0 : script.front();
    if (!script.empty()) script.erase(script.begin());
    stand_in_return();
}

// Shared log of the fakes below. Assigning {} clears the lists and also puts load_answer back to
// 0x4400, a load that succeeds.
struct Seen {
    std::vector<uint32_t> loads, clones, hides, fatal;
    std::vector<std::array<int32_t, 3>> positions;
    uint32_t load_answer = 0x4400;
} seen;
void fake_load() {
    seen.loads.push_back(guest().eax);
    guest().eax = seen.load_answer;
    stand_in_return();
}
void fake_clone() {
    seen.clones.push_back(guest().eax);
    // The size is read after the push, so handles run 0x201, 0x202 and so on. A handle therefore
    // tells which clone it came from.
    guest().eax = 0x200 + static_cast<uint32_t>(seen.clones.size());
    stand_in_return();
}
void fake_attach() { stand_in_return(); }
// edx is the address of three integers. They are copied during the call because the caller may
// reuse that memory for its next point.
void fake_position() {
    const uint32_t v = guest().edx;
    seen.positions.push_back({read_i32(v), read_i32(v + 4), read_i32(v + 8)});
    stand_in_return();
}
void fake_hide() {
    seen.hides.push_back(guest().eax);
    stand_in_return();
}
void fake_fatal() {
    seen.fatal.push_back(guest().eax);
    stand_in_return();
}

class PathPoints : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        seen = {};
        script.clear();
        current_project.set(PROJECT);
        write_u32(crt_thread_data() + THREAD_RAND_SEED, SEED);
        write_f32(PATH_BOX_SCALE, SCALE);
        write_f32(PATH_BOX_OFFSET_A, OFFSET_A);
        write_f32(PATH_BOX_OFFSET_B, OFFSET_B);
        // Non-zero flags in each record make the routines prove that they clear what they do not
        // fill.
        for (uint32_t i = 0; i < 16; ++i) write_u32(point(i) + POINT_FLAGS, 0xFF);
        for (uint32_t i = 0; i < 16; ++i) write_u32(model(i) + MODEL_FLAGS, 0xFF);
    }
    // Writes all 16 points whatever last_point says, so a wrong count picks up plausible points
    // instead of zeros. Point k is (10 + k, -100 + 7k, 30 - k), for example (12, -86, 28) for k =
    // 2.
    void entry(uint32_t e, int32_t kind, bool in_use, int32_t last_point, int32_t param) {
        const uint32_t r = region(e);
        write_u8(r + REGION_IN_USE, in_use ? 1 : 0);
        write_i32(r + REGION_TYPE, kind);
        write_i32(r + REGION_LAST_POINT, last_point);
        write_i32(r + REGION_PARAM, param);
        for (int32_t k = 0; k < 16; ++k) {
            write_i32(r + REGION_POINTS + 12 * k, 10 + k);
            write_i32(r + REGION_POINTS + 12 * k + 4, -100 + 7 * k);
            write_i32(r + REGION_POINTS + 12 * k + 8, 30 - k);
        }
    }
    void run(uint32_t va, uint32_t eax = 0) {
        const StandIn l(load_file_by_name, fake_load), c(clone_model, fake_clone), a(node_attach, fake_attach),
            p(node_set_position, fake_position), h(node_hide, fake_hide), x(fatal_error_999, fake_fatal);
        const GuestCall in{.eax = eax, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall out = call_lifted(va, in);
        expect_registers_kept(in, out, CHANGES_EAX);
        EXPECT_EQ(out.esp, out.call_esp);
    }
    void object_at(double x, double y, double z) {
        write_f64(OBJECT, x);
        write_f64(OBJECT + 8, y);
        write_f64(OBJECT + 16, z);
    }
};

// Entry 0 has the right kind but is not in use, and entry 2 comes too late, so entry 1 alone
// counts. Its last point of 4 yields records 0 to 3.
TEST_F(PathPoints, CollectsTheFirstEntrysPointsButTheLast) {
    entry(0, REGION_KIND_PATH_POINTS, false, 9, 1);
    entry(1, REGION_KIND_PATH_POINTS, true, 4, 25);
    entry(2, REGION_KIND_PATH_POINTS, true, 8, 3);
    // The second pass must give the same table, which rules out appending to the records of the
    // first.
    for (int pass = 0; pass < 2; ++pass) {
        run(0x4191AA);
        for (uint32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(read_u32(point(k) + POINT_FLAGS), 1u);
            EXPECT_EQ(read_f32(point(k) + POINT_VALUE), 25.0f);
        }
        for (uint32_t k = 4; k < 16; ++k) EXPECT_EQ(read_u32(point(k) + POINT_FLAGS), 0u);
        // (10, -100, 30): 100 above.
        EXPECT_EQ(read_f32(point(0)), 10.0f);
        EXPECT_EQ(read_f32(point(0) + 4), 0.0f);
        EXPECT_EQ(read_f32(point(0) + 8), 30.0f);
    }
    // With no point before the last one the table must still be emptied, as four records are left
    // active from the run before.
    for (const int32_t last : {0, -1}) {
        write_i32(region(1) + REGION_LAST_POINT, last);
        run(0x4191AA);
        for (uint32_t k = 0; k < 16; ++k) EXPECT_EQ(read_u32(point(k) + POINT_FLAGS), 0u) << last;
    }
    // A damaged last point: 16 records, list A untouched.
    write_i32(region(1) + REGION_LAST_POINT, 40);
    // The marker sits directly behind the table. With a last point of 40 the copy has to stop
    // after record 15 and leave it alone.
    write_u32(point(16), 0x5A5A5A5A);
    write_u32(point(16) + POINT_FLAGS, 0x5A5A5A5A);
    run(0x4191AA);
    EXPECT_EQ(read_u32(point(15) + POINT_FLAGS), 1u);
    EXPECT_EQ(read_u32(point(16)), 0x5A5A5A5Au);
    EXPECT_EQ(read_u32(point(16) + POINT_FLAGS), 0x5A5A5A5Au);
}

class RandomPoint : public PathPoints {
  protected:
    void SetUp() override {
        PathPoints::SetUp();
        for (uint32_t i = 0; i < 16; ++i) {
            write_f32(point(i), 100.3f + i);
            write_f32(point(i) + 4, -20.7f);
            write_f32(point(i) + 8, 55.1f - i);
            write_f32(point(i) + POINT_VALUE, 0.1f * static_cast<float>(i + 1));
            write_u32(point(i) + POINT_FLAGS, 1);
        }
        // Marker bounds. The points' x values scale to 2567 or more, so a minimum still at 1111
        // means the box was not moved.
        for (uint32_t k = 0; k < 3; ++k) {
            write_i32(PARTICLE_MIN + 4 * k, 1111);
            write_i32(PARTICLE_MAX + 4 * k, 2222);
        }
        // Far outside the 200 unit reach of the points, whose x runs from 100.3 to 115.3, so the
        // box tests leave the gauge alone.
        object_at(5000.0, 0.0, 0.0);
        write_f32(OBJECT + OBJ_SECOND_GAUGE, 1.3f);
    }
    void pick() {
        const StandIn r(crt_rand, scripted_rand);
        run(0x4192C4, OBJECT);
    }
    // Works in double and cuts toward zero, which matters for the negative y: -20.7 * 25.6 - 0.3
    // is about -530.2 and gives -530, where rounding down would give -531.
    static int32_t chop(float v, float offset) {
        return static_cast<int32_t>(std::trunc(static_cast<double>(v) * SCALE + offset));
    }
};

TEST_F(RandomPoint, MovesTheBoxToTheDrawnSlot) {
    struct Case {
        uint32_t r, slot;
    };
    // The slot is draw * 16 / 32767 in whole numbers: 2047 gives 32752 / 32767 = 0, 2048 gives
    // 32768 / 32767 = 1, and 32766 still gives 15.
    for (const Case c : {Case{0, 0}, Case{32766, 15}, Case{2048, 1}, Case{2047, 0}}) {
        script = {c.r};
        pick();
        const uint32_t p = point(c.slot);
        EXPECT_EQ(read_i32(PARTICLE_MIN), chop(read_f32(p), OFFSET_A)) << c.r;
        EXPECT_EQ(read_i32(PARTICLE_MIN + 4), chop(read_f32(p + 4), OFFSET_A));
        EXPECT_EQ(read_i32(PARTICLE_MIN + 8), chop(read_f32(p + 8), OFFSET_A));
        EXPECT_EQ(read_i32(PARTICLE_MAX), chop(read_f32(p), OFFSET_B));
        EXPECT_EQ(read_i32(PARTICLE_MAX + 4), chop(read_f32(p + 4), OFFSET_A));  // the same y
        EXPECT_EQ(read_i32(PARTICLE_MAX + 8), chop(read_f32(p + 8), OFFSET_B));
    }
    // 32767 draws past the table: the box stays, even with list A's first
    // particle looking active.
    write_u32(point(16) + POINT_FLAGS, 1);
    write_i32(PARTICLE_MIN, 1111);
    // 32767 * 16 / 32767 is exactly 16, one more than the last slot.
    script = {32767};
    pick();
    EXPECT_EQ(read_i32(PARTICLE_MIN), 1111);
    // An inactive slot leaves it too.
    write_u32(point(3) + POINT_FLAGS, 0);
    // 6144 * 16 / 32767 is 3, the slot just switched off.
    script = {3 * 2048};
    pick();
    EXPECT_EQ(read_i32(PARTICLE_MIN), 1111);
    EXPECT_EQ(read_f32(OBJECT + OBJ_SECOND_GAUGE), 1.3f);  // nothing in reach
}

TEST_F(RandomPoint, TheFirstPointInReachFeedsTheGauge) {
    // 200 units exactly from point 2 gains nothing; point 4 at 199 does,
    // before point 5 (also in reach).
    for (uint32_t i = 0; i < 16; ++i) write_u32(point(i) + POINT_FLAGS, 0);
    write_u32(point(2) + POINT_FLAGS, 1);
    write_f32(point(2), 0.0f);
    write_f32(point(2) + 4, 0.0f);
    write_f32(point(2) + 8, 0.0f);
    // The distance is exactly 200, so this pins the comparison as strict.
    object_at(200.0, 0.0, 0.0);
    pick();
    EXPECT_EQ(read_f32(OBJECT + OBJ_SECOND_GAUGE), 1.3f);
    for (const uint32_t i : {4u, 5u}) {
        write_u32(point(i) + POINT_FLAGS, 1);
        write_f32(point(i), 1.0f);
        write_f32(point(i) + 4, 0.0f);
        write_f32(point(i) + 8, 0.0f);
    }
    pick();
    // 0.5f is point 4's value from SetUp, 0.1f * 5; point 5 would have added 0.6. The sum is
    // formed in double and narrowed once, as the comparison is exact.
    const float once = static_cast<float>(static_cast<double>(0.5f) + 1.3f);
    EXPECT_EQ(read_f32(OBJECT + OBJ_SECOND_GAUGE), once);
    // A point is not used up: the same one feeds the gauge again on the next call.
    pick();
    EXPECT_EQ(read_f32(OBJECT + OBJ_SECOND_GAUGE), static_cast<float>(static_cast<double>(0.5f) + once));
}

TEST_F(RandomPoint, DrawsFromTheGuestSequence) {
    Lcg lcg{SEED};
    const uint32_t slot = (lcg.next() << 4) / 32767u;
    run(0x4192C4, OBJECT);  // the real rand
    // A draw of 32767 would give slot 16 and leave the box alone, so the check below only makes
    // sense for a slot inside the table.
    ASSERT_LT(slot, 16u);
    EXPECT_EQ(read_i32(PARTICLE_MIN), chop(read_f32(point(slot)), OFFSET_A));
    // The stored seed equals the state after a single step, so the routine draws once per call.
    EXPECT_EQ(read_u32(crt_thread_data() + THREAD_RAND_SEED), lcg.s);
}

// Covers loading and collecting in one go, because the second half needs the records the first
// half filled. Entry 1 wins over entry 4, and its last point of 3 gives three models.
TEST_F(PathPoints, LoadsModelsOnTheFirstEntrysPoints) {
    entry(1, REGION_KIND_PATH_MODELS, true, 3, -4);
    entry(4, REGION_KIND_PATH_MODELS, true, 6, 9);
    run(0x41947D);
    // The file is loaded once and its handle is then cloned for each point.
    EXPECT_EQ(seen.loads, std::vector<uint32_t>{PATH_MODEL_NAME});
    EXPECT_EQ(path_model_file.get(), 0x4400u);
    EXPECT_EQ(seen.clones, (std::vector<uint32_t>{0x4400, 0x4400, 0x4400}));
    for (uint32_t n = 0; n < 3; ++n) {
        EXPECT_EQ(read_u32(model(n) + MODEL_NODE), 0x201 + n);
        EXPECT_EQ(read_u32(model(n) + MODEL_FLAGS), 1u);
        EXPECT_EQ(read_f32(model(n) + MODEL_VALUE), -4.0f);
        // As with the path points, y is raised by 100: -100 + 7n becomes 7n.
        EXPECT_EQ(seen.positions[n], (std::array<int32_t, 3>{static_cast<int32_t>(10 + n),
                                                             static_cast<int32_t>(7 * n), static_cast<int32_t>(30 - n)}));
    }
    EXPECT_EQ(read_f32(model(1) + MODEL_POSITION + 4), 7.0f);
    for (uint32_t n = 3; n < 16; ++n) EXPECT_EQ(read_u32(model(n) + MODEL_FLAGS), 0u);

    // Collected one per call: flags 2, hidden, the value added.
    object_at(11.0, 7.0, 29.0);  // on model 1, within reach of 0 and 2 as well
    write_f32(OBJECT + OBJ_ENERGY, 10.3f);
    run(0x419623, OBJECT);
    // Record order decides, not distance: the object stands on model 1, yet model 0 is collected
    // first.
    EXPECT_EQ(seen.hides, std::vector<uint32_t>{0x201});
    EXPECT_EQ(read_u32(model(0) + MODEL_FLAGS), 2u);
    EXPECT_EQ(read_f32(OBJECT + OBJ_ENERGY), static_cast<float>(-4.0 + static_cast<double>(10.3f)));
    run(0x419623, OBJECT);
    run(0x419623, OBJECT);
    // Only two models are left for these three calls, so the last call must find nothing and hide
    // nothing.
    run(0x419623, OBJECT);
    EXPECT_EQ(seen.hides, (std::vector<uint32_t>{0x201, 0x202, 0x203}));
    for (uint32_t n = 0; n < 3; ++n) EXPECT_EQ(read_u32(model(n) + MODEL_FLAGS), 2u);
}

TEST_F(PathPoints, ModelsReachNoEntryAndFailures) {
    // Exactly 200 units away does not collect.
    entry(0, REGION_KIND_PATH_MODELS, true, 1, 5);
    run(0x41947D);
    // The single model stands at (10, 0, 30), so the whole distance lies along x.
    object_at(10.0 + 200.0, 0.0, 30.0);
    write_f32(OBJECT + OBJ_ENERGY, 1.0f);
    run(0x419623, OBJECT);
    EXPECT_TRUE(seen.hides.empty());
    EXPECT_EQ(read_f32(OBJECT + OBJ_ENERGY), 1.0f);

    // No entry: no load, every record empty.
    seen = {};
    // Record 0 is still active from the load above, so the empty result also shows that the table
    // is cleared when no entry matches.
    write_u8(region(0) + REGION_IN_USE, 0);
    run(0x41947D);
    EXPECT_TRUE(seen.loads.empty());
    for (uint32_t n = 0; n < 16; ++n) EXPECT_EQ(read_u32(model(n) + MODEL_FLAGS), 0u);

    // last_point 0 still loads; a failed load ends through the fatal box.
    entry(2, REGION_KIND_PATH_MODELS, true, 0, 5);
    run(0x41947D);
    EXPECT_EQ(seen.loads.size(), 1u);
    EXPECT_TRUE(seen.clones.empty());
    // All bits set is the answer of a failed load. The fake fatal box returns, so the routine runs
    // on to its end here.
    seen.load_answer = 0xFFFFFFFFu;
    run(0x41947D);
    EXPECT_EQ(seen.fatal, std::vector<uint32_t>{MODEL_MISSING_MESSAGE});

    // A damaged last point: 16 models, the member table untouched.
    seen = {};
    write_i32(region(2) + REGION_LAST_POINT, 99);
    write_u32(model(16), 0x5A5A5A5A);
    run(0x41947D);
    EXPECT_EQ(seen.clones.size(), 16u);
    EXPECT_EQ(read_u32(model(16)), 0x5A5A5A5Au);
}

}  // namespace
