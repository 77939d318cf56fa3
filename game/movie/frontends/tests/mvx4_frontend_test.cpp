/*
 * Runs the guest routines at 0x4263D9 and 0x426423 and checks the globals and registers they
 * leave. The first gets a header in scratch memory and must answer MVX4_FRAME_BUFFER_A, publish
 * two fixed buffers and zero the frame counter. The second then runs on that state and must keep
 * all registers and frame pointer b.
 */
#include <gtest/gtest.h>

#include "game/movie/frontends/frontends.h"
#include "game/movie/mvx4/mvx4.h"
#include "tests/guest_fixture.h"

namespace {

class Mvx4Frontend : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        commit(0x4A4000, 0x1000);
        commit(0x60C000, 0x1000);
        scratch();
    }
};

TEST_F(Mvx4Frontend, InitHandsTheStaticBuffersToTheSetup) {
    const uint32_t header = TEST_SCRATCH + 0x40;
    write_u16(header + 8, 256);
    write_u16(header + 10, 256);
    write_u32(header + 28, 0x1234);
    // A nonzero start proves that the init itself clears the counter, as checked below.
    mvx4_frame_counter.set(5);
    const GuestCall c{.eax = header, .edx = 1, .ebx = 2, .ecx = 3, .esi = 4, .edi = 5, .ebp = 6};
    const GuestCall r = call_lifted(0x4263D9, c);
    expect_registers_kept(c, r, CHANGES_EAX);
    EXPECT_EQ(r.eax, MVX4_FRAME_BUFFER_A);
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(mvx4_frame_ptr_a.get(), 0x5ECE08u);
    EXPECT_EQ(mvx4_frame_ptr_b.get(), 0x5FCE08u);
    EXPECT_EQ(mvx4_buffer_a.get(), 0x5ECE08u);
    EXPECT_EQ(mvx4_buffer_b.get(), 0x5FCE08u);
    EXPECT_EQ(mvx4_param.get(), 0x1234u);  // the set-up read the header from edi
    EXPECT_EQ(mvx4_frame_counter.get(), 0u);

    const GuestCall d{.eax = 0xE1, .edx = 1, .ebx = 2, .ecx = 3, .esi = 4, .edi = 5, .ebp = 6};
    const GuestCall k = call_lifted(0x426423, d);
    expect_registers_kept(d, k, KEEP_ALL);
    EXPECT_EQ(mvx4_frame_ptr_b.get(), 0x5FCE08u);
}

}  // namespace
