// The particle field: start-up, fill, insertion and release, the location's
// set-up, the particle model, display and absorption, forces, and the box and
// attraction points.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/crt/x87.h"
#include "game/engine3d/nodes/tests/node_fixture.h"
#include "game/sound/sound.h"
#include "game/world/world.h"
#include "runtime/cpu/bridges.h"
#include "tests/differential.h"
#include "tests/stand_ins.h"

namespace {

constexpr uint32_t SEED = 0x1234567;
constexpr uint32_t PROJECT = TEST_SCRATCH + 0x8000;
constexpr uint32_t POSITION = TEST_SCRATCH + 0x9000;  // three f64
constexpr uint32_t PAIR = TEST_SCRATCH + 0x9100;
// Three different divisors, so the drawn values show which constant a routine used. With 32768 the
// largest draw, 32767, stays just inside the range: a span of 51200 gives at most 51198. With
// 65536 a draw covers about half the span, with 16384 nearly twice the span.
constexpr double FILL_D = 32768.0, RESPAWN_D = 65536.0, RESPAWN_LIVE_D = 16384.0;
constexpr double GAIN_UNIT = 0.5, SCALE_UNIT = 0.25, ENERGY_LIMIT = 100.0;
constexpr float SECOND_FACTOR = 0.75f;

// The guest runtime's rand, apart from the code under test.
struct Lcg {
    uint32_t s;
    // The state wraps modulo 2^32 and bits 16 to 30 are the answer, 0 to 0x7FFF. It is returned
    // signed because callers subtract from it and multiply it by negative scales.
    int32_t next() {
        s = s * 1103515245u + 12345u;
        return static_cast<int32_t>((s >> 16) & 0x7FFF);
    }
};

// Calls of the spied callees: name, eax, edx and the word at [esp+4].
struct Seen {
    std::string name;
    uint32_t eax, edx, arg;
};
std::vector<Seen> seen;
// Has to run before the routine's own body, which may change eax and edx. At this point [esp] is
// the return address, so the first stack argument is at esp + 4.
void see(const char* name) {
    const GuestContext& g = guest();
    seen.push_back({name, g.eax, g.edx, read_u32(g.esp + 4)});
}
std::vector<Seen> calls(const std::string& name) {
    std::vector<Seen> out;
    for (const Seen& s : seen)
        if (s.name == name) out.push_back(s);
    return out;
}
// Records the call and then runs the real routine, so the code under test still gets real results.
// The body makes the guest return itself, which is why there is no stand_in_return here.
#define SPY(alias, body)        \
    void spy_##alias() {        \
        see(#alias);            \
        body();                 \
    }
SPY(malloc, sub_004602D5)
SPY(free, sub_00460589)
SPY(memset, sub_0045FD36_body)
SPY(node_hide, sub_0045741C)
SPY(node_show, sub_00457434)
SPY(node_set_position, sub_00457AA0)
SPY(node_attach, sub_00457328)
SPY(euler_to_matrix, sub_0045B194)
SPY(scale_model, sub_00457080)

uint32_t mallocs_left = 0;  // the malloc that answers 0 after this many
// mallocs_left is the number of calls still let through: with 1 the pool's allocation is real and
// the stack's answers 0. The decrement then wraps the counter, so later calls reach the real
// routine again.
void failing_malloc() {
    see("malloc");
    if (mallocs_left-- == 0) {
        guest().eax = 0;
        stand_in_return();
        return;
    }
    sub_004602D5();
}
// Refuses a request with a null address, which asks the system for a new region, and passes the
// others on. The heap can still commit pages in regions it already holds, but it cannot grow by
// another one.
void refusing_VirtualAlloc() {
    if (bridge_arg(0) == 0) return bridge_return(0, 4);
    imp_VirtualAlloc();
}

std::vector<uint8_t> sounds;  // the request's kind, number, flags and source
// The request is copied while the call is in progress and its source is checked on the spot.
// sounds keeps just the latest request; the number of calls comes from seen.
void spy_play_sound() {
    const uint32_t r = guest().eax;
    see("play_sound");
    sounds = {read_u8(r + SOUND_KIND), static_cast<uint8_t>(read_u32(r + SOUND_NUMBER)), read_u8(r + SOUND_FLAGS)};
    EXPECT_EQ(read_u32(r + SOUND_SOURCE), PLAYER_OBJECT);
    guest().eax = 0;
    stand_in_return();
}

uint32_t loaded_model = 0;
// A test sets loaded_model beforehand; 0xFFFFFFFF plays a load that failed.
void fake_load() {
    see("load");
    guest().eax = loaded_model;
    stand_in_return();
}

// The order in which the fields are drawn. It cannot be changed freely, because each field takes
// the next random number. It also gives the index in the vectors of fields(): 0 to 2 position, 3
// to 5 velocity, 6 strength.
constexpr uint32_t DRAWN[7] = {PARTICLE_X,  PARTICLE_Y,  PARTICLE_Z,       PARTICLE_VX,
                               PARTICLE_VY, PARTICLE_VZ, PARTICLE_STRENGTH};

}  // namespace

class ParticleTest : public NodeTest {
  protected:
    void SetUp() override {
        NodeTest::SetUp();
        seen.clear();
        sounds.clear();
        // With a known seed each test can predict the drawn values and, from the seed left behind,
        // the number of draws.
        write_u32(crt_thread_data() + THREAD_RAND_SEED, SEED);
        write_f64(PARTICLE_FILL_DIVISOR, FILL_D);
        write_f64(PARTICLE_RESPAWN_DIVISOR, RESPAWN_D);
        write_f64(PARTICLE_RESPAWN_LIVE_DIVISOR, RESPAWN_LIVE_D);
        write_f64(PARTICLE_GAIN_UNIT, GAIN_UNIT);
        write_f64(PARTICLE_SCALE_UNIT, SCALE_UNIT);
        write_f32(PARTICLE_SECOND_GAUGE_FACTOR, SECOND_FACTOR);
        write_f64(PARTICLE_ENERGY_SOUND_LIMIT, ENERGY_LIMIT);
        current_project.set(PROJECT);
    }
    static uint32_t seed() { return read_u32(crt_thread_data() + THREAD_RAND_SEED); }
    // A nonzero ebx from the test is kept, because start passes an argument in it; ecx, esi, edi
    // and ebp are overwritten with markers. changes names the registers that the routine may
    // alter.
    GuestCall run(uint32_t va, GuestCall c, uint32_t changes = KEEP_ALL_BUT_EAX) {
        c.ebx = c.ebx ? c.ebx : 0xB0B;
        c.ecx = 0xC0C, c.esi = 0x5E5E, c.edi = 0xD1D1, c.ebp = 0xBEB;
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, changes);
        EXPECT_EQ(r.esp, r.call_esp);
        return r;
    }
    // eax is the capacity, edx the motion mode and ebx the emit shift. The routine may change all
    // three, hence the wider mask.
    uint32_t start(uint32_t capacity = 127) {
        return run(0x43BC2B, {.eax = capacity, .edx = 2, .ebx = 1}, CHANGES_EAX | CHANGES_EDX | CHANGES_EBX).eax;
    }
    // Works from the current pool pointer, so it is meaningful only after a start that succeeded.
    static uint32_t rec(uint32_t i) { return particle_pool.get() + PARTICLE_SIZE * i; }
    static int32_t field(uint32_t i, uint32_t f) { return read_i32(rec(i) + f); }
    // Bounds of the seven drawn fields: z equal, vz falling.
    static void plant_bounds() {
        // x has a span of 51200. z has equal bounds, so it comes out as 500 but still uses up a
        // draw. vz runs from 40 down to -40, which makes its scale negative.
        const int32_t lo[7] = {-25600, 1000, 500, -64, 0, 40, 100};
        const int32_t hi[7] = {25600, 9000, 500, 64, 32, -40, 4000};
        for (uint32_t k = 0; k < 7; ++k) {
            write_i32(PARTICLE_MIN + DRAWN[k], lo[k]);
            write_i32(PARTICLE_MAX + DRAWN[k], hi[k]);
        }
    }
    // The seven fields that a draw with divisor d gives.
    static std::vector<int32_t> expected_draw(Lcg& lcg, double d) {
        // lcg is taken by reference, so successive calls continue one sequence, seven draws a
        // record. The product is cut toward zero before lo is added: a vz draw of 20000 with
        // divisor 32768 gives -48.8, so 40 - 48 = -8. hi - lo is a plain signed difference here,
        // so the planted bounds must not overflow it; fill_reference handles those that do.
        std::vector<int32_t> v;
        for (uint32_t field : DRAWN) {
            const int32_t lo = read_i32(PARTICLE_MIN + field), hi = read_i32(PARTICLE_MAX + field);
            const double scale = static_cast<double>(hi - lo) / d;
            v.push_back(lo + static_cast<int32_t>(std::trunc(lcg.next() * scale)));
        }
        return v;
    }
    static std::vector<int32_t> fields(uint32_t p) {
        std::vector<int32_t> v;
        for (uint32_t field : DRAWN) v.push_back(read_i32(p + field));
        return v;
    }
    // The live list from the head, as record numbers, checking the back links.
    static std::vector<uint32_t> list() {
        // prev starts at 0, so the head must have an empty back link too. The limit of 200 entries
        // ends the walk if the links form a loop, and the comparison with the expected list then
        // fails.
        std::vector<uint32_t> out;
        uint32_t prev = 0;
        for (uint32_t p = particle_head.get(); p != 0 && out.size() < 200; p = read_u32(p + PARTICLE_NEXT)) {
            EXPECT_EQ(read_u32(p + PARTICLE_PREV), prev);
            out.push_back((p - particle_pool.get()) / PARTICLE_SIZE);
            prev = p;
        }
        return out;
    }
    static std::vector<uint32_t> numbers(uint32_t from, uint32_t to) {
        std::vector<uint32_t> v;
        for (uint32_t i = from; i <= to; ++i) v.push_back(i);
        return v;
    }
    uint32_t fill() { return run(0x43BD7D, {}).eax; }
};

TEST_F(ParticleTest, StartUpAllocatesThePoolAndTheStack) {
    // Seven different values, -20 to 46 in steps of 11, so that a field of record 0 copied from
    // the wrong place in the template shows.
    for (uint32_t k = 0; k < 7; ++k) write_i32(PARTICLE_TEMPLATE + DRAWN[k], 11 * static_cast<int32_t>(k) - 20);
    const StandIn m(crt_malloc, spy_malloc), s(crt_memset, spy_memset);
    EXPECT_EQ(start(), 1u);
    const auto allocs = calls("malloc"), sets = calls("memset");
    ASSERT_EQ(allocs.size(), 2u);
    // 7056 is (127 + 20) x 48, the pool with room beyond its 127 records; 508 is 127 x 4, one word
    // of the stack for each record.
    EXPECT_EQ(allocs[0].eax, 7056u);
    EXPECT_EQ(allocs[1].eax, 508u);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].eax, particle_pool.get());
    EXPECT_EQ(sets[0].edx, 0u);
    EXPECT_EQ(particle_capacity.get(), 127u);
    EXPECT_EQ(particle_motion_mode.get(), 2u);
    EXPECT_EQ(particle_emit_shift.get(), 1u);
    // Record 0 is live from the start, so the count begins at 1 and the next insertion takes entry
    // 1 of the stack.
    EXPECT_EQ(particle_used.get(), 1u);
    EXPECT_EQ(particle_head.get(), particle_pool.get());
    EXPECT_EQ(particle_pool_base.get(), particle_pool.get());
    // The stack starts in record order. Later releases put records back in other places, so this
    // holds only right after start-up.
    for (uint32_t i = 0; i < 127; ++i) {
        EXPECT_EQ(read_u32(particle_slots.get() + 4 * i), rec(i));
        EXPECT_EQ(field(i, PARTICLE_INDEX), static_cast<int32_t>(i));
    }
    EXPECT_EQ(fields(rec(0)), fields(PARTICLE_TEMPLATE));
    EXPECT_EQ(list(), std::vector<uint32_t>{0});
    // The records behind the first hold nothing but their index; the rest is the zero that the
    // memset left.
    for (uint32_t i = 1; i < 127; ++i)
        for (uint32_t off = 0; off < PARTICLE_SIZE; off += 4)
            if (off != PARTICLE_INDEX) {
                ASSERT_EQ(field(i, off), 0) << i << " +" << off;
            }
}

TEST_F(ParticleTest, StartUpFailures) {
    // Marker values: a start-up that fails must leave the count and the head as they were.
    particle_used.set(0x55);
    particle_head.set(0x66);
    {  // the pool's allocation: more than the heap holds, and no new region
        fake_import("VirtualAlloc", refusing_VirtualAlloc);
        EXPECT_EQ(start(0x100000), 0u);
        fake_import("VirtualAlloc", imp_VirtualAlloc);
        // Capacity and motion mode are stored before the first allocation, so they are new even
        // though the start failed.
        EXPECT_EQ(particle_capacity.get(), 0x100000u);
        EXPECT_EQ(particle_motion_mode.get(), 2u);
        EXPECT_EQ(particle_used.get(), 0x55u);
        EXPECT_EQ(particle_head.get(), 0x66u);
    }
    {  // the stack's: the pool goes back
        // The first malloc succeeds and the second answers 0. The routine then frees the pool,
        // which is the one call of free, and returns 0.
        mallocs_left = 1;
        const StandIn m(crt_malloc, failing_malloc), fr(crt_free, spy_free);
        EXPECT_EQ(start(), 0u);
        const auto freed = calls("free");
        ASSERT_EQ(freed.size(), 1u);
        EXPECT_EQ(freed[0].eax, particle_pool.get());
        EXPECT_EQ(particle_used.get(), 0x55u);
    }
    // Sizes that do not fit, and a negative capacity, allocate nothing.
    for (const uint32_t capacity : {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 89478466u}) {
        // 89478466 is the first capacity whose size passes 32 bits: (89478466 + 20) x 48 =
        // 4294967328, which is 32 more than 2^32. One record fewer would still fit. The empty call
        // list shows that the check comes before any allocation.
        seen.clear();
        const StandIn m(crt_malloc, spy_malloc);
        EXPECT_EQ(start(capacity), 0u) << capacity;
        EXPECT_TRUE(seen.empty()) << capacity;
    }
}

TEST_F(ParticleTest, AFillOfSixteenDrawsAllButTheLastInserted) {
    start();
    plant_bounds();
    // A pass draws the current record and then inserts the next one, which the following pass
    // draws. Sixteen passes therefore draw records 0 to 15 and leave record 16 live but undrawn,
    // 17 in use.
    particle_spawn_count.set(16);
    // A marker in the record inserted last: it must still be there after the fill, because no pass
    // draws that record.
    write_u32(rec(16) + PARTICLE_X, 0x777);
    write_u32(rec(0) + PARTICLE_HIDDEN, 1);  // the head's node stays hidden
    // An insertion shows the node of a record marked hidden and clears the mark. The head is not
    // inserted by the fill, so its mark stays and record 3 causes the one call. Record i belongs
    // to node i + 1 of the model, here node 4.
    write_u32(rec(3) + PARTICLE_HIDDEN, 1);
    const StandIn sh(node_show, spy_node_show);
    fill();
    Lcg lcg{SEED};
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(fields(rec(i)), expected_draw(lcg, FILL_D)) << i;
    EXPECT_EQ(seed(), lcg.s);  // 112 draws
    EXPECT_EQ(field(16, PARTICLE_X), 0x777);
    EXPECT_EQ(field(16, PARTICLE_STRENGTH), 0);
    EXPECT_EQ(list(), numbers(0, 16));
    EXPECT_EQ(particle_used.get(), 17u);
    EXPECT_EQ(field(0, PARTICLE_HIDDEN), 1);
    EXPECT_EQ(field(3, PARTICLE_HIDDEN), 0);
    const auto shown = calls("node_show");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].eax, particle_model.get() + 4);
}

TEST_F(ParticleTest, MorePassesThanRecordsRedrawTheLast) {
    start(4);
    plant_bounds();
    particle_spawn_count.set(10);
    fill();
    Lcg lcg{SEED};
    std::vector<int32_t> last;
    // Four records allow three insertions. Passes 0 to 2 draw records 0 to 2; from pass 3 on the
    // insertion is refused and record 3 is drawn again and again, so the values of the tenth pass
    // remain. All 70 draws are still made.
    for (uint32_t pass = 0; pass < 10; ++pass) last = expected_draw(lcg, FILL_D);
    EXPECT_EQ(fields(rec(3)), last);
    EXPECT_EQ(list(), numbers(0, 3));
    EXPECT_EQ(particle_used.get(), 4u);
    EXPECT_EQ(seed(), lcg.s);
    // A count without bound makes at most 65536 passes; none when negative.
    for (const auto& [count, passes] : {std::pair{0x7FFFFFFFu, 65536u}, {0xFFFFFFF0u, 0u}, {0u, 0u}}) {
        // Every round starts again from the same seed, so the seed left behind gives the number of
        // passes: seven draws for each, 458752 for 65536 passes and none for a zero or negative
        // count.
        write_u32(crt_thread_data() + THREAD_RAND_SEED, SEED);
        run(0x43BD03, {});
        particle_used.set(1);
        particle_spawn_count.set(count);
        fill();
        Lcg want{SEED};
        for (uint32_t n = 0; n < 7 * passes; ++n) want.next();
        EXPECT_EQ(seed(), want.s) << count;
    }
}

TEST_F(ParticleTest, ReleaseAndInsertion) {
    start();
    particle_model.set(0x30000);
    // Four passes leave five records in use, the list 0, 1, 2, 3, 4 from which the releases below
    // start.
    particle_spawn_count.set(4);
    fill();  // records 0..4
    const StandIn h(node_hide, spy_node_hide), p(node_set_position, spy_node_set_position), s(node_show, spy_node_show);
    // eax is the record and edx the number that picks its node, k + 1 in the model. The two are
    // separate arguments, so a test can release a record under another node's number.
    auto release = [this](uint32_t i, uint32_t k) {
        return run(0x43C2B6, {.eax = rec(i), .edx = k}, CHANGES_EAX | CHANGES_EDX).eax;
    };
    // A middle record: its neighbours are joined, its own links stay.
    EXPECT_EQ(release(2, 2), 1u);
    EXPECT_EQ(list(), (std::vector<uint32_t>{0, 1, 3, 4}));
    EXPECT_EQ(read_u32(rec(2) + PARTICLE_PREV), rec(1));
    EXPECT_EQ(read_u32(rec(2) + PARTICLE_NEXT), rec(3));
    EXPECT_EQ(field(2, PARTICLE_HIDDEN), 1);
    EXPECT_EQ(particle_used.get(), 4u);
    // The count drops from 5 to 4 and the record goes into entry 4 of the stack, at byte 16. That
    // is the entry the next insertion takes, so the record released last is reused first.
    EXPECT_EQ(read_u32(particle_slots.get() + 16), rec(2));
    ASSERT_EQ(calls("node_hide").size(), 1u);
    EXPECT_EQ(calls("node_hide")[0].eax, 0x30003u);
    ASSERT_EQ(calls("node_set_position").size(), 1u);
    EXPECT_EQ(calls("node_set_position")[0].eax, 0x30003u);
    // The insertion hands it out again and shows its node.
    EXPECT_EQ(run(0x43C3B9, {.eax = rec(4)}).eax, 1u);
    // The new record is linked behind the one passed in eax, here record 4, so it ends up last
    // although its number is 2.
    EXPECT_EQ(list(), (std::vector<uint32_t>{0, 1, 3, 4, 2}));
    EXPECT_EQ(field(2, PARTICLE_HIDDEN), 0);
    ASSERT_EQ(calls("node_show").size(), 1u);
    EXPECT_EQ(calls("node_show")[0].eax, 0x30003u);
    // The head with a successor: the successor leads.
    EXPECT_EQ(release(0, 0), 1u);
    EXPECT_EQ(list(), (std::vector<uint32_t>{1, 3, 4, 2}));
    // An already hidden record: no hide, still parked; index 200 parks node 128.
    seen.clear();
    // Hiding is skipped for a record that is already marked, but its node is still moved away. The
    // node number is held at 127, so 200 parks node 0x30000 + 128.
    write_u32(rec(3) + PARTICLE_HIDDEN, 1);
    EXPECT_EQ(release(3, 200), 1u);
    EXPECT_TRUE(calls("node_hide").empty());
    ASSERT_EQ(calls("node_set_position").size(), 1u);
    EXPECT_EQ(calls("node_set_position")[0].eax, 0x30080u);
    // Record 1 is the head at this point and record 4 becomes the head after it, so both releases
    // hand the head on and leave record 2 alone.
    for (uint32_t i : {1u, 4u}) release(i, i);
    EXPECT_EQ(list(), std::vector<uint32_t>{2});
    // The only record: the head stays on it.
    EXPECT_EQ(release(2, 2), 1u);
    // There is no successor to lead the list, so the head keeps pointing at the released record. A
    // count of 0, not an empty head, is what marks the field as empty.
    EXPECT_EQ(particle_used.get(), 0u);
    EXPECT_EQ(particle_head.get(), rec(2));
    // Nothing taken: nothing happens.
    seen.clear();
    // With a count of 0 the routine refuses before it touches a node; going on would take the
    // count below zero.
    EXPECT_EQ(release(2, 2), 0u);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(particle_used.get(), 0u);
    // A full stack refuses an insertion.
    particle_used.set(127);
    // With the count equal to the capacity there is no stack entry left to hand out, so the
    // insertion returns 0 and leaves the count alone.
    EXPECT_EQ(run(0x43C3B9, {.eax = rec(2)}).eax, 0u);
    EXPECT_EQ(particle_used.get(), 127u);
}

TEST_F(ParticleTest, TheParkedPositionIsFarAway) {
    start();
    // Real nodes this time, so the position and the hidden flag can be read back from the node
    // itself and not from a recorded call.
    const uint32_t m = model(128);
    particle_model.set(m);
    particle_spawn_count.set(1);
    fill();
    run(0x43C2B6, {.eax = rec(1), .edx = 1}, CHANGES_EAX | CHANGES_EDX);
    // Record 1 was released with number 1, and numbers are offset by one in the model, so its node
    // is m + 2.
    const uint32_t node = node_of(m + 2);
    EXPECT_EQ(get_vec(node + NODE_POSITION), (Vec{-40000, -40000, -40000}));
    EXPECT_EQ(read_u8(node + NODE_FLAGS) & 1, 1);
}

TEST_F(ParticleTest, SetUpFromTheLocation) {
    start();
    // Each planted word holds 0x100 plus its own number, so a copied value names its source: 0x105
    // found in the maximum's z came from word 5. Minimum and maximum positions are words 0 to 5,
    // the velocities words 6 to 11.
    for (uint32_t k = 0; k < 0x30; ++k) write_i32(PROJECT + 0x148 + 4 * k, 0x100 + static_cast<int32_t>(k));
    // Strength bounds that are both 0 count as not set, and the old bounds 77 and 99 must stay.
    write_i32(PROJECT + PROJECT_PARTICLE_STRENGTH_MIN, 0);
    write_i32(PROJECT + PROJECT_PARTICLE_STRENGTH_MAX, 0);
    write_i32(PARTICLE_MIN + PARTICLE_STRENGTH, 77);
    write_i32(PARTICLE_MAX + PARTICLE_STRENGTH, 99);
    // A spawn count of 0 is replaced by 16, which after the fill gives 17 live records.
    write_i32(PROJECT + PROJECT_PARTICLE_SPAWN_COUNT, 0);
    write_i32(PROJECT + PROJECT_PARTICLE_GAIN, -3);
    // The set-up clears the strength of point 3 and leaves point 0 alone, so 5 becomes 0 while 8
    // stays. Points 1 and 2 are filled from the location.
    write_i32(PARTICLE_ATTRACTORS + 3 * PARTICLE_SIZE + PARTICLE_STRENGTH, 5);
    write_i32(PARTICLE_ATTRACTORS + PARTICLE_STRENGTH, 8);
    EXPECT_EQ(run(0x43B398, {}).eax, 1u);
    EXPECT_EQ(particle_spawn_count.get(), 16u);
    EXPECT_EQ(list().size(), 17u);
    EXPECT_EQ(particle_field_ready.get(), 1u);
    EXPECT_EQ(read_i32(PARTICLE_MIN + PARTICLE_STRENGTH), 77);
    EXPECT_EQ(read_i32(PARTICLE_MAX + PARTICLE_STRENGTH), 99);
    EXPECT_EQ(read_i32(PARTICLE_MIN + PARTICLE_X), 0x100);
    EXPECT_EQ(read_i32(PARTICLE_MAX + PARTICLE_Z), 0x105);
    EXPECT_EQ(read_i32(PARTICLE_MIN + PARTICLE_VX), 0x106);
    EXPECT_EQ(read_i32(PARTICLE_MAX + PARTICLE_VZ), 0x10B);
    EXPECT_EQ(particle_emit_shift.get(), 0x10Cu);
    EXPECT_EQ(particle_spread_shift.get(), 0x10Du);
    EXPECT_EQ(particle_decay.get(), 0x110u);
    EXPECT_EQ(particle_child_decay_shift.get(), 0x111u);
    EXPECT_EQ(particle_motion_mode.get(), 0x112u);
    EXPECT_EQ(read_i32(PARTICLE_ACCELERATION + 8), 0x115);
    const uint32_t a1 = PARTICLE_ATTRACTORS + PARTICLE_SIZE, a2 = a1 + PARTICLE_SIZE, a3 = a2 + PARTICLE_SIZE;
    EXPECT_EQ(fields(a1)[0], 0x116);
    EXPECT_EQ(read_i32(a1 + PARTICLE_STRENGTH), 0x119);
    EXPECT_EQ(fields(a2)[2], 0x11C);
    EXPECT_EQ(read_i32(a2 + PARTICLE_STRENGTH), 0x11D);
    EXPECT_EQ(read_i32(a3 + PARTICLE_STRENGTH), 0);
    EXPECT_EQ(read_i32(PARTICLE_ATTRACTORS + PARTICLE_STRENGTH), 8);
    // The location holds the gain as an integer: -3 x 0.5 = -1.5.
    EXPECT_EQ(particle_gain.get(), -1.5f);
    // Set strength bounds are taken; a negative count is copied and fills nothing.
    write_i32(PROJECT + PROJECT_PARTICLE_STRENGTH_MIN, 5);
    write_i32(PROJECT + PROJECT_PARTICLE_STRENGTH_MAX, -6);
    write_i32(PROJECT + PROJECT_PARTICLE_SPAWN_COUNT, -2);
    run(0x43B398, {});
    EXPECT_EQ(read_i32(PARTICLE_MIN + PARTICLE_STRENGTH), 5);
    EXPECT_EQ(read_i32(PARTICLE_MAX + PARTICLE_STRENGTH), -6);
    EXPECT_EQ(particle_spawn_count.get(), 0xFFFFFFFEu);
    EXPECT_EQ(list(), std::vector<uint32_t>{0});
    EXPECT_EQ(particle_used.get(), 1u);
}

TEST_F(ParticleTest, ThePreparedModel) {
    start();
    loaded_model = model(128);
    write_u32(PROJECT + PROJECT_HAS_PARTICLES, 1);
    particle_anchor.set(0x1234);
    // Loading and attaching are watched together with the real rotation and scaling, so the node
    // positions checked at the end are results of the real routines.
    const StandIn l(load_file_by_name, fake_load), e(euler_to_matrix, spy_euler_to_matrix),
        sc(scale_model, spy_scale_model), a(node_attach, spy_node_attach);
    run(0x43B6FF, {});
    EXPECT_EQ(particles_enabled.get(), 1u);
    EXPECT_EQ(particle_anchor.get(), 0u);
    EXPECT_EQ(particle_model.get(), loaded_model);
    ASSERT_EQ(calls("node_attach").size(), 1u);
    EXPECT_EQ(calls("node_attach")[0].eax, loaded_model);
    EXPECT_EQ(calls("node_attach")[0].edx, 0u);
    const auto turns = calls("euler_to_matrix"), scales = calls("scale_model");
    // Nodes 1 to 126 are turned and scaled; node 127 is hidden with the others but gets neither.
    ASSERT_EQ(turns.size(), 126u);
    ASSERT_EQ(scales.size(), 126u);
    // The angle is 129 x i modulo 4096: 31 gives 3999, 32 gives 4128 - 4096 = 32 and 126 gives
    // 16254 - 12288 = 3966. The factor is (i & 3) + 3 times the scale unit, so node 32 has 3 and
    // node 126 has 5.
    const std::tuple<uint32_t, uint32_t, double> rows[] = {{1, 129, 4}, {31, 3999, 6}, {32, 32, 3}, {126, 3966, 5}};
    for (const auto& [i, angle, factor] : rows) {
        EXPECT_EQ(turns[i - 1].eax, angle) << i;
        EXPECT_EQ(turns[i - 1].edx, angle) << i;
        EXPECT_EQ(scales[i - 1].eax, loaded_model + i) << i;
        EXPECT_EQ(std::bit_cast<float>(scales[i - 1].arg), static_cast<float>(factor * SCALE_UNIT)) << i;
    }
    // The loaded model had a zero orientation; nodes 1..127 hidden, records marked.
    for (uint32_t i = 1; i <= 127; ++i) EXPECT_EQ(read_u8(node_of(loaded_model + i) + NODE_FLAGS) & 1, 1) << i;
    // The records are marked as hidden along with their nodes, so that a later insertion knows it
    // has to show the node.
    for (uint32_t i = 0; i < 127; ++i) EXPECT_EQ(field(i, PARTICLE_HIDDEN), 1) << i;
    // Node 4 has the factor 3 x 0.25 = 0.75, and -40000 x 0.75 = -30000: the nodes are parked
    // before they are scaled, and scaling changes the position too.
    EXPECT_EQ(get_vec(node_of(loaded_model + 4) + NODE_POSITION), (Vec{-30000, -30000, -30000}));  // parked, then x 3/4
    EXPECT_EQ(particle_head.get(), particle_pool.get());
    EXPECT_EQ(particle_field_ready.get(), 1u);
}

TEST_F(ParticleTest, AModelThatDoesNotLoadTouchesNoNode) {
    start();
    loaded_model = 0xFFFFFFFF;
    write_u32(PROJECT + PROJECT_HAS_PARTICLES, 1);
    const StandIn l(load_file_by_name, fake_load), h(node_hide, spy_node_hide), a(node_attach, spy_node_attach),
        p(node_set_position, spy_node_set_position);
    // The root's orientation is kept for comparison, since a handle that names no model must not
    // lead to any change of the scene's root.
    const Mat camera = get_mat(root() + NODE_ORIENTATION);
    run(0x43B6FF, {});
    EXPECT_EQ(particles_enabled.get(), 0u);
    EXPECT_EQ(calls("load").size(), 1u);
    // The load is the only recorded call: no hide, no attach and no move follow a failed load.
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(read_u8(root() + NODE_FLAGS) & 1, 0);
    EXPECT_EQ(get_mat(root() + NODE_ORIENTATION), camera);
    // A location without a field only switches it off.
    particles_enabled.set(1);
    // Without particles in the location the routine clears the enabled flag and leaves the anchor.
    // The count of recorded calls stays at 1, so it does not even try to load.
    particle_anchor.set(0x44);
    write_u32(PROJECT + PROJECT_HAS_PARTICLES, 0);
    run(0x43B6FF, {});
    EXPECT_EQ(particles_enabled.get(), 0u);
    EXPECT_EQ(particle_anchor.get(), 0x44u);
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(ParticleTest, HidingMarksOnlyTheManagedRecords) {
    start(4);
    const StandIn h(node_hide, spy_node_hide);
    run(0x43B69F, {});
    // The nodes are hidden for the full set of 127, whatever the capacity, but the marks stop at
    // the capacity. Record 4 lies behind the four managed ones and must stay unmarked.
    EXPECT_EQ(calls("node_hide").size(), 127u);
    EXPECT_EQ(calls("node_hide")[126].eax, particle_model.get() + 127);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(field(i, PARTICLE_HIDDEN), 1);
    EXPECT_EQ(field(4, PARTICLE_HIDDEN), 0);
}

TEST_F(ParticleTest, DisplayAndAbsorption) {
    start();
    particle_model.set(0x20000);
    particle_gain.set(1.25f);
    const uint32_t p = rec(7);
    // Positions count 256 to the unit and are rounded down: -1 gives -1 and not 0, and 20 x 256 +
    // 255 gives 20. The record therefore stands at (1000, -1, 20).
    write_i32(p + PARTICLE_X, 1000 * 256);
    write_i32(p + PARTICLE_Y, -1);  // floor: -1
    write_i32(p + PARTICLE_Z, 20 * 256 + 255);
    const StandIn ps(play_sound, spy_play_sound), np(node_set_position, spy_node_set_position);
    auto show = [&](uint32_t n = 7) { return run(0x43BA3A, {.eax = p, .edx = n}, CHANGES_EAX | CHANGES_EDX).eax; };
    // In reach: exactly 100 units away on every axis; out of it at 101 on one.
    struct Case {
        // The player's coordinates are cut toward zero before the comparison: 900.9 becomes 900
        // and 120.7 becomes 120, each exactly 100 away and still in reach. y = 100 is 101 away
        // from -1 and so out of it.
        double x, y, z;
        bool absorbed;
    } cases[] = {{1100, 99, -80}, {900.9, -101.9, 120.7}, {1101, 0, 20}, {899, 0, 20}, {1000, 100, 20},
                 {1000, -101.5, 20}, {1000, 0, 121}, {1000, 0, -81}};
    const bool want[] = {true, true, false, false, false, true, false, false};  // y -101.5 cuts to -101
    for (uint32_t i = 0; i < 8; ++i) {
        seen.clear();
        // Strength and energy are set again for every case, because an absorption changes both.
        write_i32(p + PARTICLE_STRENGTH, 4096);
        write_f32(PLAYER_OBJECT + OBJ_ENERGY, 0);
        write_f64(PLAYER_OBJECT, cases[i].x);
        write_f64(PLAYER_OBJECT + 8, cases[i].y);
        write_f64(PLAYER_OBJECT + 16, cases[i].z);
        EXPECT_EQ(show(), 1u);
        // An absorption leaves an eighth of the strength: 4096 >> 3 = 512.
        EXPECT_EQ(read_i32(p + PARTICLE_STRENGTH), want[i] ? 512 : 4096) << i;
        EXPECT_EQ(calls("play_sound").size(), want[i] ? 1u : 0u) << i;
    }
    EXPECT_EQ(sounds, (std::vector<uint8_t>{SOUND_KIND_BANK, 6, SOUND_POSITIONAL}));
    // Each of the eight calls is counted, whether or not the record was absorbed.
    EXPECT_EQ(particle_show_count.get(), 8u);
    // Staying in reach: 4096, 512, 64, 8, 1, 0; mode 2 fills the second gauge.
    write_f64(PLAYER_OBJECT, 1000);
    write_f64(PLAYER_OBJECT + 8, 0);
    write_f64(PLAYER_OBJECT + 16, 20);
    write_u32(PLAYER_OBJECT + OBJ_MOTION_MODE, 2);
    write_f32(PLAYER_OBJECT + OBJ_ENERGY, 97.0f);
    write_f32(PLAYER_OBJECT + OBJ_SECOND_GAUGE, 0.1f);
    write_i32(p + PARTICLE_STRENGTH, 4096);
    // The expected gauges are followed step by step, each sum made in double and narrowed to
    // float, because the rounding of one step goes into the next.
    float energy = 97.0f, second = 0.1f;
    seen.clear();
    for (const int32_t after : {512, 64, 8, 1, 0}) {
        show();
        second = static_cast<float>(1.25 * static_cast<double>(SECOND_FACTOR) + static_cast<double>(second));
        energy = static_cast<float>(1.25 + static_cast<double>(energy));
        EXPECT_EQ(read_i32(p + PARTICLE_STRENGTH), after);
        EXPECT_EQ(read_f32(PLAYER_OBJECT + OBJ_ENERGY), energy);
        EXPECT_EQ(read_f32(PLAYER_OBJECT + OBJ_SECOND_GAUGE), second);
    }
    // The limit of 100 is compared with the energy after the gain was added.
    EXPECT_EQ(calls("play_sound").size(), 2u);  // 98.25, 99.5; silent from 100.75
    // Blinking: weak strengths not a multiple of 4 put the node at the origin.
    // Node numbers above 126 use node 127.
    for (const auto& [strength, origin] : {std::pair{5, true}, {8, false}, {-3, true}, {16, false}}) {
        // The player is far away, so no absorption changes the strength. Of the four values 5 and
        // -3 are not multiples of 4 and go to the origin, while 8 and 16 are drawn where the
        // record stands. Node number 300 is held at 126, which gives model node 127.
        seen.clear();
        write_i32(p + PARTICLE_STRENGTH, strength);
        write_f64(PLAYER_OBJECT, -5000);
        show(300);
        const auto moved = calls("node_set_position");
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(moved[0].eax, 0x2007Fu);
        EXPECT_EQ(get_vec(moved[0].edx), (origin ? Vec{0, 0, 0} : Vec{1000, -1, 20})) << strength;
    }
}

TEST_F(ParticleTest, ForcesAndChildren) {
    start();
    const uint32_t a = rec(10), c = rec(11);
    // Writes as many fields as values are given, in the order of DRAWN; a list of three sets just
    // the position.
    auto put = [](uint32_t r, std::vector<int32_t> v) {
        for (uint32_t k = 0; k < v.size(); ++k) write_i32(r + DRAWN[k], v[k]);
    };
    // No child: nothing drawn, nothing moves.
    put(a, {100, 200, 300, 1, 2, 3, 1000});
    // The child is found through the record's next link. With a link of 0 the routine returns
    // before drawing or applying forces, although mode 3 is set.
    write_u32(a + PARTICLE_NEXT, 0);
    particle_motion_mode.set(3);
    run(0x43C605, {.eax = a});
    EXPECT_EQ(seed(), SEED);
    EXPECT_EQ(fields(a), (std::vector<int32_t>{100, 200, 300, 1, 2, 3, 1000}));
    // A child with spread shift 0 and 32 alike; mode 0 leaves the parent.
    write_u32(a + PARTICLE_NEXT, c);
    // In mode 0 no force acts, so the parent must come out exactly as it went in and just the
    // child changes.
    particle_motion_mode.set(0);
    particle_child_decay_shift.set(1);
    for (const uint32_t shift : {0u, 32u}) {
        write_u32(crt_thread_data() + THREAD_RAND_SEED, SEED);
        // The processor uses the low five bits of a shift count, so 32 shifts by 0 and both rounds
        // expect the same child.
        particle_spread_shift.set(shift);
        run(0x43C605, {.eax = a});
        Lcg lcg{SEED};
        // The child takes over the parent's position and gets its velocity plus a random part from
        // -16383 to 16384 on each axis. The initialisers of one declaration run from left to
        // right, so the draws are x, y, z and then the loss, 0 to 127.
        const int32_t dx = lcg.next() - 0x3FFF, dy = lcg.next() - 0x3FFF, dz = lcg.next() - 0x3FFF;
        const int32_t loss = lcg.next() >> 8;
        EXPECT_EQ(fields(c), (std::vector<int32_t>{100, 200, 300, 1 + dx, 2 + dy, 3 + dz, 1000 - loss})) << shift;
        EXPECT_EQ(fields(a), (std::vector<int32_t>{100, 200, 300, 1, 2, 3, 1000}));
    }
    // Mode 3: acceleration, the four pulls, then the floor.
    for (uint32_t k = 0; k < 3; ++k) write_i32(PARTICLE_ACCELERATION + 4 * k, 10 * static_cast<int32_t>(k + 1));
    // Offsets from the record: point 0 is 768 away on x and -768 on z, held to 4 and -4. Point 1
    // is within its limit and pulls by its true offsets 2 and -1. The limit -5 gives +5 on every
    // axis, and limit 0 gives nothing.
    const int32_t points[4][4] = {
        {100 + 768, 200, 300 - 768, 4}, {100 + 2, 200 - 1, 300, 4}, {0, 0, 0, -5}, {0, 0, 0, 0}};
    for (uint32_t n = 0; n < 4; ++n) {
        const uint32_t at = PARTICLE_ATTRACTORS + PARTICLE_SIZE * n;
        for (uint32_t k = 0; k < 3; ++k) write_i32(at + 4 * k, points[n][k]);
        write_i32(at + PARTICLE_STRENGTH, points[n][3]);
    }
    // The floor equals the record's y, which does not count as below it, so vy keeps its sign in
    // the first run.
    particle_floor_y.set(200);
    particle_motion_mode.set(3);
    run(0x43C605, {.eax = a});
    // vx 1 + 10 + 4 + 2 + 5, vy 2 + 20 + 0 - 1 + 5, vz 3 + 30 - 4 + 0 + 5; y on the floor: no bounce.
    EXPECT_EQ(fields(a), (std::vector<int32_t>{100, 200, 300, 22, 26, 34, 1000}));
    // One step past the floor: y is put back on 200 and the velocity of 26 changes sign.
    write_i32(a + PARTICLE_Y, 201);
    run(0x43C5C1, {.eax = a});
    EXPECT_EQ(read_i32(a + PARTICLE_Y), 200);
    EXPECT_EQ(read_i32(a + PARTICLE_VY), -26);

    // A record whose velocity is point 1's position (its own position in
    // point 0's last words) takes the pulls a store at a time: point 1 has
    // moved by point 0's pull when its own is taken.
    const uint32_t over = PARTICLE_ATTRACTORS + PARTICLE_SIZE - PARTICLE_VX;
    // The first three values are the record's position and the next three its velocity, which at
    // the same time is point 1's position (500, 600, 700).
    put(over, {1000, 1000, -3000, 500, 600, 700});
    put(PARTICLE_ATTRACTORS, {1010, 990, -3000});
    write_i32(PARTICLE_ATTRACTORS + PARTICLE_STRENGTH, 4);
    write_i32(PARTICLE_ATTRACTORS + PARTICLE_SIZE + PARTICLE_STRENGTH, 1000);
    run(0x43C4BE, {.eax = over});
    // Point 0: +4, -4, 0, so point 1 at (504, 596, 700); its pull -496,
    // -404, +1000 (3700 held); point 2 +5 each, point 3 nothing.
    EXPECT_EQ(read_i32(over + PARTICLE_VX), 13);
    EXPECT_EQ(read_i32(over + PARTICLE_VY), 197);
    EXPECT_EQ(read_i32(over + PARTICLE_VZ), 1705);
}

// Records whose velocity lies on the words the pulls read, at the first
// and last byte of what the loop reads: point 0's y (the x store's top
// byte), point 3's position, point 3's pull limit (the x store's low
// byte on its top byte). The guest's loop, store by store, gives the
// expected bytes.
TEST_F(ParticleTest, APullOverThePointsRunsStoreByStore) {
    // lo and hi bound the compared memory, the table with 0x40 bytes on either side, so that
    // stores of a velocity at the table's edge are covered as well.
    const uint32_t A = PARTICLE_ATTRACTORS;
    const uint32_t lo = A - 0x40, hi = A + PARTICLE_SIZE * PARTICLE_ATTRACTOR_COUNT + 0x40;
    const uint32_t overs[] = {A + 1, A + 3 * PARTICLE_SIZE, A + 3 * PARTICLE_SIZE + PARTICLE_STRENGTH + 3,
                              A + 2 * PARTICLE_SIZE + 8};
    for (const uint32_t v : overs) {
        SCOPED_TRACE(testing::Message() << "velocity at points + " << (v - A));
        // Positions and limits that differ in every byte, limits small enough
        // to clamp some offsets and not others.
        uint32_t r = 0x2468ACE1u ^ v;
        // The generator fills the window with values below 0x40000; xoring v into the seed gives
        // each overlap its own data.
        for (uint32_t at = lo; at < hi; at += 4) {
            r = r * 1103515245u + 12345u;
            write_u32(at, (r >> 4) & 0x0003FFFFu);
        }
        // Limits 0x9000, 0xA111, 0xB222 and 0xC333 for points 0 to 3. They replace the random
        // words, which could be large enough that no offset is ever cut.
        for (uint32_t n = 0; n < PARTICLE_ATTRACTOR_COUNT; ++n)
            write_u32(A + PARTICLE_SIZE * n + PARTICLE_STRENGTH, 0x9000u + 0x1111u * n);
        if (v == A + 1) {
            // x's pull is -0x9000 over a velocity word whose low bytes are 1:
            // the borrow reaches its top byte, point 0's y, whose offset
            // (0 before) is within the limit.
            write_u32(A, 0x100);
            write_u32(A + 4, 0x1000);
            write_u32(v - PARTICLE_VX, 0x30000);
            write_u32(v - PARTICLE_VX + 4, 0x1000);
        }
        // before keeps the starting bytes and lifted the routine's result. The start is put back
        // before the reference loop, so both work on the same input.
        std::vector<uint8_t> before(hi - lo), lifted(hi - lo);
        std::memcpy(before.data(), guest_ptr(lo), before.size());
        const uint32_t p = v - PARTICLE_VX;
        run(0x43C4BE, {.eax = p});
        std::memcpy(lifted.data(), guest_ptr(lo), lifted.size());
        std::memcpy(guest_ptr(lo), before.data(), before.size());
        // The reference reads every word from guest memory again for each axis and stores before
        // it reads the next. Holding the point or the velocity in variables would hide the changes
        // that an overlapping store makes to later reads.
        for (uint32_t n = 0; n < PARTICLE_ATTRACTOR_COUNT; ++n) {
            const uint32_t a = A + PARTICLE_SIZE * n;
            const int32_t limit = read_i32(a + PARTICLE_STRENGTH);
            for (uint32_t k = 0; k < 3; ++k) {
                // The offset is taken unsigned so that it wraps instead of overflowing, and the
                // limit is negated in the same way below. The upper cut comes before the lower
                // one, which decides the result for a negative limit.
                int32_t d = static_cast<int32_t>(read_u32(a + 4 * k) - read_u32(p + 4 * k));
                if (d > limit) d = limit;
                if (d < static_cast<int32_t>(0u - static_cast<uint32_t>(limit))) d = static_cast<int32_t>(0u - static_cast<uint32_t>(limit));
                write_u32(v + 4 * k, read_u32(v + 4 * k) + static_cast<uint32_t>(d));
            }
        }
        EXPECT_EQ(std::memcmp(lifted.data(), guest_ptr(lo), lifted.size()), 0);
    }
}

TEST_F(ParticleTest, RespawnDrawsBetweenTheBounds) {
    start();
    plant_bounds();
    particle_spawn_count.set(3);
    fill();  // records 0..3
    // A respawn redraws the fields of a live record but does not show its node, so the mark must
    // still be set afterwards.
    write_u32(rec(1) + PARTICLE_HIDDEN, 1);
    run(0x43C746, {.eax = rec(1)});
    Lcg lcg{SEED};
    // The fill of three passes has used 21 draws; the expected sequence has to skip them to meet
    // the respawn's first one.
    for (uint32_t n = 0; n < 21; ++n) lcg.next();
    EXPECT_EQ(fields(rec(1)), expected_draw(lcg, RESPAWN_D));
    EXPECT_EQ(field(1, PARTICLE_HIDDEN), 1);
    EXPECT_EQ(list(), numbers(0, 3));
    // This routine redraws live records up to the spawn count. The list ends after four, so nine
    // is cut short and 28 draws are made.
    particle_spawn_count.set(9);  // more than the list holds
    run(0x43BFA6, {});
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(fields(rec(i)), expected_draw(lcg, RESPAWN_LIVE_D)) << i;
    EXPECT_EQ(seed(), lcg.s);
    // The pair draw: (r x 64) / 0x7FFF each.
    run(0x43B64E, {.eax = PAIR});
    // Integer arithmetic that cuts downward: a draw of 16384 gives 1048576 / 32767 = 32. The
    // result runs from 0 to 64, and 64 needs the largest draw, 0x7FFF.
    EXPECT_EQ(read_u32(PAIR), static_cast<uint32_t>(lcg.next()) * 64 / 0x7FFF);
    EXPECT_EQ(read_u32(PAIR + 4), static_cast<uint32_t>(lcg.next()) * 64 / 0x7FFF);
}

TEST_F(ParticleTest, BoxAndAttractionPoints) {
    write_f64(POSITION, 10.9);
    write_f64(POSITION + 8, -3.7);
    write_f64(POSITION + 16, 0.4);
    write_i32(PARTICLE_MIN + PARTICLE_VX, 7);
    // The position is cut to whole units and taken times 256, then the box reaches 25600, or 100
    // units, each way: 10.9 gives 2560 and the bounds -23040 and 28160; -3.7 gives -768 and not
    // -1024. The planted vx of 7 shows that the velocity bounds are left alone.
    run(0x43B8D6, {.eax = POSITION, .edx = 4, .ebx = 0x10});
    EXPECT_EQ(fields(PARTICLE_MIN), (std::vector<int32_t>{-23040, -26368, -25600, 7, 0, 0, 0}));
    EXPECT_EQ(fields(PARTICLE_MAX), (std::vector<int32_t>{28160, 24832, 25600, 0, 0, 0, 0}));
    // Points 0..3 are written; numbers outside the table write nothing.
    const uint32_t table = PARTICLE_ATTRACTORS;
    // The strength passed is 4 + n, so point 0 gets 4 and point 3 gets 7. The numbers 4 and
    // 0xFFFFFFFF would land right behind and right before the table, where the checks below expect
    // zeros.
    for (const uint32_t n : {0u, 3u, 4u, 0xFFFFFFFFu}) run(0x43B9AE, {.eax = POSITION, .edx = n, .ebx = 4 + n});
    EXPECT_EQ(fields(table), (std::vector<int32_t>{2560, -768, 0, 0, 0, 0, 4}));
    EXPECT_EQ(fields(table + 3 * PARTICLE_SIZE), (std::vector<int32_t>{2560, -768, 0, 0, 0, 0, 7}));
    EXPECT_EQ(read_i32(table + 4 * PARTICLE_SIZE), 0);
    EXPECT_EQ(read_i32(table - PARTICLE_SIZE + PARTICLE_STRENGTH), 0);
    // The default layout, whatever was there.
    write_i32(table + PARTICLE_VX, 9);
    run(0x43C240, {});
    for (uint32_t i = 0; i < 4; ++i) {
        // Point i stands at i x 16384 on all three axes and pulls with 32, 64, 96 or 128. Only
        // position and strength are written, so the 9 planted in point 0's vx stays.
        const int32_t at = static_cast<int32_t>(i) << 14, pull = 32 * static_cast<int32_t>(i) + 32;
        EXPECT_EQ(fields(table + PARTICLE_SIZE * i), (std::vector<int32_t>{at, at, at, i ? 0 : 9, 0, 0, pull}));
    }
    // The anchor.
    run(0x43B8AA, {.eax = 0x4FBA78});
    EXPECT_EQ(particle_anchor.get(), 0x4FBA78u);
}

// The three chops of a position store the words they leave below esp once,
// as the last chop leaves them, unless the position lies in those words:
// then each chop's words land before the next value is read. Both ways give
// what the routine's real chop calls give (a spy standing in).
TEST_F(ParticleTest, ChopsOfAPositionLeaveTheWordsOfTheRealCalls) {
    // Point 4 does not exist, so this call writes no point; it serves to learn the stack pointer.
    // Less the return address's four bytes that is esp at the routine's entry, from which the
    // words below are addressed.
    const GuestCall probe = run(0x43B9AE, {.eax = POSITION, .edx = 4});
    const uint32_t entry = probe.call_esp - 4;
    // Beside the frame, then over the words the chops leave (entry - 28 up).
    for (const uint32_t source : {POSITION, entry - 32}) {
        // The result of one run: the entry word and the eleven words below it, the point's fields,
        // and the registers with flags and FPU state.
        struct Seen {
            uint32_t below[12];
            std::vector<int32_t> point;
            GuestCall r;
        };
        // The position is written anew for each run, because with the second source the routine's
        // own stack words overwrite it.
        const auto once = [&] {
            write_f64(source, 10.9);
            write_f64(source + 8, -3.7);
            write_f64(source + 16, 0.4);
            Seen s;
            // Point 1 and strength 6 are valid arguments, and the given flags make the two runs
            // start from the same state.
            s.r = run(0x43B9AE, {.eax = source, .edx = 1, .ebx = 6, .ecx = 0xC0C, .eflags = 0x8C5});
            for (uint32_t i = 0; i < 12; ++i) s.below[i] = read_u32(entry - 44 + 4 * i);
            s.point = fields(PARTICLE_ATTRACTORS + PARTICLE_SIZE);
            return s;
        };
        const Seen fast = once();
        static int chops = 0;
        chops = 0;
        Seen called;
        {
            const StandIn s(float_to_int_chop, [] {
                ++chops;
                sub_0045943E();
            });
            called = once();
        }
        EXPECT_EQ(chops, 3);
        for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(fast.below[i], called.below[i]) << std::hex << source << " " << i;
        EXPECT_EQ(fast.point, called.point);
        EXPECT_EQ(fast.r.flags, called.r.flags);
        EXPECT_EQ(fast.r.fpu, called.r.fpu);
        // The literal values hold only for a position beside the frame. Over the frame it changes
        // between the chops, and there the two runs are just compared with each other.
        if (source == POSITION) {
            EXPECT_EQ(fast.point, (std::vector<int32_t>{2560, -768, 0, 0, 0, 0, 6}));
        }
        // The three calls stand 0x14 bytes apart and the first returns to 0x43B9CA, so the last
        // one leaves 0x43B9F2.
        EXPECT_EQ(fast.below[6], 0x43B9CAu + 2 * 0x14);  // the last chop's return address
    }
}

namespace {
// One input for the fill: the bounds in the order of DRAWN, the divisor and the starting seed.
struct Fill {
    int32_t lo[7], hi[7];
    double divisor;
    uint32_t seed, unused;
};

// Each field = lo + trunc(rand() x (double(i32(hi - lo)) / D)), the scale
// kept as a double; the sum wraps.
ResultBits fill_reference(const Fill& k, bool scale_narrowed = false) {
    Lcg lcg{k.seed};
    ResultBits r;
    for (uint32_t f = 0; f < 7; ++f) {
        // The span is a 32-bit difference that wraps: from INT32_MIN to INT32_MAX it is -1, and
        // the scale then has the opposite sign.
        const int32_t span = static_cast<int32_t>(static_cast<uint32_t>(k.hi[f]) - static_cast<uint32_t>(k.lo[f]));
        double scale = static_cast<double>(span) / k.divisor;
        // The deliberately different variant for the control: rounding the scale to float changes
        // some products enough to move the cut result.
        if (scale_narrowed) scale = narrow(scale);
        const int32_t step = chop_i32(static_cast<double>(lcg.next()) * scale);
        r.i32(static_cast<int32_t>(static_cast<uint32_t>(k.lo[f]) + static_cast<uint32_t>(step)));
    }
    // The final seed is part of the result, so a pass with too many or too few draws fails even if
    // the fields agree.
    return r.u32(lcg.s);
}

struct Gain {
    int32_t gain, unused;
    double unit;
};
// The product is made in double and narrowed once. unit_narrowed rounds the unit first, which is
// the variant the control needs.
ResultBits gain_reference(const Gain& k, bool unit_narrowed = false) {
    const double unit = unit_narrowed ? narrow(k.unit) : k.unit;
    return ResultBits().f32(static_cast<float>(static_cast<double>(k.gain) * unit));
}
}  // namespace

// One pass draws pool record 0. Control: a scale kept in an f32 slot must
// differ.
TEST_F(ParticleTest, FillScalesDifferential) {
    start();
    constexpr int32_t MIN = INT32_MIN, MAX = INT32_MAX;
    const Fill fixture{{-25600, 1000, 500, -64, 0, 40, 100}, {25600, 9000, 500, 64, 32, -40, 4000}, FILL_D, SEED, 0};
    // Equal bounds give a scale of 0 for any finite nonzero divisor, so the fields must equal lo
    // exactly; with divisor 0 the scale is 0 / 0, a NaN that goes into the integer conversion.
    const Fill d_equal{{7, -7, 0, 3, 3, 3, 3}, {7, -7, 0, 3, 3, 3, 3}, 0.3, 99, 0};
    // i32(hi - lo) wraps: -1 and 1.
    const Fill wraps{{MIN, MAX, MIN, MAX, 0, -1, 1}, {MAX, MIN, MAX, MIN, MIN, MAX, MIN}, 0.1, 7, 0};
    // k is a copy, so the named edge cases stay unchanged for their other uses.
    auto with = [](Fill k, double divisor, uint32_t seed) {
        k.divisor = divisor, k.seed = seed;
        return k;
    };
    const Differential<Fill> d{
        .edges = {fixture, d_equal, wraps, with(fixture, -7.1, 3), with(wraps, 1e-300, 5), with(fixture, 0.0, 0),
                  with(d_equal, 0.0, 1), with(wraps, -inf_f32(), 2), with(fixture, 32767.9, 0xFFFFFFFF)},
        .random =
            [](Seeded& s) {
                // About half the cases use bounds from the full 32-bit range, where spans wrap,
                // and the rest stay within 30000. A quarter take the usual divisor.
                Fill k{};
                const bool wide = s.next() & 1;
                for (uint32_t f = 0; f < 7; ++f) {
                    k.lo[f] = wide ? static_cast<int32_t>(s.next()) : s.i32_in(-30000, 30000);
                    k.hi[f] = wide ? static_cast<int32_t>(s.next()) : s.i32_in(-30000, 30000);
                }
                k.divisor = (s.next() & 3) == 0 ? FILL_D : s.f64_in(0.3, 70000.0);
                k.seed = static_cast<uint32_t>(s.next());
                return k;
            },
        .plant =
            [&](const Fill& k) {
                for (uint32_t f = 0; f < 7; ++f) {
                    write_i32(PARTICLE_MIN + DRAWN[f], k.lo[f]);
                    write_i32(PARTICLE_MAX + DRAWN[f], k.hi[f]);
                }
                write_f64(PARTICLE_FILL_DIVISOR, k.divisor);
                write_u32(crt_thread_data() + THREAD_RAND_SEED, k.seed);
                // One record in use and one pass: the pass draws record 0. Without putting the
                // count back, earlier cases would leave the stack fuller each time.
                particle_used.set(1);
                particle_spawn_count.set(1);
            },
        .lifted =
            [&](const Fill&) {
                fill();
                ResultBits r;
                for (const int32_t v : fields(rec(0))) r.i32(v);
                return r.u32(seed());
            },
        .reference = [](const Fill& k) { return fill_reference(k); },
    };
    EXPECT_DIFFERENTIAL(d);
    // The control proves that the inputs can tell the two ways of keeping the scale apart; if few
    // of them differed, a match with the reference would mean little.
    EXPECT_GT(differing<Fill>(d, [](const Fill& k) { return fill_reference(k, true); }), 100);
}

// The gain = f32(double(i32) x unit). Control: the unit through an f32 slot
// must differ.
TEST_F(ParticleTest, SetUpGainDifferential) {
    start();
    // A count of -1 is copied and makes no passes, so a full set-up can run for each case without
    // drawing or inserting.
    write_i32(PROJECT + PROJECT_PARTICLE_SPAWN_COUNT, -1);  // no fill passes
    const double nan = std::nan("");
    const Differential<Gain> d{
        .edges = {{0, 0, GAIN_UNIT}, {-3, 0, 0.1}, {1 << 24 | 1, 0, -0.3}, {INT32_MIN, 0, 0.3}, {5, 0, nan},
                  {0, 0, std::numeric_limits<double>::infinity()}, {-1, 0, 1e300}, {INT32_MAX, 0, 1e-310},
                  {INT32_MAX, 0, 1e38}},
        .random =
            [](Seeded& s) {
                // Half the gains come from the whole 32-bit range, where most values have more
                // digits than a float holds, and half are small.
                const int32_t gain = (s.next() & 1) ? static_cast<int32_t>(s.next()) : s.i32_in(-1000, 1000);
                return Gain{gain, 0, s.f64_in(-4.0, 4.0)};
            },
        .plant =
            [&](const Gain& k) {
                write_i32(PROJECT + PROJECT_PARTICLE_GAIN, k.gain);
                write_f64(PARTICLE_GAIN_UNIT, k.unit);
            },
        .lifted =
            [&](const Gain&) {
                // The whole set-up runs, but the gain it leaves is the only output compared.
                run(0x43B398, {});
                return ResultBits().f32(particle_gain.get());
            },
        .reference = [](const Gain& k) { return gain_reference(k); },
    };
    EXPECT_DIFFERENTIAL(d);
    EXPECT_GT(differing<Gain>(d, [](const Gain& k) { return gain_reference(k, true); }), 100);
}

namespace {
// scale_model's x factor for each node, its arguments removed.
std::vector<uint32_t> factors;
// Only the first of the three factors is kept, as raw bits, so that a NaN or a signed zero can be
// compared exactly. The return removes all 12 bytes of arguments.
void record_scale() {
    factors.push_back(read_u32(guest().esp + 4));
    stand_in_return(12);
}
void attach_nothing() { stand_in_return(); }

// Nodes 1 to 4 have the multipliers 4, 5, 6 and 3, one full cycle. The count of 126 at the end
// covers the number of scaled nodes.
ResultBits model_scale_reference(double unit, bool unit_narrowed = false) {
    ResultBits r;
    for (uint32_t i = 1; i <= 4; ++i)
        r.f32(static_cast<float>(static_cast<double>((i & 3) + 3) * (unit_narrowed ? narrow(unit) : unit)));
    return r.u32(126);
}
}  // namespace

// The node factors = f32(double((i & 3) + 3) x unit). Control: the unit
// through an f32 slot must differ.
TEST_F(ParticleTest, ModelScaleDifferential) {
    start();
    loaded_model = model(128);
    write_u32(PROJECT + PROJECT_HAS_PARTICLES, 1);
    write_i32(PROJECT + PROJECT_PARTICLE_SPAWN_COUNT, -1);
    const StandIn l(load_file_by_name, fake_load), sc(scale_model, record_scale), a(node_attach, attach_nothing);
    const Differential<double> d{
        .edges = {SCALE_UNIT, 0.1, -0.3, 0.0, -0.0, std::nan(""), -std::numeric_limits<double>::infinity(), 1e300,
                  1e-320, 3.4e38},
        .random = [](Seeded& s) { return s.f64_in(-2.0, 2.0); },
        .plant =
            [&](const double& unit) {
                // Cleared before each case, since the routine appends one factor per node and the
                // result reads the first four.
                factors.clear();
                write_f64(PARTICLE_SCALE_UNIT, unit);
            },
        .lifted =
            [&](const double&) {
                run(0x43B6FF, {});
                ResultBits r;
                // The check of the size keeps a run with too few calls from reading past the end;
                // the count added below then makes it fail.
                for (uint32_t i = 0; i < 4 && i < factors.size(); ++i) r.f32(std::bit_cast<float>(factors[i]));
                return r.u32(static_cast<uint32_t>(factors.size()));
            },
        .reference = [](const double& unit) { return model_scale_reference(unit); },
        .random_count = 300,
    };
    EXPECT_DIFFERENTIAL(d);
    EXPECT_GT(differing<double>(d, [](const double& unit) { return model_scale_reference(unit, true); }), 30);
}

namespace {
// One input for an absorption: the gain, both gauges, the second gauge's factor, the sound limit
// and the player's motion mode.
struct Absorb {
    float gain, energy, second, factor;
    double limit;
    uint32_t mode;
};

// In mode 2 second = f32(gain factor + second); energy = f32(gain + energy);
// the sound plays while the stored energy is below the limit or unordered.
ResultBits absorb_reference(const Absorb& k, bool product_narrowed = false) {
    float second = k.second;
    if (k.mode == 2) {
        // The product of two floats fits a double exactly, so the one rounding in this gauge is
        // the cast after the sum. Narrowing the product adds a second rounding, which is what the
        // control looks for.
        const double scaled = static_cast<double>(k.gain) * k.factor;
        second = static_cast<float>((product_narrowed ? narrow(scaled) : scaled) + k.second);
    }
    const float energy = static_cast<float>(static_cast<double>(k.gain) + k.energy);
    // The comparison uses the energy after narrowing. A NaN in the energy or the limit is
    // unordered and so still plays the sound.
    return ResultBits().f32(energy).f32(second).u32(below_or_unordered(energy, k.limit) ? 1 : 0);
}
}  // namespace

// Control: the second gauge's product through an f32 slot must differ.
TEST_F(ParticleTest, AbsorptionDifferential) {
    start();
    particle_model.set(0x20000);
    const uint32_t p = rec(7);
    // The record and the player share the point (1000, 0, 20), so every case is in reach and
    // absorbs.
    write_i32(p + PARTICLE_X, 1000 * 256), write_i32(p + PARTICLE_Y, 0), write_i32(p + PARTICLE_Z, 20 * 256);
    write_f64(PLAYER_OBJECT, 1000), write_f64(PLAYER_OBJECT + 8, 0), write_f64(PLAYER_OBJECT + 16, 20);
    const StandIn ps(play_sound, spy_play_sound), np(node_set_position, spy_node_set_position);
    const float nan = nan_f32();
    const Differential<Absorb> d{
        .edges = {{1.25f, 97.0f, 0.1f, 0.75f, 100.0, 2}, {1.25f, 98.75f, 0.1f, 0.75f, 100.0, 2},  // 100.0: silent
                  {nan, 1.0f, 1.0f, 0.75f, 100.0, 2}, {1.0f, nan, nan, 0.75f, 100.0, 0},
                  {inf_f32(), -inf_f32(), 0.0f, 0.75f, 100.0, 2}, {1.0f, 1.0f, 1.0f, 1.0f, std::nan(""), 2},
                  {std::numeric_limits<float>::denorm_min(), -0.0f, -0.0f, 0.75f, 0.0, 2}},
        .random =
            [](Seeded& s) {
                // The exponent is drawn evenly, so the range runs from 1 to 100000 and both small
                // and large gauges occur.
                const float range = static_cast<float>(std::pow(10.0, 5.0 * s.unit()));
                return Absorb{s.f32_in(0.0f, 10.0f), s.f32_in(-range, range), s.f32_in(-range, range),
                              s.f32_in(0.0f, 2.0f), s.f64_in(-range, range), (s.next() & 1) ? 2u : 1u};
            },
        .plant =
            [&](const Absorb& k) {
                // The recorded calls must be those of this case alone, as their number is part of
                // the result. The strength is renewed because the previous absorption cut it to an
                // eighth.
                seen.clear();
                write_i32(p + PARTICLE_STRENGTH, 4096);
                particle_gain.set(k.gain);
                write_f32(PLAYER_OBJECT + OBJ_ENERGY, k.energy);
                write_f32(PLAYER_OBJECT + OBJ_SECOND_GAUGE, k.second);
                write_f32(PARTICLE_SECOND_GAUGE_FACTOR, k.factor);
                write_f64(PARTICLE_ENERGY_SOUND_LIMIT, k.limit);
                write_u32(PLAYER_OBJECT + OBJ_MOTION_MODE, k.mode);
            },
        .lifted = [&](const Absorb&) {
            // Called directly, without run's register checks, as only the gauges and the number of
            // sounds are compared here.
            call_lifted(0x43BA3A, {.eax = p, .edx = 7});
            return ResultBits()
                .f32_at(PLAYER_OBJECT + OBJ_ENERGY)
                .f32_at(PLAYER_OBJECT + OBJ_SECOND_GAUGE)
                .u32(static_cast<uint32_t>(calls("play_sound").size()));
        },
        .reference = [](const Absorb& k) { return absorb_reference(k); },
    };
    EXPECT_DIFFERENTIAL(d);
    EXPECT_GT(differing<Absorb>(d, [](const Absorb& k) { return absorb_reference(k, true); }), 100);
}
