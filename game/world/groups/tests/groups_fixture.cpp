/*
 * Builds the guest memory that the group tests run against and calls routines in it under checks.
 * SetUp commits and zeroes the tables, plants the angle constants and resets the recorders, which
 * are static and would otherwise carry over between tests. run then enters a routine with a
 * distinct guard value in each preserved register, so a mix-up shows as well as a loss.
 */
#include "game/world/groups/tests/groups_fixture.h"

#include <cstring>

#include "tests/stand_ins.h"

std::vector<uint32_t> GroupTest::actions;
std::vector<uint32_t> GroupTest::rand_values;
uint32_t GroupTest::draws;

void GroupTest::SetUp() {
    CrtTest::SetUp();
    commit(0x4C3000, 0x1000);
    commit(0x4FB000, 0x7000);  // the object table
    commit(0x5DB000, 0x5000);  // GroupNodes and the lists
    commit(0x62C000, 0x1000);  // the choice ring
    std::memset(guest_ptr(OBJECTS), 0, 32 * OBJECT_SIZE);
    std::memset(guest_ptr(GROUP_NODES), 0, 0x5DF478 - GROUP_NODES);
    // Index 0 is a real ring, so zeroed memory would put every object in one.
    for (uint32_t i = 0; i < 32; ++i) write_u32(object_at(i) + OBJ_RING_INDEX, 0xFFFFFFFFu);
    for (uint32_t base : {0x4C3A54u, 0x4C3AACu}) {
        write_f64(base, PI);
        write_f64(base + 8, STEP_DEGREES);
        write_f64(base + 0x10, DEGREE);
        const double folds[8] = {-PI, 2 * PI, PI, -2 * PI, -PI, 2 * PI, PI, -2 * PI};
        for (uint32_t i = 0; i < 8; ++i) write_f64(base + 0x18 + 8 * i, folds[i]);
    }
    const double reflections[6] = {PI / 2, PI, PI, -PI / 2, -PI, PI};
    for (uint32_t i = 0; i < 6; ++i) write_f64(0x4C3B04 + 8 * i, reflections[i]);
    actions.clear();
    rand_values.clear();
    draws = 0;
}

GuestCall GroupTest::run(uint32_t va, uint32_t eax, uint32_t edx, bool edx_changes) {
    const GuestCall c{.eax = eax, .edx = edx, .ebx = 0xB0B0, .ecx = 0xC0C0, .esi = 0x5151, .edi = 0xD1D1, .ebp = 0xB9B9};
    const uint32_t depth = guest().fpu_depth;
    const GuestCall r = call_lifted(va, c);
    expect_registers_kept(c, r, CHANGES_EAX | (edx_changes ? CHANGES_EDX : 0));
    // A value left on or taken off the x87 stack would disturb later calls.
    EXPECT_EQ(guest().fpu_depth, depth) << "x87 depth";
    return r;
}

void GroupTest::fake_apply() {
    actions.push_back(guest().edx);
    stand_in_return();
}

void GroupTest::fake_rand() {
    // Draws past the planted values give 0 but still count.
    guest().eax = draws < rand_values.size() ? rand_values[draws] : 0;
    ++draws;
    stand_in_return();
}
