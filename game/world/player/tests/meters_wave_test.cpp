// The meter bars of an object and the row wave.
#include "game/world/player/tests/frame_fixture.h"

#include <cmath>

#include "game/crt/x87.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/platform/platform.h"
#include "game/render/render.h"
#include "game/world/location/surface_level.h"

namespace {

template <Name N>
void fake_bar() {
    // The length is read just above the return address, since it is passed on the stack.
    calls.push_back(std::string(N.s) + " " + std::to_string(read_i32(guest().esp + 4)));
    stand_in_return();  // the caller removes the length
}
// The host's sine replaces the guest's, so both sides of a comparison use the same function and
// exact equality is fair. The argument is a double on the stack, which the callee pops, and the
// result goes back on the x87 stack.
void fake_sin() {
    const double x = read_f64(guest().esp + 4);
    fpu_load(std::sin(x));
    stand_in_return(8);
}

class Meters : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        surface_level.set(0);
        screen_width.set(640);
        stub(draw_meter_bar_a, fake_bar<"a">);
        stub(draw_meter_bar_b, fake_bar<"b">);
        stub(draw_meter_bar_c, fake_bar<"c">);
    }
    // Plants the three values and the mode in one object and runs the bar routine on it. The log
    // is cleared first, so it holds the bars of this call alone.
    void meters(float energy, float health, float gauge, uint32_t mode = 2) {
        const uint32_t o = object_at(3);
        write_f32(o + GOBJ_ENERGY, energy), write_f32(o + GOBJ_HEALTH, health), write_f32(o + GOBJ_GAUGE, gauge);
        write_u32(o + GOBJ_MOTION_MODE, mode);
        calls.clear();
        const GuestCall c{.eax = o, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x423BE1, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
    }
    using Log = std::vector<std::string>;
};

TEST_F(Meters, BarsPassAboveTwoInTheirOrder) {
    // Health of 2.9 passes the limit and is cut to 2. The gauge of 50.0 draws nothing because
    // surface_level is 0 here.
    meters(2.0f, 2.9f, 50.0f);
    EXPECT_EQ(calls, Log{"a 2"});  // energy of exactly 2.0 draws none
    meters(-5.0f, 100.7f, 50.0f);
    EXPECT_EQ(calls, Log{"a 100"});
    surface_level.set(-30);
    meters(77.9f, 33.3f, 44.4f);
    EXPECT_EQ(calls, (Log{"b 77", "a 33", "c 44"}));
    // Mode 1 takes the gauge bar away although surface_level is still -30; the same values with
    // mode 2 drew it.
    meters(77.9f, 33.3f, 44.4f, 1);
    EXPECT_EQ(calls, (Log{"b 77", "a 33"}));
    meters(77.9f, 1.0f, 2.0f);
    EXPECT_EQ(calls, Log{"b 77"});
}

TEST_F(Meters, LengthIsHeldToTheScreen) {
    surface_level.set(1);
    // The limit is the screen width less 20: 640 gives 620 and 320 gives 300. The huge gauge must
    // also end at 620, so its 0x80000000 may not be taken for a negative length.
    meters(620.0f, 621.0f, 1.0e12f);  // the last truncates to 0x80000000
    EXPECT_EQ(calls, (Log{"b 620", "a 620", "c 620"}));
    screen_width.set(320);
    meters(300.5f, 299.9f, 2.5f);
    EXPECT_EQ(calls, (Log{"b 300", "a 299", "c 2"}));
}

class Wave : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        stub(crt_sin, fake_sin);
        stub(select_end_of_frame, record<"select", true>);
        stub(lock_draw_target, record<"lock">);
        stub(unlock_draw_target, record<"unlock">);
        stub(render_frame, record<"render", true>);
        // Start derives amplitude i as sin(i * angle / divisor) * scale, cut toward zero. For i =
        // 1, table A gets sin(3.1 / 7) * 13.3 = 5.7, stored as 5, and table B gets -4.9, stored as
        // -4.
        wave_angle_a.set(3.1), wave_divisor_a.set(7.0), wave_scale_a.set(13.3);
        wave_angle_b.set(-1.7), wave_divisor_b.set(3.0), wave_scale_b.set(9.1);
        wave_row_angle.set(2.3);
    }
    void start() {
        const GuestCall c{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x423CA7, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        // A value left on the x87 stack would add up over calls until its eight registers
        // overflow.
        EXPECT_TRUE(r.fpu.empty());
    }
    void step() {
        const GuestCall c{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x423DC8, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_TRUE(r.fpu.empty());
    }
    static int16_t row_step(uint32_t r) { return static_cast<int16_t>(read_u16(ROW_WARP_TABLE + 2 * r)); }
};

TEST_F(Wave, StartFillsTheTablesAndInstallsTheSteppedRenderer) {
    // Nonzero phases show that start itself resets them.
    wave_phase_a.set(9), wave_phase_b.set(4);
    start();
    for (uint32_t i = 0; i < 20; ++i) {
        EXPECT_EQ(read_i32(WAVE_AMPLITUDE_A + 4 * i), static_cast<int32_t>(std::sin((i * 3.1) / 7.0) * 13.3)) << i;
        EXPECT_EQ(read_i32(WAVE_PERIOD_A + 4 * i), 100);
    }
    for (uint32_t i = 0; i < 15; ++i) {
        EXPECT_EQ(read_i32(WAVE_AMPLITUDE_B + 4 * i), static_cast<int32_t>(std::sin((i * -1.7) / 3.0) * 9.1)) << i;
        EXPECT_EQ(read_i32(WAVE_PERIOD_B + 4 * i), 250);
    }
    EXPECT_EQ(wave_phase_a.get(), 0);
    EXPECT_EQ(wave_phase_b.get(), 0);
    EXPECT_EQ(calls, std::vector<std::string>{"select 1"});
}

// The row steps by the description, for amplitudes aa and ab.
int expect_row_steps(double aa, double ab) {
    // Each row adds the change of the wave since the row above to acc, stores the whole part and
    // keeps the fraction. With a rise of 0.6 per row, acc goes 0.6, 1.2, 0.8, 1.4 and the entries
    // are 0, 1, 0, 1.
    float prev = 0.0f, acc = 0.0f;
    int changed = 0;
    for (uint32_t r = 0; r < 600; ++r) {
        // The casts to float stand for values rounded to f32 between steps computed in double;
        // dropping one can tip a row. 100 and 250 are the periods that start stores.
        const float wa = static_cast<float>(std::sin((r * 2.3) / 100.0) * aa);
        const float wb = static_cast<float>(std::sin((r * 2.3) / 250.0) * ab);
        const float w = static_cast<float>(static_cast<double>(wa) + wb);
        acc = static_cast<float>((static_cast<double>(w) - prev) + acc);
        const int32_t t = static_cast<int32_t>(acc);
        const int16_t entry = r == 0 ? 0 : static_cast<int16_t>(t);
        if (static_cast<int16_t>(t) != 0) acc = static_cast<float>(static_cast<double>(acc) - t);
        prev = w;
        const int16_t got = static_cast<int16_t>(read_u16(ROW_WARP_TABLE + 2 * r));
        EXPECT_EQ(got, entry) << "row " << r;
        // One mismatch ends the comparison, so a drifting fraction does not report hundreds of
        // rows.
        if (got != entry) break;
        changed += entry != 0;
    }
    return changed;
}

TEST_F(Wave, FrameStepsCarryTheFractionFromRowToRow) {
    start();
    calls.clear();
    step();
    EXPECT_EQ(wave_phase_a.get(), 1);
    EXPECT_EQ(wave_phase_b.get(), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"lock", "render " + hex(current_draw_target.get()), "unlock"}));
    // Step advances the phases before it uses them, so the first call reads entry 1, at byte
    // offset 4. Requiring more than 10 nonzero rows keeps a flat table from passing.
    EXPECT_GT(expect_row_steps(read_i32(WAVE_AMPLITUDE_A + 4), read_i32(WAVE_AMPLITUDE_B + 4)), 10);
}

// Amplitude pairs whose sum wa + wb tips a row unless it is rounded to f32
// before the difference (-52 and -7 among them).
TEST_F(Wave, TheWaveSumIsRoundedToFloat) {
    start();
    const int32_t pairs[][2] = {{-52, -7}, {-60, 60}, {37, -11}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(testing::Message() << "amplitudes " << p[0] << ", " << p[1]);
        write_i32(WAVE_AMPLITUDE_A + 4, p[0]);
        write_i32(WAVE_AMPLITUDE_B + 4, p[1]);
        // Phases back at 0 make each step read entry 1, where this pair was just written.
        wave_phase_a.set(0), wave_phase_b.set(0);
        step();
        expect_row_steps(p[0], p[1]);
    }
}

TEST_F(Wave, PhasesWrapAfterTwentyAndFifteenCalls) {
    start();
    // The two phases wrap on their own, after 20 and 15 steps, so the pair repeats only after 60.
    for (int i = 0; i < 15; ++i) step();
    EXPECT_EQ(wave_phase_b.get(), 0);
    EXPECT_EQ(wave_phase_a.get(), 15);
    for (int i = 0; i < 5; ++i) step();
    EXPECT_EQ(wave_phase_a.get(), 0);
    EXPECT_EQ(wave_phase_b.get(), 5);
}

TEST_F(Wave, ZeroAmplitudesGiveNoSteps) {
    // A filler in each row proves that the zeros are written and not left over.
    for (uint32_t r = 0; r < 600; ++r) write_u16(ROW_WARP_TABLE + 2 * r, 0x1234);
    wave_scale_a.set(0.0), wave_scale_b.set(0.0);
    start();
    step();
    for (uint32_t r = 0; r < 600; ++r) ASSERT_EQ(row_step(r), 0) << r;
    // Large amplitudes: entry 0 is forced to 0 whatever the first row gives.
    for (uint32_t i = 0; i < 20; ++i) write_i32(WAVE_AMPLITUDE_A + 4 * i, 5000);
    for (uint32_t i = 0; i < 15; ++i) write_i32(WAVE_AMPLITUDE_B + 4 * i, 5000);
    // With amplitudes of 5000 the wave is already about 161 at row 1, so a zero there would be an
    // error.
    step();
    EXPECT_EQ(row_step(0), 0);
    EXPECT_NE(row_step(1), 0);
}

}  // namespace
