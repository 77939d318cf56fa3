// The float work of the segment records and of the path tracker through
// the differential harness.
#include <gtest/gtest.h>

#include <cmath>

#include "game/app/app_globals.h"
#include "game/app/tests/app_fixture.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/loading/entry/entry.h"
#include "game/world/world.h"
#include "tests/differential.h"
#include "tests/stand_ins.h"

namespace {

// Guest addresses in scratch memory. ENTRY goes to both lifted routines in eax; the tracker also
// takes MOVER in edx and TARGET in ebx, and they lie 0x1000 apart so that their three doubles
// cannot overlap.
constexpr uint32_t ENTRY = TEST_SCRATCH + 0x40000;
constexpr uint32_t MOVER = TEST_SCRATCH + 0x30000, TARGET = TEST_SCRATCH + 0x31000;

// Leaves registers and memory as they are and returns to the lifted caller, for callees whose
// effect does not matter to the compared numbers.
void returns() { stand_in_return(); }

class EntryDifferential : public AppTest {};

// One case for the segment routine: the two end points, the strength that scales the direction
// between them, and the two margins added to the bounds.
struct Segment {
    int32_t pj[3], pk[3];
    int32_t strength;
    double lower, upper;
};

// Computes the nine doubles of an obstacle record in stored order: the scaled direction, the lower
// bounds, the upper bounds. For the first edge case d is (3, 0, 4) and the length 5, so the vector
// is about (6, 0, 8), the first lower bound 0 - 6 - 12.3 = -18.3 and the first upper bound 6 + 0 +
// 45.6 = 51.6.
ResultBits segment_reference(const Segment& k, bool narrow_r) {
    double d[3];
    // The difference is taken in uint32_t so that it wraps, where signed overflow would be
    // undefined: INT32_MAX - INT32_MIN becomes 0xFFFFFFFF, which is -1.
    for (uint32_t c = 0; c < 3; ++c)
        d[c] = static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(k.pk[c]) - static_cast<uint32_t>(k.pj[c])));
    // The brackets fix the order of the additions, since another grouping can round differently.
    // Equal end points give length 0, hence an infinite reciprocal and, multiplied by a zero
    // difference, NaN in the whole record.
    const double length = std::sqrt((d[0] * d[0] + d[1] * d[1]) + d[2] * d[2]);
    // The rounding of the reciprocal happens before the two multiplications, so it carries into
    // all nine results. Passing false skips it and gives the control something to differ by.
    const double r = narrow_r ? narrow(1.0 / length) : 1.0 / length;
    ResultBits out;
    double v[3];
    for (uint32_t c = 0; c < 3; ++c) out.f64(v[c] = (r * d[c]) * static_cast<double>(k.strength));
    for (uint32_t c = 0; c < 3; ++c) out.f64((static_cast<double>(k.pj[c]) - std::fabs(v[c])) + k.lower);
    // Here the magnitude comes first and the point is added to it, then the margin. Keep the order
    // of both bounds, because the last bit of a result depends on it.
    for (uint32_t c = 0; c < 3; ++c) out.f64((std::fabs(v[c]) + static_cast<double>(k.pj[c])) + k.upper);
    return out;
}

TEST_F(EntryDifferential, SegmentRecords) {
    // The edges are a 3-4-5 segment, two equal points, zero strength with margins of both zero
    // signs, coordinate differences that wrap, and margins so large that the coordinates vanish
    // beside them.
    const Differential<Segment> d{
        .edges = {{{0, 0, 0}, {3, 0, 4}, 10, -12.3, 45.6},
                  {{5, 5, 5}, {5, 5, 5}, 10, 0.1, 0.1},
                  {{0, 0, 0}, {1, 1, 1}, 0, -0.0, 0.0},
                  {{INT32_MIN, 0, INT32_MAX}, {INT32_MAX, 7, INT32_MIN}, -3, 1.5, -1.5},
                  {{-7, 11, -13}, {1 << 20, -(1 << 21), 1 << 22}, 2147483647, 1e300, -1e300}},
        .random =
            [](Seeded& s) {
                Segment k{};
                // Three magnitudes of coordinates; with 1 << 30 the difference of two of them
                // reaches the limits of int32_t.
                const int32_t span = s.pick<int32_t>({100, 40000, 1 << 30});
                for (uint32_t c = 0; c < 3; ++c) {
                    k.pj[c] = s.i32_in(-span, span);
                    k.pk[c] = s.i32_in(-span, span);
                }
                k.strength = s.i32_in(-5000, 5000);
                k.lower = s.f64_in(-100.0, 0.0);
                k.upper = s.f64_in(0.0, 100.0);
                return k;
            },
        .plant =
            [](const Segment& k) {
                write_u32(ENTRY + REGION_IN_USE, 1);
                write_u32(ENTRY + REGION_TYPE, 1);
                write_i32(ENTRY + REGION_LAST_POINT, 2);
                write_i32(ENTRY + REGION_PARAM, k.strength);
                for (uint32_t c = 0; c < 3; ++c) {
                    write_i32(ENTRY + REGION_POINTS + 4 * c, k.pj[c]);
                    // Points are three int32_t each, so the second one starts 12 bytes after the
                    // first.
                    write_i32(ENTRY + REGION_POINTS + 12 + 4 * c, k.pk[c]);
                }
                write_f64(RULE_MARGIN_LOWER, k.lower);
                write_f64(RULE_MARGIN_UPPER, k.upper);
                // Started from zero for each case, so that the new record is number 0, the one
                // read back below.
                obstacle_count.set(0);
            },
        .lifted =
            [this](const Segment&) {
                call_lifted(0x41F226, {.eax = ENTRY});
                ResultBits out;
                // Nine doubles in a row from the vector on, in the same order in which the
                // reference pushes them.
                for (uint32_t w = 0; w < 9; ++w) out.f64(read_f64(obstacle_record(0) + OBSTACLE_VECTOR + 8 * w));
                return out;
            },
        .reference = [](const Segment& k) { return segment_reference(k, true); },
    };
    // The lifted code must agree with the narrowed reference on the whole case set. The control
    // then has to differ at least once, or the cases would be too weak to notice the narrowing.
    EXPECT_DIFFERENTIAL(d);
    // Control: the reciprocal kept as a double.
    EXPECT_NE(differing<Segment>(d, [](const Segment& k) { return segment_reference(k, false); }), 0);
}

// One case for the tracker: m is the mover, t the target and o the location object's place; pc, pp
// and pn are the current, previous and next path points in integers.
struct Track {
    double m[3], t[3], o[3];
    int32_t pc[3], pp[3], pn[3];
};

// Limits one component of a step to -4..4: 10 becomes 4 and -10 becomes -4. A NaN fails both
// comparisons and passes through.
double clamp4(double v) {
    if (v > 4.0) v = 4.0;
    if (v < -4.0) v = -4.0;
    return v;
}

// Takes a limited step toward each of the three points and keeps the end position nearest the
// target. In the first edge case the step toward pc is (4, 2, 0) at squared distance 36, against
// 196, 104 and 104 for staying, so the mover ends at (4, 2, 0); the step toward pn is zero, so the
// index becomes 2.
ResultBits track_reference(const Track& k, bool grouped) {
    const int32_t* pts[3] = {k.pc, k.pp, k.pn};
    double s[3][3], p[3][3], dist[3];
    for (uint32_t i = 0; i < 3; ++i) {
        for (uint32_t c = 0; c < 3; ++c) {
            // With o near 1e9 the point and o nearly cancel when added first, and m keeps its low
            // bits. Taking o - m first rounds those bits away, which is what the control relies
            // on.
            const double off = grouped ? (static_cast<double>(pts[i][c]) + k.o[c]) - k.m[c]
                                       : static_cast<double>(pts[i][c]) + (k.o[c] - k.m[c]);
            s[i][c] = clamp4(off);
            p[i][c] = k.m[c] + s[i][c];
        }
        const double dx = k.t[0] - p[i][0], dy = k.t[1] - p[i][1], dz = k.t[2] - p[i][2];
        dist[i] = (dx * dx + dy * dy) + dz * dz;
    }
    const double sx = k.t[0] - k.m[0], sy = k.t[1] - k.m[1], sz = k.t[2] - k.m[2];
    const double stay = (sx * sx + sy * sy) + sz * sz;
    // Comparisons are strict, so a tie goes to the later candidate and staying must beat all
    // three. In the second edge case pc and pn both end at squared distance 1 and pn is taken.
    const double* chosen = p[2];
    if (stay < dist[0] && stay < dist[1] && stay < dist[2])
        chosen = k.m;
    else if (dist[0] < dist[1] && dist[0] < dist[2])
        chosen = p[0];
    else if (dist[1] < dist[2])
        chosen = p[1];
    // A point counts as reached when the sum of its step is zero, even if the components merely
    // cancel: in the third edge case (4, -4, 0) sets index 0. The test for pn comes last and
    // overrides it with 2.
    int32_t index = 1;
    if ((s[1][0] + s[1][1]) + s[1][2] == 0.0) index = 0;
    if ((s[2][0] + s[2][1]) + s[2][2] == 0.0) index = 2;
    ResultBits out;
    for (uint32_t c = 0; c < 3; ++c) out.f64(chosen[c]);
    return out.i32(index);
}

TEST_F(EntryDifferential, Tracking) {
    // The scene calls do nothing here, so the case needs neither a node nor a matrix and compares
    // just the arithmetic and the stored index.
    const StandIn a(node_set_position, returns), b(vector_normalize, returns), c(matrix_from_direction, returns),
        e(node_set_orientation, returns);
    const Differential<Track> d{
        .edges = {{{0, 0, 0}, {10, 2, 0}, {0, 0, 0}, {10, 2, 0}, {-10, 2, 0}, {0, 0, 0}},
                  {{1.0, 2.0, 0.0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {-1, 1, 1}, {0, 0, 1}},
                  {{4.0, -4.0, 0.0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {8, -8, 0}, {4, -4, 0}}},
        .random =
            [](Seeded& s) {
                Track k{};
                for (uint32_t c = 0; c < 3; ++c) {
                    // A location object far out and points that bring the
                    // path back near the mover, so that the grouping of the
                    // sums shows in steps below the limit.
                    k.o[c] = s.f64_in(-1e9, 1e9);
                    // Cancels the whole part of o: for o = 123.75 back is -123, and a point 2
                    // further on lands at 2.75.
                    const int32_t back = -static_cast<int32_t>(k.o[c]);
                    k.m[c] = s.f64_in(-6.0, 6.0);
                    k.t[c] = k.m[c] + s.f64_in(-9.0, 9.0);
                    k.pc[c] = back + s.i32_in(-6, 6);
                    k.pp[c] = back + s.i32_in(-6, 6);
                    k.pn[c] = back + s.i32_in(-6, 6);
                }
                return k;
            },
        .plant =
            [](const Track& k) {
                for (uint32_t c = 0; c < 3; ++c) {
                    write_f64(MOVER + 8 * c, k.m[c]);
                    write_f64(TARGET + 8 * c, k.t[c]);
                    write_f64(LOCATION_OBJECT_VA + 8 * c, k.o[c]);
                    // The previous point is entry 0, the current one entry 1 and the next one
                    // entry 2, which matches REGION_CURRENT_POINT = 1 below.
                    write_i32(ENTRY + REGION_POINTS + 4 * c, k.pp[c]);
                    write_i32(ENTRY + REGION_POINTS + 12 + 4 * c, k.pc[c]);
                    write_i32(ENTRY + REGION_POINTS + 24 + 4 * c, k.pn[c]);
                }
                write_i32(ENTRY + REGION_LAST_POINT, 2);
                write_i32(ENTRY + REGION_CURRENT_POINT, 1);
            },
        .lifted =
            [this](const Track&) {
                // The mover's position is updated in place, so the result is read from the same
                // memory the case was planted in.
                call_lifted(0x41FF24, {.eax = ENTRY, .edx = MOVER, .ebx = TARGET});
                ResultBits out;
                for (uint32_t c = 0; c < 3; ++c) out.f64(read_f64(MOVER + 8 * c));
                return out.i32(read_i32(ENTRY + REGION_CURRENT_POINT));
            },
        .reference = [](const Track& k) { return track_reference(k, true); },
    };
    EXPECT_DIFFERENTIAL(d);
    // Control: the location object's place added after the mover's.
    EXPECT_NE(differing<Track>(d, [](const Track& k) { return track_reference(k, false); }), 0);
}

}  // namespace
