// The two perspective spans through one shading-table row: one division per
// 16 pixels on the shared x87 frame, the 8-bit walker over rows of the
// texture's own length, and the segment and tail stores at both alignments.
#include "game/draw2d/pixels/pixel_support.h"
#include "game/raster/spans_perspective/perspective_frame.h"
#include "game/raster/spans_perspective/span_stores.h"
#include "game/raster/spans_texture_set/spans_texture_set.h"

namespace {

using namespace perspective;

uint32_t sar(uint32_t x, int n) { return static_cast<uint32_t>(static_cast<int32_t>(x) >> n); }

// What differs between the two routines.
struct Kind {
    bool texture_set;  // a texture table entry, the shade row, the guest-stack saves
    GuestGlobal<float> x_scale;
    GuestGlobal<float> short_u, short_v;
};

constexpr Kind TEXTURE_SET{true, texset_x_scale, texset_u_first, texset_v_first};
constexpr Kind SHADED{false, shaded_x_scale, shaded_u_first, shaded_v_first};

// The texture-set entry's scratch save: the dword just below [esp].
void stack_save(const Kind& k, uint32_t v) {
    if (k.texture_set) write_u32(guest().esp - 4, v);
}

uint32_t texture_entry(uint32_t table) { return table + 8 * read_u32(texset_texture_index.va); }

// The segmented paths' texture: ebp the shading base below the table.
void choose_texture(const Kind& k, GuestContext& g, uint32_t rec) {
    const uint32_t table = read_u32(rec + SURFACE_TEXTURE_PAGE);
    if (k.texture_set) {
        const uint32_t e = texture_entry(table);
        texset_texel_offset.set(read_u32(e) + COLOUR_TABLE_BELOW_PAGE);
        texset_row_shift.set(read_u8(e + 4));
        texset_row_step.set(read_u32(e + 4) >> 16);
    }
    g.ebp = table - COLOUR_TABLE_BELOW_PAGE;
}

uint32_t row_shift(const Kind& k) { return k.texture_set ? (texset_row_shift.get() & 31u) : 8u; }

// The shading row's index base, read afresh for every segment and run.
uint32_t colour_base(const Kind& k) {
    if (k.texture_set) return ((static_cast<uint32_t>(texset_shade.get()) >> 16) & 0xFFu) << 8;
    return raster_colour_index.get() & 0xFFFFFF00u;
}

// n entries walked from us, vs (16.16) with per-pixel steps du, dv.
void walk(const Kind& k, GuestContext& g, uint32_t us, uint32_t vs, uint32_t du, uint32_t dv, uint32_t n,
          uint32_t* e) {
    write_u8(raster_du_fraction.va, static_cast<uint8_t>(du >> 8));
    write_u8(raster_dv_fraction.va, static_cast<uint8_t>(dv >> 8));
    stack_save(k, us);
    const int sh = static_cast<int>(row_shift(k));
    const uint32_t row = k.texture_set ? texset_row_step.get() : 256u;
    const uint32_t offset = k.texture_set ? texset_texel_offset.get() : COLOUR_TABLE_BELOW_PAGE;
    const uint32_t step = sar(dv & 0xFFFF0000u, sh) + sar(du, 16);
    write_u32(RASTER_TEXEL_STEPS, step);
    write_u32(RASTER_TEXEL_STEPS - 4, step + row);
    Walker w{(us >> 8) & 0xFFu, (vs >> 8) & 0xFFu, g.ebp + offset + sar(vs & 0xFFFF0000u, sh) + sar(us, 16)};
    const uint32_t base = colour_base(k);
    for (uint32_t i = 0; i < n; ++i) {
        if (i) walker_advance(w);
        e[i] = read_u32(g.ebp + 4 * (base | read_u8(w.q)));
    }
}

// The ready segment at edi from ecx, edx to the low dwords of the block end.
void segment(const Kind& k, GuestContext& g, bool offset) {
    uint32_t e[16];
    walk(k, g, g.ecx, g.edx, sar(low_of(raster_block_end_u) - g.ecx, 4), sar(low_of(raster_block_end_v) - g.edx, 4),
         16, e);
    store_run16(g.edi, e, offset);
}

// A run of raster_span_count = 1..16 pixels from ecx, edx with the run's
// steps; span_count ends at 0, the flags those of the last store's loop.
void tail(LiftedFrame& f, const Kind& k, GuestContext& g, bool offset) {
    const uint32_t n = static_cast<uint32_t>(raster_span_count.get());
    uint32_t e[16];
    walk(k, g, g.ecx, g.edx, low_of(raster_run_du), low_of(raster_run_dv), n, e);
    uint32_t pairs = n >> 1;
    raster_span_count.set(static_cast<int32_t>(pairs));
    auto count_down = [&] {
        f.test(0, 0);  // the shift's carry is clear for every count that loops
        pairs = f.dec(pairs);
        raster_span_count.set(static_cast<int32_t>(pairs));
    };
    if (!offset) {
        uint32_t i = 0;
        for (; pairs; i += 2) {
            store_pair(g.edi, e[i], e[i + 1]);
            count_down();
        }
        if (n & 1u) {
            store_single(g.edi, e[i]);
            f.add(g.edi - 2, 2);
        }
        return;
    }
    if (n == 1) {
        store_single(g.edi, e[0]);
        f.add(g.edi - 2, 2);
        return;
    }
    if (n & 1u) {
        store_single(g.edi, e[0]);
        for (uint32_t i = 1; pairs; i += 2) {
            store_pair(g.edi, e[i], e[i + 1]);
            count_down();
        }
        return;
    }
    for (uint32_t i = 0; pairs; i += 2) {
        store_single(g.edi, e[i]);
        store_single(g.edi, e[i + 1]);
        count_down();
    }
}

// The one- and two-pixel spans' texel base, row shift and texture (ebp).
struct ShortTexture {
    uint32_t base, shift;
};

ShortTexture short_texture(const Kind& k, GuestContext& g, uint32_t rec) {
    const uint32_t table = read_u32(rec + SURFACE_TEXTURE_PAGE);
    g.ebp = table;
    if (!k.texture_set) return {table, 8};
    const uint32_t e = texture_entry(table);
    texset_row_shift.set(read_u8(e + 4));
    return {table + read_u32(e), row_shift(k)};
}

// A lone pixel at the biased u and v `u`, `v`.
void lone_pixel(const Kind& k, GuestContext& g, const ShortTexture& t, GuestGlobal<double> u,
                GuestGlobal<double> v) {
    const uint32_t a = t.base + sar(low_of(u), 16);
    stack_save(k, a);
    const uint8_t texel = read_u8(a + sar(low_of(v) & 0xFFFF0000u, static_cast<int>(t.shift)));
    const uint32_t index = colour_base(k) | texel;
    write_u16(g.edi, read_u16(g.ebp - COLOUR_TABLE_BELOW_PAGE + 4 * index + 2));
    g.edi += 2;
}

void short_path(LiftedFrame& f, const Kind& k, GuestContext& g) {
    const uint32_t rec = g.ebp;
    push_divide();
    g.ecx = f.add(g.ecx, 14);
    if (g.ecx == 0) {
        two_pixel_start(rec);
        const ShortTexture t = short_texture(k, g, rec);
        lone_pixel(k, g, t, raster_block_start_u, raster_block_start_v);
        two_pixel_end();
        lone_pixel(k, g, t, raster_block_end_u, raster_block_end_v);
        f.add(g.edi - 4, 4);
        return;
    }
    g.ecx = f.add(g.ecx, 1);
    if (g.ecx == 0) {
        const ShortTexture t = short_texture(k, g, rec);
        one_pixel();
        lone_pixel(k, g, t, raster_block_start_u, raster_block_start_v);
        f.add(g.edi - 2, 2);
        return;
    }
    g.ecx = f.add(g.ecx, 1);
    raster_span_count.set(static_cast<int32_t>(g.ecx));
    short_span(g.ecx, k.short_u, k.short_v);
    choose_texture(k, g, rec);
    g.ecx = low_of(raster_block_start_u);
    g.edx = low_of(raster_block_start_v);
    tail(f, k, g, (g.edi & 2u) != 0);
}

// The shared body. A count below 1 draws nothing (mended: the short span's
// tails would store outside the span and read both tables out of range).
void span(LiftedFrame& f, const Kind& k) {
    GuestContext& g = guest();
    if (static_cast<int32_t>(g.ecx) < 1) return;
    if (k.texture_set) {
        draw2d_push_all();
        texset_first_x.set(static_cast<int32_t>(g.ebx));
        const uint32_t step = read_u32(g.ebp + SURFACE_PERSP_SHADE_DX);
        texset_shade.set(static_cast<int32_t>(read_u32(g.ebp + SURFACE_PERSP_SHADE)));
        texset_shade_step.set(static_cast<int32_t>(step));
        texset_shade_step_int.set(static_cast<uint8_t>(sar(step, 16)));
        texset_shade_step_frac.set(step << 16);
        draw2d_pop_all();
    }
    const uint32_t rec = g.ebp;
    setup(f, g, k.x_scale);
    if (k.texture_set) texset_texture_index.set(read_u8(rec + SURFACE_TEXTURE_INDEX));
    if (static_cast<int32_t>(g.ecx) <= 0) {
        short_path(f, k, g);
        return;
    }
    const int32_t first = static_cast<int32_t>(g.ecx);
    first_boundaries();
    choose_texture(k, g, rec);
    g.esi = f.sub(static_cast<uint32_t>(raster_span_count.get()), 16);
    raster_span_count.set(static_cast<int32_t>(g.esi));
    g.ecx = low_of(raster_block_start_u);
    g.edx = low_of(raster_block_start_v);
    const bool offset = (g.edi & 2u) != 0;
    if (first > 16) {
        for (;;) {
            const int32_t before = raster_span_count.get();
            advance();
            push_divide();
            segment(k, g, offset);
            // Only the start's low dwords move on; their high dwords stay the first segment's.
            g.ecx = low_of(raster_block_end_u);
            g.edx = low_of(raster_block_end_v);
            write_u32(raster_block_start_u.va, g.ecx);
            write_u32(raster_block_start_v.va, g.edx);
            store_boundary(raster_block_end_u, raster_block_end_v);
            g.edi += 32;
            g.esi = f.sub(static_cast<uint32_t>(before), 16);
            raster_span_count.set(static_cast<int32_t>(g.esi));
            if (before <= 16) break;
        }
    }
    const uint32_t k16 = g.esi;
    last_run_end_point(k16);
    segment(k, g, offset);
    last_run_steps(k16);
    g.ecx = low_of(raster_block_end_u);
    g.edx = low_of(raster_block_end_v);
    g.edi += 32;
    raster_span_count.set(static_cast<int32_t>(k16 + 16));
    g.esi = k16 + 16;
    tail(f, k, g, offset);
}

}  // namespace

// 0x494260 raster_span_perspective_texset.
void sub_00494260() {
    LiftedFrame f = lifted_enter(0x494260);
    span(f, TEXTURE_SET);
    lifted_return(f);
}
LIFTED_FUNCTION(0x494260, sub_00494260);

// 0x495EA0 raster_span_perspective_shaded.
void sub_00495EA0() {
    LiftedFrame f = lifted_enter(0x495EA0);
    span(f, SHADED);
    lifted_return(f);
}
LIFTED_FUNCTION(0x495EA0, sub_00495EA0);
