// One node of the scene pass: its transform from its parent's, and, in
// draw_object_list, the whole per-node pipeline in its binding order. The
// GPU path replaces draw_object_list by transform_object_list on the same
// node.
#include "game/render/render.h"

namespace {

UnitState unit;

struct TransformSites {
    ReturnVa product;
    ReturnVa chop[3];
};
inline constexpr TransformSites DRAW_TRANSFORM{0x47E4AE, {0x47E4D4, 0x47E4F7, 0x47E51A}};
inline constexpr TransformSites ONLY_TRANSFORM{0x47E645, {0x47E66B, 0x47E68E, 0x47E6B1}};

// The node in ecx: its world orientation = parent's x its own, its world
// position = trunc(parent's rows . its position x scale) + parent's. esi =
// the parent afterwards. True: unwound.
bool update_transform(LiftedFrame& f, GuestContext& g, const TransformSites& at, GuestGlobal<double> scale) {
    g.esi = read_u32(g.ecx + NODE_PARENT);
    g.eax = g.esi + NODE_WORLD_ORIENTATION;
    g.edx = g.ecx + NODE_ORIENTATION;
    g.ebx = g.ecx + NODE_WORLD_ORIENTATION;
    if (call_direct(f, at.product, matrix_product)) return true;
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t row = read_u32(g.ecx + NODE_PARENT) + NODE_WORLD_ORIENTATION + MAT3_ROW * i;
        const uint32_t p = g.ecx + NODE_POSITION;
        double t = static_cast<double>(read_i32(row + 0)) * static_cast<double>(read_i32(p + 0));
        t = t + static_cast<double>(read_i32(row + 4)) * static_cast<double>(read_i32(p + 4));
        t = t + static_cast<double>(read_i32(row + 8)) * static_cast<double>(read_i32(p + 8));
        t = t * scale.get();
        fpu_load(t);
        if (call_direct(f, at.chop[i], float_to_int_chop)) return true;
        write_i32(g.ecx + NODE_WORLD_POSITION + 4 * i, fistp32(unit, at.chop[i].va));
    }
    g.esi = read_u32(g.ecx + NODE_PARENT);
    for (uint32_t i = 0; i < 3; ++i) {
        g.eax = read_u32(g.esi + NODE_WORLD_POSITION + 4 * i);
        write_u32(g.ecx + NODE_WORLD_POSITION + 4 * i,
                  f.add(read_u32(g.ecx + NODE_WORLD_POSITION + 4 * i), g.eax));
    }
    return false;
}

inline constexpr uint32_t SAVES_DRAW = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI;

void draw_return(LiftedFrame& f) {
    guest_pop_registers(SAVES_DRAW);
    lifted_return(f);
}

// The first list's polygon set-ups empty the edge caches of the faces the
// clipper replaced; a node they skip would carry its caches, and edges of
// this frame's arena, into the next frame. This does their part for it.
void clear_clipped_edge_caches(uint32_t node) {
    for (uint32_t b = read_u32(node + NODE_FACE_BLOCKS); b != 0; b = read_u32(b + BLOCK_NEXT)) {
        for (uint32_t face = read_u32(b + BLOCK_FRAME_FACES); face != 0; face = read_u32(face + FACE_NEXT)) {
            if (!(read_u8(face + FACE_FLAGS) & FACE_REPLACED)) continue;
            for (const uint32_t at : {FACE_EDGE_01, FACE_EDGE_12, FACE_EDGE_20}) {
                const uint32_t edge = read_u32(face + at);
                if (edge != 0) write_u32(edge + EDGE_CACHE, 0);
            }
        }
    }
}

// One of the node's stages, eax = the node in ecx.
bool stage(LiftedFrame& f, GuestContext& g, ReturnVa at, LiftedFn fn) {
    g.eax = g.ecx;
    return call_direct(f, at, fn);
}

}  // namespace

// 0x47E498 draw_object_list (replaceable): eax = node, whose parent has this
// frame's transform. Transform; the second list's edge lists reset; unless
// drawing is disabled or the node is outside (and not drawn for its parent's
// shared vertices): the vertex transforms, facing values, face selection,
// lights, projection, lighting, the first draw pointer (or, without it, the
// clipped faces' edge caches emptied) and the environment coordinates.
// Keeps ebx..edi.
void sub_0047E498_body() {
    LiftedFrame f = lifted_enter(0x47E498);
    GuestContext& g = guest();
    guest_push_registers(SAVES_DRAW);
    g.ecx = g.eax;
    if (update_transform(f, g, DRAW_TRANSFORM, draw_position_scale)) return;
    g.edi = read_u32(g.ecx + NODE_EDGE_BLOCKS);
    if (g.edi != 0 && draw_pointer_b.get() != 0) {
        for (; g.edi != 0; g.edi = read_u32(g.edi + EDGE_NEXT))
            write_u32(g.edi + EDGE_BLOCK_FRAME_EDGES, read_u32(g.edi + EDGE_BLOCK_EDGES));
    }
    if (read_u8(g.ecx + NODE_FLAGS) & NF_NO_DRAW) return draw_return(f);
    if (stage(f, g, 0x47E555, classify_node_against_frustum)) return;
    const uint8_t flags = read_u8(g.ecx + NODE_FLAGS);
    g.esi = read_u32(g.ecx + NODE_PARENT);
    if (flags & NF_OUTSIDE) {
        if (read_u8(g.esi + NODE_FLAGS) & NF_OUTSIDE) return draw_return(f);
        if (!(flags & NF_SHARED)) return draw_return(f);
    }
    const uint8_t parent_flags = read_u8(g.esi + NODE_FLAGS);
    if (!(parent_flags & NF_TRANSFORMED) && (read_u8(g.ecx + NODE_FLAGS) & NF_SHARED)) {
        write_u8(g.esi + NODE_FLAGS, static_cast<uint8_t>(parent_flags | NF_TRANSFORMED));
        g.eax = g.esi;
        if (call_direct(f, 0x47E593, transform_shared_vertices)) return;
    }
    write_u8(g.ecx + NODE_FLAGS, static_cast<uint8_t>(read_u8(g.ecx + NODE_FLAGS) | NF_TRANSFORMED));
    if (stage(f, g, 0x47E5A3, transform_node_vertices)) return;
    if (stage(f, g, 0x47E5AA, compute_facing_values)) return;
    if (stage(f, g, 0x47E5B1, select_visible_faces)) return;
    if (stage(f, g, 0x47E5B8, transform_lights)) return;
    if (stage(f, g, 0x47E5BF, project_marked_vertices)) return;
    if (stage(f, g, 0x47E5C6, light_vertices)) return;
    if (!(read_u8(g.ecx + NODE_FLAGS + 1) & (NF_NO_DRAW_A >> 8))) {
        g.eax = g.ecx;
        if (call_indirect(f, 0x47E5D9, draw_pointer_a.get())) return;
    } else if (draw_pointer_b.get() != 0) {
        clear_clipped_edge_caches(g.ecx);
    }
    if (read_u8(g.ecx + NODE_FLAGS + 1) & (NF_ENVIRONMENT >> 8)) {
        if (stage(f, g, 0x47E5EC, compute_environment_uv)) return;
    }
    draw_return(f);
}
LIFTED_REPLACEABLE(DRAW_OBJECT_LIST_VA, sub_0047E498_body);

// 0x47E634 transform_object_list: eax = node; its transform from its
// parent's, with the transform pass's scale. eax = the parent's world z;
// keeps ebx, ecx, edx, esi.
void sub_0047E634() {
    LiftedFrame f = lifted_enter(0x47E634);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    g.ecx = g.eax;
    if (update_transform(f, g, ONLY_TRANSFORM, transform_position_scale)) return;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x47E634, sub_0047E634);
