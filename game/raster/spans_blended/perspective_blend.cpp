// The perspective blended span: one divide per 16 pixels, a 24.8 walk over a
// texture that repeats every 256 texels, each texel's colour averaged 50%
// into the row. Two copies of the body, chosen by bit 1 of the first pixel's
// address, differ only in how a segment and the closing run group their
// pixels into words and aligned pairs.
#include "game/raster/raster.h"
#include "game/raster/spans_perspective/perspective_frame.h"
#include "runtime/cpu/x86_routines.h"

namespace {

using namespace perspective;

inline uint32_t sar(uint32_t v, int n) { return static_cast<uint32_t>(static_cast<int32_t>(v) >> n); }
inline void fxch(int i) { std::swap(fpu_st(0), fpu_st(i)); }

constexpr uint32_t BLEND_MASK = 0xF7DEF7DFu;

// The span's registers, copied in at entry and out at the exit so the
// compiler keeps them in host registers.
struct Blend {
    uint32_t eax, ebx, ecx, edx, esi, edi, ebp;
};

// The colour-table entry of the index in ebx.
inline uint32_t entry_of(const Blend& r) { return read_u32(r.ebp + 4 * r.ebx - COLOUR_TABLE_BELOW_PAGE); }
inline void texel_offset(Blend& r) { r.eax = (r.eax & 0xFFFF0000u) | (r.edx & 0xFF00u) | ((r.ecx >> 8) & 0xFFu); }
inline void uv_step(Blend& r) {
    r.ecx += read_u32(raster_du_fraction.va);
    r.edx += read_u32(raster_dv_fraction.va);
}
inline void load_texel(Blend& r) { r.ebx = (r.ebx & 0xFFFFFF00u) | read_u8(r.ebp + r.eax); }

// The lone blend into the word at a: the colour (the entry's upper half) and
// the pixel masked with 0xF7DF, their 17-bit sum shifted right by one.
inline void lone_blend(Blend& r, uint32_t entry, uint32_t a) {
    r.esi = (r.esi & 0xFFFF0000u) | (entry >> 16);
    r.eax = (r.eax & 0xFFFF0000u) | read_u16(a);
    r.eax &= BLEND_MASK;
    r.esi &= BLEND_MASK;
    const uint32_t sum = (r.esi & 0xFFFFu) + (r.eax & 0xFFFFu);
    r.esi = (r.esi & 0xFFFF0000u) | ((sum >> 1) & 0xFFFFu);
    write_u16(a, static_cast<uint16_t>(r.esi));
}

// The pair blend into the dword at a: (entry of the left pixel >> 16) | entry
// of the right pixel, masked with the pair, the 33-bit sum shifted right by
// one.
inline void pair_blend(Blend& r, uint32_t left, uint32_t right, uint32_t a) {
    r.esi = (left >> 16) | right;
    r.eax = read_u32(a) & BLEND_MASK;
    r.esi &= BLEND_MASK;
    const uint64_t sum = uint64_t{r.esi} + r.eax;
    r.esi = static_cast<uint32_t>(sum >> 1);
    write_u32(a, r.esi);
}

// The walk over `count` pixels from ecx, edx (24.8) by span_du, span_dv,
// with `steps` u/v steps in all and `reads` texels read (one ahead of the
// colours): the colour entry of each pixel, then ecx, edx and bl as the
// walk leaves them.
void walk_entries(Blend& r, uint32_t count, uint32_t steps, uint32_t reads, uint32_t* entries) {
    const uint32_t du = read_u32(raster_du_fraction.va), dv = read_u32(raster_dv_fraction.va);
    r.ebx = raster_colour_index.get();
    for (uint32_t k = 0; k < reads; ++k) {
        const uint32_t u = r.ecx + k * du, v = r.edx + k * dv;
        r.eax = (v & 0xFF00u) | ((u >> 8) & 0xFFu);
        load_texel(r);
        if (k < count) entries[k] = entry_of(r);
    }
    r.ecx += steps * du;
    r.edx += steps * dv;
}

// Segment stores: variant A a word, seven pairs from edi + 2 and a word at
// edi + 30; variant B eight pairs from edi.
void store_segment(Blend& r, bool variant_a, const uint32_t* e) {
    if (variant_a) {
        lone_blend(r, e[0], r.edi);
        for (uint32_t k = 1; k <= 7; ++k) pair_blend(r, e[2 * k - 1], e[2 * k], r.edi + 4 * k - 2);
        lone_blend(r, e[15], r.edi + 30);
    } else {
        for (uint32_t k = 0; k < 8; ++k) pair_blend(r, e[2 * k], e[2 * k + 1], r.edi + 4 * k);
    }
}

// A segment head's steps from the segment's two integer ends, then its 16
// pixels (15 steps, 16 reads).
void draw_segment(Blend& r, bool variant_a) {
    r.esi = sar(low_of(raster_block_end_u) - r.ecx, 12);
    r.ebx = sar(low_of(raster_block_end_v) - r.edx, 12);
    r.eax = 0;
    write_u32(raster_du_fraction.va, r.esi);
    r.ecx = sar(r.ecx, 8);
    write_u32(raster_dv_fraction.va, r.ebx);
    r.edx = sar(r.edx, 8);
    uint32_t e[16];
    walk_entries(r, 16, 15, 16, e);
    store_segment(r, variant_a, e);
}

}  // namespace

// 0x48F7D0 raster_span_perspective_blend50: ebx first column, ecx count, edi
// first pixel, ebp SurfaceRecord, the bias K alone in ST0.
void sub_0048F7D0() {
    LiftedFrame f = lifted_enter(0x48F7D0);
    GuestContext& g = guest();
    // A count below 1 is never passed by the walk; the short dispatch would
    // run about 2^31 pairs.
    if (static_cast<int32_t>(g.ecx) < 1) {
        lifted_return(f);
        return;
    }
    const uint32_t record = g.ebp;
    Blend r{g.eax, g.ebx, g.ecx, g.edx, g.esi, g.edi, g.ebp};
    const auto leave = [&] {
        g.eax = r.eax;
        g.ebx = r.ebx;
        g.ecx = r.ecx;
        g.edx = r.edx;
        g.esi = r.esi;
        g.edi = r.edi;
        g.ebp = r.ebp;
        lifted_return(f);
    };
    const uint32_t texels = read_u32(record + SURFACE_TEXTURE_PAGE);

    r.eax = static_cast<uint32_t>(static_cast<int32_t>(read_i16(record + SURFACE_REFERENCE_COLUMN + 2)));
    f.test(r.edi, 2);
    const bool variant_a = !f.cond(COND_E);

    // Set-up: the running values at the first pixel, extrapolated only to
    // the right of the x reference and by whole pixels, so this span keeps
    // its own step in place of the frame's; it leaves the frame's stack.
    r.ebx = f.sub(r.ebx, r.eax);
    if (f.cond(COND_G)) {
        raster_prestep_distance.set(static_cast<int32_t>(r.ebx));
        r.edx = read_u32(record + SURFACE_DW16);
        fpu_load(read_f32(record + SURFACE_DW));
        fpu_load(read_f32(record + SURFACE_DV));
        fpu_load(read_f32(record + SURFACE_DU));
        fpu_load(static_cast<double>(raster_prestep_distance.get()));
        fpu_st(3) = fpu_st(3) * fpu_st(0);
        fpu_st(2) = fpu_st(2) * fpu_st(0);
        const double dx = fpu_unload();
        fpu_st(0) = fpu_st(0) * dx;
        fpu_load(read_f32(record + SURFACE_DV16));
        fxch(3);
        fpu_load(read_f32(record + SURFACE_DU16));
        fxch(3);
        fpu_st(0) = fpu_st(0) + static_cast<double>(read_f32(record + SURFACE_V));
        fxch(2);
        fpu_st(0) = fpu_st(0) + static_cast<double>(read_f32(record + SURFACE_U));
        fxch(1);
        fpu_st(0) = fpu_st(0) + static_cast<double>(read_f32(record + SURFACE_W));
    } else {
        fpu_load(read_f32(record + SURFACE_DV16));
        fpu_load(read_f32(record + SURFACE_DU16));
        fpu_load(read_f32(record + SURFACE_V));
        fpu_load(read_f32(record + SURFACE_U));
        fpu_load(read_f32(record + SURFACE_W));
        r.edx = read_u32(record + SURFACE_DW16);
    }
    r.ecx = f.sub(r.ecx, 16);
    r.eax = (r.eax & 0xFFFFFF00u) | read_u8(record + SURFACE_PALETTE_ROW);
    raster_colour_index.as<uint8_t>(1).set(static_cast<uint8_t>(r.eax));
    raster_span_count.set(static_cast<int32_t>(r.ecx));
    raster_w_step.as<uint32_t>().set(r.edx);

    if (f.cond(COND_G)) {
        // Long spans: exact points at the first pixel and every 16 pixels.
        first_boundaries();
        r.ebp = texels;
        r.esi = static_cast<uint32_t>(raster_span_count.get());
        r.ecx = low_of(raster_block_start_u);
        r.edx = low_of(raster_block_start_v);
        r.esi = f.sub(r.esi, 16);
        for (;;) {
            raster_span_count.set(static_cast<int32_t>(r.esi));
            if (f.cond(COND_LE)) break;
            advance();
            push_divide();  // q, used after the pixels
            draw_segment(r, variant_a);
            r.esi = static_cast<uint32_t>(raster_span_count.get());
            r.ecx = low_of(raster_block_end_u);
            r.edx = low_of(raster_block_end_v);
            store_boundary(raster_block_end_u, raster_block_end_v);
            if (variant_a) {
                r.edi = f.add(r.edi, 32);
                write_u32(raster_block_start_u.va, r.ecx);
                r.esi = f.sub(r.esi, 16);
                write_u32(raster_block_start_v.va, r.edx);
            } else {
                write_u32(raster_block_start_u.va, r.ecx);
                r.edi = f.add(r.edi, 32);
                write_u32(raster_block_start_v.va, r.edx);
                r.esi = f.sub(r.esi, 16);
            }
        }
        // The last whole segment, and the steps of the n pixels after it.
        last_run_end_point(r.esi);
        draw_segment(r, variant_a);
        r.ecx = low_of(raster_block_end_u);
        r.edx = low_of(raster_block_end_v);
        r.esi = static_cast<uint32_t>(raster_span_count.get());
        last_run_steps(r.esi);
        r.edi = f.add(r.edi, 32);
        r.esi = f.add(r.esi, 16);
        raster_span_count.set(static_cast<int32_t>(r.esi));
    } else {
        // Short spans: q0 over [Z, U, V, SU, SV, K].
        push_divide();
        r.ecx = f.add(r.ecx, 14);
        auto texel_at = [&](GuestGlobal<double> u, GuestGlobal<double> v) {
            r.ecx = sar(low_of(u), 8);
            r.edx = sar(low_of(v), 8);
            texel_offset(r);
        };
        if (f.cond(COND_E)) {
            // Two pixels, each an exact sample.
            two_pixel_start(record);
            r.ebp = texels;
            r.eax = 0;
            texel_at(raster_block_start_u, raster_block_start_v);
            r.ebx = raster_colour_index.get();
            load_texel(r);
            lone_blend(r, entry_of(r), r.edi);
            r.eax = 0;
            two_pixel_end();
            texel_at(raster_block_end_u, raster_block_end_v);
            load_texel(r);
            lone_blend(r, entry_of(r), r.edi + 2);
            r.edi = f.add(r.edi, 4);
            leave();
            return;
        }
        r.ecx = f.inc(r.ecx);
        if (f.cond(COND_E)) {
            // One pixel.
            r.ebp = texels;
            r.eax = 0;
            r.ebx = raster_colour_index.get();
            one_pixel();
            texel_at(raster_block_start_u, raster_block_start_v);
            load_texel(r);
            lone_blend(r, entry_of(r), r.edi);
            r.edi = f.add(r.edi, 2);
            leave();
            return;
        }
        // 3..16 pixels: one run between two exact points, its start also
        // kept as f32.
        r.ecx = f.inc(r.ecx);
        raster_span_count.set(static_cast<int32_t>(r.ecx));
        short_span(r.ecx, blend_start_u, blend_start_v);
        r.edx = low_of(raster_block_start_v);
        r.ebp = texels;
        r.ecx = low_of(raster_block_start_u);
    }

    // The closing run of n = 1..16 pixels from ecx, edx (16.16).
    {
        const uint32_t n = static_cast<uint32_t>(raster_span_count.get());
        r.esi = sar(low_of(raster_run_du), 8);
        r.ebx = sar(low_of(raster_run_dv), 8);
        r.eax = 0;
        write_u32(raster_du_fraction.va, r.esi);
        r.ecx = sar(r.ecx, 8);
        write_u32(raster_dv_fraction.va, r.ebx);
        r.edx = sar(r.edx, 8);
        uint32_t e[17];
        if (variant_a) {
            // A word, (n - 1) >> 1 aligned pairs, a word for even n.
            const uint32_t pairs = (n - 1) >> 1;
            const bool odd = (n & 1) != 0;
            walk_entries(r, n, 2 + 2 * pairs, odd ? n + 1 : n, e);
            lone_blend(r, e[0], r.edi);
            r.eax = 0;
            r.edi = f.add(r.edi, 2);
            raster_span_count.set(static_cast<int32_t>(f.dec(n)));
            for (uint32_t k = 0; k < pairs; ++k) {
                pair_blend(r, e[2 * k + 1], e[2 * k + 2], r.edi);
                r.eax = 0;
                r.edi = f.add(r.edi, 4);
                raster_span_count.set(static_cast<int32_t>(f.dec(pairs - k)));
            }
            if (!odd) {
                lone_blend(r, e[n - 1], r.edi);
                r.edi = f.add(r.edi, 2);
                raster_span_count.set(0);
            }
        } else {
            // n >> 1 aligned pairs, a word for odd n.
            const uint32_t pairs = n >> 1;
            const bool odd = (n & 1) != 0;
            walk_entries(r, n, odd ? n : n + 1, odd ? n : n + 1, e);
            raster_span_count.set(static_cast<int32_t>(pairs));
            for (uint32_t k = 0; k < pairs; ++k) {
                pair_blend(r, e[2 * k], e[2 * k + 1], r.edi);
                r.eax = 0;
                r.edi = f.add(r.edi, 4);
                raster_span_count.set(static_cast<int32_t>(f.dec(pairs - k)));
            }
            if (odd) {
                lone_blend(r, e[n - 1], r.edi);
                r.edi = f.add(r.edi, 2);
            }
        }
    }

    leave();
}
LIFTED_FUNCTION(0x48F7D0, sub_0048F7D0);
