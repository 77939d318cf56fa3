// The clipping step of the 2D line: outcodes for the trivial decisions, then
// at most one pass per outside end, each computing one vertical-edge and one
// horizontal-edge intercept and keeping those that land on the rectangle's
// edge. The clip rectangle is 0..W-2 x 0..H-2: the last column and the last
// row count as outside.
//
// The GPU path's line calls this routine as guest code too, so it keeps a
// plain ret and writes nothing but the ends it moves.
#include "game/render/render.h"

namespace {

UnitState unit;

enum Outcode : uint32_t { OUT_RIGHT = 0x01, OUT_LEFT = 0x02, OUT_TOP = 0x04, OUT_BOTTOM = 0x08 };

// The routine's frame: dx and dy as f32, the two candidates and the changed
// flag that both passes share.
inline constexpr uint32_t FRAME_DX = 0, FRAME_DY = 4, FRAME_VERTICAL = 8, FRAME_HORIZONTAL = 12;
inline constexpr uint32_t FRAME_CHANGED = 16, FRAME_SIZE = 20;

enum class Edge { none, right, left, bottom, top };

// One pass's intercept sites; only pass A's right edge admits the last row.
struct Pass {
    bool moves_first;  // pass B moves (x0, y0) toward (x1, y1)
    ReturnVa vertical_chop, horizontal_chop;
};
inline constexpr Pass PASS_A{false, 0x4657F0, 0x465840};
inline constexpr Pass PASS_B{true, 0x465A30, 0x465A80};

uint32_t outcode(int32_t x, int32_t y) {
    const int32_t w = view_surface_width.get(), h = view_surface_height.get();
    uint32_t code = 0;
    if (x >= static_cast<int32_t>(static_cast<uint32_t>(w) - 1)) code |= OUT_RIGHT;
    if (x < 0) code |= OUT_LEFT;
    if (y < 0) code |= OUT_TOP;
    if (y >= static_cast<int32_t>(static_cast<uint32_t>(h) - 1)) code |= OUT_BOTTOM;
    return code;
}

// The end a pass moves and its base, as guest addresses in eax..ecx.
uint32_t moved_x(const Pass& p) { return p.moves_first ? guest().eax : guest().ebx; }
uint32_t moved_y(const Pass& p) { return p.moves_first ? guest().edx : guest().ecx; }
uint32_t base_x(const Pass& p) { return p.moves_first ? guest().ebx : guest().eax; }
uint32_t base_y(const Pass& p) { return p.moves_first ? guest().ecx : guest().edx; }

// offset x num / den + bias + base, truncated, into the frame slot; -1 for
// a zero denominator (either sign). True: return at once.
bool intercept(LiftedFrame& f, ReturnVa site, uint32_t slot, uint32_t offset, uint32_t num_slot,
               uint32_t den_slot, uint32_t base) {
    GuestContext& g = guest();
    if ((read_u32(g.esp + den_slot) & 0x7FFFFFFFu) == 0) {
        write_i32(g.esp + slot, -1);
        return false;
    }
    const double q = static_cast<double>(read_f32(g.esp + num_slot)) / static_cast<double>(read_f32(g.esp + den_slot));
    double v = static_cast<double>(static_cast<int32_t>(offset)) * q;
    v = v + line_clip_bias.get();
    v = v + static_cast<double>(static_cast<int32_t>(base));
    fpu_load(v);
    if (call_direct(f, site, float_to_int_chop)) return true;
    write_i32(g.esp + slot, fistp32(unit, site.va));
    return false;
}

bool in_range(int32_t c, int32_t last) { return c >= 0 && c <= last; }

// One pass. True: return at once.
bool clip_pass(LiftedFrame& f, const Pass& p) {
    GuestContext& g = guest();
    const auto dx = static_cast<int32_t>(read_u32(moved_x(p)) - read_u32(base_x(p)));
    const auto dy = static_cast<int32_t>(read_u32(moved_y(p)) - read_u32(base_y(p)));
    write_f32(g.esp + FRAME_DX, static_cast<float>(static_cast<double>(dx)));
    write_f32(g.esp + FRAME_DY, static_cast<float>(static_cast<double>(dy)));

    // Chosen by the moved end's x alone, then by its y alone.
    Edge vertical = Edge::none, horizontal = Edge::none;
    uint32_t offset = 0;
    const auto w = static_cast<uint32_t>(view_surface_width.get());
    if (read_i32(moved_x(p)) >= static_cast<int32_t>(w - 1)) {
        vertical = Edge::right;
        offset = (w - 2) - read_u32(base_x(p));
    } else if (read_i32(moved_x(p)) < 0) {
        vertical = Edge::left;
        offset = 0u - read_u32(base_x(p));
    }
    if (vertical != Edge::none &&
        intercept(f, p.vertical_chop, FRAME_VERTICAL, offset, FRAME_DY, FRAME_DX, read_u32(base_y(p))))
        return true;
    const auto h = static_cast<uint32_t>(view_surface_height.get());
    if (read_i32(moved_y(p)) >= static_cast<int32_t>(h - 1)) {
        horizontal = Edge::bottom;
        offset = (h - 2) - read_u32(base_y(p));
    } else if (read_i32(moved_y(p)) < 0) {
        horizontal = Edge::top;
        offset = 0u - read_u32(base_y(p));
    }
    if (horizontal != Edge::none &&
        intercept(f, p.horizontal_chop, FRAME_HORIZONTAL, offset, FRAME_DX, FRAME_DY, read_u32(base_x(p))))
        return true;

    const int32_t last_column = view_surface_width.get() - 2;
    const int32_t last_row = view_surface_height.get() - 2;
    const int32_t cv = read_i32(g.esp + FRAME_VERTICAL), ch = read_i32(g.esp + FRAME_HORIZONTAL);
    auto move = [&](int32_t x, int32_t y) {
        write_i32(moved_x(p), x);
        write_i32(moved_y(p), y);
        write_u32(g.esp + FRAME_CHANGED, 1);
    };
    if (vertical == Edge::right && in_range(cv, p.moves_first ? last_row : last_row + 1)) move(last_column, cv);
    if (vertical == Edge::left && in_range(cv, last_row)) move(0, cv);
    if (horizontal == Edge::bottom && in_range(ch, last_column)) move(ch, last_row);
    if (horizontal == Edge::top && in_range(ch, last_column)) move(ch, 0);
    return false;
}

}  // namespace

// 0x46569C draw_line_core: eax = &x0, edx = &y0, ebx = &x1, ecx = &y1.
// eax = 1 when something is left to draw (the moved ends rewritten in
// place), 0 when nothing is. A 1 does not promise both ends inside: when
// both started outside and one pass found nothing, that end stays. edx, esi,
// edi and ebp kept; the x87 stack as found.
void sub_0046569C() {
    LiftedFrame f = lifted_enter(0x46569C);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= FRAME_SIZE;
    g.esi = outcode(read_i32(g.eax), read_i32(g.edx));
    g.edi = outcode(read_i32(g.ebx), read_i32(g.ecx));
    uint32_t result;
    if ((g.esi | g.edi) == 0) {
        result = 1;
    } else if (f.logic(g.esi & g.edi) != 0) {
        result = 0;
    } else {
        write_u32(g.esp + FRAME_CHANGED, 0);
        // Pass A for an outside second end, then pass B for an outside first.
        if (g.edi != 0 && clip_pass(f, PASS_A)) return;
        if (g.esi != 0 && clip_pass(f, PASS_B)) return;
        result = read_u32(g.esp + FRAME_CHANGED);
    }
    g.eax = result;
    g.esp += FRAME_SIZE;
    guest_pop_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x46569C, sub_0046569C);
