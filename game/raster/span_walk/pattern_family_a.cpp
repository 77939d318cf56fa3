// The threaded group family of the keyed span: one member per group mask,
// each writing the opaque slots of one group of four pixels and jumping to
// the member of the next group's mask. Every member is one step list run
// by a shared core; each step's guest address is an in-place label of its
// member, so a jump to the same member (or put_0123's jump to its own skip
// tail) continues without a host call.
#include "game/raster/span_walk/pattern_family.h"
#include "game/raster/span_walk/span_walk.h"

namespace {

using namespace pattern;

// The layout against the addresses the members are known at.
static_assert(FAMILY_A_MEMBERS[15].va == 0x48CB51 && FAMILY_A_MEMBERS[15].end == 0x48CB64);
static_assert(FAMILY_A_MEMBERS[14].va == 0x48CB64 && FAMILY_A_MEMBERS[14].steps[4].va == 0x48CB78);
static_assert(FAMILY_A_MEMBERS[8].va == 0x48CC5D && FAMILY_A_MEMBERS[8].steps[8].va == 0x48CC87);
static_assert(FAMILY_A_MEMBERS[7].va == 0x48CC9D && FAMILY_A_MEMBERS[4].va == 0x48CD1E);
static_assert(FAMILY_A_MEMBERS[1].va == 0x48CDCC && FAMILY_A_MEMBERS[1].end == 0x48CE0B);

}  // namespace

void run_pattern_member(LiftedFrame& f, GuestContext& g, const PatternFamily& family, uint32_t mask, uint32_t from) {
    const Member& m = (*family.members)[mask & 15];
    int i = m.index_of(from);
    while (i >= 0) {
        const uint32_t jump_target = run_to_jump(f, g, family, m, i);
        i = m.index_of(jump_target);
        if (i < 0) tail_jump(f, jump_target);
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
