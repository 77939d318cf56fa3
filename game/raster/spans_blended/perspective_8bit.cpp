// The perspective 8-bit span: one divide per 16 pixels, u and v stepped with
// 8-bit fractions between, each texel byte stored unchanged, one byte per
// pixel.
#include "game/raster/raster.h"
#include "runtime/cpu/x86_routines.h"

namespace {

inline uint32_t sar(uint32_t v, int n) { return static_cast<uint32_t>(static_cast<int32_t>(v) >> n); }
inline uint32_t low_dword(GuestGlobal<double> slot) { return read_u32(slot.va); }
inline void set_byte(uint32_t& r, int at, uint32_t b) {
    r = (r & ~(0xFFu << at)) | ((b & 0xFFu) << at);
}
inline void fxch(int i) { std::swap(fpu_st(0), fpu_st(i)); }
// A biased double: the low dword is the value in 16.16.
inline void store_biased(GuestGlobal<double> slot) { slot.set(fpu_unload()); }

struct Walk8 {
    uint32_t eax, ebx, ecx, edx, esi, edi, ebp;
};

// One byte-pixel step: v fraction add (edx = -carry), read, u fraction add,
// pointer step by the selected entry plus the u carry.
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

}  // namespace

// 0x493B60 raster_span_perspective_8bit: ebx first column, ecx count, edi
// first byte, ebp SurfaceRecord, the bias M alone in ST0. Spans of more than
// 16 pixels draw whole segments, then a run of 1..16; 1 and 2 pixels get an
// exact divide each.
void sub_00493B60() {
    LiftedFrame f = lifted_enter(0x493B60);
    GuestContext& g = guest();
    // A count below 1 is never passed by the walk; the run would count down
    // through 2^32 bytes.
    if (static_cast<int32_t>(g.ecx) < 1) {
        lifted_return(f);
        return;
    }
    const uint32_t record = g.ebp;
    Walk8 w{g.eax, g.ebx, g.ecx, g.edx, g.esi, g.edi, g.ebp};

    // Set-up: the gradients taken at x_start + 1 in 1/4096 pixel.
    fpu_load(read_f32(record + SURFACE_DW));
    w.ebx += 1;
    w.eax = read_u32(record + SURFACE_REFERENCE_COLUMN);
    fpu_load(read_f32(record + SURFACE_DV));
    w.ebx <<= 12;
    w.edx = read_u32(record + SURFACE_DW16);
    fpu_load(read_f32(record + SURFACE_DU));
    w.ebx -= w.eax;
    w.ecx = f.sub(w.ecx, 16);
    const bool long_span = f.cond(COND_G);
    raster_prestep_distance.set(static_cast<int32_t>(w.ebx));
    fpu_load(static_cast<double>(static_cast<int32_t>(w.ebx)));
    raster_w_step.as<uint32_t>().set(w.edx);
    fpu_st(0) = fpu_st(0) * static_cast<double>(span8_subpixel_scale.get());  // X
    set_byte(w.eax, 0, read_u8(record + SURFACE_PALETTE_ROW));
    fpu_st(3) = fpu_st(3) * fpu_st(0);  // dZ X
    raster_colour_index.as<uint8_t>(1).set(static_cast<uint8_t>(w.eax));
    fpu_st(2) = fpu_st(2) * fpu_st(0);  // dV X
    raster_span_count.set(static_cast<int32_t>(w.ecx));
    fpu_st(1) = fpu_st(1) * fpu_st(0);  // dU X
    fpu_unload();
    // [dU X, dV X, dZ X, M] -> [Z, U, V, dU16, dV16, M]
    {
        const double du_x = fpu_unload(), dv_x = fpu_unload(), dz_x = fpu_unload();
        fpu_load(dv_x + static_cast<double>(read_f32(record + SURFACE_V)));
        fpu_load(read_f32(record + SURFACE_DV16));
        fpu_load(read_f32(record + SURFACE_DU16));
        const double du16 = fpu_unload(), dv16 = fpu_unload(), v = fpu_unload();
        fpu_load(dv16);
        fpu_load(du16);
        fpu_load(v);
        fpu_load(du_x + static_cast<double>(read_f32(record + SURFACE_U)));
        fpu_load(dz_x + static_cast<double>(read_f32(record + SURFACE_W)));
    }
    const double C = static_cast<double>(raster_reciprocal_numerator.get());
    const uint32_t texels = read_u32(record + SURFACE_TEXTURE_PAGE);

    if (!long_span) {
        // Short spans: W0 = C / Z over [Z, U, V, dU16, dV16, M].
        fpu_load(C);
        fpu_st(0) = fpu_st(0) / fpu_st(1);
        w.ecx = f.add(w.ecx, 14);
        auto texel_of = [&](GuestGlobal<double> u, GuestGlobal<double> v) {
            w.ecx = sar(low_dword(u), 16) + w.ebp;
            w.edx = sar(low_dword(v) & 0xFFFF0000u, 8);
            // The sar by 8 of a value with bits 0..15 clear shifts out 0.
            f.word(make_eflags(w.edx, 0, 0, 0), 0);
            return read_u8(w.edx + w.ecx);
        };
        if (f.cond(COND_E)) {
            // Two pixels, each an exact sample.
            fpu_load(fpu_st(2) * fpu_st(0));  // ua
            fxch(1);
            fpu_st(0) = fpu_st(0) * fpu_st(4);  // va
            fxch(1);
            fpu_st(0) = fpu_st(0) + fpu_st(7);
            fxch(1);
            fpu_st(0) = fpu_st(0) + fpu_st(7);
            fxch(1);
            store_biased(raster_block_start_u);
            store_biased(raster_block_start_v);
            fpu_st(2) = fpu_st(2) + static_cast<double>(read_f32(record + SURFACE_DV));
            fpu_st(0) = fpu_st(0) + static_cast<double>(read_f32(record + SURFACE_DW));
            fpu_st(1) = fpu_st(1) + static_cast<double>(read_f32(record + SURFACE_DU));
            fpu_st(0) = C / fpu_st(0);  // W1
            w.ebp = texels;
            w.eax = 0;
            set_byte(w.eax, 0, texel_of(raster_block_start_u, raster_block_start_v));
            fpu_st(1) = fpu_st(1) * fpu_st(0);
            {
                const double w1 = fpu_unload();
                fpu_st(1) = fpu_st(1) * w1;
            }
            write_u8(w.edi, static_cast<uint8_t>(w.eax));
            fpu_st(0) = fpu_st(0) + fpu_st(4);
            fxch(1);
            fpu_st(0) = fpu_st(0) + fpu_st(4);
            fxch(1);
            store_biased(raster_block_end_u);
            store_biased(raster_block_end_v);
            const uint8_t second = texel_of(raster_block_end_u, raster_block_end_v);
            fpu_unload();
            set_byte(w.eax, 8, second);
            fpu_unload();
            write_u8(w.edi + 1, second);
            w.edi = f.add(w.edi, 2);
            goto done;
        }
        w.ecx = f.inc(w.ecx);
        if (f.cond(COND_E)) {
            // One pixel.
            w.ebp = texels;
            fxch(1);
            fpu_unload();
            fpu_st(1) = fpu_st(1) * fpu_st(0);
            {
                const double w0 = fpu_unload();
                fpu_st(1) = fpu_st(1) * w0;
            }
            fpu_st(0) = fpu_st(0) + fpu_st(4);
            fxch(1);
            fpu_st(0) = fpu_st(0) + fpu_st(4);
            fxch(1);
            store_biased(raster_block_start_u);
            store_biased(raster_block_start_v);
            const uint8_t t = texel_of(raster_block_start_u, raster_block_start_v);
            fpu_unload();
            set_byte(w.eax, 0, t);
            fpu_unload();
            write_u8(w.edi, t);
            w.edi = f.inc(w.edi);
            goto done;
        }
        // 3..16 pixels: a run from the exact start to the exact run end.
        w.ecx = f.inc(w.ecx);
        raster_span_count.set(static_cast<int32_t>(w.ecx));
        const uint32_t n = w.ecx;
        fpu_load(fpu_st(2) * fpu_st(0));  // ua
        fxch(1);
        fpu_st(0) = fpu_st(0) * fpu_st(4);  // va
        fxch(1);
        span8_start_u.set(static_cast<float>(fpu_st(0)));
        fpu_st(0) = fpu_st(0) + fpu_st(7);
        fxch(1);
        span8_start_v.set(static_cast<float>(fpu_st(0)));
        fpu_st(0) = fpu_st(0) + fpu_st(7);
        fxch(1);
        store_biased(raster_block_start_u);
        store_biased(raster_block_start_v);
        const uint32_t t_at = RASTER_RUN_FRACTION + 4 * n;
        fpu_load(static_cast<double>(raster_w_step.get()));
        fpu_st(0) = fpu_st(0) * static_cast<double>(read_f32(t_at));
        {
            const double p = fpu_unload();
            fpu_st(0) = fpu_st(0) + p;  // Ze
        }
        fxch(3);
        fpu_st(0) = fpu_st(0) * static_cast<double>(read_f32(t_at));
        {
            const double p = fpu_unload();
            fpu_st(0) = fpu_st(0) + p;  // [Ue, V, Ze, dV16, M]
        }
        fxch(3);
        fpu_st(0) = fpu_st(0) * static_cast<double>(read_f32(t_at));
        {
            const double p = fpu_unload();
            fpu_st(0) = fpu_st(0) + p;  // [Ve, Ze, Ue, M]
        }
        fpu_st(1) = C / fpu_st(1);  // We
        w.edx = low_dword(raster_block_start_v);
        w.ebp = texels - COLOUR_TABLE_BELOW_PAGE;
        fpu_st(0) = fpu_st(0) * fpu_st(1);  // ve
        fxch(2);
        {
            const double ue = fpu_unload();
            fpu_st(0) = fpu_st(0) * ue;  // [ue, ve, M]
        }
        fpu_load(static_cast<double>(span8_start_v.get()));
        fpu_load(static_cast<double>(span8_start_u.get()));
        {
            const double a = fpu_unload();
            fpu_st(1) = fpu_st(1) - a;
            const double b = fpu_unload();
            fpu_st(1) = fpu_st(1) - b;
        }
        fpu_load(static_cast<double>(read_f32(RASTER_RUN_RECIPROCAL + 4 * n)));
        fpu_st(1) = fpu_st(1) * fpu_st(0);
        w.ecx = low_dword(raster_block_start_u);
        {
            const double s = fpu_unload();
            fpu_st(1) = fpu_st(1) * s;
        }
        fpu_st(0) = fpu_st(0) + fpu_st(2);
        fxch(1);
        fpu_st(0) = fpu_st(0) + fpu_st(2);
        fxch(1);
        store_biased(raster_run_du);
        store_biased(raster_run_dv);
    } else {
        // First perspective point and the first segment's end.
        auto point = [&](GuestGlobal<double> u_slot, GuestGlobal<double> v_slot) {
            fpu_load(C);
            fpu_st(0) = fpu_st(0) / fpu_st(1);
            fpu_load(fpu_st(2) * fpu_st(0));  // U r
            fpu_st(1) = fpu_st(1) * fpu_st(4);  // r V
            fpu_st(0) = fpu_st(0) + fpu_st(7);
            store_biased(u_slot);
            fpu_st(0) = fpu_st(0) + fpu_st(6);
            store_biased(v_slot);
        };
        auto advance = [&] {
            fpu_st(2) = fpu_st(2) + fpu_st(4);
            fpu_st(0) = fpu_st(0) + static_cast<double>(raster_w_step.get());
            fpu_st(1) = fpu_st(1) + fpu_st(3);
        };
        point(raster_block_start_u, raster_block_start_v);
        advance();
        point(raster_block_end_u, raster_block_end_v);
        w.ebp = read_u32(record + SURFACE_TEXTURE_PAGE);
        w.esi = static_cast<uint32_t>(raster_span_count.get());
        w.ebp -= COLOUR_TABLE_BELOW_PAGE;
        w.esi = f.sub(w.esi, 16);
        w.ecx = low_dword(raster_block_start_u);
        w.edx = low_dword(raster_block_start_v);
        raster_span_count.set(static_cast<int32_t>(w.esi));

        // The integer steps of a segment from its two ends, and the texel
        // pointer of its first pixel.
        auto segment_steps = [&] {
            w.eax = low_dword(raster_block_end_u) - w.ecx;
            w.ebx = low_dword(raster_block_end_v) - w.edx;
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
        };
        while (f.cond(COND_G)) {
            advance();
            fpu_load(C);
            fpu_st(0) = fpu_st(0) / fpu_st(1);  // r, used at the close
            segment_steps();
            segment_pixels(w);
            fpu_load(fpu_st(2) * fpu_st(0));
            fpu_st(0) = fpu_st(0) + fpu_st(7);
            w.ecx = low_dword(raster_block_end_u);
            w.edx = low_dword(raster_block_end_v);
            store_biased(raster_block_end_u);
            fpu_load(fpu_st(3));
            {
                const double v = fpu_unload();
                fpu_st(0) = fpu_st(0) * v;
            }
            write_u32(raster_block_start_u.va, w.ecx);
            write_u8(w.edi + 14, static_cast<uint8_t>(w.eax));
            write_u32(raster_block_start_v.va, w.edx);
            set_byte(w.eax, 0, read_u8(w.esi));
            fpu_st(0) = fpu_st(0) + fpu_st(6);
            write_u8(w.edi + 15, static_cast<uint8_t>(w.eax));
            w.esi = static_cast<uint32_t>(raster_span_count.get());
            w.edi = f.add(w.edi, 16);
            w.esi = f.sub(w.esi, 16);
            store_biased(raster_block_end_v);
            raster_span_count.set(static_cast<int32_t>(w.esi));
        }

        // The last whole segment, and the run end r pixels after it.
        const uint32_t t_at = RASTER_RUN_FRACTION + 0x40 + 4 * w.esi;
        fpu_load(static_cast<double>(raster_w_step.get()));
        fpu_st(0) = fpu_st(0) * static_cast<double>(read_f32(t_at));
        w.eax = low_dword(raster_block_end_u) - w.ecx;
        w.ebx = low_dword(raster_block_end_v) - w.edx;
        {
            const double p = fpu_unload();
            fpu_st(0) = fpu_st(0) + p;  // Z2
        }
        fxch(3);  // [dU16, U, V, Z2, dV16, M]
        w.eax = sar(w.eax, 4);
        set_byte(w.ecx, 0, w.edx >> 8);
        fpu_st(0) = fpu_st(0) * static_cast<double>(read_f32(t_at));
        w.ebx = sar(w.ebx, 4);
        raster_du_fraction.as<uint8_t>().set(static_cast<uint8_t>(w.eax >> 8));
        w.eax = sar(w.eax, 16);
        raster_dv_fraction.as<uint8_t>().set(static_cast<uint8_t>(w.ebx >> 8));
        {
            const double p = fpu_unload();
            fpu_st(0) = fpu_st(0) + p;  // [U2, V, Z2, dV16, M]
        }
        fxch(3);  // [dV16, V, Z2, U2, M]
        w.ebx &= 0xFFFF0000u;
        w.edx &= 0xFFFF0000u;
        fpu_st(0) = fpu_st(0) * static_cast<double>(read_f32(t_at));
        w.ebx = sar(w.ebx, 8);
        w.esi = w.ecx;
        w.edx = sar(w.edx, 8);
        w.ebx += w.eax;
        {
            const double p = fpu_unload();
            fpu_st(0) = fpu_st(0) + p;  // [V2, Z2, U2, M]
        }
        w.esi = sar(w.esi, 16);
        write_u32(RASTER_TEXEL_STEPS, w.ebx);
        w.esi += w.ebp;
        w.edx += COLOUR_TABLE_BELOW_PAGE;
        fpu_load(C);
        {
            const double c = fpu_unload();
            fpu_st(1) = c / fpu_st(1);  // [V2, We, U2, M]
        }
        w.ebx += 256;
        write_u32(RASTER_TEXEL_STEPS - 4, w.ebx);
        w.esi += w.edx;
        set_byte(w.ebx, 0, raster_dv_fraction.as<uint8_t>().get());
        set_byte(w.ebx, 8, raster_du_fraction.as<uint8_t>().get());
        segment_pixels(w);
        // The run's steps from the exact end and the rounded start.
        fpu_st(0) = fpu_st(0) * fpu_st(1);
        fxch(2);
        {
            const double ue = fpu_unload();
            fpu_st(0) = fpu_st(0) * ue;  // [ue, ve, M]
        }
        fpu_load(static_cast<double>(static_cast<int32_t>(low_dword(raster_block_end_v))));
        fpu_load(static_cast<double>(static_cast<int32_t>(low_dword(raster_block_end_u))));
        {
            const double a = fpu_unload();
            fpu_st(1) = fpu_st(1) - a;
            const double b = fpu_unload();
            fpu_st(1) = fpu_st(1) - b;
        }
        fpu_load(static_cast<double>(read_f32(RASTER_RUN_RECIPROCAL + 0x40 + 4 * static_cast<uint32_t>(raster_span_count.get()))));
        fpu_st(1) = fpu_st(1) * fpu_st(0);
        {
            const double s = fpu_unload();
            fpu_st(1) = fpu_st(1) * s;
        }
        fpu_st(0) = fpu_st(0) + fpu_st(2);
        store_biased(raster_run_du);
        fpu_st(0) = fpu_st(0) + fpu_st(1);
        store_biased(raster_run_dv);
        write_u8(w.edi + 14, static_cast<uint8_t>(w.eax));
        w.ecx = low_dword(raster_block_end_u);
        w.edx = low_dword(raster_block_end_v);
        set_byte(w.eax, 0, read_u8(w.esi));
        write_u8(w.edi + 15, static_cast<uint8_t>(w.eax));
        w.edi = f.add(w.edi, 16);
        raster_span_count.set(static_cast<int32_t>(
            f.add(static_cast<uint32_t>(raster_span_count.get()), 16)));
    }

    // The run: n bytes with a step after each.
    {
        w.eax = low_dword(raster_run_du);
        w.ebx = low_dword(raster_run_dv);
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

done:
    g.eax = w.eax;
    g.ebx = w.ebx;
    g.ecx = w.ecx;
    g.edx = w.edx;
    g.esi = w.esi;
    g.edi = w.edi;
    g.ebp = w.ebp;
    lifted_return(f);
}
LIFTED_FUNCTION(0x493B60, sub_00493B60);
