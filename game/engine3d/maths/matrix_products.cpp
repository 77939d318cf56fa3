// The Q15 products of the whole 3D engine: matrix times matrix and matrix
// times vector. Each element is the 32-bit wrapped sum of three 32-bit
// products, shifted once; it is stored before the next one is read, so a
// result over an operand gives exactly what that order implies.
#include "game/engine3d/engine3d.h"

namespace {

inline uint32_t sar15(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(v) >> 15); }

// The four locals of matrix_product.
inline constexpr uint32_t LOCAL_B = 0, LOCAL_RESULT_ROW = 4, LOCAL_A_ROW = 8, LOCAL_A_END = 12;
inline constexpr uint32_t PRODUCT_LOCALS = 16;

}  // namespace

// 0x45B86C matrix_product: ebx C = eax A x edx B, element by element in
// row-major order, C[i][j] = (A[i][1] B[1][j] + A[i][0] B[0][j] + A[i][2] B[2][j]) >> 15.
// eax = edx = A + 36, ebx = C + 36; ecx, esi, edi, ebp kept.
void sub_0045B86C() {
    LiftedFrame f = lifted_enter(0x45B86C);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI);
    g.esp -= PRODUCT_LOCALS;
    const uint32_t a = g.eax, b = g.edx;
    write_u32(g.esp + LOCAL_B, b);
    write_u32(g.esp + LOCAL_RESULT_ROW, g.ebx);
    write_u32(g.esp + LOCAL_A_ROW, a);
    write_u32(g.esp + LOCAL_A_END, a + MAT3_SIZE);
    uint32_t row = a, out = g.ebx;
    do {
        uint32_t column = b;
        do {
            uint32_t s = read_u32(row + 4) * read_u32(column + MAT3_ROW);
            s += read_u32(row + 0) * read_u32(column + 0);
            s += read_u32(row + 8) * read_u32(column + 2 * MAT3_ROW);
            write_u32(out, sar15(s));
            out += 4;
            column += 4;
        } while (column != b + MAT3_ROW);
        row += MAT3_ROW;
    } while (row != a + MAT3_SIZE);
    f.cmp(row, a + MAT3_SIZE);
    write_u32(g.esp + LOCAL_RESULT_ROW, out);
    write_u32(g.esp + LOCAL_A_ROW, row);
    g.eax = g.edx = row;
    g.ebx = out;
    g.esp += PRODUCT_LOCALS;
    guest_pop_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45B86C, sub_0045B86C);

// 0x45B928 matrix_transform_vector: ebx out = eax M x edx V, row by row,
// out[r] = (M[r][2] V[2] + (V[1] M[r][1] + M[r][0] V[0])) >> 15.
// eax = M + 36, edx = out + 12, ebx = V[1] M[2][1] + M[2][0] V[0];
// ecx, esi, edi, ebp kept.
void sub_0045B928() {
    LiftedFrame f = lifted_enter(0x45B928);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    const uint32_t v = g.edx, end = g.ebx + VEC3_SIZE;
    uint32_t row = g.eax, out = g.ebx, t;
    do {
        t = read_u32(v + 4) * read_u32(row + 4);
        t += read_u32(row + 0) * read_u32(v + 0);
        const uint32_t s = read_u32(v + 8) * read_u32(row + 8) + t;
        write_u32(out, sar15(s));
        row += MAT3_ROW;
        out += 4;
    } while (out != end);
    f.cmp(out, end);
    g.eax = row;
    g.edx = out;
    g.ebx = t;
    guest_pop_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45B928, sub_0045B928);
