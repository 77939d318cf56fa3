// 0x44E9B0 mvx5_decode_frame: one 'IV' payload into the target frame. The
// codes are threaded through guest tables; every table target is looked up
// among the function's labels and run by a host helper driven by the label's
// record. The stream is bounded here: a code that would write outside the
// target frame, read outside its source frame or run past the payload ends
// the frame as the exit does.
#include <algorithm>
#include <array>
#include <cstdio>

#include "game/movie/mvx5/mvx5.h"
#include "game/movie/player/payload.h"
#include "runtime/cpu/dispatch.h"

namespace {
using namespace mvx5_labels;

constexpr uint32_t DECODER_VA = 0x44E9B0;
constexpr uint32_t DECODER_LAST = 0x6432;  // t - 0x44E9B0 <= this lies inside

enum class Kind : uint8_t { Exit, Entry, LoopHead, RefRun, LiteralColumn, LiteralRun, GroupEnd, Block };
// Row-wise: pixel (r, c) from S + 640·v·r + h·c; transposed: S + 640·v·c + h·r.
enum Orient : uint8_t { IDENTITY, MIRRORED, FLIPPED, ROTATED, T_PLAIN, T_MIRRORED, T_FLIPPED, T_ROTATED };

struct Label {
    uint32_t va = 0;
    Kind kind = Kind::Exit;
    uint8_t fam = 0;         // 0..5 for F1..F6
    uint8_t orient = 0;
    uint8_t tail = 0;        // t
    uint8_t width = 0;       // fixed width of a two-row row-wise entry, else 0
    bool tail_entry = false;
    uint8_t table = 0;       // displacement table of a 2-byte header
    bool target_base = false;  // the header's copy base is the target frame
};

struct Family {
    uint32_t rows, code_len, op_table, count_table;
};
constexpr Family FAMILIES[6] = {
    {2, 3, MVX5_OP_TABLE_F1, MVX5_COUNT_TABLE_2ROW}, {3, 3, MVX5_OP_TABLE_F2, MVX5_COUNT_TABLE_3ROW},
    {4, 3, MVX5_OP_TABLE_F3, MVX5_COUNT_TABLE_4ROW}, {2, 2, MVX5_OP_TABLE_F4, MVX5_COUNT_TABLE_2ROW},
    {3, 2, MVX5_OP_TABLE_F5, MVX5_COUNT_TABLE_3ROW}, {4, 2, MVX5_OP_TABLE_F6, MVX5_COUNT_TABLE_4ROW},
};

// A counted block copy: entry, orientation, tail, tail entry (0 for none).
struct Counted {
    uint32_t entry;
    uint8_t orient, tail;
    uint32_t tail_entry;
};
constexpr Counted F1_TRANSPOSED[16] = {
    {0x44F587, T_PLAIN, 0, 0},           {0x44F5DA, T_PLAIN, 3, 0x44F620},
    {0x44F656, T_PLAIN, 2, 0x44F69C},    {0x44F6C2, T_PLAIN, 1, 0x44F708},
    {0x44F721, T_MIRRORED, 0, 0},        {0x44F774, T_MIRRORED, 3, 0x44F7BA},
    {0x44F7F0, T_MIRRORED, 2, 0x44F836}, {0x44F85C, T_MIRRORED, 1, 0x44F8A2},
    {0x44F8BB, T_FLIPPED, 0, 0},         {0x44F90F, T_FLIPPED, 3, 0x44F956},
    {0x44F98D, T_FLIPPED, 2, 0x44F9D4},  {0x44F9FB, T_FLIPPED, 1, 0x44FA42},
    {0x44FA5C, T_ROTATED, 0, 0},         {0x44FAB0, T_ROTATED, 3, 0x44FAF7},
    {0x44FB2E, T_ROTATED, 2, 0x44FB75},  {0x44FB9C, T_ROTATED, 1, 0x44FBE3},
};
constexpr Counted F2_ROWWISE[16] = {
    {0x44FD4D, IDENTITY, 0, 0},        {0x44FD84, IDENTITY, 3, 0x44FDB3},
    {0x44FDF2, IDENTITY, 2, 0x44FE21}, {0x44FE4E, IDENTITY, 1, 0x44FE7D},
    {0x44FEA2, MIRRORED, 0, 0},        {0x44FEE0, MIRRORED, 3, 0x44FF16},
    {0x44FF56, MIRRORED, 2, 0x44FF8C}, {0x44FFBD, MIRRORED, 1, 0},
    {0x450018, FLIPPED, 0, 0},         {0x45004F, FLIPPED, 3, 0x45007E},
    {0x4500BD, FLIPPED, 2, 0x4500EC},  {0x450119, FLIPPED, 1, 0x450148},
    {0x45016D, ROTATED, 0, 0},         {0x4501AB, ROTATED, 3, 0x4501E1},
    {0x450221, ROTATED, 2, 0x450257},  {0x450288, ROTATED, 1, 0},
};
constexpr Counted F2_TRANSPOSED[16] = {
    {0x4502E3, T_PLAIN, 0, 0},           {0x450340, T_PLAIN, 3, 0x450395},
    {0x4503D8, T_PLAIN, 2, 0x45042D},    {0x450459, T_PLAIN, 1, 0x4504AE},
    {0x4504C9, T_MIRRORED, 0, 0},        {0x450526, T_MIRRORED, 3, 0x45057B},
    {0x4505BE, T_MIRRORED, 2, 0x450613}, {0x45063F, T_MIRRORED, 1, 0x450694},
    {0x4506AF, T_FLIPPED, 0, 0},         {0x45070D, T_FLIPPED, 3, 0x450763},
    {0x4507A7, T_FLIPPED, 2, 0x4507FD},  {0x45082A, T_FLIPPED, 1, 0x450880},
    {0x45089C, T_ROTATED, 0, 0},         {0x4508FA, T_ROTATED, 3, 0x450950},
    {0x450994, T_ROTATED, 2, 0x4509EA},  {0x450A17, T_ROTATED, 1, 0x450A6D},
};
constexpr Counted F3_ROWWISE[16] = {
    {0x450BC2, IDENTITY, 0, 0},        {0x450BF9, IDENTITY, 3, 0x450C28},
    {0x450C6C, IDENTITY, 2, 0x450C9B}, {0x450CCA, IDENTITY, 1, 0x450CF9},
    {0x450D1E, MIRRORED, 0, 0},        {0x450D60, MIRRORED, 3, 0x450D9A},
    {0x450DE1, MIRRORED, 2, 0x450E1B}, {0x450E51, MIRRORED, 1, 0},
    {0x450EB0, FLIPPED, 0, 0},         {0x450EED, FLIPPED, 3, 0x450F22},
    {0x450F6C, FLIPPED, 2, 0x450FA1},  {0x450FD6, FLIPPED, 1, 0x45100B},
    {0x451036, ROTATED, 0, 0},         {0x45107C, ROTATED, 3, 0x4510BA},
    {0x451105, ROTATED, 2, 0x451143},  {0x45117D, ROTATED, 1, 0},
};
constexpr Counted F3_TRANSPOSED[16] = {
    {0x4511E6, T_PLAIN, 0, 0},           {0x451248, T_PLAIN, 3, 0x45129D},
    {0x4512F2, T_PLAIN, 2, 0x451347},    {0x45137F, T_PLAIN, 1, 0x4513D4},
    {0x4513FA, T_MIRRORED, 0, 0},        {0x45145C, T_MIRRORED, 3, 0x4514B1},
    {0x451506, T_MIRRORED, 2, 0x45155B}, {0x451593, T_MIRRORED, 1, 0x4515E8},
    {0x45160E, T_FLIPPED, 0, 0},         {0x451671, T_FLIPPED, 3, 0x4516C7},
    {0x45171D, T_FLIPPED, 2, 0x451773},  {0x4517AC, T_FLIPPED, 1, 0x451802},
    {0x451829, T_ROTATED, 0, 0},         {0x45188C, T_ROTATED, 3, 0x4518E2},
    {0x451938, T_ROTATED, 2, 0x45198E},  {0x4519C7, T_ROTATED, 1, 0x451A1D},
};

// The two-row row-wise copy sequences: start, full width, tail, code bytes
// per four-column step; entry k copies F - 4k columns.
struct Sequence {
    uint32_t start;
    uint8_t orient, full, tail, step_bytes;
};
constexpr Sequence F1_SEQUENCES[16] = {
    {0x44EAF2, IDENTITY, 56, 0, 16}, {0x44EBD7, IDENTITY, 15, 3, 16}, {0x44EC29, IDENTITY, 38, 2, 16},
    {0x44ECD2, IDENTITY, 13, 1, 16}, {0x44ED15, MIRRORED, 56, 0, 22}, {0x44EE4E, MIRRORED, 15, 3, 22},
    {0x44EEB4, MIRRORED, 38, 2, 22}, {0x44EF97, MIRRORED, 13, 1, 22}, {0x44EFEC, FLIPPED, 56, 0, 19},
    {0x44F0FB, FLIPPED, 15, 3, 19},  {0x44F159, FLIPPED, 38, 2, 19},  {0x44F220, FLIPPED, 13, 1, 19},
    {0x44F26F, ROTATED, 56, 0, 24},  {0x44F3C4, ROTATED, 15, 3, 24},  {0x44F432, ROTATED, 38, 2, 24},
    {0x44F529, ROTATED, 13, 1, 24},
};

constexpr size_t LABEL_COUNT = 604;  // 599 table targets and five further loop heads

constexpr std::array<Label, LABEL_COUNT> build_labels() {
    std::array<Label, LABEL_COUNT> out{};
    size_t n = 0;
    auto add = [&](Label l) { out[n++] = l; };
    add({.va = frame_exit, .kind = Kind::Exit});
    add({.va = f1_target, .kind = Kind::Entry, .fam = 0, .target_base = true});
    add({.va = f1_reference, .kind = Kind::Entry, .fam = 0});
    add({.va = f2_target, .kind = Kind::Entry, .fam = 1, .target_base = true});
    add({.va = f2_reference, .kind = Kind::Entry, .fam = 1});
    for (uint8_t k = 0; k < 16; ++k) {
        add({.va = f4_header[k], .kind = Kind::Entry, .fam = 3, .table = k, .target_base = k >= 9});
        add({.va = f5_header[k], .kind = Kind::Entry, .fam = 4, .table = k, .target_base = k >= 9});
    }
    for (uint8_t k = 0; k < 9; ++k) add({.va = f6_header[k], .kind = Kind::Entry, .fam = 5, .table = k});
    for (uint8_t fam = 0; fam < 6; ++fam) {
        add({.va = loop_head[fam], .kind = Kind::LoopHead, .fam = fam});
        add({.va = ref_run[fam], .kind = Kind::RefRun, .fam = fam});
        add({.va = literal_column[fam], .kind = Kind::LiteralColumn, .fam = fam});
        add({.va = literal_run[fam], .kind = Kind::LiteralRun, .fam = fam});
        add({.va = group_end[fam], .kind = Kind::GroupEnd, .fam = fam});
    }
    for (const Sequence& s : F1_SEQUENCES) {
        const int entries = s.full / 4 + (s.tail ? 1 : 0);
        for (int k = 0; k < entries; ++k) {
            const uint32_t va = s.start + static_cast<uint32_t>(k) * s.step_bytes;
            const auto w = static_cast<uint8_t>(s.full - 4 * k);
            add({.va = va, .kind = Kind::Block, .fam = 0, .orient = s.orient, .width = w});
            add({.va = va + F4_TWIN, .kind = Kind::Block, .fam = 3, .orient = s.orient, .width = w});
        }
    }
    auto counted = [&](const Counted (&list)[16], uint8_t fam, uint32_t twin) {
        for (const Counted& c : list) {
            for (uint8_t copy = 0; copy < 2; ++copy) {
                const uint32_t shift = copy ? twin : 0;
                const auto fm = static_cast<uint8_t>(fam + 3 * copy);
                add({.va = c.entry + shift, .kind = Kind::Block, .fam = fm, .orient = c.orient, .tail = c.tail});
                if (c.tail_entry)
                    add({.va = c.tail_entry + shift, .kind = Kind::Block, .fam = fm, .orient = c.orient,
                         .tail = c.tail, .tail_entry = true});
            }
        }
    };
    counted(F1_TRANSPOSED, 0, F4_TWIN);
    counted(F2_ROWWISE, 1, F5_TWIN);
    counted(F2_TRANSPOSED, 1, F5_TWIN);
    counted(F3_ROWWISE, 2, F6_TWIN);
    counted(F3_TRANSPOSED, 2, F6_TWIN);
    // F3's entry is its loop head, so one label serves both.
    if (n != LABEL_COUNT) throw "label count";
    std::sort(out.begin(), out.end(), [](const Label& a, const Label& b) { return a.va < b.va; });
    return out;
}
constexpr std::array<Label, LABEL_COUNT> LABELS = build_labels();

constexpr bool labels_distinct() {
    for (size_t i = 1; i < LABELS.size(); ++i)
        if (LABELS[i - 1].va >= LABELS[i].va) return false;
    return true;
}
static_assert(labels_distinct());
static_assert(LABELS.front().va >= DECODER_VA && LABELS.back().va - DECODER_VA <= DECODER_LAST);

const Label* find_label(uint32_t va) {
    const auto* it = std::lower_bound(LABELS.begin(), LABELS.end(), va,
                                      [](const Label& l, uint32_t v) { return l.va < v; });
    return it != LABELS.end() && it->va == va ? &*it : nullptr;
}

// The bounds of one call: both frames and the payload's end.
struct Bounds {
    uint32_t target, reference, end;
    uint32_t source;  // the frame the current row group reads (set by its loop head)
};

// [lo, hi] around base lies inside frame.
bool inside(uint32_t frame, uint32_t base, int64_t lo, int64_t hi) {
    const int64_t a = static_cast<int64_t>(base) + lo, b = static_cast<int64_t>(base) + hi;
    return a >= frame && b < static_cast<int64_t>(frame) + MVX5_FRAME_BYTES;
}

// Where the payload at va ends: the recorded extent's end when va lies in
// it, else va itself (nothing is readable).
uint32_t payload_end(uint32_t va) {
    const PayloadExtent e = payload_extent();
    return va >= e.begin && va <= e.end ? e.end : va;
}

// The code at ebp ends inside the payload.
bool code_fits(const GuestContext& g, const Bounds& b, uint64_t length) {
    return static_cast<uint64_t>(g.ebp) + length <= b.end;
}

// R rows of `columns` columns at edi stay inside the target frame.
bool rows_fit(const GuestContext& g, const Bounds& b, uint32_t rows, int64_t columns) {
    return inside(b.target, g.edi, 0, static_cast<int64_t>(MVX5_PITCH) * (rows - 1) + columns - 1);
}

// Reference run: b1 + 1 columns from the same place in the reference frame.
bool reference_run(GuestContext& g, const Bounds& b, const Family& fam) {
    if (!code_fits(g, b, 2)) return false;
    const uint32_t n = (g.ecx & 0xFF) + 1;
    const uint32_t source = g.edi + mvx5_ref_offset.get();
    if (!rows_fit(g, b, fam.rows, n) ||
        !inside(b.reference, source, 0, static_cast<int64_t>(MVX5_PITCH) * (fam.rows - 1) + n - 1))
        return false;
    g.ebp += 2;
    for (uint32_t c = 0; c < n; ++c)
        for (uint32_t r = 0; r < fam.rows; ++r) write_u8(g.edi + MVX5_PITCH * r + c, read_u8(source + MVX5_PITCH * r + c));
    g.edi += n;
    return true;
}

bool literal_column_code(GuestContext& g, const Bounds& b, const Family& fam) {
    if (!code_fits(g, b, 1 + fam.rows) || !rows_fit(g, b, fam.rows, 1)) return false;
    for (uint32_t r = 0; r < fam.rows; ++r) write_u8(g.edi + MVX5_PITCH * r, read_u8(g.ebp + 1 + r));
    g.edi += 1;
    g.ebp += 1 + fam.rows;
    return true;
}

bool literal_run_code(GuestContext& g, const Bounds& b, const Family& fam) {
    const uint32_t columns = (g.ecx & 0xFF) + 2;
    if (!code_fits(g, b, 2 + static_cast<uint64_t>(fam.rows) * columns) || !rows_fit(g, b, fam.rows, columns))
        return false;
    g.ebp += 2;
    for (uint32_t c = 0; c < columns; ++c) {
        for (uint32_t r = 0; r < fam.rows; ++r) write_u8(g.edi + MVX5_PITCH * r, read_u8(g.ebp + r));
        g.ebp += fam.rows;
        g.edi += 1;
    }
    return true;
}

// Fill run of the group-end handler (b1 = 0): b2 + 1 columns of b3.
bool fill_run(GuestContext& g, const Bounds& b, const Family& fam) {
    if (!code_fits(g, b, 4)) return false;
    const uint32_t n = static_cast<uint32_t>(read_u8(g.ebp + 2)) + 1;
    const uint8_t colour = read_u8(g.ebp + 3);
    if (!rows_fit(g, b, fam.rows, n)) return false;
    for (uint32_t c = 0; c < n; ++c)
        for (uint32_t r = 0; r < fam.rows; ++r) write_u8(g.edi + MVX5_PITCH * r + c, colour);
    g.edi += n;
    g.ebp += 4;
    return true;
}

// A block copy of W = 4n + t columns (or t at a tail entry, or the entry's
// own width), in steps of four columns left to right and then the tail;
// each step reads all its bytes before it writes one.
bool block_copy(GuestContext& g, const Bounds& b, const Label& l, const Family& fam) {
    if (!code_fits(g, b, fam.code_len)) return false;
    uint64_t steps = 0;
    uint64_t width = l.width;
    if (width == 0) {
        if (!l.tail_entry) {
            steps = read_u32(fam.count_table + 4 * (g.eax & 0x1F));
            if (steps == 0) steps = 1ull << 32;  // the count is tested after the first step
        }
        width = 4 * steps + l.tail;
    }
    const bool transposed = l.orient >= T_PLAIN;
    const int64_t v = (l.orient & 2) ? -1 : 1;  // rows (row-wise) or columns (transposed) go up
    const int64_t h = (l.orient & 1) ? -1 : 1;
    int64_t per_row, per_column;
    if (!transposed) {
        per_row = 640 * v, per_column = h;
    } else {
        // transposed mirrored takes its rows upward, transposed flipped its columns leftward
        const int64_t tv = (l.orient == T_MIRRORED || l.orient == T_ROTATED) ? -1 : 1;
        const int64_t th = (l.orient == T_FLIPPED || l.orient == T_ROTATED) ? -1 : 1;
        per_row = th, per_column = 640 * tv;
    }
    const int64_t last_row = fam.rows - 1, last_column = static_cast<int64_t>(width) - 1;
    const int64_t lo = std::min<int64_t>(0, per_row * last_row) + std::min<int64_t>(0, per_column * last_column);
    const int64_t hi = std::max<int64_t>(0, per_row * last_row) + std::max<int64_t>(0, per_column * last_column);
    if (!rows_fit(g, b, fam.rows, static_cast<int64_t>(width)) || !inside(b.source, g.esi, lo, hi)) return false;

    const uint32_t s = g.esi, p = g.edi;
    const auto row_step = static_cast<uint32_t>(per_row), column_step = static_cast<uint32_t>(per_column);
    const auto w = static_cast<uint32_t>(width);
    for (uint32_t c0 = 0; c0 < w; c0 += 4) {
        const uint32_t k = std::min<uint32_t>(4, w - c0);
        uint8_t bytes[4][4];
        for (uint32_t r = 0; r < fam.rows; ++r)
            for (uint32_t j = 0; j < k; ++j) bytes[r][j] = read_u8(s + row_step * r + column_step * (c0 + j));
        for (uint32_t r = 0; r < fam.rows; ++r)
            for (uint32_t j = 0; j < k; ++j) write_u8(p + MVX5_PITCH * r + c0 + j, bytes[r][j]);
    }
    // The source cursor ends past the four-column steps.
    const uint64_t full = l.width ? width / 4 : steps;
    g.esi = static_cast<uint32_t>(s + column_step * static_cast<uint32_t>(4 * full));
    if (!transposed && fam.rows == 4 && !l.tail_entry) g.ecx = 0;
    g.edi = p + w;
    g.ebp += fam.code_len;
    if (fam.rows != 3) g.edx = MVX5_PITCH;
    return true;
}

// The loop head of family `fam`: the code word at ebp gives the opcode, the
// source address and the next target.
uint32_t loop_head_dispatch(GuestContext& g, Bounds& b, uint32_t fam) {
    const uint32_t w = payload_u32(g.ebp);
    if (fam < 3) {
        if (fam == 2) {
            g.esi = g.edi + mvx5_ref_base_biased.get();
            b.source = b.reference;
        } else {
            const uint32_t base = mvx5_code3_base.get();
            g.esi = base + g.edi;
            b.source = base == mvx5_target_base_biased.get() ? b.target : b.reference;
        }
        g.ecx = (w >> 8) & 0xFFFF;
        g.eax = w & 0xFF;
        g.esi += g.ecx;
    } else {
        if (fam == 5) {
            g.esi = g.edi + mvx5_ref_offset.get();
            b.source = b.reference;
        } else {
            const uint32_t base = mvx5_code2_base.get();
            g.esi = base + g.edi;
            b.source = base == mvx5_target_offset.get() ? b.target : b.reference;
        }
        g.ecx = (w >> 8) & 0xFF;
        g.ebx = mvx5_disp_table.get();
        g.eax = w & 0xFF;
        g.esi += read_u32(g.ebx + 4 * g.ecx);
    }
    return read_u32(FAMILIES[fam].op_table + 4 * g.eax);
}

// A family entry: its copy base and displacement table.
void enter_family(GuestContext& g, const Label& l) {
    switch (l.fam) {
    case 0:
    case 1:
        mvx5_code3_base.set(l.target_base ? mvx5_target_base_biased.get() : mvx5_ref_base_biased.get());
        break;
    case 3:
    case 4:
        g.ebx = l.target_base ? mvx5_target_offset.get() : mvx5_ref_offset.get();
        mvx5_disp_table.set(mvx5_disp_table_at(l.table));
        mvx5_code2_base.set(g.ebx);
        break;
    case 5:
        mvx5_disp_table.set(mvx5_disp_table_at(l.table));
        break;
    default:
        break;
    }
}

// Jumps that keep ebp (to a family entry or a loop head) run at most this
// many times in a row before a code is consumed; more would never end.
constexpr int STALL_LIMIT = 64;

enum class Outcome { Exit, Left };

Outcome run_codes(LiftedFrame& f, GuestContext& g, Bounds& b, uint32_t target) {
    int stalls = 0;
    for (;;) {
        if (target - DECODER_VA > DECODER_LAST) {
            tail_jump(f, target);
            return Outcome::Left;
        }
        const Label* l = find_label(target);
        if (!l) {
            record_indirect(target, g.current_va);
            std::fprintf(stderr, "ITAIL: unresolved VA 0x%08X from 0x%08X\n", target, g.current_va);
            return Outcome::Exit;
        }
        const Family& fam = FAMILIES[l->fam];
        bool consumed = true;
        switch (l->kind) {
        case Kind::Exit:
            return Outcome::Exit;
        case Kind::Entry:
            enter_family(g, *l);
            consumed = false;
            target = loop_head[l->fam];
            break;
        case Kind::LoopHead:
            consumed = false;
            target = loop_head_dispatch(g, b, l->fam);
            break;
        case Kind::RefRun:
            if (!reference_run(g, b, fam)) return Outcome::Exit;
            target = loop_head[l->fam];
            break;
        case Kind::LiteralColumn:
            if (!literal_column_code(g, b, fam)) return Outcome::Exit;
            target = loop_head[l->fam];
            break;
        case Kind::LiteralRun:
            if (!literal_run_code(g, b, fam)) return Outcome::Exit;
            target = loop_head[l->fam];
            break;
        case Kind::GroupEnd: {
            const uint32_t mode = g.ecx & 0xFF;
            if (mode == 0) {
                if (!fill_run(g, b, fam)) return Outcome::Exit;
                target = loop_head[l->fam];
                break;
            }
            if (!code_fits(g, b, 2)) return Outcome::Exit;
            g.ebp += 2;
            g.edi += MVX5_PITCH * (fam.rows - 1);
            if (fam.rows == 3) g.edx = MVX5_PITCH;
            if (mode >= MVX5_MODE_COUNT) return Outcome::Exit;
            target = read_u32(MVX5_MODE_TABLE + 4 * mode);
            break;
        }
        case Kind::Block:
            if (!block_copy(g, b, *l, fam)) return Outcome::Exit;
            target = loop_head[l->fam];
            break;
        }
        stalls = consumed ? 0 : stalls + 1;
        if (stalls > STALL_LIMIT) return Outcome::Exit;
    }
}
}  // namespace

void sub_0044E9B0() {
    LiftedFrame f = lifted_enter(DECODER_VA);
    GuestContext& g = guest();
    guest_push32(g.ebp);
    g.ebp = g.esp;
    guest_push32(g.ebx);
    guest_push32(g.ecx);
    guest_push32(g.edx);
    guest_push32(g.esi);
    guest_push32(g.edi);
    g.esi = movie_frame_current.get();
    g.edi = movie_frame_previous.get();
    mvx5_ref_offset.set(g.esi - g.edi);
    mvx5_target_offset.set(0);
    g.ebp = read_u32(g.ebp + 8);
    mvx5_ref_base_biased.set(g.esi - g.edi - 0x8000);
    mvx5_target_base_biased.set(0xFFFF0000u);
    Bounds b{g.edi, g.esi, payload_end(g.ebp), g.esi};
    g.eax = payload_u8(g.ebp + 1);
    g.edx = MVX5_PITCH;
    g.ebp += 2;
    if (g.ebp <= b.end && g.eax < MVX5_MODE_COUNT &&
        run_codes(f, g, b, read_u32(MVX5_MODE_TABLE + 4 * g.eax)) == Outcome::Left)
        return;
    g.edi = guest_pop32(&g.esp);
    g.esi = guest_pop32(&g.esp);
    g.edx = guest_pop32(&g.esp);
    g.ecx = guest_pop32(&g.esp);
    g.ebx = guest_pop32(&g.esp);
    g.ebp = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44E9B0, sub_0044E9B0);
