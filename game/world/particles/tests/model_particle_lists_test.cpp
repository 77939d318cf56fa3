// The model particle lists on real clones of a one-node model: list A's
// spawners, list A's frame, the hit-effect list B's loader, spawn and frame,
// their rings and their rand calls.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/engine3d/nodes/tests/node_fixture.h"
#include "game/world/world.h"
#include "tests/differential.h"
#include "tests/stand_ins.h"

namespace {

// Guest address that SetUp puts into current_project. OBJECT lies 0x1000 bytes above it, so a
// project field a test writes must have an offset below 0x1000 or it lands in the object.
constexpr uint32_t PROJECT = TEST_SCRATCH + 0x40000;
constexpr uint32_t OBJECT = TEST_SCRATCH + 0x41000;  // a GameObject
// SetUp writes this into the guest's rand seed and the tests start Lcg from the same number, which
// is what lets the two sequences be compared draw by draw.
constexpr uint32_t SEED = 0x2468ACF;
// Node id -1, the answer of a failed load or clone. Tests also plant it in a record's MP_NODE, so
// that a spawner can run on a ring slot without loading a model first.
constexpr uint32_t NO_NODE = 0xFFFFFFFF;

// The image's constants, none exact in f32.
constexpr double N = 1234.567, LAUNCH_OFFSET = -16383.7, LAUNCH_XZ = 0.0031, LAUNCH_Y = 0.0017, LAUNCH_SPEED = 0.37;
// TRAIL_OFFSET is close to minus half of rand's range, so the jitter is nearly centred: draw 0
// gives -16384.3 * 0.0029 = -47.514 and draw 32767 gives about +47.510.
constexpr double TRAIL_OFFSET = -16384.3, TRAIL_SCALE = 0.0029, TRAIL_LAG = 0.61, TRAIL_SPEED = 0.13;
// Rising limits for the burst's squared distance. BurstChances leans on the gaps: 9 passes none,
// 25 passes T1 alone and 10000 passes all three.
constexpr double T1 = 10.3, T2 = 40.7, T3 = 90.1;
// PAIR_SECOND is negative, so the two splash records of a pair drift in opposite directions: an
// object velocity of 1.3 gives 0.143 to the first and -0.221 to the second.
constexpr double S_HEIGHT = 7.3, S_XZ = 0.21, S_Y = 0.33, PAIR_FIRST = 0.11, PAIR_SECOND = -0.17;
constexpr double RATE_X = 0.07, FACTOR_XZ = 0.93, RATE_Y = 0.41, FACTOR_Y = 0.97, OPEN_XZ = 0.95, OPEN_Y = 0.3;
// HIT_STEP times 1 to 4 is the scale expected of list B's clones, that is 0.3, 0.6, 0.9 and 1.2.
// HIT_ACCEL is added to the y velocity once per unit of frame_delta.
constexpr double HIT_STEP = 0.3, HIT_ACCEL = -0.7;
// These two divisors are f32 in guest memory, unlike the f64 constants above. The expected values
// widen them to double before dividing, because 3000.7f is not the same number as 3000.7.
constexpr float SPREAD = 3000.7f, SPEED = 9000.1f;
// Put on the root node and then expected on the nodes a frame places. The matrix is not symmetric,
// so a transposed copy would not compare equal.
constexpr Mat CAMERA = {30000, -1200, 77, 1200, 29999, -5, -77, 5, 32767};

// Guest address of record i. The index is not wrapped or checked: the tests treat list A as 64
// records, so i must stay in 0 to 63, and list B below as 16.
uint32_t a(uint32_t i) { return PARTICLE_LIST_A + MODEL_PARTICLE_SIZE * i; }
uint32_t b(uint32_t i) { return PARTICLE_LIST_B + MODEL_PARTICLE_SIZE * i; }
float f32(uint32_t va) { return read_f32(va); }
uint32_t flags(uint32_t rec) { return read_u32(rec + MP_FLAGS); }
// Rounds to f32 and widens back, as a value does when it is stored in an f32 field and read again.
// The reference formulas put it exactly where such a store is expected.
double nf(double v) { return static_cast<double>(static_cast<float>(v)); }

// The guest runtime's rand, apart from the code under test.
struct Lcg {
    uint32_t s;
    // The state steps modulo 2^32 through unsigned wraparound, and bits 16 to 30 are the answer,
    // giving 0 to 32767. The whole state stays in s, so a test can compare it with the guest's
    // seed word.
    uint32_t next() {
        s = s * 1103515245u + 12345u;
        return (s >> 16) & 0x7FFF;
    }
};

// Calls in order: callee name and eax.
struct Call {
    std::string name;
    uint32_t eax;
};
// One log shared by the spies and the fakes, so the order between different callees can be
// checked. It outlives a test, and tests also clear it midway to look at a single call.
std::vector<Call> log_;
size_t count(const std::string& name) {
    size_t n = 0;
    for (const Call& c : log_) n += c.name == name;
    return n;
}
// The eax values of one callee in call order, so entry k belongs to that callee's k-th call since
// the log was last cleared.
std::vector<uint32_t> eaxes(const std::string& name) {
    std::vector<uint32_t> out;
    for (const Call& c : log_)
        if (c.name == name) out.push_back(c.eax);
    return out;
}

std::vector<uint32_t> script;  // rand's answers, then the real sequence
// Number of rand calls so far and also the read position in script. Whoever assigns a new script
// midway must reset this to 0, or reading starts inside or past the new answers.
size_t drawn = 0;
// Answers from script while it lasts, then hands over to the guest's real rand, which steps the
// seed. The scripted path has to return to the guest caller itself; the other path leaves that to
// the real routine.
void scripted_rand() {
    log_.push_back({"rand", 0});
    if (drawn < script.size()) {
        guest().eax = script[drawn++];
        stand_in_return();
        return;
    }
    // Draws beyond the script are counted too, so drawn is the full number of rand calls.
    // SpawnersTakeTheirDrawsFromTheSequence uses this with an empty script and expects 8.
    ++drawn;
    sub_00460842();
}

// Makes a spy that logs the callee's name and incoming eax and then runs the real routine. The log
// entry comes first because the routine may change eax.
#define SPY(alias, body)                     \
    void spy_##alias() {                     \
        log_.push_back({#alias, guest().eax}); \
        body();                              \
    }
SPY(node_show, sub_00457434)
SPY(node_hide, sub_0045741C)
SPY(node_set_position, sub_00457AA0)
SPY(node_get_orientation, sub_004579D0)
SPY(node_set_orientation, sub_00457A38)
SPY(spawn_trail_particle, sub_00419C1D)

std::vector<std::array<float, 3>> scales;
// The three factors are f32 stack arguments above the return address, at esp + 4, + 8 and + 12.
// They are read before the real routine runs. Entry k of scales belongs to the k-th scale_model
// entry in log_.
void spy_scale_model() {
    log_.push_back({"scale_model", guest().eax});
    const uint32_t sp = guest().esp;
    scales.push_back({read_f32(sp + 4), read_f32(sp + 8), read_f32(sp + 12)});
    sub_00457080();
}

// What fake_load answers: an existing node's id from load_lists, or NO_NODE to play a file that
// does not load.
uint32_t model_handle = 0;
void fake_load() {
    log_.push_back({"load", guest().eax});
    guest().eax = model_handle;
    stand_in_return();
}
// Zero-based index over the clones of both lists. The default of 99 lies past the 80 clones that
// loading is expected to make, so none fails unless a test sets it.
uint32_t failing_clone = 99;  // the clone that answers -1
size_t clones = 0;
void maybe_failing_clone() {
    // Compares before counting, so failing_clone = 79 hits the 80th clone. With 64 clones for list
    // A first, that is record 15 of list B.
    if (clones++ == failing_clone) {
        guest().eax = NO_NODE;
        stand_in_return();
        return;
    }
    sub_00456E88();
}
// Logs the message address from eax and returns to the caller, so the test process lives on and
// the state after the error can be checked.
void fake_fatal() {
    log_.push_back({"fatal", guest().eax});
    stand_in_return();
}

std::array<float, 3> launch = {};  // the launch vector the stand-in writes
// The edx that the launch call received. LaunchParticleDrawsFiveInOrder compares it with the stack
// pointer to find where in the routine's frame the vector's record sits.
uint32_t launch_target = 0;
// Writes the chosen vector through edx at the object's f32 velocity offsets, so the caller must
// pass an address with room for that part of an object, not a bare three-float array.
void fake_launch() {
    log_.push_back({"launch", guest().eax});
    launch_target = guest().edx;
    for (uint32_t k = 0; k < 3; ++k) write_f32(guest().edx + OBJ_VELOCITY_X + 4 * k, launch[k]);
    stand_in_return();
}

// Fixture with a project, an object that has a model node, a known rand seed and test values for
// the tuning constants. The lists stay unloaded until a test calls load_lists, and several tests
// do without it.
class ModelParticleLists : public NodeTest {
  protected:
    void SetUp() override {
        // The base set-up comes first because the lines below already use the node tree, through
        // root(), model() and node_of().
        NodeTest::SetUp();
        // These are file-level variables and keep their contents from one test to the next in the
        // same process, so each test has to start by emptying them.
        log_.clear(), script.clear(), scales.clear();
        drawn = 0, clones = 0, failing_clone = 99;
        launch = {};
        write_u32(crt_thread_data() + THREAD_RAND_SEED, SEED);
        current_project.set(PROJECT);
        // Level 0 is the case without a surface: the splash tests then expect a pair of records,
        // and list A's frame uses the OPEN_ factors. Any other level, negative ones too, selects
        // the surface case.
        write_i32(PROJECT + PROJECT_SURFACE_LEVEL, 0);
        write_u8(PLAYER_FLAGS_AD, 0);
        // With a frame_delta of 1.0 a velocity is also the distance per frame, which keeps the
        // worked numbers in the tests short. Tests that care about the time factor set another
        // value.
        frame_delta.set(1.0);
        // Guest address and value of the f64 constants. Replacing them by distinct values makes a
        // formula that reads the wrong constant give a visibly wrong result.
        const std::pair<uint32_t, double> constants[] = {
            {LAUNCH_RANDOM_NUMERATOR, N},     {LAUNCH_JITTER_OFFSET, LAUNCH_OFFSET},
            {LAUNCH_JITTER_SCALE_XZ, LAUNCH_XZ}, {LAUNCH_JITTER_SCALE_Y, LAUNCH_Y},
            {LAUNCH_SPEED_FACTOR, LAUNCH_SPEED}, {TRAIL_JITTER_OFFSET, TRAIL_OFFSET},
            {TRAIL_JITTER_SCALE, TRAIL_SCALE}, {TRAIL_LAG_FACTOR, TRAIL_LAG},
            {TRAIL_SPEED_FACTOR, TRAIL_SPEED}, {BURST_THRESHOLD_1, T1},
            {BURST_THRESHOLD_2, T2},          {BURST_THRESHOLD_3, T3},
            {SURFACE_SPAWN_HEIGHT, S_HEIGHT}, {SURFACE_SPAWN_FACTOR_XZ, S_XZ},
            {SURFACE_SPAWN_FACTOR_Y, S_Y},    {PAIR_FACTOR_FIRST, PAIR_FIRST},
            {PAIR_FACTOR_SECOND, PAIR_SECOND}, {SURFACE_RATE_X, RATE_X},
            {SURFACE_FACTOR_XZ, FACTOR_XZ},   {SURFACE_RATE_Y, RATE_Y},
            {SURFACE_FACTOR_Y, FACTOR_Y},     {OPEN_FACTOR_XZ, OPEN_XZ},
            {OPEN_RATE_Y, OPEN_Y},            {HIT_EFFECT_SCALE_STEP, HIT_STEP},
            {HIT_EFFECT_ACCELERATION, HIT_ACCEL}, {PARTICLE_SIZE_FLAGGED, 0.7},
            {PARTICLE_SIZE_PLAIN, 1.3},
        };
        for (const auto& [va, v] : constants) write_f64(va, v);
        // The two hit-effect divisors are written apart from the table because they are f32. An
        // f64 write here would put the wrong bits in the field and run over the four bytes behind
        // it.
        write_f32(HIT_EFFECT_SPREAD_DIVISOR, SPREAD);
        write_f32(HIT_EFFECT_SPEED_DIVISOR, SPEED);
        // The root and the object's node get different matrices, so a test can tell whether a
        // routine took its orientation from the one or the other.
        put_mat(root() + NODE_ORIENTATION, CAMERA);
        object_node = model(1);
        write_u32(OBJECT + OBJ_MODEL_NODE, object_node);
        put_mat(node_of(object_node) + NODE_ORIENTATION, IDENTITY);
    }

    // Both lists loaded as scene set-up loads them, from one one-node model.
    void load_lists() {
        // The handle has to be set before the loaders run, because fake_load answers with it and
        // the clones are made from that node.
        model_handle = model(1);
        const StandIn l(load_file_by_name, fake_load), c(clone_model, maybe_failing_clone),
            s(scale_model, spy_scale_model), x(fatal_error_999, fake_fatal);
        // List A is loaded before list B. The tests count on this order: the first 64 clones and
        // scale calls belong to A and the next 16 to B, and the load log lists A's model first.
        run(0x41971A);
        run(0x41A6C3);
    }
    // Calls va with every spy on; every register but eax is kept.
    GuestCall run(uint32_t va, uint32_t eax = 0) {
        const StandIn r(crt_rand, scripted_rand), sh(node_show, spy_node_show), h(node_hide, spy_node_hide),
            p(node_set_position, spy_node_set_position), go(node_get_orientation, spy_node_get_orientation),
            so(node_set_orientation, spy_node_set_orientation), t(spawn_trail_particle, spy_spawn_trail_particle),
            l(set_launch_direction, fake_launch);
        // Every register but eax starts with its own value, so a routine that loses one or swaps
        // two of them fails the check below.
        const GuestCall in{.eax = eax, .edx = 0xD0D, .ebx = 0xB0B, .ecx = 0xC0C, .esi = 0x5E5E, .edi = 0xD1D1, .ebp = 0xBEB};
        const GuestCall out = call_lifted(va, in);
        expect_registers_kept(in, out, CHANGES_EAX);
        // The stack pointer must be back where it was at the call, so a routine that leaves
        // something pushed or pops too much is noticed at once.
        EXPECT_EQ(out.esp, out.call_esp);
        return out;
    }
    // Position and motion velocity are f64 fields of the object. The f32 velocity at
    // OBJ_VELOCITY_X that fake_launch writes is a different one and is not set here.
    void object(double x, double y, double z, double vx = 0, double vy = 0, double vz = 0) {
        const double v[6] = {x, y, z, vx, vy, vz};
        for (uint32_t k = 0; k < 3; ++k) {
            write_f64(OBJECT + OBJ_POSITION + 8 * k, v[k]);
            write_f64(OBJECT + OBJ_MOTION_VELOCITY + 8 * k, v[3 + k]);
        }
    }
    // A live record with position, velocity and life.
    // A live record's node is shown, as the spawn leaves it.
    void plant(uint32_t rec, std::array<float, 3> pos, std::array<float, 3> vel, float life, uint32_t bits = 0) {
        for (uint32_t k = 0; k < 3; ++k) {
            write_f32(rec + MP_POSITION + 4 * k, pos[k]);
            write_f32(rec + MP_VELOCITY + 4 * k, vel[k]);
        }
        write_f32(rec + MP_LIFE, life);
        write_u32(rec + MP_FLAGS, bits);
        // A record without a node, or one planted as hidden, leaves the node tree untouched. A
        // hidden record therefore keeps its node as the loader left it.
        if (read_u32(rec + MP_NODE) == NO_NODE || (bits & MP_HIDDEN) != 0) return;
        const uint32_t node = node_of(read_u32(rec + MP_NODE));
        // Bit 0 of the node's flags means hidden, as node_hidden reads it. Masking with 0xFE
        // clears that bit alone; the check for NO_NODE covers an id that names no node.
        if (node != NO_NODE) write_u8(node + NODE_FLAGS, read_u8(node + NODE_FLAGS) & 0xFE);
    }
    static std::array<float, 3> position(uint32_t rec) {
        return {f32(rec + MP_POSITION), f32(rec + MP_POSITION + 4), f32(rec + MP_POSITION + 8)};
    }
    static std::array<float, 3> velocity(uint32_t rec) {
        return {f32(rec + MP_VELOCITY), f32(rec + MP_VELOCITY + 4), f32(rec + MP_VELOCITY + 8)};
    }
    // Looks at the node itself and not at the record's own MP_HIDDEN bit, so a test can check that
    // both agree. The record must have a real node.
    bool node_hidden(uint32_t rec) { return (read_u8(node_of(read_u32(rec + MP_NODE)) + NODE_FLAGS) & 1) != 0; }
    Vec node_position(uint32_t rec) { return get_vec(node_of(read_u32(rec + MP_NODE)) + NODE_POSITION); }
    Mat node_orientation(uint32_t rec) { return get_mat(node_of(read_u32(rec + MP_NODE)) + NODE_ORIENTATION); }

    // The node's id, as stored in OBJ_MODEL_NODE. Pass it through node_of to get the address of
    // its fields.
    uint32_t object_node = 0;
};

// ---- loading and the rings ------------------------------------------------------------

TEST_F(ModelParticleLists, LoadingLeavesBothListsEmptyWithHiddenClones) {
    // Nonzero words beforehand, so that the zeros checked below show that the loader cleared them
    // and were not just left from fresh memory.
    particle_list_b_head.set(5);
    particle_list_b_tail.set(9);
    load_lists();
    EXPECT_EQ(eaxes("load"), (std::vector<uint32_t>{PARTICLE_MODEL_PLAIN, HIT_EFFECT_MODEL_NAME}));
    EXPECT_EQ(particle_list_b_file.get(), model_handle);
    EXPECT_EQ(particle_list_b_head.get(), 0u);
    EXPECT_EQ(particle_list_b_tail.get(), 0u);
    ASSERT_EQ(scales.size(), 80u);  // 64 of list A, then 16
    const uint32_t root_node = root();
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t node = read_u32(b(i) + MP_NODE);
        // A record must hold its own clone and not the loaded model, since hiding, moving or
        // scaling one record's node would otherwise affect the others.
        EXPECT_NE(node, model_handle) << i;
        EXPECT_EQ(flags(b(i)), 1u) << i;
        EXPECT_EQ(read_u32(b(i) + MP_LIFE), 0u) << i;
        EXPECT_TRUE(node_hidden(b(i))) << i;
        EXPECT_EQ(read_u32(node_of(node) + NODE_PARENT), root_node) << i;
        // The scale follows the low two bits of the index, so it repeats every four records:
        // record 5 gives (1 + 1) * 0.3 = 0.6. It is narrowed because the factors are passed as
        // f32.
        const float s = static_cast<float>(((i & 3) + 1) * HIT_STEP);
        EXPECT_EQ(scales[64 + i], (std::array<float, 3>{s, s, s})) << i;
        EXPECT_EQ(eaxes("scale_model")[64 + i], node) << i;
    }
    EXPECT_EQ(scales[64][0], static_cast<float>(HIT_STEP));       // records 0, 4, 8, 12
    EXPECT_EQ(scales[64 + 15][0], static_cast<float>(4 * HIT_STEP));  // records 3, 7, 11, 15
    for (uint32_t i = 0; i < 64; ++i) EXPECT_TRUE(node_hidden(a(i))) << i;
    // The last clone made is the root's first child.
    EXPECT_EQ(read_u32(root_node + NODE_FIRST_CHILD), node_of(read_u32(b(15) + MP_NODE)));
}

TEST_F(ModelParticleLists, AHitEffectModelThatDoesNotLoadEndsTheGame) {
    // On a failed load the -1 is still expected in particle_list_b_file, the message address goes
    // to the fatal call in eax, and no node is hidden.
    model_handle = NO_NODE;
    const StandIn l(load_file_by_name, fake_load), x(fatal_error_999, fake_fatal);
    run(0x41A6C3);
    EXPECT_EQ(particle_list_b_file.get(), NO_NODE);
    EXPECT_EQ(eaxes("fatal"), std::vector<uint32_t>{MODEL_MISSING_MESSAGE});
    EXPECT_EQ(count("node_hide"), 0u);
}

// 64 spawns into an empty list A push the oldest; the pushed-out record (a
// splash, constant velocity clear) is taken again without a show.
TEST_F(ModelParticleLists, ListARingPushesTheOldestOut) {
    load_lists();
    // A surface level makes the splash take one record instead of two, so the 63 trail particles
    // that follow bring the total to exactly 64.
    write_i32(PROJECT + PROJECT_SURFACE_LEVEL, 40);
    object(1.1, 2.2, 3.3, 0.5, 0.6, 0.7);
    run(0x419F02, OBJECT);  // the surface record: record 0
    EXPECT_EQ(flags(a(0)), 0u);
    // These fill slots 1 to 63. The last moves the head from 63 round to 0, where it meets the
    // tail, so the tail steps to 1. Equal words mean an empty ring, so at most 63 records are
    // live.
    for (int n = 0; n < 63; ++n) run(0x419C1D, OBJECT);
    EXPECT_EQ(particle_list_a_head.get(), 0u);
    EXPECT_EQ(particle_list_a_tail.get(), 1u);
    // Being pushed out does not hide a record: slot 0 is outside the ring now, yet its node is
    // still shown. That is why the next spawn into it needs no show.
    EXPECT_FALSE(node_hidden(a(0)));
    EXPECT_EQ(count("node_show"), 64u);
    log_.clear();
    run(0x419C1D, OBJECT);  // the 65th takes record 0
    EXPECT_EQ(count("node_show"), 0u);
    EXPECT_EQ(particle_list_a_head.get(), 1u);
    EXPECT_EQ(particle_list_a_tail.get(), 2u);
    EXPECT_EQ(flags(a(0)), 0u);  // keeps constant_velocity clear
    EXPECT_EQ(f32(a(0) + MP_LIFE), 100.0f);
    // Slot 1 was pushed out by this spawn and still carries the flag from its own spawn, which
    // came out of the hidden state.
    EXPECT_EQ(flags(a(1)), static_cast<uint32_t>(MP_CONSTANT_VELOCITY));
}

// ---- list A spawning ------------------------------------------------------------------

TEST_F(ModelParticleLists, LaunchParticleDrawsFiveInOrder) {
    write_u32(a(7) + MP_NODE, NO_NODE);
    write_u32(a(7) + MP_FLAGS, MP_HIDDEN);
    // Head 7 and tail 3 are far apart, so the spawn moves the head to 8 and must leave the tail
    // alone.
    particle_list_a_head.set(7);
    particle_list_a_tail.set(3);
    object(-812.3, 40.7, 1999.9);
    launch = {12.3f, -4.1f, 0.7f};
    // In draw order: the divisor of the position quotient, the x, y and z jitter, and the divisor
    // of the speed quotient.
    script = {16000, 100, 200, 32767, 0x1234};
    const GuestCall out = run(0x419A3E, OBJECT);
    std::vector<std::string> order;
    for (const Call& c : log_) order.push_back(c.name);
    // The launch vector is fetched after the first draw and before the other four. Moving that
    // call would not change these results but would shift the sequence if it drew numbers itself.
    EXPECT_EQ(order, (std::vector<std::string>{"node_show", "rand", "launch", "rand", "rand", "rand", "rand"}));
    EXPECT_EQ(eaxes("launch"), std::vector<uint32_t>{OBJECT});
    EXPECT_EQ(particle_list_a_head.get(), 8u);
    EXPECT_EQ(particle_list_a_tail.get(), 3u);
    EXPECT_EQ(flags(a(7)), static_cast<uint32_t>(MP_CONSTANT_VELOCITY));
    EXPECT_EQ(eaxes("node_show"), std::vector<uint32_t>{NO_NODE});
    EXPECT_EQ(read_u32(a(7) + MP_NODE), NO_NODE);
    EXPECT_EQ(f32(a(7) + MP_LIFE), 5.0f);
    // q1 is 1234.567 / 16000 = 0.07716 and q2 is 1234.567 / 4660 * 0.37 = 0.09802. The x position
    // is then -50.479 - 812.3 + 12.3 * q1 = -861.83, and the x velocity is 12.3 * q2 = 1.206.
    const double q1 = N / 16000.0, q2 = (N / 0x1234) * LAUNCH_SPEED;
    EXPECT_EQ(f32(a(7) + MP_POSITION), static_cast<float>(((100 + LAUNCH_OFFSET) * LAUNCH_XZ + -812.3) + 12.3f * q1));
    EXPECT_EQ(f32(a(7) + MP_POSITION + 4), static_cast<float>(((200 + LAUNCH_OFFSET) * LAUNCH_Y + 40.7) + -4.1f * q1));
    EXPECT_EQ(f32(a(7) + MP_POSITION + 8),
              static_cast<float>(((32767 + LAUNCH_OFFSET) * LAUNCH_XZ + 1999.9) + 0.7f * q1));
    EXPECT_EQ(velocity(a(7)), (std::array<float, 3>{static_cast<float>(12.3f * q2), static_cast<float>(-4.1f * q2),
                                                    static_cast<float>(0.7f * q2)}));
    // The launch vector's record is the bottom of the routine's frame.
    EXPECT_EQ(launch_target + 0x31C + 4, out.call_esp);

    // rand 0 at the first and last draw: N / 0.0 is +infinity.
    log_.clear(), script = {0, 16383, 16383, 16383, 0}, drawn = 0;
    // The signs are chosen for the infinite quotient: 1.5 gives +infinity, -2.5 gives -infinity
    // and 0 gives NaN. The results are stored as they come, without a guard for a zero draw.
    launch = {1.5f, 0.0f, -2.5f};
    run(0x419A3E, OBJECT);
    EXPECT_EQ(f32(a(8) + MP_POSITION), std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(f32(a(8) + MP_POSITION + 4)));  // 0 x infinity
    EXPECT_EQ(f32(a(8) + MP_POSITION + 8), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(f32(a(8) + MP_VELOCITY), std::numeric_limits<float>::infinity());
    EXPECT_EQ(count("rand"), 5u);
}

TEST_F(ModelParticleLists, TrailParticleDrawsThree) {
    write_u32(a(63) + MP_NODE, NO_NODE);
    write_u32(a(63) + MP_FLAGS, 0);  // pushed out: no show, flags kept
    // The head wraps from slot 63 to 0 and meets the tail there, so a single spawn checks both the
    // wrap and the push.
    particle_list_a_head.set(63);
    particle_list_a_tail.set(0);
    object(100.1, -7.3, 55.5, 3.7, -1.9, 0.3);
    frame_delta.set(0.7);
    script = {1, 16384, 32767};
    run(0x419C1D, OBJECT);
    EXPECT_EQ(count("rand"), 3u);
    EXPECT_EQ(count("node_show"), 0u);
    EXPECT_EQ(particle_list_a_head.get(), 0u);
    EXPECT_EQ(particle_list_a_tail.get(), 1u);
    EXPECT_EQ(flags(a(63)), 0u);
    EXPECT_EQ(f32(a(63) + MP_LIFE), 100.0f);
    const double r[3] = {1, 16384, 32767}, p[3] = {100.1, -7.3, 55.5}, v[3] = {3.7, -1.9, 0.3};
    for (int k = 0; k < 3; ++k) {
        // The particle starts behind the object: for x the lag is 3.7 * 0.7 * 0.61 = 1.580 and the
        // jitter is (1 - 16384.3) * 0.0029 = -47.512, so 100.1 becomes about 51.009.
        EXPECT_EQ(position(a(63))[k],
                  static_cast<float>((p[k] - (v[k] * 0.7) * TRAIL_LAG) + (r[k] + TRAIL_OFFSET) * TRAIL_SCALE))
            << k;
        EXPECT_EQ(velocity(a(63))[k], static_cast<float>(v[k] * TRAIL_SPEED)) << k;
    }
}

// Draws of the launch and trail spawners from the game's own rand.
TEST_F(ModelParticleLists, SpawnersTakeTheirDrawsFromTheSequence) {
    object(10.1, 20.2, 30.3, 1.1, 2.2, 3.3);
    launch = {3.3f, 1.1f, -2.2f};
    Lcg lcg{SEED};
    run(0x419A3E, OBJECT);
    // Declarators in one declaration are evaluated from left to right, so these five draws come in
    // the spawner's order. Splitting or reordering them would pair draws with the wrong term.
    const uint32_t r0 = lcg.next(), jx = lcg.next(), jy = lcg.next(), jz = lcg.next(), r4 = lcg.next();
    (void)jy, (void)jz;
    EXPECT_EQ(f32(a(0) + MP_POSITION),
              static_cast<float>(((jx + LAUNCH_OFFSET) * LAUNCH_XZ + 10.1) + 3.3f * (N / r0)));
    EXPECT_EQ(f32(a(0) + MP_VELOCITY), static_cast<float>(3.3f * ((N / r4) * LAUNCH_SPEED)));
    run(0x419C1D, OBJECT);
    const uint32_t tx = lcg.next();
    // The y and z jitter are not checked here, but their draws must be taken so that lcg ends in
    // the same state as the guest.
    lcg.next(), lcg.next();
    EXPECT_EQ(f32(a(1) + MP_POSITION),
              static_cast<float>((10.1 - (1.1 * 1.0) * TRAIL_LAG) + (tx + TRAIL_OFFSET) * TRAIL_SCALE));
    EXPECT_EQ(drawn, 8u);
    // Comparing the whole seed word shows that the routine made no draw that the test did not
    // count.
    EXPECT_EQ(read_u32(crt_thread_data() + THREAD_RAND_SEED), lcg.s);
}

TEST_F(ModelParticleLists, BurstChances) {
    // One row sets the object's state and rand's answers and gives the expected number of draws
    // and of records. The answers 4094 and 4095 sit on either side of the limit of chances 1 and
    // 2, and 8190 and 8191 on either side of that of chance 3.
    struct Case {
        uint32_t mode;
        int32_t action, surface;
        double y, vx;
        std::vector<uint32_t> draws;  // rand answers of the chances (each trail draws three more)
        size_t rands, records;
    };
    // d = vx^2 with frame_delta 1: 100 passes none, 50 the first, 95 all three.
    const Case cases[] = {
        {1, 3, 0, 0.0, 100.0, {}, 0, 0},                      // mode 1 with an action: nothing
        {2, 3, 0, 0.0, 100.0, {0, 7, 7, 7, 0, 7, 7, 7}, 8, 2},  // other modes: chances 2 and 3 only
        {1, 0, 0, 0.0, 100.0, {0, 7, 7, 7, 0, 7, 7, 7, 0, 7, 7, 7}, 12, 3},
        {1, 0, 0, 0.0, 3.0, {}, 0, 0},                        // d 9 passes no threshold
        {1, 0, 0, 0.0, 5.0, {4094, 7, 7, 7}, 4, 1},            // d 25: chance 1 only
        {1, 0, 0, 0.0, 5.0, {4095}, 1, 0},
        {3, 0, 0, 0.0, 100.0, {4094, 7, 7, 7, 8190, 7, 7, 7}, 8, 2},
        {3, 0, 0, 0.0, 100.0, {4095, 8191}, 2, 0},
        {1, 0, 200, 350.0, 100.0, {0, 7, 7, 7, 0, 7, 7, 7, 0, 7, 7, 7}, 12, 3},  // y = level + 150 goes on
        {1, 0, 200, 349.0, 100.0, {}, 0, 0},                                    // one unit lower returns
        {1, 0, 0, 0.0, std::nan(""), {}, 0, 0},                                 // NaN d skips every chance
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode * 1000 + c.draws.size());
        log_.clear(), script = c.draws, drawn = 0;
        // An empty ring at slot 10 for every row, so the head's distance from 10 is the number of
        // records spawned.
        particle_list_a_head.set(10);
        particle_list_a_tail.set(10);
        write_i32(PROJECT + PROJECT_SURFACE_LEVEL, c.surface);
        write_u32(OBJECT + OBJ_MOTION_MODE, c.mode);
        write_i32(OBJECT + OBJ_CURRENT_ACTION, c.action);
        object(1.0, c.y, 2.0, c.vx, 0.0, 0.0);
        run(0x419DC0, OBJECT);
        EXPECT_EQ(drawn, c.rands);
        EXPECT_EQ(particle_list_a_head.get(), 10 + c.records);
        EXPECT_EQ(count("spawn_trail_particle"), c.records);
    }
    // d exactly at a threshold skips that chance without a draw; the sum
    // is formed in the written grouping.
    const double fd = 0.3, vx = 7.1, vy = -3.3, vz = 2.9;
    // The distance test uses d = 0.09 * 69.71, about 6.274. It is formed in exactly this grouping
    // because another one may round differently in the last bit, and the check below depends on
    // equality.
    const double d = (((fd * fd) * vx) * vx + ((fd * fd) * vy) * vy) + ((fd * fd) * vz) * vz;
    frame_delta.set(fd);
    // Threshold 2 equals d, so a strict compare fails and makes no draw. Threshold 3 is the next
    // double below d, so the smallest possible excess still passes.
    write_f64(BURST_THRESHOLD_2, d);
    write_f64(BURST_THRESHOLD_3, std::nextafter(d, 0.0));
    write_i32(PROJECT + PROJECT_SURFACE_LEVEL, 0);
    // Mode 2 leaves chance 1 out, so its threshold does not matter here. The answer 9000 then
    // loses chance 3, and no trail draws follow it.
    write_u32(OBJECT + OBJ_MOTION_MODE, 2);
    object(0.0, 0.0, 0.0, vx, vy, vz);
    log_.clear(), script = {9000}, drawn = 0;
    run(0x419DC0, OBJECT);
    EXPECT_EQ(drawn, 1u);  // chance 3's only
}

TEST_F(ModelParticleLists, TrailJitterComesBetweenTheChanceDraws) {
    write_u32(OBJECT + OBJ_MOTION_MODE, 1);
    write_i32(OBJECT + OBJ_CURRENT_ACTION, 0);
    object(0.0, 0.0, 0.0, 100.0, 0.0, 0.0);
    // Traced: 0 wins chance 1 and 11, 12, 13 are its jitter; 9999 loses chance 2; 8190 wins chance
    // 3 and 21, 22, 23 are its jitter. Drawing the chances first would give the records other
    // positions.
    script = {0, 11, 12, 13, 9999, 8190, 21, 22, 23};  // chance 2 not taken
    run(0x419DC0, OBJECT);
    EXPECT_EQ(drawn, 9u);
    EXPECT_EQ(particle_list_a_head.get(), 2u);
    EXPECT_EQ(f32(a(0) + MP_POSITION + 4), static_cast<float>(0.0 + (12 + TRAIL_OFFSET) * TRAIL_SCALE));
    EXPECT_EQ(f32(a(1) + MP_POSITION + 8), static_cast<float>(0.0 + (23 + TRAIL_OFFSET) * TRAIL_SCALE));
}

// ---- splash ---------------------------------------------------------------------------

TEST_F(ModelParticleLists, SplashPairLayouts) {
    // One row gives the variant flag, the node's matrix, one answer used for all four draws, and
    // the expected positions of both records and velocity of the first.
    struct Case {
        const char* name;
        uint8_t variant;
        Mat m;
        uint32_t draw;
        std::array<float, 3> pos_a, pos_b, vel_a;
    };
    const Mat zero = {};
    const Case cases[] = {
        {"identity", 0, IDENTITY, 0, {0, 0, 128}, {0, 0, -128}, {0, 0, 0}},
        {"identity, variant", MOTION_VARIANT, IDENTITY, 16384, {-32, 128, 16}, {-32, 128, -16}, {-32, 0, 0}},
        {"scatter 0", MOTION_VARIANT, zero, 0, {-32, 0, -32}, {-32, 0, -32}, {0, 0, 0}},
        {"scatter 16383", MOTION_VARIANT, zero, 16383, {-1, 0, -1}, {-1, 0, -1}, {0, 0, 0}},
        {"scatter 32767", MOTION_VARIANT, zero, 32767, {32, 0, 32}, {32, 0, 32}, {0, 0, 0}},
        // Shifts round toward minus infinity; the velocity negates first.
        {"m00 = 1", MOTION_VARIANT, {1, 0, -1, 0, 0, -1, 0, 0, -1}, 16384, {-1, -1, -1}, {1, 1, 1}, {-1, 0, 0}},
        {"m00 = -1", MOTION_VARIANT, {-1, -1, 0, 0, 0, 0, 0, 0, 0}, 16384, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    // Traced for "identity, variant": draw 16384 scatters by 16384 * 64 / 32767 - 32 = 0. The
    // diagonal 32768 then gives x -(32768 >> 10) = -32, y 32768 >> 8 = 128 and z plus or minus
    // 32768 >> 11 = 16.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log_.clear(), script = {c.draw, c.draw, c.draw, c.draw}, drawn = 0;
        write_u8(OBJECT + OBJ_FLAGS_AD, c.variant);
        put_mat(node_of(object_node) + NODE_ORIENTATION, c.m);
        object(0, 0, 0);
        particle_list_a_head.set(20);
        particle_list_a_tail.set(20);
        // The extra bit 0x10 is there to show that the spawn clears two named bits and does not
        // overwrite the whole flags word.
        write_u32(a(20) + MP_FLAGS, MP_HIDDEN | MP_CONSTANT_VELOCITY | 0x10);
        write_u32(a(21) + MP_FLAGS, MP_HIDDEN);
        write_u32(a(20) + MP_NODE, NO_NODE), write_u32(a(21) + MP_NODE, NO_NODE);
        run(0x419F02, OBJECT);
        EXPECT_EQ(position(a(20)), c.pos_a);
        EXPECT_EQ(position(a(21)), c.pos_b);
        EXPECT_EQ(velocity(a(20)), c.vel_a);
        EXPECT_EQ(velocity(a(21)), c.variant ? c.vel_a : (std::array<float, 3>{0, 0, 0}));
        // The variant draws twice per record, for x and z. Without it the layout is fixed and rand
        // is not touched.
        EXPECT_EQ(drawn, c.variant ? 4u : 0u);
        EXPECT_EQ(eaxes("node_get_orientation"), std::vector<uint32_t>{object_node});
        EXPECT_EQ(count("node_show"), 2u);
        EXPECT_EQ(flags(a(20)), 0x10u);  // hidden and constant_velocity cleared, the rest kept
        // The bit pattern of 1000.0f, compared as bits so that the stored life must match exactly.
        EXPECT_EQ(read_u32(a(20) + MP_LIFE), 0x447A0000u);
        EXPECT_EQ(read_u32(a(21) + MP_LIFE), 0x447A0000u);
        EXPECT_EQ(particle_list_a_head.get(), 22u);
    }
}

TEST_F(ModelParticleLists, SplashSurfaceRecordAndThePairAtTheWrap) {
    // A negative level counts as a surface too, since the choice is zero against nonzero. The
    // variant flag set on the next line must have no effect in this case: no draws and no look at
    // the node's matrix.
    write_i32(PROJECT + PROJECT_SURFACE_LEVEL, -3);
    write_u8(OBJECT + OBJ_FLAGS_AD, MOTION_VARIANT);
    object(-100.3, 12.7, 5000.9, 1.3, -2.9, 0.77);
    particle_list_a_head.set(4);
    write_u32(a(4) + MP_FLAGS, MP_CONSTANT_VELOCITY);  // pushed out: keeps the bit, no show
    run(0x419F02, OBJECT);
    EXPECT_EQ(drawn, 0u);
    EXPECT_EQ(count("node_get_orientation"), 0u);
    EXPECT_EQ(count("node_show"), 0u);
    EXPECT_EQ(particle_list_a_head.get(), 5u);
    EXPECT_EQ(flags(a(4)), static_cast<uint32_t>(MP_CONSTANT_VELOCITY));
    // The height is added to y alone: 12.7 + 7.3 = 20.0. The velocity uses separate factors, so x
    // becomes 1.3 * 0.21 = 0.273 and y becomes -2.9 * 0.33 = -0.957.
    EXPECT_EQ(position(a(4)), (std::array<float, 3>{static_cast<float>(-100.3), static_cast<float>(12.7 + S_HEIGHT),
                                                    static_cast<float>(5000.9)}));
    EXPECT_EQ(velocity(a(4)), (std::array<float, 3>{static_cast<float>(1.3 * S_XZ), static_cast<float>(-2.9 * S_Y),
                                                    static_cast<float>(0.77 * S_XZ)}));

    // Without a surface level: slots 63 and 0, the oldest pushed twice.
    write_i32(PROJECT + PROJECT_SURFACE_LEVEL, 0);
    write_u8(OBJECT + OBJ_FLAGS_AD, 0);
    // The first record takes slot 63 and the head wraps onto the tail, which goes to 1. The second
    // takes slot 0, the head reaches 1 and pushes the tail to 2.
    particle_list_a_head.set(63);
    particle_list_a_tail.set(0);
    log_.clear();
    run(0x419F02, OBJECT);
    EXPECT_EQ(particle_list_a_head.get(), 1u);
    EXPECT_EQ(particle_list_a_tail.get(), 2u);
    // The origin passes through the f32 position field before the offset of 128 is added, which is
    // why nf is applied first.
    EXPECT_EQ(f32(a(63) + MP_POSITION + 8), static_cast<float>(nf(5000.9) + 128));
    EXPECT_EQ(f32(a(0) + MP_POSITION + 8), static_cast<float>(nf(5000.9) - 128));
    EXPECT_EQ(f32(a(63) + MP_VELOCITY), static_cast<float>(1.3 * PAIR_FIRST));
    EXPECT_EQ(f32(a(0) + MP_VELOCITY), static_cast<float>(1.3 * PAIR_SECOND));
}

// An object whose node names nothing leaves the matrix unread: the pair
// takes the identity layout, not stale stack.
TEST_F(ModelParticleLists, SplashPairWithoutANodeUsesTheIdentity) {
    write_u32(OBJECT + OBJ_MODEL_NODE, NO_NODE);
    write_u8(OBJECT + OBJ_FLAGS_AD, MOTION_VARIANT);
    object(0, 0, 0);
    script = {16384, 16384, 16384, 16384};
    // Dirty the stack below the caller's esp, where the matrix lives.
    for (uint32_t k = 0; k < 64; ++k) write_u32(guest().esp - 0x100 + 4 * k, 0x55555555);
    run(0x419F02, OBJECT);
    // The same numbers as the "identity, variant" row above, so the missing node must behave
    // exactly like one with the identity matrix.
    EXPECT_EQ(position(a(0)), (std::array<float, 3>{-32, 128, 16}));
    EXPECT_EQ(position(a(1)), (std::array<float, 3>{-32, 128, -16}));
    EXPECT_EQ(velocity(a(1)), (std::array<float, 3>{-32, 0, 0}));
}

// ---- list A's frame -------------------------------------------------------------------

TEST_F(ModelParticleLists, ListAFrameMovesCountsDownAndRetiresOne) {
    load_lists();
    log_.clear();
    run(0x41A4D8);  // empty
    EXPECT_TRUE(log_.empty());

    // The live records run from the tail up to but not including the head, here slots 62, 63, 0
    // and 1, so the walk has to cross the wrap.
    particle_list_a_tail.set(62);
    particle_list_a_head.set(2);
    frame_delta.set(2.0);
    plant(a(62), {-0.9f, 2.7f, 1000.3f}, {1.5f, -2.25f, 0.1f}, 0.5f, MP_CONSTANT_VELOCITY);
    // 3e10 does not fit in a 32-bit integer. The chopped store gives INT32_MIN for it and writes
    // the warning checked below, and the frame must go on with the other records.
    plant(a(63), {3e10f, -5.5f, 0}, {0, 0, 0}, 0.0f, MP_CONSTANT_VELOCITY);
    plant(a(0), {1, 2, 3}, {0.5f, 0.5f, 0.5f}, 1000.0f);
    plant(a(1), {-0.9f, 2.7f, 9}, {0, 0, 0}, 2.0f, MP_CONSTANT_VELOCITY);
    capture_stderr_begin();
    run(0x41A4D8);
    const std::string err = capture_stderr_end();
    // Moved once by the velocity, whatever frame_delta; life held at 0.0.
    EXPECT_EQ(position(a(62)), (std::array<float, 3>{static_cast<float>(-0.9f + 1.5), static_cast<float>(2.7f - 2.25),
                                                     static_cast<float>(1000.3f + 0.1f)}));
    EXPECT_EQ(velocity(a(62)), (std::array<float, 3>{1.5f, -2.25f, 0.1f}));
    // The moved position 0.6, 0.45, 1000.4 is chopped to whole numbers for the node, while the
    // record keeps the f32 values.
    EXPECT_EQ(node_position(a(62)), (Vec{0, 0, 1000}));
    EXPECT_EQ(node_position(a(63)), (Vec{INT32_MIN, -5, 0}));
    // Chopping goes toward zero: -0.9 becomes 0, not -1.
    EXPECT_EQ(node_position(a(1)), (Vec{0, 2, 9}));
    EXPECT_NE(err.find("[fpu] fistp m32"), std::string::npos) << err;
    EXPECT_NE(err.find("at 0x0041A5F6"), std::string::npos) << err;
    // Compared as bits: a life that runs below zero is stored as +0.0, and -0.0 would fail.
    EXPECT_EQ(read_u32(a(62) + MP_LIFE), 0u);
    EXPECT_EQ(f32(a(1) + MP_LIFE), 0.0f);  // 2.0 - 2.0
    for (const uint32_t i : {62u, 63u, 0u, 1u}) EXPECT_EQ(node_orientation(a(i)), CAMERA) << i;
    EXPECT_EQ(count("node_set_position"), 4u);
    // Only the oldest retires.
    EXPECT_EQ(particle_list_a_tail.get(), 63u);
    EXPECT_TRUE(node_hidden(a(62)));
    EXPECT_EQ(flags(a(62)), static_cast<uint32_t>(MP_HIDDEN | MP_CONSTANT_VELOCITY));
    EXPECT_FALSE(node_hidden(a(63)));
    // The next frame retires the second expired; then the long-lived
    // record holds the younger expired one.
    run(0x41A4D8);
    EXPECT_EQ(particle_list_a_tail.get(), 0u);
    // Slot 0 still has about 990 of its 1000 units left after these frames. Slot 1 expired long
    // ago but is younger, and the tail passes records in order, so it stays shown.
    for (int n = 0; n < 3; ++n) run(0x41A4D8);
    EXPECT_EQ(particle_list_a_tail.get(), 0u);
    EXPECT_FALSE(node_hidden(a(1)));
    EXPECT_EQ(position(a(1)), (std::array<float, 3>{-0.9f, 2.7f, 9}));
    // A hidden oldest record retires without a node call.
    write_f32(a(0) + MP_LIFE, 0.0f);
    write_u32(a(0) + MP_FLAGS, MP_HIDDEN);
    // With no time passing, the life of 0.0 planted above is what retires the record, not a
    // further countdown.
    frame_delta.set(0.0);
    log_.clear();
    run(0x41A4D8);
    EXPECT_EQ(particle_list_a_tail.get(), 1u);
    EXPECT_EQ(count("node_hide"), 0u);
}

TEST_F(ModelParticleLists, ListAVelocityVariants) {
    load_lists();
    particle_list_a_tail.set(5);
    particle_list_a_head.set(6);
    frame_delta.set(0.0);  // the factors still apply
    plant(a(5), {10, 20, 30}, {1.1f, -2.3f, 3.7f}, 4.0f);
    run(0x41A4D8);
    const std::array<float, 3> v{static_cast<float>(1.1f * OPEN_XZ), static_cast<float>(-2.3f - 0.0 * OPEN_Y),
                                 static_cast<float>(3.7f * OPEN_XZ)};
    EXPECT_EQ(velocity(a(5)), v);
    EXPECT_EQ(f32(a(5) + MP_LIFE), 4.0f);
    // The move uses the velocity after its change: x goes from 10 by 1.1 * 0.95 = 1.045 to 11.045.
    // Moving first would give 11.1.
    EXPECT_EQ(position(a(5)), (std::array<float, 3>{static_cast<float>(10 + v[0]), static_cast<float>(20 + v[1]),
                                                    static_cast<float>(30 + v[2])}));
    EXPECT_EQ(particle_list_a_tail.get(), 5u);
}

// One list-A record's frame against the formulas.
struct FrameIn {
    // Start state of one record, with the frame time and surface level it is run under. bits is
    // its flags word and decides whether the velocity may change.
    float pos[3], vel[3], life;
    double fd;
    int32_t surface;
    uint32_t bits;
};

TEST_F(ModelParticleLists, ListAFrameDifferential) {
    load_lists();
    // narrow: the new velocity through its f32 field before the move.
    const auto reference = [](const FrameIn& k, bool narrow) {
        // With narrow set, a new velocity is rounded to f32 before it is added to the position.
        // Without it the full double is used, which is the control at the end of the test.
        const auto n = [narrow](double x) { return narrow ? nf(x) : x; };
        double v[3] = {k.vel[0], k.vel[1], k.vel[2]};
        if ((k.bits & MP_CONSTANT_VELOCITY) == 0) {
            if (k.surface != 0) {
                // The rate is applied before the factor: for v = 1 and a frame of 1.0 this gives
                // (1 + 0.07) * 0.93 = 0.9951.
                v[0] = n((v[0] + k.fd * RATE_X) * FACTOR_XZ);
                v[1] = n((v[1] - k.fd * RATE_Y) * FACTOR_Y);
                v[2] = n(v[2] * FACTOR_XZ);
            } else {
                v[0] = n(v[0] * OPEN_XZ);
                v[1] = n(v[1] - k.fd * OPEN_Y);
                v[2] = n(v[2] * OPEN_XZ);
            }
        }
        ResultBits r;
        for (const double c : v) r.f32(static_cast<float>(c));
        double p[3];
        // The rounded position is kept in p, because the node's whole numbers below are chopped
        // from the stored f32 and not from the exact sum.
        for (int i = 0; i < 3; ++i) r.f32(static_cast<float>(p[i] = nf(k.pos[i] + v[i])));
        double life = nf(k.life - k.fd);
        // Written so that a NaN life fails the compare and stays NaN instead of becoming 0.
        if (0.0 > life) life = 0.0;
        r.f32(static_cast<float>(life));
        for (const double c : p) r.i32(chop_i32(c));
        // Slot 9 is the oldest, so the tail is 9 if it lives on and 10 if it retires. NaN fails
        // this compare and so counts as expired; list B's frame treats it the other way.
        return r.u32(0.0 < life ? 9 : 10);
    };
    // The edges cover signed zeros, NaN and infinite velocities, a NaN frame time, and positions
    // around the limits of a 32-bit integer, where the chopped store changes its answer.
    const Differential<FrameIn> d{
        .edges = {{{0.3f, -0.7f, 1e9f}, {0.1f, 0.2f, 0.3f}, 0.5f, 1.0, 0, 0},
                  {{-0.0f, 0.0f, 2.5f}, {-0.1f, 0.2f, -0.3f}, 0.0f, 0.0, 5, 0},
                  {{1, 2, 3}, {nan_f32(), inf_f32(), -inf_f32()}, nan_f32(), 0.1, 0, 0},
                  {{1, 2, 3}, {0.3f, 0.3f, 0.3f}, 3.0f, std::nan(""), 7, 0},
                  {{2147483520.0f, -2147483648.0f, -2147483904.0f}, {0, 0, 0}, 1.0f, 0.1, 0, MP_CONSTANT_VELOCITY}},
        .random =
            [](Seeded& s) {
                FrameIn k{};
                for (float& p : k.pos) p = s.f32_in(-30000, 30000);
                for (float& v : k.vel) v = s.f32_in(-50, 50);
                // Life and frame time overlap so that random inputs produce both survivors and
                // retired records.
                k.life = s.f32_in(-1, 3);
                k.fd = s.f64_in(0, 2);
                k.surface = s.pick<int32_t>({0, 0, 1, -40});
                k.bits = s.pick<uint32_t>({0, MP_CONSTANT_VELOCITY});
                return k;
            },
        .plant =
            [&](const FrameIn& k) {
                particle_list_a_tail.set(9);
                particle_list_a_head.set(10);
                plant(a(9), {k.pos[0], k.pos[1], k.pos[2]}, {k.vel[0], k.vel[1], k.vel[2]}, k.life, k.bits);
                frame_delta.set(k.fd);
                write_i32(PROJECT + PROJECT_SURFACE_LEVEL, k.surface);
            },
        .lifted =
            [&](const FrameIn&) {
                call_lifted(0x41A4D8, {});
                ResultBits r;
                // The order must match the reference exactly: velocity, position, life, node
                // position, tail. ResultBits is compared as a sequence, so a value moved here must
                // move there too.
                for (uint32_t k = 0; k < 3; ++k) r.f32(velocity(a(9))[k]);
                for (uint32_t k = 0; k < 3; ++k) r.f32(position(a(9))[k]);
                r.f32_at(a(9) + MP_LIFE);
                for (const int32_t c : node_position(a(9))) r.i32(c);
                return r.u32(particle_list_a_tail.get());
            },
        .reference = [&](const FrameIn& k) { return reference(k, true); },
    };
    EXPECT_DIFFERENTIAL(d);
    // Control: the formula without the narrowing must differ for at least one input. Otherwise the
    // inputs could not tell the two apart and the match above would prove little.
    EXPECT_GT(differing(d, std::function<ResultBits(const FrameIn&)>(
                               [&](const FrameIn& k) { return reference(k, false); })),
              0);
}

// ---- list B ---------------------------------------------------------------------------

TEST_F(ModelParticleLists, HitEffectSpawnRing) {
    load_lists();
    object(10.3, -20.7, 3.1);
    write_i32(OBJECT + OBJ_SIZE, 40);
    run(0x41A7E0, OBJECT);
    // Three draws for the position and three for the velocity.
    EXPECT_EQ(drawn, 6u);
    EXPECT_EQ(particle_list_b_head.get(), 1u);
    EXPECT_EQ(particle_list_b_tail.get(), 0u);
    EXPECT_FALSE(node_hidden(b(0)));
    EXPECT_EQ(flags(b(0)), 0u);
    EXPECT_EQ(read_u32(b(0) + MP_LIFE), 0x41800000u);
    EXPECT_EQ(count("node_set_position"), 0u);  // the frame places it
    // Sixteen spawns in all. The last wraps the head from 15 to 0 and pushes the tail to 1, so at
    // most 15 of the 16 records are live.
    for (int n = 0; n < 15; ++n) run(0x41A7E0, OBJECT);
    EXPECT_EQ(particle_list_b_head.get(), 0u);
    EXPECT_EQ(particle_list_b_tail.get(), 1u);
    EXPECT_FALSE(node_hidden(b(0)));
    EXPECT_EQ(count("node_show"), 16u);
    // A shown record is taken without a show; draw 16383 is the object's
    // own coordinate at speed 0, and size 0 keeps every piece there.
    log_.clear(), script = {16383, 16383, 16383, 16383, 16383, 16383, 0, 32767, 1, 2, 3, 4}, drawn = 0;
    // A value other than 16 beforehand, so the later check shows that taking a shown record again
    // also renews its life.
    write_f32(b(0) + MP_LIFE, 0.3f);
    run(0x41A7E0, OBJECT);
    EXPECT_EQ(count("node_show"), 0u);
    EXPECT_EQ(particle_list_b_tail.get(), 2u);
    EXPECT_EQ(position(b(0)), (std::array<float, 3>{static_cast<float>(10.3), static_cast<float>(-20.7),
                                                    static_cast<float>(3.1)}));
    EXPECT_EQ(velocity(b(0)), (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(f32(b(0) + MP_LIFE), 16.0f);
    // The remaining answers are far from 16383, but they are multiplied by a size of 0, so
    // position and velocity must come out as before.
    write_i32(OBJECT + OBJ_SIZE, 0);
    run(0x41A7E0, OBJECT);
    EXPECT_EQ(position(b(1)), position(b(0)));
    EXPECT_EQ(velocity(b(1)), (std::array<float, 3>{0, 0, 0}));
}

struct HitIn {
    double o[3];
    int32_t size;
    uint32_t draws[6];
    float spread, speed;
};

TEST_F(ModelParticleLists, HitEffectDifferential) {
    // The edges include a size of INT32_MAX, a negative size, zero divisors of both signs and NaN
    // or infinite divisors. Nothing is caught beforehand, so the raw result of the division is
    // what must match.
    const Differential<HitIn> d{
        .edges = {{{0.1, 0.2, 0.3}, 40, {0, 32767, 16383, 16384, 1, 32766}, SPREAD, SPEED},
                  {{-1e6, 1e6, 0}, 2147483647, {0, 32767, 0, 32767, 0, 32767}, 3.3f, 0.7f},
                  {{0, 0, 0}, -3, {5, 6, 7, 8, 9, 10}, 0.0f, -0.0f},
                  {{1, 2, 3}, 9, {5, 6, 7, 8, 9, 10}, nan_f32(), inf_f32()}},
        .random =
            [](Seeded& s) {
                HitIn k{};
                for (double& c : k.o) c = s.f64_in(-40000, 40000);
                k.size = s.i32_in(-500, 300000);
                for (uint32_t& r : k.draws) r = static_cast<uint32_t>(s.i32_in(0, 32767));
                k.spread = s.f32_in(1, 70000);
                k.speed = s.f32_in(1, 70000);
                return k;
            },
        .plant =
            [&](const HitIn& k) {
                particle_list_b_head.set(3);
                particle_list_b_tail.set(3);
                // Without a node the spawn can run on an unloaded list and no scene node is
                // touched between inputs.
                write_u32(b(3) + MP_NODE, NO_NODE);
                for (uint32_t i = 0; i < 3; ++i) write_f64(OBJECT + OBJ_POSITION + 8 * i, k.o[i]);
                write_i32(OBJECT + OBJ_SIZE, k.size);
                write_f32(HIT_EFFECT_SPREAD_DIVISOR, k.spread);
                write_f32(HIT_EFFECT_SPEED_DIVISOR, k.speed);
                script.assign(std::begin(k.draws), std::end(k.draws));
                drawn = 0;
            },
        .lifted =
            [&](const HitIn&) {
                const StandIn r(crt_rand, scripted_rand);
                call_lifted(0x41A7E0, {.eax = OBJECT});
                ResultBits out;
                for (const float c : position(b(3))) out.f32(c);
                for (const float c : velocity(b(3))) out.f32(c);
                return out.u32(static_cast<uint32_t>(drawn));
            },
        .reference =
            [](const HitIn& k) {
                ResultBits out;
                for (int i = 0; i < 6; ++i) {
                    const double kk = static_cast<double>(static_cast<int32_t>(k.draws[i]) - 16383);
                    // The product is formed in double because it can leave 32 bits: 16384 * 300000
                    // is about 4.9e9. The control below multiplies in 32 bits and must give
                    // different results.
                    const double spread = kk * static_cast<double>(k.size);
                    out.f32(i < 3 ? static_cast<float>(spread / static_cast<double>(k.spread) + k.o[i])
                                  : static_cast<float>(spread / static_cast<double>(k.speed)));
                }
                return out.u32(6);
            },
    };
    EXPECT_DIFFERENTIAL(d);
    // Control: the product k x size in 32-bit integers.
    EXPECT_GT(differing(d, std::function<ResultBits(const HitIn&)>([](const HitIn& k) {
                  ResultBits out;
                  for (int i = 0; i < 6; ++i) {
                      const uint32_t kk = k.draws[i] - 16383u;
                      // Unsigned multiplication wraps without undefined behaviour, and the cast
                      // gives the signed value a 32-bit multiply would leave.
                      const double spread = static_cast<int32_t>(kk * static_cast<uint32_t>(k.size));
                      out.f32(i < 3 ? static_cast<float>(spread / static_cast<double>(k.spread) + k.o[i])
                                    : static_cast<float>(spread / static_cast<double>(k.speed)));
                  }
                  return out.u32(6);
              })),
              0);
}

TEST_F(ModelParticleLists, HitEffectDrawsFromTheSequence) {
    object(1.7, 2.9, -3.1);
    write_i32(OBJECT + OBJ_SIZE, 77);
    write_u32(b(0) + MP_NODE, NO_NODE);
    run(0x41A7E0, OBJECT);
    Lcg lcg{SEED};
    for (uint32_t k = 0; k < 3; ++k) {
        const double o[3] = {1.7, 2.9, -3.1};
        EXPECT_EQ(position(b(0))[k],
                  static_cast<float>((static_cast<int32_t>(lcg.next()) - 16383) * 77.0 / static_cast<double>(SPREAD) + o[k]));
    }
    // A second loop, and not one loop for both, because the three position draws come before the
    // three velocity draws.
    for (uint32_t k = 0; k < 3; ++k)
        EXPECT_EQ(velocity(b(0))[k],
                  static_cast<float>((static_cast<int32_t>(lcg.next()) - 16383) * 77.0 / static_cast<double>(SPEED)));
    EXPECT_EQ(read_u32(crt_thread_data() + THREAD_RAND_SEED), lcg.s);
}

TEST_F(ModelParticleLists, ListBFrameRetiresTheExpiredRun) {
    failing_clone = 64 + 15;  // record 15 of list B has no node
    load_lists();
    EXPECT_EQ(read_u32(b(15) + MP_NODE), NO_NODE);
    log_.clear();
    // An empty ring: only the write slot is hidden (life 0).
    particle_list_b_tail.set(6);
    particle_list_b_head.set(6);
    // The slot is set up as shown and with life left, so the hide, the zero life and the flag seen
    // afterwards must come from the frame.
    write_u32(b(6) + MP_FLAGS, 0);
    write_f32(b(6) + MP_LIFE, 9.0f);
    run(0x41AA18);
    EXPECT_EQ(eaxes("node_hide"), std::vector<uint32_t>{read_u32(b(6) + MP_NODE)});
    EXPECT_EQ(log_.size(), 1u);
    EXPECT_EQ(read_u32(b(6) + MP_LIFE), 0u);
    EXPECT_EQ(flags(b(6)), 1u);

    // Wrap 14 -> 2: three expired at the oldest end (one without a node),
    // then 3.0, then a younger 0.0 held behind it.
    particle_list_b_tail.set(14);
    // Slots 14, 15, 0, 1 and 2 are live and slot 3 is the write slot. With a frame of 1.0 the
    // lives 0.5, 1.0 and 0.0 at the old end run out, 4.0 becomes 3.0 and stops the run.
    particle_list_b_head.set(3);
    plant(b(14), {3.7f, -3.7f, -0.4f}, {0, 0, 0}, 0.5f);
    plant(b(15), {100.1f, 5, 5}, {2.5f, -1.5f, 0.5f}, 1.0f);
    plant(b(0), {0, 0, 0}, {0, 0, 0}, 0.0f, MP_HIDDEN);  // hidden already: no second hide
    plant(b(1), {0, 0, 0}, {0, 0, 0}, 4.0f);
    plant(b(2), {0, 0, 0}, {0, 0, 0}, 0.0f);
    plant(b(3), {0, 0, 0}, {0, 0, 0}, 7.0f);  // the write slot
    log_.clear();
    run(0x41AA18);
    EXPECT_EQ(eaxes("node_set_position"),
              (std::vector<uint32_t>{read_u32(b(14)), NO_NODE, read_u32(b(0)), read_u32(b(1)), read_u32(b(2))}));
    EXPECT_EQ(node_position(b(14)), (Vec{3, -3, 0}));
    EXPECT_EQ(f32(b(14) + MP_POSITION + 4), -3.7f);  // moved with the velocity before the acceleration
    EXPECT_EQ(f32(b(14) + MP_VELOCITY + 4), static_cast<float>(HIT_ACCEL));
    EXPECT_EQ(node_orientation(b(1)), CAMERA);
    // The record without a node still moved, counted down and retired.
    EXPECT_EQ(position(b(15)), (std::array<float, 3>{static_cast<float>(100.1f + 2.5), 3.5f, 5.5f}));
    EXPECT_EQ(f32(b(15) + MP_VELOCITY + 4), static_cast<float>(-1.5f + HIT_ACCEL));
    EXPECT_EQ(flags(b(15)), 1u);
    EXPECT_EQ(particle_list_b_tail.get(), 1u);  // 14 + 3
    EXPECT_TRUE(node_hidden(b(14)));
    EXPECT_FALSE(node_hidden(b(1)));
    EXPECT_FALSE(node_hidden(b(2)));  // held by the older 3.0
    EXPECT_EQ(f32(b(1) + MP_LIFE), 3.0f);
    // Hides come in ring order and end with the write slot. Slot 15 is still passed on with its id
    // of -1, while slot 0 is missing because it was hidden already.
    EXPECT_EQ(eaxes("node_hide"), (std::vector<uint32_t>{read_u32(b(14)), NO_NODE, read_u32(b(3))}));
    EXPECT_EQ(read_u32(b(3) + MP_LIFE), 0u);
    EXPECT_EQ(f32(b(3) + MP_POSITION), 0.0f);  // the write slot is not moved

    // frame_delta 0: nothing changes, the nodes are still placed and turned.
    frame_delta.set(0.0);
    plant(b(1), {1.3f, 2.6f, -3.9f}, {0.7f, 0.0f, 1.1f}, 3.0f);
    log_.clear();
    run(0x41AA18);
    EXPECT_EQ(position(b(1)), (std::array<float, 3>{1.3f, 2.6f, -3.9f}));
    EXPECT_EQ(velocity(b(1)), (std::array<float, 3>{0.7f, 0.0f, 1.1f}));
    EXPECT_EQ(f32(b(1) + MP_LIFE), 3.0f);
    // Slots 1 and 2 are the two live records. Their nodes are turned even when no time passes, so
    // they keep following the root's orientation.
    EXPECT_EQ(count("node_set_orientation"), 2u);
    EXPECT_EQ(particle_list_b_tail.get(), 1u);
}

TEST_F(ModelParticleLists, ListBFrameWarnsAtTheChoppedStore) {
    particle_list_b_tail.set(0);
    particle_list_b_head.set(1);
    plant(b(0), {1, nan_f32(), 1}, {0, 0, 0}, 3.0f);
    // Set after plant. The warning is still expected, so the position is converted before it
    // matters whether the record has a node.
    write_u32(b(0) + MP_NODE, NO_NODE);
    capture_stderr_begin();
    run(0x41AA18);
    const std::string err = capture_stderr_end();
    EXPECT_NE(err.find("[fpu] fistp m32 of nan at 0x0041ABB0"), std::string::npos) << err;
}

struct BIn {
    float pos[3], vel[3], life;
    double fd;
};

TEST_F(ModelParticleLists, ListBFrameDifferential) {
    load_lists();
    const Differential<BIn> d{
        .edges = {{{0.3f, -0.7f, 1e9f}, {0.1f, 0.0f, 0.3f}, 0.5f, 1.0},
                  {{-0.0f, 0.0f, 2.5f}, {-0.1f, 0.2f, -0.3f}, 0.0f, 0.0},
                  {{1, 2, 3}, {nan_f32(), inf_f32(), -inf_f32()}, nan_f32(), 0.1},
                  {{1, 2, 3}, {0.3f, 0.3f, 0.3f}, 3.0f, nan_f32()}},
        .random =
            [](Seeded& s) {
                BIn k{};
                for (float& p : k.pos) p = s.f32_in(-30000, 30000);
                for (float& v : k.vel) v = s.f32_in(-50, 50);
                k.life = s.f32_in(-1, 3);
                k.fd = s.f64_in(0, 2);
                return k;
            },
        .plant =
            [&](const BIn& k) {
                particle_list_b_tail.set(4);
                particle_list_b_head.set(5);
                plant(b(4), {k.pos[0], k.pos[1], k.pos[2]}, {k.vel[0], k.vel[1], k.vel[2]}, k.life);
                frame_delta.set(k.fd);
            },
        .lifted =
            [&](const BIn&) {
                call_lifted(0x41AA18, {});
                ResultBits r;
                for (const float c : position(b(4))) r.f32(c);
                // Of the velocity only y is compared, as that is the component the acceleration
                // changes.
                r.f32(velocity(b(4))[1]);
                r.f32_at(b(4) + MP_LIFE);
                for (const int32_t c : node_position(b(4))) r.i32(c);
                return r.u32(particle_list_b_tail.get());
            },
        .reference =
            [](const BIn& k) {
                ResultBits r;
                double p[3];
                // List B scales the step by the frame time and uses the velocity from before the
                // acceleration, unlike list A, which adds its new velocity unscaled.
                for (int i = 0; i < 3; ++i) r.f32(static_cast<float>(p[i] = nf(k.pos[i] + k.vel[i] * k.fd)));
                r.f32(static_cast<float>(k.vel[1] + k.fd * HIT_ACCEL));
                double life = nf(k.life - k.fd);
                if (0.0 > life) life = 0.0;
                r.f32(static_cast<float>(life));
                for (const double c : p) r.i32(chop_i32(c));
                // A NaN life fails this compare, so the record stays and the tail remains 4. In
                // list A's frame the same life retires the record.
                return r.u32(0.0 >= life ? 5 : 4);
            },
    };
    EXPECT_DIFFERENTIAL(d);
    // Control: the position moved with the new velocity.
    EXPECT_GT(differing(d, std::function<ResultBits(const BIn&)>([&](const BIn& k) {
                  BIn j = k;
                  j.vel[1] = static_cast<float>(k.vel[1] + k.fd * HIT_ACCEL);
                  ResultBits r = d.reference(j);
                  return r;
              })),
              0);
}

// ---- list A spawn differentials -------------------------------------------------------

struct LaunchIn {
    double o[3];
    float l[3];
    uint32_t r[5];
};

TEST_F(ModelParticleLists, LaunchDifferential) {
    // The first edge draws zeros throughout, so both quotients are infinite. The second mixes a
    // signed zero, a NaN and an infinity in the launch vector.
    const Differential<LaunchIn> d{
        .edges = {{{0.1, 0.2, 0.3}, {1, 2, 3}, {0, 0, 0, 0, 0}},
                  {{-1e5, 3e4, 7.7}, {-0.0f, nan_f32(), inf_f32()}, {1, 32767, 1, 32767, 1}},
                  {{5000.3, -5000.3, 1}, {12.3f, -4.1f, 0.7f}, {16383, 16384, 2, 3, 32767}}},
        .random =
            [](Seeded& s) {
                LaunchIn k{};
                for (double& c : k.o) c = s.f64_in(-50000, 50000);
                for (float& c : k.l) c = s.f32_in(-300, 300);
                for (uint32_t& c : k.r) c = static_cast<uint32_t>(s.i32_in(0, 32767));
                return k;
            },
        .plant =
            [&](const LaunchIn& k) {
                particle_list_a_head.set(30);
                particle_list_a_tail.set(30);
                write_u32(a(30) + MP_NODE, NO_NODE);
                object(k.o[0], k.o[1], k.o[2]);
                launch = {k.l[0], k.l[1], k.l[2]};
                script.assign(std::begin(k.r), std::end(k.r));
                drawn = 0;
            },
        .lifted =
            [&](const LaunchIn&) {
                const StandIn r(crt_rand, scripted_rand), l(set_launch_direction, fake_launch);
                call_lifted(0x419A3E, {.eax = OBJECT});
                ResultBits out;
                for (const float c : position(a(30))) out.f32(c);
                for (const float c : velocity(a(30))) out.f32(c);
                return out.u32(static_cast<uint32_t>(drawn));
            },
        .reference =
            [](const LaunchIn& k) {
                ResultBits out;
                const double q1 = N / static_cast<double>(k.r[0]);
                // The vertical axis has its own jitter scale; x and z share one.
                const double scale[3] = {LAUNCH_XZ, LAUNCH_Y, LAUNCH_XZ};
                for (int i = 0; i < 3; ++i) {
                    const double j = (static_cast<double>(k.r[1 + i]) + LAUNCH_OFFSET) * scale[i];
                    // The grouping matters for the last bit: jitter plus origin first, then the
                    // launch term, with the f32 vector widened before it is multiplied.
                    out.f32(static_cast<float>((j + k.o[i]) + static_cast<double>(k.l[i]) * q1));
                }
                const double q2 = (N / static_cast<double>(k.r[4])) * LAUNCH_SPEED;
                for (int i = 0; i < 3; ++i) out.f32(static_cast<float>(static_cast<double>(k.l[i]) * q2));
                return out.u32(5);
            },
    };
    EXPECT_DIFFERENTIAL(d);
    // Control: the first quotient kept in an f32 slot.
    EXPECT_GT(differing(d, std::function<ResultBits(const LaunchIn&)>([](const LaunchIn& k) {
                  ResultBits out;
                  // The one change in this control: the quotient loses its double precision. At
                  // least one input must show it, which confirms that the routine is expected to
                  // keep q1 wide.
                  const double q1 = nf(N / static_cast<double>(k.r[0]));
                  const double scale[3] = {LAUNCH_XZ, LAUNCH_Y, LAUNCH_XZ};
                  for (int i = 0; i < 3; ++i) {
                      const double j = (static_cast<double>(k.r[1 + i]) + LAUNCH_OFFSET) * scale[i];
                      out.f32(static_cast<float>((j + k.o[i]) + static_cast<double>(k.l[i]) * q1));
                  }
                  const double q2 = (N / static_cast<double>(k.r[4])) * LAUNCH_SPEED;
                  for (int i = 0; i < 3; ++i) out.f32(static_cast<float>(static_cast<double>(k.l[i]) * q2));
                  return out.u32(5);
              })),
              0);
}

struct TrailIn {
    // Object position and velocity, the frame time and the three jitter draws for x, y and z.
    double o[3], v[3], fd;
    uint32_t r[3];
};

TEST_F(ModelParticleLists, TrailDifferential) {
    // narrow_jitter: the control, with the jitter kept in an f32 slot.
    const auto reference = [](const TrailIn& k, bool narrow_jitter) {
        ResultBits out;
        for (int i = 0; i < 3; ++i) {
            double j = (static_cast<double>(k.r[i]) + TRAIL_OFFSET) * TRAIL_SCALE;
            if (narrow_jitter) j = nf(j);
            // Velocity times frame time comes first and then the lag factor. The result is
            // subtracted from the origin before the jitter is added.
            const double lag = (k.v[i] * k.fd) * TRAIL_LAG;
            out.f32(static_cast<float>((k.o[i] - lag) + j));
        }
        for (int i = 0; i < 3; ++i) out.f32(static_cast<float>(k.v[i] * TRAIL_SPEED));
        return out;
    };
    const Differential<TrailIn> d{
        .edges = {{{0.1, 0.2, 0.3}, {0, -0.0, 1}, 0.0, {0, 16384, 32767}},
                  {{1e6, -1e6, 3}, {std::nan(""), 1e300, -1e300}, 0.7, {1, 2, 3}}},
        .random =
            [](Seeded& s) {
                TrailIn k{};
                for (double& c : k.o) c = s.f64_in(-50000, 50000);
                for (double& c : k.v) c = s.f64_in(-400, 400);
                k.fd = s.f64_in(0, 3);
                for (uint32_t& c : k.r) c = static_cast<uint32_t>(s.i32_in(0, 32767));
                return k;
            },
        .plant =
            [&](const TrailIn& k) {
                particle_list_a_head.set(40);
                particle_list_a_tail.set(40);
                write_u32(a(40) + MP_NODE, NO_NODE);
                object(k.o[0], k.o[1], k.o[2], k.v[0], k.v[1], k.v[2]);
                frame_delta.set(k.fd);
                script.assign(std::begin(k.r), std::end(k.r));
                drawn = 0;
            },
        .lifted =
            [&](const TrailIn&) {
                // Only rand is replaced here, so the object fields and frame_delta set in plant
                // are the sole other inputs.
                const StandIn r(crt_rand, scripted_rand);
                call_lifted(0x419C1D, {.eax = OBJECT});
                ResultBits out;
                for (const float c : position(a(40))) out.f32(c);
                for (const float c : velocity(a(40))) out.f32(c);
                return out;
            },
        .reference = [&](const TrailIn& k) { return reference(k, false); },
    };
    EXPECT_DIFFERENTIAL(d);
    EXPECT_GT(differing(d, std::function<ResultBits(const TrailIn&)>(
                               [&](const TrailIn& k) { return reference(k, true); })),
              0);
}

struct BurstIn {
    // fd is the frame time, v the object's velocity, y its height and t the three thresholds that
    // plant writes over the constants.
    double fd, v[3], y, t[3];
    int32_t surface;
    uint32_t mode;
};

// The burst's decisions: which chances draw, against d in the written
// grouping and strict compares (every draw answers 0, so each drawn
// chance spawns).
TEST_F(ModelParticleLists, BurstDifferential) {
    const auto dist = [](const BurstIn& k) {
        return (((k.fd * k.fd) * k.v[0]) * k.v[0] + ((k.fd * k.fd) * k.v[1]) * k.v[1]) +
               ((k.fd * k.fd) * k.v[2]) * k.v[2];
    };
    const auto reference = [&](const BurstIn& k, bool at_least) {
        uint32_t chances = 0;
        // Written as a negated compare so that a NaN height goes on. For surface 100 a height of
        // 250 goes on and 249.99 stops, as 250 > 249.99.
        const bool goes_on = k.surface == 0 || !(static_cast<double>(k.surface + 150) > k.y);
        if (goes_on) {
            const double d = dist(k);
            // Mode 1 tries all three chances and other modes start at the second. The at_least
            // form is the control, which differs only when d equals a threshold.
            for (int i = k.mode == 1 ? 0 : 1; i < 3; ++i) chances += at_least ? d >= k.t[i] : d > k.t[i];
        }
        // A drawn chance costs four rand calls, its own and three for the trail particle's jitter,
        // because the scripted answer 0 wins every chance.
        return ResultBits().u32(chances * 4).u32(chances);
    };
    std::vector<BurstIn> edges = {{1.0, {1, 2, 3}, 0, {13.9, 14.0, 14.1}, 0, 1},
                                  {0.3, {7.1, -3.3, 2.9}, 0, {0, 0, 0}, 0, 2},
                                  {1.0, {std::nan(""), 0, 0}, 0, {-1, -1, -1}, 0, 1},
                                  {1.0, {9, 9, 9}, 250.0, {0, 0, 0}, 100, 1},
                                  {1.0, {9, 9, 9}, std::nan(""), {0, 0, 0}, 100, 1},
                                  {1.0, {9, 9, 9}, 249.99, {0, 0, 0}, 100, 3}};
    // Computed with the same function as the reference, so the equality is exact to the last bit
    // and tests the strict compare.
    edges[1].t[1] = dist(edges[1]);  // exactly at the second threshold
    edges[1].t[2] = dist(edges[1]);
    const Differential<BurstIn> d{
        .edges = edges,
        .random =
            [&](Seeded& s) {
                BurstIn k{};
                k.fd = s.f64_in(0, 2);
                for (double& c : k.v) c = s.f64_in(-20, 20);
                k.y = s.f64_in(-300, 300);
                for (double& c : k.t) c = s.f64_in(0, 600);
                k.surface = s.pick<int32_t>({0, 0, -200, 77});
                k.mode = static_cast<uint32_t>(s.i32_in(1, 3));
                // Random thresholds would practically never equal d, so about one input in four
                // gets one set to it on purpose.
                if (s.i32_in(0, 3) == 0) k.t[s.i32_in(0, 2)] = dist(k);
                return k;
            },
        .plant =
            [&](const BurstIn& k) {
                particle_list_a_head.set(0);
                particle_list_a_tail.set(0);
                frame_delta.set(k.fd);
                object(0, k.y, 0, k.v[0], k.v[1], k.v[2]);
                write_f64(BURST_THRESHOLD_1, k.t[0]);
                write_f64(BURST_THRESHOLD_2, k.t[1]);
                write_f64(BURST_THRESHOLD_3, k.t[2]);
                write_i32(PROJECT + PROJECT_SURFACE_LEVEL, k.surface);
                write_u32(OBJECT + OBJ_MOTION_MODE, k.mode);
                // Action 0 is needed because mode 1 with an action spawns nothing, as BurstChances
                // shows.
                write_i32(OBJECT + OBJ_CURRENT_ACTION, 0);
                // Twelve zeros are enough for the longest path, three chances with four draws
                // each.
                script.assign(12, 0);
                drawn = 0;
            },
        .lifted =
            [&](const BurstIn&) {
                const StandIn r(crt_rand, scripted_rand);
                call_lifted(0x419DC0, {.eax = OBJECT});
                return ResultBits().u32(static_cast<uint32_t>(drawn)).u32(particle_list_a_head.get());
            },
        .reference = [&](const BurstIn& k) { return reference(k, false); },
    };
    EXPECT_DIFFERENTIAL(d);
    EXPECT_GT(differing(d, std::function<ResultBits(const BurstIn&)>(
                               [&](const BurstIn& k) { return reference(k, true); })),
              0);
}

struct SplashIn {
    // Object position and velocity, the node's orientation row by row, the surface level, the
    // variant flag and the four scatter draws, two per record.
    double o[3], v[3];
    int32_t m[9];
    int32_t surface;
    uint8_t variant;
    uint32_t r[4];
};

TEST_F(ModelParticleLists, SplashDifferential) {
    const auto reference = [](const SplashIn& k, bool round_each) {
        ResultBits out;
        // Maps a draw to a whole offset from -32 to 32 by integer division: 0 gives -32, 16383
        // gives 31 - 32 = -1 and 32767 gives 64 - 32 = 32.
        const auto s = [](uint32_t r) { return static_cast<int32_t>((r * 64u) / 32767u) - 32; };
        if (k.surface != 0) {
            out.f32(static_cast<float>(k.o[0])).f32(static_cast<float>(k.o[1] + S_HEIGHT)).f32(static_cast<float>(k.o[2]));
            out.f32(static_cast<float>(k.v[0] * S_XZ)).f32(static_cast<float>(k.v[1] * S_Y));
            return out.f32(static_cast<float>(k.v[2] * S_XZ)).u32(1);
        }
        const auto col = [&](int r, int c) { return k.m[3 * r + c]; };
        // The first record uses side +1 and the second -1. Only the third column's offset takes
        // the sign; the other two columns move both records the same way.
        for (int side = +1, n = 0; n < 2; side = -1, ++n) {
            double p[3] = {nf(k.o[0]), nf(k.o[1]), nf(k.o[2])};
            double sum[3] = {k.o[0], k.o[1], k.o[2]};
            const auto add = [&](int r, int32_t off) {
                // p is rounded to f32 after every offset, as if stored and read again, while sum
                // stays in double and is rounded once at the end. Far from the origin the two can
                // differ in the last bit.
                p[r] = nf(p[r] + off);
                sum[r] += off;
            };
            if (k.variant) {
                add(0, s(k.r[2 * n]));
                add(2, s(k.r[2 * n + 1]));
                // The columns are added in the order third, first, second. As every step rounds,
                // changing this order can change the result.
                for (int r = 0; r < 3; ++r) add(r, side * (col(r, 2) >> 11));
                // Here the shift comes before the negation, so an entry of 1 gives 0.
                for (int r = 0; r < 3; ++r) add(r, -(col(r, 0) >> 10));
                for (int r = 0; r < 3; ++r) add(r, col(r, 1) >> 8);
            } else {
                for (int r = 0; r < 3; ++r) add(r, side * (col(r, 2) >> 8));
            }
            for (int r = 0; r < 3; ++r) out.f32(static_cast<float>(round_each ? p[r] : sum[r]));
            // The variant's velocity negates before the shift, so an entry of 1 gives -1. The
            // negation is done unsigned because INT32_MIN has no positive counterpart: it stays
            // INT32_MIN and shifts to -2097152.
            for (int r = 0; r < 3; ++r)
                out.f32(k.variant ? static_cast<float>(static_cast<int32_t>(0u - static_cast<uint32_t>(col(r, 0))) >> 10)
                                  : static_cast<float>(k.v[r] * (n == 0 ? PAIR_FIRST : PAIR_SECOND)));
        }
        return out.u32(2);
    };
    const Differential<SplashIn> d{
        .edges = {{{0.1, 0.2, 0.3}, {1, 2, 3}, {32768, 0, 0, 0, 32768, 0, 0, 0, 32768}, 0, 0, {}},
                  {{0, 0, 0}, {0, 0, 0}, {-1, -1, -1, -1, -1, -1, -1, -1, -1}, 0, MOTION_VARIANT, {0, 32767, 16383, 16384}},
                  {{1e7, -1e7, 3}, {std::nan(""), 0, 0}, {INT32_MIN, 1, 2, 3, 4, 5, 6, 7, INT32_MAX}, 0, MOTION_VARIANT,
                   {1, 2, 3, 4}},
                  {{5.5, 6.6, 7.7}, {8.8, 9.9, -1.1}, {}, 12, MOTION_VARIANT, {}}},
        .random =
            [](Seeded& s) {
                SplashIn k{};
                for (double& c : k.o) c = s.f64_in(-60000, 60000);
                for (double& c : k.v) c = s.f64_in(-100, 100);
                for (int32_t& c : k.m) c = s.i32_in(-40000, 40000);
                // Three of the four choices are 0, so most random inputs go through the pair
                // layouts, which have far more arithmetic than the surface record.
                k.surface = s.pick<int32_t>({0, 0, 0, 9});
                k.variant = s.pick<uint8_t>({0, MOTION_VARIANT});
                for (uint32_t& c : k.r) c = static_cast<uint32_t>(s.i32_in(0, 32767));
                return k;
            },
        .plant =
            [&](const SplashIn& k) {
                particle_list_a_head.set(50);
                particle_list_a_tail.set(50);
                // Both slots need this, because the pair fills two records and whether a surface
                // applies changes from input to input.
                write_u32(a(50) + MP_NODE, NO_NODE), write_u32(a(51) + MP_NODE, NO_NODE);
                object(k.o[0], k.o[1], k.o[2], k.v[0], k.v[1], k.v[2]);
                Mat m;
                for (int i = 0; i < 9; ++i) m[i] = k.m[i];
                put_mat(node_of(object_node) + NODE_ORIENTATION, m);
                write_i32(PROJECT + PROJECT_SURFACE_LEVEL, k.surface);
                write_u8(OBJECT + OBJ_FLAGS_AD, k.variant);
                script.assign(std::begin(k.r), std::end(k.r));
                drawn = 0;
            },
        .lifted =
            [&](const SplashIn&) {
                const StandIn r(crt_rand, scripted_rand);
                call_lifted(0x419F02, {.eax = OBJECT});
                ResultBits out;
                // One record with a surface and two without. The ring starts at 50, so the head
                // does not wrap and the difference is the count.
                const uint32_t records = particle_list_a_head.get() - 50;
                for (uint32_t i = 0; i < records; ++i) {
                    for (const float c : position(a(50 + i))) out.f32(c);
                    for (const float c : velocity(a(50 + i))) out.f32(c);
                }
                return out.u32(records);
            },
        .reference = [&](const SplashIn& k) { return reference(k, true); },
    };
    EXPECT_DIFFERENTIAL(d);
    // Control: the offsets summed and rounded once.
    EXPECT_GT(differing(d, std::function<ResultBits(const SplashIn&)>(
                               [&](const SplashIn& k) { return reference(k, false); })),
              0);
}

// ---- the cache id ---------------------------------------------------------------------

TEST_F(ModelParticleLists, CacheIdKeepsEveryRegister) {
    // A zero and a value with the top bit set, so the dword must come back whole, without a
    // special case for zero or a lost sign bit.
    for (const uint32_t id : {0u, 0x8000002Au}) {
        write_u32(PROJECT + PROJECT_CACHE_ID, id);
        // eax starts as 0x77, which is neither id, so a routine that left eax alone would fail.
        const GuestCall in{.eax = 0x77, .edx = 1, .ebx = 2, .ecx = 3, .esi = 4, .edi = 5, .ebp = 6};
        const GuestCall out = call_lifted(0x41AD5A, in);
        EXPECT_EQ(out.eax, id);
        expect_registers_kept(in, out, CHANGES_EAX);
        EXPECT_EQ(out.esp, out.call_esp);
    }
}

}  // namespace
