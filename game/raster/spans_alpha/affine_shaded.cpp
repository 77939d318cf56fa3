// The affine shaded span: 8-bit texels from one entry of the texture
// directory, their colour page stepped along the span by the shade level.
#include "game/raster/spans_alpha/spans_alpha.h"

// 0x495D40 raster_span_affine_shaded. Leaves v (pushed) at entry esp - 4.
// Mended: a count below 1 draws nothing (the guest has no test and would
// run 2^32 pixels).
void sub_00495D40() {
    LiftedFrame f = lifted_enter(0x495D40);
    GuestContext& g = guest();
    if (static_cast<int32_t>(g.ecx) < 1) {
        lifted_return(f);
        return;
    }
    raster_shade_level.set(static_cast<int32_t>(read_u32(g.ebp + SURFACE_SHADE_START)));
    raster_shade_level_step.set(static_cast<int32_t>(read_u32(g.ebp + SURFACE_SHADE_DX)));
    // One 16-bit read takes two neighbouring bytes: 0x0502 means palette row 2 and directory entry
    // 5.
    const uint16_t pages = read_u16(g.ebp + SURFACE_PALETTE_ROW);
    g.eax = (g.eax & 0xFFFF0000u) | pages;
    raster_span_count.set(static_cast<int32_t>(g.ecx));
    raster_colour_index.as<uint8_t>(1).set(static_cast<uint8_t>(pages));
    // Only the low byte is replaced, while the entry address below is formed from the whole value,
    // so the upper bytes must already be zero.
    raster_directory_index.as<uint8_t>(0).set(static_cast<uint8_t>(pages >> 8));
    g.eax = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(read_u16(g.ebp + SURFACE_ORIGIN_COLUMN))));
    // The condition below tests the flags of this subtraction, so nothing that sets flags may come
    // between. A start of 10 with an origin of 4 moves u, v and the shade on by 6 steps; a start
    // at or left of the origin uses the record's values unchanged.
    const uint32_t d = f.sub(g.ebx, g.eax);
    uint32_t u = read_u32(g.ebp + SURFACE_U), v = read_u32(g.ebp + SURFACE_V);
    const uint32_t du = read_u32(g.ebp + SURFACE_DU), dv = read_u32(g.ebp + SURFACE_DV);
    if (f.cond(COND_G)) {
        raster_shade_level.set(static_cast<int32_t>(static_cast<uint32_t>(raster_shade_level.get()) +
                                                    static_cast<uint32_t>(raster_shade_level_step.get()) * d));
        u += d * du;
        v += d * dv;
    }
    // The imul's flags are replaced by the stepping below before any is read.
    g.eax = du;
    g.ebx = dv;
    g.edx = u;
    g.ecx = v;

    guest_push32(g.eax);
    g.ebp = read_u32(g.ebp + SURFACE_TEXTURE_PAGE);
    const uint32_t entry = g.ebp + 8 * raster_directory_index.get();
    g.esi = read_u32(entry + DIRECTORY_TEXEL_OFFSET);
    // The low byte is the row shift and the upper half the row step: 0x01000008 means shift 8 and
    // rows 256 texels apart.
    g.eax = read_u32(entry + DIRECTORY_ROW_SHIFT);
    raster_texel_offset.set(g.esi);
    raster_row_shift.as<uint8_t>(0).set(static_cast<uint8_t>(g.eax));
    g.eax >>= 16;
    raster_row_step.set(g.eax);
    g.eax = guest_pop32(&g.esp);

    // Uses the same stack slot as the push of du above, so v is what remains there after the pop.
    guest_push32(g.ecx);
    raster_du_fraction.set(static_cast<uint16_t>(g.eax));
    g.esi = g.ebx << 16;
    g.ecx = raster_row_shift.get();
    // An x86 shift takes its count modulo 32, and in C++ a shift by 32 or more is undefined.
    const uint32_t r = g.ecx & 31u;
    g.eax = static_cast<uint32_t>(static_cast<int32_t>(g.eax) >> 16);
    // The fraction is masked off before the shift, or it would leak into the column: with dv =
    // 0x18000 and shift 8 the result is 256, not 384.
    g.ebx = static_cast<uint32_t>(static_cast<int32_t>(g.ebx & 0xFFFF0000u) >> r);
    raster_dv_fraction.set(g.esi);
    g.ebx = f.add(g.ebx, g.eax);
    // Two steps are stored: this one for a pixel where the v fraction does not carry, and below it
    // the same plus one row for a pixel where it does.
    write_u32(RASTER_TEXEL_STEPS, g.ebx);
    g.ebx = f.add(g.ebx, raster_row_step.get());
    write_u32(RASTER_TEXEL_STEPS - 4, g.ebx);
    g.esi = static_cast<uint32_t>(static_cast<int32_t>(read_u32(g.esp) & 0xFFFF0000u) >> r);
    g.ecx = guest_pop32(&g.esp);
    // Both fractions share ecx, v in the upper half and u in the lower.
    g.ecx = (g.ecx << 16) | (g.edx & 0xFFFFu);
    g.edx = static_cast<uint32_t>(static_cast<int32_t>(g.edx) >> 16);
    // Needs ebp as the texture base, so it has to come before ebp is moved to the colour table.
    g.esi += g.ebp + g.edx;
    g.ebp -= COLOUR_TABLE_BELOW_PAGE;
    g.esi = f.add(g.esi, raster_texel_offset.get());

    g.ebx = raster_colour_index.get();
    g.ecx = f.add(g.ecx, raster_dv_fraction.get());  // its carry is dropped: no row for it
    uint32_t cv = f.carry();
    f.word(sbb_flags(g.edx, g.edx, cv), cv);
    g.edx = 0u - cv;
    g.ebx = (g.ebx & 0xFFFFFF00u) | read_u8(g.esi);
    const uint32_t step = static_cast<uint32_t>(raster_shade_level_step.get());
    g.eax = static_cast<uint32_t>(static_cast<int32_t>(step) >> 16);
    raster_shade_int_step.set(static_cast<uint8_t>(g.eax));
    g.eax = step << 16;
    raster_shade_frac_step.set(g.eax);
    g.ebx = f.logic(0);
    const uint32_t level = static_cast<uint32_t>(raster_shade_level.get());
    // The whole part of the level becomes the colour page in bits 8 to 15 and the fraction fills
    // the upper half of eax. A level of 0x00034000 gives page 3 and fraction 0x4000.
    g.ebx = ((level >> 16) & 0xFFu) << 8;
    g.eax = level << 16;

    do {
        g.ebx = (g.ebx & 0xFFFFFF00u) | read_u8(g.esi);
        g.ecx = f.add(g.ecx, raster_dv_fraction.get());
        cv = f.carry();
        f.word(sbb_flags(g.edx, g.edx, cv), cv);
        // Becomes 0 or -1, which picks the plain step or the one a row further.
        g.edx = 0u - cv;
        const uint32_t du_frac = raster_du_fraction.get();
        const uint32_t cu = ((g.ecx & 0xFFFFu) + du_frac) >> 16;
        // The sum is kept to the low 16 bits so that the u carry goes into the address and not
        // into the v fraction above it: 0xC000 + 0x8000 leaves 0x4000 and carries 1.
        g.ecx = (g.ecx & 0xFFFF0000u) | ((g.ecx + du_frac) & 0xFFFFu);
        const uint32_t texel_step = read_u32(RASTER_TEXEL_STEPS + 4 * g.edx);
        const uint32_t adc_esi = adc_flags(g.esi, texel_step, cu);
        g.esi += texel_step + cu;
        f.word(adc_esi, adc_esi & 1u);
        // The texel was read before esi moved on. Page 3 and texel 5 make entry 773, whose upper
        // half is the colour; the upper half of eax keeps the shade fraction.
        g.eax = (g.eax & 0xFFFF0000u) | read_u16(g.ebp + 4 * g.ebx + 2);
        write_u16(g.edi, static_cast<uint16_t>(g.eax));
        g.edi += 2;
        g.eax = f.add(g.eax, raster_shade_frac_step.get());
        const uint32_t cs = f.carry();
        const uint32_t bh = (g.ebx >> 8) & 0xFFu, is = raster_shade_int_step.get();
        // The page wraps at 256, which lets a negative step work: a step of -0.25 is whole part
        // 0xFF and fraction 0xC000, so level 3.25 gives 3 + 0xFF + 1 = 0x103, page 3 with fraction
        // 0.
        const uint32_t sum = bh + is + cs;
        const uint32_t page = sum & 0xFFu;
        const uint32_t af = ((bh ^ is ^ page) >> 4) & 1u, of = ((~(bh ^ is) & (bh ^ page)) >> 7) & 1u;
        f.word(make_eflags(page << 24, sum >> 8, af, of), sum >> 8);
        g.ebx = (g.ebx & 0xFFFF00FFu) | page << 8;
        // The loop condition tests the zero flag of this decrement, so it must stay the last
        // operation that sets flags.
        raster_span_count.set(static_cast<int32_t>(f.dec(static_cast<uint32_t>(raster_span_count.get()))));
    } while (!f.cond(COND_E));
    lifted_return(f);
}
LIFTED_FUNCTION(0x495D40, sub_00495D40);
