// The affine textured span mixed with the row at a level: a 16.16 walk over
// rows of 256 texels, each texel's colour mixed with its pixel through the
// six shading tables.
#include "game/raster/raster.h"
#include "runtime/cpu/x86_routines.h"

// 0x490C40 raster_span_textured_shaded: ebx first column, ecx count, edi
// first pixel, ebp SurfaceRecord. The v fraction's carry is taken one pixel
// ahead and indexes the texel steps by 0 or -1; F is pushed over each
// pixel's mix, so the dword below the return address keeps the last.
void sub_00490C40() {
    LiftedFrame f = lifted_enter(0x490C40);
    GuestContext& g = guest();
    // A count below 1 is never passed by the walk; it would count down
    // through 2^32 pixels.
    if (static_cast<int32_t>(g.ecx) < 1) {
        lifted_return(f);
        return;
    }
    const uint32_t record = g.ebp;
    blend_level.set(read_u8(record + SURFACE_BLEND_LEVEL));
    raster_span_count.set(static_cast<int32_t>(g.ecx));
    raster_colour_index.as<uint8_t>(1).set(read_u8(record + SURFACE_PALETTE_ROW));

    const uint32_t x0 = static_cast<uint32_t>(static_cast<int32_t>(read_u32(record + SURFACE_REFERENCE_COLUMN)) >> 12);
    const uint32_t du = read_u32(record + SURFACE_DU);
    const uint32_t dv = read_u32(record + SURFACE_DV);
    uint32_t u = read_u32(record + SURFACE_U);
    uint32_t v = read_u32(record + SURFACE_V);
    const uint32_t d = g.ebx - x0;
    f.cmp(g.ebx, x0);
    if (f.cond(COND_G)) {
        u += d * du;
        v += d * dv;
    }
    raster_du_fraction.set(static_cast<uint16_t>(du));
    raster_dv_fraction.set(dv << 16);
    const uint32_t step = static_cast<uint32_t>(static_cast<int32_t>(dv & 0xFFFF0000u) >> 8) +
                          static_cast<uint32_t>(static_cast<int32_t>(du) >> 16);
    write_u32(RASTER_TEXEL_STEPS, step);
    write_u32(RASTER_TEXEL_STEPS - 4, step + 256);

    const uint32_t texels = read_u32(record + SURFACE_TEXTURE_PAGE);
    uint32_t esi = texels + static_cast<uint32_t>(static_cast<int32_t>(v & 0xFFFF0000u) >> 8) +
                   static_cast<uint32_t>(static_cast<int32_t>(u) >> 16);
    uint32_t fr = (v << 16) | (u & 0xFFFFu);
    const uint32_t ebp = texels - COLOUR_TABLE_BELOW_PAGE;
    uint32_t edi = g.edi;
    ShadeRegs r{0, raster_colour_index.get(), 0, 0};

    // v one pixel ahead: edx = -carry.
    auto advance_v = [&] {
        const uint32_t dvf = raster_dv_fraction.get();
        const uint32_t cv = fr + dvf < fr ? 1u : 0u;
        fr += dvf;
        r.edx = 0u - cv;
    };
    advance_v();
    r.ebx = (r.ebx & 0xFFFFFF00u) | read_u8(esi);
    r.eax = 0;

    for (;;) {
        const uint32_t low = (fr & 0xFFFFu) + raster_du_fraction.get();
        const uint32_t cu = low >> 16;
        fr = (fr & 0xFFFF0000u) | (low & 0xFFFFu);
        r.eax = (r.eax & 0xFFFF0000u) | read_u16(ebp + 4 * r.ebx + 2);
        g.esp -= 4;
        write_u32(g.esp, fr);
        esi += read_u32(RASTER_TEXEL_STEPS + 4 * r.edx) + cu;
        shade_mix(r, blend_level.va, edi);
        fr = guest_pop32(&g.esp);
        r.ebx = raster_colour_index.get();
        advance_v();
        r.ebx = (r.ebx & 0xFFFFFF00u) | read_u8(esi);
        edi = f.add(edi, 2);
        const uint32_t left = static_cast<uint32_t>(raster_span_count.get());
        raster_span_count.set(static_cast<int32_t>(f.dec(left)));
        if (f.cond(COND_E)) break;
    }
    g.eax = r.eax;
    g.ebx = r.ebx;
    g.ecx = fr;
    g.edx = r.edx;
    g.esi = esi;
    g.edi = edi;
    g.ebp = ebp;
    lifted_return(f);
}
LIFTED_FUNCTION(0x490C40, sub_00490C40);
