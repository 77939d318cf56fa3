// The shared cores of the MVX6 oriented block copies. Every copy routine is
// one of three schedules of 32-bit loads and stores (no word technique, the
// halfword swap, the pair transpose step), run by one core over a constant
// record of byte offsets built at compile time from the destination shape and
// the variant. The order of the accesses is the guest's: a source that
// overlaps its destination gives the guest's pixels. The builders serve the
// shapes from 8x8 down to 2x2; a schedule they do not make is a record
// written out by hand, for the same core or for the move-list core below.
#pragma once

#include <cstdint>

#include "game/movie/mvx6/mvx6_data.h"
#include "runtime/cpu/lifted.h"
#include "runtime/memory/guest_memory.h"

// dest(x, y) = src(f(x, y)) for a destination of w x h pixels; the last four
// read an h x w source.
enum class Mvx6Variant : uint8_t { plain, mirror, flip, half_turn, antitranspose, turn_cw, turn_ccw, transpose };

struct Mvx6Pixel {
    int x, y;
};

constexpr bool mvx6_swaps_axes(Mvx6Variant v) { return v >= Mvx6Variant::antitranspose; }

constexpr Mvx6Pixel mvx6_source_pixel(Mvx6Variant v, int w, int h, int x, int y) {
    switch (v) {
        case Mvx6Variant::plain: return {x, y};
        case Mvx6Variant::mirror: return {w - 1 - x, y};
        case Mvx6Variant::flip: return {x, h - 1 - y};
        case Mvx6Variant::half_turn: return {w - 1 - x, h - 1 - y};
        case Mvx6Variant::antitranspose: return {h - 1 - y, w - 1 - x};
        case Mvx6Variant::turn_cw: return {y, w - 1 - x};
        case Mvx6Variant::turn_ccw: return {h - 1 - y, x};
        case Mvx6Variant::transpose: return {y, x};
    }
    return {0, 0};
}

constexpr int32_t mvx6_pixel_offset(int x, int y) { return y * int32_t(MVX6_ROW_BYTES) + 2 * x; }

// Word k of row r, counted from a block's top-left pixel.
constexpr int32_t mvx6_word(int k, int r) { return mvx6_pixel_offset(2 * k, r); }

// Byte offset of the destination word whose left pixel receives source pixel
// (u, v); -1 when that pixel lands in a word's right half (a record that
// cannot be built, refused by the builders' checks).
constexpr int32_t mvx6_landing_word(Mvx6Variant v, int w, int h, int u, int vv) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Mvx6Pixel s = mvx6_source_pixel(v, w, h, x, y);
            if (s.x == u && s.y == vv) return x % 2 == 0 ? mvx6_pixel_offset(x, y) : -1;
        }
    return -1;
}

// The source area the copy reads, in pixels.
struct Mvx6Area {
    uint8_t width, rows;
};

constexpr Mvx6Area mvx6_source_area(Mvx6Variant v, int w, int h) {
    return mvx6_swaps_axes(v) ? Mvx6Area{uint8_t(h), uint8_t(w)} : Mvx6Area{uint8_t(w), uint8_t(h)};
}

// Where a copy reads a source area starting at `source`: confined to the
// decoder frame holding its first pixel (else the nearer frame), so that a
// motion code of a damaged stream reads pixels, not the memory around them.
uint32_t mvx6_copy_source(uint32_t source, Mvx6Area area);

// No word technique (plain, flip): groups of load eax, load ecx, store eax,
// store ecx; source rows top to bottom, each left to right. A 2-wide block
// has one word per row, so a group takes two rows.
struct Mvx6PlainGroup {
    int32_t load_eax, load_ecx, store_eax, store_ecx;
    bool operator==(const Mvx6PlainGroup&) const = default;
};
struct Mvx6PlainCopy {
    Mvx6Area area;
    uint8_t count;
    Mvx6PlainGroup group[16];
};

constexpr Mvx6PlainCopy mvx6_plain_copy(int w, int h, Mvx6Variant v) {
    Mvx6PlainCopy c{mvx6_source_area(v, w, h), 0, {}};
    if (w == 2) {
        for (int y = 0; y + 1 < h; y += 2)
            c.group[c.count++] = {mvx6_pixel_offset(0, y), mvx6_pixel_offset(0, y + 1),
                                  mvx6_landing_word(v, w, h, 0, y), mvx6_landing_word(v, w, h, 0, y + 1)};
        return c;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x + 3 < w; x += 4)
            c.group[c.count++] = {mvx6_pixel_offset(x, y), mvx6_pixel_offset(x + 2, y),
                                  mvx6_landing_word(v, w, h, x, y), mvx6_landing_word(v, w, h, x + 2, y)};
    return c;
}

// Halfword swap (mirror, half_turn): units of four words, eax..edx, each
// loaded, rotated by 16 and stored from the same register. A unit is one
// source row of an 8-wide block or a row pair of a 4-wide one. The next
// unit's loads of ebx and eax fall on either side of the first of the last
// two stores, ecx then edx in the first unit of an 8-wide copy and edx then
// ecx everywhere else. The units run down the source rows, or down the
// destination rows (the 8x8 half turn, which so reads its source upwards).
struct Mvx6SwapUnit {
    int32_t load[4];   // eax, ebx, ecx, edx
    int32_t store[4];  // where each register goes after its swap
    bool operator==(const Mvx6SwapUnit&) const = default;
};
struct Mvx6SwapCopy {
    Mvx6Area area;
    uint8_t count;
    bool first_ecx_first;
    Mvx6SwapUnit unit[8];
};

enum class Mvx6SwapOrder : uint8_t { source_rows, destination_rows };

constexpr Mvx6SwapCopy mvx6_swap_copy(int w, int h, Mvx6Variant v, Mvx6SwapOrder order = Mvx6SwapOrder::source_rows) {
    Mvx6SwapCopy c{mvx6_source_area(v, w, h), 0, w == 8, {}};
    const int rows_per_unit = w == 8 ? 1 : 2;
    const bool upwards = order == Mvx6SwapOrder::destination_rows && v == Mvx6Variant::half_turn;
    for (int n = 0; n < h; n += rows_per_unit) {
        const int y = upwards ? h - rows_per_unit - n : n;
        Mvx6SwapUnit& u = c.unit[c.count++];
        for (int r = 0; r < 4; ++r) {
            const int sx = (r * 2) % w, sy = y + (r * 2) / w;
            u.load[r] = mvx6_pixel_offset(sx, sy);
            u.store[r] = mvx6_landing_word(v, w, h, sx + 1, sy);  // the right pixel ends on the left
        }
    }
    return c;
}

// Pair transpose step (the four variants that swap the axes): each group
// loads a into eax and b into edx from two adjacent source rows at one word
// column and stores eax = the two left pixels, edx = the two right ones, the
// pixel of a low. Source row pairs outer, word columns inner, left to right;
// antitranspose and turn_cw take the row pairs from the bottom with a from
// the lower row, turn_ccw and transpose from the top with a from the upper.
// One routine (the 2x2 antitranspose) stores edx before eax.
struct Mvx6PairGroup {
    int32_t load_eax, load_edx, store_eax, store_edx;
    bool operator==(const Mvx6PairGroup&) const = default;
};
struct Mvx6PairCopy {
    Mvx6Area area;
    uint8_t count;
    bool edx_first;
    Mvx6PairGroup group[16];
};

enum class Mvx6PairStores : uint8_t { eax_first, edx_first };

constexpr Mvx6PairCopy mvx6_pair_copy(int w, int h, Mvx6Variant v,
                                      Mvx6PairStores stores = Mvx6PairStores::eax_first) {
    Mvx6PairCopy c{mvx6_source_area(v, w, h), 0, stores == Mvx6PairStores::edx_first, {}};
    const bool from_bottom = v == Mvx6Variant::antitranspose || v == Mvx6Variant::turn_cw;
    const int pairs = c.area.rows / 2;
    for (int i = 0; i < pairs; ++i) {
        const int p = from_bottom ? pairs - 1 - i : i;
        const int ya = from_bottom ? 2 * p + 1 : 2 * p, yb = from_bottom ? 2 * p : 2 * p + 1;
        for (int x = 0; x < c.area.width; x += 2)
            c.group[c.count++] = {mvx6_pixel_offset(x, ya), mvx6_pixel_offset(x, yb),
                                  mvx6_landing_word(v, w, h, x, ya), mvx6_landing_word(v, w, h, x + 1, ya)};
    }
    return c;
}

// A record is complete when it stores every word of the destination once,
// each on a word boundary.
constexpr bool mvx6_copy_complete(const Mvx6PlainCopy& c, int words) {
    int stores = 0;
    for (int i = 0; i < c.count; ++i) stores += (c.group[i].store_eax >= 0) + (c.group[i].store_ecx >= 0);
    return stores == words;
}
constexpr bool mvx6_copy_complete(const Mvx6SwapCopy& c, int words) {
    int stores = 0;
    for (int i = 0; i < c.count; ++i)
        for (int32_t s : c.unit[i].store) stores += s >= 0;
    return stores == words;
}
constexpr bool mvx6_copy_complete(const Mvx6PairCopy& c, int words) {
    int stores = 0;
    for (int i = 0; i < c.count; ++i) stores += (c.group[i].store_eax >= 0) + (c.group[i].store_edx >= 0);
    return stores == words;
}

// A built record holds exactly the groups a step table lists.
template <class Copy, class Group, int N>
constexpr bool mvx6_groups_are(const Copy& c, const Group (&groups)[N]) {
    if (c.count != N) return false;
    for (int i = 0; i < N; ++i)
        if (!(c.group[i] == groups[i])) return false;
    return true;
}

// A move list: a schedule written out step by step as the guest runs it,
// for the 2-wide routines that none of the builders makes (the 2x4 flip,
// which reads three rows before its first store; the 2-wide halfword swaps,
// which read their whole source first). Each load goes into one of eax..edx,
// rotated by 16 when the record swaps; each store writes a register as it
// is.
enum Mvx6Reg : uint8_t { MVX6_EAX, MVX6_EBX, MVX6_ECX, MVX6_EDX };
struct Mvx6Move {
    bool store;
    uint8_t reg;
    int32_t offset;
    bool operator==(const Mvx6Move&) const = default;
};
constexpr Mvx6Move mvx6_load(Mvx6Reg r, int32_t offset) { return {false, r, offset}; }
constexpr Mvx6Move mvx6_store(Mvx6Reg r, int32_t offset) { return {true, r, offset}; }
struct Mvx6MoveCopy {
    Mvx6Area area;
    bool swap;
    uint8_t count;
    Mvx6Move step[8];
};

// A move list is right when, without overlap, it gives the variant's
// mapping: every source word loaded once, every destination word stored
// once, each from a register holding the word whose pixels belong there.
constexpr bool mvx6_moves_map(const Mvx6MoveCopy& c, int w, int h, Mvx6Variant v) {
    int32_t held[4] = {-1, -1, -1, -1};
    int loads = 0, stores = 0;
    for (int i = 0; i < c.count; ++i) {
        const Mvx6Move& m = c.step[i];
        if (m.reg > MVX6_EDX || m.offset < 0) return false;
        for (int j = 0; j < i; ++j)
            if (c.step[j].store == m.store && c.step[j].offset == m.offset) return false;
        if (!m.store) {
            held[m.reg] = m.offset;
            ++loads;
            continue;
        }
        const int y = m.offset / int32_t(MVX6_ROW_BYTES), x = m.offset % int32_t(MVX6_ROW_BYTES) / 2;
        if (held[m.reg] < 0 || x % 2 != 0 || x >= w || y >= h) return false;
        const Mvx6Pixel lo = mvx6_source_pixel(v, w, h, x, y), hi = mvx6_source_pixel(v, w, h, x + 1, y);
        const int32_t low = c.swap ? held[m.reg] + 2 : held[m.reg], high = c.swap ? held[m.reg] : held[m.reg] + 2;
        if (low != mvx6_pixel_offset(lo.x, lo.y) || high != mvx6_pixel_offset(hi.x, hi.y)) return false;
        ++stores;
    }
    return loads == w * h / 2 && stores == w * h / 2;
}

// The cores: each is a whole lifted routine, entered at `va` with esi and edi
// and left with a plain ret; esi, edi and ebp are kept.
inline void mvx6_run_plain_copy(uint32_t va, const Mvx6PlainCopy& c) {
    LiftedFrame f = lifted_enter(va);
    GuestContext& g = guest();
    const uint32_t src = mvx6_copy_source(g.esi, c.area), dst = g.edi;
    uint32_t eax = 0, ecx = 0;
    for (int i = 0; i < c.count; ++i) {
        const Mvx6PlainGroup& s = c.group[i];
        eax = read_u32(src + uint32_t(s.load_eax));
        ecx = read_u32(src + uint32_t(s.load_ecx));
        write_u32(dst + uint32_t(s.store_eax), eax);
        write_u32(dst + uint32_t(s.store_ecx), ecx);
    }
    g.eax = eax;
    g.ecx = ecx;
    lifted_return(f);
}

// rol r, 16: carry is the bit rotated into bit 0; every other flag stays.
inline uint32_t mvx6_rol16(LiftedFrame& f, uint32_t r) {
    r = r << 16 | r >> 16;
    const uint32_t carry = r & 1u;
    f.word(flags_with_carry(f.flags_kind, f.flags_a, f.flags_b, carry, f.direction), carry);
    return r;
}

inline void mvx6_run_swap_copy(uint32_t va, const Mvx6SwapCopy& c) {
    LiftedFrame f = lifted_enter(va);
    GuestContext& g = guest();
    const uint32_t src = mvx6_copy_source(g.esi, c.area), dst = g.edi;
    auto load = [src](int32_t o) { return read_u32(src + uint32_t(o)); };
    auto store = [dst](int32_t o, uint32_t v) { write_u32(dst + uint32_t(o), v); };
    const Mvx6SwapUnit* u = c.unit;
    uint32_t eax = load(u[0].load[0]);
    uint32_t ebx = load(u[0].load[1]);
    eax = mvx6_rol16(f, eax);
    uint32_t ecx = load(u[0].load[2]);
    ebx = mvx6_rol16(f, ebx);
    uint32_t edx = load(u[0].load[3]);
    ecx = mvx6_rol16(f, ecx);
    for (int n = 0; n + 1 < c.count; ++n) {
        const Mvx6SwapUnit &s = u[n], &t = u[n + 1];
        store(s.store[1], ebx);
        edx = mvx6_rol16(f, edx);
        store(s.store[0], eax);
        ebx = load(t.load[1]);
        if (n == 0 && c.first_ecx_first) {
            store(s.store[2], ecx);
            eax = load(t.load[0]);
            store(s.store[3], edx);
        } else {
            store(s.store[3], edx);
            eax = load(t.load[0]);
            store(s.store[2], ecx);
        }
        eax = mvx6_rol16(f, eax);
        ecx = load(t.load[2]);
        ebx = mvx6_rol16(f, ebx);
        edx = load(t.load[3]);
        ecx = mvx6_rol16(f, ecx);
    }
    const Mvx6SwapUnit& s = u[c.count - 1];
    store(s.store[1], ebx);
    edx = mvx6_rol16(f, edx);
    store(s.store[0], eax);
    store(s.store[3], edx);
    store(s.store[2], ecx);
    g.eax = eax;
    g.ebx = ebx;
    g.ecx = ecx;
    g.edx = edx;
    lifted_return(f);
}

inline void mvx6_run_pair_copy(uint32_t va, const Mvx6PairCopy& c) {
    LiftedFrame f = lifted_enter(va);
    GuestContext& g = guest();
    const uint32_t src = mvx6_copy_source(g.esi, c.area), dst = g.edi;
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
    for (int i = 0; i < c.count; ++i) {
        const Mvx6PairGroup& s = c.group[i];
        const uint32_t a = read_u32(src + uint32_t(s.load_eax));
        const uint32_t b = read_u32(src + uint32_t(s.load_edx));
        ebx = a >> 16;
        ecx = b << 16;
        eax = (a & 0xFFFFu) | ecx;
        edx = (b & 0xFFFF0000u) | ebx;
        if (c.edx_first) {
            write_u32(dst + uint32_t(s.store_edx), edx);
            write_u32(dst + uint32_t(s.store_eax), eax);
        } else {
            write_u32(dst + uint32_t(s.store_eax), eax);
            write_u32(dst + uint32_t(s.store_edx), edx);
        }
    }
    // The shifts' and ands' flag states are replaced by the last or before
    // anything reads them: only or edx, ebx of the last group is handed back.
    f.logic(edx);
    g.eax = eax;
    g.ebx = ebx;
    g.ecx = ecx;
    g.edx = edx;
    lifted_return(f);
}

// The guest rotates after its loads; rotating each word as it arrives gives
// the same words to every store and the same last carry, since the word
// loaded last is the one rotated last in every list.
inline void mvx6_run_move_copy(uint32_t va, const Mvx6MoveCopy& c) {
    LiftedFrame f = lifted_enter(va);
    GuestContext& g = guest();
    const uint32_t src = mvx6_copy_source(g.esi, c.area), dst = g.edi;
    uint32_t r[4] = {g.eax, g.ebx, g.ecx, g.edx};
    for (int i = 0; i < c.count; ++i) {
        const Mvx6Move& m = c.step[i];
        if (m.store) {
            write_u32(dst + uint32_t(m.offset), r[m.reg]);
        } else {
            r[m.reg] = read_u32(src + uint32_t(m.offset));
            if (c.swap) r[m.reg] = mvx6_rol16(f, r[m.reg]);
        }
    }
    g.eax = r[MVX6_EAX];
    g.ebx = r[MVX6_EBX];
    g.ecx = r[MVX6_ECX];
    g.edx = r[MVX6_EDX];
    lifted_return(f);
}
