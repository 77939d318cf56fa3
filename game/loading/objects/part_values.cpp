// The built-in part values: face-block types for named parts of named
// objects (-7 translucent, drawn last; 9 opaque), read by the GPU path.
#include "game/crt/crt.h"
#include "game/engine3d/engine3d.h"
#include "game/loading/objects/objects.h"

namespace {

constexpr uint32_t ALL_SAVES = SAVE_EBX_TO_EBP;
constexpr uint32_t WHOLE_MODEL = 0;  // an action on the model's root and all below it
constexpr int32_t T = PART_TRANSLUCENT, O = PART_OPAQUE;

struct PartAction {
    uint32_t part;  // part-name text, or WHOLE_MODEL
    int32_t value;
};
struct PartTest {
    uint32_t object;  // object-name text
    uint32_t count;
    PartAction actions[7];
};

// The table in its order; every test runs, matched or not.
constexpr PartTest PART_TESTS[] = {
    {0x4C44E4, 2, {{0x4C44ED, T}, {0x4C44F8, O}}},
    {0x4C4501, 2, {{0x4C450A, T}, {0x4C450F, O}}},
    {0x4C4517, 1, {{0x4C450A, T}}},
    {0x4C4520, 4, {{0x4C4529, T}, {0x4C4531, T}, {0x4C4539, T}, {0x4C4541, T}}},
    {0x4C4549, 4, {{0x4C4529, T}, {0x4C4531, T}, {0x4C4539, T}, {0x4C4541, T}}},
    {0x4C4552, 2, {{0x4C455B, O}, {0x4C4566, O}}},
    {0x4C4570, 1, {{0x4C4577, O}}},
    {0x4C457D, 1, {{WHOLE_MODEL, O}}},
    {0x4C4586, 7,
     {{0x4C458E, T}, {0x4C4592, T}, {0x4C4596, T}, {0x4C459A, T}, {0x4C459E, T}, {0x4C45A2, T}, {0x4C45A6, T}}},
    {0x4C45AA, 1, {{0x4C45B3, T}}},
    {0x4C45B8, 1, {{0x4C450A, T}}},
    {0x4C45B8, 2, {{0x4C450A, T}, {0x4C45C1, T}}},
    {0x4C45CB, 1, {{0x4C45D4, T}}},
    {0x4C45D9, 1, {{0x4C45E0, T}}},
    {0x4C45E6, 1, {{0x4C45EE, T}}},
    {0x4C45F7, 3, {{0x4C4600, T}, {0x4C4609, T}, {0x4C4612, T}}},
    {0x4C461B, 4, {{0x4C4623, T}, {0x4C4629, T}, {0x4C462F, T}, {0x4C4638, T}}},
    {0x4C4641, 1, {{WHOLE_MODEL, O}}},
};

// Call sites of the table's code: each test's compare, then its actions.
constexpr uint32_t TABLE_FIRST_SITE = 0x41CE7A, TABLE_TEST_STRIDE = 0x3A, TABLE_ACTION_STRIDE = 0x0A;

}  // namespace

// 0x41CDB8 set_object_part_value: eax = object, edx = part name, ebx =
// value. The first node named so, and every node below it, gets the value.
void sub_0041CDB8() {
    LiftedFrame f = lifted_enter(0x41CDB8);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(ALL_SAVES);
    g.esi = g.eax;
    g.edi = g.edx;
    g.ebp = g.ebx;
    g.eax = read_u32(g.esi + OB_MODEL);
    if (call_direct(f, 0x41CDD6, file_node_count)) return;
    g.ecx = g.eax;
    for (g.ebx = 0; static_cast<int32_t>(g.ebx) < static_cast<int32_t>(g.ecx); ++g.ebx) {
        g.eax = read_u32(g.esi + OB_MODEL) + g.ebx;
        if (call_direct(f, 0x41CDEB, node_or_default)) return;
        g.edx = g.eax;
        g.eax = g.edi;
        if (call_direct(f, 0x41CDF6, crt_strcmp)) return;
        if (g.eax != 0) continue;
        g.eax = read_u32(g.esi + OB_MODEL) + g.ebx;
        g.edx = g.ebp;
        if (call_direct(f, 0x41CE0A, tree_set_block_value)) return;
        break;
    }
    guest_pop_registers(ALL_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41CDB8, sub_0041CDB8);

// 0x41CE34 set_object_model_value: eax = object, edx = value; the whole
// model gets it.
void sub_0041CE34() {
    LiftedFrame f = lifted_enter(0x41CE34);
    GuestContext& g = guest();
    if (stack_check(f, 4)) return;
    g.eax = read_u32(g.eax + OB_MODEL);
    if (call_direct(f, 0x41CE4A, tree_set_block_value)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(0x41CE34, sub_0041CE34);

// 0x41CE67 apply_part_value_table: eax = object; runs every test of the
// table whose object name equals the object's. Keeps every register but
// eax and returns with a plain ret (the GPU path calls it through
// call_guest).
void sub_0041CE67() {
    LiftedFrame f = lifted_enter(0x41CE67);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(ALL_SAVES);
    g.esi = g.eax;
    uint32_t site = TABLE_FIRST_SITE;
    for (const PartTest& t : PART_TESTS) {
        g.eax = g.esi + OB_NAME;
        g.edx = t.object;
        if (call_direct(f, ReturnVa::at(site), crt_strcmp)) return;
        if (g.eax == 0) {
            for (uint32_t a = 0; a < t.count; ++a) {
                const PartAction& act = t.actions[a];
                const uint32_t at = site + 0x0F + TABLE_ACTION_STRIDE * a;
                g.eax = g.esi;
                if (act.part == WHOLE_MODEL) {
                    g.edx = static_cast<uint32_t>(act.value);
                    if (call_direct(f, ReturnVa::at(at), set_object_model_value)) return;
                } else {
                    g.edx = act.part;
                    g.ebx = static_cast<uint32_t>(act.value);
                    if (call_direct(f, ReturnVa::at(at), set_object_part_value)) return;
                }
            }
        }
        site += TABLE_TEST_STRIDE;
    }
    guest_pop_registers(ALL_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41CE67, sub_0041CE67);
