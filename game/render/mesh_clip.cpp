// The mesh renderer's near-plane face clipper. A face with one or two
// corners behind the plane is hidden and replaced, for this frame, by one or
// two faces of the frame arena whose new corners are clip vertices on the
// cut edges. The block's kind picks, through two tables of the image, the
// case block that makes the records in that kind's sizes; the tail of each
// path links them and, while the second draw list runs, shares the new
// edges of a cut edge with the face on its other side (the edge cache).
#include "game/crt/x87.h"
#include "game/engine3d/scene_arena/frame_alloc_call.h"
#include "game/render/render.h"

namespace {

UnitState unit;

// The frame, from esp after the 0xa0 bytes are reserved. The case blocks
// read what the set-up left here, so its layout is fixed.
enum Slot : uint32_t {
    S_EDGE_BLOCK_1 = 0x04,
    S_EDGE_BLOCK_2 = 0x08,
    S_SCENE_NODE = 0x1C,
    S_CLIP_PREV_1 = 0x2C,
    S_CLIP_PREV_2 = 0x30,
    S_BEHIND_CODE = 0x40,
    S_FRONT_CODE = 0x48,
    S_CLIP_NEXT_1 = 0x4C,
    S_FACE_BLOCK = 0x50,
    S_UV_BEHIND_PREV = 0x54,
    S_UV_BEHIND_NEXT = 0x58,
    S_BEHIND_PREV = 0x5C,
    S_BEHIND_NEXT = 0x60,
    S_EDGE_E0_1 = 0x64,
    S_EDGE_E0_2 = 0x68,
    S_EDGE_E1_2 = 0x6C,
    S_EDGE_E2_2 = 0x70,
    S_EDGE_E2_1 = 0x74,
    S_EDGE_E1_1 = 0x78,
    S_EDGE_E3_1 = 0x7C,
    S_NEW_FACE_1 = 0x80,
    S_NEW_FACE_2 = 0x84,
    S_UV_BEHIND = 0x88,
    S_FRONT_PREV = 0x8C,
    S_NEW_FACE = 0x90,
    S_BEHIND = 0x94,
    S_UV_FRONT_PREV = 0x98,
    S_SCRATCH = 0x9C,
};
inline constexpr uint32_t FRAME_BYTES = 0xA0;
inline constexpr uint32_t SAVES = SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP;
inline constexpr uint32_t UV_PAIR_SIZE = 8;
inline constexpr uint8_t FACE_REPLACED_HIDDEN = FACE_HIDDEN | FACE_REPLACED;

inline constexpr ReturnVa TWO_CLIP_SITES[2] = {0x4793A2, 0x4793B1};
inline constexpr ReturnVa ONE_CLIP_SITES[2] = {0x479883, 0x479896};

// The labels of the two tables: the case blocks.
enum CaseLabel : uint32_t {
    TWO_EDGES_88 = 0x4793EF,
    TWO_FLAT = 0x47AA1C,
    TWO_EDGES_100 = 0x47AA5C,
    TWO_EDGES_100_ENV = 0x47AC1D,
    TWO_EDGES_112 = 0x47ADC3,
    ONE_EDGES_88 = 0x4798D7,
    ONE_FLAT = 0x479E73,
    ONE_EDGES_100 = 0x479ED2,
    ONE_EDGES_100_ENV = 0x47A216,
    ONE_EDGES_112 = 0x47A56D,
};

enum class Normals { never, always, environment };

struct CaseBlock {
    uint32_t entry;
    uint32_t edge_size, face_size;
    bool textured;
    Normals normals;
    uint32_t near_slot;  // the block's own f32 slot of the near distance
    uint32_t chops;      // where its interpolations begin
};

inline constexpr CaseBlock TWO_88{TWO_EDGES_88, 88, FACE_SIZE_TEXTURED, true, Normals::environment, 0x18, 0x479461};
inline constexpr CaseBlock TWO_112_FLAT{TWO_FLAT, 112, FACE_SIZE_TEXTURED, false, Normals::never, 0, 0};
inline constexpr CaseBlock TWO_100{TWO_EDGES_100, 100, FACE_SIZE_TEXTURED, true, Normals::always, 0x28, 0x47AAE0};
inline constexpr CaseBlock TWO_100_ENV{TWO_EDGES_100_ENV, 100, FACE_SIZE_TEXTURED, true, Normals::environment, 0x24,
                                       0x47AC8F};
inline constexpr CaseBlock TWO_112{TWO_EDGES_112, 112, FACE_SIZE_TEXTURED, true, Normals::always, 0x20, 0x47AE47};
inline constexpr CaseBlock ONE_88{ONE_EDGES_88, 88, FACE_SIZE_TEXTURED, true, Normals::environment, 0x38, 0x479991};
inline constexpr CaseBlock ONE_60_FLAT{ONE_FLAT, FIXED_EDGE_SIZE, FACE_SIZE_FLAT, false, Normals::never, 0, 0};
inline constexpr CaseBlock ONE_100{ONE_EDGES_100, 100, FACE_SIZE_TEXTURED, true, Normals::always, 0x44, 0x479FB0};
inline constexpr CaseBlock ONE_100_ENV{ONE_EDGES_100_ENV, 100, FACE_SIZE_TEXTURED, true, Normals::environment, 0x34,
                                       0x47A2D0};
inline constexpr CaseBlock ONE_112{ONE_EDGES_112, 112, FACE_SIZE_TEXTURED, true, Normals::always, 0x3C, 0x47A64B};

// Return addresses by the blocks' layout: 14 bytes an edge, then the faces
// and the pairs; each interpolation of a word is about 73 bytes.
inline ReturnVa edge_site(const CaseBlock& b, uint32_t i) { return ReturnVa::at(b.entry + 10 + 14 * i); }
inline ReturnVa two_face_site(const CaseBlock& b) { return ReturnVa::at(b.entry + 52); }
inline ReturnVa two_pair_site(const CaseBlock& b, uint32_t k) { return ReturnVa::at(b.entry + 71 + 13 * k); }
inline ReturnVa one_face_site(const CaseBlock& b, uint32_t j) {
    return ReturnVa::at(b.entry + 66 + (b.textured ? 19 : 17) * j);
}
inline ReturnVa one_pair_site(const CaseBlock& b, uint32_t k) { return ReturnVa::at(b.entry + 104 + 13 * k); }
inline ReturnVa chop_site(const CaseBlock& b, uint32_t w) { return ReturnVa::at(b.chops + 56 + 73 * w); }

inline uint32_t slot(const GuestContext& g, uint32_t at) { return read_u32(g.esp + at); }
inline void set_slot(const GuestContext& g, uint32_t at, uint32_t v) { write_u32(g.esp + at, v); }
inline double depth(uint32_t vertex) { return static_cast<double>(read_f32(vertex + RV_VIEW_Z)); }
inline void or_flags(uint32_t record, uint8_t bits) {
    write_u8(record, static_cast<uint8_t>(read_u8(record) | bits));
}

// Every exit: the frame released, ebp, edi, esi, ecx popped; the flags are
// the release's.
void leave(LiftedFrame& f, GuestContext& g) {
    g.esp = f.add(g.esp, FRAME_BYTES);
    guest_pop_registers(SAVES);
    lifted_return(f);
}

// A table word that names no case block: the code there returns to our
// caller, so the frame goes first.
void leave_to(LiftedFrame& f, GuestContext& g, uint32_t jump_target) {
    g.esp += FRAME_BYTES;
    guest_pop_registers(SAVES);
    tail_jump(f, jump_target);
}

bool alloc_to_slot(LiftedFrame& f, GuestContext& g, ReturnVa at, uint32_t size, uint32_t to) {
    g.eax = size;
    if (call_frame_alloc(f, g, at)) return true;
    set_slot(g, to, g.eax);
    return false;
}

bool alloc_pair(LiftedFrame& f, GuestContext& g, ReturnVa at, uint32_t face, uint32_t field) {
    g.eax = UV_PAIR_SIZE;
    if (call_frame_alloc(f, g, at)) return true;
    write_u32(face + field, g.eax);
    return false;
}

void copy_corner_normals(uint32_t from, uint32_t to) {
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t at = FACE_CORNER_NORMAL + FACE_CORNER_STRIDE * k;
        write_u32(to + at, read_u32(from + at));
    }
}

bool environment_mapped(const GuestContext& g) {
    return (read_u8(slot(g, S_SCENE_NODE) + NODE_FLAGS + 1) & (NF_ENVIRONMENT >> 8)) != 0;
}

// One word of a clip point's pair, from the edge's corner in front (n, its
// pair un) and its corner behind (b, ub): trunc((d * (near - n.z)) / (b.z -
// n.z) + n.w), left in the scratch slot.
bool interpolate(LiftedFrame& f, GuestContext& g, const CaseBlock& blk, uint32_t w, uint32_t n, uint32_t un,
                 uint32_t b, uint32_t ub, uint32_t word) {
    const uint32_t front = read_u32(un + word);
    set_slot(g, S_SCRATCH, read_u32(ub + word) - front);
    const double d = static_cast<double>(read_i32(g.esp + S_SCRATCH));
    const double p = d * (static_cast<double>(read_f32(g.esp + blk.near_slot)) - depth(n));
    const double divisor = depth(b) - depth(n);
    // Both depths at the plane (the behind one rounded up to it): 0 / 0
    // would store the integer indefinite, so the corner in front serves.
    const double q = divisor == 0.0 ? 0.0 : p / divisor;
    const ReturnVa at = chop_site(blk, w);
    return x87::store_chopped(f, at, unit, q + static_cast<double>(static_cast<int32_t>(front)), g.esp + S_SCRATCH);
}

// Both words of the pair in field of the face in frame slot face_slot.
bool interpolate_pair(LiftedFrame& f, GuestContext& g, const CaseBlock& blk, uint32_t w, uint32_t face_slot,
                      uint32_t field, uint32_t n, uint32_t un, uint32_t b, uint32_t ub) {
    for (uint32_t word = 0; word < 8; word += 4) {
        if (interpolate(f, g, blk, w + word / 4, n, un, b, ub, word)) return true;
        write_u32(read_u32(slot(g, face_slot) + field) + word, slot(g, S_SCRATCH));
    }
    return false;
}

void copy_pair(uint32_t face, uint32_t field, uint32_t from) {
    const uint32_t to = read_u32(face + field);
    write_u32(to + 0, read_u32(from + 0));
    write_u32(to + 4, read_u32(from + 4));
}

// The records of Q, and for a textured kind its pairs: P1 along F-B1, P2
// along F-B2, a copy of F's. ecx = F, esi = F's pair.
bool two_behind_block(LiftedFrame& f, GuestContext& g, const CaseBlock& b) {
    const uint32_t edges[3] = {S_EDGE_E0_2, S_EDGE_E1_2, S_EDGE_E2_2};
    for (uint32_t i = 0; i < 3; ++i)
        if (alloc_to_slot(f, g, edge_site(b, i), b.edge_size, edges[i])) return true;
    if (alloc_to_slot(f, g, two_face_site(b), b.face_size, S_NEW_FACE)) return true;
    if (!b.textured) return false;
    g.edi = slot(g, S_NEW_FACE);
    for (uint32_t k = 0; k < 3; ++k)
        if (alloc_pair(f, g, two_pair_site(b, k), g.edi, FACE_UV_0 + 4 * k)) return true;
    if (b.normals == Normals::always) copy_corner_normals(g.ebx, g.edi);
    write_f32(g.esp + b.near_slot, static_cast<float>(view_near.get()));
    if (interpolate_pair(f, g, b, 0, S_NEW_FACE, FACE_UV_0, g.ecx, g.esi, slot(g, S_BEHIND_NEXT),
                         slot(g, S_UV_BEHIND_NEXT)))
        return true;
    if (interpolate_pair(f, g, b, 2, S_NEW_FACE, FACE_UV_1, g.ecx, g.esi, slot(g, S_BEHIND_PREV),
                         slot(g, S_UV_BEHIND_PREV)))
        return true;
    copy_pair(g.edi, FACE_UV_2, g.esi);
    if (b.normals == Normals::environment && environment_mapped(g)) copy_corner_normals(g.ebx, g.edi);
    return false;
}

// The records of Q1 and Q2, and for a textured kind their six pairs. ebp =
// N1, edi = N1's pair.
bool one_behind_block(LiftedFrame& f, GuestContext& g, const CaseBlock& b) {
    const uint32_t edges[4] = {S_EDGE_E0_1, S_EDGE_E1_1, S_EDGE_E2_1, S_EDGE_E3_1};
    for (uint32_t i = 0; i < 4; ++i)
        if (alloc_to_slot(f, g, edge_site(b, i), b.edge_size, edges[i])) return true;
    if (alloc_to_slot(f, g, one_face_site(b, 0), b.face_size, S_NEW_FACE_1)) return true;
    if (alloc_to_slot(f, g, one_face_site(b, 1), b.face_size, S_NEW_FACE_2)) return true;
    if (!b.textured) return false;
    for (uint32_t k = 0; k < 6; ++k) {
        const uint32_t face = slot(g, k < 3 ? S_NEW_FACE_1 : S_NEW_FACE_2);
        if (alloc_pair(f, g, one_pair_site(b, k), face, FACE_UV_0 + 4 * (k % 3))) return true;
    }
    if (b.normals == Normals::always) {
        copy_corner_normals(g.ebx, slot(g, S_NEW_FACE_1));
        copy_corner_normals(g.ebx, slot(g, S_NEW_FACE_2));
    }
    write_f32(g.esp + b.near_slot, static_cast<float>(view_near.get()));
    if (interpolate_pair(f, g, b, 0, S_NEW_FACE_1, FACE_UV_0, g.ebp, g.edi, slot(g, S_BEHIND), slot(g, S_UV_BEHIND)))
        return true;
    copy_pair(slot(g, S_NEW_FACE_1), FACE_UV_1, g.edi);
    copy_pair(slot(g, S_NEW_FACE_1), FACE_UV_2, slot(g, S_UV_FRONT_PREV));
    if (interpolate_pair(f, g, b, 2, S_NEW_FACE_2, FACE_UV_0, g.ebp, g.edi, slot(g, S_BEHIND), slot(g, S_UV_BEHIND)))
        return true;
    copy_pair(slot(g, S_NEW_FACE_2), FACE_UV_1, slot(g, S_UV_FRONT_PREV));
    if (interpolate_pair(f, g, b, 4, S_NEW_FACE_2, FACE_UV_2, slot(g, S_FRONT_PREV), slot(g, S_UV_FRONT_PREV),
                         slot(g, S_BEHIND), slot(g, S_UV_BEHIND)))
        return true;
    if (b.normals == Normals::environment && environment_mapped(g)) {
        copy_corner_normals(g.ebx, slot(g, S_NEW_FACE_1));
        copy_corner_normals(g.ebx, slot(g, S_NEW_FACE_2));
    }
    return false;
}

void new_edge(uint32_t edge, uint32_t a, uint32_t b, uint32_t next) {
    for (const uint32_t at : {EDGE_SETUP_FLAGS, EDGE_PREDECESSOR, EDGE_SUCCESSOR, EDGE_BUCKET_LINK, EDGE_CACHE})
        write_u32(edge + at, 0);
    write_u32(edge + EDGE_VERTEX_0, a);
    write_u32(edge + EDGE_VERTEX_1, b);
    write_u32(edge + EDGE_NEXT, next);
}

// Field of face q gets the new edge that stands for the front part of the
// clipped face's edge in its field cut: a neighbour's from the edge cache,
// else own, which then fills the cache. eax = the cut edge, edx = q or own.
void share_edge(GuestContext& g, uint32_t q, uint32_t field, uint32_t own, uint32_t cut) {
    g.eax = read_u32(g.ebx + cut);
    const uint32_t cached = read_u32(g.eax + EDGE_CACHE);
    if (cached != 0) {
        write_u32(q + field, cached);
        g.edx = q;
    } else {
        write_u32(q + field, own);
        write_u32(g.eax + EDGE_CACHE, own);
        g.edx = own;
    }
}

// A new face at the head of the block's draw list.
void link_face(uint32_t q, uint32_t block) {
    write_u32(q + FACE_NEXT, read_u32(block + BLOCK_FRAME_FACES));
    write_u32(block + BLOCK_FRAME_FACES, q);
}

bool same_pixel(uint32_t a, uint32_t b) {
    return read_u32(a + RV_SCREEN_X) == read_u32(b + RV_SCREEN_X) && read_u32(a + RV_SCREEN_Y) == read_u32(b + RV_SCREEN_Y);
}

// Q = (P1, P2, F) linked and, while the second list runs, its edges E0 =
// (P1, P2), E1 = (P2, F), E2 = (P1, F), by front code. ecx = F, ebp = P1.
void two_behind_tail(LiftedFrame& f, GuestContext& g) {
    const uint32_t q = slot(g, S_NEW_FACE);
    link_face(q, slot(g, S_FACE_BLOCK));
    write_u32(q + FACE_FLAGS, 0);
    write_u32(q + FACE_CORNER_A, g.ebp);
    write_u32(q + FACE_CORNER_C, g.ecx);
    write_u32(q + FACE_CORNER_B, slot(g, S_CLIP_PREV_2));
    write_u32(q + FACE_NORMAL_PTR, read_u32(g.ebx + FACE_NORMAL_PTR));
    write_u32(q + FACE_PLANE_OFFSET, read_u32(g.ebx + FACE_PLANE_OFFSET));
    if (same_pixel(g.ebp, slot(g, S_CLIP_PREV_2))) or_flags(q, FACE_REPLACED_HIDDEN);
    if (draw_pointer_b.get() == 0) return leave(f, g);
    const uint32_t e0 = slot(g, S_EDGE_E0_2), e1 = slot(g, S_EDGE_E1_2), e2 = slot(g, S_EDGE_E2_2);
    const uint32_t list = slot(g, S_EDGE_BLOCK_2);
    new_edge(e0, g.ebp, slot(g, S_CLIP_PREV_2), e1);
    new_edge(e1, slot(g, S_CLIP_PREV_2), g.ecx, e2);
    new_edge(e2, g.ebp, g.ecx, read_u32(list + EDGE_BLOCK_FRAME_EDGES));
    write_u32(list + EDGE_BLOCK_FRAME_EDGES, e0);
    // S1, the edge from B2 to F, and S2, from F to B1, by F's slot.
    uint32_t s1, s2;
    switch (slot(g, S_FRONT_CODE)) {
        case 1: s1 = FACE_EDGE_20, s2 = FACE_EDGE_01; break;
        case 2: s1 = FACE_EDGE_01, s2 = FACE_EDGE_12; break;
        case 3: s1 = FACE_EDGE_12, s2 = FACE_EDGE_20; break;
        default:
            g.eax = list;
            g.edx = slot(g, S_FRONT_CODE);
            return leave(f, g);
    }
    write_u32(q + FACE_EDGE_01, e0);
    share_edge(g, q, FACE_EDGE_12, e1, s1);
    share_edge(g, q, FACE_EDGE_20, e2, s2);
    leave(f, g);
}

// Q1 = (P1, N1, N2) and Q2 = (P1, N2, P2) linked and, while the second list
// runs, the edges E0 = (P1, P2), E1 = (P1, N1), E2 = (P1, N2), E3 = (P2,
// N2), by behind code. ebp = N1.
void one_behind_tail(LiftedFrame& f, GuestContext& g) {
    const uint32_t q1 = slot(g, S_NEW_FACE_1), q2 = slot(g, S_NEW_FACE_2);
    const uint32_t block = slot(g, S_FACE_BLOCK);
    link_face(q1, block);
    link_face(q2, block);
    write_u32(q1 + FACE_FLAGS, 0);
    write_u32(q2 + FACE_FLAGS, 0);
    for (const uint32_t q : {q1, q2}) {
        write_u32(q + FACE_NORMAL_PTR, read_u32(g.ebx + FACE_NORMAL_PTR));
        write_u32(q + FACE_PLANE_OFFSET, read_u32(g.ebx + FACE_PLANE_OFFSET));
    }
    const uint32_t p1 = slot(g, S_CLIP_NEXT_1), p2 = slot(g, S_CLIP_PREV_1), n2 = slot(g, S_FRONT_PREV);
    write_u32(q1 + FACE_CORNER_A, p1);
    write_u32(q1 + FACE_CORNER_B, g.ebp);
    write_u32(q1 + FACE_CORNER_C, n2);
    write_u32(q2 + FACE_CORNER_A, p1);
    write_u32(q2 + FACE_CORNER_B, n2);
    write_u32(q2 + FACE_CORNER_C, p2);
    if (same_pixel(p2, p1)) or_flags(q2, FACE_REPLACED_HIDDEN);
    if (draw_pointer_b.get() == 0) return leave(f, g);
    const uint32_t e0 = slot(g, S_EDGE_E0_1), e1 = slot(g, S_EDGE_E1_1);
    const uint32_t e2 = slot(g, S_EDGE_E2_1), e3 = slot(g, S_EDGE_E3_1);
    const uint32_t list = slot(g, S_EDGE_BLOCK_1);
    new_edge(e0, p1, p2, e1);
    new_edge(e1, p1, g.ebp, e2);
    new_edge(e2, p1, n2, e3);
    new_edge(e3, p2, n2, read_u32(list + EDGE_BLOCK_FRAME_EDGES));
    write_u32(list + EDGE_BLOCK_FRAME_EDGES, e0);
    // X, the edge from V to N1, M from N1 to N2, Y from N2 to V, by V's slot.
    uint32_t x, m, y;
    switch (slot(g, S_BEHIND_CODE)) {
        case 1: x = FACE_EDGE_01, m = FACE_EDGE_12, y = FACE_EDGE_20; break;
        case 2: x = FACE_EDGE_12, m = FACE_EDGE_20, y = FACE_EDGE_01; break;
        case 3: x = FACE_EDGE_20, m = FACE_EDGE_01, y = FACE_EDGE_12; break;
        default: return leave(f, g);
    }
    share_edge(g, q1, FACE_EDGE_01, e1, x);
    write_u32(q1 + FACE_EDGE_12, read_u32(g.ebx + m));
    write_u32(q1 + FACE_EDGE_20, e2);
    write_u32(q2 + FACE_EDGE_01, e2);
    share_edge(g, q2, FACE_EDGE_12, e3, y);
    write_u32(q2 + FACE_EDGE_20, e0);
    leave(f, g);
}

// The table word for the block's kind; false for a kind outside -15..30.
bool case_target(LiftedFrame& f, const GuestContext& g, uint32_t table, uint32_t& jump_target) {
    const uint32_t index = read_u32(slot(g, S_FACE_BLOCK) + BLOCK_TYPE) + FACE_TYPE_BIAS;
    f.cmp(index, FACE_TYPE_LAST_INDEX);
    if (f.cond(COND_A)) return false;
    jump_target = read_u32(table + 4 * index);
    return true;
}

// The corners of a face by which of them lie behind; the first rule that
// holds decides. Two behind: F, B1, B2 and the front code; one behind: V,
// N1, N2 and the behind code.
struct Split {
    uint8_t behind;  // bit k: corner k behind
    bool two;
    uint32_t code;
    uint32_t first, next, prev;  // corner slots: F or V, B1 or N1, B2 or N2
};
inline constexpr Split SPLITS[6] = {
    {0b011, true, 3, 2, 0, 1}, {0b110, true, 1, 0, 1, 2}, {0b101, true, 2, 1, 2, 0},
    {0b001, false, 1, 0, 1, 2}, {0b010, false, 2, 1, 2, 0}, {0b100, false, 3, 2, 0, 1},
};

inline uint32_t corner(const GuestContext& g, uint32_t k) {
    return read_u32(g.ebx + FACE_CORNER_A + FACE_CORNER_SIZE * k);
}
inline uint32_t corner_pair(const GuestContext& g, uint32_t k) { return read_u32(g.ebx + FACE_UV_0 + 4 * k); }

void two_behind(LiftedFrame& f, GuestContext& g, const Split& s) {
    g.ecx = corner(g, s.first);
    g.esi = corner_pair(g, s.first);
    set_slot(g, S_BEHIND_NEXT, corner(g, s.next));
    set_slot(g, S_UV_BEHIND_NEXT, corner_pair(g, s.next));
    set_slot(g, S_BEHIND_PREV, corner(g, s.prev));
    set_slot(g, S_UV_BEHIND_PREV, corner_pair(g, s.prev));
    set_slot(g, S_FRONT_CODE, s.code);
    g.eax = g.ecx;
    g.edx = slot(g, S_BEHIND_NEXT);
    if (call_direct(f, TWO_CLIP_SITES[0], clip_edge_at_near_plane)) return;
    g.ebp = g.eax;
    g.eax = g.ecx;
    g.edx = slot(g, S_BEHIND_PREV);
    if (call_direct(f, TWO_CLIP_SITES[1], clip_edge_at_near_plane)) return;
    set_slot(g, S_CLIP_PREV_2, g.eax);
    or_flags(g.ecx, RV_PROJECT);
    set_slot(g, S_EDGE_BLOCK_2, read_u32(slot(g, S_FACE_BLOCK) + BLOCK_EDGE_BLOCK));
    or_flags(g.ebx, FACE_REPLACED_HIDDEN);
    uint32_t jump_target = 0;
    // No case block serves such a kind and the tail would link records of
    // an earlier call: the face stays hidden, nothing replaces it.
    if (!case_target(f, g, CLIP_TWO_BEHIND_TABLE, jump_target)) return leave(f, g);
    const CaseBlock* b = nullptr;
    switch (jump_target) {
        case TWO_EDGES_88: b = &TWO_88; break;
        case TWO_FLAT: b = &TWO_112_FLAT; break;
        case TWO_EDGES_100: b = &TWO_100; break;
        case TWO_EDGES_100_ENV: b = &TWO_100_ENV; break;
        case TWO_EDGES_112: b = &TWO_112; break;
        default: return leave_to(f, g, jump_target);
    }
    if (two_behind_block(f, g, *b)) return;
    two_behind_tail(f, g);
}

void one_behind(LiftedFrame& f, GuestContext& g, const Split& s) {
    set_slot(g, S_BEHIND, corner(g, s.first));
    set_slot(g, S_UV_BEHIND, corner_pair(g, s.first));
    g.ebp = corner(g, s.next);
    g.edi = corner_pair(g, s.next);
    set_slot(g, S_FRONT_PREV, corner(g, s.prev));
    set_slot(g, S_UV_FRONT_PREV, corner_pair(g, s.prev));
    set_slot(g, S_BEHIND_CODE, s.code);
    g.eax = g.ebp;
    g.edx = slot(g, S_BEHIND);
    if (call_direct(f, ONE_CLIP_SITES[0], clip_edge_at_near_plane)) return;
    set_slot(g, S_CLIP_NEXT_1, g.eax);
    g.eax = slot(g, S_FRONT_PREV);
    g.edx = slot(g, S_BEHIND);
    if (call_direct(f, ONE_CLIP_SITES[1], clip_edge_at_near_plane)) return;
    set_slot(g, S_CLIP_PREV_1, g.eax);
    or_flags(g.ebp, RV_PROJECT);
    set_slot(g, S_EDGE_BLOCK_1, read_u32(slot(g, S_FACE_BLOCK) + BLOCK_EDGE_BLOCK));
    or_flags(slot(g, S_FRONT_PREV), RV_PROJECT);
    or_flags(g.ebx, FACE_REPLACED_HIDDEN);
    uint32_t jump_target = 0;
    // As on the other path: a kind no case block serves makes nothing.
    if (!case_target(f, g, CLIP_ONE_BEHIND_TABLE, jump_target)) return leave(f, g);
    const CaseBlock* b = nullptr;
    switch (jump_target) {
        case ONE_EDGES_88: b = &ONE_88; break;
        case ONE_FLAT: b = &ONE_60_FLAT; break;
        case ONE_EDGES_100: b = &ONE_100; break;
        case ONE_EDGES_100_ENV: b = &ONE_100_ENV; break;
        case ONE_EDGES_112: b = &ONE_112; break;
        default: return leave_to(f, g, jump_target);
    }
    if (one_behind_block(f, g, *b)) return;
    one_behind_tail(f, g);
}

}  // namespace

// 0x479320 clip_face_at_near_plane: eax = FaceBlock of list A, edx = node,
// ebx = a face facing the viewer with one or two corners behind the near
// plane (never three). The face gets 0x03; its replacement goes to the head
// of the block's draw list. eax and edx undefined; ebx..ebp kept.
void sub_00479320() {
    LiftedFrame f = lifted_enter(0x479320);
    GuestContext& g = guest();
    guest_push_registers(SAVES);
    g.esp -= FRAME_BYTES;
    set_slot(g, S_FACE_BLOCK, g.eax);
    set_slot(g, S_SCENE_NODE, g.edx);
    g.ecx = 0;
    g.ebp = 0;
    for (const uint32_t at : {S_BEHIND, S_FRONT_PREV, S_BEHIND_NEXT, S_BEHIND_PREV}) set_slot(g, at, 0);
    uint8_t behind = 0;
    for (uint32_t k = 0; k < 3; ++k)
        if (read_u8(corner(g, k) + RV_FLAGS) & RV_NEAR) behind = static_cast<uint8_t>(behind | (1u << k));
    for (const Split& s : SPLITS) {
        if ((behind & s.behind) != s.behind) continue;
        return s.two ? two_behind(f, g, s) : one_behind(f, g, s);
    }
    leave(f, g);  // no corner behind: the caller never sends such a face
}
LIFTED_FUNCTION(0x479320, sub_00479320);
