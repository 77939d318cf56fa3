// The five edge set-ups of the second list. Each walks its block's frame
// edge chain once: it consumes every edge's link code, brings an edge that
// begins above the view down to view_origin_y and files heads and late
// members into the row tables. They differ only in the value pairs they
// advance, so one helper runs all five from a constant row each.
#include <array>

#include "game/raster/raster.h"

namespace {

constexpr LinkOutcome outcome_of_letter(char letter) {
    switch (letter) {
    case 'A': return {'A', true, true, false, true, true, false};
    case 'B': return {'B', false, true, false, true, true, false};
    case 'C': return {'C', false, false, true, false, false, false};
    case 'D': return {'D', false, true, false, true, false, false};
    case 'E': return {'E', true, false, false, false, false, false};
    case 'F': return {'F', true, false, true, false, false, false};
    case 'G': return {'G', true, true, false, true, false, false};
    case 'H': return {'H', false, false, true, false, false, true};
    case 'I': return {'I', false, false, false, false, false, true};
    case 'J': return {'J', true, false, true, false, false, true};
    case 'K': return {'K', true, false, false, false, false, true};
    case 'Z': return {'Z', false, false, false, false, false, false};
    default: return {0, false, false, false, false, false, false};
    }
}

// A code's letter: its class and its clip code (inside, one end above or
// below, or one above and the other below); anything else is Z.
constexpr char letter_of(uint32_t code) {
    if (code == 0) return 0;
    if (code > 0x7F) return 'Z';
    const uint32_t clip = code & LINK_CLIP_BITS;
    if (clip != 0 && clip != 0x04 && clip != 0x10 && clip != 0x08 && clip != 0x20 && clip != 0x24 && clip != 0x18)
        return 'Z';
    const bool above = (clip & LINK_ABOVE_BITS) != 0, below = (clip & LINK_BELOW_BITS) != 0;
    switch (code & LINK_CLASS_BITS) {
    case LINK_CLASS_HEAD: return above ? (below ? 'G' : 'A') : (below ? 'D' : 'B');
    case LINK_CLASS_TAIL: return above ? 'F' : 'C';
    case LINK_CLASS_INNER: return above ? 'E' : 'Z';
    case LINK_CLASS_LATE_TAIL: return above ? 'J' : 'H';
    case LINK_CLASS_LATE_INNER: return above ? 'K' : 'I';
    default: return 'Z';
    }
}

// Codes 0..0x7F, then every higher code at 0x80.
constexpr std::array<LinkOutcome, 0x81> OUTCOMES = [] {
    std::array<LinkOutcome, 0x81> t{};
    for (uint32_t c = 0; c <= 0x80; ++c) t[c] = outcome_of_letter(letter_of(c));
    return t;
}();

const LinkOutcome& outcome(uint32_t code) { return OUTCOMES[code > 0x80 ? 0x80 : code]; }

struct Pair {
    uint32_t value, step;
};
struct EdgeSetupRoutine {
    uint32_t va;
    ReturnVa alloc_site;  // frame_alloc's return address: not given, chosen inside the routine
    uint32_t int_pairs;
    Pair ints[4];
    uint32_t float_pairs;
    Pair floats[3];  // in the order the x87 code advances them
};

constexpr Pair X{EDGE_X, EDGE_X_STEP};
constexpr Pair DEPTH{EDGE_VALUE, EDGE_VALUE_STEP};
constexpr Pair U{EDGE_EXTRA_A, EDGE_EXTRA_A_STEP};
constexpr Pair V{EDGE_EXTRA_B, EDGE_EXTRA_B_STEP};
constexpr Pair SHADE_B2{EDGE_EXTRA_C, EDGE_EXTRA_C_STEP};
constexpr Pair SHADE_B3{EDGE_EXTRA_D, EDGE_EXTRA_D_STEP};

constexpr EdgeSetupRoutine B1{0x466658, 0x466858, 1, {X}, 1, {DEPTH}};
constexpr EdgeSetupRoutine B2{0x467944, 0x467B44, 4, {X, U, V, SHADE_B2}, 1, {DEPTH}};
constexpr EdgeSetupRoutine B3{0x467FFC, 0x4681FC, 2, {X, SHADE_B3}, 3, {DEPTH, U, V}};
constexpr EdgeSetupRoutine B4{0x46868C, 0x46888C, 3, {X, U, V}, 1, {DEPTH}};
constexpr EdgeSetupRoutine B5{0x472924, 0x472B24, 1, {X}, 3, {DEPTH, U, V}};

// The rows the row pass reads: the view's rows that the tables hold. A
// filing outside them would land in the neighbouring tables (a row of -1 in
// the half-power scales, an end row of 1024 among the starts) or stay in a
// row that is never emptied, holding an old frame's arena.
bool filed_row(int32_t row) {
    const int32_t first = view_origin_y.get();
    const int32_t end = static_cast<int32_t>(static_cast<uint32_t>(first) + static_cast<uint32_t>(view_height.get()));
    return row >= first && row < end && row >= 0 && row < static_cast<int32_t>(ROW_TABLE_ROWS);
}

// An insertion at the head of a row's list.
void file_at(uint32_t table, int32_t row, uint32_t entry, uint32_t link) {
    const uint32_t head = table + 4 * static_cast<uint32_t>(row);
    write_u32(entry + link, read_u32(head));
    write_u32(head, entry);
}

// eax = the block. The block stays in esi, the edge in edx, the first
// visible row in ebx and the bottom row in ecx, also across frame_alloc;
// the local [esp] holds dy for the x87 advance.
void run_edge_setup(const EdgeSetupRoutine& r) {
    LiftedFrame f = lifted_enter(r.va);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esp -= 4;
    g.esi = g.eax;
    for (g.edx = read_u32(g.esi + EDGE_BLOCK_FRAME_EDGES); g.edx != 0; g.edx = read_u32(g.edx + EDGE_NEXT)) {
        const uint32_t edge = g.edx;
        const uint32_t code = read_u32(edge + EDGE_SETUP_FLAGS);
        if (code == 0) continue;
        const LinkOutcome& o = outcome(code);
        write_u32(edge + EDGE_SETUP_FLAGS, 0);
        if (o.letter == 'Z') continue;
        const int32_t row_a = read_i32(read_u32(edge + EDGE_VERTEX_0) + EDGE_VERTEX_ROW);
        const int32_t row_b = read_i32(read_u32(edge + EDGE_VERTEX_1) + EDGE_VERTEX_ROW);
        const int32_t top = row_a < row_b ? row_a : row_b;
        g.ebx = static_cast<uint32_t>(top);
        g.ecx = static_cast<uint32_t>(row_a < row_b ? row_b : row_a);
        if (o.advance) {
            const uint32_t dy = static_cast<uint32_t>(view_origin_y.get()) - g.ebx;
            write_u32(g.esp, dy);
            for (uint32_t i = 0; i < r.int_pairs; ++i) {
                const Pair p = r.ints[i];
                write_u32(edge + p.value, read_u32(edge + p.value) + read_u32(edge + p.step) * dy);
            }
            const double rows = static_cast<double>(read_i32(g.esp));  // fild, kept for every float pair
            for (uint32_t i = 0; i < r.float_pairs; ++i) {
                const Pair p = r.floats[i];
                const double product = rows * static_cast<double>(read_f32(edge + p.step));
                write_f32(edge + p.value, static_cast<float>(product + static_cast<double>(read_f32(edge + p.value))));
            }
            g.ebx = static_cast<uint32_t>(view_origin_y.get());
        }
        if (o.clear_predecessor) write_u32(edge + EDGE_PREDECESSOR, 0);
        if (o.clear_successor) write_u32(edge + EDGE_SUCCESSOR, 0);
        if (o.start) {
            // A head whose bottom is not below its first row covers no row:
            // filed, the row pass would retire it before it opened it and
            // unlink whatever span node its +0x38 still names.
            if (static_cast<int32_t>(g.ecx) > static_cast<int32_t>(g.ebx) && filed_row(static_cast<int32_t>(g.ebx))) {
                g.eax = EDGE_START_NODE_SIZE;
                if (call_direct(f, r.alloc_site, frame_alloc)) return;
                const uint32_t node = g.eax;
                write_u32(node + ROW_START_EDGE, g.edx);
                write_u32(node + ROW_START_KIND, read_u32(g.esi + BLOCK_TYPE));
                file_at(ROW_START_HEADS, static_cast<int32_t>(g.ebx), node, ROW_START_NEXT);
                if (o.end_link && filed_row(static_cast<int32_t>(g.ecx)))
                    file_at(ROW_END_HEADS, static_cast<int32_t>(g.ecx), g.edx, EDGE_BUCKET_LINK);
            }
        } else if (o.join) {
            // The row pass stores the member through its predecessor.
            if (read_u32(edge + EDGE_PREDECESSOR) != 0 && filed_row(static_cast<int32_t>(g.ebx)))
                file_at(ROW_JOIN_HEADS, static_cast<int32_t>(g.ebx), edge, EDGE_BUCKET_LINK);
        }
    }
    g.esp = f.add(g.esp, 4);
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}

}  // namespace

LinkOutcome link_outcome(uint32_t code) { return outcome(code); }

// 0x466658 edge_setup_b1: position and depth.
void sub_00466658() { run_edge_setup(B1); }
LIFTED_FUNCTION(0x466658, sub_00466658);

// 0x467944 edge_setup_b2: position, depth, integer u and v, shade (+0x58).
void sub_00467944() { run_edge_setup(B2); }
LIFTED_FUNCTION(0x467944, sub_00467944);

// 0x467FFC edge_setup_b3: position, shade (+0x64), depth, float u and v.
void sub_00467FFC() { run_edge_setup(B3); }
LIFTED_FUNCTION(0x467FFC, sub_00467FFC);

// 0x46868C edge_setup_b4: position, depth, integer u and v.
void sub_0046868C() { run_edge_setup(B4); }
LIFTED_FUNCTION(0x46868C, sub_0046868C);

// 0x472924 edge_setup_b5: position, depth, float u and v.
void sub_00472924() { run_edge_setup(B5); }
LIFTED_FUNCTION(0x472924, sub_00472924);
