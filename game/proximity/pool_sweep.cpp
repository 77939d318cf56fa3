// The sweep: each axis array is insertion-sorted by the boxes' current
// extents; a begin entry passing an end entry sets the pair's overlap bit
// for the axis (listing the pair when all three are set), an end entry
// passing a begin entry clears it (taking a listed pair out first).
#include "game/crt/x87.h"
#include "game/proximity/proximity.h"

namespace {
constexpr uint32_t SAVES = SAVE_EBX_TO_EBP;
// The frame: the moving entry's key, read once before its repeat.
constexpr uint32_t SW_KEY = 0, SW_FRAME = 4;

struct Pass {
    GuestGlobal<uint32_t> array;
    uint32_t axis;  // offset of the axis in box_min and box_max
    uint8_t bit;
    ReturnVa add_site, remove_site;
};
constexpr Pass PASSES[3] = {
    {prox_axis_x, 0, PROX_OVERLAP_X, 0x464AD0, 0x464B70},
    {prox_axis_y, 4, PROX_OVERLAP_Y, 0x464D50, 0x464DF0},
    {prox_axis_z, 8, PROX_OVERLAP_Z, 0x464FD0, 0x465070},
};

double key_of(uint32_t index, uint32_t field) {
    const uint32_t shape = read_u32(prox_objects.get() + PROX_OBJECT_SIZE * index + PROX_OBJ_SHAPE);
    return static_cast<double>(read_f32(shape + field));
}
uint32_t entry_at(uint32_t array, uint32_t position) { return read_u16(array + 2 * position); }
void set_entry(uint32_t array, uint32_t position, uint32_t e) { write_u16(array + 2 * position, static_cast<uint16_t>(e)); }
uint32_t status_of(uint32_t a, uint32_t p) {
    const int32_t sa = static_cast<int32_t>(a), sp = static_cast<int32_t>(p);
    return prox_pair_status.get() + (sa > sp ? prox_pair_offset(a, p) : prox_pair_offset(p, a));
}

// A node call for (a, p), the larger index in eax; true: unwound.
bool node_call(LiftedFrame& f, GuestContext& g, ReturnVa at, LiftedFn fn, uint32_t a, uint32_t p) {
    const bool a_larger = static_cast<int32_t>(a) > static_cast<int32_t>(p);
    g.eax = a_larger ? a : p;
    g.edx = a_larger ? p : a;
    return call_direct(f, at, fn);
}

// One pass over an array; ebx the array, esi the position i, edi the
// position j, ebp the moving entry. True: unwound.
bool sweep_pass(LiftedFrame& f, GuestContext& g, const Pass& pass) {
    g.ebx = pass.array.get();
    for (g.esi = 0; static_cast<int32_t>(g.esi) < static_cast<int32_t>(2 * prox_object_count.get()); ++g.esi) {
        g.ebp = entry_at(g.ebx, g.esi);
        const uint32_t a = g.ebp & PROX_ENTRY_INDEX;
        g.edi = g.esi;
        if (g.ebp & PROX_ENTRY_BEGIN) {
            write_f32(g.esp + SW_KEY, static_cast<float>(key_of(a, BOX_MIN + pass.axis)));
            while (g.edi != 0) {
                const uint32_t n = entry_at(g.ebx, g.edi - 1), p = n & PROX_ENTRY_INDEX;
                const double key = read_f32(g.esp + SW_KEY);
                if (n & PROX_ENTRY_BEGIN) {
                    if (!at_most_ordered(key, key_of(p, BOX_MIN + pass.axis))) break;
                } else {
                    if (above_ordered(key, key_of(p, BOX_MAX + pass.axis))) break;
                    const uint32_t b = status_of(a, p);
                    write_u8(b, read_u8(b) | pass.bit);
                    if (read_u8(status_of(a, p)) == PROX_PAIR_OVERLAPS &&
                        node_call(f, g, pass.add_site, prox_pair_node_add, a, p))
                        return true;
                }
                set_entry(g.ebx, g.edi, entry_at(g.ebx, g.edi - 1));  // the neighbour moves up
                --g.edi;
            }
        } else {
            write_f32(g.esp + SW_KEY, static_cast<float>(key_of(a, BOX_MAX + pass.axis)));
            // The entry's own begin entry, or position 0, ends the repeat
            // even for a box whose minimum lies above its maximum.
            while (g.edi != 0) {
                const uint32_t n = entry_at(g.ebx, g.edi - 1), p = n & PROX_ENTRY_INDEX;
                const double key = read_f32(g.esp + SW_KEY);
                if (n & PROX_ENTRY_BEGIN) {
                    if (p == a || !below_ordered(key, key_of(p, BOX_MIN + pass.axis))) break;
                    if (read_u8(status_of(a, p)) == PROX_PAIR_ACTIVE &&
                        node_call(f, g, pass.remove_site, prox_pair_node_remove, a, p))
                        return true;
                    const uint32_t b = status_of(a, p);
                    write_u8(b, read_u8(b) & static_cast<uint8_t>(~pass.bit));
                } else {
                    if (above_ordered(key, key_of(p, BOX_MAX + pass.axis))) break;
                }
                set_entry(g.ebx, g.edi, entry_at(g.ebx, g.edi - 1));  // the neighbour moves up
                --g.edi;
            }
        }
        if (g.edi != g.esi) set_entry(g.ebx, g.edi, g.ebp);
    }
    return false;
}
}  // namespace

// 0x4649E8 prox_update: sorts the x, y and z arrays by the current boxes and
// keeps the overlap bits and the active-pair list; eax = prox_pair_count.
// Keeps every other register.
void sub_004649E8() {
    LiftedFrame f = lifted_enter(0x4649E8);
    GuestContext& g = guest();
    guest_push_registers(SAVES);
    g.esp -= SW_FRAME;
    for (const Pass& pass : PASSES)
        if (sweep_pass(f, g, pass)) return;
    g.eax = prox_pair_count.get();
    g.esp += SW_FRAME;
    guest_pop_registers(SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4649E8, sub_004649E8);
