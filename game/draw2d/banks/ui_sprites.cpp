// The UI sprite draw routines, the gauge panel's named sprites, the
// caption picture and the save-slot thumbnail through its mask.
#include "game/draw2d/draw2d.h"
#include "game/platform/platform.h"

namespace {
inline constexpr uint32_t GAUGE_NAMES = 0x4C4B95, GAUGE_NAME_STRIDE = 8, GAUGE_NAMES_COUNT = 7;

// Bit 0: half width at 400 pixels or fewer; bit 8: half height below 400.
uint32_t halving_flags() {
    uint32_t flags = static_cast<int32_t>(screen_width.get()) > 400 ? 0u : 1u;
    if (static_cast<int32_t>(screen_height.get()) < 400) flags |= 0x100;
    return flags;
}

// The five draw routines: eax bank, edx index, ebx sub-index (grouped banks
// only), ecx x, [esp+4] y, for mode8 [esp+8] the alpha divisor. Keep esi,
// edi, ebp. A bank or record outside the tables (a damaged save's picture),
// or a bank not loaded (no records), draws nothing.
void ui_sprite(uint32_t va, uint32_t frame, uint32_t mode, uint32_t brightness, bool divisor) {
    LiftedFrame f = lifted_enter(va);
    GuestContext& g = guest();
    if (stack_check_frame(f, frame)) return;
    uint32_t number = 0;
    if (!ui_sprite_record_number(g.eax, g.edx, g.ebx, number) || read_u32(UI_BANK_RECORDS + 4 * g.eax) == 0)
        return lifted_return(f, divisor ? 8 : 4);
    guest_push_registers(SAVE_ESI);
    g.esp -= 16;
    g.esi = g.esp;
    write_u32(g.esi + REQUEST_X, g.ecx);
    write_u32(g.esi + REQUEST_Y, read_u32(g.esi + 16 + 4 + 4));
    write_u32(g.esi + REQUEST_FLAGS, mode);
    write_u32(g.esi + REQUEST_SPRITE, read_u32(UI_BANK_RECORDS + 4 * g.eax) + SPRITE_RECORD_SIZE * number);
    g.ebx = halving_flags();
    g.ecx = brightness;
    g.eax = divisor ? read_u32(g.esi + 16 + 4 + 8) : 0u;
    if (call_direct(f, ReturnVa::at(va + 0xA3), sprite_blit)) return;
    g.esp += 16;
    guest_pop_registers(SAVE_ESI);
    lifted_return(f, divisor ? 8 : 4);
}

}  // namespace

// 0x4274B0 draw_ui_sprite: two-byte pixels, normal brightness.
void sub_004274B0() { ui_sprite(0x4274B0, LIFTED_FRAME(0x34), SPRITE_FLAG_WEIGHTED, 0, false); }
LIFTED_FUNCTION(0x4274B0, sub_004274B0);
// 0x42756A draw_ui_sprite_mode0: one-byte pixels.
void sub_0042756A() { ui_sprite(0x42756A, LIFTED_FRAME(0x34), 0, 0, false); }
LIFTED_FUNCTION(0x42756A, sub_0042756A);
// 0x427624 draw_ui_sprite_mode0_alt: one-byte pixels at half brightness.
void sub_00427624() { ui_sprite(0x427624, LIFTED_FRAME(0x34), 0, 1, false); }
LIFTED_FUNCTION(0x427624, sub_00427624);
// 0x4276E1 draw_ui_sprite_mode8: two-byte pixels, alphas divided by al.
void sub_004276E1() { ui_sprite(0x4276E1, LIFTED_FRAME(0x34), SPRITE_FLAG_DIVIDED_WEIGHT, 0, true); }
LIFTED_FUNCTION(0x4276E1, sub_004276E1);
// 0x42779C draw_ui_sprite_alt: two-byte pixels at half brightness.
void sub_0042779C() { ui_sprite(0x42779C, LIFTED_FRAME(0x34), SPRITE_FLAG_WEIGHTED, 1, false); }
LIFTED_FUNCTION(0x42779C, sub_0042779C);

// 0x427315 resolve_ui_sprites: the seven named pairs, and records A..D of
// the gauge block from pairs 1..4 (0 for a name not found). Keeps every
// register but eax.
void sub_00427315() {
    LiftedFrame f = lifted_enter(0x427315);
    GuestContext& g = guest();
    if (stack_check(f, 0x24)) return;
    guest_push_registers(SAVE_EBX | SAVE_EDX | SAVE_ESI);
    for (g.esi = 0; g.esi < GAUGE_NAMES_COUNT; ++g.esi) {
        g.eax = GAUGE_NAMES + GAUGE_NAME_STRIDE * g.esi;
        g.edx = GAUGE_PAIR_BANK[g.esi];
        g.ebx = GAUGE_PAIR_INDEX[g.esi];
        if (call_direct(f, ReturnVa::at(0x427340 + 0x14 * g.esi), ui_sprite_lookup_by_name)) return;
    }
    for (uint32_t pair = 1; pair <= 4; ++pair)
        write_u32(GAUGE_IMAGE_BLOCK + UI_BASE + 4 * (pair - 1), gauge_pair_record(pair));
    guest_pop_registers(SAVE_EBX | SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x427315, sub_00427315);

// 0x427432 draw_memory_bank_image: eax = x, edx = y; the memory bank's
// sprite in two-byte mode. Keeps every register but eax.
void sub_00427432() {
    LiftedFrame f = lifted_enter(0x427432);
    GuestContext& g = guest();
    if (stack_check(f, 0x30)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI);
    g.esp -= 16;
    g.esi = g.esp;
    write_u32(g.esi + REQUEST_X, g.eax);
    write_u32(g.esi + REQUEST_Y, g.edx);
    write_u32(g.esi + REQUEST_FLAGS, SPRITE_FLAG_WEIGHTED);
    write_u32(g.esi + REQUEST_SPRITE, memory_bank.get());
    g.ebx = halving_flags();
    g.ecx = 0;
    g.eax = 0;
    if (call_direct(f, 0x427498, sprite_blit)) return;
    g.esp += 16;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x427432, sub_00427432);

// 0x427B8C masked_image_blit: eax = a 64 x 64 image, edx = x, ebx = y. Its
// pixels where the mask's bit is 1, every other one at half width (400
// pixels or fewer) or half height (below 400). No clipping. Keeps ebx, ecx,
// esi, edi, ebp. Replaceable.
void sub_00427B8C_body() {
    LiftedFrame f = lifted_enter(0x427B8C);
    GuestContext& g = guest();
    if (stack_check(f, 76)) return;
    const uint32_t width = screen_width.get();
    const uint32_t sx = static_cast<int32_t>(width) <= 400 ? 2u : 1u;
    const uint32_t sy = static_cast<int32_t>(screen_height.get()) < 400 ? 2u : 1u;
    const uint32_t drawn = 64 / sx;
    uint32_t d = current_draw_target.get() + 2 * (width * g.ebx + g.edx);
    for (uint32_t r = 0; r < 64; r += sy) {
        for (uint32_t c = 0; c < 64; c += sx) {
            if ((read_u8(MASKED_BLIT_MASK + 8 * r + c / 8) >> (c % 8)) & 1u) write_u16(d, read_u16(g.eax + 128 * r + 2 * c));
            d += 2;
        }
        d += 2 * (width - drawn);
    }
    g.edx = d;
    lifted_return(f);
}
LIFTED_REPLACEABLE(0x427B8C, sub_00427B8C_body);
