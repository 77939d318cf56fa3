// Row pass B: rows with see-through spans (kind -2 or less). The pixels
// under a shown see-through node are built again from the nodes beneath it,
// so its own record, appended first, is drawn over theirs.
#include "game/engine3d/row_renderer/span_rows.h"

using namespace span_rows;

namespace {
// The head node is the background and has nothing beneath it: it is never
// treated as see-through, whatever background_kind says.
bool see_through(uint32_t node) {
    return node != span_head_node.get() && s32(node + SPAN_KIND) <= SPAN_KIND_SEE_THROUGH;
}

// Down the cover stack from v while x lies past v's end, never below the
// head node; 0 when the stack is cut short.
uint32_t first_unended(uint32_t v, uint32_t x) {
    while (v != 0 && v != span_head_node.get() && static_cast<int32_t>(x) > s32(v + SPAN_X_END))
        v = read_u32(v + SPAN_COVERED);
    return v;
}

// The pass's frame below the saved registers and the row.
inline constexpr uint32_t SLOT_TOP = 0;      // T, the top of the cover stack
inline constexpr uint32_t SLOT_RESUME = 4;   // R, where the walk resumes under a see-through node
inline constexpr uint32_t SLOT_RESUME_X = 8; // xr, the pixel it resumes at
inline constexpr uint32_t SLOT_PREVIOUS = 12; // P, the shown node when the latest node began
inline constexpr uint32_t SLOT_SHOWN = 16;   // W, the node to show after the insert
inline constexpr uint32_t SLOT_ROW = 20;
inline constexpr uint32_t FRAME_BYTES = 20;

uint32_t slot(uint32_t offset) { return read_u32(guest().esp + offset); }
void set_slot(uint32_t offset, uint32_t v) { write_u32(guest().esp + offset, v); }
}  // namespace

// 0x4762CC node_stays_in_front: eax = the shown node M (cursor_edge on the
// piece holding x), edx = N, ebx = x. Returns eax = 1 when M stays in front
// of N, 0 when N goes in front; ebx = d, edx = the bits of N's value. Keeps
// ecx, esi, edi, ebp.
void sub_004762CC() {
    LiftedFrame f = lifted_enter(0x4762CC);
    GuestContext& g = guest();
    const uint32_t e = read_u32(g.eax + SPAN_CURSOR_EDGE);
    const uint32_t first = read_u32(g.edx + SPAN_FIRST_EDGE);
    const int32_t d = static_cast<int32_t>(g.ebx - read_u32(e + EDGE_X)) >> 12;
    const double product = static_cast<double>(d) * static_cast<double>(read_f32(e + EDGE_PIXEL_STEP));
    const float vM = static_cast<float>(product + static_cast<double>(read_f32(e + EDGE_VALUE)));
    const float vN = read_f32(first + EDGE_VALUE);
    const float sN = read_f32(first + EDGE_PIXEL_STEP);
    g.ebx = static_cast<uint32_t>(d);
    g.edx = read_u32(first + EDGE_VALUE);
    const double band = static_cast<double>(vN) + static_cast<double>(front_test_tolerance.get());
    if (below_or_unordered(vM, vN))
        g.eax = 0;
    else if (at_most_or_unordered(band, vM))
        g.eax = 1;  // at or past the band, or unordered
    else
        g.eax = at_least_ordered(read_f32(e + EDGE_PIXEL_STEP), sN) ? 1 : 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x4762CC, sub_004762CC);

// 0x476168 insert_cover_node_layered: eax = the top T, edx = N, ebx = x
// (N's x_start). Like insert_cover_node, but a see-through top that has
// ended is passed over first (U), nothing is dropped from under N, and the
// answer is N on top, else U. Keeps ebx, ecx, esi, edi, ebp.
void sub_00476168() {
    LiftedFrame f = lifted_enter(0x476168);
    GuestContext& g = guest();
    const uint32_t node = g.edx;
    const uint32_t x = g.ebx;
    const float tolerance = layered_cover_tolerance.get();
    const uint32_t first = read_u32(node + SPAN_FIRST_EDGE);
    const float vN = read_f32(first + EDGE_VALUE);
    const float sN = read_f32(first + EDGE_PIXEL_STEP);
    uint32_t u = g.eax;
    if (see_through(u)) {
        while (u != span_head_node.get() && static_cast<int32_t>(x) >= s32(u + SPAN_X_END)) {
            const uint32_t below = read_u32(u + SPAN_COVERED);
            if (below == 0) break;
            u = below;
        }
        write_u32(u + SPAN_CURSOR_EDGE, edge_at(read_u32(u + SPAN_CURSOR_EDGE), x));
    }
    const uint32_t top_edge = read_u32(u + SPAN_CURSOR_EDGE);
    if (in_front_of_top(value_at(top_edge, x), read_f32(top_edge + EDGE_PIXEL_STEP), vN, sN, tolerance)) {
        write_u32(node + SPAN_COVERED, u);
        g.eax = node;
        lifted_return(f);
        return;
    }
    g.eax = u;
    uint32_t p = u;
    if (read_u32(p + SPAN_COVERED) != 0) {
        for (;;) {
            const uint32_t e = read_u32(p + SPAN_COVERED);
            if (static_cast<int32_t>(x) >= s32(e + SPAN_X_END)) {
                const uint32_t below = read_u32(e + SPAN_COVERED);
                write_u32(p + SPAN_COVERED, below);
                if (below == 0) break;
                continue;
            }
            const uint32_t edge = edge_at(read_u32(e + SPAN_CURSOR_EDGE), x);
            write_u32(e + SPAN_CURSOR_EDGE, edge);
            if (in_front_below(value_at(edge, x), read_f32(edge + EDGE_PIXEL_STEP), vN, sN, tolerance)) {
                write_u32(p + SPAN_COVERED, node);
                write_u32(node + SPAN_COVERED, e);
                break;
            }
            if (read_u32(e + SPAN_COVERED) == 0) break;
            p = e;
        }
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x476168, sub_00476168);

// 0x476490 resolve_row_spans_layered: eax = column 0 of the destination row.
// V (esi) is the shown node, E (edi) its edge, xs (ebp) where its stretch
// began, N (ecx) the next node; T, R, xr, P and W live in the frame. R and
// xr start each row at the first node and column, so a see-through node
// shown from the left phase on resumes from there. Keeps ebx..ebp.
void sub_00476490() {
    LiftedFrame f = lifted_enter(0x476490);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    guest_push32(g.eax);  // the row, for the draw
    g.esp -= FRAME_BYTES;
    span_cursor.set(span_buffer.get());
    g.esi = span_left_node.get();
    g.ebp = static_cast<uint32_t>(px(read_u32(g.esi + SPAN_X_END)));
    g.ecx = read_u32(g.esi + SPAN_NEXT);
    g.edi = read_u32(g.esi + SPAN_CURSOR_EDGE);
    set_slot(SLOT_RESUME, g.ecx);
    set_slot(SLOT_RESUME_X, g.ebp);
    while (placeable(g.ecx) && s32(g.ecx + SPAN_X_START) < s32(span_left_node.get() + SPAN_X_END)) {
        if (s32(g.ecx + SPAN_X_END) > s32(span_left_node.get() + SPAN_X_END)) {
            g.eax = g.esi;
            g.edx = g.ecx;
            g.ebx = read_u32(g.ecx + SPAN_X_START);
            if (call_direct(f, 0x4764F0, insert_cover_node_layered)) return;
            g.esi = g.eax;
        }
        g.ecx = read_u32(g.ecx + SPAN_NEXT);
    }
    set_slot(SLOT_TOP, g.esi);
    while (g.esi != span_right_node.get()) {
        const uint32_t s = read_u32(g.edi + EDGE_SUCCESSOR);
        bool ended = s == 0;  // a chain of one edge has no piece
        if (!ended && placeable(g.ecx) && px(read_u32(s + EDGE_X) - read_u32(g.ecx + SPAN_X_START)) > 0) {
            // N begins inside V's piece.
            write_u32(g.esi + SPAN_CURSOR_EDGE, g.edi);
            if (see_through(g.esi)) {
                g.eax = g.esi;
                g.edx = g.ecx;
                g.ebx = read_u32(g.ecx + SPAN_X_START);
                if (call_direct(f, 0x476560, node_stays_in_front)) return;
                if (g.eax == 1) {
                    g.ecx = read_u32(g.ecx + SPAN_NEXT);  // taken up again from R
                    continue;
                }
                // N hides the see-through node: build what lies beneath it.
                append_span(slot(SLOT_ROW), px(read_u32(g.ecx + SPAN_X_START)), static_cast<int32_t>(g.ebp),
                            read_u32(g.esi + SPAN_KIND), g.edi);
                g.ebp = slot(SLOT_RESUME_X);
                write_u32(g.esi + SPAN_CURSOR_EDGE, read_u32(g.esi + SPAN_FIRST_EDGE));
                g.esi = first_unended(read_u32(g.esi + SPAN_COVERED), pixel_x(static_cast<int32_t>(g.ebp)));
                if (g.esi == 0) break;
                g.ecx = slot(SLOT_RESUME);
                if (see_through(g.esi)) {
                    set_slot(SLOT_RESUME, g.ecx);
                    set_slot(SLOT_RESUME_X, g.ebp);
                }
                g.edi = edge_at(read_u32(g.esi + SPAN_CURSOR_EDGE), pixel_x(static_cast<int32_t>(g.ebp)));
                write_u32(g.esi + SPAN_CURSOR_EDGE, g.edi);
                continue;
            }
            set_slot(SLOT_PREVIOUS, g.esi);
            g.eax = g.esi;
            g.edx = g.ecx;
            g.ebx = read_u32(g.ecx + SPAN_X_START);
            if (call_direct(f, 0x4765A0, node_stays_in_front)) return;
            set_slot(SLOT_SHOWN, g.eax == 1 ? g.esi : g.ecx);
            g.eax = slot(SLOT_TOP);
            g.edx = g.ecx;
            g.ebx = read_u32(g.ecx + SPAN_X_START);
            if (call_direct(f, 0x4765B0, insert_cover_node_layered)) return;
            // N straight on a see-through top is shown whatever the test said.
            if (read_u32(g.eax + SPAN_COVERED) == slot(SLOT_TOP) && see_through(slot(SLOT_TOP)))
                set_slot(SLOT_SHOWN, g.ecx);
            set_slot(SLOT_TOP, g.eax);
            g.esi = slot(SLOT_SHOWN);
            if (g.esi == g.ecx) {
                const int32_t start = px(read_u32(g.ecx + SPAN_X_START));
                if (see_through(g.ecx)) {
                    write_u32(slot(SLOT_PREVIOUS) + SPAN_CURSOR_EDGE, g.edi);
                    set_slot(SLOT_RESUME, read_u32(g.ecx + SPAN_NEXT));
                    set_slot(SLOT_RESUME_X, static_cast<uint32_t>(start));
                }
                append_span(slot(SLOT_ROW), start, static_cast<int32_t>(g.ebp),
                            read_u32(slot(SLOT_PREVIOUS) + SPAN_KIND), g.edi);
                g.ebp = static_cast<uint32_t>(start);
            }
            g.ecx = read_u32(g.ecx + SPAN_NEXT);
            g.edi = read_u32(g.esi + SPAN_CURSOR_EDGE);
            continue;
        }
        if (!ended) {
            // V's piece ends first.
            write_u32(g.esi + SPAN_CURSOR_EDGE, g.edi);
            const int32_t end = px(read_u32(s + EDGE_X));
            append_span(slot(SLOT_ROW), end, static_cast<int32_t>(g.ebp), read_u32(g.esi + SPAN_KIND), g.edi);
            g.edi = s;
            g.ebp = static_cast<uint32_t>(end);
            ended = read_u32(s + EDGE_SUCCESSOR) == 0;
        }
        if (!ended) continue;
        // V has ended: under a see-through node the walk resumes where it
        // began to be shown.
        if (see_through(g.esi)) {
            g.ebp = slot(SLOT_RESUME_X);
            g.ecx = slot(SLOT_RESUME);
        }
        const uint32_t gone = g.esi;
        if (gone == span_head_node.get()) break;
        g.esi = first_unended(read_u32(gone + SPAN_COVERED), pixel_x(static_cast<int32_t>(g.ebp)));
        if (g.esi == 0) break;
        if (gone == slot(SLOT_TOP)) set_slot(SLOT_TOP, g.esi);
        if (see_through(g.esi)) {
            set_slot(SLOT_RESUME, g.ecx);
            set_slot(SLOT_RESUME_X, g.ebp);
        }
        g.edi = edge_at(read_u32(g.esi + SPAN_CURSOR_EDGE), pixel_x(static_cast<int32_t>(g.ebp)));
        write_u32(g.esi + SPAN_CURSOR_EDGE, g.edi);
    }
    g.esp += FRAME_BYTES;
    guest_push32(span_cursor.get());
    guest_push32(read_u32(g.esp + 4));
    if (call_direct(f, 0x476730, raster_draw_row)) return;
    g.esp += 8;
    g.esp += 4;  // the row
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x476490, sub_00476490);
