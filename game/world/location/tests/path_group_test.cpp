// The path group's spawn on a planted project and its two target draws.
#include <gtest/gtest.h>

#include <vector>

#include "game/app/app_globals.h"
#include "game/app/tests/app_fixture.h"
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/world/groups/group_behaviour.h"
#include "game/world/world.h"
#include "tests/stand_ins.h"

namespace {

constexpr uint32_t PROJECT = TEST_SCRATCH + 0x40000;
constexpr uint32_t FILE_HANDLE = 0x4400;
constexpr double HEIGHT = 0.3;   // not exact in f32
constexpr float OFFSET = -6.1f;  // the follower draw's offset
// Planted in the thread's data and given to Lcg as well; both must start from the same value.
constexpr uint32_t SEED = 0x13579BD;

uint32_t region(uint32_t e) { return PROJECT + PROJECT_REGIONS + 0x100 * e; }
uint32_t member(uint32_t i) { return PATH_GROUP_MEMBERS + PATH_MEMBER_SIZE * i; }

// The host's copy of the generator behind crt_rand: the state wraps at 32 bits and an answer is 15
// bits of it, 0 to 32767.
struct Lcg {
    uint32_t s;
    uint32_t next() {
        s = s * 1103515245u + 12345u;
        return (s >> 16) & 0x7FFF;
    }
};

std::vector<uint32_t> script;  // rand's answers, then the real sequence
size_t drawn = 0;
// Past the script it goes on into the real routine, which does its own return, so stand_in_return
// is called only for scripted answers. Scripted ones leave the generator's state alone.
void scripted_rand() {
    if (drawn < script.size()) {
        guest().eax = script[drawn++];
        stand_in_return();
        return;
    }
    ++drawn;
    sub_00460842();
}

struct Spawned {
    std::vector<uint32_t> loads, clones, attaches, fatal;
    std::vector<std::array<float, 3>> scales;
    std::vector<std::array<int32_t, 3>> positions;
    // Assigning {} to seen brings the good handle back after a test has made the load fail.
    uint32_t load_answer = FILE_HANDLE;
} seen;

void fake_load() {
    seen.loads.push_back(guest().eax);
    guest().eax = seen.load_answer;
    stand_in_return();
}
// Hands out 0x101, 0x102 and so on in call order, so a node number tells which clone a member got.
void fake_clone() {
    seen.clones.push_back(guest().eax);
    guest().eax = 0x100 + static_cast<uint32_t>(seen.clones.size());
    stand_in_return();
}
void fake_attach() {
    seen.attaches.push_back(guest().eax);
    EXPECT_EQ(guest().edx, 0u);
    stand_in_return();
}
// The three factors come on the stack, and the 12 bytes are popped here.
void fake_scale() {
    const uint32_t sp = guest().esp;
    seen.scales.push_back({read_f32(sp + 4), read_f32(sp + 8), read_f32(sp + 12)});
    stand_in_return(12);
}
void fake_position() {
    const uint32_t v = guest().edx;
    seen.positions.push_back({read_i32(v), read_i32(v + 4), read_i32(v + 8)});
    stand_in_return();
}
// Comes back to the caller, so a test can see that the spawn clones nothing after a failed load.
void fake_fatal() {
    seen.fatal.push_back(guest().eax);
    stand_in_return();
}

class PathGroup : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        seen = {};
        script.clear();
        drawn = 0;
        write_u32(crt_thread_data() + THREAD_RAND_SEED, SEED);
        current_project.set(PROJECT);
        write_f64(PATH_GROUP_HEIGHT_FACTOR, HEIGHT);
        write_f32(PATH_LEADER_OFFSET, OFFSET);
        // Fills the records with leftovers, so the tests can tell the fields the spawn clears from
        // the velocity and heading it keeps.
        for (uint32_t i = 0; i < PATH_MEMBER_COUNT; ++i) {
            write_u32(member(i) + MEMBER_FLAGS, 0xFF);
            write_u32(member(i) + MEMBER_RESERVED_A, 0xAA);
            write_f32(member(i) + MEMBER_VELOCITY, 1.5f);
            write_u32(member(i) + MEMBER_HEADING, 77);
        }
    }
    // Entry e of kind `kind`, in use or not, with the box (-50..70,
    // 10..10, 0..300) and points (100 + k, 20 - k, -7 - 3k).
    void entry(uint32_t e, int32_t kind, bool in_use, int32_t last_point, int32_t param) {
        const uint32_t r = region(e);
        write_u8(r + REGION_IN_USE, in_use ? 1 : 0);
        write_i32(r + REGION_TYPE, kind);
        write_i32(r + REGION_LAST_POINT, last_point);
        write_i32(r + REGION_PARAM, param);
        // Lowest x, y, z, then highest x, y, z. The y pair is equal, so a draw on that axis has
        // width 0.
        const int32_t box[6] = {-50, 10, 0, 70, 10, 300};
        for (uint32_t k = 0; k < 6; ++k) write_i32(r + REGION_BOX_MIN_X + 4 * k, box[k]);
        for (int32_t k = 0; k < 16; ++k) {
            write_i32(r + REGION_POINTS + 12 * k, 100 + k);
            write_i32(r + REGION_POINTS + 12 * k + 4, 20 - k);
            write_i32(r + REGION_POINTS + 12 * k + 8, -7 - 3 * k);
        }
    }
    void spawn() {
        const StandIn r(crt_rand, scripted_rand), l(load_file_by_name, fake_load), c(clone_model, fake_clone),
            a(node_attach, fake_attach), s(scale_model, fake_scale), p(node_set_position, fake_position),
            x(fatal_error_999, fake_fatal);
        const GuestCall in{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall out = call_lifted(0x418735, in);
        expect_registers_kept(in, out, CHANGES_EAX);
    }
    static float target(uint32_t i, uint32_t axis) { return read_f32(member(i) + MEMBER_TARGET + 4 * axis); }
};

TEST_F(PathGroup, PlacesOneMemberOnEachPointButTheLast) {
    entry(0, REGION_KIND_PATH_GROUP, false, 8, 50);  // not in use: skipped
    // The last point's index is also the number of members: 4 puts them on points 0 to 3. Entry 5
    // would fit too, but the first match wins.
    entry(2, REGION_KIND_PATH_GROUP, true, 4, -25);
    entry(5, REGION_KIND_PATH_GROUP, true, 6, 50);
    script = {0x3FFF};  // the second model
    spawn();
    EXPECT_EQ(seen.loads, std::vector<uint32_t>{PATH_GROUP_MODEL_B});
    EXPECT_EQ(path_group_file.get(), FILE_HANDLE);
    EXPECT_EQ(path_group_entry.get(), region(2));
    ASSERT_EQ(seen.clones.size(), 4u);
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(read_u32(member(k) + MEMBER_NODE), 0x101 + k);
        EXPECT_EQ(read_u32(member(k) + MEMBER_FLAGS), 1u);
        // The speed is the region's parameter divided by 10 in whole numbers.
        EXPECT_EQ(read_f32(member(k) + MEMBER_SPEED), -2.0f);  // -25 / 10 toward zero
        EXPECT_EQ(seen.scales[k][0], 1.0f);
        // The height grows with the member's index: 0.9, 1.2, 1.5 and 1.8 for these four.
        EXPECT_EQ(seen.scales[k][1], static_cast<float>((k + 3) * HEIGHT));
        EXPECT_EQ(seen.scales[k][2], 1.0f);
        // The velocity and heading are what the record held.
        EXPECT_EQ(read_f32(member(k) + MEMBER_VELOCITY), 1.5f);
        EXPECT_EQ(read_u32(member(k) + MEMBER_HEADING), 77u);
    }
    EXPECT_EQ(seen.attaches, (std::vector<uint32_t>{0x101, 0x102, 0x103, 0x104}));
    // Point 0 (100, 20, -7): 100 above it.
    EXPECT_EQ(read_f32(member(0) + MEMBER_POSITION), 100.0f);
    EXPECT_EQ(read_f32(member(0) + MEMBER_POSITION + 4), 120.0f);
    EXPECT_EQ(read_f32(member(0) + MEMBER_POSITION + 8), -7.0f);
    EXPECT_EQ(seen.positions[0], (std::array<int32_t, 3>{100, 120, -7}));
    // Point 3 is (103, 17, -16), and a member stands 100 above its point.
    EXPECT_EQ(seen.positions[3], (std::array<int32_t, 3>{103, 117, -16}));
    for (uint32_t i = 4; i < 16; ++i) {
        EXPECT_EQ(read_u32(member(i) + MEMBER_FLAGS), 0u) << i;
        EXPECT_EQ(read_u32(member(i) + MEMBER_RESERVED_A), 0u) << i;
    }
    // The tree: every record has its leader, member 0 none.
    EXPECT_EQ(read_u32(member(0) + MEMBER_LEADER), 0u);
    EXPECT_EQ(read_u32(member(1) + MEMBER_LEADER), member(0));
    EXPECT_EQ(read_u32(member(2) + MEMBER_LEADER), member(0));
    // Record i follows record (i - 1) >> 1, so 5 follows 2, which lies 136 bytes into the table.
    EXPECT_EQ(read_u32(member(5) + MEMBER_LEADER), member(0) + 136);
    EXPECT_EQ(read_u32(member(15) + MEMBER_LEADER), member(7));
    // One draw for the model and three for each of the 16 records, including the 12 that are not
    // in use.
    EXPECT_EQ(drawn, 1u + 3 * 16);

    // The draws against the host's copy of the sequence.
    Lcg lcg{SEED};
    // The model draw was scripted and did not move the generator, so the host's sequence begins at
    // the seed.
    const int32_t mins[3] = {-50, 10, 0}, widths[3] = {120, 0, 300};
    float expect[16][3];
    for (uint32_t axis = 0; axis < 3; ++axis) {
        // Whole-number division: a draw of 32767 gives the full width and 0 gives nothing.
        const uint32_t q = static_cast<uint32_t>(lcg.next() * static_cast<uint32_t>(widths[axis])) / 32767u;
        expect[0][axis] = static_cast<float>(mins[axis] + static_cast<double>(static_cast<float>(q)));
    }
    // A leader's index is lower than its follower's, so its target is ready when the follower's is
    // worked out from it.
    for (uint32_t i = 1; i < 16; ++i)
        for (uint32_t axis = 0; axis < 3; ++axis) {
            // A follower's draw spans 0 to 256 on each axis, whatever the size of the box.
            const uint32_t q = (lcg.next() << 8) / 32767u;
            expect[i][axis] = static_cast<float>((static_cast<double>(expect[(i - 1) >> 1][axis]) + OFFSET) +
                                                 static_cast<double>(static_cast<float>(q)));
        }
    for (uint32_t i = 0; i < 16; ++i)
        for (uint32_t axis = 0; axis < 3; ++axis) EXPECT_EQ(target(i, axis), expect[i][axis]) << i << axis;
    EXPECT_EQ(target(0, 1), 10.0f);  // min_y = max_y
}

// 0x4000 is the first answer that picks model A; 0x3FFF in the test above still picks B. 9 / 10
// cuts to speed 0, and last point 1 gives a single member.
TEST_F(PathGroup, SpeedTruncatesAndTheFirstModelAboveTheHalf) {
    entry(0, REGION_KIND_PATH_GROUP, true, 1, 9);
    script = {0x4000};
    spawn();
    EXPECT_EQ(seen.loads, std::vector<uint32_t>{PATH_GROUP_MODEL_A});
    EXPECT_EQ(read_f32(member(0) + MEMBER_SPEED), 0.0f);
    EXPECT_EQ(read_u32(member(1) + MEMBER_FLAGS), 0u);
}

TEST_F(PathGroup, NoEntryFailedLoadAndDamagedPointCount) {
    // A marker handle: with no region of the right kind it must stay, though the member flags are
    // still cleared.
    path_group_file.set(0x99);
    entry(3, REGION_KIND_PATH_MODELS, true, 4, 0);
    spawn();
    EXPECT_TRUE(seen.loads.empty());
    EXPECT_EQ(path_group_file.get(), 0x99u);
    EXPECT_EQ(read_u32(member(0) + MEMBER_FLAGS), 0u);

    entry(4, REGION_KIND_PATH_GROUP, true, 4, 0);
    // 0xFFFFFFFF is the load's failure answer, which leads to the fatal error with the
    // missing-model text.
    seen.load_answer = 0xFFFFFFFFu;
    spawn();
    EXPECT_EQ(seen.fatal, std::vector<uint32_t>{MODEL_MISSING_MESSAGE});
    EXPECT_TRUE(seen.clones.empty());

    // A last point above 16 places 16 members and nothing past the table.
    seen = {};
    write_i32(region(4) + REGION_LAST_POINT, 40);
    // A pattern in the 0x40 bytes behind the table, which a seventeenth member would overwrite.
    for (uint32_t i = 0; i < 0x40; i += 4) write_u32(member(16) + i, 0x5A5A5A5A);
    spawn();
    EXPECT_EQ(seen.clones.size(), 16u);
    for (uint32_t i = 0; i < 0x40; i += 4) EXPECT_EQ(read_u32(member(16) + i), 0x5A5A5A5Au);
}

TEST_F(PathGroup, TargetDrawsAtTheEndsOfRand) {
    entry(0, REGION_KIND_PATH_GROUP, true, 0, 0);
    // The box draw reads its region from this global, which the spawn would normally have set.
    path_group_entry.set(region(0));
    const StandIn r(crt_rand, scripted_rand);
    // The box draw: 32767 gives the far edge, 0 the near one.
    script = {32767, 32767, 0};
    GuestCall in{.eax = member(0), .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
    GuestCall out = call_lifted(0x418513, in);
    expect_registers_kept(in, out, 0);
    // -50 + 120 is the far edge 70; both ends of the box can be drawn.
    EXPECT_EQ(target(0, 0), 70.0f);
    EXPECT_EQ(target(0, 1), 10.0f);
    EXPECT_EQ(target(0, 2), 0.0f);
    // The leader draw: 32767 gives 256 + the offset, 0 the offset alone.
    write_u32(member(3) + MEMBER_LEADER, member(0));
    script = {32767, 0, 32767};
    drawn = 0;
    in.eax = member(3);
    out = call_lifted(0x41860F, in);
    expect_registers_kept(in, out, 0);
    // 70 - 6.1 + 256 = 319.9: the offset is added to the leader's target, not to its position.
    EXPECT_EQ(target(3, 0), static_cast<float>((70.0 + OFFSET) + 256.0));
    EXPECT_EQ(target(3, 1), static_cast<float>(10.0 + OFFSET));
    EXPECT_EQ(target(3, 2), static_cast<float>((0.0 + OFFSET) + 256.0));
}

}  // namespace
