// Relocation of a node's first face-block list: each block's faces, corner
// and texture-coordinate words get the delta; the per-type handler is chosen
// through the table that lies in the image right before the routine.
#include "game/engine3d/engine3d.h"

namespace {
inline constexpr uint32_t FIRST_LIST_TABLE = 0x455648;  // u32[46] by type + 15

enum FirstListLabel : uint32_t {
    TEXTURED_1 = 0x455727,
    FLAT = 0x4557EF,
    TEXTURED_2 = 0x4558A4,
    TEXTURED_3 = 0x45596D,
    TEXTURED_4 = 0x455A37,
    ADVANCE = 0x4557DF,
};

// One block at ecx with the delta in edx and ebp = 0: next, faces,
// edge_block, then every face's next, its ten corner and plane words and,
// in 68-byte faces, the three texture-coordinate words.
void relocate_first_block(LiftedFrame& f, uint32_t stride) {
    GuestContext& g = guest();
    const uint32_t block = g.ecx, delta = g.edx;
    g.eax = read_u32(block + BLOCK_NEXT);
    f.cmp(g.eax, g.ebp);
    if (!f.cond(COND_E)) write_u32(block + BLOCK_NEXT, g.eax + delta);
    g.ebx = read_u32(block + BLOCK_FACE_COUNT);
    f.cmp(g.ebx, g.ebp);
    write_u32(block + BLOCK_FACES, f.cond(COND_E) ? 0u : read_u32(block + BLOCK_FACES) + delta);
    write_u32(block + BLOCK_EDGE_BLOCK, read_u32(block + BLOCK_EDGE_BLOCK) + delta);
    g.esi = read_u32(block + BLOCK_FACES);
    for (g.edi = 0;; g.edi = f.inc(g.edi), g.esi += stride) {
        f.cmp(g.edi, read_u32(block + BLOCK_FACE_COUNT));
        if (!f.cond(COND_L)) break;
        g.eax = read_u32(g.esi + FACE_NEXT);
        f.cmp(g.eax, g.ebp);
        if (!f.cond(COND_E)) write_u32(g.esi + FACE_NEXT, g.eax + delta);
        for (uint32_t w = 0; w < FACE_CORNER_WORDS; ++w)
            write_u32(g.esi + FACE_CORNERS + 4 * w, read_u32(g.esi + FACE_CORNERS + 4 * w) + delta);
        if (stride == FACE_SIZE_TEXTURED)
            for (uint32_t w = 0; w < 3; ++w)
                write_u32(g.esi + FACE_UVS + 4 * w, read_u32(g.esi + FACE_UVS + 4 * w) + delta);
    }
}
}  // namespace

// 0x455700 relocate_face_blocks_a: eax = first block (0: none), edx = delta.
// A block whose type has no handler keeps its fields, but its next is still
// relocated, so the walk never follows a stored offset. Keeps ebx, ecx, esi,
// edi, ebp and edx; eax is changed.
void sub_00455700() {
    LiftedFrame f = lifted_enter(0x455700);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.ecx = g.eax;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) goto done;
    g.ebp = 0;
next_block:
    g.eax = f.add(read_u32(g.ecx + BLOCK_TYPE), FACE_TYPE_BIAS);
    f.cmp(g.eax, FACE_TYPE_LAST_INDEX);
    if (f.cond(COND_A)) goto untreated;
    {
        const uint32_t jump_target = read_u32(FIRST_LIST_TABLE + 4 * g.eax);
        switch (jump_target) {
        case TEXTURED_1:
        case TEXTURED_2:
        case TEXTURED_3:
        case TEXTURED_4:
            relocate_first_block(f, FACE_SIZE_TEXTURED);
            goto advance;
        case FLAT:
            relocate_first_block(f, FACE_SIZE_FLAT);
            goto advance;
        case ADVANCE:
            goto untreated;
        default:
            tail_jump(f, jump_target);
            return;
        }
    }
untreated:
    g.eax = read_u32(g.ecx + BLOCK_NEXT);
    f.test(g.eax, g.eax);
    if (!f.cond(COND_E)) write_u32(g.ecx + BLOCK_NEXT, g.eax + g.edx);
advance:
    g.ecx = read_u32(g.ecx + BLOCK_NEXT);
    f.test(g.ecx, g.ecx);
    if (!f.cond(COND_E)) goto next_block;
done:
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x455700, sub_00455700);
