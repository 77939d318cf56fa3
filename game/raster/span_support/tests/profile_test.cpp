// The profile records, the bar row, the segments and the rate text.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/crt/crt.h"
#include "game/engine3d/engine3d.h"
#include "game/raster/span_support/span_support.h"
#include "game/render/render.h"
#include "runtime/cpu/time_stamp.h"
#include "tests/guest_fixture.h"
#include "tests/stand_ins.h"

namespace {

std::vector<uint64_t> counts;
size_t count_at = 0;
// Starts over when the list runs out. An empty list would divide by zero, so counts must be filled
// before a routine reads the counter; count_at also tells how many reads took place.
uint64_t next_count() { return counts[count_at++ % counts.size()]; }

uint32_t key_waits = 0;
uint32_t key_return = 0;
// Returns a key at once instead of blocking, and keeps the return address so a test can tell which
// call site waited.
void fake_getch() {
    ++key_waits;
    key_return = read_u32(guest().esp);
    guest().eax = 'k';
    stand_in_return();
}

uint32_t record(uint32_t i) { return RASTER_PROFILE_RECORDS + 16 * i; }
float total(uint32_t i) { return read_f32(record(i) + PROFILE_TOTAL_CYCLES); }
float run(uint32_t i) { return read_f32(record(i) + PROFILE_RUN_CYCLES); }
float starts(uint32_t i) { return read_f32(record(i) + PROFILE_START_COUNT); }
uint16_t running(uint32_t i) { return read_u16(record(i) + PROFILE_RUNNING); }
void put_record(uint32_t i, float total_cycles, float run_cycles, float start_count, uint16_t is_running,
                uint16_t colour) {
    write_f32(record(i) + PROFILE_TOTAL_CYCLES, total_cycles);
    write_f32(record(i) + PROFILE_RUN_CYCLES, run_cycles);
    write_f32(record(i) + PROFILE_START_COUNT, start_count);
    write_u16(record(i) + PROFILE_RUNNING, is_running);
    write_u16(record(i) + PROFILE_COLOUR, colour);
}
// A different non-zero colour per record. Record 6 gets 0x7777, the same as the pixel filler, so
// the drawing tests give that record no visible length.
uint16_t colour_of(uint32_t i) { return static_cast<uint16_t>(0x1111 * (i + 1)); }

class RasterProfile : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        scratch();
        commit(0x4C2000, 0x5000);
        commit(0x661000, 0x1000);
        commit(0x681000, 0x1000);
        saved_counter = time_stamp_source;
        time_stamp_source = &next_count;
        count_at = 0;
        key_waits = 0;
        for (uint32_t i = 0; i < 8; ++i) put_record(i, 0.0f, 0.0f, 0.0f, 0, colour_of(i));
    }
    void TearDown() override {
        time_stamp_source = saved_counter;
        GuestTest::TearDown();
    }
    TimeStampSource saved_counter = nullptr;
    const StandIn getch{crt_getch, fake_getch};
};

TEST_F(RasterProfile, StartOnARunningRecordWaitsForAKeyAndRestarts) {
    // The mark is already 1, which causes the key wait. The restart then replaces the run with the
    // new count and raises the start count from 5 to 6, leaving total and colour alone.
    put_record(2, 77.7f, 123.4f, 5.0f, 1, 0xABCD);
    counts = {5000003};
    const GuestCall c{.eax = 2, .edx = 0x11, .ebx = 0x22, .ecx = 0x33};
    const GuestCall r = call_lifted(0x49966C, c);
    EXPECT_EQ(key_waits, 1u);
    EXPECT_EQ(key_return, 0x499683u);
    EXPECT_EQ(run(2), 5000003.0f);
    EXPECT_EQ(starts(2), 6.0f);
    EXPECT_EQ(running(2), 1u);
    EXPECT_EQ(total(2), 77.7f);
    EXPECT_EQ(read_u16(record(2) + PROFILE_COLOUR), 0xABCD);
    // The answer is the record's byte offset, 2 x 16.
    EXPECT_EQ(r.eax, 32u);
    expect_registers_kept(c, r, CHANGES_EAX);
    EXPECT_TRUE(r.fpu.empty());
}

TEST_F(RasterProfile, StopOnAnIdleRecordAddsTheDifference) {
    // Stop does not look at the mark: on an idle record it still subtracts the old run value from
    // the count and adds the result to the total, without a key wait.
    put_record(5, 50.1f, 1000.3f, 2.0f, 0, 0x1234);
    counts = {123456789};
    const GuestCall c{.eax = 5, .edx = 0x11, .ebx = 0x22, .ecx = 0x33};
    const GuestCall r = call_lifted(0x4996B4, c);
    const double d = 123456789.0 - static_cast<double>(1000.3f);
    EXPECT_EQ(run(5), static_cast<float>(d));
    EXPECT_EQ(total(5), static_cast<float>(d + static_cast<double>(50.1f)));
    EXPECT_EQ(running(5), 0u);
    EXPECT_EQ(key_waits, 0u);
    expect_registers_kept(c, r, KEEP_ALL);
}

TEST_F(RasterProfile, ResetKeepsColoursAndNextStartsRecordOne) {
    for (uint32_t i = 0; i < 8; ++i) put_record(i, 3.3f, 4.4f, 5.5f, 1, colour_of(i));
    raster_profile_current.set(6);
    GuestCall r = call_lifted(0x499634, {.edx = 0x11, .ecx = 0x33});
    // 8 x 16, the offset just past the last record.
    EXPECT_EQ(r.eax, 128u);
    EXPECT_EQ(r.edx, 0x11u);
    EXPECT_EQ(r.ecx, 0x33u);
    EXPECT_EQ(raster_profile_current.get(), 0u);
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(read_u32(record(i) + PROFILE_TOTAL_CYCLES), 0u);
        EXPECT_EQ(read_u32(record(i) + PROFILE_RUN_CYCLES), 0u);
        EXPECT_EQ(read_u32(record(i) + PROFILE_START_COUNT), 0u);
        EXPECT_EQ(running(i), 0u);
        EXPECT_EQ(read_u16(record(i) + PROFILE_COLOUR), colour_of(i));
    }
    // Floats near 2^40 are 131072 apart, and 65537 is just over half of that, so both counts round
    // up to 2^40 + 131072 and their difference of 777 is lost.
    const uint64_t c0 = (uint64_t{1} << 40) + 65537, c1 = c0 + 777;
    counts = {c0, c1};
    // Stops the current record, 0, and then starts record 1, reading the counter once for each, in
    // that order.
    r = call_lifted(0x4996E4, {.edx = 0x55});
    EXPECT_EQ(total(0), static_cast<float>(c0));
    EXPECT_EQ(run(1), static_cast<float>(c1));
    EXPECT_EQ(run(1), static_cast<float>((uint64_t{1} << 40) + 131072));
    EXPECT_EQ(starts(1), 1.0f);
    EXPECT_EQ(running(1), 1u);
    EXPECT_EQ(raster_profile_current.get(), 1u);
    EXPECT_EQ(r.eax, 16u);
    EXPECT_EQ(r.edx, 0x55u);
}

TEST_F(RasterProfile, SelectThenNextStopsThatRecord) {
    put_record(3, 10.0f, 100.0f, 1.0f, 1, 0);
    GuestCall r = call_lifted(0x499618, {.eax = 3, .edx = 9});
    EXPECT_EQ(r.eax, 3u);
    EXPECT_EQ(raster_profile_current.get(), 3u);
    // Stopping record 3 gives 1100 - 100 = 1000, added to its total of 10; the second count starts
    // record 4.
    counts = {1100, 2000};
    r = call_lifted(0x4996E4, {});
    EXPECT_EQ(total(3), 1010.0f);
    EXPECT_EQ(running(3), 0u);
    EXPECT_EQ(running(4), 1u);
    EXPECT_EQ(run(4), 2000.0f);
    EXPECT_EQ(raster_profile_current.get(), 4u);
    EXPECT_EQ(r.eax, 64u);
}

TEST_F(RasterProfile, StartCountStopsGrowingAt2To24) {
    // 2^24 + 1 has no float value and rounds back to 2^24, so the start count stays where it is.
    put_record(1, 0.0f, 0.0f, 16777216.0f, 0, 0);
    counts = {42};
    call_lifted(0x49966C, {.eax = 1});
    EXPECT_EQ(starts(1), 16777216.0f);
    EXPECT_EQ(key_waits, 0u);
}

TEST_F(RasterProfile, SetStoresTheColour) {
    const GuestCall r = call_lifted(0x49960C, {.eax = 6, .edx = 0xFFFF7E57});
    // The low 16 bits of edx are stored; the upper half is ignored.
    EXPECT_EQ(read_u16(record(6) + PROFILE_COLOUR), 0x7E57);
    EXPECT_EQ(r.eax, 96u);
    EXPECT_EQ(r.edx, 0xFFFF7E57u);
}

TEST_F(RasterProfile, IndexEightTouchesNothingFromTheMarkOn) {
    // Eight is one past the last record. Start, stop, set and next must leave the planted bytes
    // alone, yet they still answer an offset or index, and next still moves the selection on to 9.
    raster_profile_current.set(8);
    std::vector<uint8_t> before(0x80);
    for (uint32_t i = 0; i < before.size(); ++i) write_u8(0x6811FC + 4 + i, static_cast<uint8_t>(0x40 + i));
    for (uint32_t i = 0; i < before.size(); ++i) before[i] = read_u8(0x6811FC + 4 + i);
    counts = {1234};
    EXPECT_EQ(call_lifted(0x49966C, {.eax = 8}).eax, 128u);
    EXPECT_EQ(call_lifted(0x4996B4, {.eax = 8}).eax, 8u);
    EXPECT_EQ(call_lifted(0x49960C, {.eax = 8, .edx = 0x5555}).eax, 128u);
    // Index -1 is also refused, and its offset wraps to -16.
    EXPECT_EQ(call_lifted(0x49966C, {.eax = 0xFFFFFFFF}).eax, 0xFFFFFFF0u);
    EXPECT_EQ(raster_profile_current.get(), 8u);
    const GuestCall r = call_lifted(0x4996E4, {});
    EXPECT_EQ(r.eax, 9u * 16);
    EXPECT_EQ(raster_profile_current.get(), 9u);
    EXPECT_EQ(count_at, 0u);  // the counter was never read
    for (uint32_t i = 0; i < before.size(); ++i) EXPECT_EQ(read_u8(0x6811FC + 4 + i), before[i]) << i;
}

// The bar row.
constexpr uint32_t BUFFER = TEST_SCRATCH + 0x1000;
// Rows 0 to 4 are planted, so row 3 has a filled neighbour on both sides to reveal a write outside
// it.
constexpr uint32_t ROW = 3;
uint16_t pixel(uint32_t row, uint32_t p) { return read_u16(BUFFER + PROFILE_BAR_PITCH * row + 2 * p); }

class RasterProfileBar : public RasterProfile {
  protected:
    void SetUp() override {
        RasterProfile::SetUp();
        plant();
    }
    void plant() {
        for (uint32_t i = 0; i < 5 * 640; ++i) write_u16(BUFFER + 2 * i, 0x7777);
        // Segment lengths scale with this width, while the surface width given to draw() limits
        // how far the row is written.
        view_width.set(320);
        for (uint32_t i = 4; i < 8; ++i) write_f32(record(i), -1.0f);
        // Against record 2's total of 1000 and a width of 320, records 0, 1 and 3 get 80, 106
        // (from 106.56) and 133 (from 133.44) pixels, ending at 80, 186 and 319. The reference
        // record itself is not drawn.
        write_f32(record(0), 250.0f);
        write_f32(record(1), 333.0f);
        write_f32(record(2), 1000.0f);
        write_f32(record(3), 417.0f);
    }
    GuestCall draw(int32_t w, uint32_t reference = 2) {
        view_surface_width.set(w);
        return call_lifted(0x499708, {.eax = reference, .edx = BUFFER, .ebx = ROW, .ecx = 1, .esi = 2, .edi = 3, .ebp = 4});
    }
    void expect_other_rows_untouched() {
        for (uint32_t row : {ROW - 1, ROW + 1})
            for (uint32_t p = 0; p < 640; ++p) ASSERT_EQ(pixel(row, p), 0x7777) << row << " " << p;
    }
};

TEST_F(RasterProfileBar, SegmentsEndToEndThenTheClear) {
    struct Case {
        int32_t w;
        uint32_t last_coloured;  // one past record 3's last pixel
        bool cleared;
    };
    // At width 320 the truncated lengths leave pixel 319 over, and it is cleared to 0. At 200
    // record 3's run is cut at the edge and nothing is left to clear.
    for (const Case k : {Case{320, 319, true}, Case{200, 200, false}}) {
        plant();
        const GuestCall r = draw(k.w);
        for (uint32_t p = 0; p < 80; ++p) ASSERT_EQ(pixel(ROW, p), colour_of(0)) << p;
        for (uint32_t p = 80; p < 186; ++p) ASSERT_EQ(pixel(ROW, p), colour_of(1)) << p;
        for (uint32_t p = 186; p < k.last_coloured; ++p) ASSERT_EQ(pixel(ROW, p), colour_of(3)) << p;
        if (k.cleared) {
            EXPECT_EQ(pixel(ROW, 319), 0u);
        }
        for (uint32_t p = static_cast<uint32_t>(k.w); p < 640; ++p) ASSERT_EQ(pixel(ROW, p), 0x7777) << p;
        expect_other_rows_untouched();
        EXPECT_EQ(r.ecx, 1u);
        EXPECT_EQ(r.esi, 2u);
        EXPECT_EQ(r.edi, 3u);
        EXPECT_EQ(r.ebp, 4u);
        EXPECT_TRUE(r.fpu.empty());
        EXPECT_EQ(r.esp, r.call_esp);
    }
}

TEST_F(RasterProfileBar, NoWidthWritesNothing) {
    for (int32_t w : {0, -5}) {
        draw(w);
        for (uint32_t p = 0; p < 640; ++p) ASSERT_EQ(pixel(ROW, p), 0x7777) << p;
    }
}

TEST_F(RasterProfileBar, ZeroReferenceClearsOnlyTheRow) {
    // With no reference total there are no lengths to draw, so the row is cleared up to the
    // surface width.
    write_f32(record(2), 0.0f);
    draw(300);
    for (uint32_t p = 0; p < 300; ++p) ASSERT_EQ(pixel(ROW, p), 0u) << p;
    for (uint32_t p = 300; p < 640; ++p) ASSERT_EQ(pixel(ROW, p), 0x7777) << p;
    expect_other_rows_untouched();
    EXPECT_EQ(pixel(ROW - 1, 639), 0x7777);
}

// The segments and the rate text.
class RasterProfileSegments : public RasterProfile {
  protected:
    // Pixels planted in front of the destination, so that a run starting before it is noticed.
    static constexpr uint32_t GUARD = 64;
    void SetUp() override {
        RasterProfile::SetUp();
        for (uint32_t i = 0; i < 2000; ++i) write_u16(BUFFER - 2 * GUARD + 2 * i, 0x7777);
        view_surface_width.set(320);
        // Here record 0 is the reference and is drawn as well, filling the whole 320. The others
        // add 80, 106 and 133 pixels, so the runs end at 400, 506 and 639.
        write_f32(record(0), 1000.0f);
        write_f32(record(1), 250.0f);
        write_f32(record(2), 333.0f);
        write_f32(record(3), 417.0f);
    }
    GuestCall draw() {
        return call_lifted(0x4997F8, {.eax = BUFFER, .edx = 1, .ebx = 2, .ecx = 3, .esi = 4, .edi = 5, .ebp = 6});
    }
    // A negative p wraps as unsigned and still lands before BUFFER: p = -1 reads BUFFER - 2.
    static uint16_t at(int32_t p) { return read_u16(BUFFER + 2 * static_cast<uint32_t>(p)); }
    // Each pair gives the pixel one past a run and that run's colour. Checking starts in the guard
    // area, and everything from the last run up to end must still be filler.
    void expect_runs(std::vector<std::pair<int32_t, uint16_t>> runs, int32_t end) {
        int32_t p = -static_cast<int32_t>(GUARD);
        for (const auto& [until, colour] : runs)
            for (; p < until; ++p) ASSERT_EQ(at(p), colour) << p;
        for (; p < end; ++p) ASSERT_EQ(at(p), 0x7777) << p;
    }
};

TEST_F(RasterProfileSegments, RunsEndToEnd) {
    const GuestCall r = draw();
    expect_runs({{0, 0x7777}, {320, colour_of(0)}, {400, colour_of(1)}, {506, colour_of(2)}, {639, colour_of(3)}},
                1200);
    // eax holds the last record's length, and record 7 has a total of 0.
    EXPECT_EQ(r.eax, 0u);
    expect_registers_kept({.eax = BUFFER, .edx = 1, .ebx = 2, .ecx = 3, .esi = 4, .edi = 5, .ebp = 6}, r,
                          CHANGES_EAX);
    EXPECT_TRUE(r.fpu.empty());
    EXPECT_EQ(key_waits, 0u);
}

TEST_F(RasterProfileSegments, NegativeLengthMovesTheNextRunBack) {
    // -10 x 320 / 1000 is -3.2, truncated to -3, so the next run starts at 317 instead of 320,
    // over the end of record 0's run, and ends at 397.
    write_f32(record(1), -10.0f);
    write_f32(record(2), 250.0f);
    write_f32(record(3), 0.0f);
    draw();
    expect_runs({{0, 0x7777}, {317, colour_of(0)}, {397, colour_of(2)}}, 1200);
}

TEST_F(RasterProfileSegments, ZeroRecordZeroWritesNothing) {
    write_f32(record(0), 0.0f);
    const GuestCall r = draw();
    expect_runs({}, 1200);
    // Record 7's length is 0 / 0, which converts to 0x80000000.
    EXPECT_EQ(r.eax, 0x80000000u);
}

uint32_t written_at_wait = 0;
// Counts the pixels already changed at the moment of the wait, which shows how far the drawing had
// got.
void getch_counting_pixels() {
    written_at_wait = 0;
    for (uint32_t p = 0; p < 700; ++p) written_at_wait += read_u16(BUFFER + 2 * p) != 0x7777;
    fake_getch();
}

TEST_F(RasterProfileSegments, KeyWaitBeforeTheRunningRecordAlone) {
    // A mark of exactly 1 causes the wait; 2 and 0xFFFF do not.
    write_u16(record(2) + PROFILE_RUNNING, 1);
    write_u16(record(3) + PROFILE_RUNNING, 2);
    write_u16(record(4) + PROFILE_RUNNING, 0xFFFF);
    const StandIn wait(crt_getch, getch_counting_pixels);
    draw();
    EXPECT_EQ(key_waits, 1u);
    EXPECT_EQ(key_return, 0x49986Fu);
    EXPECT_EQ(written_at_wait, 400u);  // records 0 and 1, not 2
}

TEST_F(RasterProfileSegments, RunsStayInsideTwiceTheWidth) {
    write_f32(record(1), -2000.0f);  // -640: back to -320
    write_f32(record(2), 500.0f);    // 160: -320..-161, before the destination
    write_f32(record(3), 3000.0f);   // 960: -160..799, cut at 640
    // Record 3's run covers the whole visible range, so it overwrites record 0's pixels 0 to 319.
    // Writes must stop at 2 x 320 = 640 and must not touch the guard.
    draw();
    for (int32_t p = 0; p < 640; ++p) ASSERT_EQ(at(p), colour_of(3)) << p;
    for (int32_t p = 640; p < 1200; ++p) ASSERT_EQ(at(p), 0x7777) << p;
    for (int32_t p = -static_cast<int32_t>(GUARD); p < 0; ++p) ASSERT_EQ(at(p), 0x7777) << p;
}

// Shared by both spies. For the sprintf spy q is the number to be formatted; for the text spy it
// is 1.0 when the string passed on reads "60".
struct Spied {
    uint32_t return_va = 0, eax = 0, edx = 0, ebx = 0, ecx = 0;
    std::vector<uint32_t> args;
    double q = 0.0;
};
Spied printed, drawn;

// The stack holds the return address, the buffer, the format and then an 8-byte double. The spy
// writes a fixed "60", and the arguments stay on the stack for the caller to remove.
void spy_sprintf() {
    GuestContext& g = guest();
    printed.return_va = read_u32(g.esp);
    printed.args = {read_u32(g.esp + 4), read_u32(g.esp + 8)};
    printed.q = read_f64(g.esp + 12);
    put_guest_string(read_u32(g.esp + 4), "60");
    g.eax = 2;
    stand_in_return();
}
void spy_draw_text() {
    GuestContext& g = guest();
    drawn = {read_u32(g.esp), g.eax, g.edx, g.ebx, g.ecx, {}, 0.0};
    for (uint32_t i = 1; i <= 5; ++i) drawn.args.push_back(read_u32(g.esp + 4 * i));
    drawn.q = guest_string(drawn.args[1]) == "60" ? 1.0 : 0.0;
    // The five 4-byte stack arguments are removed by the callee, 20 bytes in all.
    stand_in_return(20);
}

TEST_F(RasterProfileSegments, RateTextOfOneRecord) {
    // 30000000 / 500000 gives the 60.0 expected at the sprintf call.
    raster_cycle_rate.set(30000000.0f);
    write_f32(record(3), 500000.0f);
    const StandIn s(crt_sprintf, spy_sprintf);
    const StandIn t(draw_text_8x16, spy_draw_text);
    const GuestCall c{.eax = BUFFER, .edx = 3, .esi = 0x51, .edi = 0x52, .ebp = 0x53, .stack = {0x99}};
    const GuestCall r = call_lifted(0x499874, c);
    EXPECT_EQ(printed.return_va, 0x4998A1u);
    EXPECT_EQ(printed.args[1], RASTER_PROFILE_RATE_FORMAT);
    EXPECT_EQ(printed.q, 60.0);
    EXPECT_EQ(drawn.return_va, 0x4998CAu);
    EXPECT_EQ(drawn.eax, BUFFER);
    EXPECT_EQ(drawn.edx, 10u);
    EXPECT_EQ(drawn.ebx, 14u);
    EXPECT_EQ(drawn.ecx, 50u);
    EXPECT_EQ(drawn.args[0], 20u);
    // The text is drawn from the same buffer that was formatted into.
    EXPECT_EQ(drawn.args[1], printed.args[0]);
    EXPECT_EQ(drawn.args[2], 0xFFFFu);
    EXPECT_EQ(drawn.args[3], 0u);
    EXPECT_EQ(drawn.args[4], 0u);
    EXPECT_EQ(drawn.q, 1.0);  // the formatted text reached draw_text_8x16
    // The routine removes its own 4-byte stack argument, so esp ends 4 above its value at the
    // call.
    EXPECT_EQ(r.esp, r.call_esp + 4);
    EXPECT_EQ(r.esi, 0x51u);
    EXPECT_EQ(r.edi, 0x52u);
    EXPECT_EQ(r.ebp, 0x53u);
    EXPECT_TRUE(r.fpu.empty());
}

}  // namespace
