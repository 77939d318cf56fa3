// blend_pixel and its channel routines.
#include <cstring>
#include <vector>

#include "game/draw2d/pixels/pixel_support.h"
#include "game/draw2d/pixels/tests/pixel_fixture.h"
#include "tests/stand_ins.h"

namespace {

// Calls the routine at 0x401524 with colour A in the low half of eax and B in the low half of ebx.
// The weight travels through the global blend_weight, not a register.
class BlendTest : public PixelTest {
  protected:
    // The whole of ebx is returned, so comparing it with a 16-bit colour also proves that the high
    // half planted here is gone from the result.
    uint32_t blend(uint32_t a, uint32_t b, uint8_t weight, uint32_t ebx_high = 0xABCD0000u) {
        blend_weight.set(weight);
        const GuestCall c{.eax = 0x12340000u | a, .edx = 0x5555, .ebx = ebx_high | b, .ecx = 0x7777, .esi = 0x9999,
                          .edi = 0xAAAA, .ebp = 0xBBBB};
        const GuestCall r = call_lifted(0x401524, c);
        expect_registers_kept(c, r, CHANGES_EBX);
        EXPECT_EQ(r.esp, r.call_esp);
        return r.ebx;
    }
};

// With f = weight >> 1, each 5-bit channel is ((31 - f) * a + f * b) >> 5. Weight 32 gives f = 16,
// so white over black is 16 * 31 >> 5 = 15, and black over white is 15 * 31 >> 5 = 14: hence the
// different results 0x7BCF and 0x738E.
TEST_F(BlendTest, MixesEachChannelThroughTheProducts) {
    struct Case {
        uint32_t a, b;
        uint8_t weight;
        uint32_t flag, expected;
    } cases[] = {
        {0xFFFF, 0x0000, 0, 0, 0xF79E},   // 31/32 of A, not A
        {0xFFFF, 0x0000, 1, 0, 0xF79E},   // odd weights count as the even one below
        {0x0821, 0x0000, 0, 0, 0x0000},   // every channel 1 -> 0
        {0x0000, 0xFFFF, 62, 0, 0xF79E},  // 31/32 of B
        {0xFFFF, 0xFFFF, 17, 0, 0xF79E},
        {0xFFFF, 0xFFFF, 40, 1, 0x7BDE},  // RGB555: bit 15 ignored
        {0x7FFF, 0x7FFF, 40, 1, 0x7BDE},
        {0x0000, 0xFFFF, 32, 0, 0x7BCF},
        {0xFFFF, 0x0000, 32, 0, 0x738E},
        {0x1234, 0xBEEF, 21, 0, expected_blend(0x1234, 0xBEEF, 21, false)},
        {0x1234, 0x6EEF, 50, 1, expected_blend(0x1234, 0x6EEF, 50, true)},
        {0x0000, 0xFFFF, 32, 2, 0x7BCF},  // any flag but 1 is RGB565
    };
    for (const Case& k : cases) {
        pixel_format_flag.set(k.flag);
        EXPECT_EQ(blend(k.a, k.b, k.weight), k.expected) << std::hex << k.a << " " << k.b << " w " << int(k.weight);
    }
    // These globals hold what the last case left, black under white at weight 32, so a new last
    // row in the table changes the values expected here.
    EXPECT_EQ(blend_result.get(), 0x7BCFu);
    EXPECT_EQ(blend_a_red.get(), 0u);
    EXPECT_EQ(blend_b_green.get(), 31u);
}

TEST_F(BlendTest, HighWeightsReadTheMemoryAroundTheTable) {
    // Weights 128..255 read below product_table_32 and above it: plant a
    // pattern over the 28,672 bytes from 0x5E64BC and follow the reads.
    constexpr uint32_t from = 0x5E64BC, bytes = 28672;
    // Each dword's value depends on its address, so a read from the wrong place shows. The shift
    // keeps values below 2^24, so two of them add without overflow.
    auto planted = [](uint32_t va) { return (va * 2654435761u) >> 8; };
    for (uint32_t va = from; va < from + bytes; va += 4) write_u32(va, planted(va));
    const uint8_t weight = 0x9B;  // f = 77
    write_u32(0x5ECDFC, planted(0x5ECDFC));
    blend_weight.set(weight);
    // Read back after the weight is set, because blend() stores the same weight again and the
    // routine sees this dword with it, not the plain pattern.
    const uint32_t dword_at_weight = read_u32(0x5ECDFC);
    auto read = [&](uint32_t va) { return va == 0x5ECDFC ? dword_at_weight : planted(va); };
    auto channel = [&](uint32_t a, uint32_t b) {
        const uint32_t f = weight >> 1;
        // 31 - f wraps below zero, and the address arithmetic wraps back. For a = 16 the index is
        // -46 * 32 + 16 = -1456, which is 5,824 bytes below the table.
        const uint32_t first = PRODUCT_TABLE_32 + 4 * ((31 - f) * 32 + a);
        const uint32_t second = PRODUCT_TABLE_32 + 4 * (f * 32 + b);
        EXPECT_GE(first, from);
        EXPECT_LT(second, from + bytes);
        return (read(first) + read(second)) >> 5;
    };
    const uint32_t a = 0x8410, b = 0x39E7;  // 5-bit channels (16, 16, 16) and (7, 7, 7)
    // The channels are added, not ORed: planted sums are wider than five bits and carry into the
    // channels above.
    const uint32_t expected = (channel(16, 7) << 11) + (channel(16, 7) << 6) + channel(16, 7);
    blend_weight.set(weight);
    EXPECT_EQ(blend(a, b, weight), expected);
}

TEST_F(BlendTest, ChannelRoutinesKeepTheirRegisters) {
    const GuestCall five{.eax = 33, .edx = 0xEEEE, .ebx = 31, .ecx = 0, .esi = 0x1111};
    GuestCall r = call_lifted(0x4014D0, five);
    EXPECT_EQ(r.edx, expected_channel(31, 0, 33));
    expect_registers_kept(five, r, CHANGES_EDX);
    const GuestCall six{.eax = 32, .ebx = 63, .ecx = 0, .esi = 0x2222};
    r = call_lifted(0x4014FB, six);
    // The six-bit routine uses the weight without halving it: 63 - 32 = 31 parts of 63, and 1953 /
    // 64 gives 30.
    EXPECT_EQ(r.edx, (31u * 63u) / 64u);
    expect_registers_kept(six, r, CHANGES_EDX);
}

// The sprite blit's blend of one pixel, in place and through the call of
// blend_pixel (a stand-in that runs it): the same pixel, registers, flags,
// stack words below esp and blend globals.
int blend_calls = 0;
// Runs the real routine after counting, so the called path still yields a true blend to compare.
void counted_blend() {
    ++blend_calls;
    sub_00401524();
}

// Everything one blend leaves behind, compared member by member through the defaulted operator==.
struct BlendEffects {
    uint16_t pixel;
    uint32_t eax, ebx, ecx, edx, esi, edi, ebp, esp, current_va;
    uint32_t kind, a, b, carry;
    std::vector<uint8_t> stack, globals;
    bool operator==(const BlendEffects&) const = default;
};

BlendEffects blend_once(uint16_t target, uint16_t colour, uint8_t weight) {
    constexpr uint32_t at = TARGET + 64;
    write_u16(at, target);
    GuestContext& g = guest();
    const uint32_t esp = g.esp;
    // Both runs start from the same filler, so a byte that only one path writes shows up as a
    // difference.
    std::memset(guest_ptr(esp - 128), 0xCC, 128);
    std::memset(guest_ptr(blend_red.va), 0xCC, 0x28);
    g.eax = 0x12340000u, g.ebx = 0x56780000u, g.ecx = 0x9ABC, g.edx = 0xDEF0, g.esi = 0x1357, g.edi = at, g.ebp = 0x2468;
    LiftedFrame f = lifted_enter(0x401935);
    EXPECT_FALSE(blend_into_target(f, 0x401D5B, colour, weight));
    lifted_return(f);
    // Restoring esp makes the next run use the same stack addresses, which the comparison of
    // leftover stack words needs.
    g.esp = esp;
    BlendEffects e{read_u16(at), g.eax, g.ebx, g.ecx, g.edx, g.esi, g.edi, g.ebp, g.esp, g.current_va,
                   g.flags_kind, g.flags_a, g.flags_b, g.flags_carry, {}, {}};
    e.stack.assign(guest_ptr(esp - 128), guest_ptr(esp));
    e.globals.assign(guest_ptr(blend_red.va), guest_ptr(blend_red.va + 0x28));
    e.globals.push_back(blend_weight.get());
    return e;
}

TEST_F(BlendTest, InPlaceBlendHasTheCallsEffects) {
    struct Case {
        uint16_t target, colour;
        uint8_t weight;
        uint32_t flag;
    } cases[] = {{0x1234, 0xBEEF, 21, 0}, {0xFFFF, 0x0001, 62, 0}, {0x8410, 0x39E7, 1, 0},
                 {0x1234, 0x6EEF, 50, 1}, {0x7FFF, 0x0421, 33, 1}, {0x0000, 0xFFFF, 32, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.target << " " << k.colour << " w " << int(k.weight));
        pixel_format_flag.set(k.flag);
        blend_calls = 0;
        const BlendEffects in_place = blend_once(k.target, k.colour, k.weight);
        EXPECT_EQ(blend_calls, 0);
        BlendEffects called;
        {
            const StandIn s(blend_pixel, counted_blend);
            called = blend_once(k.target, k.colour, k.weight);
        }
        EXPECT_EQ(blend_calls, 1);
        EXPECT_EQ(in_place.pixel, expected_blend(k.target, k.colour, k.weight, k.flag == 1));
        EXPECT_TRUE(in_place == called);
        EXPECT_EQ(in_place.stack, called.stack);
        EXPECT_EQ(in_place.kind, called.kind);
        EXPECT_EQ(in_place.carry, called.carry);
    }
}

}  // namespace
