// The translucent spans written straight from their formulas, on host
// integers and doubles: the tests' reference and the benchmark's baseline.
// Texels and colour entries are read from guest memory as plain host bytes.
#pragma once

#include <bit>
#include <cstdint>

#include "runtime/memory/guest_memory.h"

namespace translucent_model {

inline uint32_t sar(uint32_t v, int n) { return static_cast<uint32_t>(static_cast<int32_t>(v) >> n); }

// The colour entry of texel t for the index base (palette row in byte 1).
inline uint32_t entry(uint32_t page, uint32_t base, uint32_t t) {
    return read_u32(page - 0x8000 + 4 * ((base & 0xFFFFFF00u) | t));
}

// Blends one run of pixels (texels[i] for dest[i], the run's first pixel at
// an address with bit 1 `odd`): pairs on 4-byte boundaries, lone pixels at
// the run's ends where no partner is in the run. `last_bit` gets bit 0 of
// the last sum.
inline void blend_run(const uint8_t* texels, uint16_t* dest, int n, bool odd, uint32_t page, uint32_t base,
                      uint32_t* last_bit = nullptr) {
    for (int i = 0; i < n; ++i) {
        const bool even_address = ((i + (odd ? 1 : 0)) & 1) == 0;
        const uint32_t e = entry(page, base, texels[i]);
        uint32_t c = e >> 16, mask = 0xF7DFu;
        if (even_address && i + 1 < n) {
            c |= entry(page, base, texels[i + 1]) & 0xFFFFu;  // lower pixel of a pair
        } else if (!even_address && i > 0) {
            mask = 0xF7DEu;  // upper pixel of a pair
        }
        const uint32_t sum = (c & mask) + (dest[i] & mask);
        dest[i] = static_cast<uint16_t>(sum >> 1);
        if (last_bit) *last_bit = sum & 1u;
    }
}

// --- affine ---------------------------------------------------------------

struct Affine {
    int32_t origin_x;  // 20.12
    uint8_t palette;
    int32_t u, v, du, dv;
    uint32_t page;
};

// Pixel k's texel: page + 256 * floor(V_k / 65536) + floor(U_k / 65536), mod 2^32.
inline uint32_t affine_texel_address(const Affine& a, int32_t start, int64_t k) {
    int64_t u = a.u, v = a.v;
    const int32_t column = a.origin_x >> 12;
    if (start > column) {
        const uint32_t s = static_cast<uint32_t>(start) - static_cast<uint32_t>(column);
        u = static_cast<int32_t>(static_cast<uint32_t>(a.u) + s * static_cast<uint32_t>(a.du));
        v = static_cast<int32_t>(static_cast<uint32_t>(a.v) + s * static_cast<uint32_t>(a.dv));
    }
    u += k * a.du;
    v += k * a.dv;
    const int64_t fu = u >= 0 ? u / 65536 : -((-u + 65535) / 65536);
    const int64_t fv = v >= 0 ? v / 65536 : -((-v + 65535) / 65536);
    return static_cast<uint32_t>(static_cast<int64_t>(a.page) + 256 * fv + fu);
}

// dest[0..n-1] (n up to 2048) of the span whose first pixel lies at an
// address with bit 1 `odd`.
inline void affine(const Affine& a, uint32_t index_base, int32_t start, int32_t n, bool odd, uint16_t* dest) {
    const uint32_t base = (index_base & 0xFFFF00FFu) | (uint32_t{a.palette} << 8);
    uint8_t texels[2048];
    for (int32_t k = 0; k < n; ++k) texels[k] = read_u8(affine_texel_address(a, start, k));
    blend_run(texels, dest, n, odd, a.page, base);
}

// --- perspective ------------------------------------------------------------

struct Perspective {
    int32_t origin_x;
    float w0, wx, u0, v0, ux, vx, w16, du16, dv16;
    uint8_t palette;
    uint32_t page;
};

struct Tables {
    double bias;
    float numerator;
    float fraction[17];    // entry k at 0x4C2B84 + 4k
    float reciprocal[17];  // entry k at 0x4C2BCC + 4k
};

// What a span leaves besides its pixels.
struct PerspectiveOut {
    int32_t span_count = 0;
    bool wrote_run = false;  // the run steps (3..16 pixels, or a last block)
    double run_du = 0, run_dv = 0;
    bool wrote_start = false;  // the single-precision start (3..16 pixels)
    float u_start = 0, v_start = 0;
};

// The fixed value of x: the low dword of x + B stored as a double.
inline uint32_t fix(double x, double bias) { return static_cast<uint32_t>(std::bit_cast<uint64_t>(x + bias)); }

inline uint32_t texel_address(uint32_t page, uint32_t u, uint32_t v) { return page + sar(v & 0xFFFF0000u, 8) + sar(u, 16); }

// The 8-bit walk: only bits 8..15 of the fractions and steps take part.
inline void walk(uint32_t page, uint32_t u, uint32_t v, uint32_t du, uint32_t dv, int n, uint8_t* out) {
    uint32_t p = texel_address(page, u, v);
    uint32_t vf = (v >> 8) & 0xFFu, uf = (u >> 8) & 0xFFu;
    const uint32_t sv = (dv >> 8) & 0xFFu, su = (du >> 8) & 0xFFu;
    const uint32_t step = sar(dv & 0xFFFF0000u, 8) + sar(du, 16);
    for (int i = 0; i < n; ++i) {
        out[i] = read_u8(p);
        vf += sv;
        uf += su;
        p += step + (vf >> 8) * 256 + (uf >> 8);
        vf &= 0xFFu;
        uf &= 0xFFu;
    }
}

// dest[0..n-1] (n >= 1); `narrow_start` false leaves out the short span's
// single-precision start (a control).
inline PerspectiveOut perspective(const Perspective& r, const Tables& t, uint32_t index_base, int32_t start, int32_t n,
                                  bool odd, uint16_t* dest, bool narrow_start = true) {
    PerspectiveOut out;
    const uint32_t base = (index_base & 0xFFFF00FFu) | (uint32_t{r.palette} << 8);
    const double b = t.bias, numerator = t.numerator;
    const int32_t column = r.origin_x >> 12;
    double w = r.w0, u = r.u0, v = r.v0;
    if (start > column) {
        const double s = static_cast<int32_t>(static_cast<uint32_t>(start) - static_cast<uint32_t>(column));
        w = static_cast<double>(r.wx) * s + r.w0;
        u = static_cast<double>(r.ux) * s + r.u0;
        v = static_cast<double>(r.vx) * s + r.v0;
    }
    uint8_t texels[16];
    if (n <= 16) {
        out.span_count = n - 16;
        const double q0 = numerator / w;
        if (n == 1) {
            texels[0] = read_u8(texel_address(r.page, fix(u * q0, b), fix(v * q0, b)));
            blend_run(texels, dest, 1, odd, r.page, base);
            return out;
        }
        if (n == 2) {
            texels[0] = read_u8(texel_address(r.page, fix(u * q0, b), fix(q0 * v, b)));
            const double w1 = w + r.wx, u1 = u + r.ux, v1 = v + r.vx;
            const double q1 = numerator / w1;
            texels[1] = read_u8(texel_address(r.page, fix(u1 * q1, b), fix(v1 * q1, b)));
            blend_run(texels, dest, 1 + (odd ? 0 : 1), odd, r.page, base);
            if (odd) blend_run(texels + 1, dest + 1, 1, false, r.page, base);
            return out;
        }
        out.span_count = 0;
        const double u0 = u * q0, v0 = q0 * v;
        out.wrote_start = true;
        out.u_start = static_cast<float>(u0);
        out.v_start = static_cast<float>(v0);
        const double tf = t.fraction[n];
        const double wn = w + static_cast<double>(r.w16) * tf, un_z = u + r.du16 * tf, vn_z = v + r.dv16 * tf;
        const double qn = numerator / wn;
        const double vn = vn_z * qn, un = qn * un_z;
        const double su = narrow_start ? static_cast<double>(out.u_start) : u0;
        const double sv = narrow_start ? static_cast<double>(out.v_start) : v0;
        out.wrote_run = true;
        out.run_du = (un - su) * t.reciprocal[n] + b;
        out.run_dv = (vn - sv) * t.reciprocal[n] + b;
        walk(r.page, fix(u0, b), fix(v0, b), static_cast<uint32_t>(std::bit_cast<uint64_t>(out.run_du)),
             static_cast<uint32_t>(std::bit_cast<uint64_t>(out.run_dv)), n, texels);
        blend_run(texels, dest, n, odd, r.page, base);
        return out;
    }
    const double q0 = numerator / w;
    uint32_t us = fix(u * q0, b), vs = fix(q0 * v, b);
    v = v + r.dv16;
    w = w + r.w16;
    u = u + r.du16;
    double q = numerator / w;
    uint32_t ue = fix(q * u, b), ve = fix(q * v, b);
    int32_t count = n - 32;
    int pos = 0;
    const auto block = [&](void) {
        walk(r.page, us, vs, sar(ue - us, 4), sar(ve - vs, 4), 16, texels);
        blend_run(texels, dest + pos, 16, odd, r.page, base);
        pos += 16;
    };
    bool more = n - 16 > 16;
    while (more) {
        w = w + r.w16;
        u = u + r.du16;
        v = v + r.dv16;
        q = numerator / w;
        block();
        const uint32_t nue = fix(u * q, b), nve = fix(q * v, b);
        us = ue;
        vs = ve;
        ue = nue;
        ve = nve;
        more = count > 16;
        count -= 16;
    }
    const int32_t rest = count + 16;
    const double tf = t.fraction[rest];
    const double wr = w + static_cast<double>(r.w16) * tf, ur_z = u + r.du16 * tf, vr_z = v + r.dv16 * tf;
    q = numerator / wr;
    block();
    const double vr = vr_z * q, ur = q * ur_z;
    out.wrote_run = true;
    out.run_du = (ur - static_cast<int32_t>(ue)) * t.reciprocal[rest] + b;
    out.run_dv = (vr - static_cast<int32_t>(ve)) * t.reciprocal[rest] + b;
    walk(r.page, ue, ve, static_cast<uint32_t>(std::bit_cast<uint64_t>(out.run_du)),
         static_cast<uint32_t>(std::bit_cast<uint64_t>(out.run_dv)), rest, texels);
    blend_run(texels, dest + pos, rest, odd, r.page, base);
    return out;
}

}  // namespace translucent_model
