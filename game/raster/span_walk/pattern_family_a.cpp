// The threaded group family of the keyed span: one member per group mask,
// each writing the opaque slots of one group of four pixels and jumping to
// the member of the next group's mask. Every member is one step list run
// by a shared core; each step's guest address is an in-place label of its
// member, so a jump to the same member (or put_0123's jump to its own skip
// tail) continues without a host call, and so does a jump to the entry of
// the member its table names.
#include "game/raster/span_walk/pattern_family.h"
#include "game/raster/span_walk/span_walk.h"

namespace {

using namespace pattern;

// Family A's members back to back from 0x48CB16 in this order of masks;
// the skip member is put_0123's tail.
constexpr uint32_t LAYOUT[16] = {0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};

constexpr std::array<Member, 16> family_a_members() {
    std::array<Member, 16> by_mask{};
    uint32_t at = 0x48CB16;
    for (uint32_t mask : LAYOUT) {
        if (mask == 15) {
            // put_0123's last four steps.
            by_mask[15] = make_member(15, by_mask[0].steps[12].va);
            continue;
        }
        by_mask[mask] = make_member(mask, at);
        at = by_mask[mask].end;
    }
    return by_mask;
}
constexpr std::array<Member, 16> FAMILY_A = family_a_members();

// The layout against the addresses the members are known at.
static_assert(FAMILY_A[15].va == 0x48CB51 && FAMILY_A[15].end == 0x48CB64);
static_assert(FAMILY_A[14].va == 0x48CB64 && FAMILY_A[14].steps[4].va == 0x48CB78);
static_assert(FAMILY_A[8].va == 0x48CC5D && FAMILY_A[8].steps[8].va == 0x48CC87);
static_assert(FAMILY_A[7].va == 0x48CC9D && FAMILY_A[4].va == 0x48CD1E);
static_assert(FAMILY_A[1].va == 0x48CDCC && FAMILY_A[1].end == 0x48CE0B);

constexpr PatternFamily FAMILY_A_RECORD{RASTER_GROUP_INDEX, RASTER_PATTERN_A_TABLE, &FAMILY_A};

uint32_t& low8(uint32_t& r, uint8_t v) { return r = (r & 0xFFFFFF00u) | v; }
uint32_t& low16(uint32_t& r, uint16_t v) { return r = (r & 0xFFFF0000u) | v; }

}  // namespace

void run_pattern_member(LiftedFrame& f, GuestContext& g, const PatternFamily& family, uint32_t mask, uint32_t from) {
    const Member* m = &(*family.members)[mask & 15];
    int i = m->index_of(from);
    if (i < 0) return;
    for (;;) {
        const Step& s = m->steps[static_cast<uint32_t>(i)];
        switch (s.op) {
            case TEXEL_CL: low8(g.ecx, read_u8(RASTER_MEMBER_TEXELS + g.esi + s.slot)); break;
            case TEXEL_DL: low8(g.edx, read_u8(RASTER_MEMBER_TEXELS + g.esi + s.slot)); break;
            case COLOUR_AX: low16(g.eax, read_u16(g.ebp + 4 * g.ecx + 2)); break;
            case COLOUR_BX: low16(g.ebx, read_u16(g.ebp + 4 * g.edx + 2)); break;
            case STORE_AX: write_u16(g.edi + 2u * s.slot, static_cast<uint16_t>(g.eax)); break;
            case STORE_BX: write_u16(g.edi + 2u * s.slot, static_cast<uint16_t>(g.ebx)); break;
            case NEXT_MASK: g.eax = read_u32(family.mask_list + g.esi); break;
            case ESI_4: g.esi += 4; break;
            case EDI_8: g.edi += 8; break;
            case JUMP: {
                const uint32_t jump_target = read_u32(family.jump_table + 4 * g.eax);
                const int in_place = m->index_of(jump_target);
                if (in_place >= 0) {
                    i = in_place;
                    continue;
                }
                // The entry of the member the mask names, as its table
                // holds it: that member's function would open a frame
                // just like this one (members set no flags and move no
                // stack), so it runs on here.
                if (g.eax < 16 && (*family.members)[g.eax].va == jump_target) {
                    m = &(*family.members)[g.eax];
                    g.current_va = jump_target;
                    i = 0;
                    continue;
                }
                tail_jump(f, jump_target);
                return;
            }
        }
        ++i;
    }
}

#define PATTERN_A_MEMBER(VA, MASK)                                    \
    void sub_00##VA() {                                               \
        LiftedFrame f = lifted_enter(0x##VA);                         \
        run_pattern_member(f, guest(), FAMILY_A_RECORD, MASK, 0x##VA); \
    }                                                                 \
    LIFTED_FUNCTION(0x##VA, sub_00##VA)

// 0x48CB51 raster_pattern_a_skip: mask 15, no slot; trampoline-capable.
void sub_0048CB51() {
    LiftedFrame f = lifted_enter_fragment(0x48CB51);
    run_pattern_member(f, guest(), FAMILY_A_RECORD, 15, 0x48CB51);
}
LIFTED_FUNCTION(0x48CB51, sub_0048CB51);

PATTERN_A_MEMBER(48CB16, 0);   // raster_pattern_a_put_0123
PATTERN_A_MEMBER(48CB64, 14);  // raster_pattern_a_put_3
PATTERN_A_MEMBER(48CB86, 13);  // raster_pattern_a_put_2
PATTERN_A_MEMBER(48CBA8, 12);  // raster_pattern_a_put_23
PATTERN_A_MEMBER(48CBD9, 11);  // raster_pattern_a_put_1
PATTERN_A_MEMBER(48CBFB, 10);  // raster_pattern_a_put_13
PATTERN_A_MEMBER(48CC2C, 9);   // raster_pattern_a_put_12
PATTERN_A_MEMBER(48CC5D, 8);   // raster_pattern_a_put_123
PATTERN_A_MEMBER(48CC9D, 7);   // raster_pattern_a_put_0
PATTERN_A_MEMBER(48CCBE, 6);   // raster_pattern_a_put_03
PATTERN_A_MEMBER(48CCEE, 5);   // raster_pattern_a_put_02
PATTERN_A_MEMBER(48CD1E, 4);   // raster_pattern_a_put_023
PATTERN_A_MEMBER(48CD5D, 3);   // raster_pattern_a_put_01
PATTERN_A_MEMBER(48CD8D, 2);   // raster_pattern_a_put_013
PATTERN_A_MEMBER(48CDCC, 1);   // raster_pattern_a_put_012
