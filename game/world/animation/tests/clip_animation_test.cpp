// Clip commit, clip ends, the start pose of a clip and the clip switch, on
// an object with a one-node model and one-track clips.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/app/app_globals.h"
#include "game/engine3d/poses/tests/animation_fixture.h"
#include "game/engine3d/engine3d.h"
#include "game/world/world.h"

namespace {

constexpr uint32_t OBJECT = TEST_SCRATCH + 0x2000;
constexpr uint32_t MODEL_SLOT = 1, CLIP_A_SLOT = 2, CLIP_B_SLOT = 3;
// A clip id holds its slot in the high 16 bits and leaves the low 16 free for a frame number, so
// CLIP_A is 0x20000 and frame 1 of it is 0x20001. The pose tests expect that form in edx and ebx.
constexpr uint32_t CLIP_A = CLIP_A_SLOT << 16, CLIP_B = CLIP_B_SLOT << 16;
// Guest addresses of the functions under test. The tests enter them through call_lifted, so
// register and stack rules are checked along with the results.
constexpr uint32_t POSE = 0x4067A2, UPDATE = 0x4058D5, COMMIT = 0x405DB4, END = 0x405E22;

float f32(uint32_t va) { return read_f32(va); }
// The first argument is a byte offset within OBJECT, not an address. With several bits in the
// mask, one set bit is enough for true.
bool bit(uint32_t byte, uint8_t mask) { return (read_u8(OBJECT + byte) & mask) != 0; }
// Ors the mask in, so the bits already in that byte stay. Tests that need an exact byte write it
// whole with write_u8 instead.
void set(uint32_t byte, uint8_t mask) { write_u8(OBJECT + byte, read_u8(OBJECT + byte) | mask); }

// The node API's position read, without the node API's tables: the
// position of the fixture's node.
void node_position_stand_in() {
    // On entry eax is a node handle, with the file slot in the high half and the node index in the
    // low half, and edx is where the three floats go. Handle 0x10000 is node 0 of slot 1, the
    // fixture's model.
    GuestContext& g = guest();
    const uint32_t slots = TEST_SCRATCH + 0x8000;  // the fixture's slot table
    const uint32_t file = read_u32(slots + 4 * (g.eax >> 16));
    const uint32_t node = read_u32(file + FILE_TABLE + 4 * (g.eax & 0xFFFF));
    for (uint32_t i = 0; i < 12; i += 4) write_u32(g.edx + i, read_u32(node + NODE_POSITION + i));
    g.eax = 0;
    stand_in_return();
}

// The registers at entry to a pose function, in the order they are recorded. flags is the stack
// argument at esp + 4, just above the return address, and fn tells which spy made the record: 0xA,
// 0xB or 1. Only spy_pose_frame fills rate.
struct PoseCall {
    uint32_t fn, eax, edx, ebx, ecx, flags;
    float rate;
};
std::vector<PoseCall> pose_calls;
// Records the call and then runs the real driver, so a test can check both the arguments and the
// pose that comes out.
void spy_animate_a() {
    const GuestContext& g = guest();
    pose_calls.push_back({0xA, g.eax, g.edx, g.ebx, g.ecx, read_u32(g.esp + 4), 0});
    sub_00459D60();
}
// Records the call and returns without posing anything, so tests that use it can check only the
// arguments and the frame position.
void spy_animate_b() {
    const GuestContext& g = guest();
    pose_calls.push_back({0xB, g.eax, g.edx, g.ebx, g.ecx, read_u32(g.esp + 4), 0});
    stand_in_return(4);
}
void spy_pose_frame() {
    pose_calls.push_back({0x1, 0, 0, 0, 0, 0, read_f32(guest().eax + OBJ_FRAME_RATE)});
    sub_004067A2();
}

class ClipTest : public AnimationTest {
  protected:
    void SetUp() override {
        AnimationTest::SetUp();
        commit(0x4C3000, 0x1000);
        commit(0x4F7000, 0x5000);
        commit(0x5E5000, 0x1000);
        // Gives every entry its class bits and no clip. Holding, locking and leaving at once are
        // all read from these bits, so tests that change them do so after this call. Clips come
        // only from fill_set or from the test itself.
        call_lifted(0x40484D, {});
        // With a time step of 1.0 and the frame rate of 1.0 below, one pose step is exactly one
        // frame.
        frame_delta.set(1.0);
        // The record is a global shared by all tests, so calls from the test before would
        // otherwise be counted.
        pose_calls.clear();
        // A one-node model; clip A's track moves the node from (0,0,0) at
        // time 0 to (100,200,300) at time 2, clip B's stands at (5,5,5).
        const uint32_t file = model(MODEL_SLOT, 1);
        node_ = node(file, 0);
        // A position that neither clip holds at any key, so a node that was not posed can be told
        // from one that was.
        put(node_ + NODE_POSITION, Vec{7, 8, 9});
        anim_file(CLIP_A_SLOT, {compact_track({{0, UNIT_Q}}, {{0, {0, 0, 0}}, {2, {100, 200, 300}}})});
        anim_file(CLIP_B_SLOT, {compact_track({{0, UNIT_Q}}, {{0, {5, 5, 5}}})});
        write_u32(OBJECT + OBJ_MODEL_NODE, MODEL_SLOT << 16);
        write_u32(OBJECT + OBJ_MODEL_SET, 0);
        // Without a request the update goes on to choose a default action, so tests of requests
        // write this field themselves.
        write_u32(OBJECT + OBJ_REQUESTED_ACTION, NO_ACTION);
        write_f32(OBJECT + OBJ_FRAME_RATE, 1.0f);
    }
    // Set 0 plays clip A for actions 0..3 and clip B from 4 up; 9 has none.
    void fill_set() {
        // Writes only the clip words, so the class bits set up by the table's initialisation stay
        // in force.
        for (uint32_t a = 0; a < MODEL_SET_ACTIONS; ++a)
            write_u32(model_entry(0, a) + ENTRY_CLIP, a < 4 ? CLIP_A : CLIP_B);
    }
    // Frame counts by clip: A 10 frames, B 20.
    static void frame_counts() {
        GuestContext& g = guest();
        // eax holds the clip id on entry and the count on return. Every id other than CLIP_A
        // counts 20 frames, also one whose slot has no file.
        g.eax = g.eax == CLIP_A ? 10 : 20;
        stand_in_return();
    }
    // Makes the clip both the current and the next one, so the object starts with no switch under
    // way. Flags and frame position are left to the caller.
    void current(uint32_t action, uint32_t clip) {
        write_u32(OBJECT + OBJ_CURRENT_ACTION, action);
        write_u32(OBJECT + OBJ_CURRENT_CLIP, clip);
        write_u32(OBJECT + OBJ_NEXT_CLIP, clip);
    }
    // Runs one clip update. Each register gets a different value so that a lost or swapped one
    // shows up; only eax may change, and the stack must balance. eax comes back 0 when a locked
    // object was left alone and 1 in the other cases tested here.
    GuestCall update() {
        const GuestCall c{.eax = OBJECT, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(UPDATE, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        return r;
    }

    uint32_t node_ = 0;
    // Members are constructed before SetUp runs, so both replacements are in place before the
    // first guest call of a test.
    const StandIn position_{node_get_position, node_position_stand_in};
    const StandIn counts_{anim_first_value, frame_counts};
};

// Current and next clip are both B, so only the count, the start position and the flags can show
// that the commit took place.
TEST_F(ClipTest, CommitTakesTheNextClipEvenWhenItIsTheSame) {
    current(4, CLIP_B);
    write_u32(OBJECT + OBJ_NEXT_FRAME_COUNT, 21);
    write_f32(OBJECT + OBJ_NEXT_START_POSITION, 1.0f);
    write_f32(OBJECT + OBJ_FRAME_POSITION, 7.5f);
    write_u8(OBJECT + OBJ_FLAGS_A8, CLIP_SWITCH_PENDING | CLIP_ENDED);
    // The 1.5 on the FPU stack belongs to the caller: the commit moves floats but must leave that
    // value where it was.
    const GuestCall c{.eax = OBJECT, .edx = 1, .ebx = 2, .ecx = 3, .esi = 4, .edi = 5, .ebp = 6, .fpu = {1.5}};
    const GuestCall r = call_lifted(COMMIT, c);
    expect_registers_kept(c, r, KEEP_ALL);
    EXPECT_EQ(r.eax, OBJECT);
    EXPECT_EQ(r.fpu[0], 1.5);
    EXPECT_EQ(f32(OBJECT + OBJ_FRAME_POSITION), 1.0f);
    EXPECT_EQ(read_u32(OBJECT + OBJ_CURRENT_FRAME_COUNT), 21u);
    EXPECT_EQ(read_u32(OBJECT + OBJ_CURRENT_CLIP), CLIP_B);
    // The commit uses up the pending bit and adds the restart bit, but does not clear the ended
    // bit.
    EXPECT_EQ(read_u8(OBJECT + OBJ_FLAGS_A8), CLIP_ENDED | CLIP_RESTART);
}

TEST_F(ClipTest, ClipEnds) {
    struct Case {
        uint32_t action, count;
        float position;
        bool ends;
        float after, rate_after;
        bool locked_after;
    };
    const Case cases[] = {
        {5, 10, 9.99f, false, 9.99f, 1.0f, true},   // not yet
        {5, 10, 10.0f, true, 10.0f, 1.0f, false},   // ends on its last frame, unlocked
        {5, 12, 13.2f, true, 12.0f, 1.0f, false},
        {1, 12, 12.7f, true, 1.0f, 1.0f, false},    // actions 0 and 1 wrap
        {0, 0, -0.5f, true, 1.0f, 1.0f, false},     // index 0 is not below 0
        {7, 0, -0.5f, true, 0.0f, 1.0f, false},
        {0x32, 8, 8.4f, false, 8.0f, 0.0f, true},   // holds, ended cleared again, still locked
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "action " << k.action << " at " << k.position);
        current(k.action, CLIP_A);
        write_u32(OBJECT + OBJ_CURRENT_FRAME_COUNT, k.count);
        write_f32(OBJECT + OBJ_FRAME_POSITION, k.position);
        write_f32(OBJECT + OBJ_FRAME_RATE, 1.0f);
        // Bit 0x01 here and bit 0x80 in the next byte are neighbours that the function must not
        // disturb; both are checked after the call.
        write_u8(OBJECT + OBJ_FLAGS_A8, 0x01);
        write_u8(OBJECT + OBJ_FLAGS_AA, ANIMATION_LOCKED | 0x80);
        const GuestCall c{.eax = OBJECT, .edx = 1, .ebx = 2, .ecx = 3, .esi = 4, .edi = 5, .ebp = 6};
        // Only the held action goes round twice. Its position is then 8.0 with a count of 8, so
        // the end is reached again and must give the same result. The other cases would start
        // their second pass from changed state.
        for (int twice = 0; twice < 2; ++twice) {
            const GuestCall r = call_lifted(END, c);
            expect_registers_kept(c, r, CHANGES_EAX);
            EXPECT_EQ(f32(OBJECT + OBJ_FRAME_POSITION), k.after);
            EXPECT_EQ(f32(OBJECT + OBJ_FRAME_RATE), k.rate_after);
            EXPECT_EQ(bit(OBJ_FLAGS_A8, CLIP_ENDED), k.ends);
            EXPECT_EQ(bit(OBJ_FLAGS_AA, ANIMATION_LOCKED), k.locked_after);
            EXPECT_EQ(read_u8(OBJECT + OBJ_FLAGS_A8) & ~CLIP_ENDED, 0x01);
            EXPECT_TRUE(bit(OBJ_FLAGS_AA, 0x80));
            if (k.action != 0x32) break;  // the held clip stays as it is
        }
    }
}

// The hold class takes precedence over the wrap of actions 0 and 1: 6.5 becomes 6.0, the frame
// count, and not 1.0, and the rate drops to 0.
TEST_F(ClipTest, AHeldActionZeroEndsOnItsLastFrame) {
    write_u8(model_entry(0, 0) + ENTRY_FLAGS, HOLD_LAST_FRAME);
    current(0, CLIP_A);
    write_u32(OBJECT + OBJ_CURRENT_FRAME_COUNT, 6);
    write_f32(OBJECT + OBJ_FRAME_POSITION, 6.5f);
    call_lifted(END, {.eax = OBJECT});
    EXPECT_EQ(f32(OBJECT + OBJ_FRAME_POSITION), 6.0f);
    EXPECT_EQ(f32(OBJECT + OBJ_FRAME_RATE), 0.0f);
}

TEST_F(ClipTest, AnObjectOutsideTheTableReadsNoClass) {
    // Action 0x32 holds, but with no set or an action past the row nothing does.
    for (const auto& [set, action] : {std::pair<int32_t, uint32_t>{-1, 0x32}, {16, 0x32}, {0, 64}}) {
        // The valid sets are 0 to 15 and the valid actions 0 to 63, so 16 and 64 are the first
        // values past each end.
        write_i32(OBJECT + OBJ_MODEL_SET, set);
        current(action, CLIP_A);
        write_u32(OBJECT + OBJ_CURRENT_FRAME_COUNT, 8);
        // The same count and position as the held case of ClipEnds, so the different outcome can
        // come only from the class that was not found.
        write_f32(OBJECT + OBJ_FRAME_POSITION, 8.4f);
        write_u8(OBJECT + OBJ_FLAGS_AA, ANIMATION_LOCKED);
        call_lifted(END, {.eax = OBJECT});
        EXPECT_TRUE(bit(OBJ_FLAGS_A8, CLIP_ENDED));
        EXPECT_FALSE(bit(OBJ_FLAGS_AA, ANIMATION_LOCKED));
        EXPECT_EQ(f32(OBJECT + OBJ_FRAME_RATE), 1.0f);
    }
}

// Converting a NaN to an integer on the x87 gives 0x80000000. Taken as signed, that is far below
// the count of 10, so the clip plays on; an unsigned comparison would end it.
TEST_F(ClipTest, ANaNPositionDoesNotEnd) {
    current(5, CLIP_A);
    write_u32(OBJECT + OBJ_CURRENT_FRAME_COUNT, 10);
    write_f32(OBJECT + OBJ_FRAME_POSITION, std::numeric_limits<float>::quiet_NaN());
    // The emulated conversion reports the NaN on stderr with the guest address of the instruction,
    // so the output is captured to check that the right site is named.
    capture_stderr_begin();
    const GuestCall r = call_lifted(END, {.eax = OBJECT});
    const std::string err = capture_stderr_end();
    EXPECT_EQ(r.eax, 0x80000000u);
    EXPECT_FALSE(bit(OBJ_FLAGS_A8, CLIP_ENDED));
    EXPECT_NE(err.find("[fpu] fistp m32 of nan at 0x00405E36"), std::string::npos) << err;
}

TEST_F(ClipTest, PoseFrameShowsFrameOneAndSteps) {
    const StandIn a(animate_model_a, spy_animate_a);
    current(0, CLIP_A);
    // The old position must have no influence: the pose shows frame 1 and the step starts from
    // 1.0, so 37.5 appears in no result.
    write_f32(OBJECT + OBJ_FRAME_POSITION, 37.5f);
    frame_delta.set(2.0);
    write_u8(OBJECT + OBJ_FLAGS_A8, 0xFF);
    const GuestCall c{.eax = OBJECT, .edx = 1, .ebx = 2, .ecx = 3, .esi = 4, .edi = 5, .ebp = 6};
    const GuestCall r = call_lifted(POSE, c);
    expect_registers_kept(c, r, KEEP_ALL);
    EXPECT_EQ(r.eax, OBJECT);
    ASSERT_EQ(pose_calls.size(), 1u);
    const PoseCall& p = pose_calls[0];
    EXPECT_EQ(p.fn, 0xAu);
    EXPECT_EQ(p.eax, MODEL_SLOT << 16);
    EXPECT_EQ(p.edx, CLIP_A + 1);
    EXPECT_EQ(p.ebx, CLIP_A + 1);
    EXPECT_EQ(p.ecx, 0u);
    EXPECT_EQ(p.flags, 0u);
    // Frame 1 lies halfway between the keys at 0 and 2.
    EXPECT_EQ(vec(OBJECT + OBJ_POSE_OFFSET), (Vec{50, 100, 150}));
    // 1.0 plus the rate 1.0 times the time step 2.0 gives 3.0.
    EXPECT_EQ(f32(OBJECT + OBJ_FRAME_POSITION), 3.0f);
    EXPECT_EQ(read_u8(OBJECT + OBJ_FLAGS_A8), 0xFF & ~CLIP_RESTART);
}

TEST_F(ClipTest, PoseFrameStepsInDoublesAndTakesSplinesToTheOtherDriver) {
    const StandIn b(animate_model_b, spy_animate_b);
    set(OBJ_FLAGS_AF, SPLINE_ANIMATION);
    current(0, CLIP_B);
    write_f32(OBJECT + OBJ_FRAME_RATE, 0.1f);
    frame_delta.set(1.0 / 3.0);
    call_lifted(POSE, {.eax = OBJECT});
    ASSERT_EQ(pose_calls.size(), 1u);
    EXPECT_EQ(pose_calls[0].fn, 0xBu);
    EXPECT_EQ(pose_calls[0].edx, CLIP_B + 1);
    // The product and the sum are formed in double and rounded to float once, when stored.
    // Rounding the product to float first could change the last bit.
    EXPECT_EQ(f32(OBJECT + OBJ_FRAME_POSITION), static_cast<float>(static_cast<double>(0.1f) * (1.0 / 3.0) + 1.0));
    write_f32(OBJECT + OBJ_FRAME_RATE, 0.0f);
    call_lifted(POSE, {.eax = OBJECT});
    // With a rate of 0 the position is exactly 1.0, although the call before left it at about
    // 1.03: calls do not add up.
    EXPECT_EQ(f32(OBJECT + OBJ_FRAME_POSITION), 1.0f);
}

// The lock is tested before anything is consumed: the request stays in place for a later update,
// and the commit-at-once bit is not cleared either.
TEST_F(ClipTest, ALockedObjectChangesNothing) {
    fill_set();
    current(4, CLIP_B);
    write_u32(OBJECT + OBJ_REQUESTED_ACTION, 0);
    set(OBJ_FLAGS_AA, ANIMATION_LOCKED);
    set(OBJ_FLAGS_B0, COMMIT_AT_ONCE);
    EXPECT_EQ(update().eax, 0u);
    EXPECT_EQ(read_u32(OBJECT + OBJ_REQUESTED_ACTION), 0u);
    EXPECT_EQ(read_u32(OBJECT + OBJ_CURRENT_ACTION), 4u);
    EXPECT_TRUE(bit(OBJ_FLAGS_B0, COMMIT_AT_ONCE));
}

// Clip A plays and entry 0x10 holds clip B, so the request must prepare a switch. The old blend
// weight 99, the rate 0 and the ended and paused bits are leftovers that the new clip must not
// inherit.
TEST_F(ClipTest, ARequestForAnotherClipStartsASwitch) {
    fill_set();
    current(0, CLIP_A);
    write_u32(OBJECT + OBJ_REQUESTED_ACTION, 0x10);  // uninterruptible
    write_u32(OBJECT + OBJ_BLEND_WEIGHT, 99);
    write_f32(OBJECT + OBJ_FRAME_RATE, 0.0f);
    set(OBJ_FLAGS_A8, CLIP_ENDED);
    set(OBJ_FLAGS_A9, ANIMATION_PAUSED | DYNAMIC_ACTOR);
    EXPECT_EQ(update().eax, 1u);
    EXPECT_EQ(read_u32(OBJECT + OBJ_CURRENT_ACTION), 0x10u);
    EXPECT_EQ(read_u32(OBJECT + OBJ_NEXT_CLIP), CLIP_B);
    EXPECT_EQ(read_u32(OBJECT + OBJ_NEXT_FRAME_COUNT), 20u);
    EXPECT_EQ(read_u32(OBJECT + OBJ_BLEND_WEIGHT), 0u);
    EXPECT_EQ(read_u32(OBJECT + OBJ_CLIP_EVENTS_ARMED), 8u);
    EXPECT_EQ(f32(OBJECT + OBJ_NEXT_START_POSITION), 1.0f);
    EXPECT_EQ(f32(OBJECT + OBJ_FRAME_RATE), 1.0f);
    EXPECT_EQ(read_u8(OBJECT + OBJ_FLAGS_A8), CLIP_SWITCH_PENDING);
    EXPECT_FALSE(bit(OBJ_FLAGS_A9, ANIMATION_PAUSED));
    // The lock comes from the class of the new action: 0x10 is uninterruptible, so the object is
    // locked as soon as the switch starts.
    EXPECT_TRUE(bit(OBJ_FLAGS_AA, ANIMATION_LOCKED));
    EXPECT_FALSE(bit(OBJ_FLAGS_AA, PAIR_SWITCH));
    EXPECT_EQ(read_u32(OBJECT + OBJ_REQUESTED_ACTION), NO_ACTION);
    // Locked now: a new request waits.
    write_u32(OBJECT + OBJ_REQUESTED_ACTION, 2);
    EXPECT_EQ(update().eax, 0u);
    EXPECT_EQ(read_u32(OBJECT + OBJ_REQUESTED_ACTION), 2u);
}

TEST_F(ClipTest, APairSwitchOutOfAnEndedClipPosesFirst) {
    const StandIn spy(object_pose_frame, spy_pose_frame);
    fill_set();
    // Actions 4 and 5 form a pair, but fill_set gives both clip B; without a different clip the
    // request would be a restart and not a switch.
    write_u32(model_entry(0, 5) + ENTRY_CLIP, CLIP_A);  // 4 plays B, 5 plays A
    current(4, CLIP_B);
    write_u32(OBJECT + OBJ_REQUESTED_ACTION, 5);
    write_f32(OBJECT + OBJ_FRAME_RATE, 0.5f);
    frame_delta.set(0.5);
    set(OBJ_FLAGS_A8, CLIP_ENDED);
    EXPECT_EQ(update().eax, 1u);
    ASSERT_EQ(pose_calls.size(), 1u);
    EXPECT_EQ(pose_calls[0].rate, 0.5f);  // before frame_rate goes back to 1.0
    // The pose steps from 1.0 by 0.5 times 0.5, giving 1.25. Had the rate been reset to 1.0 first,
    // the result would be 1.5.
    EXPECT_EQ(f32(OBJECT + OBJ_FRAME_POSITION), 1.25f);
    EXPECT_EQ(read_u8(OBJECT + OBJ_FLAGS_A8), CLIP_SWITCH_PENDING);
    EXPECT_TRUE(bit(OBJ_FLAGS_AA, PAIR_SWITCH));
    EXPECT_EQ(read_u32(OBJECT + OBJ_NEXT_CLIP), CLIP_A);
    EXPECT_EQ(f32(OBJECT + OBJ_FRAME_RATE), 1.0f);
}

// 4 with 5 and 0 with 1 count as pairs, in either direction for the latter's kind of step; 5 to 6
// does not, although the codes are adjacent. An object that banks when turning gets no pair switch
// even from 4 to 5.
TEST_F(ClipTest, PairsAndBanking) {
    fill_set();
    struct Case {
        uint32_t from, to;
        bool banks, pair;
    };
    for (const Case& k : {Case{4, 5, false, true}, Case{4, 5, true, false}, Case{5, 6, false, false},
                          Case{1, 0, false, true}}) {
        SCOPED_TRACE(::testing::Message() << k.from << " -> " << k.to);
        // This is slot 6, an id different from clip B, so each case is a real switch. The entry is
        // put back at the end of the round so that the next case starts from the normal row.
        write_u32(model_entry(0, k.to) + ENTRY_CLIP, CLIP_A + 0x10000 * 4);
        current(k.from, CLIP_B);
        // Clears the pair bit and any lock left by the round before, which would otherwise show up
        // in this case's result.
        write_u8(OBJECT + OBJ_FLAGS_AA, 0);
        write_u8(OBJECT + OBJ_FLAGS_AD, k.banks ? BANKS_WHEN_TURNING : 0);
        write_u32(OBJECT + OBJ_REQUESTED_ACTION, k.to);
        update();
        EXPECT_EQ(bit(OBJ_FLAGS_AA, PAIR_SWITCH), k.pair);
        write_u32(model_entry(0, k.to) + ENTRY_CLIP, k.to < 4 ? CLIP_A : CLIP_B);
    }
    EXPECT_TRUE(pose_calls.empty());
}

// Entries 4 and 6 both hold clip B, so the action changes while the clip does not. The update then
// sets the restart bit and no pending switch, but still clears the ended and paused bits and
// restores the rate.
TEST_F(ClipTest, ARequestForThePlayingClipRestartsOrResumesIt) {
    fill_set();
    // The class that counts here is that of the action being left. It replaces the table's normal
    // bits for action 4, which do not include leaving at once.
    write_u8(model_entry(0, 4) + ENTRY_FLAGS, LEAVE_AT_ONCE);
    current(4, CLIP_B);
    write_u32(OBJECT + OBJ_REQUESTED_ACTION, 6);  // the same clip
    write_f32(OBJECT + OBJ_FRAME_RATE, 0.0f);
    set(OBJ_FLAGS_A8, CLIP_ENDED);
    set(OBJ_FLAGS_A9, ANIMATION_PAUSED);
    EXPECT_EQ(update().eax, 1u);
    EXPECT_EQ(read_u32(OBJECT + OBJ_CURRENT_ACTION), 6u);
    EXPECT_EQ(read_u8(OBJECT + OBJ_FLAGS_A8), CLIP_RESTART);
    EXPECT_EQ(read_u32(OBJECT + OBJ_CLIP_EVENTS_ARMED), 8u);
    EXPECT_FALSE(bit(OBJ_FLAGS_A9, ANIMATION_PAUSED));
    EXPECT_EQ(f32(OBJECT + OBJ_FRAME_RATE), 1.0f);
    EXPECT_TRUE(bit(OBJ_FLAGS_B0, COMMIT_AT_ONCE));  // 4 is left at once
}

TEST_F(ClipTest, TheDefaultActionFollowsTheSpeed) {
    commit(0x4C3000, 0x1000);
    write_f64(0x4C33C8, 8.0);  // 42 from here
    write_f64(0x4C33D0, 4.0);  // 25 from here
    struct Case {
        uint8_t a9, a8, hold;
        uint32_t mode;
        double speed, delta;
        uint32_t action;
    };
    const Case cases[] = {
        {0, MODIFIER_EXEMPT, 1, 1, 9.0, 1.0, 0},            // not a dynamic actor
        {DYNAMIC_ACTOR, MODIFIER_EXEMPT, 1, 2, 9.0, 1.0, 1},
        {DYNAMIC_ACTOR, 0, 1, 1, 9.0, 1.0, 0},              // not exempt
        {DYNAMIC_ACTOR, MODIFIER_EXEMPT, 0, 1, 9.0, 1.0, 0},  // no vertical hold
        {DYNAMIC_ACTOR, MODIFIER_EXEMPT, 1, 1, 0.99, 1.0, 0},
        {DYNAMIC_ACTOR, MODIFIER_EXEMPT, 1, 1, 0.5, 0.5, 41},  // v = 1.0
        {DYNAMIC_ACTOR, MODIFIER_EXEMPT, 1, 1, 2.0, 0.5, 25},  // v = 4.0
        {DYNAMIC_ACTOR, MODIFIER_EXEMPT, 1, 1, 4.0, 0.5, 42},  // v = 8.0
        {DYNAMIC_ACTOR, MODIFIER_EXEMPT, 1, 1, 1.0, 0.0, 42},  // inf
        {DYNAMIC_ACTOR, MODIFIER_EXEMPT, 1, 1, 0.0, 0.0, 0},   // NaN
    };
    fill_set();
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "speed " << k.speed << " / " << k.delta);
        // No case expects 0x3F, so a choice that was not made would be noticed. None of the
        // expected actions is uninterruptible either, so no round locks the object for the next.
        current(0x3F, CLIP_B);
        write_u8(OBJECT + OBJ_FLAGS_A9, k.a9 | ANIMATION_PAUSED);
        write_u8(OBJECT + OBJ_FLAGS_A8, k.a8);
        write_u8(OBJECT + OBJ_FLAGS_278, k.hold);
        write_u32(OBJECT + OBJ_MOTION_MODE, k.mode);
        write_f64(OBJECT + OBJ_MOTION_SPEED, k.speed);
        frame_delta.set(k.delta);
        EXPECT_EQ(update().eax, 1u);
        EXPECT_EQ(read_u32(OBJECT + OBJ_CURRENT_ACTION), k.action);
        EXPECT_TRUE(bit(OBJ_FLAGS_A9, ANIMATION_PAUSED));  // this path keeps the pause
    }
}

// Unlike a requested switch, this path leaves the ended bit set and moves the frame position to
// 1.0 at once, while the switch is still pending. Mode 2 picks action 1 here without the exempt
// bit.
TEST_F(ClipTest, AnEndedClipSwitchesToTheDefaultFromFrameOne) {
    fill_set();
    current(8, CLIP_B);
    write_f32(OBJECT + OBJ_FRAME_POSITION, 20.0f);
    write_u8(OBJECT + OBJ_FLAGS_A8, CLIP_ENDED);
    write_u8(OBJECT + OBJ_FLAGS_A9, DYNAMIC_ACTOR);
    write_u32(OBJECT + OBJ_MOTION_MODE, 2);
    EXPECT_EQ(update().eax, 1u);
    EXPECT_EQ(read_u32(OBJECT + OBJ_CURRENT_ACTION), 1u);
    EXPECT_EQ(read_u32(OBJECT + OBJ_NEXT_CLIP), CLIP_A);
    EXPECT_EQ(read_u32(OBJECT + OBJ_NEXT_FRAME_COUNT), 10u);
    EXPECT_EQ(f32(OBJECT + OBJ_FRAME_POSITION), 1.0f);
    EXPECT_EQ(read_u8(OBJECT + OBJ_FLAGS_A8), CLIP_ENDED | CLIP_SWITCH_PENDING);
    EXPECT_FALSE(bit(OBJ_FLAGS_B0, COMMIT_AT_ONCE));
    EXPECT_FALSE(bit(OBJ_FLAGS_AA, ANIMATION_LOCKED));
}

TEST_F(ClipTest, NoSetOrNoClipStartsNothing) {
    // Set -1, as the actor loader leaves an object whose load found nothing.
    fill_set();
    write_i32(OBJECT + OBJ_MODEL_SET, -1);
    // 0x12345 is an id that no entry holds, so finding it unchanged in the next-clip field proves
    // that nothing was written there.
    current(0, 0x12345);
    write_u32(OBJECT + OBJ_REQUESTED_ACTION, 0);
    set(OBJ_FLAGS_A8, CLIP_ENDED);
    EXPECT_EQ(update().eax, 1u);
    // The request is consumed even though it starts nothing; otherwise it would be tried again on
    // every update.
    EXPECT_EQ(read_u32(OBJECT + OBJ_REQUESTED_ACTION), NO_ACTION);
    EXPECT_EQ(read_u32(OBJECT + OBJ_NEXT_CLIP), 0x12345u);
    EXPECT_EQ(read_u8(OBJECT + OBJ_FLAGS_A8), CLIP_ENDED);
    // An action past the row.
    write_i32(OBJECT + OBJ_MODEL_SET, 0);
    write_u32(OBJECT + OBJ_REQUESTED_ACTION, 64);
    EXPECT_EQ(update().eax, 1u);
    EXPECT_EQ(read_u32(OBJECT + OBJ_CURRENT_ACTION), 0u);
    EXPECT_EQ(read_u32(OBJECT + OBJ_REQUESTED_ACTION), NO_ACTION);
    // An entry below the lowest loaded one holds no clip: no switch to it.
    write_u32(model_entry(0, 2) + ENTRY_CLIP, NO_CLIP);
    write_u32(model_entry(0, 0) + ENTRY_CLIP, NO_CLIP);
    // Starting from a cleared byte, the final 0 shows that neither a switch nor a restart was
    // begun.
    write_u8(OBJECT + OBJ_FLAGS_A8, 0);
    write_u32(OBJECT + OBJ_REQUESTED_ACTION, 2);
    EXPECT_EQ(update().eax, 1u);
    // An empty entry still lets the action change, in contrast to code 64 above, which never
    // becomes the current action. Only the clip stays as it was.
    EXPECT_EQ(read_u32(OBJECT + OBJ_CURRENT_ACTION), 2u);
    EXPECT_EQ(read_u32(OBJECT + OBJ_NEXT_CLIP), 0x12345u);
    EXPECT_EQ(read_u8(OBJECT + OBJ_FLAGS_A8), 0u);
}

}  // namespace
