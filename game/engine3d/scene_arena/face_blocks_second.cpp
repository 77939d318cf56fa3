// Relocation of a node's second face-block list, the edge blocks: each
// block's edge array and every edge's next and two vertex words get the
// delta; the edge record's size comes with the handler that the type picks.
#include "game/engine3d/engine3d.h"

namespace {
inline constexpr uint32_t SECOND_LIST_TABLE = 0x455B04;  // u32[46] by type + 15

enum SecondListLabel : uint32_t {
    EDGES_88 = 0x455BDE,
    ADVANCE = 0x455C26,
    EDGES_60 = 0x455C32,
    EDGES_100_A = 0x455C7C,
    EDGES_100_B = 0x455CCA,
    EDGES_112 = 0x455D1B,
};

// One block in eax with the delta in edx.
void relocate_edge_block(LiftedFrame& f, uint32_t stride) {
    GuestContext& g = guest();
    const uint32_t block = g.eax, delta = g.edx;
    g.ebx = read_u32(block + BLOCK_NEXT);
    f.test(g.ebx, g.ebx);
    if (!f.cond(COND_E)) write_u32(block + BLOCK_NEXT, g.ebx + delta);
    write_u32(block + EDGE_BLOCK_EDGES, read_u32(block + EDGE_BLOCK_EDGES) + delta);
    g.esi = read_u32(block + EDGE_BLOCK_EDGES);
    for (g.ecx = 0;; g.ecx = f.inc(g.ecx), g.esi += stride) {
        f.cmp(g.ecx, read_u32(block + EDGE_BLOCK_COUNT));
        if (!f.cond(COND_L)) break;
        g.edi = read_u32(g.esi + EDGE_NEXT);
        f.test(g.edi, g.edi);
        if (!f.cond(COND_E)) write_u32(g.esi + EDGE_NEXT, g.edi + delta);
        write_u32(g.esi + EDGE_VERTEX_0, read_u32(g.esi + EDGE_VERTEX_0) + delta);
        write_u32(g.esi + EDGE_VERTEX_1, read_u32(g.esi + EDGE_VERTEX_1) + delta);
    }
}
}  // namespace

// 0x455BBC relocate_face_blocks_b: eax = first block (0: none), edx = delta;
// returns eax = 0. Word +16 of every block reached is cleared. A block whose
// type has no handler keeps its fields, but its next is still relocated, so
// the walk never follows a stored offset. Keeps ebx, ecx, esi, edi, ebp and
// edx.
void sub_00455BBC() {
    LiftedFrame f = lifted_enter(0x455BBC);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) goto done;
next_block:
    write_u32(g.eax + EDGE_BLOCK_CLEARED, 0);
    g.ebp = f.add(read_u32(g.eax + BLOCK_TYPE), FACE_TYPE_BIAS);
    f.cmp(g.ebp, FACE_TYPE_LAST_INDEX);
    if (f.cond(COND_A)) goto untreated;
    {
        const uint32_t jump_target = read_u32(SECOND_LIST_TABLE + 4 * g.ebp);
        switch (jump_target) {
        case EDGES_88:
            relocate_edge_block(f, 88);
            goto advance;
        case EDGES_60:
            relocate_edge_block(f, 60);
            goto advance;
        case EDGES_100_A:
        case EDGES_100_B:
            relocate_edge_block(f, 100);
            goto advance;
        case EDGES_112:
            relocate_edge_block(f, 112);
            goto advance;
        case ADVANCE:
            goto untreated;
        default:
            tail_jump(f, jump_target);
            return;
        }
    }
untreated:
    g.ebx = read_u32(g.eax + BLOCK_NEXT);
    f.test(g.ebx, g.ebx);
    if (!f.cond(COND_E)) write_u32(g.eax + BLOCK_NEXT, g.ebx + g.edx);
advance:
    g.eax = read_u32(g.eax + BLOCK_NEXT);
    f.test(g.eax, g.eax);
    if (!f.cond(COND_E)) goto next_block;
done:
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x455BBC, sub_00455BBC);
