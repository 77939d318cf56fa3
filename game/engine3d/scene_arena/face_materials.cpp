// Face-material resolution: each first-list face block gets its material
// word from the entry in use whose name it names, a reference to the entry's
// value for most types, a copy of its face value for the flat types. The
// table that lies before the routine says which type takes which.
#include "game/engine3d/engine3d.h"

namespace {
inline constexpr uint32_t MATERIAL_TYPE_TABLE = 0x455428;  // u32[46] by type + 15

enum MaterialLabel : uint32_t {
    REFERENCE_1 = 0x455506,
    NEXT_BLOCK = 0x455542,
    VALUE = 0x455557,
    REFERENCE_2 = 0x4555B3,
    REFERENCE_3 = 0x455601,
};

inline constexpr uint32_t LOCAL_BLOCK = 0;  // the current block, in the frame
inline constexpr uint32_t LOCALS = 4;

// The handler's search: esi = the table, ecx = the index. The first entry
// in use with the block's name gives the block its material word. True: the
// frame is gone.
bool resolve_block(LiftedFrame& f, ReturnVa after_compare, bool reference) {
    GuestContext& g = guest();
    f.cmp(material_entry_count.get(), 0);
    if (f.cond(COND_LE)) return false;
    for (g.ecx = 0;;) {
        g.edi = g.esi + MATERIAL_ENTRY_SIZE * g.ecx;
        g.eax = g.edi + MAT_NAME;
        g.edx = read_u32(g.esp + LOCAL_BLOCK) + BLOCK_MATERIAL_NAME;
        if (call_direct(f, after_compare, crt_strcmp)) return true;
        f.test(g.eax, g.eax);
        if (f.cond(COND_E) && read_u32(g.edi + MAT_USE_COUNT) != 0) {
            const uint32_t block = read_u32(g.esp + LOCAL_BLOCK);
            write_u32(block + BLOCK_MATERIAL, reference ? g.edi + MAT_VALUE : read_u32(g.edi + MAT_FACE_VALUE));
            return false;
        }
        g.ecx = f.inc(g.ecx);
        f.cmp(g.ecx, material_entry_count.get());
        if (!f.cond(COND_L)) return false;
    }
}
}  // namespace

// 0x4554E0 resolve_face_materials: eax = the material table, edx = first
// block of a first list (0: none). A block whose type has no handler, or
// whose name no entry in use carries, keeps its word. Returns eax = 0 after
// a list; keeps ebx, ecx, esi, edi, ebp; edx is changed.
void sub_004554E0() {
    LiftedFrame f = lifted_enter(0x4554E0);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= LOCALS;
    g.esi = g.eax;
    f.test(g.edx, g.edx);
    if (f.cond(COND_E)) goto done;
    write_u32(g.esp + LOCAL_BLOCK, g.edx);
next_block:
    g.eax = f.add(read_u32(read_u32(g.esp + LOCAL_BLOCK) + BLOCK_TYPE), FACE_TYPE_BIAS);
    f.cmp(g.eax, FACE_TYPE_LAST_INDEX);
    if (f.cond(COND_A)) goto advance;
    {
        const uint32_t jump_target = read_u32(MATERIAL_TYPE_TABLE + 4 * g.eax);
        switch (jump_target) {
        case REFERENCE_1:
            if (resolve_block(f, 0x455521, true)) return;
            goto advance;
        case VALUE:
            if (resolve_block(f, 0x455572, false)) return;
            goto advance;
        case REFERENCE_2:
            if (resolve_block(f, 0x4555CE, true)) return;
            goto advance;
        case REFERENCE_3:
            if (resolve_block(f, 0x45561C, true)) return;
            goto advance;
        case NEXT_BLOCK:
            goto advance;
        default:
            tail_jump(f, jump_target);
            return;
        }
    }
advance:
    g.eax = read_u32(read_u32(g.esp + LOCAL_BLOCK) + BLOCK_NEXT);
    write_u32(g.esp + LOCAL_BLOCK, g.eax);
    f.test(g.eax, g.eax);
    if (!f.cond(COND_E)) goto next_block;
done:
    g.esp += LOCALS;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4554E0, sub_004554E0);

// 0x455ED8 resolve_tree_materials: eax = the material table, edx = start
// node (non-zero). Resolves the first list of every node that the walk of
// relocate_node_tree would reach, in the same order, and leaves through that
// walk's exit: eax = 0, ebx, ecx, esi, edi, ebp kept; edx is changed.
void sub_00455ED8() {
    LiftedFrame f = lifted_enter(0x455ED8);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esi = g.eax;
    g.ecx = g.edx;
    g.ebx = 1;  // descending; 2 climbing
descend:
    g.edx = read_u32(g.ecx + NODE_FIRST_CHILD);
    f.test(g.edx, g.edx);
    if (f.cond(COND_E)) {
        g.ebx = 2;
        g.eax = g.esi;
        g.edx = read_u32(g.ecx + NODE_FACE_BLOCKS);
        if (call_direct(f, 0x455F00, resolve_face_materials)) return;
    } else {
        g.eax = g.esi;
        g.edx = read_u32(g.ecx + NODE_FACE_BLOCKS);
        if (call_direct(f, 0x455F0F, resolve_face_materials)) return;
        g.ecx = read_u32(g.ecx + NODE_FIRST_CHILD);
    }
loop_test:
    f.test(g.ecx, g.ecx);
    if (f.cond(COND_E)) {
        jump_fragment(f, 0x455EAC);  // tree_walk_exit
        return;
    }
    f.cmp(g.ebx, 1);
    if (f.cond(COND_BE)) goto descend;
    g.edx = read_u32(g.ecx + NODE_NEXT_SIBLING);
    f.test(g.edx, g.edx);
    if (!f.cond(COND_E)) {
        g.ecx = g.edx;
        g.ebx = 1;
    } else {
        g.ecx = read_u32(g.ecx + NODE_PARENT);
    }
    goto loop_test;
}
LIFTED_FUNCTION(0x455ED8, sub_00455ED8);
