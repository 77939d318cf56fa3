// The fatal error 999 through the box and exit fakes, and the fire priming.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/app/tests/app_fixture.h"
#include "game/draw2d/draw2d.h"
#include "game/system/system_globals.h"
#include "game/world/world.h"
#include "tests/stand_ins.h"

namespace {

class LocationEnds : public AppTest {};

TEST_F(LocationEnds, FatalErrorShowsOneBoxAndExitsWith999) {
    put_guest_string(TEXTS, "model missing");
    const GuestCall in{.eax = TEXTS, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
    const StackChecks checks;
    const GuestCall out = call_lifted(0x41C62A, in);
    EXPECT_EQ(app_fake.boxes, std::vector<std::string>{"model missing"});
    EXPECT_EQ(app_fake.exits, std::vector<uint32_t>{999});
    ASSERT_FALSE(checks.seen().empty());
    EXPECT_EQ(checks.seen()[0].frame, 0x30u);
    EXPECT_EQ(checks.seen()[0].return_va, 0x41C631u);
    // The exit fake came back: registers restored, a plain return.
    expect_registers_kept(in, out, CHANGES_EAX);
    EXPECT_EQ(out.esp, out.call_esp);
}

// The fire buffer's bytes in a host copy.
std::vector<uint8_t> fire() {
    std::vector<uint8_t> v(84 * 64);
    std::memcpy(v.data(), guest_ptr(FIRE_BUFFER), v.size());
    return v;
}

TEST_F(LocationEnds, FirePrimingIsEightStepsOfTheEffect) {
    for (uint32_t i = 0; i < 84 * 64; ++i) write_u8(FIRE_BUFFER + i, static_cast<uint8_t>(i * 37 + 11));
    fire_random_state.set(0x1234567);
    const std::vector<uint8_t> before = fire();
    const GuestCall in{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
    GuestCall out = call_lifted(0x4184D3, in);
    expect_registers_kept(in, out, 0);
    out = call_lifted(0x4184D3, in);
    const std::vector<uint8_t> primed = fire();
    const uint32_t state = fire_random_state.get();

    // Row 0 and the edge columns of rows 0..82 kept; row 83 masked.
    for (uint32_t c = 0; c < 64; ++c) EXPECT_EQ(primed[c], before[c]);
    for (uint32_t r = 0; r < 83; ++r) {
        EXPECT_EQ(primed[64 * r], before[64 * r]) << r;
        EXPECT_EQ(primed[64 * r + 63], before[64 * r + 63]) << r;
    }
    for (uint32_t c = 0; c < 64; ++c) EXPECT_EQ(primed[64 * 83 + c] & 0x50, 0) << c;

    // Sixteen single steps from the same start give the same buffer.
    std::memcpy(guest_ptr(FIRE_BUFFER), before.data(), before.size());
    fire_random_state.set(0x1234567);
    // The step mixes eax into its generator: the priming leaves the caller's.
    for (int n = 0; n < 16; ++n) call_lifted(0x403B60, {.eax = 1, .esi = FIRE_BUFFER});
    EXPECT_EQ(fire(), primed);
    EXPECT_EQ(fire_random_state.get(), state);
}

}  // namespace
