// The persistent flag bits of a node, set and cleared by handle. Each call
// changes one bit of one byte of the flag word with a read-modify-write of
// that byte alone.
#include "game/engine3d/engine3d.h"

namespace {
enum class Bit { set, clear };
struct FlagCall {
    ReturnVa lookup;
    uint32_t byte;  // NODE_FLAGS_LOW or NODE_FLAGS_HIGH
    uint8_t bit;
    bool refuses_camera;
};

// resolve; test; change the bit; eax = 0 or -1. All but eax kept.
void flag_call(LiftedFrame& f, const FlagCall& c, Bit how) {
    GuestContext& g = guest();
    if (call_direct(f, c.lookup, node_from_handle)) return;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) goto failed;
    if (c.refuses_camera) {
        f.test8(read_u8(g.eax + NODE_FLAGS_HIGH), HIGH_FLAG_CAMERA);
        if (f.cond(COND_NE)) goto failed;
    }
    {
        const uint32_t byte = g.eax + c.byte;
        if (how == Bit::set) write_u8(byte, static_cast<uint8_t>(f.logic(read_u8(byte) | c.bit)));
        else write_u8(byte, static_cast<uint8_t>(f.logic(read_u8(byte) & static_cast<uint8_t>(~c.bit))));
    }
    g.eax = 0;
    return lifted_return(f);
failed:
    g.eax = FAILED;
    lifted_return(f);
}

// eax = handle, edx = on: only on == 1 sets the bit. A handle that names no
// node leaves through handle_fail.
void switch_call(LiftedFrame& f, ReturnVa lookup, uint8_t bit) {
    GuestContext& g = guest();
    if (call_direct(f, lookup, node_from_handle)) return;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) {
        tail_jump(f, 0x4574A5);
        return;
    }
    const uint32_t byte = g.eax + NODE_FLAGS_HIGH;
    f.cmp(g.edx, 1);
    if (f.cond(COND_E)) write_u8(byte, static_cast<uint8_t>(f.logic(read_u8(byte) | bit)));
    else write_u8(byte, static_cast<uint8_t>(f.logic(read_u8(byte) & static_cast<uint8_t>(~bit))));
    g.eax = 0;
    lifted_return(f);
}
}  // namespace

// 0x45741C node_hide: the scene pass skips the node and its subtree.
void sub_0045741C() {
    LiftedFrame f = lifted_enter(0x45741C);
    flag_call(f, {0x457421, NODE_FLAGS_LOW, FLAG_HIDDEN, false}, Bit::set);
}
LIFTED_FUNCTION(0x45741C, sub_0045741C);

// 0x457434 node_show
void sub_00457434() {
    LiftedFrame f = lifted_enter(0x457434);
    flag_call(f, {0x457439, NODE_FLAGS_LOW, FLAG_HIDDEN, false}, Bit::clear);
}
LIFTED_FUNCTION(0x457434, sub_00457434);

// 0x45744C node_disable_draw: the pass keeps the node's world fields but
// draws nothing of it. A camera node is refused.
void sub_0045744C() {
    LiftedFrame f = lifted_enter(0x45744C);
    flag_call(f, {0x457451, NODE_FLAGS_LOW, FLAG_NOT_DRAWN, true}, Bit::set);
}
LIFTED_FUNCTION(0x45744C, sub_0045744C);

// 0x457468 node_enable_draw: a camera node is refused.
void sub_00457468() {
    LiftedFrame f = lifted_enter(0x457468);
    flag_call(f, {0x45746D, NODE_FLAGS_LOW, FLAG_NOT_DRAWN, true}, Bit::clear);
}
LIFTED_FUNCTION(0x457468, sub_00457468);

// 0x457484 node_disable_far_clip: the node is never culled or its vertices
// marked for lying beyond the far distance.
void sub_00457484() {
    LiftedFrame f = lifted_enter(0x457484);
    flag_call(f, {0x457489, NODE_FLAGS_LOW, FLAG_NO_FAR_CLIP, false}, Bit::set);
}
LIFTED_FUNCTION(0x457484, sub_00457484);

// 0x45749C node_enable_far_clip
void sub_0045749C() {
    LiftedFrame f = lifted_enter(0x45749C);
    flag_call(f, {0x4574A1, NODE_FLAGS_LOW, FLAG_NO_FAR_CLIP, false}, Bit::clear);
}
LIFTED_FUNCTION(0x45749C, sub_0045749C);

// 0x4574A5 handle_fail: node_enable_far_clip's failure exit, which two
// other calls jump to: eax = -1, back to their caller.
void sub_004574A5() {
    LiftedFrame f = lifted_enter(0x4574A5);
    guest().eax = FAILED;
    lifted_return(f);
}
LIFTED_FUNCTION(0x4574A5, sub_004574A5);

// 0x4574B4 node_set_environment_mapped: eax = handle, edx = on.
void sub_004574B4() {
    LiftedFrame f = lifted_enter(0x4574B4);
    switch_call(f, 0x4574B9, HIGH_FLAG_ENVIRONMENT_MAPPED);
}
LIFTED_FUNCTION(0x4574B4, sub_004574B4);

// 0x4574D0 node_set_face_blocks_a_not_drawn: eax = handle, edx = on; the
// first draw routine skips the node.
void sub_004574D0() {
    LiftedFrame f = lifted_enter(0x4574D0);
    switch_call(f, 0x4574D5, HIGH_FLAG_FACE_BLOCKS_A_NOT_DRAWN);
}
LIFTED_FUNCTION(0x4574D0, sub_004574D0);
