// The ripple module's buffers planted in committed memory.
#pragma once

#include <string>
#include <vector>

#include "game/frontend/ripple/ripple.h"
#include "tests/guest_fixture.h"
#include "tests/stand_ins.h"

// Gives the ripple tests committed guest memory with two height buffers, a picture and a target
// that do not overlap. SetUp points the module's globals at them and selects buffer 0, so tests
// plant cells, run a routine through call and read the cells back. One buffer takes 256000 bytes
// (0x3E800), which fits the 0x40000 between the two.
inline constexpr uint32_t HEIGHTS_0 = 0x700000, HEIGHTS_1 = 0x740000, PICTURE = 0x780000, TARGET = 0x820000;

inline std::vector<std::string>& ripple_log() {
    static std::vector<std::string> log;
    return log;
}

class RippleTest : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        ripple_log().clear();
        commit(0x490000, 0x20000);
        commit(0x4C0000, 0x10000);
        commit(0x5E0000, 0x10000);
        commit(0x620000, 0x10000);
        commit(0x700000, 0x200000);
        write_u32(RIPPLE_HEIGHTS, HEIGHTS_0);
        write_u32(RIPPLE_HEIGHTS + 4, HEIGHTS_1);
        ripple_picture.set(PICTURE);
        ripple_page.set(0);
    }
    // Columns lie one after another, so (5, 7) is cell 1007, at byte 4028.
    static uint32_t cell_va(uint32_t buffer, uint32_t x, uint32_t y) { return buffer + 4 * (x * 200 + y); }
    static int32_t cell(uint32_t buffer, uint32_t x, uint32_t y) { return read_i32(cell_va(buffer, x, y)); }
    static void set_cell(uint32_t buffer, uint32_t x, uint32_t y, int32_t v) { write_i32(cell_va(buffer, x, y), v); }
    GuestCall call(uint32_t va, GuestCall c, uint32_t changes) {
        // Loads distinct values so that a register the routine fails to restore shows up.
        c.esi = 5, c.edi = 6, c.ebp = 7;
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, changes);
        EXPECT_EQ(r.esp, r.call_esp);
        return r;
    }
};
