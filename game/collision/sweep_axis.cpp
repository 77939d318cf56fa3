// The incremental sweep of one collider on one axis: its low and high
// indices move through the axis's sorted endpoints until they bracket
// position ± radius, and every entry an end passes whose overlap with the
// collider begins or ends becomes a begin event (sweep_readd) or an end
// event (sweep_update_pair).
#include "game/collision/collision.h"
#include "runtime/crash/phys_diagnostics.h"

namespace {
// The working values in the guest frame (0x88 bytes below the saves); the
// low index lives in ebp, the axis in ecx, the collider in esi, the world
// in edi, all kept by the two event routines.
inline constexpr uint32_t FRAME_SIZE = 0x88;
inline constexpr uint32_t SLOT_HIGH = 0x00;
inline constexpr uint32_t SLOT_NEW_LOW = 0x04;
inline constexpr uint32_t SLOT_NEW_HIGH = 0x08;
inline constexpr uint32_t SLOT_CASE = 0x0C;
inline constexpr uint32_t SLOT_ENTRIES = 0x10;  // 2n
inline constexpr uint32_t SLOT_ARRAY = 0x14;
inline constexpr uint32_t SAVED_REGISTERS = SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP;

enum CaseLabel : uint32_t {
    CASE_NEITHER_UP = 0x45D4F9,
    CASE_LOW_UP = 0x45D777,
    CASE_HIGH_UP = 0x45D8FC,
    CASE_BOTH_UP = 0x45DABE,
};

struct Sweep {
    uint32_t frame;
    uint32_t get(uint32_t slot) const { return read_u32(frame + slot); }
    int32_t get_i(uint32_t slot) const { return static_cast<int32_t>(read_u32(frame + slot)); }
    void set(uint32_t slot, uint32_t v) const { write_u32(frame + slot, v); }

    uint32_t entry(int32_t i) const { return get(SLOT_ARRAY) + END_SIZE * static_cast<uint32_t>(i); }
    int32_t key(int32_t i) const {
        const uint32_t e = entry(i);
        const uint32_t bound = read_u8(e + END_IS_MAX) ? TRI_MAX : TRI_MIN;
        return static_cast<int32_t>(read_u32(read_u32(e + END_TRIANGLE) + bound + 4 * guest().ecx));
    }
    bool is_max(int32_t i) const { return read_u8(entry(i) + END_IS_MAX) != 0; }
    uint32_t triangle(int32_t i) const { return read_u32(entry(i) + END_TRIANGLE); }
    int32_t tri_min(int32_t i) const {
        return static_cast<int32_t>(read_u32(triangle(i) + TRI_MIN + 4 * guest().ecx));
    }
    int32_t tri_max(int32_t i) const {
        return static_cast<int32_t>(read_u32(triangle(i) + TRI_MAX + 4 * guest().ecx));
    }
    int32_t low() const { return static_cast<int32_t>(guest().ebp); }
    int32_t high() const { return get_i(SLOT_HIGH); }
    int32_t new_low() const { return get_i(SLOT_NEW_LOW); }
    int32_t new_high() const { return get_i(SLOT_NEW_HIGH); }
    int32_t last() const { return get_i(SLOT_ENTRIES) - 1; }
};

// One event for the triangle of entry i.
bool event(LiftedFrame& f, const Sweep& s, ReturnVa site, LiftedFn routine, int32_t i) {
    GuestContext& g = guest();
    g.eax = g.esi;
    g.edx = g.ecx;
    g.ebx = s.triangle(i);
    return call_direct(f, site, routine);
}

void add_tally(int32_t delta) { sweep_leave_tally.set(sweep_leave_tally.get() + static_cast<uint32_t>(delta)); }

// The moves the case bodies are made of; `tested` adds the case's own extra
// overlap test, `tally` what an end event adds to sweep_leave_tally.
bool top_step(LiftedFrame& f, const Sweep& s, ReturnVa site, bool tested) {
    const int32_t top = s.last();
    if (s.low() != top || s.key(top) <= s.new_low()) return false;
    if (tested && !(s.new_high() > s.tri_min(top))) return false;
    return event(f, s, site, sweep_readd, top);
}

bool low_down(LiftedFrame& f, const Sweep& s, ReturnVa site, bool tested) {
    GuestContext& g = guest();
    while (s.low() > 0 && s.key(s.low() - 1) > s.new_low()) {
        const int32_t i = s.low() - 1;
        if (s.is_max(i) && (!tested || s.new_high() > s.tri_min(i)))
            if (event(f, s, site, sweep_readd, i)) return true;
        g.ebp -= 1;
    }
    return false;
}

bool high_down(LiftedFrame& f, const Sweep& s, ReturnVa site, int32_t tally) {
    while (s.high() > 0 && s.key(s.high() - 1) > s.new_high()) {
        const int32_t i = s.high() - 1;
        if (!s.is_max(i)) {
            if (event(f, s, site, sweep_update_pair, i)) return true;
            add_tally(tally);
        }
        s.set(SLOT_HIGH, static_cast<uint32_t>(s.high() - 1));
    }
    return false;
}

bool bottom_step(LiftedFrame& f, const Sweep& s, ReturnVa site, int32_t tally) {
    if (s.high() != 0 || s.key(0) <= s.new_high()) return false;
    if (event(f, s, site, sweep_update_pair, 0)) return true;
    add_tally(tally);
    return false;
}

bool low_up(LiftedFrame& f, const Sweep& s, ReturnVa site, bool tallied) {
    GuestContext& g = guest();
    while (s.low() < s.get_i(SLOT_ENTRIES) && s.key(s.low()) < s.new_low()) {
        const int32_t i = s.low();
        if (s.is_max(i)) {
            if (tallied) {
                if (sweep_leave_extra.get() != 0) add_tally(-1);
                add_tally(-1);
            }
            if (event(f, s, site, sweep_update_pair, i)) return true;
        }
        g.ebp += 1;
    }
    if (s.low() == s.get_i(SLOT_ENTRIES)) g.ebp -= 1;
    return false;
}

bool high_up(LiftedFrame& f, const Sweep& s, ReturnVa site, bool tested) {
    while (s.high() < s.get_i(SLOT_ENTRIES) && s.key(s.high()) < s.new_high()) {
        const int32_t i = s.high();
        if (!s.is_max(i) && (!tested || s.new_low() < s.tri_max(i)))
            if (event(f, s, site, sweep_readd, i)) return true;
        s.set(SLOT_HIGH, static_cast<uint32_t>(s.high() + 1));
    }
    if (s.high() == s.get_i(SLOT_ENTRIES)) s.set(SLOT_HIGH, static_cast<uint32_t>(s.high() - 1));
    return false;
}
}  // namespace

// 0x45D420 sweep_axis: eax = world, edx = collider, ebx = axis; al = the
// sweep case (bit 0: the low end moved up, bit 1: the high end). An empty
// world delivers nothing and leaves the indices alone. Keeps ecx, esi, edi,
// ebp.
void sub_0045D420() {
    GuestContext& g = guest();
    phys_sweep_hook(g.eax, g.edx, g.ebx, read_u32(g.esp));
    LiftedFrame f = lifted_enter(0x45D420);
    guest_push_registers(SAVED_REGISTERS);
    g.esp -= FRAME_SIZE;
    const Sweep s{g.esp};
    s.set(SLOT_CASE, 0);
    g.edi = g.eax;  // world
    g.esi = g.edx;  // collider
    g.ecx = g.ebx;  // axis
    f.cmp(read_u32(g.edi + WORLD_TRIANGLES), 0);
    if (f.cond(COND_LE)) {
        g.eax = 0;
        goto leave;
    }
    {
        const uint32_t position = read_u32(g.esi + COLL_POSITION + 4 * g.ecx);
        const uint32_t radius = read_u32(g.esi + COLL_RADIUS);
        s.set(SLOT_ENTRIES, 2 * read_u32(g.edi + WORLD_TRIANGLES));
        s.set(SLOT_ARRAY, read_u32(g.edi + WORLD_ARRAYS + 4 * g.ecx));
        g.ebp = read_u32(g.esi + COLL_LOW + 8 * g.ecx);
        s.set(SLOT_HIGH, read_u32(g.esi + COLL_HIGH + 8 * g.ecx));
        s.set(SLOT_NEW_LOW, position - radius);
        s.set(SLOT_NEW_HIGH, position + radius);
        uint32_t sweep_case = 0;
        if (s.key(s.low()) < s.new_low()) sweep_case |= 1;
        if (s.key(s.high()) < s.new_high()) sweep_case |= 2;
        s.set(SLOT_CASE, sweep_case);
    }
    {
        const uint32_t jump_target = read_u32(SWEEP_CASE_TABLE + 4 * s.get(SLOT_CASE));
        switch (jump_target) {
        case CASE_NEITHER_UP:
            if (top_step(f, s, 0x45D665, true)) return;
            if (low_down(f, s, 0x45D6C4, true)) return;
            if (high_down(f, s, 0x45D6F2, +1)) return;
            if (bottom_step(f, s, 0x45D74B, +1)) return;
            break;
        case CASE_LOW_UP:
            if (low_up(f, s, 0x45D7F2, false)) return;
            if (high_down(f, s, 0x45D89F, 0)) return;
            if (bottom_step(f, s, 0x45D8EF, 0)) return;
            break;
        case CASE_HIGH_UP:
            if (top_step(f, s, 0x45DA23, false)) return;
            if (low_down(f, s, 0x45DA71, false)) return;
            if (high_up(f, s, 0x45DA9D, false)) return;
            break;
        case CASE_BOTH_UP:
            if (high_up(f, s, 0x45DB5A, true)) return;
            if (low_up(f, s, 0x45DC22, true)) return;
            break;
        default:
            tail_jump(f, jump_target);
            return;
        }
    }
    write_u32(g.esi + COLL_LOW + 8 * g.ecx, g.ebp);
    write_u32(g.esi + COLL_HIGH + 8 * g.ecx, s.get(SLOT_HIGH));
    g.eax = s.get(SLOT_CASE);
leave:
    g.esp = f.add(g.esp, FRAME_SIZE);
    guest_pop_registers(SAVED_REGISTERS);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45D420, sub_0045D420);
