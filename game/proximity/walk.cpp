// The closest-feature walk: the pair routine of the two current feature types
// runs until one settles the pair, at most 16 passes; then both features are
// drawn at random and take effect at the next query.
#include "game/crt/crt.h"
#include "game/proximity/proximity.h"

namespace {
// The frame below the three saves: the pass counter, point A's address and
// the address of A's feature index. Box A lives in edi, box B in esi and B's
// feature index address in ebp across each call.
constexpr uint32_t SAVES = SAVE_ESI | SAVE_EDI | SAVE_EBP;
constexpr uint32_t W_PASS = 0, W_POINT_A = 4, W_FEATURE_A = 8, W_FRAME = 12;
constexpr uint32_t W_POINT_B = W_FRAME + 12 + 4;  // the stack words above the saves
constexpr uint32_t W_FEATURE_B = W_POINT_B + 4;
constexpr uint32_t PASSES = 16;
constexpr uint32_t LAST_FEATURE = PROX_FEATURE_COUNT - 1;

// The jump tables between prox_pair_solid_solid and the walk: by A's type,
// then one per row by B's type.
constexpr uint32_t TYPE_TABLE = 0x463E74;
enum Label : uint32_t {
    ROW_VERTEX = 0x463EFB, ROW_EDGE = 0x463FD7, ROW_FACE = 0x464068, ROW_SOLID = 0x4640FB,
    VERTEX_VERTEX = 0x463F14, VERTEX_EDGE = 0x463F86, VERTEX_FACE = 0x463F9F, VERTEX_SOLID = 0x463FBB,
    EDGE_VERTEX = 0x463FF4, EDGE_EDGE = 0x464012, EDGE_FACE = 0x464030, EDGE_SOLID = 0x46404C,
    FACE_VERTEX = 0x464085, FACE_EDGE = 0x4640A3, FACE_FACE = 0x4640C1, FACE_SOLID = 0x4640DF,
    SOLID_VERTEX = 0x464118, SOLID_EDGE = 0x464136, SOLID_FACE = 0x464154, SOLID_SOLID = 0x464172,
};
constexpr uint32_t ROW_TABLE_VERTEX = 0x463E84, ROW_TABLE_EDGE = 0x463E94, ROW_TABLE_FACE = 0x463EA4,
                   ROW_TABLE_SOLID = 0x463EB4;

struct Case {
    LiftedFn routine;
    bool a_first;
    uint32_t return_va;
};
// One case entry's call; nullptr for a label that is no case.
const Case* case_at(uint32_t label) {
    static const Case VV{prox_pair_vertex_vertex, true, 0x463F2B}, VE{prox_pair_vertex_edge, true, 0x463F9D},
        VF{prox_pair_vertex_face, true, 0x463FB6}, VS{prox_pair_vertex_inside, true, 0x463FD2},
        EV{prox_pair_vertex_edge, false, 0x46400D}, EE{prox_pair_edge_edge, false, 0x46402B},
        EF{prox_pair_edge_face, true, 0x464047}, ES{prox_pair_edge_solid, true, 0x464063},
        FV{prox_pair_vertex_face, false, 0x46409E}, FE{prox_pair_edge_face, false, 0x4640BC},
        FF{prox_pair_face_face, false, 0x4640DA}, FS{prox_pair_face_solid, true, 0x4640F6},
        SV{prox_pair_vertex_inside, false, 0x464131}, SE{prox_pair_edge_solid, false, 0x46414F},
        SF{prox_pair_face_solid, false, 0x46416D};
    switch (label) {
        case VERTEX_VERTEX: return &VV;
        case VERTEX_EDGE: return &VE;
        case VERTEX_FACE: return &VF;
        case VERTEX_SOLID: return &VS;
        case EDGE_VERTEX: return &EV;
        case EDGE_EDGE: return &EE;
        case EDGE_FACE: return &EF;
        case EDGE_SOLID: return &ES;
        case FACE_VERTEX: return &FV;
        case FACE_EDGE: return &FE;
        case FACE_FACE: return &FF;
        case FACE_SOLID: return &FS;
        case SOLID_VERTEX: return &SV;
        case SOLID_EDGE: return &SE;
        case SOLID_FACE: return &SF;
        default: return nullptr;
    }
}
uint32_t row_table_at(uint32_t label) {
    switch (label) {
        case ROW_VERTEX: return ROW_TABLE_VERTEX;
        case ROW_EDGE: return ROW_TABLE_EDGE;
        case ROW_FACE: return ROW_TABLE_FACE;
        case ROW_SOLID: return ROW_TABLE_SOLID;
        default: return 0;
    }
}

// The table index of a feature's type (type - 3), or false for a type outside
// 3..6. An index past the table counts as such a type: its record would lie
// outside the table, and the give-up draws valid indices.
bool type_index(LiftedFrame& f, uint32_t feature, uint32_t& index) {
    if (feature > LAST_FEATURE) return false;
    index = read_u32(prox_feature(feature) + PROX_FEATURE_TYPE) - PROX_FEATURE_VERTEX;
    f.cmp(index, PROX_FEATURE_SOLID - PROX_FEATURE_VERTEX);
    return !f.cond(COND_A);
}

// Runs one case's routine with A's operands first or B's; true: unwound.
bool run_case(LiftedFrame& f, GuestContext& g, const Case& c) {
    const uint32_t point_a = read_u32(g.esp + W_POINT_A), feature_a = read_u32(g.esp + W_FEATURE_A);
    const uint32_t point_b = read_u32(g.esp + W_POINT_B);
    if (c.a_first) {
        g.eax = g.edi, g.edx = point_a, g.ebx = feature_a, g.ecx = g.esi;
        guest_push32(g.ebp);
        guest_push32(point_b);
    } else {
        g.eax = g.esi, g.edx = point_b, g.ebx = g.ebp, g.ecx = g.edi;
        guest_push32(feature_a);
        guest_push32(point_a);
    }
    return call_direct(f, ReturnVa::at(c.return_va), c.routine);
}

void leave(LiftedFrame& f, GuestContext& g) {
    g.esp += W_FRAME;
    guest_pop_registers(SAVES);
    lifted_return(f, 8);
}

// The give-up's index: (26 r) / 32767, unsigned.
uint32_t random_feature(uint32_t r) { return divide_u64_by_u32(0, LAST_FEATURE * r, 0x7FFF).quotient; }
}  // namespace

// 0x463E6C prox_pair_solid_solid: the empty pair routine of two solids:
// eax = 0, nothing written, ret 8.
void sub_00463E6C() {
    LiftedFrame f = lifted_enter(0x463E6C);
    GuestContext& g = guest();
    g.eax = f.logic(g.eax ^ g.eax);
    lifted_return(f, 8);
}
LIFTED_FUNCTION(0x463E6C, sub_00463E6C);

// 0x463EC4 prox_closest_features: eax box A, edx point A, ebx A's feature
// index, ecx box B, [esp+4] point B, [esp+8] B's feature index. eax = the
// unsettled passes before the settling one, or 16 after a give-up. Keeps
// esi, edi and ebp; ret 8.
void sub_00463EC4() {
    LiftedFrame f = lifted_enter(0x463EC4);
    GuestContext& g = guest();
    guest_push_registers(SAVES);
    g.esp -= W_FRAME;
    write_u32(g.esp + W_FEATURE_A, g.ebx);
    write_u32(g.esp + W_POINT_A, g.edx);
    g.edi = g.eax;
    g.esi = g.ecx;
    g.ebp = read_u32(g.esp + W_FEATURE_B);
    write_u32(g.esp + W_PASS, 0);
    for (;;) {
        g.eax = 0;  // a pass that runs no routine is unsettled
        uint32_t index = 0;
        if (type_index(f, read_u32(read_u32(g.esp + W_FEATURE_A)), index)) {
            uint32_t jump_target = read_u32(TYPE_TABLE + 4 * index);
            for (;;) {
                if (const Case* c = case_at(jump_target)) {
                    if (run_case(f, g, *c)) return;
                    break;
                }
                if (jump_target == SOLID_SOLID) {
                    g.eax = 0;
                    break;
                }
                const uint32_t row = row_table_at(jump_target);
                if (row == 0) {
                    g.esp += W_FRAME;
                    guest_pop_registers(SAVES);
                    tail_jump(f, jump_target);
                    return;
                }
                if (!type_index(f, read_u32(g.ebp), index)) break;
                jump_target = read_u32(row + 4 * index);
            }
        }
        const uint32_t pass = read_u32(g.esp + W_PASS);
        if (g.eax != 0) {
            g.eax = pass;
            return leave(f, g);
        }
        write_u32(g.esp + W_PASS, f.inc(pass));
        f.cmp(pass + 1, PASSES);
        if (!f.cond(COND_L)) break;
    }
    // Give up: two random features, A's first.
    if (call_direct(f, 0x463F4E, crt_rand)) return;
    write_u32(read_u32(g.esp + W_FEATURE_A), random_feature(g.eax));
    if (call_direct(f, 0x463F66, crt_rand)) return;
    write_u32(g.ebp, random_feature(g.eax));
    g.eax = PASSES;
    leave(f, g);
}
LIFTED_FUNCTION(0x463EC4, sub_00463EC4);
