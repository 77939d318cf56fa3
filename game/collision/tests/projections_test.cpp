// The x87 feet of perpendiculars: onto a line, a triangle's plane, the
// crossing of a line with a plane, and the nearest point of a segment.
#include "game/collision/tests/geometry_fixture.h"

namespace {
// Checks four x87 routines that turn integer points into a foot or crossing point, each coordinate
// truncated toward zero. The tests place points and triangles in guest memory, call a routine by
// its VA and read the out vector back, often with the registers and the FPU stack as well. Further
// tests pass an input as the output, which shows that inputs are read again between stores, and
// give degenerate input, where the stores write the indefinite value and warn with their own
// address.
constexpr int32_t INDEFINITE = INT32_MIN;
// An x87 integer store writes INT32_MIN for a NaN, an infinity or a value out of range, so a
// failed division reaches memory as this point.
const Vec INDEFINITE_POINT{INDEFINITE, INDEFINITE, INDEFINITE};

// The line runs through b and c, a is the point to project, and expected is the truncated foot.
struct LineCase {
    Vec b, c, a, expected;
};
}  // namespace

TEST_F(GeometryTest, ClosestPointOnLineTruncatesTheFoot) {
    // In the second case the foot lies at t = 20100 / 16730, about 1.2, so past c: the line has no
    // ends to clamp to. In the third, z = -0.2 must give 0, where rounding down would give -1.
    const LineCase cases[] = {
        {{0, 0, 0}, {3, 0, 0}, {1, 5, 0}, {1, 0, 0}},
        {{-50, 20, 3}, {70, -11, 40}, {100, -37, 12}, {94, -17, 47}},  // about (94.17, -17.24, 47.45)
        {{1, 1, 1}, {4, 5, 6}, {0, 0, 0}, {0, 0, 0}},                  // about (0.28, 0.04, -0.2)
    };
    for (const LineCase& k : cases) {
        // The (9, 9, 9) start value is no case's answer, so an output that was never written
        // fails.
        const uint32_t out = vec({9, 9, 9}), b = vec(k.b), c = vec(k.c), a = vec(k.a);
        const GuestCall in{.eax = a, .edx = c, .ebx = b, .ecx = out, .esi = 1, .edi = 2, .ebp = 3};
        const GuestCall r = call_lifted(0x45DE54, in);
        EXPECT_EQ(at(out), k.expected);
        // ebx comes back as the negated x of c. It is the one register allowed to differ, so its
        // value is pinned here.
        EXPECT_EQ(r.ebx, static_cast<uint32_t>(-k.c[0]));
        expect_registers_kept(in, r, CHANGES_EBX);
        EXPECT_EQ(r.esp, r.call_esp);
        EXPECT_EQ(guest().fpu_depth, 0);
    }
}

TEST_F(GeometryTest, ClosestPointOnLineReadsAAgainAfterEachStore) {
    const uint32_t a = vec({2, 0, 0});
    // ecx is a as well, so the output overwrites the input. The first store uses t = 2 / 2 and
    // gives x = 1; with A now (1, 0, 0), t is 1 / 2 and y truncates to 0. A separate output would
    // get (1, 1, 0).
    run(0x45DE54, a, vec({1, 1, 0}), vec({0, 0, 0}), a);
    EXPECT_EQ(at(a), (Vec{1, 0, 0}));  // Q.x = 1 replaced A.x before Q.y
}

TEST_F(GeometryTest, ProjectionToTrianglePlane) {
    // The normals need not have unit length. In the third case n.n is 725000000 and n.(p - vertex)
    // is -2565000, so the foot is p + 0.003538 n, about (335.4, -129.2, 46.9).
    struct Case {
        Vec normal, vertex, p, expected;
    } cases[] = {
        {{0, 32767, 0}, {0, 100, 0}, {5, 300, 7}, {5, 100, 7}},
        {{23170, 23170, 0}, {0, 0, 0}, {100, 0, 0}, {50, -50, 0}},
        {{10000, 20000, -15000}, {5, 6, 7}, {300, -200, 100}, {335, -129, 46}},
    };
    for (const Case& k : cases) {
        // The plane distance is 0 even where the plane misses the origin, as in the first case
        // with y = 100: the vertex places the plane, not the stored distance.
        const uint32_t t = geometry_triangle({k.vertex, k.vertex, k.vertex}, k.normal, 0);
        const uint32_t out = vec({9, 9, 9}), p = vec(k.p);
        const GuestCall in{.eax = t, .edx = p, .ebx = out, .ecx = 4, .esi = 1, .edi = 2, .ebp = 3};
        FpuStack& st = guest().fpu_stack;
        // Different values in all eight slots show which of them the routine overwrote. Six pushes
        // from top 5 use slots 4, 3, 2, 1, 0 and then 7, leaving 5 and 6.
        for (uint32_t i = 0; i < 8; ++i) st.slot[i] = 0.3 + i;  // the caller's values, ST0 at slot 5
        st.top = 5;
        const GuestCall r = call_lifted(0x45DF78, in);
        EXPECT_EQ(at(out), k.expected);
        EXPECT_EQ(r.eax, read_u32(t + TRI_VERTEX0));
        expect_registers_kept(in, r, CHANGES_EAX);
        EXPECT_EQ(guest().fpu_depth, 0);
        // Six deep at its peak (five kept values and the chop's operand):
        // the caller keeps ST0 and ST1, the slots below read 0.0.
        EXPECT_EQ(st.top, 5u);
        EXPECT_EQ(st[0], 5.3);
        EXPECT_EQ(st[1], 6.3);
        for (int i = 2; i < 8; ++i) EXPECT_EQ(st[i], 0.0) << i;
    }
}

// Each unit warns at most four times, so the two routines of one unit share
// a test: three stores of the line's, the first of the plane's.
TEST_F(GeometryTest, ZeroDirectionsStoreTheIndefiniteValueAndNameTheirStores) {
    const uint32_t out = vec({9, 9, 9}), same = vec({4, 5, 6});
    // The order of the two runs matters, since the line's three stores must use up three of the
    // four warnings. Another degenerate call before them would change which sites are named.
    capture_stderr_begin();
    run(0x45DE54, vec({1, 2, 3}), same, same, out);
    const uint32_t t = geometry_triangle({Vec{1, 1, 1}, Vec{1, 1, 1}, Vec{1, 1, 1}}, {0, 0, 0}, 0);
    const uint32_t plane_out = vec({9, 9, 9});
    run(0x45DF78, t, vec({5, 5, 5}), plane_out, 0);
    const std::string err = capture_stderr_end();
    EXPECT_EQ(at(out), INDEFINITE_POINT);
    EXPECT_EQ(at(plane_out), INDEFINITE_POINT);
    for (const char* site : {"at 0x0045DEED", "at 0x0045DF30", "at 0x0045DF6E", "at 0x0045E02F"})
        EXPECT_NE(err.find(site), std::string::npos) << site;
    // The store itself still happens: plane_out was checked above in all three coordinates.
    EXPECT_EQ(err.find("0x0045E06A"), std::string::npos);  // the unit's fifth warning is silent
}

TEST_F(GeometryTest, LineMeetsTrianglePlane) {
    // The line is not limited to the stretch between p0 and p1. In the last case z goes from 11 to
    // 7, yet the crossing is at z = 12, on the far side of p0.
    struct Case {
        Vec normal, vertex, p0, p1, expected;
    } cases[] = {
        {{0, 0, 32768}, {0, 0, 0}, {1, 2, 2}, {4, 7, -2}, {2, 4, 0}},  // from (2.5, 4.5, 0)
        {{0, 32767, 0}, {0, 0, 0}, {-3, 5, -7}, {9, -3, 11}, {4, 0, 4}},
        {{10000, 20000, -15000}, {10, 20, 30}, {300, -200, 100}, {-100, 250, 40}, {127, -5, 74}},
        {{18918, 18918, 18918}, {0, 0, 0}, {10, 20, 30}, {-11, -21, -31}, {0, 0, 0}},
        {{23170, 23170, 0}, {6, 5, -3}, {-5, 10, 11}, {-12, 1, 7}, {-2, 13, 12}},
    };
    for (const Case& k : cases) {
        const uint32_t t = geometry_triangle({k.vertex, k.vertex, k.vertex}, k.normal, 0);
        const uint32_t out = vec({9, 9, 9}), p0 = vec(k.p0), p1 = vec(k.p1);
        const GuestCall in{.eax = t, .edx = p0, .ebx = p1, .ecx = out, .esi = 1, .edi = 2, .ebp = 3};
        const GuestCall r = call_lifted(0x45E0AC, in);
        EXPECT_EQ(at(out), k.expected);
        EXPECT_EQ(r.eax, read_u32(t + TRI_VERTEX0));
        // As with the line routine, ebx returns a negated x, here that of p0.
        EXPECT_EQ(r.ebx, static_cast<uint32_t>(-k.p0[0]));
        expect_registers_kept(in, r, CHANGES_EAX | CHANGES_EBX);
        EXPECT_EQ(r.esp, r.call_esp);
        EXPECT_EQ(guest().fpu_depth, 0);
    }
}

TEST_F(GeometryTest, LinePlaneCrossingRoundsWithTheImagesScale) {
    // Only vertex 0 lies on the plane z = 300; the other two corners are at the origin, so reading
    // the wrong one moves the crossing.
    const uint32_t t = geometry_triangle({Vec{100, 200, 300}, Vec{0, 0, 0}, Vec{0, 0, 0}}, {0, 0, 32768}, 0);
    const uint32_t p0 = vec({5, 7, 310}), p1 = vec({9, 11, 290}), out = vec({0, 0, 0});
    for (const auto& [scale, expected] : {std::pair{1.0 / 32768.0, Vec{7, 9, 300}}, std::pair{1.0 / 3.0, Vec{7, 9, 300}},
                                          std::pair{1.0 / 10000.0, Vec{6, 8, 299}}}) {
        // The scale is rewritten in guest memory before each run, so a constant built into the
        // routine would fail at 1/10000, where each coordinate comes out one lower.
        write_f64(PLANE_PRODUCT_SCALE, scale);
        run(0x45E0AC, t, p0, p1, out);
        EXPECT_EQ(at(out), expected) << scale;
    }
}

TEST_F(GeometryTest, LinePlaneCrossingReadsP0AgainAndNamesItsStores) {
    const uint32_t t = geometry_triangle({Vec{6, 5, -3}, Vec{0, 0, 0}, Vec{0, 0, 0}}, {23170, 23170, 0}, 0);
    const uint32_t p0 = vec({-5, 10, 11});
    run(0x45E0AC, t, p0, vec({-12, 1, 7}), p0);
    // The same plane and points gave (-2, 13, 12) with a separate output. Here x is the same, but
    // y and z are worked out from a p0 whose x has already been replaced.
    EXPECT_EQ(at(p0), (Vec{-2, 11, 11}));

    // Both points of the line below have z = 5 over the plane z = 0, so there is no crossing to
    // find.
    const uint32_t flat = geometry_triangle({Vec{0, 0, 0}, Vec{0, 0, 0}, Vec{0, 0, 0}}, {0, 0, 32768}, 0);
    const uint32_t out = vec({9, 9, 9});
    capture_stderr_begin();
    run(0x45E0AC, flat, vec({1, 2, 5}), vec({7, 3, 5}), out);  // parallel to the plane
    const std::string err = capture_stderr_end();
    EXPECT_EQ(at(out), INDEFINITE_POINT);
    for (const char* site : {"at 0x0045E1B2", "at 0x0045E20F", "at 0x0045E257"})
        EXPECT_NE(err.find(site), std::string::npos) << site;
}

TEST_F(GeometryTest, ClosestPointOnSegmentClampsTheTruncatedFoot) {
    // The foot is truncated first and then held between a and b. The points whose line foot was
    // (94, -17, 47) now give b, and the foot (0, 0, 0) of the segment from (1, 1, 1) gives a.
    struct Case {
        Vec a, b, q, expected;
    } cases[] = {
        {{10, 0, 0}, {-10, 0, 0}, {3, 7, 0}, {2, 0, 0}},  // inv just below 1/400
        {{10, 0, 0}, {-10, 0, 0}, {30, 7, 0}, {10, 0, 0}},
        {{10, 0, 0}, {-10, 0, 0}, {-30, 7, 0}, {-10, 0, 0}},
        {{10, 0, 0}, {-10, 0, 0}, {10, 7, 0}, {9, 0, 0}},
        {{-10, 0, 0}, {-20, 0, 0}, {-10, 7, 0}, {-10, 0, 0}},  // the truncated foot -9 is beyond A
        {{-50, 20, 3}, {70, -11, 40}, {100, -37, 12}, {70, -11, 40}},
        {{1, 1, 1}, {4, 5, 6}, {0, 0, 0}, {1, 1, 1}},
        {{0, 0, 0}, {4, 0, 0}, {5, 5, 5}, {4, 0, 0}},
        // The squared length 7802^2 + 1 = 60871205 rounds to the f32 60871204:
        // with the unrounded length the foot would truncate to 3050.
        {{3902, 0, 0}, {-3900, 1, 0}, {3051, 1, 0}, {3051, 0, 0}},
    };
    for (const Case& k : cases) {
        const uint32_t out = vec({9, 9, 9}), a = vec(k.a), b = vec(k.b), q = vec(k.q);
        const GuestCall in{.eax = q, .edx = a, .ebx = b, .ecx = out, .esi = 1, .edi = 2, .ebp = 3};
        const GuestCall r = call_lifted(0x45E260, in);
        EXPECT_EQ(at(out), k.expected) << k.q[0];
        // When an end replaces the foot, eax returns the address of out. For a foot inside the
        // segment eax is not pinned, and the register check below lets it change.
        if (k.expected == k.a || k.expected == k.b) {
            EXPECT_EQ(r.eax, out);
        }
        expect_registers_kept(in, r, CHANGES_EAX | CHANGES_EBX | CHANGES_EDX);
        EXPECT_EQ(r.esp, r.call_esp);
        EXPECT_EQ(guest().fpu_depth, 0);
    }
}

TEST_F(GeometryTest, ClosestPointOnADegenerateSegmentIsIndefinite) {
    // The two ends are separate vectors with equal coordinates, so the zero length comes from the
    // values. Clamping does not rescue this case: the result is not (3, 3, 3), and a caller has to
    // expect the indefinite point.
    const uint32_t out = vec({9, 9, 9}), a = vec({3, 3, 3});
    capture_stderr_begin();
    run(0x45E260, vec({1, 2, 3}), a, vec({3, 3, 3}), out);
    const std::string err = capture_stderr_end();
    EXPECT_EQ(at(out), INDEFINITE_POINT);  // t = 0 at both ends: no replacement
    for (const char* site : {"at 0x0045E31F", "at 0x0045E364", "at 0x0045E3A2"})
        EXPECT_NE(err.find(site), std::string::npos) << site;
}
