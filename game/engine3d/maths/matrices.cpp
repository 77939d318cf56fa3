// Whole-matrix primitives: identity, transpose and copy of a Mat3.
#include "game/engine3d/engine3d.h"

// 0x45B154 matrix_identity: eax Mat3 = 0x8000 on the diagonal, 0 elsewhere,
// written in element order. All registers kept.
void sub_0045B154() {
    LiftedFrame f = lifted_enter(0x45B154);
    GuestContext& g = guest();
    for (uint32_t i = 0; i < 9; ++i) write_u32(g.eax + 4 * i, i % 4 == 0 ? Q15_ONE : 0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45B154, sub_0045B154);

// 0x45B8E0 matrix_transpose: destination (edx) row i = source (eax) column
// i, one element at a time, so a destination over the source comes out
// symmetric. eax = destination + 36, edx = source + 44 (the column pointer
// after the last row).
void sub_0045B8E0() {
    LiftedFrame f = lifted_enter(0x45B8E0);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI);
    g.ecx = g.eax;  // top of the current source column
    g.eax = g.edx;  // destination, element by element
    g.esi = g.ecx + MAT3_ROW;
    do {
        g.edx = g.ecx;
        for (int j = 0; j < 3; ++j) {
            g.ebx = read_u32(g.edx);
            write_u32(g.eax, g.ebx);
            g.eax += 4;
            g.edx += MAT3_ROW;
        }
        g.ecx += 4;
        f.cmp(g.ecx, g.esi);
    } while (f.cond(COND_NE));
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45B8E0, sub_0045B8E0);

// 0x45BB98 matrix_copy: eax destination, edx source; one block move of nine
// dwords and the empty byte remainder, both offered to the GPU path first.
// eax = 36.
void sub_0045BB98() {
    LiftedFrame f = lifted_enter(0x45BB98);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI);
    g.esi = g.edx;
    g.edi = g.eax;
    g.eax = MAT3_SIZE;
    g.ecx = g.eax >> 2;
    rep_movs(f, 0x45BBAA, 4);
    g.ecx = g.eax & 3;
    rep_movs(f, 0x45BBB1, 1);
    guest_pop_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45BB98, sub_0045BB98);
