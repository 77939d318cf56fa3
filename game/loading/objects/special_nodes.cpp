// Named nodes of loaded models: an object's two mount nodes, and the
// location's special node in object 2's model, turned every frame.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/crt/x87.h"
#include "game/engine3d/engine3d.h"
#include "game/loading/objects/objects.h"

namespace {

UnitState unit;

constexpr uint32_t ALL_SAVES = SAVE_EBX_TO_EBP;
constexpr uint32_t NAME_BUFFER_SIZE = 32;
// tag_special_nodes' frame: the name copy, its length, the special name's
// length and the start position of the inner search.
constexpr uint32_t TAG_NAME = 0, TAG_LENGTH = 32, TAG_SOUGHT = 36, TAG_START = 40, TAG_LOCALS = 44;
constexpr uint32_t SECOND_PASS_SHORTEST = 5, SECOND_PASS_LONGEST = 9;
// spin_special_nodes' frame: the matrix and the truncated angle.
constexpr uint32_t SPIN_MATRIX = 0, SPIN_ANGLE = 36, SPIN_LOCALS = 40;
constexpr uint32_t SPIN_SAVES = SAVE_EBX | SAVE_ECX | SAVE_EDX;

// The upper-cased copy of the name of node `edi` of the object in esi, in
// the frame's buffer. A name longer than the buffer is cut to 31
// characters. True: unwound.
[[nodiscard]] bool copy_node_name(LiftedFrame& f, GuestContext& g, uint32_t site) {
    g.eax = read_u32(g.esi + OB_MODEL) + g.edi;
    if (call_direct(f, ReturnVa::at(site), node_or_default)) return true;
    const uint32_t name = g.eax;
    if (crt_host_strlen(name) < NAME_BUFFER_SIZE) {
        g.eax = g.esp + TAG_NAME;
        g.edx = name;
        if (call_direct(f, ReturnVa::at(site + 12), crt_strcpy)) return true;
    } else {
        for (uint32_t i = 0; i < NAME_BUFFER_SIZE - 1; ++i) write_u8(g.esp + TAG_NAME + i, read_u8(name + i));
        write_u8(g.esp + TAG_NAME + NAME_BUFFER_SIZE - 1, 0);
    }
    g.eax = g.esp + TAG_NAME;
    return call_direct(f, ReturnVa::at(site + 20), crt_strupr);
}

// eax = 0 when the text at `at` begins with `prefix`. True: unwound.
[[nodiscard]] bool begins_with(LiftedFrame& f, GuestContext& g, uint32_t at, uint32_t prefix, uint32_t site) {
    g.eax = prefix;
    if (call_direct(f, ReturnVa::at(site), crt_strlen)) return true;
    g.ebx = g.eax;
    g.eax = at;
    g.edx = prefix;
    return call_direct(f, ReturnVa::at(site + 12), crt_strncmp);
}

}  // namespace

// 0x41CCB9 find_object_mount_nodes: eax = object. For an animated object,
// the nodes whose upper-cased names begin with the two mount prefixes (the
// last of each); every node name is upper-cased in place.
void sub_0041CCB9() {
    LiftedFrame f = lifted_enter(0x41CCB9);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(ALL_SAVES);
    g.esi = g.eax;
    if (!(read_u32(g.esi + OB_FLAGS) & OB_ANIMATED)) goto done;
    g.eax = read_u32(g.esi + OB_MODEL);
    if (call_direct(f, 0x41CCE4, file_node_count)) return;
    g.ebp = g.eax;
    for (g.edi = 0; static_cast<int32_t>(g.edi) < static_cast<int32_t>(g.ebp); ++g.edi) {
        g.eax = read_u32(g.esi + OB_MODEL) + g.edi;
        if (call_direct(f, 0x41CD01, node_or_default)) return;
        g.ecx = g.eax;
        if (call_direct(f, 0x41CD0A, crt_strupr)) return;
        if (begins_with(f, g, g.ecx, MOUNT_A_PREFIX, 0x41CD16)) return;
        if (g.eax == 0) {
            write_u32(g.esi + OB_MOUNT_A, read_u32(g.esi + OB_MODEL) + g.edi);
            write_u32(g.esi + OB_MOUNT_A_TURN, 0);
        }
        if (begins_with(f, g, g.ecx, MOUNT_B_PREFIX, 0x41CD5C)) return;
        if (g.eax == 0) {
            write_u32(g.esi + OB_MOUNT_B, read_u32(g.esi + OB_MODEL) + g.edi);
            write_u32(g.esi + OB_MOUNT_B_TURN, 0);
        }
    }
done:
    guest_pop_registers(ALL_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41CCB9, sub_0041CCB9);

// 0x41D2CF tag_special_nodes (replaceable): eax = object (object 2). The
// first node whose upper-cased name begins with the special name, else the
// first of 5 to 9 characters that holds it, becomes special_node, with the
// far-clip flag when the location sets a far distance.
void sub_0041D2CF_body() {
    LiftedFrame f = lifted_enter(0x41D2CF);
    GuestContext& g = guest();
    if (stack_check(f, TAG_LOCALS + 24)) return;
    guest_push_registers(ALL_SAVES);
    g.esp -= TAG_LOCALS;
    g.esi = g.eax;
    special_node.set(0);
    special_node_angle.set(0.0f);
    g.eax = read_u32(g.esi + OB_MODEL);
    if (call_direct(f, 0x41D309, file_node_count)) return;
    g.ebp = g.eax;
    for (g.edi = 0; static_cast<int32_t>(g.edi) < static_cast<int32_t>(g.ebp); ++g.edi) {
        if (copy_node_name(f, g, 0x41D329)) return;
        if (begins_with(f, g, g.esp + TAG_NAME, SPECIAL_NODE_NAME, 0x41D349)) return;
        if (g.eax == 0) goto found;
    }
    for (g.edi = 0; static_cast<int32_t>(g.edi) < static_cast<int32_t>(g.ebp); ++g.edi) {
        if (copy_node_name(f, g, 0x41D37A)) return;
        g.eax = g.esp + TAG_NAME;
        if (call_direct(f, 0x41D39A, crt_strlen)) return;
        write_u32(g.esp + TAG_LENGTH, g.eax);
        g.eax = SPECIAL_NODE_NAME;
        if (call_direct(f, 0x41D3A6, crt_strlen)) return;
        write_u32(g.esp + TAG_SOUGHT, g.eax);
        const int32_t length = read_i32(g.esp + TAG_LENGTH);
        if (length < static_cast<int32_t>(SECOND_PASS_SHORTEST) || length > static_cast<int32_t>(SECOND_PASS_LONGEST))
            continue;
        for (write_u32(g.esp + TAG_START, 0);
             read_i32(g.esp + TAG_START) <= read_i32(g.esp + TAG_LENGTH) - read_i32(g.esp + TAG_SOUGHT);
             write_u32(g.esp + TAG_START, read_u32(g.esp + TAG_START) + 1)) {
            g.eax = g.esp + TAG_NAME + read_u32(g.esp + TAG_START);
            g.edx = SPECIAL_NODE_NAME;
            g.ebx = read_u32(g.esp + TAG_SOUGHT);
            if (call_direct(f, 0x41D3F4, crt_strncmp)) return;
            if (g.eax == 0) goto found;
        }
    }
    goto done;
found:
    special_node.set(read_u32(g.esi + OB_MODEL) + g.edi);
    if (read_u32(current_project.get() + PJ_FAR_DISTANCE) != 0) {
        g.eax = special_node.get();
        if (call_direct(f, 0x41D46A, node_disable_far_clip)) return;
    }
done:
    g.esp += TAG_LOCALS;
    guest_pop_registers(ALL_SAVES);
    lifted_return(f);
}
LIFTED_REPLACEABLE(0x41D2CF, sub_0041D2CF_body);

// 0x41D47F spin_special_nodes: turns the special node on by the location's
// rate times the frame delta, wrapped once at each end.
void sub_0041D47F() {
    LiftedFrame f = lifted_enter(0x41D47F);
    GuestContext& g = guest();
    if (stack_check(f, SPIN_LOCALS + 12)) return;
    guest_push_registers(SPIN_SAVES);
    g.esp -= SPIN_LOCALS;
    if (special_node.get() == 0) goto done;
    {
        const double rate = x87::int_at(current_project.get() + PJ_SPIN_RATE);
        const double step = frame_delta.get() * read_f64(SPIN_RATE_SCALE);
        special_node_angle.set(static_cast<float>(static_cast<double>(special_node_angle.get()) + rate * step));
        if (static_cast<double>(special_node_angle.get()) > 4095.0)
            special_node_angle.set(static_cast<float>(static_cast<double>(special_node_angle.get()) +
                                                      static_cast<double>(read_f32(SPIN_WRAP_HIGH))));
        if (static_cast<double>(special_node_angle.get()) < 0.0)
            special_node_angle.set(static_cast<float>(static_cast<double>(special_node_angle.get()) +
                                                      static_cast<double>(read_f32(SPIN_WRAP_LOW))));
        if (x87::store_chopped(f, ReturnVa::at(0x41D518), unit, special_node_angle.get(), g.esp + SPIN_ANGLE))
            return;
        // The tables hold 4096 angles: an angle that both wraps leave
        // outside them is taken modulo a turn.
        const uint32_t t = read_u32(g.esp + SPIN_ANGLE) & 0xFFF;
        g.eax = 0;
        g.edx = t;
        g.ebx = read_i32(current_project.get() + PJ_SPIN_RATE) < 0 ? 0 : t;
        g.ecx = g.esp + SPIN_MATRIX;
        if (call_direct(f, 0x41D556, euler_to_matrix)) return;
        g.eax = special_node.get();
        g.edx = g.esp + SPIN_MATRIX;
        if (call_direct(f, 0x41D566, node_set_orientation)) return;
    }
done:
    g.esp += SPIN_LOCALS;
    guest_pop_registers(SPIN_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41D47F, sub_0041D47F);
