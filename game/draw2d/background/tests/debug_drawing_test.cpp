// The developer overlay's projection, marker, lines and outlines, and the
// surround tint of objects.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "game/app/app_globals.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/platform/platform.h"
#include "game/render/render.h"
#include "tests/guest_fixture.h"
#include "tests/stand_ins.h"

namespace {

// The screen takes 640 * 400 * 2 = 512,000 bytes (0x7D000), which leaves a gap before VIEW at
// 0x80000 for the words the marker test checks past its end.
inline constexpr uint32_t SCREEN = TEST_SCRATCH;  // 640 x 400 words
inline constexpr uint32_t VIEW = TEST_SCRATCH + 0x80000;
// Packed one after the other: nine matrix words (36 bytes), three translation words, the point's
// three words, then the two output words.
inline constexpr uint32_t M = VIEW, T = VIEW + 36, P = VIEW + 48, OUT_X = VIEW + 60, OUT_Y = VIEW + 64;
inline constexpr uint32_t POINTS = TEST_SCRATCH + 0x90000;
inline constexpr uint32_t OBJECT = TEST_SCRATCH + 0xA0000;
inline constexpr uint32_t PROJECT = TEST_SCRATCH + 0xB0000;
// Written into the outputs beforehand, so a test can tell a coordinate that was computed from one
// that was not stored.
inline constexpr uint32_t UNTOUCHED = 0xDEADBEEF;

int lock_calls = 0, unlock_calls = 0, plot_hook_calls = 0;
// Switches both camera getters between a fixed view and failure; SetUp turns it back on for each
// test.
bool camera_resolves = true;
std::array<int32_t, 9> camera_rotation{};
std::array<int32_t, 3> camera_translation{};

// The defaulted comparison lets a test compare whole vectors of lines, which checks their order
// and number along with their ends and colour.
struct Line {
    uint32_t x0, y0, x1, y1, colour;
    bool operator==(const Line&) const = default;
};
std::vector<Line> lines;

using Point = std::array<int32_t, 3>;
// Gets an entry for each call of the projection fake, visible or not, in call order.
std::vector<Point> projected;
std::set<Point> hidden_points;        // the projection fake's invisible points
// Numbers start at 0, because the fake looks up the size of projected before it adds the current
// point.
std::set<size_t> hidden_calls;        // or its invisible calls, by number

void write_vec(uint32_t va, const Point& p) {
    for (uint32_t i = 0; i < 3; ++i) write_i32(va + 4 * i, p[i]);
}
// Matrix entries are Q15 fixed point, so 0x8000 stands for 1.0 and view space equals world space.
void set_identity_camera() {
    camera_rotation = {0x8000, 0, 0, 0, 0x8000, 0, 0, 0, 0x8000};
    camera_translation = {0, 0, 0};
}

// The node getters of the root camera: a fixed view, or -1 and nothing
// written when the node does not resolve.
void fake_orientation() {
    GuestContext& g = guest();
    if (camera_resolves) {
        for (uint32_t i = 0; i < 9; ++i) write_i32(g.edx + 4 * i, camera_rotation[i]);
    }
    // Failure answers -1 and leaves the destination as it was, so a caller that ignored the answer
    // would work with whatever its frame held.
    g.eax = camera_resolves ? 0 : 0xFFFFFFFFu;
    stand_in_return();
}
void fake_position() {
    GuestContext& g = guest();
    if (camera_resolves) {
        for (uint32_t i = 0; i < 3; ++i) write_i32(g.edx + 4 * i, camera_translation[i]);
    }
    g.eax = camera_resolves ? 0 : 0xFFFFFFFFu;
    stand_in_return();
}

// A projection that puts a point at its own x and y.
void fake_projection() {
    GuestContext& g = guest();
    // The context's registers are all touched before any host call (the
    // sanitizer build's check of a re-derived thread-local misfires).
    const Point p{read_i32(g.ebx), read_i32(g.ebx + 4), read_i32(g.ebx + 8)};
    write_i32(g.ecx, p[0]);
    write_i32(read_u32(g.esp + 4), p[1]);
    // A point can be hidden by its coordinates, which suits outlines, or by its call number, which
    // suits cases where the order matters more. The coordinates are stored either way.
    g.eax = hidden_points.count(p) || hidden_calls.count(projected.size()) ? 0 : 1;
    // Overwrites the registers a caller must not count on after the call. Code that kept a pointer
    // in one of them would go wrong in the test.
    g.ebx = g.ecx = g.edx = 0x5A5A5A5A;  // not kept
    projected.push_back(p);
    // The callee removes its own stack argument, the pointer for y, so 4 bytes go with the return.
    stand_in_return(4);
}

void record_locked_line() {
    GuestContext& g = guest();
    // The two ends arrive in eax, edx, ebx and ecx and the colour on the stack. They are read
    // before the registers are overwritten.
    const Line l{g.eax, g.edx, g.ebx, g.ecx, read_u32(g.esp + 4)};
    g.eax = g.ebx = g.ecx = g.edx = 0x5A5A5A5A;
    lines.push_back(l);
    stand_in_return(4);
}

// Gives each test a fixed camera, counted locks and a view whose numbers are easy to follow by
// hand. Outlines adds fakes for projection and line drawing; SurroundTint adds the projection fake
// and a counted plot hook. The recording vectors are file-level, so SetUp has to empty them.
class DebugDrawing : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        commit(0x400000, 0x280000);
        commit(0x5D0000, 0x100000);
        scratch();
        lock_calls = unlock_calls = plot_hook_calls = 0;
        camera_resolves = true;
        set_identity_camera();
        lines.clear();
        projected.clear();
        hidden_points.clear();
        hidden_calls.clear();
        current_draw_target.set(SCREEN);
        // With these values a point lands at x * 100 / z + 320 and y * 100 / z + 200, so at depth
        // 100 the view coordinates are simply offset by the centre.
        view_focal_x.set(100.0f);
        view_focal_y.set(100.0f);
        view_centre_x.set(320);
        view_centre_y.set(200);
        // The path outline adds this object's position to its points; at the origin it adds
        // nothing unless a test moves it.
        write_f64(REFERENCE_OBJECT + GO_X, 0.0);
        write_f64(REFERENCE_OBJECT + GO_Y, 0.0);
        write_f64(REFERENCE_OBJECT + GO_Z, 0.0);
    }
    const StandIn lock_{lock_draw_target, [] { ++lock_calls; stand_in_return(); }};
    const StandIn unlock_{unlock_draw_target, [] { ++unlock_calls; stand_in_return(); }};
    const StandIn orientation_{node_get_world_orientation, fake_orientation};
    const StandIn position_{node_get_world_position, fake_position};
};

// --- projection, widening, marker, locked line -------------------------------------------

TEST_F(DebugDrawing, ProjectsOntoTheDesignScreenAndTestsItsOpenInterior) {
    struct Case {
        Point view;  // the point in view space (identity camera)
        uint32_t visible, x, y;
    };
    // At depth 100 with focal 100 the screen point is (x + 320, y + 200).
    const Case cases[] = {
        {{0, 0, 1}, 0, UNTOUCHED, UNTOUCHED},  // depth 1: nothing written
        {{0, 0, -50}, 0, UNTOUCHED, UNTOUCHED},
        {{2, 2, 2}, 1, 420, 300},  // depth 2: each coordinate times 50
        {{319, 199, 100}, 1, 639, 399},
        {{320, 10, 100}, 0, 640, 210},
        {{10, 200, 100}, 0, 330, 400},
        {{-325, 10, 100}, 0, static_cast<uint32_t>(-5), 210},
        {{10, -200, 100}, 0, 330, 0},
        {{-320, 0, 100}, 0, 0, 200},
    };
    // Visible means x from 1 to 639 and y from 1 to 399. Points on or beyond an edge answer 0 but
    // still have their coordinates stored, such as -5 for x = -325; a depth of 1 or less stores
    // nothing.
    for (const Case& k : cases) {
        write_vec(T, {0, 0, 0});
        // Indices 0, 4 and 8 are the diagonal, the ones divisible by 4.
        for (uint32_t i = 0; i < 9; ++i) write_i32(M + 4 * i, i % 4 == 0 ? 0x8000 : 0);
        write_vec(P, k.view);
        write_u32(OUT_X, UNTOUCHED), write_u32(OUT_Y, UNTOUCHED);
        const GuestCall c{.eax = T, .edx = M, .ebx = P, .ecx = OUT_X, .esi = 1, .edi = 2, .ebp = 3, .stack = {OUT_Y}};
        const GuestCall r = call_lifted(0x41BA2A, c);
        EXPECT_EQ(r.eax, k.visible) << k.view[0] << "," << k.view[1] << "," << k.view[2];
        EXPECT_EQ(read_u32(OUT_X), k.x);
        EXPECT_EQ(read_u32(OUT_Y), k.y);
        // The routine removes the stacked y pointer itself, so the stack ends 4 bytes above its
        // level at the call.
        EXPECT_EQ(r.esp, r.call_esp + 4);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX | CHANGES_EBX | CHANGES_ECX);
    }
}

TEST_F(DebugDrawing, ProjectionRotatesInQ15AndTranslatesBeforeDividing) {
    // A quarter turn: rows (0, 0, 1), (0, 1, 0), (-1, 0, 0).
    const int32_t m[9] = {0, 0, 0x8000, 0, 0x8000, 0, -0x8000, 0, 0};
    for (uint32_t i = 0; i < 9; ++i) write_i32(M + 4 * i, m[i]);
    write_vec(T, {3, 0, 200});
    write_vec(P, {100, 5, 7});  // rotated (7, 5, -100), in view (10, 5, 100)
    const GuestCall r = call_lifted(0x41BA2A, {.eax = T, .edx = M, .ebx = P, .ecx = OUT_X, .stack = {OUT_Y}});
    // The view point (10, 5, 100) gives 10 * 100 / 100 + 320 = 330 and 5 + 200 = 205. Dividing
    // before adding the translation would have used a depth of -100.
    EXPECT_EQ(r.eax, 1u);
    EXPECT_EQ(read_i32(OUT_X), 330);
    EXPECT_EQ(read_i32(OUT_Y), 205);
    // 0.7 and -0.7 both chop to column 0, which is outside.
    view_centre_x.set(0);
    write_vec(T, {0, 0, 0});
    // 70 * 100 / 10000 = 0.7. Rounding down would send -0.7 to -1, so getting 0 for both signs
    // shows chopping toward zero.
    for (int32_t x : {70, -70}) {
        for (uint32_t i = 0; i < 9; ++i) write_i32(M + 4 * i, i % 4 == 0 ? 0x8000 : 0);
        write_vec(P, {x, 0, 10000});
        EXPECT_EQ(call_lifted(0x41BA2A, {.eax = T, .edx = M, .ebx = P, .ecx = OUT_X, .stack = {OUT_Y}}).eax, 0u);
        EXPECT_EQ(read_i32(OUT_X), 0);
    }
}

// Five-bit channels are shifted left by 3 and the six-bit green by 2, with the new low bits left
// at zero: white becomes 0xF8FCF8, not 0xFFFFFF. For 0xABCD1234 the upper half is ignored, and
// 0x1234 holds red 2, green 17 and blue 20, giving 0x10, 0x44 and 0xA0.
TEST_F(DebugDrawing, WidensA565ColourInPlace) {
    const std::pair<uint32_t, uint32_t> cases[] = {{0xFFFF, 0x00F8FCF8}, {0xF800, 0x00F80000}, {0x07E0, 0x0000FC00},
                                                   {0x001F, 0x000000F8}, {0x8410, 0x00808080}, {0xABCD1234, 0x001044A0}};
    for (const auto& [in, out] : cases) {
        write_u32(P, in);
        const GuestCall c{.eax = P, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x41C039, c);
        EXPECT_EQ(read_u32(P), out) << std::hex << in;
        // eax still holds the address of the colour, so the caller can go on using it.
        EXPECT_EQ(r.eax, P);
        expect_registers_kept(c, r, CHANGES_EAX);
    }
}

TEST_F(DebugDrawing, MarkerPlotsOneWhitePixelOnTheFixed640Rows) {
    struct Case {
        int32_t x, y;
        int64_t offset;  // -1: nothing written
    };
    // The offset is 2 * (640 * y + x), so (639, 399) gives 511,998, the last word of the screen. x
    // = 640 has to be refused, although its offset would be a legal one: the first pixel of the
    // next row. Unlike the projection's range, (0, 0) counts as inside.
    const Case cases[] = {{639, 399, 511998}, {0, 0, 0}, {5, 2, 2 * (2 * 640 + 5)}, {640, 0, -1}, {-1, 5, -1}, {5, -1, -1}};
    for (const Case& k : cases) {
        // Fills 64 words past the screen as well, and the scan below covers them, so a write
        // beyond the last row is noticed.
        for (uint32_t i = 0; i < 640 * 400 + 64; ++i) write_u16(SCREEN + 2 * i, 0x1111);
        marker_x.set(static_cast<uint32_t>(k.x));
        marker_y.set(static_cast<uint32_t>(k.y));
        lock_calls = unlock_calls = 0;
        const GuestCall c{.edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x41B987, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        // The target is locked and unlocked even when the marker lies outside and nothing is
        // plotted.
        EXPECT_EQ(lock_calls, 1);
        EXPECT_EQ(unlock_calls, 1);
        uint32_t written = 0;
        for (uint32_t i = 0; i < 640 * 400 + 64; ++i) {
            if (read_u16(SCREEN + 2 * i) != 0x1111) {
                ++written;
                EXPECT_EQ(int64_t{2} * i, k.offset);
                EXPECT_EQ(read_u16(SCREEN + 2 * i), 0xFFFF);
            }
        }
        EXPECT_EQ(written, k.offset < 0 ? 0u : 1u) << k.x << "," << k.y;
    }
}

struct LineCall {
    uint32_t target, x0, y0, x1, y1, colour, return_va;
};
std::vector<LineCall> line_calls;

// The draw target takes over eax, so each coordinate moves one register along and the last one
// goes to the stack with the colour. Of the colour 0xABCD1234 just the low byte 0x34 is passed on.
TEST_F(DebugDrawing, LockedLinePassesOnlyTheColourByteBetweenLockAndUnlock) {
    line_calls.clear();
    const StandIn spy(draw_line, [] {
        GuestContext& g = guest();
        line_calls.push_back({g.eax, g.edx, g.ebx, g.ecx, read_u32(g.esp + 4), read_u32(g.esp + 8), read_u32(g.esp)});
        // Checked inside the spy because the order matters here: the lock must already be held and
        // not yet released while the line is drawn. Counts taken after the call could not show
        // that.
        EXPECT_EQ(lock_calls, 1);
        EXPECT_EQ(unlock_calls, 0);
        // draw_line removes two stacked arguments, the last y and the colour; the routine under
        // test removes just its own one, as the check on esp below expects.
        stand_in_return(8);
    });
    const GuestCall c{.eax = 10, .edx = 20, .ebx = 30, .ecx = 40, .esi = 5, .edi = 6, .ebp = 7, .stack = {0xABCD1234}};
    const GuestCall r = call_lifted(0x41B9D5, c);
    ASSERT_EQ(line_calls.size(), 1u);
    EXPECT_EQ(line_calls[0].target, SCREEN);
    EXPECT_EQ(line_calls[0].x0, 10u);
    EXPECT_EQ(line_calls[0].y0, 20u);
    EXPECT_EQ(line_calls[0].x1, 30u);
    EXPECT_EQ(line_calls[0].y1, 40u);
    EXPECT_EQ(line_calls[0].colour, 0x34u);
    EXPECT_EQ(unlock_calls, 1);
    EXPECT_EQ(r.esp, r.call_esp + 4);
    expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX | CHANGES_EBX | CHANGES_ECX);
}

// --- box and path outlines ---------------------------------------------------------------

enum Corner { A, B, C, D, E, F, G, H };
// The six values all differ, so a coordinate taken from the wrong axis or the wrong end gives a
// different point.
const Point MIN{10, 20, 30}, MAX{100, 200, 300};
// A to D go round the face with the smaller z: A is the minimum, B has the larger x, C the larger
// x and y, D the larger y. E to H repeat this at the larger z, so G is the maximum.
Point corner(int c) {
    const bool x = c == B || c == C || c == F || c == G, y = c == C || c == D || c == G || c == H, z = c >= E;
    return {x ? MAX[0] : MIN[0], y ? MAX[1] : MIN[1], z ? MAX[2] : MIN[2]};
}
// Three edges each from A, C, F and H. No two of these corners share an edge, so the groups do not
// overlap and give 4 * 3 = 12. The order is part of what the test compares.
const std::pair<int, int> BOX_EDGES[12] = {{A, B}, {A, D}, {A, E}, {C, B}, {C, D}, {C, G},
                                           {F, E}, {F, G}, {F, B}, {H, E}, {H, G}, {H, D}};
Line line_of(int from, int to) {
    // The fake projection passes x and y through, so the expected line can be written without any
    // view calculation. The z of a corner does not show; A and E land on the same spot.
    const Point a = corner(from), b = corner(to);
    return {static_cast<uint32_t>(a[0]), static_cast<uint32_t>(a[1]), static_cast<uint32_t>(b[0]),
            static_cast<uint32_t>(b[1]), 0xFF};
}

// Tests the outlines apart from the projection and the line routine: one fake decides which points
// are visible, the other records what would be drawn.
class Outlines : public DebugDrawing {
  protected:
    const StandIn project_{project_point_640x400, fake_projection};
    const StandIn line_{draw_locked_line, record_locked_line};
    GuestCall box() {
        write_vec(P, MIN);
        // The maximum sits at P + 12, which is where OUT_X and OUT_Y also lie. Box tests do not
        // use those two, so the areas do not conflict.
        write_vec(P + 12, MAX);
        const GuestCall c{.eax = P, .edx = P + 12, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x41BACB, c);
        // ebx and ecx must come back intact although both fakes overwrite them, so the outline has
        // to save them itself.
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
        EXPECT_EQ(r.esp, r.call_esp);
        return r;
    }
};

TEST_F(Outlines, BoxDrawsItsTwelveEdgesInOrderLessThoseOfAHiddenCorner) {
    box();
    std::vector<Line> all;
    for (const auto& [a, b] : BOX_EDGES) all.push_back(line_of(a, b));
    EXPECT_EQ(lines, all);
    ASSERT_EQ(projected.size(), 8u);
    // Each corner is projected once, from A to H, and its result reused for its three edges;
    // projecting per edge would take 24 calls.
    for (int c = A; c <= H; ++c) EXPECT_EQ(projected[c], corner(c));

    for (int hidden = A; hidden <= H; ++hidden) {
        lines.clear(), projected.clear();
        hidden_points = {corner(hidden)};
        box();
        std::vector<Line> expected;
        for (const auto& [a, b] : BOX_EDGES) {
            if (a != hidden && b != hidden) expected.push_back(line_of(a, b));
        }
        EXPECT_EQ(lines, expected) << "hidden corner " << hidden;
        // A corner belongs to three edges, so hiding any one of the eight leaves 12 - 3 = 9 lines.
        EXPECT_EQ(lines.size(), 9u);
    }
}

TEST_F(Outlines, BoxOfOnePointThroughTheRealProjectionDrawsTwelveDots) {
    // Replaces the fixture's projection fake with the real routine, so the box runs through the
    // identity camera: 5 + 320 = 325 and -10 + 200 = 190.
    const StandIn real(project_point_640x400, sub_0041BA2A);
    write_vec(P, {5, -10, 100});
    write_vec(P + 12, {5, -10, 100});
    call_lifted(0x41BACB, {.eax = P, .edx = P + 12});
    ASSERT_EQ(lines.size(), 12u);
    // A box without size is not treated as a special case: its edges are still drawn, each
    // starting and ending on the same pixel.
    for (const Line& l : lines) EXPECT_EQ(l, (Line{325, 190, 325, 190, 0xFF}));
}

// Both the box and the path have to check the camera getters' answers before projecting, since
// nothing is written to the view when they fail.
TEST_F(Outlines, NothingIsProjectedOrDrawnWhenTheCameraDoesNotResolve) {
    camera_resolves = false;
    box();
    write_vec(POINTS, {1, 2, 3});
    const GuestCall c{.eax = POINTS, .edx = 3, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
    expect_registers_kept(c, call_lifted(0x41BED6, c), CHANGES_EAX | CHANGES_EDX);
    EXPECT_TRUE(projected.empty());
    EXPECT_TRUE(lines.empty());
}

TEST_F(Outlines, PathIsOffsetByTheChoppedReferenceAndBrokenAtHiddenPoints) {
    write_f64(REFERENCE_OBJECT + GO_X, -2.7);
    write_f64(REFERENCE_OBJECT + GO_Y, 0.5);
    write_f64(REFERENCE_OBJECT + GO_Z, 3.9);
    const Point pts[4] = {{100, 100, 50}, {200, 110, 50}, {300, 120, 50}, {400, 130, 50}};
    for (uint32_t i = 0; i < 4; ++i) write_vec(POINTS + 12 * i, pts[i]);
    hidden_points = {{298, 120, 53}};  // point 2 with the offset (-2, 0, 3)
    // edx is the index of the last point and not the count, so 3 means four points.
    const GuestCall c{.eax = POINTS, .edx = 3, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
    const GuestCall r = call_lifted(0x41BED6, c);
    expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
    ASSERT_EQ(projected.size(), 4u);
    // The reference position is chopped before it is added: -2.7 gives -2, 0.5 gives 0 and 3.9
    // gives 3.
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(projected[i], (Point{pts[i][0] - 2, pts[i][1], pts[i][2] + 3}));
    // Point 2 is hidden, which removes the segments 1 to 2 and 2 to 3. No line bridges the gap
    // from 1 to 3, and the point after the gap is still projected.
    EXPECT_EQ(lines, (std::vector<Line>{{98, 100, 198, 110, 0xFF}}));

    for (uint32_t last : {0u, 0xFFFFFFFFu}) {  // one point, or none: point 0 is still projected
        lines.clear(), projected.clear();
        call_lifted(0x41BED6, {.eax = POINTS, .edx = last});
        EXPECT_EQ(projected.size(), 1u);
        EXPECT_TRUE(lines.empty());
    }
}

TEST_F(DebugDrawing, PointAheadIsEightUnitsAlongTheViewingAxis) {
    // Static so that the lambda can reach it without a capture, and the test can change the matrix
    // between two calls.
    static std::array<int32_t, 9> local;
    const StandIn o(node_get_orientation, [] {
        for (uint32_t i = 0; i < 9; ++i) write_i32(guest().edx + 4 * i, local[i]);
        guest().eax = 0;
        stand_in_return();
    });
    const StandIn p(node_get_position, [] {
        write_vec(guest().edx, {5, -7, 100});
        guest().eax = 0;
        stand_in_return();
    });
    normalize_exponent.set(2.0);  // the image's power: squares
    local = {0x8000, 0, 0, 0, 0x8000, 0, 0, 0, 0x8000};
    const GuestCall c{.edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
    const GuestCall r = call_lifted(0x41BE45, c);
    // The node's z of 100 plus the third column's z of 0x8000 >> 12 = 8. The x of 5 and y of -7
    // play no part in the answer.
    EXPECT_EQ(r.eax, 108u);
    expect_registers_kept(c, r, CHANGES_EAX);
    // Third column (0, 0.5, -0.5), normalised to about (0, 23170, -23170):
    // z steps back by -23170 >> 12 = -6 (the shift rounds down).
    local = {0, 0, 0, 0, 0, 0x4000, 0, 0, -0x4000};
    EXPECT_EQ(call_lifted(0x41BE45, c).eax, 94u);
}

// --- surround tint ---------------------------------------------------------------------------

class SurroundTint : public DebugDrawing {
  protected:
    void SetUp() override {
        DebugDrawing::SetUp();
        current_project.set(PROJECT);
        write_u32(PROJECT + PROJECT_TINT_SWITCH_A, 0);
        write_u32(PROJECT + PROJECT_TINT_SWITCH_B, 0);
        fade_level.set(0.0f);
        editor_active.set(0);
        // The selector's upper half travels through eax, and the read hook, left unreplaced here,
        // hands eax back as the sample. Its low word 0xFFFF widens to 0xF8FCF8.
        draw_target_selector.set(0xFFFF0000);  // every sample 0xFFFF
        colour_offset_red.set(0x10), colour_offset_green.set(0x200), colour_offset_blue.set(0);
        // Fractions on both sides of zero show the chopping: the centre has to come out as (10,
        // -3, 20).
        write_f64(OBJECT + GO_X, 10.9), write_f64(OBJECT + GO_Y, -3.5), write_f64(OBJECT + GO_Z, 20.2);
        write_u32(OBJECT + GO_SIZE, 5);
        write_u32(OBJECT + GO_SURROUND, 0x102030);
        // One positive, one negative and one zero tint, so that halving is tested for both signs.
        set_tints(64, -64, 0);
    }
    void set_tints(int32_t r, int32_t g, int32_t b) {
        write_i32(OBJECT + GO_TINT_RED, r), write_i32(OBJECT + GO_TINT_GREEN, g), write_i32(OBJECT + GO_TINT_BLUE, b);
    }
    std::array<int32_t, 3> tints() {
        return {read_i32(OBJECT + GO_TINT_RED), read_i32(OBJECT + GO_TINT_GREEN), read_i32(OBJECT + GO_TINT_BLUE)};
    }
    void run() {
        const GuestCall c{.eax = OBJECT, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x41C0A6, c);
        // No register may change at all; eax comes back as the object it was called with.
        expect_registers_kept(c, r, 0);
        EXPECT_EQ(r.esp, r.call_esp);
    }
    const StandIn project_{project_point_640x400, fake_projection};
    const StandIn plot_{empty_draw_hook_b, [] { ++plot_hook_calls; stand_in_return(); }};
};

TEST_F(SurroundTint, FourSamplesAverageAndTheFadeHalvesTheStep) {
    fade_level.set(0.5f);
    editor_active.set(1);
    run();
    // The centre and four side points: size 5 along x and z, half (2) along y.
    EXPECT_EQ(projected, (std::vector<Point>{{10, -3, 20}, {5, -1, 20}, {15, -1, 20}, {10, -1, 25}, {10, -1, 15}}));
    // Four equal samples average to themselves. The averaging drops each channel's low bit, which
    // is already clear in 0xF8 and 0xFC, so nothing is lost.
    EXPECT_EQ(read_u32(OBJECT + GO_SURROUND), 0xF8FCF8u);
    // Shift 1: red (0xF8 - 0x10) >> 1 = 116, green (0xFC - 0x200) >> 1 = -130, blue 0xF8 >> 1 = 124.
    EXPECT_EQ(tints(), (std::array<int32_t, 3>{(116 + 64) >> 1, (-130 - 64) >> 1, 124 >> 1}));
    // The white colour belongs to the last side point alone; the marker position is also that
    // point's, (10, -1), because each visible point overwrites the one before.
    EXPECT_EQ(marker_colour.get(), 0xFFFFu);
    EXPECT_EQ(marker_x.get(), 10u);
    EXPECT_EQ(marker_y.get(), static_cast<uint32_t>(-1));
    EXPECT_EQ(lock_calls, 5);
    EXPECT_EQ(unlock_calls, 5);
    // The plot hook runs once per visible point, the centre included, because the editor is
    // active.
    EXPECT_EQ(plot_hook_calls, 5);
}

// Only a level of 0.0 or below keeps the shift of 8; a NaN level halves the
// step as a fade does.
TEST_F(SurroundTint, ANaNFadeLevelGivesShiftOne) {
    const struct {
        float fade;
        int shift;
    } cases[] = {{std::numeric_limits<float>::quiet_NaN(), 1}, {0.3f, 1}, {std::numeric_limits<float>::denorm_min(), 1}, {0.0f, 8}, {-0.0f, 8},
                 {-0.7f, 8}};
    for (const auto& k : cases) {
        fade_level.set(k.fade);
        // Each run moves the tints, so they are set back to give the cases the same starting
        // values.
        set_tints(64, -64, 0);
        run();
        // For shift 8: red is 232 >> 8 = 0, then 64 >> 1 = 32; green is -260 >> 8 = -2, then -66
        // >> 1 = -33. Negative values round down, not toward zero.
        const int32_t red = (0xF8 - 0x10) >> k.shift, green = (0xFC - 0x200) >> k.shift, blue = 0xF8 >> k.shift;
        EXPECT_EQ(tints(), (std::array<int32_t, 3>{(red + 64) >> 1, (green - 64) >> 1, blue >> 1})) << k.fade;
    }
}

TEST_F(SurroundTint, AMissingSampleKeepsTheStoredColourAndTheLastVisiblePointMarks) {
    // Call 0 is the centre, so the numbers 2 and 4 match the side points of the same number. Their
    // samples stay 0, and a single zero sample is enough to reject the average.
    hidden_calls = {2, 4};  // side 2 and side 4
    write_u32(PROJECT + PROJECT_TINT_SWITCH_B, 1);  // targets from colour 0 with shift 2
    run();
    // The switch replaces the colour by 0 just for the tint step; the stored colour is written
    // before that and stays as it was.
    EXPECT_EQ(read_u32(OBJECT + GO_SURROUND), 0x102030u);
    const int32_t red = (0 - 0x10) >> 2, green = (0 - 0x200) >> 2;
    // Red is -16 >> 2 = -4, giving (-4 + 64) >> 1 = 30; green is -512 >> 2 = -128, giving -192 >>
    // 1 = -96.
    EXPECT_EQ(tints(), (std::array<int32_t, 3>{(red + 64) >> 1, (green - 64) >> 1, 0}));
    // Side 4 is hidden, so its white never gets set and the marker keeps what side 3 left.
    EXPECT_EQ(marker_colour.get(), 0x1542u);
    EXPECT_EQ(marker_x.get(), 10u);  // side 3
    EXPECT_EQ(plot_hook_calls, 0);
}

TEST_F(SurroundTint, TintsSettleBelowAStepOfMinusOne) {
    // No sample (selector 0), shift 8: red 0x10 >> 8 = 0, green
    // (0x20 - 0x40) >> 8 = -1, blue 0x30 >> 8 = 0.
    draw_target_selector.set(0x0000FFFF);
    colour_offset_red.set(0), colour_offset_green.set(0x40), colour_offset_blue.set(0);
    std::vector<std::array<int32_t, 3>> seen;
    for (int i = 0; i < 8; ++i) {
        run();
        seen.push_back(tints());
    }
    EXPECT_EQ(read_u32(OBJECT + GO_SURROUND), 0x102030u);
    // Red reaches 0, since 1 >> 1 is 0. Green stops at -2 and not at its step of -1: (-1 - 2) >> 1
    // is -3 >> 1, which rounds down to -2 again.
    const int32_t red[8] = {32, 16, 8, 4, 2, 1, 0, 0}, green[8] = {-33, -17, -9, -5, -3, -2, -2, -2};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(seen[i], (std::array<int32_t, 3>{red[i], green[i], 0})) << i;
}

TEST_F(SurroundTint, AnUnresolvedCameraSamplesNothing) {
    camera_resolves = false;
    // A value the routine does not set itself, so finding it again shows that no point was marked.
    marker_colour.set(7);
    run();
    EXPECT_TRUE(projected.empty());
    EXPECT_EQ(lock_calls, 0);
    EXPECT_EQ(marker_colour.get(), 7u);
    EXPECT_EQ(read_u32(OBJECT + GO_SURROUND), 0x102030u);
    // The tints still move without a camera, toward the stored 0x102030 with shift 8: red 0 >> 8 =
    // 0 gives 32, and green (0x20 - 0x200) >> 8 = -2 gives -33.
    EXPECT_EQ(tints(), (std::array<int32_t, 3>{32, (-2 - 64) >> 1, 0}));
}

}  // namespace
