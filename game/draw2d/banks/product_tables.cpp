// The blend product tables and the compiled colour blends over them: a
// weighted channel blend is two table reads, an add and a shift.
#include "game/draw2d/draw2d.h"

namespace {
uint32_t product32(uint32_t row, uint32_t column) { return read_u32(PRODUCT_TABLE_32 + 4 * (32 * row + column)); }
uint32_t product64(uint32_t row, uint32_t column) { return read_u32(PRODUCT_TABLE_64 + 4 * (64 * row + column)); }
int32_t as_signed(uint32_t v) { return static_cast<int32_t>(v); }
}  // namespace

// 0x424F7E build_product_tables: i x j for 32 x 32, then 64 x 64. Keeps all
// but eax.
void sub_00424F7E() {
    LiftedFrame f = lifted_enter(0x424F7E);
    GuestContext& g = guest();
    if (stack_check(f, 0x28)) return;
    for (uint32_t i = 0; i < 32; ++i)
        for (uint32_t j = 0; j < 32; ++j) write_u32(PRODUCT_TABLE_32 + 4 * (32 * i + j), i * j);
    for (uint32_t i = 0; i < 64; ++i)
        for (uint32_t j = 0; j < 64; ++j) write_u32(PRODUCT_TABLE_64 + 4 * (64 * i + j), i * j);
    g.eax = 64;
    lifted_return(f);
}
LIFTED_FUNCTION(0x424F7E, sub_00424F7E);

// 0x425023 blend_channel5: eax a, edx b, ebx weight 0..63 (halved) -> eax
// ((31 - t) a + t b) >> 5. edx is not kept.
void sub_00425023() {
    LiftedFrame f = lifted_enter(0x425023);
    GuestContext& g = guest();
    if (stack_check(f, 0x24)) return;
    const uint32_t t = static_cast<uint32_t>(as_signed(g.ebx) >> 1);
    const uint32_t sum = product32(31 - t, g.eax) + product32(t, g.edx);
    g.edx = sum;
    g.eax = static_cast<uint32_t>(as_signed(sum) >> 5);
    lifted_return(f);
}
LIFTED_FUNCTION(0x425023, sub_00425023);

// 0x42507E blend_channel6: eax a, edx b, ebx weight 0..63 -> eax
// ((63 - t) a + t b) >> 6. edx is not kept.
void sub_0042507E() {
    LiftedFrame f = lifted_enter(0x42507E);
    GuestContext& g = guest();
    if (stack_check(f, 0x24)) return;
    const uint32_t sum = product64(63 - g.ebx, g.eax) + product64(g.ebx, g.edx);
    g.edx = sum;
    g.eax = static_cast<uint32_t>(as_signed(sum) >> 6);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42507E, sub_0042507E);

// 0x4250D6 blend_pixels: eax pixel A, ebx pixel B, weight blend_weight (B's
// share) -> ebx, split by pixel_depth (5-6-5 keeps green's top five bits).
// Keeps ecx, edx, esi, edi, ebp.
void sub_004250D6() {
    LiftedFrame f = lifted_enter(0x4250D6);
    GuestContext& g = guest();
    if (stack_check(f, 0x48)) return;
    guest_push_registers(SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.ebp = g.esp;
    g.esp -= 0x1C;  // A's channels, B's channels, the weight
    const bool rgb565 = pixel_depth.get() == 16;
    const uint32_t pixels[2] = {g.eax, g.ebx};
    for (uint32_t p = 0; p < 2; ++p) {
        const uint32_t v = pixels[p];
        const uint32_t at = g.ebp - 0x0C - 0x0C * p;
        write_u32(at + 8, rgb565 ? (v & 0xF800u) >> 11 : (v & 0x7C00u) >> 10);
        write_u32(at + 4, rgb565 ? (v & 0x07E0u) >> 6 : (v & 0x03E0u) >> 5);
        write_u32(at, v & 0x1Fu);
    }
    write_u32(g.ebp - 0x1C, blend_weight.get());
    static constexpr uint32_t returns[3] = {0x42516B, 0x425183, 0x42519B};
    for (uint32_t ch = 0; ch < 3; ++ch) {
        const uint32_t slot = 8 - 4 * ch;  // red, green, blue
        g.eax = read_u32(g.ebp - 0x0C + slot);
        g.edx = read_u32(g.ebp - 0x18 + slot);
        g.ebx = read_u32(g.ebp - 0x1C);
        if (call_direct(f, ReturnVa::at(returns[ch]), blend_channel5)) return;
        write_u32(g.ebp - 0x0C + slot, g.eax);
    }
    const uint32_t red = read_u32(g.ebp - 4), green = read_u32(g.ebp - 8), blue = read_u32(g.ebp - 0x0C);
    g.ebx = rgb565 ? (red << 11) + (green << 6) + blue : (red << 10) + (green << 5) + blue;
    g.esp = g.ebp;
    guest_pop_registers(SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4250D6, sub_004250D6);
