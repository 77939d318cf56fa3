// The triangle collector of the 3D-card path: each visible triangle of a
// node's first face-block list, as three screen corners with their flag
// bytes and three indices, into the frame's flat buffers.
#include "game/render/render.h"

// 0x478800 collect_triangles: eax = node. Appends every face of the blocks'
// draw lists without flag 0x01 while the index array has room for three
// more. eax = 0; every other register kept.
void sub_00478800() {
    LiftedFrame f = lifted_enter(0x478800);
    GuestContext& g = guest();
    uint32_t n = collector_vertex_count.get();
    for (uint32_t block = read_u32(g.eax + NODE_FACE_BLOCKS); block != 0; block = read_u32(block + BLOCK_NEXT)) {
        for (uint32_t face = read_u32(block + BLOCK_FRAME_FACES); face != 0; face = read_u32(face + FACE_NEXT)) {
            const uint32_t flags = read_u32(face + FACE_FLAGS);
            if (flags & FACE_HIDDEN) continue;
            const uint32_t c = collector_index_count.get();
            if (c + 3 > COLLECTOR_INDEX_CAPACITY) continue;
            write_u8(COLLECTOR_TRIANGLE_FLAGS + c, 0);
            for (uint32_t corner = 0; corner < 3; ++corner) {
                const uint32_t v = read_u32(face + FACE_CORNER_A + FACE_CORNER_SIZE * corner);
                write_u8(COLLECTOR_VERTEX_FLAGS + n, (read_u8(v + RV_FLAGS) & RV_SHARED) ? 1 : 0);
                write_u32(COLLECTOR_VERTICES + 8 * n, read_u32(v + RV_SCREEN_X));
                write_u32(COLLECTOR_VERTICES + 8 * n + 4, read_u32(v + RV_SCREEN_Y));
                ++n;
            }
            if (flags & FACE_VIEW_TEST) write_u8(COLLECTOR_TRIANGLE_FLAGS + c, 1);
            for (uint32_t i = 0; i < 3; ++i) write_u16(COLLECTOR_INDICES + 2 * (c + i), static_cast<uint16_t>(c + i));
            collector_index_count.set(c + 3);
        }
    }
    collector_vertex_count.set(n);
    g.eax = 0;
    f.logic(g.eax);
    lifted_return(f);
}
LIFTED_FUNCTION(0x478800, sub_00478800);
