// The two routines behind the reserved system requests.
#include <gtest/gtest.h>

#include "game/models/model_misc.h"
#include "tests/guest_fixture.h"

namespace {

// Each call enters a routine by its guest address with a different value in every register set, so
// a lost or swapped one shows.
class ModelMisc : public GuestTest {};

TEST_F(ModelMisc, NoopKeepsEveryRegister) {
    for (uint32_t value : {0u, 0xFFFFFFFFu, 0x12345678u}) {
        const GuestCall c{.eax = value, .edx = 1, .ebx = 2, .ecx = 3, .esi = 4, .edi = 5, .ebp = 6};
        const GuestCall r = call_lifted(0x4047FE, c);
        expect_registers_kept(c, r, KEEP_ALL);
        EXPECT_EQ(r.eax, value);
        // The four-byte local must be released before the return, or esp ends up off.
        EXPECT_EQ(r.esp, r.call_esp);
    }
}

TEST_F(ModelMisc, ReturnsAHundred) {
    // eax starts at 7, so a result of 100 cannot be left over from the input.
    const GuestCall c{.eax = 7, .edx = 1, .ebx = 2, .ecx = 3, .esi = 4, .edi = 5, .ebp = 6, .stack = {9, 9}};
    const GuestCall r = call_lifted(0x404822, c);
    expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
    EXPECT_EQ(r.eax, 100u);
    EXPECT_EQ(r.esp, r.call_esp);
}

}  // namespace
