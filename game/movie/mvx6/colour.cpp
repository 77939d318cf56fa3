// Three sample blocks (Y, U, V) become 64 pixels of the output format, by
// the weight and field tables alone; the first entry also copies the block
// into the extra frame when one is set.
#include <cstring>

#include "game/movie/mvx6/mvx6.h"

namespace {
inline int32_t sar(uint32_t v, int n) { return static_cast<int32_t>(v) >> n; }
inline int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }
inline uint32_t entry(uint32_t origin, int32_t i) { return read_u32(origin + 4 * static_cast<uint32_t>(i)); }

// The pixel loop; rows `pitch` bytes apart. Samples outside -2048..2047
// would index the tables outside their ranges: the indices are held to
// them (-256..511 for the weights, -64..127 for the fields).
inline uint32_t pixel(uint32_t k) {
    const uint32_t Y = read_u32(MVX6_COEF_BLOCKS + 4 * k);
    const uint32_t U = read_u32(MVX6_COEF_BLOCKS + 256 + 4 * k);
    const uint32_t V = read_u32(MVX6_COEF_BLOCKS + 512 + 4 * k);
    const uint32_t y = static_cast<uint32_t>(sar(Y, 4)) + 128;
    const uint32_t r = entry(MVX6_V_SCALE_ORIGIN, clamp(sar(V, 4), -256, 511));
    const uint32_t u3 = entry(MVX6_U_THIRD_ORIGIN, clamp(sar(U, 4), -256, 511));
    const int32_t red = clamp(sar(y + r, 2), -64, 127);
    const int32_t blue = clamp(sar(y + static_cast<uint32_t>(sar(U, 3)), 2), -64, 127);
    const int32_t green = clamp(sar(y - static_cast<uint32_t>(sar(r, 1)) - u3, 2), -64, 127);
    return entry(MVX6_RED_FIELD_ORIGIN, red) | entry(MVX6_BLUE_FIELD_ORIGIN, blue) |
           entry(MVX6_GREEN_FIELD_ORIGIN, green);
}

// Four pixels from k on at once: the shifts and clamps in lanes, the table
// entries read one by one. Answers the last one's word.
using Lanes = int32_t __attribute__((vector_size(16)));
inline Lanes splat(int32_t v) { return Lanes{v, v, v, v}; }
inline Lanes clamp(Lanes v, int32_t lo, int32_t hi) {
    const Lanes low = v < splat(lo);
    v = (v & ~low) | (splat(lo) & low);
    const Lanes high = v > splat(hi);
    return (v & ~high) | (splat(hi) & high);
}
inline Lanes samples(uint32_t at) {
    Lanes v;
    std::memcpy(&v, guest_ptr(at), sizeof v);
    return v;
}
inline Lanes entries(uint32_t origin, Lanes i) {
    return Lanes{static_cast<int32_t>(entry(origin, i[0])), static_cast<int32_t>(entry(origin, i[1])),
                 static_cast<int32_t>(entry(origin, i[2])), static_cast<int32_t>(entry(origin, i[3]))};
}
inline uint32_t four_pixels(uint32_t k, uint16_t* out) {
    using U = uint32_t __attribute__((vector_size(16)));
    const Lanes Y = samples(MVX6_COEF_BLOCKS + 4 * k), U0 = samples(MVX6_COEF_BLOCKS + 256 + 4 * k);
    const Lanes V = samples(MVX6_COEF_BLOCKS + 512 + 4 * k);
    const U y = reinterpret_cast<U>(Y >> 4) + 128;
    const U r = reinterpret_cast<U>(entries(MVX6_V_SCALE_ORIGIN, clamp(V >> 4, -256, 511)));
    const U u3 = reinterpret_cast<U>(entries(MVX6_U_THIRD_ORIGIN, clamp(U0 >> 4, -256, 511)));
    const Lanes red = clamp(reinterpret_cast<Lanes>(y + r) >> 2, -64, 127);
    const Lanes blue = clamp(reinterpret_cast<Lanes>(y + reinterpret_cast<U>(U0 >> 3)) >> 2, -64, 127);
    const Lanes green = clamp(reinterpret_cast<Lanes>(y - reinterpret_cast<U>(reinterpret_cast<Lanes>(r) >> 1) - u3) >> 2, -64, 127);
    const Lanes word = entries(MVX6_RED_FIELD_ORIGIN, red) | entries(MVX6_BLUE_FIELD_ORIGIN, blue) |
                       entries(MVX6_GREEN_FIELD_ORIGIN, green);
    for (uint32_t i = 0; i < 4; ++i) out[i] = static_cast<uint16_t>(word[i]);
    return static_cast<uint32_t>(word[3]);
}

// The samples and the tables, one span of guest memory the pixels are read
// from.
inline constexpr uint32_t READ_LOW = MVX6_COEF_BLOCKS, READ_HIGH = MVX6_BLUE_FIELD_TABLE + 4 * 192;

void convert_pixels(GuestContext& g, uint32_t pitch) {
    const uint32_t top = g.edi, rows_end = top + 7 * pitch + 16;
    if (rows_end > top && (rows_end <= READ_LOW || top >= READ_HIGH)) {
        // The pixels land clear of everything they are made from: all 64
        // are made first, then stored a row at a time.
        uint16_t out[64];
        uint32_t last = 0;
        for (uint32_t k = 0; k < 64; k += 4) last = four_pixels(k, out + k);
        for (uint32_t row = 0; row < 8; ++row) std::memcpy(guest_ptr(top + row * pitch), out + 8 * row, 16);
        g.ebx = last;
        g.edi = top + 8 * pitch;
        g.esi = 256;
        return;
    }
    for (uint32_t k = 0; k < 64; ++k) {
        g.ebx = pixel(k);
        write_u16(g.edi, static_cast<uint16_t>(g.ebx));
        g.edi += 2;
        if ((k & 7) == 7) g.edi += pitch - 16;
    }
    g.esi = 256;
}
}  // namespace

// 0x47F814 mvx6_colour_convert_block: edi = the block's top-left pixel,
// rows 1280 bytes apart. esi ends as that pixel.
void sub_0047F814() {
    LiftedFrame f = lifted_enter(0x47F814);
    GuestContext& g = guest();
    guest_push32(g.edi);
    convert_pixels(g, MVX6_ROW_BYTES);
    f.test(g.esi, 0xFF);
    g.esi = guest_pop32(&g.esp);
    g.eax = mvx6_extra_frame.get();
    f.test(g.eax, g.eax);
    if (g.eax != 0) {
        g.edi = g.esi + mvx6_extra_frame_delta.get();
        for (uint32_t row = 0; row < 8 * MVX6_ROW_BYTES; row += MVX6_ROW_BYTES)
            for (uint32_t w = 0; w < 16; w += 4) write_u32(g.edi + row + w, read_u32(g.esi + row + w));
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x47F814, sub_0047F814);

// 0x47FA10 mvx6_colour_convert_block_wide: the same pixels, rows 4096 bytes
// apart, and no copy.
void sub_0047FA10() {
    LiftedFrame f = lifted_enter(0x47FA10);
    GuestContext& g = guest();
    convert_pixels(g, 4096);
    f.test(g.esi, 0xFF);
    lifted_return(f);
}
LIFTED_FUNCTION(0x47FA10, sub_0047FA10);
