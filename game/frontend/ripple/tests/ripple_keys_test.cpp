// The ripple module's console keys and its drops.
#include <cmath>
#include <functional>

#include "game/crt/crt.h"
#include "game/frontend/ripple/tests/ripple_fixture.h"
#include "tests/differential.h"

namespace {

// Drives the ripple key handler and drop routine with scripted console, random, file and
// trigonometry calls, then compares the guest's cells and globals with worked results. A test sets
// the answers in these file-scope variables, which the captureless callbacks read, and then calls
// press or drop. RippleDrop builds on RippleKeys and adds the pen's constants. The last test
// compares the pen with a host formula over many inputs.
uint32_t waiting = 0;   // what kbhit answers
uint32_t key = 0;       // what getch answers
std::vector<uint32_t> rands;
size_t next_rand = 0;

class RippleKeys : public RippleTest {
  protected:
    void SetUp() override {
        RippleTest::SetUp();
        waiting = 1, key = 0, rands.clear(), next_rand = 0;
        // Changing waiting between presses is enough to switch between a key and no key.
        keep(crt_kbhit, [] { guest().eax = waiting, stand_in_return(); });
        keep(crt_getch, [] {
            ripple_log().push_back("getch");
            guest().eax = key;
            stand_in_return();
        });
        keep(crt_rand, [] {
            // The list is used in order and then 60 is answered for good. next_rand goes on
            // counting past the end, so it also tells how many calls were made.
            guest().eax = next_rand < rands.size() ? rands[next_rand] : 60;
            ++next_rand;
            stand_in_return();
        });
        // An odd height shows which way the pen's halving rounds.
        ripple_drop_height.set(41);
        ripple_drop_radius.set(1);
        ripple_damping.set(3);
    }
    void keep(LiftedFn callee, LiftedFn fn) { stand_ins_.push_back(std::make_unique<StandIn>(callee, fn)); }
    // The default mode 0x77 is an answer none of the tested keys computes, so getting it back
    // means the key acted and left the mode alone.
    uint32_t press(uint32_t k, uint32_t mode = 0x77) {
        key = k;
        return call(0x4398BE, {.eax = mode, .edx = 2, .ebx = 3, .ecx = 4}, KEEP_ALL_BUT_EAX).eax;
    }
    // Cells of the current buffer that are not 0.
    std::vector<std::pair<int32_t, int32_t>> set_cells(uint32_t buffer = HEIGHTS_0) {
        std::vector<std::pair<int32_t, int32_t>> out;
        // Walks the cells in memory order, so the pairs come out sorted by column and then by row.
        // The expected lists must be written in that order.
        for (uint32_t i = 0; i < 64000; ++i)
            if (read_u32(buffer + 4 * i)) out.push_back({static_cast<int32_t>(i / 200), static_cast<int32_t>(i % 200)});
        return out;
    }
    std::vector<std::unique_ptr<StandIn>> stand_ins_;
};

TEST_F(RippleKeys, TheModeThatComesBack) {
    waiting = 0;
    // Esc is planted but not waiting; had it been read, the answer would be 0xFFFFFFFF.
    EXPECT_EQ(press(27, 0x1234), 0x1234u);  // no key: getch is not called
    EXPECT_TRUE(ripple_log().empty());
    waiting = 1;
    EXPECT_EQ(press(27), 0xFFFFFFFFu);
    // 13 - 48 = -35. Letter keys are case sensitive, so 'Z' (90) takes the default path and gives
    // 42 while 'z' changes the damping.
    EXPECT_EQ(press(13), static_cast<uint32_t>(-35));
    EXPECT_EQ(press('Z'), 42u);
    EXPECT_EQ(press('0'), 0u);
    EXPECT_EQ(press('a'), 0x77u);
    EXPECT_EQ(ripple_damping.get(), 2u);
    press('z'), press('z');
    EXPECT_EQ(ripple_damping.get(), 4u);
    press('q'), press('q'), press('q');
    // 41 - 3 x 20 = -19: the height is not held at zero, and neither is the radius below, which
    // goes from 1 to -1.
    EXPECT_EQ(static_cast<int32_t>(ripple_drop_height.get()), -19);
    press('s');
    EXPECT_EQ(ripple_drop_height.get(), 1u);
    press('w'), press('w');
    EXPECT_EQ(static_cast<int32_t>(ripple_drop_radius.get()), -1);
    press('x');
    EXPECT_EQ(ripple_drop_radius.get(), 0u);
    EXPECT_TRUE(set_cells().empty());
}

TEST_F(RippleKeys, SquaresDiscsAndRings) {
    // 1853 % 309 = 308 and 188 % 189 = 188 are the largest remainders. Adding 1 puts the corner at
    // (309, 189), so the 10 x 10 square ends at (318, 198), one cell short of the last column and
    // row.
    rands = {308 + 309 * 5, 188};  // remainders 308 and 188
    press('5');
    const auto square = set_cells();
    ASSERT_EQ(square.size(), 100u);
    EXPECT_EQ(square.front(), std::make_pair(309, 189));
    EXPECT_EQ(square.back(), std::make_pair(318, 198));
    for (uint32_t i = 0; i < 64000; ++i) write_u32(HEIGHTS_0 + 4 * i, 0);

    // Radius 1: a disc is one cell, a ring three; cx = 3 + 10, cy = 3 + 20.
    rands = {10, 20, 10, 20};
    next_rand = 0;
    press('6');
    EXPECT_EQ(set_cells(), (std::vector<std::pair<int32_t, int32_t>>{{13, 23}}));
    // The ring of radius 1 accepts squared distances 0 to 1 and so writes its centre too; the
    // disc's cell is cleared first so that the ring has to set it itself.
    set_cell(HEIGHTS_0, 13, 23, 0);
    press('7');
    EXPECT_EQ(set_cells(), (std::vector<std::pair<int32_t, int32_t>>{{12, 23}, {13, 22}, {13, 23}}));
    for (uint32_t i = 0; i < 64000; ++i) write_u32(HEIGHTS_0 + 4 * i, 0);

    // Radius 5: the ring's cells at distance 5, none at +5.
    ripple_drop_radius.set(5);
    rands = {0, 0};
    next_rand = 0;
    press('7');
    std::vector<std::pair<int32_t, int32_t>> want;
    // The ring takes squared distances 24 and 25. No two squares add up to 24, so only 0 + 25 and
    // 9 + 16 match. The offsets run from -5 to 4, which leaves out (5, 0) and (0, 5). The centre
    // is 5 + 2 + 0 = 7 on both axes.
    for (const auto& [dx, dy] : {std::pair{-5, 0}, {-4, -3}, {-4, 3}, {-3, -4}, {-3, 4}, {0, -5}, {3, -4}, {3, 4},
                                 {4, -3}, {4, 3}})
        want.push_back({7 + dx, 7 + dy});
    EXPECT_EQ(set_cells(), want);
    EXPECT_EQ(cell(HEIGHTS_0, 7 - 5, 7), 41);

    // Radius 0: two rand calls and nothing stored.
    for (uint32_t i = 0; i < 64000; ++i) write_u32(HEIGHTS_0 + 4 * i, 0);
    ripple_drop_radius.set(0);
    next_rand = 0;
    press('6');
    // Both positions are drawn before the loops, which are empty for radius 0.
    EXPECT_EQ(next_rand, 2u);
    EXPECT_TRUE(set_cells().empty());

    // Radius 47 leaves a zero remainder range (remainder 0), and a radius of
    // 150 would reach past the buffer: both stay inside it.
    ripple_drop_radius.set(47);
    // The ranges are 154 - 94 = 60 and 94 - 94 = 0, so the first 5 gives cx = 54 and the second is
    // replaced by 0, giving cy = 49.
    rands = {5, 5};
    next_rand = 0;
    press('6');
    EXPECT_EQ(cell(HEIGHTS_0, 49 + 5 % 60, 49), 41);  // cx = 49 + 5 % 60, cy = 49 + 0
    ripple_drop_radius.set(150);
    next_rand = 0;
    // The ranges are negative here, 154 - 300 and 94 - 300. This press relies on the register and
    // stack checks inside call.
    press('7');
}

TEST_F(RippleKeys, NoiseOnEvenCellsAndTheClear) {
    // Each cell of buffer 0 holds its own index, so a sum shows which neighbours went into it; the
    // 7s in buffer 1 show what the clear leaves there.
    for (uint32_t i = 0; i < 64000; ++i) write_u32(HEIGHTS_0 + 4 * i, i), write_u32(HEIGHTS_1 + 4 * i, 7);
    ripple_page.set(0);
    press('8');  // rand answers 60: + 10
    // One rand call for each even index, 64000 / 2. Cell 2 becomes 2 + 3 + 60 - 50 = 15, while
    // cell 3 is read but keeps its value.
    EXPECT_EQ(next_rand, 32000u);
    for (uint32_t i : {0u, 1u, 2u, 3u, 63998u, 63999u})
        EXPECT_EQ(read_u32(HEIGHTS_0 + 4 * i), i % 2 ? i : i + (i + 1) + 10) << i;
    // The clear sets 256000 / 8 = 32000 bytes in each buffer, which is cells 0 to 7999 or the
    // first 40 columns. Both buffers are cleared whichever page is current.
    press('c');
    EXPECT_EQ(read_u32(HEIGHTS_0 + 4 * 7999), 0u);
    EXPECT_EQ(read_u32(HEIGHTS_1 + 4 * 7999), 0u);
    EXPECT_EQ(read_u32(HEIGHTS_0 + 4 * 8001), 8001u);
    EXPECT_EQ(read_u32(HEIGHTS_1 + 4 * 8000), 7u);
}

uint32_t freads = 0;

TEST_F(RippleKeys, ThePictureBytesAreAdded) {
    keep(crt_fopen, [] {
        ripple_log().push_back("fopen " + guest_string(guest().eax) + " " + guest_string(guest().edx));
        // The name's first letter decides whether the open succeeds, so one callback serves both
        // presses.
        guest().eax = read_u8(0x4C541D) == 'B' ? 0x900 : 0;
        stand_in_return();
    });
    keep(crt_fseek, [] {
        ripple_log().push_back("fseek " + std::to_string(guest().edx) + " " + std::to_string(guest().ebx));
        stand_in_return();
    });
    keep(crt_fread, [] {
        const GuestContext& g = guest();
        EXPECT_EQ(g.edx, 1u);
        EXPECT_EQ(g.ebx, 1u);
        EXPECT_EQ(g.ecx, 0x900u);
        // Stores a single byte, the read number times 7 modulo 256. The handler adds a whole
        // 32-bit slot, which it zeroed beforehand, so the upper three bytes must stay 0.
        write_u8(g.eax, static_cast<uint8_t>(++freads * 7));
        guest().eax = 1;
        stand_in_return();
    });
    keep(crt_fclose, [] { ripple_log().push_back("fclose"), stand_in_return(); });
    // The mode text with its ending zero fills 0x4C541A to 0x4C541C, right up to the name.
    put_guest_string(0x4C541A, "rb");
    put_guest_string(0x4C541D, "NOFILE");
    freads = 0;
    press('4');  // no file: nothing read, nothing added
    EXPECT_EQ(ripple_log(), (std::vector<std::string>{"getch", "fopen NOFILE rb"}));
    EXPECT_TRUE(set_cells().empty());
    put_guest_string(0x4C541D, "BYTES");
    // A cell that is not empty shows that the byte is added to the old height and does not replace
    // it.
    set_cell(HEIGHTS_0, 0, 0, 1000);
    press('4');
    EXPECT_EQ(freads, 64000u);
    EXPECT_EQ(ripple_log().back(), "fclose");
    // The log still holds getch and fopen from the first press, so the second press starts at
    // entry 2.
    EXPECT_EQ(ripple_log()[3], "fopen BYTES rb");
    EXPECT_EQ(ripple_log()[4], "fseek 800 0");
    // The byte at 800 + y x 320 + x belongs to (x, y); each is read number n
    // = y x 320 + x + 1.
    EXPECT_EQ(cell(HEIGHTS_0, 0, 0), 1000 + 7);
    EXPECT_EQ(cell(HEIGHTS_0, 5, 0), static_cast<uint8_t>(6 * 7));
    // Read number 644 gives 4508, which is 156 modulo 256.
    EXPECT_EQ(cell(HEIGHTS_0, 3, 2), static_cast<uint8_t>((2 * 320 + 3 + 1) * 7));
}

// --- ripple_drop ----------------------------------------------------------------------

class RippleDrop : public RippleKeys {
  protected:
    void SetUp() override {
        RippleKeys::SetUp();
        // RIPPLE_K1 is used twice, as the factor of x and as the offset of y, so changing it moves
        // the pen on both axes.
        write_f64(RIPPLE_K1, 100.3), write_f64(RIPPLE_K2, 60.1), write_f64(RIPPLE_K3, 0.7);
        write_f64(RIPPLE_K4, 50.2), write_f64(RIPPLE_K5, 0.1);
        ripple_pen_phase.set(0.3);
        keep(crt_cos, [] {
            // The double lies above the return address, hence + 4. The callee removes its 8 bytes,
            // and the result goes back on the x87 stack.
            fpu_load(std::cos(read_f64(guest().esp + 4)));
            stand_in_return(8);
        });
        keep(crt_sin, [] {
            fpu_load(std::sin(read_f64(guest().esp + 4)));
            stand_in_return(8);
        });
    }
    void drop(uint32_t mode, uint32_t x = 0, uint32_t y = 0) {
        const GuestCall r = call(0x439DC7, {.eax = mode, .edx = x, .ebx = y, .ecx = 4}, CHANGES_EAX | CHANGES_EDX);
        // The pen loads the x87 stack twice, and each value must have been popped by the time it
        // returns.
        EXPECT_TRUE(r.fpu.empty());
    }
};

TEST_F(RippleDrop, TheSquareAndOtherModes) {
    for (uint32_t mode : {0u, 3u, 0xFFFFFFFFu}) drop(mode, 5, 7);
    EXPECT_TRUE(set_cells().empty());
    EXPECT_EQ(ripple_pen_phase.get(), 0.3);
    ripple_page.set(1);
    drop(2, 5, 7);
    EXPECT_TRUE(set_cells(HEIGHTS_0).empty());
    // (5, 7), (5, 8), (6, 7) and (6, 8) as byte offsets: 4 x (5 x 200 + 7) = 4028, and the next
    // column lies 800 bytes on.
    for (uint32_t offset : {4028u, 4032u, 4828u, 4832u}) EXPECT_EQ(read_u32(HEIGHTS_1 + offset), 41u) << offset;
    EXPECT_EQ(set_cells(HEIGHTS_1).size(), 4u);
    // Cells past the buffer are skipped.
    drop(2, 319, 199);
    // This is cell 63999; its three partners would be cells 64000, 64199 and 64200.
    EXPECT_EQ(cell(HEIGHTS_1, 319, 199), 41);
    EXPECT_EQ(set_cells(HEIGHTS_1).size(), 5u);  // the three cells past the last are skipped
}

TEST_F(RippleDrop, ThePenOnItsCurve) {
    // With these constants x = trunc(155.92) = 155 and y = trunc(147.27) = 147.
    const int32_t x = static_cast<int32_t>(std::trunc(100.3 * std::cos(0.3) + 60.1));
    const int32_t y = static_cast<int32_t>(std::trunc(50.2 * std::sin(0.7 * 0.3 + 1.0) + 100.3));
    // The sides are an arithmetic shift of the height, which rounds down: -41 gives -21 and -1
    // stays -1, where a division would give -20 and 0.
    for (const auto& [h, side] : {std::pair{41, 20}, {-41, -21}, {-1, -1}}) {
        for (uint32_t i = 0; i < 64000; ++i) write_u32(HEIGHTS_0 + 4 * i, 0);
        ripple_pen_phase.set(0.3);
        ripple_drop_height.set(static_cast<uint32_t>(h));
        drop(1, 0xBAD, 0xBAD);  // edx and ebx are not looked at
        EXPECT_EQ(cell(HEIGHTS_0, x, y), h);
        EXPECT_EQ(cell(HEIGHTS_0, x - 1, y), side);
        EXPECT_EQ(cell(HEIGHTS_0, x + 1, y), side);
        EXPECT_EQ(set_cells().size(), 3u);
        EXPECT_EQ(ripple_pen_phase.get(), 0.3 + 0.1);
    }
    // A phase that is not a number gives 0x80000000 for both: nothing lands.
    ripple_pen_phase.set(std::nan(""));
    for (uint32_t i = 0; i < 64000; ++i) write_u32(HEIGHTS_0 + 4 * i, 0);
    // As 32-bit arithmetic 0x80000000 x 200 wraps to 0, so the index is 0x80000000 and the side
    // cells are 200 away from it, all far beyond 64000.
    drop(1);
    EXPECT_TRUE(set_cells().empty());
}

// The pen's cell and phase against the formula, bit for bit.
struct PenIn {
    double phase, k1, k2, k3, k4, k5;
};

// The cell the pen marks (its index, or -1 off the grid) and the new phase;
// `wide` false keeps the phase in an f32 slot (the guest stores an f64).
ResultBits pen_reference(const PenIn& k, bool wide) {
    const int32_t x = chop_i32(k.k1 * std::cos(k.phase) + k.k2);
    const int32_t y = chop_i32(k.k4 * std::sin(k.phase * k.k3 + 1.0) + k.k1);
    // Unsigned arithmetic turns a negative index into a huge one, so the single comparison below
    // covers both ends of the grid.
    const uint32_t i = static_cast<uint32_t>(x) * 200u + static_cast<uint32_t>(y);
    const double phase = k.phase + k.k5;
    return ResultBits().i32(i < 64000 ? static_cast<int32_t>(i) : -1).f64(wide ? phase : narrow(phase));
}

TEST_F(RippleDrop, ThePenAgainstItsFormula) {
    const Differential<PenIn> d{
        .edges = {{0.3, 100.3, 60.1, 0.7, 50.2, 0.1}, {-0.0, 100.3, 60.1, 0.7, 50.2, 0.1},
                  {1e6, 100.3, 60.1, 0.7, 50.2, 0.1}},
        .random =
            [](Seeded& s) {
                // These ranges keep x between 0 and 300 and y between 30 and 160, so the random
                // pens land on the grid.
                return PenIn{s.f64_in(-20, 20), s.f64_in(90, 100), s.f64_in(100, 200), s.f64_in(0.1, 3),
                             s.f64_in(40, 60), s.f64_in(0.01, 0.2)};
            },
        .plant =
            [](const PenIn& k) {
                for (uint32_t i = 0; i < 64000; ++i) write_u32(HEIGHTS_0 + 4 * i, 0);
                ripple_page.set(0);
                // The side cells get 500, so a search for 1000 finds the pen's own cell alone.
                ripple_drop_height.set(1000);
                ripple_pen_phase.set(k.phase);
                write_f64(RIPPLE_K1, k.k1), write_f64(RIPPLE_K2, k.k2), write_f64(RIPPLE_K3, k.k3);
                write_f64(RIPPLE_K4, k.k4), write_f64(RIPPLE_K5, k.k5);
            },
        .lifted =
            [this](const PenIn&) {
                drop(1);
                int32_t marked = -1;
                for (uint32_t i = 0; i < 64000; ++i)
                    if (read_i32(HEIGHTS_0 + 4 * i) == 1000) marked = static_cast<int32_t>(i);
                return ResultBits().i32(marked).f64(ripple_pen_phase.get());
            },
        .reference = [](const PenIn& k) { return pen_reference(k, true); },
        .random_count = 300,
    };
    EXPECT_DIFFERENTIAL(d);
    // The same cases must disagree with a reference that rounds the phase to f32; this proves that
    // the comparison can notice such a loss of precision.
    EXPECT_NE(differing(d, std::function<ResultBits(const PenIn&)>(
                               [](const PenIn& k) { return pen_reference(k, false); })),
              0);
}

}  // namespace
