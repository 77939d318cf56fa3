// What the span rasterizer's units share: its exit sequence and its 8.8
// products.
#pragma once

#include <cstdint>

#include "game/draw2d/draw2d.h"
#include "game/draw2d/pixels/pixel_support.h"

// The segment slots of GuestContext::segments (no address uses them).
inline constexpr uint32_t SEG_DS = 0, SEG_ES = 1, SEG_FS = 2;

// pop fs; popad; ret: undoes the frame draw_frame_scaled built and returns to
// its caller.
inline void span_exit_sequence(LiftedFrame& f, GuestContext& g) {
    g.segments[SEG_FS] = static_cast<uint16_t>(guest_pop32(&g.esp));
    draw2d_pop_all();
    lifted_return(f);
}

// imul by the step, shrd 8: bits 8..39 of the signed product.
inline uint32_t span_mulstep(uint32_t v) {
    const int64_t p = int64_t{static_cast<int32_t>(v)} * static_cast<int32_t>(span_step.get());
    return static_cast<uint32_t>(static_cast<uint64_t>(p) >> 8);
}

inline uint32_t sign_extend16(uint16_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v))); }
inline uint32_t sign_extend8(uint8_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v))); }
inline void set_low_byte(uint32_t& r, uint32_t v) { r = (r & 0xFFFFFF00u) | (v & 0xFFu); }
