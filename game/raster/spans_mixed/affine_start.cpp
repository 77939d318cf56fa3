/*
 * Turns a textured span's record into the registers and raster words its pixel loop walks with. U
 * and V are read, moved on to the span's first column and split into a texel address in esi and
 * 16-bit fractions, while their steps become a two-entry address table and fraction words. The
 * walk adds fractions and lets the carry out of V, as 0 or -1 in edx, choose the table entry.
 */
#include "game/raster/spans_mixed/affine_start.h"

// The record address is kept in r because ebp gets overwritten. The count is not tested here; the
// depth and Gouraud callers turn away counts below 1 beforehand.
void affine_span_start(GuestContext& g, AffineVariant variant) {
    const uint32_t r = g.ebp;
    const int32_t x = static_cast<int32_t>(g.ebx);
    if (variant == AffineVariant::Gouraud) {
        raster_gouraud_column.set(g.ebx);
        raster_span_count.set(static_cast<int32_t>(g.ecx));
        raster_gouraud_shade.set(read_u32(r + SURFACE_SHADE));
        raster_gouraud_shade_step.set(read_u32(r + SURFACE_SHADE_STEP));
    }
    raster_colour_bank.set(read_u8(r + SURFACE_PALETTE_ROW));
    if (variant == AffineVariant::Level) {
        raster_level_index.as<uint8_t>().set(read_u8(r + SURFACE_PALETTE_ROW + 1));
        raster_span_count.set(static_cast<int32_t>(g.ecx));
    }
    if (variant == AffineVariant::Bytes8 || variant == AffineVariant::Texels16)
        raster_span_count.set(static_cast<int32_t>(g.ecx));
    const int32_t x0 = static_cast<int32_t>(read_u32(r + SURFACE_REFERENCE_COLUMN)) >> 12;
    const uint32_t d = static_cast<uint32_t>(x) - static_cast<uint32_t>(x0);
    const uint32_t du = read_u32(r + SURFACE_DU);
    const uint32_t dv = read_u32(r + SURFACE_DV);
    uint32_t u = read_u32(r + SURFACE_U);
    uint32_t v = read_u32(r + SURFACE_V);
    // A span starting at or left of the reference column keeps the record's values. With x0 = 1, x
    // = 5 and du = 0x14CCD, d is 4 and u gains 0x53334; unsigned wrap lets negative steps work
    // too.
    if (x > x0) {
        if (variant == AffineVariant::Gouraud)
            raster_gouraud_shade.set(read_u32(r + SURFACE_SHADE) + d * read_u32(r + SURFACE_SHADE_STEP));
        u += d * du;
        v += d * dv;
    }
    if (variant == AffineVariant::Bytes8) {
        raster_du_fraction_high.set(static_cast<uint16_t>(du));
        raster_dv_fraction_high.set(static_cast<uint16_t>(dv));
    } else {
        raster_du_fraction.set(static_cast<uint16_t>(du));
        raster_dv_fraction.set(dv << 16);
    }
    const uint32_t t = read_u32(r + SURFACE_TEXTURE_PAGE);
    if (variant == AffineVariant::Level) {
        // DU and then V pass through the stack slot below the return address.
        write_u32(g.esp - 4, du);
        write_u32(g.esp - 4, v);
        const uint32_t entry = t + TEXTURE_LEVEL_ENTRY_SIZE * raster_level_index.get();
        raster_level_offset.set(read_u32(entry));
        raster_level_shift.as<uint8_t>().set(read_u8(entry + 4));
        raster_level_row_step.set(read_u16(entry + 6));
        const uint32_t shift = raster_level_shift.get() & 31u;
        // Masking off the fraction before the shift keeps it out of the column bits. A shift of 8
        // gives rows of 256 texels, a shift of 10 rows of 64.
        const uint32_t s0 = static_cast<uint32_t>(static_cast<int32_t>(dv & 0xFFFF0000u) >> shift) +
                            static_cast<uint32_t>(static_cast<int32_t>(du) >> 16);
        write_u32(RASTER_TEXEL_STEPS, s0);
        write_u32(RASTER_TEXEL_STEPS - 4, s0 + raster_level_row_step.get());
        g.esi = t + static_cast<uint32_t>(static_cast<int32_t>(v & 0xFFFF0000u) >> shift) +
                static_cast<uint32_t>(static_cast<int32_t>(u) >> 16) + raster_level_offset.get();
        g.ecx = (v << 16) | (u & 0xFFFFu);
        g.ebp = t - COLOUR_TABLE_BELOW_PAGE;
        g.ebx = raster_colour_index.get();
        // V is added one step ahead, so edx already picks the first move while the texel read
        // below is still the starting one.
        const uint32_t before = g.ecx;
        g.ecx += raster_dv_fraction.get();
        g.edx = 0u - (g.ecx < before ? 1u : 0u);
        g.ebx = (g.ebx & 0xFFFFFF00u) | read_u8(g.esi);
        return;
    }
    // The second entry adds one row for when the V fraction carries. dv = -0x8000 gives -256 here
    // with fraction 0x8000, so a carrying step nets 0 rows.
    const uint32_t s0 = static_cast<uint32_t>(static_cast<int32_t>(dv & 0xFFFF0000u) >> 8) +
                        static_cast<uint32_t>(static_cast<int32_t>(du) >> 16);
    write_u32(RASTER_TEXEL_STEPS, s0);
    write_u32(RASTER_TEXEL_STEPS - 4, s0 + 0x100u);
    if (variant == AffineVariant::Texels16) {
        // Rows of 256 two-byte texels below T with bit 0 cleared.
        const uint32_t half = static_cast<uint32_t>(static_cast<int32_t>(t) >> 1);
        // For t = 0x1020000, u = 0x30000 and v = 0x208000 this gives 0x812003, byte address
        // 0x1024006: row 32, column 3.
        g.esi = half + static_cast<uint32_t>(static_cast<int32_t>(v & 0xFFFF0000u) >> 8) +
                static_cast<uint32_t>(static_cast<int32_t>(u) >> 16);
        g.ecx = (v << 16) | (u & 0xFFFFu);
        g.ebp = 2 * half - COLOUR_TABLE_BELOW_PAGE;
        g.ebx = raster_colour_index.get();
        const uint32_t before = g.ecx;
        g.ecx += raster_dv_fraction.get();
        g.edx = 0u - (g.ecx < before ? 1u : 0u);
        g.eax = read_u8(2 * g.esi + 1);
        g.ebx = (g.ebx & 0xFFFFFF00u) | read_u8(2 * g.esi);
        return;
    }
    g.esi = t + static_cast<uint32_t>(static_cast<int32_t>(v & 0xFFFF0000u) >> 8) +
            static_cast<uint32_t>(static_cast<int32_t>(u) >> 16);
    if (variant == AffineVariant::Bytes8) {
        // The whole step words, with the lower halves the last span left.
        g.ebx = u << 16;
        g.ebp = raster_du_fraction.as<uint32_t>().get();
        g.ecx = v << 16;
        // The lower half of ecx is zero here, so leftover bits in the step word cannot cause a
        // carry on this first add.
        const uint32_t before = g.ecx;
        g.ecx += raster_dv_fraction.get();
        g.edx = 0u - (g.ecx < before ? 1u : 0u);
        return;
    }
    g.ecx = (v << 16) | (u & 0xFFFFu);
    g.ebp = t - COLOUR_TABLE_BELOW_PAGE;
    if (variant == AffineVariant::Depth) g.ebx = raster_colour_index.get();
    if (variant == AffineVariant::Gouraud) {
        // The bank from the shade: its integer byte in bh, its fraction in
        // eax's upper half, both stepped per pixel.
        const uint32_t step = raster_gouraud_shade_step.get();
        const uint32_t shade = raster_gouraud_shade.get();
        // A negative step splits into a rounded-down bank and a positive fraction: -0x8000 gives
        // 0xFF and 0x80000000. From shade 0x58000 the fraction carries, and 5 + 0xFF + 1 wraps
        // back to bank 5.
        raster_gouraud_bank_step.set(static_cast<uint8_t>(static_cast<int32_t>(step) >> 16));
        raster_gouraud_fraction_step.set(step << 16);
        g.ebx = ((shade >> 16) & 0xFFu) << 8;
        g.eax = shade << 16;
    }
}
