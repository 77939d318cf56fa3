// The joystick records against a model of winmm's joystick functions as the
// host's gamepad bridges answer them.
#include <cstring>

#include "game/platform/tests/platform_fixture.h"
#include "game/system/system_globals.h"

namespace {

// Two tables of two records each, 36 bytes per record: the second starts 72 bytes after the first,
// and 144 bytes cover both.
constexpr uint32_t RECORDS = 0x630848, RECORDS_2 = 0x630890;
// The polls get x at offset 0, y at 4, the hat at 8 and the 16-bit buttons at 12; info uses offset
// 16.
constexpr uint32_t OUT = 0x7F0000;  // the output locations of the polls

// A present pad starts at rest: both axes at the middle of the 16-bit range, no buttons, and a hat
// value of 0xFFFF for centred.
struct Pad {
    bool present = false;
    uint32_t x = 0x8000, y = 0x8000, buttons = 0, pov = 0xFFFF;
};

class Joysticks : public PlatformTest {
  protected:
    Pad pads[2];
    std::vector<uint32_t> position_flags;  // dwFlags of each read with dwSize 52

    void SetUp() override {
        PlatformTest::SetUp();
        win.respond["joyGetPosEx"] = [this](const std::vector<uint32_t>& a) -> uint32_t {
            // The index is tested first, so pads is not read beyond its two entries. An absent pad
            // fails the call and leaves the caller's structure untouched.
            if (a[0] > 1 || !pads[a[0]].present) return 167;
            const uint32_t info = a[1];
            // 52 is the size of JOYINFOEX. Reads with another size are refused and do not show up
            // in position_flags.
            if (read_u32(info) != 52) return 165;
            const uint32_t flags = read_u32(info + 4);
            position_flags.push_back(flags);
            const Pad& p = pads[a[0]];
            // Only the fields asked for are written, so a poll that forgets a flag sees its old
            // buffer contents and not the pad's value.
            if (flags & 0x1) write_u32(info + 8, p.x);
            if (flags & 0x2) write_u32(info + 12, p.y);
            if (flags & 0x80) write_u32(info + 32, p.buttons);
            if (flags & 0x40) write_u32(info + 40, p.pov);
            return 0;
        };
        win.respond["joyGetDevCapsA"] = [this](const std::vector<uint32_t>& a) -> uint32_t {
            // 404 is the size of JOYCAPSA; a smaller buffer is refused before the memset could run
            // past it.
            if (a[0] > 1 || !pads[a[0]].present || a[2] < 404) return 165;
            std::memset(guest_ptr(a[1]), 0, 404);
            write_u32(a[1] + 60, 10);    // wNumButtons of the default pad map
            write_u32(a[1] + 96, 0x37);  // wCaps, the hat included
            return 0;
        };
        // The image's zeroed tables.
        std::memset(guest_ptr(RECORDS), 0, 144);
    }
    static uint32_t field(uint32_t record, uint32_t offset) { return read_u32(RECORDS + 36 * record + offset); }
    // Runs one of the two set-up functions and returns its pad count. Only eax may change.
    uint32_t open(uint32_t va) {
        const GuestCall c{.edx = 0xED, .ebx = 0xB0B, .ecx = 0xC0C, .esi = 0x51, .edi = 0xD1, .ebp = 0xEB};
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        return r.eax;
    }
    // The poll's result and its outputs x, y, pov (first variant) and buttons.
    struct Polled {
        uint32_t result, x, y, pov;
        uint16_t buttons;
    };
    // The addresses for x, y and the hat go in edx, ebx and ecx, and the one for the buttons on
    // the stack, which the callee pops; hence the 4 bytes in the esp check.
    Polled poll_1(uint32_t index) {
        const GuestCall c{.eax = index, .edx = OUT, .ebx = OUT + 4, .ecx = OUT + 8, .esi = 0x51, .edi = 0xD1,
                          .ebp = 0xEB, .stack = {OUT + 12}};
        const GuestCall r = call_lifted(0x440AD3, c);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EBX | CHANGES_ECX | CHANGES_EDX);
        EXPECT_EQ(r.esp, r.call_esp + 4);
        return {r.eax, read_u32(OUT), read_u32(OUT + 4), read_u32(OUT + 8), read_u16(OUT + 12)};
    }
    // This variant has no hat output, so the buttons address moves into ecx. The pov of 0 returned
    // here is a filler and says nothing about the guest code.
    Polled poll_2(uint32_t index) {
        const GuestCall c{.eax = index, .edx = OUT, .ebx = OUT + 4, .ecx = OUT + 12, .esi = 0x51, .edi = 0xD1,
                          .ebp = 0xEB};
        const GuestCall r = call_lifted(0x440D3D, c);
        EXPECT_EQ(r.esp, r.call_esp);
        return {r.eax, read_u32(OUT), read_u32(OUT + 4), 0, read_u16(OUT + 12)};
    }
    uint32_t info(uint32_t va, uint32_t index) {
        // The marker shows that the function wrote its output, even for a bad index, where
        // BadIndexes expects 0.
        write_u32(OUT + 16, 0xCCCC);
        const GuestCall r = call_lifted(va, {.eax = index, .edx = OUT + 16, .ebx = 0xB0B});
        EXPECT_EQ(r.ebx, 0xB0Bu);
        EXPECT_EQ(r.eax, index < 2 ? 1u : 0u);
        return read_u32(OUT + 16);
    }
    static void fill_outputs() { std::memset(guest_ptr(OUT), 0xEE, 16); }
};

TEST_F(Joysticks, NoPadTouchesNoRecord) {
    std::memset(guest_ptr(RECORDS), 0x5A, 144);
    // The non-zero start shows that a pass which finds no pad still stores 0, unlike the pass
    // without devices below, which leaves the count alone.
    joystick_count.set(9);
    EXPECT_EQ(open(0x44091D), 0u);
    EXPECT_EQ(open(0x440BC2), 0u);
    EXPECT_EQ(joystick_count.get(), 0u);
    EXPECT_EQ(joystick_count_2.get(), 0u);
    for (uint32_t i = 0; i < 144; ++i) ASSERT_EQ(read_u8(RECORDS + i), 0x5A) << i;
    const Polled p = poll_1(0);
    // A valid index succeeds even when the device cannot be read; the poll then hands out what the
    // record last held, here the 0x5A fill.
    EXPECT_EQ(p.result, 1u);
    EXPECT_EQ(p.x, 0x5A5A5A5Au);
    EXPECT_EQ(p.pov, 0x5A5A5A5Au);
    EXPECT_EQ(p.buttons, 0x5A5A);
    EXPECT_EQ(info(0x440E39, 0), 0x5A5A5A5Au);

    // joyGetNumDevs of 0 ends the pass before anything is probed.
    win.calls.clear();
    answer("joyGetNumDevs", {0});
    joystick_count_2.set(7);
    EXPECT_EQ(open(0x440BC2), 0u);
    EXPECT_EQ(joystick_count_2.get(), 7u);
    EXPECT_EQ(call_names(), (std::vector<std::string>{"joyGetNumDevs"}));
}

TEST_F(Joysticks, OnePadAtRest) {
    pads[0].present = true;
    EXPECT_EQ(open(0x44091D), 1u);
    EXPECT_EQ(field(0, 0), 0u);
    EXPECT_EQ(field(0, 28), 10u);
    EXPECT_EQ(read_u8(RECORDS + 32), 1);
    EXPECT_EQ(field(0, 20), 0x8000u);
    EXPECT_EQ(field(0, 24), 0x8000u);
    EXPECT_EQ(position_flags, (std::vector<uint32_t>{0x4C3}));  // the centre read asks for the hat

    fill_outputs();
    Polled p = poll_1(0);
    EXPECT_EQ(p.result, 1u);
    EXPECT_EQ(p.x, 0u);
    EXPECT_EQ(p.y, 0u);
    EXPECT_EQ(p.pov, 0xFFFFu);
    EXPECT_EQ(p.buttons, 0);
    EXPECT_EQ(read_u16(OUT + 14), 0xEEEE);  // a u16 only
    struct Case {
        uint32_t x, buttons, pov;
        int32_t offset;
    };
    // Offsets are the raw position minus the stored centre of 0x8000: 1 gives -32767, 0xFFFF gives
    // 32767 and 0x7FFF gives -1. Buttons of 0x10003 leave the poll as 3, because the output has 16
    // bits.
    for (const Case& c : {Case{1, 0x10003, 9000, -32767}, Case{0xFFFF, 0x200, 0, 32767}, Case{0x7FFF, 0, 0xFFFF, -1}}) {
        pads[0].x = c.x;
        pads[0].buttons = c.buttons;
        pads[0].pov = c.pov;
        p = poll_1(0);
        EXPECT_EQ(static_cast<int32_t>(p.x), c.offset);
        EXPECT_EQ(p.buttons, static_cast<uint16_t>(c.buttons));
        EXPECT_EQ(p.pov, c.pov);
        EXPECT_EQ(field(0, 16), c.buttons);  // the record keeps all 32 bits
    }
    // The second variant: -1 is given as 0, -2 as -2; its read asks for no hat.
    position_flags.clear();
    pads[0].x = 0x7FFF;
    pads[0].y = 0x7FFE;
    p = poll_2(0);
    EXPECT_EQ(p.result, 1u);
    EXPECT_EQ(p.x, 0u);
    EXPECT_EQ(static_cast<int32_t>(p.y), -2);
    // 0x483 is the earlier 0x4C3 without 0x40, the bit that asks for the hat.
    EXPECT_EQ(position_flags, (std::vector<uint32_t>{0x483}));

    EXPECT_EQ(info(0x440E39, 0), 10u);
    EXPECT_EQ(info(0x440E97, 0), 10u);
    EXPECT_EQ(open(0x440BC2), 1u);  // its own table gets the set-up, without the hat
    EXPECT_EQ(read_u32(RECORDS_2 + 28), 10u);
    EXPECT_EQ(read_u8(RECORDS_2 + 32), 0);
}

TEST_F(Joysticks, PadOnlyInTheSecondSlot) {
    pads[1].present = true;
    EXPECT_EQ(open(0x44091D), 1u);
    EXPECT_EQ(open(0x440BC2), 1u);
    // Record 0 is set up for the device it names, which is absent.
    EXPECT_EQ(field(0, 0), 0u);
    // The pass counts one pad and so sets up one record, number 0, whose device does not answer.
    // Its button count, hat flag and centre stay 0.
    EXPECT_EQ(field(0, 28), 0u);
    EXPECT_EQ(read_u8(RECORDS + 32), 0);
    EXPECT_EQ(field(0, 20), 0u);
    EXPECT_EQ(field(1, 0), 1u);
    EXPECT_EQ(field(1, 28), 0u);  // no set-up for record 1
    write_u32(RECORDS + 4, 0x1234);
    EXPECT_EQ(poll_1(0).x, 0x1234u);
    // The value was written to the first table, so the second poll variant reads that table too.
    EXPECT_EQ(poll_2(0).x, 0x1234u);
}

TEST_F(Joysticks, PollWithoutTheHatKeepsTheLastPov) {
    // A pad that came after the set-up: no capabilities, no centre, no hat.
    write_u32(RECORDS + 12, 0x2328);
    pads[0].present = true;
    pads[0].pov = 27000;
    const Polled p = poll_1(0);
    // The centre in the record is still 0, so nothing is subtracted from 0x8000. The hat flag is 0
    // as well, so the pad's 27000 is not asked for and the stored 0x2328 remains.
    EXPECT_EQ(p.x, 0x8000u);  // raw positions as offsets
    EXPECT_EQ(p.pov, 0x2328u);
    EXPECT_EQ(field(0, 12), 0x2328u);
    EXPECT_EQ(position_flags, (std::vector<uint32_t>{0x483}));
}

TEST_F(Joysticks, BadIndexes) {
    // The first index past the table, and -1 as an unsigned value. Both must be refused before
    // winmm is called or an output is written.
    for (uint32_t index : {2u, 0xFFFFFFFFu}) {
        fill_outputs();
        win.calls.clear();
        EXPECT_EQ(poll_1(index).result, 0u);
        EXPECT_EQ(poll_2(index).result, 0u);
        for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(read_u8(OUT + i), 0xEE);
        EXPECT_TRUE(win.calls.empty());
        EXPECT_EQ(info(0x440E39, index), 0u);
        EXPECT_EQ(info(0x440E97, index), 0u);
    }
}

TEST_F(Joysticks, InputPollPostsTheEventAndRequestsAnswerTheButtonCount) {
    pads[0].present = true;
    ASSERT_EQ(open(0x44091D), 1u);
    write_request_table();
    install_play_routing();
    // joystick_info's and joystick_info_2's requests both read the first table.
    for (uint32_t selector : {6u, 9u}) {
        // Cleared for each selector so that the second 10 cannot be left over from the first
        // request.
        request_result.set(0);
        EXPECT_EQ(call_lifted(0x43A306, {.eax = selector}).eax, 10u) << selector;
    }
    pads[0].x = 0x8010;
    pads[0].y = 0x7FF0;
    pads[0].buttons = 0x5;
    pads[0].pov = 18000;
    write_u8(0x5E54BB, 1);  // joystick-1 polling on
    call_lifted(0x42493B, {});  // poll_input
    const std::vector<Entry> events = entries(input_ring.get());
    ASSERT_FALSE(events.empty());
    // The last entry is checked, so other events queued before it do not matter.
    const Entry joystick = events.back();
    EXPECT_EQ(joystick.code, EVENT_JOYSTICK_1);
    // x is 0x8010 - 0x8000 = 0x10 in the high half; y is 0x7FF0 - 0x8000 = -0x10, which is 0xFFF0
    // in the low 16 bits. The other word packs the hat above the buttons in the same way.
    EXPECT_EQ(joystick.a, (0x10u << 16) | 0xFFF0u);
    EXPECT_EQ(joystick.b, (18000u << 16) | 0x5u);
}

}  // namespace
