// The perspective 8-bit span: one divide per 16 pixels, u and v stepped with
// 8-bit fractions between, each texel byte stored unchanged, one byte per
// pixel.
#include "game/raster/raster.h"
#include "game/raster/spans_perspective/perspective_frame.h"
#include "runtime/cpu/x86_routines.h"

namespace {

using namespace perspective;

inline uint32_t sar(uint32_t v, int n) { return static_cast<uint32_t>(static_cast<int32_t>(v) >> n); }
inline void set_byte(uint32_t& r, int at, uint32_t b) {
    r = (r & ~(0xFFu << at)) | ((b & 0xFFu) << at);
}

// The walk's registers: the span works on the guest's own.
using Walk8 = GuestContext;

// One byte-pixel step: v fraction add (edx = -carry), read, u fraction add,
// pointer step by the selected entry plus the u carry. The perspective
// spans' walker in the guest's own registers: this span's fractions live in
// cl and ch, its step bytes in bl and bh, and they leave as the walk left
// them, so it keeps this form over the shared walker.
inline uint8_t step_pixel(Walk8& w) {
    const uint32_t cl = w.ecx & 0xFF, bl = w.ebx & 0xFF;
    const uint32_t cv = (cl + bl) >> 8;
    set_byte(w.ecx, 0, cl + bl);
    w.edx = 0u - cv;
    const uint8_t al = read_u8(w.esi);
    set_byte(w.eax, 0, al);
    const uint32_t ch = (w.ecx >> 8) & 0xFF, bh = (w.ebx >> 8) & 0xFF;
    const uint32_t cu = (ch + bh) >> 8;
    set_byte(w.ecx, 8, ch + bh);
    const uint32_t entry = read_u32(RASTER_TEXEL_STEPS + 4 * w.edx);
    w.esi += entry + cu;
    return al;
}

// The fifteen steps of a whole segment and the stores of pixels 0..13;
// pixel 14 is stored after the segment's close begins, pixel 15 is read
// with no step after it.
inline void segment_pixels(Walk8& w) {
    for (uint32_t k = 0; k < 15; ++k) {
        const uint8_t t = step_pixel(w);
        if (k < 14) write_u8(w.edi + k, t);
    }
}

// A segment head's integer steps from its two ends (ecx, edx the start in
// 16.16) and the texel pointer of its first pixel.
inline void segment_steps(Walk8& w) {
    w.eax = low_of(raster_block_end_u) - w.ecx;
    w.ebx = low_of(raster_block_end_v) - w.edx;
    w.eax = sar(w.eax, 4);
    w.esi = COLOUR_TABLE_BELOW_PAGE;
    w.ebx = sar(w.ebx, 4);
    raster_du_fraction.as<uint8_t>().set(static_cast<uint8_t>(w.eax >> 8));
    w.eax = sar(w.eax, 16);
    raster_dv_fraction.as<uint8_t>().set(static_cast<uint8_t>(w.ebx >> 8));
    w.ebx &= 0xFFFF0000u;
    set_byte(w.ecx, 0, w.edx >> 8);
    w.ebx = sar(w.ebx, 8);
    w.esi += w.ebp;
    w.edx &= 0xFFFF0000u;
    w.ebx += w.eax;
    w.edx = sar(w.edx, 8);
    write_u32(RASTER_TEXEL_STEPS, w.ebx);
    w.esi += w.edx;
    w.eax = sar(w.ecx, 16);
    w.ebx += 256;
    w.esi += w.eax;
    write_u32(RASTER_TEXEL_STEPS - 4, w.ebx);
    set_byte(w.ebx, 0, raster_dv_fraction.as<uint8_t>().get());
    set_byte(w.ebx, 8, raster_du_fraction.as<uint8_t>().get());
}

// The last whole segment's head: the same steps and pointer, but the guest
// builds them in another order that leaves the u step's integer part in
// eax and the table offset with the page bias in edx.
inline void last_segment_steps(Walk8& w) {
    w.eax = low_of(raster_block_end_u) - w.ecx;
    w.ebx = low_of(raster_block_end_v) - w.edx;
    w.eax = sar(w.eax, 4);
    set_byte(w.ecx, 0, w.edx >> 8);
    w.ebx = sar(w.ebx, 4);
    raster_du_fraction.as<uint8_t>().set(static_cast<uint8_t>(w.eax >> 8));
    w.eax = sar(w.eax, 16);
    raster_dv_fraction.as<uint8_t>().set(static_cast<uint8_t>(w.ebx >> 8));
    w.ebx &= 0xFFFF0000u;
    w.edx &= 0xFFFF0000u;
    w.ebx = sar(w.ebx, 8);
    w.esi = w.ecx;
    w.edx = sar(w.edx, 8);
    w.ebx += w.eax;
    w.esi = sar(w.esi, 16);
    write_u32(RASTER_TEXEL_STEPS, w.ebx);
    w.esi += w.ebp;
    w.edx += COLOUR_TABLE_BELOW_PAGE;
    w.ebx += 256;
    write_u32(RASTER_TEXEL_STEPS - 4, w.ebx);
    w.esi += w.edx;
    set_byte(w.ebx, 0, raster_dv_fraction.as<uint8_t>().get());
    set_byte(w.ebx, 8, raster_du_fraction.as<uint8_t>().get());
}

}  // namespace

// 0x493B60 raster_span_perspective_8bit: ebx first column, ecx count, edi
// first byte, ebp SurfaceRecord, the bias M alone in ST0. Spans of more than
// 16 pixels draw whole segments, then a run of 1..16; 1 and 2 pixels get an
// exact divide each.
void sub_00493B60() {
    LiftedFrame f = lifted_enter(0x493B60);
    GuestContext& w = guest();
    // A count below 1 is never passed by the walk; the run would count down
    // through 2^32 bytes.
    if (static_cast<int32_t>(w.ecx) < 1) {
        lifted_return(f);
        return;
    }
    const uint32_t record = w.ebp;
    const uint32_t texels = read_u32(record + SURFACE_TEXTURE_PAGE);
    setup(f, w, span8_subpixel_scale);
    // The guest's set-up leaves the reference column with the palette row
    // in its low byte in eax and the 16-pixel 1/z step in edx.
    w.eax = (read_u32(record + SURFACE_REFERENCE_COLUMN) & 0xFFFFFF00u) | read_u8(record + SURFACE_PALETTE_ROW);
    w.edx = read_u32(record + SURFACE_DW16);

    if (!f.cond(COND_G)) {
        push_divide();
        w.ecx = f.add(w.ecx, 14);
        auto texel_of = [&](GuestGlobal<double> u, GuestGlobal<double> v) {
            w.ecx = sar(low_of(u), 16) + w.ebp;
            w.edx = sar(low_of(v) & 0xFFFF0000u, 8);
            // The sar by 8 of a value with bits 0..15 clear shifts out 0.
            f.word(make_eflags(w.edx, 0, 0, 0), 0);
            return read_u8(w.edx + w.ecx);
        };
        if (f.cond(COND_E)) {
            // Two pixels, each an exact sample.
            two_pixel_start(record);
            w.ebp = texels;
            w.eax = 0;
            set_byte(w.eax, 0, texel_of(raster_block_start_u, raster_block_start_v));
            two_pixel_end();
            write_u8(w.edi, static_cast<uint8_t>(w.eax));
            const uint8_t second = texel_of(raster_block_end_u, raster_block_end_v);
            set_byte(w.eax, 8, second);
            write_u8(w.edi + 1, second);
            w.edi = f.add(w.edi, 2);
            lifted_return(f);
            return;
        }
        w.ecx = f.inc(w.ecx);
        if (f.cond(COND_E)) {
            // One pixel.
            w.ebp = texels;
            one_pixel();
            const uint8_t t = texel_of(raster_block_start_u, raster_block_start_v);
            set_byte(w.eax, 0, t);
            write_u8(w.edi, t);
            w.edi = f.inc(w.edi);
            lifted_return(f);
            return;
        }
        // 3..16 pixels: a run from the exact start to the exact run end.
        w.ecx = f.inc(w.ecx);
        raster_span_count.set(static_cast<int32_t>(w.ecx));
        short_span(w.ecx, span8_start_u, span8_start_v);
        w.edx = low_of(raster_block_start_v);
        w.ebp = texels - COLOUR_TABLE_BELOW_PAGE;
        w.ecx = low_of(raster_block_start_u);
    } else {
        first_boundaries();
        w.ebp = texels - COLOUR_TABLE_BELOW_PAGE;
        w.esi = f.sub(static_cast<uint32_t>(raster_span_count.get()), 16);
        w.ecx = low_of(raster_block_start_u);
        w.edx = low_of(raster_block_start_v);
        raster_span_count.set(static_cast<int32_t>(w.esi));
        while (f.cond(COND_G)) {
            advance();
            push_divide();  // taken after the segment's pixels
            segment_steps(w);
            segment_pixels(w);
            next_boundary(w);
            write_u32(raster_block_start_u.va, w.ecx);
            write_u8(w.edi + 14, static_cast<uint8_t>(w.eax));
            write_u32(raster_block_start_v.va, w.edx);
            set_byte(w.eax, 0, read_u8(w.esi));
            write_u8(w.edi + 15, static_cast<uint8_t>(w.eax));
            w.esi = static_cast<uint32_t>(raster_span_count.get());
            w.edi = f.add(w.edi, 16);
            w.esi = f.sub(w.esi, 16);
            raster_span_count.set(static_cast<int32_t>(w.esi));
        }

        // The last whole segment, and the run end r pixels after it.
        last_run_end_point(w.esi);
        last_segment_steps(w);
        segment_pixels(w);
        last_run_steps(static_cast<uint32_t>(raster_span_count.get()));
        write_u8(w.edi + 14, static_cast<uint8_t>(w.eax));
        w.ecx = low_of(raster_block_end_u);
        w.edx = low_of(raster_block_end_v);
        set_byte(w.eax, 0, read_u8(w.esi));
        write_u8(w.edi + 15, static_cast<uint8_t>(w.eax));
        w.edi = f.add(w.edi, 16);
        raster_span_count.set(static_cast<int32_t>(
            f.add(static_cast<uint32_t>(raster_span_count.get()), 16)));
    }

    // The run: n bytes with a step after each.
    {
        w.eax = low_of(raster_run_du);
        w.ebx = low_of(raster_run_dv);
        w.esi = COLOUR_TABLE_BELOW_PAGE;
        raster_du_fraction.as<uint8_t>().set(static_cast<uint8_t>(w.eax >> 8));
        w.eax = sar(w.eax, 16);
        raster_dv_fraction.as<uint8_t>().set(static_cast<uint8_t>(w.ebx >> 8));
        w.ebx &= 0xFFFF0000u;
        set_byte(w.ecx, 0, w.edx >> 8);
        w.ebx = sar(w.ebx, 8);
        w.esi += w.ebp;
        w.ebx += w.eax;
        w.edx &= 0xFFFF0000u;
        write_u32(RASTER_TEXEL_STEPS, w.ebx);
        w.eax = sar(w.ecx, 16);
        w.ebx += 256;
        w.edx = sar(w.edx, 8);
        w.esi += w.eax;
        write_u32(RASTER_TEXEL_STEPS - 4, w.ebx);
        w.esi += w.edx;
        set_byte(w.ebx, 0, raster_dv_fraction.as<uint8_t>().get());
        set_byte(w.ebx, 8, raster_du_fraction.as<uint8_t>().get());
        auto v_add = [&] {
            const uint32_t cl = w.ecx & 0xFF, bl = w.ebx & 0xFF;
            const uint32_t cv = (cl + bl) >> 8;
            set_byte(w.ecx, 0, cl + bl);
            f.word(sbb_flags(w.edx, w.edx, cv), cv);
            w.edx = 0u - cv;
        };
        v_add();
        w.ebp = static_cast<uint32_t>(raster_span_count.get());
        do {
            const uint32_t ch = (w.ecx >> 8) & 0xFF, bh = (w.ebx >> 8) & 0xFF;
            const uint32_t cu = (ch + bh) >> 8;
            set_byte(w.ecx, 8, ch + bh);
            set_byte(w.eax, 0, read_u8(w.esi));
            w.esi += cu + read_u32(RASTER_TEXEL_STEPS + 4 * w.edx);
            v_add();
            write_u8(w.edi, static_cast<uint8_t>(w.eax));
            w.edi = f.inc(w.edi);
            w.ebp = f.dec(w.ebp);
        } while (!f.cond(COND_E));
    }

    lifted_return(f);
}
LIFTED_FUNCTION(0x493B60, sub_00493B60);
