// The printers' shared frame and glyph loop: the text is formatted into a
// buffer on the guest stack and drawn glyph by glyph in one font.
#pragma once

#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/platform/platform.h"

namespace text {

// Below ebp, after the six saves: the text, the pen, the size flags, the
// argument pointer, the scaled printer's line start.
inline constexpr uint32_t BUFFER = 504, PEN_X = 508, PEN_Y = 512, SIZE_FLAGS = 516, ARG_POINTER = 520,
                          LINE_START = 524, LOCALS = 524;
// Above ebp: the return address, then the stack arguments.
inline constexpr uint32_t ARGS = 24 + 4;
inline constexpr uint32_t SPACE = 0x20, LINE_FEED = 0x0A, CARRIAGE_RETURN = 0x0D;

inline bool valid_font(uint32_t n) { return static_cast<int32_t>(n) >= 0 && static_cast<int32_t>(n) <= 9; }
inline bool drawn(uint32_t c) { return c != SPACE && c != LINE_FEED && c != CARRIAGE_RETURN; }
inline uint32_t arg(uint32_t i) { return read_u32(guest().ebp + ARGS + 4 * i); }
inline uint32_t idiv(uint32_t a, uint32_t b) {
    return divide_i64_by_i32(static_cast<int32_t>(a) < 0 ? 0xFFFFFFFFu : 0u, a, b).quotient;
}
inline bool narrow_screen() { return static_cast<int32_t>(screen_width.get()) < 640; }

inline void enter(uint32_t locals = LOCALS) {
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= locals;
}
inline void leave(LiftedFrame& f) {
    GuestContext& g = guest();
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}

// The format (stack argument `format`) and what follows it into the buffer
// of `size` bytes, cut to fit. True: unwound.
[[nodiscard]] inline bool format(LiftedFrame& f, ReturnVa return_va, uint32_t format_arg, uint32_t size = BUFFER) {
    GuestContext& g = guest();
    write_u32(g.ebp - ARG_POINTER, g.ebp + ARGS + 4 * (format_arg + 1));
    g.eax = g.ebp - size;
    g.edx = arg(format_arg);
    g.ebx = g.ebp - ARG_POINTER;
    g.ecx = size;
    return call_direct(f, return_va, crt_vsnprintf);
}

// The width the printers move the pen over the text at va in font n.
inline uint32_t measure(uint32_t va, uint32_t n) {
    if (!valid_font(n)) return 0;
    uint32_t width = 0;
    for (uint32_t c; (c = read_u8(va)) != 0; ++va)
        width += read_u32(font_record(n) + FONT_EXTRA_SPACING) + read_u32(font_record(n) + FONT_ADVANCE + 4 * c);
    return width;
}

// darken_band(y - 13) for font 0, (y - 7) for font 2. True: unwound.
[[nodiscard]] inline bool band(LiftedFrame& f, ReturnVa return_va, uint32_t n, uint32_t y) {
    GuestContext& g = guest();
    if (n != 0 && n != 2) return false;
    guest_push32(y - (n == 0 ? 13u : 7u));
    if (call_direct(f, return_va, darken_band)) return true;
    g.esp += 4;
    return false;
}

// The glyph of the character at esi through draw_plain_glyph, then the
// font's extra spacing; esi moves on. edi holds the font. True: unwound.
[[nodiscard]] inline bool plain_glyph(LiftedFrame& f, ReturnVa return_va) {
    GuestContext& g = guest();
    g.eax = read_u8(g.esi);
    g.edx = g.ebp - PEN_X;
    g.ebx = g.ebp - PEN_Y;
    g.ecx = g.edi;
    if (call_direct(f, return_va, draw_plain_glyph)) return true;
    write_u32(g.ebp - PEN_X, read_u32(g.ebp - PEN_X) + read_u32(font_record(g.edi) + FONT_EXTRA_SPACING));
    ++g.esi;
    return false;
}

inline bool font_ready(uint32_t n) { return valid_font(n) && read_u32(font_record(n) + FONT_LOADED) != 0; }

}  // namespace text
