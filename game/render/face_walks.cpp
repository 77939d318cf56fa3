// Two walks over the faces of a node's face-block list A: one marks every
// face so that the scene pass tests its visibility from its corners, the
// other recomputes every face's stored plane from its corners. Each block's
// kind picks its face walk through a table of the image (kind + 15 indexes
// it, kinds -15..30); the walks differ only in the face size.
#include "game/render/render.h"

namespace {

// node_mark_faces's labels, as its kind table names them.
enum MarkLabel : uint32_t {
    MARK_LONG_A = 0x45875F,
    MARK_NEXT_BLOCK = 0x45877C,
    MARK_SHORT = 0x458797,
    MARK_LONG_B = 0x4587B6,
    MARK_LONG_C = 0x4587D5,
    MARK_LONG_D = 0x4587F4,
};

// node_recompute_face_planes's labels and each face pass's call sites.
enum PlaneLabel : uint32_t {
    PLANE_LONG_A = 0x45890E,
    PLANE_NEXT_BLOCK = 0x458AFC,
    PLANE_SHORT = 0x458B21,
    PLANE_LONG_B = 0x458D08,
    PLANE_LONG_C = 0x458EF9,
    PLANE_LONG_D = 0x4590ED,
};
struct PlanePass {
    uint32_t step;
    ReturnVa normalize, copy;
};
inline constexpr PlanePass PLANE_PASSES[] = {
    {FACE_SIZE_TEXTURED, 0x458AAE, 0x458AEE},   // PLANE_LONG_A
    {FACE_SIZE_FLAT, 0x458CBF, 0x458CF5},  // PLANE_SHORT
    {FACE_SIZE_TEXTURED, 0x458EA7, 0x458EE6},   // PLANE_LONG_B
    {FACE_SIZE_TEXTURED, 0x45909A, 0x4590DA},   // PLANE_LONG_C
    {FACE_SIZE_TEXTURED, 0x45928B, 0x4592CB},   // PLANE_LONG_D
};

// The plane walk's work area on its frame: the normal under construction
// and a scratch word.
inline constexpr uint32_t WORK_SIZE = 16;
inline constexpr uint32_t SAVED_BELOW_WORK = 16;  // esi, edx, ecx, ebx

// The face walk of node_mark_faces over the block at esi.
void mark_block_faces(LiftedFrame& f, uint32_t step) {
    GuestContext& g = guest();
    f.cmp(read_u32(g.esi + BLOCK_FACE_COUNT), 0);
    if (f.cond(COND_LE)) return;
    g.edi = 0;
    do {
        g.ecx = read_u32(g.esi + BLOCK_FACES) + g.edi * step;
        write_u8(g.ecx + FACE_FLAGS, read_u8(g.ecx + FACE_FLAGS) | FACE_TEST_CORNERS);
        g.edi += 1;
        f.cmp(g.edi, read_u32(g.esi + BLOCK_FACE_COUNT));
    } while (f.cond(COND_L));
}

uint32_t position(uint32_t face, uint32_t corner, uint32_t axis) {
    return read_u32(read_u32(face + corner) + VERTEX_POSITION + 4 * axis);
}

// The plane of the face at ebx, through the work area at work. True:
// return at once.
bool recompute_face_plane(LiftedFrame& f, GuestContext& g, const PlanePass& pass, uint32_t work) {
    static constexpr uint32_t corners[3] = {FACE_CORNERS, FACE_CORNERS + FACE_CORNER_SIZE,
                                            FACE_CORNERS + 2 * FACE_CORNER_SIZE};
    uint32_t c[3][3];
    for (uint32_t k = 0; k < 3; ++k)
        for (uint32_t axis = 0; axis < 3; ++axis) c[k][axis] = position(g.ebx, corners[k], axis);
    // Newell's sums over the edges (c0, c1), (c1, c2), (c2, c0): the cross
    // product (c1 - c0) x (c2 - c0) in 32-bit arithmetic.
    uint32_t n[3] = {0, 0, 0};
    for (uint32_t e = 0; e < 3; ++e) {
        const uint32_t* a = c[e];
        const uint32_t* b = c[(e + 1) % 3];
        for (uint32_t axis = 0; axis < 3; ++axis) {
            const uint32_t u = (axis + 1) % 3, v = (axis + 2) % 3;
            n[axis] += (a[u] - b[u]) * (a[v] + b[v]);
        }
    }
    // Corners on one line give no normal; normalising the zero vector would
    // store 0x80000000 words, so such a face keeps its plane.
    if ((n[0] | n[1] | n[2]) == 0) return false;
    for (uint32_t axis = 0; axis < 3; ++axis) write_u32(work + 4 * axis, n[axis]);
    g.eax = work;
    g.edx = work;
    if (call_direct(f, pass.normalize, vector_normalize)) return true;
    uint32_t dot = 0;
    for (uint32_t axis = 0; axis < 3; ++axis) dot += read_u32(work + 4 * axis) * position(g.ebx, FACE_CORNERS, axis);
    write_i32(g.ebx + FACE_PLANE_DISTANCE, static_cast<int32_t>(dot) >> 15);
    g.eax = read_u32(g.ebx + FACE_NORMAL_ENTRY);
    g.edx = work;
    return call_direct(f, pass.copy, vector_copy);
}

// The face pass over the block at esi. True: return at once. The context
// comes in as an argument: GCC's null check of a thread-local reference
// after a call trusts the flags of a TLS add that the linker turns into a
// lea, and the sanitizer build then reports a null context.
bool plane_block_faces(LiftedFrame& f, GuestContext& g, const PlanePass& pass) {
    f.cmp(read_u32(g.esi + BLOCK_FACE_COUNT), 0);
    if (f.cond(COND_LE)) return false;
    g.edi = 0;
    do {
        g.ebx = read_u32(g.esi + BLOCK_FACES) + g.edi * pass.step;
        if (recompute_face_plane(f, g, pass, g.esp + SAVED_BELOW_WORK)) return true;
        g.edi += 1;
        f.cmp(g.edi, read_u32(g.esi + BLOCK_FACE_COUNT));
    } while (f.cond(COND_L));
    return false;
}

// The kind table's entry for the block at esi into jump_target; false for a
// kind outside -15..30, which passes the block over.
bool kind_entry(LiftedFrame& f, uint32_t table, uint32_t& jump_target) {
    GuestContext& g = guest();
    const uint32_t index = read_u32(g.esi + BLOCK_TYPE) + FACE_TYPE_BIAS;
    f.cmp(index, FACE_TYPE_LAST_INDEX);
    if (f.cond(COND_A)) return false;
    jump_target = read_u32(table + 4 * index);
    return true;
}

}  // namespace

// 0x458734 node_mark_faces: eax = handle. ORs face flag 0x08 into every face
// of the blocks of list A whose kind entry names a face walk; list B is not
// touched. eax = 0, or -1 for a handle that names no node; all other
// registers kept.
void sub_00458734() {
    LiftedFrame f = lifted_enter(0x458734);
    GuestContext& g = guest();
    guest_push32(g.edx);
    guest_push32(g.ebp);
    if (call_direct(f, 0x45873B, node_from_handle)) return;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) {
        g.eax = 0xFFFFFFFFu;
        g.ebp = guest_pop32(&g.esp);
        g.edx = guest_pop32(&g.esp);
        lifted_return(f);
        return;
    }
    guest_push32(g.edi);
    guest_push32(g.esi);
    guest_push32(g.ecx);
    guest_push32(g.ebx);
    for (g.esi = read_u32(g.eax + NODE_FACE_BLOCKS); g.esi != 0; g.esi = read_u32(g.esi + BLOCK_NEXT)) {
        uint32_t jump_target = 0;
        if (!kind_entry(f, MARK_FACES_KIND_TABLE, jump_target)) continue;
        switch (jump_target) {
        case MARK_LONG_A:
        case MARK_LONG_B:
        case MARK_LONG_C:
        case MARK_LONG_D: mark_block_faces(f, FACE_SIZE_TEXTURED); break;
        case MARK_SHORT: mark_block_faces(f, FACE_SIZE_FLAT); break;
        case MARK_NEXT_BLOCK: break;
        default: tail_jump(f, jump_target); return;
        }
    }
    g.eax = 0;
    g.ebx = guest_pop32(&g.esp);
    g.ecx = guest_pop32(&g.esp);
    g.esi = guest_pop32(&g.esp);
    g.edi = guest_pop32(&g.esp);
    g.ebp = guest_pop32(&g.esp);
    g.edx = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x458734, sub_00458734);

// 0x4588D4 node_recompute_face_planes: eax = handle. For every face of the
// blocks of list A whose kind entry names a face pass: the Newell normal of
// its corners, scaled to Q15 unit length, into its normal entry (the fourth
// word untouched), and its plane distance (normal . corner 0) >> 15,
// rounding down. A face whose corners lie on one line keeps its plane.
// eax = 0, or -1 for a handle that names no node; all other registers kept.
void sub_004588D4() {
    LiftedFrame f = lifted_enter(0x4588D4);
    GuestContext& g = guest();
    guest_push32(g.edi);
    guest_push32(g.ebp);
    g.esp -= WORK_SIZE;
    if (call_direct(f, 0x4588DE, node_from_handle)) return;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) {
        g.esp += WORK_SIZE;
        g.ebp = guest_pop32(&g.esp);
        g.edi = guest_pop32(&g.esp);
        g.eax = 0xFFFFFFFFu;
        lifted_return(f);
        return;
    }
    guest_push32(g.esi);
    guest_push32(g.edx);
    guest_push32(g.ecx);
    guest_push32(g.ebx);
    for (g.esi = read_u32(g.eax + NODE_FACE_BLOCKS); g.esi != 0; g.esi = read_u32(g.esi + BLOCK_NEXT)) {
        uint32_t jump_target = 0;
        if (!kind_entry(f, FACE_PLANES_KIND_TABLE, jump_target)) continue;
        bool unwound = false;
        switch (jump_target) {
        case PLANE_LONG_A: unwound = plane_block_faces(f, g, PLANE_PASSES[0]); break;
        case PLANE_SHORT: unwound = plane_block_faces(f, g, PLANE_PASSES[1]); break;
        case PLANE_LONG_B: unwound = plane_block_faces(f, g, PLANE_PASSES[2]); break;
        case PLANE_LONG_C: unwound = plane_block_faces(f, g, PLANE_PASSES[3]); break;
        case PLANE_LONG_D: unwound = plane_block_faces(f, g, PLANE_PASSES[4]); break;
        case PLANE_NEXT_BLOCK: break;
        default: tail_jump(f, jump_target); return;
        }
        if (unwound) return;
    }
    g.eax = 0;
    g.ebx = guest_pop32(&g.esp);
    g.ecx = guest_pop32(&g.esp);
    g.edx = guest_pop32(&g.esp);
    g.esi = guest_pop32(&g.esp);
    g.esp += WORK_SIZE;
    g.ebp = guest_pop32(&g.esp);
    g.edi = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4588D4, sub_004588D4);
