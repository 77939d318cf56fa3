/*
 * Checks the MVX4 state routines by their effect on guest globals and registers. Setup at 0x44D8E8
 * takes the buffers in EAX and EBX and a header in EDI, and the selection at 0x44D944 turns the
 * frame counter into a current and a previous buffer.
 */
#include <gtest/gtest.h>

#include "game/movie/mvx4/tests/mvx4_fixture.h"

namespace {

using Mvx4State = Mvx4Test;

constexpr uint32_t HEADER = TEST_SCRATCH + 0x100;

TEST_F(Mvx4State, SetupRecordsTheHeaderAndKeepsRegisters) {
    write_u16(HEADER + 8, 256);
    write_u16(HEADER + 10, 192);
    write_u32(HEADER + 28, 0xCAFEF00D);
    // Any nonzero value will do, so that the reset to 0 can be seen.
    mvx4_frame_counter.set(77);
    const GuestCall c{.eax = 0x111000, .edx = 3, .ebx = 0x222000, .ecx = 4, .esi = 5, .edi = HEADER, .ebp = 6};
    const GuestCall r = call_lifted(0x44D8E8, c);
    expect_registers_kept(c, r, KEEP_ALL);
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(mvx4_buffer_a.get(), 0x111000u);
    EXPECT_EQ(mvx4_buffer_b.get(), 0x222000u);
    EXPECT_EQ(mvx4_width.get(), 256u);
    EXPECT_EQ(mvx4_height.get(), 192u);
    EXPECT_EQ(mvx4_param.get(), 0xCAFEF00Du);
    EXPECT_EQ(mvx4_param_copy.get(), 0xCAFEF00Du);
    EXPECT_EQ(mvx4_frame_counter.get(), 0u);

    const GuestCall t = call_lifted(0x44D920, c);  // teardown: nothing
    expect_registers_kept(c, t, KEEP_ALL);
    EXPECT_EQ(mvx4_buffer_b.get(), 0x222000u);
}

TEST_F(Mvx4State, SelectByCounterParity) {
    mvx4_buffer_a.set(0xA000);
    mvx4_buffer_b.set(0xB000);
    // Both pointer pairs get equal values, so the expectations hold whichever pair the routine
    // reads.
    mvx4_frame_ptr_a.set(0xA000);
    mvx4_frame_ptr_b.set(0xB000);
    struct Case {
        uint16_t counter;
        uint32_t target, previous;
    };
    // Even counters select B, odd ones A. 65535 is the largest 16-bit counter, and 256 is even
    // with a low byte of 0.
    for (const Case k : {Case{0, 0xB000, 0xA000}, Case{1, 0xA000, 0xB000}, Case{65535, 0xA000, 0xB000},
                         Case{256, 0xB000, 0xA000}}) {
        mvx4_frame_counter.set(k.counter);
        const GuestCall c{.eax = 9, .edx = 1, .ebx = 2, .ecx = 3, .esi = 4, .edi = 5, .ebp = 6};
        const GuestCall r = call_lifted(0x44D944, c);
        EXPECT_EQ(r.edi, k.target) << k.counter;
        EXPECT_EQ(mvx4_current_frame.get(), k.target);
        EXPECT_EQ(mvx4_previous_frame.get(), k.previous);
        EXPECT_EQ(r.eax, k.target);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDI);
    }
}

}  // namespace
