// The menu's three-line description texts with their fade-in, and the
// layout variant list.
#include "game/draw2d/banks/sprite_banks.h"
#include "game/draw2d/draw2d.h"
#include "game/frontend/menu/menu.h"
#include "game/frontend/title/title.h"

namespace {

constexpr uint32_t LOCAL_VARIANT = 0x04;

enum VariantLabel : uint32_t {
    VARIANT_LINE_1 = 0x431DEB,
    VARIANT_LINE_2 = 0x432024,
    VARIANT_LINE_3 = 0x43225D,
    VARIANT_LINE_4 = 0x432496,
    VARIANT_LINE_5 = 0x4326CF,
    VARIANT_LINE_6 = 0x432908,
};

// One case body: the six texts, line `bright` at full brightness. Each
// body's calls return at its own addresses.
[[nodiscard]] bool print_variant_lines(LiftedFrame& f, GuestContext& g, uint32_t body, uint32_t bright) {
    for (uint32_t k = 0; k < 6; ++k) {
        guest_push32(LAYOUT_VARIANT_TEXTS + 8 * k);
        guest_push32(k == bright ? 0u : 1u);
        guest_push32(0);
        guest_push32(menu_div(100 + 30 * k, ui_scale_y.get()));
        guest_push32(menu_div(menu_div(layout_width.get(), 2) - 30, ui_scale_x.get()) + menu_div(100, ui_scale_x.get()));
        if (call_direct(f, ReturnVa::at(body + 0x59 + 0x5E * k), print_text)) return true;
        g.esp += 0x14;
    }
    return false;
}

}  // namespace

// 0x43126A draw_menu_texts: prints group eax at the current fade, then
// halves the fade down to 1. A negative group draws nothing.
// Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_0043126A() {
    LiftedFrame f = lifted_enter(0x43126A);
    GuestContext& g = guest();
    if (stack_check(f, 0x3C)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 0x24;
    write_u32(g.ebp - 4, g.eax);
    if (static_cast<int32_t>(read_u32(g.ebp - 4)) < 0) {
        menu_epilogue(f, g);
        return;
    }
    static constexpr ReturnVa SITES[3] = {0x4312BE, 0x4312F6, 0x43132E};
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t line = MENU_TEXTS + MENU_TEXT_GROUP * read_u32(g.ebp - 4) + MENU_TEXT_LINE * i;
        guest_push32(line);
        guest_push32(menu_text_fade.get());
        guest_push32(1);
        guest_push32(menu_div(layout_height.get() - 100, ui_scale_y.get()) + i * menu_div(15, ui_scale_y.get()));
        guest_push32(menu_div(menu_div(layout_width.get(), 2) + 34, ui_scale_x.get()));
        if (call_direct(f, SITES[i], print_text_variant1)) return;
        g.esp += 0x14;
    }
    const uint32_t half = menu_div(menu_text_fade.get(), 2);
    menu_text_fade.set(static_cast<int32_t>(half) <= 0 ? 1u : half);
    menu_epilogue(f, g);
}
LIFTED_FUNCTION(0x43126A, sub_0043126A);

// 0x431DB5 draw_layout_variant_list: the six variant texts, the one its
// table body picks at full brightness; a variant above 5 draws nothing.
// Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_00431DB5() {
    LiftedFrame f = lifted_enter(0x431DB5);
    GuestContext& g = guest();
    if (stack_check(f, 0x38)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 8;
    write_u32(g.ebp - LOCAL_VARIANT, layout_variant.get());
    f.cmp(read_u32(g.ebp - LOCAL_VARIANT), 5);
    if (!f.cond(COND_A)) {
        const uint32_t jump_target = read_u32(LAYOUT_VARIANT_TABLE + 4 * read_u32(g.ebp - LOCAL_VARIANT));
        uint32_t bright;
        switch (jump_target) {
        case VARIANT_LINE_1: bright = 0; break;
        case VARIANT_LINE_2: bright = 1; break;
        case VARIANT_LINE_3: bright = 2; break;
        case VARIANT_LINE_4: bright = 3; break;
        case VARIANT_LINE_5: bright = 4; break;
        case VARIANT_LINE_6: bright = 5; break;
        default: menu_foreign_jump(f, g, jump_target); return;
        }
        if (print_variant_lines(f, g, jump_target, bright)) return;
    }
    menu_epilogue(f, g);
}
LIFTED_FUNCTION(0x431DB5, sub_00431DB5);
