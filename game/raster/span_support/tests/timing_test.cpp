// The cycle counter and the retrace wait with their seams, and one refresh's
// cycles.
#include <gtest/gtest.h>

#include <vector>

#include "game/raster/span_support/span_support.h"
#include "runtime/cpu/retrace.h"
#include "runtime/cpu/time_stamp.h"
#include "tests/guest_fixture.h"

namespace {

// The sources are plain function pointers, so their script lives in globals. Readings repeat from
// the start when they run out, and the list must not be empty because its size is the divisor.
std::vector<uint64_t> counts;
size_t count_at = 0;
uint64_t next_count() { return counts[count_at++ % counts.size()]; }

// Scripted in the same way as the counter. A wait that reads further than planned wraps round
// instead of running off the end, and status_at then shows how many reads it made.
std::vector<uint8_t> statuses;
size_t status_at = 0;
uint8_t next_status() { return statuses[status_at++ % statuses.size()]; }

class RasterTiming : public GuestTest {
  protected:
    // Both source pointers are process-wide, so the old ones are saved here and put back in
    // TearDown; otherwise later tests would read this script.
    void SetUp() override {
        GuestTest::SetUp();
        commit(0x4C2000, 0x5000);
        commit(0x681000, 0x1000);
        saved_counter = time_stamp_source;
        saved_status = retrace_status_source;
        time_stamp_source = &next_count;
        retrace_status_source = &next_status;
        count_at = status_at = 0;
    }
    void TearDown() override {
        time_stamp_source = saved_counter;
        retrace_status_source = saved_status;
        GuestTest::TearDown();
    }
    TimeStampSource saved_counter = nullptr;
    RetraceStatusSource saved_status = nullptr;
};

TEST_F(RasterTiming, CounterPushesTheReadingAndKeepsItExactly) {
    // This is the smallest positive integer that a double cannot hold, so the exact quadword in
    // memory and the rounded x87 value must differ.
    const uint64_t big = (uint64_t{1} << 53) + 1;
    counts = {12345, big};
    const GuestCall c{.eax = 0xAAAA, .edx = 0xBBBB, .ebx = 3, .ecx = 4, .fpu = {0.5}};
    GuestCall r = call_lifted(0x48A617, c);
    r = call_lifted(0x48A617, {.eax = 0xAAAA, .edx = 0xBBBB, .ebx = 3, .ecx = 4, .fpu = r.fpu});
    // The newest reading is on top: the second count, then the first, then the 0.5 that was there
    // at entry.
    ASSERT_EQ(r.fpu.size(), 3u);
    EXPECT_EQ(r.fpu[0], 9007199254740992.0);  // 2^53 + 1 rounds to even
    EXPECT_EQ(r.fpu[1], 12345.0);
    EXPECT_EQ(r.fpu[2], 0.5);
    EXPECT_EQ(raster_cycle_count.get(), big);
    expect_registers_kept(c, r, KEEP_ALL);
    EXPECT_EQ(r.esp, r.call_esp);
}

TEST_F(RasterTiming, RetraceWaitReturnsAtTheStartOfTheNextRetrace) {
    // Entered during a retrace: waits it out, then for the next one.
    statuses = {0x08, 0x08, 0x00, 0x00, 0x08, 0x00};
    const GuestCall c{.eax = 0x12345678, .edx = 0xCAFE0000, .ebx = 1, .ecx = 2, .esi = 3, .edi = 4, .ebp = 5};
    const GuestCall r = call_lifted(0x48A62F, c);
    // Reads 1 and 2 see the retrace in progress and read 3 sees it end; read 4 is still clear and
    // read 5 catches the next start. The sixth status is not consumed.
    EXPECT_EQ(status_at, 5u);
    expect_registers_kept(c, r, KEEP_ALL);
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(r.flags & 0x40u, 0u);  // ZF clear: the last test saw bit 3
}

TEST_F(RasterTiming, SteadySourceEndsEveryWaitOnePeriodApart) {
    retrace_status_source = &steady_retrace_status;
    display_refresh_hz.store(200.0);
    GuestCall c{};
    // This first wait only lines the test up with a retrace start, so that the timed one spans
    // about a full period.
    call_lifted(0x48A62F, c);
    const auto t0 = std::chrono::steady_clock::now();
    call_lifted(0x48A62F, c);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    display_refresh_hz.store(0.0);
    EXPECT_GT(ms, 4.0);  // one 5 ms period, less the set phase
    // The upper limit is loose because the scheduler may delay the thread.
    EXPECT_LT(ms, 500.0);
}

TEST_F(RasterTiming, PortReadAnswersOtherPortsWithAllOnes) {
    GuestContext g{};
    g.eax = 0x11223300;
    g.edx = 0x3DB;
    guest_in8(g);
    // Only the low byte of eax is replaced; the upper 24 bits stay.
    EXPECT_EQ(g.eax, 0x112233FFu);
}

TEST_F(RasterTiming, MeasureTakesTheFirstReadingAsFloat32) {
    // Near 2^40 neighbouring float32 values are 131072 apart. An offset of 65537 is just over half
    // of that, so the first reading rounds up to 2^40 + 131072, and the result is 2934466 instead
    // of 3000001.
    const uint64_t t0 = (uint64_t{1} << 40) + 65537;
    const uint64_t t1 = t0 + 3000001;
    counts = {t0, t1};
    // Each wait needs one clear and one set reading, so these four serve the two waits.
    statuses = {0x00, 0x08, 0x00, 0x08};
    const GuestCall c{.eax = 7, .edx = 8, .ebx = 9, .ecx = 10, .esi = 11, .edi = 12, .ebp = 13, .fpu = {1.5}};
    const GuestCall r = call_lifted(0x4995E4, c);
    ASSERT_EQ(r.fpu.size(), 2u);
    EXPECT_EQ(r.fpu[0], static_cast<double>(t1) - static_cast<double>((uint64_t{1} << 40) + 131072));
    expect_registers_kept(c, r, KEEP_ALL);
    EXPECT_EQ(r.esp, r.call_esp);
}

TEST_F(RasterTiming, CalibrateScalesTheUnroundedDifference) {
    // Differences past 2^24 are not exact as an f32, nor is a start past it:
    // a product of the slot's f32 copy, or of an unrounded start, differs.
    const struct {
        // The start 1000003 is exact as a float32, while 123456787 becomes 123456784, which makes
        // the last row's difference 33333338.
        uint64_t t0, difference;
    } rows[] = {{1000003, 16666667}, {1000003, 33333335}, {123456787, 33333335}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.t0) + " + " + std::to_string(row.difference));
        const uint64_t t1 = row.t0 + row.difference;
        counts = {row.t0, t1};
        // The scripts start over for each row, so that t0 is the first reading again.
        count_at = status_at = 0;
        statuses = {0x00, 0x08, 0x00, 0x08};
        raster_cycle_rate_scale.set(0.1f);
        const GuestCall c{.eax = 7, .edx = 8, .fpu = {2.5}};
        const GuestCall r = call_lifted(0x499620, c);
        // The measured cycles are taken off the x87 stack, leaving only the caller's 2.5.
        ASSERT_EQ(r.fpu.size(), 1u);
        // Rounds the start through float32 just as the measuring routine's stack slot does, while
        // the second reading stays a double.
        const double d = static_cast<double>(t1) - static_cast<double>(static_cast<float>(static_cast<double>(row.t0)));
        EXPECT_EQ(raster_cycle_rate.get(), static_cast<float>(d * static_cast<double>(0.1f)));
        expect_registers_kept(c, r, KEEP_ALL);
    }
}

}  // namespace
