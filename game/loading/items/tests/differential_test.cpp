// The item update and the take-over meter against the formulas of their
// descriptions, bit for bit.
#include <cmath>

#include "game/loading/items/tests/items_fixture.h"
#include "tests/differential.h"

namespace {

constexpr uint32_t UPDATE_ITEMS = 0x42C7AA, UPDATE_METER = 0x42CE4A;

// planted_rand returns this in eax where the routine expects a draw from crt_rand, so the
// reference can work from the same number.
uint32_t next_rand = 0;
void planted_rand() {
    guest().eax = next_rand;
    stand_in_return();
}
// Entering and leaving the prefixed object raise the same counter, so the comparison sees how many
// swaps a call made, not which of the two it was.
int swaps = 0;
void count_swap() {
    ++swaps;
    stand_in_return();
}

class ItemsDifferential : public ItemsTest {};

// The types follow the widths in guest memory: f64 for the frame delta, the rate and the object's
// place, f32 for the lifetime. The reference thus starts from the same bits as the routine.
struct ItemIn {
    double fd, rate, x, y, z;
    float lifetime;
    int32_t angle;
};

TEST_F(ItemsDifferential, TheUpdateMatchesItsFormula) {
    plant_free_items();
    const uint32_t o = plant_object(4, 0.0, 0.0, 0.0);
    const uint32_t node = item_u32(0, ITEM_NODE);
    const StandIn euler(euler_to_matrix, [] { stand_in_return(); });
    // The first edge turns past 4095: 0.3 x 37.7 + 4090 is 4101.31, chopped to 4101 and masked to
    // 5. The second ends on a lifetime of exactly 0, and its z of 16777217 rounds to 16777216 as
    // an f32. The third expires below 0 and has x and z outside the int32 range, so the chop is
    // compared there too.
    const Differential<ItemIn> d{
        .edges = {{0.3, 37.7, 1234.9, -0.5, -3.7, 10.0f, 4090},
                  {1.0, 10.0, 0.0, -0.0, 16777217.0, 1.0f, 4095},
                  {0.7, 1e9, 2147483648.0, -2147483649.0, 1e12, 0.5f, 0}},
        .random =
            [](Seeded& s) {
                // Frame deltas up to 3 against lifetimes from -2 to 60 give both surviving and
                // expiring items. A negative rate can take the angle below 0: 3.0 x -500 + 0 is
                // -1500, which the mask turns into 2596.
                return ItemIn{s.f64_in(0.0, 3.0), s.f64_in(-500.0, 500.0), s.f64_in(-3e6, 3e6), s.f64_in(-3e6, 3e6),
                              s.f64_in(-3e6, 3e6), s.f32_in(-2.0f, 60.0f), s.i32_in(0, 4095)};
            },
        .plant =
            [&](const ItemIn& k) {
                frame_delta.set(k.fd);
                write_f64(ITEM_SPIN_RATE, k.rate);
                write_f64(o + OBJ_POSITION_X, k.x);
                write_f64(o + OBJ_POSITION_Y, k.y);
                write_f64(o + OBJ_POSITION_Z, k.z);
                // The previous case may have expired the item, so its flags are set again.
                // Expiries also post events to a queue of 50 that is not emptied here; a full
                // queue does not keep the item from being freed.
                write_u32(item_record(0) + ITEM_FLAGS, ITEM_IN_USE | ITEM_TAKEN);
                write_u32(item_record(0) + ITEM_OBJECT, o);
                write_f32(item_record(0) + ITEM_LIFETIME, k.lifetime);
                write_i32(item_record(0) + ITEM_ANGLE, k.angle);
            },
        .lifted =
            [&](const ItemIn&) {
                call_lifted(UPDATE_ITEMS, {});
                ResultBits r;
                r.f32_at(item_record(0) + ITEM_LIFETIME).u32_at(item_record(0) + ITEM_ANGLE);
                for (uint32_t axis = 0; axis < 3; ++axis) r.f32_at(item_record(0) + ITEM_X + 4 * axis);
                for (const int32_t v : position(node)) r.i32(v);
                return r.u32_at(item_record(0) + ITEM_FLAGS);
            },
        .reference =
            [](const ItemIn& k) {
                const float life = static_cast<float>(k.lifetime - k.fd);
                ResultBits r;
                r.f32(life).u32(static_cast<uint32_t>(chop_i32(k.fd * k.rate + k.angle)) & 0xFFF);
                // The place is narrowed to f32 first and the node's integers are chopped from
                // those floats, so the rounding of the first step carries into the second.
                const float place[3] = {static_cast<float>(k.x), static_cast<float>(k.y), static_cast<float>(k.z)};
                for (const float p : place) r.f32(p);
                for (const float p : place) r.i32(chop_i32(p));
                // A lifetime of exactly 0 counts as expired, and the flags are replaced as a
                // whole, not masked.
                return r.u32(life <= 0.0f ? ITEM_NODE_HIDDEN : ITEM_IN_USE | ITEM_TAKEN);
            },
    };
    EXPECT_DIFFERENTIAL(d);
    // Controls: the lifetime counted down with frame_delta narrowed first,
    // and the node placed from the f64s.
    EXPECT_NE(differing(d, std::function<ResultBits(const ItemIn&)>([](const ItemIn& k) {
                  ResultBits r;
                  // The third edge tells the two apart: 0.5 - 0.7 in double narrows to about
                  // -0.200000003, while 0.7 narrowed first leaves about -0.199999988.
                  const float life = static_cast<float>(k.lifetime - narrow(k.fd));
                  r.f32(life).u32(static_cast<uint32_t>(chop_i32(k.fd * k.rate + k.angle)) & 0xFFF);
                  const float place[3] = {static_cast<float>(k.x), static_cast<float>(k.y), static_cast<float>(k.z)};
                  for (const float p : place) r.f32(p);
                  for (const float p : place) r.i32(chop_i32(p));
                  return r.u32(life <= 0.0f ? ITEM_NODE_HIDDEN : ITEM_IN_USE | ITEM_TAKEN);
              })),
              0);
    EXPECT_NE(differing(d, std::function<ResultBits(const ItemIn&)>([](const ItemIn& k) {
                  ResultBits r;
                  const float life = static_cast<float>(k.lifetime - k.fd);
                  r.f32(life).u32(static_cast<uint32_t>(chop_i32(k.fd * k.rate + k.angle)) & 0xFFF);
                  const float place[3] = {static_cast<float>(k.x), static_cast<float>(k.y), static_cast<float>(k.z)};
                  for (const float p : place) r.f32(p);
                  // The second edge's z shows the difference: 16777217 when chopped from the f64,
                  // 16777216 by way of the f32.
                  for (const double p : {k.x, k.y, k.z}) r.i32(chop_i32(p));
                  return r.u32(life <= 0.0f ? ITEM_NODE_HIDDEN : ITEM_IN_USE | ITEM_TAKEN);
              })),
              0);
}

struct MeterIn {
    double fd;
    float meter, energy, jitter;
    uint32_t rand;
    int32_t action, object_action, heading, pitch;
    uint32_t restart;
};

// The constants: rest 110.3, increments 2.3 and 7.1, bands 0.5 and 0.4,
// rates 0.7, 0.9 and 3.3, trigger 100.7, release 120.1, upper 250.7, pitch
// factor 1.7, smoothing 0.3.
ResultBits meter_reference(const MeterIn& k) {
    const double fd = k.fd;
    // Maps 0..32767 onto -70..70. The division is unsigned: rand 0 gives 0 - 70, which wraps and
    // is cast back to -70; 16383 gives 69 - 70 = -1; 32767 gives 70.
    const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(k.rand * 140u) / 32767u - 70u);
    const float j = static_cast<float>(k.jitter + (v - static_cast<double>(k.jitter)) * 0.3);
    float m = k.meter;
    int32_t heading = k.heading, pitch = k.pitch, swapped = 0;
    // The band is chosen from the meter as it came in. 110.3f lies slightly above the double 110.3
    // and so misses this one. Above 250.7 no branch applies, and the jitter is the one value that
    // changes.
    if (std::fabs(m) < 110.3) {
        if (k.restart != 0) {
            if (k.action >= 0x10 && k.action <= 0x17) m = static_cast<float>(m + static_cast<double>(2.3f));
            if (k.energy > 10.0f && k.action >= 0x1C && k.action <= 0x21)
                m = static_cast<float>(m + static_cast<double>(7.1f));
        }
        // At most one of the two drifts applies: a meter just above fd x 0.5 ends near fd x -0.2,
        // still above the lower limit of fd x -0.4. With fd 1.0 a meter of 2.3 goes to 1.6.
        if (m > fd * 0.5) m = static_cast<float>(m - fd * 0.7);
        if (m < -(fd * 0.4)) m = static_cast<float>(m + fd * 0.9);
        // The sign is lost: -105 becomes 200 as well. 200 lies between the release and the upper
        // limit, so the next call takes the countdown branch; no swap is counted yet.
        if (std::fabs(m) >= 100.7) m = 200.0f;
    } else if (!(std::fabs(m) > 120.1)) {
        // The negated comparison also lets NaN in: it fails the first test, is not above 120.1,
        // and comes out as 0 with one swap.
        m = 0.0f;
        swapped = 1;
    } else if (!(std::fabs(m) > 250.7)) {
        swapped = 1;
        if (k.object_action != 0) {
            // In the fourth edge j is -69.93 and fd 0.3, so the heading goes from 1000001 to
            // 999980.02, chopped to 999980, and the pitch from -7 to -42.66, chopped to -42.
            heading = chop_i32(heading + j * fd);
            if (k.object_action == 6) pitch = chop_i32(pitch + j * fd * 1.7);
        }
        // With fd 1.0 the countdown from 200 reaches 117.5 after 25 calls, the first value not
        // above 120.1; the call after that sets the meter to 0.
        m = static_cast<float>(m - fd * 3.3);
    }
    return ResultBits().f32(j).f32(m).i32(heading).i32(pitch).i32(swapped);
}

TEST_F(ItemsDifferential, TheMeterMatchesItsFormula) {
    const StandIn r(crt_rand, planted_rand), e(enter_prefixed_object, count_swap), l(leave_prefixed_object, count_swap);
    const uint32_t o = plant_object(6, 0.0, 0.0, 0.0);
    prefixed_object.set(o);
    // The same numbers stand as literals in meter_reference and in the control below, so they have
    // to change together. No two are equal, so a mix-up of constants can show.
    write_f64(JITTER_SMOOTHING, 0.3);
    write_f64(METER_REST_LIMIT, 110.3);
    write_f32(METER_INCREMENT_A, 2.3f);
    write_f32(METER_INCREMENT_B, 7.1f);
    write_f64(METER_UPPER_DEAD_BAND, 0.5);
    write_f64(METER_DOWN_RATE, 0.7);
    write_f64(METER_LOWER_DEAD_BAND, 0.4);
    write_f64(METER_UP_RATE, 0.9);
    write_f64(METER_TRIGGER, 100.7);
    write_f64(METER_RELEASE, 120.1);
    write_f64(METER_UPPER_TAKEOVER, 250.7);
    write_f64(PITCH_JITTER_FACTOR, 1.7);
    write_f64(METER_COUNTDOWN_RATE, 3.3);
    const Differential<MeterIn> d{
        .edges = {{1.0, 0.0f, 10.0f, 0.0f, 0, 0x10, 0, 5, 3, 1},
                  {0.3, -0.0f, 10.5f, 69.9f, 32767, 0x1C, 6, -5, -3, 1},
                  {0.3, 110.3f, 9.0f, -69.9f, 16383, 0x21, 7, 1000001, -7, 0},
                  {0.3, 200.0f, 9.0f, -69.9f, 1, 0x21, 6, 1000001, -7, 0},
                  {0.3, nan_f32(), 11.0f, 1.5f, 7, 0x11, 6, 2, 2, 1}},
        .random =
            [](Seeded& s) {
                // The plain 200 makes sure the countdown branch is drawn often. The player's
                // actions reach two past the outer ends of both ranges, the energies lie on both
                // sides of 10, and the object actions 0, 6 and 7 stand for no jitter, both rates
                // and the heading alone.
                return MeterIn{s.f64_in(0.0, 2.0),
                               s.pick<float>({s.f32_in(-130.0f, 130.0f), s.f32_in(-300.0f, 300.0f), 200.0f}),
                               s.f32_in(8.0f, 12.0f),
                               s.f32_in(-70.0f, 70.0f),
                               static_cast<uint32_t>(s.i32_in(0, 32767)),
                               s.i32_in(0x0E, 0x23),
                               s.pick<int32_t>({0, 6, 7}),
                               s.i32_in(-100000, 100000),
                               s.i32_in(-100000, 100000),
                               static_cast<uint32_t>(s.i32_in(0, 1))};
            },
        .plant =
            [&](const MeterIn& k) {
                // The call changes the meter, the jitter and both rates in place, so they are
                // planted afresh for each case, and the swap count starts from 0.
                frame_delta.set(k.fd);
                next_rand = k.rand;
                swaps = 0;
                write_f32(PLAYER_OBJECT + OBJ_TAKEOVER_METER, k.meter);
                write_f32(PLAYER_OBJECT + OBJECT_ENERGY, k.energy);
                write_u8(PLAYER_OBJECT + OBJ_FLAGS_A8, k.restart ? CLIP_RESTART : 0);
                write_i32(PLAYER_OBJECT + OBJ_CURRENT_ACTION, k.action);
                prefixed_object_jitter.set(k.jitter);
                write_i32(o + OBJ_CURRENT_ACTION, k.object_action);
                write_i32(o + OBJ_YAW_RATE, k.heading);
                write_i32(o + OBJ_PITCH_RATE, k.pitch);
            },
        .lifted =
            [&](const MeterIn&) {
                call_lifted(UPDATE_METER, {});
                return ResultBits()
                    .f32(prefixed_object_jitter.get())
                    .f32_at(PLAYER_OBJECT + OBJ_TAKEOVER_METER)
                    .i32(read_i32(o + OBJ_YAW_RATE))
                    .i32(read_i32(o + OBJ_PITCH_RATE))
                    .i32(swaps);
            },
        .reference = meter_reference,
    };
    EXPECT_DIFFERENTIAL(d);
    // Control: the pitch's jitter grouped as jitter x (fd x factor).
    EXPECT_NE(differing(d, std::function<ResultBits(const MeterIn&)>([](const MeterIn& k) {
                  MeterIn c = k;
                  ResultBits r = meter_reference(k);
                  // The pitch is jittered for object action 6 alone; with another action the
                  // grouping plays no part and the reference's answer stands.
                  if (k.object_action != 6) return r;
                  const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(k.rand * 140u) / 32767u - 70u);
                  const float j = static_cast<float>(k.jitter + (v - static_cast<double>(k.jitter)) * 0.3);
                  const float m = k.meter;
                  if (std::fabs(m) < 120.1 || std::fabs(m) > 250.7) return r;
                  c.pitch = chop_i32(k.pitch + j * (k.fd * 1.7));
                  return ResultBits()
                      .f32(j)
                      .f32(static_cast<float>(m - k.fd * 3.3))
                      .i32(chop_i32(k.heading + j * k.fd))
                      .i32(c.pitch)
                      .i32(1);
              })),
              0);
}

}  // namespace
