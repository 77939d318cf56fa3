// The palette actors' tinted ramps and the scrolled and blended location
// textures (256 rows of 256 bytes each).
#include <cstring>

#include "game/draw2d/spans/span_support.h"

namespace {
constexpr uint32_t ROW = 256;
constexpr uint32_t LAYER_WORDS = LAYER_BYTES / 4;

// Four texel sums in one add; the mask keeps the shift inside each byte.
uint32_t packed_average(uint32_t a, uint32_t b) { return ((a + b) & 0xFEFEFEFEu) >> 1; }

// rep movsd of `count` dwords from source to destination at `site`.
void move_dwords(LiftedFrame& f, GuestContext& g, uint32_t site, uint32_t source, uint32_t destination,
                 uint32_t count) {
    g.esi = source;
    g.edi = destination;
    g.ecx = count;
    rep_movs(f, site, 4);
}

// The pass on host pointers, for a destination clear of both layers: each
// row of layer a turned left by one texel (what the pass's word stores
// leave), then averaged with layer b a word at a time.
void blend_rows_apart(uint8_t* __restrict a, const uint8_t* __restrict b, uint8_t* __restrict destination) {
    for (uint32_t row = 0; row < LAYER_BYTES; row += ROW) {
        uint8_t* r = a + row;
        const uint8_t first = r[0];
        std::memmove(r, r + 1, ROW - 1);
        r[ROW - 1] = first;
        for (uint32_t k = 0; k < ROW; k += 4) {
            uint32_t x, y;
            std::memcpy(&x, r + k, 4);
            std::memcpy(&y, b + row + k, 4);
            const uint32_t v = packed_average(x, y);
            std::memcpy(destination + row + k, &v, 4);
        }
    }
}

// The single pass of the two single-pass blends: layer a rotated left by one
// texel as it is read, averaged with layer b into the destination. The
// registers live in locals (guest stores never reach the context) and land
// in it as the loop leaves them.
void blend_pass(GuestContext& g, uint32_t destination) {
    static_assert(SCROLL_LAYER_A + LAYER_BYTES <= SCROLL_LAYER_B, "the layers lie apart");
    const uint64_t end = uint64_t{destination} + LAYER_BYTES;
    const auto clear_of = [&](uint32_t layer) { return end <= layer || destination >= layer + LAYER_BYTES; };
    if (end <= 0x100000000u && clear_of(SCROLL_LAYER_A) && clear_of(SCROLL_LAYER_B)) {
        blend_rows_apart(guest_ptr(SCROLL_LAYER_A), guest_ptr(SCROLL_LAYER_B), guest_ptr(destination));
    } else {
        uint32_t esi = SCROLL_LAYER_A, edi = destination, ebx = SCROLL_LAYER_B, edx = 256;
        do {
            const uint32_t first = read_u8(esi);
            uint32_t ecx = 64;
            do {
                const uint32_t next = ecx == 1 ? first : read_u8(esi + 4);
                const uint32_t word = (read_u32(esi) >> 8) | (next << 24);
                write_u32(esi, word);
                write_u32(edi, packed_average(word, read_u32(ebx)));
                esi += 4;
                edi += 4;
                ebx += 4;
            } while (--ecx != 0);
        } while (--edx != 0);
    }
    g.esi = SCROLL_LAYER_A + LAYER_BYTES;
    g.edi = destination + LAYER_BYTES;
    g.ebx = SCROLL_LAYER_B + LAYER_BYTES;
    g.ecx = 0;
    g.edx = 0;
}
}  // namespace

// 0x4031C3 build_tinted_palette: [esp+4] red, green, blue offsets, source
// palette, destination row (the caller removes them). Each colour lands in
// the high half of its dword, 5-5-5 or 5-6-5 as the display is.
void sub_004031C3() {
    LiftedFrame f = lifted_enter(0x4031C3);
    GuestContext& g = guest();
    guest_push32(g.ebp);
    g.ebp = g.esp;
    guest_push32(g.eax);
    auto clamp_offset = [&](uint32_t v, const GuestGlobal<uint16_t>& offset) {
        f.cmp(v, 0xFFFFFF81u);
        if (f.cond(COND_L)) v = 0xFFFFFF81u;
        f.cmp(v, 127);
        if (f.cond(COND_G)) v = 127;
        write_u8(offset.va, static_cast<uint8_t>(v));
    };
    clamp_offset(read_u32(g.ebp + 8), tint_offset_red);
    clamp_offset(read_u32(g.ebp + 12), tint_offset_green);
    clamp_offset(read_u32(g.ebp + 16), tint_offset_blue);
    tint_source.set(read_u32(g.ebp + 20));
    tint_destination.set(read_u32(g.ebp + 24));
    g.eax = guest_pop32(&g.esp);
    g.ebp = guest_pop32(&g.esp);
    draw2d_push_all();
    const uint32_t blue_row = uint32_t{read_u8(tint_offset_blue.va)} << 8;
    const uint32_t green_row = uint32_t{read_u8(tint_offset_green.va)} << 8;
    const uint32_t red_row = uint32_t{read_u8(tint_offset_red.va)} << 8;
    g.esi = tint_source.get();
    g.edi = tint_destination.get();
    colour_table_counter.set(256);
    const bool rgb555 = palette_format_flag.get() == 1;
    do {
        const uint32_t b = read_u8(CLAMP_TABLE + (blue_row | read_u8(g.esi)));
        const uint32_t gr = read_u8(CLAMP_TABLE + (green_row | read_u8(g.esi + 1)));
        const uint32_t r = read_u8(CLAMP_TABLE + (red_row | read_u8(g.esi + 2)));
        const uint32_t c = rgb555 ? (b >> 3) | ((gr >> 3) << 5) | ((r >> 3) << 10)
                                  : (b >> 3) | ((gr >> 2) << 5) | ((r >> 3) << 11);
        write_u32(g.edi, c << 16);
        g.esi += 4;
        g.edi += 4;
        colour_table_counter.set(f.dec(colour_table_counter.get()));
    } while (colour_table_counter.get() != 0);
    draw2d_pop_all();
    lifted_return(f);
}
LIFTED_FUNCTION(0x4031C3, sub_004031C3);

// 0x403EF0 scroll_layer_b_up: row 0 parks in the spare rows right after the
// layer, and one move of the whole layer brings it in as row 255.
void sub_00403EF0() {
    LiftedFrame f = lifted_enter(0x403EF0);
    GuestContext& g = guest();
    draw2d_push_all();
    move_dwords(f, g, 0x403F02, SCROLL_LAYER_B, SCROLL_SPARE_ROWS, ROW / 4);
    move_dwords(f, g, 0x403F15, SCROLL_LAYER_B + ROW, SCROLL_LAYER_B, LAYER_WORDS);
    draw2d_pop_all();
    lifted_return(f);
}
LIFTED_FUNCTION(0x403EF0, sub_00403EF0);

// 0x403F19 scroll_layer_a_left: every row rotates left by one texel.
void sub_00403F19() {
    LiftedFrame f = lifted_enter(0x403F19);
    GuestContext& g = guest();
    draw2d_push_all();
    for (uint32_t row = SCROLL_LAYER_A; row < SCROLL_LAYER_A + LAYER_BYTES; row += ROW) {
        const uint8_t first = read_u8(row);
        move_dwords(f, g, 0x403F30, row + 1, row, ROW / 4);
        write_u8(row + ROW - 1, first);
    }
    draw2d_pop_all();
    lifted_return(f);
}
LIFTED_FUNCTION(0x403F19, sub_00403F19);

// 0x403F3B init_scroll_layers: [esp+4] texture, copied into both layers.
void sub_00403F3B() {
    LiftedFrame f = lifted_enter(0x403F3B);
    GuestContext& g = guest();
    draw2d_enter_frame();
    g.esi = read_u32(g.ebp + 8);
    for (uint32_t k = 0; k < LAYER_WORDS; ++k) {
        const uint32_t w = read_u32(g.esi + 4 * k);
        write_u32(SCROLL_LAYER_A + 4 * k, w);
        write_u32(SCROLL_LAYER_B + 4 * k, w);
    }
    draw2d_leave_frame();
    lifted_return(f);
}
LIFTED_FUNCTION(0x403F3B, sub_00403F3B);

// 0x403F68 blend_scroll_layers: [esp+4] destination; one step of the
// blended texture.
void sub_00403F68() {
    LiftedFrame f = lifted_enter(0x403F68);
    GuestContext& g = guest();
    draw2d_enter_frame();
    if (call_direct(f, 0x403F71, scroll_layer_b_up)) return;
    blend_pass(g, read_u32(g.ebp + 8));
    draw2d_leave_frame();
    lifted_return(f);
}
LIFTED_FUNCTION(0x403F68, sub_00403F68);

// 0x403FB9 scroll_texture_up: [esp+4] texture, moved up two rows in place.
void sub_00403FB9() {
    LiftedFrame f = lifted_enter(0x403FB9);
    GuestContext& g = guest();
    draw2d_enter_frame();
    const uint32_t texture = read_u32(g.ebp + 8);
    move_dwords(f, g, 0x403FCB, texture, SCROLL_SPARE_ROWS, 2 * ROW / 4);
    move_dwords(f, g, 0x403FDD, texture + 2 * ROW, texture, (LAYER_BYTES - 2 * ROW) / 4);
    move_dwords(f, g, 0x403FEA, SCROLL_SPARE_ROWS, texture + LAYER_BYTES - 2 * ROW, 2 * ROW / 4);
    draw2d_leave_frame();
    lifted_return(f);
}
LIFTED_FUNCTION(0x403FB9, sub_00403FB9);

// 0x403FEF blend_scroll_layers_alt: the same step as blend_scroll_layers.
void sub_00403FEF() {
    LiftedFrame f = lifted_enter(0x403FEF);
    GuestContext& g = guest();
    draw2d_enter_frame();
    if (call_direct(f, 0x403FF8, scroll_layer_b_up)) return;
    blend_pass(g, read_u32(g.ebp + 8));
    draw2d_leave_frame();
    lifted_return(f);
}
LIFTED_FUNCTION(0x403FEF, sub_00403FEF);

// 0x40403A blend_scroll_layers_split: the same step as three passes.
void sub_0040403A() {
    LiftedFrame f = lifted_enter(0x40403A);
    GuestContext& g = guest();
    draw2d_enter_frame();
    if (call_direct(f, 0x404043, scroll_layer_a_left)) return;
    if (call_direct(f, 0x404048, scroll_layer_b_up)) return;
    const uint32_t destination = read_u32(g.ebp + 8);
    for (uint32_t k = 0; k < LAYER_WORDS; ++k)
        write_u32(destination + 4 * k,
                  packed_average(read_u32(SCROLL_LAYER_A + 4 * k), read_u32(SCROLL_LAYER_B + 4 * k)));
    draw2d_leave_frame();
    lifted_return(f);
}
LIFTED_FUNCTION(0x40403A, sub_0040403A);
